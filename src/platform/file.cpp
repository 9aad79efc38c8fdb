// What files share on every backend.
#include "platform/file.h"

namespace trelvox {

CFileException::CFileException(std::string path, std::string reason, int error, bool refusedLink)
    : std::runtime_error(path + ": " + reason),
      m_strPath(std::move(path)),
      m_strReason(std::move(reason)),
      m_nError(error),
      m_bRefusedLink(refusedLink) {}

// The single match has no successor.
BOOL CFileFind::FindNextFile() { return FALSE; }

BOOL CFileFind::GetLastWriteTime(CTime& time) const {
  if (!m_bFound) return FALSE;
  time = CTime(m_mtime);
  return TRUE;
}

}  // namespace trelvox
