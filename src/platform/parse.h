// Reading numbers from text, the one way every reader of text here does it.
#pragma once

#include <cstdint>
#include <string>

namespace trelvox {

// A whole integer in C notation (decimal, 0x hexadecimal, 0 octal; a sign allowed) that is all
// of the text and lies in [lo, hi]; false (and *out unchanged) for anything else.
bool ParseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t* out);

}  // namespace trelvox
