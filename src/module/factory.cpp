#include <new>

#include "control/ids.h"
#include "control/trelvoxctrl.h"
#include "module/module.h"

namespace trelvox {

namespace {

class CControlFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // A static object: its references only keep the module locked.
  UINT AddRef() override { return 2; }
  UINT Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CTrelvoxCtrl* ctrl = new (std::nothrow) CTrelvoxCtrl();
    if (!ctrl) return E_OUTOFMEMORY;
    HRESULT hr = ctrl->QueryInterface(iid, object);
    ctrl->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      AfxOleLockApp();
    else
      AfxOleUnlockApp();
    return S_OK;
  }
};

CControlFactory& ControlFactory() {
  static CControlFactory factory;
  return factory;
}

}  // namespace

CTrelvoxCtrl* CreateControlThroughFactory() {
  IClassFactory* factory = nullptr;
  if (FAILED(DllGetClassObject(CLSID_TrelvoxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return nullptr;
  void* object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IDispatch, &object);
  factory->Release();
  if (FAILED(hr)) return nullptr;
  return static_cast<CTrelvoxCtrl*>(static_cast<COleControl*>(static_cast<IDispatch*>(object)));
}

}  // namespace trelvox

using namespace trelvox;

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  try {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_TrelvoxCtrl) return ControlFactory().QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

extern "C" HRESULT DllCanUnloadNow() { return AfxOleLockCount() == 0 ? S_OK : S_FALSE; }
