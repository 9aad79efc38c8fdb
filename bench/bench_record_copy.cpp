// Copying the view record, as every paint and drag move does, with few and many cached points.
#include <benchmark/benchmark.h>

#include "render/waveview.h"

namespace {

trelvox::CWaveView MakeRecord(int64_t points) {
  trelvox::CWaveView v;
  for (int64_t i = 0; i < points; ++i) {
    v.m_points1.push_back({int32_t(i / 2), int32_t(i % 97)});
    v.m_points2.push_back({int32_t(i / 2), int32_t(i % 89)});
  }
  v.m_nPointCount = int32_t(points);
  return v;
}

void BM_CopyRecord(benchmark::State& state) {
  trelvox::CWaveView src = MakeRecord(state.range(0));
  for (auto _ : state) {
    trelvox::CWaveView copy(src);
    benchmark::DoNotOptimize(copy.m_points1.size());
  }
  state.SetLabel(std::to_string(state.range(0)) + " points per list");
}
BENCHMARK(BM_CopyRecord)->Arg(10)->Arg(10000000);

}  // namespace

BENCHMARK_MAIN();
