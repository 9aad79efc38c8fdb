// The control's COM object as the system's clients see it (Windows code of the platform only).
// CComControl is the object: IUnknown and IDispatch, and the facets, each a part of the object
// that implements some of its other interfaces (events, OLE embedding and drawing, persistence)
// in its own file. A facet's interfaces answer IUnknown for the whole object.
#pragma once

#include "platform/win32/win32.h"

#include <oleauto.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "framework/olecontrol.h"
#include "framework/proppage.h"

namespace trelvox::com {

inline BSTR ToBstr(const std::string& s) {
  std::wstring w = win32::Widen(s);
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

// This module (the OCX), for its file name and resources.
HMODULE ThisModule();

// The module's type library (its TYPELIB resource 1), loaded once; null when it cannot be.
// The caller gets a reference.
HRESULT LoadModuleTypeLib(ITypeLib** lib);
// The type information of one of its GUIDs (the dispatch or event interface, the coclass).
HRESULT LoadTypeInfo(const GUID& guid, ITypeInfo** info);

// A call argument converted from a VARIANT to a member table type: a by-reference long is
// written back to the caller's VARIANT after the call.
struct CArgument {
  CVariant value;
  int32_t held = 0;
  VARIANT* writeBack = nullptr;
};
// A VARIANT to a parameter's type, with the system's coercion: S_OK, DISP_E_TYPEMISMATCH when
// it does not convert, DISP_E_PARAMNOTOPTIONAL when it is the mark of a left-out argument.
HRESULT Convert(const VARIANT& in, VarKind type, CArgument* out);
// A member's result (or an event's argument) as a VARIANT; false when it has no VARIANT form.
bool ToVariant(const CVariant& in, VARIANT* out);

// One COM interface of an object that lives while it has references: the reference count, and
// QueryInterface answering for IUnknown and the interfaces Answers() accepts.
template <typename Interface>
class CComObject : public Interface {
 public:
  virtual ~CComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || Answers(iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual bool Answers(const IID& iid) const = 0;

  std::atomic<ULONG> m_refs{1};
};

// Runs a COM method's body: no exception leaves it (no memory: E_OUTOFMEMORY; any other:
// E_UNEXPECTED).
template <typename F>
HRESULT Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

class CComControl;

// A part of the control's COM object implementing some of its interfaces.
class CComFacet {
 public:
  explicit CComFacet(CComControl& object) : m_object(object) {}
  virtual ~CComFacet() = default;
  CComFacet(const CComFacet&) = delete;
  CComFacet& operator=(const CComFacet&) = delete;
  // This facet's pointer for the interface iid (the object adds the reference), or null.
  virtual void* Find(const IID& iid) = 0;
  // The object's last reference is going: let go of what the facet holds (sinks, sites,
  // windows) while every facet and the control are still there.
  virtual void Close() {}

 protected:
  CComControl& m_object;
};

// A facet's interfaces' IUnknown methods, answering for the whole object.
#define TRELVOX_COM_FACET_UNKNOWN                                                 \
  HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** out) override { \
    return m_object.QueryInterface(iid, out);                                     \
  }                                                                               \
  ULONG STDMETHODCALLTYPE AddRef() override { return m_object.AddRef(); }         \
  ULONG STDMETHODCALLTYPE Release() override { return m_object.Release(); }

// The facets, each in its own file; a maker may give null (nothing to add).
std::unique_ptr<CComFacet> MakeEventFacet(CComControl& object);
std::unique_ptr<CComFacet> MakeOleFacet(CComControl& object);
std::unique_ptr<CComFacet> MakePersistFacet(CComControl& object);

// A property page of the module as the system's IPropertyPage object, its window made from
// the page's dialog template; takes over the caller's reference to page.
HRESULT ExportPropertyPage(ICtlPropertyPage* page, const IID& iid, void** object);

// The stock Font as a font object (com_font.cpp): the object keeps one font object for the
// control's font and listens to it, so that a change through it changes the control's font.
class CFontFacet : public CComFacet {
 public:
  using CComFacet::CComFacet;
  // The control's font (font, its description now) as its font object: VT_DISPATCH of an
  // IFontDisp, with a reference for the caller.
  virtual HRESULT GetFontObject(const CFontDesc& font, VARIANT* out) = 0;
};
std::unique_ptr<CFontFacet> MakeFontFacet(CComControl& object);
// A font object (IFont or IFontDisp; VT_DISPATCH or VT_UNKNOWN) read as a description; false
// for anything else, a null object included.
bool FontFromVariant(const VARIANT& in, CFontDesc* out);
// What reading a font object asks of it. All: the face, size and four styles must all answer
// (a property put, a bag's font object, the control's own font object); a null face is the
// empty one. FaceAndSize: a face (not null) and a size must answer, a style that does not is
// off (the container's ambient font, which the control takes only when it can hold it).
enum class FontParts { All, FaceAndSize };
// The description of an object's IFont; false (out untouched) when it is null, has no IFont or
// does not answer what parts asks.
bool ReadFontObject(IUnknown* object, FontParts parts, CFontDesc* out);

// The property sinks of the object's IPropertyNotifySink connection point (com_events.cpp):
// told that a bindable property changed, asked whether a request-edit one may change (false:
// a sink refused).
void NotifyPropertyChanged(CComControl& object, DISPID id);
bool RequestPropertyEdit(CComControl& object, DISPID id);

// The control as a COM object: IUnknown and IDispatch (also under the control's own dispatch
// interface) and its facets' interfaces, holding one reference to the control.
class CComControl final : public CComObject<IDispatch> {
 public:
  explicit CComControl(COleControl* control);
  ~CComControl() override;

  COleControl* Control() const { return m_control; }
  IUnknown* Unknown() { return static_cast<IDispatch*>(this); }
  // A control that no container initialised (a script's CreateObject) starts as InitNew
  // leaves it, at its first use.
  void EnsureInitialised();
  // A container initialised it (InitNew or a load).
  void SetInitialised() { m_initialised = true; }
  bool IsInitialised() const { return m_initialised; }

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** object) override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(const IID&, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

 protected:
  bool Answers(const IID& iid) const override;

 private:
  HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr);

  COleControl* m_control;
  std::vector<std::unique_ptr<CComFacet>> m_facets;
  CFontFacet* m_font = nullptr;  // one of m_facets
  bool m_initialised = false;
  bool m_closing = false;
};

}  // namespace trelvox::com
