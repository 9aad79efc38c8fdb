// The stock Font property as the system's font object. The object keeps one font object
// (OleCreateFontIndirect) for the control's font and listens to it through IPropertyNotifySink:
// a client that changes the object it read (ctl.Font.Size = 14) changes the control's font. A
// font set any other way (a put, a load, a reset) gets a new object at the next read; the one
// read before is then the control's no longer. A put reads the given object's values; the
// control never keeps a client's font object.
#include "framework/win32/com_object.h"

#include <olectl.h>

#include <cmath>
#include <new>

#include "framework/propexchange.h"
#include "framework/win32/com_ref.h"

namespace trelvox::com {

namespace {

// A font object's size is a CY, points in units of 1/10,000; the description's is points.
CY PointsToCy(float points) {
  CY cy;
  cy.int64 = std::llround(double(points) * 10000.0);
  return cy;
}

float CyToPoints(const CY& cy) { return float(double(cy.int64) / 10000.0); }

bool ReadFont(IFont* font, FontParts parts, CFontDesc* out) {
  BSTR name = nullptr;
  CY size{};
  BOOL bold = 0, italic = 0, underline = 0, strike = 0;
  bool ok = SUCCEEDED(font->get_Name(&name)) && SUCCEEDED(font->get_Size(&size));
  if (parts == FontParts::FaceAndSize) {
    ok = ok && name;
    if (ok) {
      if (FAILED(font->get_Bold(&bold))) bold = 0;
      if (FAILED(font->get_Italic(&italic))) italic = 0;
      if (FAILED(font->get_Underline(&underline))) underline = 0;
      if (FAILED(font->get_Strikethrough(&strike))) strike = 0;
    }
  } else {
    ok = ok && SUCCEEDED(font->get_Bold(&bold)) && SUCCEEDED(font->get_Italic(&italic)) &&
         SUCCEEDED(font->get_Underline(&underline)) && SUCCEEDED(font->get_Strikethrough(&strike));
  }
  if (ok) {
    out->face = name ? win32::Narrow(name, SysStringLen(name)) : std::string();
    out->size = CyToPoints(size);
    out->bold = bold != 0;
    out->italic = italic != 0;
    out->underline = underline != 0;
    out->strikethrough = strike != 0;
  }
  SysFreeString(name);
  return ok;
}

bool ReadFont(IFont* font, CFontDesc* out) { return ReadFont(font, FontParts::All, out); }

void WriteFont(IFont* font, const CFontDesc& desc) {
  if (BSTR name = ToBstr(desc.face)) {
    font->put_Name(name);
    SysFreeString(name);
  }
  font->put_Size(PointsToCy(desc.size));
  font->put_Bold(desc.bold);
  font->put_Italic(desc.italic);
  font->put_Underline(desc.underline);
  font->put_Strikethrough(desc.strikethrough);
}

HRESULT MakeFont(const CFontDesc& desc, IFont** font) {
  std::wstring name = win32::Widen(desc.face);
  FONTDESC fd{};
  fd.cbSizeofstruct = sizeof fd;
  fd.lpstrName = name.data();
  fd.cySize = PointsToCy(desc.size);
  fd.sWeight = desc.bold ? FW_BOLD : FW_NORMAL;
  fd.sCharset = DEFAULT_CHARSET;
  fd.fItalic = desc.italic;
  fd.fUnderline = desc.underline;
  fd.fStrikethrough = desc.strikethrough;
  return OleCreateFontIndirect(&fd, IID_IFont, reinterpret_cast<void**>(font));
}

class CFontHolder;

// What the font object tells of its changes; it goes to the holder while it is connected.
class CFontSink final : public CComObject<IPropertyNotifySink> {
 public:
  explicit CFontSink(CFontHolder* holder) : m_holder(holder) { AfxOleLockApp(); }
  ~CFontSink() override { AfxOleUnlockApp(); }
  void Disconnect() { m_holder = nullptr; }

  HRESULT STDMETHODCALLTYPE OnChanged(DISPID) override;
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }

 protected:
  bool Answers(const IID& iid) const override { return IsEqualIID(iid, IID_IPropertyNotifySink); }

 private:
  CFontHolder* m_holder;
};

class CFontHolder final : public CFontFacet {
 public:
  using CFontFacet::CFontFacet;
  ~CFontHolder() override { Detach(); }

