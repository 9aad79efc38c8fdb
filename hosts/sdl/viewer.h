// The interactive viewer: one control on an SDL window, with a scroll bar, a status line and
// playback.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace trelvox {

// A file the user opened, as the control is to load it: path may be a converted copy, which
// stays while this object lives.
struct CViewerFile {
  virtual ~CViewerFile() = default;
  std::string path;
};
// Makes a CViewerFile of the path the user gave, calling progress with 0 to 100 as it works;
// throws std::exception with a message to show when the file cannot be opened.
using ViewerFilePreparer = std::function<std::unique_ptr<CViewerFile>(
    const std::string& path, const std::function<void(int)>& progress)>;

struct CViewerOptions {
  std::string wave;  // opened at start when not empty
  int width = 1000;  // the window's size
  int height = 360;
  // Written once the file has loaded and been painted; the viewer then exits.
  std::string screenshot;
  // Written when the viewer exits (q or closing the window).
  std::string exitScreenshot;
  // Every file opened goes through this first; empty: the control loads the path as given.
  ViewerFilePreparer prepare;
};

// Runs the viewer until the user quits. The status line as last shown is printed on standard
// output at the end. Returns the exit status: 0, or 1 when a screenshot was asked for and the
// file did not load or the picture could not be written. Throws std::runtime_error when no
// window can be opened.
int RunViewer(const CViewerOptions& options);

}  // namespace trelvox
