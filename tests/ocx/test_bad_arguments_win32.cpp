// Bad arguments through real VARIANTs, each with the answer it must get: wrong types, numbers
// out of range, NaN and infinities, empty and huge strings, null objects, by-reference
// variants good and broken, left-out arguments, wrong counts, named arguments and broken
// DISPPARAMS. A refusal is a DISP_E_* code with the index of the argument at fault, or an
// automation error with its message, and changes nothing a client can observe; what is taken
// reads back as the usual coercion makes it.
#include "ocx/ocx_observe.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ocx_client;

// Drives the control's IDispatch::Invoke with arguments built by hand and checks the answer, the
// reported index and what the control reads afterwards. Small helpers make the VARIANTs, and the
// fixture starts with a one-second wave file loaded. The table test takes a snapshot with Observe
// ahead of each call: a refused call must leave it equal, a taken one may be read back. Two
// shorter tests cover DISPPARAMS that contradict themselves and outputs written into the caller's
// cells.
constexpr UINT kNoIndex = 0xDEAD;  // the index is not looked at
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The start of the helpers below: an initialised VARIANT with its tag replaced. A helper that
// carries a value writes its own member afterwards.
VARIANT Of(VARTYPE vt) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = vt;
  return r;
}
VARIANT Float(float v) {
  VARIANT r = Of(VT_R4);
  r.fltVal = v;
  return r;
}
VARIANT Bool(bool v) {
  VARIANT r = Of(VT_BOOL);
  r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}
// The VARIANT owns a reference, taken here and given back by VariantClear in the case loop. For
// VT_UNKNOWN the same pointer serves, as pdispVal and punkVal share storage and IDispatch derives
// from IUnknown. A null object is let through, for the cases that pass one.
VARIANT Object(VARTYPE vt, IDispatch* o) {
  VARIANT r = Of(vt);
  r.pdispVal = o;
  if (o) o->AddRef();
  return r;
}
// VT_ERROR with DISP_E_PARAMNOTFOUND is automation's mark for an argument left out, answered with
// DISP_E_PARAMNOTOPTIONAL. With another code, such as E_FAIL, it is an ordinary error value and
// counts as a wrong type.
VARIANT Missing(SCODE code = DISP_E_PARAMNOTFOUND) {
  VARIANT r = Of(VT_ERROR);
  r.scode = code;
  return r;
}
// Borrows p, so the storage has to outlive the call, and a VariantClear of the result would not
// free it. p may be null, as in the cases that refer to nothing.
VARIANT Ref(VARTYPE vt, void* p) {
  VARIANT r = Of(VARTYPE(VT_BYREF | vt));
  r.byref = p;
  return r;
}

class OcxBadArguments : public OcxObserved {
 protected:
  // The base set-up has to come first: it gets the class factory that makes the control and writes
  // good_, the file loaded here. With it loaded, a failed LoadWaveFile in a case has a good state
  // to leave untouched.
  void SetUp() override {
    OcxObserved::SetUp();
    VARIANT path = Text(Wide(good_));
    ASSERT_EQ(Call(L"LoadWaveFile", DISPATCH_METHOD, {path}), S_OK);
    ::VariantClear(&path);
  }
  // What a member reads (a property's get, a method's result).
  std::string Read(const wchar_t* name) {
    VARIANT r;
    ::VariantInit(&r);
    // Both flags together let one helper read a property or call a method without arguments. The
    // text is in Describe's form, for example "vt=3 12" for a long of 12; "failed" matches none of
    // the expected readings.
    const HRESULT hr = Call(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &r);
    std::string s = hr == S_OK ? Describe(r) : "failed";
    ::VariantClear(&r);
    return s;
  }
};

