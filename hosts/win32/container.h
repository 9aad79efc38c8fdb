// A test container on Windows: a real top-level window whose client area is a child window
// hosting an ActiveX control through the system's ATL (atl.dll, loaded at run time), created by
// its ProgID (so the control must be registered): a window of ATL's class "AtlAxWin" whose text
// is the ProgID (the control initialised new), or, for a control loaded from a stream, a window
// that AtlAxCreateControl hosts it in. The container reads back what the screen shows of its
// windows and draws the control through IViewObject.
// (Windows code only; include it after the platform's headers.)
#pragma once

#include <string>

#include "platform/gdi.h"

struct HWND__;
struct IUnknown;
struct IDispatch;
struct IStream;

namespace trelvox {

class CAtlContainer {
 public:
  // A shown window at (left, top) of the screen whose client area is width x height, the control
  // filling it; with a stream, the control loads its properties from it (ATL reads it from its
  // current position). Throws std::runtime_error with the reason when ATL is missing or the
  // control cannot be sited.
  CAtlContainer(const std::wstring& progId, int width, int height, ::IStream* stream = nullptr, int left = 32,
                int top = 32);
  ~CAtlContainer();
  CAtlContainer(const CAtlContainer&) = delete;
  CAtlContainer& operator=(const CAtlContainer&) = delete;

  ::HWND__* Frame() const { return m_frame; }
  ::HWND__* Host() const { return m_host; }  // the AtlAxWin window
  // The control as ATL sites it (AtlAxGetControl), its IDispatch, and its own window (through
  // IOleInPlaceObject::GetWindow; null while it has none). No reference is added.
  IUnknown* Control() const { return m_control; }
  IDispatch* Dispatch() const { return m_dispatch; }
  ::HWND__* ControlWindow() const;

  // Runs the thread's messages for about the given time (paints and timers included).
  void Pump(unsigned milliseconds);
  // Repaints the frame and its children now and lets the display catch up.
  void Redraw();
  // What the screen shows of a window's client area (or of the whole window, frame and
  // caption included), as COLORREF pixels.
  static CBitmap ScreenPixels(::HWND__* window, bool wholeWindow = false);
  // The control's picture through IViewObject::Draw into a memory device context of
  // width x height first filled with background, for the bounds given.
  CBitmap DrawThroughViewObject(int width, int height, COLORREF background, int left, int top, int right,
                                int bottom, long* result) const;

  // Lets the control go and destroys the windows (ATL releases its site's references).
  void Close();

 private:
  ::HWND__* m_frame = nullptr;
  ::HWND__* m_host = nullptr;
  IUnknown* m_control = nullptr;
  IDispatch* m_dispatch = nullptr;
};

}  // namespace trelvox
