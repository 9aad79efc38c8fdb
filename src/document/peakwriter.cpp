#include "document/peakwriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "document/peak_kernels.h"
#include "platform/system.h"

namespace trelvox {

namespace {

constexpr int32_t kBufferValues = int32_t(kPeakBufferBytes / 2);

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

int32_t PeakBuildProgress(int64_t read, int32_t dataBytes) {
  const float total = float(dataBytes);
  if (!(total > 0) || read >= dataBytes) return 100;
  return int32_t(std::trunc(double(read) / double(total) * 100.0));
}

CPeakFileWriter::~CPeakFileWriter() {
  // The file closes with m_file, once nothing writes behind.
  try {
    StopWritingBehind();
  } catch (...) {
    // A write that failed: nothing is finished after it.
  }
}

void CPeakFileWriter::Create(int32_t groupSize, const std::string& path) {
  if (groupSize < 1) throw std::invalid_argument("peak group size must be at least 1");
  Close();  // (after the writes behind, if any)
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

void CPeakFileWriter::WriteBehind() {
  if (m_pBehind || !m_bOpen) return;
  m_pBehind = std::make_unique<CBehind>();
  m_pBehind->buffer.reset(new uint8_t[kPeakBufferBytes]);
  try {
    m_pBehind->task.Start([this] { WriteHandedOver(); });
  } catch (const std::runtime_error&) {
    // Nothing can run beside us: the caller writes each buffer itself, as for a short file.
    m_pBehind.reset();
  }
}

void CPeakFileWriter::WriteHandedOver() {
  CBehind& b = *m_pBehind;
  CMonitor::CHeld held(b.monitor);
  for (;;) {
    while (!b.full && !b.stop) b.monitor.Wait();
    if (!b.full) return;
    if (!b.error) {
      std::exception_ptr error;
      b.monitor.Unlock();
      try {
        m_file.Write(b.buffer.get(), b.bytes);
      } catch (...) {
        error = std::current_exception();
      }
      b.monitor.Lock();
      b.error = error;
    }
    b.full = false;
    b.monitor.NotifyAll();
  }
}

void CPeakFileWriter::StopWritingBehind() {
  if (!m_pBehind) return;
  CBehind& b = *m_pBehind;
  {
    CMonitor::CHeld held(b.monitor);
    b.stop = true;
    b.monitor.NotifyAll();
  }
  b.task.Wait();
  const std::exception_ptr error = b.error;
  m_pBehind.reset();
  if (error) std::rethrow_exception(error);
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
  const UINT bytes = UINT(2 * m_nBufferedValues);
  if (m_pBehind) {
    // Handed over once the one before is written; its buffer is the one filled next.
    CBehind& b = *m_pBehind;
    std::exception_ptr error;
    {
      CMonitor::CHeld held(b.monitor);
      while (b.full) b.monitor.Wait();
      error = b.error;
      if (!error) {
        m_pBuffer.swap(b.buffer);
        b.bytes = bytes;
        b.full = true;
        b.monitor.NotifyAll();
      }
    }
    if (error) std::rethrow_exception(error);
  } else {
    m_file.Write(m_pBuffer.get(), bytes);
  }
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
  StopWritingBehind();
}

void CPeakFileWriter::Close() {
  StopWritingBehind();
  if (!m_bOpen) return;
  m_bOpen = 0;
  m_file.Close();
}

void CPeakFileWriter::Remove() noexcept {
  try {
    StopWritingBehind();
  } catch (...) {
    // The build failed already; the file goes below.
  }
  try {
    Close();
  } catch (...) {
    // The descriptor is released either way; the file goes below.
  }
  if (!m_strPath.empty()) DeleteFile(m_strPath);
  m_strPath.clear();
}

}  // namespace trelvox
