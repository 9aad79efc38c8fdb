// Type libraries: the description of a control's interfaces and class, built from its member
// table, and its ODL text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "platform/system.h"

namespace trelvox {

constexpr LCID LCID_US_ENGLISH = 1033;  // 0x409

// One property or method of a dispatch interface.
struct CFuncDesc {
  enum Kind { Property, Method } kind;
  DISPID id;
  std::string name;
  VarKind type;  // a property's type, a method's result
  std::vector<DispParam> params;
  std::string help;
  bool bindable = false;
  bool requestEdit = false;
};

struct CTypeDesc {
  enum Kind { DispInterface, CoClass } kind = DispInterface;
  GUID guid{};
  std::string name;
  std::string help;
  bool hidden = false;                // a dispinterface a host reaches through the class, not by name
  bool control = false;               // a coclass that is a control
  std::vector<CFuncDesc> properties;  // DispInterface
  std::vector<CFuncDesc> methods;     // DispInterface
  struct Impl {
    std::string name;  // a dispinterface of the same library
    bool isDefault;
    bool isSource;
  };
  std::vector<Impl> impls;  // CoClass
};

struct CTypeLib {
  GUID libid{};
  std::string name;
  std::string help;
  std::string helpFile;
  uint16_t major = 1;
  uint16_t minor = 0;
  LCID lcid = LCID_US_ENGLISH;
  bool control = true;
  std::vector<CTypeDesc> types;

  const CTypeDesc* Find(const std::string& name) const;
  const CTypeDesc* Find(const GUID& guid) const;
};

// The names and identifiers a library of one control needs.
struct CControlTypeNames {
  GUID libid{};
  std::string libName, libHelp, helpFile;
  GUID dispIid{};
  std::string dispName, dispHelp;
  GUID eventIid{};
  std::string eventName, eventHelp;
  GUID clsid{};
  std::string className, classHelp;
};

// A library with the control's dispatch interface (the table's properties and methods, in
// table order), its event interface (the table's events) and the creatable class.
CTypeLib BuildControlTypeLib(const CControlTypeNames& names, const CDispatchTable& table);

// The library as ODL source a developer can read (and the interface compiler accept). The widl
// form is what the Windows build compiles into the module's TYPELIB resource: it imports
// ocidl.idl, writes DISPIDs as numbers and gives bindable or requestedit properties as propget
// and propput methods; src/module/trelvox.idl is that text, checked against the table by a test.
enum class OdlDialect { Midl, Widl };
std::string PrintOdl(const CTypeLib& lib, OdlDialect dialect = OdlDialect::Midl);

}  // namespace trelvox
