// The window side of the platform: what a device context on a window draws on.
#pragma once

namespace trelvox {

class CBitmap;

class CWnd {
 public:
  virtual ~CWnd() = default;
  // The pixels the window shows (what a CClientDC draws on); null while there is no window.
  virtual CBitmap* GetWindowPixels() = 0;
};

}  // namespace trelvox
