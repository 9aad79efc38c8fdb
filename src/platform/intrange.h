// The two ways results are kept within signed 32 bits.
//
// Wrap*: signed 32-bit arithmetic that wraps as two's complement does, computed on unsigned
// values so that the wrap is defined. The control's own arithmetic on window coordinates,
// zooms, frame positions and property values keeps to 32 bits this way when a host's values
// take it past the range.
//
// Saturate*: a value that must fit a coordinate or an extent and would not is taken to the
// nearest end of the range instead. Within the range each is the plain conversion.
#pragma once

#include <algorithm>
#include <cstdint>

namespace trelvox {

inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t WrapAdd32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapAdd32(int32_t a, int32_t b, int32_t c) { return WrapAdd32(WrapAdd32(a, b), c); }
inline int32_t WrapSub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

inline int32_t Saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The extent from `from` to `to`: 0 when `to` is not past `from`, at most INT32_MAX.
inline int32_t SaturateExtent32(int32_t from, int32_t to) {
  return int32_t(std::clamp<int64_t>(int64_t(to) - from, 0, INT32_MAX));
}
// Truncates toward zero; values past the range saturate and NaN gives 0, where the plain
// conversion is undefined.
inline int32_t SaturateTrunc32(double v) {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v != v) return 0;
  return int32_t(v);
}

}  // namespace trelvox
