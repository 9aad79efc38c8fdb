// TRELVOX.OCX's control saved and loaded by a container through the system's interfaces
// (IPersistStreamInit with the control's stream form, IPersistPropertyBag with typed
// VARIANTs, IPersistStorage with its "Contents" stream), the property pages it offers, and
// its own property page as the system's IPropertyPage.
#include "support/stream_form.h"

#include "ocx/ocx_client.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>
#include <map>

namespace {

using namespace ocx_client;

// Each test makes controls through the inherited class factory, sets values by automation calls,
// saves them to a stream, a property bag or a storage, and checks a second or fresh control loaded
// from that against the same settings and the bytes of stream_form::Bytes(). The test objects here
// play the container's side. A control takes one initialisation, by InitNew, by a load or by a
// first property call, so the order of these calls matters and failure cases make a control each.
// The inherited control_ decides which control Call reaches, and the thread's error object carries
// the reasons of refusals.
const wchar_t* kPageClsid = L"{F9DE99EA-E942-4B23-9760-0C7F343F3C10}";
const CLSID kStockFontPage{0x7EBDAAE0, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};
const CLSID kStockColorPage{0x7EBDAAE1, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};

// An object of the test's own that lives on its stack: one interface, no reference count.
template <typename I>
class CTestObject : public I {
 public:
  explicit CTestObject(REFIID iid) : iid_(iid) {}
  // Answers for IUnknown and the one interface given to the constructor, and hands out the pointer
  // without counting it. A query for a base interface other than IUnknown, such as
  // ISequentialStream on the stream below, is refused.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == iid_) {
      *out = static_cast<I*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants: a Release by the code under test deletes nothing, so the object must
  // outlive whoever was given its pointer.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

 private:
  const IID iid_;
};

// A memory property bag as a container keeps one: VARIANTs by name, in the order written.
class CMemoryBag final : public CTestObject<IPropertyBag> {
 public:
  CMemoryBag() : CTestObject(IID_IPropertyBag) {}
  // The bag owns its copies of the values, strings and object references included, and frees them
  // here.
  ~CMemoryBag() {
    for (auto& [name, v] : values) ::VariantClear(&v);
  }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    auto it = values.find(name);
    // A name the bag does not hold is an error to the reader, with v left as it came. Loads from a
    // partly filled bag therefore have to take this failure as "keep the default".
    if (it == values.end()) return E_INVALIDARG;
    // On entry v->vt is the type the reader asks for. It is kept first because VariantInit sets it
    // to VT_EMPTY, which would turn each typed read into a plain copy.
    VARTYPE want = v->vt;
    ::VariantInit(v);
    // As a container's bag does: the type asked for, when the value converts.
    if (want != VT_EMPTY) return ::VariantChangeType(v, &it->second, 0, want);
    return ::VariantCopy(v, &it->second);
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* v) override {
    // A new name gets a zeroed VARIANT, which is VT_EMPTY, so clearing the slot is valid for new
    // and old names alike. Writing a name twice replaces its value but puts the name in the order
    // list twice, so a duplicate write shows up in a comparison of order.
    VARIANT& slot = values[name];
    ::VariantClear(&slot);
    order.push_back(name);
    return ::VariantCopy(&slot, v);
  }
  // Takes over what v owns: Write stores a copy, then the original is cleared. The caller must not
  // clear or release it afterwards, and an interface pointer passed in leaves the bag holding the
  // one reference.
  void Put(const std::wstring& name, VARIANT v) {
    Write(name.c_str(), &v);
    ::VariantClear(&v);
  }
  std::map<std::wstring, VARIANT> values;
  std::vector<std::wstring> order;
};

class CErrorLog final : public CTestObject<IErrorLog> {
 public:
  CErrorLog() : CTestObject(IID_IErrorLog) {}
  HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR name, EXCEPINFO* info) override {
    // A name and a description are added on each call, with empty text where the pointer is null,
    // so the two lists stay the same length and the number of descriptions is the number of errors
    // reported.
    names.push_back(name ? name : L"");
    descriptions.push_back(info && info->bstrDescription ? info->bstrDescription : L"");
    return S_OK;
  }
  std::vector<std::wstring> names, descriptions;
};

// A property frame's site for its pages.
class CPageSite final : public CTestObject<IPropertyPageSite> {
 public:
  CPageSite() : CTestObject(IID_IPropertyPageSite) {}
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* id) override {
    *id = 1033;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** out) override {
    *out = nullptr;
    // No container object is offered; the out pointer is null as COM asks of a failed call.
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }
};

