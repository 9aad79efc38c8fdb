// Comparing two pictures of one size (screenshots, or the screen before and after a call).
#pragma once

#include <string>

#include "platform/gdi.h"

namespace trelvox {

// The columns of the part (left, top, width, height) in which the two pictures differ (their top
// bytes aside), as "first-last" runs counted from the part's left edge; "none" when they agree.
inline std::string ChangedColumns(const CBitmap& a, const CBitmap& b, int left, int top, int width,
                                  int height) {
  const auto at = [](const CBitmap& p, int x, int y) { return p.GetPixel(x, y) & 0xFFFFFF; };
  std::string runs;
  int from = -1;
  for (int x = left; x <= left + width; ++x) {
    bool differs = false;
    for (int y = top; x < left + width && y < top + height && !differs; ++y)
      differs = at(a, x, y) != at(b, x, y);
    if (differs && from < 0) from = x;
    if (!differs && from >= 0) {
      runs += (runs.empty() ? "" : " ") + std::to_string(from - left) + "-" + std::to_string(x - 1 - left);
      from = -1;
    }
  }
  return runs.empty() ? "none" : runs;
}

inline std::string ChangedColumns(const CBitmap& a, const CBitmap& b) {
  return ChangedColumns(a, b, 0, 0, a.Width(), a.Height());
}

}  // namespace trelvox
