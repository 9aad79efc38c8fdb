// The picture below the time scale (lanes, envelopes, reference lines, the selection, the caret
// and the marker) is the same on both drawing backends, pixel for pixel: the POSIX raster and
// the system's GDI. The digest below is the one both give; the time-scale rows hold text, whose
// glyphs differ between FreeType and GDI, and are left out. (When the drawing changes on
// purpose, both backends give the new digest: take it from either.)
#include <gtest/gtest.h>

#include <cmath>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "support/support.h"

namespace trelvox {

namespace {

// FNV-1a over the pixels below the time scale.
uint64_t LanesDigest(CControlHarness& h) {
  const CBitmap& b = h.Site().Pixels();
  const int top = h.Ctrl().Properties().m_nScaleHeight;
  const COLORREF back = h.Ctrl().TranslateColor(h.Ctrl().GetBackColor());
  uint64_t digest = 14695981039346656037ull;
  for (int y = top; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // The background (the button face) is the system's colour, on Windows not the classic
      // grey: it and its inversion (under the marker) are counted as two tokens.
      const COLORREF c = b.GetPixel(x, y);
      const uint32_t v = c == back ? 0xFF000000u : c == (back ^ 0xFFFFFFu) ? 0xFF000001u : c;
      for (int k = 0; k < 4; ++k) {
        digest ^= uint8_t(v >> (8 * k));
        digest *= 1099511628211ull;
      }
    }
  return digest;
}

}  // namespace

TEST(Backends, DrawTheLanesAlike) {
  CScopedTmpdir tmp;
  std::vector<Frame> frames(100000);
  for (size_t i = 0; i < frames.size(); ++i) {
    // A swell, with a faster tone on the right channel.
    const double a = 30000.0 * std::sin(double(i) * 0.00005);
    frames[i] = {int16_t(a * std::sin(double(i) * 0.05)), int16_t(-a * std::sin(double(i) * 0.31))};
  }
  const std::string path = tmp.Dir().File("swell.wav");
  WriteFrames(path, frames);
  CControlHarness h(600, 200);
  ASSERT_EQ(h.Call("LoadWaveFile", {CVariant::String(path)}), S_OK);
  h.Site().Paint();
  h.Site().Mouse(WM_LBUTTONDOWN, 150, 100);
  h.Site().Mouse(WM_MOUSEMOVE, 420, 100);
  h.Site().Mouse(WM_LBUTTONUP, 420, 100);
  ASSERT_EQ(h.Call("SetPlayingPosition", {CVariant::Long(128 * 300)}), S_OK);
  EXPECT_EQ(LanesDigest(h), 11245273266667631323ull);
  // Below 128 frames per column the fine pass draws the samples as one polyline: slopes of
  // every kind, and the half-way steps where the two line rules would part.
  ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(3)}), S_OK);
  h.Site().Paint();
  EXPECT_EQ(LanesDigest(h), 17039264472613263171ull);
}

}  // namespace trelvox
