// The module's property pages as the system's property frames use them: IPropertyPage over
// the page, its window a child dialog made from the page's dialog resource.
#include "framework/win32/com_object.h"
#include "framework/win32/com_ref.h"

#include <ocidl.h>

#include <new>

namespace trelvox::com {

namespace {

// A system object handed to a page (SetObjects), as the platform's pages hold them: one
// reference to it while the page holds this.
class CSystemObject final : public ICtlUnknown {
 public:
  // The explicit CComRef constructor adds a reference, so the caller's own reference to the object
  // stays the caller's to release.
  explicit CSystemObject(IUnknown* object) : m_object(object) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Nothing but IUnknown is answered, and the pointer given back is this wrapper's, not the
    // wrapped object's.
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = static_cast<ICtlUnknown*>(this);
    AddRef();
    return S_OK;
  }
  UINT AddRef() override { return ++m_refs; }
  UINT Release() override {
    // The new count goes into a local because m_refs is gone once delete this has run.
    UINT left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~CSystemObject() override = default;
  CComRef<IUnknown> m_object;
  // The count starts at one for the creator, here SetObjects, which releases it after the page has
  // been called.
  UINT m_refs = 1;
};

// The page holds no controls that answer; the frame keeps the focus where it puts it.
INT_PTR CALLBACK PageDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Null comes back both for empty text and for a failed allocation, so a caller tells them apart by
// looking at the source string. The size includes the terminator: four characters take (4 + 1) * 2
// = 10 bytes.
wchar_t* TaskString(const std::string& s) {
  if (s.empty()) return nullptr;
  std::wstring w = win32::Widen(s);
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return out;
}

class CComPropertyPage final : public CComObject<IPropertyPage> {
 public:
  // Takes over the caller's reference to page.
  explicit CComPropertyPage(ICtlPropertyPage* page) : m_page(CComRef<ICtlPropertyPage>::Adopt(page)) {}
  ~CComPropertyPage() override {
    // A frame may let go without calling Deactivate, so the window can still exist here. m_page is
    // released only after this body, which keeps it usable for the last SetObjects call.
    if (m_window) DestroyWindow(m_window);
    m_site.Reset();
    m_page->SetObjects(std::vector<ICtlUnknown*>());
  }

