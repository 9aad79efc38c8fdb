// trelvox typelib: prints the module's type library as ODL source.
#include <cstdio>

#include "apps/trelvox/commands.h"
#include "module/typelib.h"

namespace trelvox {

int CmdTypelib(const Args& args) {
  if (!args.empty()) throw CUsageError("no arguments are taken");
  std::fputs(PrintOdl(TrelvoxTypeLib()).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace trelvox
