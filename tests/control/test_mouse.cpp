// Mouse selection: presses, drags, edge grabs, the hover test, the pointer mark and traces.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "platform/color.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

constexpr COLORREF kFillColour = 0x00FFFF;

// 100,000 frames of a tone: the zoom ceiling is 128 and 781 columns fill a 600-column view.
// Its envelope keeps to rows 46 to 97 of lane 1, so row 105 shows the selection fill or the
// background.
class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    path = tmp.Dir().File("tone.wav");
    WriteToneWave(path);
    ASSERT_EQ(h.Call("LoadWaveFile", {CVariant::String(path)}), S_OK);
    ASSERT_EQ(c().m_view.m_nZoom, 128);
    h.Site().Paint();
  }
  CTrelvoxCtrl& c() { return h.Ctrl(); }
  HRESULT Load() { return h.Call("LoadWaveFile", {CVariant::String(path)}); }
  void Drag(int x0, int x1, int y = 100) {
    h.Site().Mouse(WM_LBUTTONDOWN, x0, y);
    h.Site().Mouse(WM_MOUSEMOVE, x1, y);
    h.Site().Mouse(WM_LBUTTONUP, x1, y);
  }
  std::pair<long, long> Range() {
    long lo = 0, hi = 0;
    c().GetCurSelectionRange(&lo, &hi);
    return {lo, hi};
  }
  CScopedTmpdir tmp;
  CControlHarness h;
  std::string path;
};

}  // namespace

TEST_F(Mouse, PressAndDragLeftMakesASelection) {
  h.Site().Mouse(WM_LBUTTONDOWN, 100, 100);
  EXPECT_TRUE(h.Site().HasCapture());
  EXPECT_EQ(c().m_bButtonDown, 1);
  EXPECT_EQ(c().m_bCaretDrawn, 1);
  EXPECT_EQ(c().m_rcCaret, CRect(100, 34, 102, 200));
  EXPECT_EQ(h.Site().Timers().count(1971), 1u);
  h.Site().Mouse(WM_MOUSEMOVE, 40, 100);
  EXPECT_EQ(c().m_view.m_nFixedEnd, 12800);
  EXPECT_EQ(c().m_view.m_nActiveEnd, 5120);
  EXPECT_EQ(c().m_rcLastSelection, CRect(40, 35, 100, 200));
  h.Site().Mouse(WM_LBUTTONUP, 40, 100);
  EXPECT_FALSE(h.Site().HasCapture());
  EXPECT_EQ(Range(), (std::pair<long, long>{10240, 25600}));
  // The selection background is on the window, from row 35 + 28 down, between the columns.
  EXPECT_EQ(h.Site().Pixels().GetPixel(70, 105), 0xFFFFFFu);
  EXPECT_NE(h.Site().Pixels().GetPixel(70, 62), 0xFFFFFFu);
  EXPECT_NE(h.Site().Pixels().GetPixel(101, 64), 0xFFFFFFu);
}

TEST_F(Mouse, AClickWithoutAMoveSelectsNothingButSetsBothEnds) {
  h.Site().Mouse(WM_LBUTTONDOWN, 50, 100);
  h.Site().Mouse(WM_LBUTTONUP, 50, 100);
  EXPECT_EQ(Range(), (std::pair<long, long>{12800, 12800}));
  EXPECT_EQ(c().m_rcLastSelection, kNoneRect);
  EXPECT_EQ(c().m_view.GetSelectionRect(CRect(0, 0, 600, 200)), kNoneRect);
}

TEST_F(Mouse, ADragPastTheEndStopsAtTheFrameCount) {
  c().ScrollToPosition(300);  // columns 300..899 of 781
  Drag(100, 590);
  EXPECT_EQ(Range().second, 2 * 100000);
}

