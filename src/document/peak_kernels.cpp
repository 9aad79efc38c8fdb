#include "document/peak_kernels.h"

#include <cstring>

#include "document/peak_group_records.h"
#include "platform/cpu.h"

namespace trelvox {

using namespace peak_kernels;

void VectorRecord(const uint8_t* frames, size_t count, uint8_t record[8]) {
  // Four running pairs, sixteen frames a step, so that the steps overlap; they start from the
  // first eight frames (taking a frame twice changes no extreme). Named one by one, not as an
  // array, so that they stay in registers at any optimisation level.
  CSamples8 lo0, lo1;
  std::memcpy(&lo0, frames, 16);
  std::memcpy(&lo1, frames + 16, 16);
  CSamples8 lo2 = lo0, lo3 = lo1, hi0 = lo0, hi1 = lo1, hi2 = lo0, hi3 = lo1;
  const size_t bytes = 4 * count;
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    CSamples8 a, b, c, d;
    std::memcpy(&a, frames + i, 16);
    std::memcpy(&b, frames + i + 16, 16);
    std::memcpy(&c, frames + i + 32, 16);
    std::memcpy(&d, frames + i + 48, 16);
    lo0 = Min(lo0, a);
    hi0 = Max(hi0, a);
    lo1 = Min(lo1, b);
    hi1 = Max(hi1, b);
    lo2 = Min(lo2, c);
    hi2 = Max(hi2, c);
    lo3 = Min(lo3, d);
    hi3 = Max(hi3, d);
  }
  for (; i < bytes; i += 32) {
    CSamples8 a, b;
    std::memcpy(&a, frames + i, 16);
    std::memcpy(&b, frames + i + 16, 16);
    lo0 = Min(lo0, a);
    hi0 = Max(hi0, a);
    lo1 = Min(lo1, b);
    hi1 = Max(hi1, b);
  }
  CSamples8 lo = Min(Min(lo0, lo2), Min(lo1, lo3));
  CSamples8 hi = Max(Max(hi0, hi2), Max(hi1, hi3));
  // Fold the four frames of each vector into lanes 0 (left) and 1 (right).
  lo = Min(lo, __builtin_shufflevector(lo, lo, 4, 5, 6, 7, 0, 1, 2, 3));
  hi = Max(hi, __builtin_shufflevector(hi, hi, 4, 5, 6, 7, 0, 1, 2, 3));
  lo = Min(lo, __builtin_shufflevector(lo, lo, 2, 3, 0, 1, 6, 7, 4, 5));
  hi = Max(hi, __builtin_shufflevector(hi, hi, 2, 3, 0, 1, 6, 7, 4, 5));
  const CSamples8 r = __builtin_shufflevector(lo, hi, 0, 8, 1, 9, 0, 8, 1, 9);
  std::memcpy(record, &r, 8);
}

namespace {

void GroupRecordsNarrow(const uint8_t* frames, size_t count, uint8_t* out) {
  GroupRecordsOf<CSamples8>(frames, count, out);
}

std::vector<CGroupRecordsWay> FindGroupRecordsWays() {
  std::vector<CGroupRecordsWay> ways;
  AddWideWays(ProcessorVectors(), ways);
  ways.push_back({kNarrowWayName, GroupRecordsNarrow});
  return ways;
}

}  // namespace

std::vector<CGroupRecordsWay> GroupRecordsWays() {
  static const std::vector<CGroupRecordsWay> ways = FindGroupRecordsWays();
  return ways;
}

void GroupRecords(const uint8_t* frames, size_t count, uint8_t* out) {
  static const auto chosen = GroupRecordsWays().front().records;
  chosen(frames, count, out);
}

}  // namespace trelvox
