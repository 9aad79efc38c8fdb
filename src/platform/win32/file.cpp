// Files over Windows file handles: UTF-8 paths widened for CreateFileW, every failure a
// CFileException with the system's message. Files the control creates are new files only
// (CREATE_NEW), shared with nobody while open.
#include "platform/win32/win32.h"

#include "platform/file.h"

namespace trelvox {

namespace {

HANDLE Handle(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }

// Seconds from 1601-01-01 (the file times' origin) to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600LL;

// The "\\?\" that starts a path taken as it stands (a long path) is no wildcard.
bool HasWildcard(const std::string& path) {
  const size_t from = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
  return path.find_first_of("*?", from) != std::string::npos;
}

time_t UnixSeconds(const FILETIME& ft) {
  const uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return time_t(int64_t(t / 10000000ULL) - kUnixEpochSeconds);
}

}  // namespace

CFile::~CFile() {
  if (m_fd >= 0) CloseHandle(Handle(m_fd));
}

void CFile::Fail(const char* what, int error) const {
  throw CFileException(m_strPath, std::string(what) + ": " + win32::SystemMessage(DWORD(error)), error);
}

void CFile::Open(const std::string& path, UINT flags) {
  Close();
  m_strPath = path;
  m_bNoFollow = (flags & modeNoFollow) != 0;
  DWORD access = GENERIC_READ;
  if (flags & modeReadWrite)
    access = GENERIC_READ | GENERIC_WRITE;
  else if (flags & modeWrite)
    access = GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD disposition = OPEN_EXISTING;
  if (flags & modeCreateExclusive) {
    disposition = CREATE_NEW;
    share = 0;
  } else if (flags & modeCreate) {
    disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  }
  DWORD attributes = 0x80;  // FILE_ATTRIBUTE_NORMAL
  if (m_bNoFollow || (flags & modeCreateExclusive)) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  if (HasWildcard(path)) Fail("cannot open", ERROR_INVALID_NAME);
  // The system would read the name only up to a NUL, and open another file than the one named.
  if (path.find('\0') != std::string::npos)
    throw CFileException(m_strPath, "cannot open: the name holds a NUL character", int(ERROR_INVALID_NAME));
  HANDLE h =
      CreateFileW(win32::Widen(path).c_str(), access, share, nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    DWORD a = GetFileAttributesW(win32::Widen(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
      throw CFileException(m_strPath, "cannot open: it is a directory", int(ERROR_DIRECTORY));
    Fail("cannot open", int(e));
  }
  // A device (the console, a serial port) or a pipe is read from what another side sends:
  // a read could wait for ever. Only files on a disk are files here.
  const DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    CloseHandle(h);
    throw CFileException(m_strPath,
                         type == FILE_TYPE_PIPE ? "cannot open: it is a pipe, not a file"
                                                : "cannot open: it is a device, not a file",
                         int(ERROR_BAD_FILE_TYPE));
  }
  // (The basic information has the attributes: GetFileInformationByHandle would ask for the
  // volume's serial number too, which takes Wine a round trip to its mount manager.)
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CloseHandle(h);
      throw CFileException(m_strPath, "cannot open: it is a directory", int(ERROR_DIRECTORY));
    }
    if (m_bNoFollow && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      throw CFileException(m_strPath, "cannot open: the path is a link, which is not followed",
                           ERROR_CANT_ACCESS_FILE, true);
    }
  }
  m_fd = reinterpret_cast<intptr_t>(h);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0) Fail("cannot read", ERROR_INVALID_HANDLE);
  char* p = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(Handle(m_fd), p + done, count - done, &n, nullptr)) {
      DWORD e = GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
      Fail("cannot read", int(e));
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) Fail("cannot write", ERROR_INVALID_HANDLE);
  const char* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(Handle(m_fd), p + done, count - done, &n, nullptr))
      Fail("cannot write", int(GetLastError()));
    if (n == 0) Fail("cannot write", ERROR_WRITE_FAULT);
    done += n;
  }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  if (m_fd < 0) Fail("cannot seek", ERROR_INVALID_HANDLE);
  DWORD method = from == begin ? FILE_BEGIN : from == current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(Handle(m_fd), distance, &position, method)) Fail("cannot seek", int(GetLastError()));
  return uint64_t(position.QuadPart);
}

uint64_t CFile::GetLength() const {
  if (m_fd < 0) Fail("cannot get the length", ERROR_INVALID_HANDLE);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(m_fd), &size)) Fail("cannot get the length", int(GetLastError()));
  return uint64_t(size.QuadPart);
}

// Nothing on Windows: what it saves was measured on Linux (ext4) only.
void CFile::Reserve(uint64_t) noexcept {}

void CFile::Close() {
  if (m_fd >= 0) {
    HANDLE h = Handle(m_fd);
    m_fd = -1;
    if (!CloseHandle(h)) Fail("cannot close", int(GetLastError()));
  }
}

namespace {

// What the file open as h is: its identity, last-write time and length; FALSE when the system
// cannot tell them. A directory is described too, and said to be one.
bool Describe(HANDLE h, CFileIdentity& identity, time_t& lastWrite, uint64_t& length, bool& directory) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandle(h, &info) ||
      !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.changeTime = basic.ChangeTime.QuadPart;
  lastWrite = UnixSeconds(info.ftLastWriteTime);
  length = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

}  // namespace

BOOL CFile::GetIdentity(CFileIdentity& identity, CTime& lastWrite) const {
  time_t t = 0;
  uint64_t length = 0;
  bool directory = false;
  CFileIdentity id;
  if (m_fd < 0 || !Describe(Handle(m_fd), id, t, length, directory)) return FALSE;
  identity = id;
  lastWrite = CTime(t);
  return TRUE;
}

BOOL CFileFind::FindFile(const std::string& path) {
  m_bFound = m_bIdentity = false;
  // A pattern would match other files: this looks up one file by its name.
  if (path.empty() || HasWildcard(path) || path.find('\0') != std::string::npos) return FALSE;
  const std::wstring wide = win32::Widen(path);
  // Asked of the file itself, through a handle that reads nothing (so that it is had whoever
  // else holds the file open, whatever they share), the file a link leads to, as on POSIX.
  HANDLE f = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    bool directory = false;
    const bool described = Describe(f, m_identity, m_mtime, m_nLength, directory);
    ::CloseHandle(f);
    if (described && directory) return FALSE;
    if (described) {
      m_bFound = m_bIdentity = true;
      return TRUE;
    }
  }
  // A file the system will not open even for its attributes is still found in its directory,
  // without an identity.
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(wide.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FALSE;
  m_bFound = true;
  m_mtime = UnixSeconds(data.ftLastWriteTime);
  m_nLength = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return TRUE;
}

}  // namespace trelvox
