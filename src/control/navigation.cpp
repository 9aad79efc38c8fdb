#include "control/trelvoxctrl.h"
#include "platform/notimpl.h"

namespace trelvox {

void CTrelvoxCtrl::GetScrollRanges(long* lpLow, long* lpHigh) { NotImplemented(); }
void CTrelvoxCtrl::ZoomIn() { NotImplemented(); }
void CTrelvoxCtrl::ZoomOut() { NotImplemented(); }
void CTrelvoxCtrl::ScrollToPosition(long) { NotImplemented(); }
void CTrelvoxCtrl::GetCurSelectionRange(long*, long*) { NotImplemented(); }
void CTrelvoxCtrl::ZoomInX(float) { NotImplemented(); }
void CTrelvoxCtrl::ZoomOutX(float) { NotImplemented(); }

}  // namespace trelvox
