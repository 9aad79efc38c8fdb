// Frames to columns and back, zoom, scroll and the selection's rectangle and range, on the
// record and through the control's methods.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "support/support.h"

namespace trelvox {

namespace {

constexpr int32_t kMaxZoom = 1 << 30;

// The record as a load leaves it, without a file: loading is not under test here.
void Loaded(CWaveView& v, int32_t dataBytes, int32_t zoom, int32_t ceiling = 1024, int32_t scroll = 0) {
  v.m_bLoaded = 1;
  v.m_nDataBytes = dataBytes;
  v.m_nZoom = zoom;
  v.m_nZoomCeiling = ceiling;
  v.m_nScroll = scroll;
}

// Runs a method with two long out-parameters through dispatch.
std::pair<int32_t, int32_t> Out2(CControlHarness& h, const std::string& name) {
  int32_t a = 12345, b = 12345;
  EXPECT_EQ(h.Call(name, {CVariant::LongRef(&a), CVariant::LongRef(&b)}), S_OK) << name;
  return {a, b};
}

int32_t Zoom(CControlHarness& h) {
  CVariant r;
  EXPECT_EQ(h.Call("GetCurrentZoomScale", {}, &r), S_OK);
  return r.lVal;
}

const CRect kClient(0, 0, 600, 200);

}  // namespace

// ---- zoom ----

TEST(Zoom, StepsHalveAndDoubleWithinTheCeiling) {
  struct Case {
    const char* method;
    int32_t zoom, ceiling, expected;
  };
  const Case cases[] = {
      {"ZoomIn", 1, 1024, 1},
      {"ZoomIn", 3, 1024, 1},
      {"ZoomIn", 256, 1024, 128},
      {"ZoomIn", kMaxZoom, 1024, kMaxZoom / 2},
      {"ZoomOut", 1024, 1024, 1024},
      {"ZoomOut", 1000, 1024, 2000},
      {"ZoomOut", 4096, 1024, 4096},
      {"ZoomOut", 3, 1024, 6},
      // A zoom set just below a ceiling of 2^30 may step past it, but never past 2^30.
      {"ZoomOut", kMaxZoom - 1, kMaxZoom, kMaxZoom},
  };
  for (const Case& c : cases) {
    CControlHarness h;
    Loaded(h.Ctrl().View(), 400000, c.zoom, c.ceiling);
    EXPECT_EQ(h.Call(c.method, {}), S_OK);
    EXPECT_EQ(Zoom(h), c.expected) << c.method << " from " << c.zoom;
    EXPECT_EQ(h.Ctrl().View().m_nZoomCeiling, c.ceiling);
  }
}

// Both names set the zoom to the ratio truncated; a ratio that gives no zoom of at least
// one frame per column gives 1, and none goes beyond 2^30.
TEST(Zoom, ZoomInXAndZoomOutXSetTheTruncatedRatioWithinOneTo2Pow30) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float ratio;
    int32_t expected;
  };
  const Case cases[] = {
      {2.9f, 2},
      {1.0f, 1},
      {0.99f, 1},
      {0.5f, 1},
      {0.0f, 1},
      {-0.5f, 1},
      {-3e9f, 1},
      {-inf, 1},
      {std::nanf(""), 1},
      {1e9f, 1000000000},
      {1073741824.0f, kMaxZoom},
      {3e9f, kMaxZoom},
      {inf, kMaxZoom},
      {64.0f, 64},
  };
  for (const char* method : {"ZoomInX", "ZoomOutX"}) {
    for (const Case& c : cases) {
      CControlHarness h;
      Loaded(h.Ctrl().View(), 400000, 512);
      EXPECT_EQ(h.Call(method, {CVariant::Float(c.ratio)}), S_OK);
      EXPECT_EQ(Zoom(h), c.expected) << method << "(" << c.ratio << ")";
    }
  }
}

// Whatever the ratio, the arithmetic afterwards divides by a zoom of at least 1.
TEST(Zoom, GeometryAfterARatioBelowOneWorksAtOneFramePerColumn) {
  CControlHarness h;
  CWaveView& v = h.Ctrl().View();
  Loaded(v, 4000, 512);
  ASSERT_EQ(h.Call("ZoomOutX", {CVariant::Float(0.5f)}), S_OK);
  EXPECT_EQ(Out2(h, "GetScrollRanges"), std::make_pair(0, 400));  // 1000 columns - 600
  v.m_nActiveEnd = 10;
  v.m_nFixedEnd = 20;
  EXPECT_EQ(v.GetSelectionRect(kClient), CRect(10, 0, 20, 200));
  CRect r = kClient;
  EXPECT_TRUE(v.LocateFrame(r, 5));
  EXPECT_EQ(r.left, 5);
}

// ---- scroll range ----

