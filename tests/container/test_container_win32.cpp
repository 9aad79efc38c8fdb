// TRELVOX.OCX as a developer's container sites it: created by its ProgID through the system's
// ATL in a real window on a display (tests/container/container.sh starts a virtual one and
// registers the module first). What the screen shows, a drag of real mouse messages, the
// events a connection-point sink is told, the properties saved and loaded again through a
// stream and a property bag, the picture drawn through IViewObject, a resize, design time in a
// form's own site with ambient properties, and the module free to unload once all is released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/trelvox/wavegen.h"  // (the demonstration file)
#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "hosts/headless/png.h"
#include "hosts/win32/container.h"
#include "platform/color.h"
#include "support/pictures.h"
#include "support/stream_form.h"
#include "support/support.h"
#include "support/wave_files.h"

#include "ocx/client_site.h"  // (the system's headers, after the platform's)

#include <ocidl.h>
#include <olectl.h>

// The container side of COM: a sink, a property bag, memory streams.
namespace {

using ocx_client::EventsIid;

// A sink of the control's events, as a container's: it writes down each call as
// "DISPID:argument". It lives on the test's stack and counts its references.
class CEventSink final : public ocx_client::CStackEventSink {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    std::string line = std::to_string(id) + ":";
    if (flags != DISPATCH_METHOD || !p || p->cNamedArgs != 0 || p->cArgs != 1) {
      line += "bad call";
    } else if (id == 1 && p->rgvarg[0].vt == VT_BSTR) {
      for (const wchar_t* c = p->rgvarg[0].bstrVal; c && *c; ++c) line += char(*c);
    } else if (id == 2 && p->rgvarg[0].vt == VT_I4) {
      line += std::to_string(p->rgvarg[0].lVal);
    } else {
      line += "vt " + std::to_string(p->rgvarg[0].vt);
    }
    calls.push_back(line);
    return S_OK;
  }

  std::vector<std::string> calls;
};

// A memory property bag as a container keeps one: VARIANTs by name. On the test's stack.
class CMemoryBag final : public IPropertyBag {
 public:
  ~CMemoryBag() {
    for (auto& [name, v] : values) ::VariantClear(&v);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!::IsEqualIID(iid, IID_IUnknown) && !::IsEqualIID(iid, IID_IPropertyBag)) return E_NOINTERFACE;
    *out = static_cast<IPropertyBag*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    auto it = values.find(name);
    if (it == values.end()) return E_INVALIDARG;
    const VARTYPE want = v->vt;
    ::VariantInit(v);
    if (want != VT_EMPTY) return ::VariantChangeType(v, &it->second, 0, want);
    return ::VariantCopy(v, &it->second);
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* v) override {
    VARIANT& slot = values[name];
    ::VariantClear(&slot);
    return ::VariantCopy(&slot, v);
  }
  std::map<std::wstring, VARIANT> values;
};

// A form's site of the test's own, as a form designer gives one: a client site with ambient
// properties (UserMode, at first false, and BackColor through its IDispatch) and an in-place
// site in its window. Counts the control's in-place activations that are not deactivated.
class CFormSite final : public ocx_client::CClientSite {
 public:
  explicit CFormSite(HWND window) : CClientSite(window) { userMode = false; }

  int activations = 0;

 protected:
  void Note(const char* call) override {
    const std::string_view c = call;
    if (c == "OnInPlaceActivate") ++activations;
    if (c == "OnInPlaceDeactivate") --activations;
  }
};

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 > b.size() ? 0
                           : uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                 uint32_t(b[at + 3]) << 24;
}

using trelvox::CAtlContainer;
using trelvox::CBitmap;
using trelvox::CControlHarness;
using Colour = trelvox::COLORREF;  // (the system has a COLORREF of its own)
using trelvox::ChangedColumns;
using trelvox::CScopedTmpdir;
using trelvox::TranslateColor;
using trelvox::WritePng;
using trelvox::WriteToneWave;

using ocx_client::BytesOf;
using ocx_client::Long;
using ocx_client::LongRef;
using ocx_client::StreamOf;
using ocx_client::Text;
using ocx_client::Wide;

constexpr int kWidth = 600;
constexpr int kHeight = 200;
// The control's colours at their defaults.
constexpr Colour kWaveform = 0x0000FF, kSelectWave = 0x00FF00, kSelectBack = 0xFFFFFF, kDivider = 0xFFFFFF;
constexpr Colour kScaleBack = 0x646464, kTicks = 0x000000;

