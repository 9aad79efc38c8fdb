// System services over POSIX: random GUIDs, TMPDIR, chmod and unlink.
#include "platform/system.h"
#include "platform/file.h"

#include <dlfcn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvox {

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_POINTER;
  uint8_t b[16];
  size_t got = 0;
  // getrandom may give fewer bytes than asked for or be interrupted by a signal; the loop goes on
  // until all 16 are there. On failure the caller's GUID is left untouched.
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += size_t(n);
  }
  // The high four bits of byte 6 become the version and the top two bits of byte 8 the variant:
  // 0xAB turns into 0x4B here, and 0xFF into 0xBF below.
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The bytes are put together most significant first, whatever the machine's byte order: 12 34 56
  // 78 gives Data1 0x12345678.
  guid->Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  guid->Data2 = uint16_t(b[4] << 8 | b[5]);
  guid->Data3 = uint16_t(b[6] << 8 | b[7]);
  std::memcpy(guid->Data4, b + 8, 8);
  return S_OK;
}

std::string GetTempPath() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string path = (dir && *dir) ? dir : "/tmp";
  if (path.size() > kMaxTempPathChars)
    throw CFileException(path.substr(0, 40) + "...", "TMPDIR names a temporary directory of " +
                                                         std::to_string(path.size()) +
                                                         " characters, longer than the " +
                                                         std::to_string(kMaxTempPathChars) + " allowed");
  return path;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

BOOL SetFileAttributes(const std::string& path, DWORD attributes) {
  struct stat st;
  // lstat does not follow links, so a link is refused here instead of chmod changing the file it
  // points to.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
  // Only the owner's write bit is added: mode 0444 becomes 0644. Without the NORMAL attribute the
  // mode stays as it is and the call succeeds.
  if (attributes & FILE_ATTRIBUTE_NORMAL) return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
  return TRUE;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result can always be opened as a directory name: "registry" gives ".", "/registry" gives "/"
// and "/etc/registry" gives "/etc".
std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Gives the resolved path of the shared library that holds the address, or an empty string when
// that is the main program or cannot be found out.
std::string GetModulePathOf(const void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return "";
  char module[PATH_MAX], program[PATH_MAX];
  if (!::realpath(info.dli_fname, module)) return "";
  // Both sides are resolved by realpath, since dladdr may name the program by a relative path or
  // through a link.
  if (::realpath("/proc/self/exe", program) && std::string(module) == program) return "";
  return module;
}

const char* TempPathVariable() { return "TMPDIR"; }

// Null removes the variable, whereas an empty string sets it to an empty value.
void SetEnv(const std::string& name, const char* value) {
  if (value)
    ::setenv(name.c_str(), value, 1);
  else
    ::unsetenv(name.c_str());
}

void detail::SystemDebugOutput(const std::string&) {}

BOOL DeleteFile(const std::string& path) {
  struct stat st;
  // A link is removed itself and its target left alone; directories are refused.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace trelvox
