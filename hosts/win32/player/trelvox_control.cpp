#include "hosts/win32/player/trelvox_control.h"

#include <ocidl.h>
#include <ole2.h>

#include <stdexcept>

#include "hosts/win32/atl_host.h"
#include "hosts/win32/player/text.h"

namespace player {

// (From the control's type library, QORTRELVOXLib 1.0.)
const CLSID kTrelvoxClsid = {0x7C94D76A, 0xE65F, 0x41F7, {0xA6, 0x41, 0x15, 0xB8, 0x2F, 0x1C, 0x88, 0x38}};
const wchar_t kTrelvoxProgId[] = L"TRELVOX.TrelvoxCtrl.1";
const IID kTrelvoxEventsIid = {0x130D1A83, 0xE53C, 0x4BCA, {0xBE, 0x42, 0x8F, 0x3E, 0x2D, 0xFF, 0xBB, 0xF9}};

namespace {

std::runtime_error Failure(const std::string& what, HRESULT hr) {
  return std::runtime_error(what + " (" + HresultText(hr) + ")");
}

}  // namespace

// The control's events arrive as IDispatch::Invoke calls on the sink: DISPID 1 is
// Message(BSTR), 2 ProgressIndicator(long). The sink needs no type information.
class CTrelvoxControl::CEventSink final : public IDispatch {
 public:
  explicit CEventSink(CTrelvoxControl& owner) : m_owner(owner) {}
  void Detach() { m_detached = true; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!::IsEqualIID(iid, IID_IUnknown) && !::IsEqualIID(iid, IID_IDispatch) &&
        !::IsEqualIID(iid, kTrelvoxEventsIid))
      return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (m_detached || !p || p->cArgs != 1) return S_OK;
    VARIANT v;
    ::VariantInit(&v);
    if (id == 1 && m_owner.onMessage && SUCCEEDED(::VariantChangeType(&v, &p->rgvarg[0], 0, VT_BSTR))) {
      m_owner.onMessage(v.bstrVal ? v.bstrVal : L"");
    } else if (id == 2 && m_owner.onProgress && SUCCEEDED(::VariantChangeType(&v, &p->rgvarg[0], 0, VT_I4))) {
      m_owner.onProgress(v.lVal);
    }
    ::VariantClear(&v);
    return S_OK;
  }

 private:
  CTrelvoxControl& m_owner;
  ULONG m_refs = 1;
  bool m_detached = false;
};

HWND CTrelvoxControl::Create(HWND parent, const std::wstring& ocxPath) {
  const trelvox::CAtlHost& atl = trelvox::AtlHost();
  if (!atl.Complete() || !trelvox::AtlHostReady())
    throw std::runtime_error("the system's ATL (atl.dll with AtlAxWinInit) is not there");
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (ocxPath.empty()) {
    // The usual way: ATL's window class creates the registered control named by the window's
    // text, calls its IPersistStreamInit::InitNew, gives it a client site and activates it in
    // place; the control's own window becomes a child of this one and follows its size.
    m_host = ::CreateWindowExW(0, L"AtlAxWin", kTrelvoxProgId, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               100, 100, parent, nullptr, instance, nullptr);
    if (!m_host)
      throw std::runtime_error("cannot make ATL's window: " + trelvox::SystemReason(::GetLastError()));
    HRESULT hr = atl.getControl(m_host, &m_control);
    if (FAILED(hr) || !m_control) {
      m_control = nullptr;
      throw Failure("ATL could not create " + Narrow(kTrelvoxProgId) +
                        ": is TRELVOX.OCX registered (regsvr32 TRELVOX.OCX), or start with --inproc",
                    hr);
    }
  } else {
    // Without the registry: the module's class object straight from its export, the control
    // made by it, then attached to a plain child window, which ATL sites it in as above.
    m_module = ::LoadLibraryW(ocxPath.c_str());
    if (!m_module)
      throw std::runtime_error("cannot load " + Narrow(ocxPath) + ": " +
                               trelvox::SystemReason(::GetLastError()));
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "DllGetClassObject")));
    if (!getClassObject) throw std::runtime_error(Narrow(ocxPath) + " has no DllGetClassObject export");
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(kTrelvoxClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) throw Failure(Narrow(ocxPath) + " gives no class object for the control", hr);
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&m_control));
    factory->Release();
    if (FAILED(hr) || !m_control) {
      m_control = nullptr;
      throw Failure("the class object of " + Narrow(ocxPath) + " made no control", hr);
    }
    m_host = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100,
                               parent, nullptr, instance, nullptr);
    if (!m_host)
      throw std::runtime_error("cannot make the control's window: " +
                               trelvox::SystemReason(::GetLastError()));
    // (A control created by hand has not been initialised: ATL calls InitNew when attaching.)
    hr = atl.attachControl(m_control, m_host, &m_site);
    if (FAILED(hr)) throw Failure("ATL could not site the control of " + Narrow(ocxPath), hr);
  }
  HRESULT hr = m_control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_dispatch));
  if (FAILED(hr) || !m_dispatch) {
    m_dispatch = nullptr;
    throw Failure("the control has no IDispatch", hr);
  }
  Connect();
  return m_host;
}