// Property values a user sets on the form: those of the control's pinned stream form.
using stream_form::kSettings;
using CSetting = stream_form::CSetting;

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
    // A sink on the control's events, as a container connects one before the control is used.
    ASSERT_EQ(
        container->Control()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)),
        S_OK);
    ASSERT_EQ(cpc->FindConnectionPoint(EventsIid(), &point), S_OK);
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    Load(container->Dispatch());
    container->Redraw();
  }

  void TearDown() override {
    if (point) {
      EXPECT_EQ(point->Unadvise(cookie), S_OK);
      point->Release();
    }
    if (cpc) cpc->Release();
    EXPECT_EQ(sink.refs, 1u) << "the control keeps references to the sink it was told to let go";
    second.reset();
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

  // A call through the control's IDispatch (by default the first container's), arguments in
  // declaration order.
  HRESULT Invoke(const wchar_t* name, ::WORD flags, std::initializer_list<VARIANT> args,
                 VARIANT* result = nullptr, IDispatch* control = nullptr) {
    if (!control) control = container->Dispatch();
    ::DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = control->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> v(args.begin(), args.end());
    std::reverse(v.begin(), v.end());
    ::DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{v.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(v.size()),
                 flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
    for (VARIANT& a : v) ::VariantClear(&a);
    return hr;
  }
  void Load(IDispatch* control) {
    ASSERT_EQ(Invoke(L"LoadWaveFile", DISPATCH_METHOD, {Text(Wide(wave))}, nullptr, control), S_OK);
  }
  LONG Get(const wchar_t* name, IDispatch* control = nullptr) {
    VARIANT r;
    ::VariantInit(&r);
    EXPECT_EQ(Invoke(name, DISPATCH_PROPERTYGET, {}, &r, control), S_OK) << "reading a property";
    VARIANT l;
    ::VariantInit(&l);
    EXPECT_EQ(::VariantChangeType(&l, &r, 0, VT_I4), S_OK);
    ::VariantClear(&r);
    return l.lVal;
  }
  void ApplySettings() {
    for (const CSetting& s : kSettings)
      ASSERT_EQ(Invoke(Wide(s.name).c_str(), DISPATCH_PROPERTYPUT, {Long(s.value)}), S_OK) << s.name;
  }
  void ExpectSettings(IDispatch* control) {
    for (const CSetting& s : kSettings) {
      EXPECT_EQ(Get(Wide(s.name).c_str(), control), s.value) << s.name;
    }
  }
  // The control's extent as its IOleObject tells it (HIMETRIC).
  SIZEL Extent(IUnknown* control) {
    SIZEL size{-1, -1};
    IOleObject* object = nullptr;
    EXPECT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
    if (object) {
      EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &size), S_OK);
      object->Release();
    }
    return size;
  }
  // The control's stream form through IPersistStreamInit::Save.
  std::vector<uint8_t> StreamForm(IUnknown* control) {
    IPersistStreamInit* ps = nullptr;
    EXPECT_EQ(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&ps)), S_OK);
    if (!ps) return {};
    IStream* s = StreamOf({});
    EXPECT_EQ(ps->Save(s, TRUE), S_OK);
    std::vector<uint8_t> bytes = BytesOf(s);
    s->Release();
    ps->Release();
    return bytes;
  }

  HWND ControlWindow() {
    HWND hwnd = container->ControlWindow();
    EXPECT_NE(hwnd, nullptr) << "the control has no window of its own";
    return hwnd;
  }
  CBitmap Screen() { return CAtlContainer::ScreenPixels(ControlWindow()); }

  // What the headless host draws for the same file and size (the same drawing code).
  CBitmap HeadlessPicture(int width = kWidth, int height = kHeight) {
    CControlHarness h(width, height);
    h.Ctrl().LoadWaveFile(wave);
    h.Site().Paint();
    return h.Site().Pixels();
  }

  CScopedTmpdir tmp;
  std::string wave;
  std::unique_ptr<CAtlContainer> container, second;
  HMODULE module = nullptr;
  CEventSink sink;
  IConnectionPointContainer* cpc = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
};

