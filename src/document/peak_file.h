// Which peak file a view record draws from: a new one's name.
#pragma once

#include <string>

namespace trelvox {

// A new peak file name: the temporary directory, one "/", 32 upper-case hexadecimal digits made
// from a fresh GUID, ".wpk". Throws CDocumentError when the system gives no GUID.
std::string NewPeakFilePath();

}  // namespace trelvox
