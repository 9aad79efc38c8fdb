// The paint pass at 1920 x 1080 for files of 1 minute, 60 minutes and 3 hours:
//  - a coarse paint from a filled cache, which must cost the same at any file length
//    (3 hours within 10 % of 1 minute);
//  - a refill of the cache at a new zoom, in ns per peak record (goal: 15 at most);
//  - a fine paint, which reads only the visible frames whatever the file's length.
//
// The files are made directly rather than generated: the wave file is sparse (its length is
// all the coarse side needs, and the fine pass reads zeros from it), and the peak file holds
// one record per 128 frames with a varying envelope.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "module/module.h"
#include "platform/gdi.h"

namespace trelvox {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kFramesPerSecond = 44100;
constexpr int kLengths[] = {1, 60, 180};  // minutes

struct CBenchFile {
  std::string wave, peaks;
  int64_t frames = 0;
  int64_t records = 0;
};

class CBenchFiles {
 public:
  CBenchFiles() {
    std::string base = std::filesystem::temp_directory_path().string() + "/trelvox-bench-XXXXXX";
    if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
    m_dir = base;
  }
  ~CBenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  const CBenchFile& For(int minutes) {
    auto it = m_files.find(minutes);
    if (it != m_files.end()) return it->second;
    CBenchFile f;
    f.frames = int64_t(minutes) * 60 * kFramesPerSecond;
    f.records = f.frames / 128;
    f.wave = m_dir + "/" + std::to_string(minutes) + "min.wav";
    f.peaks = m_dir + "/" + std::to_string(minutes) + "min.wpk";
    WriteSparseWave(f.wave, f.frames);
    WritePeaks(f.peaks, f.records);
    return m_files.emplace(minutes, f).first->second;
  }

 private:
  static void WriteSparseWave(const std::string& path, int64_t frames) {
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    // No RIFF signature: the sample data start at byte 40.
    uint8_t header[40] = {'T', 'R', 'V', 'X'};
    header[22] = 2;
    header[34] = 16;
    if (write(fd, header, sizeof header) != ssize_t(sizeof header) || ftruncate(fd, 40 + 4 * frames) != 0) {
      close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    close(fd);
  }

  // A swelling envelope with some roughness, so that every column's extremes move.
  static void WritePeaks(const std::string& path, int64_t records) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    std::vector<int16_t> block;
    block.reserve(4 * 65536);
    uint32_t noise = 1;
    for (int64_t i = 0; i < records; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double swell = 0.5 + 0.5 * std::sin(double(i) * 0.0007);
      const int16_t s = int16_t(swell * (int32_t(noise >> 16) - 32768));
      // Left minimum and maximum, then right.
      block.push_back(int16_t(-std::abs(int32_t(s))));
      block.push_back(int16_t(std::abs(int32_t(s))));
      block.push_back(int16_t(-std::abs(s / 2)));
      block.push_back(int16_t(std::abs(s / 2)));
      if (block.size() == block.capacity() || i + 1 == records) {
        std::fwrite(block.data(), sizeof(int16_t), block.size(), f);
        block.clear();
      }
    }
    std::fclose(f);
  }

  std::string m_dir;
  std::map<int, CBenchFile> m_files;
};

CBenchFiles& Files() {
  static CBenchFiles files;
  return files;
}

// A control on a 1920 x 1080 headless window with a file's fields set as a load sets them.
class CBenchControl {
 public:
  CBenchControl(const CBenchFile& file, int32_t zoom) : m_site(kWidth, kHeight) {
    m_ctrl = CreateControlThroughFactory();
    if (!m_ctrl) throw std::runtime_error("cannot create the control");
    m_site.Attach(m_ctrl);
    m_ctrl->InitNew();
    CWaveView& v = m_ctrl->View();
    v.m_strWavePath = file.wave;
    v.m_peakFile.Use(file.peaks);
    v.m_nDataBytes = int32_t(4 * file.frames);
    v.m_nChannels = 2;
    v.m_nBitsPerSample = 16;
    v.m_bLoaded = 1;
    v.m_nZoomCeiling = 1 << 20;
    v.m_nZoom = zoom;
    // Scrolled to the middle of the file, with a selection over the middle third of the view.
    const int64_t columns = file.frames / zoom;
    v.m_nScroll = int32_t(std::max<int64_t>(0, columns / 2 - kWidth / 2));
    v.m_nFixedEnd = int32_t((int64_t(v.m_nScroll) + kWidth / 3) * zoom);
    v.m_nActiveEnd = int32_t((int64_t(v.m_nScroll) + 2 * kWidth / 3) * zoom);
  }

  void Paint() { m_site.Paint(); }
  CWaveView& View() { return m_ctrl->View(); }

