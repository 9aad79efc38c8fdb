/*
 * Shows one control in an SDL window and drives it from keyboard, mouse and dropped files. The
 * control paints into the pixel buffer of a CSdlSite; Compose copies that into m_frame and draws
 * the scroll bar, status line and loading panel, and Present puts the frame on the window. Run
 * loops over events, timers, playback, painting and presenting, in that order. Actions reach the
 * control by method name through Call, which leaves a failure's text in m_error for the status
 * line. LoadWaveFile blocks the loop, so OnEvent draws the progress while m_loading is set.
 */
#include "hosts/sdl/viewer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "control/trelvoxctrl.h"
#include "framework/com.h"
#include "hosts/common/member_call.h"
#include "hosts/headless/png.h"
#include "hosts/sdl/playback.h"
#include "hosts/sdl/sdl_site.h"
#include "hosts/sdl/viewer_layout.h"
#include "module/module.h"
#include "platform/gdi.h"
#include "platform/system.h"

namespace trelvox {

namespace {

constexpr int kScrollBarHeight = 16;
constexpr int kMinWidth = 240;
constexpr int kMinHeight = 120;
constexpr Uint32 kPositionPeriodMs = 33;  // the playing position, about 30 times a second

constexpr COLORREF kStatusBack = RGB(236, 236, 236);
constexpr COLORREF kStatusText = RGB(0, 0, 0);
constexpr COLORREF kStatusLine = RGB(160, 160, 160);
constexpr COLORREF kErrorText = RGB(192, 0, 0);
constexpr COLORREF kTrack = RGB(214, 214, 214);
constexpr COLORREF kThumb = RGB(128, 128, 128);
constexpr COLORREF kPanelBack = RGB(250, 250, 250);
constexpr COLORREF kPanelBorder = RGB(90, 90, 90);
constexpr COLORREF kProgress = RGB(40, 110, 210);

// Drops the last UTF-8 character.
void PopCharacter(std::string& s) {
  // Bytes of the form 10xxxxxx continue a character, so popping goes on until the byte that starts
  // it is gone: for C3 A9, first A9 and then C3.
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

// Strips blanks at both ends, then one pair of matching quotes; blanks inside the quotes stay. The
// length test keeps a lone quote character from counting as both ends of a pair.
std::string TrimPath(std::string s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.back())) s.pop_back();
  size_t b = 0;
  while (b < s.size() && space(s[b])) ++b;
  s = s.substr(b);
  if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\'')))
    s = s.substr(1, s.size() - 2);
  return s;
}

class CViewer : public IEventSink {
 public:
  explicit CViewer(const CViewerOptions& options);
  ~CViewer() override;
  int Run();

  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override;

 private:
  // Control calls, all through dispatch: nothing the control throws reaches the loop. A call
  // that fails puts its error in the status line (unless quiet) and returns false.
  bool Call(const char* name, std::vector<CVariant>& args, CVariant* result = nullptr, bool quiet = false);
  bool CallVoid(const char* name, bool quiet = false) {
    std::vector<CVariant> a;
    return Call(name, a, nullptr, quiet);
  }
  long CallLong(const char* name, long fallback);
  bool Ranges(const char* name, long* a, long* b, bool quiet);

  void Layout();
  // What the scroll bar and status line leave, and 0 in a window too low for them: a height of 600
  // with a status line of 22 gives 562.
  int ControlHeight() const { return std::max(0, m_height - kScrollBarHeight - m_statusHeight); }
  CRect ScrollBarRect() const {
    return CRect(0, ControlHeight(), m_width, ControlHeight() + kScrollBarHeight);
  }
  CRect StatusRect() const { return CRect(0, ControlHeight() + kScrollBarHeight, m_width, m_height); }

  void Load(const std::string& path);
  void Zoom(bool in);
  void ScrollTo(long pos, bool force = false);
  void ScrollBy(long columns) {
    // Added in 64 bits, since long may have only 32, then limited to what the control's 32-bit
    // argument can hold. ScrollTo narrows it to the real range.
    ScrollTo(long(std::clamp<int64_t>(int64_t(m_scroll) + columns, INT32_MIN, INT32_MAX)));
  }
  void TogglePlay();
  void StopPlaying();
  void UpdatePlayback();

