// The paint pass: the whole control is composed in an off-screen surface and copied to the
// window in one block.
#include <algorithm>
#include <cstdint>

#include "control/trelvoxctrl.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/intrange.h"
#include "render/offscreen.h"

namespace trelvox {

CRect CTrelvoxCtrl::WaveformArea(const CRect& bounds) const {
  // The waveform area leaves the tracker strip's rows out at the top.
  return CRect(bounds.left, Saturate32(int64_t(bounds.top) + m_props.m_nTrackerHeight), bounds.right,
               bounds.bottom);
}

int32_t CTrelvoxCtrl::WaveformRows(const CRect& bounds) {
  // Only the surface's top rows reach the window: a tracker strip above the window (a negative
  // TrackerHeight) makes the area taller than the window, but never the surface.
  return SaturateExtent32(bounds.top, bounds.bottom);
}

void CTrelvoxCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  const int32_t tracker = m_props.m_nTrackerHeight;
  const CRect area = WaveformArea(bounds);
  const int64_t height = int64_t(bounds.bottom) - bounds.top;
  // The control's extent as the block copy takes it.
  const int32_t w = SaturateExtent32(bounds.left, bounds.right);
  const int32_t h = SaturateExtent32(bounds.top, bounds.bottom);
  try {
    COffscreenDC surface(dc, area, 0, WaveformRows(bounds));
    // The renderer may refill the point cache and clamp the scroll position of our record;
    // the surface's copy is taken after, with the cache just drawn from.
    m_view.Draw(&surface, area);
    surface.SetView(m_view);
    surface.SetFillColor(m_props.m_clrSelectBkPen);
    // Only the current selection is painted as selected.
    const CRect current = m_view.GetSelectionRect(area);
    surface.DrawSelection(current);
    m_rcLastSelection = current;

    // The waveform area leaves the tracker strip's rows out at the top, so the surface is that
    // many rows shorter than the control, and the block copy below reaches only the rows above
    // them. The rows it does not reach would keep whatever the
    // window showed before: give them the background colour. This fill is not part of the
    // waveform, which still reaches the window only through the one block copy.
    if (tracker > 0 && w > 0 && h > 0) {
      const int64_t top = std::max<int64_t>(0, height - tracker);
      dc->FillSolidRect(CRect(0, int32_t(top), w, h), TranslateColor(m_view.BackColor()));
    }
    dc->BitBlt(0, 0, w, h, &surface, 0, 0, SRCCOPY);
    // The copy has painted over the caret and the playing-position marker.
    m_bCaretDrawn = 0;
    m_bMarkerDrawn = 0;
  } catch (const CFileException& e) {
    // A wave or peak file that cannot be read: the surface is gone, nothing reaches the
    // window and nothing is reported to the container's script; the next paint tries again.
    // The site learns that this paint failed.
    ReportPaintFailure(e.what());
  }
}

}  // namespace trelvox
