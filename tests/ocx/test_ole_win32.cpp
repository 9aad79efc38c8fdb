// TRELVOX.OCX embedded by a container of the test's own: quick activation, the extent, the
// verbs and in-place activation on a small site with a frame, IOleObject::Close, the view
// sink, ambient changes from the site's IDispatch and frozen events.
#include "ocx/ocx_observe.h"

#include "ocx/client_site.h"

#include <ocidl.h>
#include <olectl.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace ocx_client;

// QuickActivate and GetMiscStatus must both give this value for the content aspect.
constexpr DWORD kRegisteredMiscStatus = 0x20191;
// In pixels: the size of the site's form, of the position it gives the control and of the
// rectangles passed to DoVerb, so the control fills the form.
constexpr int kWidth = 400, kHeight = 150;

// The frame of the test's container: holds the active object it is given, as a frame does.
class CFrame final : public IOleInPlaceFrame {
 public:
  // The log belongs to the site and is held by reference, so the frame must not outlive it.
  explicit CFrame(std::vector<std::string>& log) : log_(log) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IOleWindow) ||
        ::IsEqualIID(iid, IID_IOleInPlaceUIWindow) || ::IsEqualIID(iid, IID_IOleInPlaceFrame)) {
      *out = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The count deletes nothing, as the frame is a member of its site. It exists to be compared with
  // 1 once the control has let go.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // The frame has no window of its own to offer, so the control has to activate without one.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* w) override {
    *w = nullptr;
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // With no tool space granted, the control has no border to negotiate with this frame.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    log_.push_back(object ? "frame active" : "frame none");
    // The new object is referenced before the old one is released, so being given the same object
    // twice cannot drop its last reference. Null just lets the old one go.
    if (object) object->AddRef();
    if (active) active->Release();
    active = object;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE says the key was not an accelerator of the frame.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // Starts at 1 for the owner, so a control that has returned its references leaves exactly 1.
  ULONG refs = 1;
  IOleInPlaceActiveObject* active = nullptr;

 private:
  std::vector<std::string>& log_;
};

// The site of the test's container: a form window of its own, the frame, and (when `ambients`)
// the ambient BackColor and UserMode through its IDispatch. Writes down what the control tells
// it.
class CSite final : public CClientSite {
 public:
  // The window is made before the base class is built and handed to it. With `ambients` false the
  // control has to find its ambient values elsewhere, which the quick activation cases use.
  explicit CSite(bool ambients = true)
      : CClientSite(
            ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                              kHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr),
            ambients),
        frame(log) {}
  ~CSite() override {
    // A test that destroys the form itself sets it to null first, so the window is not destroyed
    // twice.
    if (form) ::DestroyWindow(form);
  }

  // What the control told the site (and the frame) since the last call.
  std::vector<std::string> Told() {
    // The swap leaves the log empty, so the next call returns just what came after this one.
    std::vector<std::string> t;
    t.swap(log);
    return t;
  }

  // Declared before the frame, which binds a reference to it: members are built in this order and
  // destroyed in the reverse.
  std::vector<std::string> log;
  CFrame frame;

 protected:
  // The base class passes the name of the call. These names and the frame's own entries share one
  // log, which lets a test check the order across both objects, such as "OnUIActivate" before
  // "frame active".
  void Note(const char* call) override { log.push_back(call); }
  IOleInPlaceFrame* Frame() override { return &frame; }
  void Position(RECT* pos) override { *pos = RECT{0, 0, kWidth, kHeight}; }
};

// A view and object sink: counts what it is told.
class CAdviseSink final : public IAdviseSinkEx {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IAdviseSink) ||
        ::IsEqualIID(iid, IID_IAdviseSinkEx)) {
      *out = static_cast<IAdviseSinkEx*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Counting without deleting lets the sink live on the stack and lets a test see whether the
  // control gave its references back.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG) override {
    // Other aspects are ignored, so the count stands for changes of the content picture alone.
    if (aspect == DVASPECT_CONTENT) ++viewChanges;
  }
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {
    ++closes;
    // The pointer is cleared before the Release, because that Release may destroy the object that
    // is making this very call, and a second notice must not release it again.
    if (IUnknown* last = releaseOnClose) {
      releaseOnClose = nullptr;
      last->Release();
    }
  }
  void STDMETHODCALLTYPE OnViewStatusChange(DWORD) override {}

  ULONG refs = 1;
  int viewChanges = 0;
  int closes = 0;
  IUnknown* releaseOnClose = nullptr;  // a container that lets the object go when it closes
};

