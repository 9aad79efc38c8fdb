// The viewer module's entry (see viewer_module.h).
#include "apps/trelvox/viewer_module.h"

#include <exception>
#include <memory>

#include "apps/trelvox/audio_input.h"
#include "hosts/sdl/viewer.h"

// C linkage keeps the symbol unmangled and default visibility exports it, so a lookup by the name
// in kViewerModuleEntry finds it; renaming one means renaming the other.
extern "C" __attribute__((visibility("default"))) int TrelvoxRunViewer(const trelvox::CViewArgs* args,
                                                                       std::string* error) {
  using namespace trelvox;
  try {
    CViewerOptions o;
    o.wave = args->wave;
    o.width = args->width;
    o.height = args->height;
    o.screenshot = args->screenshot;
    o.exitScreenshot = args->exitScreenshot;
    // Files the control does not read as they are go to it converted.
    struct CInputFile : CViewerFile {
      // Held beside the path it supplied, so the opened input lives as long as the viewer keeps
      // the file.
      std::unique_ptr<CControlInput> input;
    };
    o.prepare = [](const std::string& path, const std::function<void(int)>& progress) {
      auto file = std::make_unique<CInputFile>();
      file->input = CControlInput::Open(path, progress);
      file->path = file->input->Path();
      return std::unique_ptr<CViewerFile>(std::move(file));
    };
    return RunViewer(o);
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = "the viewer failed";
  }
  // Reached only from a catch block, with *error already filled; otherwise RunViewer's own status
  // is returned.
  return -1;
}
