// The files the trelvox command and the scriptable host write: pictures, peak-file copies, wave
// files, property bags and streams.
//
// A regular file (or a new one) is written to a temporary file in the target's folder, which is
// flushed to the disk and renamed over the target only by Commit: until then, and when writing
// fails or a signal ends the process, the target is as it was and the temporary file is removed.
// The target ends with the mode the file it replaced had; a new one with the mode a plain create
// gives under the umask. A symbolic link is written through: the link stays and the file it
// names is replaced, in that file's folder. A device, a FIFO and the standard output or error
// (by any name: /dev/stdout, a file the shell redirected them to) are written directly and
// never removed. An output that is one of the inputs (the same file by device and inode,
// through any name or link) is refused before anything is written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace trelvox {

struct COutputOptions {
  // False: a file (or link) already at the path is refused, "PATH: exists (--force replaces it)".
  bool replace = true;
  // Files the output must not be: "PATH: is the input INPUT: not written".
  std::vector<std::string> inputs;
};

class COutputFile {
 public:
  // Checks the target and opens what is written. Throws std::runtime_error naming the path and
  // the problem; nothing is made then.
  explicit COutputFile(const std::string& path, const COutputOptions& options = {});
  // Without a Commit the temporary file is removed and the target left as it was.
  ~COutputFile();
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Refuses what the constructor would refuse, making nothing: for a command to fail before its
  // work rather than after.
  static void Check(const std::string& path, const COutputOptions& options = {});

  // Throws std::runtime_error "PATH: cannot write: REASON".
  void Write(const void* data, size_t bytes);
  // Flushes what was written to the disk and puts it in the target's place. Throws as Write.
  void Commit();

  const std::string& Path() const { return m_path; }
  // The descriptor written to (POSIX; -1 elsewhere), for copies the system makes itself.
  int Descriptor() const;

  struct CState;

 private:
  std::string m_path;
  std::unique_ptr<CState> m_state;
};

// Writes bytes to the path as a COutputFile, committed.
void WriteOutputFile(const std::string& path, const void* data, size_t bytes,
                     const COutputOptions& options = {});

}  // namespace trelvox