// A sink of the control's events and of its property notifications: counts them.
class CSinks final : public IDispatch, public IPropertyNotifySink {
 public:
  // Both bases derive from IUnknown, so each interface needs the cast to its own base. IUnknown is
  // answered with the IDispatch pointer every time, as COM identity requires, and the events'
  // interface is that same dispatch.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDispatch) || ::IsEqualIID(iid, EventsIid()))
      *out = static_cast<IDispatch*>(this);
    else if (::IsEqualIID(iid, IID_IPropertyNotifySink))
      *out = static_cast<IPropertyNotifySink*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Neither the id nor the arguments are looked at: the tests ask only whether events arrive.
    ++events;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    // The ids are kept in order, so a test can demand one exact list and notice an extra
    // notification.
    changed.push_back(id);
    return S_OK;
  }
  // S_OK lets the change go ahead; S_FALSE would forbid it.
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }

  ULONG refs = 1;
  int events = 0;
  std::vector<DISPID> changed;
};

// The caller owns the reference returned. A refused interface is recorded as a failure and gives
// null.
template <typename I>
I* As(IUnknown* object, REFIID iid) {
  I* p = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

// Adds a cached IOleObject to the observed control. A test that wants a new control within its
// loop must release and clear both object_ and control_, or the next case would go on with the old
// one.
class OcxOle : public OcxObserved {
 protected:
  void TearDown() override {
    // object_ keeps the control alive, so it goes before the base class takes down the rest.
    if (object_) object_->Release();
    OcxObserved::TearDown();
  }
  // Asks for the interface on the first call and hands out the same pointer afterwards. No
  // reference is added for the caller, who must not release the result.
  IOleObject* Object() {
    if (!object_) object_ = As<IOleObject>(Control(), IID_IOleObject);
    return object_;
  }
  // Unlike Object(), this makes a new reference with each call, and the caller releases it.
  template <typename I>
  I* Facet(REFIID iid) {
    return As<I>(Control(), iid);
  }
  // Starting values such as BackColor are taken from the ambient ones here, so a test that cares
  // about them sites the control first.
  void InitNew() {
    IPersistStreamInit* ps = Facet<IPersistStreamInit>(IID_IPersistStreamInit);
    EXPECT_EQ(ps->InitNew(), S_OK);
    ps->Release();
  }
  LONG Get(const wchar_t* name) {
    VARIANT r;
    ::VariantInit(&r);
    EXPECT_EQ(Call(name, DISPATCH_PROPERTYGET, {}, &r), S_OK) << Narrow(name);
    VARIANT l;
    ::VariantInit(&l);
    // A colour with its top bit set comes out negative: 0x80000005 is returned as -2147483643.
    // Callers cast back to OLE_COLOR before comparing.
    EXPECT_EQ(::VariantChangeType(&l, &r, 0, VT_I4), S_OK);
    ::VariantClear(&r);
    return l.lVal;
  }
  // Loads the fixture's good file. Besides giving the control something to select in, a load
  // raises events, and the tests of event sinks use it for that.
  HRESULT Load() {
    VARIANT name = Text(Wide(good_));
    HRESULT hr = Call(L"LoadWaveFile", DISPATCH_METHOD, {name});
    ::VariantClear(&name);
    return hr;
  }
  std::pair<LONG, LONG> Selection() {
    // Neither output is expected to be -7, so one that was not written shows up.
    LONG lo = -7, hi = -7;
    EXPECT_EQ(Call(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&lo), LongRef(&hi)}), S_OK);
    return {lo, hi};
  }
  // A drag of the mouse over the control's window, as its window procedure gets it.
  void Drag(HWND hwnd) {
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 100));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 100));
  }
  HWND Window() {
    IOleInPlaceObject* ip = Facet<IOleInPlaceObject>(IID_IOleInPlaceObject);
    // GetWindow's answer is not checked here: while the control is inactive it fails and the
    // result is null, which some tests expect.
    HWND hwnd = nullptr;
    ip->GetWindow(&hwnd);
    ip->Release();
    return hwnd;
  }

  // Owned here: released in TearDown, or earlier by a test that then sets it to null.
  IOleObject* object_ = nullptr;
};

struct QuickCase {
  const char* name;
  bool siteAmbients;    // the site answers the ambient properties through its IDispatch
  DWORD ambientFlags;   // the call's
  OLE_COLOR backColor;  // what BackColor then starts as
  bool runMode;         // whether a drag over the window then selects
};

