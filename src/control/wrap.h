// Sums of window coordinates and property values. Like the rest of the geometry they wrap as
// 32-bit two's complement does (computed on unsigned values, so the wrap is defined) when a
// host's values take them past the 32-bit range.
#pragma once

#include <cstdint>

namespace trelvox {

inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Add32(int32_t a, int32_t b, int32_t c) { return Add32(Add32(a, b), c); }

}  // namespace trelvox
