#include "framework/registration.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/objfactory.h"
#include "platform/system.h"

namespace trelvox {

namespace {

// An entry for a key without a value: its presence alone carries the meaning, as with Control and
// Insertable.
CRegEntry Key(std::string key) { return CRegEntry{std::move(key), false, "", ""}; }
CRegEntry Value(std::string key, std::string name, std::string value) {
  return CRegEntry{std::move(key), true, std::move(name), std::move(value)};
}

std::string Version(uint16_t major, uint16_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

// Without prefix or padding: 0x409 gives "409" and the neutral locale "0".
std::string Hex(LCID lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", unsigned(lcid));
  return buf;
}

std::string VersionKey(const GUID& libid, uint16_t major, uint16_t minor) {
  return "TypeLib\\" + GuidToString(libid) + "\\" + Version(major, minor);
}

// Tells locale subkeys such as 409 from FLAGS and HELPDIR, which contain letters that are not hex
// digits. A 32-bit LCID needs at most eight digits.
bool IsLocaleKey(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Drops the last part only when it is all digits: "TRELVOX.TrelvoxCtrl.1" becomes
// "TRELVOX.TrelvoxCtrl". Otherwise the input comes back unchanged, which ControlClassEntries reads
// as having no separate version-independent name.
std::string VersionIndependentProgId(const std::string& progId) {
  const size_t dot = progId.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == progId.size()) return progId;
  for (size_t i = dot + 1; i < progId.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(progId[i]))) return progId;
  return progId.substr(0, dot);
}

std::vector<CRegEntry> ControlClassEntries(const CControlClassInfo& info, const std::string& modulePath) {
  const std::string clsid = GuidToString(info.clsid);
  const std::string k = "CLSID\\" + clsid;
  // Numbers are stored as decimal text: a miscStatus of OLEMISC_ACTIVATEWHENVISIBLE with
  // OLEMISC_INSIDEOUT, 0x180, is written as 384.
  std::vector<CRegEntry> e = {
      Value(k, "", info.typeName),
      Value(k + "\\InprocServer32", "", modulePath),
      Value(k + "\\InprocServer32", "ThreadingModel", "Apartment"),
      Value(k + "\\ProgID", "", info.progId),
      Key(k + "\\Control"),
      Value(k + "\\ToolboxBitmap32", "", modulePath + ", " + std::to_string(info.bitmapId)),
      Value(k + "\\MiscStatus", "", "0"),
      Value(k + "\\MiscStatus\\1", "", std::to_string(info.miscStatus)),
      Value(k + "\\TypeLib", "", GuidToString(info.libid)),
      Value(k + "\\Version", "", Version(info.libMajor, info.libMinor)),
  };
  if (info.insertable) e.push_back(Key(k + "\\Insertable"));
  e.push_back(Value(info.progId, "", info.typeName));
  e.push_back(Value(info.progId + "\\CLSID", "", clsid));
  // The ProgID without its version ("TRELVOX.TrelvoxCtrl"), which scripts name, leads to the
  // current one.
  const std::string independent = VersionIndependentProgId(info.progId);
  // For a ProgID without a version these entries would repeat the ones above and add a CurVer
  // pointing to itself.
  if (independent != info.progId) {
    e.push_back(Value(k + "\\VersionIndependentProgID", "", independent));
    e.push_back(Value(independent, "", info.typeName));
    e.push_back(Value(independent + "\\CLSID", "", clsid));
    e.push_back(Value(independent + "\\CurVer", "", info.progId));
  }
  return e;
}

std::vector<CRegEntry> PropPageClassEntries(const CLSID& clsid, const std::string& progId,
                                            const std::string& name, const std::string& modulePath) {
  const std::string id = GuidToString(clsid);
  const std::string k = "CLSID\\" + id;
  return {
      Value(k, "", name),
      Value(k + "\\InprocServer32", "", modulePath),
      Value(k + "\\InprocServer32", "ThreadingModel", "Apartment"),
      Value(k + "\\ProgID", "", progId),
      Value(progId, "", name),
      Value(progId + "\\CLSID", "", id),
  };
}

std::vector<CRegEntry> TypeLibEntries(const CTypeLib& lib, const std::string& modulePath,
                                      const std::string& platform) {
  // The module path sits below version, locale and platform, so several locales of one version
  // share the FLAGS and HELPDIR entries.
  const std::string v = VersionKey(lib.libid, lib.major, lib.minor);
  std::vector<CRegEntry> e = {
      Value(v, "", lib.help.empty() ? lib.name : lib.help),
      Value(v + "\\" + Hex(lib.lcid) + "\\" + platform, "", modulePath),
      Value(v + "\\FLAGS", "", lib.control ? "2" : "0"),  // 2: a library of controls
      Value(v + "\\HELPDIR", "", DirName(modulePath)),
  };
  for (const CTypeDesc& t : lib.types) {
    if (t.kind != CTypeDesc::DispInterface) continue;
    // Each dispatch interface names its library and version, so the type library can be found from
    // the interface identifier alone.
    const std::string k = "Interface\\" + GuidToString(t.guid);
    e.push_back(Value(k, "", t.name));
    e.push_back(Value(k + "\\ProxyStubClsid32", "", GuidToString(CLSID_PSDispatch)));
    e.push_back(Value(k + "\\TypeLib", "", GuidToString(lib.libid)));
    e.push_back(Value(k + "\\TypeLib", "Version", Version(lib.major, lib.minor)));
  }
  return e;
}

bool RegisterTypeLib(CRegistry& reg, const CTypeLib& lib, const std::string& modulePath, std::string* why) {
  // A relative path would depend on the working directory of whichever process reads the entry
  // later.
  if (!IsAbsolutePath(modulePath)) {
    if (why) *why = "the type library's module path is not absolute: \"" + modulePath + "\"";
    return false;
  }
  WriteEntries(reg, TypeLibEntries(lib, modulePath));
  return true;
}

bool UnRegisterTypeLib(CRegistry& reg, const CTypeLib& lib, uint16_t major, uint16_t minor, LCID lcid,
                       std::string*) {
  // The copy carries the requested version, so the entries rebuilt below belong to the version
  // being removed even when lib has another one.
  CTypeLib version = lib;
  version.major = major;
  version.minor = minor;
  // Neutral stands for the library's own locale here, the one TypeLibEntries registers under.
  if (lcid == LOCALE_NEUTRAL) lcid = lib.lcid;
  const std::string v = VersionKey(lib.libid, major, minor);
  const std::string locale = v + "\\" + Hex(lcid);
  // The locale's module path first; the version's own entries go with its last locale.
  RemoveEntries(reg, {Value(locale + "\\" + kTypeLibPlatform, "", "")});
  // Another locale still relies on the version's shared entries and the interface entries, so they
  // stay.
  for (const std::string& sub : reg.SubKeys(v))
    if (IsLocaleKey(sub)) return true;
  // No locale is left (so neither is the library's own): the version's entries go too.
  std::vector<CRegEntry> entries = TypeLibEntries(version, "/");
  // The path "/" only fills in values; the key and value names come from the library's
  // identifiers, version, locale and types.
  RemoveEntries(reg, entries);
  return true;
}

bool QueryPathOfRegTypeLib(const CRegistry& reg, const GUID& libid, uint16_t major, uint16_t minor, LCID lcid,
                           std::string* path) {
  const std::string v = VersionKey(libid, major, minor);
  const LCID primary = lcid & 0x3FF;
  // From the exact locale to the most general, and the first hit wins: 0x809 has the primary
  // language 9, so the keys 809, 409, 9 and 0 are tried in that order.
  for (LCID l : {lcid, LCID(0x400 | primary), primary, LOCALE_NEUTRAL})
    if (reg.GetValue(v + "\\" + Hex(l) + "\\" + kTypeLibPlatform, "", path)) return true;
  return false;
}

namespace {

// One step: read the file, change it, write it back when anything changed; no other writer
// comes in between.
template <typename Change>
HRESULT Step(const CServerTarget& target, HRESULT failure, std::string* why, Change change) {
  try {
    // Taken before the load, so that no change by another holder of the lock is overwritten, and
    // released only after the save, since it is the first local declared.
    CRegistryLock lock(target.registryPath);
    CRegistry reg = CRegistry::Load(target.registryPath);
    const std::string before = reg.Serialize();
    std::string reason;
    // A refused change returns before Save, so partial edits to reg never reach the file.
    if (!change(reg, &reason)) {
      if (why) *why = reason;
      return failure;
    }
    // Comparing the serialized text means that registering the same module again leaves the file
    // unwritten.
    if (reg.Serialize() != before) reg.Save(target.registryPath, target.createDirs);
    return S_OK;
  } catch (const std::exception& e) {
    if (why) *why = e.what();
    return failure;
  } catch (...) {
    if (why) *why = "unexpected failure";
    return failure;
  }
}

}  // namespace

namespace {

bool StartsWith(const std::string& key, const std::string& prefix) {
  return key.size() >= prefix.size() && !CNoCaseLess{}(key.substr(0, prefix.size()), prefix) &&
         !CNoCaseLess{}(prefix, key.substr(0, prefix.size()));
}

// Whether the other architecture's view of the system's registry registers a class of this
// module (its CLSID\{clsid}\InprocServer32), as a module of the other architecture does that
// is registered beside this one.
bool OtherViewRegisters(const CSystemRegistry& system) {
  for (const COleObjectFactory* f : COleObjectFactory::Factories())
    if (system.KeyExists("CLSID\\" + GuidToString(f->GetClassID()) + "\\InprocServer32", true)) return true;
  return false;
}

// A type library as entries in the system's registry (per user, where the system's own
// registration would write the machine's keys). Its module path is kept under this
// architecture's platform name, its interface keys in this architecture's view; the version's
// own entries (help string, FLAGS, HELPDIR) are shared with the other architecture's module and
// go with the last locale and platform left under the version.
void RegisterEntriesTypeLib(const CSystemRegistry& system, const CTypeLib& lib, const std::string& modulePath,
                            bool bRegister) {
  const std::vector<CRegEntry> entries = TypeLibEntries(lib, modulePath, system.TypeLibPlatform());
  if (bRegister) {
    system.WriteEntries(entries);
    return;
  }
  const std::string v = VersionKey(lib.libid, lib.major, lib.minor);
  const std::string path = v + "\\" + Hex(lib.lcid) + "\\" + system.TypeLibPlatform();
  std::vector<CRegEntry> own, version;
  for (const CRegEntry& e : entries)
    (StartsWith(e.key, "Interface\\") || StartsWith(e.key, path) ? own : version).push_back(e);
  system.RemoveEntries(own);
  for (const std::string& sub : system.SubKeys(v))
    if (IsLocaleKey(sub)) return;
  system.RemoveEntries(version);
}

}  // namespace

HRESULT RegisterServerTypeLib(const CServerTarget& target, bool bRegister, std::string* why) {
  const CTypeLib* module = AfxGetModule() ? AfxGetModule()->GetTypeLib() : nullptr;
  if (!module) {
    if (why) *why = "the module has no type library";
    return SELFREG_E_TYPELIB;
  }
  const CTypeLib& lib = *module;  // type library 1 of the module's resources
  if (target.system && !target.system->RegistersTypeLibs()) {
    try {
      RegisterEntriesTypeLib(*target.system, lib, target.modulePath, bRegister);
      return S_OK;
    } catch (const std::exception& e) {
      if (why) *why = e.what();
      return SELFREG_E_TYPELIB;
    }
  }
  if (target.system && !bRegister && OtherViewRegisters(*target.system)) {
    // The other architecture's module still needs the version and the interface keys (the
    // system's own removal would take the interface keys of both views): only this
    // architecture's module path goes.
    try {
      const std::string v = VersionKey(lib.libid, lib.major, lib.minor);
      target.system->RemoveEntries(
          {Value(v + "\\" + Hex(lib.lcid) + "\\" + target.system->TypeLibPlatform(), "", "")});
      return S_OK;
    } catch (const std::exception& e) {
      if (why) *why = e.what();
      return SELFREG_E_TYPELIB;
    }
  }
  if (target.system) {
    // Unregistered under the locale it was registered with: the system looks only at that key.
    std::string reason;
    bool ok = bRegister
                  ? target.system->RegisterTypeLib(target.modulePath, &reason)
                  : target.system->UnregisterTypeLib(lib.libid, lib.major, lib.minor, lib.lcid, &reason);
    if (!ok && why) *why = reason;
    return ok ? S_OK : SELFREG_E_TYPELIB;
  }
  return Step(target, SELFREG_E_TYPELIB, why, [&](CRegistry& reg, std::string* reason) {
    if (bRegister) return RegisterTypeLib(reg, lib, target.modulePath, reason);
    return UnRegisterTypeLib(reg, lib, lib.major, lib.minor, LOCALE_NEUTRAL, reason);
  });
}

HRESULT RegisterServerClasses(const CServerTarget& target, bool bRegister, std::string* why) {
  if (target.system) {
    try {
      for (const COleObjectFactory* f : COleObjectFactory::Factories()) {
        const std::vector<CRegEntry> entries = f->RegistryEntries(target.modulePath);
        if (bRegister) {
          target.system->WriteEntries(entries);
          continue;
        }
        // The class's own keys (CLSID\{clsid}) are this architecture's view's; its ProgIDs are
        // shared by both views and stay while the other architecture's module still registers
        // the class beside this one.
        const std::string clsid = "CLSID\\" + GuidToString(f->GetClassID());
        std::vector<CRegEntry> own, shared;
        for (const CRegEntry& e : entries) (StartsWith(e.key, "CLSID\\") ? own : shared).push_back(e);
        target.system->RemoveEntries(own);
        if (!target.system->KeyExists(clsid + "\\InprocServer32", true)) target.system->RemoveEntries(shared);
      }
      return S_OK;
    } catch (const std::exception& e) {
      if (why) *why = e.what();
      return SELFREG_E_CLASS;
    }
  }
  return Step(target, SELFREG_E_CLASS, why, [&](CRegistry& reg, std::string* reason) {
    if (bRegister && (!IsAbsolutePath(target.modulePath))) {
      *reason = "the module path is not absolute: \"" + target.modulePath + "\"";
      return false;
    }
    COleObjectFactory::UpdateRegistryAll(bRegister, reg, target.modulePath);
    return true;
  });
}

HRESULT RegisterServer(const CServerTarget& target, std::string* why) {
  HRESULT hr = RegisterServerTypeLib(target, true, why);
  if (FAILED(hr)) return hr;
  return RegisterServerClasses(target, true, why);
}

HRESULT UnregisterServer(const CServerTarget& target, std::string* why) {
  // If the type library cannot be removed, the classes stay registered and the caller gets the
  // type library's error.
  HRESULT hr = RegisterServerTypeLib(target, false, why);
  if (FAILED(hr)) return hr;
  return RegisterServerClasses(target, false, why);
}

// The address of a function in this module identifies the module, so the result is its own file
// and not the host program that loaded it.
std::string ThisModulePath() { return GetModulePathOf(reinterpret_cast<const void*>(&ThisModulePath)); }

bool InstallScope(const wchar_t* cmdLine, CRegScope* scope) {
  if (!cmdLine || !*cmdLine) {
    *scope = CRegScope::Machine;
    return true;
  }
  const wchar_t* user = L"user";
  size_t i = 0;
  for (; cmdLine[i] && user[i]; ++i) {
    const wchar_t c = cmdLine[i];
    if ((c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c) != user[i]) return false;
  }
  if (cmdLine[i] || user[i]) return false;
  *scope = CRegScope::User;
  return true;
}

bool ExportTarget(CServerTarget* target, std::string* why, CRegScope scope) {
  target->system = SystemRegistry(scope);
  if (!target->system) {
    try {
      target->registryPath = RegistryPath(&target->createDirs);
    } catch (const std::exception& e) {
      if (why) *why = e.what();
      return false;
    }
  }
  target->modulePath = ThisModulePath();
  if (target->modulePath.empty()) {
    if (why) *why = "this code is not in a loaded module";
    return false;
  }
  return true;
}

}  // namespace trelvox