  void Handle(const SDL_Event& e);
  void HandleKey(const SDL_KeyboardEvent& k);
  void HandleEntryKey(const SDL_KeyboardEvent& k);
  void HandleButton(const SDL_MouseButtonEvent& b, bool down);
  void HandleMotion(const SDL_MouseMotionEvent& m);
  void ControlMouse(UINT message, UINT keys, int x, int y);

  CStatusInfo StatusInfo();
  void Compose();
  void DrawLoadingPanel(CDC& dc);
  void DrawScrollBar(CDC& dc);
  void DrawStatus(CDC& dc);
  void Present();
  bool WriteScreenshot(const std::string& path);

  CViewerOptions m_options;
  SDL_Window* m_window = nullptr;
  std::unique_ptr<CSdlSite> m_site;
  CTrelvoxCtrl* m_ctrl = nullptr;
  // Returned by Advise and needed to end the connection in the destructor.
  DWORD m_cookie = 0;
  // Method ids already looked up, by name; filled by Call.
  std::map<std::string, DISPID> m_ids;
  CPlayback m_playback;

  int m_width = 0;
  int m_height = 0;
  int m_statusHeight = 22;
  CBitmap m_frame;  // what the window shows
  CFont m_font;

  // Empty until a first file has loaded, which is how the other methods tell that there is nothing
  // to scroll or play. A later load that fails leaves it as it was.
  std::string m_path;                   // the file on show, as the control loaded it
  std::string m_name;                   // and as the user gave it
  std::unique_ptr<CViewerFile> m_file;  // what keeps m_path valid, if anything
  std::string m_error;
  bool m_loading = false;
  std::string m_loadingPath;
  std::string m_loadMessage;
  // Percent done; -1 until a step reports any.
  int m_progress = -1;
  // The tick of the last frame drawn during a load. 0 means none yet, so a real tick of 0 is
  // stored as 1.
  Uint32 m_lastLoadFrame = 0;
  // The window's left edge in columns, one a pixel; a column covers as many frames as the zoom
  // scale says.
  long m_scroll = 0;
  // A path is being typed: keys edit it and are not taken as commands.
  bool m_entry = false;
  std::string m_entryText;
  bool m_hostPress = false;  // the left button went down on the scroll bar or status line
  bool m_thumbDrag = false;
  // How far into the thumb the press landed, so that the thumb does not jump to the pointer when a
  // drag begins.
  int m_thumbGrab = 0;
  // The tick of the last position given to the control; 0 makes the next one go out at once.
  Uint32 m_lastPosition = 0;
  bool m_quit = false;
};

CViewer::CViewer(const CViewerOptions& options) : m_options(options) {
  // The window's pixels are ours, copied into its surface: no GL context behind it is needed
  // (the environment may still ask for one).
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  // With no display SDL falls back to drawing nowhere; only take that when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    // The destructor does not run when a constructor throws, so SDL is shut down here.
    SDL_Quit();
    throw std::runtime_error("no display to open a window on: DISPLAY (or WAYLAND_DISPLAY) is not set");
  }
  m_width = std::max(options.width, kMinWidth);
  m_height = std::max(options.height, kMinHeight);
  m_window = SDL_CreateWindow("trelvox", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, m_width, m_height,
                              SDL_WINDOW_RESIZABLE);
  if (!m_window) {
    // Copied before SDL_Quit, which may discard the message.
    std::string error = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot open a window: " + error);
  }
  SDL_SetWindowMinimumSize(m_window, kMinWidth, kMinHeight);
  // Text input only while a path is typed: keys are commands otherwise.
  SDL_StopTextInput();

  CFontDesc desc;
  desc.face = "DejaVu Sans";
  desc.size = 9.0f;
  m_font.CreateFontIndirect(desc);
  // Four pixels above and below the text; without a usable font the default height stays.
  if (m_font.GetHeight() > 0) m_statusHeight = m_font.GetHeight() + 8;

  m_site = std::make_unique<CSdlSite>();
  CTrelvoxCtrl* control = CreateControlThroughFactory();
  if (!control) throw std::runtime_error("the class object cannot create the control");
  // The control has its site and its event sink before InitNew runs; Layout then gives it its
  // client size.
  m_site->Attach(control);
  m_ctrl = control;
  m_cookie = control->Advise(this);
  control->InitNew();
  Layout();
}