TEST_F(OcxOle, QuickActivationSitesTheControlConnectsTheSinksAndAnswers) {
  // In the first case the site's own colour wins over the colorBack of the call, 0x00123456, and
  // its user mode wins over flags of 0. In the other two the site answers no ambients, so the
  // call's colour and its user mode flag decide.
  const QuickCase cases[] = {
      {"the site's ambient dispatch", true, 0, 0x00C08040, true},
      {"the call's own ambients", false, QACONTAINER_USERMODE, 0x00123456, true},
      {"the call's own ambients at design time", false, 0, 0x00123456, false},
  };
  for (const QuickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The site and the sinks stand outside the inner block: the control keeps references to them
    // and has to be gone before their counts are checked.
    CSite site(c.siteAmbients);
    CAdviseSink view;
    CSinks sinks;
    {
      IUnknown* unknown = nullptr;
      // Created straight from the class object, so that QuickActivate is the first thing the
      // control is asked to do.
      ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
      IQuickActivate* quick = As<IQuickActivate>(unknown, IID_IQuickActivate);
      QACONTAINER container{};
      container.cbSize = sizeof container;
      container.pClientSite = &site;
      container.pAdviseSink = &view;
      container.pPropertyNotifySink = &sinks;
      // The cast picks one of the two IUnknown bases; without it the conversion would be
      // ambiguous.
      container.pUnkEventSink = static_cast<IDispatch*>(&sinks);
      container.dwAmbientFlags = c.ambientFlags;
      container.colorBack = 0x00123456;
      // The size is in ten-thousandths of a point, so 120000 is 12 points.
      FONTDESC fontDesc{sizeof(FONTDESC),
                        const_cast<LPOLESTR>(L"Arial"),
                        CY{{120000, 0}},
                        FW_BOLD,
                        ANSI_CHARSET,
                        FALSE,
                        FALSE,
                        FALSE};
      IFont* font = nullptr;
      ASSERT_EQ(::OleCreateFontIndirect(&fontDesc, IID_IFont, reinterpret_cast<void**>(&font)), S_OK);
      container.pFont = font;
      QACONTROL answer{};
      answer.cbSize = sizeof answer;
      // Structures that are too small, or none, change nothing.
      QACONTROL small = answer;
      // One byte short is already too small.
      small.cbSize = sizeof small - 1;
      EXPECT_EQ(quick->QuickActivate(&container, &small), E_INVALIDARG);
      EXPECT_EQ(quick->QuickActivate(nullptr, &answer), E_POINTER);
      // The count is still the owner's 1: the refused calls kept no reference to the site.
      EXPECT_EQ(site.refs, 1u);

      ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
      EXPECT_EQ(answer.dwMiscStatus, kRegisteredMiscStatus);
      EXPECT_EQ(answer.dwViewStatus, 0u);  // no IViewObjectEx: nothing promised
      // Zero is not a valid cookie, so each of these shows that a connection was made.
      EXPECT_NE(answer.dwEventCookie, 0u);
      EXPECT_NE(answer.dwPropNotifyCookie, 0u);
      EXPECT_EQ(answer.dwPointerActivationPolicy, 0u);

      IOleObject* object = As<IOleObject>(unknown, IID_IOleObject);
      IOleClientSite* given = nullptr;
      EXPECT_EQ(object->GetClientSite(&given), S_OK);
      EXPECT_EQ(given, static_cast<IOleClientSite*>(&site));
      // GetClientSite adds a reference to what it returns; left unreleased, it would spoil the
      // final count of 1. The same goes for the advise sink below.
      if (given) given->Release();
      IViewObject2* viewObject = As<IViewObject2>(unknown, IID_IViewObject2);
      IAdviseSink* adviseSink = nullptr;
      DWORD aspects = 0;
      EXPECT_EQ(viewObject->GetAdvise(&aspects, nullptr, &adviseSink), S_OK);
      EXPECT_EQ(adviseSink, static_cast<IAdviseSink*>(&view));
      EXPECT_EQ(aspects, DWORD(DVASPECT_CONTENT));
      if (adviseSink) adviseSink->Release();

      IPersistStreamInit* ps = As<IPersistStreamInit>(unknown, IID_IPersistStreamInit);
      // Comes after the quick activation, so that the control initialises itself from the ambients
      // it has just been given.
      EXPECT_EQ(ps->InitNew(), S_OK);
      ps->Release();
      // From here on the fixture's helpers Get, Call, Load and Window work on this control.
      control_ = As<IDispatch>(unknown, IID_IDispatch);
      EXPECT_EQ(OLE_COLOR(Get(L"BackColor")), c.backColor);
      VARIANT fontNow;
      ::VariantInit(&fontNow);
      ASSERT_EQ(Call(L"Font", DISPATCH_PROPERTYGET, {}, &fontNow), S_OK);
      const std::string described = Describe(fontNow);
      ::VariantClear(&fontNow);
      // The call's font (12 points, bold; Wine names the face it maps Arial to): the site's
      // dispatch answers no font, so the call's holds, where its colour gives way to the site's.
      EXPECT_NE(described.find(" 120000 1"), std::string::npos) << described;
      ASSERT_EQ(Load(), S_OK);
      EXPECT_GT(sinks.events, 0) << "the event sink is not connected";
      RECT rc{0, 0, kWidth, kHeight};
      // The control has a window to drag over only once it is active in place.
      ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.form, &rc), S_OK);
      // The drag runs from x 100 to x 40. In run mode it must change the selection; at design time
      // it must leave it as it was.
      const auto unselected = Selection();
      Drag(Window());
      EXPECT_EQ(Selection() != unselected, c.runMode);
      ASSERT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x00FF00)}), S_OK);
      // The sink has been connected since QuickActivate, so this list also shows that InitNew, the
      // load and the activation sent no property notification.
      EXPECT_EQ(sinks.changed, std::vector<DISPID>{kBackColor});

      // The cookies are those of the connection points.
      IConnectionPointContainer* points =
          As<IConnectionPointContainer>(unknown, IID_IConnectionPointContainer);
      // Unadvise accepts a cookie only at the connection point that issued it, so the two cookies
      // cannot have been swapped.
      for (auto [iid, cookie] : {std::pair{EventsIid(), answer.dwEventCookie},
                                 std::pair{IID_IPropertyNotifySink, answer.dwPropNotifyCookie}}) {
        IConnectionPoint* point = nullptr;
        ASSERT_EQ(points->FindConnectionPoint(iid, &point), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        point->Release();
      }
      points->Release();
      const int before = sinks.events;
      ASSERT_EQ(Load(), S_OK);
      EXPECT_EQ(sinks.events, before);
      // Two connections were made on this one object, and both have returned their references.
      EXPECT_EQ(sinks.refs, 1u);

      // A null sink ends the view advice and frees the control's reference to `view`.
      EXPECT_EQ(viewObject->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
      viewObject->Release();
      // Closed first, while it still has its site to tell, and then taken off the site. The site's
      // count could not return to 1 otherwise.
      EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
      EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
      object->Release();
      quick->Release();
      font->Release();
      control_->Release();
      // Cleared so that neither the next case nor the fixture uses or releases the old control.
      control_ = nullptr;
      unknown->Release();
    }
    EXPECT_EQ(site.refs, 1u);
    EXPECT_EQ(view.refs, 1u);
    // S_OK proves that the control itself is gone, and not just its references to the site.
    EXPECT_EQ(canUnload_(), S_OK);
  }
}