TEST_F(Mouse, HoverNearAnEdgeOfTheLastDrawnSelection) {
  c().m_rcLastSelection = CRect(100, 35, 200, 200);
  struct Case {
    int x;
    int nearLeft, nearRight;
  } cases[] = {{197, 0, 1}, {196, 0, 0}, {203, 0, 1}, {204, 0, 0}, {96, 0, 0},
               {97, 1, 0},  {103, 1, 0}, {104, 0, 0}, {150, 0, 0}};
  for (const auto& k : cases) {
    h.Site().Mouse(WM_MOUSEMOVE, k.x, 100);
    EXPECT_EQ(c().m_bNearLeft, k.nearLeft) << k.x;
    EXPECT_EQ(c().m_bNearRight, k.nearRight) << k.x;
    EXPECT_EQ(h.Site().CurrentCursor(), k.nearLeft || k.nearRight ? Cursor::SizeWE : Cursor::Arrow) << k.x;
  }
  // Within reach of both edges of a narrow selection: the right edge wins.
  c().m_rcLastSelection = CRect(100, 35, 105, 200);
  h.Site().Mouse(WM_MOUSEMOVE, 102, 100);
  EXPECT_EQ(c().m_bNearRight, 1);
  EXPECT_EQ(c().m_bNearLeft, 0);
}

TEST_F(Mouse, OutsideTheWindowAMoveChangesNothing) {
  c().m_rcLastSelection = CRect(100, 35, 200, 200);
  h.Site().Mouse(WM_MOUSEMOVE, 197, 100);
  CBitmap before = h.Site().Pixels();
  h.Site().Mouse(WM_MOUSEMOVE, 600, 100);
  h.Site().Mouse(WM_MOUSEMOVE, 150, -1);
  EXPECT_EQ(c().m_bNearRight, 1);
  EXPECT_TRUE(h.Site().Pixels() == before);
}

TEST_F(Mouse, ThePointerMarkStaysInTheTrackerStripUntilThePaint) {
  h.Site().Mouse(WM_MOUSEMOVE, 10, 100);
  h.Site().Mouse(WM_MOUSEMOVE, 20, 100);
  for (int x : {10, 11, 20, 21})
    for (int y = 0; y < 4; ++y) EXPECT_EQ(h.Site().Pixels().GetPixel(x, y), 0xFFFFFFu) << x << "," << y;
  EXPECT_NE(h.Site().Pixels().GetPixel(12, 0), 0xFFFFFFu);
  EXPECT_NE(h.Site().Pixels().GetPixel(10, 4), 0xFFFFFFu);
  h.Site().Paint();
  EXPECT_NE(h.Site().Pixels().GetPixel(10, 0), 0xFFFFFFu);
}

TEST_F(Mouse, EdgeDragsMoveTheEndAtTheGrabbedEdge) {
  struct Case {
    int from, to;       // the selection dragged first
    int grab, moveTo;   // then the edge grabbed and where it goes
    int active, fixed;  // frames afterwards
  } cases[] = {
      // Active end right of the fixed end; the left edge is the fixed end.
      {100, 200, 100, 50, 200 * 128, 50 * 128},
      {100, 200, 200, 300, 300 * 128, 100 * 128},
      // Active end left of the fixed end; the left edge is the active end.
      {200, 100, 100, 50, 50 * 128, 200 * 128},
      {200, 100, 200, 300, 100 * 128, 300 * 128},
  };
  for (const auto& k : cases) {
    Drag(k.from, k.to);
    h.Site().Paint();
    h.Site().Mouse(WM_MOUSEMOVE, k.grab, 100);  // hover: near an edge
    ASSERT_TRUE(c().m_bNearLeft || c().m_bNearRight) << k.grab;
    h.Site().Mouse(WM_LBUTTONDOWN, k.grab, 100);
    EXPECT_EQ(c().m_bEdgeDrag, 1);
    EXPECT_EQ(h.Site().CurrentCursor(), Cursor::SizeWE);
    h.Site().Mouse(WM_MOUSEMOVE, k.moveTo, 100);
    h.Site().Mouse(WM_LBUTTONUP, k.moveTo, 100);
    EXPECT_EQ(c().m_view.m_nActiveEnd, k.active) << k.from << ">" << k.to << " grab " << k.grab;
    EXPECT_EQ(c().m_view.m_nFixedEnd, k.fixed) << k.from << ">" << k.to << " grab " << k.grab;
    EXPECT_EQ(c().m_bEdgeDrag, 0);
    h.Site().Mouse(WM_MOUSEMOVE, 400, 100);  // away from the edges again
  }
}