// A stream over another that gives its first reads and then fails, as a stream on a broken
// medium does; it says nothing of how far the failed read moved.
class CFailingStream final : public CTestObject<IStream> {
 public:
  // The inner stream is borrowed without a reference, so the test keeps it alive for as long as
  // this wrapper is used and releases it itself.
  CFailingStream(IStream* inner, int goodReads)
      : CTestObject(IID_IStream), inner_(inner), goodReads_(goodReads) {}
  HRESULT STDMETHODCALLTYPE Read(void* out, ULONG n, ULONG* got) override {
    // The count is tested before it drops: with goodReads 1 the first read sees 1 and passes
    // through, the second sees 0 and fails, and so do those after it.
    if (goodReads_-- > 0) return inner_->Read(out, n, got);
    ULONG half = 0;
    // The failing read still moves the inner stream, by up to half the request, and then reports 0
    // bytes. A request for 4,096 bytes may move it 2,048. A loader that rewinds by adding up the
    // counts it was given would end in the wrong place; it needs the absolute position taken
    // before its first read.
    inner_->Read(out, n / 2, &half);
    if (got) *got = 0;
    return STG_E_READFAULT;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* in, ULONG n, ULONG* done) override {
    return inner_->Write(in, n, done);
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER by, DWORD from, ULARGE_INTEGER* at) override {
    return inner_->Seek(by, from, at);
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER n) override { return inner_->SetSize(n); }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flags) override { return inner_->Stat(st, flags); }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  IStream* inner_;
  int goodReads_;
};

// Makes a VT_UI4 value, which can hold a system colour such as 0x8000000F without a sign. It owns
// nothing, so it needs no clearing.
VARIANT Unsigned(ULONG v) {
  VARIANT r;
  ::VariantInit(&r);
  r.vt = VT_UI4;
  r.ulVal = v;
  return r;
}

// The caller owns the reference returned and releases it. A refused query marks the test as failed
// but does not stop it.
template <typename T>
T* As(IUnknown* object, REFIID iid) {
  T* p = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

std::wstring ErrorDescription() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it, so a description can be read
  // once per failure. Tests that check a reason first call SetErrorInfo with null, or text left by
  // an earlier call could pass for the new one.
  if (::GetErrorInfo(0, &info) != S_OK || !info) return L"";
  BSTR d = nullptr;
  info->GetDescription(&d);
  std::wstring r = d ? d : L"";
  ::SysFreeString(d);
  info->Release();
  return r;
}

class OcxPersist : public Ocx {
 protected:
  void TearDown() override {
    // second_ came from the inherited factory_, so it is let go before the base class takes its
    // own things down.
    if (second_) second_->Release();
    Ocx::TearDown();
  }
  // A second control of the same class.
  IDispatch* Second() {
    // Made at the first request and then kept, so repeated calls in one test give the same control
    // with its state. The fixture holds the reference; callers do not release it.
    if (!second_) {
      EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&second_)), S_OK);
    }
    return second_;
  }
  // Call works on control_, so the wanted control is put there for one property read and the old
  // one put back. The read also initialises a control that is still new, so InitNew or Load must
  // come before the first GetOf on it.
  LONG GetOf(IDispatch* control, const wchar_t* name) {
    IDispatch* saved = control_;
    control_ = control;
    VARIANT r;
    ::VariantInit(&r);
    EXPECT_EQ(Call(name, DISPATCH_PROPERTYGET, {}, &r), S_OK) << name;
    control_ = saved;
    VARIANT l;
    ::VariantInit(&l);
    // Values are compared as a signed 32-bit LONG whatever type the getter returned. A system
    // colour is then negative: 0x8000000F reads as -2147483633, which is why expected values are
    // cast to LONG.
    EXPECT_EQ(::VariantChangeType(&l, &r, 0, VT_I4), S_OK);
    ::VariantClear(&r);
    return l.lVal;
  }
  // Sets the values on control_, which is the fixture's first control unless a test has swapped
  // it. An ASSERT here leaves this helper at the first refused value, not the test that called it.
  void ApplySettings() {
    for (const auto& s : stream_form::kSettings)
      ASSERT_EQ(Call(win32Name(s.name).c_str(), DISPATCH_PROPERTYPUT, {Long(s.value)}), S_OK) << s.name;
  }
  void ExpectSettings(IDispatch* control) {
    for (const auto& s : stream_form::kSettings)
      EXPECT_EQ(GetOf(control, win32Name(s.name).c_str()), s.value) << s.name;
  }
  // Widens byte by byte, which is right for ASCII names.
  static std::wstring win32Name(const char* name) { return std::wstring(name, name + std::strlen(name)); }
  // The control's stream form through IPersistStreamInit::Save.
  std::vector<uint8_t> StreamForm(IDispatch* control) {
    auto* ps = As<IPersistStreamInit>(control, IID_IPersistStreamInit);
    IStream* s = StreamOf({});
    // FALSE leaves the control's modified flag as it was, so taking the stream form does not
    // disturb a later check of IsDirty.
    EXPECT_EQ(ps->Save(s, FALSE), S_OK);
    std::vector<uint8_t> bytes = BytesOf(s);
    s->Release();
    ps->Release();
    return bytes;
  }

  IDispatch* second_ = nullptr;
};

