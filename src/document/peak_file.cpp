/*
 * Makes up temporary peak file names and keeps track of the file a record draws from. A build asks
 * NewPath for a name before it creates anything and hands the finished file to Replace, whose
 * stored source BuiltFrom later compares with the wave file on disk.
 */
#include "document/peak_file.h"

#include <cstdio>

#include "document/document_error.h"
#include "platform/system.h"

namespace trelvox {

std::string NewPeakFilePath() {
  GUID g{};
  if (FAILED(CoCreateGuid(&g)))
    throw CDocumentError("cannot name a peak file: the system gives no random GUID");
  char name[48];
  std::snprintf(name, sizeof name, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X.wpk", unsigned(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return JoinPath(GetTempPath(), name);
}

std::string CPeakFile::NewPath() const {
  std::string path = NewPeakFilePath();
  OutputDebugString(path);
  if (m_onCreate) m_onCreate(path);
  return path;
}

void CPeakFile::Replace(std::string path, CPeakSource source, CFileIdentity written) {
  // The old path and flag are saved before the members are overwritten, as the deletion at the end
  // depends on both.
  std::string previous = std::move(m_strPath);
  const bool builtPrevious = m_bBuilt;
  m_strPath = std::move(path);
  m_bBuilt = true;
  m_source = std::move(source);
  m_written = written;
  if (builtPrevious && !previous.empty() && previous != m_strPath) DeleteFile(previous);
}

void CPeakFile::Use(std::string path) {
  m_strPath = std::move(path);
  m_bBuilt = false;
  m_source = {};
  m_written = {};
}

void CPeakFile::Remove() noexcept {
  if (m_bBuilt && !m_strPath.empty()) DeleteFile(m_strPath);
  m_bBuilt = false;
}

bool CPeakFile::BuiltFrom(const std::string& path, uint64_t length, time_t time,
                          const CFileIdentity& identity) const {
  // An empty source path, as Use leaves it, matches nothing, so such peaks are never reused.
  return !m_source.path.empty() && m_source.path == path && length == m_source.length &&
         time == m_source.time && identity == m_source.identity;
}

}  // namespace trelvox
