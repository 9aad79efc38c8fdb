// Which peak file a view record draws from: a new one's name, and the record's hold on it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/file.h"

namespace trelvox {

// A new peak file name: the temporary directory, one "/", 32 upper-case hexadecimal digits made
// from a fresh GUID, ".wpk". Throws CDocumentError when the system gives no GUID.
std::string NewPeakFilePath();

// The wave file a peak file was built from, as it was at the build: its path, length and
// last-write time, and which file that was and when it last changed (a copy of the same length
// with its time kept is another file, or the same file changed).
struct CPeakSource {
  std::string path;
  uint64_t length = 0;
  time_t time = 0;
  CFileIdentity identity;
};

// The peak file of one view record, and whether the record built it. A file the record built is
// removed when a build replaces it with another and when the record's owner goes (Remove); a
// file the record did not build is never removed. The record is a value: a load works on a copy
// and keeps it, so copies describe the same file, and only Replace and Remove ever remove it.
class CPeakFile {
 public:
  const std::string& Path() const { return m_strPath; }
  // Whether the record built the file at Path (and so removes it when done with it).
  bool Built() const { return m_bBuilt; }
  const CPeakSource& Source() const { return m_source; }

  // Names the file a build is about to create (exclusively: never through a file already
  // there), tells the debugger output channel and the creation listener.
  std::string NewPath() const;
  // Takes the file a build wrote at path from source; written is the peak file's own identity
  // once the build closed it. The file held before is of no further use: removed if the record
  // built it (and it is not the same path).
  void Replace(std::string path, CPeakSource source, CFileIdentity written = {});
  // Draws from a file the record did not build (nothing is known of its source, so it is never
  // reused, and never removed).
  void Use(std::string path);
  // Removes the file if the record built it, as its owner goes. Never throws.
  void Remove() noexcept;
  // Whether the file was built from the wave file at path, with this length, last-write time and
  // identity then.
  bool BuiltFrom(const std::string& path, uint64_t length, time_t time, const CFileIdentity& identity) const;
  // Whether the file at Path is still the one the build wrote, unchanged since (its identity
  // then and now).
  bool StillAsWritten(const CFileIdentity& identity) const { return m_bBuilt && identity == m_written; }

  // Told the path of each file NewPath names, before the build creates it (the trelvox command
  // has it removed on a signal). Copies of the record keep the listener.
  void SetCreationListener(std::function<void(const std::string&)> listener) {
    m_onCreate = std::move(listener);
  }

 private:
  std::string m_strPath;
  bool m_bBuilt = false;
  CPeakSource m_source;
  CFileIdentity m_written;
  std::function<void(const std::string&)> m_onCreate;
};

}  // namespace trelvox
