// Files: POSIX descriptors or Windows file handles. Paths are UTF-8. Every failure throws
// CFileException carrying the path and the system's message.
#pragma once

#include <cstdint>
#include <ctime>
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

class CTime;
struct CFileIdentity;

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
  // Sets aside room for the first bytes of the file without changing its length, so that the
  // writes that follow find it allocated (far less work for the system than growing the file
  // write by write). Only a hint: where the system cannot, or has no room, nothing changes and
  // the writes report any error as before.
  void Reserve(uint64_t bytes) noexcept;
  void Close();
  // The open file's identity and last-write time, as CFileFind tells them of a path, asked of
  // the file itself: they describe the very file this one reads or writes, whatever its path
  // names meanwhile. FALSE when the system cannot tell.
  BOOL GetIdentity(CFileIdentity& identity, CTime& lastWrite) const;
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetFilePath() const { return m_strPath; }

 private:
  [[noreturn]] void Fail(const char* what, int error) const;
  // A POSIX descriptor, or a Windows HANDLE; -1 while closed.
  intptr_t m_fd = -1;
  bool m_bNoFollow = false;
  std::string m_strPath;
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

// Which file a path named when it was looked up, and when that file last changed: its volume
// and its number on that volume (POSIX: the device and inode; Windows: the volume serial number
// and file index) and its change time (POSIX: the status-change time, st_ctim, in nanoseconds;
// Windows: the change time, in 100-nanosecond units). Any write to the file, and any change of
// its times, size or attributes, moves the change time (a last-write time set back does not set
// it back); a file put in another's place has another number. Two looks that give equal
// identities saw the same file, unchanged between them.
struct CFileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  int64_t changeTime = 0;
  friend bool operator==(const CFileIdentity&, const CFileIdentity&) = default;
};

// Looks up one file by path.
class CFileFind {
 public:
  BOOL FindFile(const std::string& path);  // TRUE when a file (not a directory) is there
  BOOL FindNextFile();                     // the single match has no successor: FALSE
  BOOL GetLastWriteTime(CTime& time) const;
  // The identity of the file found (the file a link leads to); FALSE when none was found or the
  // system cannot tell it.
  BOOL GetIdentity(CFileIdentity& identity) const;
  uint64_t GetLength() const { return m_nLength; }
  void Close() { m_bFound = false; }

 private:
  bool m_bFound = false;
  bool m_bIdentity = false;
  time_t m_mtime = 0;
  uint64_t m_nLength = 0;
  CFileIdentity m_identity;
};

}  // namespace trelvox
