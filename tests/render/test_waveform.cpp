// The waveform renderer on pixels: lanes, reference lines, divider, envelope rows, the coarse
// cache and the fine pass, drawn into a bitmap for a view whose fields are set directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/headless/png.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

const COLORREF kBack = GetSysColor(COLOR_BTNFACE);  // BackColor 0x8000000F, the button face
constexpr COLORREF kWave = 0x0000FF;
constexpr COLORREF kDB = 0x969696;
constexpr COLORREF kDivider = 0xFFFFFF;
constexpr COLORREF kScaleBack = 0x646464;
constexpr COLORREF kTicks = 0x000000;
constexpr COLORREF kSentinel = 0x123456;

class WaveformTest : public ::testing::Test {
 protected:
  WaveformTest() : v(h.Ctrl().View()) {
    h.Ctrl().SetBackColor(0x8000000Fu);
    dc.CreateCompatibleDC(nullptr);
  }

  // A loaded 16-bit stereo view at the given zoom, drawing into a surface of the area's size.
  void Setup(const CRect& area, int32_t zoom) {
    this->area = area;
    bmp.CreateBitmap(area.Width(), area.Height(), kSentinel);
    dc.SelectObject(&bmp);
    v.m_bLoaded = 1;
    v.m_nChannels = 2;
    v.m_nBitsPerSample = 16;
    v.m_nZoom = zoom;
    v.m_nScroll = 0;
    v.m_nPointCount = 0;  // as a load leaves it: the next coarse pass refills the cache
  }

  // Peak records written by hand, a left and a right sample each (each the minimum and the
  // maximum of its channel), for sample data of as many complete groups.
  void WritePeaks(const std::vector<Frame>& records) {
    std::string bytes;
    for (const Frame& r : records)
      for (int16_t s : {r.first, r.first, r.second, r.second}) {
        bytes.push_back(char(uint16_t(s) & 0xFF));
        bytes.push_back(char(uint16_t(s) >> 8));
      }
    v.m_peakFile.Use(dir.File("peaks.wpk"));
    WriteFileBytes(v.PeakPath(), bytes);
    v.m_nDataBytes = int32_t(512 * records.size());
  }

  // A wave file with the canonical header: the renderer reads frame k at byte 44 + 4 k.
  void WriteWave(const std::vector<Frame>& frames) {
    v.m_strWavePath = dir.File("wave.wav");
    WriteFrames(v.m_strWavePath, frames);
    v.m_nDataOffset = 44;
    v.m_nDataBytes = int32_t(4 * frames.size());
  }

  // The peak file the build makes of these frames.
  void WritePeaksOf(const std::vector<Frame>& frames) {
    std::string data;
    for (const auto& [l, r] : frames)
      for (int16_t s : {l, r}) {
        data.push_back(char(uint16_t(s) & 0xFF));
        data.push_back(char(uint16_t(s) >> 8));
      }
    v.m_peakFile.Use(dir.File("peaks.wpk"));
    WriteFileBytes(v.PeakPath(), PeakBytes(data));
  }

