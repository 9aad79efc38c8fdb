// The control's events for the system's clients: connection points on the event interface and
// on IPropertyNotifySink, their enumerators, and the class information (IProvideClassInfo2)
// that tells a container which interface to sink.
#include "framework/win32/com_object.h"
#include "framework/win32/com_ref.h"

#include <olectl.h>

#include <new>

namespace trelvox::com {

namespace {

// Enumerators hand out references of their own; they keep the module loaded while they live.
inline void Hold(IConnectionPoint* p) { p->AddRef(); }
inline void Drop(IConnectionPoint* p) { p->Release(); }
inline void Hold(CONNECTDATA& d) { d.pUnk->AddRef(); }
inline void Drop(CONNECTDATA& d) { d.pUnk->Release(); }

template <typename Interface, typename Item>
class CEnum final : public CComObject<Interface> {
 public:
  CEnum(const IID& iid, std::vector<Item> items, size_t position = 0)
      : m_iid(iid), m_items(std::move(items)), m_pos(position) {
    for (Item& i : m_items) Hold(i);
    AfxOleLockApp();
  }
  ~CEnum() override {
    for (Item& i : m_items) Drop(i);
    AfxOleUnlockApp();
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    if (!fetched && count != 1) return E_INVALIDARG;
    ULONG n = 0;
    for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) {
      items[n] = m_items[m_pos];
      Hold(items[n]);
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    if (count > m_items.size() - m_pos) {
      m_pos = m_items.size();
      return S_FALSE;
    }
    m_pos += count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_pos = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Interface** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return Guarded([&] {
      *copy = new CEnum(m_iid, m_items, m_pos);
      return S_OK;
    });
  }

 protected:
  bool Answers(const IID& iid) const override { return IsEqualIID(iid, m_iid); }

 private:
  const IID& m_iid;
  std::vector<Item> m_items;
  size_t m_pos;
};

using CEnumConnections = CEnum<IEnumConnections, CONNECTDATA>;
using CEnumConnectionPoints = CEnum<IEnumConnectionPoints, IConnectionPoint*>;

// One connection point of the control: the sinks advised on one interface, each held under its
// cookie. It lives as long as the control's object, which its references keep alive.
class CConnectionPoint final : public IConnectionPoint {
 public:
  // sink: the interface each sink must answer; also: a second one it may answer instead
  // (IDispatch for the event dispinterface), or null.
  CConnectionPoint(CComControl& object, const IID& sink, const IID* also)
      : m_object(object), m_iid(sink), m_also(also) {}
  ~CConnectionPoint() { DisconnectAll(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_object.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_object.Release(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = m_iid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    return m_object.QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      auto held = QueryRef<IUnknown>(sink, m_iid);
      if (!held && m_also) held = QueryRef<IUnknown>(sink, *m_also);
      if (!held) return CONNECT_E_CANNOTCONNECT;
      if (++m_next == 0) ++m_next;  // 0 is no cookie
      m_sinks.push_back({held.Get(), m_next});
      held.Detach();  // the connection's now
      *cookie = m_next;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    for (auto i = m_sinks.begin(); i != m_sinks.end(); ++i) {
      if (i->dwCookie != cookie) continue;
      IUnknown* sink = i->pUnk;
      m_sinks.erase(i);
      sink->Release();  // last: the sink's release may call back here
      return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
      *out = new CEnumConnections(IID_IEnumConnections, m_sinks);
      return S_OK;
    });
  }

  // The sinks connected now, each with a reference of the caller's (who drops them).
  std::vector<CONNECTDATA> Snapshot() const {
    std::vector<CONNECTDATA> now = m_sinks;
    for (auto& d : now) d.pUnk->AddRef();
    return now;
  }
  bool IsConnected(DWORD cookie) const {
    for (const auto& d : m_sinks)
      if (d.dwCookie == cookie) return true;
    return false;
  }
  void DisconnectAll() {
    std::vector<CONNECTDATA> sinks;
    sinks.swap(m_sinks);
    for (auto& d : sinks) d.pUnk->Release();
  }

 private:
  CComControl& m_object;
  const IID m_iid;
  const IID* m_also;
  std::vector<CONNECTDATA> m_sinks;
  DWORD m_next = 0;
};

class CEventFacet final : public CComFacet,
                          public IConnectionPointContainer,
                          public IProvideClassInfo2,
                          public IEventSink {
 public:
  explicit CEventFacet(CComControl& object)
      : CComFacet(object),
        m_events(object, object.Control()->GetEventIID(), &IID_IDispatch),
        m_notify(object, IID_IPropertyNotifySink, nullptr) {
    m_cookie = object.Control()->Advise(this);
  }
  ~CEventFacet() override { m_object.Control()->Unadvise(m_cookie); }

  void* Find(const IID& iid) override {
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
    if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
      return static_cast<IProvideClassInfo2*>(this);
    return nullptr;
  }
  void Close() override {
    m_events.DisconnectAll();
    m_notify.DisconnectAll();
  }

  TRELVOX_COM_FACET_UNKNOWN

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
      *out = new CEnumConnectionPoints(IID_IEnumConnectionPoints, {&m_events, &m_notify});
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    IID each;
    for (CConnectionPoint* cp : {&m_events, &m_notify}) {
      cp->GetConnectionInterface(&each);
      if (IsEqualIID(iid, each)) {
        *out = cp;
        cp->AddRef();
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }

  // IProvideClassInfo2
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    return LoadTypeInfo(m_object.Control()->GetClassID(), info);
  }
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *guid = GUID_NULL;
      return E_INVALIDARG;
    }
    *guid = m_object.Control()->GetEventIID();
    return S_OK;
  }