TEST_F(OcxPersist, StreamSaveWritesTheControlsStreamFormAndClearsDirtyWhenAsked) {
  auto* ps = As<IPersistStreamInit>(Control(), IID_IPersistStreamInit);
  CLSID id{};
  EXPECT_EQ(ps->GetClassID(&id), S_OK);
  EXPECT_TRUE(::IsEqualCLSID(id, clsid_));
  // InitNew comes before the first property put, because a put would itself initialise the control
  // and make this call fail.
  EXPECT_EQ(ps->InitNew(), S_OK);
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  ApplySettings();
  EXPECT_EQ(ps->IsDirty(), S_OK);

  const std::vector<uint8_t> want = stream_form::Bytes();
  ULARGE_INTEGER size{};
  EXPECT_EQ(ps->GetSizeMax(&size), S_OK);
  // The size is checked as the exact length of the stream form, not just as an upper bound.
  EXPECT_EQ(size.QuadPart, want.size());
  EXPECT_EQ(ps->IsDirty(), S_OK);

  IStream* s = StreamOf({});
  EXPECT_EQ(ps->Save(s, FALSE), S_OK);
  EXPECT_EQ(BytesOf(s), want);
  EXPECT_EQ(ps->IsDirty(), S_OK);
  s->Release();
  s = StreamOf({});
  EXPECT_EQ(ps->Save(s, TRUE), S_OK);
  EXPECT_EQ(BytesOf(s), want);
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  s->Release();

  // A container may ask for either base interface by its own IID, and COM does not answer for a
  // base just because the derived one is supported. Each is queried and used separately to show
  // that it reaches the same control.
  IPersistStream* plain = As<IPersistStream>(Control(), IID_IPersistStream);
  IPersist* persist = As<IPersist>(Control(), IID_IPersist);
  EXPECT_EQ(persist->GetClassID(&id), S_OK);
  EXPECT_TRUE(::IsEqualCLSID(id, clsid_));
  s = StreamOf({});
  EXPECT_EQ(plain->Save(s, TRUE), S_OK);
  EXPECT_EQ(BytesOf(s), want);
  s->Release();
  persist->Release();
  plain->Release();
  EXPECT_EQ(ps->Save(nullptr, TRUE), E_POINTER);
  EXPECT_EQ(ps->GetSizeMax(nullptr), E_POINTER);

  // A stream that takes no writes: the save fails and the control stays modified.
  ASSERT_EQ(Call(L"ScaleHeight", DISPATCH_PROPERTYPUT, {Long(51)}), S_OK);
  ILockBytes* lock = nullptr;
  ASSERT_EQ(::CreateILockBytesOnHGlobal(nullptr, TRUE, &lock), S_OK);
  IStorage* stg = nullptr;
  ASSERT_EQ(
      ::StgCreateDocfileOnILockBytes(lock, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg),
      S_OK);
  IStream* readOnly = nullptr;
  // The stream is created, let go and opened again for reading, since the exclusive share mode
  // does not allow both at once. Writes to the reopened stream then fail.
  ASSERT_EQ(stg->CreateStream(L"x", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &readOnly), S_OK);
  readOnly->Release();
  ASSERT_EQ(stg->OpenStream(L"x", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &readOnly), S_OK);
  EXPECT_TRUE(FAILED(ps->Save(readOnly, TRUE)));
  // The save just before with TRUE had cleared the modified flag and the put of 51 set it again,
  // so S_OK here shows that a failed save does not clear it even when asked to.
  EXPECT_EQ(ps->IsDirty(), S_OK);
  readOnly->Release();
  stg->Release();
  lock->Release();
  ps->Release();
}

TEST_F(OcxPersist, StreamLoadGivesASecondControlTheSameValuesAndStopsAfterThem) {
  std::vector<uint8_t> bytes = stream_form::Bytes();
  const size_t length = bytes.size();
  // What a container writes after the control's properties stays for the container.
  for (uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF}) bytes.push_back(b);
  IStream* s = StreamOf(bytes);
  // No property of the second control is read before the load, as that would initialise it and the
  // load would be refused.
  auto* ps = As<IPersistStreamInit>(Second(), IID_IPersistStreamInit);
  ASSERT_EQ(ps->Load(s), S_OK);
  // The four extra bytes are still ahead of the stream's position, so the next reader starts at
  // 0xDE. A loader that reads in larger blocks has to seek back to the end of its own data.
  EXPECT_EQ(Position(s), length);
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  ExpectSettings(Second());
  EXPECT_EQ(GetOf(Second(), L"MajTickInterval"), 80);  // a default, as stored
  EXPECT_EQ(StreamForm(Second()), stream_form::Bytes());
  s->Release();

  // Initialised once only.
  s = StreamOf(stream_form::Bytes());
  EXPECT_EQ(ps->Load(s), E_UNEXPECTED);
  EXPECT_EQ(ps->InitNew(), CO_E_ALREADYINITIALIZED);
  // The null check comes before the check for an earlier initialisation: this control is already
  // loaded, yet the answer is E_POINTER and not E_UNEXPECTED.
  EXPECT_EQ(ps->Load(nullptr), E_POINTER);
  s->Release();
  ps->Release();

  // A control a script used first (no InitNew) is initialised by that use.
  EXPECT_EQ(GetOf(Control(), L"ScaleHeight"), 30);
  ps = As<IPersistStreamInit>(Control(), IID_IPersistStreamInit);
  EXPECT_EQ(ps->InitNew(), CO_E_ALREADYINITIALIZED);
  ps->Release();
}

