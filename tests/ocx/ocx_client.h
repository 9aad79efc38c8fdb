// A COM client of TRELVOX.OCX for the tests: the module loaded by its path, its class object
// and a control through the system's own interfaces, calls with real VARIANTs.
#pragma once

#include "support/system_win32.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ocx_client {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

inline const wchar_t* kCtrlClsid = L"{7C94D76A-E65F-41F7-A641-15B82F1C8838}";

// The control's event dispinterface, _DTrelvoxEvents.
inline IID EventsIid() {
  IID iid{};
  ::IIDFromString(L"{130D1A83-E53C-4BCA-BE42-8F3E2DFFBBF9}", &iid);
  return iid;
}

// The IUnknown and IDispatch side of a sink of the control's events that lives on a test's stack:
// it answers IUnknown, IDispatch and the event dispinterface (either of the last two may be left
// out), counts its references without ever freeing itself, and has no type information. A
// test's sink adds Invoke, writing down what it is told.
class CStackEventSink : public IDispatch {
 public:
  explicit CStackEventSink(bool eventIid = true, bool dispatch = true)
      : eventIid_(eventIid), dispatch_(dispatch) {}
  virtual ~CStackEventSink() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || (dispatch_ && ::IsEqualIID(iid, IID_IDispatch)) ||
        (eventIid_ && ::IsEqualIID(iid, EventsIid()))) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }

  ULONG refs = 1;

 private:
  bool eventIid_, dispatch_;
};

// UTF-8 to UTF-16 and back, as the system converts.
using trelvox::Narrow;
using trelvox::Wide;

inline std::wstring OcxPath() {
  std::string unix = TRELVOX_OCX_FILE;
  std::wstring w = L"Z:";
  for (char c : unix) w += c == '/' ? L'\\' : wchar_t(c);
  return w;
}

class Ocx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    module_ = ::LoadLibraryW(OcxPath().c_str());
    ASSERT_NE(module_, nullptr) << "cannot load " << TRELVOX_OCX_FILE;
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module_, "DllGetClassObject")));
    canUnload_ = reinterpret_cast<CanUnloadFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnload_, nullptr);
    ASSERT_EQ(::CLSIDFromString(kCtrlClsid, &clsid_), S_OK);
    ASSERT_EQ(getClassObject_(clsid_, IID_IClassFactory, reinterpret_cast<void**>(&factory_)), S_OK);
  }
  void TearDown() override {
    if (control_) control_->Release();
    if (factory_) factory_->Release();
    if (canUnload_) {
      EXPECT_EQ(canUnload_(), S_OK) << "something of the module is still alive";
    }
    if (module_) ::FreeLibrary(module_);
    ::CoUninitialize();
  }
  IDispatch* Control() {
    if (!control_) {
      EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control_)), S_OK);
    }
    return control_;
  }
  DISPID Id(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(Control()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    return id;
  }
  // Arguments in declaration order (the call reverses them, as DISPPARAMS holds them).
  HRESULT Call(const wchar_t* name, WORD flags, std::initializer_list<VARIANT> args,
               VARIANT* result = nullptr, EXCEPINFO* excep = nullptr, UINT* argErr = nullptr) {
    std::vector<VARIANT> v(args.begin(), args.end());
    std::reverse(v.begin(), v.end());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{v.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(v.size()),
                 flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return Control()->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, excep, argErr);
  }

  HMODULE module_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  CanUnloadFn canUnload_ = nullptr;
  CLSID clsid_{};
  IClassFactory* factory_ = nullptr;
  IDispatch* control_ = nullptr;
};

inline VARIANT Long(LONG v) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
inline VARIANT Short(SHORT v) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_I2;
  r.iVal = v;
  return r;
}
inline VARIANT Double(double v) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
inline VARIANT LongRef(LONG* p) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_BYREF | VT_I4;
  r.plVal = p;
  return r;
}
inline VARIANT VariantRef(VARIANT* p) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_BYREF | VT_VARIANT;
  r.pvarVal = p;
  return r;
}

inline VARIANT Text(const std::wstring& s) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_BSTR;
  r.bstrVal = ::SysAllocStringLen(s.data(), UINT(s.size()));
  return r;
}

// A memory stream holding bytes, its position at the start.
inline IStream* StreamOf(const std::vector<uint8_t>& bytes) {
  IStream* s = nullptr;
  EXPECT_EQ(::CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG written = 0;
  if (!bytes.empty()) {
    EXPECT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  }
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

// All a stream holds; its position is at the start afterwards.
inline std::vector<uint8_t> BytesOf(IStream* s) {
  STATSTG st{};
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  if (!bytes.empty()) {
    EXPECT_EQ(s->Read(bytes.data(), ULONG(bytes.size()), &got), S_OK);
  }
  bytes.resize(got);
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return bytes;
}

inline ULONGLONG Position(IStream* s) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  s->Seek(zero, STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

}  // namespace ocx_client
