#include <new>

#include "control/ids.h"
#include "control/trelvoxctrl.h"
#include "framework/registration.h"
#include "module/module.h"
#include "module/proppage.h"
#include "module/resources.h"
#include "module/typelib.h"

namespace trelvox {

namespace {

class CTrelvoxCtrlFactory : public COleObjectFactory {
 public:
  CTrelvoxCtrlFactory() : COleObjectFactory(CLSID_TrelvoxCtrl, kTrelvoxCtrlProgId) {}
  DWORD GetMiscStatus() const override { return kTrelvoxMiscStatus; }
  std::vector<CRegEntry> RegistryEntries(const std::string& modulePath) const override {
    const CTypeLib& lib = TrelvoxTypeLib();
    CControlClassInfo info{GetClassID(), GetProgID(), LoadResourceString(IDS_TRELVOX),
                           IDB_TRELVOX,  false,       GetMiscStatus(),
                           lib.libid,    lib.major,   lib.minor};
    return ControlClassEntries(info, modulePath);
  }
  std::vector<CLSID> PropertyPages() const override { return TrelvoxCtrlPropertyPages(); }

 protected:
  ICtlUnknown* OnCreateObject() override {
    CTrelvoxCtrl* ctrl = new (std::nothrow) CTrelvoxCtrl();
    return ctrl ? static_cast<ICtlDispatch*>(ctrl) : nullptr;
  }
};

class CTrelvoxPropPageFactory : public COleObjectFactory {
 public:
  CTrelvoxPropPageFactory() : COleObjectFactory(CLSID_TrelvoxPropPage, kTrelvoxPropPageProgId) {}
  std::vector<CRegEntry> RegistryEntries(const std::string& modulePath) const override {
    return PropPageClassEntries(GetClassID(), GetProgID(), LoadResourceString(IDS_TRELVOX_PPG), modulePath);
  }

 protected:
  ICtlUnknown* OnCreateObject() override {
    CTrelvoxPropPage* page = new (std::nothrow) CTrelvoxPropPage();
    return page ? static_cast<ICtlPropertyPage*>(page) : nullptr;
  }
};

// Constructed at module load in this order (one translation unit), destroyed at unload in the
// reverse one.
CTrelvoxApp theApp;
CTrelvoxCtrlFactory theCtrlFactory;
CTrelvoxPropPageFactory thePropPageFactory;

struct CModuleStartup {
  CModuleStartup() { theApp.InitInstance(); }
  ~CModuleStartup() { theApp.ExitInstance(); }
} theStartup;

}  // namespace

const CTypeLib* CTrelvoxApp::GetTypeLib() const { return &TrelvoxTypeLib(); }

COleObjectFactory& TrelvoxCtrlFactory() { return theCtrlFactory; }
COleObjectFactory& TrelvoxPropPageFactory() { return thePropPageFactory; }

CTrelvoxCtrl* CreateControlThroughFactory() {
  ICtlClassFactory* factory = nullptr;
  if (FAILED(COleObjectFactory::GetClassObject(CLSID_TrelvoxCtrl, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory))))
    return nullptr;
  void* object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IDispatch, &object);
  factory->Release();
  if (FAILED(hr)) return nullptr;
  return static_cast<CTrelvoxCtrl*>(static_cast<COleControl*>(static_cast<ICtlDispatch*>(object)));
}

}  // namespace trelvox

using namespace trelvox;

extern "C" HRESULT TRELVOX_STDAPI_CALL DllRegisterServer() {
  try {
    CServerTarget target;
    if (!ExportTarget(&target, nullptr)) return SELFREG_E_TYPELIB;
    return RegisterServer(target);
  } catch (...) {
    return SELFREG_E_TYPELIB;
  }
}

extern "C" HRESULT TRELVOX_STDAPI_CALL DllUnregisterServer() {
  try {
    CServerTarget target;
    if (!ExportTarget(&target, nullptr)) return SELFREG_E_TYPELIB;
    return UnregisterServer(target);
  } catch (...) {
    return SELFREG_E_TYPELIB;
  }
}

extern "C" HRESULT TRELVOX_STDAPI_CALL DllInstall(BOOL bInstall, const wchar_t* cmdLine) {
  try {
    CRegScope scope;
    if (!InstallScope(cmdLine, &scope)) return E_INVALIDARG;  // before anything is written
    CServerTarget target;
    if (!ExportTarget(&target, nullptr, scope)) return SELFREG_E_TYPELIB;
    return bInstall ? RegisterServer(target) : UnregisterServer(target);
  } catch (...) {
    return SELFREG_E_TYPELIB;
  }
}

extern "C" HRESULT TRELVOX_STDAPI_CALL DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  try {
    return COleObjectFactory::GetExportedClassObject(clsid, iid, object);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

extern "C" HRESULT TRELVOX_STDAPI_CALL DllCanUnloadNow() { return AfxOleLockCount() == 0 ? S_OK : S_FALSE; }
