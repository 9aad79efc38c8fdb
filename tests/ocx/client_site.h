// The site a test's own container gives the control: a client site, an in-place site in a form
// window, and the ambient BackColor and UserMode through its IDispatch. A test that writes down
// what the control tells its site, or gives it a frame, says so in a class of its own.
// (Include it after any of the platform's headers, as ocx_client.h.)
#pragma once

#include "ocx/ocx_client.h"

#include <ocidl.h>
#include <olectl.h>

namespace ocx_client {

class CClientSite : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
 public:
  // In the form window `form`; without `ambients` the site has no IDispatch.
  explicit CClientSite(HWND form, bool ambients = true) : form(form), ambients_(ambients) {}
  virtual ~CClientSite() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IOleClientSite))
      *out = static_cast<IOleClientSite*>(this);
    else if (::IsEqualIID(iid, IID_IOleInPlaceSite) || ::IsEqualIID(iid, IID_IOleWindow))
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (ambients_ && ::IsEqualIID(iid, IID_IDispatch))
      *out = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override {
    Note("SaveObject");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** m) override {
    *m = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** c) override {
    *c = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* w) override {
    *w = form;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override {
    Note("OnInPlaceActivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override {
    Note("OnUIActivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** f, IOleInPlaceUIWindow** doc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
    *f = Frame();
    if (*f) (*f)->AddRef();
    *doc = nullptr;
    Position(pos);
    *clip = *pos;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override {
    Note("OnUIDeactivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override {
    Note("OnInPlaceDeactivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IDispatch: the ambient properties.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
    *t = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    ::VariantInit(result);
    if (id == DISPID_AMBIENT_BACKCOLOR) {
      result->vt = backColorType;
      if (backColorType == VT_UI4)
        result->ulVal = backColor;
      else
        result->lVal = LONG(backColor);
      return S_OK;
    }
    if (id == DISPID_AMBIENT_USERMODE) {
      result->vt = VT_BOOL;
      result->boolVal = userMode ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  ULONG refs = 1;
  HWND form = nullptr;
  OLE_COLOR backColor = 0x00C08040;  // 0x00BBGGRR
  VARTYPE backColorType = VT_I4;     // or VT_UI4, OLE_COLOR's own
  bool userMode = true;

 protected:
  // Each call of the control's that a test may write down, by the method's name: "SaveObject",
  // "OnInPlaceActivate", "OnUIActivate", "OnUIDeactivate", "OnInPlaceDeactivate".
  virtual void Note(const char*) {}
  // The frame GetWindowContext gives (none here).
  virtual IOleInPlaceFrame* Frame() { return nullptr; }
  // The control's rectangle in the form, and its clip: here the form's client area.
  virtual void Position(RECT* pos) { ::GetClientRect(form, pos); }

 private:
  bool ambients_;
};

}  // namespace ocx_client
