// The registry file over the Windows API: read whole, saved atomically (a new temporary file
// beside it, flushed and moved over it), writers serialised by a lock file beside it; its
// default place under the user's application data folder.
#include "platform/win32/win32.h"

#include <cstdlib>

#include "platform/registry.h"
#include "platform/system.h"

namespace trelvox {

namespace {

// Moves a registry between memory and disk as one whole text: Load reads all bytes before Parse
// sees them, and Save writes the output of Serialize. Neither takes the lock itself, so a caller
// that loads, changes and saves has to keep a CRegistryLock alive around all three steps.
// RegistryPath only chooses the location. Failures surface as CRegistryError, with the system's
// wording supplied by Why.
std::string Why(DWORD error) { return win32::SystemMessage(error); }

// Works upwards first, then creates on the way back: for C:\a\b with neither folder present, it
// recurses to C:\, creates C:\a, then C:\a\b. The recursion ends at "." or at a root, which
// DirName returns unchanged.
void MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || DirName(dir) == dir) return;
  std::wstring w = win32::Widen(dir);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
      throw CRegistryError("cannot write the registry: " + dir + " is not a directory");
    return;
  }
  MakeDirs(DirName(dir));
  // Another process may create the same directory between the attribute check and this call, so
  // "already exists" counts as success.
  if (!CreateDirectoryW(w.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw CRegistryError("cannot create the directory " + dir + ": " + Why(GetLastError()));
}

}  // namespace

CRegistry CRegistry::Load(const std::string& path) {
  // Sharing write and delete access keeps this open handle from causing sharing violations for
  // others that open the file while it is being read.
  HANDLE h = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A missing file or folder means nothing has been saved yet and gives an empty registry; other
    // errors throw, so that an unreadable file is not taken for an empty one.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return CRegistry();
    throw CRegistryError("cannot read the registry " + path + ": " + Why(e));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    throw CRegistryError("cannot read the registry " + path + ": not a regular file");
  }
  std::string text;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      DWORD e = GetLastError();
      CloseHandle(h);
      throw CRegistryError("cannot read the registry " + path + ": " + Why(e));
    }
    // A successful read of zero bytes marks the end of the file. Shorter reads before that are
    // normal, which is why only n bytes are appended.
    if (n == 0) break;
    text.append(buf, n);
  }
  CloseHandle(h);
  if (text.empty()) return CRegistry();
  return Parse(text, "the registry " + path);
}

void CRegistry::Save(const std::string& path, bool createDirs) const {
  if (path.empty()) throw CRegistryError("no registry file given");
  const std::string dir = DirName(path);
  if (createDirs) MakeDirs(dir);

  GUID g;
  if (FAILED(CoCreateGuid(&g))) throw CRegistryError("cannot name a temporary file in " + dir);
  // The temporary file sits in the target's own directory, so the final move is a rename within it
  // and not a copy across volumes. For "registry" the name is ".registry." followed by the GUID
  // text.
  const std::string tmp = JoinPath(dir, "." + BaseName(path) + "." + GuidToString(g));
  const std::wstring wtmp = win32::Widen(tmp);
  HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw CRegistryError("cannot create a temporary file in " + dir + ": " + Why(GetLastError()));
  // Does not return: the write loop and the flush rely on it to throw. The error arrives by value,
  // read before CloseHandle and DeleteFileW can change it, and the handle closes first because a
  // file opened without sharing cannot be deleted.
  auto fail = [&](const std::string& what, DWORD error) {
    CloseHandle(h);
    ::DeleteFileW(wtmp.c_str());
    throw CRegistryError(what + " " + tmp + ": " + Why(error));
  };
  const std::string text = Serialize();
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    // A write may take fewer bytes than offered, so the loop continues from done; a write of zero
    // bytes is a failure, or the loop would never end.
    if (!WriteFile(h, text.data() + done, DWORD(text.size() - done), &n, nullptr) || n == 0)
      fail("cannot write", GetLastError());
    done += n;
  }
  if (!FlushFileBuffers(h)) fail("cannot flush", GetLastError());
  // The handle shares nothing, so the move below would fail while it is open.
  CloseHandle(h);
  if (!MoveFileExW(wtmp.c_str(), win32::Widen(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD e = GetLastError();
    ::DeleteFileW(wtmp.c_str());
    throw CRegistryError("cannot replace the registry " + path + ": " + Why(e));
  }
}

// Waits until the current holder lets go, since no flag asks for immediate failure. The lock is on
// a separate file because Save replaces the registry file, and a lock on that would stay with the
// replaced one.
CRegistryLock::CRegistryLock(const std::string& path) {
  const std::string lock = JoinPath(DirName(path), "." + BaseName(path) + ".lock");
  HANDLE h = CreateFileW(win32::Widen(lock).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;  // no directory yet: nothing to serialise against
  OVERLAPPED at{};
  // Locks one byte at offset 0. A range may lie past the end of the file, so an empty lock file is
  // enough.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    DWORD e = GetLastError();
    CloseHandle(h);
    throw CRegistryError("cannot lock the registry with " + lock + ": " + Why(e));
  }
  m_fd = reinterpret_cast<intptr_t>(h);
}

CRegistryLock::~CRegistryLock() {
  if (m_fd >= 0) CloseHandle(reinterpret_cast<HANDLE>(m_fd));  // closing lets the lock go
}

// A non-empty kRegistryVariable wins, and an empty one counts as unset. The flag, which may be
// null, becomes true only when the path is derived from APPDATA.
std::string RegistryPath(bool* isDefault) {
  if (isDefault) *isDefault = false;
  const char* set = std::getenv(kRegistryVariable);
  if (set && *set) return set;
  if (isDefault) *isDefault = true;
  const char* appData = std::getenv("APPDATA");
  if (!appData || !*appData) throw CRegistryError("no registry location: set TRELVOX_REGISTRY or APPDATA");
  return JoinPath(JoinPath(appData, "Trelvox"), "registry");
}

}  // namespace trelvox
