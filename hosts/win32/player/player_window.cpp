#include "hosts/win32/player/player_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <stdexcept>

#include "hosts/win32/player/text.h"

namespace player {

namespace {

constexpr wchar_t kClass[] = L"TrelvoxPlayer";
constexpr wchar_t kAppName[] = L"Trelvox Player";
constexpr UINT_PTR kPlayTimer = 1;
constexpr UINT kPlayPeriodMs = 33;  // the marker moves about 30 times a second

enum : int {
  kOpen = 100,
  kExit,
  kZoomIn,
  kZoomOut,
  kFit,
  kStart,
  kEnd,
  kPlay,
  kPlaySelection,
  kLoop,
  kStop,
  kRecent = 200,  // kRecent + i: the i-th recent file
};

// The status bar's parts: start, end and length of the selection, then messages.
const int kPartRight[] = {170, 340, 510, -1};

HMENU MakeMenu(HMENU& recent) {
  HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, kOpen, L"&Open...\tCtrl+O");
  recent = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"&Recent files");
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, kExit, L"E&xit\tAlt+F4");
  HMENU view = ::CreatePopupMenu();
  ::AppendMenuW(view, MF_STRING, kZoomIn, L"Zoom &in\t+");
  ::AppendMenuW(view, MF_STRING, kZoomOut, L"Zoom &out\t-");
  ::AppendMenuW(view, MF_STRING, kFit, L"&Fit\tF");
  ::AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(view, MF_STRING, kStart, L"Go to &start\tHome");
  ::AppendMenuW(view, MF_STRING, kEnd, L"Go to &end\tEnd");
  HMENU play = ::CreatePopupMenu();
  ::AppendMenuW(play, MF_STRING, kPlay, L"&Play/Stop\tSpace");
  ::AppendMenuW(play, MF_STRING, kPlaySelection, L"Play &selection\tCtrl+Space");
  ::AppendMenuW(play, MF_STRING, kLoop, L"&Loop\tCtrl+L");
  ::AppendMenuW(play, MF_STRING, kStop, L"S&top\tEsc");
  HMENU bar = ::CreateMenu();
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(play), L"&Play");
  return bar;
}

// The shortcuts work wherever the focus is, the control's window included: the message loop
// translates them before the window they are meant for sees them. "+" is the main keyboard's
// =/+ key (VK_OEM_PLUS) with or without Shift, or the keypad's add key; "-" likewise.
HACCEL MakeAccelerators() {
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'O', kOpen},
      {FVIRTKEY, VK_OEM_PLUS, kZoomIn},
      {FVIRTKEY | FSHIFT, VK_OEM_PLUS, kZoomIn},
      {FVIRTKEY, VK_ADD, kZoomIn},
      {FVIRTKEY, VK_OEM_MINUS, kZoomOut},
      {FVIRTKEY | FSHIFT, VK_OEM_MINUS, kZoomOut},
      {FVIRTKEY, VK_SUBTRACT, kZoomOut},
      {FVIRTKEY, 'F', kFit},
      {FVIRTKEY, VK_HOME, kStart},
      {FVIRTKEY, VK_END, kEnd},
      {FVIRTKEY, VK_SPACE, kPlay},
      {FVIRTKEY | FCONTROL, VK_SPACE, kPlaySelection},
      {FVIRTKEY | FCONTROL, 'L', kLoop},
      {FVIRTKEY, VK_ESCAPE, kStop},
  };
  return ::CreateAcceleratorTableW(keys, int(std::size(keys)));
}

}  // namespace

CPlayerWindow::CPlayerWindow(const COptions& options) : m_options(options) {
  if (!m_options.trace.empty()) m_trace = ::_wfopen(m_options.trace.c_str(), L"wb");
  m_settings = CSettings::Load();
}

CPlayerWindow::~CPlayerWindow() {
  m_out.Stop();
  m_control.Release();
  if (m_accelerators) ::DestroyAcceleratorTable(m_accelerators);
  if (m_trace) std::fclose(m_trace);
}

