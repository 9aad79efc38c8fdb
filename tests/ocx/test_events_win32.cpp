// TRELVOX.OCX's events, stock font object and colours through the system's interfaces: the
// connection points and their enumerators, IProvideClassInfo2, sinks told through
// IDispatch::Invoke with real VARIANTs (also sinks that disconnect or fail while they are told),
// property notifications, the Font property as an IFontDisp and BackColor as an OLE_COLOR.
#include "support/support.h"
#include "support/wave_files.h"

#include "ocx/ocx_client.h"

#include <olectl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ocx_client;

// A sink of the control's events: it answers IDispatch and (or only) the event dispinterface
// and writes down each call as "DISPID:argument".
class CEventSink final : public CStackEventSink {
 public:
  CEventSink(bool eventIid, bool dispatch) : CStackEventSink(eventIid, dispatch) {}

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO* e,
                                   UINT*) override {
    std::wstring line = std::to_wstring(id) + L":";
    if (flags != DISPATCH_METHOD || !p || p->cNamedArgs != 0 || p->cArgs != 1) {
      line += L"bad call";
    } else if (id == 1 && p->rgvarg[0].vt == VT_BSTR) {
      line += p->rgvarg[0].bstrVal;
    } else if (id == 2 && p->rgvarg[0].vt == VT_I4) {
      line += std::to_wstring(p->rgvarg[0].lVal);
    } else {
      line += L"vt " + std::to_wstring(p->rgvarg[0].vt);
    }
    calls.push_back(line);
    HRESULT hr = onEvent ? onEvent() : S_OK;
    if (hr == DISP_E_EXCEPTION && e) {
      e->scode = E_FAIL;
      e->bstrDescription = ::SysAllocString(L"this sink fails");
    }
    return hr;
  }

  std::vector<std::wstring> calls;
  std::function<HRESULT()> onEvent;
};

// A sink of the control's property notifications: writes down "changed DISPID" and
// "request DISPID"; answers a request with `answer`.
class CPropertySink final : public IPropertyNotifySink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IPropertyNotifySink)) {
      *out = static_cast<IPropertyNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    calls.push_back(L"changed " + std::to_wstring(id));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) override {
    calls.push_back(L"request " + std::to_wstring(id));
    return answer;
  }

  ULONG refs = 1;
  HRESULT answer = S_OK;
  std::vector<std::wstring> calls;
};

const std::vector<std::wstring> kFirstLoad = {L"1:Building Peaks", L"2:0", L"2:50", L"2:100", L"2:100",
                                              L"1:File Loaded"};

class OcxEvents : public Ocx {
 protected:
  void SetUp() override {
    Ocx::SetUp();
    // 1,024,000 bytes of sample data: two blocks of the peak build, so progress 0, 50, 100, 100.
    wave_ = dir_.File("two-blocks.wav");
    trelvox::WriteWave(wave_, std::string(1024000, '\0'));
  }
  void TearDown() override {
    if (point_) point_->Release();
    if (container_) container_->Release();
    Ocx::TearDown();
  }
  // Lets go of the control (its last reference): it disconnects the sinks still advised, which
  // must happen before the sinks on a test's stack go.
  void LetGoOfTheControl() {
    if (point_) point_->Release();
    point_ = nullptr;
    if (container_) container_->Release();
    container_ = nullptr;
    if (control_) control_->Release();
    control_ = nullptr;
  }
  IConnectionPointContainer* Container() {
    if (!container_) {
      EXPECT_EQ(
          Control()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container_)),
          S_OK);
    }
    return container_;
  }
  IConnectionPoint* Events() {
    if (!point_) {
      EXPECT_EQ(Container()->FindConnectionPoint(EventsIid(), &point_), S_OK);
    }
    return point_;
  }
  HRESULT Load(const std::string& path) {
    std::wstring w(path.begin(), path.end());
    VARIANT name = Text(w);
    HRESULT hr = Call(L"LoadWaveFile", DISPATCH_METHOD, {name});
    ::VariantClear(&name);
    return hr;
  }
  HRESULT Put(const wchar_t* name, VARIANT value, WORD flags = DISPATCH_PROPERTYPUT, EXCEPINFO* e = nullptr) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{&value, &put, 1, 1};
    return Control()->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &p, nullptr, e, nullptr);
  }
  VARIANT Get(const wchar_t* name) {
    VARIANT r;
    ::VariantInit(&r);
    EXPECT_EQ(Call(name, DISPATCH_PROPERTYGET, {}, &r), S_OK) << name;
    return r;
  }

  trelvox::CTempDir dir_;
  std::string wave_;
  IConnectionPointContainer* container_ = nullptr;
  IConnectionPoint* point_ = nullptr;
};