// The rows of one column of a lane that hold the colour, as (first, last); (-1, -1) for none.
std::pair<int, int> Rows(const CBitmap& b, int x, int top, int bottom, Colour colour) {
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
  const Colour back = TranslateColor(0x8000000Fu);  // the stock BackColor (no ambient one in ATL)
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
  LONG lo = -7, hi = -7;
  ASSERT_EQ(Invoke(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&lo), LongRef(&hi)}), S_OK);
  EXPECT_EQ(lo, 10240);  // columns 40 to 100 at 128 frames a column, as 16-bit values of both channels
  EXPECT_EQ(hi, 25600);
  container->Redraw();
  const CBitmap screen = Screen();
  EXPECT_EQ(screen.GetPixel(70, 40), kSelectBack);
  EXPECT_EQ(Rows(screen, 70, 31, 114, kSelectWave).second, 97);
  EXPECT_EQ(Rows(screen, 200, 31, 114, kWaveform).second, 97);
  EXPECT_EQ(screen.GetPixel(200, 40), TranslateColor(0x8000000Fu));
}

// A host moves the playing-position marker by automation, many times a second, and no window
// message follows the call: the marker must be on the screen when SetPlayingPosition returns,
// not at the next paint or blink of the caret (no timer runs yet: nothing was zoomed, scrolled
// or pressed). The short pumps give Wine's display the pixels; they run no handler of ours.
TEST_F(Container, TheMarkerIsOnTheScreenWhenSetPlayingPositionReturns) {
  const CBitmap before = Screen();
  ASSERT_EQ(Invoke(L"SetPlayingPosition", DISPATCH_METHOD, {Long(150 * 128)}), S_OK);
  container->Pump(50);
  const CBitmap first = Screen();
  EXPECT_EQ(ChangedColumns(before, first), "150-151");
  ASSERT_EQ(Invoke(L"SetPlayingPosition", DISPATCH_METHOD, {Long(400 * 128)}), S_OK);
  container->Pump(50);
  EXPECT_EQ(ChangedColumns(before, Screen()), "400-401") << "the old marker is taken off the screen too";
  ASSERT_EQ(Invoke(L"SetPlayingPosition", DISPATCH_METHOD, {Long(-1)}), S_OK);
  container->Pump(50);
  EXPECT_EQ(ChangedColumns(before, Screen()), "none") << "SetPlayingPosition(-1) leaves no marker";
}

// The container resizes its window: ATL gives the control its new rectangle, and the control's
// window shows the picture for that size (the lanes share the new height).
TEST_F(Container, AResizedContainerGivesTheControlItsNewSize) {
  RECT frame{};
  ::GetWindowRect(container->Frame(), &frame);
  const int taller = kHeight + 60;
  ASSERT_TRUE(::SetWindowPos(container->Frame(), nullptr, 0, 0, frame.right - frame.left,
                             frame.bottom - frame.top + 60, SWP_NOMOVE | SWP_NOZORDER));
  container->Redraw();
  HWND hwnd = ControlWindow();
  ASSERT_NE(hwnd, nullptr);
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  EXPECT_EQ(rc.right, kWidth);
  EXPECT_EQ(rc.bottom, taller);
  const CBitmap screen = Screen();
  ASSERT_EQ(screen.Height(), taller);
  EXPECT_TRUE(screen == HeadlessPicture(kWidth, taller));
}

// A form at design time (ambient UserMode false): the control, sited with the site first as its
// status asks, takes the ambient BackColor as its own, draws in its window, and leaves the mouse
// to the form; once the form runs (the ambient changes) a drag selects.
TEST_F(Container, AtDesignTimeTheMouseIsTheFormsAndTheAmbientBackColorTheControls) {
  HWND form = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 32, 420, kWidth,
                                kHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(form, nullptr);
  CFormSite site(form);
  CLSID clsid{};
  ASSERT_EQ(::CLSIDFromProgID(L"TRELVOX.TrelvoxCtrl.1", &clsid), S_OK);
  IOleObject* object = nullptr;
  ASSERT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               reinterpret_cast<void**>(&object)),
            S_OK);
  DWORD status = 0;
  EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_TRUE(status & OLEMISC_SETCLIENTSITEFIRST);
  ASSERT_EQ(object->SetClientSite(&site), S_OK);
  IPersistStreamInit* ps = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&ps)), S_OK);
  EXPECT_EQ(ps->InitNew(), S_OK);
  ps->Release();
  RECT rc{0, 0, kWidth, kHeight};
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, form, &rc), S_OK);
  EXPECT_EQ(site.activations, 1);
  IDispatch* control = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
  EXPECT_EQ(Get(L"BackColor", control), 0x00C08040);
  Load(control);

  IOleInPlaceObject* inPlace = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
  HWND hwnd = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&hwnd), S_OK);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(::GetParent(hwnd), form);
  ::RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  container->Pump(150);
  const CBitmap screen = CAtlContainer::ScreenPixels(hwnd);
  EXPECT_EQ(screen.GetPixel(300, 40), 0x00C08040u);  // the lane's background
  EXPECT_EQ(screen.GetPixel(300, 60), kWaveform);

  const auto range = [&] {
    LONG lo = -7, hi = -7;
    EXPECT_EQ(
        Invoke(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&lo), LongRef(&hi)}, nullptr, control),
        S_OK);
    return std::pair(lo, hi);
  };
  const auto drag = [&] {
    ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    ::PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 100));
    ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 100));
    container->Pump(200);
    return range();
  };
  const auto unselected = range();
  EXPECT_EQ(drag(), unselected) << "a drag at design time changed the selection";
  site.userMode = true;
  IOleControl* ole = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&ole)), S_OK);
  EXPECT_EQ(ole->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), S_OK);
  ole->Release();
  const auto after = drag();
  EXPECT_EQ(after.first, 10240);  // columns 40 to 100, as in the ATL container
  EXPECT_EQ(after.second, 25600);

  inPlace->Release();
  control->Release();
  EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(site.activations, 0);
  EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
  object->Release();
  EXPECT_EQ(site.refs, 1u) << "the control keeps references to the site it was let go by";
  ::DestroyWindow(form);
}

