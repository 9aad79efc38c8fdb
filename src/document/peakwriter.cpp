#include "document/peakwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/dispatch.h"
#include "platform/system.h"

namespace trelvox {

namespace {
constexpr int32_t kBufferValues = int32_t(kPeakBufferBytes / 2);
}

uint64_t PeakFileLength(uint64_t dataBytes) {
  uint64_t frames = (dataBytes + 3) / 4;
  return frames / kPeakGroupFrames * 4;
}

int32_t ZoomCeilingForLength(uint64_t length) {
  // The factors are powers of two, so the products are exact: (length / 2048) x 128.
  int64_t c = int64_t(std::trunc(double(length) * 0.25 * 0.25 * 0.0078125)) * 128;
  if (c <= 128) return 128;
  int32_t z = 128;
  // A peak file of the longest sample data (2 GB) needs 2^21; the bound keeps z from overflowing
  // for any other file handed in.
  while (z <= c && z < (int32_t(1) << 30)) z *= 2;
  return z;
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
}

void CPeakFileWriter::PutFrame(int16_t left, int16_t right) {
  m_current[0] = uint8_t(uint16_t(left));
  m_current[1] = uint8_t(uint16_t(left) >> 8);
  m_current[2] = uint8_t(uint16_t(right));
  m_current[3] = uint8_t(uint16_t(right) >> 8);
}

inline void CPeakFileWriter::AppendRecord(const uint8_t* frame) {
  std::memcpy(m_pBuffer.get() + 2 * size_t(m_nBufferedValues), frame, 4);
  m_nBufferedValues += 2;
  if (m_nBufferedValues == kBufferValues) WriteBuffer();
}

void CPeakFileWriter::WriteBuffer() {
  // Every record: 2 bytes per buffered value.
  m_file.Write(m_pBuffer.get(), UINT(2 * m_nBufferedValues));
  m_nBufferedValues = 0;
}

void CPeakFileWriter::Step() {
  if (++m_nFramesInGroup < m_nGroupSize) return;
  m_nFramesInGroup = 0;
  AppendRecord(m_current);
}

void CPeakFileWriter::PutFrames(const uint8_t* frames, size_t count) {
  if (count == 0) return;
  const size_t group = size_t(m_nGroupSize);
  // The frame that completes the group begun before this run, then every group-th frame.
  for (size_t i = group - 1 - size_t(m_nFramesInGroup); i < count; i += group)
    AppendRecord(frames + 4 * i);
  m_nFramesInGroup = int32_t((size_t(m_nFramesInGroup) + count) % group);
  std::memcpy(m_current, frames + 4 * (count - 1), 4);
}

void CPeakFileWriter::Finish() {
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
