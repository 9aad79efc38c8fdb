// The registry file over POSIX: read whole, saved atomically (an owner-only temporary file
// created exclusively beside it, flushed and renamed over it), writers serialised by a lock on
// its directory; its default place under the user's configuration directory.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/registry.h"
#include "platform/system.h"

namespace trelvox {

namespace {

std::string Errno(int error) { return std::strerror(error); }

void MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw CRegistryError("cannot write the registry: " + dir + " is not a directory");
    return;
  }
  MakeDirs(DirName(dir));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw CRegistryError("cannot create the directory " + dir + ": " + Errno(errno));
}

// The file a save replaces: the path itself, or the file a link at the path points to.
std::string SaveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
      throw CRegistryError("cannot follow the link " + path + ": " + Errno(errno));
    return resolved;
  }
  return path;
}

}  // namespace

CRegistry CRegistry::Load(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return CRegistry();
    throw CRegistryError("cannot read the registry " + path + ": " + Errno(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw CRegistryError("cannot read the registry " + path + ": not a regular file");
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      throw CRegistryError("cannot read the registry " + path + ": " + Errno(e));
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  if (text.empty()) return CRegistry();
  return Parse(text, "the registry " + path);
}

void CRegistry::Save(const std::string& path, bool createDirs) const {
  if (path.empty()) throw CRegistryError("no registry file given");
  const std::string target = SaveTarget(path);
  const std::string dir = DirName(target);
  if (createDirs) MakeDirs(dir);

  std::string tmp = dir + "/." + BaseName(target) + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // O_EXCL, owner-only
  if (fd < 0) throw CRegistryError("cannot create a temporary file in " + dir + ": " + Errno(errno));
  auto fail = [&](const std::string& what, int error) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw CRegistryError(what + " " + tmp + ": " + Errno(error));
  };
  const std::string text = Serialize();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write", errno);
    done += size_t(n);
  }
  if (::fsync(fd) != 0) fail("cannot flush", errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw CRegistryError("cannot write " + tmp + ": " + Errno(e));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw CRegistryError("cannot replace the registry " + target + ": " + Errno(e));
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

CRegistryLock::CRegistryLock(const std::string& path) {
  const std::string dir = DirName(SaveTarget(path));
  m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(m_fd);
      m_fd = -1;
      throw CRegistryError("cannot lock the registry's directory " + dir + ": " + Errno(errno));
    }
  }
}

CRegistryLock::~CRegistryLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing lets the lock go
}

std::string RegistryPath(bool* isDefault) {
  if (isDefault) *isDefault = false;
  const char* set = std::getenv(kRegistryVariable);
  if (set && *set) return set;
  if (isDefault) *isDefault = true;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/trelvox/registry";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  if (home.empty()) throw CRegistryError("no registry location: set TRELVOX_REGISTRY or HOME");
  return home + "/.config/trelvox/registry";
}

const CSystemRegistry* SystemRegistry(CRegScope) { return nullptr; }

}  // namespace trelvox
