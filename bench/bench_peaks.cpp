// The peak build against a plain sequential read of the same file, and the writer's two ways of
// taking frames (one at a time, or whole blocks).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "document/peak_file.h"
#include "document/peakwriter.h"
#include "platform/file.h"
#include "platform/system.h"
#include "render/waveview.h"

namespace {

using namespace trelvox;

// Generated wave files, one per length in minutes, in a directory removed at exit.
class CFiles {
 public:
  CFiles() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/trelvox-bench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    m_dir = buf.data();
    setenv("TMPDIR", m_dir.c_str(), 1);  // peak files land here too
  }
  ~CFiles() { std::filesystem::remove_all(m_dir); }
  const std::string& Wave(int minutes) {
    std::string& path = m_waves[minutes];
    if (path.empty()) {
      path = m_dir + "/" + std::to_string(minutes) + "min.wav";
      CWaveGenOptions o;
      o.seconds = 60.0 * minutes;
      GenerateWave(path, o);
    }
    return path;
  }

 private:
  std::string m_dir;
  std::map<int, std::string> m_waves;
};

CFiles& Files() {
  static CFiles files;
  return files;
}

long MaxRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// A whole load on a record without a control (no events): header, build, zoom ceiling.
void BM_Load(benchmark::State& state) {
  const std::string& wave = Files().Wave(int(state.range(0)));
  uint64_t bytes = std::filesystem::file_size(wave);
  for (auto _ : state) {
    CWaveView view;
    view.Load(wave);
    DeleteFile(view.PeakPath());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  state.counters["max_rss_kb"] = double(MaxRssKb());
}
BENCHMARK(BM_Load)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

// The floor: the same file read in the same blocks, nothing done with the bytes.
void BM_ReadOnly(benchmark::State& state) {
  const std::string& wave = Files().Wave(int(state.range(0)));
  std::unique_ptr<uint8_t[]> block(new uint8_t[kPeakBuildBlockBytes]);
  uint64_t bytes = 0;
  for (auto _ : state) {
    CFile f(wave, CFile::modeRead);
    while (UINT n = f.Read(block.get(), kPeakBuildBlockBytes)) bytes += n;
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadOnly)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

// The writer alone, on one block held in memory.
void WriterBench(benchmark::State& state, bool perFrame) {
  std::vector<uint8_t> block(kPeakBuildBlockBytes);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  const size_t frames = block.size() / 4;
  CPeakFileWriter w;
  std::string path = NewPeakFilePath();
  w.Create(kPeakGroupFrames, path);
  for (auto _ : state) {
    if (perFrame) {
      for (size_t i = 0; i < frames; ++i) {
        const uint8_t* f = &block[4 * i];
        w.PutFrame(int16_t(f[0] | f[1] << 8), int16_t(f[2] | f[3] << 8));
        w.Step();
      }
    } else {
      w.PutFrames(block.data(), frames);
    }
  }
  w.Finish();
  w.Close();
  DeleteFile(path);
  state.SetBytesProcessed(int64_t(state.iterations() * block.size()));
}
void BM_WriterPerFrame(benchmark::State& state) { WriterBench(state, true); }
void BM_WriterBlocks(benchmark::State& state) { WriterBench(state, false); }
BENCHMARK(BM_WriterPerFrame);
BENCHMARK(BM_WriterBlocks);

}  // namespace

BENCHMARK_MAIN();
