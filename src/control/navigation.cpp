// The zoom, scroll and selection methods of the automation interface: the view's geometry
// with the window's refresh and the caret timer around it.
#include "control/trelvoxctrl.h"

namespace trelvox {

// The coming paint covers the caret, so it is taken as removed; the timer starts afresh.
void CTrelvoxCtrl::RefreshAfterZoom() {
  StopCaretTimer();
  InvalidateControl(nullptr, false);
  m_bCaretDrawn = 0;
  StartCaretTimer();
}

void CTrelvoxCtrl::GetScrollRanges(long* lpLow, long* lpHigh) {
  CRect client;
  GetClientRect(&client);
  m_view.GetScrollRanges(lpLow, lpHigh, client);
}

void CTrelvoxCtrl::ZoomIn() {
  m_view.ZoomIn();
  RefreshAfterZoom();
}

void CTrelvoxCtrl::ZoomOut() {
  m_view.ZoomOut();
  RefreshAfterZoom();
}

// Stored as given: the coarse pass keeps the scroll position within the drawn columns.
void CTrelvoxCtrl::ScrollToPosition(long lValue) {
  m_view.m_nScroll = int32_t(lValue);
  StopCaretTimer();
  InvalidateControl(nullptr, false);
  // The paint runs now, covering the caret and clearing its flag, so the caret can be drawn
  // at the active end's new place straight away.
  UpdateWindow();
  DrawCaret();
  StartCaretTimer();
}

void CTrelvoxCtrl::GetCurSelectionRange(long* lStartPos, long* lEndPos) {
  m_view.GetSelectionRange(lStartPos, lEndPos);
}

// Both set the zoom to the given number of frames per column, whatever the direction.
void CTrelvoxCtrl::ZoomInX(float Radio) {
  m_view.SetZoom(Radio);
  RefreshAfterZoom();
}

void CTrelvoxCtrl::ZoomOutX(float Radio) {
  m_view.SetZoom(Radio);
  RefreshAfterZoom();
}

}  // namespace trelvox
