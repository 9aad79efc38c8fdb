// trelvox typelib: prints the module's type library as ODL source.
#include <cstdio>

#include "apps/trelvox/commands.h"
#include "module/typelib.h"

namespace trelvox {

int CmdTypelib(const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: trelvox typelib\n");
    return 2;
  }
  std::fputs(PrintOdl(TrelvoxTypeLib()).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace trelvox
