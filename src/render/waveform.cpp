// The waveform area: background, time scale, two channel lanes with their reference lines,
// the divider and the min/max envelope of each channel.
//
// Below 128 frames per column the fine pass reads the visible frames from the wave file on
// every paint. From 128 up the coarse pass reduces the peak file (one record per 128 frames)
// to a cache of envelope points once per zoom, and every paint draws the visible columns from
// the cache.
//
// Lane geometry comes from the area's bottom coordinate (not its height), with ScaleHeight SH:
// lane height h = (bottom - SH) / 2 - 1, lane 1 from row SH, the divider at SH + h + 1, lane 2
// from SH + h + 2. A sample's row in a lane is top + trunc(u / f) with u the sample plus 32767
// as an unsigned 16-bit value and f = 65535 / h in single precision.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "document/waveview.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "render/drawing.h"

namespace trelvox {

namespace {

// The peak file is read in blocks of this size, the wave file in blocks of the other.
constexpr UINT kPeakBlockBytes = 128000;
constexpr UINT kWaveBlockBytes = 64000;
// The sample data start here in the wave file.
constexpr int64_t kDataOffset = 40;

// Truncates toward zero; values outside the 32-bit range (and NaN) saturate instead of being
// undefined. Within the range this is the plain conversion.
int32_t TruncToInt(double v) {
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v != v) return 0;
  return int32_t(v);
}

// Rows of samples in a lane: top + trunc(u / f), u = sample + 32767 as an unsigned 16-bit
// value. -32768 maps as -32767, to the top row, like the other most negative samples (plain
// 16-bit arithmetic would wrap it to the bottom, among the largest positive ones).
//
// The offsets depend on u only, so for many samples they come from a table of all 65,536
// values, made with the same division; a few samples are divided one by one.
class CRowMap {
 public:
  CRowMap(float factor, int64_t samples) : m_factor(factor) {
    if (samples < kTableAfter) return;
    m_table.resize(65536);
    for (uint32_t u = 0; u < 65536; ++u) m_table[u] = Divide(uint16_t(u));
  }

  int32_t Row(int16_t sample, int32_t top) const {
    if (sample == std::numeric_limits<int16_t>::min()) sample = -32767;
    const uint16_t u = uint16_t(sample + 0x7FFF);
    const int32_t offset = m_table.empty() ? Divide(u) : m_table[u];
    return int32_t(uint32_t(top) + uint32_t(offset));
  }

 private:
  static constexpr int64_t kTableAfter = 65536;
  int32_t Divide(uint16_t u) const { return int32_t(double(u) / m_factor); }

  double m_factor;
  std::vector<int32_t> m_table;
};

inline int16_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The column extremes of both channels, gathered frame by frame (or record by record). All
// frames of a column share its x, so only the rows are compared (without branches: the data
// decide them, and audio decides them at random).
struct CColumnExtremes {
  int32_t x = 0;
  int32_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;  // smallest and largest row of each lane