TEST_F(OcxPersist, AStreamThatCannotBeLoadedIsRefusedAndLeavesTheControlNew) {
  const std::vector<uint8_t> good = stream_form::Bytes();
  // Overwrites bytes of a good form in place, so its length stays right and the patched value is
  // the one thing wrong. The patch must fit inside the form.
  auto with = [&](size_t at, std::initializer_list<uint8_t> patch) {
    std::vector<uint8_t> b = good;
    size_t i = at;
    for (uint8_t v : patch) b[i++] = v;
    return b;
  };
  // The font's parts are its flags at byte 16, its size as a 4-byte float at 17, its face length
  // in two bytes at 21 and the face from 23. So font + 7 patches the first letter of the face,
  // font + 10 cuts the form after three letters, and the size bytes 00 00 C0 7F are the float
  // 0x7FC00000, a NaN.
  const size_t font = 16;  // the font's flag byte; its face length at font + 5
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"only the version", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"ends inside the face", std::vector<uint8_t>(good.begin(), good.begin() + font + 10)},
      {"version 2.0", with(0, {0x00, 0x00, 0x02, 0x00})},
      {"version 0.9", with(0, {0x09, 0x00, 0x00, 0x00})},
      {"a face of 65,535 bytes that are not there", with(font + 5, {0xFF, 0xFF})},
      {"unknown font flags", with(font, {0x80})},
      {"a font of 0 points", with(font + 1, {0x00, 0x00, 0x00, 0x00})},
      {"a font size that is no number", with(font + 1, {0x00, 0x00, 0xC0, 0x7F})},
      {"a face with a control character", with(font + 7, {0x01})},
      {"a megabyte of nothing", std::vector<uint8_t>(1 << 20, 0)},
  };
  for (const Case& c : cases) {
    IDispatch* control = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    auto* ps = As<IPersistStreamInit>(control, IID_IPersistStreamInit);
    IStream* s = StreamOf(c.bytes);
    ::SetErrorInfo(0, nullptr);
    EXPECT_TRUE(FAILED(ps->Load(s))) << c.what;
    EXPECT_NE(ErrorDescription(), L"") << c.what;
    // The refused load puts the stream back at its start, so a container can read the same bytes
    // another way.
    EXPECT_EQ(Position(s), 0u) << c.what;
    EXPECT_EQ(ps->IsDirty(), S_FALSE) << c.what;
    s->Release();
    // Still new: the container may load a good stream instead.
    s = StreamOf(good);
    EXPECT_EQ(ps->Load(s), S_OK) << c.what;
    s->Release();
    ps->Release();
    ExpectSettings(control);
    control->Release();
  }
}

TEST_F(OcxPersist, AStreamThatFailsPartWayIsLeftWhereItWasAndTheControlNew) {
  // Bytes of the container's own first, then more than one read's worth.
  std::vector<uint8_t> bytes = {7, 7, 7};
  const std::vector<uint8_t> good = stream_form::Bytes();
  bytes.insert(bytes.end(), good.begin(), good.end());
  // Zeros after the good form make the stream long enough to need a second read, which is the one
  // that fails. If the loader's block size ever grows to 10,000 bytes or more, this length must
  // grow with it.
  bytes.resize(10000, 0);
  IStream* inner = StreamOf(bytes);
  LARGE_INTEGER three{};
  three.QuadPart = 3;
  inner->Seek(three, STREAM_SEEK_SET, nullptr);
  CFailingStream failing(inner, 1);
  auto* ps = As<IPersistStreamInit>(Control(), IID_IPersistStreamInit);
  ::SetErrorInfo(0, nullptr);
  EXPECT_EQ(ps->Load(&failing), STG_E_READFAULT);
  EXPECT_NE(ErrorDescription().find(L"cannot be read from the stream"), std::wstring::npos);
  // The position is back at 3, where the load began, not at 0 and not where the failed read had
  // left it.
  EXPECT_EQ(Position(inner), 3u);
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  EXPECT_EQ(ps->InitNew(), S_OK);
  ps->Release();
  EXPECT_EQ(GetOf(Control(), L"Waveform"), 0x0000FF);
  inner->Release();
}

