/*
 * Ties a control to its site, paints it on demand and hands it the mouse.
 */
#include "hosts/common/pixel_site.h"

namespace trelvox {

void CPixelSite::Attach(COleControl* control) {
  Detach();
  m_pControl = control;
  if (control) control->SetClientSite(this);
  OnAttach();
}

void CPixelSite::Detach() {
  if (!m_pControl) return;
  COleControl* c = m_pControl;
  // Cleared first, so a nested Detach returns at once and Release runs once.
  m_pControl = nullptr;
  c->SetClientSite(nullptr);
  c->Release();
  OnDetach();
  ReleaseCapture();
}

bool CPixelSite::Paint() {
  // Cleared before painting: an Invalidate during the paint waits for the next Pump.
  m_bInvalid = false;
  ++m_nPaints;
  m_strPaintError.clear();
  if (m_pControl) m_pControl->PaintWindow();
  return m_strPaintError.empty();
}

bool CPixelSite::Pump() { return m_bInvalid ? Paint() : m_strPaintError.empty(); }

void CPixelSite::Mouse(UINT message, UINT keys, int x, int y) {
  if (m_pControl) m_pControl->DeliverMouseMessage(message, keys, x, y);
}

}  // namespace trelvox
