// The control's window on Windows: a window class of its own, its window procedure, the site
// services on the real HWND.
#include "platform/win32/win32.h"

#include <stdexcept>

#include "framework/win32/control_window.h"
#include "platform/system.h"

namespace trelvox {

namespace {

constexpr wchar_t kClassName[] = L"TrelvoxControl";
// The system cursors, by the numbers their names stand for.
constexpr uintptr_t kArrowCursor = 32512;   // IDC_ARROW
constexpr uintptr_t kSizeWECursor = 32644;  // IDC_SIZEWE

HWND Wnd(void* h) { return static_cast<HWND>(h); }

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The module the window procedure is in (the OCX, or a program linking the control): the class
// is that module's, so a module loaded again never finds a class whose procedure it left.
HINSTANCE ProcModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ControlWindowProc), &module);
  return module;
}

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<CControlWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window) {
    // The boundary with the system: nothing thrown goes past it.
    try {
      bool handled = false;
      const intptr_t result = window->HandleMessage(message, wParam, lParam, &handled);
      if (handled) return result;
    } catch (const std::exception& e) {
      OutputDebugString(std::string("ControlWindowProc: exception: ") + e.what() + "\n");
      return 0;
    } catch (...) {
      OutputDebugString("ControlWindowProc: exception of an unknown type\n");
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ControlWindowProc;
    wc.hInstance = ProcModule();
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered)
    throw std::runtime_error("cannot register the control's window class: " +
                             win32::SystemMessage(GetLastError()));
}

}  // namespace

CControlWindow::CControlWindow(int width, int height, void* parent) {
  RegisterWindowClass();
  m_pixels.CreateBitmap(width, height, 0);
  // Shown (a window that is not gets no WM_PAINT), without a frame, off to the side when it
  // is a window of its own.
  const DWORD style = WS_VISIBLE | (parent ? WS_CHILD : WS_POPUP);
  RECT rc{0, 0, width, height};
  AdjustWindowRectEx(&rc, style, FALSE, 0);
  HWND hwnd = CreateWindowExW(0, kClassName, L"Trelvox", style, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                              Wnd(parent), nullptr, ProcModule(), this);
  if (!hwnd)
    throw std::runtime_error("cannot make the control's window: " + win32::SystemMessage(GetLastError()));
  m_hWnd = hwnd;
}

CControlWindow::~CControlWindow() {
  Detach();
  if (m_hWnd) {
    SetWindowLongPtrW(Wnd(m_hWnd), GWLP_USERDATA, 0);
    DestroyWindow(Wnd(m_hWnd));
  }
}

void CControlWindow::Attach(COleControl* control) {
  Detach();
  m_pControl = control;
  if (control) control->SetClientSite(this);
}

void CControlWindow::Detach() {
  if (!m_pControl) return;
  COleControl* c = m_pControl;
  m_pControl = nullptr;
  c->SetClientSite(nullptr);
  c->Release();
  ReleaseCapture();
}

intptr_t CControlWindow::HandleMessage(UINT message, uintptr_t wParam, intptr_t lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint covers the whole client area
    case WM_PAINT: {
      // Every paint the window needs (the control's request, the container's, an exposure)
      // runs the control's paint pass, as a paint through the system does.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Wnd(m_hWnd), &ps);
      if (m_pControl) m_pControl->PaintWindow();
      ShowPixels(dc);
      EndPaint(Wnd(m_hWnd), &ps);
      return 0;
    }
    case WM_SIZE:
      m_pixels.Resize(int(LOWORD(lParam)), int(HIWORD(lParam)));
      // The picture depends on the size (the lanes on the bottom edge): all of it again.
      ::InvalidateRect(Wnd(m_hWnd), nullptr, FALSE);
      return 0;
    case WM_NCDESTROY:
      // Destroyed with its parent before its owner let it go: the handle is no longer ours.
      SetWindowLongPtrW(Wnd(m_hWnd), GWLP_USERDATA, 0);
      m_hWnd = nullptr;
      break;
    case WM_SETCURSOR:
      // Over the client area the control chooses the cursor; elsewhere the system does. At
      // design time the mouse is the container's: the class's arrow, and no selection.
      if (m_pControl && GetAmbientUserMode() && reinterpret_cast<HWND>(wParam) == Wnd(m_hWnd) &&
          LOWORD(lParam) == HTCLIENT) {
        m_pControl->WindowProc(message, 0, lParam);
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (!GetAmbientUserMode()) break;
      [[fallthrough]];
    case WM_TIMER:
      if (m_pControl) {
        m_pControl->WindowProc(message, wParam, lParam);
        return 0;
      }
      break;
  }
  *handled = false;
  return 0;
}

void CControlWindow::ShowWindowPixels() {
  // (A paint would draw the whole picture again, over the marks drawn by exclusive-or.)
  if (!m_hWnd) return;
  HDC dc = GetDC(Wnd(m_hWnd));
  ShowPixels(dc);
  ReleaseDC(Wnd(m_hWnd), dc);
}

void CControlWindow::ShowPixels(void* target) {
  if (m_pixels.IsEmpty() || !target) return;
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = m_pixels.Width();
  info.header.biHeight = -m_pixels.Height();
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0x000000FF;
  info.masks[1] = 0x0000FF00;
  info.masks[2] = 0x00FF0000;
  GdiFlush();
  SetDIBitsToDevice(static_cast<HDC>(target), 0, 0, DWORD(m_pixels.Width()), DWORD(m_pixels.Height()), 0, 0,
                    0, UINT(m_pixels.Height()), m_pixels.Bits(), reinterpret_cast<BITMAPINFO*>(&info),
                    DIB_RGB_COLORS);
}

void CControlWindow::PumpMessages(unsigned milliseconds) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount64() < until);
}

CRect CControlWindow::GetClientRect() {
  RECT rc{};
  ::GetClientRect(Wnd(m_hWnd), &rc);
  return CRect(rc.left, rc.top, rc.right, rc.bottom);
}

void CControlWindow::Invalidate(bool erase) {
  // (A null window would invalidate every window of the desktop.)
  if (m_hWnd) ::InvalidateRect(Wnd(m_hWnd), nullptr, erase ? 1 : 0);
}

void CControlWindow::UpdateWindow() { ::UpdateWindow(Wnd(m_hWnd)); }

UINT CControlWindow::SetTimer(UINT id, UINT elapseMs) {
  if (!m_hWnd) return 0;
  return UINT(::SetTimer(Wnd(m_hWnd), id, elapseMs, nullptr));
}

BOOL CControlWindow::KillTimer(UINT id) { return m_hWnd && ::KillTimer(Wnd(m_hWnd), id) ? TRUE : FALSE; }

void CControlWindow::SetCapture() { ::SetCapture(Wnd(m_hWnd)); }

void CControlWindow::ReleaseCapture() {
  if (GetCapture() == Wnd(m_hWnd)) ::ReleaseCapture();
}

bool CControlWindow::HasCapture() { return GetCapture() == Wnd(m_hWnd); }

void CControlWindow::SetCursor(Cursor cursor) {
  ::SetCursor(
      ::LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor == Cursor::SizeWE ? kSizeWECursor : kArrowCursor)));
}

}  // namespace trelvox
