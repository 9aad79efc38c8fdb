// OLE colours and the classic system colour table.
#pragma once

#include "platform/types.h"

namespace trelvox {

constexpr OLE_COLOR kSystemColorFlag = 0x80000000u;

// The system colour of an index, from the classic default scheme (black for unknown indices).
COLORREF GetSysColor(uint32_t index);

// An OLE colour as the RGB value that is drawn: plain colours as they are (the high byte
// cleared), system colours through the table.
COLORREF TranslateColor(OLE_COLOR color);

}  // namespace trelvox
