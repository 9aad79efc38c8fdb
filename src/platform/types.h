// Plain value types of the control platform: the system's (its types, result codes, colours and
// constants, from the backend's platform_native.h, first) and the geometry's points, sizes and
// rectangles.
#pragma once

#include "platform_native.h"

#include <algorithm>
#include <cstdint>

namespace trelvox {

struct CPoint {
  int32_t x = 0;
  int32_t y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend constexpr bool operator==(const CSize&, const CSize&) = default;
};

// A rectangle: right and bottom are exclusive for fills.
struct CRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Left and top inclusive, right and bottom exclusive.
  constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  // Intersection; an empty result is (0, 0, 0, 0).
  constexpr CRect Intersect(const CRect& o) const {
    CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom));
    if (r.IsRectEmpty()) return CRect();
    return r;
  }
  friend constexpr bool operator==(const CRect&, const CRect&) = default;
};

// The rectangle that means "nothing to draw".
constexpr CRect kNoneRect{-1, -1, -1, -1};

inline void CopyRect(CRect* dst, const CRect* src) { *dst = *src; }

}  // namespace trelvox
