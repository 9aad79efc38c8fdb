// IDispatch::Invoke on TRELVOX.OCX's control with seeded random calls: real VARIANTs of many
// types and extremes, wrong argument counts, named arguments, bad DISPIDs and flags, null and
// broken pointers. Every call must come back with a clean HRESULT (no crash, no hang, no escaped
// exception), and a call that fails must leave everything a client can observe as it was: every
// property, the zoom, the length, the scroll range, the selection and the playing position, and
// the caller's by-reference cells.
#include "hosts/headless/host_script.h"
#include "support/watchdog.h"

#include "ocx/ocx_observe.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ocx_client;

struct CCall;

// Fixture for both tests below. They differ in where their calls come from, the seeded generator
// or the script files, but send them through the same Run, so a check added there covers both.
class OcxDispatchFuzz : public OcxObserved {
 protected:
  // Makes the call and checks what it gave; *before is the control as observed before it, and
  // after it when it was taken. Gives what went wrong, or nothing.
  std::string Run(CCall& c, std::string* before, bool* taken);

  trelvox::CWatchdog watchdog_;
};

// One random call: its VARIANTs own what they point at until Free().
struct CCall {
  // The defaults describe a well-formed call that asks for a result, an EXCEPINFO and an argument
  // index. The script test relies on that and sets just the DISPID, flags, names and arguments.
  DISPID id = 0;
  WORD flags = 0;
  std::vector<VARIANT> args;  // as DISPPARAMS holds them: last first
  std::vector<DISPID> named;
  // The three null flags replace a pointer in the call but not the counts beside it: two arguments
  // with nullArgs set arrive as cArgs 2 with rgvarg null. The three want flags decide whether the
  // caller passes an address for that output.
  bool nullParams = false, nullArgs = false, nullNamed = false, wantResult = true, wantExcep = true,
       wantArgErr = true;
  std::string text;  // what the call was, for a failure's message
  // Cells that by-reference arguments point at, with the values they had.
  std::vector<std::unique_ptr<LONG>> cells;
  // Held by pointer, like the cells, because arguments carry raw addresses into them. Those
  // addresses must stay put when the vector grows and when the CCall is moved out of Make.
  std::vector<std::unique_ptr<VARIANT>> inner;
  // Run appends both snapshots just before the call, index for index with cells and inner, so a
  // CCall is good for one Run.
  std::vector<LONG> cellsBefore;
  std::vector<std::string> innerBefore;

  // There is no destructor to do this, so whoever makes a call must see that Free runs; Run does
  // it as its last step. VariantClear does not free what a VT_BYREF argument points at, which is
  // why the by-reference VARIANTs need the second loop to release their own strings.
  void Free() {
    for (VARIANT& v : args) ::VariantClear(&v);
    for (auto& v : inner) ::VariantClear(v.get());
  }
};

// Generates calls from a seed. Choices come from the one generator in a fixed order, so a seed and
// a call's index identify the call. Adding or removing a Pick, or changing a table's size, changes
// the calls that later follow from the same seed.
class CCallMaker {
 public:
  CCallMaker(uint32_t seed, const std::wstring& good, const std::wstring& folder, CFakeObject* number,
             CFakeObject* mute)
      : rng_(seed), good_(good), folder_(folder), number_(number), mute_(mute) {}

