// The control object: defaults, persistence in both forms, dispatch.
#include <gtest/gtest.h>

#include <stdexcept>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "module/module.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

// Reads a property by the route an automation client takes, name lookup and then Invoke, so a
// wrong dispatch table entry shows up in each test that uses it.
CVariant Get(CTrelvoxCtrl& c, const std::string& name) {
  std::vector<DISPID> ids;
  EXPECT_EQ(c.GetIDsOfNames({name}, &ids), S_OK) << name;
  std::vector<CVariant> none;
  CVariant v;
  EXPECT_EQ(c.Invoke(ids[0], DISPATCH_PROPERTYGET, none, &v, nullptr, nullptr), S_OK) << name;
  return v;
}

// Checks the name lookup here but hands the Invoke result back, because some tests need a refused
// put and compare its code.
HRESULT Put(CTrelvoxCtrl& c, const std::string& name, CVariant value) {
  std::vector<DISPID> ids;
  EXPECT_EQ(c.GetIDsOfNames({name}, &ids), S_OK) << name;
  std::vector<CVariant> args{value};
  return c.Invoke(ids[0], DISPATCH_PROPERTYPUT, args, nullptr, nullptr, nullptr);
}

struct Prop {
  const char* name;
  DISPID id;
  int32_t def;
};
// Listed by dispatch id, which is not the order in which the properties are saved. The defaults
// are what a control must report when storage was never loaded, was refused or lacked the entry.
const Prop kProps[] = {
    {"Waveform", 1, 0x0000FF},       {"DB", 2, 0x969696},         {"Divider", 3, 0xFFFFFF},
    {"ScaleBackround", 4, 0x646464}, {"ScaleTicks", 5, 0x000000}, {"ScaleNumbers", 6, 0xFFFFFF},
    {"MinTickSize", 7, 5},           {"MajTickSize", 8, 10},      {"MajTickInterval", 9, 80},
    {"ScaleHeight", 10, 30},         {"MinTickInterval", 11, 10}, {"TrackerHeight", 12, 4},
    {"TrackBack", 13, 0x323232},     {"TrackPen", 14, 0xFFFFFF},  {"SelectWavePen", 15, 0x00FF00},
    {"SelectBkPen", 16, 0xFFFFFF},
};

// Every custom property set to a value of its own, and both stock ones changed.
void SetAll(CTrelvoxCtrl& c) {
  // The value comes from the id, so no two properties share one and a swapped pair cannot pass:
  // Waveform gets 1007, TrackerHeight 12007. The storage test further down searches the saved text
  // for these very numbers, so a new formula must be carried over there.
  for (const auto& p : kProps) EXPECT_EQ(Put(c, p.name, CVariant::Long(p.id * 1000 + 7)), S_OK);
  EXPECT_EQ(Put(c, "BackColor", CVariant::Long(0x123456)), S_OK);
  CFontDesc f;
  f.face = "DejaVu Serif";
  f.size = 11;
  f.italic = true;
  EXPECT_EQ(Put(c, "Font", CVariant::Font(f)), S_OK);
}

// The counterpart of SetAll: a value changed in one has to be changed in the other.
void ExpectAll(CTrelvoxCtrl& c) {
  for (const auto& p : kProps) EXPECT_EQ(Get(c, p.name).lVal, p.id * 1000 + 7) << p.name;
  EXPECT_EQ(Get(c, "BackColor").lVal, 0x123456);
  CFontDesc f = Get(c, "Font").fontVal;
  EXPECT_EQ(f.face, "DejaVu Serif");
  EXPECT_EQ(f.size, 11);
  EXPECT_TRUE(f.italic);
}

}  // namespace

TEST(Control, NewControlHasTheDefaultsAndIsLinked) {
  CControlHarness h;
  CTrelvoxCtrl& c = h.Ctrl();
  for (const auto& p : kProps) {
    std::vector<DISPID> ids;
    ASSERT_EQ(c.GetIDsOfNames({p.name}, &ids), S_OK);
    EXPECT_EQ(ids[0], p.id) << p.name;
    EXPECT_EQ(Get(c, p.name).lVal, p.def) << p.name;
  }
  // The default has its top bit set and is negative as a signed long, hence the cast before
  // comparing it with the unsigned constant.
  EXPECT_EQ(uint32_t(Get(c, "BackColor").lVal), 0x8000000Fu);
  EXPECT_EQ(Get(c, "Font").fontVal, CFontDesc());
  EXPECT_EQ(c.m_bViewLinked, 1);
  EXPECT_EQ(c.m_view.m_pCtrl, static_cast<IViewOwner*>(&c));
  EXPECT_EQ(c.m_nTimerId, -1);
  EXPECT_EQ(c.m_rcLastSelection, kNoneRect);
  EXPECT_EQ(c.m_rcMarker, kNoneRect);
  // Comes last so that it also covers the reads above: neither initialising a control nor getting
  // its properties may mark it modified.
  EXPECT_FALSE(c.IsModified());
}

