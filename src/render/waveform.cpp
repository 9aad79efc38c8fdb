// The waveform area: background, time scale, two channel lanes with their reference lines,
// the divider and the min/max envelope of each channel.
//
// Below 128 frames per column the fine pass reads the visible frames from the wave file on
// every paint. From 128 up the coarse pass reduces the peak file (one record of extremes per
// group of 128 frames) to a cache of envelope points once per zoom and lane geometry, and every
// paint draws the visible columns from the cache. Column c stands for frames c x z to
// (c + 1) x z - 1 in both passes, as it does for the time scale and the selection.
//
// Lane geometry comes from the area's bottom coordinate (not its height), with ScaleHeight SH:
// lane height h = (bottom - SH) / 2 - 1, lane 1 from row SH, the divider at SH + h + 1, lane 2
// from SH + h + 2. A sample's row in a lane is top + trunc(u / f) with u the sample plus 32767
// as an unsigned 16-bit value and f = 65535 / h in single precision.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/peak_format.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/intrange.h"
#include "render/drawing.h"
#include "render/envelope.h"
#include "render/waveview.h"

namespace trelvox {

namespace {

// The peak file is read in blocks of this size.
constexpr UINT kPeakBlockBytes = 128000;

// Empties the point cache; its zoom and geometry stay as they were.
void EmptyCache(CWaveView& v) {
  v.m_points1.clear();
  v.m_points2.clear();
  v.m_nPointCount = 0;
}

void DrawDivider(CDC* dc, const CLanes& g, OLE_COLOR color) {
  CPenScope pen(dc, color);
  dc->MoveTo(0, g.divider);
  dc->LineTo(g.width, g.divider);
}

// Reads the whole peak file into the point cache at the view's zoom z, for the lane geometry
// g of an area with the given bottom. The cache holds a column for each z frames of the file
// (F / z columns); column c takes the extremes of the records of groups c z / 128 to
// ((c + 1) z - 1) / 128, so a group that straddles two columns counts in both and the drawn
// band always holds every sample of the column. When the file cannot be read the cache is left
// empty (with its zoom and geometry set), so the next coarse paint tries again.
void RefillCache(CWaveView& v, const CLanes& g, int32_t bottom) {
  EmptyCache(v);
  v.m_nCacheZoom = v.m_nZoom;
  v.m_nCacheScaleHeight = g.scaleHeight;
  v.m_nCacheBottom = bottom;

  const int64_t z = v.m_nZoom;
  const int64_t columns = std::max<int32_t>(v.FrameCount(), 0) / z;
  // The last group of column c.
  auto lastGroup = [z](int64_t c) { return ((c + 1) * z - 1) / kPeakGroupFrames; };
  try {
    // The peak file is the record's own: a link put in its place is not followed.
    CFile file(v.PeakPath(), CFile::modeRead | CFile::typeBinary | CFile::modeNoFollow);
    const CRowMap rows(g.factor, 4 * columns);
    std::vector<uint8_t> block(kPeakBlockBytes);
    // Points are gathered in small batches and appended to the lists a batch at a time.
    constexpr size_t kBatch = 2048;
    CEnvelopePoint batch1[kBatch], batch2[kBatch];
    size_t batched = 0;
    auto flush = [&] {
      v.m_points1.append(batch1, batched);
      v.m_points2.append(batch2, batched);
      batched = 0;
    };
    int64_t c = 0, group = 0, last = lastGroup(0);
    int16_t lmin = INT16_MAX, lmax = INT16_MIN, rmin = INT16_MAX, rmax = INT16_MIN;
    while (c < columns) {
      const UINT got = file.Read(block.data(), kPeakBlockBytes);
      if (got == 0) break;
      // A trailing partial record (a file cut short) is not a record.
      const uint8_t* rec = block.data();
      const uint8_t* const end = rec + got / kPeakRecordBytes * kPeakRecordBytes;
      for (; rec != end && c < columns; rec += kPeakRecordBytes, ++group) {
        lmin = std::min(lmin, Sample16(rec));
        lmax = std::max(lmax, Sample16(rec + 2));
        rmin = std::min(rmin, Sample16(rec + 4));
        rmax = std::max(rmax, Sample16(rec + 6));
        if (group != last) continue;
        const int32_t x = int32_t(c);
        batch1[batched] = {x, rows.Row(lmax, g.top1)};
        batch1[batched + 1] = {x, rows.Row(lmin, g.top1)};
        batch2[batched] = {x, rows.Row(rmax, g.top2)};
        batch2[batched + 1] = {x, rows.Row(rmin, g.top2)};
        if ((batched += 2) == kBatch) flush();
        ++c;
        last = lastGroup(c);
        // The next column starts within this group when z is no multiple of 128.
        if (c * z / kPeakGroupFrames == group) {
          lmin = Sample16(rec);
          lmax = Sample16(rec + 2);
          rmin = Sample16(rec + 4);
          rmax = Sample16(rec + 6);
        } else {
          lmin = rmin = INT16_MAX;
          lmax = rmax = INT16_MIN;
        }
      }
    }
    flush();
    file.Close();
    v.m_nPointCount = int32_t(2 * c);
  } catch (...) {
    EmptyCache(v);
    throw;
  }
}

}  // namespace

void CWaveView::Draw(CDC* dc, const CRect& area) {
  if (!m_bLoaded) {
    DrawBackground(dc, area);
    return;
  }
  if (DrawsEnvelope()) {
    DrawCoarse(dc, area);
    return;
  }
  DrawUnsupported(dc, area);
}

void CWaveView::DrawBackground(CDC* dc, const CRect& area) {
  const CLanes g = LanesFor(area, Props().m_nScaleHeight);
  dc->FillSolidRect(CRect(0, 0, g.width, g.surfaceHeight), TranslateColor(BackColor()));
}

// 8-bit files, 16-bit mono files and other sample sizes are not drawn: the area shows the
// background only, a clean empty view.
void CWaveView::DrawUnsupported(CDC* dc, const CRect& area) { DrawBackground(dc, area); }

void CWaveView::UpdateCache(const CRect& area) {
  if (!DrawsEnvelope() || m_nZoom < kCoarseZoom) return;
  const int32_t scaleHeight = Props().m_nScaleHeight;
  if (m_nCacheZoom != m_nZoom || m_nPointCount == 0 || m_nCacheScaleHeight != scaleHeight ||
      m_nCacheBottom != area.bottom)
    RefillCache(*this, LanesFor(area, scaleHeight), area.bottom);
}

void CWaveView::DrawCoarse(CDC* dc, const CRect& area) {
  const int32_t z = m_nZoom;
  if (z < kCoarseZoom) {
    DrawFine(dc, area);
    return;
  }
  const CViewProperties& props = Props();
  const CLanes g = LanesFor(area, props.m_nScaleHeight);
  DrawBackground(dc, area);

  UpdateCache(area);
  // The bound is the number of points (two per column), not the number of columns.
  if (m_nScroll > m_nPointCount) m_nScroll = m_nPointCount;

  DrawTimeScale(dc, CRect(0, 0, g.width, g.scaleHeight), g.factor);
  DrawReferenceLines(dc, g.lane1, g.factor);
  DrawReferenceLines(dc, g.lane2, g.factor);
  DrawDivider(dc, g, props.m_clrDivider);

  CPenScope pen(dc, props.m_clrWaveform);
  // Every column of the surface, from (0, centre).
  DrawEnvelope(dc, m_points1, m_nPointCount, m_nScroll, g.width, 0, INT32_MAX, g.centre1);
  DrawEnvelope(dc, m_points2, m_nPointCount, m_nScroll, g.width, 0, INT32_MAX, g.centre2);
}

void CWaveView::DrawFine(CDC* dc, const CRect& area) {
  const CViewProperties& props = Props();
  const CLanes g = LanesFor(area, props.m_nScaleHeight);
  DrawBackground(dc, area);

  // The cache is left for the next coarse pass to refill; its zoom stays as it was.
  EmptyCache(*this);

  DrawReferenceLines(dc, g.lane1, g.factor);
  DrawReferenceLines(dc, g.lane2, g.factor);
  DrawTimeScale(dc, CRect(0, 0, g.width, g.scaleHeight), g.factor);
  DrawDivider(dc, g, props.m_clrDivider);

  CPenScope pen(dc, props.m_clrWaveform);
  const int32_t z = m_nZoom;
  const float width = float(g.width);
  // The visible frames and the column at x = W.
  const CRowMap rows(g.factor, z > 0 ? 2 * (int64_t(g.width) + 1) * z : 0);
  CFineColumns columns(*this, m_nScroll, rows, g.top1, g.top2);

  // Columns left of the file's start (a negative scroll position) stay empty: the file's first
  // frame then lands on column -scroll.
  float column = 0.0f;
  if (m_nScroll < 0 && z > 0) column = float(-int64_t(m_nScroll));
  if (z <= 0) {
    // No column ever completes: nothing is drawn, and the sample data are read to their end.
    columns.Drain([&] { return column < width; });
    columns.Close();
    return;
  }

  // A file that starts right of the surface (a scroll position far left of it) draws nothing;
  // from here on the column counter stays within a column of the surface's width.
  if (!(column < width)) {
    columns.Close();
    return;
  }
  CPoint p1(0, g.centre1), p2(0, g.centre2);
  CColumnExtremes e;
  // A column at x = W, just right of the surface, is still drawn when its frames are in the
  // block already read: no block is read once the column counter has reached W.
  while (columns.Next(e, int32_t(column), column < width)) {
    dc->MoveTo(p1);
    dc->LineTo(e.x, e.hi1);
    dc->LineTo(e.x, e.lo1);
    dc->MoveTo(p2);
    dc->LineTo(e.x, e.hi2);
    dc->LineTo(e.x, e.lo2);
    p1 = CPoint(e.x, e.lo1);
    p2 = CPoint(e.x, e.lo2);
    column += 1.0f;
    if (column > width) break;
  }
  columns.Close();
}

void CWaveView::DrawReferenceLines(CDC* dc, const CRect& lane, float factor) {
  // 30 % of full scale above and below the lane centre: 0.3 x 32768 = 9830.4.
  const float c = float(std::trunc(double(lane.top) + 32768.0 / double(factor)));
  const float q = 9830.400390625f / factor;
  const int32_t up = SaturateTrunc32(c - q);
  const int32_t down = SaturateTrunc32(c + q);
  CPenScope pen(dc, Props().m_clrDB);
  dc->MoveTo(lane.left, up);
  dc->LineTo(lane.right, up);
  dc->MoveTo(lane.left, down);
  dc->LineTo(lane.right, down);
}

}  // namespace trelvox
