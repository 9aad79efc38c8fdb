// What the OCX tests that check "a failed call changes nothing" share: the control's state as
// a client observes it through IDispatch, and an object to hand in as VT_DISPATCH/VT_UNKNOWN.
// (Include it after any of the platform's headers, as ocx_client.h.)
#pragma once

#include "support/support.h"
#include "support/wave_files.h"

#include "ocx/ocx_client.h"

#include <olectl.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>

namespace ocx_client {

// The stock properties' DISPIDs (olectl.h), and one the control does not have.
constexpr DISPID kBackColor = -501, kFont = -512, kForeColor = -513;

// An object handed in as VT_DISPATCH or VT_UNKNOWN: its default member answers a number (or
// fails), and it counts its references so that the control is seen to balance them.
class CFakeObject final : public IDispatch {
 public:
  explicit CFakeObject(bool answers) : answers_(answers) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs_); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
    if (t) *t = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id != DISPID_VALUE || !answers_) return DISP_E_MEMBERNOTFOUND;
    if (result) {
      ::VariantInit(result);
      result->vt = VT_I4;
      result->lVal = 40;
    }
    return S_OK;
  }
  long Refs() const { return refs_; }

 private:
  bool answers_;
  std::atomic<long> refs_{1};
};

// A control and what a client can observe of it, as text; the good file to load, and a
// temporary directory of its own for the peak files.
class OcxObserved : public Ocx {
 protected:
  void SetUp() override {
    Ocx::SetUp();
    good_ = dir_.File("good.wav");
    trelvox::WriteWave(good_, trelvox::PatternData(44100));  // 1 second
  }

  std::string Describe(VARIANT& v) {
    std::ostringstream o;
    o << "vt=" << v.vt;
    if (v.vt == VT_DISPATCH && v.pdispVal) {
      // The font object: what it says of itself, through IFont (its IDispatch looks each name
      // up in the type library it loads for the call: slow enough to count, over thousands).
      IFont* font = nullptr;
      if (FAILED(v.pdispVal->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font))) || !font) {
        o << " an object that is no font";
        return o.str();
      }
      BSTR name = nullptr;
      CY size{};
      BOOL bold = 0, italic = 0, underline = 0, strike = 0;
      SHORT weight = 0, charset = 0;
      o << " font " << std::hex << font->get_Name(&name) << font->get_Size(&size) << font->get_Bold(&bold)
        << font->get_Italic(&italic) << font->get_Underline(&underline) << font->get_Strikethrough(&strike)
        << font->get_Weight(&weight) << font->get_Charset(&charset) << std::dec << " "
        << (name ? Narrow(name) : std::string("(no name)")) << " " << size.int64 << " " << bold << italic
        << underline << strike << " " << weight << " " << charset;
      ::SysFreeString(name);
      font->Release();
      return o.str();
    }
    VARIANT text;
    ::VariantInit(&text);
    if (v.vt == VT_R4 && std::isnan(v.fltVal))
      o << " NaN";
    else if (SUCCEEDED(::VariantChangeType(&text, &v, 0, VT_BSTR)) && text.bstrVal)
      o << " " << Narrow(text.bstrVal);
    ::VariantClear(&text);
    return o.str();
  }

  std::string Observe() {
    std::ostringstream o;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (DISPID id : kProperties) {
      VARIANT r;
      ::VariantInit(&r);
      HRESULT hr = Control()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &r,
                                     nullptr, nullptr);
      o << id << ":" << std::hex << hr << std::dec << " " << Describe(r) << "\n";
      ::VariantClear(&r);
    }
    for (const wchar_t* name : {L"GetCurrentZoomScale", L"GetFileLengthInSeconds", L"GetCurFilePosition"}) {
      VARIANT r;
      ::VariantInit(&r);
      HRESULT hr = Call(name, DISPATCH_METHOD, {}, &r);
      o << Narrow(name) << ":" << std::hex << hr << std::dec << " " << Describe(r) << "\n";
      ::VariantClear(&r);
    }
    for (const wchar_t* name : {L"GetScrollRanges", L"GetCurSelectionRange"}) {
      LONG a = 0x5A5A, b = 0x5A5A;
      HRESULT hr = Call(name, DISPATCH_METHOD, {LongRef(&a), LongRef(&b)});
      o << Narrow(name) << ":" << std::hex << hr << std::dec << " " << a << " " << b << "\n";
    }
    return o.str();
  }

  static constexpr DISPID kProperties[] = {1,  2,  3,  4,  5,  6,  7,  8,          9,
                                           10, 11, 12, 13, 14, 15, 16, kBackColor, kFont};

  trelvox::CTempDir dir_;  // made before the temporary directory moves, so not inside it
  trelvox::CScopedTmpdir tmp_;
  std::string good_;
};

}  // namespace ocx_client
