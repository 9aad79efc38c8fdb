// The viewer's parts in-process: the status line's numbers, the scroll bar, the host site's
// timers and the playback's frame positions.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/sdl/playback.h"
#include "hosts/sdl/sdl_site.h"
#include "hosts/sdl/viewer_layout.h"
#include "support/support.h"

namespace trelvox {
namespace {

CStatusInfo Loaded() {
  CStatusInfo info;
  info.fileName = "tone.wav";
  info.lengthSeconds = 2.0;
  info.zoom = 128;
  info.viewEnd = 88200;
  return info;
}

TEST(ViewerLayout, SelectionIsReportedInFramesFromTheDoubledRange) {
  CStatusInfo info = Loaded();
  info.rangeLow = 2 * 12800;
  info.rangeHigh = 2 * 38400;
  const std::string s = FormatStatus(info);
  EXPECT_NE(s.find("selection 0.290 to 0.871 s (0.580 s), frames 12800 to 38400 (25600)"), std::string::npos)
      << s;
  EXPECT_NE(s.find("zoom 128 frames/column"), std::string::npos) << s;
  EXPECT_NE(s.find("view 0.000 to 2.000 s"), std::string::npos) << s;
}

TEST(ViewerLayout, NoSelectionWhileTheFixedEndIsUnset) {
  CStatusInfo info = Loaded();
  info.rangeLow = -2;  // fixed end -1
  info.rangeHigh = 2 * 500;
  EXPECT_NE(FormatStatus(info).find("no selection"), std::string::npos);
  EXPECT_EQ(FormatStatus(info).find("), frames"), std::string::npos);
  EXPECT_NE(FormatStatus(CStatusInfo{}).find("no file"), std::string::npos);
}

// A status line too wide for its window gives up the end of the file name for an ellipsis
// first, then its own end; a character is never cut in half. (One pixel a byte here, the
// ellipsis's three bytes counted as one character.)
TEST(ViewerLayout, StatusLineShortensTheFileNameFirst) {
  const TextMeasure measure = [](const std::string& t) {
    int n = 0;
    for (char c : t) n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
  };
  CStatusInfo info = Loaded();
  info.fileName = "a-long-recording-name-\xC3\xA9t\xC3\xA9.wav";
  const std::string whole = FormatStatus(info);
  const int w = measure(whole);
  EXPECT_EQ(FitStatus(info, w, measure), whole);

  const std::string cut = FitStatus(info, w - 10, measure);
  EXPECT_EQ(measure(cut), w - 10);
  // 10 columns fewer: 11 characters of the name go for the ellipsis.
  EXPECT_EQ(cut.rfind("a-long-recording-n" + std::string(kEllipsis) + " | ", 0), 0u) << cut;
  const std::string inName = FitStatus(info, w - 5, measure);  // cut after the two-byte é
  EXPECT_EQ(inName.rfind("a-long-recording-name-\xC3\xA9" + std::string(kEllipsis) + " | ", 0), 0u) << inName;
  EXPECT_EQ(cut.substr(cut.find(" | ")), whole.substr(whole.find(" | ")));  // the rest whole

  // With all of the name given up, the line's end goes.
  const std::string rest = whole.substr(whole.find(" | "));
  const std::string tight = FitStatus(info, measure(rest) - 5, measure);
  EXPECT_LE(measure(tight), measure(rest) - 5);
  EXPECT_EQ(tight.rfind(kEllipsis + rest.substr(0, 10), 0), 0u) << tight;
  EXPECT_EQ(tight.substr(tight.size() - 3), kEllipsis);
  EXPECT_EQ(FitStatus(info, 0, measure), "");

  for (int width : {1, 2, 7, 30, 61}) {
    const std::string e = Ellipsize("\xC3\xA9\xC3\xA9\xC3\xA9 status", width, measure);
    EXPECT_LE(measure(e), width) << width;
    EXPECT_NE(uint8_t(e.empty() ? 'x' : e[0]), 0xA9) << width;
  }
  EXPECT_EQ(Ellipsize("\xC3\xA9\xC3\xA9\xC3\xA9 status", 3, measure),
            "\xC3\xA9\xC3\xA9" + std::string(kEllipsis));
}

TEST(ViewerLayout, ThumbSpansTheTrackAndMapsBackToTheEnds) {
  // 1000 positions, a page of 500 columns on a 300-pixel track.
  const CScrollThumb first = ScrollThumb(300, 0, 1000, 0, 500);
  const CScrollThumb last = ScrollThumb(300, 0, 1000, 1000, 500);
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.width, 100);
  EXPECT_EQ(last.x + last.width, 300);
  EXPECT_EQ(ScrollPositionForThumb(300, 0, 1000, 500, 0), 0);
  EXPECT_EQ(ScrollPositionForThumb(300, 0, 1000, 500, last.x), 1000);
  EXPECT_EQ(ScrollPositionForThumb(300, 0, 1000, 500, 5000), 1000);
  EXPECT_EQ(ScrollPositionForThumb(300, 0, 1000, 500, -40), 0);
  EXPECT_EQ(ScrollPositionForThumb(300, 0, 1000, 500, 100), 500);
  // Nothing to scroll: the thumb fills the track.
  EXPECT_EQ(ScrollThumb(300, 0, 0, 0, 500).width, 300);
  // A position outside the range (the control keeps what it is given) stays on the track.
  const CScrollThumb beyond = ScrollThumb(300, 0, 1000, 99999, 500);
  EXPECT_EQ(beyond.x + beyond.width, 300);
}

TEST(ViewerLayout, ZoomKeepsTheMiddleFrameAndScrollIsClamped) {
  // 800 columns at 128: the middle column 400 of position 1000 is frame 1400 x 128.
  EXPECT_EQ(ScrollForZoom(1000, 800, 128, 64), 2400);  // (1000 + 400) x 2 - 400
  EXPECT_EQ(ScrollForZoom(1000, 800, 128, 256), 300);  // (1000 + 400) / 2 - 400
  EXPECT_EQ(ClampScroll(-5, 0, 100), 0);
  EXPECT_EQ(ClampScroll(500, 0, 100), 100);
  EXPECT_EQ(ClampScroll(50, 0, 100), 50);
}

// ---- the host site ----

// A control that records the messages it is sent.
class CTimerRecorder : public CTrelvoxCtrl {
 public:
  void OnTimer(UINT id) override { ids.push_back(id); }
  BOOL OnSetCursor(CWnd*, UINT hitTest, UINT message) override {
    messages.push_back("cursor " + std::to_string(hitTest) + " " + std::to_string(message));
    return TRUE;
  }
  void OnMouseMove(UINT flags, CPoint p) override {
    messages.push_back("move " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                       std::to_string(p.y));
  }
  std::vector<UINT> ids;
  std::vector<std::string> messages;
};

class SdlSiteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override {
    site.reset();
    SDL_Quit();
  }
  // The next timer event posted from SDL's timer thread.
  SDL_UserEvent NextTimerEvent() {
    SDL_Event e;
    while (SDL_WaitEventTimeout(&e, 5000)) {
      if (e.type == CSdlSite::TimerEventType()) return e.user;
    }
    ADD_FAILURE() << "no timer event";
    return {};
  }
  void Make() {
    site = std::make_unique<CSdlSite>();
    control = new CTimerRecorder;
    site->Attach(control);
  }
  std::unique_ptr<CSdlSite> site;
  CTimerRecorder* control = nullptr;
};

