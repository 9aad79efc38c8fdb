/*
 * Gives a control a window without a screen, with timers that fire when told to and not by the
 * clock.
 */
#include "hosts/headless/headless_site.h"

#include <vector>

namespace trelvox {

CHeadlessSite::CHeadlessSite(int width, int height) { m_pixels.CreateBitmap(width, height, 0); }

CHeadlessSite::~CHeadlessSite() { Detach(); }

void CHeadlessSite::Resize(int width, int height) {
  m_pixels.Resize(width, height);
  m_bInvalid = true;
}

void CHeadlessSite::Mouse(UINT message, int x, int y) {
  CPixelSite::Mouse(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, x, y);
}

void CHeadlessSite::Tick(UINT id) {
  if (Control()) Control()->WindowProc(WM_TIMER, id, 0);
}

void CHeadlessSite::TickAll() {
  // The ids are copied first, because a timer handler may set or kill timers and change the map
  // during the walk.
  std::vector<UINT> ids;
  for (const auto& [id, period] : m_timers) ids.push_back(id);
  for (UINT id : ids) Tick(id);
}

UINT CHeadlessSite::SetTimer(UINT id, UINT elapseMs) {
  // Zero is the failure result, so it cannot name a timer.
  if (id == 0) return 0;
  m_timers[id] = elapseMs;
  return id;
}

BOOL CHeadlessSite::KillTimer(UINT id) { return m_timers.erase(id) ? TRUE : FALSE; }

}  // namespace trelvox
