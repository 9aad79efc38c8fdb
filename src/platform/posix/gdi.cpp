// Drawing over POSIX: our own raster on the bitmap's pixels.
#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// ---------------------------------------------------------------------------------------------
// CDC: state

CDC::~CDC() = default;
// The raster draws on the pixels themselves: nothing to bind.
void* CDC::Bind() { return nullptr; }
void CDC::Unbind() {}

COLORREF CDC::GetPixel(int x, int y) const { return surface_ ? surface_->GetPixel(x, y) : CLR_INVALID; }

void CDC::SetPixel(int x, int y, COLORREF color) {
  if (surface_) surface_->SetPixel(x, y, color);
}

// ---------------------------------------------------------------------------------------------
// CDC: lines

BOOL CDC::LineTo(int x, int y) {
  DrawLineSpan(position_.x, position_.y, x, y);
  position_ = CPoint(x, y);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// CDC: rectangles and blocks

namespace {
// Fills [l, r) x [t, b) with the corners sorted (as GDI does for unordered rectangles).
void FillSorted(CBitmap* surface, int64_t l, int64_t t, int64_t r, int64_t b, COLORREF color) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (!ClipToBitmap(l, t, r, b, surface->Width(), surface->Height())) return;
  COLORREF* bits = surface->Bits();
  const int64_t stride = surface->Width();
  for (int64_t y = t; y < b; ++y) std::fill(bits + y * stride + l, bits + y * stride + r, color);
}
}  // namespace

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  SetBkColor(color);
  if (surface_) FillSorted(surface_, rect.left, rect.top, rect.right, rect.bottom, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  SetBkColor(color);
  if (surface_) FillSorted(surface_, x, y, int64_t(x) + cx, int64_t(y) + cy, color);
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
    std::memmove(dst + yy * dstStride + l, srcBits + (yy + shiftY) * srcStride + (l + shiftX), rowBytes);
  }
  return TRUE;
}

// An edge given the wrong way round covers (right, left] (or (bottom, top]), as GDI's does.
void CDC::InvertRect(const CRect& rect) {
  if (!surface_) return;
  int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (l > r) {
    std::swap(l, r);
    ++l;
    ++r;
  }
  if (t > b) {
    std::swap(t, b);
    ++t;
    ++b;
  }
  if (!ClipToBitmap(l, t, r, b, surface_->Width(), surface_->Height())) return;
  COLORREF* bits = surface_->Bits();
  const int64_t stride = surface_->Width();
  for (int64_t y = t; y < b; ++y)
    for (int64_t x = l; x < r; ++x) bits[y * stride + x] ^= kInvertMask;
}

// As GDI draws it: the outline of the rectangle (corners sorted) walked as one closed path from
// its top-right pixel (r - 1, t) leftwards, down, right and up, every other pixel of the path
// inverted, starting with the first. Each border pixel of a rectangle at least two pixels wide
// and tall is on the path once, so a pixel is inverted when x + y has the parity of r - 1 + t;
// in a rectangle one pixel wide or tall the path runs over its pixels twice and most cancel.
void CDC::DrawFocusRect(const CRect& rect) {
  if (!surface_) return;
  const int64_t l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
  const int64_t t = std::min(rect.top, rect.bottom), b = std::max(rect.top, rect.bottom);
  if (l == r || t == b) return;
  const int64_t w = surface_->Width(), h = surface_->Height();
  COLORREF* bits = surface_->Bits();
  // `len` pixels from (x0, y0) a step (dx, dy) apart, the first of them path pixel k0; only the
  // steps on the bitmap are visited.
  auto segment = [&](int64_t x0, int64_t y0, int dx, int dy, int64_t len, int64_t k0) {
    int64_t lo = 0, hi = len - 1;
    auto bound = [&](int64_t start, int d, int64_t limit) {  // start + d * j in [0, limit)
      if (d > 0) {
        lo = std::max(lo, -start);
        hi = std::min(hi, limit - 1 - start);
      } else if (d < 0) {
        lo = std::max(lo, start - (limit - 1));
        hi = std::min(hi, start);
      } else if (start < 0 || start >= limit) {
        hi = -1;
      }
    };
    bound(x0, dx, w);
    bound(y0, dy, h);
    for (int64_t j = lo + ((k0 + lo) & 1); j <= hi; j += 2)
      bits[(y0 + dy * j) * w + (x0 + dx * j)] ^= kInvertMask;
  };
  const int64_t across = r - l - 1, down = b - t - 1;
  segment(r - 1, t, -1, 0, across, 0);
  segment(l, t, 0, 1, down, across);
  segment(l, b - 1, 1, 0, across, across + down);
  segment(r - 1, b - 1, 0, -1, down, 2 * across + down);
}

// ---------------------------------------------------------------------------------------------
// CClientDC

CClientDC::CClientDC(CWnd* wnd) : wnd_(wnd) { SetSurface(wnd ? wnd->GetWindowPixels() : nullptr, true); }

CClientDC::~CClientDC() {
  if (wnd_) wnd_->WindowPixelsDrawn();
}

}  // namespace trelvox