void CPlayerWindow::Trace(const std::string& line) {
  if (!m_trace) return;
  std::fputs((line + "\n").c_str(), m_trace);
  std::fflush(m_trace);
}

void CPlayerWindow::Fail(const std::wstring& title, const std::string& what) {
  Trace("error " + what);
  ::MessageBoxW(m_hwnd, Widen(what).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

void CPlayerWindow::Create(int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  if (!::RegisterClassExW(&wc)) throw std::runtime_error("cannot register the window class");
  RECT r = m_settings.window;
  if (r.right <= r.left) r = RECT{40, 40, 40 + 900, 40 + 440};
  m_accelerators = MakeAccelerators();
  m_hwnd = ::CreateWindowExW(WS_EX_ACCEPTFILES, kClass, kAppName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                             MakeMenu(m_recentMenu), wc.hInstance, this);
  if (!m_hwnd) throw std::runtime_error("cannot make the player's window");
  m_status = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                               m_hwnd, nullptr, wc.hInstance, nullptr);
  ::SendMessageW(m_status, SB_SETPARTS, WPARAM(std::size(kPartRight)), reinterpret_cast<LPARAM>(kPartRight));
  m_progress = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 0, 0, 0, m_status, nullptr,
                                 wc.hInstance, nullptr);
  m_scroll = ::CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, m_hwnd,
                               nullptr, wc.hInstance, nullptr);

  // The site. The control's window is a child of ATL's, which the player sizes (Layout); ATL
  // passes the size on to the control (IOleInPlaceObject::SetObjectRects), which repaints.
  m_control.onMessage = [this](const std::wstring& text) { SetMessage(text); };
  m_control.onProgress = [this](long percent) {
    if (m_loading) ShowProgress(int(std::clamp<long>(percent, 0, 100)));
  };
  try {
    m_control.Create(m_hwnd, m_options.ocxPath);
  } catch (const std::exception& e) {
    Trace(std::string("error ") + e.what());
    throw;
  }
  m_controlWindow = m_control.Window();
  Trace(m_options.ocxPath.empty() ? "sited TRELVOX.TrelvoxCtrl.1 through AtlAxWin"
                                  : "sited " + Narrow(m_options.ocxPath) + " through AtlAxAttachControl");
  UpdateRecentMenu();
  Layout();
  ::ShowWindow(m_hwnd, m_settings.maximized && show == SW_SHOWNORMAL ? SW_SHOWMAXIMIZED : show);
  ::UpdateWindow(m_hwnd);
  UpdateSelection();
  if (!m_options.file.empty()) Open(m_options.file);
}

LRESULT CALLBACK CPlayerWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<CPlayerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->m_hwnd = hwnd;
  }
  auto* self = reinterpret_cast<CPlayerWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return self->OnMessage(message, wParam, lParam);
  } catch (const std::exception& e) {
    // (No exception crosses the system's message dispatch.)
    self->SetMessage(Widen(e.what()));
    self->Trace(std::string("error ") + e.what());
    return 0;
  }
}

LRESULT CPlayerWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (m_status) Layout();
      return 0;
    case WM_COMMAND: Command(LOWORD(wParam)); return 0;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == m_scroll) OnScroll(wParam);
      return 0;
    case WM_TIMER:
      if (wParam == kPlayTimer) OnPlayTick();
      return 0;
    case MM_WOM_DONE: OnBufferDone(); return 0;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      wchar_t path[MAX_PATH * 4];
      const bool got = ::DragQueryFileW(drop, 0, path, UINT(std::size(path))) > 0;
      ::DragFinish(drop);
      if (got) Open(path);
      return 0;
    }
    case WM_CLOSE: ::DestroyWindow(m_hwnd); return 0;
    case WM_DESTROY: {
      StopPlaying(nullptr);
      WINDOWPLACEMENT place{};
      place.length = sizeof place;
      if (::GetWindowPlacement(m_hwnd, &place)) {
        m_settings.window = place.rcNormalPosition;
        m_settings.maximized = place.showCmd == SW_SHOWMAXIMIZED;
      }
      m_settings.Save();
      m_control.Release();  // the control goes before its windows
      m_controlWindow = nullptr;
      m_name.clear();
      m_converted.reset();  // and with it the converted copy it was reading
      ::PostQuitMessage(0);
      return 0;
    }
    default: return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
  }
}

