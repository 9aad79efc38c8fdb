// Class objects for the module's export: the host loads the module and calls the class objects
// through the platform's own interfaces.
#include "framework/objfactory.h"

namespace trelvox {

HRESULT ExportClassObject(COleObjectFactory& factory, const IID& iid, void** object) {
  return factory.QueryInterface(iid, object);
}

}  // namespace trelvox
