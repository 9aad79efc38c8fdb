// Registration of the module's classes and type library into a registry file: what is
// written, what unregistration takes away, and damaged files; and into a system registry of two
// architectures' views, where unregistering one module leaves the other's registration whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "control/ids.h"
#include "framework/registration.h"
#include "module/module.h"
#include "module/typelib.h"
#include "support/support.h"

namespace trelvox {

namespace {

const std::string kModule = "/opt/trelvox/lib/libtrelvox.so";

std::string Ctrl(const std::string& sub = "") {
  return "CLSID\\" + GuidToString(CLSID_TrelvoxCtrl) + (sub.empty() ? "" : "\\" + sub);
}
std::string Page(const std::string& sub = "") {
  return "CLSID\\" + GuidToString(CLSID_TrelvoxPropPage) + (sub.empty() ? "" : "\\" + sub);
}
std::string Lib(const std::string& sub) {
  return "TypeLib\\" + GuidToString(LIBID_QORTRELVOXLib) + "\\" + sub;
}

// A registry with other programs' entries, some in keys the module writes into too.
CRegistry Neighbours() {
  CRegistry reg;
  reg.SetValue("CLSID\\{11111111-2222-3333-4444-555555555555}", "", "Another Control");
  reg.SetValue(Ctrl("Implemented Categories\\{0DE86A52-2BAA-11CF-A229-00AA003D7352}"), "", "");
  reg.SetValue(Lib("2.0\\0\\linux"), "", "/opt/newer/libtrelvox.so");
  reg.SetValue("Other.Thing.1\\CLSID", "", "{11111111-2222-3333-4444-555555555555}");
  return reg;
}

class RegistrationTest : public ::testing::Test {
 protected:
  CTempDir m_dir;
  CServerTarget m_target{m_dir.File("registry"), false, kModule};
  CRegistry Read() { return CRegistry::Load(m_target.registryPath); }
  std::string Value(const CRegistry& reg, const std::string& key, const std::string& name = "") {
    std::string v;
    EXPECT_TRUE(reg.GetValue(key, name, &v)) << key << " " << name;
    return v;
  }
};

}  // namespace

TEST_F(RegistrationTest, WritesTheClassesTypeLibraryAndProgIds) {
  ASSERT_EQ(RegisterServer(m_target), S_OK);
  CRegistry reg = Read();
  const std::string libid = GuidToString(LIBID_QORTRELVOXLib);
  struct Expect {
    std::string key, name, value;
  } expected[] = {
      {Ctrl(), "", "Trelvox Control"},
      {Ctrl("InprocServer32"), "", kModule},
      {Ctrl("InprocServer32"), "ThreadingModel", "Apartment"},
      {Ctrl("ProgID"), "", "TRELVOX.TrelvoxCtrl.1"},
      {Ctrl("ToolboxBitmap32"), "", kModule + ", 1"},
      {Ctrl("MiscStatus\\1"), "", "131473"},  // 0x20191
      {Ctrl("TypeLib"), "", libid},
      {Ctrl("Version"), "", "1.0"},
      {"TRELVOX.TrelvoxCtrl.1", "", "Trelvox Control"},
      {"TRELVOX.TrelvoxCtrl.1\\CLSID", "", GuidToString(CLSID_TrelvoxCtrl)},
      {Ctrl("VersionIndependentProgID"), "", "TRELVOX.TrelvoxCtrl"},
      {"TRELVOX.TrelvoxCtrl", "", "Trelvox Control"},
      {"TRELVOX.TrelvoxCtrl\\CLSID", "", GuidToString(CLSID_TrelvoxCtrl)},
      {"TRELVOX.TrelvoxCtrl\\CurVer", "", "TRELVOX.TrelvoxCtrl.1"},
      {Page(), "", "Trelvox Property Page"},
      {Page("InprocServer32"), "", kModule},
      {"TRELVOX.TrelvoxPropPage.1\\CLSID", "", GuidToString(CLSID_TrelvoxPropPage)},
      {Lib("1.0\\409\\linux"), "", kModule},
      {Lib("1.0\\HELPDIR"), "", "/opt/trelvox/lib"},
      {"Interface\\" + GuidToString(IID_DTrelvox), "", "_DTrelvox"},
      {"Interface\\" + GuidToString(IID_DTrelvoxEvents) + "\\TypeLib", "", libid},
  };
  for (const auto& e : expected) EXPECT_EQ(Value(reg, e.key, e.name), e.value) << e.key;
  EXPECT_TRUE(reg.KeyExists(Ctrl("Control")));
  EXPECT_FALSE(reg.KeyExists(Ctrl("Insertable")));
  EXPECT_FALSE(reg.KeyExists(Page("Control")));
  EXPECT_EQ(kTrelvoxMiscStatus, 0x20191u);

  // Registering again changes nothing.
  const std::string once = ReadFileBytes(m_target.registryPath);
  ASSERT_EQ(RegisterServer(m_target), S_OK);
  EXPECT_EQ(ReadFileBytes(m_target.registryPath), once);
}

TEST(VersionIndependentProgId, DropsOnlyATrailingVersionNumber) {
  const std::pair<const char*, const char*> cases[] = {{"TRELVOX.TrelvoxCtrl.1", "TRELVOX.TrelvoxCtrl"},
                                                       {"A.B.12", "A.B"},
                                                       {"A.B", "A.B"},
                                                       {"A.B.", "A.B."},
                                                       {"A.B.1x", "A.B.1x"},
                                                       {".1", ".1"},
                                                       {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(VersionIndependentProgId(in), out) << in;
}

TEST_F(RegistrationTest, UnregistrationLeavesTheRegistryAsItWas) {
  Neighbours().Save(m_target.registryPath);
  const std::string before = ReadFileBytes(m_target.registryPath);
  ASSERT_EQ(RegisterServer(m_target), S_OK);
  EXPECT_NE(ReadFileBytes(m_target.registryPath), before);
  ASSERT_EQ(UnregisterServer(m_target), S_OK);
  EXPECT_EQ(ReadFileBytes(m_target.registryPath), before);
  // What is not registered is already removed.
  ASSERT_EQ(UnregisterServer(m_target), S_OK);
  EXPECT_EQ(ReadFileBytes(m_target.registryPath), before);
}

TEST_F(RegistrationTest, DamagedFileFailsEachStepWithItsCodeAndStaysAsItWas) {
  const std::string damaged = "TRELVOX-REGISTRY 1\n[CLSID]\n@=\"cut sh";
  WriteFileBytes(m_target.registryPath, damaged);
  std::string why;
  EXPECT_EQ(RegisterServer(m_target, &why), SELFREG_E_TYPELIB);  // the first step fails
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  EXPECT_EQ(UnregisterServer(m_target), SELFREG_E_TYPELIB);
  EXPECT_EQ(RegisterServerClasses(m_target, true), SELFREG_E_CLASS);
  EXPECT_EQ(RegisterServerClasses(m_target, false), SELFREG_E_CLASS);
  EXPECT_EQ(ReadFileBytes(m_target.registryPath), damaged);
  EXPECT_EQ(m_dir.List(), std::vector<std::string>{"registry"});
}

TEST_F(RegistrationTest, OneWriterAtATime) {
  std::atomic<bool> done{false};
  std::thread writer;
  {
    CRegistryLock lock(m_target.registryPath);
    // Another holder of the lock is kept out...
    int fd = open(m_dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    // ...and so is a registration, until the lock goes.
    writer = std::thread([&] {
      EXPECT_EQ(RegisterServer(m_target), S_OK);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
  }
  writer.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(Read().KeyExists("TRELVOX.TrelvoxCtrl.1"));
}

TEST_F(RegistrationTest, FailuresThatAreNotDamage) {
  // A registry in a directory that is not there: nothing is created.
  CServerTarget nowhere{m_dir.File("missing/registry"), false, kModule};
  EXPECT_EQ(RegisterServer(nowhere), SELFREG_E_TYPELIB);
  EXPECT_TRUE(m_dir.List().empty());
  // A module path the registry could not load from.
  CServerTarget relative{m_target.registryPath, false, "libtrelvox.so"};
  EXPECT_EQ(RegisterServer(relative), SELFREG_E_TYPELIB);
  EXPECT_EQ(RegisterServerClasses(relative, true), SELFREG_E_CLASS);
  EXPECT_TRUE(m_dir.List().empty());
  // Code linked into this program is no module: its exports refuse to register it.
  EXPECT_EQ(ThisModulePath(), "");
  EXPECT_EQ(DllRegisterServer(), SELFREG_E_TYPELIB);
  EXPECT_EQ(DllUnregisterServer(), SELFREG_E_TYPELIB);
}

TEST(TypeLibRegistration, LocalesAndTheirLookUp) {
  const CTypeLib& lib = TrelvoxTypeLib();
  CRegistry reg;
  ASSERT_TRUE(RegisterTypeLib(reg, lib, kModule, nullptr));
  // Another locale of the same version, registered by someone else.
  const std::string v = "TypeLib\\" + GuidToString(lib.libid) + "\\1.0";
  reg.SetValue(v + "\\407\\linux", "", "/opt/de/libtrelvox.so");

  struct Case {
    LCID lcid;
    std::string path;  // empty: none
  } lookups[] = {{1033, kModule},
                 {0x0809, kModule} /* en-GB: the primary language */,
                 {0x407, "/opt/de/libtrelvox.so"},
                 {0x40C, ""}};
  for (const auto& c : lookups) {
    std::string path;
    EXPECT_EQ(QueryPathOfRegTypeLib(reg, lib.libid, 1, 0, c.lcid, &path), !c.path.empty()) << c.lcid;
    if (!c.path.empty()) {
      EXPECT_EQ(path, c.path) << c.lcid;
    }
  }

  // Locale 0 stands for the library's own; the version stays while another locale is left.
  ASSERT_TRUE(UnRegisterTypeLib(reg, lib, 1, 0, LOCALE_NEUTRAL, nullptr));
  EXPECT_FALSE(reg.KeyExists(v + "\\409"));
  EXPECT_TRUE(reg.KeyExists(v + "\\FLAGS"));
  ASSERT_TRUE(UnRegisterTypeLib(reg, lib, 1, 0, 0x407, nullptr));
  EXPECT_TRUE(reg.IsEmpty()) << reg.Serialize();
}

}  // namespace trelvox

namespace trelvox {

namespace {

// A system registry with two architectures' views over one store, kept as 64-bit Windows keeps
// them: the class keys (CLSID, Interface) of the 32-bit view under Wow6432Node, the rest shared;
// type libraries registered by their entries, as per user.
class CTwoViews final : public CSystemRegistry {
 public:
  CTwoViews(CRegistry& store, bool view32) : m_store(store), m_view32(view32) {}
  void WriteEntries(const std::vector<CRegEntry>& entries) const override {
    trelvox::WriteEntries(m_store, Mapped(entries));
  }
  void RemoveEntries(const std::vector<CRegEntry>& entries) const override {
    trelvox::RemoveEntries(m_store, Mapped(entries));
  }
  bool KeyExists(const std::string& key, bool otherView) const override {
    return m_store.KeyExists(Map(key, otherView ? !m_view32 : m_view32));
  }
  std::vector<std::string> SubKeys(const std::string& key) const override {
    return m_store.SubKeys(Map(key, m_view32));
  }
  std::string TypeLibPlatform() const override { return m_view32 ? "win32" : "win64"; }
  bool RegistersTypeLibs() const override { return false; }
  bool RegisterTypeLib(const std::string&, std::string*) const override { return false; }
  bool UnregisterTypeLib(const GUID&, uint16_t, uint16_t, uint32_t, std::string*) const override {
    return false;
  }

 private:
  static std::string Map(const std::string& key, bool view32) {
    const bool perView = key.rfind("CLSID", 0) == 0 || key.rfind("Interface", 0) == 0;
    return view32 && perView ? "Wow6432Node\\" + key : key;
  }
  std::vector<CRegEntry> Mapped(std::vector<CRegEntry> entries) const {
    for (CRegEntry& e : entries) e.key = Map(e.key, m_view32);
    return entries;
  }
  CRegistry& m_store;
  bool m_view32;
};

}  // namespace

TEST(SideBySideRegistration, EachRemovalLeavesTheOtherViewsModuleWhole) {
  for (bool first32 : {false, true}) {
    CRegistry store = Neighbours();
    const std::string before = store.Serialize();
    CTwoViews view64(store, false), view32(store, true);
    CServerTarget target64{"", false, "C:\\Program Files\\Trelvox\\TRELVOX.OCX", &view64};
    CServerTarget target32{"", false, "C:\\Program Files (x86)\\Trelvox\\TRELVOX.OCX", &view32};
    ASSERT_EQ(RegisterServer(target64), S_OK);
    ASSERT_EQ(RegisterServer(target32), S_OK);
    CServerTarget& gone = first32 ? target32 : target64;
    CServerTarget& left = first32 ? target64 : target32;
    const std::string leftView = first32 ? "" : "Wow6432Node\\";
    const std::string goneView = first32 ? "Wow6432Node\\" : "";
    const std::string leftKind = first32 ? "win64" : "win32";

    ASSERT_EQ(UnregisterServer(gone), S_OK) << first32;
    std::string v;
    EXPECT_FALSE(store.KeyExists(goneView + Ctrl("InprocServer32"))) << first32;
    EXPECT_FALSE(store.KeyExists(goneView + Page())) << first32;
    ASSERT_TRUE(store.GetValue(leftView + Ctrl("InprocServer32"), "", &v)) << first32;
    EXPECT_EQ(v, left.modulePath);
    // The shared keys the other module still needs: its ProgIDs and its type library.
    EXPECT_TRUE(store.GetValue("TRELVOX.TrelvoxCtrl\\CurVer", "", &v)) << first32;
    EXPECT_TRUE(store.GetValue("TRELVOX.TrelvoxCtrl.1\\CLSID", "", &v)) << first32;
    EXPECT_TRUE(store.GetValue("TRELVOX.TrelvoxPropPage.1\\CLSID", "", &v)) << first32;
    EXPECT_EQ(store.SubKeys(Lib("1.0\\409")), std::vector<std::string>{leftKind}) << first32;
    EXPECT_TRUE(store.KeyExists(Lib("1.0\\FLAGS"))) << first32;
    EXPECT_TRUE(store.KeyExists(leftView + "Interface\\" + GuidToString(IID_DTrelvox))) << first32;
    EXPECT_FALSE(store.KeyExists(goneView + "Interface\\" + GuidToString(IID_DTrelvox))) << first32;

    ASSERT_EQ(UnregisterServer(left), S_OK) << first32;
    EXPECT_EQ(store.Serialize(), before) << first32;
  }
}

}  // namespace trelvox
