/*
 * Turns a control's names and member table into a CTypeLib description, and prints such a
 * description as ODL text. BuildControlTypeLib copies the table into two hidden dispinterfaces,
 * one for properties and methods and one for events, and adds a coclass that refers to both by
 * name. PrintOdl walks the types in stored order, so the interfaces come out before the class that
 * names them. The helpers in between quote strings and format attributes for one of the two
 * dialects. No state is kept between calls; the CTypeLib carries everything from building to
 * printing.
 */
#include "framework/typelib.h"

#include <cstdio>

namespace trelvox {

// The match is exact and the first one wins; null means none. The pointer goes into types, so it
// is good only until that vector changes or the library goes away.
const CTypeDesc* CTypeLib::Find(const std::string& typeName) const {
  for (const auto& t : types)
    if (t.name == typeName) return &t;
  return nullptr;
}

const CTypeDesc* CTypeLib::Find(const GUID& guid) const {
  for (const auto& t : types)
    if (t.guid == guid) return &t;
  return nullptr;
}

namespace {
// Fills the fields both kinds share; hidden, control and the member lists keep their defaults for
// the caller to set.
CTypeDesc Type(CTypeDesc::Kind kind, const GUID& guid, const std::string& name, const std::string& help) {
  CTypeDesc t;
  t.kind = kind;
  t.guid = guid;
  t.name = name;
  t.help = help;
  return t;
}
}  // namespace

// The version and locale are not taken from the names: they stay at CTypeLib's defaults, 1.0 and
// 0x409.
CTypeLib BuildControlTypeLib(const CControlTypeNames& n, const CDispatchTable& table) {
  CTypeLib lib;
  lib.libid = n.libid;
  lib.name = n.libName;
  lib.help = n.libHelp;
  lib.helpFile = n.helpFile;

  CTypeDesc disp = Type(CTypeDesc::DispInterface, n.dispIid, n.dispName, n.dispHelp);
  disp.hidden = true;
  for (const DispMember& m : table.Members()) {
    // The braces fill CFuncDesc by position, so they depend on its field order. A null help
    // becomes "", since a std::string cannot be built from a null pointer.
    CFuncDesc f{m.kind == DispMember::Property ? CFuncDesc::Property : CFuncDesc::Method,
                m.id,
                m.name,
                m.type,
                m.params,
                m.help ? m.help : ""};
    f.bindable = m.bindable;
    f.requestEdit = m.requestEdit;
    (f.kind == CFuncDesc::Property ? disp.properties : disp.methods).push_back(std::move(f));
  }

  CTypeDesc events = Type(CTypeDesc::DispInterface, n.eventIid, n.eventName, n.eventHelp);
  events.hidden = true;
  for (const EventMember& e : table.Events())
    events.methods.push_back(CFuncDesc{CFuncDesc::Method, e.id, e.name, VarKind::Void, e.params, ""});

  CTypeDesc coclass = Type(CTypeDesc::CoClass, n.clsid, n.className, n.classHelp);
  coclass.control = true;
  // Each entry is name, isDefault, isSource: the first is the interface clients call by default,
  // the second the one the control fires events on. The names must equal those of disp and events.
  coclass.impls = {{n.dispName, true, false}, {n.eventName, true, true}};

  lib.types = {std::move(disp), std::move(events), std::move(coclass)};
  return lib;
}

namespace {

// Quotes and backslashes are escaped, so C:\a is written as "C:\\a".
std::string OdlString(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

// Cuts the braces GuidToString puts around the text, as uuid() takes it bare.
std::string OdlUuid(const GUID& g) {
  std::string s = GuidToString(g);
  return s.substr(1, s.size() - 2);
}

// The symbolic names are for the Midl form, whose text includes the headers that define them.
std::string OdlId(DISPID id, bool numeric) {
  if (numeric) return std::to_string(id);
  switch (id) {
    case DISPID_BACKCOLOR: return "DISPID_BACKCOLOR";
    case DISPID_FONT: return "DISPID_FONT";
    default: return std::to_string(id);
  }
}

// The accessor word, when given, follows the id: a bindable property 5 without help gives [id(5),
// propget, bindable].
std::string Attributes(const CFuncDesc& f, bool idl, const char* accessor = nullptr) {
  std::string a = "[id(" + OdlId(f.id, idl) + ")";
  if (accessor) a += std::string(", ") + accessor;
  if (!f.help.empty()) a += ", helpstring(" + OdlString(f.help) + ")";
  if (f.bindable) a += ", bindable";
  if (f.requestEdit) a += ", requestedit";
  return a + "]";
}

std::string Method(const CFuncDesc& f, bool idl) {
  std::string s = Attributes(f, idl) + " " + VarKindName(f.type) + " " + f.name + "(";
  for (size_t i = 0; i < f.params.size(); ++i) {
    if (i) s += ", ";
    s += std::string(VarKindName(f.params[i].type)) + " " + f.params[i].name;
  }
  return s + ");";
}

}  // namespace

std::string PrintOdl(const CTypeLib& lib, OdlDialect dialect) {
  const bool idl = dialect == OdlDialect::Widl;
  char version[32], lcid[16];
  std::snprintf(version, sizeof version, "%u.%u", unsigned(lib.major), unsigned(lib.minor));
  // Padded to four digits: 1033 gives 0x0409.
  std::snprintf(lcid, sizeof lcid, "0x%04X", unsigned(lib.lcid));
  std::string o;
  o += "// " + lib.name + " " + version + ": the type library of the Trelvox control, as the module\n";
  o += idl ? "// builds it from the control's member table (trelvox typelib --idl; a test keeps the two\n"
             "// equal).\n\n"
           : "// builds it from the control's member table.\n\n";
  // (ocidl.idl's OLE_COLOR is a plain DWORD, which widl writes as an unsigned long; made public,
  // the colours refer to stdole's OLE_COLOR, as containers look for it.)
  o += idl ? "import \"ocidl.idl\";\n\ntypedef [public] DWORD OLE_COLOR;\n\n"
           : "#include <olectl.h>\n#include <idispids.h>\n\n";
  o += "[ uuid(" + OdlUuid(lib.libid) + "), version(" + version + "), lcid(" + lcid + "),\n";
  if (!lib.helpFile.empty()) o += "  helpfile(" + OdlString(lib.helpFile) + "),\n";
  o += "  helpstring(" + OdlString(lib.help) + ")";
  o += lib.control ? ",\n  control ]\n" : " ]\n";
  o += "library " + lib.name + "\n{\n";
  // (stdole2 holds everything of stdole32; widl warns of the twice-defined types.)
  o += idl ? "\timportlib(\"stdole2.tlb\");\n"
           : "\timportlib(\"stdole32.tlb\");\n\timportlib(\"stdole2.tlb\");\n";
  for (const CTypeDesc& t : lib.types) {
    o += "\n\t//  " + (t.help.empty() ? t.name : t.help) + "\n\n";
    o += "\t[ uuid(" + OdlUuid(t.guid) + ")";
    if (!t.help.empty()) o += ",\n\t  helpstring(" + OdlString(t.help) + ")";
    if (t.hidden) o += ", hidden";
    if (t.control) o += ", control";
    o += " ]\n";
    if (t.kind == CTypeDesc::DispInterface) {
      o += "\tdispinterface " + t.name + "\n\t{\n";
      o += "\t\tproperties:\n";
      // widl takes bindable and requestedit only on accessor methods, so such a property
      // becomes a get and a put of the methods there.
      auto asAccessors = [idl](const CFuncDesc& p) { return idl && (p.bindable || p.requestEdit); };
      for (const CFuncDesc& p : t.properties)
        if (!asAccessors(p))
          o += "\t\t\t" + Attributes(p, idl) + " " + VarKindName(p.type) + " " + p.name + ";\n";
      o += "\n\t\tmethods:\n";
      // Second pass over the properties, for those skipped above. The get and the put share one
      // id, and propget or propput tells them apart.
      for (const CFuncDesc& p : t.properties) {
        if (!asAccessors(p)) continue;
        o += "\t\t\t" + Attributes(p, idl, "propget") + " " + VarKindName(p.type) + " " + p.name + "();\n";
        o += "\t\t\t" + Attributes(p, idl, "propput") + " void " + p.name + "(" + VarKindName(p.type) +
             " newValue);\n";
      }
      for (const CFuncDesc& m : t.methods) o += "\t\t\t" + Method(m, idl) + "\n";
      o += "\t};\n";
    } else {
      o += "\tcoclass " + t.name + "\n\t{\n";
      for (const auto& i : t.impls) {
        // Both flags give "[default, source] ", neither gives no brackets.
        std::string a = i.isDefault ? "default" : "";
        if (i.isSource) a += a.empty() ? "source" : ", source";
        o += "\t\t" + (a.empty() ? "" : "[" + a + "] ") + "dispinterface " + i.name + ";\n";
      }
      o += "\t};\n";
    }
  }
  o += "};\n";
  return o;
}

}  // namespace trelvox
