// The paint pass on the window's pixels: the surface TrackerHeight rows shorter than the
// control and copied to its top, the rows below it given the background colour, the current
// selection painted, and a file error that leaves the window alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "support/support.h"

namespace trelvox {

namespace {

const COLORREF kBack = GetSysColor(COLOR_BTNFACE);  // BackColor 0x8000000F, the button face
constexpr COLORREF kWave = 0x0000FF;
constexpr COLORREF kSelectWave = 0x00FF00;
constexpr COLORREF kFill = 0x00FFFF;
constexpr COLORREF kSentinel = 0x123456;
constexpr int kW = 600;
constexpr int kH = 200;

class PaintTest : public ::testing::Test {
 protected:
  PaintTest() : h(kW, kH), ctrl(h.Ctrl()), v(ctrl.View()) {
    ctrl.MutableProperties().m_clrSelectBkPen = kFill;
    h.Site().Pixels().Fill(kSentinel);
  }

  // A loaded 16-bit stereo view at the zoom, with a peak file of `columns` records of the
  // given samples (one column each at zoom 128) and a wave file of as many frames per column.
  void Load(int32_t zoom, int columns, int16_t left = -32767, int16_t right = 32767) {
    std::string bytes;
    for (int i = 0; i < columns; ++i)
      for (int16_t s : {left, left, right, right}) {
        bytes.push_back(char(uint16_t(s) & 0xFF));
        bytes.push_back(char(uint16_t(s) >> 8));
      }
    v.m_peakFile.Use(dir.File("peaks.wpk"));
    WriteFileBytes(v.PeakPath(), bytes);
    std::vector<Frame> frames;
    for (int i = 0; i < zoom * columns; ++i)
      frames.push_back({int16_t(i % 2 ? left : 0), int16_t(i % 2 ? right : 0)});
    v.m_strWavePath = dir.File("wave.wav");
    WriteFrames(v.m_strWavePath, frames);
    v.m_nDataOffset = 44;
    v.m_nDataBytes = int32_t(512 * columns);
    v.m_bLoaded = 1;
    v.m_nChannels = 2;
    v.m_nBitsPerSample = 16;
    v.m_nZoom = zoom;
    v.m_nPointCount = 0;
  }

  void Select(int32_t fixed, int32_t active) {
    v.m_nFixedEnd = fixed;
    v.m_nActiveEnd = active;
  }

  void Paint() { h.Site().Paint(); }
  COLORREF Px(int x, int y) { return h.Site().Pixels().GetPixel(x, y); }

  // What the renderer alone draws for the area, on a surface of the area's size.
  CBitmap Rendered(const CRect& area) {
    CWaveView copy(v);
    CBitmap bmp(area.Width() > 0 ? area.Width() : 0, area.Height() > 0 ? area.Height() : 0, kSentinel);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bmp);
    copy.Draw(&dc, area);
    return bmp;
  }