void CPlayerWindow::Command(int id) {
  if (id >= kRecent && id < kRecent + int(kRecentFiles)) {
    if (size_t(id - kRecent) < m_settings.recent.size()) Open(m_settings.recent[size_t(id - kRecent)]);
    return;
  }
  switch (id) {
    case kOpen: OpenDialog(); break;
    case kExit: ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0); break;
    case kZoomIn: Zoom(true); break;
    case kZoomOut: Zoom(false); break;
    case kFit: Fit(); break;
    case kStart: ScrollTo(0); break;
    case kEnd: ScrollTo(INT32_MAX); break;
    case kPlay: TogglePlay(false); break;
    case kPlaySelection: TogglePlay(true); break;
    case kLoop:
      m_loop = !m_loop;
      ::CheckMenuItem(::GetMenu(m_hwnd), kLoop, MF_BYCOMMAND | (m_loop ? MF_CHECKED : MF_UNCHECKED));
      SetMessage(m_loop ? L"Loop on" : L"Loop off");
      break;
    case kStop: StopPlaying(L"Stopped"); break;
    default: break;
  }
}

// ---- layout and scrolling ----

void CPlayerWindow::Layout() {
  RECT client{};
  ::GetClientRect(m_hwnd, &client);
  ::SendMessageW(m_status, WM_SIZE, 0, 0);  // the status bar places itself at the bottom
  RECT status{};
  ::GetWindowRect(m_status, &status);
  const int statusHeight = status.bottom - status.top;
  const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  const int width = client.right;
  const int height = std::max(0, int(client.bottom) - statusHeight - barHeight);
  // The control fills what the bars leave: moving ATL's window resizes the control with it.
  ::MoveWindow(m_control.Host(), 0, 0, width, height, TRUE);
  ::MoveWindow(m_scroll, 0, height, width, barHeight, TRUE);
  RECT part{};
  ::SendMessageW(m_status, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part));
  ::MoveWindow(m_progress, part.left + 2, part.top + 2, std::min<LONG>(160, part.right - part.left - 4),
               part.bottom - part.top - 4, TRUE);
  POINT origin{0, 0};
  ::ClientToScreen(m_control.Host(), &origin);
  Trace("control " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " + std::to_string(width) +
        " " + std::to_string(height));
  // The scroll range depends on the width: a wider window reaches the end sooner.
  if (!m_name.empty())
    ScrollTo(m_column, true);
  else
    UpdateScrollBar();
}

int CPlayerWindow::ViewWidth() const {
  RECT r{};
  ::GetClientRect(m_control.Host(), &r);
  return std::max<int>(1, r.right);
}

void CPlayerWindow::UpdateScrollBar() {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  if (!m_name.empty()) {
    // GetScrollRanges gives the scroll positions (columns) that keep the view inside the file:
    // at the high one the file's last column is at the right edge. A page is the view's width.
    long low = 0, high = 0;
    m_control.GetScrollRanges(low, high);
    si.nMin = int(low);
    si.nPage = UINT(ViewWidth());
    si.nMax = int(std::min<int64_t>(int64_t(high) + si.nPage - 1, INT32_MAX));
    si.nPos = int(m_column);
  }
  ::SetScrollInfo(m_scroll, SB_CTL, &si, TRUE);
}

void CPlayerWindow::ScrollTo(int64_t column, bool force) {
  if (m_name.empty()) return;
  long low = 0, high = 0;
  m_control.GetScrollRanges(low, high);
  column = std::clamp<int64_t>(column, low, std::max(low, high));
  if (column != m_column || force) {
    // ScrollToPosition repaints at once; the playing-position marker is gone then, until the
    // next tick puts it back.
    m_control.ScrollToPosition(long(column));
    Trace("ScrollToPosition " + std::to_string(column));
    m_column = column;
  }
  UpdateScrollBar();
}

