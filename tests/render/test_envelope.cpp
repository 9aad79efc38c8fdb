// What the envelope shows of real signals: every column covers the true extremes of its own
// frames and no more than its neighbours', at every zoom; the cache holds the extremes of each
// column's groups; and the samples are those of the data chunk, in the right lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "document/wavefile.h"
#include "hosts/headless/headless_site.h"
#include "platform/color.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

constexpr int kW = 300;
constexpr int kH = 200;
// ScaleHeight 30 and a window 200 rows high: lane height 84, lane 1 from row 30, lane 2 from
// row 116; with TrackerHeight 0 every row of both lanes but the last reaches the window.
constexpr int kTop1 = 30;
constexpr int kTop2 = 116;
const float kFactor = float(65535.0 / 84);

int Row(int16_t s, int top) {
  if (s == -32768) s = -32767;
  return top + int(double(uint16_t(s + 0x7FFF)) / kFactor);
}

std::string Bytes(const std::vector<Frame>& frames) {
  std::string d;
  d.reserve(4 * frames.size());
  for (const auto& [l, r] : frames)
    for (int16_t s : {l, r}) {
      d.push_back(char(uint16_t(s) & 0xFF));
      d.push_back(char(uint16_t(s) >> 8));
    }
  return d;
}

// A control on a window of kW x kH with TrackerHeight 0, and the file it loaded.
class EnvelopeTest : public ::testing::Test {
 protected:
  EnvelopeTest() : h(kW, kH) { h.Ctrl().MutableProperties().m_nTrackerHeight = 0; }

  void LoadFrames(const std::vector<Frame>& f) {
    frames = f;
    const std::string path = dir.File("signal.wav");
    WriteFrames(path, frames);
    ASSERT_EQ(Load(h, path), S_OK);
  }
  void Show(int32_t zoom, int32_t scroll) {
    ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(float(zoom))}), S_OK);
    ASSERT_EQ(h.Call("ScrollToPosition", {CVariant::Long(scroll)}), S_OK);  // paints
  }
  // The extremes of frames [from, to) of one channel.
  std::pair<int16_t, int16_t> Extremes(int64_t from, int64_t to, bool right) const {
    int16_t lo = INT16_MAX, hi = INT16_MIN;
    for (int64_t i = from; i < to && i < int64_t(frames.size()); ++i) {
      const int16_t s = right ? frames[size_t(i)].second : frames[size_t(i)].first;
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    return {lo, hi};
  }
  // The rows of column x in [top, bottom) drawn in the envelope colour.
  std::vector<int> EnvelopeRows(int x, int top, int bottom) {
    const COLORREF wave = TranslateColor(h.Ctrl().Properties().m_clrWaveform);
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
      if (h.Site().Pixels().GetPixel(x, y) == wave) rows.push_back(y);
    return rows;
  }

  CTempDir dir;
  CScopedTmpdir tmp;
  CControlHarness h;
  std::vector<Frame> frames;
};

std::vector<Frame> Tone(int64_t n) {
  std::vector<Frame> f(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double t = double(i) / 44100;
    f[size_t(i)] = {int16_t(30000 * std::sin(2 * M_PI * 440 * t)),
                    int16_t(-20000 * std::cos(2 * M_PI * 440 * t))};
  }
  return f;
}

// An exponential sweep from 30 Hz to 12 kHz, its level rising on the right.
std::vector<Frame> Sweep(int64_t n) {
  std::vector<Frame> f(static_cast<size_t>(n));
  const double seconds = double(n) / 44100, k = std::log(12000.0 / 30.0) / seconds;
  for (int64_t i = 0; i < n; ++i) {
    const double t = double(i) / 44100, phase = 2 * M_PI * 30 * (std::exp(k * t) - 1) / k;
    f[size_t(i)] = {int16_t(32767 * std::sin(phase)),
                    int16_t((4000 + 28000 * t / seconds) * std::sin(phase))};
  }
  return f;
}

}  // namespace

