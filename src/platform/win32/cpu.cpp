#include "platform/cpu.h"

namespace trelvox {

// SSE2 only: the control's code in the wider vectors is not built for Windows (GCC there does
// not align the stack for the wide registers it may spill), so there is nothing to choose.
CProcessorVectors ProcessorVectors() { return {}; }

}  // namespace trelvox
