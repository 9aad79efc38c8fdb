// The registry stand-in: a hierarchical store of keys with named string values, kept in one
// text file.
//
// Keys are paths of names separated by backslashes ("CLSID\{...}\InprocServer32"), compared
// without regard to case as the system's class registry compares them; a key's parents exist
// whenever it does. Each key holds named string values; the value named "" is the key's default
// value. The file form is
//
//   TRELVOX-REGISTRY 1
//   [CLSID\{7C94D76A-E65F-41F7-A641-15B82F1C8838}]
//   @="Trelvox Control"
//   [CLSID\{7C94D76A-E65F-41F7-A641-15B82F1C8838}\InprocServer32]
//   @="/usr/lib/libtrelvox.so"
//   "ThreadingModel"="Apartment"
//   END
//
// with every key on a line of its own in sorted order, "@" for the default value, and \\, \",
// \n, \r, \t and \xHH escapes inside quotes. Blank lines and lines starting with ';' are
// skipped when reading. A file that breaks any of this (or ends before END) is damaged and is
// never rewritten.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace trelvox {

// A registry file that cannot be read, is damaged, or cannot be written.
class CRegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CNoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class CRegistry {
 public:
  using Values = std::map<std::string, std::string, CNoCaseLess>;

  // Reads a registry file. A missing (or zero-length) file is an empty registry; one that
  // cannot be read or is damaged throws CRegistryError naming the file, the line and the fault.
  static CRegistry Load(const std::string& path);
  // Writes the registry atomically: a new owner-only file is created exclusively beside the
  // target, written, flushed and renamed over it; when the target is a symbolic link, the
  // file it points to is replaced. With createDirs, missing parent directories are made
  // (owner-only). Throws CRegistryError; the old file is then as it was.
  void Save(const std::string& path, bool createDirs = false) const;

  // The file form and back; Parse throws CRegistryError (origin names the source).
  std::string Serialize() const;
  static CRegistry Parse(const std::string& text, const std::string& origin = "registry");

  // A key name is one or more non-empty names joined by backslashes, without control
  // characters. Operations given a bad key name throw std::invalid_argument.
  static bool IsValidKey(const std::string& key);

  void CreateKey(const std::string& key);  // with its missing parents
  bool KeyExists(const std::string& key) const;
  // Sets a value, creating the key.
  void SetValue(const std::string& key, const std::string& name, const std::string& value);
  bool GetValue(const std::string& key, const std::string& name, std::string* value) const;
  bool DeleteValue(const std::string& key, const std::string& name);
  // Removes a key with all its subkeys and values; false when it is not there.
  bool DeleteKey(const std::string& key);
  // Removes a key only when it has neither values nor subkeys.
  bool DeleteKeyIfEmpty(const std::string& key);
  // Names (not paths) of the direct subkeys, sorted; the top-level keys for "".
  std::vector<std::string> SubKeys(const std::string& key) const;
  const Values* GetValues(const std::string& key) const;
  bool IsEmpty() const { return m_keys.empty(); }

  friend bool operator==(const CRegistry& a, const CRegistry& b);

 private:
  static void Check(const std::string& key);
  std::map<std::string, Values, CNoCaseLess> m_keys;
};

// Keeps other writers of a registry file out while one reads, changes and saves it: an
// exclusive lock on the directory that holds the file (so no lock file is left behind).
// Readers need none, since a save replaces the file whole. Without the directory there is
// nothing to lock, and the save that follows reports the fault.
class CRegistryLock {
 public:
  explicit CRegistryLock(const std::string& path);
  ~CRegistryLock();
  CRegistryLock(const CRegistryLock&) = delete;
  CRegistryLock& operator=(const CRegistryLock&) = delete;

 private:
  intptr_t m_fd = -1;  // a descriptor or a HANDLE
};

// One thing a registration writes: a key, and optionally one value in it.
struct CRegEntry {
  std::string key;
  bool hasValue = false;
  std::string name;  // "" for the default value
  std::string value;
};

// Writes entries: creates each key and sets each value.
void WriteEntries(CRegistry& reg, const std::vector<CRegEntry>& entries);
// Removes what WriteEntries wrote with the same entries: their values, then every key of the
// entries and every parent of one that is left with neither values nor subkeys. Whatever else
// lives in those keys stays, and so do the keys that hold it.
void RemoveEntries(CRegistry& reg, const std::vector<CRegEntry>& entries);

// Where the registry file is: $TRELVOX_REGISTRY when set and not empty (a host or the
// registration tool sets it for the module's exports, which take no argument); otherwise the
// per-user default $XDG_CONFIG_HOME/trelvox/registry (when that variable holds an absolute
// path) or ~/.config/trelvox/registry. *isDefault tells whether it is the per-user default,
// whose directories a save may create.
std::string RegistryPath(bool* isDefault = nullptr);
constexpr const char* kRegistryVariable = "TRELVOX_REGISTRY";

// Whose class registry the module's exports register into: the machine's (on Windows
// HKEY_CLASSES_ROOT, which needs administrator rights) or the user's own (on Windows
// HKEY_CURRENT_USER\Software\Classes).
enum class CRegScope { Machine, User };

// The operating system's own class registry, where it has one: on Windows the class registry of
// the scope (the machine's or the user's) in the view of this module's architecture, and per
// machine the system's type library registration. A system without one (Linux) answers null,
// and the registry file stands in for it.
//
// Key names are those under the class registry's root ("CLSID\{...}", "TypeLib\{...}"); where
// the system keeps some keys once for each architecture (on 64-bit Windows CLSID and Interface:
// a 32-bit module's are the 32-bit view's), the registry finds this module's view itself.
class CSystemRegistry {
 public:
  // WriteEntries and RemoveEntries on the system's registry (the same rules: a key keeps what
  // others put into it). Throw CRegistryError naming the key and the system's reason.
  virtual void WriteEntries(const std::vector<CRegEntry>& entries) const = 0;
  virtual void RemoveEntries(const std::vector<CRegEntry>& entries) const = 0;
  // Whether a key is there; with otherView, in the other architecture's view of the keys kept
  // per view (false where the system has no other view, as 32-bit Windows has none).
  virtual bool KeyExists(const std::string& key, bool otherView = false) const = 0;
  // The names of a key's direct subkeys (none when it is not there).
  virtual std::vector<std::string> SubKeys(const std::string& key) const = 0;
  // The platform name a type library's module path is kept under: "win32" or "win64".
  virtual std::string TypeLibPlatform() const = 0;
  // Whether the type library is registered by the system's own calls below; when not (per
  // user), its entries are written and removed like the classes'.
  virtual bool RegistersTypeLibs() const = 0;
  // The TYPELIB resource 1 of a module file registered, and its removal for one version and
  // locale (the locale it was registered under): the module path of this architecture always,
  // the rest of the version only when no other architecture's path is left. False with *why.
  virtual bool RegisterTypeLib(const std::string& modulePath, std::string* why) const = 0;
  virtual bool UnregisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor, uint32_t lcid,
                                 std::string* why) const = 0;

 protected:
  ~CSystemRegistry() = default;
};
const CSystemRegistry* SystemRegistry(CRegScope scope = CRegScope::Machine);

}  // namespace trelvox
