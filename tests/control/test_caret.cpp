// The caret timer, the blinking caret and the playing-position marker.
#include <gtest/gtest.h>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "support/support.h"

namespace trelvox {

namespace {

// Zoom 128, scroll 10, 600 × 200, 100,000 frames, without loading a file.
void FakeLoad(CTrelvoxCtrl& c) {
  CWaveView& v = c.m_view;
  v.m_bLoaded = 1;
  v.m_nChannels = 2;
  v.m_nBitsPerSample = 16;
  v.m_nDataBytes = 400000;
  v.m_nZoom = v.m_nZoomCeiling = 128;
  v.m_nScroll = 10;
}

// How many window pixels differ from black inside r, and outside it.
std::pair<int, int> Changed(CHeadlessSite& site, const CRect& r) {
  int in = 0, out = 0;
  CBitmap& b = site.Pixels();
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.GetPixel(x, y) != 0) (r.PtInRect(CPoint(x, y)) ? in : out)++;
  return {in, out};
}

}  // namespace

TEST(Marker, DrawsMovesAndRemovesThePlayingPosition) {
  CControlHarness h;
  FakeLoad(h.Ctrl());
  CTrelvoxCtrl& c = h.Ctrl();

  c.SetPlayingPosition(3200);  // column 25, client x 15
  EXPECT_EQ(c.m_bMarkerDrawn, 1);
  EXPECT_EQ(c.m_rcMarker, CRect(15, 34, 17, 200));
  auto [in, out] = Changed(h.Site(), CRect(15, 34, 17, 200));
  EXPECT_GT(in, 0);
  EXPECT_EQ(out, 0);

  c.SetPlayingPosition(1280);  // column 10 = the scroll position: not visible
  EXPECT_EQ(c.m_bMarkerDrawn, 0);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));
  c.SetPlayingPosition(1280);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));

  c.SetPlayingPosition(3200);
  c.SetPlayingPosition(-1);
  EXPECT_EQ(c.m_bMarkerDrawn, 0);
  c.SetPlayingPosition(-1);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));
  c.SetPlayingPosition(-5);  // other negative positions are simply not visible
  EXPECT_EQ(c.m_bMarkerDrawn, 0);
  EXPECT_EQ(c.GetCurFilePosition(), 0);
}

TEST(Caret, TimerStartsOnceStopsAndEndsWithTheControl) {
  auto h = std::make_unique<CControlHarness>();
  CTrelvoxCtrl& c = h->Ctrl();
  c.StopCaretTimer();
  EXPECT_EQ(c.m_nTimerId, -1);
  c.StartCaretTimer();
  c.StartCaretTimer();
  ASSERT_EQ(h->Site().Timers().size(), 1u);
  EXPECT_EQ(h->Site().Timers().begin()->first, 1971u);
  EXPECT_EQ(h->Site().Timers().begin()->second, 500u);
  EXPECT_EQ(c.m_nTimerId, 1971);
  c.StopCaretTimer();
  EXPECT_TRUE(h->Site().Timers().empty());

  // A site that outlives the control keeps no timer of it.
  CHeadlessSite site(100, 100);
  CTrelvoxCtrl* ctrl = new CTrelvoxCtrl();
  ctrl->SetClientSite(&site);
  ctrl->InitNew();
  ctrl->StartCaretTimer();
  EXPECT_EQ(site.Timers().size(), 1u);
  ctrl->Release();
  EXPECT_TRUE(site.Timers().empty());
}

TEST(Caret, BlinksAtTheActiveEndAndIgnoresOtherTimers) {
  CControlHarness h;
  FakeLoad(h.Ctrl());
  CTrelvoxCtrl& c = h.Ctrl();
  c.m_view.m_nActiveEnd = 3200;
  c.StartCaretTimer();

  h.Site().Tick(77);  // not the caret's timer: default handling only
  EXPECT_EQ(c.m_bCaretDrawn, 0);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));

  h.Site().Tick(1971);
  EXPECT_EQ(c.m_bCaretDrawn, 1);
  EXPECT_EQ(c.m_rcCaret, CRect(15, 34, 17, 200));
  auto [in, out] = Changed(h.Site(), c.m_rcCaret);
  EXPECT_GT(in, 0);
  EXPECT_EQ(out, 0);

  c.m_view.m_nActiveEnd = 6400;  // moved: still removed where it was drawn
  h.Site().Tick(1971);
  EXPECT_EQ(c.m_bCaretDrawn, 0);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));
  h.Site().Tick(1971);
  EXPECT_EQ(c.m_rcCaret, CRect(40, 34, 42, 200));

  c.m_view.m_nActiveEnd = 1280;  // in the scroll column: not visible, nothing drawn
  h.Site().Tick(1971);
  h.Site().Tick(1971);
  EXPECT_EQ(c.m_bCaretDrawn, 0);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));
}

TEST(Caret, NothingIsLocatedBeforeTheFirstLoad) {
  CControlHarness h;
  CTrelvoxCtrl& c = h.Ctrl();
  c.StartCaretTimer();
  h.Site().Tick(1971);
  c.SetPlayingPosition(100);
  c.DrawCaret();
  EXPECT_EQ(c.m_bCaretDrawn, 0);
  EXPECT_EQ(c.m_bMarkerDrawn, 0);
  EXPECT_EQ(Changed(h.Site(), CRect()), (std::pair<int, int>{0, 0}));
}

TEST(Caret, ZoomAndScrollRestartTheTimerAndHandleTheCaret) {
  CControlHarness h;
  FakeLoad(h.Ctrl());
  CTrelvoxCtrl& c = h.Ctrl();
  c.m_view.m_nZoomCeiling = 256;
  c.m_view.m_nActiveEnd = 3200;
  h.Site().Tick(1971);  // no timer yet, but a tick still shows the caret
  ASSERT_EQ(c.m_bCaretDrawn, 1);

  ASSERT_EQ(h.Call("ZoomOut", {}), S_OK);
  EXPECT_EQ(c.m_bCaretDrawn, 0);  // the coming paint covers it
  EXPECT_TRUE(h.Site().Invalid());
  EXPECT_EQ(h.Site().Timers().count(1971), 1u);

  c.StopCaretTimer();
  ASSERT_EQ(h.Call("ScrollToPosition", {CVariant::Long(5)}), S_OK);
  // Painted at once, then the caret drawn at the active end's new place: 3200 / 256 = 12.
  EXPECT_FALSE(h.Site().Invalid());
  EXPECT_EQ(c.m_bCaretDrawn, 1);
  EXPECT_EQ(c.m_rcCaret, CRect(7, 34, 9, 200));
  EXPECT_EQ(h.Site().Timers().count(1971), 1u);
}

}  // namespace trelvox
