// The selection overlay's envelope: the columns of the selected rectangle drawn again from the
// point cache, in SelectWavePen, over the fill that COffscreenDC::DrawSelection has made, with
// a dashed white line over the divider. Below 128 frames per column there is no cache, and the
// whole area is repainted by a fine pass instead (so no selection shows at that zoom).
#include <algorithm>
#include <cstdint>

#include "document/waveview.h"
#include "platform/color.h"
#include "platform/gdi.h"
#include "render/drawing.h"

namespace trelvox {

namespace {

// The line over the divider is white whatever the Divider property says.
constexpr OLE_COLOR kSelectionDividerColor = 0xFFFFFF;

// One channel's polyline over surface columns left to right inclusive, from (left, centre).
// Columns left of the file's start (a negative scroll position) have no points and are passed
// over; the redraw stops at the last cached column.
void DrawSelectedEnvelope(CDC* dc, const CPointList& points, int64_t count, int32_t scroll,
                          int32_t width, int32_t left, int32_t right, int32_t centre) {
  dc->MoveTo(left, centre);
  count = std::min<int64_t>(count, int64_t(points.size()));
  const int64_t first = std::max<int64_t>({0, left, -int64_t(scroll)});
  const int64_t last = std::min<int64_t>(int64_t(width) - 1, right);
  for (int64_t c = first; c <= last; ++c) {
    const int64_t i = 2 * (int64_t(scroll) + c);
    if (i + 1 >= count) break;
    dc->LineTo(int32_t(c), points[size_t(i)].y);
    dc->LineTo(int32_t(c), points[size_t(i + 1)].y);
  }
}

}  // namespace

void CWaveView::DrawSelectedWave(CDC* dc, const CRect& area) {
  if (!m_bLoaded) return;
  if (m_nZoom < kCoarseZoom) {
    // The fine pass for the formats the renderer draws; the others stay a clean empty view.
    if (BitsPerSample() == 16 && Channels() != 1)
      DrawFine(dc, area);
    else
      DrawUnsupported(dc, area);
    return;
  }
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
  DrawSelectedEnvelope(dc, m_points1, m_nPointCount, m_nScroll, g.width, r.left, r.right, g.centre1);
  DrawSelectedEnvelope(dc, m_points2, m_nPointCount, m_nScroll, g.width, r.left, r.right, g.centre2);
}

}  // namespace trelvox