// The columns of the window that show the selection fill (on row 105, below the tone), inverted
// where the caret's dots lie over it.
std::vector<int> HighlightedColumns(CHeadlessSite& site) {
  std::vector<int> columns;
  for (int x = 0; x < site.Pixels().Width(); ++x) {
    const COLORREF px = site.Pixels().GetPixel(x, 105);
    if (px == kFillColour || px == (kFillColour ^ 0xFFFFFFu)) columns.push_back(x);
  }
  return columns;
}

std::vector<int> Columns(int from, int to) {
  std::vector<int> r;
  for (int x = from; x < to; ++x) r.push_back(x);
  return r;
}

// After a drag, a zoom, a press, a shrinking drag and an edge drag only the current selection
// shows as selected, at and below 128 frames per column.
TEST_F(Mouse, OnlyTheCurrentSelectionIsHighlighted) {
  for (float zoom : {128.0f, 64.0f}) {
    SCOPED_TRACE(zoom);
    c().MutableProperties().m_clrSelectBkPen = kFillColour;
    c().ZoomInX(zoom);
    h.Site().Paint();
    EXPECT_TRUE(HighlightedColumns(h.Site()).empty());

    Drag(100, 200);
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(100, 200));
    c().ZoomIn();
    h.Site().Paint();
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(200, 400));
    c().ZoomOut();
    h.Site().Paint();
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(100, 200));

    // A press clears the highlight; a drag back toward the press leaves only what it spans.
    h.Site().Mouse(WM_MOUSEMOVE, 450, 100);
    h.Site().Mouse(WM_LBUTTONDOWN, 450, 100);
    EXPECT_TRUE(HighlightedColumns(h.Site()).empty());
    h.Site().Mouse(WM_MOUSEMOVE, 550, 100);
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(450, 550));
    h.Site().Mouse(WM_MOUSEMOVE, 470, 100);
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(450, 470));
    h.Site().Mouse(WM_MOUSEMOVE, 300, 100);
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(300, 450));
    h.Site().Mouse(WM_LBUTTONUP, 300, 100);

    // An edge drag, after a paint, shrinking from the right.
    h.Site().Paint();
    h.Site().Mouse(WM_MOUSEMOVE, 450, 100);
    ASSERT_EQ(c().m_bNearRight, 1);
    h.Site().Mouse(WM_LBUTTONDOWN, 450, 100);
    h.Site().Mouse(WM_MOUSEMOVE, 350, 100);
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(300, 350));
    h.Site().Mouse(WM_LBUTTONUP, 350, 100);
    h.Site().Paint();
    EXPECT_EQ(HighlightedColumns(h.Site()), Columns(300, 350));
    h.Site().Mouse(WM_MOUSEMOVE, 10, 100);  // away from the edges
  }
}

// The caret and the playing-position marker, drawn by exclusive-or, stay on the screen through
// the repaints of a drag, inside the selection and out: taking both off again leaves the very
// picture of a control that never showed them.
TEST_F(Mouse, TheCaretAndMarkerSurviveTheSelectionRepaints) {
  CControlHarness plain;
  ASSERT_EQ(plain.Call("LoadWaveFile", {CVariant::String(path)}), S_OK);
  plain.Site().Paint();
  c().SetPlayingPosition(128 * 120);
  ASSERT_EQ(c().m_bMarkerDrawn, 1);
  for (CControlHarness* k : {&h, &plain}) {
    k->Site().Mouse(WM_LBUTTONDOWN, 100, 100);
    k->Site().Mouse(WM_MOUSEMOVE, 200, 100);
    k->Site().Mouse(WM_MOUSEMOVE, 150, 100);
    k->Site().Mouse(WM_LBUTTONUP, 150, 100);
    ASSERT_EQ(k->Ctrl().m_bCaretDrawn, 1);
  }
  EXPECT_FALSE(h.Site().Pixels() == plain.Site().Pixels());
  c().SetPlayingPosition(-1);
  for (CControlHarness* k : {&h, &plain}) {
    k->Site().Tick(1971);  // the blink takes the caret off
    ASSERT_EQ(k->Ctrl().m_bCaretDrawn, 0);
  }
  EXPECT_TRUE(h.Site().Pixels() == plain.Site().Pixels());
}