  void Draw() { v.Draw(&dc, area); }
  COLORREF Px(int x, int y) const { return bmp.GetPixel(x, y); }
  // The rows of column x in [top, bottom) that have the colour.
  std::vector<int> RowsOf(int x, int top, int bottom, COLORREF color) const {
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
      if (Px(x, y) == color) rows.push_back(y);
    return rows;
  }
  bool AnyInLanes(COLORREF color) const {
    for (int y = 30; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (Px(x, y) == color) return true;
    return false;
  }

  CControlHarness h;
  CWaveView& v;
  CTempDir dir;
  CBitmap bmp;
  CDC dc;
  CRect area;
};

std::vector<Frame> Constant(size_t n, int16_t left, int16_t right) {
  return std::vector<Frame>(n, Frame(left, right));
}

// Column 305 is no tick column with the default intervals: the profile there shows the scale,
// the baseline, both lanes with their reference lines and the divider.
struct LaneCase {
  int bottom;
  std::vector<std::pair<int, COLORREF>> rows;  // every other row of the column is kBack
};

class LaneGeometry : public WaveformTest, public ::testing::WithParamInterface<LaneCase> {};

TEST_P(LaneGeometry, ColumnProfile) {
  const LaneCase& lc = GetParam();
  Setup(CRect(0, 4, 600, lc.bottom), 128);
  WritePeaks({});  // an empty peak file: no envelope
  Draw();
  for (int y = 0; y < bmp.Height(); ++y) {
    COLORREF want = y < 30 ? kScaleBack : kBack;
    for (const auto& [row, color] : lc.rows)
      if (row == y) want = color;
    EXPECT_EQ(Px(305, y), want) << "row " << y;
  }
  // The lines run across the whole width.
  for (const auto& [row, color] : lc.rows) {
    EXPECT_EQ(Px(0, row), color) << "row " << row;
    EXPECT_EQ(Px(599, row), color) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, LaneGeometry,
    ::testing::Values(
        // h = 84, f = 780.1785888671875: lane 1 rows 30..114, divider 115, lane 2 from 116
        // (rows 196..200 lie below the surface).
        LaneCase{200, {{30, kTicks}, {59, kDB}, {84, kDB}, {115, kDivider}, {145, kDB}, {170, kDB}}},
        // h = 59, f = 1110.7626953125.
        LaneCase{150, {{30, kTicks}, {50, kDB}, {67, kDB}, {90, kDivider}, {111, kDB}, {128, kDB}}}));

// A constant sample in every record puts each channel's envelope on one row.
struct RowCase {
  int bottom;
  int16_t sample;
  int row1;  // lane 1; lane 2 is the same row plus h + 2
};

class EnvelopeRow : public WaveformTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(EnvelopeRow, ConstantSampleLiesOnItsRow) {
  const RowCase& rc = GetParam();
  const int h = (rc.bottom - 30) / 2 - 1;
  const int row2 = rc.row1 + h + 2;
  // A short peak file has its rows divided one by one, a long one takes them from a table.
  for (int records : {50, 40000}) {
    Setup(CRect(0, 4, 600, rc.bottom), 128);
    WritePeaks(Constant(records, rc.sample, rc.sample));
    Draw();
    ASSERT_EQ(v.m_nPointCount, 2 * records);
    EXPECT_EQ(v.m_points1[20].y, rc.row1) << records;
    EXPECT_EQ(v.m_points2[20].y, row2) << records;
    for (int x : {5, 30, 48}) {
      EXPECT_EQ(RowsOf(x, 30, 30 + h + 1, kWave), std::vector<int>{rc.row1}) << "column " << x;
      // Lane 2 reaches below the surface.
      EXPECT_EQ(RowsOf(x, 30 + h + 2, bmp.Height(), kWave),
                row2 < bmp.Height() ? std::vector<int>{row2} : std::vector<int>{})
          << "column " << x;
    }
    // Right of the last cached column nothing of the envelope is drawn.
    if (records == 50) {
      EXPECT_TRUE(RowsOf(50, 30, bmp.Height(), kWave).empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, EnvelopeRow,
                         ::testing::Values(RowCase{200, -32767, 30}, RowCase{200, 0, 71}, RowCase{200, 1, 72},
                                           RowCase{200, 32767, 113},
                                           // -32768 maps as -32767, to the top of the lane.
                                           RowCase{200, -32768, 30}, RowCase{150, 32767, 88},
                                           RowCase{150, -32768, 30}, RowCase{150, -32767, 30}));

TEST_F(WaveformTest, PolylineStartsAtLaneCentre) {
  Setup(CRect(0, 4, 600, 200), 128);
  WritePeaks(Constant(20, -32767, -32767));
  Draw();
  // From (0, 72) up to the first point at row 30.
  std::vector<int> rows = RowsOf(0, 30, 115, kWave);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 30);
  EXPECT_EQ(rows.back(), 72);
  EXPECT_EQ(rows.size(), 43u);
  // Lane 2 from (0, 116 + 42).
  rows = RowsOf(0, 116, 196, kWave);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 116);
  EXPECT_EQ(rows.back(), 158);
}

TEST_F(WaveformTest, CoarseColumnsTakeTheirGroupsAndDropAnIncompleteOne) {
  Setup(CRect(0, 4, 600, 200), 384);
  // 1,280 frames: three records a column; the tenth, in an incomplete fourth column, is dropped.
  WritePeaks({{0, 0},
              {32767, -32767},
              {1, 1},
              {-32767, 0},
              {-32767, 0},
              {0, 32767},
              {1, 1},
              {1, 1},
              {1, 1},
              {32767, 32767}});
  Draw();
  ASSERT_EQ(v.m_nPointCount, 6);
  ASSERT_EQ(v.m_points1.size(), 6u);
  EXPECT_EQ(v.m_nCacheZoom, 384);
  // Each column: the lower point (larger row) first, then the upper one.
  const std::vector<CEnvelopePoint> want1 = {{0, 113}, {0, 71}, {1, 71}, {1, 30}, {2, 72}, {2, 72}};
  const std::vector<CEnvelopePoint> want2 = {{0, 158}, {0, 116}, {1, 199}, {1, 157}, {2, 158}, {2, 158}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(v.m_points1[i], want1[i]) << i;
    EXPECT_EQ(v.m_points2[i], want2[i]) << i;
  }
  // Column 1 is drawn from its lower to its upper point.
  std::vector<int> rows = RowsOf(1, 31, 115, kWave);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), 71);
}

// 1,280 frames make F / z columns at every zoom, a last incomplete one left out.
TEST_F(WaveformTest, ColumnsFollowTheZoom) {
  for (auto [zoom, points] : std::vector<std::pair<int, int>>{
           {128, 20}, {200, 12}, {255, 10}, {256, 10}, {383, 6}, {384, 6}, {1280, 2}, {1408, 0}}) {
    Setup(CRect(0, 4, 600, 200), zoom);
    WritePeaks(Constant(10, 0, 0));
    Draw();
    EXPECT_EQ(v.m_nPointCount, points) << "zoom " << zoom;
    EXPECT_EQ(int(v.m_points1.size()), points) << "zoom " << zoom;
  }
}

TEST_F(WaveformTest, Zoom127ReadsTheWaveFileAnd128ThePeakFile) {
  Setup(CRect(0, 4, 600, 200), 127);
  WriteWave(Constant(127 * 40, 32767, 32767));  // lane rows 113 and 199 (below the surface)
  WritePeaks(Constant(40, 1, 1));               // rows 72 and 158
  Draw();
  EXPECT_EQ(RowsOf(20, 31, 115, kWave), std::vector<int>{113});
  EXPECT_EQ(v.m_nPointCount, 0);

  Setup(CRect(0, 4, 600, 200), 128);
  Draw();
  EXPECT_EQ(RowsOf(20, 31, 115, kWave), std::vector<int>{72});
  EXPECT_EQ(RowsOf(20, 116, 196, kWave), std::vector<int>{158});
  EXPECT_EQ(v.m_nPointCount, 80);

  // A fine pass empties the cache and leaves its zoom; the next coarse pass refills it.
  Setup(CRect(0, 4, 600, 200), 64);
  Draw();
  EXPECT_EQ(v.m_nPointCount, 0);
  EXPECT_TRUE(v.m_points1.empty());
  EXPECT_EQ(v.m_nCacheZoom, 128);
  Setup(CRect(0, 4, 600, 200), 128);
  Draw();
  EXPECT_EQ(v.m_nPointCount, 80);
}

TEST_F(WaveformTest, CoarsePaintAtTheSameZoomDrawsFromTheCache) {
  Setup(CRect(0, 4, 600, 200), 128);
  WritePeaks(Constant(40, 0, 0));
  Draw();
  ASSERT_EQ(v.m_nPointCount, 80);
  // The peak file is gone: the cache is used, no file is read.
  std::remove(v.PeakPath().c_str());
  EXPECT_NO_THROW(Draw());
  EXPECT_EQ(RowsOf(20, 31, 115, kWave), std::vector<int>{71});
}

TEST_F(WaveformTest, FinePassReadsFromTheScrolledFrame) {
  // Zoom 2, scroll 3: column 0 is frames 6 and 7; frame 5 is left of the view.
  Setup(CRect(0, 4, 600, 200), 2);
  std::vector<Frame> frames = Constant(2000, 0, 0);
  frames[5] = {1000, 1000};
  frames[6] = {32767, -32767};
  frames[7] = {-32767, 32767};
  WriteWave(frames);
  v.m_nScroll = 3;
  Draw();
  // Column 0 spans the whole lane, from its lower point 113 to its upper point 30.
  std::vector<int> rows = RowsOf(0, 30, 115, kWave);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 30);
  EXPECT_EQ(rows.back(), 113);
  EXPECT_EQ(RowsOf(0, 116, 196, kWave).front(), 116);
  // The later columns hold silence, row 71, out to the right edge.
  for (int x : {3, 100, 599}) EXPECT_EQ(RowsOf(x, 31, 115, kWave), std::vector<int>{71}) << x;
}

