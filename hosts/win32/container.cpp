// The test container: a frame window, ATL's control host window in it, and the screen's pixels.
#include "hosts/win32/container.h"
#include "framework/win32/control_window.h"

#include <ocidl.h>
#include <ole2.h>
#include <windows.h>

#include <stdexcept>

#include "hosts/win32/atl_host.h"

namespace trelvox {

namespace {

constexpr wchar_t kFrameClass[] = L"TrelvoxContainer";

// The frame keeps ATL's window filling its client area.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    if (HWND child = ::GetWindow(hwnd, GW_CHILD))
      ::MoveWindow(child, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Pixels of a bitmap the system drew into: COLORREF values with the high byte clear.
void ClearHighBytes(CBitmap& bitmap) {
  ::GdiFlush();
  COLORREF* p = bitmap.Bits();
  for (size_t i = 0, n = size_t(bitmap.Width()) * size_t(bitmap.Height()); i < n; ++i) p[i] &= 0x00FFFFFFu;
}

}  // namespace

CAtlContainer::CAtlContainer(const std::wstring& progId, int width, int height, IStream* stream, int left,
                             int top) {
  const CAtlHost& atl = AtlHost();
  if (!atl.Complete())
    throw std::runtime_error(
        "atl.dll with AtlAxWinInit, AtlAxGetControl, AtlAxCreateControl and AtlAxAttachControl is not there");
  if (!AtlHostReady()) throw std::runtime_error("AtlAxWinInit failed");
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kFrameClass;
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered)
    throw std::runtime_error("cannot register the container's window class: " +
                             SystemReason(::GetLastError()));
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT rc{0, 0, width, height};
  ::AdjustWindowRectEx(&rc, style, FALSE, 0);
  m_frame =
      ::CreateWindowExW(0, kFrameClass, L"Trelvox in an ATL container", style, left, top, rc.right - rc.left,
                        rc.bottom - rc.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!m_frame)
    throw std::runtime_error("cannot make the container's window: " + SystemReason(::GetLastError()));
  // ATL's window creates the control named by its text and sites it; a control from a stream
  // is created and sited by AtlAxCreateControl in a plain child window.
  m_host = ::CreateWindowExW(0, stream ? L"STATIC" : L"AtlAxWin", stream ? L"" : progId.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, m_frame, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
  if (!m_host) {
    const DWORD code = ::GetLastError();
    Close();
    throw std::runtime_error("cannot make ATL's control window: " + SystemReason(code));
  }
  HRESULT hr = S_OK;
  if (stream) {
    IUnknown* site = nullptr;  // ATL's container object; the window holds it
    hr = atl.createControl(progId.c_str(), m_host, stream, &site);
    if (site) site->Release();
    if (FAILED(hr)) {
      Close();
      throw std::runtime_error("AtlAxCreateControl could not create and load the control: it gave " +
                               std::to_string(long(hr)));
    }
  }
  hr = atl.getControl(m_host, &m_control);
  if (FAILED(hr) || !m_control) {
    m_control = nullptr;
    Close();
    throw std::runtime_error(
        "ATL sited no control for the ProgID (is it registered?): AtlAxGetControl gave " +
        std::to_string(long(hr)));
  }
  m_control->QueryInterface(::IID_IDispatch, reinterpret_cast<void**>(&m_dispatch));
  ::ShowWindow(m_frame, SW_SHOWNORMAL);
  ::UpdateWindow(m_frame);
}

CAtlContainer::~CAtlContainer() { Close(); }

void CAtlContainer::Close() {
  if (m_dispatch) m_dispatch->Release();
  m_dispatch = nullptr;
  if (m_control) m_control->Release();
  m_control = nullptr;
  if (m_frame) ::DestroyWindow(m_frame);  // ATL's window goes with it, and lets the control go
  m_frame = m_host = nullptr;
}

HWND CAtlContainer::ControlWindow() const {
  if (!m_control) return nullptr;
  IOleInPlaceObject* object = nullptr;
  if (FAILED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&object))) || !object)
    return nullptr;
  HWND hwnd = nullptr;
  if (FAILED(object->GetWindow(&hwnd))) hwnd = nullptr;
  object->Release();
  return hwnd;
}

void CAtlContainer::Pump(unsigned milliseconds) { CControlWindow::PumpMessages(milliseconds); }

void CAtlContainer::Redraw() {
  ::RedrawWindow(m_frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(150);
}

CBitmap CAtlContainer::ScreenPixels(HWND window, bool wholeWindow) {
  RECT rc{};
  if (wholeWindow) {
    ::GetWindowRect(window, &rc);
  } else {
    ::GetClientRect(window, &rc);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  }
  CBitmap pixels(rc.right - rc.left, rc.bottom - rc.top, 0);
  if (pixels.IsEmpty()) return pixels;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(memory, static_cast<HBITMAP>(pixels.GetSafeHandle()));
  ::BitBlt(memory, 0, 0, pixels.Width(), pixels.Height(), screen, rc.left, rc.top, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  ClearHighBytes(pixels);
  return pixels;
}

CBitmap CAtlContainer::DrawThroughViewObject(int width, int height, COLORREF background, int left, int top,
                                             int right, int bottom, long* result) const {
  CBitmap pixels(width, height, background);
  *result = E_NOINTERFACE;
  IViewObject* view = nullptr;
  if (!m_control || FAILED(m_control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view))) ||
      !view)
    return pixels;
  HDC memory = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(memory, static_cast<HBITMAP>(pixels.GetSafeHandle()));
  RECTL bounds{left, top, right, bottom};
  *result = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  view->Release();
  ClearHighBytes(pixels);
  return pixels;
}

}  // namespace trelvox
