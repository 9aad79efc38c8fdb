// VARIANTs to and from the member table's types, with the system's coercion.
#include "framework/win32/com_object.h"

#include <cmath>

namespace trelvox::com {

namespace {

// What the system's coercion is given: numbers, dates, currency, strings, truth values and
// objects, also by reference through a pointer that is there. Anything else (arrays, records,
// pointers, null objects, types that do not exist) does not convert to a parameter's type and
// is refused before the coercion sees it, which some systems follow into memory that is not there.
bool Coercible(const VARIANT& v) {
  const VARTYPE base = v.vt & VT_TYPEMASK;
  if ((v.vt & ~(VT_TYPEMASK | VT_BYREF)) != 0) return false;  // VT_ARRAY, VT_VECTOR, ...
  const bool byRef = (v.vt & VT_BYREF) != 0;
  if (byRef && !v.byref) return false;
  switch (base) {
    case VT_EMPTY: return !byRef;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_DECIMAL: return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // An object converts through its value (its default member).
      return byRef ? *v.ppunkVal != nullptr : v.punkVal != nullptr;
    default: return false;
  }
}

// The argument a client left out (VT_ERROR DISP_E_PARAMNOTFOUND, also by reference).
bool Missing(const VARIANT& v) {
  if (v.vt == VT_ERROR) return v.scode == DISP_E_PARAMNOTFOUND;
  if (v.vt == (VT_BYREF | VT_ERROR)) return v.pscode && *v.pscode == DISP_E_PARAMNOTFOUND;
  return false;
}

// A floating-point value that is no number (some systems' coercion makes a whole number of it).
bool NotANumber(const VARIANT& v) {
  const bool byRef = (v.vt & VT_BYREF) != 0;
  switch (v.vt & VT_TYPEMASK) {
    case VT_R4: return std::isnan(byRef ? *v.pfltVal : v.fltVal);
    case VT_R8: return std::isnan(byRef ? *v.pdblVal : v.dblVal);
    case VT_DATE: return std::isnan(byRef ? *v.pdate : v.date);
    default: return false;
  }
}

}  // namespace

HRESULT Convert(const VARIANT& in, VarKind type, CArgument* out) {
  // (VariantChangeType reads its source only.)
  VARIANT* v = const_cast<VARIANT*>(&in);
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    if (!v->pvarVal) return DISP_E_TYPEMISMATCH;
    // The variant it refers to holds the value, or the cell the output goes to (VT_BYREF|VT_I4);
    // it may not refer on to another variant.
    if (v->pvarVal->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
  }
  if (Missing(*v) || (v->vt == (VT_BYREF | VT_VARIANT) && Missing(*v->pvarVal)))
    return DISP_E_PARAMNOTOPTIONAL;
  if (type == VarKind::LongRef) {
    VARIANT* cell = v->vt == (VT_BYREF | VT_VARIANT) ? v->pvarVal : v;
    if (cell->vt == (VT_BYREF | VT_I4)) {
      if (!cell->plVal) return DISP_E_TYPEMISMATCH;
      out->value = CVariant::LongRef(reinterpret_cast<int32_t*>(cell->plVal));
      return S_OK;
    }
    if (cell != v) {
      // The output replaces what the variant held; what it held is the value going in.
      VARIANT n;
      VariantInit(&n);
      if (Coercible(*cell) && SUCCEEDED(VariantChangeType(&n, cell, 0, VT_I4))) out->held = n.lVal;
      out->writeBack = cell;
      out->value = CVariant::LongRef(&out->held);
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  if (!Coercible(*v)) return DISP_E_TYPEMISMATCH;
  VARIANT c;
  VariantInit(&c);
  bool ok = false;
  switch (type) {
    case VarKind::Long:
    case VarKind::Color:
      if (NotANumber(*v)) break;
      if (SUCCEEDED(VariantChangeType(&c, v, 0, VT_I4))) {
        out->value = CVariant::Long(c.lVal);
        ok = true;
      } else if (type == VarKind::Color && SUCCEEDED(VariantChangeType(&c, v, 0, VT_UI4))) {
        out->value = CVariant::Long(int32_t(c.ulVal));  // a system colour 0x80000000 | index
        ok = true;
      }
      break;
    case VarKind::Float:
      if (SUCCEEDED(VariantChangeType(&c, v, 0, VT_R4))) {
        out->value = CVariant::Float(c.fltVal);
        ok = true;
      }
      break;
    case VarKind::String:
      if (SUCCEEDED(VariantChangeType(&c, v, 0, VT_BSTR))) {
        out->value = CVariant::String(c.bstrVal ? win32::Narrow(c.bstrVal, SysStringLen(c.bstrVal)) : "");
        ok = true;
      }
      break;
    case VarKind::Font: {
      CFontDesc font;
      if ((ok = FontFromVariant(*v, &font))) out->value = CVariant::Font(std::move(font));
      break;
    }
    default: break;
  }
  VariantClear(&c);
  return ok ? S_OK : DISP_E_TYPEMISMATCH;
}

bool ToVariant(const CVariant& in, VARIANT* out) {
  switch (in.vt) {
    case VT_EMPTY: return true;
    case VT_I4:
      out->vt = VT_I4;
      out->lVal = in.lVal;
      return true;
    case VT_R4:
      out->vt = VT_R4;
      out->fltVal = in.fltVal;
      return true;
    case VT_BSTR:
      out->vt = VT_BSTR;
      out->bstrVal = ToBstr(in.bstrVal);
      return out->bstrVal != nullptr;
    default: return false;
  }
}

}  // namespace trelvox::com