// The cases share one control, so a value taken by one is the starting state of the next, and
// their order matters. The loop uses expectations, not assertions, so a failing case does not stop
// the rest.
TEST_F(OcxBadArguments, EachGetsItsAnswer) {
  // number answers 40 for its default member and mute refuses; both start with one reference,
  // which is checked at the end.
  CFakeObject number(true), mute(false);
  SHORT i2 = -7;
  // A ratio of zero. It is passed after the case that zooms out to 1073741824, so reading a scale
  // of 1 shows that the call took effect.
  double r8 = 0;
  IDispatch* noObject = nullptr;
  BSTR text31 = ::SysAllocString(L"31");
  VARIANT seventeen = Long(17), self;
  // Copies of self in the table still point to this variable, which points to itself, so following
  // the references would never end and the call has to refuse instead.
  self = Ref(VT_VARIANT, &self);  // refers to itself
  LONG low = 0x1234, high = 0x1234;
  VARIANT lowCell = LongRef(&low);  // a by-reference variant that refers to the cell

  const std::vector<DISPID> put = {DISPID_PROPERTYPUT}, none;
  struct Case {
    const char* what;
    const wchar_t* member;
    WORD flags;
    std::vector<VARIANT> rgvarg;  // as DISPPARAMS holds them: last first
    std::vector<DISPID> named;
    HRESULT answer;
    // An index into rgvarg, so with positional arguments it counts from the last: a bad first
    // output of two is 1, a bad second one 0. At kNoIndex the loop does not compare it.
    UINT argErr = kNoIndex;
    const wchar_t* check = nullptr;  // taken: what this member then reads
    std::string reads = "";
  };
  const WORD kPut = DISPATCH_PROPERTYPUT, kMethod = DISPATCH_METHOD;
  // Numbers are coerced as automation does and checked against a 32-bit long: 2147483647.0 is
  // taken, 2147483648.0 refused, and 2.5 rounds to the even 2. Text that is no number is a type
  // mismatch for a number, while a file name takes a number as its text and then fails to load,
  // with DISP_E_EXCEPTION.
  const std::vector<Case> cases = {
      // Wrong types.
      {"a word for a number", L"ScaleHeight", kPut, {Text(L"many")}, put, DISP_E_TYPEMISMATCH, 0},
      {"an empty string for a number", L"ScaleHeight", kPut, {Text(L"")}, put, DISP_E_TYPEMISMATCH, 0},
      {"Null for a number", L"ScaleHeight", kPut, {Of(VT_NULL)}, put, DISP_E_TYPEMISMATCH, 0},
      {"Empty for a number is 0",
       L"ScaleHeight",
       kPut,
       {Of(VT_EMPTY)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 0"},
      {"True for a number is -1",
       L"MinTickSize",
       kPut,
       {Bool(true)},
       put,
       S_OK,
       kNoIndex,
       L"MinTickSize",
       "vt=3 -1"},
      {"a number in a string",
       L"ScaleHeight",
       kPut,
       {Text(L" 12 ")},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 12"},
      {"an array",
       L"Waveform",
       kPut,
       {[] {
         VARIANT v = Of(VT_ARRAY | VT_I4);
         v.parray = ::SafeArrayCreateVector(VT_I4, 0, 2);
         return v;
       }()},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"an array that is not there", L"Waveform", kPut, {Of(VT_ARRAY | VT_I4)}, put, DISP_E_TYPEMISMATCH, 0},
      {"a record that is not there", L"Waveform", kPut, {Of(VT_RECORD)}, put, DISP_E_TYPEMISMATCH, 0},
      {"a type that does not exist", L"Waveform", kPut, {Of(0x7FF)}, put, DISP_E_TYPEMISMATCH, 0},
      {"Null for a file name", L"LoadWaveFile", kMethod, {Of(VT_NULL)}, none, DISP_E_TYPEMISMATCH, 0},
      {"a number for a file name is its text", L"LoadWaveFile", kMethod, {Long(5)}, none, DISP_E_EXCEPTION},
      {"numbers for the outputs, the first at rgvarg[1]",
       L"GetScrollRanges",
       kMethod,
       {LongRef(&high), Long(1)},
       none,
       DISP_E_TYPEMISMATCH,
       1},
      {"a word for the ratio", L"ZoomInX", kMethod, {Text(L"fast")}, none, DISP_E_TYPEMISMATCH, 0},
      // Numbers at and past the ends of their types.
      {"the least VT_I2",
       L"ScaleHeight",
       kPut,
       {Short(SHRT_MIN)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 -32768"},
      {"the least VT_I4",
       L"MajTickSize",
       kPut,
       {Long(INT32_MIN)},
       put,
       S_OK,
       kNoIndex,
       L"MajTickSize",
       "vt=3 -2147483648"},
      {"the greatest long as VT_R8",
       L"ScaleHeight",
       kPut,
       {Double(2147483647.0)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 2147483647"},
      {"one past the greatest long",
       L"ScaleHeight",
       kPut,
       {Double(2147483648.0)},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"one below the least long",
       L"ScaleHeight",
       kPut,
       {Double(-2147483649.0)},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"a half rounds to even",
       L"ScaleHeight",
       kPut,
       {Double(2.5)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 2"},
      {"NaN for a long", L"ScaleHeight", kPut, {Double(kNaN)}, put, DISP_E_TYPEMISMATCH, 0},
      {"infinity for a long", L"ScaleHeight", kPut, {Double(kInf)}, put, DISP_E_TYPEMISMATCH, 0},
      {"minus infinity for a long", L"ScaleHeight", kPut, {Double(-kInf)}, put, DISP_E_TYPEMISMATCH, 0},
      {"a 64-bit number past a long",
       L"ScaleHeight",
       kPut,
       {[] {
         VARIANT v = Of(VT_I8);
         v.llVal = 1LL << 40;
         return v;
       }()},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"twenty digits", L"ScaleHeight", kPut, {Text(L"99999999999999999999")}, put, DISP_E_TYPEMISMATCH, 0},
      {"a ratio past a float", L"ZoomInX", kMethod, {Double(1e300)}, none, DISP_E_TYPEMISMATCH, 0},
      {"a ratio of minus infinity", L"ZoomInX", kMethod, {Double(-kInf)}, none, DISP_E_TYPEMISMATCH, 0},
      {"a ratio of NaN zooms to one frame a column",
       L"ZoomInX",
       kMethod,
       {Float(std::numeric_limits<float>::quiet_NaN())},
       none,
       S_OK,
       kNoIndex,
       L"GetCurrentZoomScale",
       "vt=3 1"},
      {"a ratio of infinity zooms out to the ceiling",
       L"ZoomOutX",
       kMethod,
       {Float(std::numeric_limits<float>::infinity())},
       none,
       S_OK,
       kNoIndex,
       L"GetCurrentZoomScale",
       "vt=3 1073741824"},
      {"scrolling to the greatest long", L"ScrollToPosition", kMethod, {Long(INT32_MAX)}, none, S_OK},
      {"scrolling to the least long", L"ScrollToPosition", kMethod, {Long(INT32_MIN)}, none, S_OK},
      {"playing at the least long", L"SetPlayingPosition", kMethod, {Long(INT32_MIN)}, none, S_OK},
      // Empty and huge strings.
      {"an empty file name", L"LoadWaveFile", kMethod, {Text(L"")}, none, DISP_E_EXCEPTION},
      {"a null BSTR for a file name", L"LoadWaveFile", kMethod, {Of(VT_BSTR)}, none, DISP_E_EXCEPTION},
      {"Empty for a file name", L"LoadWaveFile", kMethod, {Of(VT_EMPTY)}, none, DISP_E_EXCEPTION},
      {"a file name of 200000 characters",
       L"LoadWaveFile",
       kMethod,
       {Text(std::wstring(200000, L'x'))},
       none,
       DISP_E_EXCEPTION},
      {"a file name with a NUL after the good file's",
       L"LoadWaveFile",
       kMethod,
       {Text(Wide(good_) + std::wstring(1, L'\0') + L"x")},
       none,
       DISP_E_EXCEPTION},
      {"a number of 200000 digits",
       L"ScaleHeight",
       kPut,
       {Text(std::wstring(200000, L'7'))},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      // Objects: null ones, one whose value is a number, one without a value.
      {"a null VT_DISPATCH",
       L"ScaleHeight",
       kPut,
       {Object(VT_DISPATCH, nullptr)},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"a null VT_UNKNOWN", L"ScaleHeight", kPut, {Object(VT_UNKNOWN, nullptr)}, put, DISP_E_TYPEMISMATCH, 0},
      {"a null VT_DISPATCH for a file name",
       L"LoadWaveFile",
       kMethod,
       {Object(VT_DISPATCH, nullptr)},
       none,
       DISP_E_TYPEMISMATCH,
       0},
      {"an object whose value is 40",
       L"ScaleHeight",
       kPut,
       {Object(VT_DISPATCH, &number)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 40"},
      {"an object without a value",
       L"ScaleHeight",
       kPut,
       {Object(VT_UNKNOWN, &mute)},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"a reference to a null VT_DISPATCH",
       L"ScaleHeight",
       kPut,
       {Ref(VT_DISPATCH, &noObject)},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      // By reference.
      {"VT_BYREF|VT_I2",
       L"ScaleHeight",
       kPut,
       {Ref(VT_I2, &i2)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 -7"},
      {"VT_BYREF|VT_BSTR",
       L"ScaleHeight",
       kPut,
       {Ref(VT_BSTR, &text31)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 31"},
      {"VT_BYREF|VT_VARIANT",
       L"ScaleHeight",
       kPut,
       {Ref(VT_VARIANT, &seventeen)},
       put,
       S_OK,
       kNoIndex,
       L"ScaleHeight",
       "vt=3 17"},
      {"VT_BYREF|VT_R8 to nothing", L"ScaleHeight", kPut, {Ref(VT_R8, nullptr)}, put, DISP_E_TYPEMISMATCH, 0},
      {"VT_BYREF|VT_VARIANT to nothing",
       L"ScaleHeight",
       kPut,
       {Ref(VT_VARIANT, nullptr)},
       put,
       DISP_E_TYPEMISMATCH,
       0},
      {"VT_BYREF|VT_VARIANT to itself", L"ScaleHeight", kPut, {self}, put, DISP_E_TYPEMISMATCH, 0},
      {"VT_BYREF|VT_I4 to nothing for an output",
       L"GetScrollRanges",
       kMethod,
       {LongRef(&high), Ref(VT_I4, nullptr)},
       none,
       DISP_E_TYPEMISMATCH,
       1},
      {"VT_BYREF|VT_I2 for an output",
       L"GetCurSelectionRange",
       kMethod,
       {LongRef(&high), Ref(VT_I2, &i2)},
       none,
       DISP_E_TYPEMISMATCH,
       1},
      {"VT_BYREF|VT_VARIANT to VT_BYREF|VT_VARIANT for an output",
       L"GetCurSelectionRange",
       kMethod,
       {LongRef(&high), self},
       none,
       DISP_E_TYPEMISMATCH,
       1},
      {"VT_BYREF|VT_R8 for a float",
       L"ZoomInX",
       kMethod,
       {Ref(VT_R8, &r8)},
       none,
       S_OK,
       kNoIndex,
       L"GetCurrentZoomScale",
       "vt=3 1"},
      // Arguments left out, wrong counts.
      {"a left-out file name", L"LoadWaveFile", kMethod, {Missing()}, none, DISP_E_PARAMNOTOPTIONAL, 0},
      {"a left-out output",
       L"GetScrollRanges",
       kMethod,
       {Missing(), LongRef(&low)},
       none,
       DISP_E_PARAMNOTOPTIONAL,
       0},
      {"another VT_ERROR for a number", L"ScaleHeight", kPut, {Missing(E_FAIL)}, put, DISP_E_TYPEMISMATCH, 0},
      {"no file name", L"LoadWaveFile", kMethod, {}, none, DISP_E_BADPARAMCOUNT},
      {"an argument for none", L"ZoomIn", kMethod, {Long(1)}, none, DISP_E_BADPARAMCOUNT},
      {"one output of two", L"GetScrollRanges", kMethod, {LongRef(&low)}, none, DISP_E_BADPARAMCOUNT},
      {"three outputs of two",
       L"GetScrollRanges",
       kMethod,
       {LongRef(&low), LongRef(&low), LongRef(&low)},
       none,
       DISP_E_BADPARAMCOUNT},
      {"a property read with an argument",
       L"ScaleHeight",
       DISPATCH_PROPERTYGET,
       {Long(1)},
       none,
       DISP_E_BADPARAMCOUNT},
      {"a property set with two values", L"ScaleHeight", kPut, {Long(1), Long(2)}, put, DISP_E_BADPARAMCOUNT},
      // Named arguments: the value of a put, a method's parameters by position.
      {"a put without its named value", L"ScaleHeight", kPut, {Long(3)}, none, DISP_E_PARAMNOTOPTIONAL},
      {"a put whose value is named otherwise", L"ScaleHeight", kPut, {Long(3)}, {0}, DISP_E_PARAMNOTFOUND, 0},
      {"a method's argument by its name", L"ScrollToPosition", kMethod, {Long(5)}, {0}, S_OK},
      {"both outputs named, in the other order",
       L"GetScrollRanges",
       kMethod,
       {LongRef(&high), LongRef(&low)},
       {1, 0},
       S_OK},
      {"the second output named, the first by position",
       L"GetCurSelectionRange",
       kMethod,
       {LongRef(&high), LongRef(&low)},
       {1},
       S_OK},
      {"a parameter that is not there", L"ZoomInX", kMethod, {Float(2)}, {5}, DISP_E_PARAMNOTFOUND, 0},
      {"a parameter named twice",
       L"GetScrollRanges",
       kMethod,
       {LongRef(&high), LongRef(&low)},
       {0, 0},
       DISP_E_PARAMNOTFOUND,
       1},
      {"a named parameter given by position too",
       L"GetScrollRanges",
       kMethod,
       {LongRef(&high), LongRef(&low)},
       {0},
       DISP_E_PARAMNOTFOUND,
       0},
      {"a named argument of the wrong type",
       L"GetScrollRanges",
       kMethod,
       {Long(1), lowCell},
       {1},
       DISP_E_TYPEMISMATCH,
       0},
      // Members and flags.
      {"a method read as a property only", L"ZoomIn", DISPATCH_PROPERTYGET, {}, none, DISP_E_MEMBERNOTFOUND},
      {"a method set as a property", L"LoadWaveFile", kPut, {Text(Wide(good_))}, put, DISP_E_MEMBERNOTFOUND},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, since earlier taken calls have changed the control.
    const std::string before = Observe();
    // Copies the VARIANT structures but not what they own, so strings, objects and arrays are
    // shared with the table and freed through this copy. A case can therefore run just once. The
    // copy is also needed because DISPPARAMS wants non-const pointers.
    std::vector<VARIANT> rgvarg = c.rgvarg;
    std::vector<DISPID> named = c.named;
    DISPPARAMS p{rgvarg.data(), named.data(), UINT(rgvarg.size()), UINT(named.size())};
    DISPID id = Id(c.member);
    // Starts empty, so a refused call that still wrote a result is caught below.
    VARIANT result;
    ::VariantInit(&result);
    // Zeroed, so the three strings can be freed even when the call leaves them alone;
    // SysFreeString accepts null.
    EXCEPINFO excep{};
    // Starts at a value that no case expects, so a call that fails without reporting its index
    // does not pass for index 0.
    UINT argErr = kNoIndex;
    const HRESULT hr =
        Control()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, c.flags, &p, &result, &excep, &argErr);
    EXPECT_EQ(hr, c.answer) << std::hex << hr;
    if (c.argErr != kNoIndex) {
      EXPECT_EQ(argErr, c.argErr);
    }
    if (hr == DISP_E_EXCEPTION) {
      EXPECT_TRUE(excep.bstrDescription && *excep.bstrDescription) << "an automation error without a message";
    }
    if (FAILED(hr)) {
      EXPECT_EQ(result.vt, VT_EMPTY);
      EXPECT_EQ(Observe(), before) << "a refused call changed the control";
    } else if (c.check) {
      EXPECT_EQ(Read(c.check), c.reads);
    }
    ::VariantClear(&result);
    ::SysFreeString(excep.bstrDescription);
    ::SysFreeString(excep.bstrSource);
    ::SysFreeString(excep.bstrHelpFile);
    // Clears just what owns memory or a reference. By-reference VARIANTs are passed over: they
    // point at locals of this test, such as text31, which is freed once after the loop.
    for (VARIANT& v : rgvarg)
      if (v.vt == VT_BSTR || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN || (v.vt & VT_ARRAY && v.parray))
        ::VariantClear(&v);
  }
  ::SysFreeString(text31);
  EXPECT_EQ(i2, -7) << "an input by reference was written";
  // Object took one reference for each use and VariantClear returned it, leaving the 1 the object
  // began with. A higher number means the control kept one, a lower one that it released too
  // often.
  EXPECT_EQ(number.Refs(), 1) << "the control kept or dropped references to an object it was given";
  EXPECT_EQ(mute.Refs(), 1) << "the control kept or dropped references to an object it was given";
}

// Each DISPPARAMS contradicts itself: a count without an array, or two names for one argument.
// E_INVALIDARG has to come from the counts and pointers alone, as reading on would go through a
// null pointer or past the single name.
TEST_F(OcxBadArguments, BrokenParametersAreRefused) {
  VARIANT v = Long(3);
  DISPID put = DISPID_PROPERTYPUT;
  const std::string before = Observe();
  const DISPID id = Id(L"ScaleHeight");
  struct Case {
    const char* what;
    DISPPARAMS p;
  } cases[] = {
      {"arguments counted, none there", {nullptr, &put, 1, 1}},
      {"names counted, none there", {&v, nullptr, 1, 1}},
      {"more names than arguments", {&v, &put, 1, 2}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Control()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &c.p, nullptr,
                                nullptr, nullptr),
              E_INVALIDARG);
  }
  EXPECT_EQ(Observe(), before);
}

// The outputs land in the caller's cells: through VT_BYREF|VT_I4, through a by-reference
// variant that refers to such a cell, and by name.
TEST_F(OcxBadArguments, OutputsReachTheCellsTheyAreGiven) {
  // Starts away from 0, so the 0 expected in low must have been written by the call.
  LONG low = 77, high = 77;
  // Two steps lead to high: the argument refers to cell, and cell refers to the LONG. The value
  // has to go through both while cell keeps its type.
  VARIANT cell = LongRef(&high);
  ASSERT_EQ(Call(L"GetScrollRanges", DISPATCH_METHOD, {LongRef(&low), VariantRef(&cell)}), S_OK);
  EXPECT_EQ(low, 0);
  EXPECT_GT(high, 0);
  EXPECT_EQ(cell.vt, VT_BYREF | VT_I4) << "the variant referred to was replaced, not written through";
  const LONG highRange = high;

  low = high = 77;
  // rgvarg[0] is named parameter 0 and rgvarg[1] parameter 1. By position the order would be the
  // reverse, so ignoring the names would put the upper end into low.
  VARIANT rgvarg[] = {LongRef(&low), LongRef(&high)};  // named the other way round
  DISPID named[] = {0, 1};
  DISPPARAMS p{rgvarg, named, 2, 2};
  // Invoked directly because Call names an argument just for a property put.
  ASSERT_EQ(Control()->Invoke(Id(L"GetScrollRanges"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p,
                              nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, highRange);
}

}  // namespace
