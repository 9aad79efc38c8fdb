/*
 * Resolves names to DISPIDs and carries out calls on a control through a table of members. A
 * caller usually turns a name into an id first, then passes the id to Invoke, which finds the
 * member, checks the flags and argument count, converts the arguments in place and runs the
 * member's function. Failures come back as result codes, and exceptions are also described in the
 * caller's CExcepInfo.
 */
#include "framework/dispatch.h"

#include <cctype>
#include <cmath>
#include <new>

#include "platform/file.h"

namespace trelvox {

const char* VarKindName(VarKind kind) {
  switch (kind) {
    case VarKind::Void: return "void";
    case VarKind::Long: return "long";
    case VarKind::Float: return "float";
    case VarKind::String: return "BSTR";
    case VarKind::LongRef: return "long*";
    case VarKind::Color: return "OLE_COLOR";
    case VarKind::Font: return "IFontDisp*";
  }
  return "?";
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

CDispatchTable::CDispatchTable(std::vector<DispMember> members, std::vector<EventMember> events)
    : m_members(std::move(members)), m_events(std::move(events)) {}

const DispMember* CDispatchTable::Find(DISPID id) const {
  for (const auto& m : m_members)
    if (m.id == id) return &m;
  return nullptr;
}

const DispMember* CDispatchTable::FindName(const std::string& name) const {
  for (const auto& m : m_members)
    if (EqualsNoCase(m.name, name)) return &m;
  return nullptr;
}

const EventMember* CDispatchTable::FindEvent(DISPID id) const {
  for (const auto& e : m_events)
    if (e.id == id) return &e;
  return nullptr;
}

HRESULT CDispatchTable::GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>* ids) const {
  if (!ids) return E_POINTER;
  // Every slot starts as unknown, so after an error the caller can tell which names failed. A
  // member name followed by its second parameter's name yields the member's id and 1.
  ids->assign(names.size(), DISPID_UNKNOWN);
  if (names.empty()) return S_OK;
  const DispMember* m = FindName(names[0]);
  if (!m) return DISP_E_UNKNOWNNAME;
  (*ids)[0] = m->id;
  HRESULT hr = S_OK;
  // Further names are parameter names of the member.
  for (size_t i = 1; i < names.size(); ++i) {
    bool found = false;
    for (size_t p = 0; p < m->params.size(); ++p) {
      if (EqualsNoCase(m->params[p].name, names[i])) {
        (*ids)[i] = DISPID(p);
        found = true;
      }
    }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

// Coerces an argument to a parameter's type, as automation does for the simple cases.
bool Coerce(CVariant& arg, VarKind type) {
  switch (type) {
    case VarKind::Long:
    case VarKind::Color:
      if (arg.vt == VT_I4) return true;
      if (arg.vt == VT_R4) {
        // The upper bound is 2^31 itself, because a float cannot hold 2147483647. NaN and
        // infinities are refused too, as none of these has a 32-bit result. In the default
        // rounding mode halves go to the even neighbour, so 2.5 becomes 2.
        if (!std::isfinite(arg.fltVal) || arg.fltVal >= 2147483648.0f || arg.fltVal < -2147483648.0f)
          return false;
        arg = CVariant::Long(int32_t(std::lrint(arg.fltVal)));
        return true;
      }
      return false;
    case VarKind::Float:
      if (arg.vt == VT_R4) return true;
      if (arg.vt == VT_I4) {
        // Above 2^24 a float can't hold every integer: 16777217 arrives as 16777216.
        arg = CVariant::Float(float(arg.lVal));
        return true;
      }
      return false;
    case VarKind::String: return arg.vt == VT_BSTR;
    case VarKind::LongRef: return arg.vt == (VT_BYREF | VT_I4) && arg.plVal != nullptr;
    case VarKind::Font: return arg.vt == VT_FONTDESC;
    case VarKind::Void: return false;
  }
  return false;
}

// The return value is the same for every exception; the specific code reaches the caller only
// through excep, which may be null.
HRESULT Raise(CExcepInfo* excep, HRESULT code, const std::string& message) {
  if (excep) {
    excep->scode = code;
    excep->source = "Trelvox";
    excep->description = message;
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT CDispatchTable::Invoke(COleControl& target, DISPID id, WORD flags, std::vector<CVariant>& args,
                               CVariant* result, CExcepInfo* excep, UINT* argErr) const {
  const DispMember* m = Find(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  try {
    if (m->kind == DispMember::Property) {
      // Put is tested before get, so a call carrying both flags writes the property.
      if (flags & DISPATCH_PROPERTYPUT) {
        if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
        // A property without a put function is read-only and answers as if the member did not
        // exist.
        if (!m->put) return DISP_E_MEMBERNOTFOUND;
        if (!Coerce(args[0], m->type)) {
          if (argErr) *argErr = 0;
          return DISP_E_TYPEMISMATCH;
        }
        m->put(target, args[0]);
        return S_OK;
      }
      if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      // The getter runs even when the caller wants no result, so its errors are still reported.
      CVariant v = m->invoke(target, args);
      if (result) *result = std::move(v);
      return S_OK;
    }
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (args.size() != m->params.size()) return DISP_E_BADPARAMCOUNT;
    for (size_t i = 0; i < args.size(); ++i) {
      // Conversion changes the caller's vector, so arguments before a mismatch may already be
      // converted when the call is refused. The index reported counts in declaration order from 0.
      if (!Coerce(args[i], m->params[i].type)) {
        if (argErr) *argErr = UINT(i);
        return DISP_E_TYPEMISMATCH;
      }
    }
    CVariant v = m->invoke(target, args);
    if (result) *result = std::move(v);
    return S_OK;
  } catch (const COleDispatchException& e) {
    // This handler must precede the one for std::exception, a base of COleDispatchException, which
    // would replace the member's own code with E_FAIL.
    return Raise(excep, e.Code(), e.what());
  } catch (const CFileException& e) {
    return Raise(excep, E_FAIL, e.what());
  } catch (const std::bad_alloc&) {
    return Raise(excep, E_OUTOFMEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Raise(excep, E_FAIL, e.what());
  } catch (...) {
    return Raise(excep, E_UNEXPECTED, "unexpected error");
  }
}

}  // namespace trelvox
