// The viewer lives in a module of its own, trelvox-view.so beside the trelvox command, which
// `trelvox view` loads: so the other commands start without SDL2 and the many libraries it
// brings (a few milliseconds at every start).
#pragma once

#include <string>

namespace trelvox {

// What `trelvox view` asks of the viewer (parsed by the command).
struct CViewArgs {
  std::string wave;
  int width = 1000, height = 360;
  std::string screenshot, exitScreenshot;
};

constexpr const char* kViewerModuleFile = "trelvox-view.so";
constexpr const char* kViewerModuleEntry = "TrelvoxRunViewer";

// The module's entry: runs the viewer on the files the command line gives (converted as the
// other commands convert them) and returns its exit status; a failure is -1 with *error set. No
// exception leaves it.
using ViewerModuleEntry = int (*)(const CViewArgs* args, std::string* error);

}  // namespace trelvox
