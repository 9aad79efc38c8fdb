#include "framework/olecontrol.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/gdi.h"
#include "platform/system.h"

namespace trelvox {

const Cursor* LoadStandardCursor(LPCTSTR id) {
  static const Cursor kArrow = Cursor::Arrow;
  static const Cursor kSizeWE = Cursor::SizeWE;
  return id == IDC_SIZEWE ? &kSizeWE : &kArrow;
}

COleControl::COleControl() { AfxOleLockApp(); }

COleControl::~COleControl() {
  SetClientSite(nullptr);
  AfxOleUnlockApp();
}

IHostSite::~IHostSite() {
  for (COleControl* control : m_sited) control->m_pSite = nullptr;
}

void COleControl::SetClientSite(IHostSite* site) {
  if (m_pSite == site) return;
  if (m_pSite) std::erase(m_pSite->m_sited, this);
  m_pSite = site;
  if (site) site->m_sited.push_back(this);
}

HRESULT COleControl::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == GetDispatchIID()) {
    *object = static_cast<ICtlDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

UINT COleControl::AddRef() { return ++m_nRefs; }

UINT COleControl::Release() {
  UINT left = --m_nRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT COleControl::GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>* ids) {
  return GetDispatchTable().GetIDsOfNames(names, ids);
}

HRESULT COleControl::Invoke(DISPID id, WORD flags, std::vector<CVariant>& args, CVariant* result,
                            CExcepInfo* excep, UINT* argErr) {
  return GetDispatchTable().Invoke(*this, id, flags, args, result, excep, argErr);
}

DWORD COleControl::Advise(IEventSink* sink) {
  DWORD cookie = m_nNextCookie++;
  m_sinks.emplace_back(cookie, sink);
  return cookie;
}

void COleControl::Unadvise(DWORD cookie) {
  std::erase_if(m_sinks, [cookie](const auto& s) { return s.first == cookie; });
}

void COleControl::FireEvent(DISPID id, const std::vector<CVariant>& args) {
  const EventMember* event = GetDispatchTable().FindEvent(id);
  if (!event || AreEventsFrozen()) return;
  // A sink may disconnect while it is told; tell the ones connected when the event fired.
  auto sinks = m_sinks;
  for (const auto& [cookie, sink] : sinks) sink->OnEvent(*event, args);
}

// ---- persistence ----

void COleControl::ExchangeExtent(CPropExchange* px) {
  if (!px->IsLoading() && m_pSite && m_pSite->GetWindowPixels()) {
    CRect rc = m_pSite->GetClientRect();
    m_cxExtent = int32_t(int64_t(rc.Width()) * 2540 / 96);  // HIMETRIC
    m_cyExtent = int32_t(int64_t(rc.Height()) * 2540 / 96);
  }
  PX_Long(px, "_ExtentX", m_cxExtent, 0);
  PX_Long(px, "_ExtentY", m_cyExtent, 0);
}

namespace {
// The stock properties' names, on the automation interface and in the storages.
constexpr const char* kBackColorName = "BackColor";
constexpr const char* kFontName = "Font";
}  // namespace

std::vector<DispMember> COleControl::StockPropertyMembers() {
  DispMember back{DispMember::Property, DISPID_BACKCOLOR, kBackColorName, VarKind::Color, {}};
  back.bindable = true;
  back.requestEdit = true;
  back.invoke = [](COleControl& c, std::vector<CVariant>&) {
    return CVariant::Long(int32_t(c.GetBackColor()));
  };
  back.put = [](COleControl& c, const CVariant& v) { c.SetBackColor(OLE_COLOR(uint32_t(v.lVal))); };

  DispMember font{DispMember::Property, DISPID_FONT, kFontName, VarKind::Font, {}};
  font.bindable = true;
  font.invoke = [](COleControl& c, std::vector<CVariant>&) { return CVariant::Font(c.GetFont()); };
  font.put = [](COleControl& c, const CVariant& v) { c.SetFont(v.fontVal); };
  return {std::move(back), std::move(font)};
}

void COleControl::ExchangeStockProps(CPropExchange* px) {
  OLE_COLOR ambient = m_pSite ? m_pSite->GetAmbientBackColor() : 0x8000000Fu;
  OLE_COLOR back = m_clrBackColor;
  PX_Color(px, kBackColorName, back, ambient);
  CFontDesc font = m_font;
  CFontDesc ambientFont;
  if (!m_pSite || !m_pSite->GetAmbientFont(&ambientFont)) ambientFont = CFontDesc();
  PX_Font(px, kFontName, font, ambientFont);
  if (px->IsLoading()) {
    m_clrBackColor = back;
    if (!(font == m_font)) {
      m_font = font;
      m_pStockFont.reset();
    }
  }
}

void COleControl::DoPropExchange(CPropExchange* px) {
  ExchangeExtent(px);
  ExchangeStockProps(px);
}

void COleControl::OnResetState() {
  CResetPropExchange px;
  DoPropExchange(&px);
}

void COleControl::InitNew() {
  OnResetState();
  m_bModified = false;
}

std::vector<uint8_t> COleControl::Snapshot() {
  std::vector<uint8_t> bytes;
  CStreamPropExchange px(bytes, false);
  DoPropExchange(&px);
  return bytes;
}

void COleControl::LoadAtomically(CPropExchange& px, const CStreamPropExchange* finish) {
  std::vector<uint8_t> before = Snapshot();
  try {
    DoPropExchange(&px);
    if (finish) finish->Finish();
  } catch (...) {
    CStreamPropExchange restore(before, true);
    DoPropExchange(&restore);
    throw;
  }
  m_bModified = false;
}

void COleControl::LoadFromBag(const CPropertyBag& bag) {
  CPropertyBag copy = bag;
  CBagPropExchange px(copy, true);
  LoadAtomically(px, nullptr);
}

void COleControl::SaveToBag(CPropertyBag& bag) {
  CBagPropExchange px(bag, false);
  DoPropExchange(&px);
  m_bModified = false;
}

void COleControl::LoadFromStream(const std::vector<uint8_t>& bytes, size_t* used) {
  std::vector<uint8_t> copy = bytes;
  CStreamPropExchange px(copy, true);
  LoadAtomically(px, used ? nullptr : &px);
  if (used) *used = px.Position();
}

void COleControl::SaveToStream(std::vector<uint8_t>& bytes) {
  CStreamPropExchange px(bytes, false);
  DoPropExchange(&px);
  m_bModified = false;
}

void COleControl::SetBackColor(OLE_COLOR color) {
  m_clrBackColor = color;
  SetModifiedFlag();
  InvalidateControl();
}

void COleControl::SetFont(const CFontDesc& font) {
  // A face the property storages cannot hold would make every later save unloadable.
  if (!IsValidFont(font))
    throw COleDispatchException(E_INVALIDARG, "bad font \"" + FormatFont(font) +
                                                  "\": the face must be printable characters "
                                                  "without commas, the size above 0 and at most 1000");
  m_font = font;
  m_pStockFont.reset();
  SetModifiedFlag();
  InvalidateControl();
}

// ---- window services ----

CBitmap* COleControl::GetWindowPixels() { return m_pSite ? m_pSite->GetWindowPixels() : nullptr; }

void COleControl::WindowPixelsDrawn() {
  if (m_pSite) m_pSite->ShowWindowPixels();
}

void COleControl::GetClientRect(CRect* rect) const { *rect = m_pSite ? m_pSite->GetClientRect() : CRect(); }

void COleControl::InvalidateControl(const CRect*, bool erase) {
  if (m_pSite) m_pSite->Invalidate(erase);
}

void COleControl::UpdateWindow() {
  if (m_pSite) m_pSite->UpdateWindow();
}

UINT COleControl::SetTimer(UINT id, UINT elapseMs) { return m_pSite ? m_pSite->SetTimer(id, elapseMs) : 0; }

BOOL COleControl::KillTimer(UINT id) { return m_pSite ? m_pSite->KillTimer(id) : FALSE; }

void COleControl::SetCapture() {
  if (m_pSite) m_pSite->SetCapture();
}

void COleControl::ReleaseCapture() {
  if (m_pSite) m_pSite->ReleaseCapture();
}

void COleControl::SetCursor(const Cursor* cursor) {
  if (m_pSite && cursor) m_pSite->SetCursor(*cursor);
}

BOOL COleControl::OnSetCursor(CWnd*, UINT hitTest, UINT) {
  // The window class's cursor.
  if (hitTest == HTCLIENT) SetCursor(LoadStandardCursor(IDC_ARROW));
  return TRUE;
}

void COleControl::DeliverMouseMessage(UINT message, UINT keys, int x, int y) {
  if (m_pSite && !m_pSite->HasCapture() && m_pSite->GetClientRect().PtInRect(CPoint(x, y)))
    WindowProc(WM_SETCURSOR, 0, intptr_t(HTCLIENT | (message << 16)));
  WindowProc(message, keys, MakePointParam(x, y));
}

namespace {
// What a handler's exception leaves on the debugger channel.
void ReportEscaped(const char* where, UINT message, const char* what) {
  char head[96];
  std::snprintf(head, sizeof head, "%s: message 0x%04X: exception: ", where, unsigned(message));
  OutputDebugString(std::string(head) + what + "\n");
}
}  // namespace

// The boundary with the system (or the host's message loop): no exception of a handler leaves
// it; it is reported on the debugger channel and the message counts as handled.
intptr_t COleControl::WindowProc(UINT message, uintptr_t wParam, intptr_t lParam) {
  try {
    return RouteMessage(message, wParam, lParam);
  } catch (const std::exception& e) {
    ReportEscaped("WindowProc", message, e.what());
  } catch (...) {
    ReportEscaped("WindowProc", message, "of an unknown type");
  }
  return 0;
}

intptr_t COleControl::RouteMessage(UINT message, uintptr_t wParam, intptr_t lParam) {
  CPoint pt(int16_t(lParam & 0xFFFF), int16_t((uintptr_t(lParam) >> 16) & 0xFFFF));
  switch (message) {
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), pt); return 0;
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), pt); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), pt); return 0;
    case WM_TIMER: OnTimer(UINT(wParam)); return 0;
    case WM_SETCURSOR:
      return OnSetCursor(this, UINT(lParam & 0xFFFF), UINT((uintptr_t(lParam) >> 16) & 0xFFFF));
    default: return 0;
  }
}

}  // namespace trelvox
