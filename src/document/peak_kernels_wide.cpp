// The record kernels in 32- and 64-byte vectors, each compiled for its own instruction set and
// run only where the processor has it. The build compiles this file for x86 processors, 64- and
// 32-bit (see CMakeLists.txt); elsewhere peak_kernels_narrow.cpp stands in its place.
#include "document/peak_group_records.h"

namespace trelvox::peak_kernels {

namespace {

typedef int16_t CSamples16 __attribute__((vector_size(32)));
typedef int16_t CSamples32 __attribute__((vector_size(64)));

__attribute__((target("avx2"))) void GroupRecordsAvx2(const uint8_t* frames, size_t count, uint8_t* out) {
  GroupRecordsOf<CSamples16>(frames, count, out);
}

__attribute__((target("avx512bw"))) void GroupRecordsAvx512(const uint8_t* frames, size_t count,
                                                            uint8_t* out) {
  GroupRecordsOf<CSamples32>(frames, count, out);
}

}  // namespace

const char* const kNarrowWayName = "SSE2";

void AddWideWays(const CProcessorVectors& vectors, std::vector<CGroupRecordsWay>& ways) {
  if (vectors.avx512bw) ways.push_back({"AVX-512", GroupRecordsAvx512});
  if (vectors.avx2) ways.push_back({"AVX2", GroupRecordsAvx2});
}

}  // namespace trelvox::peak_kernels
