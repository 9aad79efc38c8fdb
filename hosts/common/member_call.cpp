/*
 * Splits a call by name into a lookup and an invocation, so callers can run both at once or supply
 * their own dispatch flags.
 */
#include "hosts/common/member_call.h"

namespace trelvox {

DISPID MemberId(ICtlDispatch& control, const std::string& name) {
  std::vector<DISPID> ids;
  // A failed lookup and an empty answer both become DISPID_UNKNOWN, which also keeps ids[0] in
  // range.
  if (FAILED(control.GetIDsOfNames({name}, &ids)) || ids.empty()) return DISPID_UNKNOWN;
  return ids[0];
}

HRESULT InvokeMember(ICtlDispatch& control, DISPID id, WORD flags, std::vector<CVariant>& args,
                     CVariant* result, CExcepInfo* ex) {
  UINT argErr = 0;
  return control.Invoke(id, flags, args, result, ex, &argErr);
}

HRESULT CallByName(ICtlDispatch& control, const std::string& name, std::vector<CVariant>& args,
                   CVariant* result, CExcepInfo* ex) {
  const DISPID id = MemberId(control, name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return InvokeMember(control, id, DISPATCH_METHOD, args, result, ex);
}

}  // namespace trelvox