TEST_F(SdlSiteTest, TimerEventsReachTheControlOnceEachFromTheMainLoop) {
  Make();
  ASSERT_EQ(site->SetTimer(1971, 1), 1971u);
  // Several events of one timer waiting together are one message, as in a window's queue.
  for (int i = 0; i < 3; ++i) site->QueueTimerEvent(NextTimerEvent());
  EXPECT_TRUE(control->ids.empty());  // nothing is delivered from the timer thread
  site->DeliverTimers();
  EXPECT_EQ(control->ids, std::vector<UINT>{1971});
  site->DeliverTimers();
  EXPECT_EQ(control->ids.size(), 1u);
}

TEST_F(SdlSiteTest, KilledOrRestartedTimersDeliverNothingStale) {
  Make();
  ASSERT_EQ(site->SetTimer(7, 1), 7u);
  SDL_UserEvent old = NextTimerEvent();
  // Restarted with a long period: the event of the earlier run is stale.
  ASSERT_EQ(site->SetTimer(7, 100000), 7u);
  site->QueueTimerEvent(old);
  site->DeliverTimers();
  EXPECT_TRUE(control->ids.empty());

  ASSERT_EQ(site->SetTimer(8, 1), 8u);
  site->QueueTimerEvent(NextTimerEvent());
  EXPECT_TRUE(site->KillTimer(8));  // already waiting: a killed timer's message is dropped
  site->DeliverTimers();
  EXPECT_TRUE(control->ids.empty());
  EXPECT_FALSE(site->KillTimer(8));
  EXPECT_EQ(site->SetTimer(0, 10), 0u);
}

