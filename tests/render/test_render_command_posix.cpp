// trelvox render, the Linux command, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "hosts/headless/png.h"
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
}  // namespace

// trelvox render: a headless control that loads, takes the options, paints and writes the
// window as a PNG; errors give a message and exit status 2 (usage) or 1.
class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TRELVOX_BINARY_DIR");
    if (!dir) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
    bin = std::string(dir) + "/apps/trelvox/trelvox";
    ASSERT_TRUE(CFileFind().FindFile(bin)) << bin;
    wave = files.File("a.wav");
    ASSERT_EQ(Run("gen " + wave + " --seconds 20"), 0);
  }

  // Runs the command with the words; returns its exit status, `err` its standard error.
  int Run(const std::string& words) {
    const std::string errFile = files.File("stderr.txt");
    const int s = std::system((bin + " " + words + " 2>" + errFile).c_str());
    err = ReadFileBytes(errFile);
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }

  static int CountColumnsWith(const CBitmap& b, COLORREF color) {
    int n = 0;
    for (int x = 0; x < b.Width(); ++x)
      for (int y = 0; y < b.Height(); ++y)
        if (b.GetPixel(x, y) == color) {
          ++n;
          break;
        }
    return n;
  }

  std::string bin, wave, err;
  CTempDir files;
  CScopedTmpdir tmp;
};

TEST_F(RenderCommand, WritesTheWindowAtTheDefaultSize) {
  const std::string out = files.File("a.png");
  ASSERT_EQ(Run("render " + wave + " -o " + out), 0) << err;
  const CBitmap b = ReadPng(out);
  ASSERT_EQ(b.Width(), 1000);
  ASSERT_EQ(b.Height(), 300);
  EXPECT_EQ(b.GetPixel(500, 15), 0x646464u);   // the time scale's strip
  EXPECT_GT(CountColumnsWith(b, kWave), 990);  // the whole 20 s fitted into the width
  EXPECT_EQ(CountColumnsWith(b, kSelectWave), 0);
  EXPECT_EQ(b.GetPixel(999, 299), kBack);  // a tracker row below the surface
  EXPECT_TRUE(tmp.List().empty());         // the control removed its peak file
}

TEST_F(RenderCommand, TakesSizeZoomScrollAndProperties) {
  const std::string out = files.File("b.png");
  const std::string bag = files.File("props.bag");
  WriteFileBytes(bag, "_Version=1.0\nBackColor=0x00000080\nScaleHeight=20\n");
  ASSERT_EQ(Run("render " + wave + " -o " + out + " --size 400x150 --zoom 256 --scroll 100 --props " + bag +
                " --set Waveform=0x00FF0000"),
            0)
      << err;
  const CBitmap b = ReadPng(out);
  ASSERT_EQ(b.Width(), 400);
  ASSERT_EQ(b.Height(), 150);
  EXPECT_EQ(b.GetPixel(399, 149), 0x000080u);  // BackColor from the bag
  EXPECT_EQ(b.GetPixel(200, 10), 0x646464u);
  EXPECT_NE(b.GetPixel(200, 25), 0x646464u);      // ScaleHeight 20 from the bag
  EXPECT_EQ(CountColumnsWith(b, 0xFF0000), 400);  // 20 s at zoom 256 fill the whole width
  EXPECT_EQ(CountColumnsWith(b, kWave), 0);
}

// A press at x 100, a move to 300 and a release select columns 100 to 300 (either way round):
// filled, and the envelope over them in SelectWavePen.
TEST_F(RenderCommand, DragSelectsTheColumnsBetween) {
  for (const char* drag : {"100:300", "300:100"}) {
    const std::string out = files.File("d.png");
    ASSERT_EQ(Run("render " + wave + " -o " + out + " --drag " + drag + " --set SelectBkPen=0x00FFFF"), 0)
        << err;
    const CBitmap b = ReadPng(out);
    int green = 0;
    for (int x = 0; x < b.Width(); ++x)
      for (int y = 0; y < b.Height(); ++y) {
        if (b.GetPixel(x, y) == kSelectWave) {
          ASSERT_TRUE(x >= 100 && x <= 300) << drag << ": " << x << "," << y;
          ++green;
        }
        if (b.GetPixel(x, y) == kFill) {
          ASSERT_TRUE(x >= 100 && x < 300 && y >= 32) << drag << ": " << x << "," << y;
        }
      }
    EXPECT_GT(green, 200 * 50) << drag;
    EXPECT_EQ(b.GetPixel(299, 35), kFill) << drag;  // the fill's last column
  }
}

// Wrong usage exits 2, a failure at run time 1; each names the problem.
TEST_F(RenderCommand, ErrorsGiveAMessageAndTheirStatus) {
  const std::string out = files.File("c.png");
  const std::string bad = files.File("bad.bag");
  WriteFileBytes(bad, "Waveform=red\n");
  struct Case {
    std::string words;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {"render " + wave, "usage", 2},
      {"render -o " + out, "usage", 2},
      {"render " + wave + " -o " + out + " --size 0x100", "bad size", 2},
      {"render " + wave + " -o " + out + " --size 100", "bad size", 2},
      {"render " + wave + " -o " + out + " --zoom fast", "bad zoom", 2},
      {"render " + wave + " -o " + out + " --drag 10", "bad drag", 2},
      {"render " + wave + " -o " + out + " --set Nothing=1", "no property Nothing", 2},
      {"render " + wave + " -o " + out + " --set Waveform=red", "bad colour", 2},
      {"render " + wave + " -o " + out + " --props " + bad, bad, 1},
      {"render " + wave + " -o " + out + " --props " + files.File("none.bag"), "cannot read", 1},
      {"render " + wave + " -o " + out + " --frobnicate", "unknown option --frobnicate", 2},
      {"render " + files.File("none.wav") + " -o " + out, "none.wav", 1},
      {"render " + wave + " -o " + files.File("no/such/dir.png"), "dir.png", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.words), c.status) << c.words;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.words << ": " << err;
  }
  EXPECT_FALSE(CFileFind().FindFile(out));
}

}  // namespace trelvox
