// trelvox typelib [--idl]: prints the module's type library as ODL source (--idl: the form widl
// compiles, kept as src/module/trelvox.idl).
#include <cstdio>

#include "apps/trelvox/commands.h"
#include "module/typelib.h"

namespace trelvox {

int CmdTypelib(const Args& args) {
  const bool idl = args.size() == 1 && args[0] == "--idl";
  if (!args.empty() && !idl) throw CUsageError("the only option is --idl");
  std::fputs(PrintOdl(TrelvoxTypeLib(), idl ? OdlDialect::Widl : OdlDialect::Midl).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace trelvox
