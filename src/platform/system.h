// System services: the temporary directory, file attributes and removal, GUIDs and the
// debugger output channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

namespace trelvox {

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// A fresh random version-4 GUID from the system's random source.
HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and back.
std::string GuidToString(const GUID& guid);
bool GuidFromString(const std::string& text, GUID* guid);

// The temporary directory: TMPDIR when set and not empty, else /tmp (at most 260 characters).
std::string GetTempPath();

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// Makes a file writable by its owner again (the "normal" attributes); FALSE when it fails.
BOOL SetFileAttributes(const std::string& path, DWORD attributes);
// Removes a file (never a directory); FALSE when it fails.
BOOL DeleteFile(const std::string& path);

// The debugger output channel: text goes to the attached listener, if any, as it is written
// (no line end is added).
using DebugListener = std::function<void(const std::string&)>;
void OutputDebugString(const std::string& text);
// Attaches a listener (replacing any), or detaches with an empty function.
void SetDebugListener(DebugListener listener);

}  // namespace trelvox
