// The tests' file-system helpers over the Windows API.
#include "support/support.h"

#define WIN32_LEAN_AND_MEAN
#include "support/system_win32.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <atomic>
#include <cstdlib>
#include <new>

namespace trelvox {

bool MakeLink(const std::string& target, const std::string& link) {
  // Wine's CreateSymbolicLinkW answers success and makes nothing: a link is one only when it
  // is there afterwards.
  if (!::CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return false;
  DWORD a = ::GetFileAttributesW(Wide(link).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool SetLastWriteTime(const std::string& path, time_t t) {
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const uint64_t v = (uint64_t(t) + 11644473600ULL) * 10000000ULL;
  FILETIME ft{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)};
  const bool ok = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
  ::CloseHandle(h);
  return ok;
}

namespace {

// A crash names the test that was running.
void TellTest(std::FILE* out) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(out, "in %s.%s", test ? test->test_suite_name() : "(no test)", test ? test->name() : "");
}

const bool kCrashReported = ReportCrashes("", TellTest);

}  // namespace

bool MakeFifo(const std::string&) { return false; }

std::string NullDevicePath() { return "NUL"; }

int OpenDescriptors() {
  DWORD handles = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
  return int(handles) + int(::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS));
}

namespace {
std::atomic<size_t> g_heapInUse{0};
// Each block carries its size in front of it.
constexpr size_t kHeader = 16;
void* Allocate(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  g_heapInUse += n;
  return static_cast<char*>(p) + kHeader;
}
void Free(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_heapInUse -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}
}  // namespace

size_t HeapInUse() { return g_heapInUse.load(); }

bool IsOwnerOnly(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace trelvox

// The test programs' operator new and delete count what they hand out (HeapInUse).
void* operator new(size_t n) { return trelvox::Allocate(n); }
void* operator new[](size_t n) { return trelvox::Allocate(n); }
void operator delete(void* p) noexcept { trelvox::Free(p); }
void operator delete[](void* p) noexcept { trelvox::Free(p); }
void operator delete(void* p, size_t) noexcept { trelvox::Free(p); }
void operator delete[](void* p, size_t) noexcept { trelvox::Free(p); }
