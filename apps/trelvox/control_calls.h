// Calls the trelvox command makes on a control, through its dispatch interface as a host does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "framework/olecontrol.h"

namespace trelvox {

class CControlInput;
class CRemovedOnSignal;
class CTrelvoxCtrl;

// Invokes a method by name; an automation error is thrown as std::runtime_error with its
// message. The result, if any, goes to *result.
void CallMethod(COleControl& control, const char* name, std::vector<CVariant> args,
                CVariant* result = nullptr);

// LoadWaveFile with the file an input hands the control. In an error the converted copy's
// path is replaced by the path the user gave. While this runs, and while the returned object
// lives, the peak file the control builds is removed on a signal too.
std::unique_ptr<CRemovedOnSignal> LoadInput(CTrelvoxCtrl& control, const CControlInput& input);

}  // namespace trelvox
