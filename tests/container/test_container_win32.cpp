// TRELVOX.OCX as a developer's container sites it: created by its ProgID through the system's
// ATL in a real window on a display (tests/container/container.sh starts a virtual one and
// registers the module first). What the screen shows, a drag of real mouse messages, the
// picture drawn through IViewObject, and the module free to unload once all is released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "hosts/headless/png.h"
#include "hosts/win32/container.h"
#include "platform/color.h"
#include "support/support.h"
#include "support/wave_files.h"

#include "ocx/ocx_client.h"  // (the system's headers, after the platform's)

namespace trelvox {

namespace {

using ocx_client::Long;
using ocx_client::LongRef;
using ocx_client::Text;

constexpr int kWidth = 600;
constexpr int kHeight = 200;
// The control's colours at their defaults.
constexpr COLORREF kWaveform = 0x0000FF, kSelectWave = 0x00FF00, kSelectBack = 0xFFFFFF, kDivider = 0xFFFFFF;
constexpr COLORREF kScaleBack = 0x646464, kTicks = 0x000000;

class Container : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    wave = tmp.Dir().File("tone.wav");
    WriteToneWave(wave);
    try {
      container = std::make_unique<CAtlContainer>(L"TRELVOX.TrelvoxCtrl.1", kWidth, kHeight);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    ASSERT_NE(container->Dispatch(), nullptr);
    // The module ATL loaded, held until the end to ask it whether it may go.
    ASSERT_TRUE(::GetModuleHandleExW(0, ocx_client::OcxPath().c_str(), &module));
    ASSERT_EQ(Invoke(L"LoadWaveFile", DISPATCH_METHOD, {Text(std::wstring(wave.begin(), wave.end()))}), S_OK);
    container->Redraw();
  }

  void TearDown() override {
    container.reset();
    if (module) {
      auto canUnload = reinterpret_cast<ocx_client::CanUnloadFn>(
          reinterpret_cast<void (*)()>(::GetProcAddress(module, "DllCanUnloadNow")));
      ASSERT_NE(canUnload, nullptr);
      EXPECT_EQ(canUnload(), S_OK) << "something of the module is still alive after the container let it go";
      ::FreeLibrary(module);
    }
    ::OleUninitialize();
  }