  CCall Make() {
    CCall c;
    // DISPIDs the control is expected to know. A member added to the control has to be listed here
    // to be drawn often.
    static const DISPID members[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,         15,
                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, kBackColor, kFont};
    static const DISPID strange[] = {0,
                                     -1,
                                     29,
                                     30,
                                     1000,
                                     DISPID_NEWENUM,
                                     DISPID_EVALUATE,
                                     INT32_MIN,
                                     INT32_MAX,
                                     kForeColor,
                                     DISPID_PROPERTYPUT};
    // Eight draws in ten take a known member, so that enough calls get past the DISPID lookup and
    // reach argument conversion; the other two take a DISPID from the strange list.
    c.id = Pick(10) < 8 ? members[Pick(std::size(members))] : strange[Pick(std::size(strange))];
    // Besides the ordinary kinds there are no flags, all sixteen bits, and a put combined with a
    // method call. 0xFFFF contains both put bits, so it counts as a put further down.
    static const WORD flags[] = {DISPATCH_METHOD,
                                 DISPATCH_PROPERTYGET,
                                 DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                 DISPATCH_PROPERTYPUT,
                                 DISPATCH_PROPERTYPUTREF,
                                 0,
                                 0xFFFF,
                                 DISPATCH_PROPERTYPUT | DISPATCH_METHOD};
    c.flags = flags[Pick(std::size(flags))];
    // Seven times in ten the count is 0 to 2, otherwise 0 to 4, which mixes plausible counts with
    // some that are too long.
    const size_t count = Pick(10) < 7 ? Pick(3) : Pick(5);
    c.text = "Invoke(" + std::to_string(c.id) + ", flags " + std::to_string(c.flags) + ", [";
    for (size_t i = 0; i < count; ++i) {
      std::string what;
      // Value gets the call as well as the text because a by-reference argument stores its target
      // in the call. Arguments are pushed in rgvarg order, so the message also lists the last
      // argument first.
      c.args.push_back(Value(c, &what));
      c.text += (i ? ", " : "") + what;
    }
    c.text += "]";
    const bool put = c.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // Three draws in eight override the names whatever the flags and argument count are: two
    // names, an ordinary DISPID as a name, or none even for a put. The names may thus outnumber
    // the arguments. The other five give a put its required DISPID_PROPERTYPUT and leave other
    // calls unnamed.
    switch (Pick(8)) {
      case 0: c.named = {DISPID_PROPERTYPUT, 1}; break;
      case 1: c.named = {3}; break;
      case 2: c.named = {}; break;
      default:
        if (put) c.named = {DISPID_PROPERTYPUT};
    }
    if (!c.named.empty()) {
      c.text += " named";
      for (DISPID n : c.named) c.text += " " + std::to_string(n);
    }
    // Broken pointers are kept to about one call in forty for each kind, since they would
    // otherwise hide the argument handling behind an early refusal. If nullParams is set, the
    // other two have no effect, as the whole DISPPARAMS is withheld.
    c.nullParams = Pick(40) == 0;
    c.nullArgs = Pick(40) == 0;
    c.nullNamed = Pick(40) == 0;
    c.wantResult = Pick(6) != 0;
    c.wantExcep = Pick(6) != 0;
    c.wantArgErr = Pick(6) != 0;
    if (c.nullParams) c.text += " params null";
    if (c.nullArgs) c.text += " rgvarg null";
    if (c.nullNamed) c.text += " rgdispidNamedArgs null";
    return c;
  }

 private:
  // Gives 0 to n - 1, so n must not be 0. Plain modulo on mt19937 gives the same sequence with any
  // standard library, which the standard distributions do not promise.
  size_t Pick(size_t n) { return size_t(rng_() % n); }

  // Takes the length from the string rather than from a terminator, so an embedded NUL survives
  // into the BSTR. The caller owns the result.
  BSTR Text(const std::wstring& s) { return ::SysAllocStringLen(s.data(), UINT(s.size())); }

