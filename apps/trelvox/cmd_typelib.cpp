#include <stdexcept>

#include "apps/trelvox/commands.h"

namespace trelvox {

int CmdTypelib(const Args&) { throw std::runtime_error("not implemented yet"); }

}  // namespace trelvox
