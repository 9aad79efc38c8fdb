// The selection overlay's envelope: the columns of the selected rectangle drawn again in
// SelectWavePen over the fill that COffscreenDC::DrawSelection has made, with a dashed white
// line over the divider. From 128 frames per column the points come from the point cache;
// below, from the frames of those columns read from the wave file, the frames the fine pass
// draws them from.
#include <cstdint>

#include "platform/color.h"
#include "platform/gdi.h"
#include "render/drawing.h"
#include "render/envelope.h"
#include "render/waveview.h"

namespace trelvox {

namespace {

// The line over the divider is white whatever the Divider property says.
constexpr OLE_COLOR kSelectionDividerColor = 0xFFFFFF;

}  // namespace

void CWaveView::DrawSelectedWave(CDC* dc, const CRect& area) {
  if (!m_bLoaded) return;
  const CViewProperties& props = Props();
  const CLanes g = LanesFor(area, props.m_nScaleHeight);
  const CRect& r = m_rcSelection;

  {
    // The gaps between the dashes show the background colour, which the selection fill has
    // just set.
    CPenScope pen(dc, kSelectionDividerColor, PS_DASH);
    dc->MoveTo(r.left, g.divider);
    dc->LineTo(r.right, g.divider);
  }
  CPenScope pen(dc, props.m_clrSelectWavePen);
  if (m_nZoom >= kCoarseZoom) {
    DrawEnvelope(dc, m_points1, m_nPointCount, m_nScroll, g.width, r.left, r.right, g.centre1);
    DrawEnvelope(dc, m_points2, m_nPointCount, m_nScroll, g.width, r.left, r.right, g.centre2);
    return;
  }
  // Formats the renderer does not draw keep the fill and the dashed line only, as they do from
  // 128 frames per column, where their cache stays empty.
  if (!DrawsEnvelope() || m_nZoom <= 0) return;

  // The selected columns on the surface, from the file's first column on.
  const auto [first, last] = FileColumns(m_nScroll, g.width, r.left, r.right);
  if (first > last) return;
  const CRowMap rows(g.factor, 2 * (last - first + 1) * m_nZoom);
  CFineColumns columns(*this, int64_t(m_nScroll) + first, rows, g.top1, g.top2);
  CPointList points1, points2;
  CColumnExtremes e;
  for (int64_t c = first; c <= last && columns.Next(e, int32_t(c), true); ++c) {
    points1.push_back(e.Max1());
    points1.push_back(e.Min1());
    points2.push_back(e.Max2());
    points2.push_back(e.Min2());
  }
  columns.Close();
  // The points of surface column c are 2 (c - first) and the one after: the lists start at the
  // first selected column, as if scrolled there.
  const int32_t shift = int32_t(-first);
  const int64_t count = int64_t(points1.size());
  DrawEnvelope(dc, points1, count, shift, g.width, r.left, r.right, g.centre1);
  DrawEnvelope(dc, points2, count, shift, g.width, r.left, r.right, g.centre2);
}

}  // namespace trelvox
