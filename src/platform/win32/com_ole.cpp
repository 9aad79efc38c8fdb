// The control embedded in a container: OLE object, in-place activation, drawing into the container's device contexts.
#include "platform/win32/com_object.h"

namespace trelvox::com {

std::unique_ptr<CComFacet> MakeOleFacet(CComControl&) { return nullptr; }

}  // namespace trelvox::com
