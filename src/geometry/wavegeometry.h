// The view record's geometry: frames to columns and back, zoom, the scroll range, the selection's
// ends and its rectangle (geometry.cpp).
#pragma once

#include "document/waverecord.h"
#include "platform/types.h"

namespace trelvox {

class CWaveGeometry : public CWaveRecord {
 public:
  void ZoomIn();
  void ZoomOut();
  void SetZoom(float ratio);
  void GetScrollRanges(long* low, long* high, const CRect& client);
  void SetActiveEndAt(int x);
  void SetFixedEndAt(int x);
  void CollapseSelection();
  bool LocateFrame(CRect& r, int frame);
  bool LocateActiveEnd(CRect& r);
  void GrabEdge(int nearLeft);
  CRect DragEdgeTo(int x, const CRect& client);
  CRect GetSelectionRect(const CRect& client);
  void GetSelectionRange(long* low, long* high);
  void SetSelectionRect(int left, int top, int right, int bottom);
};

}  // namespace trelvox