TEST_F(OcxPersist, PropertyBagHoldsTypedValuesAndLoadsThemIntoASecondControl) {
  auto* pb = As<IPersistPropertyBag>(Control(), IID_IPersistPropertyBag);
  ASSERT_EQ(pb->InitNew(), S_OK);
  EXPECT_EQ(pb->InitNew(), CO_E_ALREADYINITIALIZED);
  ApplySettings();
  CMemoryBag bag;
  // The first TRUE clears the modified flag, checked below; the second asks for values that still
  // equal their defaults too.
  ASSERT_EQ(pb->Save(&bag, TRUE, TRUE), S_OK);
  EXPECT_EQ(pb->Save(nullptr, TRUE, TRUE), E_POINTER);
  auto* ps = As<IPersistStreamInit>(Control(), IID_IPersistStreamInit);
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  ps->Release();
  pb->Release();

  std::vector<std::wstring> names = {
      L"_Version",     L"_ExtentX",    L"_ExtentY",        L"BackColor",       L"Font",
      L"Waveform",     L"DB",          L"Divider",         L"ScaleBackround",  L"ScaleTicks",
      L"ScaleNumbers", L"TrackBack",   L"TrackPen",        L"SelectWavePen",   L"SelectBkPen",
      L"MinTickSize",  L"MajTickSize", L"MinTickInterval", L"MajTickInterval", L"ScaleHeight",
      L"TrackerHeight"};
  // Both the names and their order are checked, letter for letter, so a property added, renamed or
  // moved in the saved form fails here.
  EXPECT_EQ(bag.order, names);
  for (const auto& n : names)
    if (n != L"Font") {
      // Indexing the map with a missing name adds an empty value, which then fails the type check
      // instead of stopping the test.
      EXPECT_EQ(bag.values[n].vt, VT_I4) << std::string(n.begin(), n.end());
    }
  EXPECT_EQ(bag.values[L"_Version"].lVal, 0x00010000);
  EXPECT_EQ(bag.values[L"BackColor"].lVal, 0x000080FF);
  EXPECT_EQ(bag.values[L"SelectBkPen"].lVal, LONG(0x80000005u));  // a system colour's bits
  EXPECT_EQ(bag.values[L"TrackerHeight"].lVal, -3);
  ASSERT_EQ(bag.values[L"Font"].vt, VT_BSTR);
  // A regular font is its face and size alone; style words such as bold follow when they are set.
  EXPECT_STREQ(bag.values[L"Font"].bstrVal, L"MS Sans Serif,8");

  auto* second = As<IPersistPropertyBag>(Second(), IID_IPersistPropertyBag);
  ASSERT_EQ(second->Load(&bag, nullptr), S_OK);
  EXPECT_EQ(second->Load(&bag, nullptr), E_UNEXPECTED);
  second->Release();
  ExpectSettings(Second());
  EXPECT_EQ(StreamForm(Second()), stream_form::Bytes());
}

TEST_F(OcxPersist, PropertyBagSavesOnlyChangedValuesUnlessAllAreAsked) {
  auto* pb = As<IPersistPropertyBag>(Control(), IID_IPersistPropertyBag);
  ASSERT_EQ(pb->InitNew(), S_OK);
  ASSERT_EQ(Call(L"ScaleHeight", DISPATCH_PROPERTYPUT, {Long(44)}), S_OK);
  CMemoryBag bag;
  ASSERT_EQ(pb->Save(&bag, FALSE, FALSE), S_OK);
  // The version is written although it did not change, so a bag with few values can still be
  // checked when it is loaded.
  EXPECT_EQ(bag.order, (std::vector<std::wstring>{L"_Version", L"ScaleHeight"}));
  auto* ps = As<IPersistStreamInit>(Control(), IID_IPersistStreamInit);
  EXPECT_EQ(ps->IsDirty(), S_OK);
  ps->Release();
  pb->Release();

  auto* second = As<IPersistPropertyBag>(Second(), IID_IPersistPropertyBag);
  ASSERT_EQ(second->Load(&bag, nullptr), S_OK);
  second->Release();
  EXPECT_EQ(GetOf(Second(), L"ScaleHeight"), 44);
  // Waveform was not in the bag, so the second control keeps its default.
  EXPECT_EQ(GetOf(Second(), L"Waveform"), 0x0000FF);
}

