#include "control/trelvoxctrl.h"
#include "platform/notimpl.h"

namespace trelvox {

void CTrelvoxCtrl::StartCaretTimer() {}
void CTrelvoxCtrl::StopCaretTimer() {}
void CTrelvoxCtrl::DrawCaret() {}
void CTrelvoxCtrl::OnTimer(UINT id) { Default(); }
void CTrelvoxCtrl::SetPlayingPosition(long) { NotImplemented(); }

}  // namespace trelvox
