/*
 * Keeps a module's current module object and the list of its class objects, both in function-local
 * statics. Class objects join the list in their constructors and leave it in their destructors,
 * and lookups by CLSID and registry updates walk it. A client looks up a class object and calls
 * CreateInstance, which has the derived class make the object and then asks that object for the
 * wanted interface. Server locks have a counter of their own beside the module's object count.
 */
#include "framework/objfactory.h"

#include <algorithm>
#include <new>

namespace trelvox {

namespace {
COleControlModule*& ModuleObject() {
  static COleControlModule* module = nullptr;
  return module;
}
}  // namespace

COleControlModule::COleControlModule(const char* name) : m_pszName(name) { ModuleObject() = this; }

COleControlModule::~COleControlModule() {
  // Cleared only if this object is still the current one; a module object constructed later has
  // replaced it and must stay.
  if (ModuleObject() == this) ModuleObject() = nullptr;
}

COleControlModule* AfxGetModule() { return ModuleObject(); }

// The vector is built on first use, so a static class object in any source file finds it ready
// whatever the initialisation order. It is complete before the first factory's constructor ends,
// so it is also destroyed after that factory, whose destructor still erases from it.
std::vector<COleObjectFactory*>& COleObjectFactory::List() {
  static std::vector<COleObjectFactory*> list;
  return list;
}

const std::vector<COleObjectFactory*>& COleObjectFactory::Factories() { return List(); }

COleObjectFactory::COleObjectFactory(const CLSID& clsid, const char* progId)
    : m_clsid(clsid), m_pszProgId(progId) {
  List().push_back(this);
}

COleObjectFactory::~COleObjectFactory() { std::erase(List(), this); }

HRESULT COleObjectFactory::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<ICtlClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT COleObjectFactory::CreateInstance(ICtlUnknown* outer, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ICtlUnknown* created = nullptr;
  // OnCreateObject runs the class's own constructor code. Its exceptions are turned into result
  // codes here, because the caller may be in another module and expects an HRESULT.
  try {
    created = OnCreateObject();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  if (!created) return E_OUTOFMEMORY;
  // The new object starts with one reference and a successful query makes it two, so the Release
  // below leaves one. If the interface is refused, that Release takes the count from one to zero
  // and the object frees itself.
  HRESULT hr = created->QueryInterface(iid, object);
  created->Release();  // the caller's reference, if any, is the one left
  return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
  // Server locks are counted apart too, so that an unlock without its lock cannot take away
  // the count of a live object (and let the module be unloaded under it).
  static std::atomic<long> locks{0};
  if (lock) {
    ++locks;
    AfxOleLockApp();
  } else {
    long n = locks.load();
    // A failed exchange reloads n, so the test against zero is made again on the fresh value. With
    // one lock and two unlocks racing, one takes 1 to 0 and the other reads 0 and stops.
    while (n > 0 && !locks.compare_exchange_weak(n, n - 1)) {
    }
    // An unlock with no lock left still reports success but leaves the module's count alone.
    if (n <= 0) return S_OK;
    AfxOleUnlockApp();
  }
  return S_OK;
}

// Writing and removing both use RegistryEntries for the given path, so unregistering needs the
// same modulePath as registering to name the same entries.
void COleObjectFactory::UpdateRegistry(bool bRegister, CRegistry& reg, const std::string& modulePath) const {
  if (bRegister)
    WriteEntries(reg, RegistryEntries(modulePath));
  else
    RemoveEntries(reg, RegistryEntries(modulePath));
}

// If two class objects share a CLSID, the one constructed first is found.
COleObjectFactory* COleObjectFactory::Find(const CLSID& clsid) {
  for (COleObjectFactory* f : List())
    if (f->m_clsid == clsid) return f;
  return nullptr;
}

HRESULT COleObjectFactory::GetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (COleObjectFactory* f : List())
    if (f->m_clsid == clsid) return f->QueryInterface(iid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT COleObjectFactory::GetExportedClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (COleObjectFactory* f : List())
    if (f->m_clsid == clsid) return ExportClassObject(*f, iid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

void COleObjectFactory::UpdateRegistryAll(bool bRegister, CRegistry& reg, const std::string& modulePath) {
  for (COleObjectFactory* f : List()) f->UpdateRegistry(bRegister, reg, modulePath);
}

}  // namespace trelvox