TEST_F(OcxPersist, PropertyBagTakesValuesAsContainersWriteThem) {
  // Colours as VT_UI4 or text, sizes as text, VT_I2 or VT_R8, the font in its text form, no
  // version.
  CMemoryBag bag;
  bag.Put(L"BackColor", Unsigned(0x8000000Fu));
  bag.Put(L"Waveform", Text(L"0x00112233"));
  bag.Put(L"DB", Short(0x55));
  bag.Put(L"ScaleHeight", Text(L"50"));
  bag.Put(L"TrackerHeight", Double(-3));
  bag.Put(L"Font", Text(L"Courier New,12,bold,italic"));
  auto* pb = As<IPersistPropertyBag>(Control(), IID_IPersistPropertyBag);
  ASSERT_EQ(pb->Load(&bag, nullptr), S_OK)
      << std::string(ErrorDescription().begin(), ErrorDescription().end());
  pb->Release();
  EXPECT_EQ(GetOf(Control(), L"BackColor"), LONG(0x8000000Fu));
  EXPECT_EQ(GetOf(Control(), L"Waveform"), 0x00112233);
  EXPECT_EQ(GetOf(Control(), L"DB"), 0x55);
  EXPECT_EQ(GetOf(Control(), L"ScaleHeight"), 50);
  EXPECT_EQ(GetOf(Control(), L"TrackerHeight"), -3);
  std::vector<uint8_t> bytes = StreamForm(Control());
  const std::string face = "Courier New";
  ASSERT_GE(bytes.size(), 23 + face.size());
  // Bold is 1 and italic is 2, together 3. The face below starts at 23: one flag byte, four of
  // size and two of length after byte 16.
  EXPECT_EQ(bytes[16], 0x03);  // bold, italic
  EXPECT_EQ(std::string(bytes.begin() + 23, bytes.begin() + 23 + face.size()), face);

  // A font object, as another control's bag may hold it: taken with the parts it reports.
  FONTDESC desc{sizeof(FONTDESC),
                const_cast<LPOLESTR>(L"MS Sans Serif"),
                {},
                FW_NORMAL,
                DEFAULT_CHARSET,
                FALSE,
                TRUE,
                FALSE};
  // CY counts ten-thousandths, so 10 points is 10 x 10,000 = 100,000.
  desc.cySize.int64 = 100000;  // 10 points
  IFont* object = nullptr;
  ASSERT_EQ(::OleCreateFontIndirect(&desc, IID_IFont, reinterpret_cast<void**>(&object)), S_OK);
  // The font object may settle on another face or size than the one asked for, so the expected
  // values are those it reports, not those in desc.
  BSTR reportedFace = nullptr;
  CY reportedSize{};
  object->get_Name(&reportedFace);
  object->get_Size(&reportedSize);
  const std::wstring wface = reportedFace ? reportedFace : L"";
  ::SysFreeString(reportedFace);
  CMemoryBag withObject;
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  withObject.Put(L"Font", v);  // takes the reference
  pb = As<IPersistPropertyBag>(Second(), IID_IPersistPropertyBag);
  ASSERT_EQ(pb->Load(&withObject, nullptr), S_OK);
  pb->Release();
  bytes = StreamForm(Second());
  const std::string reported(wface.begin(), wface.end());
  ASSERT_GE(bytes.size(), 23 + reported.size());
  EXPECT_EQ(bytes[16], 0x04);  // underline
  float points = 0;
  // The float starts at byte 17, which is not aligned for a float, so it is copied out and not
  // read through a cast pointer.
  std::memcpy(&points, &bytes[17], 4);
  EXPECT_EQ(points, float(double(reportedSize.int64) / 10000.0));
  EXPECT_EQ(std::string(bytes.begin() + 23, bytes.begin() + 23 + reported.size()), reported);
}

TEST_F(OcxPersist, PropertyBagVersionIsANumberOrItsTextForm) {
  // 65536 is 0x00010000, with major version 1 in the high word and minor 0 in the low one, the
  // same version as the text 1.0. Turned straight into a number, 1.0 would give 1, a different
  // version, so the dotted form has to be recognised as such.
  for (const wchar_t* version : {L"65536", L"1.0"}) {
    CMemoryBag bag;
    bag.Put(L"_Version", Text(version));
    bag.Put(L"ScaleHeight", Long(41));
    IDispatch* control = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    auto* pb = As<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    EXPECT_EQ(pb->Load(&bag, nullptr), S_OK) << std::string(version, version + wcslen(version));
    pb->Release();
    EXPECT_EQ(GetOf(control, L"ScaleHeight"), 41);
    control->Release();
  }
}

TEST_F(OcxPersist, ABagThatCannotBeLoadedIsRefusedWithItsReasonAndChangesNothing) {
  // The values fail for different reasons: text that is no number, 1e12 and the 33-bit 0x1FFFFFFFF
  // that do not fit in 32 bits, a font text without a size, a font that is a number, and versions
  // that are too new or unreadable.
  struct Case {
    const wchar_t* name;
    VARIANT value;
  } cases[] = {
      {L"ScaleHeight", Text(L"tall")},
      {L"MinTickSize", Double(1e12)},
      {L"Waveform", Text(L"0x1FFFFFFFF")},
      {L"Font", Text(L"Arial")},
      {L"Font", Long(5)},
      {L"_Version", Long(0x00020000)},
      {L"_Version", Text(L"2.0")},
      {L"_Version", Text(L"new")},
  };
  for (Case& c : cases) {
    CMemoryBag bag;
    // Good values first: a load that stopped part-way would show them.
    bag.Put(L"DB", Long(0x123456));
    bag.Put(L"BackColor", Long(0x654321));
    // Put frees what the case's value owns, so each case can be used once.
    bag.Put(c.name, c.value);
    IDispatch* control = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    auto* pb = As<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    CErrorLog log;
    ::SetErrorInfo(0, nullptr);
    EXPECT_TRUE(FAILED(pb->Load(&bag, &log))) << std::string(c.name, c.name + wcslen(c.name));
    EXPECT_NE(ErrorDescription(), L"");
    // One failed load gives one log entry, besides the thread's error object checked above.
    ASSERT_EQ(log.descriptions.size(), 1u);
    EXPECT_NE(log.descriptions[0], L"");
    // Nothing of it was taken, and the control is still new.
    EXPECT_EQ(pb->InitNew(), S_OK);
    pb->Release();
    EXPECT_EQ(GetOf(control, L"DB"), 0x969696);
    EXPECT_EQ(GetOf(control, L"BackColor"), LONG(0x8000000Fu));
    control->Release();
  }
}

