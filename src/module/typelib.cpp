#include "module/typelib.h"

#include "control/ids.h"
#include "control/trelvoxctrl.h"

namespace trelvox {

const CTypeLib& TrelvoxTypeLib() {
  static const CTypeLib lib = [] {
    // The member table belongs to the class; a control that is never sited reads it.
    CTrelvoxCtrl probe;
    CControlTypeNames n{LIBID_QORTRELVOXLib,
                        "QORTRELVOXLib",
                        "Trelvox ActiveX Control module",
                        "Trelvox.hlp",
                        IID_DTrelvox,
                        "_DTrelvox",
                        "Dispatch interface for Trelvox Control",
                        IID_DTrelvoxEvents,
                        "_DTrelvoxEvents",
                        "Event interface for Trelvox Control",
                        CLSID_TrelvoxCtrl,
                        "QORTrelvox",
                        "Trelvox Control"};
    return BuildControlTypeLib(n, probe.GetDispatchTable());
  }();
  return lib;
}

}  // namespace trelvox
