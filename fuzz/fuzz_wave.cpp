// A wave file of any content and length, loaded into a control on a small headless window,
// then painted as loaded (the zoom ceiling) and at 128, 127 and 1 frames per column, with a
// drag across the window at each zoom. A refused load is fine; a crash, a sanitizer report
// or a peak file left behind once the control is gone is not.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "control/trelvoxctrl.h"
#include "fuzz/fuzz_support.h"
#include "hosts/headless/headless_site.h"

using namespace trelvox;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;

std::string g_wavePath;
std::string g_tmpDir;

// Presses in the waveform, sweeps out past both sides and back, releases; then takes the
// selection's right edge and moves it.
void Drag(fuzz::CFuzzControl& c) {
  CHeadlessSite& site = c.Site();
  const int y = kHeight / 2;
  site.Mouse(WM_LBUTTONDOWN, 30, y);
  site.Mouse(WM_MOUSEMOVE, 90, y);
  site.Mouse(WM_MOUSEMOVE, kWidth + 60, y);
  site.Mouse(WM_MOUSEMOVE, -40, y);
  site.Mouse(WM_MOUSEMOVE, 120, y);
  site.Mouse(WM_LBUTTONUP, 120, y);
  site.Pump();
  site.Mouse(WM_MOUSEMOVE, 121, y);
  site.Mouse(WM_LBUTTONDOWN, 121, y);
  site.Mouse(WM_MOUSEMOVE, 60, y);
  site.Mouse(WM_MOUSEMOVE, 10, kHeight + 30);
  site.Mouse(WM_LBUTTONUP, 10, kHeight + 30);
  site.TickAll();
  site.Pump();
  int32_t a = 0, b = 0;
  c.Call("GetCurSelectionRange", {CVariant::LongRef(&a), CVariant::LongRef(&b)});
  c.Call("GetScrollRanges", {CVariant::LongRef(&a), CVariant::LongRef(&b)});
}

void PaintAndDrag(fuzz::CFuzzControl& c) {
  c.Site().Paint();
  Drag(c);
  c.Site().Paint();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz::PrivateDir("wave");
  g_wavePath = root + "/input.wav";
  g_tmpDir = root + "/tmp";
  std::filesystem::create_directory(g_tmpDir);
  fuzz::SetTmpdir(g_tmpDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(g_wavePath, data, size);
  {
    fuzz::CFuzzControl c(kWidth, kHeight);
    c.Call("LoadWaveFile", {CVariant::String(g_wavePath)});
    PaintAndDrag(c);  // at the zoom the load set: the ceiling (or as for an empty file)
    for (float zoom : {128.0f, 127.0f, 1.0f}) {
      c.Call("ZoomInX", {CVariant::Float(zoom)});
      PaintAndDrag(c);
    }
    // The same file again: its peak file is taken as it is.
    c.Call("LoadWaveFile", {CVariant::String(g_wavePath)});
    PaintAndDrag(c);
  }
  // The control removes the peak file it built when it goes; a refused build leaves none.
  std::vector<std::string> left = fuzz::ListDir(g_tmpDir);
  if (!left.empty())
    fuzz::Fail("left behind in the temporary directory once the control was gone: " + left[0]);
  return 0;
}
