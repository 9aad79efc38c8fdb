// What the Windows test programs (and the fuzz replays built for Windows) share of the system:
// text in UTF-16 as the system converts it, and a crash report that ends the program at once.
// (It brings in the system's headers: include it after any of the platform's, whose
// declarations share names with the system's macros.)
#pragma once

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace trelvox {

// UTF-8 to UTF-16 and back, as the system converts.
inline std::wstring Wide(const std::string& s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

inline std::string Narrow(const std::wstring& w) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Writes what the program was running, as the end of a crash report's line ("in Suite.Case",
// "on <input>").
using TellRunning = void (*)(std::FILE* out);

namespace crash_report {
inline const char* g_program = "";
inline TellRunning g_tellRunning = nullptr;

inline ::LONG WINAPI Report(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "%scrash: exception 0x%08lX at %p ", g_program,
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
               info->ExceptionRecord->ExceptionAddress);
  if (g_tellRunning) g_tellRunning(stderr);
  std::fputc('\n', stderr);
  // The words on the stack that point into a loaded module's code, as module+offset: the
  // callers, read back without a debugger (against the map of the module's symbols).
#ifdef _WIN64
  const auto* sp = reinterpret_cast<const ULONG_PTR*>(info->ContextRecord->Rsp);
#else
  const auto* sp = reinterpret_cast<const ULONG_PTR*>(info->ContextRecord->Esp);
#endif
  MEMORY_BASIC_INFORMATION stack{};
  int shown = 0;
  if (::VirtualQuery(sp, &stack, sizeof stack)) {
    const auto* end =
        reinterpret_cast<const ULONG_PTR*>(static_cast<const char*>(stack.BaseAddress) + stack.RegionSize);
    for (; sp < end && shown < 12; ++sp) {
      HMODULE module = nullptr;
      MEMORY_BASIC_INFORMATION code{};
      if (!::VirtualQuery(reinterpret_cast<const void*>(*sp), &code, sizeof code) ||
          !(code.Protect & (PAGE_EXECUTE_READ | PAGE_EXECUTE | PAGE_EXECUTE_READWRITE)) ||
          !::GetModuleHandleExW(
              GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
              reinterpret_cast<LPCWSTR>(*sp), &module))
        continue;
      wchar_t name[MAX_PATH] = L"?";
      ::GetModuleFileNameW(module, name, MAX_PATH);
      const wchar_t* base = std::wcsrchr(name, L'\\');
      std::fprintf(stderr, "  called from %ls+0x%lx\n", base ? base + 1 : name,
                   static_cast<unsigned long>(*sp - reinterpret_cast<ULONG_PTR>(module)));
      ++shown;
    }
  }
  std::fflush(stderr);
  ::ExitProcess(3);
}
}  // namespace crash_report

// A crash under Wine would start its debugger, which waits until the time limit: from here on
// the program reports a crash on the standard error as "<program>crash: exception 0x... at
// <address> <what was running>" and ends at once with exit code 3. (True, for a static's
// initialiser.)
inline bool ReportCrashes(const char* program, TellRunning tellRunning) {
  crash_report::g_program = program;
  crash_report::g_tellRunning = tellRunning;
  ::SetUnhandledExceptionFilter(crash_report::Report);
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return true;
}

}  // namespace trelvox
