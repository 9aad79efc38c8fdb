// For members that are declared but not built yet.
#pragma once

#include "platform/dispatch.h"

namespace trelvox {

[[noreturn]] inline void NotImplemented() { throw COleDispatchException(E_NOTIMPL, "not implemented"); }

}  // namespace trelvox
