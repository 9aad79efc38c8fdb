// The control embedded in a container (Windows code of the platform only): the OLE facet and
// its parts, one for each group of interfaces, in files of their own.
//
// The control has a client site from IOleObject::SetClientSite (or IQuickActivate) on. While
// it is in-place active it has a window of its own (CControlWindow), a child of the in-place
// site's window, and that window is its host site; before, and after deactivation, its host
// site is one without a window, whose invalidations tell the container's view sink. Ambient
// properties (BackColor, Font, UserMode) come from the client site's IDispatch, read when the
// site is set and again when the container says they changed; a site without one (or a
// quick activation without it) leaves the stock defaults and run mode. At design time
// (UserMode false) the window paints but leaves the mouse to the container.
#pragma once

#include "framework/win32/com_object.h"

#include <ocidl.h>
#include <olectl.h>

#include <memory>

#include "framework/win32/com_ref.h"
#include "framework/win32/control_window.h"

namespace trelvox::com::ole {

// What a container that never gave an extent is told: 400 x 150 pixels at 96 dots per inch.
constexpr int32_t kDefaultWidth = 400;
constexpr int32_t kDefaultHeight = 150;
constexpr OLE_COLOR kStockBackColor = 0x8000000Fu;  // COLOR_BTNFACE

inline int32_t PixelsToHimetric(int32_t pixels) { return MulDiv(pixels, 2540, 96); }
inline int32_t HimetricToPixels(int32_t himetric) { return MulDiv(himetric, 96, 2540); }

// The container's ambient properties as the control uses them.
struct CAmbients {
  OLE_COLOR backColor = kStockBackColor;
  bool userMode = true;
  bool hasFont = false;
  CFontDesc font;
};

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

// A part of the OLE facet: its interfaces answer IUnknown for the whole object.
class COlePart {
 public:
  explicit COlePart(COleFacet& facet);
  COlePart(const COlePart&) = delete;
  COlePart& operator=(const COlePart&) = delete;

 protected:
  COleFacet& m_facet;
  CComControl& m_object;
};

// IOleObject (com_ole_object.cpp): the client site, verbs, extent and the container's advise
// sinks.
class COleObjectPart final : public COlePart, public IOleObject {
 public:
  using COlePart::COlePart;
  void Close() { m_adviseHolder.Reset(); }

  TRELVOX_COM_FACET_UNKNOWN

  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent,
                                   LPCRECT position) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advises) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

 private:
  HRESULT EnsureAdviseHolder();
  // The properties verb: the system's property frame over the pages the object names.
  HRESULT ShowPropertyPages(HWND parent);

  CComRef<IOleAdviseHolder> m_adviseHolder;
};

// IOleWindow, IOleInPlaceObject and IOleInPlaceActiveObject (com_ole_inplace.cpp): in-place
// activation and the control's window.
class CInPlacePart final : public COlePart, public IOleInPlaceObject, public IOleInPlaceActiveObject {
 public:
  using COlePart::COlePart;

  TRELVOX_COM_FACET_UNKNOWN

  // In place (and UI) activation: the window made as a child of the in-place site's.
  HRESULT Activate(bool uiActivate, IOleClientSite* activeSite, HWND parentGiven, LPCRECT positionGiven);
  // Out of in-place activation: the window goes, the site hears it; the control keeps its
  // client site, without a window.
  void Deactivate();
  HWND Hwnd() const { return m_window ? m_window->Hwnd() : nullptr; }

  // IOleWindow (both interfaces derive from it; one implementation answers for both)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }
  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

 private:
  // While in-place active:
  CComRef<IOleInPlaceSite> m_inPlaceSite;
  CComRef<IOleInPlaceFrame> m_frame;
  CComRef<IOleInPlaceUIWindow> m_uiWindow;
  std::unique_ptr<CInPlaceWindow> m_window;
  bool m_uiActive = false;
};

// IViewObject and IViewObject2 (com_ole_view.cpp): drawing into the container's device
// contexts, and its view sink.
class CViewPart final : public COlePart, public IViewObject2 {
 public:
  using COlePart::COlePart;
  void Close() { m_viewSink.Reset(); }

  TRELVOX_COM_FACET_UNKNOWN

  // The control's picture changed while it has no window: the container redraws it.
  void SendViewChange();

  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds,
                                 LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                        LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD* freeze) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override;

 private:
  // The picture for (0, 0, w, h), made off screen and put at the bounds.
  HRESULT DrawInto(HDC target, const RECTL& bounds);

  CComRef<IAdviseSink> m_viewSink;
  DWORD m_viewAspects = 0;
  DWORD m_viewAdvf = 0;
};

// IOleControl and IQuickActivate (com_ole_control.cpp): the container's ambient properties
// and events, and activation in one call.
class CControlPart final : public COlePart, public IOleControl, public IQuickActivate {
 public:
  using COlePart::COlePart;

  TRELVOX_COM_FACET_UNKNOWN

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;
  // IQuickActivate
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) override;

 private:
  // Connects a sink to the object's connection point for iid, where it has one.
  void Connect(const IID& iid, IUnknown* sink, DWORD* cookie);
};

// The facet (com_ole.cpp): the client site and the ambient properties, shared by its parts.
class COleFacet final : public CComFacet {
 public:
  explicit COleFacet(CComControl& object);
  ~COleFacet() override { Close(); }

  void* Find(const IID& iid) override;
  void Close() override;

  CComControl& ComObject() { return m_object; }
  COleObjectPart& Object() { return m_oleObject; }
  CInPlacePart& InPlace() { return m_inPlace; }
  CViewPart& View() { return m_view; }

  IOleClientSite* ClientSite() const { return m_clientSite.Get(); }
  // A new client site (null: none): the old one is let go and the ambient properties read.
  void SetClientSite(IOleClientSite* site);
  // The control's host site while it has no window of its own.
  IHostSite* SiteWithoutWindow() { return &m_siteWithoutWindow; }
  const CAmbients& Ambients() const { return m_ambients; }
  // What a quick activation gave of the container's ambient properties, before what the site's
  // IDispatch answers.
  void SetQuickAmbients(const CAmbients& quick);
  // The ambient properties: the stock defaults and run mode, what a quick activation gave,
  // then what the site's IDispatch answers.
  void ReadAmbients();

  // The extent in HIMETRIC: the container's, or the default one.
  SIZEL Extent() const;
  // The class's OLEMISC flags.
  DWORD MiscStatus() const;

 private:
  void DropClientSite();

  CSiteWithoutWindow m_siteWithoutWindow;
  CComRef<IOleClientSite> m_clientSite;
  CAmbients m_ambients;
  CAmbients m_quick;
  bool m_quickActivated = false;
  COleObjectPart m_oleObject;
  CInPlacePart m_inPlace;
  CViewPart m_view;
  CControlPart m_control;
};

}  // namespace trelvox::com::ole
