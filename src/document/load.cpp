#include "document/waveview.h"
#include "platform/file.h"
#include "platform/notimpl.h"

namespace trelvox {

int CWaveView::Load(const std::string&) { NotImplemented(); }
void CWaveView::BuildPeaks() { NotImplemented(); }
int CWaveView::ZoomCeiling(CFile&) { NotImplemented(); }
int CWaveView::ReusePeaks() { NotImplemented(); }

}  // namespace trelvox