// The sink is disconnected before the site lets the control go, so no event can reach a viewer
// that is half destroyed. The window and SDL go last because the site's cursors and timers need
// SDL.
CViewer::~CViewer() {
  m_playback.Stop();
  if (m_ctrl) m_ctrl->Unadvise(m_cookie);
  m_site.reset();  // releases the control while SDL is still up
  m_ctrl = nullptr;
  if (m_window) SDL_DestroyWindow(m_window);
  SDL_Quit();
}

// ---- control calls ----

bool CViewer::Call(const char* name, std::vector<CVariant>& args, CVariant* result, bool quiet) {
  // A name is looked up once and its id kept. A name that is not found is not kept, so the next
  // call asks again.
  auto it = m_ids.find(name);
  if (it == m_ids.end()) {
    const DISPID id = MemberId(*m_ctrl, name);
    if (id == DISPID_UNKNOWN) {
      if (!quiet) m_error = std::string("the control has no method ") + name;
      return false;
    }
    it = m_ids.emplace(name, id).first;
  }
  CExcepInfo ex;
  HRESULT hr = InvokeMember(*m_ctrl, it->second, DISPATCH_METHOD, args, result, &ex);
  if (SUCCEEDED(hr)) return true;
  if (!quiet) {
    // The control's own description is preferred; without one the message holds the method's name
    // and the result code, taken from the exception's scode when there was an exception.
    if (hr == DISP_E_EXCEPTION && !ex.description.empty())
      m_error = ex.description;
    else
      m_error = std::string(name) + " failed (" + ResultCodeHex(hr == DISP_E_EXCEPTION ? ex.scode : hr) + ")";
  }
  return false;
}

// Fails quietly: the caller sees only the fallback, and m_error is left alone.
long CViewer::CallLong(const char* name, long fallback) {
  std::vector<CVariant> a;
  CVariant r;
  return Call(name, a, &r, true) ? long(r.lVal) : fallback;
}

// For methods that return two numbers through by-reference arguments. When the call fails, *a and
// *b keep what the caller put there.
bool CViewer::Ranges(const char* name, long* a, long* b, bool quiet) {
  int32_t lo = 0, hi = 0;
  std::vector<CVariant> args{CVariant::LongRef(&lo), CVariant::LongRef(&hi)};
  if (!Call(name, args, nullptr, quiet)) return false;
  *a = lo;
  *b = hi;
  return true;
}

// ---- actions ----

void CViewer::Layout() {
  // The frame covers the whole window, the site only the part above the scroll bar. Both must
  // follow each change of m_width, m_height or the status line's height.
  m_frame.CreateBitmap(m_width, m_height, kStatusBack);
  m_site->SetClientSize(m_width, ControlHeight());
}

// Runs to the end before returning, drawing frames itself on the way. Playback stops first.
// m_path, m_name and m_file are replaced only after LoadWaveFile succeeds, so a failure in prepare
// leaves the file on show in place.
void CViewer::Load(const std::string& path) {
  if (path.empty()) return;
  StopPlaying();
  m_loading = true;
  m_loadingPath = path;
  m_progress = -1;
  m_lastLoadFrame = 0;
  m_error.clear();
  std::unique_ptr<CViewerFile> file;
  if (m_options.prepare) {
    m_loadMessage = "Reading " + BaseName(path);
    Present();
    try {
      file = m_options.prepare(path, [this, &path](int percent) {
        // A negative percentage changes nothing, so the "Reading" message stays until the first
        // real figure.
        if (percent < 0) return;
        m_loadMessage = "Converting " + BaseName(path);
        m_progress = percent;
        const Uint32 now = SDL_GetTicks();
        // At most one frame in 16 ms, so that drawing does not slow the work, but the first report
        // and 100 percent are shown regardless.
        if (m_lastLoadFrame == 0 || now - m_lastLoadFrame >= 16 || percent == 100) {
          m_lastLoadFrame = now ? now : 1;
          SDL_PumpEvents();
          Present();
        }
      });
    } catch (const std::exception& e) {
      m_loading = false;
      m_error = e.what();
      m_site->Invalidate(false);
      return;
    }
    // The conversion's progress is cleared so that the loading step starts with an empty bar.
    m_progress = -1;
    m_lastLoadFrame = 0;
  }
  // prepare may return null, and then the path is loaded as given.
  const std::string loadPath = file ? file->path : path;
  m_loadMessage = "Loading " + BaseName(path);
  Present();
  std::vector<CVariant> args{CVariant::String(loadPath)};
  const bool ok = Call("LoadWaveFile", args);
  m_loading = false;
  if (ok) {
    m_path = loadPath;
    m_name = path;
    m_file = std::move(file);  // the file on show before, if converted, goes now
    SDL_SetWindowTitle(m_window, ("trelvox - " + BaseName(path)).c_str());
    m_scroll = 0;
    ScrollTo(0, true);  // each file starts at its beginning
  } else if (m_error.empty()) {
    m_error = "cannot load " + path;
  } else if (loadPath != path) {
    // The control names the prepared file in its errors; put back the path the user gave. The
    // search resumes after the inserted text, so a path that contains loadPath cannot make it loop
    // forever.
    for (size_t at = m_error.find(loadPath); at != std::string::npos;
         at = m_error.find(loadPath, at + path.size()))
      m_error.replace(at, loadPath.size(), path);
  }
  m_site->Invalidate(false);
}

