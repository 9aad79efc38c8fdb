// Module files opened with dlopen.
#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/loader.h"

namespace trelvox {

std::unique_ptr<CInprocServer> CInprocServer::Load(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no module file given";
    return nullptr;
  }
  char resolved[PATH_MAX];
  // An absolute path keeps dlopen from searching the library directories for a name without a
  // slash, and a missing file is reported through errno before any loading starts.
  if (!::realpath(path.c_str(), resolved)) {
    if (error) *error = "cannot load " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  ::dlerror();
  void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Reading dlerror also clears it, so the text is fetched once and kept.
    const char* why = ::dlerror();
    if (error) *error = "cannot load " + path + ": " + (why ? why : "dlopen failed");
    return nullptr;
  }
  return std::unique_ptr<CInprocServer>(new CInprocServer(resolved, handle));
}

CInprocServer::~CInprocServer() {
  // Unless CanUnloadNow answers S_OK the handle stays open and the module's code stays mapped.
  if (CanUnloadNow() == S_OK) ::dlclose(m_handle);
}

void* CInprocServer::Export(const char* name) const { return ::dlsym(m_handle, name); }

}  // namespace trelvox
