// What the player keeps per user between runs, under HKEY_CURRENT_USER\Software\Trelvox\Player:
// the window's place and size (Left, Top, Width, Height, Maximized: REG_DWORD) and the files
// opened last (Recent1, Recent2, ...: REG_SZ, the newest first).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace player {

constexpr size_t kRecentFiles = 8;

struct CSettings {
  RECT window{0, 0, 0, 0};  // empty: none kept
  bool maximized = false;
  std::vector<std::wstring> recent;

  static CSettings Load();
  // Returns false (and keeps quiet: losing the window's place is no reason to bother the user)
  // when the registry cannot be written.
  bool Save() const;
};

// The list with path first (once; names compared as Windows does, without case), at most
// kRecentFiles long.
std::vector<std::wstring> WithRecent(std::vector<std::wstring> recent, const std::wstring& path);

}  // namespace player