void CViewer::Zoom(bool in) {
  // A scale that cannot be read counts as 0, which leaves the scroll position alone below.
  const long before = CallLong("GetCurrentZoomScale", 0);
  if (!CallVoid(in ? "ZoomIn" : "ZoomOut")) return;
  const long after = CallLong("GetCurrentZoomScale", 0);
  // Keep the frame at the window's middle where it is.
  if (after != before && before > 0 && after > 0)
    ScrollTo(ScrollForZoom(m_scroll, m_width, before, after), true);
}

// Limits pos to the range the control reports now, so callers may pass any value. m_scroll follows
// only when the control took the call. force sends the position even when the number is unchanged,
// which is needed after a load or zoom, where the same column stands for another place in the
// sound.
void CViewer::ScrollTo(long pos, bool force) {
  long low = 0, high = 0;
  if (!Ranges("GetScrollRanges", &low, &high, false)) return;
  pos = ClampScroll(pos, low, high);
  if (pos == m_scroll && !force) return;
  std::vector<CVariant> args{CVariant::Long(int32_t(pos))};
  if (Call("ScrollToPosition", args)) m_scroll = pos;
}

// A playing position of -1 takes the mark off the control; it is sent only if something was
// playing.
void CViewer::StopPlaying() {
  if (!m_playback.Playing()) return;
  m_playback.Stop();
  std::vector<CVariant> args{CVariant::Long(-1)};
  Call("SetPlayingPosition", args);
}

void CViewer::TogglePlay() {
  if (m_playback.Playing()) {
    StopPlaying();
    return;
  }
  if (m_path.empty()) {
    m_error = "nothing to play: open a wave file first";
    return;
  }
  long low = -2, high = -2;
  if (!Ranges("GetCurSelectionRange", &low, &high, false)) return;
  int64_t start = 0, end = -1;  // no selection: the whole file from its start
  // A negative low or an empty range counts as no selection.
  if (low >= 0 && high > low) {
    // The selection counts two units a frame: 2000 to 3000 plays frames 1000 to 1500.
    start = low / 2;
    end = high / 2;
  }
  try {
    m_playback.Play(m_path, start, end);
  } catch (const std::exception& e) {
    m_error = e.what();
    return;
  }
  // Makes UpdatePlayback report the first position without waiting out the period.
  m_lastPosition = 0;
  UpdatePlayback();
}

// Must run on each pass of the main loop, since it feeds the audio queue as well as moving the
// mark. When the range ends or Pump throws, playback has already stopped and only the control
// remains to be told.
void CViewer::UpdatePlayback() {
  if (!m_playback.Playing()) return;
  bool more = false;
  try {
    more = m_playback.Pump();
  } catch (const std::exception& e) {
    m_error = e.what();
  }
  if (!more) {
    std::vector<CVariant> args{CVariant::Long(-1)};
    Call("SetPlayingPosition", args);
    return;
  }
  const Uint32 now = SDL_GetTicks();
  // The unsigned difference stays right when the tick counter wraps round to 0.
  if (m_lastPosition != 0 && now - m_lastPosition < kPositionPeriodMs) return;
  m_lastPosition = now ? now : 1;
  int64_t frame = m_playback.HeardFrame();
  std::vector<CVariant> args{CVariant::Long(int32_t(std::min<int64_t>(frame, INT32_MAX)))};
  Call("SetPlayingPosition", args);
}