void CPlayerWindow::OnScroll(WPARAM wParam) {
  const int width = ViewWidth();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ::GetScrollInfo(m_scroll, SB_CTL, &si);
  int64_t to = m_column;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: to -= std::max(1, width / 16); break;
    case SB_LINERIGHT: to += std::max(1, width / 16); break;
    case SB_PAGELEFT: to -= std::max(1, width * 7 / 8); break;
    case SB_PAGERIGHT: to += std::max(1, width * 7 / 8); break;
    case SB_LEFT: to = si.nMin; break;
    case SB_RIGHT: to = si.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = si.nTrackPos; break;  // (32 bits, unlike the message's 16)
    default: return;
  }
  ScrollTo(to);
}

void CPlayerWindow::Zoom(bool in) {
  if (m_name.empty()) return;
  const long before = m_control.GetCurrentZoomScale();
  if (in)
    m_control.ZoomIn();
  else
    m_control.ZoomOut();
  const long after = m_control.GetCurrentZoomScale();
  Trace(std::string(in ? "ZoomIn" : "ZoomOut") + " " + std::to_string(before) + " " + std::to_string(after));
  // The zoom keeps the scroll position in columns, so the frame at the middle of the view would
  // move away: scroll so that it stays where it was.
  const int width = ViewWidth();
  if (before > 0 && after > 0) ScrollTo((m_column + width / 2) * before / after - width / 2, true);
}

void CPlayerWindow::Fit() {
  if (m_name.empty()) return;
  // The whole file in the view: as many frames a column as that takes (ZoomInX sets the zoom
  // to the number given, whichever way it goes).
  const int64_t zoom = std::max<int64_t>(1, (m_frames + ViewWidth() - 1) / ViewWidth());
  m_control.ZoomInX(float(zoom));
  Trace("ZoomInX " + std::to_string(zoom));
  ScrollTo(0, true);
}

// ---- the selection and the status bar ----

bool CPlayerWindow::Selection(int64_t& start, int64_t& end) {
  start = end = 0;
  if (m_name.empty()) return false;
  // GetCurSelectionRange counts 16-bit sample values over both channels: two per frame. It
  // reads (-2, x) until the first click ever; and since a load keeps the fixed end of the
  // selection made in the file before, the range means nothing here until the first click in
  // this file (m_selectionKnown). A click makes a selection of length zero: the caret.
  long low = 0, high = 0;
  m_control.GetCurSelectionRange(low, high);
  Trace("GetCurSelectionRange " + std::to_string(low) + " " + std::to_string(high));
  if (!m_selectionKnown || low < 0) return false;
  start = std::clamp<int64_t>(low / 2, 0, m_frames);
  end = std::clamp<int64_t>(high / 2, start, m_frames);
  return true;
}

void CPlayerWindow::UpdateSelection() {
  std::wstring parts[3];
  int64_t start = 0, end = 0;
  if (m_name.empty()) {
    parts[0] = L"No file";
  } else if (!Selection(start, end)) {
    parts[0] = L"No selection";
  } else {
    parts[0] = L"Start " + FormatTime(start);
    parts[1] = L"End " + FormatTime(end);
    parts[2] = L"Length " + FormatTime(end - start);
  }
  std::string line = "status";
  for (int i = 0; i < 3; ++i) {
    ::SendMessageW(m_status, SB_SETTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(parts[i].c_str()));
    // What the status bar shows, read back from it.
    wchar_t shown[128] = L"";
    if (LOWORD(::SendMessageW(m_status, SB_GETTEXTLENGTHW, WPARAM(i), 0)) < std::size(shown))
      ::SendMessageW(m_status, SB_GETTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(shown));
    line += (i ? "|" : " ") + Narrow(shown);
  }
  Trace(line);
}

void CPlayerWindow::SetMessage(const std::wstring& text) {
  ::SendMessageW(m_status, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(text.c_str()));
  Trace("message " + Narrow(text));
  ::UpdateWindow(m_status);
}

