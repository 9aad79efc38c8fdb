#include "document/peakwriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/dispatch.h"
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
  if (kLoadAsTheyLie && m_nFramesInGroup == 0 && group % 8 == 0) {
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

void CPeakFileWriter::PutBytes(const uint8_t* bytes, size_t count) {
  const size_t whole = count / 4, rest = count % 4;
  PutFrames(bytes, whole);
  if (rest > 0) {
    uint8_t last[4] = {};
    std::memcpy(last, bytes + 4 * whole, rest);
    PutFrames(last, 1);
  }
}

void CPeakFileWriter::ConsumeBytes(const uint8_t* bytes, size_t count, void* writer) {
  static_cast<CPeakFileWriter*>(writer)->PutBytes(bytes, count);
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