TEST(ScrollRange, IsTheFilesColumnsLessTheViewsWidthAndNeverNegative) {
  struct Case {
    int32_t dataBytes, zoom;
    CRect client;
    int32_t high;
  };
  const Case cases[] = {
      {400000, 128, CRect(0, 0, 600, 200), 181},   // 781 columns, 600 wide
      {400000, 128, CRect(50, 0, 650, 200), 181},  // only the width counts
      {400002, 128, CRect(0, 0, 600, 200), 181},   // a partial frame is no frame
      {400000, 1, CRect(0, 0, 600, 200), 99400},
      {40000, 128, CRect(0, 0, 600, 200), 0},  // narrower than the view
      {0, 128, CRect(0, 0, 600, 200), 0},
  };
  for (const Case& c : cases) {
    CWaveView v;
    Loaded(v, c.dataBytes, c.zoom);
    long low = 7, high = 7;
    v.GetScrollRanges(&low, &high, c.client);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, c.high) << c.dataBytes << " bytes at " << c.zoom;
  }
}

TEST(ScrollRange, TheMethodUsesTheControlsClientRectangle) {
  CControlHarness h(600, 200);
  Loaded(h.Ctrl().View(), 400000, 128);
  EXPECT_EQ(Out2(h, "GetScrollRanges"), std::make_pair(0, 181));
  h.Site().Resize(700, 200);
  EXPECT_EQ(Out2(h, "GetScrollRanges"), std::make_pair(0, 81));
}

// ---- frames under the pointer ----

TEST(FrameAt, IsScrollPlusXTimesZoomClampedToTheData) {
  struct Case {
    int32_t dataBytes, zoom, scroll, x, frame;
  };
  const Case cases[] = {
      {400000, 128, 0, 0, 0},
      {400000, 128, 10, 5, 1920},
      {400000, 128, 0, 599, 76672},
      {400000, 128, 700, 599, 100000},  // right of the end of the data: F
      {400000, 128, -20, 5, 0},         // left of the start
      {10, 1, 0, 2, 2},                 // F = 2, compared with 2.5
      {10, 1, 0, 3, 2},
      // (2^23 + 0) × 256 is 2^31, which wraps to the lowest 32-bit value, so frame 0.
      {2000000000, 256, 1 << 23, 0, 0},
      // (2^23 + 1) × 512 wraps to 512.
      {2000000000, 512, 1 << 23, 1, 512},
  };
  for (const Case& c : cases) {
    CWaveView v;
    Loaded(v, c.dataBytes, c.zoom, 1024, c.scroll);
    v.SetActiveEndAt(c.x);
    v.SetFixedEndAt(c.x);
    EXPECT_EQ(v.m_nActiveEnd, c.frame) << "S " << c.scroll << " x " << c.x << " Z " << c.zoom;
    EXPECT_EQ(v.m_nFixedEnd, c.frame);
  }
}

TEST(FrameAt, CollapseSelectionMovesTheFixedEndToTheActiveEnd) {
  CWaveView v;
  Loaded(v, 400000, 128);
  v.SetActiveEndAt(10);
  v.CollapseSelection();
  EXPECT_EQ(v.m_nFixedEnd, 1280);
  EXPECT_EQ(v.m_nActiveEnd, 1280);
}

// ---- locating a frame in the view ----

TEST(LocateFrame, ShowsColumnsOneToWidthLessTwo) {
  struct Case {
    int32_t frame;
    bool visible;
    int32_t left;
  };
  // Zoom 128, S = 10, a view 600 wide: column c holds frames 128c to 128c + 127.
  const Case cases[] = {
      {10 * 128, false, 0},
      {11 * 128, true, 1},
      {11 * 128 + 127, true, 1},
      {(10 + 598) * 128, true, 598},
      {(10 + 599) * 128, false, 0},
      {9 * 128, false, 0},
      {-1, false, 0},
      {-128, false, 0},
  };
  for (const Case& c : cases) {
    CWaveView v;
    Loaded(v, 400000, 128, 1024, 10);
    CRect r(0, 3, 600, 50);
    EXPECT_EQ(v.LocateFrame(r, c.frame), c.visible) << c.frame;
    EXPECT_EQ(r, CRect(c.visible ? c.left : 0, 3, 600, 50)) << c.frame;
    v.m_nActiveEnd = c.frame;
    CRect a(0, 3, 600, 50);
    EXPECT_EQ(v.LocateActiveEnd(a), c.visible) << c.frame;
    EXPECT_EQ(a, r);
  }
}

TEST(LocateFrame, WidthIsRightLessLeft) {
  CWaveView v;
  Loaded(v, 400000, 1, 1024, 0);
  CRect r(100, 0, 110, 10);  // 10 wide: columns 1 to 8
  EXPECT_TRUE(v.LocateFrame(r, 8));
  EXPECT_EQ(r.left, 8);
  r = CRect(100, 0, 110, 10);
  EXPECT_FALSE(v.LocateFrame(r, 9));
}