  // Takes one frame into the column; n is the number taken before it.
  void Take(int64_t n, int32_t column, int32_t y1, int32_t y2) {
    if (n <= 0) {
      x = column;
      lo1 = hi1 = y1;
      lo2 = hi2 = y2;
      return;
    }
    lo1 = std::min(lo1, y1);
    hi1 = std::max(hi1, y1);
    lo2 = std::min(lo2, y2);
    hi2 = std::max(hi2, y2);
  }
  // Each column is drawn from its lower point (the larger row) to its upper point.
  CEnvelopePoint Max1() const { return {x, hi1}; }
  CEnvelopePoint Min1() const { return {x, lo1}; }
  CEnvelopePoint Max2() const { return {x, hi2}; }
  CEnvelopePoint Min2() const { return {x, lo2}; }
};

void DrawDivider(CDC* dc, const CLanes& g, OLE_COLOR color) {
  CPenScope pen(dc, color);
  dc->MoveTo(0, g.divider);
  dc->LineTo(g.width, g.divider);
}

// One channel's polyline from the cache: from the lane centre to each visible column's lower
// point and then its upper point. Columns left of the file's start (a negative scroll
// position) have no points and are passed over.
void DrawCachedEnvelope(CDC* dc, const CPointList& points, int64_t count, int32_t scroll,
                        int32_t width, int32_t centre) {
  dc->MoveTo(0, centre);
  count = std::min<int64_t>(count, int64_t(points.size()));
  for (int64_t c = std::max<int64_t>(0, -int64_t(scroll)); c < width; ++c) {
    const int64_t i = 2 * (int64_t(scroll) + c);
    if (i + 1 >= count) break;
    dc->LineTo(int32_t(c), points[size_t(i)].y);
    dc->LineTo(int32_t(c), points[size_t(i + 1)].y);
  }
}

// Reads the whole peak file into the point cache at the view's zoom: z / 128 records make a
// column, the records of a last incomplete column are dropped. When the file cannot be read
// the cache is left empty (with the cache zoom set), so the next coarse paint tries again.
void RefillCache(CWaveView& v, const CLanes& g) {
  v.m_points1.clear();
  v.m_points2.clear();
  v.m_nPointCount = 0;
  v.m_nCacheZoom = v.m_nZoom;

  const int32_t perColumn = v.m_nZoom / kCoarseZoom;
  try {
    // The peak file is the record's own: a link put in its place is not followed.
    CFile file(v.m_strPeakPath, CFile::modeRead | CFile::typeBinary | CFile::modeNoFollow);
    const CRowMap rows(g.factor, int64_t(file.GetLength() / 2));
    std::vector<uint8_t> block(kPeakBlockBytes);
    CColumnExtremes e;
    int32_t n = 0;
    float column = 0.0f;
    int32_t count = 0;
    // Points are gathered in small batches and appended to the lists a batch at a time.
    constexpr size_t kBatch = 2048;
    CEnvelopePoint batch1[kBatch], batch2[kBatch];
    size_t batched = 0;
    auto flush = [&] {
      v.m_points1.append(batch1, batched);
      v.m_points2.append(batch2, batched);
      batched = 0;
    };
    for (;;) {
      const UINT got = file.Read(block.data(), kPeakBlockBytes);
      if (got == 0) break;
      const uint8_t* rec = block.data();
      // A trailing partial record (a file cut short) is not a record.
      const uint8_t* end = rec + (got & ~3u);
      for (; rec != end; rec += 4) {
        const int32_t x = int32_t(column);
        e.Take(n, x, rows.Row(Sample16(rec), g.top1), rows.Row(Sample16(rec + 2), g.top2));
        if (++n == perColumn) {
          batch1[batched] = e.Max1();
          batch1[batched + 1] = e.Min1();
          batch2[batched] = e.Max2();
          batch2[batched + 1] = e.Min2();
          if ((batched += 2) == kBatch) flush();
          count += 2;
          n = 0;
          column += 1.0f;
        }
      }
    }
    flush();
    file.Close();
    v.m_nPointCount = count;
  } catch (...) {
    v.m_points1.clear();
    v.m_points2.clear();
    v.m_nPointCount = 0;
    throw;
  }
}

}  // namespace

