// A host site whose window is a pixel buffer and whose timers are a queue fired on demand.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "framework/olecontrol.h"

namespace trelvox {

class CHeadlessSite : public IHostSite {
 public:
  CHeadlessSite(int width, int height);
  ~CHeadlessSite() override;

  // The control placed on this site (one reference held); null until Attach.
  void Attach(COleControl* control);
  void Detach();  // releases the control
  COleControl* Control() const { return m_pControl; }

  void Resize(int width, int height);
  // The platform's paint: runs the control's paint pass over the whole client area.
  void Paint();
  // Paints only when the window was invalidated since the last paint.
  void Pump();
  // Delivers a mouse message as a window would: WM_SETCURSOR first while not captured.
  void Mouse(UINT message, int x, int y);
  void Tick(UINT id);
  // Fires every running timer once, in id order.
  void TickAll();

  // IHostSite
  CRect GetClientRect() override { return CRect(0, 0, m_pixels.Width(), m_pixels.Height()); }
  CBitmap* GetWindowPixels() override { return &m_pixels; }
  void Invalidate(bool /*erase*/) override { m_bInvalid = true; }
  void UpdateWindow() override;
  UINT SetTimer(UINT id, UINT elapseMs) override;
  BOOL KillTimer(UINT id) override;
  void SetCapture() override { m_bCapture = true; }
  void ReleaseCapture() override { m_bCapture = false; }
  bool HasCapture() override { return m_bCapture; }
  void SetCursor(Cursor cursor) override { m_cursor = cursor; }

  const std::map<UINT, UINT>& Timers() const { return m_timers; }
  Cursor CurrentCursor() const { return m_cursor; }
  bool Invalid() const { return m_bInvalid; }
  CBitmap& Pixels() { return m_pixels; }
  int PaintCount() const { return m_nPaints; }

 private:
  CBitmap m_pixels;
  COleControl* m_pControl = nullptr;
  std::map<UINT, UINT> m_timers;  // id -> period
  bool m_bCapture = false;
  bool m_bInvalid = true;
  Cursor m_cursor = Cursor::Arrow;
  int m_nPaints = 0;
};

}  // namespace trelvox