TEST_F(WaveformTest, FinePassDrawsToTheRightEdgeOrTheEndOfTheFile) {
  Setup(CRect(0, 4, 600, 200), 1);
  WriteWave(Constant(300, 1, 1));  // ends at column 300
  Draw();
  EXPECT_EQ(RowsOf(250, 31, 115, kWave), std::vector<int>{72});
  EXPECT_TRUE(RowsOf(350, 31, 115, kWave).empty());

  Setup(CRect(0, 4, 600, 200), 100);
  WriteWave(Constant(100 * 2000, 1, 1));
  Draw();
  EXPECT_EQ(RowsOf(599, 31, 115, kWave), std::vector<int>{72});
}

TEST_F(WaveformTest, ScrollPastTheCacheDrawsNoEnvelopeAndIsClampedToThePointCount) {
  for (auto [scroll, clamped] : std::vector<std::pair<int, int>>{{15, 15}, {25, 20}}) {
    Setup(CRect(0, 4, 600, 200), 128);
    WritePeaks(Constant(10, 1, 1));  // 10 columns, 20 points
    v.m_nScroll = scroll;
    Draw();
    EXPECT_EQ(v.m_nScroll, clamped);
    EXPECT_FALSE(AnyInLanes(kWave)) << "scroll " << scroll;
    EXPECT_EQ(Px(305, 59), kDB);
    EXPECT_EQ(Px(305, 115), kDivider);
    EXPECT_EQ(Px(303, 10), kScaleBack);
  }
}

