// The waveform display and range-selection control.
#pragma once

#include <cstdint>
#include <string>

#include "document/viewowner.h"
#include "framework/olecontrol.h"
#include "render/waveview.h"

namespace trelvox {

// Event DISPIDs.
constexpr DISPID eventidMessage = 1;
constexpr DISPID eventidProgressIndicator = 2;

// The caret timer.
constexpr UINT kCaretTimerId = 1971;
constexpr UINT kCaretTimerPeriod = 500;

class CTrelvoxCtrl : public COleControl, public IViewOwner {
 public:
  CTrelvoxCtrl();
  ~CTrelvoxCtrl() override;

  // COleControl
  const CDispatchTable& GetDispatchTable() const override;
  CLSID GetClassID() const override;
  const IID& GetDispatchIID() const override;
  const IID& GetEventIID() const override;
  void DoPropExchange(CPropExchange* px) override;
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnTimer(UINT id) override;
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

  // IViewOwner
  void FireMessage(const std::string& text) override;
  void FireProgressIndicator(int32_t percent) override;
  const CViewProperties& Properties() const override { return m_props; }
  OLE_COLOR StockBackColor() const override { return GetBackColor(); }
  CFont* StockFont(CDC* dc) override { return SelectStockFont(dc); }

  // Methods of the dispatch interface.
  void LoadWaveFile(const std::string& sWave);
  long GetCurrentZoomScale();
  float GetFileLengthInSeconds();
  void GetScrollRanges(long* lpLow, long* lpHigh);
  void ZoomIn();
  void ZoomOut();
  void ScrollToPosition(long lValue);
  long GetCurFilePosition();
  void SetPlayingPosition(long lPosition);
  void GetCurSelectionRange(long* lStartPos, long* lEndPos);
  void ZoomInX(float Radio);
  void ZoomOutX(float Radio);

  // Caret and timer.
  void StartCaretTimer();
  void StopCaretTimer();
  void DrawCaret();

  // Properties.
  CViewProperties& MutableProperties() { return m_props; }
  CWaveView& View() { return m_view; }
  const CWaveView& View() const { return m_view; }

  int32_t m_bViewLinked = 0;
  int32_t m_bCaretDrawn = 0;
  int32_t m_bButtonDown = 0;
  int32_t m_bNearRight = 0;
  int32_t m_bNearLeft = 0;
  int32_t m_bEdgeDrag = 0;
  int32_t m_bMarkerDrawn = 0;
  CRect m_rcCaret;
  CRect m_rcLastSelection = kNoneRect;
  CRect m_rcMarker = kNoneRect;
  int32_t m_nTimerId = -1;
  CWaveView m_view;

 private:
  // The caret's (and the playing-position marker's) rectangle for a client rectangle and x.
  CRect MarkRect(const CRect& client, int x) const;
  // Draws a mark (the caret or the marker) by exclusive-or at x, keeping its rectangle in
  // `mark` and setting its flag `drawn`.
  void DrawMark(CDC* dc, const CRect& client, int x, CRect& mark, int32_t& drawn);
  // Draws the caret at the active end when that is visible, and says whether it did; the
  // caret's flag is left as it was when it did not.
  bool DrawCaretAtActiveEnd(CDC* dc, const CRect& client);
  // Removes the caret if it is drawn and draws it at the active end when that is visible.
  void MoveCaret(CDC* dc, const CRect& client);
  void RefreshAfterZoom();
  // The waveform area of the paint pass for the given bounds, and the most rows its surface has.
  CRect WaveformArea(const CRect& bounds) const;
  static int32_t WaveformRows(const CRect& bounds);
  // Repaints the selection on the window through a surface that starts as a copy of it: the
  // rectangle drawn last gets the unselected waveform back, `current` is painted as selected
  // and becomes the last-drawn one. The caret and the playing-position marker stay on the
  // screen; with moveCaret the caret moves to the active end. A file error (below 128 frames
  // per column) propagates before anything reaches the window.
  void RepaintSelection(CDC* window, const CRect& client, const CRect& current, bool moveCaret);

  CViewProperties m_props;
};

}  // namespace trelvox
