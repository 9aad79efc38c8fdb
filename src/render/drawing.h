// Pieces the waveform renderer and the selection overlay share: the lane geometry of an area
// and a pen selected for a scope.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/intrange.h"
#include "platform/types.h"

namespace trelvox {

// Zooms from this one up draw from the peak file.
constexpr int32_t kCoarseZoom = 128;

// Lane geometry comes from the area's bottom coordinate (not its height), with ScaleHeight SH:
// lane height h = (bottom - SH) / 2 - 1, lane 1 from row SH, the divider at SH + h + 1, lane 2
// from SH + h + 2, each envelope starting at its lane's top + h / 2.
struct CLanes {
  int32_t width = 0;          // W
  int32_t surfaceHeight = 0;  // Hs
  int32_t scaleHeight = 0;    // SH
  int32_t laneHeight = 0;     // h
  float factor = 0.0f;        // f
  int32_t top1 = 0, top2 = 0, divider = 0, centre1 = 0, centre2 = 0;
  CRect lane1, lane2;
};

inline CLanes LanesFor(const CRect& area, int32_t scaleHeight) {
  CLanes g;
  g.width = Wrap32(int64_t(area.right) - area.left);
  g.surfaceHeight = Wrap32(int64_t(area.bottom) - area.top);
  g.scaleHeight = scaleHeight;
  const int64_t h = (int64_t(area.bottom) - scaleHeight) / 2 - 1;
  g.laneHeight = Wrap32(h);
  // A lane height of 0 gives an infinite factor: every row falls on the lane's top.
  g.factor = float(65535.0 / double(g.laneHeight));
  g.top1 = scaleHeight;
  g.divider = Wrap32(int64_t(scaleHeight) + g.laneHeight + 1);
  g.top2 = Wrap32(int64_t(scaleHeight) + g.laneHeight + 2);
  g.centre1 = Wrap32(int64_t(g.top1) + g.laneHeight / 2);
  g.centre2 = Wrap32(int64_t(g.top2) + g.laneHeight / 2);
  g.lane1 = CRect(0, g.top1, g.width, Wrap32(int64_t(g.top1) + g.laneHeight));
  g.lane2 = CRect(0, g.top2, g.width, Wrap32(int64_t(g.top2) + g.laneHeight));
  return g;
}

// Selects a one-pixel pen (solid unless asked otherwise) for the scope, and the previous pen
// back at its end, also when a file error leaves the pass.
class CPenScope {
 public:
  CPenScope(CDC* dc, OLE_COLOR color, int style = PS_SOLID)
      : m_dc(dc), m_pen(style, 0, TranslateColor(color)) {
    m_old = m_dc->SelectObject(&m_pen);
  }
  ~CPenScope() { m_dc->SelectObject(m_old); }
  CPenScope(const CPenScope&) = delete;
  CPenScope& operator=(const CPenScope&) = delete;

 private:
  CDC* m_dc;
  CPen m_pen;
  CPen* m_old = nullptr;
};

}  // namespace trelvox
