// Calls of a control's members by name, through its dispatch interface as a host makes them:
// the trelvox command, the script host, the viewer and the fuzz targets use these.
#pragma once

#include <string>
#include <vector>

#include "framework/dispatch.h"

namespace trelvox {

// The DISPID the control gives a member's name (in any case); DISPID_UNKNOWN when it has no
// member of that name.
DISPID MemberId(ICtlDispatch& control, const std::string& name);

// Invokes a member (flags DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT) with
// args in declaration order; the result, if any, goes to *result when that is given. Returns
// the control's answer: its refusal is DISP_E_EXCEPTION with *ex filled in.
HRESULT InvokeMember(ICtlDispatch& control, DISPID id, WORD flags, std::vector<CVariant>& args,
                     CVariant* result, CExcepInfo* ex);

// A method called by name: MemberId and InvokeMember, DISP_E_UNKNOWNNAME when the control has
// no member of that name.
HRESULT CallByName(ICtlDispatch& control, const std::string& name, std::vector<CVariant>& args,
                   CVariant* result, CExcepInfo* ex);

}  // namespace trelvox
