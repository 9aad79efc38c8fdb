// A host site on an SDL2 window: the control's window is a pixel buffer the size of its
// client area, which the viewer composes with its own parts and shows through a texture.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>

#include "hosts/common/pixel_site.h"

namespace trelvox {

class CSdlSite : public CPixelSite {
 public:
  // Needs SDL's video and timer subsystems initialised.
  CSdlSite();
  ~CSdlSite() override;

  // The control's client area; its pixels keep what the two sizes share.
  void SetClientSize(int width, int height);

  // The SDL event type that timer events arrive with.
  static uint32_t TimerEventType();
  // Collects a timer event taken off the queue; stale events (of a timer that was killed or
  // restarted since) are dropped, and several events of one timer count as one, as a window
  // keeps at most one timer message of each timer in its queue.
  void QueueTimerEvent(const SDL_UserEvent& event);
  // Delivers the collected timer messages, in id order.
  void DeliverTimers();

  // IHostSite
  UINT SetTimer(UINT id, UINT elapseMs) override;
  BOOL KillTimer(UINT id) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  void SetCursor(Cursor cursor) override;

 private:
  struct Timer {
    SDL_TimerID sdlId = 0;
    uint32_t generation = 0;
  };
  static Uint32 TimerCallback(Uint32 interval, void* param);
  // A control placed on the site is painted at the next pump; one let go stops the timers.
  void OnAttach() override { m_bInvalid = true; }
  void OnDetach() override { KillAllTimers(); }
  void KillAllTimers();

  std::map<UINT, Timer> m_timers;
  std::set<UINT> m_dueTimers;
  uint32_t m_nGeneration = 0;
  SDL_Cursor* m_pArrow = nullptr;
  SDL_Cursor* m_pSizeWE = nullptr;
};

}  // namespace trelvox
