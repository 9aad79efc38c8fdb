// How samples become envelope rows, and the frames of a run of columns read from the wave file:
// shared by the waveform's passes and the selection overlay.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "document/peak_format.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/intrange.h"
#include "render/waveview.h"

namespace trelvox {

// The fine pass and the overlay read the wave file in blocks of this size.
constexpr UINT kFineBlockBytes = 64000;

// Rows of samples in a lane: top + trunc(u / f), u = sample + 32767 as an unsigned 16-bit
// value. -32768 maps as -32767, to the top row, like the other most negative samples (plain
// 16-bit arithmetic would wrap it to the bottom, among the largest positive ones). The row
// never decreases as the sample grows.
//
// The offsets depend on u only, so for many samples they come from a table of all 65,536
// values, made with the same division; a few samples are divided one by one.
class CRowMap {
 public:
  CRowMap(float factor, int64_t samples) : m_factor(factor) {
    if (samples < kTableAfter) return;
    m_table.resize(65536);
    for (uint32_t u = 0; u < 65535; ++u) m_table[u] = Divide(uint16_t(u));
    m_table[65535] = m_table[0];  // -32768, which wraps to 65535, as -32767
  }

  int32_t Row(int16_t sample, int32_t top) const {
    const uint16_t u = uint16_t(sample + 0x7FFF);
    if (!m_table.empty()) return WrapAdd32(top, m_table[u]);
    return WrapAdd32(top, Divide(u == 65535 ? 0 : u));
  }

 private:
  static constexpr int64_t kTableAfter = 65536;
  int32_t Divide(uint16_t u) const { return int32_t(double(u) / m_factor); }

  double m_factor;
  std::vector<int32_t> m_table;
};

// The column extremes of both channels, gathered frame by frame. All frames of a column share
// its x, so only the rows are compared (without branches: the data decide them, and audio
// decides them at random).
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

// The surface columns from left to right inclusive that are on the surface (0 to width - 1)
// and not left of the file's start (a negative scroll position): first to last, none when
// first > last.
struct CColumnSpan {
  int64_t first, last;
};
inline CColumnSpan FileColumns(int32_t scroll, int32_t width, int32_t left, int32_t right) {
  return {std::max<int64_t>({0, left, -int64_t(scroll)}), std::min<int64_t>(int64_t(width) - 1, right)};
}

// One channel's polyline over surface columns left to right inclusive (within 0 to width - 1),
// from (left, centre) to each column's lower point and then its upper point. The points of
// surface column c are 2 (scroll + c) and the one after, of the first count in the list.
// Columns left of the file's start (a negative scroll position) have no points and are passed
// over; the polyline stops at the last column with points.
void DrawEnvelope(CDC* dc, const CPointList& points, int64_t count, int32_t scroll, int32_t width,
                  int32_t left, int32_t right, int32_t centre);

// The frames of consecutive columns of z frames each, read from the wave file's sample data
// (never past their end) in blocks, one column's extremes at a time. Column 0 is the one given
// at construction, counted from the file's start; one before the file's start begins with the
// file's first frame.
class CFineColumns {
 public:
  CFineColumns(const CWaveView& view, int64_t firstColumn, const CRowMap& rows, int32_t top1, int32_t top2);

  // The extremes of the next column whose frames are all there, its x the given one. When the
  // frames read so far run out, the next block is read only if mayRead is true. Returns false,
  // and leaves e alone, when no further column completes. A file error throws.
  bool Next(CColumnExtremes& e, int32_t x, bool mayRead);
  // Reads the rest of the sample data, block by block, while keepReading() says so.
  template <typename F>
  void Drain(F keepReading) {
    while (keepReading() && Fill()) m_at = m_end;
  }
  void Close() { m_file.Close(); }

 private:
  bool Fill();

  CFile m_file;
  const CRowMap& m_rows;
  int32_t m_top1, m_top2;
  int32_t m_zoom;
  int64_t m_left;  // bytes of sample data not read yet
  std::vector<uint8_t> m_block;
  const uint8_t* m_at = nullptr;
  const uint8_t* m_end = nullptr;
  int32_t m_taken = 0;  // frames of the column under way
  CColumnExtremes m_pending;
};

}  // namespace trelvox
