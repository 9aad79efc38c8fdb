// System services: the temporary directory, file attributes and removal, GUIDs and the
// debugger output channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

namespace trelvox {

// CoCreateGuid(GUID*): a fresh random version-4 GUID from the system's random source (the
// backend's face declares it; on Windows it is the system's).
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and back.
std::string GuidToString(const GUID& guid);
bool GuidFromString(const std::string& text, GUID* guid);

// The longest temporary directory a peak file may be made in.
constexpr size_t kMaxTempPathChars = 260;
// The temporary directory as the system names it (POSIX: TMPDIR when set and not empty, else
// /tmp; Windows: GetTempPathW, from TMP or TEMP). One longer than kMaxTempPathChars throws
// CFileException naming the variable, rather than being cut to another directory.
std::string GetTempPath();
// The directory and the name with one path separator between them ("/" on POSIX, "\\" on
// Windows, where a directory ending in either keeps its own).
std::string JoinPath(const std::string& directory, const std::string& name);
// Paths. The separator is "/" on POSIX; on Windows both "\\" and "/" separate.
// The last component of a path ("c" of "/a/b/c"; the path itself when it has no separator).
std::string BaseName(const std::string& path);
// All but the last component: "." when there is no separator, the root for a file in the root.
std::string DirName(const std::string& path);
// Whether the path starts at a root ("/..." on POSIX; "C:\\...", "\\\\server\\..." on Windows).
bool IsAbsolutePath(const std::string& path);
// The absolute path of the loaded module (shared library or DLL) that holds the code at the
// address; empty when that is the program itself or the system cannot say.
std::string GetModulePathOf(const void* address);

// The environment variable the temporary directory comes from: "TMPDIR" on POSIX, "TMP" on
// Windows.
const char* TempPathVariable();
// Sets a variable of the process's environment (removes it when value is null), as getenv and
// the system's own look-ups (the temporary directory) see it.
void SetEnv(const std::string& name, const char* value);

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

namespace detail {
// The backend's half of OutputDebugString: the system's debugger channel (nothing on POSIX).
void SystemDebugOutput(const std::string& text);
}  // namespace detail

}  // namespace trelvox
