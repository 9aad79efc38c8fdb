#include "document/waveview.h"
#include "platform/notimpl.h"

namespace trelvox {

void CWaveView::ZoomIn() { NotImplemented(); }
void CWaveView::ZoomOut() { NotImplemented(); }
void CWaveView::SetZoom(float) { NotImplemented(); }
void CWaveView::GetScrollRanges(long*, long*, const CRect&) { NotImplemented(); }
void CWaveView::SetActiveEndAt(int) {}
void CWaveView::SetFixedEndAt(int) {}
void CWaveView::CollapseSelection() {}
bool CWaveView::LocateFrame(CRect&, int) { return false; }
bool CWaveView::LocateActiveEnd(CRect&) { return false; }
void CWaveView::GrabEdge(int) {}
CRect CWaveView::DragEdgeTo(int, const CRect&) { return kNoneRect; }
CRect CWaveView::GetSelectionRect(const CRect&) { return kNoneRect; }
void CWaveView::GetSelectionRange(long*, long*) { NotImplemented(); }
void CWaveView::SetSelectionRect(int left, int top, int right, int bottom) {
  m_rcSelection = CRect(left, top, right, bottom);
}

}  // namespace trelvox
