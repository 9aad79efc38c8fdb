// The system's class registry and type library registration, for the module's exports: per
// machine HKEY_CLASSES_ROOT, per user HKEY_CURRENT_USER\Software\Classes, each in the view of
// this module's architecture.
#include "platform/win32/win32.h"

#include <oleauto.h>

#include <cstring>
#include <cwchar>
#include <set>

#include "platform/registry.h"

namespace trelvox {

namespace {

// Applies lists of CRegEntry to HKEY_CLASSES_ROOT and takes them out again, and does the same for
// type libraries. CClassesRoot holds no state and forwards each call to the free functions, and
// SystemRegistry hands out its single instance. Errors travel in two ways: the entry functions
// throw CRegistryError, while the type library functions return false and fill why if it is not
// null. Entries are handled one by one without undo, so a throw leaves the earlier ones applied.
std::string Why(LONG error) { return win32::SystemMessage(DWORD(error)); }

constexpr bool kModule64 = sizeof(void*) == 8;

// A 32-bit process on 64-bit Windows (WOW64), which sees the 32-bit view of the registry.
bool OnWow64() {
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

// The keys 64-bit Windows keeps once for each architecture, under the class registry's root and
// under HKEY_CURRENT_USER\Software\Classes alike (the 32-bit view's under Wow6432Node). The
// others (ProgIDs, TypeLib, AppID) are one key that both views share.
bool SameName(const std::string& a, const std::string& b) {
  return !CNoCaseLess{}(a, b) && !CNoCaseLess{}(b, a);
}
bool IsPerViewKey(const std::string& key) {
  const std::string top = key.substr(0, key.find('\\'));
  return SameName(top, "CLSID") || SameName(top, "Interface");
}

// The key names of the entries and of all their parents, deepest first when walked backwards.
std::set<std::string, CNoCaseLess> KeysOf(const std::vector<CRegEntry>& entries) {
  // For "CLSID\{x}\InprocServer32" the set receives that key, "CLSID\{x}" and "CLSID". Comparing
  // without case matches the registry's own rule, so two spellings of a key make one item.
  std::set<std::string, CNoCaseLess> keys;
  for (const auto& e : entries)
    for (std::string k = e.key;;) {
      keys.insert(k);
      size_t slash = k.find_last_of('\\');
      if (slash == std::string::npos) break;
      k.resize(slash);
    }
  return keys;
}

// Where a key of the class registry is: a root, the path under it and the view to open it in.
struct CPlace {
  HKEY root;
  std::string path;
  REGSAM view;
  std::string Name() const {
    return (root == HKEY_CLASSES_ROOT ? "HKCR\\" : root == HKEY_CURRENT_USER ? "HKCU\\" : "HKLM\\") + path;
  }
};

class CClassesRoot : public CSystemRegistry {
 public:
  explicit CClassesRoot(CRegScope scope) : m_scope(scope) {}

  void WriteEntries(const std::vector<CRegEntry>& entries) const override {
    for (const auto& e : entries) {
      const CPlace at = Place(e.key, false);
      HKEY key = nullptr;
      LONG r = RegCreateKeyExW(at.root, win32::Widen(at.path).c_str(), 0, nullptr, 0, KEY_SET_VALUE | at.view,
                               nullptr, &key, nullptr);
      if (r != ERROR_SUCCESS) throw CRegistryError("cannot create the key " + at.Name() + ": " + Why(r));
      if (e.hasValue) {
        std::wstring v = win32::Widen(e.value);
        r = RegSetValueExW(key, e.name.empty() ? nullptr : win32::Widen(e.name).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * sizeof(wchar_t)));
      }
      RegCloseKey(key);
      if (r != ERROR_SUCCESS)
        throw CRegistryError("cannot set the value \"" + e.name + "\" of " + at.Name() + ": " + Why(r));
    }
  }

  void RemoveEntries(const std::vector<CRegEntry>& entries) const override {
    for (const auto& e : entries) {
      if (!e.hasValue) continue;
      const CPlace at = Place(e.key, false);
      HKEY key = nullptr;
      LONG r = RegOpenKeyExW(at.root, win32::Widen(at.path).c_str(), 0, KEY_SET_VALUE | at.view, &key);
      if (r == ERROR_FILE_NOT_FOUND) continue;  // not registered counts as removed
      if (r != ERROR_SUCCESS) throw CRegistryError("cannot open the key " + at.Name() + ": " + Why(r));
      r = RegDeleteValueW(key, e.name.empty() ? nullptr : win32::Widen(e.name).c_str());
      RegCloseKey(key);
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
        throw CRegistryError("cannot remove the value \"" + e.name + "\" of " + at.Name() + ": " + Why(r));
    }
    // Deepest first, so that a parent is looked at after its children; a key that still holds a
    // value or a subkey stays.
    const auto keys = KeysOf(entries);
    bool wow64Node = false;
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
      const CPlace at = Place(*k, false);
      wow64Node = wow64Node || at.path.find("\\Wow6432Node\\") != std::string::npos;
      LONG r = DeleteIfEmpty(at);
      if (r != ERROR_SUCCESS) throw CRegistryError("cannot remove the key " + at.Name() + ": " + Why(r));
    }
    // Per user, the 32-bit view's Wow6432Node goes too when the registration made it and left it
    // empty (on Windows the system keeps it; a failure to remove it takes nothing away).
    if (wow64Node)
      DeleteIfEmpty(CPlace{HKEY_CURRENT_USER, "Software\\Classes\\Wow6432Node", KEY_WOW64_64KEY});
  }

