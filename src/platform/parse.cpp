#include "platform/parse.h"

#include <cerrno>
#include <cstdlib>

namespace trelvox {

bool ParseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
  if (text.empty()) return false;
  const char* b = text.c_str();
  char* e = nullptr;
  errno = 0;
  const long long v = std::strtoll(b, &e, 0);
  if (e == b || *e || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace trelvox
