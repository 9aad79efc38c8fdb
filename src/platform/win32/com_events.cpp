// The control's events for the system's clients: connection points on the event interface.
#include "platform/win32/com_object.h"

namespace trelvox::com {

std::unique_ptr<CComFacet> MakeEventFacet(CComControl&) { return nullptr; }

}  // namespace trelvox::com