TEST_F(OcxOle, TheExtentRoundTripsInHimetricAndStartsAt400By150Pixels) {
  IQuickActivate* quick = Facet<IQuickActivate>(IID_IQuickActivate);
  IViewObject2* view = Facet<IViewObject2>(IID_IViewObject2);
  // Reads the extent by three interfaces, checks that they agree and returns it once. The start
  // value of -1 shows up any output that was not written.
  const auto all = [&] {
    SIZEL a{-1, -1}, b{-1, -1}, c{-1, -1};
    EXPECT_EQ(Object()->GetExtent(DVASPECT_CONTENT, &a), S_OK);
    EXPECT_EQ(quick->GetContentExtent(&b), S_OK);
    EXPECT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &c), S_OK);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    EXPECT_EQ(a.cx, c.cx);
    EXPECT_EQ(a.cy, c.cy);
    return std::pair(a.cx, a.cy);
  };
  // 400 x 2540 / 96 is 10583.3 and 150 x 2540 / 96 is 3968.75, so the conversion rounds to the
  // nearest unit: 10583 by 3969.
  EXPECT_EQ(all(), std::pair(LONG(10583), LONG(3969)));  // 400 x 150 pixels at 96 dots per inch

  // Extents must be kept as given and not by way of pixels: 1 unit is about 0.04 of a pixel and
  // would come back as 0. LONG_MAX would overflow if it were multiplied in 32 bits, and a height
  // of 0 is allowed.
  const SIZEL sizes[] = {{5000, 2000}, {1, 1}, {2540, 0}, {LONG_MAX, LONG_MAX}};
  for (int i = 0; i < 4; ++i) {
    SIZEL s = sizes[i];
    // The two setters take turns, while all() reads through each interface, so a size set by one
    // is seen by the others.
    if (i % 2) {
      EXPECT_EQ(quick->SetContentExtent(&s), S_OK);
    } else {
      EXPECT_EQ(Object()->SetExtent(DVASPECT_CONTENT, &s), S_OK);
    }
    EXPECT_EQ(all(), std::pair(sizes[i].cx, sizes[i].cy)) << i;
  }
  SIZEL s{100, 100};
  EXPECT_EQ(Object()->SetExtent(DVASPECT_ICON, &s), DV_E_DVASPECT);
  EXPECT_EQ(Object()->GetExtent(DVASPECT_ICON, &s), DV_E_DVASPECT);
  EXPECT_EQ(view->GetExtent(DVASPECT_THUMBNAIL, -1, nullptr, &s), DV_E_DVASPECT);
  EXPECT_EQ(Object()->SetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);
  EXPECT_EQ(quick->GetContentExtent(nullptr), E_POINTER);
  // The refused calls left the last size in place.
  EXPECT_EQ(all(), std::pair(LONG_MAX, LONG_MAX));
  view->Release();
  quick->Release();
}