  CTempDir dir;
  CControlHarness h;
  CTrelvoxCtrl& ctrl;
  CWaveView& v;
};

// Bounds (0, 0)-(600, 200): the surface is the area (0, TH, 600, 200), its rows land on the
// control's rows from 0 down, and the TH rows below them, which no block reaches, show the
// background. Channel 2's samples of 32767 lie on row 199: seen only when TH is 0.
TEST_F(PaintTest, SurfaceRowsFromTheTopAndTheBackgroundBelowThem) {
  Load(128, 700);
  for (int tracker : {4, 0, 10, kH, kH + 50}) {
    SCOPED_TRACE(tracker);
    ctrl.MutableProperties().m_nTrackerHeight = tracker;
    h.Site().Pixels().Fill(kSentinel);
    Paint();
    const int rows = std::max(0, kH - tracker);
    const CBitmap rendered = Rendered(CRect(0, tracker, kW, kH));
    ASSERT_EQ(rendered.Height(), rows);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(Px(x, y), y < rows ? rendered.GetPixel(x, y) : kBack) << x << "," << y;
    EXPECT_EQ(Px(300, 199) == kWave, tracker == 0);
  }
}

TEST_F(PaintTest, BeforeAnyLoadOnlyTheBackground) {
  Select(1000, 90000);  // ends without a zoom to map them: no rectangle
  ctrl.m_bCaretDrawn = 1;
  ctrl.m_bMarkerDrawn = 1;
  Paint();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(Px(x, y), kBack) << x << "," << y;
  EXPECT_EQ(ctrl.m_rcLastSelection, kNoneRect);
  EXPECT_EQ(ctrl.m_bCaretDrawn, 0);
  EXPECT_EQ(ctrl.m_bMarkerDrawn, 0);
}

// A paint shows the current selection only: the rectangle painted before loses its highlight.
TEST_F(PaintTest, APaintShowsTheCurrentSelectionOnly) {
  Load(128, 700, 0, 0);  // flat: both envelopes on their lane's row 71 and 157
  Select(128 * 100, 128 * 150);
  Paint();
  EXPECT_EQ(ctrl.m_rcLastSelection, CRect(100, 4, 150, 200));
  EXPECT_EQ(Px(120, 40), kFill);
  EXPECT_EQ(Px(120, 71), kSelectWave);

  Select(128 * 350, 128 * 300);
  Paint();
  EXPECT_EQ(ctrl.m_rcLastSelection, CRect(300, 4, 350, 200));
  EXPECT_EQ(Px(120, 40), kBack);
  EXPECT_EQ(Px(120, 71), kWave);
  EXPECT_EQ(Px(320, 40), kFill);
  EXPECT_EQ(Px(320, 71), kSelectWave);
  EXPECT_EQ(Px(320, 157), kSelectWave);
  // The fill starts 28 rows below the area's top: row 32.
  EXPECT_EQ(Px(320, 31), kBack);
  EXPECT_EQ(Px(320, 32), kFill);
  EXPECT_EQ(Px(200, 40), kBack);
  EXPECT_EQ(Px(200, 71), kWave);
}

// Below 128 frames per column the selection shows too: its fill, and the envelope of its
// columns, drawn from the same frames as the pass, in SelectWavePen.
TEST_F(PaintTest, FineZoomShowsTheSelection) {
  Load(64, 700);
  Paint();
  const CBitmap plain = h.Site().Pixels();
  Select(64 * 100, 64 * 150);
  Paint();
  EXPECT_EQ(ctrl.m_rcLastSelection, CRect(100, 4, 150, 200));
  // Inside, the divider row holds the dashed line; the first and last columns and the one after
  // join the two polylines.
  for (int x = 0; x < kW; ++x)
    for (int y = 32; y < kH - 4; ++y) {
      const bool inside = x > 100 && x < 150;
      if ((inside && y == 115) || (!inside && x >= 99 && x <= 151)) continue;
      COLORREF want = plain.GetPixel(x, y);
      if (inside) want = want == kWave ? kSelectWave : kFill;
      ASSERT_EQ(Px(x, y), want) << x << "," << y;
    }
  // A paint with no selection gives the plain picture back.
  Select(64 * 100, 64 * 100);
  Paint();
  EXPECT_EQ(h.Site().Pixels(), plain);
}

// A file that cannot be read ends the pass before the copy: the window keeps its pixels, the
// flags and the last rectangle stay, and nothing leaves OnDraw.
TEST_F(PaintTest, UnreadableFileLeavesTheWindowAsItWas) {
  for (int32_t zoom : {128, 64}) {
    SCOPED_TRACE(zoom);
    Load(zoom, 700);
    v.m_peakFile.Use(dir.File("no-peaks.wpk"));
    v.m_strWavePath = dir.File("no-wave.wav");
    Select(zoom * 10, zoom * 20);
    ctrl.m_rcLastSelection = CRect(1, 4, 5, 200);
    ctrl.m_bCaretDrawn = 1;
    ctrl.m_bMarkerDrawn = 1;
    CClientDC dc(&ctrl);
    EXPECT_NO_THROW(ctrl.OnDraw(&dc, CRect(0, 0, kW, kH), CRect(0, 0, kW, kH)));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(Px(x, y), kSentinel) << x << "," << y;
    EXPECT_EQ(ctrl.m_rcLastSelection, CRect(1, 4, 5, 200));
    EXPECT_EQ(ctrl.m_bCaretDrawn, 1);
    EXPECT_EQ(ctrl.m_bMarkerDrawn, 1);
  }
  // Once the file is there again the next paint draws.
  Load(128, 700);
  Paint();
  EXPECT_EQ(Px(300, 30), kWave);  // channel 1 at -32767: the top of its lane
  EXPECT_EQ(ctrl.m_bCaretDrawn, 0);
}

}  // namespace

}  // namespace trelvox
