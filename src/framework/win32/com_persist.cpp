// The control's properties saved and loaded by a container: streams, property bags, storages,
// and the property pages it offers.
//
// A stream holds exactly the bytes of the control's stream persistence (COleControl::
// SaveToStream); a storage holds them in its stream "Contents". A property bag holds the
// properties under their names: the version, the extent, the sizes and the colours as VT_I4
// (a colour's 32 bits as they stand, so a system colour 0x8000000F is negative), the font in
// the control's text form (VT_BSTR "MS Sans Serif,8", then ",bold" and the like): a font
// object would not do, as the system's font objects report the face and size of the font
// they realised (8.25 points for 8, another face for one not installed), not those stored.
// Loading takes VT_UI4 and other numbers too, text in the control's own text form, and a font
// as text or as a font object (IFont, taken with the parts it reports).
#include "framework/win32/com_object.h"
#include "framework/win32/com_ref.h"

#include <ocidl.h>
#include <olectl.h>

#include <new>

#include "framework/objfactory.h"

namespace trelvox::com {

namespace {

// More than the largest property set the control writes (a font face is at most 65,535
// bytes): a load reads no further into the container's stream than this.
constexpr size_t kMaxStreamBytes = size_t(1) << 17;
constexpr size_t kReadChunk = 4096;

// The name of the stream in a storage that holds the stream form of the properties.
constexpr const wchar_t* kContentsStream = L"Contents";

// Tells the caller why a call failed, through the thread's error object.
void SetError(const IID& iid, const std::string& what) {
  CComRef<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Out()))) return;
  std::wstring w = win32::Widen(what);
  std::wstring source = L"Trelvox";
  create->SetGUID(iid);
  create->SetSource(source.data());
  create->SetDescription(w.data());
  if (auto info = QueryRef<IErrorInfo>(create.Get(), IID_IErrorInfo)) SetErrorInfo(0, info.Get());
}

// One property as the control's exchange names it, with its kind, value and default.
struct CPropertyEntry {
  enum Kind { Version, Long, Color, Font } kind;
  std::string name;
  uint32_t value = 0;  // Version, Long (its bits), Color
  uint32_t def = 0;
  CFontDesc font, fontDef;
};

// Lists what the control exchanges, in saving mode: its names, kinds and present values,
// without changing anything.
class CListingExchange final : public CPropExchange {
 public:
  std::vector<CPropertyEntry> entries;
  bool IsLoading() const override { return false; }
  void ExchangeVersion(DWORD& version, DWORD current) override {
    entries.push_back({CPropertyEntry::Version, "_Version", version, current, {}, {}});
  }
  void ExchangeLong(const char* name, int32_t& value, int32_t def) override {
    entries.push_back({CPropertyEntry::Long, name, uint32_t(value), uint32_t(def), {}, {}});
  }
  void ExchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR def) override {
    entries.push_back({CPropertyEntry::Color, name, value, def, {}, {}});
  }
  void ExchangeFont(const char* name, CFontDesc& value, const CFontDesc& def) override {
    entries.push_back({CPropertyEntry::Font, name, 0, 0, value, def});
  }
};

// A font object's parts in the control's text form; false when it is no font object.
bool FontObjectText(IUnknown* object, std::string* text) {
  CFontDesc f;
  if (!ReadFontObject(object, FontParts::All, &f)) return false;
  *text = FormatFont(f);
  return true;
}

