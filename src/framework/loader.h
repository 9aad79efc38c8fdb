// Loading in-process servers: a module file opened with dlopen and used through its exports,
// and creation of objects by ProgID through the registry, as a host does.
//
// A module loaded this way is a copy of its code apart from the program's: its own class
// objects, object count, debugger output listener and other process-wide state. Its objects
// are used only through their virtual functions, and its DllCanUnloadNow counts its own
// objects.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/com.h"
#include "platform/types.h"

namespace trelvox {

class COleControl;

class CInprocServer {
 public:
  // Loads the module file at path, which is made absolute first (a bare file name means the
  // file in the current directory, never a search of the library path). Null with *error
  // naming the file and the reason when it cannot be loaded.
  static std::unique_ptr<CInprocServer> Load(const std::string& path, std::string* error);
  // Unloads the module only when its DllCanUnloadNow says S_OK; a module with live objects
  // stays loaded.
  ~CInprocServer();
  CInprocServer(const CInprocServer&) = delete;
  CInprocServer& operator=(const CInprocServer&) = delete;

  const std::string& Path() const { return m_path; }
  // An export by name; null when the module has none.
  void* Export(const char* name) const;

  // The exports; E_NOTIMPL when the module lacks one.
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;
  HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object) const;
  HRESULT CanUnloadNow() const;

 private:
  CInprocServer(std::string path, void* handle) : m_path(std::move(path)), m_handle(handle) {}
  std::string m_path;
  void* m_handle;
};

// Creates objects by ProgID through one registry file: ProgID -> CLSID -> InprocServer32
// module path -> dlopen -> DllGetClassObject -> ICtlClassFactory::CreateInstance. Loaded modules
// stay loaded while the loader lives (and after, while they have live objects).
class CClassLoader {
 public:
  explicit CClassLoader(std::string registryPath) : m_registryPath(std::move(registryPath)) {}

  const std::string& RegistryPath() const { return m_registryPath; }
  // The class a ProgID names; false with *error when the registry has none (or is damaged).
  bool CLSIDFromProgID(const std::string& progId, CLSID* clsid, std::string* error) const;
  // The module registered for a class; its InprocServer32 path must be absolute.
  CInprocServer* ServerFor(const CLSID& clsid, std::string* error);
  // An object of the class, asked for iid; FAILED with *error on any failure.
  HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** object, std::string* error);
  // A control by ProgID (a class registered as a control); the caller owns one reference.
  COleControl* CreateControl(const std::string& progId, std::string* error);

 private:
  std::string m_registryPath;
  std::map<std::string, std::unique_ptr<CInprocServer>> m_servers;
};

}  // namespace trelvox