// A negative scroll position (the host may pass any) leaves the columns left of the file's
// start empty in both passes, instead of reading before the data.
TEST_F(WaveformTest, NegativeScrollLeavesColumnsBeforeTheFileEmpty) {
  for (int zoom : {1, 128}) {
    Setup(CRect(0, 4, 600, 200), zoom);
    WriteWave(Constant(100, -32767, -32767));
    WritePeaks(Constant(100, -32767, -32767));
    v.m_nScroll = -5;
    Draw();
    for (int x = 0; x < 5; ++x) EXPECT_NE(Px(x, 30), kWave) << "zoom " << zoom << " column " << x;
    for (int x : {6, 50, 90}) EXPECT_EQ(Px(x, 30), kWave) << "zoom " << zoom << " column " << x;
    // So far left that the file's first column lies beyond any 32-bit column: nothing at all.
    v.m_nScroll = INT32_MIN;
    Draw();
    EXPECT_FALSE(AnyInLanes(kWave)) << "zoom " << zoom;
  }
}

TEST_F(WaveformTest, FinePassWithoutAPositiveZoomDrawsNoEnvelopeAndEnds) {
  for (int zoom : {0, -1, -128}) {
    Setup(CRect(0, 4, 600, 200), zoom);
    WriteWave(Constant(50000, 32767, 32767));
    v.m_nScroll = 7;
    v.m_points1.push_back({0, 0});
    v.m_points2.push_back({0, 0});
    v.m_nPointCount = 1;
    Draw();
    EXPECT_FALSE(AnyInLanes(kWave)) << "zoom " << zoom;
    EXPECT_EQ(Px(305, 59), kDB);
    EXPECT_EQ(Px(305, 115), kDivider);
    EXPECT_EQ(v.m_nPointCount, 0);
    EXPECT_TRUE(v.m_points1.empty());
  }
}

TEST_F(WaveformTest, ZeroLaneHeightPutsEverythingOnTheLaneTop) {
  // Bottom 32 or 33 with ScaleHeight 30: h = 0 and f is infinite.
  for (int bottom : {32, 33}) {
    Setup(CRect(0, 0, 600, bottom), 128);
    WritePeaks({{32767, 32767}, {-32767, 1}, {0, -32768}, {12345, 0}});
    Draw();
    ASSERT_EQ(v.m_nPointCount, 8);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(v.m_points1[i].y, 30);
      EXPECT_EQ(v.m_points2[i].y, 32);
    }
    EXPECT_EQ(Px(2, 30), kWave);  // the envelope over the reference lines and the baseline
    EXPECT_EQ(Px(300, 30), kDB);  // both reference lines on the lane's top row
    EXPECT_EQ(Px(300, 31), kDivider);
  }
}

