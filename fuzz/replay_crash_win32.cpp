// A crash under Wine would start its debugger, which waits until the time limit: the replay
// says which input was running and ends at once instead.
#include "support/system_win32.h"

#include <cstdio>

namespace trelvox::fuzz {
const char* ReplayCurrentInput();
}

namespace {

void TellInput(std::FILE* out) { std::fprintf(out, "on %s", trelvox::fuzz::ReplayCurrentInput()); }

const bool kCrashReported = trelvox::ReportCrashes("replay: ", TellInput);

}  // namespace