void CWaveView::Draw(CDC* dc, const CRect& area) {
  if (!m_bLoaded) {
    DrawBackground(dc, area);
    return;
  }
  if (BitsPerSample() == 16 && Channels() != 1) {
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

void CWaveView::DrawCoarse(CDC* dc, const CRect& area) {
  const int32_t z = m_nZoom;
  if (z < kCoarseZoom) {
    DrawFine(dc, area);
    return;
  }
  const CViewProperties& props = Props();
  const CLanes g = LanesFor(area, props.m_nScaleHeight);
  dc->FillSolidRect(CRect(0, 0, g.width, g.surfaceHeight), TranslateColor(BackColor()));

  if (m_nCacheZoom != z || m_nPointCount == 0) RefillCache(*this, g);
  // The bound is the number of points (two per column), not the number of columns.
  if (m_nScroll > m_nPointCount) m_nScroll = m_nPointCount;

  DrawTimeScale(dc, CRect(0, 0, g.width, g.scaleHeight), g.factor);
  DrawReferenceLines(dc, g.lane1, g.factor);
  DrawReferenceLines(dc, g.lane2, g.factor);
  DrawDivider(dc, g, props.m_clrDivider);

  CPenScope pen(dc, props.m_clrWaveform);
  DrawCachedEnvelope(dc, m_points1, m_nPointCount, m_nScroll, g.width, g.centre1);
  DrawCachedEnvelope(dc, m_points2, m_nPointCount, m_nScroll, g.width, g.centre2);
}

void CWaveView::DrawFine(CDC* dc, const CRect& area) {
  const CViewProperties& props = Props();
  const CLanes g = LanesFor(area, props.m_nScaleHeight);
  dc->FillSolidRect(CRect(0, 0, g.width, g.surfaceHeight), TranslateColor(BackColor()));

  // The cache is left for the next coarse pass to refill; its zoom stays as it was.
  m_points1.clear();
  m_points2.clear();
  m_nPointCount = 0;

  DrawReferenceLines(dc, g.lane1, g.factor);
  DrawReferenceLines(dc, g.lane2, g.factor);
  DrawTimeScale(dc, CRect(0, 0, g.width, g.scaleHeight), g.factor);
  DrawDivider(dc, g, props.m_clrDivider);

  CPenScope pen(dc, props.m_clrWaveform);
  CFile file(m_strWavePath, CFile::modeRead | CFile::typeBinary);
  const int32_t z = m_nZoom;
  const float width = float(g.width);

  // The first visible frame. Columns left of the file's start (a negative scroll position)
  // stay empty: the file's first frame then lands on column -scroll.
  int64_t first = int64_t(m_nScroll) * int64_t(z);
  float column = 0.0f;
  if (first < 0) {
    if (z > 0) column = float(-int64_t(m_nScroll));
    first = 0;
  }
  file.Seek(kDataOffset + 4 * first, CFile::begin);

  std::vector<uint8_t> block(kWaveBlockBytes);
  if (z <= 0) {
    // No column ever completes: nothing is drawn, and the file is read to its end.
    while (column < width && file.Read(block.data(), kWaveBlockBytes) > 0) {
    }
    file.Close();
    return;
  }

  // The visible frames and the column at x = W.
  const CRowMap rows(g.factor, 2 * (int64_t(g.width) + 1) * z);
  CPoint p1(0, g.centre1), p2(0, g.centre2);
  CColumnExtremes e;
  int32_t n = 0;
  bool done = false;
  while (!done && column < width) {
    const UINT got = file.Read(block.data(), kWaveBlockBytes);
    if (got == 0) break;
    const uint8_t* frame = block.data();
    const uint8_t* end = frame + (got & ~3u);
    for (; frame != end; frame += 4) {
      const int32_t x = int32_t(column);
      e.Take(n, x, rows.Row(Sample16(frame), g.top1), rows.Row(Sample16(frame + 2), g.top2));
      if (++n != z) continue;
      dc->MoveTo(p1);
      dc->LineTo(e.x, e.hi1);
      dc->LineTo(e.x, e.lo1);
      dc->MoveTo(p2);
      dc->LineTo(e.x, e.hi2);
      dc->LineTo(e.x, e.lo2);
      p1 = CPoint(e.x, e.lo1);
      p2 = CPoint(e.x, e.lo2);
      column += 1.0f;
      // A column at x = W, just right of the surface, is still drawn when its frames are in
      // the block already read.
      if (column > width) {
        done = true;
        break;
      }
      n = 0;
    }
  }
  file.Close();
}

void CWaveView::DrawReferenceLines(CDC* dc, const CRect& lane, float factor) {
  // 30 % of full scale above and below the lane centre: 0.3 x 32768 = 9830.4.
  const float c = float(std::trunc(double(lane.top) + 32768.0 / double(factor)));
  const float q = 9830.400390625f / factor;
  const int32_t up = TruncToInt(c - q);
  const int32_t down = TruncToInt(c + q);
  CPenScope pen(dc, Props().m_clrDB);
  dc->MoveTo(lane.left, up);
  dc->LineTo(lane.right, up);
  dc->MoveTo(lane.left, down);
  dc->LineTo(lane.right, down);
}

}  // namespace trelvox
