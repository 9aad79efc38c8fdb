// Drawing: bitmaps, pens, fonts and device contexts, with the semantics of the classic
// graphics device interface the control was written against.
//
// Everything draws into 32-bit pixels that hold COLORREF values (0x00BBGGRR). A device
// context without a bitmap draws nothing; coordinates may be anywhere in the int range and are
// clipped before any pixel is visited. On POSIX the drawing is our own raster (posix/gdi.cpp,
// posix/text.cpp); on Windows it is the system's GDI on DIB sections laid out as COLORREF
// (win32/gdi.cpp), and the raster follows GDI wherever the two could differ.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/types.h"

namespace trelvox {

class CDC;
class CWnd;

// CLR_INVALID is what GetPixel answers outside a bitmap; SRCCOPY the one raster operation of
// BitBlt. A styled pen (PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT) paints its gaps in the
// background colour (the background mode is always opaque): PS_DASH 18 on, 6 off; PS_DOT 3 on,
// 3 off; PS_DASHDOT 9 on, 6 off, 3 on, 6 off; PS_DASHDOTDOT 9 on, 3 off, 3 on, 3 off, 3 on, 3 off;
// PS_NULL draws nothing. DT_VCENTER and DT_BOTTOM apply to a single line only.

// 32-bit pixels, row-major, top row first. A bitmap of zero width or height is valid and holds
// no pixels.
class CBitmap {
 public:
  CBitmap() = default;
  CBitmap(int w, int h, COLORREF fill = 0) { CreateBitmap(w, h, fill); }
  ~CBitmap();
  CBitmap(const CBitmap& other);
  CBitmap& operator=(const CBitmap& other);

  // The device context only says the pixel format, which is always the same; the new pixels
  // are zero.
  BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
  BOOL CreateBitmap(int w, int h, COLORREF fill = 0);
  void DeleteObject();

  // Keeps the pixels the old and new sizes share; new pixels are zero.
  void Resize(int w, int h);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  // CLR_INVALID outside the bitmap.
  COLORREF GetPixel(int x, int y) const;
  // Ignored outside the bitmap.
  void SetPixel(int x, int y, COLORREF color);
  void Fill(COLORREF color);

  // Width x height pixels, row after row, top row first.
  COLORREF* Bits() { return bits_; }
  const COLORREF* Bits() const { return bits_; }
  // The backend's object for the pixels (a DIB section on Windows; null on POSIX).
  void* GetSafeHandle() const { return handle_; }

  // Same size and the same pixels.
  friend bool operator==(const CBitmap& a, const CBitmap& b);

 private:
  friend class CDC;
  // The backend's half: w x h zero pixels (w, h > 0) into bits_ and handle_, and their release.
  void Allocate(int w, int h);
  void Release();

  int width_ = 0;
  int height_ = 0;
  COLORREF* bits_ = nullptr;
  void* handle_ = nullptr;
  // The device context the pixels are selected into on Windows, where a bitmap is in at most
  // one at a time.
  mutable CDC* boundTo_ = nullptr;
};

class CPen {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  ~CPen();
  CPen(const CPen& other);
  CPen& operator=(const CPen& other);

  // FALSE for an unknown style. Widths below 2 draw one pixel; wider pens draw that many
  // pixels across the line's minor axis.
  BOOL CreatePen(int style, int width, COLORREF color);
  // Stock pens ignore it.
  void DeleteObject();

  bool IsCreated() const { return created_; }
  int GetStyle() const { return style_; }
  int GetWidth() const { return width_; }
  COLORREF GetColor() const { return color_; }

  // The pen a device context starts with: solid, black, one pixel.
  static CPen* GetStockPen();

 private:
  friend class CDC;
  void ReleaseHandle();
  bool created_ = false;
  bool stock_ = false;
  int style_ = PS_SOLID;
  int width_ = 1;
  COLORREF color_ = 0;
  mutable void* handle_ = nullptr;  // the system's pen, made when first drawn with (Windows)
};

namespace detail {
struct FontFace;
}

// A font: a face found through fontconfig for the description's family, weight and slant
// (an unknown family gets the system's default sans face), rendered by FreeType at 96 dots
// per inch. Faces are loaded once per process; creating a font after that is a table lookup.
// When no font can be found at all the font is still created and its text draws nothing.
class CFont {
 public:
  CFont();
  ~CFont();
  CFont(const CFont&);
  CFont& operator=(const CFont&);

