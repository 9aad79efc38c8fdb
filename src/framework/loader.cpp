// Loading in-process servers: what is the same on every system (the exports by name, creation
// by ProgID through the registry). Opening the module file is the backend's.
#include "framework/loader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/olecontrol.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace trelvox {

namespace {

using RegisterFn = HRESULT(TRELVOX_STDAPI_CALL*)();
using GetClassObjectFn = HRESULT(TRELVOX_STDAPI_CALL*)(const CLSID&, const IID&, void**);

}  // namespace

// The export is looked up again on each call and nothing is cached. Export returns an untyped
// address, so RegisterFn has to match the export's real signature and calling convention; the cast
// checks neither.
HRESULT CInprocServer::RegisterServer() const {
  auto f = reinterpret_cast<RegisterFn>(Export("DllRegisterServer"));
  return f ? f() : E_NOTIMPL;
}

HRESULT CInprocServer::UnregisterServer() const {
  auto f = reinterpret_cast<RegisterFn>(Export("DllUnregisterServer"));
  return f ? f() : E_NOTIMPL;
}

HRESULT CInprocServer::GetClassObject(const CLSID& clsid, const IID& iid, void** object) const {
  auto f = reinterpret_cast<GetClassObjectFn>(Export("DllGetClassObject"));
  if (!f) return E_NOTIMPL;
  return f(clsid, iid, object);
}

HRESULT CInprocServer::CanUnloadNow() const {
  // RegisterFn fits this export as well, since it also takes no arguments and returns an HRESULT.
  auto f = reinterpret_cast<RegisterFn>(Export("DllCanUnloadNow"));
  // A module that cannot say is kept.
  return f ? f() : S_FALSE;
}

namespace {

// The allowed set also keeps backslashes out of the registry key that CLSIDFromProgID builds from
// the id, so a ProgID cannot reach into a deeper key. "Chart.1" passes, "3D.Chart" fails on its
// leading digit, and a name of 40 characters fails on length.
bool IsValidProgId(const std::string& id) {
  if (id.empty() || id.size() > 39) return false;
  if (std::isdigit(static_cast<unsigned char>(id[0]))) return false;
  for (char c : id) {
    // The character functions take an int that must be an unsigned char value or EOF; a negative
    // char passed directly would be undefined behaviour.
    unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '.' || c == '_' || c == '-')) return false;
  }
  return true;
}

}  // namespace

// The registry file is loaded afresh on each call, so a class registered after the loader was made
// is found. Failures write through error without testing it, so it must not be null.
bool CClassLoader::CLSIDFromProgID(const std::string& progId, CLSID* clsid, std::string* error) const {
  if (!IsValidProgId(progId)) {
    *error = "bad ProgID \"" + progId + "\" (letters, digits, '.', '_' and '-', at most 39)";
    return false;
  }
  try {
    CRegistry reg = CRegistry::Load(m_registryPath);
    std::string text;
    if (!reg.GetValue(progId + "\\CLSID", "", &text)) {
      *error = "unknown ProgID " + progId + " (not registered in " + m_registryPath + ")";
      return false;
    }
    if (!GuidFromString(text, clsid)) {
      *error = "the registry gives ProgID " + progId + " a bad class identifier: " + text;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

// The registry is read before the map of loaded modules, so a class whose entry is gone is refused
// even while its module is loaded. The server returned belongs to m_servers; callers must not
// delete it or use it after the loader is gone.
CInprocServer* CClassLoader::ServerFor(const CLSID& clsid, std::string* error) {
  const std::string id = GuidToString(clsid);
  std::string path;
  try {
    CRegistry reg = CRegistry::Load(m_registryPath);
    if (!reg.GetValue("CLSID\\" + id + "\\InprocServer32", "", &path) || path.empty()) {
      *error = "class " + id + " has no in-process server registered";
      return nullptr;
    }
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
  // Load would resolve a relative path against the current directory, so the module chosen would
  // depend on where the host was started.
  if (!IsAbsolutePath(path)) {
    *error = "class " + id + " is registered with a relative server path: " + path;
    return nullptr;
  }
  // Modules are keyed by path and not by class, so two classes served by one file share one
  // CInprocServer. The key is the registry's text as written.
  auto found = m_servers.find(path);
  if (found != m_servers.end()) return found->second.get();
  std::unique_ptr<CInprocServer> server = CInprocServer::Load(path, error);
  if (!server) return nullptr;
  // Tested before the module enters the map, so a file without the export is not remembered and a
  // later call tries it again.
  if (!server->Export("DllGetClassObject")) {
    *error = path + " is no in-process server (it has no DllGetClassObject)";
    return nullptr;
  }
  return m_servers.emplace(path, std::move(server)).first->second.get();
}

// The object pointer is cleared first, so a caller finds null there when no server or class object
// is obtained.
HRESULT CClassLoader::CreateInstance(const CLSID& clsid, const IID& iid, void** object, std::string* error) {
  *object = nullptr;
  CInprocServer* server = ServerFor(clsid, error);
  if (!server) return CLASS_E_CLASSNOTAVAILABLE;
  ICtlClassFactory* factory = nullptr;
  HRESULT hr = server->GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A module may report success and still give no class object. That case becomes E_UNEXPECTED, so
  // the caller never gets a success code without an object.
  if (FAILED(hr) || !factory) {
    *error = server->Path() + " gives no class object for " + GuidToString(clsid) + ": " + DescribeResult(hr);
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  hr = factory->CreateInstance(nullptr, iid, object);
  // The class object is needed for this one call only, so its reference is dropped before hr is
  // looked at, on success and failure alike.
  factory->Release();
  if (FAILED(hr)) *error = "cannot create " + GuidToString(clsid) + ": " + DescribeResult(hr);
  return hr;
}

COleControl* CClassLoader::CreateControl(const std::string& progId, std::string* error) {
  CLSID clsid{};
  if (!CLSIDFromProgID(progId, &clsid, error)) return nullptr;
  try {
    // Only a class registered as a control is one; anything else would not be a COleControl.
    CRegistry reg = CRegistry::Load(m_registryPath);
    if (!reg.KeyExists("CLSID\\" + GuidToString(clsid) + "\\Control")) {
      *error = progId + " is not a control";
      return nullptr;
    }
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
  void* object = nullptr;
  if (FAILED(CreateInstance(clsid, IID_IDispatch, &object, error))) return nullptr;
  // COleControl::QueryInterface stores an ICtlDispatch pointer in the void pointer. COleControl
  // also derives from CWnd, so its ICtlDispatch part may lie at an offset; casting back through
  // ICtlDispatch first lets the compiler adjust the address.
  return static_cast<COleControl*>(static_cast<ICtlDispatch*>(object));
}

}  // namespace trelvox
