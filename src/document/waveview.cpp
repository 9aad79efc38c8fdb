/*
 * Separates shared envelope points before a write, and answers for the view's owner, with defaults
 * or silence when there is none.
 */
#include "document/waveview.h"

namespace trelvox {

// An absent deque is created empty and a shared one is copied in full, so writing through the
// result leaves other lists unchanged.
std::deque<CEnvelopePoint>& CPointList::Own() {
  if (!m_p)
    m_p = std::make_shared<std::deque<CEnvelopePoint>>();
  else if (m_p.use_count() > 1)
    m_p = std::make_shared<std::deque<CEnvelopePoint>>(*m_p);
  return *m_p;
}

CWaveView::CWaveView() = default;

CWaveView::~CWaveView() {
  m_points1.clear();
  m_points2.clear();
}

const CViewProperties& CWaveView::Props() const {
  static const CViewProperties defaults;
  return m_pCtrl ? m_pCtrl->Properties() : defaults;
}

OLE_COLOR CWaveView::BackColor() const { return m_pCtrl ? m_pCtrl->StockBackColor() : 0x8000000Fu; }

void CWaveView::FireMessage(const std::string& text) {
  if (m_pCtrl) m_pCtrl->FireMessage(text);
}

void CWaveView::FireProgressIndicator(int32_t percent) {
  if (m_pCtrl) m_pCtrl->FireProgressIndicator(percent);
}

}  // namespace trelvox
