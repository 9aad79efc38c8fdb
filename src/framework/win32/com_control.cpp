// The module's class objects and objects as the system's COM clients see them: a real
// IClassFactory over each COleObjectFactory, and the control's COM object over each control it
// creates: IUnknown, IDispatch through the member table, and the facets' interfaces.
#include "framework/win32/com_object.h"
#include "framework/win32/com_ref.h"

#include <olectl.h>

#include <new>

#include "framework/objfactory.h"

namespace trelvox {
namespace com {

// Looks the module up by this function's own address, which finds the DLL the code is in and not
// the host program. The reference count is left unchanged, so the caller must not free the handle.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// REGKIND_NONE loads the library from the module's own resource without registering it.
HRESULT LoadModuleTypeLib(ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(ThisModule(), path, MAX_PATH * 4);
  // A path that does not fit is cut and reported as the full buffer size, so n at the limit is a
  // failure too.
  if (n == 0 || n >= MAX_PATH * 4) return E_FAIL;
  return LoadTypeLibEx(path, REGKIND_NONE, lib);
}

HRESULT LoadTypeInfo(const GUID& guid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  CComRef<ITypeLib> lib;
  HRESULT hr = LoadModuleTypeLib(lib.Out());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(guid, info);
}

// Takes over the caller's reference to control, which the destructor releases. A maker that
// returns null adds no facet. m_font is a plain pointer to the font facet m_facets owns.
CComControl::CComControl(COleControl* control) : m_control(control) {
  for (auto make : {MakeEventFacet, MakeOleFacet, MakePersistFacet})
    if (auto facet = make(*this)) m_facets.push_back(std::move(facet));
  auto font = MakeFontFacet(*this);
  m_font = font.get();
  m_facets.push_back(std::move(font));
}

// The facets go first because they still use the control as they end: the event facet calls its
// Unadvise.
CComControl::~CComControl() {
  m_facets.clear();
  m_control->Release();
}

// The flag is set before InitNew, so a call that comes back here during it does not start it
// again.
void CComControl::EnsureInitialised() {
  if (m_initialised) return;
  m_initialised = true;
  m_control->InitNew();
}

bool CComControl::Answers(const IID& iid) const {
  return IsEqualIID(iid, IID_IDispatch) || iid == m_control->GetDispatchIID();
}

// IUnknown gives the same pointer whenever it is asked for, as COM identity requires. Other
// interfaces come from the first facet that knows them, but the reference is counted on this
// object.
HRESULT STDMETHODCALLTYPE CComControl::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || Answers(iid)) {
    *object = static_cast<IDispatch*>(this);
  } else {
    *object = nullptr;
    for (auto& facet : m_facets)
      if ((*object = facet->Find(iid))) break;
    if (!*object) return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The last release runs in two rounds. At 0 the count is put back to 1 and the facets close; a
// sink that adds and drops a reference meanwhile moves it 1, 2, 1 and deletes nothing. The inner
// Release then reaches 0 with m_closing set and deletes the object. If someone kept a reference,
// deletion waits for its release, without a second Close.
ULONG STDMETHODCALLTYPE CComControl::Release() {
  ULONG left = --m_refs;
  if (left) return left;
  if (!m_closing) {
    // The facets let go of what they hold first; what they release may call back here.
    m_closing = true;
    ++m_refs;
    for (auto& facet : m_facets) facet->Close();
    return Release();
  }
  delete this;
  return 0;
}

HRESULT STDMETHODCALLTYPE CComControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CComControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return LoadTypeInfo(m_control->GetDispatchIID(), info);
}

HRESULT STDMETHODCALLTYPE CComControl::GetIDsOfNames(const IID&, LPOLESTR* names, UINT count, LCID,
                                                     DISPID* ids) {
  if ((!names || !ids) && count) return E_POINTER;
  try {
    std::vector<std::string> n;
    for (UINT i = 0; i < count; ++i) {
      if (!names[i]) return E_POINTER;
      n.push_back(win32::Narrow(names[i], std::wcslen(names[i])));
    }
    std::vector<DISPID> found;
    HRESULT hr = m_control->GetIDsOfNames(n, &found);
    // Each slot is filled even when the lookup fails, with DISPID_UNKNOWN where found has no
    // entry. The catches below keep C++ exceptions from crossing the COM boundary.
    for (UINT i = 0; i < count; ++i) ids[i] = i < found.size() ? found[i] : DISPID_UNKNOWN;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT STDMETHODCALLTYPE CComControl::Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* params,
                                              VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  // A sink told during the call (an event, a property change) may let go of the caller's
  // reference: the object stays until the call ends.
  const CComRef<CComControl> hold(this);
  return Guarded([&] { return Call(id, flags, params, result, excep, argErr); });
}

// Carries one call through: check the arguments, map them to parameters, convert them, ask the
// container where a put needs it, invoke the control, then write back by-reference values, tell
// the property sinks and convert the result. A failure before the invoke leaves the control's
// member uncalled.
HRESULT CComControl::Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                          UINT* argErr) {
  static DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (result) VariantInit(result);
  // A client may call a member before anything has initialised the control, so that is done before
  // the table is used.
  EnsureInitialised();
  const DispMember* m = m_control->GetDispatchTable().Find(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
      params->cNamedArgs > params->cArgs)
    return E_INVALIDARG;
  // The parameters' types: a put's one value has the property's type.
  std::vector<VarKind> types;
  if (m->kind == DispMember::Property) {
    if (put) types.push_back(m->type);
  } else {
    for (const DispParam& p : m->params) types.push_back(p.type);
  }
  // Where each parameter's value is in rgvarg: the named arguments first (a put's value is named
  // DISPID_PROPERTYPUT; a method's are named by their parameters' positions, as GetIDsOfNames
  // gives them), then the others, last first.
  const UINT n = params->cArgs, named = params->cNamedArgs;
  // A put must name its value: no named argument is an error, and so is a second one, reported
  // with argErr 1.
  if (put) {
    if (named == 0) return DISP_E_PARAMNOTOPTIONAL;
    for (UINT j = 0; j < named; ++j)
      if (j > 0 || params->rgdispidNamedArgs[j] != DISPID_PROPERTYPUT) {
        if (argErr) *argErr = j;
        return DISP_E_PARAMNOTFOUND;
      }
  }
  if (n != types.size()) return DISP_E_BADPARAMCOUNT;
  std::vector<UINT> at(n, n);
  if (put) {
    if (n) at[0] = 0;
  } else {
    // With n = 3 and one named argument, at[0] = 2 and at[1] = 1, and the named one, in rgvarg[0],
    // must be position 2.
    for (UINT i = 0; i < n - named; ++i) at[i] = n - 1 - i;
    for (UINT j = 0; j < named; ++j) {
      const DISPID position = params->rgdispidNamedArgs[j];
      // Positions below n - named are taken by unnamed arguments, and a slot that no longer holds
      // n was named twice.
      if (position < DISPID(n - named) || position >= DISPID(n) || at[UINT(position)] != n) {
        if (argErr) *argErr = j;
        return DISP_E_PARAMNOTFOUND;
      }
      at[UINT(position)] = j;
    }
  }
  std::vector<CArgument> args(n);
  for (UINT i = 0; i < n; ++i) {
    const HRESULT converted = Convert(params->rgvarg[at[i]], types[i], &args[i]);
    if (FAILED(converted)) {
      // argErr counts in rgvarg, not in parameters, hence at[i].
      if (argErr) *argErr = at[i];
      return converted;
    }
  }
  std::vector<CVariant> values;
  for (CArgument& a : args) values.push_back(a.value);
  CVariant out;
  CExcepInfo error;
  UINT index = 0;
  HRESULT hr;
  // The container is asked only once the value has converted. Its refusal takes the exception path
  // below, and the property stays as it was.
  if (put && m->requestEdit && !RequestPropertyEdit(*this, id)) {
    error.scode = CTL_E_SETNOTPERMITTED;
    error.source = "Trelvox";
    error.description = std::string("the container does not let ") + m->name + " change now";
    hr = DISP_E_EXCEPTION;
  } else {
    // A put by reference is passed on as a plain put.
    WORD f = put ? DISPATCH_PROPERTYPUT : flags;
    hr = m_control->Invoke(id, f, values, &out, &error, &index);
  }
  if (hr == DISP_E_EXCEPTION) {
    if (excep) {
      // Clearing first leaves the fields not set here null or zero. The two strings become the
      // caller's to free.
      std::memset(excep, 0, sizeof *excep);
      excep->scode = error.scode;
      excep->bstrSource = ToBstr(error.source);
      excep->bstrDescription = ToBstr(error.description);
    }
    return hr;
  }
  // The control reports a parameter position; at turns it back into an rgvarg index.
  if (hr == DISP_E_TYPEMISMATCH && argErr && index < n) *argErr = at[index];
  if (FAILED(hr)) return hr;
  // By-reference arguments are written only after success, so a failed call leaves the caller's
  // variables alone.
  for (CArgument& a : args)
    if (a.writeBack) {
      VariantClear(a.writeBack);
      a.writeBack->vt = VT_I4;
      a.writeBack->lVal = a.held;
    }
  if (put && m->bindable) NotifyPropertyChanged(*this, id);
  // A font leaves as an object from the font facet, since VT_FONTDESC is the module's own kind of
  // value.
  if (result && out.vt == VT_FONTDESC) return m_font->GetFontObject(out.fontVal, result);
  if (result && !ToVariant(out, result)) return E_NOTIMPL;
  return S_OK;
}

namespace {

// A class object of the module as the system's IClassFactory. Its own references keep nothing
// alive (the class object is static); LockServer and the objects it made do.
class CComClassFactory final : public CComObject<IClassFactory> {
 public:
  explicit CComClassFactory(COleObjectFactory& factory) : m_factory(factory) {}

