// What the Linux hosts' sites share: the control placed on the site, a window that is a pixel
// buffer the size of the client area and is painted when it was invalidated, and the capture
// flag the control asks about. The headless site and the SDL site add their timers, their
// cursor and their own way of sizing the buffer.
#pragma once

#include <string>

#include "framework/olecontrol.h"
#include "platform/gdi.h"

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

  // The platform's paint: runs the control's paint pass over the whole client area. False when
  // the paint failed (the pixels are as they were; PaintError() says why).
  bool Paint();
  // Paints only when the window was invalidated since the last paint; false as Paint.
  bool Pump();
  // Why the last paint failed; empty when it did not.
  const std::string& PaintError() const { return m_strPaintError; }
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
  void OnPaintFailed(const std::string& reason) override {
    m_strPaintError = reason.empty() ? "unknown error" : reason;
  }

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
  std::string m_strPaintError;
};

}  // namespace trelvox