// ---- events ----

void CViewer::OnEvent(const EventMember& event, const std::vector<CVariant>& args) {
  // The message and percentage are stored at any time, but drawn from here only during a load;
  // otherwise the main loop draws.
  if (event.id == eventidMessage && !args.empty()) {
    m_loadMessage = args[0].bstrVal;
  } else if (event.id == eventidProgressIndicator && !args.empty()) {
    // DrawLoadingPanel scales the bar by this, so it must not pass 100.
    m_progress = std::clamp<int>(args[0].lVal, 0, 100);
  }
  if (!m_loading) return;
  // The load runs inside LoadWaveFile: show its progress from here, a frame at a time.
  const Uint32 now = SDL_GetTicks();
  if (m_lastLoadFrame == 0 || now - m_lastLoadFrame >= 16 || m_progress == 100) {
    m_lastLoadFrame = now ? now : 1;
    SDL_PumpEvents();  // input stays queued for after the load
    Present();
  }
}

// Mouse messages go to the site and not through Call, so exceptions are caught here to keep the
// loop running.
void CViewer::ControlMouse(UINT message, UINT keys, int x, int y) {
  try {
    m_site->Mouse(message, keys, x, y);
  } catch (const std::exception& e) {
    m_error = e.what();
  } catch (...) {
    m_error = "the control failed on a mouse message";
  }
}

void CViewer::HandleButton(const SDL_MouseButtonEvent& b, bool down) {
  // Mouse events that SDL makes up from touches are ignored, as are the other buttons.
  if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) return;
  // A press on the viewer's own parts keeps the mouse until its release, as a scroll bar
  // window would: the control sees none of it.
  if (m_hostPress) {
    if (!down) {
      m_hostPress = false;
      m_thumbDrag = false;
    }
    return;
  }
  // A control that has captured the mouse gets the button wherever the pointer is, so it sees the
  // release of a drag that left its area.
  if (m_site->HasCapture() || (b.y >= 0 && b.y < ControlHeight())) {
    ControlMouse(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, b.x, b.y);
    return;
  }
  if (!down) return;
  // Set before anything below can return, so that the matching release is kept from the control
  // even when the press does nothing.
  m_hostPress = true;
  const CRect bar = ScrollBarRect();
  if (bar.PtInRect(CPoint(b.x, b.y)) && !m_path.empty()) {
    long low = 0, high = 0;
    if (!Ranges("GetScrollRanges", &low, &high, true)) return;
    // The window's width is both the bar's length and the number of columns in view.
    const CScrollThumb t = ScrollThumb(m_width, low, high, m_scroll, m_width);
    if (b.x >= t.x && b.x < t.x + t.width) {
      m_thumbDrag = true;
      m_thumbGrab = b.x - t.x;
    } else {
      // Beside the thumb a press moves one window width towards the pointer.
      ScrollBy(b.x < t.x ? -long(m_width) : long(m_width));
    }
  }
}

void CViewer::HandleMotion(const SDL_MouseMotionEvent& m) {
  if (m.which == SDL_TOUCH_MOUSEID) return;
  if (m_hostPress) {
    // The position comes from where the thumb's left edge should be: grabbed 5 pixels in, a
    // pointer at 105 puts the edge at 100. A press that did not take the thumb ignores motion.
    if (m_thumbDrag) {
      long low = 0, high = 0;
      if (Ranges("GetScrollRanges", &low, &high, true))
        ScrollTo(ScrollPositionForThumb(m_width, low, high, m_width, m.x - m_thumbGrab));
    }
    return;
  }
  const UINT keys = (m.state & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0;
  if (m_site->HasCapture() || (m.y >= 0 && m.y < ControlHeight())) {
    ControlMouse(WM_MOUSEMOVE, keys, m.x, m.y);
  } else {
    // The control is not asked here, so without this its last cursor would remain.
    m_site->SetCursor(Cursor::Arrow);  // the viewer's own parts
  }
}

// Only editing keys are handled here; typed characters arrive as SDL_TEXTINPUT in Handle. That is
// why u and v do nothing without Ctrl.
void CViewer::HandleEntryKey(const SDL_KeyboardEvent& k) {
  switch (k.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
      // Cleared before Load, which draws frames of its own: DrawStatus tests m_entry first and
      // would go on showing the prompt.
      m_entry = false;
      SDL_StopTextInput();
      const std::string path = TrimPath(m_entryText);
      if (!path.empty()) Load(path);
      break;
    }
    case SDLK_ESCAPE:
      m_entry = false;
      SDL_StopTextInput();
      break;
    case SDLK_BACKSPACE: PopCharacter(m_entryText); break;
    case SDLK_u:
      if (k.keysym.mod & KMOD_CTRL) m_entryText.clear();
      break;
    case SDLK_v:
      if (k.keysym.mod & KMOD_CTRL) {
        // SDL allocates the text and the caller must free it. A line break at the end of the
        // pasted path is removed by TrimPath on Enter.
        if (char* text = SDL_GetClipboardText()) {
          m_entryText += text;
          SDL_free(text);
        }
      }
      break;
    default: break;
  }
}