TEST_F(OcxEvents, ConnectionPointsAndClassInformation) {
  IConnectionPoint* notify = nullptr;
  ASSERT_EQ(Container()->FindConnectionPoint(IID_IPropertyNotifySink, &notify), S_OK);
  IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_EQ(Container()->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Container()->FindConnectionPoint(EventsIid(), nullptr), E_POINTER);

  IID iid{};
  ASSERT_EQ(Events()->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(::IsEqualIID(iid, EventsIid()));
  ASSERT_EQ(notify->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(::IsEqualIID(iid, IID_IPropertyNotifySink));
  // The point's container is the control itself (one identity).
  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(Events()->GetConnectionPointContainer(&back), S_OK);
  IUnknown *a = nullptr, *b = nullptr;
  back->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  Control()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  back->Release();

  // Both points, in one pass and by Skip, Reset and Clone.
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(Container()->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], Events());
  EXPECT_EQ(got[1], notify);
  got[0]->Release();
  got[1]->Release();
  EXPECT_EQ(points->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(points->Reset(), S_OK);
  EXPECT_EQ(points->Skip(1), S_OK);
  IEnumConnectionPoints* copy = nullptr;
  ASSERT_EQ(points->Clone(&copy), S_OK);
  EXPECT_EQ(points->Skip(2), S_FALSE);
  EXPECT_EQ(points->Next(1, got, nullptr), S_FALSE);
  ASSERT_EQ(copy->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], notify);
  got[0]->Release();
  copy->Release();
  points->Release();
  notify->Release();

  IProvideClassInfo2* info = nullptr;
  ASSERT_EQ(Control()->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
  GUID guid{};
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
  EXPECT_TRUE(::IsEqualGUID(guid, EventsIid()));
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID + 1, &guid), E_INVALIDARG);
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(info->GetClassInfo(&coclass), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(::IsEqualGUID(attr->guid, clsid_));
  // Its default source interface is the one the point takes.
  bool found = false;
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ITypeInfo* impl = nullptr;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, &impl), S_OK);
    TYPEATTR* implAttr = nullptr;
    impl->GetTypeAttr(&implAttr);
    if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
      EXPECT_TRUE(::IsEqualGUID(implAttr->guid, EventsIid()));
      found = true;
    }
    impl->ReleaseTypeAttr(implAttr);
    impl->Release();
  }
  EXPECT_TRUE(found);
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
  IProvideClassInfo* plain = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&plain)), S_OK);
  plain->Release();
  info->Release();
}

