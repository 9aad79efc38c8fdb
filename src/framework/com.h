// Reference-counted objects and class factories.
#pragma once

#include <atomic>
#include <string>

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
