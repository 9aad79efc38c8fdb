// libtrelvox.so as a host meets it: loaded by path, registered into a registry file, its
// control created by ProgID and driven through dispatch, then unregistered. Also trelvox
// regsvr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sstream>

#include "control/ids.h"
#include "framework/loader.h"
#include "framework/olecontrol.h"
#include "framework/registration.h"
#include "hosts/headless/host_script.h"
#include "module/proppage.h"
#include "platform/registry.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace trelvox {

namespace {

// The ASCII command lines of DllInstall, for messages.
std::string Ascii(const wchar_t* text) {
  return text ? std::string(text, text + std::wcslen(text)) : "(null)";
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? buf : path;
}

class LoadedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set(kRegistryVariable, m_registry);
    std::string error;
    m_module = CInprocServer::Load(TRELVOX_MODULE_FILE, &error);
    ASSERT_TRUE(m_module) << error;
  }
  HRESULT Call(COleControl* c, const std::string& name, WORD flags, std::vector<CVariant> args,
               CVariant* result) {
    std::vector<DISPID> ids;
    HRESULT hr = c->GetIDsOfNames({name}, &ids);
    if (FAILED(hr)) return hr;
    CExcepInfo ex;
    return c->Invoke(ids[0], flags, args, result, &ex, nullptr);
  }

  CTempDir m_dir;
  std::string m_registry = m_dir.File("registry");
  CScopedEnv m_env;
  std::unique_ptr<CInprocServer> m_module;
};

}  // namespace

