// The control embedded in a container: OLE object, in-place activation, drawing into the
// container's device contexts.
//
// The control has a client site from IOleObject::SetClientSite (or IQuickActivate) on. While
// it is in-place active it has a window of its own (CControlWindow), a child of the in-place
// site's window, and that window is its host site; before, and after deactivation, its host
// site is one without a window, whose invalidations tell the container's view sink. Ambient
// properties (BackColor, Font, UserMode) come from the client site's IDispatch, read when the
// site is set and again when the container says they changed; a site without one (or a
// quick activation without it) leaves the stock defaults and run mode. At design time
// (UserMode false) the window paints but leaves the mouse to the container.
#include "framework/win32/com_object.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/gdi.h"
#include "framework/objfactory.h"
#include "framework/propexchange.h"
#include "framework/win32/control_window.h"

namespace trelvox::com {

namespace {

// What a container that never gave an extent is told: 400 x 150 pixels at 96 dots per inch.
constexpr int32_t kDefaultWidth = 400;
constexpr int32_t kDefaultHeight = 150;
constexpr OLE_COLOR kStockBackColor = 0x8000000Fu;  // COLOR_BTNFACE

int32_t PixelsToHimetric(int32_t pixels) { return ::MulDiv(pixels, 2540, 96); }
int32_t HimetricToPixels(int32_t himetric) { return ::MulDiv(himetric, 96, 2540); }

// No exception crosses a COM method: memory is E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <typename F>
::HRESULT Guard(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) {
    T* q = p;
    p = nullptr;
    q->Release();
  }
}

template <typename T>
void Assign(T*& p, T* value) {
  if (value) value->AddRef();
  ReleaseAndClear(p);
  p = value;
}

// The container's ambient properties as the control uses them.
struct CAmbients {
  OLE_COLOR backColor = kStockBackColor;
  bool userMode = true;
  bool hasFont = false;
  CFontDesc font;
};

// A font object's description; false when it is none the control can hold.
bool DescribeFont(::IUnknown* unknown, CFontDesc* out) {
  if (!unknown) return false;
  ::IFont* font = nullptr;
  if (FAILED(unknown->QueryInterface(::IID_IFont, reinterpret_cast<void**>(&font))) || !font) return false;
  CFontDesc desc;
  ::BSTR name = nullptr;
  ::CY size{};
  ::BOOL bold = 0, italic = 0, underline = 0, strike = 0;
  bool ok = SUCCEEDED(font->get_Name(&name)) && name && SUCCEEDED(font->get_Size(&size));
  if (ok) {
    desc.face = win32::Narrow(name, ::SysStringLen(name));
    desc.size = float(double(size.int64) / 10000.0);
    if (SUCCEEDED(font->get_Bold(&bold))) desc.bold = bold != 0;
    if (SUCCEEDED(font->get_Italic(&italic))) desc.italic = italic != 0;
    if (SUCCEEDED(font->get_Underline(&underline))) desc.underline = underline != 0;
    if (SUCCEEDED(font->get_Strikethrough(&strike))) desc.strikethrough = strike != 0;
  }
  if (name) ::SysFreeString(name);
  font->Release();
  if (!ok || !IsValidFont(desc)) return false;
  *out = desc;
  return true;
}

// One ambient property of a site's IDispatch; false when the site does not answer it.
bool ReadAmbient(::IDispatch* ambient, ::DISPID id, ::VARIANT* value) {
  ::VariantInit(value);
  ::DISPPARAMS none{nullptr, nullptr, 0, 0};
  return SUCCEEDED(ambient->Invoke(id, ::IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                                   nullptr, nullptr));
}

class COleFacet;

// The control's host site while it has a container but no window of its own.
class CSiteWithoutWindow final : public IHostSite {
 public:
  explicit CSiteWithoutWindow(COleFacet& facet) : m_facet(facet) {}
  CRect GetClientRect() override;
  CBitmap* GetWindowPixels() override { return nullptr; }
  void Invalidate(bool erase) override;
  void UpdateWindow() override {}
  UINT SetTimer(UINT, UINT) override { return 0; }
  BOOL KillTimer(UINT) override { return FALSE; }
  void SetCapture() override {}
  void ReleaseCapture() override {}
  bool HasCapture() override { return false; }
  void SetCursor(Cursor) override {}
  OLE_COLOR GetAmbientBackColor() override;
  bool GetAmbientFont(CFontDesc* font) override;
  bool GetAmbientUserMode() override;

