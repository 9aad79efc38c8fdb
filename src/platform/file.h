// Files: POSIX descriptors or Windows file handles. Paths are UTF-8. Every failure throws
// CFileException carrying the path and the system's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/types.h"

namespace trelvox {

class CFileException : public std::runtime_error {
 public:
  // error: the system's error code (errno, or GetLastError on Windows); refusedLink: the open
  // failed because modeNoFollow met a link.
  CFileException(std::string path, std::string reason, int error = 0, bool refusedLink = false);
  const std::string& Path() const { return m_strPath; }
  const std::string& Reason() const { return m_strReason; }
  int Error() const { return m_nError; }
  bool IsRefusedLink() const { return m_bRefusedLink; }

 private:
  std::string m_strPath;
  std::string m_strReason;
  int m_nError;
  bool m_bRefusedLink;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeBinary = 0x8000,
    // Our own: create a new file only (never through an existing file or link), owner-only.
    modeCreateExclusive = 0x10000,
    // Our own: never open through a symbolic link (the open fails, IsRefusedLink()).
    modeNoFollow = 0x20000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(const std::string& path, UINT flags) { Open(path, flags); }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  void Open(const std::string& path, UINT flags);  // throws
  // Reads up to count bytes; returns the number read (0 at the end). Short reads are
  // retried until count bytes or the end, so a result below count means the end.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  uint64_t Seek(int64_t offset, SeekPosition from);
  uint64_t GetLength() const;
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetFilePath() const { return m_strPath; }

 private:
  friend class CFileReader;
  [[noreturn]] void Fail(const char* what, int error) const;
  // A POSIX descriptor, or a Windows HANDLE; -1 while closed.
  intptr_t m_fd = -1;
  bool m_bNoFollow = false;
  std::string m_strPath;
};

// Reads a file's bytes in order, handing each piece to a consumer where it lies, without copying
// it where the system allows: on POSIX a regular file is mapped into memory a window at a time
// (kWindowBytes, so that memory stays the same whatever the file's length); a file that cannot be
// mapped (a pipe, a device), and every file on Windows, is read into a buffer of the reader's own.
//
// A mapped piece is read by the consumer while a guard stands ready for the fault such a read takes
// when the file has been cut short under it (by another process, say): that Read then throws
// CFileException with the file's path and "the file changed while it was being read". So that the
// guard can leave the consumer wherever the fault takes it, the consumer, and whatever it has
// called when it touches the piece, must hold no object with a destructor in their frames (plain
// values and pointers only). The consumer may throw; the exception leaves Read as it came. Either
// way the reader has moved past the piece.
class CFileReader {
 public:
  using Consumer = void (*)(const uint8_t* bytes, size_t count, void* context);
  static constexpr size_t kWindowBytes = size_t(16) << 20;

  // Reads file from its position on, as Read would, and leaves the position after the bytes
  // handed over; a Read asks for at most maxCount bytes. The file stays the caller's and must
  // outlive the reader.
  CFileReader(CFile& file, UINT maxCount);
  CFileReader(const CFileReader&) = delete;
  CFileReader& operator=(const CFileReader&) = delete;
  ~CFileReader();

  // Hands the next count bytes (at most maxCount), or those up to the end of the file, to
  // consume(bytes, n, context) as one piece, and returns n; at the end of the file it returns 0
  // without calling consume. The piece is valid during the call only. The end is where the file
  // ends at this call: a file cut short before it reads as ending there.
  UINT Read(UINT count, Consumer consume, void* context);
  // Whether the last Read handed a mapped piece.
  bool LastReadWasMapped() const { return m_bLastMapped; }

 private:
  UINT ReadIntoBuffer(UINT count, Consumer consume, void* context);
  void Unmap() noexcept;
  void SyncPosition() noexcept;

  CFile& m_file;
  UINT m_nMaxCount;
  bool m_bMapping = true;       // false once the file turned out not to map
  bool m_bHavePosition = false; // m_nPosition known (from the first mapped read on)
  bool m_bAhead = false;        // mapped reads have gone past the file's position
  bool m_bLastMapped = false;
  uint64_t m_nPosition = 0;     // the next byte to hand over
  std::unique_ptr<uint8_t[]> m_pBuffer;  // for the reads that copy, made when first needed
  void* m_pWindow = nullptr;             // the mapped window, if any
  uint64_t m_nWindowStart = 0;
  size_t m_nWindowLength = 0;
};

// Last-write times, in whole seconds.
class CTime {
 public:
  CTime() = default;
  explicit CTime(time_t t) : m_time(t) {}
  time_t GetTime() const { return m_time; }
  friend auto operator<=>(const CTime&, const CTime&) = default;

 private:
  time_t m_time = 0;
};

// Looks up one file by path.
class CFileFind {
 public:
  BOOL FindFile(const std::string& path);  // TRUE when a file (not a directory) is there
  BOOL FindNextFile();                     // the single match has no successor: FALSE
  BOOL GetLastWriteTime(CTime& time) const;
  uint64_t GetLength() const { return m_nLength; }
  void Close() { m_bFound = false; }

 private:
  bool m_bFound = false;
  time_t m_mtime = 0;
  uint64_t m_nLength = 0;
};

}  // namespace trelvox
