// The peak file's writer: takes frames one by one or in runs and writes their records (see
// peak_format.h for the layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "document/peak_format.h"
#include "platform/background.h"
#include "platform/file.h"

namespace trelvox {

constexpr UINT kPeakBuildBlockBytes = 512000;  // the build reads the wave file in blocks of this size
constexpr UINT kPeakBufferBytes = 256000;      // the peak file is written in buffers of this size

// The progress the build reports with read of dataBytes bytes of sample data read:
// trunc(read / T x 100), T being dataBytes as a single-precision float and the quotient and
// product computed in double, except that the whole data read is always 100 (a length that
// rounds up as a float would otherwise end at 99), and so is a build with no sample data.
int32_t PeakBuildProgress(int64_t read, int32_t dataBytes);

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
  // From now on each full buffer is written beside the caller while the caller fills the next
  // one (for a file of many buffers: the build reads on instead of waiting for each write). The
  // writes keep their order; the error of one that failed is thrown by the next full buffer's
  // hand-over or by Finish, and nothing is written after it. The file is not the caller's to
  // use until Finish or Remove.
  void WriteBehind();
  // Sets the current frame.
  void PutFrame(int16_t left, int16_t right);
  // Counts the current frame into its group; the frame that completes a group makes its record.
  void Step();
  // Counts count consecutive 4-byte frames as PutFrame and Step would for each.
  void PutFrames(const uint8_t* frames, size_t count);
  // Makes the record of a group left incomplete, then writes every record still in the buffer;
  // returns once every write is done.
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
  // Waits for the writes behind, and throws the error of one that failed.
  void StopWritingBehind();

  // What the writes behind the caller share with it (under the monitor).
  struct CBehind {
    CMonitor monitor;
    std::unique_ptr<uint8_t[]> buffer;  // the full buffer handed over; swapped with the caller's
    UINT bytes = 0;
    bool full = false;  // a buffer is handed over and not yet written
    bool stop = false;
    std::exception_ptr error;  // the write that failed
    CBackgroundTask task;
  };
  void WriteHandedOver();

  std::unique_ptr<uint8_t[]> m_pBuffer;
  std::unique_ptr<CBehind> m_pBehind;
  int32_t m_nGroupSize = kPeakGroupFrames;
  int32_t m_nFramesInGroup = 0;
  int16_t m_current[2] = {};      // the frame handed in last
  int16_t m_group[4] = {};        // the group's extremes so far: left min, left max, right min, right max
  int32_t m_nBufferedValues = 0;  // 16-bit values in the buffer, four per record
  CFile m_file;
  int32_t m_bOpen = 0;
  std::string m_strPath;  // the file this writer created; empty until then
};

}  // namespace trelvox
