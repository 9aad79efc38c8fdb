// A whole session through the scriptable host: load, zoom, scroll, select, play, blink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "apps/trelvox/wavegen.h"
#include "hosts/headless/host_script.h"
#include "platform/color.h"
#include "support/support.h"

namespace trelvox {

TEST(HostSession, LoadZoomScrollSelectPlayAndBlink) {
  CScopedTmpdir tmp;
  std::vector<Frame> frames(100000);
  for (size_t i = 0; i < frames.size(); ++i) {
    int16_t s = int16_t(20000 * std::sin(double(i) * 0.05));
    frames[i] = {s, int16_t(-s)};
  }
  std::string wav = tmp.Dir().File("tone.wav");
  WriteFrames(wav, frames);

  std::istringstream in(
      "create 600 200\n"
      "call LoadWaveFile " +
      QuoteWord(wav) +
      "\n"
      "call GetCurrentZoomScale\n"
      "paint\n"
      "call ZoomIn\n"
      "call GetCurrentZoomScale\n"
      "invalid\n"
      "pump\n"
      "invalid\n"
      "call ZoomOut\n"
      "call ScrollToPosition 10\n"
      "invalid\n"
      "call GetScrollRanges\n"
      "down 100 100\n"
      "capture\n"
      "move 40 100\n"
      "up 40 100\n"
      "capture\n"
      "call GetCurSelectionRange\n"
      "call SetPlayingPosition 3200\n"
      "pixel 16 100\n"
      "call SetPlayingPosition -1\n"
      "pixel 16 100\n"
      "timer\n"
      "tick\n"
      "pixel 41 100\n"
      "tick\n"
      "pixel 41 100\n"
      "tick 5\n"
      "pixel 41 100\n");
  std::ostringstream out;
  EXPECT_EQ(RunHostScript(in, out), 0);
  const COLORREF back = GetSysColor(COLOR_BTNFACE);
  auto Hex = [](COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X\n", unsigned(c));
    return std::string(buf);
  };
  EXPECT_EQ(out.str(),
            "event Message \"Building Peaks\"\n"
            "event ProgressIndicator 0\n"
            "event ProgressIndicator 100\n"
            "event ProgressIndicator 100\n"
            "event Message \"File Loaded\"\n"
            "GetCurrentZoomScale=128\n"
            "GetCurrentZoomScale=64\n"
            "invalid=1\n"
            "invalid=0\n"
            "invalid=0\n"  // ScrollToPosition paints before it returns
            "lpLow=0\n"
            "lpHigh=181\n"
            "capture=1\n"
            "capture=0\n"
            "lStartPos=12800\n"  // frames 6400 and 14080: columns 50 and 110 at scroll 10
            "lEndPos=28160\n" +
                Hex(back ^ 0xFFFFFFu) +  // the marker at client x 15..16 inverts the background
                Hex(back) +
                "timer=1971 period=500\n"
                // The press left its caret at x 100: the first tick removes it; the selection
                // background at x 40..41 is white until the second tick draws the caret there, its
                // dots on row 100 in column 41 (anchored at the caret's top-right pixel, row 34).
                "0x00FFFFFF\n"
                "0x00000000\n"
                "0x00000000\n");  // another timer id changes nothing
}

}  // namespace trelvox