TEST_F(OcxOle, MiscStatusUserClassAndVerbsOfTheRegistry) {
  DWORD status = 0;
  EXPECT_EQ(Object()->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, kRegisteredMiscStatus);
  // An aspect other than the content is no error, but has no status bits.
  EXPECT_EQ(Object()->GetMiscStatus(DVASPECT_ICON, &status), S_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Object()->GetMiscStatus(DVASPECT_CONTENT, nullptr), E_POINTER);
  CLSID clsid{};
  EXPECT_EQ(Object()->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(::IsEqualCLSID(clsid, clsid_));
  EXPECT_EQ(Object()->GetUserClassID(nullptr), E_POINTER);
  // The control registers no verbs of its own: the registry's answer, and no enumerator. Which
  // answer depends on whether the class is registered in this prefix (another test registers and
  // removes it): not registered, registered without a Verb key, or no verbs.
  IEnumOLEVERB* verbs = reinterpret_cast<IEnumOLEVERB*>(1);
  HRESULT hr = Object()->EnumVerbs(&verbs);
  EXPECT_TRUE(hr == OLEOBJ_E_NOVERBS || hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_KEYMISSING)
      << std::hex << hr;
  EXPECT_EQ(verbs, nullptr);
  EXPECT_EQ(Object()->EnumVerbs(nullptr), E_POINTER);
}

struct VerbCase {
  LONG verb;
  HRESULT answer;
  // The exact calls in order; an empty list means that the verb had nothing to change.
  std::vector<std::string> told;  // to the site and the frame
  // The state after the verb.
  bool visible, uiActive;
};

TEST_F(OcxOle, VerbsActivateInPlaceAndUiHideAndShowOnTheSite) {
  CSite site;
  RECT rc{0, 0, kWidth, kHeight};
  // Without a site there is nothing to activate in.
  EXPECT_EQ(Object()->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, site.form, &rc), E_UNEXPECTED);
  ASSERT_EQ(Object()->SetClientSite(&site), S_OK);
  InitNew();
  const VerbCase cases[] = {
      {OLEIVERB_INPLACEACTIVATE, S_OK, {"OnInPlaceActivate"}, true, false},
      {OLEIVERB_INPLACEACTIVATE, S_OK, {}, true, false},
      {OLEIVERB_UIACTIVATE, S_OK, {"OnUIActivate", "frame active"}, true, true},
      {OLEIVERB_HIDE, S_OK, {"frame none", "OnUIDeactivate"}, false, false},
      {OLEIVERB_SHOW, S_OK, {"OnUIActivate", "frame active"}, true, true},
      {OLEIVERB_PRIMARY, S_OK, {}, true, true},
      {7, OLEOBJ_S_INVALIDVERB, {}, true, true},  // an unknown verb is the primary one
      {OLEIVERB_OPEN, E_NOTIMPL, {}, true, true},
      {OLEIVERB_DISCARDUNDOSTATE, E_NOTIMPL, {}, true, true},
      {-77, E_NOTIMPL, {}, true, true},
  };
  // The cases run in order on one control, each from the state the last one left. Hiding, for
  // example, ends the user interface activation but keeps the control active in place, so the SHOW
  // after it tells of "OnUIActivate" and not of "OnInPlaceActivate" again.
  for (const VerbCase& c : cases) {
    SCOPED_TRACE(c.verb);
    EXPECT_EQ(Object()->DoVerb(c.verb, nullptr, &site, 0, site.form, &rc), c.answer);
    EXPECT_EQ(site.Told(), c.told);
    HWND hwnd = Window();
    // The window outlives a hide: it stays a child of the form and merely loses its visible style.
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(::GetParent(hwnd), site.form);
    // The style bit is read directly because IsWindowVisible would also depend on the parent
    // windows.
    EXPECT_EQ((::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
    EXPECT_EQ(site.frame.active != nullptr, c.uiActive);
  }
  IOleInPlaceObject* ip = Facet<IOleInPlaceObject>(IID_IOleInPlaceObject);
  EXPECT_EQ(ip->InPlaceDeactivate(), S_OK);
  // Deactivation takes the steps back in reverse: the frame's active object and the user interface
  // first, then the place in the window.
  EXPECT_EQ(site.Told(), (std::vector<std::string>{"frame none", "OnUIDeactivate", "OnInPlaceDeactivate"}));
  HWND hwnd = reinterpret_cast<HWND>(1);
  EXPECT_EQ(ip->GetWindow(&hwnd), E_FAIL);
  EXPECT_EQ(hwnd, nullptr);
  ip->Release();
  // An unknown verb from inactive activates it as the primary verb does.
  EXPECT_EQ(Object()->DoVerb(3, nullptr, &site, 0, site.form, &rc), OLEOBJ_S_INVALIDVERB);
  EXPECT_EQ(site.Told(), (std::vector<std::string>{"OnInPlaceActivate", "OnUIActivate", "frame active"}));
  // Close on an active control must deactivate it by the same steps as InPlaceDeactivate.
  EXPECT_EQ(Object()->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(site.Told(), (std::vector<std::string>{"frame none", "OnUIDeactivate", "OnInPlaceDeactivate"}));
  EXPECT_EQ(Object()->SetClientSite(nullptr), S_OK);
  // With the site taken away, no reference to the control is left in the frame and none to the
  // site or frame in the control.
  EXPECT_EQ(site.frame.active, nullptr);
  EXPECT_EQ(site.frame.refs, 1u);
  EXPECT_EQ(site.refs, 1u);
}

struct CloseCase {
  DWORD option;
  bool modified;
  // Whether the site is then asked to save: the control must be modified and the option must not
  // be OLECLOSE_NOSAVE.
  bool saved;
};

TEST_F(OcxOle, CloseDeactivatesSavesWhenAskedAndTellsTheSinks) {
  const CloseCase cases[] = {
      {OLECLOSE_NOSAVE, true, false},
      {OLECLOSE_SAVEIFDIRTY, true, true},
      {OLECLOSE_SAVEIFDIRTY, false, false},
      {OLECLOSE_PROMPTSAVE, true, true},
  };
  for (const CloseCase& c : cases) {
    // Gives each case its own number in the trace: OLECLOSE_NOSAVE is 1, so its modified case
    // shows as 11.
    SCOPED_TRACE(c.option * 10 + c.modified);
    CSite site;
    CAdviseSink sink;
    ASSERT_EQ(Object()->SetClientSite(&site), S_OK);
    InitNew();
    // InitNew leaves the control unmodified, and this change of colour is what makes it dirty.
    if (c.modified) {
      ASSERT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x0000FF)}), S_OK);
    }
    RECT rc{0, 0, kWidth, kHeight};
    ASSERT_EQ(Object()->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.form, &rc), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(Object()->Advise(&sink, &cookie), S_OK);
    // Throws away what the activation told, so that the list below holds the news of Close alone.
    site.Told();
    EXPECT_EQ(Object()->Close(c.option), S_OK);
    // The control leaves its place before it asks the site to save it.
    std::vector<std::string> told = {"OnInPlaceDeactivate"};
    if (c.saved) told.push_back("SaveObject");
    EXPECT_EQ(site.Told(), told);
    // The sink hears of the close once, whether or not anything was saved.
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(Object()->Unadvise(cookie), S_OK);
    // The first Unadvise used the cookie up.
    EXPECT_EQ(Object()->Unadvise(cookie), OLE_E_NOCONNECTION);
    EXPECT_EQ(Object()->SetClientSite(nullptr), S_OK);
    // Both references must go for the control to be destroyed; the next case then starts with a
    // new, unmodified one.
    object_->Release();
    object_ = nullptr;
    control_->Release();
    control_ = nullptr;
    EXPECT_EQ(sink.refs, 1u);
    EXPECT_EQ(site.refs, 1u);
  }
}

