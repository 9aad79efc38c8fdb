// The peak file's layout: one 8-byte record for every group of 128 frames (a last, shorter group
// gets one too): the group's left minimum, left maximum, right minimum and right maximum, each
// signed 16-bit little-endian. No header, no trailer.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace trelvox {

constexpr int32_t kPeakGroupFrames = 128;  // frames per record
constexpr UINT kPeakRecordBytes = 8;       // left min, left max, right min, right max

// A signed 16-bit little-endian value as the wave file's samples and the peak records store it.
inline int16_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Frames of dataBytes of sample data, a final partial frame counted (it is completed with zero
// bytes).
inline int64_t FramesOfData(int64_t dataBytes) { return dataBytes > 0 ? (dataBytes + 3) / 4 : 0; }

// The records of the peak file built from dataBytes of sample data, and its length.
inline int64_t PeakRecords(int64_t dataBytes) {
  return (FramesOfData(dataBytes) + kPeakGroupFrames - 1) / kPeakGroupFrames;
}
inline uint64_t PeakFileLength(int64_t dataBytes) {
  return uint64_t(PeakRecords(dataBytes)) * kPeakRecordBytes;
}

}  // namespace trelvox
