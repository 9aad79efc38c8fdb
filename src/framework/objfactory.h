// The module framework: the module object and the class objects that hand out its objects and
// register their classes.
#pragma once

#include <string>
#include <vector>

#include "framework/com.h"
#include "platform/registry.h"

namespace trelvox {

struct CTypeLib;

// The module object. Each loaded copy of the module's code has its own, with its own class
// objects, object count and resources; an export works on the copy it belongs to.
class COleControlModule {
 public:
  explicit COleControlModule(const char* name);
  virtual ~COleControlModule();
  COleControlModule(const COleControlModule&) = delete;
  COleControlModule& operator=(const COleControlModule&) = delete;

  // Start-up at module load and shut-down at unload.
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  const char* GetName() const { return m_pszName; }
  // The module's type library, which its registration registers; null when it has none.
  virtual const CTypeLib* GetTypeLib() const { return nullptr; }

 private:
  const char* m_pszName;
};

// The module object of this copy of the code.
COleControlModule* AfxGetModule();

// A class object: one static instance per class of the module, linked into the module's list
// when it is constructed. Its references never free it; only LockServer keeps the module.
class COleObjectFactory : public ICtlClassFactory {
 public:
  COleObjectFactory(const CLSID& clsid, const char* progId);
  ~COleObjectFactory() override;
  COleObjectFactory(const COleObjectFactory&) = delete;
  COleObjectFactory& operator=(const COleObjectFactory&) = delete;

  const CLSID& GetClassID() const { return m_clsid; }
  const char* GetProgID() const { return m_pszProgId; }
  // The OLEMISC status bits the class registers for its content (0 when it is no control).
  virtual DWORD GetMiscStatus() const { return 0; }

  // ICtlUnknown / ICtlClassFactory
  HRESULT QueryInterface(const IID& iid, void** object) override;
  UINT AddRef() override { return 2; }
  UINT Release() override { return 1; }
  HRESULT CreateInstance(ICtlUnknown* outer, const IID& iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  // The property pages a container may show for the class's objects, in order.
  virtual std::vector<CLSID> PropertyPages() const { return {}; }
  // The class object of the class clsid; null when the module has none.
  static COleObjectFactory* Find(const CLSID& clsid);

  // What the class writes into the registry, for a module file at modulePath.
  virtual std::vector<CRegEntry> RegistryEntries(const std::string& modulePath) const = 0;
  // Writes (bRegister) or removes the class's entries.
  void UpdateRegistry(bool bRegister, CRegistry& reg, const std::string& modulePath) const;

  // The module's class objects, in the order they were constructed.
  static const std::vector<COleObjectFactory*>& Factories();
  // The lookup behind DllGetClassObject: CLASS_E_CLASSNOTAVAILABLE for a class the module
  // does not have.
  static HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object);
  // The same lookup for the module's export DllGetClassObject: the class object as the
  // system's clients take it (ExportClassObject).
  static HRESULT GetExportedClassObject(const CLSID& clsid, const IID& iid, void** object);
  static void UpdateRegistryAll(bool bRegister, CRegistry& reg, const std::string& modulePath);

 protected:
  // A new object holding one reference; null when there is no memory for it.
  virtual ICtlUnknown* OnCreateObject() = 0;

 private:
  static std::vector<COleObjectFactory*>& List();
  CLSID m_clsid{};
  const char* m_pszProgId;
};

// A class object as the system's clients take it: on Windows a real COM class factory whose
// objects are real COM objects (IUnknown, IDispatch with VARIANT arguments) over the module's
// own; on Linux the class object itself.
HRESULT ExportClassObject(COleObjectFactory& factory, const IID& iid, void** object);

}  // namespace trelvox
