// The zoom ceiling: the most frames per column a loaded file may be drawn at.
#pragma once

#include <cstdint>

namespace trelvox {

// The zoom ceiling for a length L: the smallest of 128, 256, 512, ... above (L / 2048) x 128,
// and 128 when that is 128 or less.
int32_t ZoomCeilingForLength(uint64_t length);
// The zoom ceiling of dataBytes of sample data: L is four bytes for every complete group of
// frames (a last, shorter group does not count), so that a file keeps the ceiling it had when
// its peak file held one four-byte frame per complete group.
int32_t ZoomCeilingForData(int64_t dataBytes);

}  // namespace trelvox