  // Builds one argument and describes it in *what. What the VARIANT owns is released by
  // VariantClear in Free; targets of by-reference arguments go into the call's cells or inner,
  // which outlive the Invoke.
  VARIANT Value(CCall& c, std::string* what) {
    VARIANT v;
    ::VariantInit(&v);
    // Includes both sides of the LONG limits: 2147483647.0 still fits, 2147483648.0 is one too
    // many and -2147483649.0 one too few. The fractions exercise rounding, and NaN and the
    // infinities have no integer value at all.
    static const double doubles[] = {0.0,
                                     -0.0,
                                     1.0,
                                     128.0,
                                     0.5,
                                     -7.25,
                                     1e300,
                                     -1e300,
                                     1e-300,
                                     3e9,
                                     -3e9,
                                     2147483647.0,
                                     2147483648.0,
                                     -2147483649.0,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::max()};
    static const LONG longs[] = {
        0, 1, -1, 30, 128, 256, 1000, INT32_MAX, INT32_MIN, INT32_MIN + 1, 0x7FFFFFF0, int32_t(0x80000005)};
    // Cases 0 to 24 and the default make up the 26 draws, so a new case needs a larger number
    // here. Types with two labels come up twice as often.
    switch (Pick(26)) {
      case 0: *what = "VT_EMPTY"; break;
      case 1:
        v.vt = VT_NULL;
        *what = "VT_NULL";
        break;
      case 2: {
        static const SHORT shorts[] = {0, 1, -1, 7, SHRT_MAX, SHRT_MIN};
        v.vt = VT_I2;
        v.iVal = shorts[Pick(std::size(shorts))];
        *what = "VT_I2 " + std::to_string(v.iVal);
        break;
      }
      case 3:
      case 4:
        v.vt = VT_I4;
        v.lVal = longs[Pick(std::size(longs))];
        *what = "VT_I4 " + std::to_string(v.lVal);
        break;
      case 5:
      case 6: {
        v.vt = VT_R8;
        v.dblVal = doubles[Pick(std::size(doubles))];
        std::ostringstream o;
        // A stream prints 1e-300 as such, where std::to_string's fixed notation would show it as
        // 0.000000 and make it look like zero.
        o << "VT_R8 " << v.dblVal;
        *what = o.str();
        break;
      }
      case 7: {
        v.vt = VT_R4;
        // Narrowing to an IEEE float turns 1e300 into infinity and 1e-300 into zero, so this type
        // meets those two more often than VT_R8 does.
        v.fltVal = float(doubles[Pick(std::size(doubles))]);
        std::ostringstream o;
        o << "VT_R4 " << v.fltVal;
        *what = o.str();
        break;
      }
      case 8:
      case 9: {
        static const wchar_t* texts[] = {L"",
                                         L"3",
                                         L" 12 ",
                                         L"-5",
                                         L"1e3",
                                         L"0x10",
                                         L"many",
                                         L"128.5",
                                         L"\u6ce2\u5f62",
                                         L"\u00e9t\u00e9",
                                         L"NaN",
                                         L"99999999999999999999"};
        v.vt = VT_BSTR;
        // There are 12 texts and 6 special strings, so k runs from 0 to 17: 0 to 11 index the
        // table, 12 is the null BSTR, and 17 falls to the last else, the missing file.
        const size_t k = Pick(std::size(texts) + 6);
        if (k < std::size(texts)) {
          v.bstrVal = Text(texts[k]);
          *what = "VT_BSTR \"" + Narrow(texts[k]) + "\"";
        } else if (k == std::size(texts)) {
          v.bstrVal = nullptr;  // a null BSTR is the empty string
          *what = "VT_BSTR null";
        } else if (k == std::size(texts) + 1) {
          // The literal is split because \034 would be read as a single octal escape. The length 5
          // counts 1, 2, the NUL, 3 and 4; without it the wstring would stop at the NUL.
          v.bstrVal =
              Text(std::wstring(L"12\0"
                                L"34",
                                5));
          *what = "VT_BSTR with a NUL";
        } else if (k == std::size(texts) + 2) {
          v.bstrVal = Text(std::wstring(200000, L'7'));
          *what = "VT_BSTR of 200000 characters";
        } else if (k == std::size(texts) + 3) {
          v.bstrVal = Text(good_);
          *what = "VT_BSTR the good file";
        } else if (k == std::size(texts) + 4) {
          v.bstrVal = Text(folder_);
          *what = "VT_BSTR a directory";
        } else {
          v.bstrVal = Text(folder_ + L"\\missing.wav");
          *what = "VT_BSTR a missing file";
        }
        break;
      }
      case 10:
        v.vt = VT_BOOL;
        v.boolVal = Pick(2) ? VARIANT_TRUE : VARIANT_FALSE;
        *what = "VT_BOOL";
        break;
      case 11:
        v.vt = VT_ERROR;
        v.scode = Pick(2) ? DISP_E_PARAMNOTFOUND : E_FAIL;  // a missing optional argument, or any
        *what = "VT_ERROR";
        break;
      case 12:
        v.vt = VT_CY;
        // VT_CY counts ten-thousandths, so 12345 stands for 1.2345, while INT64_MAX is far beyond
        // a LONG even after scaling.
        v.cyVal.int64 = Pick(2) ? INT64_MAX : 12345;
        *what = "VT_CY";
        break;
      case 13:
        v.vt = VT_DATE;
        v.date = doubles[Pick(std::size(doubles))];
        *what = "VT_DATE";
        break;
      case 14: {
        static const VARTYPE ints[] = {VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT};
        v.vt = ints[Pick(std::size(ints))];
        // Writing all eight bytes gives each width a defined value: -1 reads as 255 through VT_UI1
        // and as 65535 through VT_UI2.
        v.llVal = Pick(2) ? -1 : 42;
        // The 32-bit unsigned types get values above INT32_MAX, 4294967295 or 2147483653, which
        // turn negative if taken as a LONG.
        if (v.vt == VT_UI4 || v.vt == VT_UINT) v.ulVal = Pick(2) ? 0xFFFFFFFFu : 0x80000005u;
        *what = "integer vt " + std::to_string(v.vt);
        break;
      }
      case 15:
        v.vt = VT_DECIMAL;
        // The fields are set one by one because a DECIMAL overlays the whole VARIANT, vt included;
        // assigning a complete DECIMAL would overwrite the type set above.
        v.decVal.Lo64 = 77;
        v.decVal.scale = BYTE(Pick(2) ? 1 : 40);  // 40: not a valid scale
        v.decVal.sign = 0;
        *what = "VT_DECIMAL scale " + std::to_string(v.decVal.scale);
        break;
      case 16:
        v.vt = VT_DISPATCH;
        v.pdispVal = nullptr;
        *what = "VT_DISPATCH null";
        break;
      case 17: {
        CFakeObject* o = Pick(2) ? number_ : mute_;
        v.vt = Pick(2) ? VT_DISPATCH : VT_UNKNOWN;
        // The VARIANT owns this reference and VariantClear releases it in Free. The reference
        // counts checked at the end of the random test depend on the pair.
        o->AddRef();
        // Serves VT_UNKNOWN too: pdispVal and punkVal share storage, and IDispatch derives from
        // IUnknown.
        v.pdispVal = o;
        *what = std::string(v.vt == VT_DISPATCH ? "VT_DISPATCH" : "VT_UNKNOWN") +
                (o == number_ ? " answering 40" : " without a value");
        break;
      }
      case 18:
        v.vt = VT_UNKNOWN;
        v.punkVal = nullptr;
        *what = "VT_UNKNOWN null";
        break;
      case 19:
      case 20: {
        v.vt = VT_BYREF | VT_I4;
        if (Pick(3) == 0) {
          v.plVal = nullptr;
          *what = "VT_BYREF|VT_I4 null";
        } else {
          // A recognisable starting value, so that a write by a failed call shows up against the
          // snapshot.
          c.cells.push_back(std::make_unique<LONG>(LONG(0x1234)));
          v.plVal = c.cells.back().get();
          *what = "VT_BYREF|VT_I4";
        }
        break;
      }
      case 21: {
        v.vt = VT_BYREF | VT_VARIANT;
        const size_t k = Pick(4);
        if (k == 0) {
          v.pvarVal = nullptr;
          *what = "VT_BYREF|VT_VARIANT null";
        } else {
          // One draw in four is a null pointer; the others point at a VARIANT holding a number, a
          // string, or a further reference. In the last case both the inner VARIANT and the LONG
          // behind it are compared after a failure.
          c.inner.push_back(std::make_unique<VARIANT>());
          VARIANT* in = c.inner.back().get();
          ::VariantInit(in);
          if (k == 1) {
            in->vt = VT_I4;
            in->lVal = 17;
            *what = "VT_BYREF|VT_VARIANT to VT_I4 17";
          } else if (k == 2) {
            in->vt = VT_BSTR;
            in->bstrVal = Text(L"23");
            *what = "VT_BYREF|VT_VARIANT to VT_BSTR \"23\"";
          } else {
            // A by-reference variant inside a by-reference variant.
            c.cells.push_back(std::make_unique<LONG>(LONG(0x4321)));
            in->vt = VT_BYREF | VT_I4;
            in->plVal = c.cells.back().get();
            *what = "VT_BYREF|VT_VARIANT to VT_BYREF|VT_I4";
          }
        }
        break;
      }
      case 22: {
        static const VARTYPE refs[] = {VT_BSTR,     VT_R8,      VT_R4,   VT_I2,
                                       VT_DISPATCH, VT_UNKNOWN, VT_BOOL, VT_DECIMAL};
        v.vt = VT_BYREF | refs[Pick(std::size(refs))];
        v.byref = nullptr;
        *what = "VT_BYREF|" + std::to_string(v.vt & VT_TYPEMASK) + " null";
        break;
      }
      case 23: {
        v.vt = VT_ARRAY | (Pick(2) ? VT_I4 : VT_VARIANT);
        if (Pick(3) == 0) {
          v.parray = nullptr;
          *what = "VT_ARRAY null";
        } else {
          // The mask strips VT_ARRAY to leave the element type. The array has three elements from
          // index 0 and is destroyed by VariantClear.
          v.parray = ::SafeArrayCreateVector(v.vt & VT_TYPEMASK, 0, 3);
          *what = "VT_ARRAY of 3";
        }
        break;
      }
      case 24: {
        static const VARTYPE odd[] = {0x7FFF,    VT_VECTOR | VT_I4, VT_RECORD, VT_PTR,
                                      VT_LPWSTR, VT_HRESULT,        100};
        v.vt = odd[Pick(std::size(odd))];
        // Whatever a reader takes the payload for, it finds zero or a null pointer and not stray
        // bits.
        v.llVal = 0;
        *what = "odd vt " + std::to_string(v.vt);
        break;
      }
      default: {
        v.vt = VT_BYREF | VT_BSTR;
        c.inner.push_back(std::make_unique<VARIANT>());
        VARIANT* holder = c.inner.back().get();
        ::VariantInit(holder);
        holder->vt = VT_BSTR;
        holder->bstrVal = Text(L"31");
        // Points into the holder, which keeps ownership of the string. If a failed call replaces
        // the text through this pointer, the comparison of inner VARIANTs notices.
        v.pbstrVal = &holder->bstrVal;
        *what = "VT_BYREF|VT_BSTR \"31\"";
        break;
      }
    }
    return v;
  }

