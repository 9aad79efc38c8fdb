// Inside the record kernels: the vector types and the group loop every instruction set compiles
// its own copy of (peak_kernels.cpp for 16-byte vectors, peak_kernels_wide.cpp for the wider
// ones where the build has them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/peak_format.h"
#include "document/peak_kernels.h"
#include "platform/cpu.h"

namespace trelvox::peak_kernels {

// Eight 16-bit samples, four frames: left samples in the even lanes, right ones in the odd. The
// compiler keeps these in vector registers and takes their minimum and maximum lane by lane.
typedef int16_t CSamples8 __attribute__((vector_size(16)));

inline CSamples8 Min(CSamples8 a, CSamples8 b) { return a < b ? a : b; }
inline CSamples8 Max(CSamples8 a, CSamples8 b) { return a > b ? a : b; }

// The minima and maxima of sixteen samples (eight frames) each, halved to eight.
template <typename V16>
__attribute__((always_inline)) inline void HalveToEight(V16 lo16, V16 hi16, CSamples8* lo, CSamples8* hi) {
  *lo = Min(__builtin_shufflevector(lo16, lo16, 0, 1, 2, 3, 4, 5, 6, 7),
            __builtin_shufflevector(lo16, lo16, 8, 9, 10, 11, 12, 13, 14, 15));
  *hi = Max(__builtin_shufflevector(hi16, hi16, 0, 1, 2, 3, 4, 5, 6, 7),
            __builtin_shufflevector(hi16, hi16, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The records of count whole groups of 128 frames, one after the other into out: the same as
// VectorRecord for each, in vectors of V (16, 32 or 64 bytes: 4, 8 or 16 frames). Inlined into
// one function per instruction set, so that it is compiled for that set.
template <typename V>
__attribute__((always_inline)) inline void GroupRecordsOf(const uint8_t* frames, size_t count, uint8_t* out) {
  constexpr size_t kBytes = sizeof(V), kGroupBytes = 4 * size_t(kPeakGroupFrames);
  static_assert(kGroupBytes % (2 * kBytes) == 0);
  for (size_t g = 0; g < count; ++g, frames += kGroupBytes, out += 8) {
    // Two running pairs, so that the minimum and maximum of neighbouring vectors overlap.
    V lo0, lo1;
    std::memcpy(&lo0, frames, kBytes);
    std::memcpy(&lo1, frames + kBytes, kBytes);
    V hi0 = lo0, hi1 = lo1;
    for (size_t i = 2 * kBytes; i < kGroupBytes; i += 2 * kBytes) {
      V a, b;
      std::memcpy(&a, frames + i, kBytes);
      std::memcpy(&b, frames + i + kBytes, kBytes);
      lo0 = a < lo0 ? a : lo0;
      hi0 = a > hi0 ? a : hi0;
      lo1 = b < lo1 ? b : lo1;
      hi1 = b > hi1 ? b : hi1;
    }
    lo0 = lo1 < lo0 ? lo1 : lo0;
    hi0 = hi1 > hi0 ? hi1 : hi0;
    // Halve the vectors down to eight samples, four frames.
    CSamples8 lo, hi;
    if constexpr (kBytes == 64) {
      typedef int16_t V16 __attribute__((vector_size(32)));
      const V16 la = __builtin_shufflevector(lo0, lo0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const V16 lb =
          __builtin_shufflevector(lo0, lo0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
      const V16 ha = __builtin_shufflevector(hi0, hi0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const V16 hb =
          __builtin_shufflevector(hi0, hi0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
      HalveToEight(lb < la ? lb : la, hb > ha ? hb : ha, &lo, &hi);
    } else if constexpr (kBytes == 32) {
      HalveToEight(lo0, hi0, &lo, &hi);
    } else {
      lo = lo0;
      hi = hi0;
    }
    // The four frames into one. The maxima go complemented (~x = -1 - x turns the order round),
    // so that one vector of minima folds both.
    const CSamples8 flipped = ~hi;
    CSamples8 both = Min(__builtin_shufflevector(lo, flipped, 0, 1, 2, 3, 8, 9, 10, 11),
                         __builtin_shufflevector(lo, flipped, 4, 5, 6, 7, 12, 13, 14, 15));
    both = Min(both, __builtin_shufflevector(both, both, 2, 3, 0, 1, 6, 7, 4, 5));
    // Lanes 0 and 1: the left and right minimum; lanes 4 and 5: their maxima, complemented.
    const CSamples8 r = __builtin_shufflevector(both, ~both, 0, 12, 1, 13, 0, 12, 1, 13);
    std::memcpy(out, &r, 8);
  }
}

// The name of the way in 16-byte vectors.
extern const char* const kNarrowWayName;
// Appends the ways in wider vectors that this build has and the processor offers, widest first
// (peak_kernels_wide.cpp where the build compiles them, peak_kernels_narrow.cpp elsewhere).
void AddWideWays(const CProcessorVectors& vectors, std::vector<CGroupRecordsWay>& ways);

}  // namespace trelvox::peak_kernels
