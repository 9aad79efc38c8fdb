// What the document layer throws when it refuses a file or cannot go on: the message names the
// file (where there is one) and the problem. A file the system cannot open, read or write throws
// CFileException instead. The control reports either to its host as the automation error of the
// method that was called (E_FAIL, with this message).
#pragma once

#include <stdexcept>
#include <string>

namespace trelvox {

class CDocumentError : public std::runtime_error {
 public:
  explicit CDocumentError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace trelvox