  bool KeyExists(const std::string& key, bool otherView) const override {
    if (otherView && !kModule64 && !OnWow64()) return false;  // 32-bit Windows: one view
    const CPlace at = Place(key, otherView);
    HKEY k = nullptr;
    if (RegOpenKeyExW(at.root, win32::Widen(at.path).c_str(), 0, KEY_READ | at.view, &k) != ERROR_SUCCESS)
      return false;
    RegCloseKey(k);
    return true;
  }

  std::vector<std::string> SubKeys(const std::string& key) const override {
    std::vector<std::string> names;
    const CPlace at = Place(key, false);
    HKEY k = nullptr;
    if (RegOpenKeyExW(at.root, win32::Widen(at.path).c_str(), 0, KEY_READ | at.view, &k) != ERROR_SUCCESS)
      return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumKeyExW(k, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.push_back(win32::Narrow(name, length));
    }
    RegCloseKey(k);
    return names;
  }

  std::string TypeLibPlatform() const override { return kModule64 ? "win64" : "win32"; }
  bool RegistersTypeLibs() const override { return m_scope == CRegScope::Machine; }

  bool RegisterTypeLib(const std::string& modulePath, std::string* why) const override {
    if (!RegistersTypeLibs()) return NotPerUser(why);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(win32::Widen(modulePath).c_str(), REGKIND_REGISTER, &lib);
    if (FAILED(hr)) {
      if (why)
        *why = "cannot register the type library of " + modulePath + ": " + win32::SystemMessage(DWORD(hr));
      return false;
    }
    lib->Release();
    return true;
  }

  bool UnregisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor, uint32_t lcid,
                         std::string* why) const override {
    if (!RegistersTypeLibs()) return NotPerUser(why);
    // A library whose path is not registered for this locale and architecture counts as removed
    // (the other architecture's may be: its module is still registered beside this one).
    wchar_t locale[160];
    std::swprintf(locale, 160, L"TypeLib\\%ls\\%x.%x\\%x\\%ls", win32::Widen(GuidToString(libid)).c_str(),
                  unsigned(major), unsigned(minor), unsigned(lcid), kModule64 ? L"win64" : L"win32");
    if (!KeyExists(win32::Narrow(locale, std::wcslen(locale)), false)) return true;
    GUID id;
    static_assert(sizeof id == sizeof libid);
    std::memcpy(&id, &libid, sizeof id);
    // The platform of the key LoadTypeLibEx wrote: that of this module's own architecture. The
    // system removes that path, this view's interface keys, and the version's other keys only
    // when no other platform's path is left.
    constexpr SYSKIND kSysKind = kModule64 ? SYS_WIN64 : SYS_WIN32;
    HRESULT hr = ::UnRegisterTypeLib(id, major, minor, lcid, kSysKind);
    if (FAILED(hr)) {
      if (why) *why = "cannot unregister the type library: " + win32::SystemMessage(DWORD(hr));
      return false;
    }
    return true;
  }

 private:
  // Per machine, this view is HKEY_CLASSES_ROOT as the process sees it (the system redirects a
  // 32-bit process), and the other one HKLM\Software\Classes opened in the other view. Per user,
  // both are the keys as 64-bit Windows keeps them, opened in the 64-bit view so that no
  // redirection applies twice: the 32-bit view's per-view keys under Wow6432Node.
  CPlace Place(const std::string& key, bool otherView) const {
    if (m_scope == CRegScope::Machine) {
      if (!otherView) return {HKEY_CLASSES_ROOT, key, 0};
      return {HKEY_LOCAL_MACHINE, "Software\\Classes\\" + key, kModule64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY};
    }
    const bool view32 = otherView ? kModule64 : !kModule64 && OnWow64();
    return {HKEY_CURRENT_USER,
            std::string("Software\\Classes\\") + (view32 && IsPerViewKey(key) ? "Wow6432Node\\" : "") + key,
            KEY_WOW64_64KEY};
  }

  // Removes a key that holds neither values nor subkeys; one that is not there, or holds
  // something, is left (ERROR_SUCCESS).
  static LONG DeleteIfEmpty(const CPlace& at) {
    const std::wstring name = win32::Widen(at.path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(at.root, name.c_str(), 0, KEY_READ | at.view, &key) != ERROR_SUCCESS)
      return ERROR_SUCCESS;
    DWORD subkeys = 0, values = 0;
    LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || subkeys != 0 || values != 0) return ERROR_SUCCESS;
    r = RegDeleteKeyExW(at.root, name.c_str(), at.view, 0);
    return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
  }

  static bool NotPerUser(std::string* why) {
    if (why) *why = "per user the type library is registered by its entries, not by the system's call";
    return false;
  }

  CRegScope m_scope;
};

}  // namespace

const CSystemRegistry* SystemRegistry(CRegScope scope) {
  static const CClassesRoot machine(CRegScope::Machine), user(CRegScope::User);
  return scope == CRegScope::User ? &user : &machine;
}

}  // namespace trelvox
