#include "hosts/win32/player/settings.h"

#include <algorithm>

namespace player {

namespace {

constexpr wchar_t kKey[] = L"Software\\Trelvox\\Player";

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value) {
  DWORD type = 0, size = sizeof value;
  return ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD;
}

}  // namespace

CSettings CSettings::Load() {
  CSettings s;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
  DWORD left, top, width, height, maximized = 0;
  if (ReadDword(key, L"Left", left) && ReadDword(key, L"Top", top) && ReadDword(key, L"Width", width) &&
      ReadDword(key, L"Height", height) && width > 0 && height > 0 && width < 32768 && height < 32768) {
    s.window = RECT{LONG(left), LONG(top), LONG(left) + LONG(width), LONG(top) + LONG(height)};
    // A place on no monitor of this machine (a screen taken away since) is forgotten.
    if (!::MonitorFromRect(&s.window, MONITOR_DEFAULTTONULL)) s.window = RECT{0, 0, 0, 0};
  }
  s.maximized = ReadDword(key, L"Maximized", maximized) && maximized != 0;
  for (size_t i = 1; i <= kRecentFiles; ++i) {
    wchar_t value[MAX_PATH * 4];
    DWORD type = 0, size = sizeof value - sizeof(wchar_t);
    const std::wstring name = L"Recent" + std::to_wstring(i);
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
      continue;
    value[size / sizeof(wchar_t)] = 0;
    if (value[0]) s.recent.push_back(value);
  }
  ::RegCloseKey(key);
  return s;
}

bool CSettings::Save() const {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = true;
  auto dword = [&](const wchar_t* name, LONG v) {
    const DWORD d = DWORD(v);
    ok = ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d) ==
             ERROR_SUCCESS &&
         ok;
  };
  if (window.right > window.left && window.bottom > window.top) {
    dword(L"Left", window.left);
    dword(L"Top", window.top);
    dword(L"Width", window.right - window.left);
    dword(L"Height", window.bottom - window.top);
  }
  dword(L"Maximized", maximized ? 1 : 0);
  for (size_t i = 1; i <= kRecentFiles; ++i) {
    const std::wstring name = L"Recent" + std::to_wstring(i);
    if (i <= recent.size()) {
      const std::wstring& v = recent[i - 1];
      ok = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                            DWORD((v.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
           ok;
    } else {
      ::RegDeleteValueW(key, name.c_str());
    }
  }
  ::RegCloseKey(key);
  return ok;
}

std::vector<std::wstring> WithRecent(std::vector<std::wstring> recent, const std::wstring& path) {
  recent.erase(
      std::remove_if(recent.begin(), recent.end(),
                     [&](const std::wstring& p) { return ::lstrcmpiW(p.c_str(), path.c_str()) == 0; }),
      recent.end());
  recent.insert(recent.begin(), path);
  if (recent.size() > kRecentFiles) recent.resize(kRecentFiles);
  return recent;
}

}  // namespace player
