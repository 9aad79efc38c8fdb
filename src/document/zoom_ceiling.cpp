#include "document/zoom_ceiling.h"

#include <cmath>

#include "document/peak_format.h"

namespace trelvox {

int32_t ZoomCeilingForLength(uint64_t length) {
  // The factors are powers of two, so the products are exact: (length / 2048) x 128.
  int64_t c = int64_t(std::trunc(double(length) * 0.25 * 0.25 * 0.0078125)) * 128;
  if (c <= 128) return 128;
  int32_t z = 128;
  // The longest sample data (2 GB) need 2^21; the bound keeps z from overflowing whatever the
  // caller hands in.
  while (z <= c && z < (int32_t(1) << 30)) z *= 2;
  return z;
}

int32_t ZoomCeilingForData(int64_t dataBytes) {
  return ZoomCeilingForLength(uint64_t(FramesOfData(dataBytes) / kPeakGroupFrames) * 4);
}

}  // namespace trelvox
