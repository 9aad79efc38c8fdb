// render's zoom: by default the whole file fits the width, max(1, ceil(F / W)) frames a column;
// --zoom load keeps the control's starting zoom.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/trelvox/wavegen.h"
#include "command.h"
#include "hosts/headless/png.h"

namespace trelvox {

namespace {

constexpr COLORREF kWave = 0x0000FF;

int LastColumnWith(const CBitmap& b, COLORREF color) {
  for (int x = b.Width() - 1; x >= 0; --x)
    for (int y = 0; y < b.Height(); ++y)
      if (b.GetPixel(x, y) == color) return x;
  return -1;
}

bool Same(const CBitmap& a, const CBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
}

class RenderZoom : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  }
  // A file of F frames of a loud tone (no column of it crosses the middle row unseen).
  std::string File(int frames) {
    std::vector<Frame> f(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
      f[size_t(i)] = {int16_t(i % 2 ? 20000 : -20000), int16_t(i % 2 ? -20000 : 20000)};
    const std::string path = dir.File("f" + std::to_string(frames) + ".wav");
    WriteFrames(path, f);
    return path;
  }
  CBitmap Render(const std::string& file, int width, const std::string& options = "") {
    const std::string png = dir.File("z.png");
    CCommandRun r = RunTrelvox(
        "render " + file + " -o " + png + " --size " + std::to_string(width) + "x200 " + options, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadPng(png);
  }
  CTempDir dir;
  CScopedTmpdir tmp;
};

}  // namespace

TEST_F(RenderZoom, TheWholeFileFitsTheWidthByDefault) {
  struct Case {
    int frames, width;
    int last;  // the last column drawn: (ceil(F / W) columns of F / z frames) - 1, or F - 1 at zoom 1
  };
  for (const Case& c : {Case{441000, 1000, 999},  // z = 441: 1,000 columns exactly
                        Case{441000, 999, 996},   // z = 442: 997 whole columns
                        Case{441000, 700, 699},   // z = 630: 700 columns exactly
                        Case{130000, 1000, 999},  // z = 130
                        Case{500, 1000, 499}}) {  // shorter than the width: z = 1
    const CBitmap b = Render(File(c.frames), c.width);
    const int last = LastColumnWith(b, kWave);
    EXPECT_GE(last, c.last - 1) << c.frames << " frames in " << c.width;
    EXPECT_LE(last, c.last) << c.frames << " frames in " << c.width;
    const CBitmap fit = Render(File(c.frames), c.width, "--fit");
    EXPECT_TRUE(Same(fit, b)) << "--fit is the default";
  }
}

TEST_F(RenderZoom, ZoomLoadKeepsTheStartingZoomAndZoomSetsFramesPerColumn) {
  const std::string file = File(441000);  // zoom ceiling 1,024
  const CBitmap load = Render(file, 1000, "--zoom load");
  EXPECT_TRUE(Same(load, Render(file, 1000, "--zoom 1024")));
  EXPECT_NEAR(LastColumnWith(load, kWave), 441000 / 1024, 1);
  EXPECT_NEAR(LastColumnWith(Render(file, 1000, "--zoom 2000"), kWave), 441000 / 2000, 1);
}

}  // namespace trelvox
