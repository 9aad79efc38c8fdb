// Reference-counted objects and class factories.
#pragma once

#include "framework_native.h"

#include <atomic>
#include <string>

#include "platform/system.h"
#include "platform/types.h"

namespace trelvox {

// The framework's own reference-counted objects, its class factories and (dispatch.h) its
// automation: the roles and members of COM's IUnknown, IClassFactory and IDispatch, over the
// platform's types, under names of their own beside the system's interfaces. On Windows the
// backend (framework/win32) presents them to the system as real COM objects.
class ICtlUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual UINT AddRef() = 0;
  virtual UINT Release() = 0;

 protected:
  virtual ~ICtlUnknown() = default;
};

class ICtlClassFactory : public ICtlUnknown {
 public:
  virtual HRESULT CreateInstance(ICtlUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// A result code as text: "0x80020005".
std::string ResultCodeHex(HRESULT hr);
// With its name and meaning where known: "0x80040200 (SELFREG_E_TYPELIB: the type library could
// not be registered)".
std::string DescribeResult(HRESULT hr);

// The module's count of live objects and server locks, for DllCanUnloadNow.
void AfxOleLockApp();
void AfxOleUnlockApp();
long AfxOleLockCount();

}  // namespace trelvox
