// The tests' file-system helpers over POSIX.
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include "support/support.h"

namespace trelvox {

bool MakeLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool SetLastWriteTime(const std::string& path, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

bool IsOwnerOnly(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

}  // namespace trelvox
