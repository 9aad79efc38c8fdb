// The OLE facet's IOleObject: the client site, verbs, extent and the container's advise sinks.
#include "framework/win32/com_ole.h"

namespace trelvox::com::ole {

// Serves the container's object-level calls: verbs and closing go to the in-place part, the site
// to the facet, a new extent to the control, and advise sinks to a holder made on first use.
// DoVerb is the way into activation and Close the way out, which takes the window down before it
// saves and sends the close notice. Setting the site already held changes nothing.
HRESULT STDMETHODCALLTYPE COleObjectPart::SetClientSite(IOleClientSite* site) {
  return Guarded([&]() -> HRESULT {
    if (m_facet.ClientSite() == site) return S_OK;
    m_facet.SetClientSite(site);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = m_facet.ClientSite();
  if (*site) (*site)->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE COleObjectPart::Close(DWORD saveOption) {
  return Guarded([&]() -> HRESULT {
    m_facet.InPlace().Deactivate();
    // OLECLOSE_PROMPTSAVE saves like OLECLOSE_SAVEIFDIRTY, with no question asked; an unmodified
    // control or a missing site skips the save.
    if ((saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE) && m_facet.ClientSite() &&
        m_object.Control()->IsModified())
      m_facet.ClientSite()->SaveObject();
    if (m_adviseHolder) m_adviseHolder->SendOnClose();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE COleObjectPart::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG,
                                                 HWND parent, LPCRECT position) {
  return Guarded([&]() -> HRESULT {
    CInPlacePart& inPlace = m_facet.InPlace();
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_UIACTIVATE: return inPlace.Activate(true, activeSite, parent, position);
      case OLEIVERB_INPLACEACTIVATE: return inPlace.Activate(false, activeSite, parent, position);
      case OLEIVERB_HIDE:
        // Hiding ends UI activation but keeps the window and the in-place site, so a later show
        // verb need not build them again.
        inPlace.UIDeactivate();
        if (HWND hwnd = inPlace.Hwnd()) ShowWindow(hwnd, SW_HIDE);
        return S_OK;
      case OLEIVERB_PROPERTIES: return ShowPropertyPages(parent);
      default:
        if (verb > 0) {
          // A verb the control does not have: the primary verb, and say so.
          HRESULT hr = inPlace.Activate(true, activeSite, parent, position);
          // OLEOBJ_S_INVALIDVERB is a success code: verb 3 activates the control and returns it,
          // while a failed activation returns its own error.
          return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
        }
        // Negative verbs not listed above end here, such as OLEIVERB_OPEN (-2).
        return E_NOTIMPL;
    }
  });
}

HRESULT STDMETHODCALLTYPE COleObjectPart::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  return OleRegEnumVerbs(m_object.Control()->GetClassID(), verbs);
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_object.Control()->GetClassID();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetUserType(DWORD form, LPOLESTR* type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  return OleRegGetUserType(m_object.Control()->GetClassID(), form, type);
}

// The aspect is tested before the pointer, the reverse of GetExtent: a wrong aspect with a null
// size gives DV_E_DVASPECT here and E_POINTER there.
HRESULT STDMETHODCALLTYPE COleObjectPart::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  m_object.Control()->SetExtent(size->cx, size->cy);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = m_facet.Extent();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE COleObjectPart::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!connection) return E_POINTER;
  *connection = 0;
  if (!sink) return E_INVALIDARG;
  HRESULT hr = EnsureAdviseHolder();
  return FAILED(hr) ? hr : m_adviseHolder->Advise(sink, connection);
}

HRESULT STDMETHODCALLTYPE COleObjectPart::Unadvise(DWORD connection) {
  // The holder is made on demand, so without one there is no connection to end.
  if (!m_adviseHolder) return OLE_E_NOCONNECTION;
  return m_adviseHolder->Unadvise(connection);
}

HRESULT STDMETHODCALLTYPE COleObjectPart::EnumAdvise(IEnumSTATDATA** advises) {
  if (!advises) return E_POINTER;
  *advises = nullptr;
  HRESULT hr = EnsureAdviseHolder();
  return FAILED(hr) ? hr : m_adviseHolder->EnumAdvise(advises);
}

HRESULT STDMETHODCALLTYPE COleObjectPart::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? m_facet.MiscStatus() : 0;
  return S_OK;
}

// A failed creation leaves the holder empty, so the next call tries again.
HRESULT COleObjectPart::EnsureAdviseHolder() {
  if (m_adviseHolder) return S_OK;
  return CreateOleAdviseHolder(m_adviseHolder.Out());
}

// Shows the pages the object itself lists, for this one object, and returns once the frame closes.
HRESULT COleObjectPart::ShowPropertyPages(HWND parent) {
  auto provider = QueryRef<ISpecifyPropertyPages>(&m_object, IID_ISpecifyPropertyPages);
  if (!provider) return E_NOTIMPL;
  CAUUID pages{0, nullptr};
  HRESULT hr = provider->GetPages(&pages);
  provider.Reset();
  if (FAILED(hr)) return hr;
  IUnknown* self = m_object.Unknown();
  // Without a parent the in-place window owns the dialog; it is null while the control is
  // inactive.
  if (!parent) parent = m_facet.InPlace().Hwnd();
  hr = OleCreatePropertyFrame(parent, 0, 0, L"Trelvox Control", 1, &self, pages.cElems, pages.pElems,
                              LOCALE_USER_DEFAULT, 0, nullptr);
  // GetPages allocated the array for its caller, so it is freed whether or not the frame opened.
  CoTaskMemFree(pages.pElems);
  return hr;
}

}  // namespace trelvox::com::ole