  // A call through the control's IDispatch, arguments in declaration order.
  ::HRESULT Invoke(const wchar_t* name, ::WORD flags, std::initializer_list<VARIANT> args, VARIANT* result = nullptr) {
    ::DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    ::HRESULT hr = container->Dispatch()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> v(args.begin(), args.end());
    std::reverse(v.begin(), v.end());
    ::DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{v.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(v.size()),
                 flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    hr = container->Dispatch()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
    for (VARIANT& a : v) ::VariantClear(&a);
    return hr;
  }

  HWND ControlWindow() {
    HWND hwnd = container->ControlWindow();
    EXPECT_NE(hwnd, nullptr) << "the control has no window of its own";
    return hwnd;
  }
  CBitmap Screen() { return CAtlContainer::ScreenPixels(ControlWindow()); }

  // What the headless host draws for the same file and size (the same drawing code).
  CBitmap HeadlessPicture() {
    CControlHarness h(kWidth, kHeight);
    h.Ctrl().LoadWaveFile(wave);
    h.Site().Paint();
    return h.Site().Pixels();
  }

  CScopedTmpdir tmp;
  std::string wave;
  std::unique_ptr<CAtlContainer> container;
  HMODULE module = nullptr;
};

// The rows of one column of a lane that hold the colour, as (first, last); (-1, -1) for none.
std::pair<int, int> Rows(const CBitmap& b, int x, int top, int bottom, COLORREF colour) {
  int first = -1, last = -1;
  for (int y = top; y <= bottom; ++y)
    if (b.GetPixel(x, y) == colour) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

}  // namespace

TEST_F(Container, TheWindowShowsTheLanesEnvelopesAndTimeScale) {
  const CBitmap screen = Screen();
  if (const char* path = std::getenv("TRELVOX_CONTAINER_DEBUG")) WritePng(path, screen);
  ASSERT_EQ(screen.Width(), kWidth);
  ASSERT_EQ(screen.Height(), kHeight);
  const COLORREF back = TranslateColor(0x8000000Fu);  // the stock BackColor (no ambient one in ATL)
  // Time scale (defaults: height 30, ticks every 10 and 80 columns): the strip's fill, the
  // major ticks below the labels, the minor ticks of 5 rows, the baseline on row 30.
  EXPECT_EQ(screen.GetPixel(45, 25), kScaleBack);
  for (int x : {80, 160, 240, 560}) EXPECT_EQ(screen.GetPixel(x, 25), kTicks) << "major tick at " << x;
  for (int y = 26; y <= 30; ++y) EXPECT_EQ(screen.GetPixel(10, y), kTicks) << "minor tick, row " << y;
  EXPECT_EQ(screen.GetPixel(10, 25), kScaleBack);
  // The lanes (h = 84): lane 1 rows 30 to 114, the divider row 115, lane 2 from row 116; the
  // tone's envelope fills rows 46/47 to 97 of lane 1 and 132/133 to 183 of lane 2 in every
  // column; the tracker strip's rows 196 to 199 show the background.
  int divider = 0, baseline = 0;
  for (int x = 0; x < kWidth; ++x) {
    divider += screen.GetPixel(x, 115) == kDivider;
    baseline += screen.GetPixel(x, 30) == kTicks;
    SCOPED_TRACE("column " + std::to_string(x));
    EXPECT_EQ(screen.GetPixel(x, 40), back);
    EXPECT_EQ(screen.GetPixel(x, 110), back);
    EXPECT_EQ(screen.GetPixel(x, 198), back);
    if (x == 0) continue;  // (the polylines start at the lane centre)
    const auto [top1, bottom1] = Rows(screen, x, 31, 114, kWaveform);
    EXPECT_GE(top1, 46);
    EXPECT_LE(top1, 47);
    EXPECT_EQ(bottom1, 97);
    const auto [top2, bottom2] = Rows(screen, x, 116, 195, kWaveform);
    EXPECT_GE(top2, 132);
    EXPECT_LE(top2, 133);
    EXPECT_EQ(bottom2, 183);
  }
  EXPECT_EQ(divider, kWidth);
  EXPECT_EQ(baseline, kWidth);
  // Pixel for pixel what the headless host draws.
  EXPECT_TRUE(screen == HeadlessPicture());
}

TEST_F(Container, ADragOfMouseMessagesSelectsARange) {
  HWND hwnd = ControlWindow();
  ASSERT_NE(hwnd, nullptr);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  ::PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 100));
  ::PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 100));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 100));
  container->Pump(200);
  ::LONG lo = -7, hi = -7;
  ASSERT_EQ(Invoke(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&lo), LongRef(&hi)}), S_OK);
  EXPECT_EQ(lo, 10240);  // columns 40 to 100 at 128 frames a column, as 16-bit values of both channels
  EXPECT_EQ(hi, 25600);
  container->Redraw();
  const CBitmap screen = Screen();
  EXPECT_EQ(screen.GetPixel(70, 40), kSelectBack);
  EXPECT_EQ(Rows(screen, 70, 31, 114, kSelectWave).second, 97);
  EXPECT_EQ(Rows(screen, 200, 31, 114, kWaveform).second, 97);
  EXPECT_EQ(screen.GetPixel(200, 40), TranslateColor(0x8000000Fu));

  // The picture of the README: the container's whole window.
  if (const char* path = std::getenv("TRELVOX_CONTAINER_PICTURE"))
    WritePng(path, CAtlContainer::ScreenPixels(container->Frame(), true));
}

TEST_F(Container, TheViewObjectDrawsTheWindowsPictureAtAnyBounds) {
  const CBitmap screen = Screen();
  long hr = 0;
  const CBitmap atOrigin = container->DrawThroughViewObject(kWidth, kHeight, 0x123456, 0, 0, kWidth, kHeight, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_TRUE(atOrigin == screen);
  // Bounds away from the origin: the same picture, put there; the rest stays as it was.
  const int left = 37, top = 23;
  const CBitmap away =
      container->DrawThroughViewObject(700, 260, 0x123456, left, top, left + kWidth, top + kHeight, &hr);
  ASSERT_EQ(hr, S_OK);
  int differ = 0, outside = 0, touched = 0;
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 700; ++x) {
      const bool in = x >= left && x < left + kWidth && y >= top && y < top + kHeight;
      if (in) differ += away.GetPixel(x, y) != screen.GetPixel(x - left, y - top);
      else ++outside, touched += away.GetPixel(x, y) != 0x123456u;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(touched, 0) << "of " << outside << " pixels outside the bounds";
}

// More checks of the control in this container go here, as TEST_F(Container, ...) cases:
// - events through a connection-point sink (IConnectionPointContainer on
//   container->Control(), the event interface's Message and ProgressIndicator while
//   LoadWaveFile runs);
// - the properties saved and reloaded through IPersistStreamInit and IPersistPropertyBag.

}  // namespace trelvox
