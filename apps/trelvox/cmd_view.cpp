#include <cstdio>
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

// A whole number from 1 to 8192, all of text.
bool SizePart(const std::string& text, int* value) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 8192) return false;
  *value = v;
  return true;
}

void ParseSize(const std::string& s, int* w, int* h) {
  const size_t x = s.find('x');
  if (x == std::string::npos || !SizePart(s.substr(0, x), w) || !SizePart(s.substr(x + 1), h))
    throw std::invalid_argument("bad window size " + s + " (WxH, 1 to 8192 each)");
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
