// The system's class registry (HKEY_CLASSES_ROOT) and type library registration, for the
// module's exports.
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

void WriteSystemEntries(const std::vector<CRegEntry>& entries) {
  for (const auto& e : entries) {
    HKEY key = nullptr;
    // Opens the key if it exists and otherwise creates it with any missing parents, so the entries
    // need no particular order.
    LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, win32::Widen(e.key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                             nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) throw CRegistryError("cannot create the key HKCR\\" + e.key + ": " + Why(r));
    // An entry without a value only makes sure that its key exists.
    if (e.hasValue) {
      std::wstring v = win32::Widen(e.value);
      // An empty name becomes null, which addresses the key's default value. The size is in bytes
      // and includes the terminating zero: "ab" is stored as (2 + 1) * 2 = 6 bytes.
      r = RegSetValueExW(key, e.name.empty() ? nullptr : win32::Widen(e.name).c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * sizeof(wchar_t)));
    }
    // Closed before the result is tested, so the throw below does not leak the handle.
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
      throw CRegistryError("cannot set the value \"" + e.name + "\" of HKCR\\" + e.key + ": " + Why(r));
  }
}

// Takes two passes: all the values go first, then the keys, because a key is deleted only once it
// is empty. Values and keys already gone are accepted, so a removal can be repeated.
void RemoveSystemEntries(const std::vector<CRegEntry>& entries) {
  for (const auto& e : entries) {
    if (!e.hasValue) continue;
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(HKEY_CLASSES_ROOT, win32::Widen(e.key).c_str(), 0, KEY_SET_VALUE, &key);
    if (r == ERROR_FILE_NOT_FOUND) continue;  // not registered counts as removed
    if (r != ERROR_SUCCESS) throw CRegistryError("cannot open the key HKCR\\" + e.key + ": " + Why(r));
    r = RegDeleteValueW(key, e.name.empty() ? nullptr : win32::Widen(e.name).c_str());
    RegCloseKey(key);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
      throw CRegistryError("cannot remove the value \"" + e.name + "\" of HKCR\\" + e.key + ": " + Why(r));
  }
  // Deepest first, so that a parent is looked at after its children; a key that still holds a
  // value or a subkey stays.
  const auto keys = KeysOf(entries);
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
    HKEY key = nullptr;
    const std::wstring name = win32::Widen(*k);
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    DWORD subkeys = 0, values = 0;
    LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr);
    RegCloseKey(key);
    // The set also holds shared parents such as "CLSID", and this test is what keeps them while
    // other classes live below. The counts are read anew for each key, so a parent emptied by the
    // previous steps qualifies.
    if (r != ERROR_SUCCESS || subkeys != 0 || values != 0) continue;
    // RegDeleteKeyW refuses a key that has subkeys, so one added since the count causes an error
    // and is not lost.
    r = RegDeleteKeyW(HKEY_CLASSES_ROOT, name.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
      throw CRegistryError("cannot remove the key HKCR\\" + *k + ": " + Why(r));
  }
}

bool RegisterSystemTypeLib(const std::string& modulePath, std::string* why) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(win32::Widen(modulePath).c_str(), REGKIND_REGISTER, &lib);
  if (FAILED(hr)) {
    if (why)
      *why = "cannot register the type library of " + modulePath + ": " + win32::SystemMessage(DWORD(hr));
    return false;
  }
  // Loading with REGKIND_REGISTER has already done the registration; the interface is not needed
  // and its reference has to be given back.
  lib->Release();
  return true;
}

bool UnregisterSystemTypeLib(const GUID& libid, uint16_t major, uint16_t minor, uint32_t lcid,
                             std::string* why) {
  // A library that is not registered for that locale counts as removed.
  wchar_t locale[128];
  // Version and locale are written in hexadecimal, as the registry stores them: version 1.10 with
  // locale 0 ends in "\1.a\0".
  std::swprintf(locale, 128, L"TypeLib\\%ls\\%x.%x\\%x", win32::Widen(GuidToString(libid)).c_str(),
                unsigned(major), unsigned(minor), unsigned(lcid));
  HKEY key = nullptr;
  // The key is opened only to learn whether it is there, since UnRegisterTypeLib would report an
  // absent library as a failure.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, locale, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
  RegCloseKey(key);
  GUID id;
  static_assert(sizeof id == sizeof libid);
  std::memcpy(&id, &libid, sizeof id);
  // The platform of the key LoadTypeLibEx wrote: that of this module's own architecture.
  constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  HRESULT hr = ::UnRegisterTypeLib(id, major, minor, lcid, kSysKind);
  if (FAILED(hr)) {
    if (why) *why = "cannot unregister the type library: " + win32::SystemMessage(DWORD(hr));
    return false;
  }
  return true;
}

class CClassesRoot : public CSystemRegistry {
 public:
  void WriteEntries(const std::vector<CRegEntry>& entries) const override { WriteSystemEntries(entries); }
  void RemoveEntries(const std::vector<CRegEntry>& entries) const override { RemoveSystemEntries(entries); }
  bool RegisterTypeLib(const std::string& modulePath, std::string* why) const override {
    return RegisterSystemTypeLib(modulePath, why);
  }
  bool UnregisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor, uint32_t lcid,
                         std::string* why) const override {
    return UnregisterSystemTypeLib(libid, major, minor, lcid, why);
  }
};

}  // namespace

// The instance is built on the first call and belongs to this function; callers must not delete
// it.
const CSystemRegistry* SystemRegistry() {
  static const CClassesRoot root;
  return &root;
}

}  // namespace trelvox