TEST_F(OcxPersist, StorageHoldsTheStreamFormInItsContentsStream) {
  ILockBytes* bytes = nullptr;
  ASSERT_EQ(::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
  IStorage* stg = nullptr;
  ASSERT_EQ(
      ::StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg),
      S_OK);

  auto* ps = As<IPersistStorage>(Control(), IID_IPersistStorage);
  // No save is waiting to be completed yet, so the call is out of order.
  EXPECT_EQ(ps->SaveCompleted(nullptr), E_UNEXPECTED);
  ASSERT_EQ(ps->InitNew(stg), S_OK);
  EXPECT_EQ(ps->InitNew(stg), CO_E_ALREADYINITIALIZED);
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  ApplySettings();
  EXPECT_EQ(ps->IsDirty(), S_OK);
  ASSERT_EQ(ps->Save(stg, TRUE), S_OK);
  // The save went to the control's own storage (TRUE), so the control is unmodified at once,
  // without waiting for SaveCompleted.
  EXPECT_EQ(ps->IsDirty(), S_FALSE);
  EXPECT_EQ(ps->SaveCompleted(nullptr), S_OK);
  EXPECT_EQ(ps->SaveCompleted(nullptr), E_UNEXPECTED);
  // Let go of the storage, and take it back after a save elsewhere.
  EXPECT_EQ(ps->HandsOffStorage(), S_OK);
  // After HandsOffStorage the control has no storage, and saving is refused until SaveCompleted
  // gives it one. Null is not enough in this state, as the next line shows.
  EXPECT_EQ(ps->Save(stg, TRUE), E_UNEXPECTED);
  EXPECT_EQ(ps->SaveCompleted(nullptr), E_INVALIDARG);
  EXPECT_EQ(ps->SaveCompleted(stg), S_OK);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  ps->Release();

  IStream* contents = nullptr;
  // The exclusive open would fail if the control still had the stream open. It is released below
  // before the second control loads, which needs to open the same stream.
  ASSERT_EQ(stg->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents), S_OK);
  EXPECT_EQ(BytesOf(contents), stream_form::Bytes());
  contents->Release();

  auto* second = As<IPersistStorage>(Second(), IID_IPersistStorage);
  ASSERT_EQ(second->Load(stg), S_OK);
  EXPECT_EQ(second->Load(stg), E_UNEXPECTED);
  second->Release();
  ExpectSettings(Second());

  // A storage without the stream.
  IStorage* empty = nullptr;
  ASSERT_EQ(stg->CreateStorage(L"Other", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &empty),
            S_OK);
  IDispatch* third = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&third)), S_OK);
  auto* ps3 = As<IPersistStorage>(third, IID_IPersistStorage);
  // A storage without the Contents stream is refused, not taken as a control with default values.
  EXPECT_TRUE(FAILED(ps3->Load(empty)));
  EXPECT_EQ(ps3->Load(nullptr), E_POINTER);
  ps3->Release();
  third->Release();
  empty->Release();
  stg->Release();
  bytes->Release();
}

TEST_F(OcxPersist, AStorageSavedElsewhereIsCurrentOnlyOnceTheContainerHandsItBack) {
  // Save into another storage (not the one loaded), then SaveCompleted with that storage
  // ("save as"), with none ("save a copy"), or after HandsOffStorage with that storage.
  struct Case {
    const char* what;
    bool handsOff;
    bool handBack;
    HRESULT completed;
    HRESULT dirty;
  } cases[] = {
      {"save as", false, true, S_OK, S_FALSE},
      {"save a copy", false, false, S_OK, S_OK},
      {"save as through hands off", true, true, S_OK, S_FALSE},
      {"hands off, then no storage back", true, false, E_INVALIDARG, S_OK},
  };
  for (const Case& c : cases) {
    ILockBytes* bytes[2] = {};
    IStorage* stg[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes[i]), S_OK);
      ASSERT_EQ(::StgCreateDocfileOnILockBytes(bytes[i], STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                               0, &stg[i]),
                S_OK);
    }
    IDispatch* control = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    auto* ps = As<IPersistStorage>(control, IID_IPersistStorage);
    // The first storage becomes the control's own. This precedes the property put, which would
    // otherwise initialise the control first.
    ASSERT_EQ(ps->InitNew(stg[0]), S_OK);
    IDispatch* saved = control_;
    control_ = control;
    ASSERT_EQ(Call(L"ScaleHeight", DISPATCH_PROPERTYPUT, {Long(47)}), S_OK);
    control_ = saved;
    ASSERT_EQ(ps->Save(stg[1], FALSE), S_OK) << c.what;
    // FALSE says the target is not the control's own storage, so that storage still lacks the
    // change to 47 and the control stays modified until SaveCompleted hands the new storage over.
    // A null there after a plain save means a copy was made, and the flag stays set.
    EXPECT_EQ(ps->IsDirty(), S_OK) << c.what;
    if (c.handsOff) {
      EXPECT_EQ(ps->HandsOffStorage(), S_OK) << c.what;
    }
    EXPECT_EQ(ps->SaveCompleted(c.handBack ? stg[1] : nullptr), c.completed) << c.what;
    EXPECT_EQ(ps->IsDirty(), c.dirty) << c.what;
    ps->Release();
    control->Release();
    for (int i = 0; i < 2; ++i) {
      stg[i]->Release();
      bytes[i]->Release();
    }
  }
}