void CViewer::HandleKey(const SDL_KeyboardEvent& k) {
  if (m_entry) {
    HandleEntryKey(k);
    return;
  }
  // A page keeps an eighth of the window in view: at a width of 800 it moves 700 columns and a
  // step moves 100. Both are at least 1, so the keys still work in a very narrow window.
  const long page = std::max(1, m_width - m_width / 8);
  const long step = std::max(1, m_width / 8);
  switch (k.keysym.sym) {
    case SDLK_q: m_quit = true; break;
    case SDLK_ESCAPE: m_error.clear(); break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: Zoom(true); break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: Zoom(false); break;
    case SDLK_LEFT: ScrollBy(-step); break;
    case SDLK_RIGHT: ScrollBy(step); break;
    case SDLK_PAGEUP: ScrollBy(-page); break;
    case SDLK_PAGEDOWN: ScrollBy(page); break;
    // Home and End pass the extreme values and let ScrollTo cut them to the ends of the range.
    case SDLK_HOME: ScrollTo(INT32_MIN); break;
    case SDLK_END: ScrollTo(INT32_MAX); break;
    case SDLK_SPACE: TogglePlay(); break;
    case SDLK_o:
      m_entry = true;
      m_entryText.clear();
      SDL_StartTextInput();
      break;
    default: break;
  }
}

void CViewer::Handle(const SDL_Event& e) {
  // The timer event's number is assigned while running, so it cannot be a case label below.
  if (e.type == CSdlSite::TimerEventType()) {
    m_site->QueueTimerEvent(e.user);
    return;
  }
  switch (e.type) {
    case SDL_QUIT: m_quit = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        if (w != m_width || h != m_height) {
          // At least 1 each way, so that m_frame is not made empty.
          m_width = std::max(w, 1);
          m_height = std::max(h, 1);
          Layout();
          if (!m_path.empty()) ScrollTo(m_scroll);  // the range changes with the width
        }
      }
      break;
    case SDL_KEYDOWN: HandleKey(e.key); break;
    case SDL_TEXTINPUT:
      if (m_entry) m_entryText += e.text.text;
      break;
    case SDL_MOUSEBUTTONDOWN: HandleButton(e.button, true); break;
    case SDL_MOUSEBUTTONUP: HandleButton(e.button, false); break;
    case SDL_MOUSEMOTION: HandleMotion(e.motion); break;
    case SDL_MOUSEWHEEL: {
      // Undoes a flipped wheel direction and takes at most four steps from one event. Up zooms in,
      // one call a step, so each step keeps the middle of the window in place.
      const int y = std::clamp(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y, -4, 4);
      for (int i = 0; i < y; ++i) Zoom(true);
      for (int i = 0; i > y; --i) Zoom(false);
      if (e.wheel.x != 0) ScrollBy(long(std::clamp(e.wheel.x, -4, 4)) * std::max(1, m_width / 8));
      break;
    }
    case SDL_DROPFILE:
      if (e.drop.file) {
        // Copied first because the receiver of a drop event must free its string.
        std::string path = e.drop.file;
        SDL_free(e.drop.file);
        Load(path);
      }
      break;
    default: break;
  }
}

// ---- drawing ----

