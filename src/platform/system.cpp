// The system services that are the same on every backend: GUID text and the debugger output
// channel's in-process listener.
#include "platform/system.h"

#include <cstdio>

namespace trelvox {

// Converts GUIDs to and from their 38-character braced text, and passes debug text first to an
// in-process listener, if one is set, and then to the system's channel. The listener lives in a
// function-local static, created on first use, so it is ready even during static initialisation.
std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return buf;
}

// The extra %c catches text after the closing brace: a match there makes the count 12 instead of
// 11. On failure *guid is left unchanged.
bool GuidFromString(const std::string& text, GUID* guid) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  unsigned v[11];
  char tail;
  if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%c", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &tail) != 11)
    return false;
  guid->Data1 = v[0];
  guid->Data2 = uint16_t(v[1]);
  guid->Data3 = uint16_t(v[2]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = uint8_t(v[3 + i]);
  return true;
}

namespace {
DebugListener& Listener() {
  static DebugListener listener;
  return listener;
}
}  // namespace

void OutputDebugString(const std::string& text) {
  if (auto& l = Listener()) l(text);
  detail::SystemDebugOutput(text);
}

void SetDebugListener(DebugListener listener) { Listener() = std::move(listener); }

}  // namespace trelvox
