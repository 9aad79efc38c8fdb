#include "hosts/common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "hosts/common/removed_on_signal.h"
#include "platform/system.h"

namespace trelvox {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(path + ": cannot " + what + ": " + std::strerror(error ? error : EIO));
}

// The mode a plain create gives: 0666 under the umask.
mode_t CreateMode() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// The name the symbolic links from path end at (a file that may not exist yet).
std::string FollowLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf) Fail(path, "follow its link", n < 0 ? errno : ENAMETOOLONG);
    const std::string to(buf, size_t(n));
    p = to[0] == '/' ? to : DirName(p) + "/" + to;
  }
  Fail(path, "follow its link", ELOOP);
}

struct CTarget {
  enum { New, Regular, Device, Stream } kind = New;
  std::string file;  // New, Regular: the file replaced, in whose folder the temporary one is made
  mode_t mode = 0;
  int stream = -1;
};

CTarget Examine(const std::string& path, const COutputOptions& options) {
  if (path.empty()) throw std::runtime_error("no output file named");
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const int statError = errno;
  if (exists) {
    for (const std::string& input : options.inputs) {
      struct stat in {};
      if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
        throw std::runtime_error(path + ": is the input " + input + ": not written");
    }
  }
  struct stat ls {};
  const bool named = ::lstat(path.c_str(), &ls) == 0;
  if (!options.replace && named) throw std::runtime_error(path + ": exists (--force replaces it)");
  CTarget t;
  if (exists) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat ss {};
      if (::fstat(fd, &ss) == 0 && ss.st_dev == st.st_dev && ss.st_ino == st.st_ino) {
        t.kind = CTarget::Stream;
        t.stream = fd;
        return t;
      }
    }
    if (S_ISDIR(st.st_mode)) Fail(path, "write", EISDIR);
    if (!S_ISREG(st.st_mode)) {
      t.kind = CTarget::Device;
      return t;
    }
    t.kind = CTarget::Regular;
    t.file = FollowLinks(path);
    t.mode = st.st_mode & 07777;
    return t;
  }
  if (statError != ENOENT) Fail(path, "create", statError);
  t.kind = CTarget::New;
  t.file = named ? FollowLinks(path) : path;  // a link to a file not yet made
  t.mode = CreateMode();
  return t;
}

}  // namespace

struct COutputFile::CState {
  int fd = -1;
  bool ownFd = true;
  bool direct = false;
  bool replace = true;
  std::string target;  // what the temporary file is renamed to
  std::string temp;    // empty when written directly, and once renamed
  std::unique_ptr<CRemovedOnSignal> guard;
};

COutputFile::COutputFile(const std::string& path, const COutputOptions& options)
    : m_path(path), m_state(std::make_unique<CState>()) {
  const CTarget t = Examine(path, options);
  CState& s = *m_state;
  s.replace = options.replace;
  if (t.kind == CTarget::Stream) {
    s.fd = t.stream;
    s.ownFd = false;
    s.direct = true;
    return;
  }
  if (t.kind == CTarget::Device) {
    s.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (s.fd < 0) Fail(path, "open", errno);
    s.direct = true;
    return;
  }
  // Beside the file it replaces: a rename does not cross file systems. A long name is cut so
  // that the temporary one still fits the folder's limit.
  std::string base = BaseName(t.file);
  if (base.size() > 200) base.resize(200);
  std::string temp = DirName(t.file) + "/." + base + ".XXXXXX";
  s.fd = CRemovedOnSignal::CreateUnique(&temp, 0, &s.guard);
  if (s.fd < 0) Fail(path, "create", errno);
  s.temp = temp;
  s.target = t.file;
  ::fchmod(s.fd, t.mode);  // created owner-only; where it cannot be changed it stays so
}

COutputFile::~COutputFile() {
  CState& s = *m_state;
  if (s.fd >= 0 && s.ownFd) ::close(s.fd);
  if (!s.temp.empty()) ::unlink(s.temp.c_str());
  s.guard.reset();
}

void COutputFile::Check(const std::string& path, const COutputOptions& options) { Examine(path, options); }

int COutputFile::Descriptor() const { return m_state->fd; }

void COutputFile::Write(const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(m_state->fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(m_path, "write", n < 0 ? errno : EIO);
    p += n;
    bytes -= size_t(n);
  }
}

void COutputFile::Commit() {
  CState& s = *m_state;
  if (s.fd < 0) throw std::logic_error(m_path + ": committed twice");
  if (s.direct) {
    const int fd = s.fd;
    s.fd = -1;
    if (s.ownFd && ::close(fd) != 0) Fail(m_path, "write", errno);
    return;
  }
  const int fd = s.fd;
  s.fd = -1;
  const bool flushed = ::fsync(fd) == 0;
  const int flushError = errno;
  if (::close(fd) != 0 || !flushed) Fail(m_path, "write", flushed ? errno : flushError);
  // Without --force a file made at the target meanwhile is not replaced either.
  int renamed =
      ::renameat2(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.target.c_str(), s.replace ? 0 : RENAME_NOREPLACE);
  if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {  // a file system without renameat2
    if (s.replace) {
      renamed = ::rename(s.temp.c_str(), s.target.c_str());
    } else if ((renamed = ::link(s.temp.c_str(), s.target.c_str())) == 0) {
      ::unlink(s.temp.c_str());
    }
  }
  if (renamed != 0) {
    if (errno == EEXIST) throw std::runtime_error(m_path + ": exists (--force replaces it)");
    Fail(m_path, "replace", errno);
  }
  s.temp.clear();
  s.guard.reset();
  // The rename itself reaches the disk with the folder (where the folder can be flushed).
  const int dir = ::open(DirName(s.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void WriteOutputFile(const std::string& path, const void* data, size_t bytes, const COutputOptions& options) {
  COutputFile out(path, options);
  out.Write(data, bytes);
  out.Commit();
}

}  // namespace trelvox
