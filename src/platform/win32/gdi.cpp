// Drawing over the system's GDI: bitmaps are 32-bit top-down DIB sections whose channel masks
// lay each pixel out as a COLORREF, so the platform's pixel access reads what GDI drew; device
// contexts are memory DCs (or a real window's DC) with the platform's pens and fonts made into
// the system's objects when first drawn with.
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

#include "platform/gdi.h"
#include "platform/wnd.h"

namespace trelvox {

namespace detail {

// One font as the system made it, shared by every CFont of the same description.
struct FontFace {
  HFONT font = nullptr;
  std::string family;
  int ascent = 0;
  int height = 0;
};

}  // namespace detail

namespace {

constexpr COLORREF kPixelMask = 0x00FFFFFFu;

HDC AsDC(void* h) { return static_cast<HDC>(h); }

// The 1 x 1 bitmap every new memory DC holds: put back when a DC lets its bitmap go.
HBITMAP DefaultBitmap() {
  static HBITMAP bitmap = [] {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP b = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    ::DeleteDC(dc);
    return b;
  }();
  return bitmap;
}

HPEN PenHandle(const CPen* pen, void*& handle) {
  if (pen->GetStyle() == PS_NULL) return static_cast<HPEN>(GetStockObject(NULL_PEN));
  if (!handle) handle = ::CreatePen(pen->GetStyle(), pen->GetWidth(), pen->GetColor());
  return static_cast<HPEN>(handle);
}

// Rectangle edges far outside the bitmap, moved to just outside it: the same pixels, and no
// coordinate the system could overflow on. Even steps keep a focus rectangle's dot parity.
int32_t Near(int64_t v, int limit) {
  if (v < -2) return int32_t(-2 - (v & 1));
  if (v > int64_t(limit) + 2) return int32_t(limit + 2 + ((v - limit) & 1));
  return int32_t(v);
}

RECT NearRect(int64_t l, int64_t t, int64_t r, int64_t b, int w, int h) {
  return RECT{Near(l, w), Near(t, h), Near(r, w), Near(b, h)};
}

// After an exclusive-or, GDI leaves the pixels' unused high byte set: clear it again.
void ClearHighBytes(CBitmap* bitmap, RECT rc) {
  const int w = bitmap->Width(), h = bitmap->Height();
  int l = std::max<int>(0, std::min(rc.left, rc.right)),
      r = std::min<int>(w, std::max(rc.left, rc.right) + 1);
  int t = std::max<int>(0, std::min(rc.top, rc.bottom)),
      b = std::min<int>(h, std::max(rc.top, rc.bottom) + 1);
  COLORREF* bits = bitmap->Bits();
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) bits[size_t(y) * w + x] &= kPixelMask;
}

// Faces are made once per description and kept for the process.
std::shared_ptr<detail::FontFace> FaceFor(const CFontDesc& desc) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, float, bool, bool, bool, bool>, std::shared_ptr<detail::FontFace>>
      faces;
  std::lock_guard<std::mutex> lock(mutex);
  auto key =
      std::make_tuple(desc.face, desc.size, desc.bold, desc.italic, desc.underline, desc.strikethrough);
  auto& face = faces[key];
  if (face) return face;
  face = std::make_shared<detail::FontFace>();
  LOGFONTW lf{};
  // Points at 96 dots per inch, as a negative (character) height.
  lf.lfHeight = -MulDiv(int(desc.size * 100.0f + 0.5f), 96, 7200);
  lf.lfWeight = desc.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = desc.italic;
  lf.lfUnderline = desc.underline;
  lf.lfStrikeOut = desc.strikethrough;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::wstring name = win32::Widen(desc.face).substr(0, LF_FACESIZE - 1);
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  face->font = ::CreateFontIndirectW(&lf);
  if (face->font) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, face->font);
    TEXTMETRICW tm;
    if (GetTextMetricsW(dc, &tm)) {
      face->ascent = tm.tmAscent;
      face->height = tm.tmHeight;
    }
    wchar_t family[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, family);
    face->family = win32::Narrow(std::wstring(family));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  return face;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CBitmap and CPen: the backend's half

