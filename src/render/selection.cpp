// The selection overlay's envelope: the columns of the selected rectangle drawn again from the
// point cache, in SelectWavePen, over the fill that COffscreenDC::DrawSelection has made, with
// a dashed white line over the divider. Below 128 frames per column there is no cache, and the
// whole area is repainted by a fine pass instead (so no selection shows at that zoom).
#include <algorithm>
#include <cstdint>

#include "document/waveview.h"
#include "platform/color.h"
#include "platform/gdi.h"

namespace trelvox {

namespace {

constexpr int32_t kCoarseZoom = 128;
// The line over the divider is white whatever the Divider property says.
constexpr OLE_COLOR kSelectionDividerColor = 0xFFFFFF;

int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

class CPenScope {
 public:
  CPenScope(CDC* dc, int style, OLE_COLOR color) : m_dc(dc), m_pen(style, 0, TranslateColor(color)) {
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
  const int32_t sh = props.m_nScaleHeight;
  const int32_t width = Wrap32(int64_t(area.right) - area.left);
  const int32_t h = Wrap32((int64_t(area.bottom) - sh) / 2 - 1);
  const int32_t divider = Wrap32(int64_t(sh) + h + 1);
  const int32_t centre1 = Wrap32(int64_t(sh) + h / 2);
  const int32_t centre2 = Wrap32(int64_t(sh) + h + 2 + h / 2);
  const CRect& r = m_rcSelection;

  {
    // The gaps between the dashes show the background colour, which the selection fill has
    // just set.
    CPenScope pen(dc, PS_DASH, kSelectionDividerColor);
    dc->MoveTo(r.left, divider);
    dc->LineTo(r.right, divider);
  }
  CPenScope pen(dc, PS_SOLID, props.m_clrSelectWavePen);
  DrawSelectedEnvelope(dc, m_points1, m_nPointCount, m_nScroll, width, r.left, r.right, centre1);
  DrawSelectedEnvelope(dc, m_points2, m_nPointCount, m_nScroll, width, r.left, r.right, centre2);
}

}  // namespace trelvox
