// What drawing shares on every backend: bitmaps' sizes and pixels, pens' descriptions.
#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace trelvox {

namespace {

int NonNegative(int v) { return v < 0 ? 0 : v; }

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
// CBitmap

CBitmap::~CBitmap() { DeleteObject(); }

CBitmap::CBitmap(const CBitmap& other) { *this = other; }

CBitmap& CBitmap::operator=(const CBitmap& other) {
  if (this == &other) return *this;
  if (width_ != other.width_ || height_ != other.height_) CreateBitmap(other.width_, other.height_);
  if (bits_) std::memcpy(bits_, other.bits_, size_t(width_) * size_t(height_) * sizeof(COLORREF));
  return *this;
}

bool operator==(const CBitmap& a, const CBitmap& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  const size_t n = size_t(a.width_) * size_t(a.height_);
  return n == 0 || std::memcmp(a.bits_, b.bits_, n * sizeof(COLORREF)) == 0;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int w, int h) { return CreateBitmap(w, h, 0); }

BOOL CBitmap::CreateBitmap(int w, int h, COLORREF fill) {
  w = NonNegative(w);
  h = NonNegative(h);
  if (w == 0 || h == 0) w = h = 0;
  if (w != width_ || h != height_) {
    DeleteObject();
    if (w > 0) Allocate(w, h);
    width_ = w;
    height_ = h;
  }
  Fill(fill);
  return TRUE;
}

void CBitmap::DeleteObject() {
  if (boundTo_) boundTo_->Unbind();
  if (bits_ || handle_) Release();
  bits_ = nullptr;
  handle_ = nullptr;
  width_ = height_ = 0;
}

void CBitmap::Resize(int w, int h) {
  w = NonNegative(w);
  h = NonNegative(h);
  if (w == 0 || h == 0) w = h = 0;
  if (w == width_ && h == height_) return;
  CBitmap next;
  next.CreateBitmap(w, h, 0);
  const int cw = std::min(w, width_);
  const int ch = std::min(h, height_);
  for (int y = 0; y < ch; ++y)
    std::memcpy(next.bits_ + size_t(y) * w, bits_ + size_t(y) * width_, size_t(cw) * sizeof(COLORREF));
  DeleteObject();
  std::swap(bits_, next.bits_);
  std::swap(handle_, next.handle_);
  width_ = w;
  height_ = h;
}

COLORREF CBitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  return bits_[size_t(y) * width_ + x];
}

void CBitmap::SetPixel(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  bits_[size_t(y) * width_ + x] = color;
}

void CBitmap::Fill(COLORREF color) {
  if (bits_) std::fill(bits_, bits_ + size_t(width_) * size_t(height_), color);
}

// ---------------------------------------------------------------------------------------------
// CPen

CPen::~CPen() { ReleaseHandle(); }

CPen::CPen(const CPen& other)
    : created_(other.created_), style_(other.style_), width_(other.width_), color_(other.color_) {}

CPen& CPen::operator=(const CPen& other) {
  if (this == &other || stock_) return *this;
  ReleaseHandle();
  created_ = other.created_;
  style_ = other.style_;
  width_ = other.width_;
  color_ = other.color_;
  return *this;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  if (stock_) return FALSE;
  if (style < PS_SOLID || style > PS_NULL) return FALSE;
  ReleaseHandle();
  created_ = true;
  style_ = style;
  width_ = width;
  color_ = color;
  return TRUE;
}

void CPen::DeleteObject() {
  if (stock_) return;
  ReleaseHandle();
  created_ = false;
  style_ = PS_SOLID;
  width_ = 1;
  color_ = 0;
}

CPen* CPen::GetStockPen() {
  static CPen* const pen = [] {
    auto* p = new CPen(PS_SOLID, 1, RGB(0, 0, 0));
    p->stock_ = true;
    return p;
  }();
  return pen;
}

// ---------------------------------------------------------------------------------------------
// CDC and CFont: the state every backend keeps the same way

BOOL CDC::CreateCompatibleDC(CDC*) {
  DeleteDC();
  return TRUE;
}

void CDC::DeleteDC() {
  Unbind();
  surface_ = nullptr;
  windowSurface_ = false;
  pen_ = nullptr;
  font_ = nullptr;
  position_ = CPoint();
  textColor_ = RGB(0, 0, 0);
  bkColor_ = RGB(255, 255, 255);
}

void CDC::SetSurface(CBitmap* surface, bool windowSurface) {
  Unbind();
  surface_ = surface;
  windowSurface_ = windowSurface;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!bitmap || windowSurface_) return nullptr;
  CBitmap* previous = surface_;
  Unbind();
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

