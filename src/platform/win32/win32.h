// The Windows headers for the backend's sources (through the platform's face, which every source
// sees first), and the few helpers they share.
#pragma once

#include "platform/types.h"

#include <string>

namespace trelvox::win32 {

// UTF-8 (the platform API's paths and text) to UTF-16 (the system's) and back. Invalid
// sequences become U+FFFD.
std::wstring Widen(const std::string& text);
std::string Narrow(const wchar_t* text, size_t length);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }
// The system's message for an error code (FormatMessageW), without the line end; the code in
// hexadecimal when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace trelvox::win32
