#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "apps/trelvox/commands.h"
#ifdef TRELVOX_HAVE_SDL
#include "hosts/sdl/viewer.h"
#endif

namespace trelvox {

#ifdef TRELVOX_HAVE_SDL

namespace {

const char* const kViewUsage =
    "usage: trelvox view [WAV] [--size WxH] [--screenshot PNG] [--screenshot-at-exit PNG]\n"
    "  --screenshot PNG          write the window once WAV has loaded and been painted, then exit\n"
    "  --screenshot-at-exit PNG  write the window when the viewer exits\n"
    "keys: + - (and the wheel) zoom; arrows, Page Up/Down, Home/End scroll; space plays or stops;\n"
    "      o opens a typed path (Enter opens, Esc cancels); Esc clears an error; q quits.\n"
    "Dropping a file on the window opens it.";

void ParseSize(const std::string& s, int* w, int* h) {
  const size_t x = s.find('x');
  char* e1 = nullptr;
  char* e2 = nullptr;
  long a = x == std::string::npos ? 0 : std::strtol(s.substr(0, x).c_str(), &e1, 10);
  long b = x == std::string::npos ? 0 : std::strtol(s.substr(x + 1).c_str(), &e2, 10);
  if (x == std::string::npos || x == 0 || x + 1 == s.size() || *e1 || *e2 || a < 1 || b < 1 || a > 8192 ||
      b > 8192)
    throw std::invalid_argument("bad window size " + s + " (WxH, 1 to 8192 each)");
  *w = int(a);
  *h = int(b);
}

}  // namespace

int CmdView(const Args& args) {
  CViewerOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "-h" || a == "--help") {
      std::puts(kViewUsage);
      return 0;
    } else if (a == "--size") {
      ParseSize(value(), &o.width, &o.height);
    } else if (a == "--screenshot") {
      o.screenshot = value();
    } else if (a == "--screenshot-at-exit") {
      o.exitScreenshot = value();
    } else if (!a.empty() && a[0] == '-') {
      throw std::invalid_argument("unknown option " + a + "\n" + kViewUsage);
    } else if (o.wave.empty()) {
      o.wave = a;
    } else {
      throw std::invalid_argument("one wave file only");
    }
  }
  return RunViewer(o);
}

#else

int CmdView(const Args&) {
  throw std::runtime_error("this build has no viewer: configure with -DTRELVOX_SDL=ON (needs SDL2)");
}

#endif

}  // namespace trelvox
