// The module's type library, built from the control's member table.
#pragma once

#include "framework/typelib.h"

namespace trelvox {

// The module's type library (resource IDR_TYPELIB): QORTRELVOXLib 1.0, locale 1033, help file
// Trelvox.hlp, with _DTrelvox, _DTrelvoxEvents and QORTrelvox from CTrelvoxCtrl's table.
const CTypeLib& TrelvoxTypeLib();

}  // namespace trelvox