  bool Answers(const IID& iid) const override { return IsEqualIID(iid, IID_IClassFactory); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    void* made = nullptr;
    // The module's factory is asked for a control first; E_NOINTERFACE from it leads to a second
    // try as a property page, whose reference goes on to ExportPropertyPage.
    HRESULT hr = m_factory.CreateInstance(nullptr, IID_IDispatch, &made);
    if (hr == E_NOINTERFACE && SUCCEEDED(m_factory.CreateInstance(nullptr, IID_IPropertyPage, &made)))
      return ExportPropertyPage(static_cast<ICtlPropertyPage*>(made), iid, object);
    if (FAILED(hr)) return hr == E_NOINTERFACE ? CLASS_E_CLASSNOTAVAILABLE : hr;
    auto* control = dynamic_cast<COleControl*>(static_cast<ICtlDispatch*>(made));
    if (!control) {
      static_cast<ICtlDispatch*>(made)->Release();
      return CLASS_E_CLASSNOTAVAILABLE;
    }
    CComRef<CComControl> com;
    try {
      com = CComRef<CComControl>::Adopt(new CComControl(control));
    } catch (...) {
      // If the constructor throws, ~CComControl does not run, so the control's reference is
      // dropped here.
      control->Release();
      return E_OUTOFMEMORY;
    }
    // com gives up its own reference on return: the client's keeps the object, or, when iid is not
    // supported, object and control go away.
    return com->QueryInterface(iid, object);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    return m_factory.LockServer(lock ? TRUE : FALSE);
  }

 private:
  COleObjectFactory& m_factory;
};

}  // namespace
}  // namespace com

// Makes a new wrapper on each call; it lives on only through the reference QueryInterface hands
// out.
HRESULT ExportClassObject(COleObjectFactory& factory, const IID& iid, void** object) {
  auto f = com::CComRef<com::CComClassFactory>::Adopt(new (std::nothrow) com::CComClassFactory(factory));
  if (!f) return E_OUTOFMEMORY;
  return f->QueryInterface(iid, object);
}

}  // namespace trelvox