struct AdviseCase {
  DWORD aspects, advf;
  // Both are running totals: with ADVF_PRIMEFIRST the notice at once and two changes make 3.
  int toldAtOnce, toldAfterTwoChanges;
  // With ADVF_ONLYONCE the control drops the sink after its first notice. Combined with
  // ADVF_PRIMEFIRST, that first notice is the one sent at once, so no change is reported at all.
  bool held;
};

TEST_F(OcxOle, TheViewSinkIsToldOfPictureChangesAsItAskedUntilLetGo) {
  const AdviseCase cases[] = {
      {DVASPECT_CONTENT, 0, 0, 2, true},
      {DVASPECT_CONTENT, ADVF_PRIMEFIRST, 1, 3, true},
      {DVASPECT_CONTENT, ADVF_ONLYONCE, 0, 1, false},
      {DVASPECT_CONTENT, ADVF_PRIMEFIRST | ADVF_ONLYONCE, 1, 1, false},
      {DVASPECT_ICON, 0, 0, 0, true},
  };
  CSite site;
  ASSERT_EQ(Object()->SetClientSite(&site), S_OK);
  InitNew();
  IViewObject2* view = Facet<IViewObject2>(IID_IViewObject2);
  for (const AdviseCase& c : cases) {
    // The aspect times 100 plus the flags, so the content aspect with ADVF_PRIMEFIRST reads 102.
    SCOPED_TRACE(c.aspects * 100 + c.advf);
    CAdviseSink sink;
    ASSERT_EQ(view->SetAdvise(c.aspects, c.advf, &sink), S_OK);
    EXPECT_EQ(sink.viewChanges, c.toldAtOnce);
    // The two puts use different colours, so that both change the picture.
    ASSERT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x0000FF)}), S_OK);
    ASSERT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x00FF00)}), S_OK);
    EXPECT_EQ(sink.viewChanges, c.toldAfterTwoChanges);
    DWORD aspects = 0, advf = 0;
    // Starts non-null, so a sink that has been let go must be answered with a written null.
    IAdviseSink* held = reinterpret_cast<IAdviseSink*>(1);
    EXPECT_EQ(view->GetAdvise(&aspects, &advf, &held), S_OK);
    EXPECT_EQ(held != nullptr, c.held);
    if (held) {
      EXPECT_EQ(held, static_cast<IAdviseSink*>(&sink));
      EXPECT_EQ(aspects, c.aspects);
      EXPECT_EQ(advf, c.advf);
      held->Release();
    }
    // Let go: no more news.
    ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
    const int before = sink.viewChanges;
    ASSERT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x000080)}), S_OK);
    EXPECT_EQ(sink.viewChanges, before);
    // The count is back at 1 in both ways of ending: dropped after one notice, or replaced by
    // null.
    EXPECT_EQ(sink.refs, 1u);
  }
  view->Release();
  EXPECT_EQ(Object()->SetClientSite(nullptr), S_OK);
}

