#include "document/peakwriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) && !defined(_WIN32)
#include <cpuid.h>
#endif

#include "framework/dispatch.h"
#include "platform/system.h"

namespace trelvox {

namespace {

constexpr int32_t kBufferValues = int32_t(kPeakBufferBytes / 2);

inline int16_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Eight 16-bit samples, four frames: left samples in the even lanes, right ones in the odd. The
// compiler keeps these in vector registers and takes their minimum and maximum lane by lane.
typedef int16_t CSamples8 __attribute__((vector_size(16)));

inline CSamples8 Min(CSamples8 a, CSamples8 b) { return a < b ? a : b; }
inline CSamples8 Max(CSamples8 a, CSamples8 b) { return a > b ? a : b; }

// Sample bytes are little-endian; on a little-endian machine they are loaded as they lie.
constexpr bool kLoadAsTheyLie = std::endian::native == std::endian::little;

// The record of count frames, count a multiple of 8 and at least 8: left min, left max, right
// min, right max, each as the file stores it.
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
      const V16 lb = __builtin_shufflevector(lo0, lo0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
      const V16 ha = __builtin_shufflevector(hi0, hi0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const V16 hb = __builtin_shufflevector(hi0, hi0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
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

void GroupRecordsSse2(const uint8_t* frames, size_t count, uint8_t* out) {
  GroupRecordsOf<CSamples8>(frames, count, out);
}

#if defined(__x86_64__) && !defined(_WIN32)
// Wider vectors where the processor has them. (Not on Windows: GCC there does not align the
// stack for the wide registers it may spill.)
typedef int16_t CSamples16 __attribute__((vector_size(32)));
typedef int16_t CSamples32 __attribute__((vector_size(64)));

__attribute__((target("avx2"))) void GroupRecordsAvx2(const uint8_t* frames, size_t count, uint8_t* out) {
  GroupRecordsOf<CSamples16>(frames, count, out);
}

__attribute__((target("avx512bw"))) void GroupRecordsAvx512(const uint8_t* frames, size_t count, uint8_t* out) {
  GroupRecordsOf<CSamples32>(frames, count, out);
}

// Asks the processor itself (three instructions: the compiler's own detection asks it of every
// feature it knows, and each question is slow in a virtual machine).
std::vector<CGroupRecordsWay> FindGroupRecordsWays() {
  std::vector<CGroupRecordsWay> ways;
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    // Which registers the system saves: bits 1 and 2 (SSE, AVX), 5 to 7 (AVX-512).
    unsigned saved, high;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    if ((saved & 0xE6) == 0xE6 && (b & bit_AVX512F) && (b & bit_AVX512BW))
      ways.push_back({"AVX-512", GroupRecordsAvx512});
    if ((saved & 0x06) == 0x06 && (b & bit_AVX2)) ways.push_back({"AVX2", GroupRecordsAvx2});
  }
  ways.push_back({"SSE2", GroupRecordsSse2});
  return ways;
}
#else
std::vector<CGroupRecordsWay> FindGroupRecordsWays() { return {{"vectors of 8", GroupRecordsSse2}}; }
#endif

// The records of count whole groups of 128 frames, in the widest vectors the processor has.
void GroupRecords(const uint8_t* frames, size_t count, uint8_t* out) {
  static const auto chosen = GroupRecordsWays().front().records;
  chosen(frames, count, out);
}

}  // namespace

std::vector<CGroupRecordsWay> GroupRecordsWays() {
  static const std::vector<CGroupRecordsWay> ways = FindGroupRecordsWays();
  return ways;
}

namespace {

// Widens ext (left min, left max, right min, right max) by count frames.
void Extremes(const uint8_t* frames, size_t count, int16_t ext[4]) {
  size_t i = 0;
  if constexpr (kLoadAsTheyLie) {
    if (count >= 8) {
      uint8_t record[8];
      i = count / 8 * 8;
      VectorRecord(frames, i, record);
      ext[0] = std::min(ext[0], Sample16(record));
      ext[1] = std::max(ext[1], Sample16(record + 2));
      ext[2] = std::min(ext[2], Sample16(record + 4));
      ext[3] = std::max(ext[3], Sample16(record + 6));
    }
  }
  for (; i < count; ++i) {
    const int16_t l = Sample16(frames + 4 * i), r = Sample16(frames + 4 * i + 2);
    ext[0] = std::min(ext[0], l);
    ext[1] = std::max(ext[1], l);
    ext[2] = std::min(ext[2], r);
    ext[3] = std::max(ext[3], r);
  }
}

void StartExtremes(int16_t ext[4]) {
  ext[0] = ext[2] = INT16_MAX;
  ext[1] = ext[3] = INT16_MIN;
}

}  // namespace

int32_t ZoomCeilingForLength(uint64_t length) {
  // The factors are powers of two, so the products are exact: (length / 2048) x 128.
  int64_t c = int64_t(std::trunc(double(length) * 0.25 * 0.25 * 0.0078125)) * 128;
  if (c <= 128) return 128;
  int32_t z = 128;
  // The longest sample data (2 GB) need 2^21; the bound keeps z from overflowing whatever the
  // caller hands in.
  while (z <= c && z < (int32_t(1) << 30)) z *= 2;
  return z;
}

int32_t ZoomCeilingForData(int64_t dataBytes) {
  return ZoomCeilingForLength(uint64_t(FramesOfData(dataBytes) / kPeakGroupFrames) * 4);
}

std::string NewPeakFilePath() {
  GUID g;
  if (FAILED(CoCreateGuid(&g)))
    throw COleDispatchException(E_FAIL, "cannot name a peak file: the system gives no random GUID");
  char name[48];
  std::snprintf(name, sizeof name, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X.wpk", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return JoinPath(GetTempPath(), name);
}

CPeakFileWriter::~CPeakFileWriter() = default;  // the file closes with m_file

void CPeakFileWriter::Create(int32_t groupSize, const std::string& path) {
  if (groupSize < 1) throw std::invalid_argument("peak group size must be at least 1");
  if (m_bOpen) Close();
  m_strPath.clear();
  m_nGroupSize = groupSize;
  m_pBuffer.reset(new uint8_t[kPeakBufferBytes]);
  m_file.Open(path, CFile::modeWrite | CFile::modeCreateExclusive | CFile::typeBinary);
  m_strPath = path;
  m_bOpen = 1;
  m_nBufferedValues = 0;
  m_nFramesInGroup = 0;
  StartExtremes(m_group);
}

void CPeakFileWriter::PutFrame(int16_t left, int16_t right) {
  m_current[0] = left;
  m_current[1] = right;
}

void CPeakFileWriter::AppendRecord() {
  uint8_t* out = m_pBuffer.get() + 2 * size_t(m_nBufferedValues);
  for (int k = 0; k < 4; ++k) {
    out[2 * k] = uint8_t(uint16_t(m_group[k]));
    out[2 * k + 1] = uint8_t(uint16_t(m_group[k]) >> 8);
  }
  m_nBufferedValues += 4;
  m_nFramesInGroup = 0;
  StartExtremes(m_group);
  if (m_nBufferedValues == kBufferValues) WriteBuffer();
}

void CPeakFileWriter::WriteBuffer() {
  // Every record: 2 bytes per buffered value.
  m_file.Write(m_pBuffer.get(), UINT(2 * m_nBufferedValues));
  m_nBufferedValues = 0;
}

void CPeakFileWriter::Step() {
  m_group[0] = std::min(m_group[0], m_current[0]);
  m_group[1] = std::max(m_group[1], m_current[0]);
  m_group[2] = std::min(m_group[2], m_current[1]);
  m_group[3] = std::max(m_group[3], m_current[1]);
  if (++m_nFramesInGroup == m_nGroupSize) AppendRecord();
}

void CPeakFileWriter::PutFrames(const uint8_t* frames, size_t count) {
  if (count == 0) return;
  const size_t group = size_t(m_nGroupSize);
  // Whole groups straight into the buffer, while no group is under way.
  if (kLoadAsTheyLie && m_nFramesInGroup == 0 && group == size_t(kPeakGroupFrames)) {
    while (count >= group) {
      const size_t room = size_t(kBufferValues - m_nBufferedValues) / 4;
      const size_t n = std::min(count / group, room);
      GroupRecords(frames, n, m_pBuffer.get() + 2 * size_t(m_nBufferedValues));
      m_nBufferedValues += int32_t(4 * n);
      frames += 4 * group * n;
      count -= group * n;
      if (m_nBufferedValues == kBufferValues) WriteBuffer();
    }
    if (count == 0) {
      m_current[0] = Sample16(frames - 4);
      m_current[1] = Sample16(frames - 2);
      return;
    }
  } else if (kLoadAsTheyLie && m_nFramesInGroup == 0 && group % 8 == 0) {
    for (; count >= group; frames += 4 * group, count -= group) {
      VectorRecord(frames, group, m_pBuffer.get() + 2 * size_t(m_nBufferedValues));
      m_nBufferedValues += 4;
      if (m_nBufferedValues == kBufferValues) WriteBuffer();
    }
    if (count == 0) {
      m_current[0] = Sample16(frames - 4);
      m_current[1] = Sample16(frames - 2);
      return;
    }
  }
  while (count > 0) {
    // The rest of the group under way, or a whole group at once.
    const size_t take = std::min(count, group - size_t(m_nFramesInGroup));
    Extremes(frames, take, m_group);
    m_nFramesInGroup += int32_t(take);
    frames += 4 * take;
    count -= take;
    if (size_t(m_nFramesInGroup) == group) AppendRecord();
  }
  m_current[0] = Sample16(frames - 4);
  m_current[1] = Sample16(frames - 2);
}

void CPeakFileWriter::Finish() {
  if (m_nFramesInGroup > 0) AppendRecord();
  if (m_nBufferedValues > 0) WriteBuffer();
}

void CPeakFileWriter::Close() {
  if (!m_bOpen) return;
  m_bOpen = 0;
  m_file.Close();
}

void CPeakFileWriter::Remove() noexcept {
  try {
    Close();
  } catch (...) {
    // The descriptor is released either way; the file goes below.
  }
  if (!m_strPath.empty()) DeleteFile(m_strPath);
  m_strPath.clear();
}

}  // namespace trelvox