TEST_F(OcxPersist, PropertyPagesAreTheStockFontPageThenTheStockColourPage) {
  auto* spp = As<ISpecifyPropertyPages>(Control(), IID_ISpecifyPropertyPages);
  CAUUID pages{};
  ASSERT_EQ(spp->GetPages(&pages), S_OK);
  // The count is asserted before the elements are indexed. The array was allocated for the caller,
  // who frees it below.
  ASSERT_EQ(pages.cElems, 2u);
  EXPECT_TRUE(::IsEqualGUID(pages.pElems[0], kStockFontPage));
  EXPECT_TRUE(::IsEqualGUID(pages.pElems[1], kStockColorPage));
  ::CoTaskMemFree(pages.pElems);
  EXPECT_EQ(spp->GetPages(nullptr), E_POINTER);
  spp->Release();
}

TEST_F(OcxPersist, ThePagesClassObjectMakesAPageWithItsDialog) {
  CLSID pageClsid{};
  ASSERT_EQ(::CLSIDFromString(kPageClsid, &pageClsid), S_OK);
  IClassFactory* pageFactory = nullptr;
  // factory_ makes controls, so the page's own class object is asked for by its CLSID.
  ASSERT_EQ(getClassObject_(pageClsid, IID_IClassFactory, reinterpret_cast<void**>(&pageFactory)), S_OK);
  IPropertyPage* page = nullptr;
  ASSERT_EQ(pageFactory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  IDispatch* notDispatch = nullptr;
  EXPECT_EQ(pageFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&notDispatch)),
            E_NOINTERFACE);
  pageFactory->Release();

  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"General");
  // These numbers hold for dialog base units of 6 by 13 pixels: 250 x 6 / 4 = 375, and 62 x 13 / 8
  // = 100.75, rounded to 101. Another screen scaling gives other sizes.
  EXPECT_EQ(info.size.cx, 375);  // 250 x 62 dialog units of an 8-point face
  EXPECT_EQ(info.size.cy, 101);
  ::CoTaskMemFree(info.pszTitle);
  ::CoTaskMemFree(info.pszDocString);
  ::CoTaskMemFree(info.pszHelpFile);
  EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);

  IUnknown* object = Control();
  CPageSite site;
  EXPECT_EQ(page->SetPageSite(&site), S_OK);
  // A page that has a site refuses another; null at the end of the test takes the site away.
  EXPECT_EQ(page->SetPageSite(&site), E_UNEXPECTED);
  EXPECT_EQ(page->SetObjects(1, &object), S_OK);
  EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);  // no window yet

  HWND frame = ::CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 500, 300, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  // The rectangle has the page's own size, 385 - 10 = 375 by 121 - 20 = 101.
  RECT rc{10, 20, 385, 121};
  ASSERT_EQ(page->Activate(frame, &rc, FALSE), S_OK);
  EXPECT_EQ(page->Activate(frame, &rc, FALSE), E_UNEXPECTED);
  // The frame has no other children, so its first child is the page's dialog, and after Deactivate
  // the same call must find none.
  HWND window = ::GetWindow(frame, GW_CHILD);
  ASSERT_NE(window, nullptr);
  wchar_t cls[64] = {};
  ::GetClassNameW(window, cls, 64);
  EXPECT_STREQ(cls, L"#32770");  // a dialog from the module's resource
  wchar_t text[128] = {};
  ::GetWindowTextW(::GetWindow(window, GW_CHILD), text, 128);
  EXPECT_STREQ(text, L"Controls for editing the Trelvox Control's properties go on this page.");
  EXPECT_EQ(page->Show(SW_SHOW), S_OK);
  // The style bit is read because the frame itself is not shown: IsWindowVisible would say no
  // whatever the page did.
  EXPECT_NE(::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE, 0);
  RECT moved{0, 0, 200, 100};
  EXPECT_EQ(page->Move(&moved), S_OK);
  RECT now{};
  ::GetWindowRect(window, &now);
  // GetWindowRect gives screen coordinates, so the width is compared and not the position within
  // the frame.
  EXPECT_EQ(now.right - now.left, 200);
  MSG msg{};
  msg.hwnd = frame;
  msg.message = WM_NULL;
  EXPECT_EQ(page->TranslateAccelerator(&msg), S_FALSE);  // not the page's
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(::GetWindow(frame, GW_CHILD), nullptr);
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  // The page gives up the control and the site before its last Release. The site lives on the
  // test's stack without a count, so no pointer to it may remain.
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  page->Release();
  ::DestroyWindow(frame);
}

}  // namespace
