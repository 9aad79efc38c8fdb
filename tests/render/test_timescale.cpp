// The time scale on pixels: fill, baseline, minor and major ticks, and the labels' text and
// position, drawn into a bitmap for a view whose fields are set directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "control/trelvoxctrl.h"
#include "platform/color.h"
#include "platform/gdi.h"
#include "support/support.h"

namespace trelvox {

namespace {

constexpr COLORREF kTicks = 0x000000;
constexpr COLORREF kNumbers = 0xFFFFFF;
constexpr COLORREF kSentinel = 0x123456;

class TimeScaleTest : public ::testing::Test {
 protected:
  TimeScaleTest() : v(h.Ctrl().View()) {
    // A system colour, drawn through the classic table.
    h.Ctrl().MutableProperties().m_clrScaleBackround = kSystemColorFlag | COLOR_BTNSHADOW;
    back = GetSysColor(COLOR_BTNSHADOW);
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateBitmap(600, 40, kSentinel);
    dc.SelectObject(&bmp);
    v.m_nZoom = 128;
    v.m_nScroll = 0;
    v.m_nDataBytes = 4 * 100000;
  }

  CViewProperties& Props() { return h.Ctrl().MutableProperties(); }
  void Draw(int width = 600) { v.DrawTimeScale(&dc, CRect(0, 0, width, 30), 780.1785888671875f); }
  COLORREF Px(int x, int y) const { return bmp.GetPixel(x, y); }

  // Whether the label's cell, drawn from column left, shows exactly what DrawText makes of
  // the text on the scale's background in the control's font.
  ::testing::AssertionResult LabelAt(const std::string& text, int left) {
    CBitmap ref(200, 30, back);
    CDC rdc;
    rdc.CreateCompatibleDC(nullptr);
    rdc.SelectObject(&ref);
    h.Ctrl().SelectStockFont(&rdc);
    rdc.SetTextColor(kNumbers);
    rdc.SetBkColor(back);
    CRect r(0, 0, 100, 20);
    rdc.DrawText(text, &r, 0);
    const CSize cell = rdc.GetTextExtent(text);
    if (cell.cx <= 0) return ::testing::AssertionFailure() << "no font";
    for (int y = 0; y < std::min(cell.cy, 20); ++y)
      for (int x = 0; x < cell.cx; ++x) {
        if (left + x < 0 || left + x >= bmp.Width()) continue;
        if (Px(left + x, y) != ref.GetPixel(x, y))
          return ::testing::AssertionFailure()
                 << "\"" << text << "\" at " << left << ": pixel " << left + x << "," << y;
      }
    return ::testing::AssertionSuccess();
  }
  // Whether any label pixel lies in columns [l, r) of the label rows.
  bool AnyText(int l, int r) const {
    for (int y = 0; y < 20; ++y)
      for (int x = std::max(l, 0); x < std::min(r, bmp.Width()); ++x)
        if (Px(x, y) != back && Px(x, y) != kTicks) return true;
    return false;
  }
  int CellHeight() {
    CDC rdc;
    rdc.CreateCompatibleDC(nullptr);
    h.Ctrl().SelectStockFont(&rdc);
    return rdc.GetTextExtent("00:00").cy;
  }

