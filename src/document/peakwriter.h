// The peak file: one 4-byte record (left, right: signed 16-bit little-endian) for every complete
// group of 128 frames, holding the group's last frame unchanged. No header, no trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

namespace trelvox {

constexpr int32_t kPeakGroupFrames = 128;     // frames per record
constexpr UINT kWaveBlockBytes = 512000;      // the wave file is read in blocks of this size
constexpr UINT kPeakBufferBytes = 256000;     // the peak file is written in buffers of this size

// The length of the peak file built from dataBytes of sample data (a final partial frame is
// completed, so it counts as a frame).
uint64_t PeakFileLength(uint64_t dataBytes);

// The zoom ceiling for a peak file of the given length: the smallest of 128, 256, 512, ... above
// (length / 2048) x 128, and 128 when that is 128 or less.
int32_t ZoomCeilingForLength(uint64_t peakFileLength);

// A new peak file name: the temporary directory, one "/", 32 upper-case hexadecimal digits made
// from a fresh GUID, ".wpk".
std::string NewPeakFilePath();

// Writes the records of one peak file, 64,000 records to a write.
class CPeakFileWriter {
 public:
  CPeakFileWriter() = default;
  CPeakFileWriter(const CPeakFileWriter&) = delete;
  CPeakFileWriter& operator=(const CPeakFileWriter&) = delete;
  virtual ~CPeakFileWriter();

  // Creates the file at path for writing: a new file only (never through an existing file or
  // link), readable and writable by its owner only. Starts with an empty buffer and group.
  void Create(int32_t groupSize, const std::string& path);
  // Sets the current frame.
  void PutFrame(int16_t left, int16_t right);
  // Counts the current frame into its group; the frame that completes a group becomes a record.
  void Step();
  // Counts count consecutive 4-byte frames as PutFrame and Step would for each, touching only
  // the frames that complete a group.
  void PutFrames(const uint8_t* frames, size_t count);
  // Writes every record still in the buffer.
  void Finish();
  // Closes the file; a failure to close throws like any other file error.
  void Close();
  // Closes the file and removes it, if this writer created it (for a build that failed).
  // Never throws.
  void Remove() noexcept;

  CFile& File() { return m_file; }
  const std::string& Path() const { return m_strPath; }
  int32_t BufferedValues() const { return m_nBufferedValues; }

 private:
  void AppendRecord(const uint8_t* frame);
  void WriteBuffer();

  std::unique_ptr<uint8_t[]> m_pBuffer;
  int32_t m_nGroupSize = kPeakGroupFrames;
  int32_t m_nFramesInGroup = 0;
  uint8_t m_current[4] = {};
  int32_t m_nBufferedValues = 0;  // 16-bit values in the buffer, two per record
  CFile m_file;
  int32_t m_bOpen = 0;
  std::string m_strPath;  // the file this writer created; empty until then
};

}  // namespace trelvox
