// The peak file: one 8-byte record for every group of 128 frames (a last, shorter group gets one
// too): the group's left minimum, left maximum, right minimum and right maximum, each signed
// 16-bit little-endian. No header, no trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace trelvox {

constexpr int32_t kPeakGroupFrames = 128;     // frames per record
constexpr UINT kPeakRecordBytes = 8;          // left min, left max, right min, right max
constexpr UINT kPeakBuildBlockBytes = 512000; // the build reads the wave file in blocks of this size
constexpr UINT kPeakBufferBytes = 256000;     // the peak file is written in buffers of this size

// Frames of dataBytes of sample data, a final partial frame counted (it is completed with zero
// bytes).
inline int64_t FramesOfData(int64_t dataBytes) { return dataBytes > 0 ? (dataBytes + 3) / 4 : 0; }

// The records of the peak file built from dataBytes of sample data, and its length.
inline int64_t PeakRecords(int64_t dataBytes) {
  return (FramesOfData(dataBytes) + kPeakGroupFrames - 1) / kPeakGroupFrames;
}
inline uint64_t PeakFileLength(int64_t dataBytes) { return uint64_t(PeakRecords(dataBytes)) * kPeakRecordBytes; }

// The zoom ceiling for a length L: the smallest of 128, 256, 512, ... above (L / 2048) x 128,
// and 128 when that is 128 or less.
int32_t ZoomCeilingForLength(uint64_t length);
// The zoom ceiling of dataBytes of sample data: L is four bytes for every complete group of
// frames (a last, shorter group does not count), so that a file keeps the ceiling it had when
// its peak file held one four-byte frame per complete group.
int32_t ZoomCeilingForData(int64_t dataBytes);

// A way the writer takes the records of whole groups of 128 frames: count groups from frames,
// count records into out (8 bytes each), named by the instructions it uses.
struct CGroupRecordsWay {
  const char* name;
  void (*records)(const uint8_t* frames, size_t count, uint8_t* out);
};
// Every way this processor runs, the one the writer uses first (for tests and benchmarks).
std::vector<CGroupRecordsWay> GroupRecordsWays();

// A new peak file name: the temporary directory, one "/", 32 upper-case hexadecimal digits made
// from a fresh GUID, ".wpk".
std::string NewPeakFilePath();

// Writes the records of one peak file, 32,000 records to a write.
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
  // Counts the current frame into its group; the frame that completes a group makes its record.
  void Step();
  // Counts count consecutive 4-byte frames as PutFrame and Step would for each.
  void PutFrames(const uint8_t* frames, size_t count);
  // Makes the record of a group left incomplete, then writes every record still in the buffer.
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
  void Take(int16_t left, int16_t right);
  void AppendRecord();
  void WriteBuffer();

  std::unique_ptr<uint8_t[]> m_pBuffer;
  int32_t m_nGroupSize = kPeakGroupFrames;
  int32_t m_nFramesInGroup = 0;
  int16_t m_current[2] = {};  // the frame handed in last
  int16_t m_group[4] = {};    // the group's extremes so far: left min, left max, right min, right max
  int32_t m_nBufferedValues = 0;  // 16-bit values in the buffer, four per record
  CFile m_file;
  int32_t m_bOpen = 0;
  std::string m_strPath;  // the file this writer created; empty until then
};

}  // namespace trelvox
