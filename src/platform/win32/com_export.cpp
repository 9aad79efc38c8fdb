// The module's class objects and objects as the system's COM clients see them: a real
// IClassFactory over each COleObjectFactory, and a real IUnknown/IDispatch over each control it
// creates, with VARIANT arguments converted to and from the member table's types.
#include "platform/win32/win32.h"

#include <oleauto.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dispatch.h"
#include "platform/objfactory.h"
#include "platform/olecontrol.h"

namespace trelvox {

namespace {

::GUID ToSystem(const GUID& g) {
  ::GUID r;
  static_assert(sizeof r == sizeof g);
  std::memcpy(&r, &g, sizeof r);
  return r;
}

GUID FromSystem(const ::GUID& g) {
  GUID r;
  std::memcpy(static_cast<void*>(&r), &g, sizeof r);
  return r;
}

::BSTR ToBstr(const std::string& s) {
  std::wstring w = win32::Widen(s);
  return ::SysAllocStringLen(w.data(), ::UINT(w.size()));
}

// The address of anything in this module, for its file name.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// One argument of a call, as the member table takes it; a by-reference long is written back to
// a caller's VARIANT after the call.
struct CArgument {
  CVariant value;
  int32_t held = 0;
  ::VARIANT* writeBack = nullptr;
};

// A VARIANT to a parameter's type, with the system's coercion; false when it does not convert.
bool Convert(const ::VARIANT& in, VarKind type, CArgument* out) {
  // (VariantChangeType reads its source only.)
  ::VARIANT* v = const_cast<::VARIANT*>(&in);
  if (type == VarKind::LongRef) {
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
        out->value = CVariant::String(c.bstrVal ? win32::Narrow(c.bstrVal, ::SysStringLen(c.bstrVal)) : "");
        ok = true;
      }
      break;
    default:  // the font object and anything else have no VARIANT form here
      break;
  }
  ::VariantClear(&c);
  return ok;
}

// A member's result as a VARIANT; false when it has no VARIANT form here.
bool ToVariant(const CVariant& in, ::VARIANT* out) {
  switch (in.vt) {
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
      out->bstrVal = ToBstr(in.bstrVal);
      return out->bstrVal != nullptr;
    default: return false;
  }
}

// One COM interface of an object that lives while it has references: the reference count, and
// QueryInterface answering for IUnknown and the interfaces Answers() accepts.
template <typename Interface>
class CComObject : public Interface {
 public:
  virtual ~CComObject() = default;
  ::HRESULT STDMETHODCALLTYPE QueryInterface(const ::IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (::IsEqualIID(iid, ::IID_IUnknown) || Answers(iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ::ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ::ULONG STDMETHODCALLTYPE Release() override {
    ::ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual bool Answers(const ::IID& iid) const = 0;

 private:
  std::atomic<::ULONG> m_refs{1};
};

// The control as a COM object: IUnknown and IDispatch (also under the control's own dispatch
// interface), holding one reference to the control.
class CComControl final : public CComObject<::IDispatch> {
 public:
  explicit CComControl(COleControl* control) : m_control(control) {}
  ~CComControl() override {
    if (m_typeInfo) m_typeInfo->Release();
    m_control->Release();
  }

  bool Answers(const ::IID& iid) const override {
    return ::IsEqualIID(iid, ::IID_IDispatch) || FromSystem(iid) == m_control->GetDispatchIID();
  }

  ::HRESULT STDMETHODCALLTYPE GetTypeInfoCount(::UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE GetTypeInfo(::UINT index, ::LCID, ::ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (!m_typeInfo) {
      // The type library is the module's TYPELIB resource 1.
      wchar_t path[MAX_PATH * 4];
      ::DWORD n = ::GetModuleFileNameW(ThisModule(), path, MAX_PATH * 4);
      if (n == 0 || n >= MAX_PATH * 4) return E_FAIL;
      ::ITypeLib* lib = nullptr;
      ::HRESULT hr = ::LoadTypeLibEx(path, REGKIND_NONE, &lib);
      if (FAILED(hr)) return hr;
      hr = lib->GetTypeInfoOfGuid(ToSystem(m_control->GetDispatchIID()), &m_typeInfo);
      lib->Release();
      if (FAILED(hr)) return hr;
    }
    m_typeInfo->AddRef();
    *info = m_typeInfo;
    return S_OK;
  }

  ::HRESULT STDMETHODCALLTYPE GetIDsOfNames(const ::IID&, ::LPOLESTR* names, ::UINT count, ::LCID,
                                            ::DISPID* ids) override {
    if ((!names || !ids) && count) return E_POINTER;
    std::vector<std::string> n;
    for (::UINT i = 0; i < count; ++i) {
      if (!names[i]) return E_POINTER;
      n.push_back(win32::Narrow(names[i], std::wcslen(names[i])));
    }
    std::vector<DISPID> found;
    ::HRESULT hr = m_control->GetIDsOfNames(n, &found);
    for (::UINT i = 0; i < count; ++i) ids[i] = i < found.size() ? found[i] : DISPID_UNKNOWN;
    return hr;
  }

  ::HRESULT STDMETHODCALLTYPE Invoke(::DISPID id, const ::IID&, ::LCID, ::WORD flags, ::DISPPARAMS* params,
                                     ::VARIANT* result, ::EXCEPINFO* excep, ::UINT* argErr) override {
    try {
      return Call(id, flags, params, result, excep, argErr);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  ::HRESULT Call(::DISPID id, ::WORD flags, ::DISPPARAMS* params, ::VARIANT* result, ::EXCEPINFO* excep,
                 ::UINT* argErr) {
    static ::DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    if (result) ::VariantInit(result);
    // A control that no container initialised (a script's CreateObject) starts as InitNew leaves it.
    if (!m_initialised) {
      m_control->InitNew();
      m_initialised = true;
    }
    const DispMember* m = m_control->GetDispatchTable().Find(id);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put) {
      if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
          params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return params->cNamedArgs ? DISP_E_PARAMNOTFOUND : DISP_E_PARAMNOTOPTIONAL;
    } else if (params->cNamedArgs) {
      return DISP_E_NONAMEDARGS;
    }
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    // The parameters' types: a put's one value has the property's type.
    std::vector<VarKind> types;
    if (m->kind == DispMember::Property) {
      if (put) types.push_back(m->type);
    } else {
      for (const DispParam& p : m->params) types.push_back(p.type);
    }
    if (params->cArgs != types.size()) return DISP_E_BADPARAMCOUNT;
    // rgvarg holds the arguments last first.
    const ::UINT n = params->cArgs;
    std::vector<CArgument> args(n);
    for (::UINT i = 0; i < n; ++i) {
      if (!Convert(params->rgvarg[n - 1 - i], types[i], &args[i])) {
        if (argErr) *argErr = n - 1 - i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    std::vector<CVariant> values;
    for (CArgument& a : args) values.push_back(a.value);
    CVariant out;
    EXCEPINFO error;
    UINT index = 0;
    ::WORD f = put ? DISPATCH_PROPERTYPUT : flags;
    ::HRESULT hr = m_control->Invoke(id, f, values, &out, &error, &index);
    if (hr == DISP_E_EXCEPTION) {
      if (excep) {
        std::memset(excep, 0, sizeof *excep);
        excep->scode = error.scode;
        excep->bstrSource = ToBstr(error.source);
        excep->bstrDescription = ToBstr(error.description);
      }
      return hr;
    }
    if (hr == DISP_E_TYPEMISMATCH && argErr) *argErr = n - 1 - index;
    if (FAILED(hr)) return hr;
    for (CArgument& a : args)
      if (a.writeBack) {
        ::VariantClear(a.writeBack);
        a.writeBack->vt = ::VT_I4;
        a.writeBack->lVal = a.held;
      }
    if (result && !ToVariant(out, result)) return E_NOTIMPL;
    return S_OK;
  }

  COleControl* m_control;
  ::ITypeInfo* m_typeInfo = nullptr;
  bool m_initialised = false;
};

// A class object of the module as the system's IClassFactory. Its own references keep nothing
// alive (the class object is static); LockServer and the objects it made do.
class CComClassFactory final : public CComObject<::IClassFactory> {
 public:
  explicit CComClassFactory(COleObjectFactory& factory) : m_factory(factory) {}

  bool Answers(const ::IID& iid) const override { return ::IsEqualIID(iid, ::IID_IClassFactory); }

  ::HRESULT STDMETHODCALLTYPE CreateInstance(::IUnknown* outer, const ::IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    void* made = nullptr;
    ::HRESULT hr = m_factory.CreateInstance(nullptr, IID_IDispatch, &made);
    if (FAILED(hr)) return hr == E_NOINTERFACE ? CLASS_E_CLASSNOTAVAILABLE : hr;
    auto* control = dynamic_cast<COleControl*>(static_cast<IDispatch*>(made));
    if (!control) {
      static_cast<IDispatch*>(made)->Release();
      return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* com = new (std::nothrow) CComControl(control);
    if (!com) {
      control->Release();
      return E_OUTOFMEMORY;
    }
    hr = com->QueryInterface(iid, object);
    com->Release();
    return hr;
  }

  ::HRESULT STDMETHODCALLTYPE LockServer(::BOOL lock) override { return m_factory.LockServer(lock ? TRUE : FALSE); }

 private:
  COleObjectFactory& m_factory;
};

}  // namespace

HRESULT ExportClassObject(COleObjectFactory& factory, const IID& iid, void** object) {
  auto* f = new (std::nothrow) CComClassFactory(factory);
  if (!f) return E_OUTOFMEMORY;
  ::GUID id = ToSystem(iid);
  HRESULT hr = f->QueryInterface(id, object);
  f->Release();
  return hr;
}

}  // namespace trelvox
