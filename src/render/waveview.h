// The whole view record: the document's state and loading, its geometry, and its drawing
// (waveform.cpp, timescale.cpp, selection.cpp). The control keeps one.
#pragma once

#include "geometry/wavegeometry.h"
#include "platform/types.h"

namespace trelvox {

class CDC;

class CWaveView : public CWaveGeometry {
 public:
  void Draw(CDC* dc, const CRect& area);
  void DrawBackground(CDC* dc, const CRect& area);
  void DrawCoarse(CDC* dc, const CRect& area);
  void DrawFine(CDC* dc, const CRect& area);
  void DrawUnsupported(CDC* dc, const CRect& area);
  void DrawReferenceLines(CDC* dc, const CRect& lane, float factor);
  void DrawTimeScale(CDC* dc, CRect strip, float factor);
  void DrawSelectedWave(CDC* dc, const CRect& area);
  // Refills the point cache when it was filled for another zoom, ScaleHeight or area bottom
  // (or is empty), as the coarse pass does before it draws. Below 128 frames per column there
  // is no cache and nothing happens.
  void UpdateCache(const CRect& area);
};

// A load works on a copy of the record's document part and assigns it back: the layers above
// add no state that such a copy would leave behind.
static_assert(sizeof(CWaveView) == sizeof(CWaveRecord), "the view record's layers add no fields");

}  // namespace trelvox
