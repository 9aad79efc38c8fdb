// Automation: variants, member tables and dispatch by DISPID.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/com.h"
#include "platform/font.h"
#include "platform/types.h"

namespace trelvox {

// A font description (the stock Font object's value), a variant type of our own beside the
// system's.
constexpr VARTYPE VT_FONTDESC = 0x0100;

// A small variant: long, float, string, long by reference, font.
struct CVariant {
  uint16_t vt = VT_EMPTY;
  int32_t lVal = 0;
  float fltVal = 0.0f;
  std::string bstrVal;
  int32_t* plVal = nullptr;
  CFontDesc fontVal;

  static CVariant Long(int32_t v) {
    CVariant r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
  }
  static CVariant Float(float v) {
    CVariant r;
    r.vt = VT_R4;
    r.fltVal = v;
    return r;
  }
  static CVariant String(std::string v) {
    CVariant r;
    r.vt = VT_BSTR;
    r.bstrVal = std::move(v);
    return r;
  }
  static CVariant LongRef(int32_t* p) {
    CVariant r;
    r.vt = VT_BYREF | VT_I4;
    r.plVal = p;
    return r;
  }
  static CVariant Font(CFontDesc f) {
    CVariant r;
    r.vt = VT_FONTDESC;
    r.fontVal = std::move(f);
    return r;
  }
};

// What an automation error tells its caller (the framework's EXCEPINFO).
struct CExcepInfo {
  HRESULT scode = S_OK;
  std::string source;
  std::string description;
};

// An automation error raised by a member; dispatch turns it into DISP_E_EXCEPTION with this
// code and message.
class COleDispatchException : public std::runtime_error {
 public:
  COleDispatchException(HRESULT code, const std::string& message)
      : std::runtime_error(message), m_scode(code) {}
  HRESULT Code() const { return m_scode; }

 private:
  HRESULT m_scode;
};

// Types as the type library names them.
enum class VarKind { Void, Long, Float, String, LongRef, Color, Font };
const char* VarKindName(VarKind kind);  // "void", "long", "float", "BSTR", "long*", "OLE_COLOR", "IFontDisp*"

struct DispParam {
  const char* name;
  VarKind type;
};

class COleControl;

struct DispMember {
  enum Kind { Method, Property } kind;
  DISPID id;
  const char* name;
  VarKind type;  // the result of a method, the type of a property
  std::vector<DispParam> params;
  const char* help = "";
  bool bindable = false;
  bool requestEdit = false;
  // A method, or a property's get; args are in declaration order and already checked.
  std::function<CVariant(COleControl&, std::vector<CVariant>&)> invoke = {};
  // A property's put.
  std::function<void(COleControl&, const CVariant&)> put = {};
};

struct EventMember {
  DISPID id;
  const char* name;
  std::vector<DispParam> params;
};

class ICtlDispatch : public ICtlUnknown {
 public:
  virtual HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>* ids) = 0;
  // args in declaration order (not reversed); a put passes the new value as its one argument.
  virtual HRESULT Invoke(DISPID id, WORD flags, std::vector<CVariant>& args, CVariant* result,
                         CExcepInfo* excep, UINT* argErr) = 0;
};

// Looks up names (case-insensitive) and DISPIDs in a member table and invokes members with
// checked arguments. Nothing a member throws leaves Invoke.
class CDispatchTable {
 public:
  CDispatchTable(std::vector<DispMember> members, std::vector<EventMember> events);
  const std::vector<DispMember>& Members() const { return m_members; }
  const std::vector<EventMember>& Events() const { return m_events; }
  const DispMember* Find(DISPID id) const;
  const DispMember* FindName(const std::string& name) const;
  const EventMember* FindEvent(DISPID id) const;

  HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>* ids) const;
  HRESULT Invoke(COleControl& target, DISPID id, WORD flags, std::vector<CVariant>& args, CVariant* result,
                 CExcepInfo* excep, UINT* argErr) const;

 private:
  std::vector<DispMember> m_members;
  std::vector<EventMember> m_events;
};

bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace trelvox