TEST_F(WaveformTest, UnloadedViewShowsBackColorOnly) {
  Setup(CRect(0, 4, 600, 200), 128);
  v.m_bLoaded = 0;
  Draw();
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) ASSERT_EQ(Px(x, y), kBack) << x << "," << y;
}

// Formats the renderer does not draw fill the area with BackColor (a clean, empty view) and
// leave the cache alone.
TEST_F(WaveformTest, UndrawnFormatsShowBackColorOnly) {
  for (auto [channels, bits] : std::vector<std::pair<int, int>>{{2, 8}, {1, 8}, {1, 16}, {2, 24}, {2, 0}}) {
    Setup(CRect(0, 4, 600, 200), 128);
    WritePeaks(Constant(10, 1, 1));
    v.m_nChannels = uint8_t(channels);
    v.m_nBitsPerSample = uint8_t(bits);
    v.m_nPointCount = 0;
    Draw();
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        ASSERT_EQ(Px(x, y), kBack) << channels << " channels, " << bits << " bits, at " << x << "," << y;
    EXPECT_EQ(v.m_nPointCount, 0);
  }
}

TEST_F(WaveformTest, MissingFileRaisesTheFileErrorAndRestoresThePen) {
  CPen* before = dc.GetCurrentPen();
  // Coarse: the cache is left empty with its zoom set, so the next paint tries again.
  Setup(CRect(0, 4, 600, 200), 256);
  v.m_peakFile.Use(dir.File("missing.wpk"));
  EXPECT_THROW(Draw(), CFileException);
  EXPECT_EQ(v.m_nPointCount, 0);
  EXPECT_TRUE(v.m_points1.empty());
  EXPECT_EQ(v.m_nCacheZoom, 256);
  EXPECT_EQ(dc.GetCurrentPen(), before);
  WritePeaks(Constant(4, 0, 0));
  Draw();
  EXPECT_EQ(v.m_nPointCount, 4);

  // Fine: the pen selected for the envelope is selected out again on the way out.
  Setup(CRect(0, 4, 600, 200), 64);
  v.m_strWavePath = dir.File("missing.wav");
  EXPECT_THROW(Draw(), CFileException);
  EXPECT_EQ(dc.GetCurrentPen(), before);
}

TEST_F(WaveformTest, ColoursComeFromTheControlProperties) {
  CViewProperties& p = h.Ctrl().MutableProperties();
  p.m_clrWaveform = 0x80000008u;  // window text: black
  p.m_clrDB = 0x00AA00;
  p.m_clrDivider = 0x8000000Du;  // highlight
  h.Ctrl().SetBackColor(0x112233);
  Setup(CRect(0, 4, 600, 200), 128);
  WritePeaks(Constant(40, 0, 0));
  Draw();
  EXPECT_EQ(Px(305, 40), 0x112233u);
  EXPECT_EQ(Px(305, 59), 0x00AA00u);
  EXPECT_EQ(Px(305, 115), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(Px(20, 71), GetSysColor(COLOR_WINDOWTEXT));
}

// Pictures of a tone at a coarse and a fine zoom, for looking at (TRELVOX_PNG_DIR=dir).
TEST_F(WaveformTest, TonePictures) {
  const char* out = std::getenv("TRELVOX_PNG_DIR");
  if (!out) GTEST_SKIP() << "set TRELVOX_PNG_DIR to write the pictures";
  std::vector<Frame> frames;
  for (int i = 0; i < 44100 * 3; ++i) {
    const double t = i / 44100.0, env = 0.2 + 0.8 * (i % 44100) / 44100.0;
    frames.emplace_back(int16_t(32767 * env * std::sin(2 * M_PI * 220 * t)),
                        int16_t(20000 * std::sin(2 * M_PI * 330 * t)));
  }
  WriteWave(frames);
  WritePeaksOf(frames);
  for (int zoom : {256, 341, 4}) {
    Setup(CRect(0, 4, 600, 200), zoom);
    Draw();
    WritePng(std::string(out) + "/tone-" + std::to_string(zoom) + ".png", bmp);
  }
}

}  // namespace

}  // namespace trelvox
