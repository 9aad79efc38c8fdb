// The record kernels: the minimum and maximum of each lane over runs of 4-byte frames, in the
// vectors the processor offers. Each takes frames as they lie (little-endian) and writes records
// as the peak file stores them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvox {

// Sample bytes are little-endian; on a little-endian machine the kernels load them as they lie
// (elsewhere the writer takes every frame one by one).
constexpr bool kLoadAsTheyLie = std::endian::native == std::endian::little;

// The record of count frames, count a multiple of 8 and at least 8: left min, left max, right
// min, right max, each as the file stores it.
void VectorRecord(const uint8_t* frames, size_t count, uint8_t record[8]);

// The records of count whole groups of 128 frames, one after the other into out (8 bytes each),
// in the widest vectors the processor has.
void GroupRecords(const uint8_t* frames, size_t count, uint8_t* out);

// A way of taking the records of whole groups of 128 frames, as GroupRecords does, named by the
// instructions it uses.
struct CGroupRecordsWay {
  const char* name;
  void (*records)(const uint8_t* frames, size_t count, uint8_t* out);
};
// Every way this processor runs, the one GroupRecords uses first (for tests and benchmarks).
std::vector<CGroupRecordsWay> GroupRecordsWays();

}  // namespace trelvox
