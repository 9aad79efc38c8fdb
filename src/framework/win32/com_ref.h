// An owning reference to a COM object: the holder releases the reference it holds when it goes,
// or when it is given another. For the interfaces the backend asks for and keeps (a site, a
// stream, a font object); an object's own reference count stays the object's.
#pragma once

#include "platform/win32/win32.h"

#include <utility>

namespace trelvox::com {

template <typename T>
class CComRef {
 public:
  CComRef() = default;
  // Shares p: a reference of the holder's own.
  explicit CComRef(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  CComRef(const CComRef& o) : CComRef(o.m_p) {}
  CComRef(CComRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  ~CComRef() { Reset(); }
  CComRef& operator=(CComRef o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }

  // Takes over a reference the caller holds (one a creating call gave).
  static CComRef Adopt(T* p) {
    CComRef r;
    r.m_p = p;
    return r;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  friend bool operator==(const CComRef& r, const T* p) { return r.m_p == p; }

  // Lets go of the reference. The holder is empty before the object hears it, so a release
  // that calls back finds it so.
  void Reset() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  // The reference, for the caller to keep (an out parameter's).
  T* Detach() { return std::exchange(m_p, nullptr); }
  // A new reference for the caller (an out parameter); null when empty.
  T* Share() const {
    if (m_p) m_p->AddRef();
    return m_p;
  }
  // The place a call that makes a reference writes it, the present one let go first.
  T** Out() {
    Reset();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

 private:
  T* m_p = nullptr;
};

// The object's interface iid as a holder of U; empty when the object is null or has none.
template <typename U, typename From, typename Iid>
CComRef<U> QueryRef(From* object, const Iid& iid) {
  void* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &p))) return {};
  return CComRef<U>::Adopt(static_cast<U*>(p));
}

}  // namespace trelvox::com
