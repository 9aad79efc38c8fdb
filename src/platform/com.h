// Reference-counted objects and class factories.
#pragma once

#include <atomic>

#include "platform/system.h"
#include "platform/types.h"

namespace trelvox {

constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual UINT AddRef() = 0;
  virtual UINT Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// The module's count of live objects and server locks, for DllCanUnloadNow.
void AfxOleLockApp();
void AfxOleUnlockApp();
long AfxOleLockCount();

}  // namespace trelvox
