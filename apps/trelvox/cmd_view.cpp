/*
 * Reads the viewer's command line, then hands the parsed arguments to a viewer kept in a separate
 * shared module beside the program. CmdView locates the program's own folder, loads the module
 * from there with dlopen, looks up its entry point and calls it with the arguments and a string
 * for the error text. A build without TRELVOX_HAVE_SDL still parses the arguments but then throws.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/trelvox/commands.h"
#include "apps/trelvox/viewer_module.h"

namespace trelvox {

namespace {

// A whole number from 1 to 8192, all of text.
bool SizePart(const std::string& text, int* value) {
  // The limit of five characters keeps v at 99999 or less, so the sum below cannot overflow.
  // Leading zeros pass: 00800 is 800.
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
  // The split is at the first x, so 10x20x30 is refused because the second part, 20x30, holds a
  // non-digit.
  if (x == std::string::npos || !SizePart(s.substr(0, x), w) || !SizePart(s.substr(x + 1), h))
    throw CUsageError("bad window size " + s + " (WxH, 1 to 8192 each)");
}

CViewArgs ParseViewArgs(const Args& args) {
  CViewArgs o;
  COptionsEnd end;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's own index past the value, while a stays bound to the option word and names
    // it in the error.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw CUsageError(a + " needs a value");
      return args[++i];
    };
    if (end.Ends(a)) continue;
    if (end.Ended()) {
      TakeAudioFile(a, &o.wave, true);
    } else if (a == "--size") {
      ParseSize(value(), &o.width, &o.height);
    } else if (a == "--screenshot") {
      o.screenshot = value();
    } else if (a == "--screenshot-at-exit") {
      o.exitScreenshot = value();
    } else {
      TakeAudioFile(a, &o.wave);
    }
  }
  return o;
}

}  // namespace

#ifdef TRELVOX_HAVE_SDL

namespace {

// The folder of this program's file, links resolved.
std::string ProgramFolder() {
  std::vector<char> buf(4096);
  ssize_t n;
  // A path that fills the buffer may have been cut short: read it again into a larger one.
  while ((n = ::readlink("/proc/self/exe", buf.data(), buf.size())) >= ssize_t(buf.size()) &&
         buf.size() < (size_t(1) << 20))
    buf.resize(2 * buf.size());
  // readlink adds no terminator, so n is the only length. A result still filling the buffer after
  // the growth limit may be cut short and is refused.
  if (n <= 0 || n >= ssize_t(buf.size()))
    throw std::runtime_error("cannot find the viewer: this program's path is unknown");
  std::string path(buf.data(), size_t(n));
  // The final slash is kept, so a file name can be appended directly.
  return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

int CmdView(const Args& args) {
  const CViewArgs a = ParseViewArgs(args);
  const std::string module = ProgramFolder() + kViewerModuleFile;
  // Kept loaded until the process ends: the viewer's signal handlers live in it.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(std::string("cannot load the viewer: ") + ::dlerror());
  auto run = reinterpret_cast<ViewerModuleEntry>(::dlsym(handle, kViewerModuleEntry));
  if (!run) throw std::runtime_error(module + ": not the viewer module (no " + kViewerModuleEntry + ")");
  std::string error;
  const int status = run(&a, &error);
  // A negative status means the viewer failed and left its reason in error; other values become
  // the exit status.
  if (status < 0) throw std::runtime_error(error);
  return status;
}

#else

int CmdView(const Args& args) {
  // Parsing comes first so that wrong usage is still reported as such, with exit status 2 rather
  // than 1.
  ParseViewArgs(args);
  throw std::runtime_error("this build has no viewer: configure with -DTRELVOX_SDL=ON (needs SDL2)");
}

#endif

}  // namespace trelvox
