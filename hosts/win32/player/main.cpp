// Trelvox Player: a sample Windows program hosting TRELVOX.OCX. It opens an audio file, shows it
// in the control, plays the selection through the sound device and moves the control's
// playing-position marker as it plays.
//
//   TrelvoxPlayer.exe [--inproc] [--trace FILE] [FILE]
//
// --inproc loads the TRELVOX.OCX beside the program instead of the registered one (no
// registration needed); --trace writes a line for each thing the player asks the control and
// what the status bar then shows (the tests read it).
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "hosts/win32/player/player_window.h"
#include "hosts/win32/player/text.h"

namespace {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
  std::wstring p(path, n);
  const size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

// A crash in a traced run (a test) is written down and ends the program, rather than waiting
// for a debugger.
std::wstring g_trace;
LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
  if (std::FILE* f = ::_wfopen(g_trace.c_str(), L"ab")) {
    std::fprintf(f, "crash 0x%08lX\n", static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode));
    std::fclose(f);
  }
  ::ExitProcess(3);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
  player::COptions options;
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--inproc") {
      options.ocxPath = ProgramFolder() + L"\\TRELVOX.OCX";
    } else if (a == L"--trace" && i + 1 < argc) {
      options.trace = argv[++i];
    } else if (a.size() > 1 && a[0] == L'-' && a[1] == L'-') {
      ::MessageBoxW(
          nullptr,
          (L"Unknown option " + a + L"\n\nTrelvoxPlayer.exe [--inproc] [--trace FILE] [FILE]").c_str(),
          L"Trelvox Player", MB_OK | MB_ICONERROR);
      return 2;
    } else {
      options.file = a;
    }
  }
  if (argv) ::LocalFree(argv);
  if (!options.trace.empty()) {
    g_trace = options.trace;
    ::SetUnhandledExceptionFilter(OnCrash);
  }

  // The control is apartment-threaded: the thread that owns its window enters a single-threaded
  // apartment (OleInitialize, which in-place activation and drag and drop need) before creating it.
  if (FAILED(::OleInitialize(nullptr))) {
    ::MessageBoxW(nullptr, L"OLE cannot be started", L"Trelvox Player", MB_OK | MB_ICONERROR);
    return 1;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  int status = 0;
  {
    player::CPlayerWindow window(options);
    try {
      window.Create(show);
    } catch (const std::exception& e) {
      ::MessageBoxW(nullptr, player::Widen(std::string("Trelvox Player cannot start: ") + e.what()).c_str(),
                    L"Trelvox Player", MB_OK | MB_ICONERROR);
      status = 1;
    }
    MSG msg;
    while (status == 0 && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!::TranslateAcceleratorW(window.Handle(), window.Accelerators(), &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      window.AfterInput(msg);
    }
  }
  ::OleUninitialize();
  return status;
}
