// Work beside the caller on Windows: a work item of the process's thread pool, and a slim
// reader/writer lock with a condition variable (both wait within the process).
#include "platform/win32/win32.h"

#include <stdexcept>
#include <utility>

#include "platform/background.h"

namespace trelvox {

struct CMonitor::CImpl {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

CMonitor::CMonitor() : m_pImpl(std::make_unique<CImpl>()) {}
CMonitor::~CMonitor() = default;
void CMonitor::Lock() { AcquireSRWLockExclusive(&m_pImpl->lock); }
void CMonitor::Unlock() { ReleaseSRWLockExclusive(&m_pImpl->lock); }
void CMonitor::Wait() { SleepConditionVariableSRW(&m_pImpl->changed, &m_pImpl->lock, INFINITE, 0); }
void CMonitor::NotifyAll() { WakeAllConditionVariable(&m_pImpl->changed); }

struct CBackgroundTask::CImpl {
  PTP_WORK work = nullptr;
  bool submitted = false;
  static void CALLBACK Work(PTP_CALLBACK_INSTANCE, void* task, PTP_WORK) {
    static_cast<CBackgroundTask*>(task)->Run();
  }
};

CBackgroundTask::CBackgroundTask() : m_pImpl(std::make_unique<CImpl>()) {}

CBackgroundTask::~CBackgroundTask() {
  if (!m_pImpl->work) return;
  // (Returns once the callback has returned to the pool: no code of this module runs after.)
  WaitForThreadpoolWorkCallbacks(m_pImpl->work, FALSE);
  CloseThreadpoolWork(m_pImpl->work);
}

void CBackgroundTask::Start(std::function<void()> task) {
  Wait();
  if (!m_pImpl->work) {
    m_pImpl->work = CreateThreadpoolWork(&CImpl::Work, this, nullptr);
    if (!m_pImpl->work)
      throw std::runtime_error("cannot start work beside the caller: " +
                               win32::SystemMessage(GetLastError()));
  }
  m_task = std::move(task);
  m_pImpl->submitted = true;
  SubmitThreadpoolWork(m_pImpl->work);
}

void CBackgroundTask::Wait() {
  if (m_pImpl->submitted) {
    WaitForThreadpoolWorkCallbacks(m_pImpl->work, FALSE);
    m_pImpl->submitted = false;
  }
  m_task = nullptr;
  if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

}  // namespace trelvox
