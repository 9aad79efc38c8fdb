// Ends the test program with what was running when one step takes far longer than it may (a
// hang), rather than leaving it to the test's time limit, which says nothing of where it hung.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace trelvox {

class CWatchdog {
 public:
  explicit CWatchdog(int limitMs = 20000) : m_limitMs(limitMs), m_thread([this] { Watch(); }) {}
  ~CWatchdog() {
    m_done = true;
    m_thread.join();
  }
  CWatchdog(const CWatchdog&) = delete;
  CWatchdog& operator=(const CWatchdog&) = delete;

  // The step that starts now, until Stop(); what is named must outlive the step.
  void Start(const std::string* what) {
    m_what = what;
    m_started = Now();
  }
  void Stop() { m_started = 0; }

 private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1;
  }
  void Watch() {
    while (!m_done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int64_t t = m_started;
      if (t && Now() - t > m_limitMs) {
        const std::string* what = m_what;
        std::fprintf(stderr, "hang: more than %d ms in: %s\n", m_limitMs, what ? what->c_str() : "?");
        std::fflush(stderr);
        std::_Exit(4);
      }
    }
  }

  const int m_limitMs;
  std::atomic<bool> m_done{false};
  std::atomic<int64_t> m_started{0};
  std::atomic<const std::string*> m_what{nullptr};
  std::thread m_thread;
};

}  // namespace trelvox