TEST(Control, PutMarksModifiedWithoutRepainting) {
  CControlHarness h;
  // Painting first clears the pending invalid area, so Invalid() below can only report what the
  // put itself caused.
  h.Site().Paint();
  EXPECT_EQ(Put(h.Ctrl(), "ScaleHeight", CVariant::Long(50)), S_OK);
  EXPECT_TRUE(h.Ctrl().IsModified());
  EXPECT_FALSE(h.Site().Invalid());
  EXPECT_EQ(h.Ctrl().Properties().m_nScaleHeight, 50);
}

// Each form is loaded into a fresh control, so a value that was not restored shows as a default.
// The bag also passes through Text and Parse, which tests its written form and not just the
// entries in memory.
TEST(Control, PropertiesSurviveSaveAndLoadInBothForms) {
  CControlHarness a;
  SetAll(a.Ctrl());
  CPropertyBag bag;
  a.Ctrl().SaveToBag(bag);
  std::vector<uint8_t> bytes;
  a.Ctrl().SaveToStream(bytes);

  CControlHarness fromBag;
  fromBag.Ctrl().LoadFromBag(CPropertyBag::Parse(bag.Text()));
  ExpectAll(fromBag.Ctrl());
  CControlHarness fromStream;
  fromStream.Ctrl().LoadFromStream(bytes);
  ExpectAll(fromStream.Ctrl());
}

TEST(Control, TheBagNamesTheCustomPropertiesInExchangeOrder) {
  CControlHarness h;
  CPropertyBag bag;
  h.Ctrl().SaveToBag(bag);
  std::vector<std::string> names;
  for (const auto& e : bag.Entries()) names.push_back(e.first);
  // Colours come before sizes, and MinTickInterval (id 11) comes before MajTickInterval (id 9), so
  // this list cannot be derived from kProps. The version, the extents and the stock properties
  // lead.
  std::vector<std::string> want = {
      "_Version",     "_ExtentX",    "_ExtentY",        "BackColor",       "Font",
      "Waveform",     "DB",          "Divider",         "ScaleBackround",  "ScaleTicks",
      "ScaleNumbers", "TrackBack",   "TrackPen",        "SelectWavePen",   "SelectBkPen",
      "MinTickSize",  "MajTickSize", "MinTickInterval", "MajTickInterval", "ScaleHeight",
      "TrackerHeight"};
  EXPECT_EQ(names, want);
}

TEST(Control, DamagedOrUnknownStorageIsRefusedAndChangesNothing) {
  CControlHarness good;
  SetAll(good.Ctrl());
  CPropertyBag bag;
  good.Ctrl().SaveToBag(bag);
  std::vector<uint8_t> bytes;
  good.Ctrl().SaveToStream(bytes);
  std::string text = bag.Text();

  // Damages one spot in a fresh copy of the good text. If the searched text is absent, find
  // returns npos and replace throws std::out_of_range, so a changed save format fails the test
  // instead of quietly leaving the bag undamaged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The damage sits after properties that would load fine, so a partial load would show.
  std::vector<std::string> bags = {
      replaced("_Version=1.0", "_Version=2.0"),
      replaced("TrackerHeight=12007", "TrackerHeight=tall"),
      replaced("MinTickSize=7007", "MinTickSize=99999999999"),
      replaced("Font=DejaVu Serif,11,italic", "Font=DejaVu Serif"),
      text + "Waveform=1\n",
  };
  // One byte missing, one byte left over, and another version. A stream must be used up exactly,
  // so trailing data is refused just as a short read is.
  std::vector<std::vector<uint8_t>> streams = {
      std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
      [&] {
        auto b = bytes;
        b.push_back(0);
        return b;
      }(),
      [&] {
        auto b = bytes;
        b[2] = 2;  // version 2.0
        return b;
      }(),
  };

  // One control takes all the refused loads in a row, so anything a bad load changed would still
  // be there for the checks. The values must stay at the defaults, not those saved from the good
  // control.
  CControlHarness h;
  for (const auto& t : bags) {
    // Parse runs inside the macro too, so the error may come from reading the text or from loading
    // the bag.
    EXPECT_THROW(h.Ctrl().LoadFromBag(CPropertyBag::Parse(t)), CPropStorageError) << t;
    for (const auto& p : kProps) EXPECT_EQ(Get(h.Ctrl(), p.name).lVal, p.def) << p.name;
    EXPECT_EQ(uint32_t(Get(h.Ctrl(), "BackColor").lVal), 0x8000000Fu);
    EXPECT_EQ(Get(h.Ctrl(), "Font").fontVal, CFontDesc());
  }
  for (const auto& s : streams) {
    EXPECT_THROW(h.Ctrl().LoadFromStream(s), CPropStorageError);
    for (const auto& p : kProps) EXPECT_EQ(Get(h.Ctrl(), p.name).lVal, p.def) << p.name;
  }
}

