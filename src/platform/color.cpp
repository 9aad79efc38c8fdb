// OLE colours as the colours drawn.
#include "platform/color.h"

namespace trelvox {

COLORREF TranslateColor(OLE_COLOR color) {
  if (color & kSystemColorFlag) return GetSysColor(color & 0xFFFFu);
  return color & 0x00FFFFFFu;
}

}  // namespace trelvox
