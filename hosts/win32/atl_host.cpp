#include <windows.h>

#include "hosts/win32/atl_host.h"

namespace trelvox {

namespace {

template <typename F>
void Bind(HMODULE module, const char* name, F& fn) {
  fn = reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

const CAtlHost& AtlHost() {
  static const CAtlHost atl = [] {
    CAtlHost a;
    if (HMODULE m = ::LoadLibraryW(L"atl.dll")) {
      Bind(m, "AtlAxWinInit", a.init);
      Bind(m, "AtlAxGetControl", a.getControl);
      Bind(m, "AtlAxCreateControl", a.createControl);
      Bind(m, "AtlAxAttachControl", a.attachControl);
    }
    return a;
  }();
  return atl;
}

bool AtlHostReady() {
  static const bool ready = AtlHost().init && AtlHost().init();
  return ready;
}

std::string SystemReason(DWORD code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string r = "error " + std::to_string(code);
  if (text) {
    std::string t;
    for (const wchar_t* p = text; *p; ++p) t += *p < 128 ? char(*p) : '?';
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    r += " (" + t + ")";
    ::LocalFree(text);
  }
  return r;
}

}  // namespace trelvox
