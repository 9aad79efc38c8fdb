#include <fstream>
#include <iostream>
#include <stdexcept>

#include "apps/trelvox/commands.h"
#include "hosts/headless/host_script.h"

namespace trelvox {

int CmdHost(const Args& args) {
  std::string script;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!script.empty()) throw std::invalid_argument("usage: trelvox host [SCRIPT]");
    script = args[i];
  }
  if (script.empty() || script == "-") return RunHostScript(std::cin, std::cout);
  std::ifstream in(script);
  if (!in) throw std::runtime_error("cannot read " + script);
  return RunHostScript(in, std::cout);
}

}  // namespace trelvox
