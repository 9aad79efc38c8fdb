// A control's own window on Windows (Windows code only: hosts and tests of the Windows build):
// a real HWND of the window class "TrelvoxControl", whose window procedure routes the system's
// messages to the control (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_TIMER, WM_SETCURSOR,
// WM_PAINT), and the site services on it: SetTimer/KillTimer, SetCapture/ReleaseCapture,
// SetCursor with the system's cursors, InvalidateRect/UpdateWindow and GetClientRect. The
// window's pixels (what a CClientDC draws on) are a DIB section of the client area's size:
// every WM_PAINT runs the control's paint pass into them and puts them on the window, and what
// a CClientDC drew on them (in a message handler or an automation call such as
// SetPlayingPosition) is put on the window when the context is released. The system sends
// WM_SETCURSOR itself before mouse messages; while the site's ambient UserMode is false (design
// time) the mouse messages and WM_SETCURSOR are not the control's. A window destroyed with its
// parent has no handle from then on.
#pragma once

#include "framework/olecontrol.h"
#include "platform/gdi.h"

namespace trelvox {

class CControlWindow : public IHostSite {
 public:
  // A frameless top-level window (parent null) or a child of parent (an HWND), shown, with a
  // client area of width x height. Throws std::runtime_error with the system's reason when it cannot be made.
  CControlWindow(int width, int height, void* parent = nullptr);
  ~CControlWindow() override;
  CControlWindow(const CControlWindow&) = delete;
  CControlWindow& operator=(const CControlWindow&) = delete;

  // Sites the control (one reference is held) / lets it go.
  void Attach(COleControl* control);
  void Detach();
  COleControl* Control() const { return m_pControl; }
  void* GetHandle() const { return m_hWnd; }  // the HWND (null once the system destroyed it)
  CBitmap& Pixels() { return m_pixels; }

  // Runs the thread's pending messages (timers and paints included) for about the given time.
  static void PumpMessages(unsigned milliseconds);

  // IHostSite
  CRect GetClientRect() override;
  CBitmap* GetWindowPixels() override { return &m_pixels; }
  void Invalidate(bool erase) override;
  void UpdateWindow() override;
  UINT SetTimer(UINT id, UINT elapseMs) override;
  BOOL KillTimer(UINT id) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() override;
  void SetCursor(Cursor cursor) override;
  void ShowWindowPixels() override;

  // The window procedure's work for this window (used by it; nothing escapes).
  intptr_t HandleMessage(UINT message, uintptr_t wParam, intptr_t lParam, bool* handled);

 private:
  // Puts the window's pixels on the window through a device context of it (an HDC).
  void ShowPixels(void* dc);

  void* m_hWnd = nullptr;
  COleControl* m_pControl = nullptr;
  CBitmap m_pixels;
};

}  // namespace trelvox
