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

CFileReader::CFileReader(CFile& file, UINT maxCount) : m_file(file), m_nMaxCount(maxCount) {}

CFileReader::~CFileReader() {
  Unmap();
  SyncPosition();
}

void CFileReader::SyncPosition() noexcept {
  if (!m_bAhead) return;
  try {
    m_file.Seek(int64_t(m_nPosition), CFile::begin);
    m_bAhead = false;
  } catch (const CFileException&) {
    // A file that mapped seeks; should it not, the next read fails there.
  }
}

UINT CFileReader::ReadIntoBuffer(UINT count, Consumer consume, void* context) {
  m_bLastMapped = false;
  if (!m_pBuffer) m_pBuffer.reset(new uint8_t[m_nMaxCount]);
  if (m_bAhead) {
    m_file.Seek(int64_t(m_nPosition), CFile::begin);
    m_bAhead = false;
  }
  const UINT n = m_file.Read(m_pBuffer.get(), count);
  m_nPosition += n;
  if (n > 0) consume(m_pBuffer.get(), n, context);
  return n;
}

// The single match has no successor.
BOOL CFileFind::FindNextFile() { return FALSE; }

BOOL CFileFind::GetLastWriteTime(CTime& time) const {
  if (!m_bFound) return FALSE;
  time = CTime(m_mtime);
  return TRUE;
}

}  // namespace trelvox