  BOOL CreateFontIndirect(const CFontDesc& desc);
  // Stock fonts ignore it.
  void DeleteObject();

  bool IsCreated() const { return created_; }
  const CFontDesc& GetDesc() const { return desc_; }

  // What the description resolved to; empty when no font was found.
  std::string GetFamilyName() const;
  std::string GetFilePath() const;
  // Pixel metrics: height is ascent plus descent, the height of one line of text. Zero when
  // no font was found.
  int GetAscent() const;
  int GetHeight() const;

  // The font a device context starts with: the default description ("MS Sans Serif", 8pt).
  static CFont* GetStockFont();

 private:
  friend class CDC;
  bool created_ = false;
  bool stock_ = false;
  CFontDesc desc_;
  std::shared_ptr<detail::FontFace> face_;
};

// A device context. A memory context draws on the bitmap selected into it; a window context
// (CClientDC) draws on the window's pixels. The draw mode is always plain copy and the
// background mode always opaque.
class CDC {
 public:
  CDC() = default;
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Makes this a memory context with no bitmap, the stock pen and font, black text on a white
  // background. The other context may be null.
  BOOL CreateCompatibleDC(CDC* other);
  // Back to the state CreateCompatibleDC leaves.
  void DeleteDC();

  // Each returns the previously selected object (the stock pen or font the first time).
  // Selecting null, a pen or font that was never created, or a bitmap into a window context
  // changes nothing and returns null.
  CBitmap* SelectObject(CBitmap* bitmap);
  CPen* SelectObject(CPen* pen);
  CFont* SelectObject(CFont* font);

  CBitmap* GetBitmap() const { return surface_; }
  CPen* GetCurrentPen() const;
  CFont* GetCurrentFont() const;
  int Width() const;
  int Height() const;
  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color);

  // Lines: every pixel from the start point up to, but not including, the end point, stepped
  // one pixel at a time along the longer axis. The current position becomes the end point.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return position_; }

  // Fills [left, right) x [top, bottom); nothing when right <= left or bottom <= top. Sets the
  // background colour to the fill colour, drawn or not.
  void FillSolidRect(const CRect& rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);

  // Copies a w x h block from the source context, clipped to both bitmaps; the two may be the
  // same. Only SRCCOPY is known; FALSE for other operations or a missing source or target.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop);

  // Every pixel of the rectangle exclusive-or 0x00FFFFFF.
  void InvertRect(const CRect& rect);
  // A dotted outline: every other pixel (by x + y) of the rectangle's border, exclusive-or
  // 0x00FFFFFF, each border pixel once. Drawing it twice leaves the pixels as they were.
  void DrawFocusRect(const CRect& rect);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return bkColor_; }

  // Draws the text with the selected font into *rect, clipped to it (unless DT_NOCLIP): each
  // line's cell (its advance width by the font's height) filled with the background colour,
  // the glyphs blended onto it in the text colour. Lines break at "\n", "\r\n" and "\r" unless
  // DT_SINGLELINE. With DT_CALCRECT nothing is drawn and *rect gets the text's width and
  // height. Returns the height of the text.
  int DrawText(const std::string& text, CRect* rect, UINT format);
  // The advance width and line height of the text as one line.
  CSize GetTextExtent(const std::string& text);

 protected:
  // For contexts that draw on pixels they do not select, like a window's.
  void SetSurface(CBitmap* surface, bool windowSurface);

 private:
  void DrawLineSpan(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  // Windows: the memory DC with the surface selected into it (taken from any other DC that
  // had it), the current pen, font and colours set; null when there is nothing to draw on.
  friend class CBitmap;
  void* Bind();
  void Unbind();

  CBitmap* surface_ = nullptr;
  bool windowSurface_ = false;
  CPen* pen_ = nullptr;    // null: the stock pen
  CFont* font_ = nullptr;  // null: the stock font
  CPoint position_;
  COLORREF textColor_ = RGB(0, 0, 0);
  COLORREF bkColor_ = RGB(255, 255, 255);
  void* handle_ = nullptr;  // Windows: the memory DC, made when first drawn with
};

// A context on a window's pixels; without a window (or when the window has no pixels) it draws
// nothing. Released, it tells the window, which puts what it drew on the screen.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;
  CWnd* GetWindow() const { return wnd_; }

 private:
  CWnd* wnd_;
};

}  // namespace trelvox
