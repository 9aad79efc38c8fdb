// The exports of TRELVOX.OCX have the calling convention the system calls them with: regsvr32
// and the system's COM call them as STDAPI functions, __stdcall (on 32-bit x86 a function of the
// C convention would leave the caller's stack unbalanced; on x64 there is one convention and
// this holds either way). The system's own declarations are not included here: they declare the
// same functions over its own types.
#include <type_traits>

#include "module/module.h"

namespace {

using trelvox::HRESULT;
static_assert(std::is_same_v<decltype(&::DllRegisterServer), HRESULT(__stdcall*)()>);
static_assert(std::is_same_v<decltype(&::DllUnregisterServer), HRESULT(__stdcall*)()>);
static_assert(std::is_same_v<decltype(&::DllCanUnloadNow), HRESULT(__stdcall*)()>);
// regsvr32 /i calls DllInstall(BOOL, LPCWSTR).
static_assert(std::is_same_v<decltype(&::DllInstall), HRESULT(__stdcall*)(trelvox::BOOL, const wchar_t*)>);
static_assert(std::is_same_v<decltype(&::DllGetClassObject),
                             HRESULT(__stdcall*)(const trelvox::CLSID&, const trelvox::IID&, void**)>);

}  // namespace
