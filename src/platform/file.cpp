// What files share on every backend.
#include "platform/file.h"

namespace trelvox {

namespace {

// The path as a message shows it: a NUL in it (a name no file has) as "\0", so that the message
// does not end there.
std::string Shown(const std::string& path) {
  std::string s;
  for (char c : path) s += c ? std::string(1, c) : std::string("\\0");
  return s;
}

}  // namespace

CFileException::CFileException(std::string path, std::string reason, int error, bool refusedLink)
    : std::runtime_error(Shown(path) + ": " + reason),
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

BOOL CFileFind::GetIdentity(CFileIdentity& identity) const {
  if (!m_bFound || !m_bIdentity) return FALSE;
  identity = m_identity;
  return TRUE;
}

}  // namespace trelvox
