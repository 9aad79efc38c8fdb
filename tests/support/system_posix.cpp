// The tests' file-system helpers over POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace trelvox {

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

std::string NullDevicePath() { return "/dev/null"; }

// Descriptors open in this process (the one reading the list not counted).
int OpenDescriptors() {
  DIR* d = opendir("/proc/self/fd");
  // -1 marks a list that cannot be opened, not a count.
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  // The list includes the descriptor opendir() holds: with 0, 1 and 2 open it shows four entries,
  // and 3 is returned.
  return n - 1;
}

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  // Blocks the allocator maps directly are counted in hblkhd, apart from uordblks; without the
  // sum, large allocations would be missed.
  return m.uordblks + m.hblkhd;
#endif
}

bool MakeLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool SetLastWriteTime(const std::string& path, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

bool IsOwnerOnly(const std::string& path) {
  struct stat st;
  // The mask leaves only the permission bits, which must match exactly: 0640 and 0400 both fail,
  // as does a missing file.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

}  // namespace trelvox
