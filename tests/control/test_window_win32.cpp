// The control in a real window: the system's messages (mouse, timer, cursor, paint) reach it
// through the window procedure, and the site's services are the window's.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "framework/win32/control_window.h"
#include "module/module.h"
#include "support/support.h"
#include "support/wave_files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace trelvox {

namespace {

// The tone of the mouse tests: 100,000 frames, zoom ceiling 128.
class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    path = tmp.Dir().File("tone.wav");
    WriteToneWave(path);
    ctrl = CreateControlThroughFactory();
    ASSERT_NE(ctrl, nullptr);
    window.Attach(ctrl);
    ctrl->InitNew();
    ctrl->LoadWaveFile(path);
    ASSERT_EQ(ctrl->m_view.m_nZoom, 128);
  }
  HWND Hwnd() { return static_cast<HWND>(window.GetHandle()); }
  LRESULT Send(UINT message, WPARAM w, int x, int y) {
    return ::SendMessageW(Hwnd(), message, w, MAKELPARAM(x, y));
  }
  CScopedTmpdir tmp;
  CControlWindow window{600, 200};
  CTrelvoxCtrl* ctrl = nullptr;
  std::string path;
};

}  // namespace

TEST_F(RealWindow, PaintsThroughWmPaint) {
  window.Pixels().Fill(0x123456);
  ctrl->InvalidateControl();
  window.UpdateWindow();  // WM_PAINT, sent at once
  EXPECT_EQ(window.GetClientRect(), CRect(0, 0, 600, 200));
  int wave = 0;
  for (int x = 0; x < 600; ++x) wave += window.Pixels().GetPixel(x, 72) == 0x0000FF;  // the envelope's colour
  EXPECT_GT(wave, 0);
  EXPECT_NE(window.Pixels().GetPixel(0, 199), 0x123456u);  // painted over
}

TEST_F(RealWindow, MouseMessagesSelectWithCaptureAndTheCaretBlinksOnTimerMessages) {
  window.UpdateWindow();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  EXPECT_EQ(::GetCapture(), Hwnd());
  Send(WM_MOUSEMOVE, MK_LBUTTON, 40, 100);
  Send(WM_LBUTTONUP, 0, 40, 100);
  EXPECT_EQ(::GetCapture(), nullptr);
  long lo = 0, hi = 0;
  ctrl->GetCurSelectionRange(&lo, &hi);
  EXPECT_EQ(lo, 10240);  // as the headless site's drag gives (tests/control/test_mouse.cpp)
  EXPECT_EQ(hi, 25600);

  // The caret's timer (1971, 500 ms) runs on the window: its WM_TIMER messages blink the caret.
  const int before = ctrl->m_bCaretDrawn;
  int changes = 0;
  for (int i = 0; i < 12; ++i) {
    const int was = ctrl->m_bCaretDrawn;
    window.PumpMessages(100);
    changes += ctrl->m_bCaretDrawn != was;
  }
  EXPECT_GE(changes, 1) << "caret drawn " << before << " throughout";
}

TEST_F(RealWindow, TheCursorOverASelectionEdgeIsTheSystemsSizeCursor) {
  window.UpdateWindow();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 200, 100);
  Send(WM_LBUTTONUP, 0, 200, 100);
  // As the system sends them: WM_SETCURSOR (the class's arrow), then the move (the hover test).
  auto hover = [&](int x) {
    ::SendMessageW(Hwnd(), WM_SETCURSOR, WPARAM(Hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Send(WM_MOUSEMOVE, 0, x, 100);
  };
  hover(199);  // within 3 pixels of the right edge
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)));  // IDC_SIZEWE
  hover(400);                                                                 // away from both edges
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
}

}  // namespace trelvox
