// TRELVOX.OCX as the player hosts it: sited by the system's ATL in a child window, called through
// its automation interface (IDispatch, by the member names of its type library), its events
// (Message, ProgressIndicator) heard through a connection point.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <functional>
#include <map>
#include <string>

namespace player {

// The class the control registers, its ProgID, and its event interface _DTrelvoxEvents.
extern const CLSID kTrelvoxClsid;
extern const wchar_t kTrelvoxProgId[];
extern const IID kTrelvoxEventsIid;

class CTrelvoxControl {
 public:
  // What the control tells its host while it loads a file.
  std::function<void(const std::wstring&)> onMessage;
  std::function<void(long percent)> onProgress;

  CTrelvoxControl() = default;
  ~CTrelvoxControl() { Release(); }
  CTrelvoxControl(const CTrelvoxControl&) = delete;
  CTrelvoxControl& operator=(const CTrelvoxControl&) = delete;

  // Makes a child window of parent hosting the control: the registered control through ATL's
  // window class (created by its ProgID, so it must be registered), or, when ocxPath is given,
  // that module loaded without the registry and attached to the window. Returns the host window;
  // throws std::runtime_error with the reason.
  HWND Create(HWND parent, const std::wstring& ocxPath);
  // Lets the control and its module go (before the window goes).
  void Release();

  HWND Host() const { return m_host; }
  HWND Window() const;  // the control's own window, the one that takes the mouse

  // The automation methods the player uses. Each throws std::runtime_error with the control's
  // own message (the file and the reason, for a load) when the call fails.
  void LoadWaveFile(const std::wstring& path);
  long GetCurrentZoomScale();
  void GetScrollRanges(long& low, long& high);
  void ZoomIn();
  void ZoomOut();
  void ZoomInX(float framesPerColumn);
  void ScrollToPosition(long column);
  void SetPlayingPosition(long frame);
  void GetCurSelectionRange(long& start, long& end);

 private:
  class CEventSink;
  DISPID Id(const wchar_t* name);
  void Invoke(const wchar_t* name, VARIANT* args, UINT count, VARIANT* result);
  void Connect();

  HWND m_host = nullptr;
  HMODULE m_module = nullptr;  // TRELVOX.OCX when loaded without the registry
  IUnknown* m_site = nullptr;  // ATL's site object for an attached control
  IUnknown* m_control = nullptr;
  IDispatch* m_dispatch = nullptr;
  IConnectionPoint* m_point = nullptr;
  CEventSink* m_sink = nullptr;
  DWORD m_cookie = 0;
  std::map<std::wstring, DISPID> m_ids;
};

}  // namespace player
