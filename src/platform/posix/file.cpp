// Files over POSIX descriptors.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvox {

CFile::~CFile() {
  if (m_fd >= 0) ::close(int(m_fd));
}

void CFile::Fail(const char* what, int error) const {
  throw CFileException(m_strPath, std::string(what) + ": " + std::strerror(error), error,
                       m_bNoFollow && error == ELOOP);
}

void CFile::Open(const std::string& path, UINT flags) {
  Close();
  m_strPath = path;
  int oflags = O_CLOEXEC;
  if (flags & modeReadWrite)
    oflags |= O_RDWR;
  else if (flags & modeWrite)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  mode_t mode = 0666;
  if (flags & modeCreateExclusive) {
    oflags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    mode = 0600;
  } else if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  m_bNoFollow = (flags & modeNoFollow) != 0;
  if (m_bNoFollow) oflags |= O_NOFOLLOW;
  // A FIFO opened for reading would wait for a writer, for ever if none comes, and a read from
  // a FIFO, a socket or a terminal waits for what the other side sends, which may never come:
  // they are opened and read without waiting (with no writer a FIFO reads as empty; with one
  // that has sent nothing a read fails at once). Files on a disk are read as usual.
  const bool readOnly = !(flags & (modeWrite | modeReadWrite));
  if (readOnly) oflags |= O_NONBLOCK;
  // The system would read the name only up to a NUL, and open another file than the one named.
  if (path.find('\0') != std::string::npos)
    throw CFileException(m_strPath, "cannot open: the name holds a NUL character", EINVAL);
  int fd;
  do {
    fd = ::open(path.c_str(), oflags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail("cannot open", errno);
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail("cannot open", EISDIR);
  }
  if (readOnly && known && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0) Fail("cannot read", EBADF);
  char* p = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::read(int(m_fd), p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", errno);
    }
    if (n == 0) break;
    done += UINT(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) Fail("cannot write", EBADF);
  const char* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(int(m_fd), p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", errno);
    }
    done += UINT(n);
  }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  if (m_fd < 0) Fail("cannot seek", EBADF);
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(int(m_fd), off_t(offset), whence);
  if (r < 0) Fail("cannot seek", errno);
  return uint64_t(r);
}

uint64_t CFile::GetLength() const {
  if (m_fd < 0) Fail("cannot get the length", EBADF);
  struct stat st;
  if (::fstat(int(m_fd), &st) != 0) Fail("cannot get the length", errno);
  return uint64_t(st.st_size);
}

void CFile::Reserve(uint64_t bytes) noexcept {
#ifdef __linux__
  if (m_fd >= 0 && bytes > 0) (void)::fallocate(int(m_fd), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes));
#else
  (void)bytes;
#endif
}

void CFile::Close() {
  if (m_fd >= 0) {
    int fd = int(m_fd);
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail("cannot close", errno);
  }
}

namespace {

CFileIdentity IdentityOf(const struct stat& st) {
  CFileIdentity id;
  id.volume = uint64_t(st.st_dev);
  id.index = uint64_t(st.st_ino);
  id.changeTime = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

}  // namespace

BOOL CFile::GetIdentity(CFileIdentity& identity, CTime& lastWrite) const {
  struct stat st;
  if (m_fd < 0 || ::fstat(int(m_fd), &st) != 0) return FALSE;
  identity = IdentityOf(st);
  lastWrite = CTime(st.st_mtime);
  return TRUE;
}

BOOL CFileFind::FindFile(const std::string& path) {
  m_bFound = m_bIdentity = false;
  struct stat st;
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 ||
      S_ISDIR(st.st_mode))
    return FALSE;
  m_bFound = true;
  m_mtime = st.st_mtime;
  m_nLength = uint64_t(st.st_size);
  m_identity = IdentityOf(st);
  m_bIdentity = true;
  return TRUE;
}

}  // namespace trelvox
