// The module: class objects for the control and its property page, and the exports.
#pragma once

#include "platform/com.h"
#include "platform/system.h"

namespace trelvox {

class CTrelvoxCtrl;

// Creates a control through the module's class object (IClassFactory::CreateInstance), as a
// host does; the caller owns one reference.
CTrelvoxCtrl* CreateControlThroughFactory();

}  // namespace trelvox

extern "C" {
trelvox::HRESULT DllGetClassObject(const trelvox::CLSID& clsid, const trelvox::IID& iid, void** object);
trelvox::HRESULT DllCanUnloadNow();
}