  std::mt19937 rng_;
  std::wstring good_, folder_;
  // Both objects are borrowed from the test and must outlive the maker and the calls it made.
  CFakeObject* number_;
  CFakeObject* mute_;
};

// The answers a caller may get. S_OK is the one success code accepted, so S_FALSE is reported, and
// so are general failures such as E_FAIL, E_UNEXPECTED or E_OUTOFMEMORY.
bool Clean(HRESULT hr) {
  switch (hr) {
    case S_OK:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_NONAMEDARGS:
    case DISP_E_EXCEPTION:
    case E_INVALIDARG:
    case E_NOTIMPL: return true;
    default: return false;
  }
}

// Expects *before to match the control's present state. A failed call leaves *before as it is,
// since nothing should have changed; a successful one replaces it with a new observation. This
// chain lets one Observe per call do for both sides of the comparison.
std::string OcxDispatchFuzz::Run(CCall& c, std::string* before, bool* taken) {
  // Snapshots are taken before the Invoke, through the call's own cells and inner, so they hold
  // whatever argument position points there.
  for (auto& cell : c.cells) c.cellsBefore.push_back(*cell);
  for (auto& v : c.inner) c.innerBefore.push_back(Describe(*v));
  DISPPARAMS p{c.nullArgs ? nullptr : c.args.data(), c.nullNamed ? nullptr : c.named.data(),
               UINT(c.args.size()), UINT(c.named.size())};
  VARIANT result;
  ::VariantInit(&result);
  // VT_I4 owns nothing, so the callee can overwrite it without a leak. A failing call must still
  // reset it to VT_EMPTY, which is checked below.
  result.vt = VT_I4;  // what a caller left there: the call starts it afresh
  result.lVal = 99;
  EXCEPINFO excep{};
  // Lies far above the argument counts used here, so an index the control did not fill in fails
  // the range checks below.
  UINT argErr = 0xDEAD;
  // The watchdog holds the address of the text, which must stay valid until Stop. The span covers
  // the Invoke alone, not the observations that follow.
  watchdog_.Start(&c.text);
  const HRESULT hr = Control()->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, c.flags,
                                       c.nullParams ? nullptr : &p, c.wantResult ? &result : nullptr,
                                       c.wantExcep ? &excep : nullptr, c.wantArgErr ? &argErr : nullptr);
  watchdog_.Stop();
  std::ostringstream why;
  if (!Clean(hr)) why << "answered 0x" << std::hex << hr << std::dec << "; ";
  // The EXCEPINFO was zeroed, so a description that was left untouched is null here and is
  // reported just like an empty one.
  if (hr == DISP_E_EXCEPTION && c.wantExcep && (!excep.bstrDescription || !*excep.bstrDescription))
    why << "an exception without a message; ";
  // The index refers to rgvarg, last argument first. With no arguments no index is in range, so a
  // type mismatch is then itself reported.
  if (hr == DISP_E_TYPEMISMATCH && c.wantArgErr && argErr >= c.args.size())
    why << "a mismatch at argument " << argErr << " of " << c.args.size() << "; ";
  // For this code the index refers to the named DISPIDs, not to the arguments.
  if (hr == DISP_E_PARAMNOTFOUND && c.wantArgErr && argErr >= c.named.size())
    why << "a named argument not found at " << argErr << " of " << c.named.size() << "; ";
  ::SysFreeString(excep.bstrDescription);
  ::SysFreeString(excep.bstrSource);
  ::SysFreeString(excep.bstrHelpFile);
  if (FAILED(hr)) {
    if (c.wantResult && result.vt != VT_EMPTY)
      why << "a failed call left a result of vt " << result.vt << "; ";
    for (size_t k = 0; k < c.cells.size(); ++k)
      if (*c.cells[k] != c.cellsBefore[k]) why << "a failed call wrote a by-reference cell; ";
    for (size_t k = 0; k < c.inner.size(); ++k)
      if (Describe(*c.inner[k]) != c.innerBefore[k]) why << "a failed call changed a by-reference VARIANT; ";
    // If a failed call did change the control, *before keeps the older state, so the same
    // difference can be reported again until a later call succeeds.
    const std::string after = Observe();
    if (after != *before)
      why << "a failed call changed the control:\n-- before\n" << *before << "-- after\n" << after;
  } else {
    *taken = true;
    *before = Observe();
  }
  // When no result was requested, the local VARIANT still holds the plain number put there and
  // needs no clearing.
  if (c.wantResult) ::VariantClear(&result);
  // Comes after the comparisons, which read the cells and the inner VARIANTs.
  c.Free();
  return why.str();
}

