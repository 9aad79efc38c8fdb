// The player's main window: the control filling the client area above a scroll bar and a status
// bar, a menu, the keyboard shortcuts, opening files, playback with the playing-position marker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hosts/win32/player/audio_file.h"
#include "hosts/win32/player/settings.h"
#include "hosts/win32/player/trelvox_control.h"
#include "hosts/win32/player/wave_out.h"

namespace player {

struct COptions {
  std::wstring file;     // opened at the start
  std::wstring ocxPath;  // --inproc: TRELVOX.OCX beside the program, without the registry
  std::wstring trace;    // --trace FILE: what the player asks the control, a line a call
};

class CPlayerWindow {
 public:
  explicit CPlayerWindow(const COptions& options);
  ~CPlayerWindow();
  CPlayerWindow(const CPlayerWindow&) = delete;
  CPlayerWindow& operator=(const CPlayerWindow&) = delete;

  // Makes and shows the window; throws std::runtime_error when the control cannot be sited.
  void Create(int show);
  HWND Handle() const { return m_hwnd; }
  HACCEL Accelerators() const { return m_accelerators; }

  // The control fires no event when its selection changes, so the message loop tells the
  // window after every mouse release in the control and every key, and the window asks.
  void AfterInput(const MSG& msg);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Command(int id);

  void Layout();
  int ViewWidth() const;
  void Open(const std::wstring& path);
  void OpenDialog();
  void UpdateTitle();
  void UpdateRecentMenu();

  void UpdateScrollBar();
  void ScrollTo(int64_t column, bool force = false);
  void OnScroll(WPARAM wParam);
  void Zoom(bool in);
  void Fit();

  // The selection as the player uses it: frames [start, end) of the file on show, clamped to
  // it; none before the first click in this file.
  bool Selection(int64_t& start, int64_t& end);
  void UpdateSelection();
  void SetMessage(const std::wstring& text);
  void ShowProgress(int percent);  // -1 hides the bar

  void TogglePlay(bool selectionOnly);
  void Play(int64_t start, int64_t end);
  void StopPlaying(const wchar_t* why);
  void OnPlayTick();
  void OnBufferDone();

  void Trace(const std::string& line);
  void Fail(const std::wstring& title, const std::string& what);

  COptions m_options;
  CSettings m_settings;
  HWND m_hwnd = nullptr;
  HWND m_status = nullptr;
  HWND m_scroll = nullptr;
  HWND m_progress = nullptr;
  HMENU m_recentMenu = nullptr;
  HACCEL m_accelerators = nullptr;
  CTrelvoxControl m_control;
  HWND m_controlWindow = nullptr;
  CWaveOut m_out;
  std::FILE* m_trace = nullptr;

  // The file on show: the name the user opened, the file the control reads (the same, or a
  // converted copy in m_converted), where its samples are and how many frames it has.
  std::wstring m_name;
  CAudioInfo m_shown;
  std::unique_ptr<CTempFile> m_converted;
  int64_t m_frames = 0;
  int64_t m_column = 0;           // the scroll position the player gave the control last
  bool m_selectionKnown = false;  // a click in this file made the selection the control reports
  bool m_loop = false;
  int64_t m_playStart = 0, m_playEnd = 0;
  bool m_loading = false;
};

}  // namespace player
