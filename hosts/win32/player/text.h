// Small text helpers of the player: UTF-8 and UTF-16, error codes, times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace player {

std::string Narrow(const std::wstring& text);  // UTF-16 to UTF-8
std::wstring Widen(const std::string& text);   // UTF-8 to UTF-16
// "0x80004005 (Unspecified error)": the code and the system's text for it, when it has one.
std::string HresultText(HRESULT hr);
// A position or length of frames at 44,100 frames a second (the rate the control counts in) as
// h:mm:ss.mmm, the milliseconds truncated: 66,150 frames are "0:00:01.500".
std::wstring FormatTime(int64_t frames);
// The file name of a path, without its folder.
std::wstring BaseName(const std::wstring& path);

}  // namespace player
