// The paint pass on the window's pixels: the surface TrackerHeight rows shorter than the
// control and copied to its top, the rows below it given the background colour, the current
// selection painted, and a file error that leaves the window alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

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
#include "hosts/headless/png.h"
#include "support/support.h"

namespace trelvox {

namespace {

constexpr COLORREF kBack = 0xC0C0C0;  // BackColor 0x8000000F, the button face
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
    v.m_strPeakPath = dir.File("peaks.wpk");
    WriteFileBytes(v.m_strPeakPath, bytes);
    std::vector<Frame> frames;
    for (int i = 0; i < zoom * columns; ++i) frames.push_back({int16_t(i % 2 ? left : 0), int16_t(i % 2 ? right : 0)});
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
    v.m_strPeakPath = dir.File("no-peaks.wpk");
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
  EXPECT_EQ(b.GetPixel(500, 15), 0x646464u);  // the time scale's strip
  EXPECT_GT(CountColumnsWith(b, kWave), 990);  // the whole 20 s fitted into the width
  EXPECT_EQ(CountColumnsWith(b, kSelectWave), 0);
  EXPECT_EQ(b.GetPixel(999, 299), kBack);  // a tracker row below the surface
  EXPECT_TRUE(tmp.List().empty());  // the control removed its peak file
}

TEST_F(RenderCommand, TakesSizeZoomScrollAndProperties) {
  const std::string out = files.File("b.png");
  const std::string bag = files.File("props.bag");
  WriteFileBytes(bag, "_Version=1.0\nBackColor=0x00000080\nScaleHeight=20\n");
  ASSERT_EQ(Run("render " + wave + " -o " + out +
                " --size 400x150 --zoom 256 --scroll 100 --props " + bag + " --set Waveform=0x00FF0000"),
            0)
      << err;
  const CBitmap b = ReadPng(out);
  ASSERT_EQ(b.Width(), 400);
  ASSERT_EQ(b.Height(), 150);
  EXPECT_EQ(b.GetPixel(399, 149), 0x000080u);  // BackColor from the bag
  EXPECT_EQ(b.GetPixel(200, 10), 0x646464u);
  EXPECT_NE(b.GetPixel(200, 25), 0x646464u);  // ScaleHeight 20 from the bag
  EXPECT_EQ(CountColumnsWith(b, 0xFF0000), 400);  // 20 s at zoom 256 fill the whole width
  EXPECT_EQ(CountColumnsWith(b, kWave), 0);
}

// A press at x 100, a move to 300 and a release select columns 100 to 300 (either way round):
// filled, and the envelope over them in SelectWavePen.
TEST_F(RenderCommand, DragSelectsTheColumnsBetween) {
  for (const char* drag : {"100:300", "300:100"}) {
    const std::string out = files.File("d.png");
    ASSERT_EQ(Run("render " + wave + " -o " + out + " --drag " + drag + " --set SelectBkPen=0x00FFFF"), 0) << err;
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

}  // namespace

}  // namespace trelvox
