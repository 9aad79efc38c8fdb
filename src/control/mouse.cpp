// Mouse selection: a press starts a selection or grabs an edge of the one on the screen, a drag
// stretches it or moves the edge, and a mark in the tracker strip follows the pointer.
#include <algorithm>
#include <cstdio>

#include "control/trelvoxctrl.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/intrange.h"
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

void CTrelvoxCtrl::RepaintSelection(CDC* window, const CRect& client, const CRect& current, bool moveCaret) {
  COffscreenDC surface(window, client, 1);
  // The caret and the marker are drawn by exclusive-or: take them off the copy first, so that
  // what is repainted under them does not lose or double them, and put them back at the end.
  if (m_bCaretDrawn == 1) surface.DrawFocusRect(m_rcCaret);
  if (m_bMarkerDrawn == 1) surface.DrawFocusRect(m_rcMarker);

  if (!IsNone(m_rcLastSelection)) {
    // The columns the last rectangle painted (its right column included, where its envelope
    // ends) get what the paint pass draws there, from the rows its fill or its envelope reach.
    const CRect& last = m_rcLastSelection;
    const CRect area = WaveformArea(client);
    COffscreenDC plain(window, area, 0, WaveformRows(client));
    m_view.Draw(&plain, area);
    const int64_t height = int64_t(client.bottom) - client.top;
    const int64_t left = std::max<int64_t>(0, last.left);
    const int64_t right = std::min<int64_t>(int64_t(client.right) - client.left, int64_t(last.right) + 1);
    const int64_t top = std::clamp<int64_t>(
        std::min<int64_t>(int64_t(last.top) + kSelectionFillOffset, m_props.m_nScaleHeight), 0, height);
    const int64_t plainRows = std::min<int64_t>(height, int64_t(area.bottom) - area.top);
    if (left < right) {
      if (top < plainRows)
        surface.BitBlt(int32_t(left), int32_t(top), int32_t(right - left), int32_t(plainRows - top), &plain,
                       int32_t(left), int32_t(top), SRCCOPY);
      // The rows below the paint pass's surface show the background, as after a paint.
      const int64_t below = std::max(top, plainRows);
      if (below < height)
        surface.FillSolidRect(CRect(int32_t(left), int32_t(below), int32_t(right), int32_t(height)),
                              TranslateColor(m_view.BackColor()));
    }
  }

  // The cache must fit this area's lanes before the surface takes its copy of the record.
  m_view.UpdateCache(client);
  surface.SetView(m_view);
  surface.SetFillColor(m_props.m_clrSelectBkPen);
  surface.DrawSelection(current);

  if (m_bMarkerDrawn == 1) surface.DrawFocusRect(m_rcMarker);
  if (moveCaret) {
    if (!DrawCaretAtActiveEnd(&surface, client)) m_bCaretDrawn = 0;
  } else if (m_bCaretDrawn == 1) {
    surface.DrawFocusRect(m_rcCaret);
  }
  window->BitBlt(0, 0, client.Width(), client.Height(), &surface, 0, 0, SRCCOPY);
  m_rcLastSelection = current;
}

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
      // The new selection is empty: the one on the screen loses its highlight, and the caret
      // moves to the pointer.
      const CRect current = m_view.GetSelectionRect(client);
      try {
        RepaintSelection(&dc, client, current, true);
      } catch (const CFileException&) {
        // The wave file could not be read below 128 frames per column: the window keeps what
        // it showed, and the caret moves on the window itself.
        m_rcLastSelection = current;
        MoveCaret(&dc, client);
      }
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
    dc.FillSolidRect(CRect(point.x, client.top, point.x + 2, WrapAdd32(client.top, m_props.m_nTrackerHeight)),
                     TranslateColor(m_props.m_clrTrackPen));
  }

  if (!IsNone(m_rcLastSelection) && m_bButtonDown == 0) {
    const CRect& r = m_rcLastSelection;
    if (WrapAdd32(r.right, -4) < point.x && point.x < WrapAdd32(r.right, 4)) {
      m_bNearRight = 1;
      m_bNearLeft = 0;
    } else if (WrapAdd32(r.left, -4) < point.x && point.x < WrapAdd32(r.left, 4)) {
      m_bNearLeft = 1;
      m_bNearRight = 0;
    } else {
      m_bNearRight = m_bNearLeft = 0;
    }
    if (m_bNearRight || m_bNearLeft) SetCursor(LoadStandardCursor(IDC_SIZEWE));
  }

  if (m_bButtonDown != 1 || !m_view.m_bLoaded) return;
  const int32_t below = WrapAdd32(m_props.m_nScaleHeight, m_props.m_nTrackerHeight, 1);

  // A new-selection drag moves the active end to the pointer, an edge drag the grabbed end.
  // Either way the window then shows the current selection, and only it, as selected.
  StopCaretTimer();
  CClientDC window(this);
  CRect c2;
  GetClientRect(&c2);
  if (m_bEdgeDrag == 0)
    m_view.SetActiveEndAt(point.x);
  else
    m_view.DragEdgeTo(point.x, c2);
  CRect current = m_view.GetSelectionRect(c2);
  current.top = WrapAdd32(current.top, below);
  try {
    // The new-selection drag leaves the caret where the press put it; the edge drag moves it.
    RepaintSelection(&window, c2, current, m_bEdgeDrag == 1);
  } catch (const CFileException&) {
    // The wave file could not be read below 128 frames per column: nothing reaches the
    // window, and the caret stays still until the next zoom, scroll, press or move.
    return;
  }
  StartCaretTimer();
  if (m_bEdgeDrag == 1) SetCursor(LoadStandardCursor(IDC_SIZEWE));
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
