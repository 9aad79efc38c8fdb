// VARIANTs to and from the member table's types, with the system's coercion.
#include "platform/win32/com_object.h"

namespace trelvox::com {

// Fills out->value only when it returns true. The coerced copy is made in a local VARIANT, which
// is cleared before the return, so the caller's VARIANT keeps its type and value here.
bool Convert(const ::VARIANT& in, VarKind type, CArgument* out) {
  // (VariantChangeType reads its source only.)
  ::VARIANT* v = const_cast<::VARIANT*>(&in);
  if (type == VarKind::LongRef) {
    // A direct pointer to a long is passed through, so the member writes straight into the
    // caller's variable and no writeBack is needed.
    if (v->vt == (::VT_BYREF | ::VT_I4)) {
      if (!v->plVal) return false;
      out->value = CVariant::LongRef(reinterpret_cast<int32_t*>(v->plVal));
      return true;
    }
    if (v->vt == (::VT_BYREF | ::VT_VARIANT) && v->pvarVal) {
      ::VARIANT n;
      ::VariantInit(&n);
      if (SUCCEEDED(::VariantChangeType(&n, v->pvarVal, 0, ::VT_I4))) out->held = n.lVal;
      out->writeBack = v->pvarVal;
      // The value points at held inside *out, so the CArgument must not move or die until the call
      // is over and held has been copied to writeBack.
      out->value = CVariant::LongRef(&out->held);
      return true;
    }
    return false;
  }
  if (v->vt == (::VT_BYREF | ::VT_VARIANT)) {
    if (!v->pvarVal) return false;
    v = v->pvarVal;
  }
  ::VARIANT c;
  ::VariantInit(&c);
  bool ok = false;
  switch (type) {
    case VarKind::Long:
    case VarKind::Color:
      // An unsigned 0x80000005 overflows VT_I4, so a colour is tried again as VT_UI4 and keeps its
      // bits as the long -2147483643; a plain Long fails instead.
      if (SUCCEEDED(::VariantChangeType(&c, v, 0, ::VT_I4))) {
        out->value = CVariant::Long(c.lVal);
        ok = true;
      } else if (type == VarKind::Color && SUCCEEDED(::VariantChangeType(&c, v, 0, ::VT_UI4))) {
        out->value = CVariant::Long(int32_t(c.ulVal));  // a system colour 0x80000000 | index
        ok = true;
      }
      break;
    case VarKind::Float:
      if (SUCCEEDED(::VariantChangeType(&c, v, 0, ::VT_R4))) {
        out->value = CVariant::Float(c.fltVal);
        ok = true;
      }
      break;
    case VarKind::String:
      if (SUCCEEDED(::VariantChangeType(&c, v, 0, ::VT_BSTR))) {
        // A null BSTR counts as an empty string.
        out->value = CVariant::String(c.bstrVal ? win32::Narrow(c.bstrVal, ::SysStringLen(c.bstrVal)) : "");
        ok = true;
      }
      break;
    case VarKind::Font: {
      CFontDesc font;
      if ((ok = FontFromVariant(*v, &font))) out->value = CVariant::Font(std::move(font));
      break;
    }
    default:
      break;
  }
  ::VariantClear(&c);
  return ok;
}

bool ToVariant(const CVariant& in, ::VARIANT* out) {
  switch (in.vt) {
    // Leaves *out untouched, so the caller must have initialised it.
    case VT_EMPTY: return true;
    case VT_I4:
      out->vt = ::VT_I4;
      out->lVal = in.lVal;
      return true;
    case VT_R4:
      out->vt = ::VT_R4;
      out->fltVal = in.fltVal;
      return true;
    case VT_BSTR:
      out->vt = ::VT_BSTR;
      // The new BSTR belongs to *out, and whoever clears that VARIANT frees it.
      out->bstrVal = ToBstr(in.bstrVal);
      return out->bstrVal != nullptr;
    default: return false;
  }
}

}  // namespace trelvox::com