 private:
  CHeadlessSite m_site;
  CTrelvoxCtrl* m_ctrl = nullptr;
};

std::string Label(int minutes) {
  return minutes < 60 ? std::to_string(minutes) + " min" : std::to_string(minutes / 60) + " h";
}

// The whole paint pass at zoom 128 from a cache filled by a first paint.
void BM_PaintCoarseFromCache(benchmark::State& state) {
  const CBenchFile& file = Files().For(int(state.range(0)));
  CBenchControl c(file, 128);
  c.Paint();
  if (c.View().m_nPointCount == 0) state.SkipWithError("the cache was not filled");
  for (auto _ : state) c.Paint();
  state.counters["cached_points"] = double(c.View().m_nPointCount);
  state.SetLabel(Label(int(state.range(0))));
}

// A refill of the cache, as the first coarse paint at a new zoom makes it: the renderer's
// Draw on a surface 16 columns wide, so that what is timed is the read of the whole peak file
// into the point lists. Zoom 128 makes a column of every record, 256 one of every two, 341 one
// of two or three (the records of groups a column shares with its neighbours count in both).
void BM_CacheRefill(benchmark::State& state) {
  const CBenchFile& file = Files().For(int(state.range(0)));
  const int32_t zoom = int32_t(state.range(1));
  CBenchControl c(file, zoom);
  CWaveView& v = c.View();
  const CRect area(0, 4, 16, kHeight);
  CBitmap bitmap(area.Width(), area.Height());
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  for (auto _ : state) {
    v.m_nCacheZoom = 0;  // as after a zoom change
    v.Draw(&dc, area);
  }
  if (int64_t(v.m_nPointCount) != 2 * (file.frames / zoom)) state.SkipWithError("the cache was not filled");
  state.counters["ns_per_record"] =
      benchmark::Counter(double(file.records) * double(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(Label(int(state.range(0))) + ", zoom " + std::to_string(zoom));
}

// Zoom 127, the costliest fine zoom: a paint reads the visible 1920 x 127 frames once for the
// pass and those of the selected third again for the overlay, wherever they are in the file.
void BM_PaintFine(benchmark::State& state) {
  const CBenchFile& file = Files().For(int(state.range(0)));
  CBenchControl c(file, 127);
  c.Paint();
  for (auto _ : state) c.Paint();
  state.counters["frames_per_pass"] = double(kWidth) * 127;
  state.SetLabel(Label(int(state.range(0))));
}

void Lengths(benchmark::internal::Benchmark* b) {
  for (int m : kLengths) b->Arg(m);
  b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(false);
}

BENCHMARK(BM_PaintCoarseFromCache)->Apply(Lengths);
BENCHMARK(BM_CacheRefill)
    ->ArgsProduct({{kLengths[0], kLengths[1], kLengths[2]}, {128, 256, 341}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK(BM_PaintFine)->Apply(Lengths);

// Collects the results for the summary printed after the table.
class CSummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      // The best of the repetitions: other work on the machine only ever adds time.
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      auto [at, fresh] = m_seconds.emplace(name, seconds);
      if (!fresh) at->second = std::min(at->second, seconds);
      auto it = r.counters.find("ns_per_record");
      if (it == r.counters.end()) continue;
      bool found = false;
      for (auto& [label, ns] : m_nsPerRecord)
        if (label == r.report_label) {
          ns = std::min(ns, double(it->second));
          found = true;
        }
      if (!found) m_nsPerRecord.emplace_back(r.report_label, double(it->second));
    }
  }

  void PrintSummary() const {
    std::printf("\nSummary at %d x %d, best of the repetitions\n", kWidth, kHeight);
    for (const std::string kind : {"PaintCoarseFromCache", "PaintFine"}) {
      for (int m : kLengths)
        std::printf("  %-22s %-6s %10.1f us per paint\n", kind.c_str(), Label(m).c_str(),
                    Seconds("BM_" + kind + "/" + std::to_string(m)) * 1e6);
      const double one = Seconds("BM_" + kind + "/1");
      const double three = Seconds("BM_" + kind + "/180");
      if (one > 0 && three > 0)
        std::printf("  %-22s 3 h against 1 min: %+.1f %%%s\n", kind.c_str(), (three / one - 1) * 100,
                    kind == "PaintCoarseFromCache" ? "  (goal: within 10 %)" : "");
    }
    for (const auto& [label, ns] : m_nsPerRecord)
      std::printf("  %-22s %-14s %7.2f ns per peak record  (goal: 15 at most)\n", "CacheRefill",
                  label.c_str(), ns);
  }

 private:
  double Seconds(const std::string& name) const {
    auto it = m_seconds.find(name);
    return it == m_seconds.end() ? 0 : it->second;
  }
  std::map<std::string, double> m_seconds;
  std::vector<std::pair<std::string, double>> m_nsPerRecord;
};

}  // namespace
}  // namespace trelvox

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  trelvox::CSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
