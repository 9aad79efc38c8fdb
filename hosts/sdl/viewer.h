// The interactive viewer: one control on an SDL window, with a scroll bar, a status line and
// playback.
#pragma once

#include <string>

namespace trelvox {

struct CViewerOptions {
  std::string wave;  // opened at start when not empty
  int width = 1000;  // the window's size
  int height = 360;
  // Written once the file has loaded and been painted; the viewer then exits.
  std::string screenshot;
  // Written when the viewer exits (q or closing the window).
  std::string exitScreenshot;
};

// Runs the viewer until the user quits. The status line as last shown is printed on standard
// output at the end. Returns the exit status: 0, or 1 when a screenshot was asked for and the
// file did not load or the picture could not be written. Throws std::runtime_error when no
// window can be opened.
int RunViewer(const CViewerOptions& options);

}  // namespace trelvox
