// Module files opened with LoadLibraryW.
#include "platform/win32/win32.h"

#include <vector>

#include "framework/loader.h"

namespace trelvox {

std::unique_ptr<CInprocServer> CInprocServer::Load(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no module file given";
    return nullptr;
  }
  // A full path, so that the system's search for libraries is never used.
  std::wstring wide = win32::Widen(path);
  std::vector<wchar_t> full(MAX_PATH);
  DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
  }
  if (n == 0) {
    if (error) *error = "cannot load " + path + ": " + win32::SystemMessage(GetLastError());
    return nullptr;
  }
  HMODULE handle = LoadLibraryExW(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) {
    if (error) *error = "cannot load " + path + ": " + win32::SystemMessage(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<CInprocServer>(new CInprocServer(win32::Narrow(full.data(), n), handle));
}

CInprocServer::~CInprocServer() {
  if (CanUnloadNow() == S_OK) FreeLibrary(static_cast<HMODULE>(m_handle));
}

void* CInprocServer::Export(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

}  // namespace trelvox