CPoint CDC::MoveTo(int x, int y) {
  CPoint previous = position_;
  position_ = CPoint(x, y);
  return previous;
}

CFont::CFont() = default;

CFont::~CFont() = default;

CFont::CFont(const CFont& other) : created_(other.created_), desc_(other.desc_), face_(other.face_) {}

CFont& CFont::operator=(const CFont& other) {
  if (this != &other && !stock_) {
    created_ = other.created_;
    desc_ = other.desc_;
    face_ = other.face_;
  }
  return *this;
}

void CFont::DeleteObject() {
  if (stock_) return;
  created_ = false;
  desc_ = CFontDesc();
  face_.reset();
}

CFont* CFont::GetStockFont() {
  static CFont* const font = [] {
    auto* f = new CFont;
    f->CreateFontIndirect(CFontDesc());
    f->stock_ = true;
    return f;
  }();
  return font;
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font || !font->IsCreated()) return nullptr;
  CFont* previous = GetCurrentFont();
  font_ = font;
  return previous;
}

CFont* CDC::GetCurrentFont() const { return font_ ? font_ : CFont::GetStockFont(); }

// ---------------------------------------------------------------------------------------------
// The line raster: every line on POSIX; on Windows the lines whose ends lie beyond the range GDI
// draws correctly.

namespace {

// (a * b + c) / d and its remainder, exactly, for a product of up to 128 bits whose quotient
// fits in 64 (so a * b + c < d * 2^64): the line raster's offsets at coordinates two billion
// pixels apart need 67 bits before the division, and no build has a wider integer type on every
// target (none on 32-bit x86). The product is formed from 32-bit halves, the division bit by bit.
struct CWideQuotient {
  uint64_t quotient, remainder;
};
constexpr CWideQuotient MulAddDiv(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  const uint64_t aLo = a & 0xffffffffu, aHi = a >> 32, bLo = b & 0xffffffffu, bHi = b >> 32;
  const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  uint64_t lo = (mid << 32) | (ll & 0xffffffffu);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  lo += c;
  if (lo < c) ++hi;
  // hi < d: each step shifts one bit of lo into the remainder, which stays below d; a bit
  // carried out of the remainder's top means it is above d.
  uint64_t q = 0, r = hi;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (r >> 63) != 0;
    r = (r << 1) | ((lo >> bit) & 1);
    q <<= 1;
    if (carry || r >= d) {
      r -= d;
      q |= 1;
    }
  }
  return {q, r};
}
static_assert(MulAddDiv(7, 6, 5, 4).quotient == 11 && MulAddDiv(7, 6, 5, 4).remainder == 3);
// 2 * (2^33 - 1) * (2^33 - 2) + 2^34 over 2^34 - 2: beyond 64 bits before the division.
static_assert(MulAddDiv(2 * 8589934591ull, 8589934590ull, 17179869184ull, 17179869182ull).quotient ==
              8589934591ull);
static_assert(MulAddDiv(2 * 8589934591ull, 8589934590ull, 17179869184ull, 17179869182ull).remainder == 2);

}  // namespace

// Step i (0 <= i < n) of a line whose major axis moves n pixels and whose minor axis moves m
// (0 <= m <= n) is offset round(i * m / n) pixels along the minor axis; a step that lands half
// way takes the smaller minor coordinate, as GDI does (the upper row, or the left column): halves
// round down when the minor axis goes up, else away from the start. The steps that land on the bitmap are
// found directly: the major coordinate is linear in i and the minor offset is monotonic in i, so each bound
// is a division or a binary search and no off-bitmap step is visited.
void CDC::DrawLineSpan(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (!surface_ || surface_->IsEmpty() || !surface_->Bits()) return;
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

  const int64_t half = minorStep > 0 ? n - 1 : n;  // the tie rule
  auto offset = [&](int64_t i) -> int64_t {
    return int64_t(MulAddDiv(uint64_t(2 * i), uint64_t(m), uint64_t(half), uint64_t(2 * n)).quotient);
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
      if (offset(mid) >= target)
        b = mid;
      else
        a = mid + 1;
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
    // offset(i) = (2im + half) / 2n, carried from step to step as quotient and remainder: each
    // step adds 2m <= 2n to the numerator, so the quotient grows by at most one.
    const int64_t den = 2 * n;
    const CWideQuotient start = MulAddDiv(uint64_t(2 * first), uint64_t(m), uint64_t(half), uint64_t(den));
    int64_t q = int64_t(start.quotient);
    int64_t r = int64_t(start.remainder);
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

}  // namespace trelvox
