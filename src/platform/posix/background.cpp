// Work beside the caller on POSIX: a thread of its own, the standard mutex and condition.
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/background.h"

namespace trelvox {

struct CMonitor::CImpl {
  std::mutex mutex;
  std::condition_variable changed;
};

CMonitor::CMonitor() : m_pImpl(std::make_unique<CImpl>()) {}
CMonitor::~CMonitor() = default;
void CMonitor::Lock() { m_pImpl->mutex.lock(); }
void CMonitor::Unlock() { m_pImpl->mutex.unlock(); }
void CMonitor::Wait() {
  std::unique_lock<std::mutex> lock(m_pImpl->mutex, std::adopt_lock);
  m_pImpl->changed.wait(lock);
  lock.release();  // (still held, by the caller)
}
void CMonitor::NotifyAll() { m_pImpl->changed.notify_all(); }

struct CBackgroundTask::CImpl {
  std::thread thread;
};

CBackgroundTask::CBackgroundTask() : m_pImpl(std::make_unique<CImpl>()) {}

CBackgroundTask::~CBackgroundTask() {
  if (m_pImpl->thread.joinable()) m_pImpl->thread.join();
}

void CBackgroundTask::Start(std::function<void()> task) {
  Wait();
  m_task = std::move(task);
  try {
    m_pImpl->thread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    m_task = nullptr;
    throw std::runtime_error(std::string("cannot start a thread: ") + e.what());
  }
}

void CBackgroundTask::Wait() {
  if (m_pImpl->thread.joinable()) m_pImpl->thread.join();
  m_task = nullptr;
  if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

}  // namespace trelvox
