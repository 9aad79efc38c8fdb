// Registration of the module's classes and type library, and the steps behind
// DllRegisterServer, DllUnregisterServer and DllInstall.
//
// Registration writes into the registry file (platform/registry.h); each step reads the file,
// changes it in memory and writes it back atomically, so a step that fails leaves the file as
// it was. Unregistration removes exactly the entries registration writes and the keys they
// leave empty, nothing else; what is not registered counts as removed.
#pragma once

#include <string>
#include <vector>

#include "framework/typelib.h"
#include "platform/registry.h"
#include "platform/types.h"

namespace trelvox {

// The platform name under a type library's locale key that holds the module path.
constexpr const char* kTypeLibPlatform = "linux";
// The class the system marshals dispatch interfaces with.
constexpr CLSID CLSID_PSDispatch{0x00020420, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct CControlClassInfo {
  CLSID clsid{};
  std::string progId;
  std::string typeName;
  UINT bitmapId;
  bool insertable;
  DWORD miscStatus;
  GUID libid{};
  uint16_t libMajor, libMinor;
};

// A ProgID without its trailing version number: "TRELVOX.TrelvoxCtrl.1" -> "TRELVOX.TrelvoxCtrl";
// one without a version is returned as it is.
std::string VersionIndependentProgId(const std::string& progId);
// The entries of a control class: CLSID\{clsid} with its type name, InprocServer32 (module
// path, apartment threading), ProgID, Control, ToolboxBitmap32, MiscStatus (and its content
// aspect 1), TypeLib and Version, Insertable when insertable; and the ProgID key with its
// CLSID. When the ProgID has a version, also VersionIndependentProgID and the key of the ProgID
// without it, with its CLSID and CurVer (the versioned ProgID).
std::vector<CRegEntry> ControlClassEntries(const CControlClassInfo& info, const std::string& modulePath);
// The entries of a property page class: CLSID\{clsid} with its name, InprocServer32 and
// ProgID, and the ProgID key.
std::vector<CRegEntry> PropPageClassEntries(const CLSID& clsid, const std::string& progId,
                                            const std::string& name, const std::string& modulePath);
// The entries of a type library: TypeLib\{libid}\MAJOR.MINOR with its help string, the
// locale's module path (LCID in hexadecimal, then kTypeLibPlatform), FLAGS and HELPDIR (the
// module's directory), and Interface\{iid} for each dispatch interface. platform names the
// locale's subkey: kTypeLibPlatform for the registry file, "win32" or "win64" for the rows a
// Windows installer writes as the system's type library registration would.
std::vector<CRegEntry> TypeLibEntries(const CTypeLib& lib, const std::string& modulePath,
                                      const std::string& platform = kTypeLibPlatform);

// Type library registration. Unregistering for LOCALE_NEUTRAL (0) means the library's own
// locale, the one it registers under. Both return false (with *why) only for a library that
// cannot be described, e.g. another locale than its own.
bool RegisterTypeLib(CRegistry& reg, const CTypeLib& lib, const std::string& modulePath, std::string* why);
bool UnRegisterTypeLib(CRegistry& reg, const CTypeLib& lib, uint16_t major, uint16_t minor, LCID lcid,
                       std::string* why);
// The module path registered for a type library version and locale, trying the locale, then
// its primary language's default (0x0809 tries 0x0409), the primary language alone, then the
// neutral locale; false when there is none.
bool QueryPathOfRegTypeLib(const CRegistry& reg, const GUID& libid, uint16_t major, uint16_t minor, LCID lcid,
                           std::string* path);

// What the exports work on: the registry file (or the system's own registry) and the module
// file being registered.
struct CServerTarget {
  std::string registryPath;
  bool createDirs = false;  // the per-user default location may be created
  std::string modulePath;   // absolute
  // The system's own class registry (SystemRegistry()) rather than the file, where it has one.
  const CSystemRegistry* system = nullptr;
};

// The registration steps in DllRegisterServer's order. Each failure gives the step's code
// (SELFREG_E_TYPELIB, then SELFREG_E_CLASS) and *why, and leaves the file untouched.
//
// In the system's registry, which keeps the class keys (CLSID, Interface) once for each
// architecture and the ProgID and TypeLib keys once for both, the 64-bit and the 32-bit module
// are registered side by side, and unregistering one leaves the other working: its class keys
// and its type library's module path and interface keys go; the ProgIDs go only when the other
// view no longer registers the class, and the type library's version only with the last
// architecture's path under it.
HRESULT RegisterServerTypeLib(const CServerTarget& target, bool bRegister, std::string* why = nullptr);
HRESULT RegisterServerClasses(const CServerTarget& target, bool bRegister, std::string* why = nullptr);
// Both steps: the type library first, then every class object of the module.
HRESULT RegisterServer(const CServerTarget& target, std::string* why = nullptr);
HRESULT UnregisterServer(const CServerTarget& target, std::string* why = nullptr);

// DllInstall's command line: null or empty is per machine, "user" (in any case) per user;
// anything else is refused (false).
bool InstallScope(const wchar_t* cmdLine, CRegScope* scope);

// The absolute path of the loaded module file this code is in; empty when the code is linked
// into the program itself (which is no module a registry can point to).
std::string ThisModulePath();
// The target of the exports: the system's registry of the scope where there is one, else
// RegistryPath() (on a system without one the registry file is the only class registry, the
// same for both scopes); and ThisModulePath().
bool ExportTarget(CServerTarget* target, std::string* why, CRegScope scope = CRegScope::Machine);

}  // namespace trelvox