struct AmbientCase {
  // The id passed to OnAmbientPropertyChange; DISPID_UNKNOWN stands for more than one property at
  // once.
  DISPID told;
  bool backColorChanges, userModeChanges;
};

TEST_F(OcxOle, AnAmbientChangeIsReadAgainFromTheSitesDispatch) {
  const AmbientCase cases[] = {
      {DISPID_AMBIENT_BACKCOLOR, true, false},
      {DISPID_AMBIENT_USERMODE, false, true},
      {DISPID_UNKNOWN, true, true},
  };
  for (const AmbientCase& c : cases) {
    SCOPED_TRACE(c.told);
    CSite site;
    ASSERT_EQ(Object()->SetClientSite(&site), S_OK);
    // Changed after the control was sited, so the new value can reach it only if it asks the site
    // again when told.
    if (c.backColorChanges) site.backColor = 0x00332211;
    if (c.userModeChanges) site.userMode = false;
    IOleControl* ole = Facet<IOleControl>(IID_IOleControl);
    EXPECT_EQ(ole->OnAmbientPropertyChange(c.told), S_OK);
    ole->Release();
    // The control initialised now starts with the container's colour.
    InitNew();
    // 0x00C08040 is the colour the site starts with and must still hold where just the user mode
    // changed.
    EXPECT_EQ(OLE_COLOR(Get(L"BackColor")), c.backColorChanges ? 0x00332211u : 0x00C08040u);
    // A drag at design time is the form's.
    ASSERT_EQ(Load(), S_OK);
    RECT rc{0, 0, kWidth, kHeight};
    ASSERT_EQ(Object()->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.form, &rc), S_OK);
    const auto unselected = Selection();
    Drag(Window());
    // The site starts in user mode, where a drag selects. Once the change to design mode has been
    // read, the same drag leaves the selection alone.
    EXPECT_EQ(Selection() == unselected, c.userModeChanges);
    EXPECT_EQ(Object()->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(Object()->SetClientSite(nullptr), S_OK);
    // The next case needs a control that has read nothing from this site.
    object_->Release();
    object_ = nullptr;
    control_->Release();
    control_ = nullptr;
    EXPECT_EQ(site.refs, 1u);
  }
}

struct ColorCase {
  VARTYPE type;
  OLE_COLOR color;
};

TEST_F(OcxOle, TheAmbientBackColorIsTakenAsEitherKindOfInteger) {
  const ColorCase cases[] = {
      {VT_I4, 0x00332211},
      {VT_UI4, 0x00332211},
      {VT_I4, 0x80000005},   // COLOR_WINDOW, as a negative long
      {VT_UI4, 0x80000005},  // and as OLE_COLOR's own type
  };
  for (const ColorCase& c : cases) {
    // The type goes above the 32 bits of the colour, so cases with the same colour still have
    // different traces.
    SCOPED_TRACE(c.type * 0x100000000ll + c.color);
    CSite site;
    // Colour and type are set before siting, so the control meets them the first time it reads the
    // ambients.
    site.backColor = c.color;
    site.backColorType = c.type;
    ASSERT_EQ(Object()->SetClientSite(&site), S_OK);
    InitNew();
    // Compared as unsigned: 0x80000005 must survive bit for bit, although Get returns it as a
    // negative long.
    EXPECT_EQ(OLE_COLOR(Get(L"BackColor")), c.color);
    EXPECT_EQ(Object()->SetClientSite(nullptr), S_OK);
    object_->Release();
    object_ = nullptr;
    control_->Release();
    control_ = nullptr;
  }
}

