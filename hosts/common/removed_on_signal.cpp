#include "hosts/common/removed_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace trelvox {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGPIPE};

// A slot is filled before its file is created and emptied after the file is removed (or
// renamed away).
constexpr int kSlots = 16;
constexpr size_t kSlotPath = 4096;
char g_slotPath[kSlots][kSlotPath];
std::atomic<bool> g_slotUsed[kSlots];
std::atomic<bool> g_handlersInstalled{false};

extern "C" void RemoveOnSignal(int sig) {
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i)
    if (g_slotUsed[i].load() && g_slotPath[i][0]) ::unlink(g_slotPath[i]);
  errno = saved;
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered as the handler returns: the process ends by the signal
}

void InstallHandlers() {
  if (g_handlersInstalled.exchange(true)) return;
  for (int sig : kSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as under nohup: keep ignoring it
    struct sigaction sa {};
    sa.sa_handler = RemoveOnSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kSignals) sigaddset(&sa.sa_mask, other);  // one cleanup at a time
    ::sigaction(sig, &sa, nullptr);
  }
}

class CSignalsBlocked {
 public:
  CSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kSignals) sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &m_old);
  }
  ~CSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &m_old, nullptr); }

 private:
  sigset_t m_old;
};

// A slot for a path of up to length characters, empty until the file is named; -1 with errno
// set when there is none.
int TakeSlot(size_t length) {
  if (length >= kSlotPath) {
    errno = ENAMETOOLONG;
    return -1;
  }
  InstallHandlers();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;  // a free slot's path is empty: emptied before it was freed
    if (!g_slotUsed[i].compare_exchange_strong(expected, true)) continue;
    return i;
  }
  errno = EMFILE;
  return -1;
}

}  // namespace

CRemovedOnSignal::CRemovedOnSignal(const std::string& path) : m_slot(TakeSlot(path.size())) {
  if (m_slot < 0) return;
  CSignalsBlocked blocked;
  std::memcpy(g_slotPath[m_slot], path.c_str(), path.size() + 1);
}

CRemovedOnSignal::~CRemovedOnSignal() {
  if (m_slot < 0) return;
  {
    CSignalsBlocked blocked;
    g_slotPath[m_slot][0] = '\0';
  }
  g_slotUsed[m_slot].store(false);
}

int CRemovedOnSignal::CreateUnique(std::string* path, int suffixLength,
                                   std::unique_ptr<CRemovedOnSignal>* guard) {
  std::unique_ptr<CRemovedOnSignal> g(new CRemovedOnSignal);
  g->m_slot = TakeSlot(path->size());
  if (g->m_slot < 0) return -1;
  std::vector<char> name(path->begin(), path->end());
  name.push_back('\0');
  int fd = -1, error = 0;
  {
    CSignalsBlocked blocked;
    fd = ::mkostemps(name.data(), suffixLength, O_CLOEXEC);
    error = errno;
    if (fd >= 0) std::memcpy(g_slotPath[g->m_slot], name.data(), name.size());
  }
  if (fd < 0) {
    errno = error;
    return -1;  // the guard goes, and its slot with it
  }
  path->assign(name.data());
  *guard = std::move(g);
  return fd;
}

}  // namespace trelvox