TEST_F(LoadedModuleTest, RegisterCreateByProgIdCallReleaseUnregister) {
  CRegistry neighbours;
  neighbours.SetValue("Other.Thing.1\\CLSID", "", "{11111111-2222-3333-4444-555555555555}");
  neighbours.Save(m_registry);
  const std::string before = ReadFileBytes(m_registry);

  ASSERT_EQ(m_module->RegisterServer(), S_OK);
  const std::string path = RealPath(TRELVOX_MODULE_FILE);
  CRegistry reg = CRegistry::Load(m_registry);
  std::string v;
  ASSERT_TRUE(reg.GetValue("TRELVOX.TrelvoxCtrl.1\\CLSID", "", &v));
  EXPECT_EQ(v, GuidToString(CLSID_TrelvoxCtrl));
  ASSERT_TRUE(reg.GetValue("CLSID\\" + v + "\\InprocServer32", "", &v));
  EXPECT_EQ(v, path);
  ASSERT_TRUE(QueryPathOfRegTypeLib(reg, LIBID_QORTRELVOXLib, 1, 0, LCID_US_ENGLISH, &v));
  EXPECT_EQ(v, path);

  {
    CClassLoader loader(m_registry);
    const long ownCount = AfxOleLockCount();
    std::string error;
    COleControl* c = loader.CreateControl("TRELVOX.TrelvoxCtrl.1", &error);
    ASSERT_TRUE(c) << error;
    CInprocServer* server = loader.ServerFor(CLSID_TrelvoxCtrl, &error);
    ASSERT_TRUE(server) << error;
    EXPECT_EQ(server->Path(), path);
    // The loaded copy counts its own object; this program's count does not see it.
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE);
    EXPECT_EQ(AfxOleLockCount(), ownCount);

    c->InitNew();
    CVariant r;
    ASSERT_EQ(Call(c, "GetCurrentZoomScale", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.lVal, 0);
    ASSERT_EQ(Call(c, "ScaleHeight", DISPATCH_PROPERTYPUT, {CVariant::Long(50)}, nullptr), S_OK);
    ASSERT_EQ(Call(c, "ScaleHeight", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.lVal, 50);
    EXPECT_EQ(Call(c, "NoSuchMember", DISPATCH_METHOD, {}, &r), DISP_E_UNKNOWNNAME);

    c->Release();
    EXPECT_EQ(server->CanUnloadNow(), S_OK);

    // A server lock keeps the module as an object does; an unlock without a lock is ignored.
    ICtlClassFactory* factory = nullptr;
    ASSERT_EQ(
        server->GetClassObject(CLSID_TrelvoxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(server->CanUnloadNow(), S_OK);
    void* page = nullptr;
    ASSERT_EQ(
        server->GetClassObject(CLSID_TrelvoxPropPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, &page), S_OK);
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE);
    static_cast<ICtlPropertyPage*>(page)->Release();
    EXPECT_EQ(server->CanUnloadNow(), S_OK);
  }

  ASSERT_EQ(m_module->UnregisterServer(), S_OK);
  EXPECT_EQ(ReadFileBytes(m_registry), before);
}

TEST_F(LoadedModuleTest, DllInstallRegistersForEitherScopeAndRefusesAnyOther) {
  using InstallFn = HRESULT (*)(BOOL, const wchar_t*);
  auto install = reinterpret_cast<InstallFn>(m_module->Export("DllInstall"));
  ASSERT_NE(install, nullptr);
  CRegistry neighbours;
  neighbours.SetValue("Other.Thing.1\\CLSID", "", "{11111111-2222-3333-4444-555555555555}");
  neighbours.Save(m_registry);
  const std::string before = ReadFileBytes(m_registry);
  ASSERT_EQ(m_module->RegisterServer(), S_OK);
  const std::string registered = ReadFileBytes(m_registry);
  ASSERT_EQ(m_module->UnregisterServer(), S_OK);

  // The registry file is this system's only class registry: both scopes write what
  // DllRegisterServer writes, and removal leaves the file as it was.
  for (const wchar_t* line : {static_cast<const wchar_t*>(nullptr), L"", L"user", L"USER", L"User"}) {
    const std::string name = Ascii(line);
    ASSERT_EQ(install(TRUE, line), S_OK) << name;
    EXPECT_EQ(ReadFileBytes(m_registry), registered) << name;
    ASSERT_EQ(install(FALSE, line), S_OK) << name;
    EXPECT_EQ(ReadFileBytes(m_registry), before) << name;
  }
  for (const wchar_t* line : {L"machine2", L"usr", L"user ", L" user", L"users", L"u"}) {
    EXPECT_EQ(install(TRUE, line), E_INVALIDARG) << Ascii(line);
    EXPECT_EQ(install(FALSE, line), E_INVALIDARG) << Ascii(line);
    EXPECT_EQ(ReadFileBytes(m_registry), before) << Ascii(line);
  }
}

TEST_F(LoadedModuleTest, ScriptHostCreatesByProgId) {
  ASSERT_EQ(m_module->RegisterServer(), S_OK);
  CClassLoader loader(m_registry);
  CHostOptions options;
  options.createByProgId = [&](const std::string& progid, std::string* error) {
    return loader.CreateControl(progid, error);
  };
  std::istringstream in(
      "create TRELVOX.TrelvoxCtrl.1 320 120\nget ScaleHeight\ncall GetScrollRanges\npaint\n"
      "pixel 0 119\ncreate trelvox.trelvoxctrl.1\ncreate TRELVOX.NoSuch.1\n");
  std::ostringstream out;
  EXPECT_EQ(RunHostScript(in, out, options), 1);  // the last line fails
  EXPECT_NE(out.str().find("ScaleHeight=30\nlpLow=0\nlpHigh=0\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("error: unknown ProgID TRELVOX.NoSuch.1"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("error:"), out.str().rfind("error:")) << out.str();  // only that one
  EXPECT_EQ(loader.ServerFor(CLSID_TrelvoxCtrl, nullptr)->CanUnloadNow(), S_OK);
}

TEST_F(LoadedModuleTest, DamagedRegistryIsLeftAsItWas) {
  const std::string damaged = "TRELVOX-REGISTRY 1\n[CLSID\nEND\n";
  WriteFileBytes(m_registry, damaged);
  EXPECT_EQ(m_module->RegisterServer(), SELFREG_E_TYPELIB);
  EXPECT_EQ(m_module->UnregisterServer(), SELFREG_E_TYPELIB);
  EXPECT_EQ(ReadFileBytes(m_registry), damaged);
  EXPECT_EQ(m_dir.List(), std::vector<std::string>{"registry"});
  std::string error;
  EXPECT_EQ(CClassLoader(m_registry).CreateControl("TRELVOX.TrelvoxCtrl.1", &error), nullptr);
  EXPECT_NE(error.find("line 2: a key line must end with ']'"), std::string::npos) << error;
}

TEST_F(LoadedModuleTest, ClassObjectsOfTheModule) {
  void* object = &object;
  EXPECT_EQ(m_module->GetClassObject(GUID{0x1234, 0, 0, {}}, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(m_module->GetClassObject(CLSID_TrelvoxCtrl, IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(m_module->GetClassObject(CLSID_TrelvoxCtrl, IID_IClassFactory, nullptr), E_POINTER);
  ICtlClassFactory* factory = nullptr;
  ASSERT_EQ(
      m_module->GetClassObject(CLSID_TrelvoxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
      S_OK);
  EXPECT_EQ(factory->CreateInstance(factory, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, &object), E_NOINTERFACE);
  EXPECT_EQ(m_module->CanUnloadNow(), S_OK);  // the control that had no such interface is gone
}

TEST_F(LoadedModuleTest, LoaderNamesWhatIsWrong) {
  ASSERT_EQ(m_module->RegisterServer(), S_OK);
  CRegistry reg = CRegistry::Load(m_registry);
  WriteFileBytes(m_dir.File("not-a-module.so"), "text");
  reg.SetValue("Bad.Clsid.1\\CLSID", "", "{nope}");
  reg.SetValue("No.Server.1\\CLSID", "", "{00000000-0000-0000-0000-000000000001}");
  reg.CreateKey("CLSID\\{00000000-0000-0000-0000-000000000001}\\Control");
  reg.SetValue("Relative.1\\CLSID", "", "{00000000-0000-0000-0000-000000000002}");
  reg.CreateKey("CLSID\\{00000000-0000-0000-0000-000000000002}\\Control");
  reg.SetValue("CLSID\\{00000000-0000-0000-0000-000000000002}\\InprocServer32", "", "libtrelvox.so");
  reg.SetValue("Text.1\\CLSID", "", "{00000000-0000-0000-0000-000000000003}");
  reg.CreateKey("CLSID\\{00000000-0000-0000-0000-000000000003}\\Control");
  reg.SetValue("CLSID\\{00000000-0000-0000-0000-000000000003}\\InprocServer32", "",
               m_dir.File("not-a-module.so"));
  reg.Save(m_registry);

  struct Case {
    const char* progid;
    const char* error;
  } cases[] = {
      {"TRELVOX.NoSuch.1", "unknown ProgID TRELVOX.NoSuch.1"},
      {"CLSID\\{x}", "bad ProgID"},
      {"", "bad ProgID"},
      {"Bad.Clsid.1", "bad class identifier: {nope}"},
      {"No.Server.1", "has no in-process server registered"},
      {"Relative.1", "relative server path: libtrelvox.so"},
      {"Text.1", "cannot load"},
      {"TRELVOX.TrelvoxPropPage.1", "TRELVOX.TrelvoxPropPage.1 is not a control"},
  };
  CClassLoader loader(m_registry);
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(loader.CreateControl(c.progid, &error), nullptr) << c.progid;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.progid << ": " << error;
  }
}

TEST_F(LoadedModuleTest, RegsvrCommand) {
  struct Run {
    int status;
    std::string out;
  };
  auto regsvr = [&](const std::string& words) {
    std::string cmd = std::string(TRELVOX_EXE_FILE) + " regsvr " + words + " 2>&1";
    Run r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) r.out += buf;
    int s = p ? pclose(p) : -1;
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
  };
  const std::string file = m_dir.File("cli registry");
  const std::string reg = "--registry '" + file + "' ";
  const std::string mod = std::string("'") + TRELVOX_MODULE_FILE + "'";

  Run r = regsvr(reg + mod);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("DllRegisterServer in " + RealPath(TRELVOX_MODULE_FILE) + " succeeded"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(CRegistry::Load(file).KeyExists("TRELVOX.TrelvoxCtrl.1"));
  r = regsvr("-u " + reg + mod);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(CRegistry::Load(file).IsEmpty());

  WriteFileBytes(file, "damaged");
  r = regsvr(reg + mod);
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("failed with 0x80040200 (SELFREG_E_TYPELIB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("is damaged: line 1: not a registry file"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(file), "damaged");

  r = regsvr("--registry '" + m_dir.File("no/such/dir/registry") + "' " + mod);
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("cannot write in " + m_dir.File("no/such/dir")), std::string::npos) << r.out;
  r = regsvr(reg + "'" + m_dir.File("missing.so") + "'");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("cannot load"), std::string::npos) << r.out;
  EXPECT_EQ(regsvr("").status, 2);
  EXPECT_EQ(regsvr("--registry").status, 2);
  EXPECT_EQ(regsvr("-x " + mod).status, 2);
}

// The Windows Installer packages carry the module's registration as registry rows
// (packaging/registry-*.wxi): they are what the registration code makes for the installed
// module, row for row, so that the package and regsvr32 register the same.
TEST(Packaging, RegistryRowsAreTheRegistrations) {
  for (const char* arch : {"x64", "x86"}) {
    std::string out;
    FILE* p = popen((std::string(TRELVOX_EXE_FILE) + " wxs " + arch).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    ASSERT_EQ(pclose(p), 0) << "trelvox wxs " << arch;
    const std::string file = std::string("packaging/registry-") + arch + ".wxi";
    EXPECT_EQ(ReadFileBytes(std::string(TRELVOX_SOURCE_DIR) + "/" + file), out)
        << file << " differs from the registration: write it anew with `trelvox wxs " << arch << " > " << file
        << "`";
    const std::string dir = std::string(arch) == "x64" ? "[INSTALLDIR64]" : "[INSTALLDIR32]";
    EXPECT_NE(
        out.find("Key=\"CLSID\\{7C94D76A-E65F-41F7-A641-15B82F1C8838}\\InprocServer32\" Name=\"\" Value=\"" +
                 dir + "TRELVOX.OCX\""),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("\\409\\") + (std::string(arch) == "x64" ? "win64" : "win32") + "\""),
              std::string::npos)
        << out;
  }
}

}  // namespace trelvox
