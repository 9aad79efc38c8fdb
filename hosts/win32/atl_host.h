// The system's ATL control host (atl.dll), as the Windows hosts use it: loaded at run time, since
// mingw-w64 ships no import library of it for every architecture, and the Windows versions of
// it all export the same functions by name. Plain Win32: no header of ours is needed.
// (Windows code only; include it after <windows.h>.)
#pragma once

#include <string>

namespace trelvox {

struct CAtlHost {
  // AtlAxWinInit registers the window class "AtlAxWin": a child window of that class whose text
  // is a ProgID creates the control, sites it and activates it in place.
  BOOL(WINAPI* init)() = nullptr;
  // The control a window of that class (or one given to AtlAxAttachControl) hosts.
  HRESULT(WINAPI* getControl)(HWND, IUnknown**) = nullptr;
  // Creates the control named by a ProgID or CLSID in a window, loading it from a stream.
  HRESULT(WINAPI* createControl)(LPCOLESTR, HWND, IStream*, IUnknown**) = nullptr;
  // Sites a control the caller created itself (without the registry) in a window.
  HRESULT(WINAPI* attachControl)(IUnknown*, HWND, IUnknown**) = nullptr;

  bool Complete() const { return init && getControl && createControl && attachControl; }
};

// atl.dll's functions, loaded once (and kept loaded: its window class lives in it); the members
// are null when it is missing. AtlAxWinInit is called once here: Wine's answers FALSE when its
// class is registered already, so a second call is no failure.
const CAtlHost& AtlHost();
bool AtlHostReady();  // atl.dll is there and AtlAxWinInit succeeded

// The system's text for an error code: "error 5 (Access is denied.)", ASCII only.
std::string SystemReason(DWORD code);

}  // namespace trelvox
