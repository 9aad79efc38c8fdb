// Mouse selection: a press starts a selection or grabs an edge of the one on the screen, a drag
// stretches it or moves the edge, and a mark in the tracker strip follows the pointer.
#include <cstdio>

#include "control/trelvoxctrl.h"
#include "platform/int32.h"
#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "render/offscreen.h"

namespace trelvox {

namespace {

void Trace(const char* prefix, CPoint point) {
  char text[40];
  std::snprintf(text, sizeof text, "x=%d,y=%d", point.x, point.y);
  OutputDebugString(std::string(prefix) + text);
}

// The last-drawn selection rectangle holds left −1 while there is none.
bool IsNone(const CRect& r) { return r.left == -1; }

}  // namespace

void CTrelvoxCtrl::OnLButtonDown(UINT, CPoint point) {
  Trace("OnLButtonDown In 1", point);
  if (m_bNearRight == 0 && m_bNearLeft == 0) {
    Trace("OnLButtonDown In 2", point);
    // Before the first load there is no frame under the pointer and nothing to mark.
    if (m_view.m_bLoaded) {
      m_view.SetActiveEndAt(point.x);
      m_view.CollapseSelection();
      CRect client;
      GetClientRect(&client);
      CClientDC dc(this);
      m_rcLastSelection = m_view.GetSelectionRect(client);
      MoveCaret(&dc, client);
      StopCaretTimer();
      StartCaretTimer();
    }
    m_bEdgeDrag = 0;
    m_bButtonDown = 1;
    SetCapture();
  } else {
    SetCursor(LoadStandardCursor(IDC_SIZEWE));
    m_view.GrabEdge(m_bNearLeft);
    m_bButtonDown = 1;
    m_bEdgeDrag = 1;
    SetCapture();
  }
}

void CTrelvoxCtrl::OnMouseMove(UINT, CPoint point) {
  Trace("OnMouseMove In", point);
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(point)) return;
  {
    CClientDC dc(this);
    dc.FillSolidRect(CRect(point.x, client.top, point.x + 2, Add32(client.top, m_props.m_nTrackerHeight)),
                     TranslateColor(m_props.m_clrTrackPen));
  }

  if (!IsNone(m_rcLastSelection) && m_bButtonDown == 0) {
    const CRect& r = m_rcLastSelection;
    if (Add32(r.right, -4) < point.x && point.x < Add32(r.right, 4)) {
      m_bNearRight = 1;
      m_bNearLeft = 0;
    } else if (Add32(r.left, -4) < point.x && point.x < Add32(r.left, 4)) {
      m_bNearLeft = 1;
      m_bNearRight = 0;
    } else {
      m_bNearRight = m_bNearLeft = 0;
    }
    if (m_bNearRight || m_bNearLeft) SetCursor(LoadStandardCursor(IDC_SIZEWE));
  }

  if (m_bButtonDown != 1 || !m_view.m_bLoaded) return;
  const int32_t below = Add32(m_props.m_nScaleHeight, m_props.m_nTrackerHeight, 1);

  if (m_bEdgeDrag == 0) {
    // New-selection drag: the active end follows the pointer.
    StopCaretTimer();
    CClientDC window(this);
    CRect c2;
    GetClientRect(&c2);
    m_view.SetActiveEndAt(point.x);
    try {
      COffscreenDC surface(&window, c2, 1);
      surface.SetView(m_view);
      surface.SetFillColor(TranslateColor(m_props.m_clrSelectBkPen));
      if (!IsNone(m_rcLastSelection)) surface.DrawSelection(m_rcLastSelection);
      m_rcLastSelection = m_view.GetSelectionRect(c2);
      m_rcLastSelection.top = Add32(m_rcLastSelection.top, below);
      surface.DrawSelection(m_rcLastSelection);
      window.BitBlt(0, 0, c2.Width(), c2.Height(), &surface, 0, 0, SRCCOPY);
    } catch (const std::exception&) {
      // The wave file could not be read below 128 frames per column: nothing reaches the
      // window, and the caret stays still until the next zoom, scroll, press or move.
      return;
    }
    StartCaretTimer();
  } else {
    // Edge drag: the selection is shown by inverting what was drawn before and the new one.
    StopCaretTimer();
    CClientDC window(this);
    CRect c2;
    GetClientRect(&c2);
    {
      COffscreenDC surface(&window, c2, 1);
      if (!IsNone(m_rcLastSelection)) surface.InvertRect(m_rcLastSelection);
      m_view.DragEdgeTo(point.x, c2);
      m_rcLastSelection = m_view.GetSelectionRect(c2);
      m_rcLastSelection.top = Add32(m_rcLastSelection.top, below);
      surface.InvertRect(m_rcLastSelection);
      MoveCaret(&surface, c2);
      window.BitBlt(0, 0, c2.Width(), c2.Height(), &surface, 0, 0, SRCCOPY);
      StartCaretTimer();
      SetCursor(LoadStandardCursor(IDC_SIZEWE));
    }
  }
}

void CTrelvoxCtrl::OnLButtonUp(UINT, CPoint point) {
  Trace("OnLButtonUp In", point);
  m_bButtonDown = m_bNearRight = m_bNearLeft = m_bEdgeDrag = 0;
  ReleaseCapture();
}

BOOL CTrelvoxCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  return COleControl::OnSetCursor(wnd, hitTest, message);
}

}  // namespace trelvox
