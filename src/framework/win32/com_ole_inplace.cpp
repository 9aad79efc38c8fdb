// The OLE facet's in-place activation (IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject):
// the control's window as a child of the in-place site's.
#include "framework/win32/com_ole.h"

#include <algorithm>

namespace trelvox::com::ole {

// Creates the control's window inside the site's window, gives it the focus when it becomes
// UI-active, and takes it down again. The first Activate builds everything; a later one merely
// shows the window or adds UI activation, as a set m_inPlaceSite marks the active state.
// Deactivate leaves UI activation first, then drops the window, and tells the site last.
HRESULT CInPlacePart::Activate(bool uiActivate, IOleClientSite* activeSite, HWND parentGiven,
                               LPCRECT positionGiven) {
  IOleClientSite* site = m_facet.ClientSite() ? m_facet.ClientSite() : activeSite;
  if (!site) return E_UNEXPECTED;
  m_object.EnsureInitialised();
  if (!m_inPlaceSite) {
    auto ips = QueryRef<IOleInPlaceSite>(site, IID_IOleInPlaceSite);
    if (!ips) return E_NOINTERFACE;
    // S_FALSE is a refusal and also a success code, so the test is against S_OK.
    if (ips->CanInPlaceActivate() != S_OK) return E_FAIL;
    // From here on, a way out without a window must call OnInPlaceDeactivate to balance this.
    ips->OnInPlaceActivate();
    HWND parent = nullptr;
    if (FAILED(ips->GetWindow(&parent)) || !parent) parent = parentGiven;
    CComRef<IOleInPlaceFrame> frame;
    CComRef<IOleInPlaceUIWindow> uiWindow;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    const SIZEL extent = m_facet.Extent();
    if (FAILED(ips->GetWindowContext(frame.Out(), uiWindow.Out(), &position, &clip, &info))) {
      if (positionGiven)
        position = *positionGiven;
      else
        position = {0, 0, HimetricToPixels(extent.cx), HimetricToPixels(extent.cy)};
    }
    if (!parent) {
      frame.Reset();
      uiWindow.Reset();
      ips->OnInPlaceDeactivate();
      return E_FAIL;
    }
    // An inverted rectangle counts as empty: left 50 and right 20 give -30, so the width is 0.
    const int width = std::max<LONG>(0, position.right - position.left);
    const int height = std::max<LONG>(0, position.bottom - position.top);
    try {
      m_window = std::make_unique<CInPlaceWindow>(m_facet.Ambients(), width, height, parent);
    } catch (...) {
      frame.Reset();
      uiWindow.Reset();
      ips->OnInPlaceDeactivate();
      throw;
    }
    MoveWindow(m_window->Hwnd(), position.left, position.top, width, height, 0);
    // Stored once the window exists, so a failed attempt leaves the part inactive and can be
    // repeated.
    m_inPlaceSite = std::move(ips);
    m_frame = std::move(frame);
    m_uiWindow = std::move(uiWindow);
    COleControl* control = m_object.Control();
    control->AddRef();  // the window's
    m_window->Attach(control);
    control->InvalidateControl();
  }
  // OLEIVERB_HIDE leaves the window hidden but in place; a later activation shows it here, without
  // taking the focus.
  if (m_window->Hwnd() && !IsWindowVisible(m_window->Hwnd())) ShowWindow(m_window->Hwnd(), SW_SHOWNA);
  if (uiActivate && !m_uiActive) {
    // Set before the calls out, so an activation they cause does not run this block again.
    m_uiActive = true;
    m_inPlaceSite->OnUIActivate();
    if (m_window->Hwnd()) SetFocus(m_window->Hwnd());
    if (m_frame) m_frame->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), nullptr);
    if (m_uiWindow) m_uiWindow->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), nullptr);
  }
  return S_OK;
}

void CInPlacePart::Deactivate() {
  if (!m_inPlaceSite) return;
  UIDeactivate();
  if (m_window) {
    m_window->Detach();
    m_window.reset();
  }
  m_frame.Reset();
  m_uiWindow.Reset();
  // The member is emptied before the site is called, so a nested Deactivate returns at once.
  CComRef<IOleInPlaceSite> site = std::move(m_inPlaceSite);
  if (m_facet.ClientSite()) m_object.Control()->SetClientSite(m_facet.SiteWithoutWindow());
  site->OnInPlaceDeactivate();
}

HRESULT STDMETHODCALLTYPE CInPlacePart::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = Hwnd();
  return *hwnd ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CInPlacePart::InPlaceDeactivate() {
  return Guarded([&]() -> HRESULT {
    Deactivate();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CInPlacePart::UIDeactivate() {
  return Guarded([&]() -> HRESULT {
    if (!m_uiActive) return S_OK;
    // Cleared before the calls out, so a nested or repeated call does nothing.
    m_uiActive = false;
    if (m_uiWindow) m_uiWindow->SetActiveObject(nullptr, nullptr);
    if (m_frame) m_frame->SetActiveObject(nullptr, nullptr);
    if (m_inPlaceSite) m_inPlaceSite->OnUIDeactivate(0);
    return S_OK;
  });
}

// The clip rectangle is ignored, and without a window the call succeeds with no effect.
HRESULT STDMETHODCALLTYPE CInPlacePart::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  if (HWND hwnd = Hwnd())
    MoveWindow(hwnd, position->left, position->top, std::max<LONG>(0, position->right - position->left),
               std::max<LONG>(0, position->bottom - position->top), 1);
  return S_OK;
}

}  // namespace trelvox::com::ole