void CBitmap::Allocate(int w, int h) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = -h;  // top row first
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0x000000FF;  // red in the low byte, as in a COLORREF
  info.masks[1] = 0x0000FF00;
  info.masks[2] = 0x00FF0000;
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) throw std::bad_alloc();
  handle_ = bitmap;
  bits_ = static_cast<COLORREF*>(bits);
}

void CBitmap::Release() {
  if (handle_) ::DeleteObject(static_cast<HBITMAP>(handle_));
  handle_ = nullptr;
  bits_ = nullptr;
}

void CPen::ReleaseHandle() {
  if (handle_) ::DeleteObject(static_cast<HPEN>(handle_));
  handle_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// CDC: state

CDC::~CDC() {
  Unbind();
  if (handle_ && !windowSurface_) ::DeleteDC(AsDC(handle_));
}

void* CDC::Bind() {
  if (!surface_ || surface_->IsEmpty() || !surface_->GetSafeHandle()) return nullptr;
  if (!handle_) {
    handle_ = ::CreateCompatibleDC(nullptr);
    if (!handle_) return nullptr;
    SetBkMode(AsDC(handle_), OPAQUE);
  }
  HDC dc = AsDC(handle_);
  if (surface_->boundTo_ != this) {
    if (surface_->boundTo_) surface_->boundTo_->Unbind();
    ::SelectObject(dc, static_cast<HBITMAP>(surface_->GetSafeHandle()));
    surface_->boundTo_ = this;
  }
  CPen* pen = GetCurrentPen();
  ::SelectObject(dc, PenHandle(pen, pen->handle_));
  ::SetTextColor(dc, textColor_);
  ::SetBkColor(dc, bkColor_);
  return dc;
}

void CDC::Unbind() {
  if (handle_ && surface_ && surface_->boundTo_ == this) {
    GdiFlush();
    ::SelectObject(AsDC(handle_), DefaultBitmap());
    surface_->boundTo_ = nullptr;
  }
}

COLORREF CDC::GetPixel(int x, int y) const {
  if (surface_ && surface_->boundTo_) GdiFlush();
  return surface_ ? surface_->GetPixel(x, y) : CLR_INVALID;
}

void CDC::SetPixel(int x, int y, COLORREF color) {
  if (surface_ && surface_->boundTo_) GdiFlush();
  if (surface_) surface_->SetPixel(x, y, color);
}

// ---------------------------------------------------------------------------------------------
// CDC: lines

// GDI draws lines exactly within this range of coordinates; beyond it (the system's fixed-point
// limit) the platform's own line, which follows GDI's rules, draws them.
constexpr int32_t kGdiLineRange = 1 << 26;

BOOL CDC::LineTo(int x, int y) {
  if (HDC dc = AsDC(Bind())) {
    auto beyond = [](int v) { return v < -kGdiLineRange || v > kGdiLineRange; };
    if (beyond(position_.x) || beyond(position_.y) || beyond(x) || beyond(y)) {
      GdiFlush();
      DrawLineSpan(position_.x, position_.y, x, y);
    } else {
      MoveToEx(dc, position_.x, position_.y, nullptr);
      ::LineTo(dc, x, y);
      GdiFlush();
    }
  }
  position_ = CPoint(x, y);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// CDC: rectangles and blocks

namespace {
void FillNear(void* handle, CBitmap* surface, int64_t l, int64_t t, int64_t r, int64_t b) {
  if (!handle) return;
  RECT rc = NearRect(l, t, r, b, surface->Width(), surface->Height());
  ExtTextOutW(AsDC(handle), 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  GdiFlush();
}
}  // namespace

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  SetBkColor(color);
  FillNear(Bind(), surface_, rect.left, rect.top, rect.right, rect.bottom);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  SetBkColor(color);
  FillNear(Bind(), surface_, x, y, int64_t(x) + cx, int64_t(y) + cy);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
  if (rop != SRCCOPY || !surface_ || !src || !src->surface_) return FALSE;
  if (w <= 0 || h <= 0) return TRUE;
  HDC to = AsDC(Bind());
  HDC from = src->surface_ == surface_ ? to : AsDC(src->Bind());
  if (!to || !from) return TRUE;
  ::BitBlt(to, x, y, w, h, from, xSrc, ySrc, SRCCOPY);
  GdiFlush();
  return TRUE;
}

void CDC::InvertRect(const CRect& rect) {
  HDC dc = AsDC(Bind());
  if (!dc) return;
  RECT rc = NearRect(rect.left, rect.top, rect.right, rect.bottom, surface_->Width(), surface_->Height());
  ::InvertRect(dc, &rc);
  GdiFlush();
  ClearHighBytes(surface_, rc);
}

void CDC::DrawFocusRect(const CRect& rect) {
  HDC dc = AsDC(Bind());
  if (!dc) return;
  RECT rc = NearRect(rect.left, rect.top, rect.right, rect.bottom, surface_->Width(), surface_->Height());
  ::DrawFocusRect(dc, &rc);
  GdiFlush();
  ClearHighBytes(surface_, rc);
}

// ---------------------------------------------------------------------------------------------
// CClientDC

CClientDC::CClientDC(CWnd* wnd) : wnd_(wnd) { SetSurface(wnd ? wnd->GetWindowPixels() : nullptr, true); }

CClientDC::~CClientDC() {
  if (wnd_) wnd_->WindowPixelsDrawn();
}

// ---------------------------------------------------------------------------------------------
// CFont

BOOL CFont::CreateFontIndirect(const CFontDesc& desc) {
  if (stock_) return FALSE;
  desc_ = desc;
  face_ = FaceFor(desc);
  created_ = true;
  return TRUE;
}

std::string CFont::GetFamilyName() const { return face_ ? face_->family : std::string(); }
// The system does not say which file a GDI font came from.
std::string CFont::GetFilePath() const { return std::string(); }
int CFont::GetAscent() const { return face_ ? face_->ascent : 0; }
int CFont::GetHeight() const { return face_ ? face_->height : 0; }

// ---------------------------------------------------------------------------------------------
// CDC: text

namespace {
// A DC to measure text on when the context has no bitmap to draw on.
HDC MeasuringDC() {
  static HDC dc = [] {
    HDC d = ::CreateCompatibleDC(nullptr);
    SetBkMode(d, OPAQUE);
    return d;
  }();
  return dc;
}
}  // namespace

CSize CDC::GetTextExtent(const std::string& text) {
  const CFont* font = GetCurrentFont();
  if (!font->IsCreated() || !font->face_ || !font->face_->font) return CSize{0, 0};
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  HDC dc = MeasuringDC();
  HGDIOBJ old = ::SelectObject(dc, font->face_->font);
  std::wstring w = win32::Widen(text);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &size);
  ::SelectObject(dc, old);
  return CSize{size.cx, font->face_->height};
}

int CDC::DrawText(const std::string& text, CRect* rect, UINT format) {
  if (!rect) return 0;
  const CFont* font = GetCurrentFont();
  HFONT hfont = font->IsCreated() && font->face_ ? font->face_->font : nullptr;
  std::wstring w = win32::Widen(text);
  RECT rc{rect->left, rect->top, rect->right, rect->bottom};
  int height = 0;
  if ((format & DT_CALCRECT) || !Bind()) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    HDC dc = MeasuringDC();
    HGDIOBJ old = hfont ? ::SelectObject(dc, hfont) : nullptr;
    height = text.empty() ? 0 : ::DrawTextW(dc, w.c_str(), int(w.size()), &rc, format | DT_CALCRECT);
    if (old) ::SelectObject(dc, old);
    if (format & DT_CALCRECT) {
      if (text.empty()) rc = RECT{rect->left, rect->top, rect->left, rect->top};
      rect->right = rc.right;
      rect->bottom = rc.bottom;
    }
    return height;
  }
  HDC dc = AsDC(Bind());
  HGDIOBJ old = hfont ? ::SelectObject(dc, hfont) : nullptr;
  height = text.empty() ? 0 : ::DrawTextW(dc, w.c_str(), int(w.size()), &rc, format);
  if (old) ::SelectObject(dc, old);
  GdiFlush();
  return height;
}

}  // namespace trelvox