std::string HexColor(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// A bag's value of one property in the text form of the control's own property bag; false
// when the value has no such form (the platform's bag checks the text's range and form).
bool ValueText(const CPropertyEntry& e, VARIANT& v, std::string* text) {
  if (v.vt == VT_BSTR) {
    *text = v.bstrVal ? win32::Narrow(v.bstrVal, SysStringLen(v.bstrVal)) : std::string();
    // A version as text is "1.0", or the number a container wrote ("65536").
    if (e.kind != CPropertyEntry::Version || text->find('.') != std::string::npos) return true;
  }
  if (e.kind == CPropertyEntry::Font) {
    if (v.vt == VT_DISPATCH) return FontObjectText(v.pdispVal, text);
    if (v.vt == VT_UNKNOWN) return FontObjectText(v.punkVal, text);
    return false;
  }
  int64_t n = 0;
  if (v.vt == VT_UI4) {
    n = v.ulVal;
  } else {
    VARIANT c;
    VariantInit(&c);
    if (FAILED(VariantChangeType(&c, &v, 0, VT_I8))) return false;
    n = c.llVal;
  }
  switch (e.kind) {
    case CPropertyEntry::Version:
      if (n < 0 || n > UINT32_MAX) return false;
      *text = FormatVersion(DWORD(n));
      return true;
    case CPropertyEntry::Color:
      // A colour's bits read as a signed long are the same colour.
      if (n < 0 && n >= INT32_MIN) n += int64_t(1) << 32;
      if (n < 0 || n > UINT32_MAX) return false;
      *text = HexColor(uint32_t(n));
      return true;
    default: *text = std::to_string(n); return true;
  }
}

class CPersistFacet final : public CComFacet,
                            public IPersistStreamInit,
                            public IPersistPropertyBag,
                            public IPersistStorage,
                            public ISpecifyPropertyPages {
 public:
  using CComFacet::CComFacet;

  void* Find(const IID& iid) override {
    // IPersistStream's methods are the first ones of IPersistStreamInit.
    if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStreamInit) ||
        IsEqualIID(iid, IID_IPersistStream))
      return static_cast<IPersistStreamInit*>(this);
    if (IsEqualIID(iid, IID_IPersistPropertyBag)) return static_cast<IPersistPropertyBag*>(this);
    if (IsEqualIID(iid, IID_IPersistStorage)) return static_cast<IPersistStorage*>(this);
    if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) return static_cast<ISpecifyPropertyPages*>(this);
    return nullptr;
  }

  void Close() override { ReleaseStorage(); }

  TRELVOX_COM_FACET_UNKNOWN

  // ---- IPersist, and what the three persistence interfaces share ----

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = Control()->GetClassID();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE IsDirty() override { return Control()->IsModified() ? S_OK : S_FALSE; }

  // IPersistStreamInit::InitNew and IPersistPropertyBag::InitNew.
  HRESULT STDMETHODCALLTYPE InitNew() override {
    return Guarded([&]() -> HRESULT {
      if (m_object.IsInitialised()) return CO_E_ALREADYINITIALIZED;
      Control()->InitNew();
      m_object.SetInitialised();
      return S_OK;
    });
  }

  // ---- IPersistStreamInit ----

  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    return Guarded([&]() -> HRESULT { return LoadStream(stream, IID_IPersistStreamInit); });
  }

  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
    if (!stream) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      m_object.EnsureInitialised();
      const bool wasModified = Control()->IsModified();
      HRESULT hr = WriteAll(stream, StreamBytes(clearDirty));
      // A save that did not reach the stream saved nothing.
      if (FAILED(hr)) Control()->SetModifiedFlag(wasModified);
      return hr;
    });
  }

  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      m_object.EnsureInitialised();
      size->QuadPart = StreamBytes(false).size();
      return S_OK;
    });
  }

  // ---- IPersistPropertyBag ----

  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override {
    if (!bag) return E_POINTER;
    return Guarded([&]() -> HRESULT { return LoadBag(bag, log); });
  }

  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override {
    if (!bag) return E_POINTER;
    return Guarded([&]() -> HRESULT { return SaveBag(bag, clearDirty, saveAll); });
  }

  // ---- IPersistStorage ----

  HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override {
    if (!storage) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      HRESULT hr = InitNew();
      if (SUCCEEDED(hr)) HoldStorage(storage, Normal);
      return hr;
    });
  }

  HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override {
    if (!storage) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      if (m_object.IsInitialised()) return E_UNEXPECTED;
      CComRef<IStream> stream;
      HRESULT hr =
          storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out());
      if (FAILED(hr)) {
        SetError(IID_IPersistStorage,
                 "the storage's stream \"Contents\", which holds the properties, cannot be "
                 "opened (" +
                     DescribeResult(hr) + ")");
        return hr;
      }
      hr = LoadStream(stream.Get(), IID_IPersistStorage);
      stream.Reset();
      if (SUCCEEDED(hr)) HoldStorage(storage, Normal);
      return hr;
    });
  }

  HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) override {
    if (!storage) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      // Saving into the storage it let go of is no save at all.
      if (sameAsLoad && (m_state == HandsOffFromNormal || m_state == HandsOffAfterSave)) return E_UNEXPECTED;
      m_object.EnsureInitialised();
      CComRef<IStream> stream;
      HRESULT hr = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                                         0, stream.Out());
      if (FAILED(hr)) return hr;
      const bool wasModified = Control()->IsModified();
      std::vector<uint8_t> bytes = StreamBytes(true);
      hr = WriteAll(stream.Get(), bytes);
      stream.Reset();
      // The container's own copy is current only when it saved into the storage it loaded from.
      if (FAILED(hr) || !sameAsLoad) Control()->SetModifiedFlag(wasModified);
      if (SUCCEEDED(hr) && m_state != HandsOffFromNormal && m_state != HandsOffAfterSave)
        m_state = NoScribble;
      return hr;
    });
  }

  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override {
    return Guarded([&]() -> HRESULT {
      switch (m_state) {
        case NoScribble:
        case HandsOffAfterSave:
          // After HandsOffStorage the container must hand a storage back.
          if (!storage && m_state == HandsOffAfterSave) return E_INVALIDARG;
          // A storage handed back after a save holds what was saved ("save as").
          if (storage) {
            HoldStorage(storage, Normal);
            Control()->SetModifiedFlag(false);
          }
          m_state = Normal;
          return S_OK;
        case HandsOffFromNormal:
          if (!storage) return E_INVALIDARG;
          HoldStorage(storage, Normal);
          return S_OK;
        default: return E_UNEXPECTED;
      }
    });
  }

  HRESULT STDMETHODCALLTYPE HandsOffStorage() override {
    switch (m_state) {
      case Normal:
        ReleaseStorage();
        m_state = HandsOffFromNormal;
        return S_OK;
      case NoScribble:
        ReleaseStorage();
        m_state = HandsOffAfterSave;
        return S_OK;
      default: return E_UNEXPECTED;
    }
  }

  // ---- ISpecifyPropertyPages ----

  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    return Guarded([&]() -> HRESULT {
      std::vector<CLSID> ids;
      if (COleObjectFactory* factory = COleObjectFactory::Find(Control()->GetClassID()))
        ids = factory->PropertyPages();
      if (ids.empty()) return S_OK;
      auto* elems = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
      if (!elems) return E_OUTOFMEMORY;
      for (size_t i = 0; i < ids.size(); ++i) elems[i] = ids[i];
      pages->cElems = ULONG(ids.size());
      pages->pElems = elems;
      return S_OK;
    });
  }

 private:
  // The states of the storage protocol (no storage yet; holding one; after a save, until
  // SaveCompleted; without a storage after HandsOffStorage).
  enum State { NoStorage, Normal, NoScribble, HandsOffFromNormal, HandsOffAfterSave };

  COleControl* Control() const { return m_object.Control(); }

  void HoldStorage(IStorage* storage, State state) {
    m_storage = CComRef<IStorage>(storage);
    m_state = state;
  }

  void ReleaseStorage() { m_storage.Reset(); }

  // The stream form of the properties; the control stays modified unless clearDirty.
  std::vector<uint8_t> StreamBytes(bool clearDirty) {
    const bool wasModified = Control()->IsModified();
    std::vector<uint8_t> bytes;
    Control()->SaveToStream(bytes);
    if (!clearDirty) Control()->SetModifiedFlag(wasModified);
    return bytes;
  }

  static HRESULT WriteAll(IStream* stream, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ULONG written = 0;
      HRESULT hr = stream->Write(bytes.data() + done, ULONG(bytes.size() - done), &written);
      if (FAILED(hr)) return hr;
      if (written == 0) return STG_E_MEDIUMFULL;
      done += written;
    }
    return S_OK;
  }

  // Reads the properties from the stream's position on and leaves the position after them.
  HRESULT LoadStream(IStream* stream, const IID& iid) {
    if (m_object.IsInitialised()) return E_UNEXPECTED;
    // The stream is left after the properties; after a failed load, where it was (also when
    // a read failed part-way and moved it by an amount it did not tell).
    LARGE_INTEGER none{};
    ULARGE_INTEGER start{};
    const bool knowsStart = SUCCEEDED(stream->Seek(none, STREAM_SEEK_CUR, &start));
    std::vector<uint8_t> bytes;
    auto placeAfter = [&](size_t n) {
      LARGE_INTEGER to;
      if (knowsStart) {
        to.QuadPart = LONGLONG(start.QuadPart + n);
        stream->Seek(to, STREAM_SEEK_SET, nullptr);
      } else if (bytes.size() > n) {
        to.QuadPart = -LONGLONG(bytes.size() - n);
        stream->Seek(to, STREAM_SEEK_CUR, nullptr);
      }
    };
    while (bytes.size() < kMaxStreamBytes) {
      size_t at = bytes.size();
      size_t want = std::min(kReadChunk, kMaxStreamBytes - at);
      bytes.resize(at + want);
      ULONG got = 0;
      HRESULT hr = stream->Read(bytes.data() + at, ULONG(want), &got);
      if (FAILED(hr)) {
        bytes.resize(at);
        placeAfter(0);
        SetError(iid, "the properties cannot be read from the stream (" + DescribeResult(hr) + ")");
        return hr;
      }
      bytes.resize(at + std::min<size_t>(got, want));
      if (got < want) break;
    }
    size_t used = 0;
    try {
      Control()->LoadFromStream(bytes, &used);
    } catch (const CPropStorageError& e) {
      placeAfter(0);
      SetError(iid, e.what());
      return E_FAIL;
    }
    placeAfter(used);
    m_object.SetInitialised();
    return S_OK;
  }

  HRESULT LoadBag(IPropertyBag* bag, IErrorLog* log) {
    if (m_object.IsInitialised()) return E_UNEXPECTED;
    CListingExchange listing;
    Control()->DoPropExchange(&listing);
    CPropertyBag text;
    for (const CPropertyEntry& e : listing.entries) {
      std::wstring name = win32::Widen(e.name);
      VARIANT v;
      VariantInit(&v);
      // The type the value is wanted in (a bag converts text to it); the version as the bag
      // holds it, since "1.0" would convert to 1.
      v.vt = e.kind == CPropertyEntry::Font      ? VT_DISPATCH
             : e.kind == CPropertyEntry::Version ? VT_EMPTY
                                                 : VT_I4;
      HRESULT hr = bag->Read(name.c_str(), &v, log);
      if (FAILED(hr) && hr != E_INVALIDARG) {
        // The bag may hold the value in a form it cannot give as asked: take it as it is.
        VariantClear(&v);
        hr = bag->Read(name.c_str(), &v, log);
      }
      if (hr == E_INVALIDARG || (SUCCEEDED(hr) && v.vt == VT_EMPTY)) {
        // Missing: its default. A bag a container wrote by hand (an HTML page's parameters)
        // often names no version; it is taken as this control's.
        if (e.kind == CPropertyEntry::Version) text.Set(e.name, FormatVersion(e.def));
        continue;
      }
      std::string value;
      bool ok = SUCCEEDED(hr) && ValueText(e, v, &value);
      VariantClear(&v);
      if (!ok) {
        std::string what = "damaged property bag: " + e.name + " cannot be read as a" +
                           (e.kind == CPropertyEntry::Font ? " font" : " number");
        return FailBag(log, name, what, FAILED(hr) ? hr : DISP_E_TYPEMISMATCH);
      }
      text.Set(e.name, value);
    }
    try {
      Control()->LoadFromBag(text);
    } catch (const CPropStorageError& e) {
      return FailBag(log, L"", e.what(), E_FAIL);
    }
    m_object.SetInitialised();
    return S_OK;
  }

  static HRESULT FailBag(IErrorLog* log, const std::wstring& name, const std::string& what, HRESULT hr) {
    SetError(IID_IPersistPropertyBag, what);
    if (log) {
      EXCEPINFO info{};
      info.bstrSource = SysAllocString(L"Trelvox");
      info.bstrDescription = ToBstr(what);
      info.scode = hr;
      log->AddError(name.c_str(), &info);
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
    }
    return hr;
  }

  HRESULT SaveBag(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) {
    m_object.EnsureInitialised();
    CListingExchange listing;
    Control()->DoPropExchange(&listing);
    for (const CPropertyEntry& e : listing.entries) {
      VARIANT v;
      VariantInit(&v);
      if (e.kind == CPropertyEntry::Font) {
        if (!saveAll && e.font == e.fontDef) continue;
        v.vt = VT_BSTR;
        v.bstrVal = ToBstr(FormatFont(e.font));
        if (!v.bstrVal) return E_OUTOFMEMORY;
      } else {
        if (!saveAll && e.kind != CPropertyEntry::Version && e.value == e.def) continue;
        v.vt = VT_I4;
        v.lVal = LONG(int32_t(e.value));
      }
      std::wstring name = win32::Widen(e.name);
      HRESULT hr = bag->Write(name.c_str(), &v);
      VariantClear(&v);
      if (FAILED(hr)) return hr;
    }
    if (clearDirty) Control()->SetModifiedFlag(false);
    return S_OK;
  }

  CComRef<IStorage> m_storage;
  State m_state = NoStorage;
};

}  // namespace

std::unique_ptr<CComFacet> MakePersistFacet(CComControl& object) {
  return std::make_unique<CPersistFacet>(object);
}

}  // namespace trelvox::com