CStatusInfo CViewer::StatusInfo() {
  CStatusInfo info;
  if (m_path.empty()) return info;
  info.fileName = BaseName(m_name);
  std::vector<CVariant> a;
  CVariant r;
  // The calls in here are quiet: this runs on ordinary redraws and must not replace the error
  // being shown.
  if (Call("GetFileLengthInSeconds", a, &r, true)) info.lengthSeconds = r.fltVal;
  info.zoom = CallLong("GetCurrentZoomScale", 0);
  const int64_t frames = int64_t(double(info.lengthSeconds) * kViewerFrameRate + 0.5);
  // Columns times the scale give frames, held within the file. At column 100, scale 512 and width
  // 800, the view runs from frame 51200 to 460800 at most.
  info.viewStart = std::clamp<int64_t>(int64_t(m_scroll) * info.zoom, 0, frames);
  info.viewEnd = std::clamp<int64_t>((int64_t(m_scroll) + m_width) * info.zoom, info.viewStart, frames);
  Ranges("GetCurSelectionRange", &info.rangeLow, &info.rangeHigh, true);
  info.playingFrame = m_playback.Playing() ? long(m_playback.HeardFrame()) : -1;
  return info;
}

void CViewer::DrawLoadingPanel(CDC& dc) {
  const int ch = ControlHeight();
  const int w = std::min(420, m_width - 20);
  const int textH = std::max(m_font.GetHeight(), 12);
  // The 40 is 8 above the text, 8 between text and bar, 14 for the bar and 10 below it.
  const int h = textH + 40;
  CRect panel((m_width - w) / 2, std::max(0, (ch - h) / 2), (m_width - w) / 2 + w,
              std::max(0, (ch - h) / 2) + h);
  // The border is what remains visible after the smaller fill on top of it.
  dc.FillSolidRect(panel, kPanelBorder);
  dc.FillSolidRect(CRect(panel.left + 1, panel.top + 1, panel.right - 1, panel.bottom - 1), kPanelBack);
  CRect text(panel.left + 10, panel.top + 8, panel.right - 10, panel.top + 8 + textH);
  dc.SetTextColor(kStatusText);
  dc.SetBkColor(kPanelBack);
  dc.DrawText(m_loadMessage, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  CRect bar(panel.left + 10, text.bottom + 8, panel.right - 10, text.bottom + 22);
  dc.FillSolidRect(bar, kPanelBorder);
  CRect inner(bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1);
  dc.FillSolidRect(inner, kTrack);
  // Nothing is filled at 0 or -1. In a panel 420 wide the inner bar is 398, so 50 percent fills
  // 199 pixels.
  if (m_progress > 0)
    dc.FillSolidRect(
        CRect(inner.left, inner.top, inner.left + inner.Width() * m_progress / 100, inner.bottom), kProgress);
}

void CViewer::DrawScrollBar(CDC& dc) {
  const CRect bar = ScrollBarRect();
  dc.FillSolidRect(bar, kTrack);
  long low = 0, high = 0;
  // m_loading is tested before Ranges, so drawing a frame in the middle of LoadWaveFile does not
  // call back into the control. The empty track is shown then.
  if (m_path.empty() || m_loading || !Ranges("GetScrollRanges", &low, &high, true)) return;
  const CScrollThumb t = ScrollThumb(m_width, low, high, m_scroll, m_width);
  dc.FillSolidRect(CRect(t.x, bar.top + 3, t.x + t.width, bar.bottom - 3), kThumb);
}

// Shows one of three things: the path being typed, the file being loaded, or the normal status
// with any error before it. The first two return before StatusInfo makes its calls to the control.
void CViewer::DrawStatus(CDC& dc) {
  const CRect status = StatusRect();
  dc.FillSolidRect(status, kStatusBack);
  dc.FillSolidRect(CRect(status.left, status.top, status.right, status.top + 1), kStatusLine);
  CRect text(status.left + 6, status.top + 1, status.right - 6, status.bottom);
  dc.SetBkColor(kStatusBack);
  const TextMeasure measure = [&dc](const std::string& t) { return int(dc.GetTextExtent(t).cx); };
  if (m_entry) {
    dc.SetTextColor(kStatusText);
    dc.DrawText("open: " + m_entryText + "_   (Enter opens, Esc cancels)", &text,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    return;
  }
  if (m_loading) {
    dc.SetTextColor(kStatusText);
    dc.DrawText(Ellipsize("loading " + m_loadingPath, text.Width(), measure), &text,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    return;
  }
  if (!m_error.empty()) {
    const std::string e = Ellipsize("error: " + m_error + " | ", text.Width(), measure);
    dc.SetTextColor(kErrorText);
    dc.DrawText(e, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    // The status takes the width the error left, and is dropped when there is none.
    text.left += dc.GetTextExtent(e).cx;
  }
  dc.SetTextColor(kStatusText);
  if (text.left < text.right)
    dc.DrawText(FitStatus(StatusInfo(), text.Width(), measure), &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

void CViewer::Compose() {
  // A size change that has not been laid out yet is caught here, before pixels are copied.
  if (m_frame.Width() != m_width || m_frame.Height() != m_height) Layout();
  CBitmap& pixels = m_site->Pixels();
  const int rows = std::min(pixels.Height(), m_frame.Height());
  const int cols = std::min(pixels.Width(), m_frame.Width());
  // Row by row, because the two bitmaps may differ in width; only the part they share is copied.
  for (int y = 0; y < rows; ++y)
    std::memcpy(m_frame.Bits() + size_t(y) * m_frame.Width(), pixels.Bits() + size_t(y) * pixels.Width(),
                size_t(cols) * sizeof(COLORREF));
  // Drawn after the copy, since the loading panel lies over the control's pixels.
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&m_frame);
  dc.SelectObject(&m_font);
  if (m_loading) DrawLoadingPanel(dc);
  DrawScrollBar(dc);
  DrawStatus(dc);
}

void CViewer::Present() {
  Compose();
  // Fetched for each frame: SDL makes the old surface invalid when the window changes size.
  SDL_Surface* surface = SDL_GetWindowSurface(m_window);
  if (!surface) return;
  // Surface and frame can differ while a resize is under way, so only their common part is
  // converted.
  const int w = std::min(surface->w, m_frame.Width());
  const int h = std::min(surface->h, m_frame.Height());
  if (w <= 0 || h <= 0) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  // The pixels hold 0x00BBGGRR values.
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_BGR888, m_frame.Bits(), m_frame.Width() * 4,
                    surface->format->format, surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(m_window);
}

// Pump lets the control paint what is pending before the frame is composed. A failure goes to
// stderr and the return value, not to the status line.
bool CViewer::WriteScreenshot(const std::string& path) {
  try {
    m_site->Pump();
    Compose();
    WritePng(path, m_frame);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trelvox view: %s\n", e.what());
    return false;
  }
}

// Returns 0, or 1 when a screenshot could not be written or was asked for with a file that did not
// load.
int CViewer::Run() {
  m_site->Pump();  // the control as it looks with no file
  Present();
  if (!m_options.wave.empty()) Load(m_options.wave);
  int status = 0;
  if (!m_options.screenshot.empty()) {
    // A file that did not load is shown with its error, and the exit status tells.
    const bool loaded = m_options.wave.empty() || !m_path.empty();
    // WriteScreenshot stands first in the condition so that the picture is written even when the
    // load failed.
    if (!WriteScreenshot(m_options.screenshot) || !loaded) status = 1;
    m_quit = true;
  }
  while (!m_quit) {
    SDL_Event e;
    // While playing, the short wait keeps the audio queue filled and the position moving;
    // otherwise the loop wakes four times a second without input.
    if (SDL_WaitEventTimeout(&e, m_playback.Playing() ? 10 : 250)) {
      Handle(e);
      while (!m_quit && SDL_PollEvent(&e)) Handle(e);
    }
    // Timer messages come when the queue is empty, as a window's do.
    try {
      m_site->DeliverTimers();
    } catch (const std::exception& ex) {
      m_error = ex.what();
    }
    UpdatePlayback();
    // The control must paint before Present, which only copies the pixels it finds.
    m_site->Pump();
    Present();
  }
  // Done before the exit screenshot and the last status, so neither shows a playing position.
  StopPlaying();
  if (!m_options.exitScreenshot.empty() && !WriteScreenshot(m_options.exitScreenshot)) status = 1;
  if (!m_error.empty()) std::printf("error: %s\n", m_error.c_str());
  std::printf("%s\n", FormatStatus(StatusInfo()).c_str());
  std::fflush(stdout);
  return status;
}

}  // namespace

// Exceptions from the constructor, such as having no display, pass on to the caller.
int RunViewer(const CViewerOptions& options) {
  CViewer viewer(options);
  return viewer.Run();
}

}  // namespace trelvox