// The README's picture: the demonstration file of 27 seconds zoomed in once from the zoom a load
// starts with (it then about fills the width), a range dragged, the container's whole window as
// the screen shows it.
TEST_F(Container, TheDemonstrationFileWithADraggedRangeForTheReadme) {
  const std::string demo = tmp.Dir().File("demo.wav");
  trelvox::CWaveGenOptions options;
  options.seconds = 27;
  trelvox::GenerateWave(demo, options);
  ASSERT_EQ(Invoke(L"LoadWaveFile", DISPATCH_METHOD, {Text(Wide(demo))}), S_OK);
  ASSERT_EQ(Invoke(L"ZoomIn", DISPATCH_METHOD, {}), S_OK);
  HWND hwnd = ControlWindow();
  ASSERT_NE(hwnd, nullptr);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(180, 100));
  ::PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(280, 100));
  ::PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(330, 100));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(330, 100));
  container->Pump(200);
  LONG lo = -7, hi = -7;
  ASSERT_EQ(Invoke(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&lo), LongRef(&hi)}), S_OK);
  EXPECT_GT(lo, 0);
  EXPECT_GT(hi, lo);
  container->Redraw();
  const CBitmap window = CAtlContainer::ScreenPixels(container->Frame(), true);
  EXPECT_GT(window.Width(), kWidth);
  if (const char* path = std::getenv("TRELVOX_CONTAINER_PICTURE")) WritePng(path, window);
}

TEST_F(Container, TheViewObjectDrawsTheWindowsPictureAtAnyBounds) {
  const CBitmap screen = Screen();
  long hr = 0;
  const CBitmap atOrigin =
      container->DrawThroughViewObject(kWidth, kHeight, 0x123456, 0, 0, kWidth, kHeight, &hr);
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
      if (in)
        differ += away.GetPixel(x, y) != screen.GetPixel(x - left, y - top);
      else
        ++outside, touched += away.GetPixel(x, y) != 0x123456u;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(touched, 0) << "of " << outside << " pixels outside the bounds";
}

// The events of the load in SetUp, as the control's connection point tells them to a sink; a
// drag fires none; the next load of the same file reuses its peak file.
TEST_F(Container, ASinkOnTheConnectionPointIsToldTheLoadsEventsAndNoneOfADrag) {
  EXPECT_GT(sink.refs, 1u) << "the connection point holds no reference to its sink";
  ASSERT_GE(sink.calls.size(), 3u);
  EXPECT_EQ(sink.calls.front(), "1:Building Peaks");
  EXPECT_EQ(sink.calls[1], "2:0");
  EXPECT_EQ(sink.calls[sink.calls.size() - 2], "2:100");
  EXPECT_EQ(sink.calls.back(), "1:File Loaded");
  const size_t before = sink.calls.size();

  HWND hwnd = ControlWindow();
  ASSERT_NE(hwnd, nullptr);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  ::PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 100));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 100));
  container->Pump(200);
  EXPECT_EQ(sink.calls.size(), before);

  Load(container->Dispatch());
  // The same events again, or only the last when the peak file is reused (it is when the wave
  // file's time is a whole second earlier than the peak file's).
  const std::vector<std::string> first(sink.calls.begin(), sink.calls.begin() + ptrdiff_t(before)),
      again(sink.calls.begin() + ptrdiff_t(before), sink.calls.end());
  if (again.size() != 1) {
    EXPECT_EQ(again, first);
  }
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back(), "1:File Loaded");
}