  void* Find(const IID&) override { return nullptr; }
  void Close() override { Detach(); }

  HRESULT GetFontObject(const CFontDesc& font, VARIANT* out) override {
    if (!out) return E_POINTER;
    if (m_font && !(font == m_desc)) Detach();
    if (!m_font) {
      HRESULT hr = Attach(font);
      if (FAILED(hr)) return hr;
    }
    IFontDisp* disp = nullptr;
    HRESULT hr = m_font->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&disp));
    if (FAILED(hr)) return hr;
    out->vt = VT_DISPATCH;
    out->pdispVal = disp;
    return S_OK;
  }

  // The font object changed: what it says now becomes the control's font. (A font object
  // reports the font the system made of its values: the face found and the size of a whole
  // pixel height, as "MS Sans Serif" at 8 points reads 8.25.) Values the control cannot take
  // are put back as the control has them.
  void FontChanged() {
    if (!m_font || m_writing) return;
    COleControl* control = m_object.Control();
    if (!(control->GetFont() == m_desc)) return;  // set another way since: no longer its font
    CFontDesc now;
    if (!ReadFont(m_font, &now) || now == m_seen) return;
    bool taken = IsValidFont(now);
    if (taken) {
      try {
        control->SetFont(now);
      } catch (...) {
        taken = false;
      }
    }
    if (!taken) {
      m_writing = true;
      WriteFont(m_font, m_desc);
      m_writing = false;
      return;
    }
    m_desc = m_seen = now;
    NotifyPropertyChanged(m_object, DISPID_FONT);
  }

 private:
  HRESULT Attach(const CFontDesc& desc) {
    IFont* font = nullptr;
    HRESULT hr = MakeFont(desc, &font);
    if (FAILED(hr)) return hr;
    auto* sink = new (std::nothrow) CFontSink(this);
    if (!sink) {
      font->Release();
      return E_OUTOFMEMORY;
    }
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(
            font->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
      if (SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, &point)) &&
          FAILED(point->Advise(sink, &cookie))) {
        point->Release();
        point = nullptr;
      }
      container->Release();
    }
    if (!point) {  // a font object that tells nothing: the control would not follow it
      sink->Release();
      font->Release();
      return E_FAIL;
    }
    m_font = font;
    m_sink = sink;
    m_point = point;
    m_cookie = cookie;
    m_desc = desc;
    if (!ReadFont(font, &m_seen)) m_seen = desc;
    return S_OK;
  }

  void Detach() {
    if (!m_font) return;
    IFont* font = m_font;
    m_font = nullptr;
    m_sink->Disconnect();
    m_point->Unadvise(m_cookie);
    m_point->Release();
    m_sink->Release();
    font->Release();
    m_point = nullptr;
    m_sink = nullptr;
  }

  IFont* m_font = nullptr;
  CFontSink* m_sink = nullptr;
  IConnectionPoint* m_point = nullptr;
  DWORD m_cookie = 0;
  CFontDesc m_desc;  // the control's font when this object was made or last followed
  CFontDesc m_seen;  // what the object said then
  bool m_writing = false;
};

HRESULT STDMETHODCALLTYPE CFontSink::OnChanged(DISPID) {
  try {
    if (m_holder) m_holder->FontChanged();
  } catch (...) {
  }
  return S_OK;
}

}  // namespace

std::unique_ptr<CFontFacet> MakeFontFacet(CComControl& object) {
  return std::make_unique<CFontHolder>(object);
}

bool FontFromVariant(const VARIANT& in, CFontDesc* out) {
  IUnknown* object = nullptr;
  switch (in.vt) {
    case VT_DISPATCH: object = in.pdispVal; break;
    case VT_UNKNOWN: object = in.punkVal; break;
    case VT_BYREF | VT_DISPATCH: object = in.ppdispVal ? *in.ppdispVal : nullptr; break;
    case VT_BYREF | VT_UNKNOWN: object = in.ppunkVal ? *in.ppunkVal : nullptr; break;
    default: return false;
  }
  return ReadFontObject(object, FontParts::All, out);
}

bool ReadFontObject(IUnknown* object, FontParts parts, CFontDesc* out) {
  auto font = QueryRef<IFont>(object, IID_IFont);
  return font && ReadFont(font.Get(), parts, out);
}

}  // namespace trelvox::com