  CControlHarness h;
  CWaveView& v;
  COLORREF back = 0;
  CBitmap bmp;
  CDC dc;
};

TEST_F(TimeScaleTest, DefaultScaleAtZoom128) {
  CPen* pen = dc.GetCurrentPen();
  CFont* font = dc.GetCurrentFont();
  Draw();
  EXPECT_EQ(dc.GetCurrentPen(), pen);
  EXPECT_EQ(dc.GetCurrentFont(), font);

  for (int x = 0; x < 600; ++x) {
    const bool major = x % 80 == 0, minor = x % 10 == 0 && x != 0;
    EXPECT_NE(Px(x, 0), kTicks) << x;                     // ticks stop below row 0
    EXPECT_EQ(Px(x, 22) == kTicks, major) << x;           // major ticks reach up to row 1
    EXPECT_EQ(Px(x, 25) == kTicks, major) << x;           // minor ticks stop below row 25
    EXPECT_EQ(Px(x, 26) == kTicks, major || minor) << x;  // ... and cover rows 26 to 30
    EXPECT_EQ(Px(x, 30), kTicks) << x;                    // the baseline
    EXPECT_EQ(Px(x, 31), kSentinel) << x;                 // nothing below it
  }
  EXPECT_EQ(Px(5, 10), back);

  // Columns 0 to 320 (up to 40,960 frames, 0.93 s) read 00:00 from their own column;
  // column 400 (51,200 frames, 1.16 s) reads 00:01 from column 387, and so on.
  for (int x : {0, 80, 160, 240, 320}) EXPECT_TRUE(LabelAt("00:00", x));
  for (int x : {400, 480, 560}) EXPECT_TRUE(LabelAt("00:01", x - 13));
  // The label's box hides its own tick; below the box the tick shows.
  const int cell = CellHeight();
  ASSERT_GT(cell, 0);
  EXPECT_NE(Px(400, 1), kTicks);
  if (cell < 20) {
    EXPECT_EQ(Px(400, cell), kTicks);
  }
}

TEST_F(TimeScaleTest, MinorTicksCountFileColumns) {
  for (auto [scroll, first] : std::vector<std::pair<int, int>>{{0, 10}, {3, 7}, {10, 10}, {79, 1}}) {
    v.m_nScroll = scroll;
    bmp.Fill(kSentinel);
    Draw();
    for (int x = 0; x < first; ++x)
      if ((x + scroll) % 80 != 0) {
        EXPECT_NE(Px(x, 27), kTicks) << "scroll " << scroll << " column " << x;
      }
    EXPECT_EQ(Px(first, 27), kTicks) << "scroll " << scroll;
    EXPECT_EQ(Px(first + 10, 27), kTicks) << "scroll " << scroll;
    // Major ticks follow the file column too.
    const int major = (80 - scroll % 80) % 80;
    EXPECT_EQ(Px(major, 22), kTicks) << "scroll " << scroll;
  }
}

struct LabelCase {
  int zoom, scroll, interval, column;
  std::string text;
};

class TimeScaleLabel : public TimeScaleTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(TimeScaleLabel, TextAndPosition) {
  const LabelCase& lc = GetParam();
  v.m_nZoom = lc.zoom;
  v.m_nScroll = lc.scroll;
  v.m_nDataBytes = INT32_MAX;
  Props().m_nMajTickInterval = lc.interval;
  Draw();
  EXPECT_TRUE(LabelAt(lc.text, lc.text == "00:00" ? lc.column : lc.column - 13));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, TimeScaleLabel,
    ::testing::Values(LabelCase{44100, 0, 80, 80, "01:20"}, LabelCase{44100, 3520, 80, 80, "60:00"},
                      LabelCase{44100, 7339, 7439, 100, "123:59"}, LabelCase{44100, 0, 65, 65, "01:05"},
                      LabelCase{441, 5900, 100, 100, "01:00"}, LabelCase{4410, 600, 100, 0, "01:00"}));

// A label is drawn only over the data: from frame position 0 up to the last frame. The tick
// stays and, without the label's box over it, shows all the way up.
struct NoLabelCase {
  int zoom, scroll, dataBytes, column;
};

class TimeScaleNoLabel : public TimeScaleTest, public ::testing::WithParamInterface<NoLabelCase> {};

TEST_P(TimeScaleNoLabel, TickWithoutLabel) {
  const NoLabelCase& nc = GetParam();
  v.m_nZoom = nc.zoom;
  v.m_nScroll = nc.scroll;
  v.m_nDataBytes = nc.dataBytes;
  Draw();
  EXPECT_FALSE(AnyText(nc.column - 13, nc.column + 60));
  for (int y = 1; y <= 30; ++y) EXPECT_EQ(Px(nc.column, y), kTicks) << y;
}

INSTANTIATE_TEST_SUITE_P(Positions, TimeScaleNoLabel,
                         ::testing::Values(
                             // A shorter file: ticks all along, labels only over the data.
                             NoLabelCase{128, 0, 4 * 20000, 160}, NoLabelCase{128, 0, 4 * 20000, 560},
                             // Left of the file's start.
                             NoLabelCase{128, -80, INT32_MAX, 0},
                             // 80 x 2^30 frames wraps to 0 as a 32-bit product, far past any file.
                             NoLabelCase{1 << 30, 0, INT32_MAX, 80}));

TEST_F(TimeScaleTest, LabelsStopAtTheFrameCount) {
  v.m_nDataBytes = 4 * 51200;
  Draw();
  EXPECT_TRUE(LabelAt("00:00", 320));
  EXPECT_FALSE(AnyText(380, 600));
}

// An interval of 0 or less draws no ticks of its kind (and for major ticks no labels); the
// other kind and the baseline are drawn as usual.
TEST_F(TimeScaleTest, IntervalsOfZeroOrLessDrawNoTicksOfTheirKind) {
  struct Case {
    int minInterval, majInterval;
  };
  for (Case c : std::vector<Case>{{0, 80}, {-10, 80}, {10, 0}, {10, -80}, {0, 0}, {INT_MIN, INT_MIN}}) {
    Props().m_nMinTickInterval = c.minInterval;
    Props().m_nMajTickInterval = c.majInterval;
    bmp.Fill(kSentinel);
    Draw();
    const bool minors = c.minInterval > 0, majors = c.majInterval > 0;
    for (int x = 0; x < 600; ++x) {
      const bool major = majors && x % 80 == 0, minor = minors && x % 10 == 0 && x != 0;
      ASSERT_EQ(Px(x, 22) == kTicks, major) << c.minInterval << "/" << c.majInterval << " at " << x;
      ASSERT_EQ(Px(x, 27) == kTicks, major || minor) << c.minInterval << "/" << c.majInterval << " at " << x;
      ASSERT_EQ(Px(x, 30), kTicks);
    }
    EXPECT_EQ(AnyText(0, 600), majors);
  }
}

TEST_F(TimeScaleTest, NoWidthDrawsOnlyTheBaselineToItsEnd) {
  for (int width : {0, -5}) {
    bmp.Fill(kSentinel);
    CPen* pen = dc.GetCurrentPen();
    CFont* font = dc.GetCurrentFont();
    Draw(width);
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_EQ(dc.GetCurrentFont(), font);
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) {
        // From (0, 30) towards (-5, 30): only its first pixel lies on the surface.
        const COLORREF want = width < 0 && x == 0 && y == 30 ? kTicks : kSentinel;
        ASSERT_EQ(Px(x, y), want) << width << " at " << x << "," << y;
      }
  }
}

TEST_F(TimeScaleTest, UnlinkedViewDrawsWithTheDefaultsAndTheStockFont) {
  CWaveView bare;
  bare.m_nZoom = 128;
  bare.m_nDataBytes = 4 * 100000;
  CFont* font = dc.GetCurrentFont();
  bare.DrawTimeScale(&dc, CRect(0, 0, 600, 30), 1.0f);
  EXPECT_EQ(dc.GetCurrentFont(), font);
  EXPECT_EQ(Px(5, 10), 0x646464u);
  EXPECT_EQ(Px(80, 22), kTicks);
  EXPECT_EQ(Px(90, 27), kTicks);
  EXPECT_EQ(Px(85, 27), 0x646464u);
}

}  // namespace

}  // namespace trelvox
