#include "control/trelvoxctrl.h"

namespace trelvox {

void CTrelvoxCtrl::OnLButtonDown(UINT, CPoint) {}
void CTrelvoxCtrl::OnMouseMove(UINT, CPoint) {}
void CTrelvoxCtrl::OnLButtonUp(UINT, CPoint) {}
BOOL CTrelvoxCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  return COleControl::OnSetCursor(wnd, hitTest, message);
}

}  // namespace trelvox
