// A drag move repaints the whole window through a surface: its cost must follow the window's
// size, not the file's length. Files are sparse (silent) wave files, loaded for real.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "module/module.h"

namespace {

using namespace trelvox;

std::string Dir() {
  static std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/trelvox-bench-drag-XXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    setenv("TMPDIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// A wave file of the given length whose samples are all zero, without writing them.
std::string SparseWave(double seconds) {
  std::string path = Dir() + "/" + std::to_string(int(seconds)) + ".wav";
  uint32_t data = uint32_t(seconds * 44100) * 4;
  std::vector<uint8_t> header = WaveHeader(data);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, header.data(), header.size()) != ssize_t(header.size()) ||
      ftruncate(fd, off_t(44 + uint64_t(data))) != 0)
    std::abort();
  close(fd);
  return path;
}

void BM_DragMove(benchmark::State& state) {
  const double seconds = double(state.range(0));
  CHeadlessSite site(1920, 1080);
  CTrelvoxCtrl* ctrl = CreateControlThroughFactory();
  site.Attach(ctrl);
  ctrl->InitNew();
  ctrl->LoadWaveFile(SparseWave(seconds));
  ctrl->ZoomInX(128);
  site.Paint();  // fills the point cache at zoom 128
  site.Mouse(WM_LBUTTONDOWN, 100, 540);
  int x = 200;
  for (auto _ : state) {
    site.Mouse(WM_MOUSEMOVE, x, 540);
    x = x == 1800 ? 200 : x + 1;
  }
  site.Mouse(WM_LBUTTONUP, x, 540);
  state.SetLabel(std::to_string(int(seconds / 60)) + " min file, " +
                 std::to_string(ctrl->m_view.m_nPointCount) + " cached points per list");
  site.Detach();
}
BENCHMARK(BM_DragMove)->Arg(60)->Arg(3 * 3600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
