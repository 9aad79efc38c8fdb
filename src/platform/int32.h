// Signed 32-bit arithmetic that wraps as two's complement does, computed on unsigned values so
// that the wrap is defined: the geometry's sums and products of window coordinates, zooms and
// property values keep to 32 bits when a host's values take them past the range.
#pragma once

#include <cstdint>

namespace trelvox {

inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Add32(int32_t a, int32_t b, int32_t c) { return Add32(Add32(a, b), c); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace trelvox
