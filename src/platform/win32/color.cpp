// System colours on Windows: the system's own.
#include "platform/win32/win32.h"

#include "platform/color.h"

namespace trelvox {

COLORREF GetSysColor(uint32_t index) { return COLORREF(::GetSysColor(int(index))) & 0x00FFFFFFu; }

}  // namespace trelvox
