// The off-screen surface every picture of the control is composed in before it is copied to
// the window in one block.
//
// A surface is a memory device context with a bitmap of the area's size selected into it;
// surface coordinates start at (0, 0) in its top-left pixel, whatever the area's left and
// top. It carries its own copy of the view record, which the selection overlay reads and
// writes (the painted rectangle, and the point cache a fine pass empties) without touching the
// control's record.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"
#include "render/waveview.h"

namespace trelvox {

// The selection fill starts this many rows below the rectangle's top, whatever ScaleHeight
// and TrackerHeight are.
constexpr int32_t kSelectionFillOffset = 28;

class COffscreenDC : public CDC {
 public:
  // copyTarget 1 starts the surface with the target's block (0, 0)-(w, h); any other value
  // leaves the pixels as the bitmap was created. An area of no width or height (or a
  // negative one) makes an empty surface that draws nothing. The bitmap has at most maxRows
  // rows (the area's top rows): drawing below them is clipped, nothing else changes.
  COffscreenDC(CDC* target, const CRect& area, int copyTarget, int32_t maxRows = INT32_MAX);
  ~COffscreenDC() override;

  void SetView(const CWaveView& view) { m_view = view; }
  // The background of the selection overlay; drawn through TranslateColor.
  void SetFillColor(OLE_COLOR color) { m_clrFill = color; }
  // Paints the rectangle (surface coordinates) as selected: the fill colour from row
  // top + 28 down, a dashed white line over the divider and the envelope of its columns again
  // in SelectWavePen (below 128 frames per column read from the wave file: a file error
  // propagates).
  void DrawSelection(const CRect& rect);

  const CRect& Area() const { return m_rcArea; }
  OLE_COLOR FillColor() const { return m_clrFill; }
  const CWaveView& View() const { return m_view; }
  CWaveView& View() { return m_view; }

 private:
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
  OLE_COLOR m_clrFill = 0;
  CWaveView m_view;
  CRect m_rcArea;
};

}  // namespace trelvox