  bool Answers(const IID& iid) const override { return IsEqualIID(iid, IID_IPropertyPage); }

  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override {
    // A second site is refused until a null one has cleared the first.
    if (site && m_site) return E_UNEXPECTED;
    m_site = CComRef<IPropertyPageSite>(site);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Activate(HWND parent, const RECT* rect, BOOL) override {
    if (!rect) return E_POINTER;
    // One window at a time: Deactivate has to come before another Activate.
    if (m_window) return E_UNEXPECTED;
    return Guarded([&]() -> HRESULT {
      CPropPageInfo info;
      HRESULT hr = m_page->GetPageInfo(&info);
      if (FAILED(hr)) return hr;
      HMODULE module = ThisModule();
      if (info.dialogId && FindResourceW(module, MAKEINTRESOURCEW(info.dialogId), RT_DIALOG)) {
        m_window = CreateDialogParamW(module, MAKEINTRESOURCEW(info.dialogId), parent, PageDialogProc, 0);
      } else {
        // A module without the page's dialog resource still gives the frame a page of the
        // page's size.
        m_window = CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_CHILD, 0, 0, info.size.cx,
                                   info.size.cy, parent, nullptr, module, nullptr);
      }
      if (!m_window) {
        DWORD error = GetLastError();
        // An error code of zero would turn into S_OK through HRESULT_FROM_WIN32 and report success
        // without a window, hence E_FAIL.
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
      }
      // The rectangle holds edges while MoveWindow wants a size: left 10 and right 210 give a
      // width of 200.
      MoveWindow(m_window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, FALSE);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Deactivate() override {
    if (!m_window) return E_UNEXPECTED;
    DestroyWindow(m_window);
    // Cleared so that the destructor does not destroy the handle again and Activate can make a new
    // window.
    m_window = nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* out) override {
    if (!out) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      CPropPageInfo info;
      HRESULT hr = m_page->GetPageInfo(&info);
      if (FAILED(hr)) return hr;
      // Filled in a local and copied out only at the end, so a failure leaves the caller's
      // structure untouched.
      PROPPAGEINFO r{};
      r.cb = sizeof r;
      r.pszTitle = TaskString(info.title);
      r.size.cx = info.size.cx;
      r.size.cy = info.size.cy;
      r.pszDocString = TaskString(info.docString);
      r.pszHelpFile = TaskString(info.helpFile);
      r.dwHelpContext = info.helpContext;
      // A null string counts as a failure only where its source had text. CoTaskMemFree accepts
      // null, so all three can be freed whichever one failed.
      if ((!info.title.empty() && !r.pszTitle) || (!info.docString.empty() && !r.pszDocString) ||
          (!info.helpFile.empty() && !r.pszHelpFile)) {
        CoTaskMemFree(r.pszTitle);
        CoTaskMemFree(r.pszDocString);
        CoTaskMemFree(r.pszHelpFile);
        return E_OUTOFMEMORY;
      }
      *out = r;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override {
    if (count && !objects) return E_POINTER;
    // Every entry is checked before the first wrapper is made, so a null one leaves the page's
    // present objects alone.
    for (ULONG i = 0; i < count; ++i)
      if (!objects[i]) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      std::vector<ICtlUnknown*> held;
      try {
        for (ULONG i = 0; i < count; ++i) held.push_back(new CSystemObject(objects[i]));
      } catch (...) {
        for (ICtlUnknown* o : held) o->Release();
        throw;
      }
      HRESULT hr = m_page->SetObjects(held);
      // Gives up the creation references, whatever the page answered. A wrapper lives on only if
      // the page took a reference of its own: its count then goes from 2 to 1, otherwise from 1 to
      // 0.
      for (ICtlUnknown* o : held) o->Release();
      return hr;
    });
  }

  HRESULT STDMETHODCALLTYPE Show(UINT command) override {
    if (!m_window) return E_UNEXPECTED;
    ShowWindow(m_window, int(command));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Move(const RECT* rect) override {
    if (!rect) return E_POINTER;
    if (!m_window) return E_UNEXPECTED;
    MoveWindow(m_window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE IsPageDirty() override { return m_page->IsPageDirty(); }

  HRESULT STDMETHODCALLTYPE Apply() override {
    return Guarded([&] { return m_page->Apply(); });
  }

  // The page has no help of its own.
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override {
    if (!message) return E_POINTER;
    // S_OK tells the frame the message was used up by the dialog; S_FALSE, also given without a
    // window, leaves it to the frame.
    return m_window && IsDialogMessageW(m_window, message) ? S_OK : S_FALSE;
  }

 private:
  CComRef<ICtlPropertyPage> m_page;
  CComRef<IPropertyPageSite> m_site;
  // Null while the page is not active; Activate, Deactivate, Show and Move decide by it.
  HWND m_window = nullptr;
};

}  // namespace

// Consumes the caller's reference to page on every path, failures included. The object pointer
// must not be null, as it is written unchecked.
HRESULT ExportPropertyPage(ICtlPropertyPage* page, const IID& iid, void** object) {
  *object = nullptr;
  auto com = CComRef<CComPropertyPage>::Adopt(new (std::nothrow) CComPropertyPage(page));
  if (!com) {
    // With no memory the constructor never ran and nothing adopted page, so its reference is
    // released here.
    page->Release();
    return E_OUTOFMEMORY;
  }
  // The local holder drops its reference on return, leaving the client's as the one that keeps the
  // object. If the interface is refused, the object goes at once and page's reference with it.
  return com->QueryInterface(iid, object);
}

}  // namespace trelvox::com