// The cached envelope follows the lanes: after a resize or a ScaleHeight change a paint and a
// drag draw it in the new lanes, as a control that started with that geometry does.
TEST_F(Mouse, TheEnvelopeFollowsANewGeometryInAPaintAndADrag) {
  struct Case {
    const char* name;
    int width, height, scaleHeight;
  } cases[] = {{"resize", 500, 260, 30}, {"ScaleHeight", 600, 200, 50}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CControlHarness fresh(k.width, k.height);
    fresh.Ctrl().MutableProperties().m_nScaleHeight = k.scaleHeight;
    ASSERT_EQ(fresh.Call("LoadWaveFile", {CVariant::String(path)}), S_OK);
    ASSERT_EQ(Load(), S_OK);
    h.Site().Paint();  // the cache is filled for the old geometry
    h.Site().Resize(k.width, k.height);
    c().MutableProperties().m_nScaleHeight = k.scaleHeight;

    // A drag first: the selected columns are drawn from a cache fitted to the new lanes.
    fresh.Site().Paint();
    for (CControlHarness* x : {&h, &fresh}) {
      x->Site().Mouse(WM_LBUTTONDOWN, 100, 100);
      x->Site().Mouse(WM_MOUSEMOVE, 200, 100);
      x->Site().Mouse(WM_LBUTTONUP, 200, 100);
    }
    const COLORREF selectWave = TranslateColor(c().Properties().m_clrSelectWavePen);
    for (int x = 101; x < 200; ++x)
      for (int y = 0; y < k.height; ++y)
        ASSERT_EQ(h.Site().Pixels().GetPixel(x, y) == selectWave,
                  fresh.Site().Pixels().GetPixel(x, y) == selectWave)
            << x << "," << y;
    // Then a paint: the whole window.
    h.Site().Paint();
    fresh.Site().Paint();
    EXPECT_TRUE(h.Site().Pixels() == fresh.Site().Pixels());
    h.Site().Resize(600, 200);
    c().MutableProperties().m_nScaleHeight = 30;
  }
}

TEST_F(Mouse, TraceLinesGoToTheDebuggerChannel) {
  std::vector<std::string> lines;
  SetDebugListener([&](const std::string& t) { lines.push_back(t); });
  h.Site().Mouse(WM_MOUSEMOVE, 12, 34);
  h.Site().Mouse(WM_LBUTTONDOWN, 12, 34);
  h.Site().Mouse(WM_LBUTTONUP, 13, 35);
  SetDebugListener({});
  EXPECT_EQ(lines, (std::vector<std::string>{"OnMouseMove Inx=12,y=34", "OnLButtonDown In 1x=12,y=34",
                                             "OnLButtonDown In 2x=12,y=34", "OnLButtonUp Inx=13,y=35"}));
}

TEST(MouseBeforeLoad, OnlyTracesMarksCursorAndCapture) {
  CControlHarness h;
  h.Site().Paint();
  h.Site().Mouse(WM_LBUTTONDOWN, 100, 100);
  EXPECT_TRUE(h.Site().HasCapture());
  h.Site().Mouse(WM_MOUSEMOVE, 300, 100);
  h.Site().Mouse(WM_LBUTTONUP, 300, 100);
  EXPECT_FALSE(h.Site().HasCapture());
  EXPECT_EQ(h.Ctrl().m_view.m_nFixedEnd, -1);
  EXPECT_EQ(h.Ctrl().m_view.m_nActiveEnd, 0);
  EXPECT_EQ(h.Ctrl().m_bCaretDrawn, 0);
  EXPECT_TRUE(h.Site().Timers().empty());
  EXPECT_EQ(h.Site().Pixels().GetPixel(300, 0), 0xFFFFFFu);  // the pointer mark
}

}  // namespace trelvox