 private:
  COleFacet& m_facet;
};

// The control's window while it is in-place active, with the container's ambient properties.
class CInPlaceWindow final : public CControlWindow {
 public:
  CInPlaceWindow(const CAmbients& ambients, int width, int height, HWND parent)
      : CControlWindow(width, height, parent), m_ambients(ambients) {}
  OLE_COLOR GetAmbientBackColor() override { return m_ambients.backColor; }
  bool GetAmbientFont(CFontDesc* font) override {
    if (m_ambients.hasFont) *font = m_ambients.font;
    return m_ambients.hasFont;
  }
  bool GetAmbientUserMode() override { return m_ambients.userMode; }
  HWND Hwnd() const { return static_cast<HWND>(GetHandle()); }

 private:
  const CAmbients& m_ambients;
};

class COleFacet final : public CComFacet,
                        public ::IOleObject,
                        public ::IOleInPlaceObject,
                        public ::IOleInPlaceActiveObject,
                        public ::IOleControl,
                        public ::IViewObject2,
                        public ::IQuickActivate {
 public:
  explicit COleFacet(CComControl& object) : CComFacet(object), m_siteWithoutWindow(*this) {}
  ~COleFacet() override { Close(); }

  void* Find(const ::IID& iid) override {
    if (::IsEqualIID(iid, ::IID_IOleObject)) return static_cast<::IOleObject*>(this);
    if (::IsEqualIID(iid, ::IID_IOleWindow) || ::IsEqualIID(iid, ::IID_IOleInPlaceObject))
      return static_cast<::IOleInPlaceObject*>(this);
    if (::IsEqualIID(iid, ::IID_IOleInPlaceActiveObject)) return static_cast<::IOleInPlaceActiveObject*>(this);
    if (::IsEqualIID(iid, ::IID_IOleControl)) return static_cast<::IOleControl*>(this);
    if (::IsEqualIID(iid, ::IID_IViewObject) || ::IsEqualIID(iid, ::IID_IViewObject2))
      return static_cast<::IViewObject2*>(this);
    if (::IsEqualIID(iid, ::IID_IQuickActivate)) return static_cast<::IQuickActivate*>(this);
    return nullptr;
  }

  void Close() override {
    Deactivate();
    ReleaseAndClear(m_viewSink);
    ReleaseAndClear(m_adviseHolder);
    DropClientSite();
  }

  TRELVOX_COM_FACET_UNKNOWN

  // ---- what the host sites ask of the facet ----

  const CAmbients& Ambients() const { return m_ambients; }

  // The extent in HIMETRIC: the container's, or the default one.
  ::SIZEL Extent() const {
    int32_t cx = 0, cy = 0;
    m_object.Control()->GetExtent(&cx, &cy);
    if (cx == 0 && cy == 0) return {PixelsToHimetric(kDefaultWidth), PixelsToHimetric(kDefaultHeight)};
    return {cx, cy};
  }

  // The control's picture changed while it has no window: the container redraws it.
  void SendViewChange() {
    if (!m_viewSink || !(m_viewAspects & ::DVASPECT_CONTENT)) return;
    ::IAdviseSink* sink = m_viewSink;
    sink->AddRef();
    if (m_viewAdvf & ::ADVF_ONLYONCE) ReleaseAndClear(m_viewSink);
    sink->OnViewChange(::DVASPECT_CONTENT, -1);
    sink->Release();
  }

  // ---- IOleObject ----

  ::HRESULT STDMETHODCALLTYPE SetClientSite(::IOleClientSite* site) override {
    return Guard([&]() -> ::HRESULT {
      if (site == m_clientSite) return S_OK;
      Deactivate();
      DropClientSite();
      if (!site) return S_OK;
      Assign(m_clientSite, site);
      ReadAmbients();
      m_object.Control()->SetClientSite(&m_siteWithoutWindow);
      return S_OK;
    });
  }

  ::HRESULT STDMETHODCALLTYPE GetClientSite(::IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = m_clientSite;
    if (m_clientSite) m_clientSite->AddRef();
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE SetHostNames(::LPCOLESTR, ::LPCOLESTR) override { return S_OK; }

  ::HRESULT STDMETHODCALLTYPE Close(::DWORD saveOption) override {
    return Guard([&]() -> ::HRESULT {
      Deactivate();
      if ((saveOption == ::OLECLOSE_SAVEIFDIRTY || saveOption == ::OLECLOSE_PROMPTSAVE) && m_clientSite &&
          m_object.Control()->IsModified())
        m_clientSite->SaveObject();
      if (m_adviseHolder) m_adviseHolder->SendOnClose();
      return S_OK;
    });
  }

  ::HRESULT STDMETHODCALLTYPE SetMoniker(::DWORD, ::IMoniker*) override { return E_NOTIMPL; }
  ::HRESULT STDMETHODCALLTYPE GetMoniker(::DWORD, ::DWORD, ::IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  ::HRESULT STDMETHODCALLTYPE InitFromData(::IDataObject*, ::BOOL, ::DWORD) override { return E_NOTIMPL; }
  ::HRESULT STDMETHODCALLTYPE GetClipboardData(::DWORD, ::IDataObject** data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }

  ::HRESULT STDMETHODCALLTYPE DoVerb(::LONG verb, ::LPMSG, ::IOleClientSite* activeSite, ::LONG, ::HWND parent,
                                     ::LPCRECT position) override {
    return Guard([&]() -> ::HRESULT {
      switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_UIACTIVATE:
          return Activate(true, activeSite, parent, position);
        case OLEIVERB_INPLACEACTIVATE:
          return Activate(false, activeSite, parent, position);
        case OLEIVERB_HIDE:
          UIDeactivate();
          if (m_window && m_window->Hwnd()) ::ShowWindow(m_window->Hwnd(), SW_HIDE);
          return S_OK;
        case OLEIVERB_PROPERTIES:
          return ShowPropertyPages(parent);
        default:
          if (verb > 0) {
            // A verb the control does not have: the primary verb, and say so.
            ::HRESULT hr = Activate(true, activeSite, parent, position);
            return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
          }
          return E_NOTIMPL;
      }
    });
  }

  ::HRESULT STDMETHODCALLTYPE EnumVerbs(::IEnumOLEVERB** verbs) override {
    if (!verbs) return E_POINTER;
    *verbs = nullptr;
    return ::OleRegEnumVerbs(ToSystem(m_object.Control()->GetClassID()), verbs);
  }

  ::HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  ::HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }

  ::HRESULT STDMETHODCALLTYPE GetUserClassID(::CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = ToSystem(m_object.Control()->GetClassID());
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE GetUserType(::DWORD form, ::LPOLESTR* type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    return ::OleRegGetUserType(ToSystem(m_object.Control()->GetClassID()), form, type);
  }

  ::HRESULT STDMETHODCALLTYPE SetExtent(::DWORD aspect, ::SIZEL* size) override {
    if (aspect != ::DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    m_object.Control()->SetExtent(size->cx, size->cy);
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE GetExtent(::DWORD aspect, ::SIZEL* size) override {
    if (!size) return E_POINTER;
    if (aspect != ::DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = Extent();
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE Advise(::IAdviseSink* sink, ::DWORD* connection) override {
    if (!connection) return E_POINTER;
    *connection = 0;
    if (!sink) return E_INVALIDARG;
    ::HRESULT hr = EnsureAdviseHolder();
    return FAILED(hr) ? hr : m_adviseHolder->Advise(sink, connection);
  }

  ::HRESULT STDMETHODCALLTYPE Unadvise(::DWORD connection) override {
    if (!m_adviseHolder) return OLE_E_NOCONNECTION;
    return m_adviseHolder->Unadvise(connection);
  }

  ::HRESULT STDMETHODCALLTYPE EnumAdvise(::IEnumSTATDATA** advises) override {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    ::HRESULT hr = EnsureAdviseHolder();
    return FAILED(hr) ? hr : m_adviseHolder->EnumAdvise(advises);
  }

  ::HRESULT STDMETHODCALLTYPE GetMiscStatus(::DWORD aspect, ::DWORD* status) override {
    if (!status) return E_POINTER;
    *status = aspect == ::DVASPECT_CONTENT ? MiscStatus() : 0;
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE SetColorScheme(::LOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject ----

  ::HRESULT STDMETHODCALLTYPE GetWindow(::HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = m_window ? m_window->Hwnd() : nullptr;
    return *hwnd ? S_OK : E_FAIL;
  }

  ::HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(::BOOL) override { return E_NOTIMPL; }

  ::HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
    return Guard([&]() -> ::HRESULT {
      Deactivate();
      return S_OK;
    });
  }

  ::HRESULT STDMETHODCALLTYPE UIDeactivate() override {
    return Guard([&]() -> ::HRESULT {
      if (!m_uiActive) return S_OK;
      m_uiActive = false;
      if (m_uiWindow) m_uiWindow->SetActiveObject(nullptr, nullptr);
      if (m_frame) m_frame->SetActiveObject(nullptr, nullptr);
      if (m_inPlaceSite) m_inPlaceSite->OnUIDeactivate(0);
      return S_OK;
    });
  }

  ::HRESULT STDMETHODCALLTYPE SetObjectRects(::LPCRECT position, ::LPCRECT) override {
    if (!position) return E_POINTER;
    if (m_window && m_window->Hwnd())
      ::MoveWindow(m_window->Hwnd(), position->left, position->top, std::max<::LONG>(0, position->right - position->left),
                   std::max<::LONG>(0, position->bottom - position->top), 1);
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }

  ::HRESULT STDMETHODCALLTYPE TranslateAccelerator(::LPMSG) override { return S_FALSE; }
  ::HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(::BOOL) override { return S_OK; }
  ::HRESULT STDMETHODCALLTYPE OnDocWindowActivate(::BOOL) override { return S_OK; }
  ::HRESULT STDMETHODCALLTYPE ResizeBorder(::LPCRECT, ::IOleInPlaceUIWindow*, ::BOOL) override { return S_OK; }
  ::HRESULT STDMETHODCALLTYPE EnableModeless(::BOOL) override { return S_OK; }

  // ---- IOleControl ----

  ::HRESULT STDMETHODCALLTYPE GetControlInfo(::CONTROLINFO* info) override {
    if (!info) return E_POINTER;
    // No mnemonics.
    info->cb = sizeof *info;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE OnMnemonic(::MSG*) override { return E_NOTIMPL; }

  ::HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(::DISPID) override {
    return Guard([&]() -> ::HRESULT {
      ReadAmbients();
      m_object.Control()->InvalidateControl();
      return S_OK;
    });
  }

  ::HRESULT STDMETHODCALLTYPE FreezeEvents(::BOOL freeze) override {
    m_object.Control()->FreezeEvents(freeze != 0);
    return S_OK;
  }

  // ---- IViewObject, IViewObject2 ----

  ::HRESULT STDMETHODCALLTYPE Draw(::DWORD aspect, ::LONG, void*, ::DVTARGETDEVICE*, ::HDC, ::HDC dc,
                                   ::LPCRECTL bounds, ::LPCRECTL, ::BOOL(STDMETHODCALLTYPE*)(::ULONG_PTR),
                                   ::ULONG_PTR) override {
    if (aspect != ::DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    return Guard([&]() -> ::HRESULT { return DrawInto(dc, *bounds); });
  }

  ::HRESULT STDMETHODCALLTYPE GetColorSet(::DWORD, ::LONG, void*, ::DVTARGETDEVICE*, ::HDC,
                                          ::LOGPALETTE** colors) override {
    if (colors) *colors = nullptr;
    return E_NOTIMPL;
  }
  ::HRESULT STDMETHODCALLTYPE Freeze(::DWORD, ::LONG, void*, ::DWORD* freeze) override {
    if (freeze) *freeze = 0;
    return E_NOTIMPL;
  }
  ::HRESULT STDMETHODCALLTYPE Unfreeze(::DWORD) override { return E_NOTIMPL; }

  ::HRESULT STDMETHODCALLTYPE SetAdvise(::DWORD aspects, ::DWORD advf, ::IAdviseSink* sink) override {
    Assign(m_viewSink, sink);
    m_viewAspects = aspects;
    m_viewAdvf = advf;
    if (sink && (advf & ::ADVF_PRIMEFIRST)) SendViewChange();
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE GetAdvise(::DWORD* aspects, ::DWORD* advf, ::IAdviseSink** sink) override {
    if (aspects) *aspects = m_viewAspects;
    if (advf) *advf = m_viewAdvf;
    if (sink) {
      *sink = m_viewSink;
      if (m_viewSink) m_viewSink->AddRef();
    }
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE GetExtent(::DWORD aspect, ::LONG, ::DVTARGETDEVICE*, ::LPSIZEL size) override {
    return GetExtent(aspect, size);
  }

  // ---- IQuickActivate ----

  ::HRESULT STDMETHODCALLTYPE QuickActivate(::QACONTAINER* container, ::QACONTROL* control) override {
    if (!container || !control) return E_POINTER;
    if (container->cbSize < offsetof(::QACONTAINER, pUndoMgr) || control->cbSize < sizeof(::QACONTROL))
      return E_INVALIDARG;
    return Guard([&]() -> ::HRESULT {
      control->dwMiscStatus = MiscStatus();
      control->dwViewStatus = 0;
      control->dwEventCookie = 0;
      control->dwPropNotifyCookie = 0;
      control->dwPointerActivationPolicy = 0;
      if (container->pClientSite != m_clientSite) {
        ::HRESULT hr = SetClientSite(container->pClientSite);
        if (FAILED(hr)) return hr;
      }
      // The container's ambient properties come with the call.
      if (m_clientSite) {
        m_quick.backColor = container->colorBack;
        m_quick.userMode = (container->dwAmbientFlags & ::QACONTAINER_USERMODE) != 0;
        m_quick.hasFont = DescribeFont(container->pFont, &m_quick.font);
        m_quickActivated = true;
        ReadAmbients();
      }
      if (container->pAdviseSink) SetAdvise(::DVASPECT_CONTENT, 0, container->pAdviseSink);
      // The sinks connect through the object's own connection points, where it has them.
      if (container->pUnkEventSink)
        Connect(ToSystem(m_object.Control()->GetEventIID()), container->pUnkEventSink, &control->dwEventCookie);
      if (container->pPropertyNotifySink)
        Connect(::IID_IPropertyNotifySink, container->pPropertyNotifySink, &control->dwPropNotifyCookie);
      return S_OK;
    });
  }

  ::HRESULT STDMETHODCALLTYPE SetContentExtent(::LPSIZEL size) override { return SetExtent(::DVASPECT_CONTENT, size); }
  ::HRESULT STDMETHODCALLTYPE GetContentExtent(::LPSIZEL size) override { return GetExtent(::DVASPECT_CONTENT, size); }

 private:
  ::DWORD MiscStatus() const {
    const CLSID clsid = m_object.Control()->GetClassID();
    for (const COleObjectFactory* f : COleObjectFactory::Factories())
      if (f->GetClassID() == clsid) return f->GetMiscStatus();
    return 0;
  }

  ::HRESULT EnsureAdviseHolder() {
    if (m_adviseHolder) return S_OK;
    return ::CreateOleAdviseHolder(&m_adviseHolder);
  }

  void Connect(const ::IID& iid, ::IUnknown* sink, ::DWORD* cookie) {
    ::IConnectionPointContainer* points = nullptr;
    if (FAILED(QueryInterface(::IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) || !points) return;
    ::IConnectionPoint* point = nullptr;
    if (SUCCEEDED(points->FindConnectionPoint(iid, &point)) && point) {
      if (FAILED(point->Advise(sink, cookie))) *cookie = 0;
      point->Release();
    }
    points->Release();
  }

  void DropClientSite() {
    m_object.Control()->SetClientSite(nullptr);
    ReleaseAndClear(m_clientSite);
    m_quickActivated = false;
    m_ambients = CAmbients();
  }

  // The ambient properties: the stock defaults and run mode, what a quick activation gave,
  // then what the site's IDispatch answers.
  void ReadAmbients() {
    CAmbients a = m_quickActivated ? m_quick : CAmbients();
    ::IDispatch* ambient = nullptr;
    if (m_clientSite &&
        SUCCEEDED(m_clientSite->QueryInterface(::IID_IDispatch, reinterpret_cast<void**>(&ambient))) && ambient) {
      ::VARIANT v;
      if (ReadAmbient(ambient, DISPID_AMBIENT_BACKCOLOR, &v) && SUCCEEDED(::VariantChangeType(&v, &v, 0, ::VT_I4)))
        a.backColor = OLE_COLOR(v.lVal);
      ::VariantClear(&v);
      if (ReadAmbient(ambient, DISPID_AMBIENT_USERMODE, &v) && SUCCEEDED(::VariantChangeType(&v, &v, 0, ::VT_BOOL)))
        a.userMode = v.boolVal != VARIANT_FALSE;
      ::VariantClear(&v);
      if (ReadAmbient(ambient, DISPID_AMBIENT_FONT, &v) && (v.vt == ::VT_DISPATCH || v.vt == ::VT_UNKNOWN)) {
        CFontDesc font;
        if (DescribeFont(v.punkVal, &font)) {
          a.hasFont = true;
          a.font = font;
        }
      }
      ::VariantClear(&v);
      ambient->Release();
    }
    const bool toDesign = m_ambients.userMode && !a.userMode;
    m_ambients = a;
    // A drag under way when the form goes to design time ends here.
    if (toDesign) m_object.Control()->ReleaseCapture();
  }

  ::HRESULT Activate(bool uiActivate, ::IOleClientSite* activeSite, ::HWND parentGiven, ::LPCRECT positionGiven) {
    ::IOleClientSite* site = m_clientSite ? m_clientSite : activeSite;
    if (!site) return E_UNEXPECTED;
    m_object.EnsureInitialised();
    if (!m_inPlaceSite) {
      ::IOleInPlaceSite* ips = nullptr;
      if (FAILED(site->QueryInterface(::IID_IOleInPlaceSite, reinterpret_cast<void**>(&ips))) || !ips)
        return E_NOINTERFACE;
      if (ips->CanInPlaceActivate() != S_OK) {
        ips->Release();
        return E_FAIL;
      }
      ips->OnInPlaceActivate();
      ::HWND parent = nullptr;
      if (FAILED(ips->GetWindow(&parent)) || !parent) parent = parentGiven;
      ::IOleInPlaceFrame* frame = nullptr;
      ::IOleInPlaceUIWindow* uiWindow = nullptr;
      ::RECT position{}, clip{};
      ::OLEINPLACEFRAMEINFO info{};
      info.cb = sizeof info;
      const ::SIZEL extent = Extent();
      if (FAILED(ips->GetWindowContext(&frame, &uiWindow, &position, &clip, &info))) {
        if (positionGiven) position = *positionGiven;
        else position = {0, 0, HimetricToPixels(extent.cx), HimetricToPixels(extent.cy)};
      }
      if (!parent) {
        if (frame) frame->Release();
        if (uiWindow) uiWindow->Release();
        ips->OnInPlaceDeactivate();
        ips->Release();
        return E_FAIL;
      }
      const int width = std::max<::LONG>(0, position.right - position.left);
      const int height = std::max<::LONG>(0, position.bottom - position.top);
      try {
        m_window = std::make_unique<CInPlaceWindow>(m_ambients, width, height, parent);
      } catch (...) {
        if (frame) frame->Release();
        if (uiWindow) uiWindow->Release();
        ips->OnInPlaceDeactivate();
        ips->Release();
        throw;
      }
      ::MoveWindow(m_window->Hwnd(), position.left, position.top, width, height, 0);
      m_inPlaceSite = ips;
      m_frame = frame;
      m_uiWindow = uiWindow;
      COleControl* control = m_object.Control();
      control->AddRef();  // the window's
      m_window->Attach(control);
      control->InvalidateControl();
    }
    if (m_window->Hwnd() && !::IsWindowVisible(m_window->Hwnd())) ::ShowWindow(m_window->Hwnd(), SW_SHOWNA);
    if (uiActivate && !m_uiActive) {
      m_uiActive = true;
      m_inPlaceSite->OnUIActivate();
      if (m_window->Hwnd()) ::SetFocus(m_window->Hwnd());
      if (m_frame) m_frame->SetActiveObject(static_cast<::IOleInPlaceActiveObject*>(this), nullptr);
      if (m_uiWindow) m_uiWindow->SetActiveObject(static_cast<::IOleInPlaceActiveObject*>(this), nullptr);
    }
    return S_OK;
  }

  // Out of in-place activation: the window goes, the site hears it; the control keeps its
  // client site, without a window.
  void Deactivate() {
    if (!m_inPlaceSite) return;
    UIDeactivate();
    if (m_window) {
      m_window->Detach();
      m_window.reset();
    }
    ReleaseAndClear(m_frame);
    ReleaseAndClear(m_uiWindow);
    ::IOleInPlaceSite* site = m_inPlaceSite;
    m_inPlaceSite = nullptr;
    if (m_clientSite) m_object.Control()->SetClientSite(&m_siteWithoutWindow);
    site->OnInPlaceDeactivate();
    site->Release();
  }

  // The properties verb: the system's property frame over the pages the object names.
  ::HRESULT ShowPropertyPages(::HWND parent) {
    ::ISpecifyPropertyPages* provider = nullptr;
    if (FAILED(QueryInterface(::IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&provider))) || !provider)
      return E_NOTIMPL;
    ::CAUUID pages{0, nullptr};
    ::HRESULT hr = provider->GetPages(&pages);
    provider->Release();
    if (FAILED(hr)) return hr;
    ::IUnknown* self = m_object.Unknown();
    if (!parent && m_window) parent = m_window->Hwnd();
    hr = ::OleCreatePropertyFrame(parent, 0, 0, L"Trelvox Control", 1, &self, pages.cElems, pages.pElems,
                                  LOCALE_USER_DEFAULT, 0, nullptr);
    ::CoTaskMemFree(pages.pElems);
    return hr;
  }

  // The picture for (0, 0, w, h), made off screen and put at the bounds.
  ::HRESULT DrawInto(::HDC target, const ::RECTL& bounds) {
    const int64_t w = int64_t(bounds.right) - bounds.left;
    const int64_t h = int64_t(bounds.bottom) - bounds.top;
    if (w <= 0 || h <= 0) return S_OK;
    if (w > INT32_MAX || h > INT32_MAX) return E_OUTOFMEMORY;
    m_object.EnsureInitialised();
    CBitmap picture(int(w), int(h), 0);
    {
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      dc.SelectObject(&picture);
      const CRect rc(0, 0, int32_t(w), int32_t(h));
      m_object.Control()->OnDraw(&dc, rc, rc);
    }
    ::GdiFlush();
    struct {
      ::BITMAPINFOHEADER header;
      ::DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(::BITMAPINFOHEADER);
    info.header.biWidth = int32_t(w);
    info.header.biHeight = -int32_t(h);
    info.header.biPlanes = 1;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0x000000FF;  // the pixels are COLORREF values
    info.masks[1] = 0x0000FF00;
    info.masks[2] = 0x00FF0000;
    const int lines = ::StretchDIBits(target, bounds.left, bounds.top, int(w), int(h), 0, 0, int(w), int(h),
                                      picture.Bits(), reinterpret_cast<::BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      0x00CC0020 /* SRCCOPY */);
    return lines == 0 ? E_FAIL : S_OK;
  }

  CSiteWithoutWindow m_siteWithoutWindow;
  ::IOleClientSite* m_clientSite = nullptr;
  CAmbients m_ambients;
  CAmbients m_quick;
  bool m_quickActivated = false;
  ::IOleAdviseHolder* m_adviseHolder = nullptr;
  ::IAdviseSink* m_viewSink = nullptr;
  ::DWORD m_viewAspects = 0;
  ::DWORD m_viewAdvf = 0;
  // While in-place active:
  ::IOleInPlaceSite* m_inPlaceSite = nullptr;
  ::IOleInPlaceFrame* m_frame = nullptr;
  ::IOleInPlaceUIWindow* m_uiWindow = nullptr;
  std::unique_ptr<CInPlaceWindow> m_window;
  bool m_uiActive = false;
};

CRect CSiteWithoutWindow::GetClientRect() {
  const ::SIZEL extent = m_facet.Extent();
  return CRect(0, 0, HimetricToPixels(extent.cx), HimetricToPixels(extent.cy));
}

void CSiteWithoutWindow::Invalidate(bool) { m_facet.SendViewChange(); }

OLE_COLOR CSiteWithoutWindow::GetAmbientBackColor() { return m_facet.Ambients().backColor; }

bool CSiteWithoutWindow::GetAmbientFont(CFontDesc* font) {
  if (m_facet.Ambients().hasFont) *font = m_facet.Ambients().font;
  return m_facet.Ambients().hasFont;
}

bool CSiteWithoutWindow::GetAmbientUserMode() { return m_facet.Ambients().userMode; }

}  // namespace

std::unique_ptr<CComFacet> MakeOleFacet(CComControl& object) { return std::make_unique<COleFacet>(object); }

}  // namespace trelvox::com