// At every zoom, scrolled, each drawn column (but the last, whose upper point LineTo leaves out)
// covers the rows of its frames' true minimum and maximum in both lanes, and draws nothing
// outside the span of its own and its neighbours' bands. The cache holds, for every column of
// the file, the extremes of the groups its frames fall in.
TEST_F(EnvelopeTest, EveryColumnCoversItsTrueBand) {
  for (const auto& [name, make] :
       std::vector<std::pair<std::string, std::function<std::vector<Frame>(int64_t)>>>{{"tone", Tone},
                                                                                       {"sweep", Sweep}}) {
    LoadFrames(make(44100 * 30));
    const int64_t F = int64_t(frames.size());
    for (auto [zoom, scroll] : std::vector<std::pair<int32_t, int32_t>>{
             {128, 1234}, {256, 2000}, {341, 3000}, {768, 500}, {4096, 10}}) {
      SCOPED_TRACE(name + " at zoom " + std::to_string(zoom));
      Show(zoom, scroll);
      const CWaveView& v = h.Ctrl().View();
      ASSERT_EQ(v.m_nScroll, scroll);

      // The cache: F / z columns, each the extremes of its groups' frames.
      const int64_t columns = F / zoom;
      ASSERT_EQ(v.m_nPointCount, 2 * columns);
      for (int64_t c = 0; c < columns; ++c) {
        const int64_t from = c * zoom / 128 * 128, to = ((c + 1) * zoom - 1) / 128 * 128 + 128;
        for (bool right : {false, true}) {
          const auto [lo, hi] = Extremes(from, to, right);
          const CPointList& points = right ? v.m_points2 : v.m_points1;
          const int top = right ? kTop2 : kTop1;
          ASSERT_EQ(points[size_t(2 * c)].y, Row(hi, top)) << "column " << c;
          ASSERT_EQ(points[size_t(2 * c + 1)].y, Row(lo, top)) << "column " << c;
        }
      }

      // The window: each column's own frames.
      for (bool right : {false, true}) {
        const int top = right ? kTop2 : kTop1, bottom = right ? kH : kTop1 + 85;
        std::vector<std::pair<int, int>> band(kW);  // upper and lower row of each column's frames
        for (int x = 0; x < kW; ++x) {
          const int64_t c = scroll + x;
          const auto [lo, hi] = Extremes(c * zoom, (c + 1) * zoom, right);
          band[size_t(x)] = {Row(lo, top), Row(hi, top)};
        }
        for (int x = 1; x < kW - 1; ++x) {
          const std::vector<int> rows = EnvelopeRows(x, top, bottom);
          for (int y = band[size_t(x)].first; y <= std::min(band[size_t(x)].second, bottom - 1); ++y)
            ASSERT_TRUE(std::binary_search(rows.begin(), rows.end(), y)) << "x " << x << " row " << y;
          const int up =
              std::min({band[size_t(x - 1)].first, band[size_t(x)].first, band[size_t(x + 1)].first});
          const int down =
              std::max({band[size_t(x - 1)].second, band[size_t(x)].second, band[size_t(x + 1)].second});
          ASSERT_GE(rows.front(), up) << "x " << x;
          ASSERT_LE(rows.back(), down) << "x " << x;
        }
      }
    }
  }
}

