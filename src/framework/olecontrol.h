// The control base: hosting through a site, stock properties, events, persistence, window
// messages and dispatch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "framework/propexchange.h"
#include "platform/font.h"
#include "platform/types.h"
#include "platform/wnd.h"

namespace trelvox {

class CDC;
class CFont;
class COleControl;

enum class Cursor { Arrow, SizeWE };
// The standard cursors, by their system names (IDC_ARROW, IDC_SIZEWE).
const Cursor* LoadStandardCursor(LPCTSTR id);

// What the host offers a control placed on it. A site that goes away first tells the controls
// sited on it, which then have no site (and no window) rather than a dangling one.
class IHostSite {
 public:
  virtual ~IHostSite();
  virtual CRect GetClientRect() = 0;
  // The window's pixels; null when the control has no window.
  virtual CBitmap* GetWindowPixels() = 0;
  // What the control drew on those pixels outside a paint (the caret, the playing-position
  // marker, a drag's repaint) is to be on the screen now: a host that shows the pixels only
  // when it paints puts them on its window here.
  virtual void ShowWindowPixels() {}
  virtual void Invalidate(bool erase) = 0;
  // Paints the control at once if its window is invalid (through COleControl::PaintWindow).
  virtual void UpdateWindow() = 0;
  // Starts (or restarts) a window timer; returns its id, 0 when it cannot.
  virtual UINT SetTimer(UINT id, UINT elapseMs) = 0;
  virtual BOOL KillTimer(UINT id) = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual bool HasCapture() = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // The container's ambient background colour.
  virtual OLE_COLOR GetAmbientBackColor() { return 0x8000000Fu; }
  // The container's ambient font; false when it offers none (the stock font's default holds).
  virtual bool GetAmbientFont(CFontDesc* /*font*/) { return false; }
  // True while the container runs its form, false while a developer designs it: at design
  // time the control paints but takes no mouse input.
  virtual bool GetAmbientUserMode() { return true; }
  // Told when a paint of the control failed (no memory for its surface, a file it draws from
  // that cannot be read): the window keeps what it showed. The reason names what failed.
  virtual void OnPaintFailed(const std::string& /*reason*/) {}

 private:
  friend class COleControl;
  std::vector<COleControl*> m_sited;  // the controls whose site this is
};

// Receives the control's events.
class IEventSink {
 public:
  virtual ~IEventSink() = default;
  virtual void OnEvent(const EventMember& event, const std::vector<CVariant>& args) = 0;
};

class COleControl : public CWnd, public ICtlDispatch {
 public:
  COleControl();
  ~COleControl() override;
  COleControl(const COleControl&) = delete;
  COleControl& operator=(const COleControl&) = delete;

  // ICtlUnknown / ICtlDispatch
  HRESULT QueryInterface(const IID& iid, void** object) override;
  UINT AddRef() override;
  UINT Release() override;
  HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>* ids) override;
  HRESULT Invoke(DISPID id, WORD flags, std::vector<CVariant>& args, CVariant* result, CExcepInfo* excep,
                 UINT* argErr) override;
  virtual const CDispatchTable& GetDispatchTable() const = 0;
  virtual CLSID GetClassID() const = 0;
  virtual const IID& GetDispatchIID() const = 0;
  virtual const IID& GetEventIID() const = 0;

  // Siting and events.
  // Sites the control (null: no site). A site destroyed while the control is sited on it
  // clears this itself; a control destroyed first leaves its site.
  void SetClientSite(IHostSite* site);
  IHostSite* GetClientSite() const { return m_pSite; }
  DWORD Advise(IEventSink* sink);
  void Unadvise(DWORD cookie);
  // A container freezes the events (counted) while it cannot take them; the control's events
  // are dropped until it thaws them.
  void FreezeEvents(bool freeze) {
    if (freeze)
      ++m_nFreezeEvents;
    else if (m_nFreezeEvents > 0)
      --m_nFreezeEvents;
  }
  bool AreEventsFrozen() const { return m_nFreezeEvents > 0; }

