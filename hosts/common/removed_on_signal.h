// Files of ours removed on a signal (POSIX): the trelvox command's converted copies, the peak
// files its controls build and the temporary files its outputs are written in. The table is
// fixed and filled with the signals blocked, so the handler walks it without allocating and
// never sees half a name; it unlinks every path on it, then the signal ends the process as it
// would have (a closed output pipe, SIGPIPE, ends it quietly with the status a shell expects).
//
// The signals: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT and SIGPIPE. One ignored when the
// handlers are installed (as under nohup) stays ignored.
#pragma once

#include <memory>
#include <string>

namespace trelvox {

class CRemovedOnSignal {
 public:
  // Puts the path on the list while this lives (nothing, when the table is full or the path too
  // long: Held() is false). Whoever made the file still removes it in the ordinary way.
  explicit CRemovedOnSignal(const std::string& path);
  ~CRemovedOnSignal();
  CRemovedOnSignal(const CRemovedOnSignal&) = delete;
  CRemovedOnSignal& operator=(const CRemovedOnSignal&) = delete;

  bool Held() const { return m_slot >= 0; }

  // Creates a new file (O_EXCL, mode 0600, close-on-exec) from *path, a mkstemps pattern whose
  // XXXXXX stand before the last suffixLength characters, and puts it on the list as it is made,
  // so that no signal can leave it behind. Returns the descriptor and the name in *path, with
  // *guard holding the entry; -1 with errno set when it cannot (EMFILE: the table is full,
  // ENAMETOOLONG: too long a name).
  static int CreateUnique(std::string* path, int suffixLength, std::unique_ptr<CRemovedOnSignal>* guard);

 private:
  CRemovedOnSignal() = default;
  int m_slot = -1;
};

}  // namespace trelvox