// ---- the selection ----

TEST(Selection, RectangleAndRangeOfTheEnds) {
  struct Case {
    int32_t scroll, active, fixed;
    CRect rect;
    int32_t low, high;
  };
  // Zoom 128, client (0, 0, 600, 200).
  const Case cases[] = {
      {10, 1280, 3840, CRect(0, 0, 20, 200), 2560, 7680},
      {10, 3840, 1280, CRect(0, 0, 20, 200), 2560, 7680},  // the ends crossed
      {0, 1280, 1300, kNoneRect, 2560, 2600},              // one column
      {0, 5 * 128, 900 * 128, CRect(5, 0, 600, 200), 1280, 230400},
      {20, 1280, 3840, CRect(-10, 0, 10, 200), 2560, 7680},                // begins left of the view
      {40, 1280, 3840, kNoneRect, 2560, 7680},                             // wholly left of the view
      {30, 1280, 3840, CRect(-20, 0, 0, 200), 2560, 7680},                 // ends at the left edge
      {0, 700 * 128, 800 * 128, CRect(700, 0, 600, 200), 179200, 204800},  // wholly right
      {0, 1280, 1280, kNoneRect, 2560, 2560},                              // a click
      {0, 1280, -1, kNoneRect, -2, 2560},                                  // no selection yet
  };
  for (const Case& c : cases) {
    CWaveView v;
    Loaded(v, 400000, 128, 1024, c.scroll);
    v.m_nActiveEnd = c.active;
    v.m_nFixedEnd = c.fixed;
    EXPECT_EQ(v.GetSelectionRect(kClient), c.rect) << c.active << ".." << c.fixed;
    long low = 0, high = 0;
    v.GetSelectionRange(&low, &high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

TEST(Selection, RangeThroughTheMethodBeforeAndAfterAClick) {
  CControlHarness h;
  CWaveView& v = h.Ctrl().View();
  Loaded(v, 400000, 128);
  EXPECT_EQ(Out2(h, "GetCurSelectionRange"), std::make_pair(-2, 0));
  v.m_nActiveEnd = 3840;
  v.m_nFixedEnd = 1280;
  EXPECT_EQ(Out2(h, "GetCurSelectionRange"), std::make_pair(2560, 7680));
}

TEST(Selection, GrabEdgeChoosesTheEndAtThePointersEdge) {
  struct Case {
    int32_t active, fixed, nearLeft, before, grabbed;
  };
  // Zoom 128: frames 1280 and 3840 are columns 10 and 30; 1280 and 1300 share column 10.
  const Case cases[] = {
      {3840, 1280, 1, 1, 0}, {3840, 1280, 0, 0, 1},  // the fixed end is the left edge
      {1280, 3840, 1, 0, 1}, {1280, 3840, 0, 1, 0},  // the active end is the left edge
      {1280, 1300, 1, 0, 0}, {1280, 1300, 0, 1, 1},  // one column: unchanged
  };
  for (const Case& c : cases) {
    CWaveView v;
    Loaded(v, 400000, 128);
    v.m_nActiveEnd = c.active;
    v.m_nFixedEnd = c.fixed;
    v.m_nGrabbedEdge = c.before;
    v.GrabEdge(c.nearLeft);
    EXPECT_EQ(v.m_nGrabbedEdge, c.grabbed) << c.active << " " << c.fixed << " " << c.nearLeft;
  }
}

TEST(Selection, DragEdgeMovesTheGrabbedEndAndReturnsTheRectangle) {
  CWaveView v;
  Loaded(v, 400000, 128, 1024, 10);
  v.m_nActiveEnd = 3840;
  v.m_nFixedEnd = 1280;

  v.m_nGrabbedEdge = 0;  // the fixed end
  EXPECT_EQ(v.DragEdgeTo(5, kClient), CRect(5, 0, 20, 200));
  EXPECT_EQ(v.m_nFixedEnd, 1920);
  EXPECT_EQ(v.m_nActiveEnd, 3840);

  v.m_nGrabbedEdge = 1;  // the active end, dragged across the fixed one
  EXPECT_EQ(v.DragEdgeTo(0, kClient), CRect(0, 0, 5, 200));
  EXPECT_EQ(v.m_nActiveEnd, 1280);
  EXPECT_EQ(v.m_nFixedEnd, 1920);

  // Dragged onto the other end's column: nothing to draw, the end still moved.
  EXPECT_EQ(v.DragEdgeTo(5, kClient), kNoneRect);
  EXPECT_EQ(v.m_nActiveEnd, 1920);
}

TEST(Selection, DragEdgeWithoutASelectionChangesNothing) {
  CWaveView v;
  Loaded(v, 400000, 128);
  v.m_nActiveEnd = 640;
  for (int edge : {0, 1}) {
    v.m_nGrabbedEdge = edge;
    EXPECT_EQ(v.DragEdgeTo(100, kClient), kNoneRect);
    EXPECT_EQ(v.m_nActiveEnd, 640);
    EXPECT_EQ(v.m_nFixedEnd, -1);
  }
}

// ---- before the first load ----

// The record has no zoom and no length yet: everything answers as for an empty file and
// nothing divides by the unset zoom.
TEST(BeforeLoad, QueriesAnswerAsForAnEmptyFileAndZoomMethodsChangeNothing) {
  CControlHarness h;
  CTrelvoxCtrl& c = h.Ctrl();
  CWaveView& v = c.View();
  ASSERT_EQ(v.m_bLoaded, 0);
  EXPECT_EQ(Zoom(h), 0);
  EXPECT_EQ(Out2(h, "GetScrollRanges"), std::make_pair(0, 0));
  EXPECT_EQ(Out2(h, "GetCurSelectionRange"), std::make_pair(-2, 0));

  EXPECT_EQ(h.Call("ZoomIn", {}), S_OK);
  EXPECT_EQ(h.Call("ZoomOut", {}), S_OK);
  EXPECT_EQ(h.Call("ZoomInX", {CVariant::Float(64.0f)}), S_OK);
  EXPECT_EQ(h.Call("ZoomOutX", {CVariant::Float(0.5f)}), S_OK);
  EXPECT_EQ(Zoom(h), 0);
  EXPECT_EQ(v.m_nZoomCeiling, 0);

  EXPECT_EQ(h.Call("ScrollToPosition", {CVariant::Long(5)}), S_OK);
  EXPECT_EQ(Out2(h, "GetScrollRanges"), std::make_pair(0, 0));

  // A click and a drag before the first load: both ends at frame 0, nothing selected.
  v.SetActiveEndAt(300);
  v.CollapseSelection();
  v.SetFixedEndAt(500);
  EXPECT_EQ(v.m_nActiveEnd, 0);
  EXPECT_EQ(v.m_nFixedEnd, 0);
  v.GrabEdge(1);
  EXPECT_EQ(v.m_nGrabbedEdge, 0);
  EXPECT_EQ(v.DragEdgeTo(200, kClient), kNoneRect);
  EXPECT_EQ(v.GetSelectionRect(kClient), kNoneRect);
  EXPECT_EQ(Out2(h, "GetCurSelectionRange"), std::make_pair(0, 0));

  // Ends set by other means still give no rectangle and no visible frame without a zoom.
  v.m_nActiveEnd = 10;
  v.m_nFixedEnd = 5000;
  EXPECT_EQ(v.GetSelectionRect(kClient), kNoneRect);
  CRect r = kClient;
  EXPECT_FALSE(v.LocateFrame(r, 10));
  EXPECT_FALSE(v.LocateActiveEnd(r));
  EXPECT_EQ(r, kClient);
}

// ---- refreshes ----

TEST(Refresh, ZoomMethodsInvalidateForALaterPaintAndTakeTheCaretAsCovered) {
  struct Case {
    const char* method;
    std::vector<CVariant> args;
  };
  const Case cases[] = {
      {"ZoomIn", {}},
      {"ZoomOut", {}},
      {"ZoomInX", {CVariant::Float(64.0f)}},
      {"ZoomOutX", {CVariant::Float(2048.0f)}},
  };
  for (const Case& c : cases) {
    CControlHarness h;
    Loaded(h.Ctrl().View(), 400000, 256);
    h.Site().Paint();
    ASSERT_FALSE(h.Site().Invalid());
    const int paints = h.Site().PaintCount();
    h.Ctrl().m_bCaretDrawn = 1;
    EXPECT_EQ(h.Call(c.method, c.args), S_OK);
    EXPECT_TRUE(h.Site().Invalid()) << c.method;
    EXPECT_EQ(h.Site().PaintCount(), paints) << c.method;
    EXPECT_EQ(h.Ctrl().m_bCaretDrawn, 0) << c.method;
  }
}

TEST(Refresh, ScrollToPositionStoresTheValueAndPaintsBeforeReturning) {
  CControlHarness h;
  CWaveView& v = h.Ctrl().View();
  Loaded(v, 400000, 128);
  h.Site().Paint();
  for (int32_t s : {90, 0, -25, 5000000}) {  // not clamped to the scroll range
    const int paints = h.Site().PaintCount();
    EXPECT_EQ(h.Call("ScrollToPosition", {CVariant::Long(s)}), S_OK);
    EXPECT_EQ(v.m_nScroll, s);
    EXPECT_EQ(h.Site().PaintCount(), paints + 1) << s;
    EXPECT_FALSE(h.Site().Invalid()) << s;
  }
}

}  // namespace trelvox
