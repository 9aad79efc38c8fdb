// A host site whose window is a pixel buffer and whose timers are a queue fired on demand.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "hosts/common/pixel_site.h"

namespace trelvox {

class CHeadlessSite : public CPixelSite {
 public:
  CHeadlessSite(int width, int height);
  ~CHeadlessSite() override;

  void Resize(int width, int height);
  // Delivers a mouse message as a window would: WM_SETCURSOR first while not captured.
  void Mouse(UINT message, int x, int y);
  void Tick(UINT id);
  // Fires every running timer once, in id order.
  void TickAll();

  // IHostSite
  UINT SetTimer(UINT id, UINT elapseMs) override;
  BOOL KillTimer(UINT id) override;

  const std::map<UINT, UINT>& Timers() const { return m_timers; }

 private:
  void OnDetach() override { m_timers.clear(); }

  std::map<UINT, UINT> m_timers;  // id -> period
};

}  // namespace trelvox
