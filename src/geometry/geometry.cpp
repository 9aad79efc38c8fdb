// Frames to columns and back: zoom, scroll range, the selection's ends and its rectangle.
//
// All coordinates are signed 32-bit. Where the arithmetic can leave that range (a scroll
// position anywhere the host likes times a zoom of up to 2^30), it wraps as 32-bit two's
// complement does (the Wrap* arithmetic of platform/intrange.h).
#include <algorithm>
#include <cmath>

#include "geometry/wavegeometry.h"
#include "platform/intrange.h"

namespace trelvox {

namespace {

// The largest zoom: ZoomOut doubles it below the ceiling, which a load sets to a power of
// two of 32 bits, so the doubled value always stays representable.
constexpr int32_t kMaxZoom = 1 << 30;

// The zoom to divide by, or 0 while the view has none: before the first load the record
// holds no zoom and no length, and the geometry answers as for an empty file.
int32_t Divisor(const CWaveGeometry& v) { return v.m_bLoaded && v.m_nZoom >= 1 ? v.m_nZoom : 0; }

// The frame position under client x: (S + x) × Z, clamped to 0..F.
int32_t FrameAt(const CWaveGeometry& v, int x) {
  const int32_t z = Divisor(v);
  if (z == 0) return 0;
  int32_t frame = WrapMul32(WrapAdd32(v.m_nScroll, x), z);
  if (double(frame) > double(v.m_nDataBytes) * 0.25)
    frame = v.m_nDataBytes / 4;
  else if (frame < 0)
    frame = 0;
  return frame;
}

// GetSelectionRect from the column step on; the ends are both set.
CRect SelectionColumns(const CWaveGeometry& v, const CRect& client) {
  const int32_t z = Divisor(v);
  if (z == 0) return kNoneRect;
  const int32_t ca = v.m_nActiveEnd / z;
  const int32_t cf = v.m_nFixedEnd / z;
  if (ca == cf) return kNoneRect;
  const int32_t lo = std::min(ca, cf);
  const int32_t hi = std::max(ca, cf);
  const int32_t right = WrapSub32(hi, v.m_nScroll);
  if (right < 0) return kNoneRect;
  return CRect(WrapSub32(lo, v.m_nScroll), client.top, std::min(right, client.right), client.bottom);
}

}  // namespace

void CWaveGeometry::ZoomIn() {
  if (!m_bLoaded || m_nZoom == 1) return;
  m_nZoom = int32_t(double(m_nZoom) * 0.5);
}

void CWaveGeometry::ZoomOut() {
  if (!m_bLoaded || m_nZoom >= m_nZoomCeiling) return;
  m_nZoom = int32_t(std::min<int64_t>(int64_t(m_nZoom) * 2, kMaxZoom));
}

void CWaveGeometry::SetZoom(float ratio) {
  if (!m_bLoaded) return;
  // Every division by the zoom needs at least one frame per column; NaN and anything below
  // 1 give 1, and anything from 2^30 up (infinity included) gives 2^30.
  if (!(ratio >= 1.0f))
    m_nZoom = 1;
  else if (ratio >= float(kMaxZoom))
    m_nZoom = kMaxZoom;
  else
    m_nZoom = int32_t(ratio);
}

void CWaveGeometry::GetScrollRanges(long* low, long* high, const CRect& client) {
  *low = 0;
  const int32_t z = Divisor(*this);
  int32_t h = 0;
  if (z != 0) {
    const int32_t frames = int32_t(double(m_nDataBytes) * 0.25);
    h = WrapSub32(WrapAdd32(frames / z, client.left), client.right);
  }
  *high = h < 0 ? 0 : h;
}

void CWaveGeometry::SetActiveEndAt(int x) { m_nActiveEnd = FrameAt(*this, x); }

void CWaveGeometry::SetFixedEndAt(int x) { m_nFixedEnd = FrameAt(*this, x); }

void CWaveGeometry::CollapseSelection() { m_nFixedEnd = m_nActiveEnd; }

bool CWaveGeometry::LocateFrame(CRect& r, int frame) {
  const int32_t z = Divisor(*this);
  if (z == 0 || frame < 0) return false;
  const int32_t c = frame / z;
  const int32_t end = WrapSub32(WrapAdd32(m_nScroll, WrapSub32(r.right, r.left)), 1);
  if (c > m_nScroll && c < end) {
    r.left = WrapSub32(c, m_nScroll);
    return true;
  }
  return false;
}

bool CWaveGeometry::LocateActiveEnd(CRect& r) { return LocateFrame(r, m_nActiveEnd); }

void CWaveGeometry::GrabEdge(int nearLeft) {
  const int32_t z = Divisor(*this);
  if (z == 0) return;
  const int32_t ca = m_nActiveEnd / z;
  const int32_t cf = m_nFixedEnd / z;
  if (ca == cf) return;
  // The fixed end is the left edge when the active end lies right of it.
  const bool fixedIsLeft = ca > cf;
  m_nGrabbedEdge = (nearLeft != 0) == fixedIsLeft ? 0 : 1;
}

CRect CWaveGeometry::DragEdgeTo(int x, const CRect& client) {
  if (m_nFixedEnd == -1) return kNoneRect;
  if (m_nGrabbedEdge == 0)
    SetFixedEndAt(x);
  else if (m_nGrabbedEdge == 1)
    SetActiveEndAt(x);
  return SelectionColumns(*this, client);
}

CRect CWaveGeometry::GetSelectionRect(const CRect& client) {
  if (m_nActiveEnd == m_nFixedEnd || m_nFixedEnd == -1) return kNoneRect;
  return SelectionColumns(*this, client);
}

void CWaveGeometry::GetSelectionRange(long* low, long* high) {
  *low = WrapMul32(std::min(m_nActiveEnd, m_nFixedEnd), 2);
  *high = WrapMul32(std::max(m_nActiveEnd, m_nFixedEnd), 2);
}

void CWaveGeometry::SetSelectionRect(int left, int top, int right, int bottom) {
  m_rcSelection = CRect(left, top, right, bottom);
}

}  // namespace trelvox