TEST_F(SdlSiteTest, MouseMessagesFollowTheCursorMessageUntilCaptured) {
  Make();
  site->SetClientSize(200, 100);
  site->Mouse(WM_MOUSEMOVE, 0, 10, 20);
  site->SetCapture();
  site->Mouse(WM_MOUSEMOVE, MK_LBUTTON, -30, 20);  // captured: no cursor message, even outside
  site->ReleaseCapture();
  EXPECT_FALSE(site->HasCapture());
  site->Mouse(WM_MOUSEMOVE, 0, 250, 20);  // outside the client area: no cursor message
  const std::vector<std::string> expected = {"cursor 1 512", "move 0 10,20", "move 1 -30,20",
                                             "move 0 250,20"};
  EXPECT_EQ(control->messages, expected);
}

// ---- playback ----

TEST(ViewerPlayback, RefusesFilesItCannotPlayNamingThem) {
  CTempDir dir;
  const std::string mono = dir.File("mono.wav");
  WriteFrames(mono, {{1, 1}, {2, 2}}, 1, 16);
  try {
    ReadWavePcm(mono);
    FAIL() << "a mono file was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("mono.wav"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("16-bit stereo"), std::string::npos) << e.what();
  }
  const std::string text = dir.File("text.wav");
  WriteFileBytes(text, "just some text, not a wave file at all");
  EXPECT_THROW(ReadWavePcm(text), std::runtime_error);
  EXPECT_THROW(ReadWavePcm(dir.File("missing.wav")), std::runtime_error);
}

TEST(ViewerPlayback, FindsTheDataChunkPastOtherChunks) {
  CTempDir dir;
  const std::string path = dir.File("list.wav");
  std::vector<uint8_t> h = WaveHeader(8);
  // A LIST chunk of 6 bytes between the format and the data chunks.
  std::string bytes(h.begin(), h.begin() + 36);
  bytes += std::string("LIST\x06\0\0\0abcdef", 14);
  bytes += std::string(h.begin() + 36, h.end());
  bytes += std::string(8, '\x11');
  WriteFileBytes(path, bytes);
  const CWavePcm pcm = ReadWavePcm(path);
  EXPECT_EQ(pcm.dataStart, 36u + 14u + 8u);
  EXPECT_EQ(pcm.dataEnd, pcm.dataStart + 8);
  EXPECT_EQ(pcm.sampleRate, 44100);
}

TEST(ViewerPlayback, PositionsAreTheControlsFrames) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "no audio driver: " << SDL_GetError();
  CTempDir dir;
  const std::string path = dir.File("tone.wav");
  CWaveGenOptions o;
  o.seconds = 0.5;
  o.toneHz = 440;
  GenerateWave(path, o);
  CPlayback playback;
  try {
    playback.Play(path, 1000, 3000);
  } catch (const std::exception& e) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    GTEST_SKIP() << e.what();
  }
  EXPECT_TRUE(playback.Playing());
  const int64_t heard = playback.HeardFrame();
  EXPECT_GE(heard, 1000);
  EXPECT_LE(heard, 3000);
  playback.Stop();
  EXPECT_FALSE(playback.Playing());
  EXPECT_EQ(playback.HeardFrame(), -1);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace trelvox