// The properties a user set, saved through IPersistStreamInit with the extent the container
// gave, come back in a second container that ATL creates from the saved stream: the same
// values, the same stream form, the same picture of the same file.
TEST_F(Container, PropertiesSavedInAStreamComeBackInAContainerThatLoadsThem) {
  ApplySettings();
  container->Redraw();
  const std::vector<uint8_t> saved = StreamForm(container->Control());
  ASSERT_GE(saved.size(), 16u);
  EXPECT_EQ(Le32At(saved, 0), 0x00010000u);  // version 1.0
  const SIZEL extent = Extent(container->Control());
  EXPECT_EQ(extent.cx, 15875);  // 600 x 200 pixels at 96 dots an inch, in HIMETRIC
  EXPECT_NEAR(extent.cy, 5292, 1);
  EXPECT_EQ(Le32At(saved, 4), uint32_t(extent.cx));
  EXPECT_EQ(Le32At(saved, 8), uint32_t(extent.cy));
  // The control's stream form, byte for byte, with the extent the container gave.
  std::vector<uint8_t> want = stream_form::Bytes();
  for (int i = 0; i < 4; ++i) {
    want[size_t(4 + i)] = uint8_t(uint32_t(extent.cx) >> (8 * i));
    want[size_t(8 + i)] = uint8_t(uint32_t(extent.cy) >> (8 * i));
  }
  EXPECT_EQ(saved, want);

  IStream* stream = StreamOf(saved);
  try {
    // (Below the first, and off the display's centre, where the pointer shows on the screen.)
    second = std::make_unique<CAtlContainer>(L"TRELVOX.TrelvoxCtrl.1", kWidth, kHeight, stream, 32, 420);
  } catch (const std::exception& e) {
    stream->Release();
    FAIL() << e.what();
  }
  stream->Release();
  ExpectSettings(second->Dispatch());
  EXPECT_EQ(StreamForm(second->Control()), saved);
  Load(second->Dispatch());
  second->Redraw();
  container->Redraw();
  const CBitmap first = Screen(), loaded = CAtlContainer::ScreenPixels(second->ControlWindow());
  EXPECT_TRUE(loaded == first) << "the loaded control does not draw as the one it was saved from";
  EXPECT_EQ(loaded.GetPixel(45, 45 - 3), kScaleBack);  // the time scale 50 rows high now (tracker -3)
  EXPECT_GT(Rows(loaded, 300, 51, 195, 0x00112233).second, 0) << "no envelope in the colour set";
}

// The same properties saved through IPersistPropertyBag: the bag holds them by name with the
// extent, and a control loaded from it saves the same stream form as the sited one.
TEST_F(Container, PropertiesSavedInAPropertyBagLoadIntoAnotherControl) {
  IPersistPropertyBag* pb = nullptr;
  ASSERT_EQ(container->Control()->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&pb)),
            S_OK);
  ApplySettings();
  CMemoryBag bag;
  ASSERT_EQ(pb->Save(&bag, TRUE, TRUE), S_OK);
  pb->Release();
  const SIZEL extent = Extent(container->Control());
  const auto value = [&](const wchar_t* name) {
    auto it = bag.values.find(name);
    VARIANT l;
    ::VariantInit(&l);
    if (it == bag.values.end() || FAILED(::VariantChangeType(&l, &it->second, 0, VT_I4))) return LONG(-1);
    return l.lVal;
  };
  EXPECT_EQ(value(L"_ExtentX"), extent.cx);
  EXPECT_EQ(value(L"_ExtentY"), extent.cy);
  for (const CSetting& s : kSettings) EXPECT_EQ(value(Wide(s.name).c_str()), s.value) << s.name;

  CLSID clsid{};
  ASSERT_EQ(::CLSIDFromProgID(L"TRELVOX.TrelvoxCtrl.1", &clsid), S_OK);
  IUnknown* other = nullptr;
  ASSERT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&other)),
            S_OK);
  IPersistPropertyBag* load = nullptr;
  EXPECT_EQ(other->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&load)), S_OK);
  if (load) {
    EXPECT_EQ(load->Load(&bag, nullptr), S_OK);
    load->Release();
  }
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(other->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  if (dispatch) {
    ExpectSettings(dispatch);
    dispatch->Release();
  }
  EXPECT_EQ(StreamForm(other), StreamForm(container->Control()));
  other->Release();
}
