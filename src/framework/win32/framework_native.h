// The automation vocabulary as the framework names it, on Windows: the system's own (variant
// types, dispatch flags, locale and interface identifiers), from the headers the platform's
// face has already included. Included first by framework/com.h.
#pragma once

#include "platform/types.h"

namespace trelvox {

using ::IID_IClassFactory;
using ::IID_IDispatch;
using ::IID_IPropertyPage;
using ::IID_IUnknown;
using ::LCID;
using ::VARTYPE;

}  // namespace trelvox
