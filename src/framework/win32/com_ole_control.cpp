// The OLE facet's IOleControl and IQuickActivate: the container's ambient properties and
// events, and activation in one call.
#include "framework/win32/com_ole.h"

#include <cstddef>

namespace trelvox::com::ole {

// Answers a container's control-level calls by passing them to the facet, the control and the
// facet's other parts. QuickActivate bundles what otherwise takes several calls: it clears its
// results, sets the client site, then hands over the ambients, the view sink and the two event
// sinks. The site comes first, since without one the ambients in the call are ignored.
HRESULT STDMETHODCALLTYPE CControlPart::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  // No mnemonics.
  info->cb = sizeof *info;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

// Which property changed is ignored: the ambients are read again, and the control is invalidated
// to redraw with them.
HRESULT STDMETHODCALLTYPE CControlPart::OnAmbientPropertyChange(DISPID) {
  return Guarded([&]() -> HRESULT {
    m_facet.ReadAmbients();
    m_object.Control()->InvalidateControl();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CControlPart::FreezeEvents(BOOL freeze) {
  m_object.Control()->FreezeEvents(freeze != 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CControlPart::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  // A container structure that ends before pUndoMgr is enough, as no field from there on is read;
  // the result structure must be whole.
  if (container->cbSize < offsetof(QACONTAINER, pUndoMgr) || control->cbSize < sizeof(QACONTROL))
    return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    control->dwMiscStatus = m_facet.MiscStatus();
    control->dwViewStatus = 0;
    control->dwEventCookie = 0;
    control->dwPropNotifyCookie = 0;
    control->dwPointerActivationPolicy = 0;
    if (container->pClientSite != m_facet.ClientSite()) {
      // A refused site ends the call before a sink is attached.
      HRESULT hr = m_facet.Object().SetClientSite(container->pClientSite);
      if (FAILED(hr)) return hr;
    }
    // The container's ambient properties come with the call.
    if (m_facet.ClientSite()) {
      CAmbients quick;
      quick.backColor = container->colorBack;
      quick.userMode = (container->dwAmbientFlags & QACONTAINER_USERMODE) != 0;
      quick.hasFont =
          ReadFontObject(container->pFont, FontParts::FaceAndSize, &quick.font) && IsValidFont(quick.font);
      m_facet.SetQuickAmbients(quick);
    }
    // Without a sink the call is skipped, because SetAdvise with null would drop one set earlier.
    if (container->pAdviseSink) m_facet.View().SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    // The sinks connect through the object's own connection points, where it has them.
    if (container->pUnkEventSink)
      Connect(m_object.Control()->GetEventIID(), container->pUnkEventSink, &control->dwEventCookie);
    if (container->pPropertyNotifySink)
      Connect(IID_IPropertyNotifySink, container->pPropertyNotifySink, &control->dwPropNotifyCookie);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CControlPart::SetContentExtent(LPSIZEL size) {
  return m_facet.Object().SetExtent(DVASPECT_CONTENT, size);
}

HRESULT STDMETHODCALLTYPE CControlPart::GetContentExtent(LPSIZEL size) {
  return m_facet.Object().GetExtent(DVASPECT_CONTENT, size);
}

// Best effort: a missing connection point or a refused Advise leaves the cookie 0, meaning not
// connected, and QuickActivate still succeeds.
void CControlPart::Connect(const IID& iid, IUnknown* sink, DWORD* cookie) {
  auto points = QueryRef<IConnectionPointContainer>(&m_object, IID_IConnectionPointContainer);
  if (!points) return;
  CComRef<IConnectionPoint> point;
  if (SUCCEEDED(points->FindConnectionPoint(iid, point.Out())) && point) {
    if (FAILED(point->Advise(sink, cookie))) *cookie = 0;
  }
}

}  // namespace trelvox::com::ole