TEST_F(OcxDispatchFuzz, RandomCallsAnswerCleanlyAndFailuresChangeNothing) {
  // Declared outside the seed loop so that they outlive the controls that are handed them, and so
  // that their counts cover the whole run.
  CFakeObject number(true), mute(false);
  const std::wstring folder = Wide(dir_.Path());
  int failures = 0, calls = 0, taken = 0;
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A control of its own for each seed, with a file loaded.
    if (control_) control_->Release();
    control_ = nullptr;
    VARIANT path = Text(Wide(good_));
    // Loading a file first gives the random calls a length, a scroll range and a selection to
    // disturb.
    ASSERT_EQ(Call(L"LoadWaveFile", DISPATCH_METHOD, {path}), S_OK);
    ::VariantClear(&path);
    CCallMaker maker(seed, Wide(good_), folder, &number, &mute);
    std::string before = Observe();
    // Up to 1500 calls for each seed, 6000 in all. The failure count spans the seeds, so after ten
    // failures the remaining seeds make no calls.
    for (int i = 0; i < 1500 && failures < 10; ++i) {
      CCall c = maker.Make();
      bool took = false;
      const std::string why = Run(c, &before, &took);
      ++calls;
      taken += took;
      if (!why.empty()) {
        ADD_FAILURE() << "call " << i << ": " << c.text << ": " << why;
        ++failures;
      }
    }
  }
  // The control goes first, so that references it rightly held while alive are given back before
  // the counts are read.
  if (control_) control_->Release();
  control_ = nullptr;
  // The one reference left is the object's own. A higher count means a reference was kept, a lower
  // one that too many were released.
  EXPECT_EQ(number.Refs(), 1) << "the control kept or dropped references to an object it was given";
  EXPECT_EQ(mute.Refs(), 1) << "the control kept or dropped references to an object it was given";
  // Keeps the test from passing emptily: if nearly every call were refused, the state would hardly
  // move and the comparisons would prove little.
  EXPECT_GT(taken, 100) << "too few calls were taken to move the state: " << taken << " of " << calls;
  std::printf("%d calls, %d taken\n", calls, taken);
}