TEST(Control, MissingBagEntriesTakeTheirDefaults) {
  CControlHarness h;
  // Without this, Waveform would hold its default anyway. Starting from 1007 proves that an absent
  // entry resets the property instead of leaving the old value.
  SetAll(h.Ctrl());
  h.Ctrl().LoadFromBag(CPropertyBag::Parse("_Version=1.0\nScaleHeight=44\n"));
  EXPECT_EQ(Get(h.Ctrl(), "ScaleHeight").lVal, 44);
  EXPECT_EQ(Get(h.Ctrl(), "Waveform").lVal, 0x0000FF);
}

TEST(Dispatch, NamesAreCaseInsensitiveAndArgumentsAreChecked) {
  CControlHarness h;
  std::vector<DISPID> ids;
  // Each name is looked up as a member in its own right, and 0 is a valid id, so it must not be
  // taken to mean "not found".
  ASSERT_EQ(h.Ctrl().GetIDsOfNames({"zoomInX", "RADIO"}, &ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{27, 0}));
  EXPECT_EQ(h.Ctrl().GetIDsOfNames({"NoSuchMember"}, &ids), DISP_E_UNKNOWNNAME);

  EXPECT_EQ(h.Call("GetCurFilePosition", {CVariant::Long(1)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(h.Call("LoadWaveFile", {}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(h.Call("LoadWaveFile", {CVariant::Long(3)}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(h.Call("ScrollToPosition", {CVariant::String("x")}), DISP_E_TYPEMISMATCH);
  // Two arguments are the right count here, since the refusal is about their type: plain longs do
  // not do for this member.
  EXPECT_EQ(h.Call("GetScrollRanges", {CVariant::Long(1), CVariant::Long(2)}), DISP_E_TYPEMISMATCH);
  std::vector<CVariant> none;
  EXPECT_EQ(h.Ctrl().Invoke(999, DISPATCH_METHOD, none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  std::vector<CVariant> one{CVariant::Long(1)};
  EXPECT_EQ(Put(h.Ctrl(), "Font", CVariant::Long(1)), DISP_E_TYPEMISMATCH);
  CVariant r;
  EXPECT_EQ(h.Call("GetCurFilePosition", {}, &r), S_OK);
  EXPECT_EQ(r.lVal, 0);
}

TEST(Dispatch, AnErrorInsideAMemberBecomesAnAutomationError) {
  CScopedTmpdir tmp;
  CControlHarness h;
  std::string error;
  // The file is never created, so the load fails inside the member. Invoke must turn that into a
  // result code and pass the description out through the error string.
  HRESULT hr = h.Call("LoadWaveFile", {CVariant::String(tmp.Dir().File("none.wav"))}, nullptr, &error);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(error.empty());
}

TEST(Control, EventsWaitForTheFirstLoadingExchange) {
  // With init false the harness leaves out the initialisation, which would otherwise link the
  // view. Loading from a bag is the other way to get linked.
  CControlHarness h(600, 200, /*init=*/false);
  EXPECT_EQ(h.Ctrl().m_bViewLinked, 0);
  EXPECT_EQ(h.Ctrl().m_view.m_pCtrl, nullptr);
  h.Ctrl().m_view.FireMessage("lost");  // no owner yet: nothing fires, nothing breaks
  EXPECT_TRUE(h.events.empty());
  h.Ctrl().LoadFromBag(CPropertyBag::Parse("_Version=1.0\n"));
  EXPECT_EQ(h.Ctrl().m_bViewLinked, 1);
  h.Ctrl().m_view.FireMessage("heard");
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].text, "heard");
}

}  // namespace trelvox

namespace trelvox {

TEST(Control, AFontTheStoragesCannotHoldIsRefused) {
  CControlHarness h;
  CFontDesc before = h.Ctrl().GetFont();
  // A bag writes a font as face,size,style on one line, so a comma in the face would shift the
  // fields: "DejaVu Sans,bold" would put bold where the size belongs. A newline would end the
  // entry early. The size stays at its default, so only the face can be the reason for the
  // refusal.
  for (const char* face : {"DejaVu Sans,bold", "Two\nLines", "", "Tab\tFace"}) {
    CFontDesc f;
    f.face = face;
    EXPECT_EQ(Put(h.Ctrl(), "Font", CVariant::Font(f)), DISP_E_EXCEPTION) << face;
  }
  CFontDesc tiny;
  tiny.size = 0;
  EXPECT_EQ(Put(h.Ctrl(), "Font", CVariant::Font(tiny)), DISP_E_EXCEPTION);
  EXPECT_EQ(h.Ctrl().GetFont(), before);

  // A stream naming such a face is damaged, and refusing it changes nothing.
  CControlHarness other;
  std::vector<uint8_t> bytes;
  other.Ctrl().SaveToStream(bytes);
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find("MS Sans Serif");
  ASSERT_NE(at, std::string::npos);
  // Turns "MS Sans Serif" into "MS,Sans Serif". The length stays the same, so the rest of the
  // stream still reads correctly and only the face is at fault.
  bytes[at + 2] = ',';
  EXPECT_THROW(h.Ctrl().LoadFromStream(bytes), CPropStorageError);
  EXPECT_EQ(h.Ctrl().GetFont(), before);
}

// A site that goes before its control (or lets it go) leaves the control with no site: what
// the control does after, its destructor's timer included, reaches no dead site.
TEST(Control, ASiteGoneOrDetachedIsNoLongerTheControlsSite) {
  CScopedTmpdir tmp;
  const std::string wave = tmp.Dir().File("a.wav");
  WriteWave(wave, PatternData(20000));
  CTrelvoxCtrl* ctrl = CreateControlThroughFactory();
  ASSERT_NE(ctrl, nullptr);
  {
    auto site = std::make_unique<CHeadlessSite>(200, 100);
    ctrl->SetClientSite(site.get());
    ctrl->InitNew();
    ctrl->LoadWaveFile(wave);
    site->Paint();
    ctrl->DeliverMouseMessage(WM_LBUTTONDOWN, MK_LBUTTON, 50, 60);  // capture, the caret timer
    ASSERT_EQ(site->Timers().size(), 1u);
  }
  // The site's destruction has cleared the control's pointer. The calls that follow would
  // otherwise use it for the capture, the timer, invalidating and painting.
  EXPECT_EQ(ctrl->GetClientSite(), nullptr);
  ctrl->DeliverMouseMessage(WM_MOUSEMOVE, MK_LBUTTON, 80, 60);
  ctrl->DeliverMouseMessage(WM_LBUTTONUP, 0, 80, 60);
  ctrl->OnTimer(1971);
  ctrl->InvalidateControl();
  ctrl->PaintWindow();
  ctrl->ZoomIn();

  CHeadlessSite other(200, 100);
  other.Attach(ctrl);  // the site now holds the reference
  // The count goes from 1, held by the site, to 2. Detach brings it back to 1, so the control
  // outlives the site's hold and the Release below destroys it.
  ctrl->AddRef();
  other.Detach();
  EXPECT_EQ(ctrl->GetClientSite(), nullptr);
  ctrl->Release();  // the last reference: its destructor finds no site
}

// A handler that throws: the window procedure (and the paint) keep the exception from the
// system's side, say what it was on the debugger channel, and the control goes on working.
TEST(Control, NoExceptionLeavesTheWindowProcedure) {
  // Fails on timer 7 only and passes other ids to the base, so the same object can show later that
  // it still works.
  struct CThrowingCtrl : CTrelvoxCtrl {
    void OnTimer(UINT id) override {
      if (id == 7) throw std::runtime_error("timer seven failed");
      CTrelvoxCtrl::OnTimer(id);
    }
    // An int is not a std::exception, so this needs a catch-all handler and has no text to report.
    void OnMouseMove(UINT, CPoint) override { throw 42; }
    void OnDraw(CDC*, const CRect&, const CRect&) override { throw std::runtime_error("no paint"); }
  };
  std::vector<std::string> heard;
  SetDebugListener([&](const std::string& text) { heard.push_back(text); });
  CHeadlessSite site(100, 50);
  auto* ctrl = new CThrowingCtrl;
  site.Attach(ctrl);
  ctrl->InitNew();
  // A message whose handler threw still returns 0, like one that was handled.
  EXPECT_EQ(ctrl->WindowProc(WM_TIMER, 7, 0), 0);
  EXPECT_EQ(ctrl->WindowProc(WM_MOUSEMOVE, 0, COleControl::MakePointParam(3, 4)), 0);
  site.Paint();
  EXPECT_EQ(ctrl->WindowProc(WM_TIMER, 8, 0), 0);  // still alive
  // The listener refers to the local vector, so it has to be removed before that goes out of
  // scope.
  SetDebugListener(nullptr);
  // Three failures, three lines: timer 8 threw nothing and adds none. The paint is reported by
  // PaintWindow itself, without a message number.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], "WindowProc: message 0x0113: exception: timer seven failed\n");
  EXPECT_EQ(heard[1], "WindowProc: message 0x0200: exception: of an unknown type\n");
  EXPECT_EQ(heard[2], "PaintWindow: exception: no paint\n");
}

}  // namespace trelvox
