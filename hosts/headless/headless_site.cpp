#include "hosts/headless/headless_site.h"

namespace trelvox {

CHeadlessSite::CHeadlessSite(int width, int height) { m_pixels.CreateBitmap(width, height, 0); }

CHeadlessSite::~CHeadlessSite() { Detach(); }

void CHeadlessSite::Attach(COleControl* control) {
  Detach();
  m_pControl = control;
  if (control) control->SetClientSite(this);
}

void CHeadlessSite::Detach() {
  if (!m_pControl) return;
  COleControl* c = m_pControl;
  m_pControl = nullptr;
  c->SetClientSite(nullptr);
  c->Release();
  m_timers.clear();
  m_bCapture = false;
}

void CHeadlessSite::Resize(int width, int height) {
  m_pixels.Resize(width, height);
  m_bInvalid = true;
}

void CHeadlessSite::Paint() {
  m_bInvalid = false;
  ++m_nPaints;
  if (m_pControl) m_pControl->PaintWindow();
}

void CHeadlessSite::Pump() {
  if (m_bInvalid) Paint();
}

void CHeadlessSite::UpdateWindow() { Pump(); }

void CHeadlessSite::Mouse(UINT message, int x, int y) {
  if (m_pControl) m_pControl->DeliverMouseMessage(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, x, y);
}

void CHeadlessSite::Tick(UINT id) {
  if (m_pControl) m_pControl->WindowProc(WM_TIMER, id, 0);
}

void CHeadlessSite::TickAll() {
  std::vector<UINT> ids;
  for (const auto& [id, period] : m_timers) ids.push_back(id);
  for (UINT id : ids) Tick(id);
}

UINT CHeadlessSite::SetTimer(UINT id, UINT elapseMs) {
  if (id == 0) return 0;
  m_timers[id] = elapseMs;
  return id;
}

BOOL CHeadlessSite::KillTimer(UINT id) { return m_timers.erase(id) ? TRUE : FALSE; }

}  // namespace trelvox
