#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "apps/trelvox/audio_input.h"
#include "apps/trelvox/commands.h"
#ifdef TRELVOX_HAVE_SDL
#include "hosts/sdl/viewer.h"
#endif

namespace trelvox {

namespace {

// What the command line asks of the viewer (parsed alike with and without one in the build).
struct CViewArgs {
  std::string wave;
  int width = 1000, height = 360;
  std::string screenshot, exitScreenshot;
};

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
    throw CUsageError("bad window size " + s + " (WxH, 1 to 8192 each)");
}

CViewArgs ParseViewArgs(const Args& args) {
  CViewArgs o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw CUsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--size") {
      ParseSize(value(), &o.width, &o.height);
    } else if (a == "--screenshot") {
      o.screenshot = value();
    } else if (a == "--screenshot-at-exit") {
      o.exitScreenshot = value();
    } else if (!a.empty() && a[0] == '-') {
      throw CUsageError("unknown option " + a);
    } else if (o.wave.empty()) {
      o.wave = a;
    } else {
      throw CUsageError("one audio file only");
    }
  }
  return o;
}

}  // namespace

#ifdef TRELVOX_HAVE_SDL

int CmdView(const Args& args) {
  const CViewArgs a = ParseViewArgs(args);
  CViewerOptions o;
  o.wave = a.wave;
  o.width = a.width;
  o.height = a.height;
  o.screenshot = a.screenshot;
  o.exitScreenshot = a.exitScreenshot;
  // Files the control does not read as they are go to it converted.
  struct CInputFile : CViewerFile {
    std::unique_ptr<CControlInput> input;
  };
  o.prepare = [](const std::string& path, const std::function<void(int)>& progress) {
    auto file = std::make_unique<CInputFile>();
    file->input = CControlInput::Open(path, progress);
    file->path = file->input->Path();
    return std::unique_ptr<CViewerFile>(std::move(file));
  };
  return RunViewer(o);
}

#else

int CmdView(const Args& args) {
  ParseViewArgs(args);
  throw std::runtime_error("this build has no viewer: configure with -DTRELVOX_SDL=ON (needs SDL2)");
}

#endif

}  // namespace trelvox
