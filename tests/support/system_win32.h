// What the Windows test programs (and the fuzz replays built for Windows) share of the system:
// text in UTF-16 as the system converts it, and a crash report that ends the program at once.
// (It brings in the system's headers: include it after any of the platform's, whose
// declarations share names with the system's macros.)
#pragma once

#include <windows.h>

#include <cstdio>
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