TEST_F(OcxEvents, EveryAdvisedSinkIsToldEachEventWithItsArgument) {
  CEventSink both(true, true), dispatchOnly(false, true), eventOnly(true, false), neither(false, false);
  DWORD c1 = 0, c2 = 0, c3 = 0, c4 = 99;
  ASSERT_EQ(Events()->Advise(&both, &c1), S_OK);
  ASSERT_EQ(Events()->Advise(&dispatchOnly, &c2), S_OK);
  ASSERT_EQ(Events()->Advise(&eventOnly, &c3), S_OK);
  EXPECT_EQ(Events()->Advise(&neither, &c4), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(c4, 0u);
  EXPECT_EQ(neither.refs, 1u) << "a refused sink is not kept";
  EXPECT_EQ(Events()->Advise(nullptr, &c4), E_POINTER);
  EXPECT_NE(c1, 0u);
  EXPECT_NE(c1, c2);
  EXPECT_NE(c2, c3);

  // The connections, as the point lists them.
  IEnumConnections* list = nullptr;
  ASSERT_EQ(Events()->EnumConnections(&list), S_OK);
  CONNECTDATA data[4] = {};
  ULONG fetched = 0;
  EXPECT_EQ(list->Next(4, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(data[0].dwCookie, c1);
  EXPECT_EQ(data[2].dwCookie, c3);
  EXPECT_EQ(data[1].pUnk, static_cast<IUnknown*>(&dispatchOnly));
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  list->Release();

  ASSERT_EQ(Load(wave_), S_OK);
  EXPECT_EQ(both.calls, kFirstLoad);
  EXPECT_EQ(dispatchOnly.calls, kFirstLoad);
  EXPECT_EQ(eventOnly.calls, kFirstLoad);

  // Disconnected, a sink is told nothing more and its reference is given back.
  EXPECT_EQ(Events()->Unadvise(c2), S_OK);
  EXPECT_EQ(dispatchOnly.refs, 1u);
  EXPECT_EQ(Events()->Unadvise(c2), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(Events()->Unadvise(0), CONNECT_E_NOCONNECTION);
  both.calls.clear();
  dispatchOnly.calls.clear();
  // One block of sample data: progress 0, 100, 100.
  trelvox::WriteWave(dir_.File("one-block.wav"), std::string(512000, '\0'));
  ASSERT_EQ(Load(dir_.File("one-block.wav")), S_OK);
  EXPECT_EQ(both.calls,
            (std::vector<std::wstring>{L"1:Building Peaks", L"2:0", L"2:100", L"2:100", L"1:File Loaded"}));
  EXPECT_TRUE(dispatchOnly.calls.empty());

  // The control's last release disconnects the sinks still advised.
  LetGoOfTheControl();
  EXPECT_EQ(both.refs, 1u);
  EXPECT_EQ(eventOnly.refs, 1u);
}

// The system's ATL connects a sink as containers do (AtlAdvise: the container, then its point
// for the interface, then Advise) and disconnects it by its cookie.
TEST_F(OcxEvents, ASinkConnectedByTheSystemsAtlIsTold) {
  using AdviseFn = HRESULT(WINAPI*)(IUnknown*, IUnknown*, const IID*, DWORD*);
  using UnadviseFn = HRESULT(WINAPI*)(IUnknown*, const IID*, DWORD);
  HMODULE atl = ::LoadLibraryW(L"atl.dll");
  ASSERT_NE(atl, nullptr);
  auto advise = reinterpret_cast<AdviseFn>(reinterpret_cast<void (*)()>(::GetProcAddress(atl, "AtlAdvise")));
  auto unadvise =
      reinterpret_cast<UnadviseFn>(reinterpret_cast<void (*)()>(::GetProcAddress(atl, "AtlUnadvise")));
  ASSERT_NE(advise, nullptr);
  ASSERT_NE(unadvise, nullptr);

  CEventSink sink(true, true);
  const IID events = EventsIid();
  DWORD cookie = 0;
  ASSERT_EQ(advise(Control(), &sink, &events, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  ASSERT_EQ(Load(wave_), S_OK);
  EXPECT_EQ(sink.calls, kFirstLoad);
  EXPECT_EQ(unadvise(Control(), &events, cookie), S_OK);
  EXPECT_EQ(sink.refs, 1u);
  EXPECT_EQ(unadvise(Control(), &events, cookie), CONNECT_E_NOCONNECTION);
  sink.calls.clear();
  ASSERT_EQ(Load(wave_), S_OK);
  EXPECT_TRUE(sink.calls.empty());
  ::FreeLibrary(atl);
}

TEST_F(OcxEvents, SinksThatDisconnectOrFailWhileToldLeaveTheOthersTold) {
  CEventSink quitter(true, true), failing(true, true), throwing(true, true), remover(true, true),
      removed(true, true), last(true, true);
  DWORD quitterCookie = 0, cookie = 0, removedCookie = 0;
  ASSERT_EQ(Events()->Advise(&quitter, &quitterCookie), S_OK);
  ASSERT_EQ(Events()->Advise(&failing, &cookie), S_OK);
  ASSERT_EQ(Events()->Advise(&throwing, &cookie), S_OK);
  ASSERT_EQ(Events()->Advise(&remover, &cookie), S_OK);
  ASSERT_EQ(Events()->Advise(&removed, &removedCookie), S_OK);
  ASSERT_EQ(Events()->Advise(&last, &cookie), S_OK);
  IConnectionPoint* point = Events();
  quitter.onEvent = [&] { return point->Unadvise(quitterCookie); };  // itself, at its first event
  failing.onEvent = [] { return E_FAIL; };
  throwing.onEvent = [] { return DISP_E_EXCEPTION; };
  remover.onEvent = [&] {  // a sink told after it, at the first event
    point->Unadvise(removedCookie);
    return S_OK;
  };

  ASSERT_EQ(Load(wave_), S_OK);
  EXPECT_EQ(quitter.calls, std::vector<std::wstring>{L"1:Building Peaks"});
  EXPECT_EQ(quitter.refs, 1u);
  EXPECT_EQ(failing.calls, kFirstLoad);
  EXPECT_EQ(throwing.calls, kFirstLoad);
  EXPECT_EQ(remover.calls, kFirstLoad);
  EXPECT_TRUE(removed.calls.empty()) << "told after it was disconnected";
  EXPECT_EQ(removed.refs, 1u);
  EXPECT_EQ(last.calls, kFirstLoad);
  // The sinks still connected are let go of with the control, each reference given back.
  LetGoOfTheControl();
  for (const CEventSink* sink : {&failing, &throwing, &remover, &last}) EXPECT_EQ(sink->refs, 1u);
}

// A sink that lets go of the control's last reference while it is told (a script's
// Set ctl = Nothing in an event handler): the control lives on until the call that fired the
// event ends (the sink, still connected, is told the rest of the load), then goes and lets go of
// the sink.
TEST_F(OcxEvents, ASinkMayReleaseTheControlWhileItIsTold) {
  CEventSink sink(true, true);
  DWORD cookie = 0;
  ASSERT_EQ(Events()->Advise(&sink, &cookie), S_OK);
  point_->Release();
  point_ = nullptr;
  container_->Release();
  container_ = nullptr;
  sink.onEvent = [this] {
    if (control_) {
      control_->Release();
      control_ = nullptr;
    }
    return S_OK;
  };
  IDispatch* control = Control();
  VARIANT name = Text(std::wstring(wave_.begin(), wave_.end()));
  DISPPARAMS p{&name, nullptr, 1, 0};
  EXPECT_EQ(control->Invoke(Id(L"LoadWaveFile"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, nullptr,
                            nullptr, nullptr),
            S_OK);
  ::VariantClear(&name);
  EXPECT_EQ(control_, nullptr);
  EXPECT_EQ(sink.calls, kFirstLoad);
  EXPECT_EQ(sink.refs, 1u);
}

TEST_F(OcxEvents, PropertySinksAreAskedAndToldOfTheBindableProperties) {
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(Container()->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
  CPropertySink sink;
  CEventSink notASink(true, true);
  DWORD cookie = 0, other = 0;
  EXPECT_EQ(point->Advise(&notASink, &other), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

  ASSERT_EQ(Put(L"BackColor", Long(0x00336699)), S_OK);
  ASSERT_EQ(Put(L"ScaleHeight", Long(24)), S_OK);  // not bindable: nothing told
  EXPECT_EQ(sink.calls, (std::vector<std::wstring>{L"request -501", L"changed -501"}));

  // A sink that refuses the edit: the colour stays.
  sink.calls.clear();
  sink.answer = S_FALSE;
  EXCEPINFO e{};
  EXPECT_EQ(Put(L"BackColor", Long(0x000000FF), DISPATCH_PROPERTYPUT, &e), DISP_E_EXCEPTION);
  EXPECT_EQ(e.scode, CTL_E_SETNOTPERMITTED);
  EXPECT_NE(e.bstrDescription, nullptr);
  ::SysFreeString(e.bstrDescription);
  ::SysFreeString(e.bstrSource);
  ::SysFreeString(e.bstrHelpFile);
  EXPECT_EQ(sink.calls, std::vector<std::wstring>{L"request -501"});
  VARIANT back = Get(L"BackColor");
  EXPECT_EQ(back.lVal, 0x00336699);

  // The font changed through its object is a change of the control's Font.
  sink.calls.clear();
  VARIANT font = Get(L"Font");
  ASSERT_EQ(font.vt, VT_DISPATCH);
  IFont* f = nullptr;
  ASSERT_EQ(font.pdispVal->QueryInterface(IID_IFont, reinterpret_cast<void**>(&f)), S_OK);
  CY size;
  size.int64 = 140000;
  ASSERT_EQ(f->put_Size(size), S_OK);
  EXPECT_EQ(sink.calls, std::vector<std::wstring>{L"changed -512"});
  f->Release();
  ::VariantClear(&font);

  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.refs, 1u);
  point->Release();
}

// A font object's values, as "Face,points[,bold][,italic][,underline][,strikethrough]".
std::wstring Describe(IFont* f) {
  BSTR name = nullptr;
  CY size{};
  BOOL bold = 0, italic = 0, underline = 0, strike = 0;
  f->get_Name(&name);
  f->get_Size(&size);
  f->get_Bold(&bold);
  f->get_Italic(&italic);
  f->get_Underline(&underline);
  f->get_Strikethrough(&strike);
  std::wstring s = (name ? name : L"") + std::wstring(L",") + std::to_wstring(size.int64);
  ::SysFreeString(name);
  if (bold) s += L",bold";
  if (italic) s += L",italic";
  if (underline) s += L",underline";
  if (strike) s += L",strikethrough";
  return s;
}

IFont* NewFont(const wchar_t* face, LONGLONG cy, SHORT weight = FW_NORMAL, BOOL italic = FALSE) {
  FONTDESC fd{};
  fd.cbSizeofstruct = sizeof fd;
  fd.lpstrName = const_cast<LPOLESTR>(face);
  fd.cySize.int64 = cy;
  fd.sWeight = weight;
  fd.sCharset = DEFAULT_CHARSET;
  fd.fItalic = italic;
  IFont* f = nullptr;
  EXPECT_EQ(::OleCreateFontIndirect(&fd, IID_IFont, reinterpret_cast<void**>(&f)), S_OK);
  return f;
}

VARIANT Object(IUnknown* p) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_DISPATCH;
  p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
  return v;
}

class OcxFont : public OcxEvents {
 protected:
  // The control's font object now (a reference for the caller), and what it says.
  IFont* Font() {
    VARIANT v = Get(L"Font");
    EXPECT_EQ(v.vt, VT_DISPATCH);
    if (v.vt != VT_DISPATCH) return nullptr;
    IFontDisp* disp = nullptr;
    EXPECT_EQ(v.pdispVal->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&disp)), S_OK);
    if (disp) disp->Release();
    IFont* f = nullptr;
    EXPECT_EQ(v.pdispVal->QueryInterface(IID_IFont, reinterpret_cast<void**>(&f)), S_OK);
    ::VariantClear(&v);
    return f;
  }
  std::wstring FontNow() {
    IFont* f = Font();
    if (!f) return L"";
    std::wstring s = Describe(f);
    f->Release();
    return s;
  }
};

TEST_F(OcxFont, TheStockFontIsAFontObjectThatTheControlFollows) {
  IFont* f = Font();
  ASSERT_NE(f, nullptr);
  // 8 points, as the system makes it: 11 pixels at 96 dots per inch, which it reads as 8.25
  // points (82,500 in the CY's units of 1/10,000).
  EXPECT_EQ(Describe(f), L"MS Sans Serif,82500");
  IFont* again = Font();
  EXPECT_EQ(again, f) << "one font object while the font is the same";
  again->Release();

  // Through the object, as a script's ctl.Font.Size = 14, ctl.Font.Bold = True.
  CY size;
  size.int64 = 140000;
  ASSERT_EQ(f->put_Size(size), S_OK);
  ASSERT_EQ(f->put_Bold(TRUE), S_OK);
  BSTR tahoma = ::SysAllocString(L"Tahoma");
  ASSERT_EQ(f->put_Name(tahoma), S_OK);
  ::SysFreeString(tahoma);
  EXPECT_EQ(Describe(f), L"Tahoma,142500,bold");  // 19 pixels
  IFont* now = Font();
  EXPECT_EQ(now, f) << "the control follows its object: the same object still";
  now->Release();
  // The weight decides boldness as the font object reports it.
  ASSERT_EQ(f->put_Weight(FW_NORMAL), S_OK);
  EXPECT_EQ(FontNow(), L"Tahoma,142500");
  // Whatever size the object is given, the control's font is what the object then says.
  const LONGLONG sizes[] = {0, -10000, 10000, 9990000, 10000001};
  for (LONGLONG cy : sizes) {
    size.int64 = cy;
    f->put_Size(size);
    EXPECT_EQ(FontNow(), Describe(f)) << cy;
  }
  f->Release();
}

TEST_F(OcxFont, AFontPutIsCopiedAndTheObjectReadBeforeIsLetGo) {
  IFont* before = Font();
  ASSERT_NE(before, nullptr);
  IFont* given = NewFont(L"Tahoma", 125000, FW_BOLD, TRUE);  // 12.5 points
  VARIANT v = Object(given);
  ASSERT_EQ(Put(L"Font", v), S_OK);
  EXPECT_EQ(Describe(given), L"Tahoma,127500,bold,italic");  // 17 pixels
  EXPECT_EQ(FontNow(), Describe(given));
  IFont* now = Font();
  EXPECT_NE(now, given) << "the control keeps a font object of its own";
  EXPECT_NE(now, before);
  // Changing the given object, or the one read before, changes nothing of the control.
  CY size;
  size.int64 = 300000;
  given->put_Size(size);
  before->put_Size(size);
  EXPECT_EQ(FontNow(), L"Tahoma,127500,bold,italic");
  now->Release();
  ::VariantClear(&v);

  // A putref (VBScript's Set ctl.Font = f) as well; the control's font reads as the given one.
  const LONGLONG sizes[] = {82500, 75000, 1, 10000000};
  for (LONGLONG cy : sizes) {
    IFont* g = NewFont(L"Tahoma", cy);
    VARIANT w = Object(g);
    ASSERT_EQ(Put(L"Font", w, DISPATCH_PROPERTYPUTREF), S_OK) << cy;
    EXPECT_EQ(FontNow(), Describe(g)) << cy;
    ::VariantClear(&w);
    g->Release();
  }
  given->Release();
  before->Release();
}

TEST_F(OcxFont, WhatIsNoFontIsRefusedAndTheFontStays) {
  IFont* font = NewFont(L"Tahoma", 97500);
  VARIANT v = Object(font);
  ASSERT_EQ(Put(L"Font", v), S_OK);
  ::VariantClear(&v);
  font->Release();
  const std::wstring kept = FontNow();
  ASSERT_EQ(kept, L"Tahoma,97500");

  VARIANT null;
  ::VariantInit(&null);
  null.vt = VT_DISPATCH;
  null.pdispVal = nullptr;
  VARIANT empty;
  ::VariantInit(&empty);
  VARIANT text = Text(L"Tahoma,12");
  VARIANT control = Object(Control());  // a dispatch object that is no font
  const VARIANT cases[] = {null, empty, text, Long(12), control};
  for (const VARIANT& c : cases) {
    for (WORD flags : {WORD(DISPATCH_PROPERTYPUT), WORD(DISPATCH_PROPERTYPUTREF)}) {
      EXPECT_EQ(Put(L"Font", c, flags), DISP_E_TYPEMISMATCH) << c.vt;
      EXPECT_EQ(FontNow(), kept);
    }
  }
  ::VariantClear(&text);
  ::VariantClear(&control);
}

TEST_F(OcxFont, BackColorIsAnOleColorAndTakesSystemColours) {
  VARIANT v = Get(L"BackColor");
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(ULONG(v.lVal), 0x8000000Fu);  // COLOR_BTNFACE
  VARIANT system;
  ::VariantInit(&system);
  system.vt = VT_UI4;
  system.ulVal = 0x80000005u;  // COLOR_WINDOW
  struct Case {
    VARIANT value;
    ULONG expected;
  };
  const Case cases[] = {{Long(0x00123456), 0x00123456u},
                        {system, 0x80000005u},
                        {Long(LONG(0x80000012u)), 0x80000012u},
                        {Double(255.0), 0x000000FFu},
                        {Double(2147483663.0), 0x8000000Fu}};
  for (const Case& c : cases) {
    ASSERT_EQ(Put(L"BackColor", c.value), S_OK) << c.expected;
    VARIANT r = Get(L"BackColor");
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(ULONG(r.lVal), c.expected);
  }

  // The type library declares the stock properties as OLE_COLOR and IFontDisp*.
  ITypeInfo* info = nullptr;
  ASSERT_EQ(Control()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  std::vector<std::wstring> found;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &fd), S_OK);
    if (fd->invkind == INVOKE_PROPERTYGET && (fd->memid == DISPID_BACKCOLOR || fd->memid == DISPID_FONT)) {
      const TYPEDESC* t = &fd->elemdescFunc.tdesc;
      std::wstring prefix;
      if (t->vt == VT_PTR) {
        prefix = L"*";
        t = t->lptdesc;
      }
      ITypeInfo* ref = nullptr;
      BSTR name = nullptr;
      std::wstring from;
      if (t->vt == VT_USERDEFINED && SUCCEEDED(info->GetRefTypeInfo(t->hreftype, &ref))) {
        ref->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        // The types are stdole's, as containers know them.
        ITypeLib* lib = nullptr;
        UINT index = 0;
        if (SUCCEEDED(ref->GetContainingTypeLib(&lib, &index))) {
          BSTR libName = nullptr;
          lib->GetDocumentation(-1, &libName, nullptr, nullptr, nullptr);
          from = L" of " + std::wstring(libName ? libName : L"?");
          ::SysFreeString(libName);
          lib->Release();
        }
        ref->Release();
      }
      found.push_back(std::to_wstring(fd->memid) + L" " + (name ? name : L"vt " + std::to_wstring(t->vt)) +
                      prefix + from);
      ::SysFreeString(name);
    }
    info->ReleaseFuncDesc(fd);
  }
  info->ReleaseTypeAttr(attr);
  info->Release();
  EXPECT_EQ(found, (std::vector<std::wstring>{L"-501 OLE_COLOR of stdole", L"-512 IFontDisp* of stdole"}));
}

}  // namespace
