#include "platform/system.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvox {

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_POINTER;
  uint8_t b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += size_t(n);
  }
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  guid->Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  guid->Data2 = uint16_t(b[4] << 8 | b[5]);
  guid->Data3 = uint16_t(b[6] << 8 | b[7]);
  std::memcpy(guid->Data4, b + 8, 8);
  return S_OK;
}

std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool GuidFromString(const std::string& text, GUID* guid) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  unsigned v[11];
  char tail;
  if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%c", &v[0], &v[1], &v[2],
                  &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &tail) != 11)
    return false;
  guid->Data1 = v[0];
  guid->Data2 = uint16_t(v[1]);
  guid->Data3 = uint16_t(v[2]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = uint8_t(v[3 + i]);
  return true;
}

std::string GetTempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  if (path.size() > 260) path.resize(260);
  return path;
}

BOOL SetFileAttributes(const std::string& path, DWORD attributes) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
  if (attributes & FILE_ATTRIBUTE_NORMAL) return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
  return TRUE;
}

BOOL DeleteFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  return ::unlink(path.c_str()) == 0;
}

namespace {
DebugListener& Listener() {
  static DebugListener listener;
  return listener;
}
}  // namespace

void OutputDebugString(const std::string& text) {
  if (auto& l = Listener()) l(text);
}

void SetDebugListener(DebugListener listener) { Listener() = std::move(listener); }

}  // namespace trelvox
