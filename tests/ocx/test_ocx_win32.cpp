// TRELVOX.OCX as a COM client in C++ sees it: loaded by its path, its class object and its
// control through the system's own interfaces and real VARIANTs (what a script cannot send:
// VT_BYREF|VT_I4, explicit VT_I2/VT_R8, the argument index of a mismatch, EXCEPINFO, server
// locks and DllCanUnloadNow, the type information).
#include "ocx/ocx_client.h"

namespace {

using namespace ocx_client;

// The module's count of objects and locks shows itself only in canUnload_: S_FALSE while a server
// lock or a control is held, S_OK once it is given back. The class object in factory_ is held
// throughout and must not count, or the first S_OK below would fail.
TEST_F(Ocx, ClassObjectCountsObjectsAndLocks) {
  CLSID other = clsid_;
  // One flipped bit makes a well-formed class id that differs from the control's own.
  other.Data1 ^= 1;
  // The start value is not null, so the check after the call shows that the failing call itself
  // clears the output.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject_(other, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  // A non-null outer object is enough to ask for aggregation, so the class object serves as one.
  // The refused creation must also leave nothing counted.
  IUnknown* outer = factory_;
  void* object = nullptr;
  EXPECT_EQ(factory_->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(canUnload_(), S_OK);
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnload_(), S_FALSE);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(canUnload_(), S_OK);
  ASSERT_NE(Control(), nullptr);
  EXPECT_EQ(canUnload_(), S_FALSE);
  IUnknown* unknown = nullptr;
  // This second reference is given back at once, which leaves the Release of control_ as the last
  // one.
  ASSERT_EQ(Control()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  control_->Release();
  control_ = nullptr;
  EXPECT_EQ(canUnload_(), S_OK);
}

TEST_F(Ocx, ByReferenceOutputsOfBothKinds) {
  // Neither expected result is 77, so an output the call does not write is noticed.
  LONG start = 77, end = 77;
  ASSERT_EQ(Call(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&start), LongRef(&end)}), S_OK);
  EXPECT_EQ(start, -2);  // no file loaded yet
  EXPECT_EQ(end, 0);
  // One variant starts as a long and the other empty: the call has to set the type as well as the
  // value in whatever it is pointed at.
  VARIANT low = Long(77), high;
  ::VariantInit(&high);
  ASSERT_EQ(Call(L"GetCurSelectionRange", DISPATCH_METHOD, {VariantRef(&low), VariantRef(&high)}), S_OK);
  EXPECT_EQ(low.vt, VT_I4);
  EXPECT_EQ(low.lVal, -2);
  EXPECT_EQ(high.vt, VT_I4);
  EXPECT_EQ(high.lVal, 0);
}

TEST_F(Ocx, ArgumentsAreCoercedOrRefusedWithTheirIndex) {
  VARIANT text;
  ::VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = ::SysAllocString(L"9");
  struct Case {
    VARIANT in;
    LONG read;
  } cases[] = {{Short(7), 7}, {Double(8.4), 8}, {text, 9}, {Long(-5), -5}};
  // The value comes back as VT_I4 whatever type went in: the double 8.4 is rounded to 8, the text
  // "9" is read as a number, and -5 is kept without a range check.
  for (Case& c : cases) {
    ASSERT_EQ(Call(L"ScaleHeight", DISPATCH_PROPERTYPUT, {c.in}), S_OK) << c.in.vt;
    VARIANT r;
    ASSERT_EQ(Call(L"ScaleHeight", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, c.read) << c.in.vt;
  }
  ::VariantClear(&text);

  LONG a = 0;
  VARIANT word;
  ::VariantInit(&word);
  word.vt = VT_BSTR;
  word.bstrVal = ::SysAllocString(L"many");
  // 99 is no index into at most two arguments, so an index that was not written stands out.
  UINT argErr = 99;
  // The second of two arguments is rgvarg[0], the first rgvarg[1].
  EXPECT_EQ(Call(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&a), word}, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  argErr = 99;
  // A long passed by value cannot take an output. It is the first argument, hence index 1 in the
  // reversed array.
  EXPECT_EQ(Call(L"GetCurSelectionRange", DISPATCH_METHOD, {Long(1), LongRef(&a)}, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
  argErr = 99;
  EXPECT_EQ(Call(L"ScaleHeight", DISPATCH_PROPERTYPUT, {word}, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  ::VariantClear(&word);
  // One argument too few and one too many are both refused by count.
  EXPECT_EQ(Call(L"GetCurSelectionRange", DISPATCH_METHOD, {LongRef(&a)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(L"ZoomIn", DISPATCH_METHOD, {Long(1)}), DISP_E_BADPARAMCOUNT);
  LONG nullRef = 0;
  VARIANT broken = LongRef(&nullRef);
  // The type still says VT_BYREF|VT_I4 but the pointer is null: the call must refuse it as a
  // mismatch and not write through it.
  broken.plVal = nullptr;
  EXPECT_EQ(Call(L"GetScrollRanges", DISPATCH_METHOD, {broken, LongRef(&a)}), DISP_E_TYPEMISMATCH);

  DISPID id = 0;
  LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
  EXPECT_EQ(Control()->GetIDsOfNames(IID_NULL, &unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(Control()->Invoke(12345, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                              nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(Ocx, AMethodsErrorComesWithItsMessage) {
  VARIANT name;
  ::VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = ::SysAllocString(L"Z:\\no\\such\\folder\\gone.wav");
  // The caller owns the three strings a failing Invoke leaves here and frees them below;
  // SysFreeString accepts null for those not filled in.
  EXCEPINFO e{};
  ASSERT_EQ(Call(L"LoadWaveFile", DISPATCH_METHOD, {name}, nullptr, &e), DISP_E_EXCEPTION);
  EXPECT_TRUE(FAILED(e.scode));
  ASSERT_NE(e.bstrDescription, nullptr);
  EXPECT_NE(std::wstring(e.bstrDescription).find(L"gone.wav"), std::wstring::npos);
  ::SysFreeString(e.bstrDescription);
  ::SysFreeString(e.bstrSource);
  ::SysFreeString(e.bstrHelpFile);
  ::VariantClear(&name);
  VARIANT length;
  // A failed load leaves the control answering, with a length of zero.
  ASSERT_EQ(Call(L"GetFileLengthInSeconds", DISPATCH_METHOD, {}, &length), S_OK);
  EXPECT_EQ(length.vt, VT_R4);
  EXPECT_EQ(length.fltVal, 0.0f);
}

TEST_F(Ocx, TypeInformationComesFromTheModulesTypeLibrary) {
  UINT count = 0;
  ASSERT_EQ(Control()->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(Control()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"_DTrelvox");
  ::SysFreeString(name);
  LPOLESTR member = const_cast<LPOLESTR>(L"LoadWaveFile");
  MEMBERID id = 0;
  EXPECT_EQ(info->GetIDsOfNames(&member, 1, &id), S_OK);
  // The type library and the control's own dispatch must agree on the id, or clients bound early
  // and late would call different members.
  EXPECT_EQ(id, Id(L"LoadWaveFile"));
  info->Release();
}

}  // namespace
