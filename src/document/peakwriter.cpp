#include "document/peakwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/dispatch.h"
#include "platform/system.h"

namespace trelvox {

namespace {

constexpr int32_t kBufferValues = int32_t(kPeakBufferBytes / 2);

// Lanes of the running extremes: frames are taken sixteen values (eight frames) at a time, left
// samples in the even lanes and right ones in the odd, in plain arrays the compiler turns into
// vector minimum and maximum instructions.
constexpr size_t kLanes = 16;

inline int16_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Widens ext (left min, left max, right min, right max) by count frames.
void Extremes(const uint8_t* frames, size_t count, int16_t ext[4]) {
  size_t i = 0;
  if (count >= kLanes / 2) {
    int16_t lo[kLanes], hi[kLanes];
    for (size_t k = 0; k < kLanes; ++k) lo[k] = hi[k] = Sample16(frames + 2 * k);
    for (i = kLanes / 2; i + kLanes / 2 <= count; i += kLanes / 2) {
      int16_t v[kLanes];
      for (size_t k = 0; k < kLanes; ++k) v[k] = Sample16(frames + 4 * i + 2 * k);
      for (size_t k = 0; k < kLanes; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
    for (size_t k = 0; k < kLanes; k += 2) {
      ext[0] = std::min(ext[0], lo[k]);
      ext[1] = std::max(ext[1], hi[k]);
      ext[2] = std::min(ext[2], lo[k + 1]);
      ext[3] = std::max(ext[3], hi[k + 1]);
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
  std::string dir = GetTempPath();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + name;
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