// The fuzz_host corpus and reproducers, their get, put and call lines made into Invoke calls:
// each word a VARIANT of the type it looks like (a whole number VT_I4, another number VT_R8,
// anything else VT_BSTR), the by-reference outputs cells of the caller's, the files the
// scripts name the small files of the fuzz target. The same checks as above.
TEST_F(OcxDispatchFuzz, TheHostCorpusThroughRealVariants) {
  // The fuzz target's files, by the names its scripts use.
  auto frames = [](size_t n) { return trelvox::PatternData(n); };
  trelvox::WriteWave(dir_.File("tone.wav"), frames(3000));
  // The sizes cover the edges: three frames, a header without data, a header cut off at 20 bytes,
  // and 100 frames followed by three stray bytes.
  trelvox::WriteWave(dir_.File("short.wav"), frames(3));
  trelvox::WriteWave(dir_.File("header.wav"), "");
  trelvox::WriteFileBytes(dir_.File("tiny.wav"), trelvox::Header40().substr(0, 20));
  trelvox::WriteWave(dir_.File("odd.wav"), frames(100) + "\x12\x34\x56");
  // The 800 bytes make 400 frames in this format and in the next: one channel of two bytes, or two
  // channels of one byte.
  trelvox::WriteWave(dir_.File("mono.wav"), std::string(800, '\x5A'), trelvox::Header40(44100, 1, 16));
  trelvox::WriteWave(dir_.File("eight.wav"), std::string(800, '\xA5'), trelvox::Header40(44100, 2, 8));

  std::vector<std::filesystem::path> scripts;
  for (const char* folder : {"fuzz/corpus/fuzz_host", "fuzz/regressions/fuzz_host"})
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(TRELVOX_SOURCE_TREE) / folder))
      if (e.path().extension() == ".host") scripts.push_back(e.path());
  // Directory order is unspecified; sorting makes runs repeatable and failures easy to compare.
  std::sort(scripts.begin(), scripts.end());
  // An empty corpus would otherwise pass without making a call.
  ASSERT_GE(scripts.size(), 5u);

  int calls = 0, taken = 0, failures = 0;
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.filename().string());
    if (control_) control_->Release();
    control_ = nullptr;
    // Each script starts on a new control with no file loaded, and its lines then build on each
    // other's state.
    std::string before = Observe();
    // Binary mode passes the bytes on unchanged; in text mode on Windows a 0x1A byte would end the
    // script early.
    std::ifstream in(script, std::ios::binary);
    std::string line;
    while (std::getline(in, line) && failures < 10) {
      std::vector<std::string> w;
      std::string error;
      if (!trelvox::SplitWords(line, &w, &error) || w.size() < 2) continue;
      const bool put = w[0] == "put", get = w[0] == "get";
      if (!put && !get && w[0] != "call") continue;
      DISPID id = DISPID_UNKNOWN;
      const std::wstring name = Wide(w[1]);
      LPOLESTR n = const_cast<LPOLESTR>(name.c_str());
      const HRESULT found = Control()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
      // A name the control does not know has to be refused with the id at DISPID_UNKNOWN. There is
      // nothing to invoke, so the line ends here.
      if (found != S_OK) {
        EXPECT_EQ(found, DISP_E_UNKNOWNNAME) << line;
        EXPECT_EQ(id, DISPID_UNKNOWN) << line;
        continue;
      }
      CCall c;
      c.id = id;
      c.flags = put ? DISPATCH_PROPERTYPUT : get ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
      if (put) c.named = {DISPID_PROPERTYPUT};
      c.text = line;
      std::vector<VARIANT> args;
      // Arguments of LoadWaveFile stay strings even if they look like numbers, because they are
      // file names.
      const bool load = !put && !get && trelvox::EqualsNoCase(w[1], "LoadWaveFile");
      for (size_t i = 2; i < w.size(); ++i) {
        VARIANT v;
        ::VariantInit(&v);
        const char* b = w[i].c_str();
        char* e = nullptr;
        // Base 0 accepts the C prefixes: 0x10 is 16 and 010 is 8. The end pointer must reach the
        // end of the word for it to count as a number; an empty word would also satisfy that,
        // hence the separate test.
        const long long whole = std::strtoll(b, &e, 0);
        if (!load && !w[i].empty() && !*e && whole >= INT32_MIN && whole <= UINT32_MAX) {
          v.vt = VT_I4;
          // Values up to UINT32_MAX wrap into the LONG, so 0xFFFFFFFF becomes -1. 4294967296 is
          // out of range and goes on as a VT_R8.
          v.lVal = LONG(uint32_t(whole));
        } else if (!load && !w[i].empty() && (std::strtod(b, &e), !*e)) {
          v.vt = VT_R8;
          v.dblVal = std::strtod(b, nullptr);
        } else {
          // The script's folder is dropped and the name looked up in the test's directory, so a
          // name not written above becomes a missing file.
          const std::string word = load ? dir_.File(std::filesystem::path(w[i]).filename().string()) : w[i];
          v.vt = VT_BSTR;
          const std::wstring t = Wide(word);
          v.bstrVal = ::SysAllocStringLen(t.data(), UINT(t.size()));
        }
        args.push_back(v);
      }
      // The two methods that answer through their arguments get cells of the caller's.
      if (!put && !get && w.size() == 2 &&
          (trelvox::EqualsNoCase(w[1], "GetScrollRanges") ||
           trelvox::EqualsNoCase(w[1], "GetCurSelectionRange")))
        for (int k = 0; k < 2; ++k) {
          // Added when the script gave no arguments of its own; a script that passes some keeps
          // them, wrong types included.
          c.cells.push_back(std::make_unique<LONG>(LONG(0x1234)));
          args.push_back(LongRef(c.cells.back().get()));
        }
      // Scripts list arguments first to last, DISPPARAMS last to first. The VARIANTs are copied
      // bitwise and belong to c.args from here on, so the local vector must not clear them.
      c.args.assign(args.rbegin(), args.rend());
      bool took = false;
      const std::string why = Run(c, &before, &took);
      ++calls;
      taken += took;
      if (!why.empty()) {
        ADD_FAILURE() << line << ": " << why;
        ++failures;
      }
    }
  }
  if (control_) control_->Release();
  control_ = nullptr;
  // Low floors that catch a corpus whose lines are no longer recognised, or whose calls are nearly
  // all refused.
  EXPECT_GT(calls, 50);
  EXPECT_GT(taken, 20);
  std::printf("%d calls, %d taken\n", calls, taken);
}

}  // namespace