TEST_F(OcxOle, EventsAreDroppedWhileFrozenAndTheFreezesAreCounted) {
  CSinks sink;
  IConnectionPointContainer* points = Facet<IConnectionPointContainer>(IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(points->FindConnectionPoint(EventsIid(), &point), S_OK);
  DWORD cookie = 0;
  // The cast chooses the IDispatch base, as the sink has two IUnknown bases.
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
  IOleControl* ole = Facet<IOleControl>(IID_IOleControl);
  // (freeze +1 / thaw -1, whether a load's events then reach the sink)
  const std::pair<BOOL, bool> steps[] = {
      {TRUE, false}, {TRUE, false}, {FALSE, false}, {FALSE, true}, {FALSE, true}};
  // The count goes 1, 2, 1, 0, so the first thaw is not enough and the second lets events through.
  // The last thaw finds the count at zero and must leave events flowing.
  for (auto [freeze, told] : steps) {
    EXPECT_EQ(ole->FreezeEvents(freeze), S_OK);
    // Taken anew in each step, so that just this step's load is judged.
    const int before = sink.events;
    ASSERT_EQ(Load(), S_OK);
    EXPECT_EQ(sink.events > before, told) << freeze;
  }
  ole->Release();
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  point->Release();
  points->Release();
  EXPECT_EQ(sink.refs, 1u);
}

TEST_F(OcxOle, ASinkThatLetsTheObjectGoWhenItClosesLeavesTheCloseWhole) {
  CSite site;
  // Round 0 lets the object go from the first sink, round 1 from the second, and round 2 from the
  // second while the control is active in place.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CAdviseSink first, second;
    IOleObject* object = nullptr;
    // Made without the fixture's Control(), so `object` is the one reference that keeps the
    // control alive.
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    DWORD a = 0, b = 0;
    ASSERT_EQ(object->Advise(&first, &a), S_OK);
    ASSERT_EQ(object->Advise(&second, &b), S_OK);
    // The container's only reference goes with the first sink's news; the second is told too.
    (round == 0 ? first : second).releaseOnClose = object;
    RECT rc{0, 0, kWidth, kHeight};
    if (round == 2) {
      ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.form, &rc), S_OK);
    }
    // The sink releases that reference inside this call, so the control must keep itself alive
    // until Close has finished. `object` must not be used afterwards.
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(second.closes, 1);
    // There was no Unadvise and no SetClientSite(nullptr): the control's own destruction has to
    // return the references to the sinks and the site.
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(site.refs, 1u);
    EXPECT_EQ(canUnload_(), S_OK);
  }
}

TEST_F(OcxOle, AnActiveControlLeavesItsSiteWhenMovedOrLetGo) {
  CSite first, second;
  RECT rc{0, 0, kWidth, kHeight};
  IOleObject* object = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
  ASSERT_EQ(object->SetClientSite(&first), S_OK);
  ASSERT_EQ(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &first, 0, first.form, &rc), S_OK);
  // Drops the news of the activation, so that what follows is the news of the move.
  first.Told();
  // Sited elsewhere: out of the first site's window, its frame let go.
  ASSERT_EQ(object->SetClientSite(&second), S_OK);
  EXPECT_EQ(first.Told(), (std::vector<std::string>{"frame none", "OnUIDeactivate", "OnInPlaceDeactivate"}));
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(first.frame.refs, 1u);
  // The move left the control inactive, so it has to be activated afresh in the second form.
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &second, 0, second.form, &rc), S_OK);
  EXPECT_EQ(second.Told(), std::vector<std::string>{"OnInPlaceActivate"});
  // The container's last reference while it is active: the control deactivates itself.
  object->Release();
  // Activated in place but without its user interface, so there is no frame or user interface to
  // give up first.
  EXPECT_EQ(second.Told(), std::vector<std::string>{"OnInPlaceDeactivate"});
  EXPECT_EQ(second.refs, 1u);
  EXPECT_EQ(second.frame.refs, 1u);
  // The control's window was a child of the form and has gone with it.
  EXPECT_EQ(::GetWindow(second.form, GW_CHILD), nullptr);
  EXPECT_EQ(canUnload_(), S_OK);
}

TEST_F(OcxOle, AFormDestroyedUnderTheActiveControlLeavesItUsable) {
  CSite site;
  RECT rc{0, 0, kWidth, kHeight};
  ASSERT_EQ(Object()->SetClientSite(&site), S_OK);
  InitNew();
  ASSERT_EQ(Object()->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, site.form, &rc), S_OK);
  ::DestroyWindow(site.form);
  // Tells the site's destructor that there is no window left to destroy. Destroying the form has
  // already destroyed the control's child window, without a deactivation.
  site.form = nullptr;
  EXPECT_EQ(Window(), nullptr);
  // Loading, recolouring and zooming all change the picture, and each must succeed with no window
  // to draw in.
  ASSERT_EQ(Load(), S_OK);
  ASSERT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x0000FF)}), S_OK);
  EXPECT_EQ(Call(L"ZoomIn", DISPATCH_METHOD, {}), S_OK);
  IOleInPlaceObject* ip = Facet<IOleInPlaceObject>(IID_IOleInPlaceObject);
  // New rectangles are accepted though there is no window to move.
  EXPECT_EQ(ip->SetObjectRects(&rc, &rc), S_OK);
  ip->Release();
  // Hiding and showing succeed without a window, even with no parent window given.
  EXPECT_EQ(Object()->DoVerb(OLEIVERB_HIDE, nullptr, &site, 0, nullptr, &rc), S_OK);
  EXPECT_EQ(Object()->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, nullptr, &rc), S_OK);
  EXPECT_EQ(Object()->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(Object()->SetClientSite(nullptr), S_OK);
  // Close and the loss of the site still return the references to the frame and the site, though
  // the window was lost while the control was active.
  EXPECT_EQ(site.frame.refs, 1u);
  EXPECT_EQ(site.refs, 1u);
}

}  // namespace
