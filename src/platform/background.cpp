#include "platform/background.h"

namespace trelvox {

void CBackgroundTask::Run() noexcept {
  try {
    m_task();
  } catch (...) {
    m_error = std::current_exception();
  }
}

}  // namespace trelvox
