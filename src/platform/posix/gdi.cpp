// Drawing over POSIX: our own raster on the bitmap's pixels.
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "platform/wnd.h"

namespace trelvox {

namespace {

constexpr COLORREF kInvertMask = 0x00FFFFFFu;

// A rectangle given in 64 bits, clipped to [0, w) x [0, h). False when nothing is left.
bool ClipToBitmap(int64_t& l, int64_t& t, int64_t& r, int64_t& b, int w, int h) {
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, w);
  b = std::min<int64_t>(b, h);
  return l < r && t < b;
}

// On/off run lengths of the styled pens.
struct DashPattern {
  int runs[6];
  int count;
  int period;
};

const DashPattern* PatternOf(int style) {
  static const DashPattern kDash{{18, 6}, 2, 24};
  static const DashPattern kDot{{3, 3}, 2, 6};
  static const DashPattern kDashDot{{9, 6, 3, 6}, 4, 24};
  static const DashPattern kDashDotDot{{9, 3, 3, 3, 3, 3}, 6, 24};
  switch (style) {
    case PS_DASH: return &kDash;
    case PS_DOT: return &kDot;
    case PS_DASHDOT: return &kDashDot;
    case PS_DASHDOTDOT: return &kDashDotDot;
    default: return nullptr;
  }
}

// Whether step i of a styled line is on a dash (even runs) or in a gap.
bool PatternOn(const DashPattern& p, int64_t i) {
  int pos = int(i % p.period);
  for (int k = 0; k < p.count; ++k) {
    if (pos < p.runs[k]) return (k % 2) == 0;
    pos -= p.runs[k];
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CBitmap and CPen: the backend's half

void CBitmap::Allocate(int w, int h) {
  bits_ = new COLORREF[size_t(w) * size_t(h)]();
  handle_ = nullptr;
}

void CBitmap::Release() {
  delete[] bits_;
  bits_ = nullptr;
}

void CPen::ReleaseHandle() {}

CDC::~CDC() = default;
// The raster draws on the pixels themselves: nothing to bind.
void* CDC::Bind() { return nullptr; }
void CDC::Unbind() {}

// ---------------------------------------------------------------------------------------------
// CDC: state

BOOL CDC::CreateCompatibleDC(CDC*) {
  DeleteDC();
  return TRUE;
}

void CDC::DeleteDC() {
  surface_ = nullptr;
  windowSurface_ = false;
  pen_ = nullptr;
  font_ = nullptr;
  position_ = CPoint();
  textColor_ = RGB(0, 0, 0);
  bkColor_ = RGB(255, 255, 255);
}

void CDC::SetSurface(CBitmap* surface, bool windowSurface) {
  surface_ = surface;
  windowSurface_ = windowSurface;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!bitmap || windowSurface_) return nullptr;
  CBitmap* previous = surface_;
  surface_ = bitmap;
  return previous;
}

CPen* CDC::SelectObject(CPen* pen) {
  if (!pen || !pen->IsCreated()) return nullptr;
  CPen* previous = GetCurrentPen();
  pen_ = pen;
  return previous;
}

CPen* CDC::GetCurrentPen() const { return pen_ ? pen_ : CPen::GetStockPen(); }

int CDC::Width() const { return surface_ ? surface_->Width() : 0; }
int CDC::Height() const { return surface_ ? surface_->Height() : 0; }

COLORREF CDC::GetPixel(int x, int y) const {
  return surface_ ? surface_->GetPixel(x, y) : CLR_INVALID;
}

void CDC::SetPixel(int x, int y, COLORREF color) {
  if (surface_) surface_->SetPixel(x, y, color);
}

COLORREF CDC::SetTextColor(COLORREF color) {
  COLORREF previous = textColor_;
  textColor_ = color;
  return previous;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  COLORREF previous = bkColor_;
  bkColor_ = color;
  return previous;
}

// ---------------------------------------------------------------------------------------------
// CDC: lines

CPoint CDC::MoveTo(int x, int y) {
  CPoint previous = position_;
  position_ = CPoint(x, y);
  return previous;
}

BOOL CDC::LineTo(int x, int y) {
  DrawLineSpan(position_.x, position_.y, x, y);
  position_ = CPoint(x, y);
  return TRUE;
}

// Step i (0 <= i < n) of a line whose major axis moves n pixels and whose minor axis moves m
// (0 <= m <= n) is offset round(i * m / n) pixels along the minor axis, halves rounded away
// from the start. The steps that land on the bitmap are found directly: the major coordinate
// is linear in i and the minor offset is monotonic in i, so each bound is a division or a
// binary search and no off-bitmap step is visited.
void CDC::DrawLineSpan(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (!surface_ || surface_->IsEmpty()) return;
  const CPen* pen = GetCurrentPen();
  if (!pen->IsCreated() || pen->GetStyle() == PS_NULL) return;
  const int64_t dx = x1 - x0;
  const int64_t dy = y1 - y0;
  if (dx == 0 && dy == 0) return;

  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
  const int64_t m = xMajor ? std::llabs(dy) : std::llabs(dx);
  const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t major0 = xMajor ? x0 : y0;
  const int64_t minor0 = xMajor ? y0 : x0;
  const int64_t majorLimit = xMajor ? surface_->Width() : surface_->Height();
  const int64_t minorLimit = xMajor ? surface_->Height() : surface_->Width();

  auto offset = [&](int64_t i) -> int64_t {
    return int64_t((__int128(2) * i * m + n) / (__int128(2) * n));
  };

  // Steps whose major coordinate major0 + majorStep * i lies in [0, majorLimit).
  int64_t lo = 0, hi = n - 1;
  if (majorStep > 0) {
    lo = std::max(lo, -major0);
    hi = std::min(hi, majorLimit - 1 - major0);
  } else {
    lo = std::max(lo, major0 - (majorLimit - 1));
    hi = std::min(hi, major0);
  }
  if (lo > hi) return;

  // First step in [from, to] whose offset reaches at least `target` (to + 1 when none does).
  auto firstAtLeast = [&](int64_t from, int64_t to, int64_t target) {
    int64_t a = from, b = to + 1;
    while (a < b) {
      int64_t mid = a + (b - a) / 2;
      if (offset(mid) >= target) b = mid;
      else a = mid + 1;
    }
    return a;
  };

  const DashPattern* pattern = PatternOf(pen->GetStyle());
  const COLORREF color = pen->GetColor();
  const COLORREF gapColor = bkColor_;
  const int width = std::max(1, pen->GetWidth());
  COLORREF* bits = surface_->Bits();
  const int64_t stride = surface_->Width();

  for (int t = -(width - 1) / 2; t <= width / 2; ++t) {
    // The minor coordinate minor0 + t + minorStep * offset(i) must lie in [0, minorLimit).
    const int64_t base = minor0 + t;
    int64_t minOffset, maxOffset;
    if (minorStep > 0) {
      minOffset = -base;
      maxOffset = minorLimit - 1 - base;
    } else {
      minOffset = base - (minorLimit - 1);
      maxOffset = base;
    }
    if (maxOffset < 0 || minOffset > m) continue;
    const int64_t first = firstAtLeast(lo, hi, minOffset);
    const int64_t last = firstAtLeast(lo, hi, maxOffset + 1) - 1;
    if (first > last) continue;
    // offset(i) = (2im + n) / 2n, carried from step to step as quotient and remainder: each
    // step adds 2m <= 2n to the numerator, so the quotient grows by at most one.
    const __int128 num = __int128(2) * first * m + n;
    const int64_t den = 2 * n;
    int64_t q = int64_t(num / den);
    int64_t r = int64_t(num % den);
    for (int64_t i = first; i <= last; ++i) {
      const int64_t major = major0 + majorStep * i;
      const int64_t minor = base + minorStep * q;
      const int64_t px = xMajor ? major : minor;
      const int64_t py = xMajor ? minor : major;
      const COLORREF c = (!pattern || PatternOn(*pattern, i)) ? color : gapColor;
      bits[py * stride + px] = c;
      r += 2 * m;
      if (r >= den) {
        r -= den;
        ++q;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// CDC: rectangles and blocks

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  SetBkColor(color);
  if (!surface_) return;
  int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (!ClipToBitmap(l, t, r, b, surface_->Width(), surface_->Height())) return;
  COLORREF* bits = surface_->Bits();
  const int64_t stride = surface_->Width();
  for (int64_t y = t; y < b; ++y) std::fill(bits + y * stride + l, bits + y * stride + r, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  SetBkColor(color);
  if (!surface_) return;
  int64_t l = x, t = y, r = int64_t(x) + cx, b = int64_t(y) + cy;
  if (!ClipToBitmap(l, t, r, b, surface_->Width(), surface_->Height())) return;
  COLORREF* bits = surface_->Bits();
  const int64_t stride = surface_->Width();
  for (int64_t yy = t; yy < b; ++yy)
    std::fill(bits + yy * stride + l, bits + yy * stride + r, color);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
  if (rop != SRCCOPY || !surface_ || !src || !src->surface_) return FALSE;
  if (w <= 0 || h <= 0) return TRUE;
  CBitmap* from = src->surface_;
  // The target block, clipped to the target, then moved into source coordinates and clipped
  // to the source.
  int64_t l = x, t = y, r = int64_t(x) + w, b = int64_t(y) + h;
  const int64_t shiftX = int64_t(xSrc) - x;
  const int64_t shiftY = int64_t(ySrc) - y;
  l = std::max(l, -shiftX);
  t = std::max(t, -shiftY);
  r = std::min(r, from->Width() - shiftX);
  b = std::min(b, from->Height() - shiftY);
  if (!ClipToBitmap(l, t, r, b, surface_->Width(), surface_->Height())) return TRUE;

  COLORREF* dst = surface_->Bits();
  const COLORREF* srcBits = from->Bits();
  const int64_t dstStride = surface_->Width();
  const int64_t srcStride = from->Width();
  const size_t rowBytes = size_t(r - l) * sizeof(COLORREF);
  // Rows are walked away from the overlap so that a block moved within one bitmap is copied
  // before it is overwritten; memmove takes care of each row.
  const bool bottomUp = from == surface_ && shiftY < 0;
  for (int64_t k = 0; k < b - t; ++k) {
    const int64_t yy = bottomUp ? b - 1 - k : t + k;
    std::memmove(dst + yy * dstStride + l, srcBits + (yy + shiftY) * srcStride + (l + shiftX),
                 rowBytes);
  }
  return TRUE;
}

void CDC::InvertRect(const CRect& rect) {
  if (!surface_) return;
  int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (!ClipToBitmap(l, t, r, b, surface_->Width(), surface_->Height())) return;
  COLORREF* bits = surface_->Bits();
  const int64_t stride = surface_->Width();
  for (int64_t y = t; y < b; ++y)
    for (int64_t x = l; x < r; ++x) bits[y * stride + x] ^= kInvertMask;
}

void CDC::DrawFocusRect(const CRect& rect) {
  if (!surface_ || rect.IsRectEmpty()) return;
  const int64_t w = surface_->Width(), h = surface_->Height();
  COLORREF* bits = surface_->Bits();
  auto dots = [&](int64_t y, int64_t x0, int64_t x1) {  // row y, columns [x0, x1]
    if (y < 0 || y >= h) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, w - 1);
    for (int64_t x = x0 + ((x0 + y) & 1); x <= x1; x += 2) bits[y * w + x] ^= kInvertMask;
  };
  auto column = [&](int64_t x, int64_t y0, int64_t y1) {  // column x, rows [y0, y1]
    if (x < 0 || x >= w) return;
    y0 = std::max<int64_t>(y0, 0);
    y1 = std::min<int64_t>(y1, h - 1);
    for (int64_t y = y0 + ((x + y0) & 1); y <= y1; y += 2) bits[y * w + x] ^= kInvertMask;
  };
  const int64_t left = rect.left, top = rect.top;
  const int64_t right = int64_t(rect.right) - 1, bottom = int64_t(rect.bottom) - 1;
  // Top and bottom rows in full, then the sides between them; a pixel shared by two edges is
  // visited once.
  dots(top, left, right);
  if (bottom != top) dots(bottom, left, right);
  if (bottom - top >= 2) {
    column(left, top + 1, bottom - 1);
    if (right != left) column(right, top + 1, bottom - 1);
  }
}

// ---------------------------------------------------------------------------------------------
// CClientDC

CClientDC::CClientDC(CWnd* wnd) : wnd_(wnd) {
  SetSurface(wnd ? wnd->GetWindowPixels() : nullptr, true);
}

}  // namespace trelvox
