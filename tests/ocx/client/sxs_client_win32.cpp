// A COM client of the registered TRELVOX.OCX, built in each Windows build's own bitness
// (tests/ocx/side_by_side.sh): it creates the control by its ProgID through the system's COM, as
// a container of that bitness does, and prints which module the object lives in, a property it
// set and read back, the length of the wave file it loaded and the events its sink was told.
// Exit 0 when all of it worked; 1, with the failing step, otherwise.
// Usage: sxs_client WAVE_FILE
#include <windows.h>

#include <ocidl.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? size_t(n - 1) : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

int Fail(const char* step, HRESULT hr) {
  std::printf("FAIL %s: 0x%08lX\n", step, static_cast<unsigned long>(hr));
  return 1;
}

// The control's events (_DTrelvoxEvents), each printed as "event DISPID:argument" when told.
class CSink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    IID events{};
    ::IIDFromString(L"{130D1A83-E53C-4BCA-BE42-8F3E2DFFBBF9}", &events);
    *out = nullptr;
    if (!::IsEqualIID(iid, IID_IUnknown) && !::IsEqualIID(iid, IID_IDispatch) && !::IsEqualIID(iid, events))
      return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on main's stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    std::string arg;
    if (p && p->cArgs == 1 && p->rgvarg[0].vt == VT_BSTR) arg = Utf8(p->rgvarg[0].bstrVal);
    if (p && p->cArgs == 1 && p->rgvarg[0].vt == VT_I4) arg = std::to_string(p->rgvarg[0].lVal);
    std::printf("event %ld:%s\n", static_cast<long>(id), arg.c_str());
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

HRESULT Invoke(IDispatch* d, const wchar_t* name, WORD flags, VARIANT* arg, VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS p{arg, flags == DISPATCH_PROPERTYPUT ? &put : nullptr, arg ? 1u : 0u,
               flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
}

int Run(const wchar_t* wave) {
  CLSID clsid{};
  HRESULT hr = ::CLSIDFromProgID(L"TRELVOX.TrelvoxCtrl", &clsid);
  if (FAILED(hr)) return Fail("CLSIDFromProgID", hr);
  IDispatch* control = nullptr;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return Fail("CoCreateInstance", hr);

  // The module whose code the object's table of methods is in.
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = L"";
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          *reinterpret_cast<LPCWSTR*>(control), &module) ||
      !::GetModuleFileNameW(module, path, MAX_PATH))
    return Fail("GetModuleFileName", HRESULT_FROM_WIN32(::GetLastError()));
  std::printf("module %s (%d-bit client)\n", Utf8(path).c_str(), int(sizeof(void*) * 8));

  CSink sink;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  IID events{};
  ::IIDFromString(L"{130D1A83-E53C-4BCA-BE42-8F3E2DFFBBF9}", &events);
  hr = control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(events, &point);
  if (SUCCEEDED(hr)) hr = point->Advise(&sink, &cookie);
  if (FAILED(hr)) return Fail("connecting the event sink", hr);

  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 30;
  hr = Invoke(control, L"ScaleHeight", DISPATCH_PROPERTYPUT, &v, nullptr);
  if (FAILED(hr)) return Fail("ScaleHeight = 30", hr);
  VARIANT r;
  ::VariantInit(&r);
  hr = Invoke(control, L"ScaleHeight", DISPATCH_PROPERTYGET, nullptr, &r);
  if (FAILED(hr) || FAILED(::VariantChangeType(&r, &r, 0, VT_I4))) return Fail("ScaleHeight", hr);
  std::printf("ScaleHeight %ld\n", static_cast<long>(r.lVal));

  VARIANT name;
  ::VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = ::SysAllocString(wave);
  hr = Invoke(control, L"LoadWaveFile", DISPATCH_METHOD, &name, nullptr);
  ::VariantClear(&name);
  if (FAILED(hr)) return Fail("LoadWaveFile", hr);
  ::VariantInit(&r);
  hr = Invoke(control, L"GetFileLengthInSeconds", DISPATCH_METHOD, nullptr, &r);
  if (FAILED(hr) || FAILED(::VariantChangeType(&r, &r, 0, VT_R8))) return Fail("GetFileLengthInSeconds", hr);
  std::printf("length %g\n", r.dblVal);

  point->Unadvise(cookie);
  point->Release();
  container->Release();
  control->Release();
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 2) {
    std::printf("usage: sxs_client WAVE_FILE\n");
    return 2;
  }
  if (FAILED(::CoInitialize(nullptr))) return Fail("CoInitialize", E_FAIL);
  const int status = Run(argv[1]);
  ::CoUninitialize();
  ::LocalFree(argv);
  std::fflush(stdout);
  return status;
}