void CPlayerWindow::ShowProgress(int percent) {
  if (percent < 0) {
    ::ShowWindow(m_progress, SW_HIDE);
    return;
  }
  if (percent != int(::SendMessageW(m_progress, PBM_GETPOS, 0, 0)) || !::IsWindowVisible(m_progress))
    Trace("progress " + std::to_string(percent));
  ::SendMessageW(m_progress, PBM_SETPOS, WPARAM(percent), 0);
  if (!::IsWindowVisible(m_progress)) {
    ::SendMessageW(m_status, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(L""));
    ::ShowWindow(m_progress, SW_SHOW);
  }
  ::UpdateWindow(m_progress);
}

void CPlayerWindow::AfterInput(const MSG& msg) {
  if (!m_controlWindow) return;  // (closed: input may still arrive before the loop ends)
  try {
    if (msg.message == WM_LBUTTONUP && msg.hwnd == m_controlWindow && !m_name.empty()) {
      // A release in the control ends a click or a drag: from now on its selection is this file's.
      m_selectionKnown = true;
      UpdateSelection();
    } else if (msg.message == WM_KEYUP) {
      UpdateSelection();
    }
  } catch (const std::exception& e) {
    SetMessage(Widen(e.what()));
    Trace(std::string("error ") + e.what());
  }
}

// ---- files ----

void CPlayerWindow::OpenDialog() {
  wchar_t path[MAX_PATH * 4] = L"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hwnd;
  ofn.lpstrFilter = L"Audio files (*.wav, *.mp3)\0*.wav;*.wave;*.mp3\0All files\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = DWORD(std::size(path));
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (::GetOpenFileNameW(&ofn)) Open(path);
}

