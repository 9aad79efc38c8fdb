// Work beside the caller's thread, through the system's cheapest means. On Windows a work item
// of the process's thread pool, whose threads the system keeps between uses, and a slim lock
// with a condition variable, which wait within the process (a thread of its own, or a wait on
// a kernel object, costs Wine a request to its server each time: about a millisecond to start
// a thread, a tenth of one to wake it). On POSIX a thread of its own and the standard mutex
// and condition variable.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace trelvox {

// A lock with one condition on it.
class CMonitor {
 public:
  CMonitor();
  ~CMonitor();
  CMonitor(const CMonitor&) = delete;
  CMonitor& operator=(const CMonitor&) = delete;

  void Lock();
  void Unlock();
  // Held by the caller: lets go of the lock until notified (or spuriously woken), then takes
  // it again. Test what is waited for around it.
  void Wait();
  void NotifyAll();

  // Holds the monitor's lock for a scope.
  class CHeld {
   public:
    explicit CHeld(CMonitor& m) : m_monitor(m) { m_monitor.Lock(); }
    ~CHeld() { m_monitor.Unlock(); }
    CHeld(const CHeld&) = delete;
    CHeld& operator=(const CHeld&) = delete;

   private:
    CMonitor& m_monitor;
  };

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
};

// Runs one task at a time beside the caller.
class CBackgroundTask {
 public:
  CBackgroundTask();
  ~CBackgroundTask();  // waits for a task that still runs; what it threw is dropped
  CBackgroundTask(const CBackgroundTask&) = delete;
  CBackgroundTask& operator=(const CBackgroundTask&) = delete;

  // Starts task (after waiting for the one before). Throws std::runtime_error when the system
  // cannot run it; then nothing runs.
  void Start(std::function<void()> task);
  // Returns once the task started last has returned (at once when none runs), throwing what
  // it threw.
  void Wait();

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
  std::function<void()> m_task;
  std::exception_ptr m_error;
  void Run() noexcept;
};

}  // namespace trelvox
