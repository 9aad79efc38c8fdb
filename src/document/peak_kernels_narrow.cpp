// Where the build has no wider record kernels (see CMakeLists.txt), the 16-byte vectors are the
// only way.
#include "document/peak_group_records.h"

namespace trelvox::peak_kernels {

const char* const kNarrowWayName = "vectors of 8";

void AddWideWays(const CProcessorVectors&, std::vector<CGroupRecordsWay>&) {}

}  // namespace trelvox::peak_kernels
