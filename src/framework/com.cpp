/*
 * Turns result codes into text for messages and keeps one lock count for the whole module. Each
 * lock must be matched by one unlock, since the count has no floor and would go negative.
 */
#include "framework/com.h"

#include <cstdio>

namespace trelvox {

std::string ResultCodeHex(HRESULT hr) {
  char code[16];
  // The cast gives %X the unsigned value it expects, so a failure code, negative as an HRESULT,
  // prints as eight digits: E_FAIL becomes 0x80004005.
  std::snprintf(code, sizeof code, "0x%08X", uint32_t(hr));
  return code;
}

std::string DescribeResult(HRESULT hr) {
  const std::string code = ResultCodeHex(hr);
  // Stays null for a code not listed below, which is then returned as bare hex.
  const char* what = nullptr;
  switch (hr) {
    case S_OK: what = "S_OK"; break;
    case S_FALSE: what = "S_FALSE"; break;
    case SELFREG_E_TYPELIB: what = "SELFREG_E_TYPELIB: the type library could not be registered"; break;
    case SELFREG_E_CLASS: what = "SELFREG_E_CLASS: the classes could not be registered"; break;
    case CLASS_E_CLASSNOTAVAILABLE: what = "CLASS_E_CLASSNOTAVAILABLE: the module has no such class"; break;
    case CLASS_E_NOAGGREGATION: what = "CLASS_E_NOAGGREGATION"; break;
    case E_NOINTERFACE: what = "E_NOINTERFACE: the object has no such interface"; break;
    case E_OUTOFMEMORY: what = "E_OUTOFMEMORY"; break;
    case E_NOTIMPL: what = "E_NOTIMPL: the module has no such export"; break;
    case E_POINTER: what = "E_POINTER"; break;
    case E_UNEXPECTED: what = "E_UNEXPECTED"; break;
    case E_FAIL: what = "E_FAIL"; break;
    case DISP_E_BADPARAMCOUNT: what = "DISP_E_BADPARAMCOUNT: wrong number of arguments"; break;
    case DISP_E_TYPEMISMATCH: what = "DISP_E_TYPEMISMATCH: argument of the wrong type"; break;
    case DISP_E_MEMBERNOTFOUND: what = "DISP_E_MEMBERNOTFOUND: member not found"; break;
    case DISP_E_UNKNOWNNAME: what = "DISP_E_UNKNOWNNAME: unknown name"; break;
    case DISP_E_EXCEPTION: what = "DISP_E_EXCEPTION: the member failed"; break;
  }
  return what ? std::string(code) + " (" + what + ")" : std::string(code);
}

namespace {
std::atomic<long>& LockCount() {
  // A local static is initialised on first use, so a lock taken during another file's static
  // construction still finds it ready. Being atomic, it loses no count when threads lock and
  // unlock at once.
  static std::atomic<long> count{0};
  return count;
}
}  // namespace

void AfxOleLockApp() { ++LockCount(); }
void AfxOleUnlockApp() { --LockCount(); }
long AfxOleLockCount() { return LockCount().load(); }

}  // namespace trelvox
