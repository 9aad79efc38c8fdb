/*
 * Reads wave frames in blocks, reduces them to column extremes and draws point lists as polylines.
 * Next uses up the current block before Fill replaces it. The read position and the half-gathered
 * column persist between calls, so columns come strictly in file order.
 */
#include "render/envelope.h"

#include <algorithm>

namespace trelvox {

CFineColumns::CFineColumns(const CWaveView& view, int64_t firstColumn, const CRowMap& rows, int32_t top1,
                           int32_t top2)
    : m_file(view.m_strWavePath, CFile::modeRead | CFile::typeBinary),
      m_rows(rows),
      m_top1(top1),
      m_top2(top2),
      m_zoom(view.m_nZoom),
      m_block(kFineBlockBytes) {
  const int64_t first = std::max<int64_t>(0, firstColumn * int64_t(view.m_nZoom));
  m_left = std::max<int64_t>(0, int64_t(view.m_nDataBytes) - 4 * first);
  m_file.Seek(view.m_nDataOffset + 4 * std::min<int64_t>(first, view.m_nDataBytes / 4), CFile::begin);
}

bool CFineColumns::Fill() {
  const UINT want = UINT(std::min<int64_t>(m_left, kFineBlockBytes));
  const UINT got = want > 0 ? m_file.Read(m_block.data(), want) : 0;
  m_left -= got;
  m_at = m_block.data();
  // A trailing partial frame is not a frame.
  m_end = m_at + (got & ~3u);
  return got > 0;
}

bool CFineColumns::Next(CColumnExtremes& e, int32_t x, bool mayRead) {
  if (m_zoom <= 0) return false;
  for (;;) {
    for (; m_at != m_end; m_at += 4) {
      m_pending.Take(m_taken, x, m_rows.Row(Sample16(m_at), m_top1), m_rows.Row(Sample16(m_at + 2), m_top2));
      if (++m_taken == m_zoom) {
        // The return skips the loop's own step; without this one the frame would be counted again
        // in the next column.
        m_at += 4;
        m_taken = 0;
        e = m_pending;
        return true;
      }
    }
    // A column may span blocks: at zoom 127 a full first block of 16,000 frames completes 125
    // columns and leaves 125 frames pending.
    if (!mayRead || !Fill()) return false;
  }
}

void DrawEnvelope(CDC* dc, const CPointList& points, int64_t count, int32_t scroll, int32_t width,
                  int32_t left, int32_t right, int32_t centre) {
  dc->MoveTo(left, centre);
  count = std::min<int64_t>(count, int64_t(points.size()));
  const CColumnSpan span = FileColumns(scroll, width, left, right);
  for (int64_t c = span.first; c <= span.last; ++c) {
    // At scroll -3 the span starts at column 3 or later, so the index never falls below 0.
    const int64_t i = 2 * (int64_t(scroll) + c);
    if (i + 1 >= count) break;
    dc->LineTo(int32_t(c), points[size_t(i)].y);
    dc->LineTo(int32_t(c), points[size_t(i + 1)].y);
  }
}

}  // namespace trelvox
