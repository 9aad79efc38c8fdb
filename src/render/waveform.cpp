#include "document/waveview.h"

namespace trelvox {

void CWaveView::Draw(CDC*, const CRect&) {}
void CWaveView::DrawBackground(CDC*, const CRect&) {}
void CWaveView::DrawCoarse(CDC*, const CRect&) {}
void CWaveView::DrawFine(CDC*, const CRect&) {}
void CWaveView::DrawUnsupported(CDC*, const CRect&) {}
void CWaveView::DrawReferenceLines(CDC*, const CRect&, float) {}
void CWaveView::DrawTimeScale(CDC*, CRect, float) {}
void CWaveView::DrawSelectedWave(CDC*, const CRect&) {}

}  // namespace trelvox
