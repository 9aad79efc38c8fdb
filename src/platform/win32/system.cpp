// System services over the Windows API: text conversion and system messages for the backend,
// GUIDs, the temporary directory, paths, attributes, removal and the debugger channel.
#include "platform/win32/win32.h"

#include <vector>

#include "platform/file.h"
#include "platform/system.h"

namespace trelvox {

// Bridges the UTF-8 text used by callers and the UTF-16 the system takes: paths pass through Widen
// on the way in, and results through Narrow on the way out. Both converters measure first and
// convert second, and return early on empty input because the system calls reject a length of
// zero. JoinPath, BaseName and DirName work on the text alone without touching the disk. Failure
// is reported differently by each group: GetTempPath throws CFileException, the file calls return
// FALSE, and GetModulePathOf returns an empty string.
std::wstring win32::Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// The length counts UTF-16 units and the text needs no terminating zero. The result can be longer
// than the input: "é" is one unit but two bytes.
std::string win32::Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string win32::SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, hence LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are supplied for them.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) {
    // Trims the end so that the text fits inside a longer message: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ' ||
                     buffer[n - 1] == L'.'))
      --n;
    text = Narrow(buffer, n);
  }
  if (buffer) LocalFree(buffer);
  // Also reached when trimming left nothing. The code is padded to eight digits, so 5 would show
  // as 0x00000005.
  if (text.empty()) {
    char code[32];
    std::snprintf(code, sizeof code, "system error 0x%08lX", static_cast<unsigned long>(error));
    text = code;
  }
  return text;
}

std::string GetTempPath() {
  // The length asked for includes the final separator and the terminating zero.
  auto tooLong = [](const std::string& shown, size_t length) {
    return CFileException(shown, "TMP (or TEMP) names a temporary directory of " + std::to_string(length) +
                                     " characters, longer than the " + std::to_string(kMaxTempPathChars) +
                                     " allowed");
  };
  DWORD need = ::GetTempPathW(0, nullptr);
  if (need == 0) {
    DWORD e = GetLastError();
    if (e == ERROR_FILENAME_EXCED_RANGE) {
      // The system refuses it itself: say which variable, as for any other too long a path.
      wchar_t value[32768];
      DWORD n = GetEnvironmentVariableW(L"TMP", value, 32768);
      if (n == 0) n = GetEnvironmentVariableW(L"TEMP", value, 32768);
      // A result of 32768 or more is the size required, not the number of characters stored, so
      // nothing is taken from the array then.
      const std::string shown = win32::Narrow(value, n < 32768 ? n : 0);
      throw tooLong(shown.substr(0, 40) + "...", shown.size());
    }
    throw CFileException("temporary directory", "cannot get it: " + win32::SystemMessage(e), int(e));
  }
  std::vector<wchar_t> buffer(need + 1);
  // Unlike the size query, a successful call returns the length without the terminating zero,
  // which is just what Narrow expects.
  DWORD n = ::GetTempPathW(DWORD(buffer.size()), buffer.data());
  std::string path = win32::Narrow(buffer.data(), n);
  if (path.size() > kMaxTempPathChars) throw tooLong(path.substr(0, 40) + "...", path.size());
  return path;
}

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// The length of the path's root: "C:\", "\\server\share\", "\" or nothing.
size_t RootLength(const std::string& path) {
  // Examples: "C:\a" gives 3 and the drive-relative "C:a" gives 2. In "\\srv\share\x" the
  // separators after server and share are at 5 and 11, so the root is 12 long.
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string::npos) return path.size();
    size_t share = path.find_first_of("\\/", server + 1);
    return share == std::string::npos ? path.size() : share + 1;
  }
  if (!path.empty() && IsSeparator(path[0])) return 1;
  return 0;
}
}  // namespace

// Adds no second separator after a root such as "C:\". An empty directory would put the name at
// the root of the current drive; DirName never returns empty text, so its result can be passed
// straight in.
std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && IsSeparator(directory.back())) return directory + name;
  return directory + "\\" + name;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  size_t root = RootLength(path);
  // Keeps parts of the root from passing as a file name: "C:a" gives "a", and "\\srv\share" gives
  // nothing. A path ending in a separator also has an empty base name.
  if (slash == std::string::npos || slash + 1 < root) return path.substr(root);
  return path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  size_t root = RootLength(path);
  size_t slash = path.find_last_of("\\/");
  // A separator that belongs to the root is kept, so "C:\a" gives "C:\" and a root gives itself,
  // the condition MakeDirs stops on. A bare name gives ".".
  if (slash == std::string::npos || slash + 1 <= root) return root ? path.substr(0, root) : ".";
  return path.substr(0, slash);
}

// "\a" and "C:a" do not count, because they still depend on the current drive or directory.
bool IsAbsolutePath(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// Finds the module whose image contains the address. The result is empty if there is none, or if
// it is the program's own executable. The reference count is left unchanged, so there is no handle
// to free.
std::string GetModulePathOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) ||
      module == GetModuleHandleW(nullptr))
    return "";
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return "";
    // A result equal to the buffer size means the path was cut off; the buffer then doubles, from
    // 260 to 520 and so on, until the path fits.
    if (n < buffer.size()) return win32::Narrow(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

BOOL SetFileAttributes(const std::string& path, DWORD attributes) {
  std::wstring w = win32::Widen(path);
  DWORD now = GetFileAttributesW(w.c_str());
  // Missing files, directories and reparse points such as symbolic links are refused, and their
  // attributes stay as they are.
  if (now == INVALID_FILE_ATTRIBUTES || (now & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return FALSE;
  return ::SetFileAttributesW(w.c_str(), attributes) ? TRUE : FALSE;
}

BOOL DeleteFile(const std::string& path) { return ::DeleteFileW(win32::Widen(path).c_str()) ? TRUE : FALSE; }

// The system looks at TMP before TEMP, so setting this one through SetEnv decides what GetTempPath
// returns.
const char* TempPathVariable() { return "TMP"; }

void SetEnv(const std::string& name, const char* value) {
  // The runtime's copy (getenv) and the system's (GetTempPathW) both change.
  std::wstring w = win32::Widen(name);
  std::wstring v = value ? win32::Widen(value) : std::wstring();
  // The runtime treats an empty string as removal, so getenv finds nothing after either null or
  // "". The system's copy tells them apart: null deletes the variable, "" leaves it with an empty
  // value.
  _wputenv_s(w.c_str(), v.c_str());
  SetEnvironmentVariableW(w.c_str(), value ? v.c_str() : nullptr);
}

void detail::SystemDebugOutput(const std::string& text) { ::OutputDebugStringW(win32::Widen(text).c_str()); }

}  // namespace trelvox
