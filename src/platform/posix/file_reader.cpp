// Reading files in place: a regular file is mapped a window at a time and each piece handed to
// the consumer under a guard for SIGBUS, the signal a read of a mapped page takes when the file
// no longer reaches it (cut short by another process) or its page cannot be read.
//
// The guard: while a consumer reads a mapped piece, a slot in a fixed table names the thread and
// the piece's addresses and holds where to jump back to. A SIGBUS handler is installed around
// those reads (counted, so that reads in several threads share one installation, and the
// previous action is restored when the last one ends). The handler jumps back only for a fault
// inside a piece that its own thread is reading; any other SIGBUS goes to the previous action as
// if the handler were not there. The handler touches only the table (atomics, no thread-local
// storage, nothing that allocates) and gettid, so it is safe in a signal's context and in any
// thread.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/file.h"

namespace trelvox {

namespace {

struct CGuardSlot {
  std::atomic<pid_t> thread{0};  // 0: free
  std::atomic<uintptr_t> begin{0}, end{0};
  sigjmp_buf* jump = nullptr;
};

// More pieces than this being read at once, in as many threads, are read into buffers instead.
constexpr int kGuardSlots = 64;
CGuardSlot g_slots[kGuardSlots];

std::mutex g_installLock;
int g_nInstalled = 0;            // guarded reads under way
struct sigaction g_previous {};  // the action before ours, while ours is installed

void PassOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
    return;
  }
  const bool sent = info->si_code <= 0;  // by kill, sigqueue and the like, not by a fault
  if (previous.sa_handler == SIG_IGN && sent) return;
  if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
    // The default action: a fault takes it when the instruction runs again on return (a fault
    // cannot be ignored); a sent signal is sent again, and arrives once the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
    if (sent) ::raise(SIGBUS);
    return;
  }
  previous.sa_handler(sig);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  const pid_t self = ::gettid();
  if (info->si_code > 0) {
    for (CGuardSlot& slot : g_slots) {
      if (slot.thread.load(std::memory_order_acquire) != self) continue;
      if (at >= slot.begin.load(std::memory_order_relaxed) && at < slot.end.load(std::memory_order_relaxed))
        siglongjmp(*slot.jump, 1);
    }
  }
  PassOn(sig, info, context);
}

void Install() {
  std::lock_guard<std::mutex> lock(g_installLock);
  if (g_nInstalled++ > 0) return;
  struct sigaction ours {};
  ours.sa_sigaction = OnBusError;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  ::sigaction(SIGBUS, &ours, &g_previous);
}

void Uninstall() noexcept {
  std::lock_guard<std::mutex> lock(g_installLock);
  if (--g_nInstalled > 0) return;
  // Restored only if ours is still the action: one installed since stays.
  struct sigaction now {};
  ::sigaction(SIGBUS, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnBusError) ::sigaction(SIGBUS, &g_previous, nullptr);
}

CGuardSlot* Claim(pid_t self, const uint8_t* bytes, size_t count, sigjmp_buf* jump) {
  for (CGuardSlot& slot : g_slots) {
    pid_t expected = 0;
    if (slot.thread.load(std::memory_order_relaxed) != 0) continue;
    // Filled before it is claimed: the handler reads the fields of a slot whose thread matches.
    slot.jump = jump;
    slot.begin.store(reinterpret_cast<uintptr_t>(bytes), std::memory_order_relaxed);
    slot.end.store(reinterpret_cast<uintptr_t>(bytes) + count, std::memory_order_relaxed);
    if (slot.thread.compare_exchange_strong(expected, self, std::memory_order_acq_rel)) return &slot;
  }
  return nullptr;
}

void Release(CGuardSlot* slot) noexcept { slot->thread.store(0, std::memory_order_release); }

// Calls consume on a mapped piece; false when no slot is free (nothing was called). Throws
// CFileException when a read of the piece faults.
bool ConsumeGuarded(const CFile& file, const uint8_t* bytes, size_t count, CFileReader::Consumer consume,
                    void* context) {
  sigjmp_buf jump;
  CGuardSlot* const slot = Claim(::gettid(), bytes, count, &jump);
  if (!slot) return false;
  Install();
  // The signal mask is not saved (that would cost a system call for every piece): the handler
  // runs with SIGBUS blocked, and it was not blocked before (a fault with SIGBUS blocked ends
  // the process), so unblocking it restores the mask as it was.
  if (sigsetjmp(jump, 0) != 0) {
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    Release(slot);
    Uninstall();
    throw CFileException(file.GetFilePath(), "cannot read: the file changed while it was being read");
  }
  try {
    consume(bytes, count, context);
  } catch (...) {
    Release(slot);
    Uninstall();
    throw;
  }
  Release(slot);
  Uninstall();
  return true;
}

size_t PageSize() {
  static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

UINT CFileReader::Read(UINT count, Consumer consume, void* context) {
  count = std::min(count, m_nMaxCount);
  if (count == 0) return 0;
  if (!m_bMapping) return ReadIntoBuffer(count, consume, context);
  if (m_file.m_fd < 0) m_file.Fail("cannot read", EBADF);
  struct stat st;
  if (::fstat(int(m_file.m_fd), &st) != 0) m_file.Fail("cannot read", errno);
  if (!S_ISREG(st.st_mode)) {
    m_bMapping = false;
    return ReadIntoBuffer(count, consume, context);
  }
  if (!m_bHavePosition) {
    const off_t at = ::lseek(int(m_file.m_fd), 0, SEEK_CUR);
    if (at < 0) m_file.Fail("cannot read", errno);
    m_nPosition = uint64_t(at);
    m_bHavePosition = true;
  }
  // The end is where the file ends now, as a read would find it.
  const uint64_t length = uint64_t(st.st_size);
  if (m_nPosition >= length) {
    m_bLastMapped = false;
    return 0;
  }
  const size_t n = size_t(std::min<uint64_t>(count, length - m_nPosition));
  if (!m_pWindow || m_nPosition < m_nWindowStart || m_nPosition + n > m_nWindowStart + m_nWindowLength) {
    Unmap();
    const uint64_t start = m_nPosition / PageSize() * PageSize();
    const size_t want = std::max<size_t>(kWindowBytes, size_t(m_nPosition + n - start));
    const size_t windowLength = size_t(std::min<uint64_t>(want, length - start));
    void* p = ::mmap(nullptr, windowLength, PROT_READ, MAP_SHARED, int(m_file.m_fd), off_t(start));
    if (p == MAP_FAILED) {
      m_bMapping = false;
      return ReadIntoBuffer(count, consume, context);
    }
    m_pWindow = p;
    m_nWindowStart = start;
    m_nWindowLength = windowLength;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(m_pWindow) + (m_nPosition - m_nWindowStart);
  // Past the piece before the consumer sees it, as after a read into the buffer, whatever the
  // consumer does.
  m_bLastMapped = true;
  m_nPosition += n;
  m_bAhead = true;
  if (!ConsumeGuarded(m_file, bytes, n, consume, context)) {
    m_nPosition -= n;
    return ReadIntoBuffer(count, consume, context);
  }
  return UINT(n);
}

void CFileReader::Unmap() noexcept {
  if (m_pWindow) ::munmap(m_pWindow, m_nWindowLength);
  m_pWindow = nullptr;
  m_nWindowLength = 0;
}

}  // namespace trelvox