  // The control fires an event: each sink connected now is told through IDispatch::Invoke, the
  // arguments last first. A sink that fails is passed over; one disconnected meanwhile (by
  // itself or by another sink) is not told.
  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override {
    std::vector<CONNECTDATA> sinks;
    try {
      sinks = m_events.Snapshot();
    } catch (...) {
      return;
    }
    for (auto& d : sinks) {
      if (m_events.IsConnected(d.dwCookie)) Tell(static_cast<IDispatch*>(d.pUnk), event, args);
      d.pUnk->Release();
    }
  }

  // The property id changed, or (request) is about to: the property sinks are told. A sink that
  // answers S_FALSE to a request refuses the change.
  bool Notify(DISPID id, bool request) {
    std::vector<CONNECTDATA> sinks;
    try {
      sinks = m_notify.Snapshot();
    } catch (...) {
      return true;
    }
    bool allowed = true;
    for (auto& d : sinks) {
      if (m_notify.IsConnected(d.dwCookie)) {
        auto* sink = static_cast<IPropertyNotifySink*>(d.pUnk);
        if (!request)
          sink->OnChanged(id);
        else if (allowed && sink->OnRequestEdit(id) == S_FALSE)
          allowed = false;
      }
      d.pUnk->Release();
    }
    return allowed;
  }

 private:
  static void Tell(IDispatch* sink, const EventMember& event, const std::vector<CVariant>& args) {
    const size_t n = args.size();
    std::vector<VARIANT> v;
    try {
      v.resize(n);
    } catch (...) {
      return;
    }
    for (auto& a : v) VariantInit(&a);
    bool ok = true;
    for (size_t i = 0; i < n; ++i) ok = ToVariant(args[i], &v[n - 1 - i]) && ok;
    if (ok) {
      DISPPARAMS params{v.data(), nullptr, UINT(n), 0};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO excep;
      std::memset(&excep, 0, sizeof excep);
      UINT argErr = 0;
      sink->Invoke(event.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &excep,
                   &argErr);
      VariantClear(&result);
      SysFreeString(excep.bstrSource);
      SysFreeString(excep.bstrDescription);
      SysFreeString(excep.bstrHelpFile);
    }
    for (auto& a : v) VariantClear(&a);
  }

  CConnectionPoint m_events;
  CConnectionPoint m_notify;
  DWORD m_cookie = 0;
};

CEventFacet* EventsOf(CComControl& object) {
  auto container = QueryRef<IConnectionPointContainer>(&object, IID_IConnectionPointContainer);
  // The container of this object is always the event facet.
  return container ? static_cast<CEventFacet*>(container.Get()) : nullptr;
}

}  // namespace

std::unique_ptr<CComFacet> MakeEventFacet(CComControl& object) {
  return std::make_unique<CEventFacet>(object);
}

void NotifyPropertyChanged(CComControl& object, DISPID id) {
  if (CEventFacet* events = EventsOf(object)) events->Notify(id, false);
}

bool RequestPropertyEdit(CComControl& object, DISPID id) {
  CEventFacet* events = EventsOf(object);
  return !events || events->Notify(id, true);
}

}  // namespace trelvox::com
