// trelvox wxs x64|x86: prints the registration of TRELVOX.OCX as the registry rows of a Windows
// Installer package (WiX source, included into packaging/trelvox-*.wxs): the rows the module's
// DllRegisterServer writes for its type library and its classes, for the module installed as
// [INSTALLDIR64]TRELVOX.OCX (x64) or [INSTALLDIR32]TRELVOX.OCX (x86). WiX for Linux (wixl) has
// no COM elements, so the package carries the rows themselves; they are kept as
// packaging/registry-x64.wxi and registry-x86.wxi, which a test compares with this output.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/trelvox/commands.h"
#include "framework/registration.h"
#include "module/module.h"
#include "module/typelib.h"

namespace trelvox {

namespace {

// Where the rows are made, the module's path: replaced by the installer's folder property.
constexpr const char* kPlaceholderDir = "/@INSTALLDIR@";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Text for an attribute of the WiX source, whose values the installer also reads as formatted
// text: [ and ] would name a property there, so none may come from the rows themselves.
std::string Attribute(const std::string& text, const std::string& dirProperty) {
  if (text.find_first_of("[]") != std::string::npos)
    throw std::runtime_error("a registry row holds [ or ], which the installer would read as a property: " +
                             text);
  std::string out;
  for (char c : Replace(Replace(text, std::string(kPlaceholderDir) + "/", "[" + dirProperty + "]"),
                        kPlaceholderDir, "[" + dirProperty + "]")) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

int CmdWxs(const Args& args) {
  if (args.size() != 1 || (args[0] != "x64" && args[0] != "x86"))
    throw CUsageError("give the architecture: x64 or x86");
  const bool x64 = args[0] == "x64";
  const std::string dir = x64 ? "INSTALLDIR64" : "INSTALLDIR32";
  const std::string module = std::string(kPlaceholderDir) + "/TRELVOX.OCX";
  // DllRegisterServer's order: the type library, then the classes.
  std::vector<CRegEntry> rows = TypeLibEntries(TrelvoxTypeLib(), module, x64 ? "win64" : "win32");
  for (const COleObjectFactory* factory : {&TrelvoxCtrlFactory(), &TrelvoxPropPageFactory()}) {
    auto e = factory->RegistryEntries(module);
    rows.insert(rows.end(), e.begin(), e.end());
  }
  std::printf(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!-- The registration of the %s module, [%s]TRELVOX.OCX, as registry rows: what its\n"
      "     DllRegisterServer writes for the type library and the classes. Written by\n"
      "     `trelvox wxs %s > packaging/registry-%s.wxi`; a test compares the two. -->\n"
      "<Include>\n",
      x64 ? "64-bit" : "32-bit", dir.c_str(), args[0].c_str(), args[0].c_str());
  for (const CRegEntry& row : rows) {
    // A key without a value: created at installation, removed with the package ("*").
    std::printf("  <RegistryValue Root=\"HKCR\" Key=\"%s\" Name=\"%s\" Value=\"%s\" Type=\"string\"/>\n",
                Attribute(row.key, dir).c_str(), row.hasValue ? Attribute(row.name, dir).c_str() : "*",
                row.hasValue ? Attribute(row.value, dir).c_str() : "");
  }
  std::printf("</Include>\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace trelvox
