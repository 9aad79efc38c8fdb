// The window side of the platform: what a device context on a window draws on.
#pragma once

namespace trelvox {

class CBitmap;

class CWnd {
 public:
  virtual ~CWnd() = default;
  // The pixels the window shows (what a CClientDC draws on); null while there is no window.
  virtual CBitmap* GetWindowPixels() = 0;
  // Told when a context on those pixels is released: what it drew is to be on the screen now,
  // as drawing through a window's device context is.
  virtual void WindowPixelsDrawn() {}
};

}  // namespace trelvox
