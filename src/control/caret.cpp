// The blinking caret at the selection's active end, its timer, and the playing-position marker.
#include "control/trelvoxctrl.h"
#include "platform/gdi.h"
#include "platform/intrange.h"

namespace trelvox {

// The mark starts below the scale and tracker rows: with client.top 0, a scale of 20 and a tracker
// of 10, x = 50 covers columns 50 and 51 from row 30 down.
CRect CTrelvoxCtrl::MarkRect(const CRect& client, int x) const {
  return CRect(x, WrapAdd32(client.top, m_props.m_nScaleHeight, m_props.m_nTrackerHeight), WrapAdd32(x, 2),
               client.bottom);
}

// DrawFocusRect inverts, so a second call with the same rectangle erases it; mark keeps that
// rectangle. An earlier mark must be erased before this overwrites it.
void CTrelvoxCtrl::DrawMark(CDC* dc, const CRect& client, int x, CRect& mark, int32_t& drawn) {
  mark = MarkRect(client, x);
  dc->DrawFocusRect(mark);
  drawn = 1;
}

// On false, m_rcCaret and m_bCaretDrawn are unchanged, so a caller that has just erased the caret
// must clear the flag itself.
bool CTrelvoxCtrl::DrawCaretAtActiveEnd(CDC* dc, const CRect& client) {
  CRect r = client;
  if (!m_view.LocateActiveEnd(r)) return false;
  DrawMark(dc, client, r.left, m_rcCaret, m_bCaretDrawn);
  return true;
}

void CTrelvoxCtrl::MoveCaret(CDC* dc, const CRect& client) {
  if (m_bCaretDrawn == 1) dc->DrawFocusRect(m_rcCaret);
  if (!DrawCaretAtActiveEnd(dc, client)) m_bCaretDrawn = 0;
}

void CTrelvoxCtrl::StartCaretTimer() {
  if (m_nTimerId != -1) KillTimer(UINT(m_nTimerId));
  UINT id = SetTimer(kCaretTimerId, kCaretTimerPeriod);
  // SetTimer returns 0 on failure; that is stored as -1, the value for no timer running.
  m_nTimerId = id ? int32_t(id) : -1;
}

void CTrelvoxCtrl::StopCaretTimer() {
  if (m_nTimerId != -1) KillTimer(UINT(m_nTimerId));
  m_nTimerId = -1;
}

// Erases nothing first, so the old caret must already be gone, as after the paint in
// ScrollToPosition.
void CTrelvoxCtrl::DrawCaret() {
  CRect client;
  GetClientRect(&client);
  CClientDC dc(this);
  DrawCaretAtActiveEnd(&dc, client);
}

void CTrelvoxCtrl::OnTimer(UINT id) {
  if (id == kCaretTimerId) {
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    if (m_bCaretDrawn == 1) {
      dc.DrawFocusRect(m_rcCaret);
      m_bCaretDrawn = 0;
    } else {
      // Before the first load the view locates nothing, so nothing is drawn.
      DrawCaretAtActiveEnd(&dc, client);
    }
  }
  Default();
}

void CTrelvoxCtrl::SetPlayingPosition(long lPosition) {
  CClientDC dc(this);
  // The old marker is erased at its stored place whatever the new position is; -1 does no more
  // than that.
  if (m_bMarkerDrawn == 1) dc.DrawFocusRect(m_rcMarker);
  if (lPosition == -1) {
    m_bMarkerDrawn = 0;
    return;
  }
  CRect client;
  GetClientRect(&client);
  CRect r = client;
  if (m_view.LocateFrame(r, int(lPosition)))
    DrawMark(&dc, client, r.left, m_rcMarker, m_bMarkerDrawn);
  else
    m_bMarkerDrawn = 0;
}

}  // namespace trelvox
