#include "platform/com.h"

namespace trelvox {

namespace {
std::atomic<long>& LockCount() {
  static std::atomic<long> count{0};
  return count;
}
}  // namespace

void AfxOleLockApp() { ++LockCount(); }
void AfxOleUnlockApp() { --LockCount(); }
long AfxOleLockCount() { return LockCount().load(); }

}  // namespace trelvox
