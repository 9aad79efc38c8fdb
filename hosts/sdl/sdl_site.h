// A host site on an SDL2 window: the control's window is a pixel buffer the size of its
// client area, which the viewer composes with its own parts and shows through a texture.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>

#include "platform/gdi.h"
#include "framework/olecontrol.h"

namespace trelvox {

class CSdlSite : public IHostSite {
 public:
  // Needs SDL's video and timer subsystems initialised.
  CSdlSite();
  ~CSdlSite() override;
  CSdlSite(const CSdlSite&) = delete;
  CSdlSite& operator=(const CSdlSite&) = delete;

  // The control placed on this site (one reference held); null until Attach.
  void Attach(COleControl* control);
  void Detach();  // stops the timers and releases the control
  COleControl* Control() const { return m_pControl; }

  // The control's client area; its pixels keep what the two sizes share.
  void SetClientSize(int width, int height);
  // The platform's paint: runs the control's paint pass over the whole client area.
  void Paint();
  // Paints only when the window was invalidated since the last paint.
  void Pump();

  // Delivers a mouse message at client coordinates as a window does: WM_SETCURSOR first while
  // the control has not captured the mouse and the point lies in the client area. keys are
  // the MK_ flags of the buttons held.
  void Mouse(UINT message, UINT keys, int x, int y);

  // The SDL event type that timer events arrive with.
  static uint32_t TimerEventType();
  // Collects a timer event taken off the queue; stale events (of a timer that was killed or
  // restarted since) are dropped, and several events of one timer count as one, as a window
  // keeps at most one timer message of each timer in its queue.
  void QueueTimerEvent(const SDL_UserEvent& event);
  // Delivers the collected timer messages, in id order.
  void DeliverTimers();

  // IHostSite
  CRect GetClientRect() override { return CRect(0, 0, m_pixels.Width(), m_pixels.Height()); }
  CBitmap* GetWindowPixels() override { return &m_pixels; }
  void Invalidate(bool /*erase*/) override { m_bInvalid = true; }
  void UpdateWindow() override { Pump(); }
  UINT SetTimer(UINT id, UINT elapseMs) override;
  BOOL KillTimer(UINT id) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() override { return m_bCapture; }
  void SetCursor(Cursor cursor) override;

  CBitmap& Pixels() { return m_pixels; }
  bool Invalid() const { return m_bInvalid; }
  Cursor CurrentCursor() const { return m_cursor; }

 private:
  struct Timer {
    SDL_TimerID sdlId = 0;
    uint32_t generation = 0;
  };
  static Uint32 TimerCallback(Uint32 interval, void* param);
  void KillAllTimers();

  CBitmap m_pixels;
  COleControl* m_pControl = nullptr;
  std::map<UINT, Timer> m_timers;
  std::set<UINT> m_dueTimers;
  uint32_t m_nGeneration = 0;
  bool m_bCapture = false;
  bool m_bInvalid = true;
  Cursor m_cursor = Cursor::Arrow;
  SDL_Cursor* m_pArrow = nullptr;
  SDL_Cursor* m_pSizeWE = nullptr;
};

}  // namespace trelvox
