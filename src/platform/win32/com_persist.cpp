// The control's properties saved and loaded by a container: streams, property bags, storages.
#include "platform/win32/com_object.h"

namespace trelvox::com {

std::unique_ptr<CComFacet> MakePersistFacet(CComControl&) { return nullptr; }

}  // namespace trelvox::com
