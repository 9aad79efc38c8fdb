// The module: the module object, class objects for the control and its property page, and
// the exports.
//
// The exports take no arguments (DllInstall only its scope), so they find the registry file
// through the environment: $TRELVOX_REGISTRY when set, else the per-user default (see
// RegistryPath in platform/registry.h). They register the module file they are loaded from; in code linked
// into a program rather than loaded as libtrelvox.so, DllRegisterServer and DllUnregisterServer fail with
// SELFREG_E_TYPELIB. No exception leaves an export.
#pragma once

#include "framework/com.h"
#include "framework/objfactory.h"
#include "framework/registration.h"
#include "platform/system.h"

namespace trelvox {

class CTrelvoxCtrl;

// The control's status bits: 0x20191.
constexpr DWORD kTrelvoxMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST |
                                     OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

constexpr const char* kTrelvoxCtrlProgId = "TRELVOX.TrelvoxCtrl.1";
constexpr const char* kTrelvoxPropPageProgId = "TRELVOX.TrelvoxPropPage.1";

class CTrelvoxApp : public COleControlModule {
 public:
  CTrelvoxApp() : COleControlModule("Trelvox") {}
  const CTypeLib* GetTypeLib() const override;
};

// The module's class objects.
COleObjectFactory& TrelvoxCtrlFactory();
COleObjectFactory& TrelvoxPropPageFactory();

// Creates a control through the module's class object (ICtlClassFactory::CreateInstance), as a
// host does; the caller owns one reference.
CTrelvoxCtrl* CreateControlThroughFactory();

}  // namespace trelvox

extern "C" {
// S_OK, SELFREG_E_TYPELIB when the type library cannot be registered, SELFREG_E_CLASS when the
// classes cannot; a registry file that is damaged is left as it was.
trelvox::HRESULT TRELVOX_STDAPI_CALL DllRegisterServer();
// The same codes; removes what DllRegisterServer writes.
trelvox::HRESULT TRELVOX_STDAPI_CALL DllUnregisterServer();
// Registration per machine or per user (regsvr32 /n /i:user): bInstall registers, else
// unregisters; cmdLine null or empty means per machine (as DllRegisterServer and
// DllUnregisterServer), "user" in any case per user (on Windows everything under
// HKEY_CURRENT_USER\Software\Classes, no administrator rights needed; on Linux the registry
// file, the only one there is). Any other command line is E_INVALIDARG, with nothing written;
// otherwise the codes of DllRegisterServer.
trelvox::HRESULT TRELVOX_STDAPI_CALL DllInstall(trelvox::BOOL bInstall, const wchar_t* cmdLine);
// The class object of the control or of its property page; CLASS_E_CLASSNOTAVAILABLE for
// another class.
trelvox::HRESULT TRELVOX_STDAPI_CALL DllGetClassObject(const trelvox::CLSID& clsid, const trelvox::IID& iid,
                                                       void** object);
// S_OK while no object of the module and no server lock is alive, else S_FALSE.
trelvox::HRESULT TRELVOX_STDAPI_CALL DllCanUnloadNow();
}
