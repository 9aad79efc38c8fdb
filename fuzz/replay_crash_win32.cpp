// A crash under Wine would start its debugger, which waits until the time limit: the replay
// says which input was running and ends at once instead.
#include <windows.h>

#include <cstdio>

namespace trelvox::fuzz {
const char* ReplayCurrentInput();
}

namespace {

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "replay: crash: exception 0x%08lX at %p on %s\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
               info->ExceptionRecord->ExceptionAddress, trelvox::fuzz::ReplayCurrentInput());
  std::fflush(stderr);
  ::ExitProcess(3);
}

const bool kCrashReported = [] {
  ::SetUnhandledExceptionFilter(ReportCrash);
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return true;
}();

}  // namespace