void CTrelvoxControl::Connect() {
  IConnectionPointContainer* points = nullptr;
  if (FAILED(m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) ||
      !points)
    return;  // no events: the player works without them, with no progress shown for a load
  if (SUCCEEDED(points->FindConnectionPoint(kTrelvoxEventsIid, &m_point)) && m_point) {
    m_sink = new CEventSink(*this);
    if (FAILED(m_point->Advise(m_sink, &m_cookie))) m_cookie = 0;
  }
  points->Release();
}

void CTrelvoxControl::Release() {
  if (m_point) {
    if (m_cookie) m_point->Unadvise(m_cookie);
    m_point->Release();
  }
  m_point = nullptr;
  m_cookie = 0;
  if (m_sink) {
    m_sink->Detach();
    m_sink->Release();
  }
  m_sink = nullptr;
  if (m_dispatch) m_dispatch->Release();
  m_dispatch = nullptr;
  if (m_control) m_control->Release();
  m_control = nullptr;
  // The window goes with the site: ATL lets the control go when its window is destroyed.
  if (m_host) ::DestroyWindow(m_host);
  m_host = nullptr;
  if (m_site) m_site->Release();
  m_site = nullptr;
  // (The module stays loaded: COM objects of it may still be on their way out.)
}

HWND CTrelvoxControl::Window() const {
  IOleInPlaceObject* object = nullptr;
  if (!m_control ||
      FAILED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&object))) || !object)
    return nullptr;
  HWND hwnd = nullptr;
  if (FAILED(object->GetWindow(&hwnd))) hwnd = nullptr;
  object->Release();
  return hwnd;
}

DISPID CTrelvoxControl::Id(const wchar_t* name) {
  auto it = m_ids.find(name);
  if (it != m_ids.end()) return it->second;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  const HRESULT hr =
      m_dispatch ? m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) : E_POINTER;
  if (FAILED(hr)) throw Failure("the control has no member " + Narrow(name), hr);
  m_ids.emplace(name, id);
  return id;
}

void CTrelvoxControl::Invoke(const wchar_t* name, VARIANT* args, UINT count, VARIANT* result) {
  // Automation takes the arguments last first.
  DISPPARAMS params{args, nullptr, count, 0};
  EXCEPINFO error{};
  UINT bad = 0;
  const HRESULT hr = m_dispatch->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                        result, &error, &bad);
  if (SUCCEEDED(hr)) return;
  std::string why;
  if (hr == DISP_E_EXCEPTION && error.bstrDescription) why = Narrow(error.bstrDescription);
  ::SysFreeString(error.bstrDescription);
  ::SysFreeString(error.bstrSource);
  ::SysFreeString(error.bstrHelpFile);
  if (why.empty()) throw Failure(Narrow(name) + " failed", hr);
  throw std::runtime_error(why);
}

void CTrelvoxControl::LoadWaveFile(const std::wstring& path) {
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = ::SysAllocStringLen(path.data(), UINT(path.size()));
  try {
    Invoke(L"LoadWaveFile", &arg, 1, nullptr);
  } catch (...) {
    ::SysFreeString(arg.bstrVal);
    throw;
  }
  ::SysFreeString(arg.bstrVal);
}

long CTrelvoxControl::GetCurrentZoomScale() {
  VARIANT result;
  ::VariantInit(&result);
  Invoke(L"GetCurrentZoomScale", nullptr, 0, &result);
  VARIANT v;
  ::VariantInit(&v);
  const long zoom = SUCCEEDED(::VariantChangeType(&v, &result, 0, VT_I4)) ? v.lVal : 0;
  ::VariantClear(&result);
  return zoom;
}

void CTrelvoxControl::GetScrollRanges(long& low, long& high) {
  LONG lo = 0, hi = 0;
  VARIANT args[2];  // lpLow, lpHigh by reference, last first
  args[1].vt = args[0].vt = VT_BYREF | VT_I4;
  args[1].plVal = &lo;
  args[0].plVal = &hi;
  Invoke(L"GetScrollRanges", args, 2, nullptr);
  low = lo;
  high = hi;
}

void CTrelvoxControl::GetCurSelectionRange(long& start, long& end) {
  LONG lo = 0, hi = 0;
  VARIANT args[2];
  args[1].vt = args[0].vt = VT_BYREF | VT_I4;
  args[1].plVal = &lo;
  args[0].plVal = &hi;
  Invoke(L"GetCurSelectionRange", args, 2, nullptr);
  start = lo;
  end = hi;
}

void CTrelvoxControl::ZoomIn() { Invoke(L"ZoomIn", nullptr, 0, nullptr); }
void CTrelvoxControl::ZoomOut() { Invoke(L"ZoomOut", nullptr, 0, nullptr); }

void CTrelvoxControl::ZoomInX(float framesPerColumn) {
  VARIANT arg;
  arg.vt = VT_R4;
  arg.fltVal = framesPerColumn;
  Invoke(L"ZoomInX", &arg, 1, nullptr);
}

void CTrelvoxControl::ScrollToPosition(long column) {
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = column;
  Invoke(L"ScrollToPosition", &arg, 1, nullptr);
}

void CTrelvoxControl::SetPlayingPosition(long frame) {
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = frame;
  Invoke(L"SetPlayingPosition", &arg, 1, nullptr);
}

}  // namespace player
