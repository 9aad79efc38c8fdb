#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "apps/trelvox/commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const trelvox::Args&);
  const char* usage;
};

const Command kCommands[] = {
    {"render", trelvox::CmdRender, "render WAV -o OUT.png [--size WxH] [--zoom Z] [--scroll S] [--drag X0:X1] [--set NAME=VALUE] [--props FILE]"},
    {"view", trelvox::CmdView, "view [WAV] [--size WxH] [--screenshot PNG] [--screenshot-at-exit PNG]"},
    {"info", trelvox::CmdInfo, "info WAV"},
    {"peaks", trelvox::CmdPeaks, "peaks WAV [-o FILE]"},
    {"gen", trelvox::CmdGen, "gen OUT.wav [--seconds S] [--tone HZ] [--noise LEVEL]"},
    {"host", trelvox::CmdHost, "host [--registry FILE] [SCRIPT]"},
    {"regsvr", trelvox::CmdRegsvr, "regsvr [-u] [--registry FILE] MODULE"},
    {"typelib", trelvox::CmdTypelib, "typelib"},
};

void Usage(FILE* out) {
  std::fprintf(out, "usage: trelvox COMMAND ...\n");
  for (const auto& c : kCommands) std::fprintf(out, "  trelvox %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  trelvox::Args args(argv + 2, argv + argc);
  for (const auto& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) {
      try {
        return c.run(args);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "trelvox %s: %s\n", c.name, e.what());
        return 1;
      }
    }
  }
  std::fprintf(stderr, "trelvox: unknown command %s\n", argv[1]);
  Usage(stderr);
  return 2;
}