void CPlayerWindow::Open(const std::wstring& path) {
  StopPlaying(nullptr);
  Trace("open " + Narrow(path));
  // Nothing changes on the screen until the new file is loaded: a file that cannot be read
  // leaves the one on show (the control keeps it when its load fails, too).
  CAudioInfo info;
  std::unique_ptr<CTempFile> converted;
  m_loading = true;
  try {
    info = ReadAudioInfo(path);
    if (!info.ControlReadsIt()) {
      SetMessage(L"Converting " + BaseName(path) + L" (" + info.Describe() + L")");
      ShowProgress(0);
      converted = ConvertForControl(info, [this](int percent) {
        ShowProgress(percent);
        // Paint what is waiting (the progress bar, a window uncovered) while it converts.
        MSG m;
        while (::PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageW(&m);
      });
      Trace("converted " + Narrow(info.Describe()) + " into " + Narrow(converted->Path()));
      info = ReadAudioInfo(converted->Path());
    }
    ShowProgress(-1);
    SetMessage(L"Loading " + BaseName(path));
    m_control.LoadWaveFile(info.path);
    Trace("LoadWaveFile " + Narrow(info.path) + " zoom " + std::to_string(m_control.GetCurrentZoomScale()));
  } catch (const std::exception& e) {
    m_loading = false;
    ShowProgress(-1);
    SetMessage(m_name.empty() ? L"" : L"Kept " + BaseName(m_name));
    Fail(kAppName, std::string("Cannot open ") + e.what());
    return;
  }
  m_loading = false;
  ShowProgress(-1);
  m_name = path;
  m_shown = info;
  m_converted = std::move(converted);  // the copy of the file shown before, if any, goes now
  m_frames = int64_t(std::min<uint64_t>(info.dataBytes, 0x7FFFFFFF) / 4);
  m_selectionKnown = false;
  m_column = 0;
  ScrollTo(0, true);  // each file starts at its beginning
  m_settings.recent = WithRecent(m_settings.recent, path);
  m_settings.Save();
  UpdateRecentMenu();
  UpdateTitle();
  UpdateSelection();
}

void CPlayerWindow::UpdateTitle() {
  const std::wstring title = m_name.empty() ? std::wstring(kAppName) : BaseName(m_name) + L" - " + kAppName;
  ::SetWindowTextW(m_hwnd, title.c_str());
}

void CPlayerWindow::UpdateRecentMenu() {
  while (::GetMenuItemCount(m_recentMenu) > 0) ::DeleteMenu(m_recentMenu, 0, MF_BYPOSITION);
  for (size_t i = 0; i < m_settings.recent.size(); ++i) {
    const std::wstring text = L"&" + std::to_wstring(i + 1) + L" " + m_settings.recent[i];
    ::AppendMenuW(m_recentMenu, MF_STRING, UINT_PTR(kRecent + int(i)), text.c_str());
  }
  if (m_settings.recent.empty()) ::AppendMenuW(m_recentMenu, MF_STRING | MF_GRAYED, 0, L"(none)");
}

// ---- playback ----

void CPlayerWindow::TogglePlay(bool selectionOnly) {
  if (m_out.Playing()) {
    StopPlaying(L"Stopped");
    return;
  }
  if (m_name.empty()) {
    SetMessage(L"Nothing to play: open a file first");
    return;
  }
  // The selection; with none (or one of length zero, a click) from the caret to the end.
  int64_t start = 0, end = 0;
  const bool selected = Selection(start, end);
  if (selected && end > start) {
    Play(start, end);
  } else if (selectionOnly) {
    SetMessage(L"Nothing selected: drag over the waveform to select");
  } else {
    Play(selected ? start : 0, m_frames);
  }
}

void CPlayerWindow::Play(int64_t start, int64_t end) {
  if (end <= start) {
    // (The caret at the end of the file, or a file without samples: the device would be opened
    // for nothing and never hand a buffer back.)
    SetMessage(L"Nothing to play from " + FormatTime(start) + L": the caret is at the end of the file");
    return;
  }
  try {
    m_out.Play(m_shown.path, m_shown.dataOffset, start, end, m_hwnd);
  } catch (const std::exception& e) {
    // No audio device, or none that takes the file: said in the status bar; all else works.
    SetMessage(Widen(e.what()));
    Trace(std::string("error ") + e.what());
    return;
  }
  m_playStart = start;
  m_playEnd = end;
  Trace("play " + std::to_string(start) + " " + std::to_string(end));
  SetMessage(L"Playing " + FormatTime(start) + L" to " + FormatTime(end));
  ::SetTimer(m_hwnd, kPlayTimer, kPlayPeriodMs, nullptr);
}

void CPlayerWindow::OnPlayTick() {
  if (!m_out.Playing()) return;
  // The marker shows the frame the device reports as playing: it can lag what is heard by a
  // tick, but never runs ahead of it.
  const int64_t frame = m_out.HeardFrame();
  m_control.SetPlayingPosition(long(std::min<int64_t>(frame, INT32_MAX)));
  if (m_trace) {
    LARGE_INTEGER now, rate;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&rate);
    Trace("SetPlayingPosition " + std::to_string(frame) + " t " +
          std::to_string(now.QuadPart * 1000 / rate.QuadPart));
  }
}

void CPlayerWindow::OnBufferDone() {
  if (!m_out.Playing()) return;
  bool more = false;
  try {
    more = m_out.Refill();
  } catch (const std::exception& e) {
    StopPlaying(nullptr);
    SetMessage(Widen(e.what()));
    return;
  }
  if (more) return;
  if (m_loop && m_playEnd > m_playStart) {
    Play(m_playStart, m_playEnd);
    return;
  }
  StopPlaying(L"Played to the end");
}

void CPlayerWindow::StopPlaying(const wchar_t* why) {
  if (!m_out.Playing()) return;
  ::KillTimer(m_hwnd, kPlayTimer);
  m_out.Stop();
  // No marker is left behind: SetPlayingPosition(-1) takes it away (it is drawn by exclusive-or,
  // so a second drawing removes it).
  m_control.SetPlayingPosition(-1);
  Trace("SetPlayingPosition -1");
  Trace("stopped");
  if (why) SetMessage(why);
}

}  // namespace player