// At zoom 341 the column of frame 341,100 is 1,000 (341,000 to 341,340), and its group (frames
// 340,992 to 341,119) straddles columns 999 and 1,000: a one-frame spike shows in those two
// columns and nowhere else.
TEST_F(EnvelopeTest, ASpikeShowsInTheColumnsOfItsGroup) {
  std::vector<Frame> f(400000, Frame{0, 0});
  f[341100] = {32767, -32767};
  LoadFrames(f);
  Show(341, 900);
  const CWaveView& v = h.Ctrl().View();
  for (int64_t c = 0; c < v.m_nPointCount / 2; ++c) {
    const bool spike = c == 999 || c == 1000;
    ASSERT_EQ(v.m_points1[size_t(2 * c)].y, spike ? Row(32767, kTop1) : Row(0, kTop1)) << c;
    ASSERT_EQ(v.m_points2[size_t(2 * c + 1)].y, spike ? Row(-32767, kTop2) : Row(0, kTop2)) << c;
  }
  for (int x = 0; x < kW; ++x) {
    const std::vector<int> rows1 = EnvelopeRows(x, kTop1, kTop1 + 85);
    EXPECT_EQ(std::count(rows1.begin(), rows1.end(), Row(32767, kTop1)), x == 99 || x == 100 ? 1 : 0) << x;
    const std::vector<int> rows2 = EnvelopeRows(x, kTop2, kH);
    EXPECT_EQ(std::count(rows2.begin(), rows2.end(), Row(-32767, kTop2)), x == 99 || x == 100 ? 1 : 0) << x;
  }
}

// Files whose samples are found by their chunks draw them in the right lanes, from the first
// frame: a canonical 44-byte header, a LIST chunk before the data, an extensible fmt chunk, a
// streamed data size, a chunk after the data; and a file without the RIFF signature takes its
// samples from byte 40.
TEST_F(EnvelopeTest, SamplesComeFromTheDataChunk) {
  // Left -20000 and right 20000, but for a first frame of silence that column 0 of a fine
  // pass would show as a spike if any header bytes were read as a frame.
  std::vector<Frame> f(128 * 40, Frame{-20000, 20000});
  const std::string data = Bytes(f);
  const std::string fmt = Chunk("fmt ", FmtBody());
  struct Case {
    const char* name;
    std::string file;
    int64_t offset;
  } cases[] = {
      {"canonical", RiffWave(fmt + Chunk("data", data)), 44},
      {"LIST before data",
       RiffWave(fmt + Chunk("LIST", std::string("INFOISFT\x05\0\0\0abcde", 17)) + Chunk("data", data)), 70},
      {"LIST before fmt", RiffWave(Chunk("LIST", "INFO") + fmt + Chunk("data", data)), 56},
      {"extensible fmt", RiffWave(Chunk("fmt ", FmtBody(2, 16, 44100, true)) + Chunk("data", data)), 68},
      {"streamed size", RiffWave(fmt + Chunk("data", data, 0xFFFFFFFF)), 44},
      {"chunk after data", RiffWave(fmt + Chunk("data", data) + Chunk("LIST", std::string(400, '\x7F'))), 44},
      {"no RIFF signature", Header40() + data, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = dir.File("chunks.wav");
    WriteFileBytes(path, k.file);
    const CWaveFileInfo info = ReadWaveFileInfo(path);
    EXPECT_EQ(info.dataOffset, k.offset);
    EXPECT_EQ(info.dataBytes, int32_t(data.size()));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    ASSERT_EQ(Load(h, path), S_OK);
    EXPECT_EQ(h.Ctrl().View().m_nDataBytes, int32_t(data.size()));
    // Column 0 runs from the lane centre (72, 158) to the rows of -20000 and 20000; the others
    // hold those rows alone: no frame of header bytes, no channels swapped.
    const int left = Row(-20000, kTop1), right = Row(20000, kTop2);
    std::vector<int> first1, first2;
    for (int y = left; y <= 72; ++y) first1.push_back(y);
    for (int y = 158; y <= right; ++y) first2.push_back(y);
    for (int32_t zoom : {1, 128}) {
      Show(zoom, 0);
      EXPECT_EQ(EnvelopeRows(0, kTop1, kTop1 + 85), first1) << zoom;
      EXPECT_EQ(EnvelopeRows(0, kTop2, kH), first2) << zoom;
      for (int x : {1, 5, 38}) {
        EXPECT_EQ(EnvelopeRows(x, kTop1, kTop1 + 85), std::vector<int>{left}) << zoom << " x " << x;
        EXPECT_EQ(EnvelopeRows(x, kTop2, kH), std::vector<int>{right}) << zoom << " x " << x;
      }
    }
  }
}

}  // namespace trelvox
