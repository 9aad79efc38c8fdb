// What drawing shares on every backend: bitmaps' sizes and pixels, pens' descriptions.
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>

namespace trelvox {

namespace {
int NonNegative(int v) { return v < 0 ? 0 : v; }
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

}  // namespace trelvox