  // Initialisation and persistence. A load that fails throws CPropStorageError and leaves
  // every property as it was.
  void InitNew();  // OnResetState
  void LoadFromBag(const CPropertyBag& bag);
  void SaveToBag(CPropertyBag& bag);
  // With used, bytes after the last property are left alone (a container's stream may go on
  // with data of its own) and *used tells how many the properties took.
  void LoadFromStream(const std::vector<uint8_t>& bytes, size_t* used = nullptr);
  void SaveToStream(std::vector<uint8_t>& bytes);
  virtual void OnResetState();
  virtual void DoPropExchange(CPropExchange* px);
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  // The extent a container gave the control, in HIMETRIC (saved with the properties; a control
  // with a window saves its window's size instead).
  void GetExtent(int32_t* cx, int32_t* cy) const {
    *cx = m_cxExtent;
    *cy = m_cyExtent;
  }
  void SetExtent(int32_t cx, int32_t cy) {
    m_cxExtent = cx;
    m_cyExtent = cy;
  }
  bool IsModified() const { return m_bModified; }

  // Stock properties. Their members, BackColor then Font, for a control's member table (the
  // property exchange saves and loads them under the same names).
  static std::vector<DispMember> StockPropertyMembers();
  OLE_COLOR GetBackColor() const { return m_clrBackColor; }
  void SetBackColor(OLE_COLOR color);
  const CFontDesc& GetFont() const { return m_font; }
  void SetFont(const CFontDesc& font);
  COLORREF TranslateColor(OLE_COLOR color) const;
  // Selects the stock font into dc; returns the font selected before.
  CFont* SelectStockFont(CDC* dc);

  // Window services, forwarded to the site.
  CBitmap* GetWindowPixels() override;
  void WindowPixelsDrawn() override;
  void GetClientRect(CRect* rect) const;
  void InvalidateControl(const CRect* rect = nullptr, bool erase = true);
  void UpdateWindow();
  UINT SetTimer(UINT id, UINT elapseMs);
  BOOL KillTimer(UINT id);
  void SetCapture();
  void ReleaseCapture();
  void SetCursor(const Cursor* cursor);

  // Window messages as a host delivers them; routed to the handlers below.
  intptr_t WindowProc(UINT message, uintptr_t wParam, intptr_t lParam);
  static intptr_t MakePointParam(int x, int y) {
    return intptr_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
  }
  // A mouse message as a window delivers it: WM_SETCURSOR first while the pointer is over the
  // client area and not captured, then the message itself.
  void DeliverMouseMessage(UINT message, UINT keys, int x, int y);
  // Paints the whole client area into the window pixels (the platform's WM_PAINT). A paint that
  // fails leaves the window as it was and tells the site (IHostSite::OnPaintFailed).
  void PaintWindow();

  // Handlers; the base versions are the default handling.
  virtual void OnDraw(CDC* /*dc*/, const CRect& /*bounds*/, const CRect& /*invalid*/) {}
  virtual void OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {}
  virtual void OnMouseMove(UINT /*flags*/, CPoint /*point*/) {}
  virtual void OnLButtonUp(UINT /*flags*/, CPoint /*point*/) {}
  virtual void OnTimer(UINT /*id*/) { Default(); }
  virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  // The default handling of the message being handled.
  void Default() {}

 protected:
  void FireEvent(DISPID id, const std::vector<CVariant>& args);
  // For an OnDraw that handles its own failure: tells the site the paint failed.
  void ReportPaintFailure(const std::string& reason);
  void ExchangeStockProps(CPropExchange* px);
  void ExchangeExtent(CPropExchange* px);

 private:
  friend class IHostSite;
  intptr_t RouteMessage(UINT message, uintptr_t wParam, intptr_t lParam);
  void LoadAtomically(CPropExchange& px, const CStreamPropExchange* finish);
  std::vector<uint8_t> Snapshot();

  IHostSite* m_pSite = nullptr;
  UINT m_nRefs = 1;
  std::vector<std::pair<DWORD, IEventSink*>> m_sinks;
  DWORD m_nNextCookie = 1;
  int32_t m_nFreezeEvents = 0;
  bool m_bModified = false;
  OLE_COLOR m_clrBackColor = 0x8000000Fu;
  CFontDesc m_font;
  std::unique_ptr<CFont> m_pStockFont;  // made from m_font when first selected
  int32_t m_cxExtent = 0;
  int32_t m_cyExtent = 0;
  const UINT* m_pCurrentMessage = nullptr;
};

}  // namespace trelvox
