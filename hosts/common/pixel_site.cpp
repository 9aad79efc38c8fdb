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
  m_pControl = nullptr;
  c->SetClientSite(nullptr);
  c->Release();
  OnDetach();
  ReleaseCapture();
}

void CPixelSite::Paint() {
  m_bInvalid = false;
  ++m_nPaints;
  if (m_pControl) m_pControl->PaintWindow();
}

void CPixelSite::Pump() {
  if (m_bInvalid) Paint();
}

void CPixelSite::Mouse(UINT message, UINT keys, int x, int y) {
  if (m_pControl) m_pControl->DeliverMouseMessage(message, keys, x, y);
}

}  // namespace trelvox
