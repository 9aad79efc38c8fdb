// What the Linux hosts' sites share: the control placed on the site, a window that is a pixel
// buffer the size of the client area and is painted when it was invalidated, and the capture
// flag the control asks about. The headless site and the SDL site add their timers, their
// cursor and their own way of sizing the buffer.
#pragma once

#include "platform/gdi.h"
#include "framework/olecontrol.h"

namespace trelvox {

class CPixelSite : public IHostSite {
 public:
  CPixelSite(const CPixelSite&) = delete;
  CPixelSite& operator=(const CPixelSite&) = delete;

  // The control placed on this site (one reference held); null until Attach.
  void Attach(COleControl* control);
  // Releases the control, then lets the site stop its timers, and releases the capture.
  void Detach();
  COleControl* Control() const { return m_pControl; }

  // The platform's paint: runs the control's paint pass over the whole client area.
  void Paint();
  // Paints only when the window was invalidated since the last paint.
  void Pump();
  // Delivers a mouse message at client coordinates as a window does: WM_SETCURSOR first while
  // the control has not captured the mouse and the point lies in the client area. keys are
  // the MK_ flags of the buttons held.
  void Mouse(UINT message, UINT keys, int x, int y);

  // IHostSite
  CRect GetClientRect() override { return CRect(0, 0, m_pixels.Width(), m_pixels.Height()); }
  CBitmap* GetWindowPixels() override { return &m_pixels; }
  void Invalidate(bool /*erase*/) override { m_bInvalid = true; }
  void UpdateWindow() override { Pump(); }
  void SetCapture() override { m_bCapture = true; }
  void ReleaseCapture() override { m_bCapture = false; }
  bool HasCapture() override { return m_bCapture; }
  void SetCursor(Cursor cursor) override { m_cursor = cursor; }

  CBitmap& Pixels() { return m_pixels; }
  bool Invalid() const { return m_bInvalid; }
  Cursor CurrentCursor() const { return m_cursor; }
  int PaintCount() const { return m_nPaints; }

 protected:
  CPixelSite() = default;
  // A site detaches in its own destructor, where its OnDetach still runs.
  ~CPixelSite() override = default;
  // Called when a control was placed on the site, and when one was let go.
  virtual void OnAttach() {}
  virtual void OnDetach() {}

  CBitmap m_pixels;
  bool m_bInvalid = true;
  bool m_bCapture = false;

 private:
  COleControl* m_pControl = nullptr;
  Cursor m_cursor = Cursor::Arrow;
  int m_nPaints = 0;
};

}  // namespace trelvox
