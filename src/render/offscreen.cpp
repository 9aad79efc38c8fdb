/*
 * Sets up a memory device context with its bitmap, paints the selection into it and takes both
 * down again.
 */
#include "render/offscreen.h"

#include <algorithm>
#include <cstdint>

#include "platform/color.h"
#include "platform/intrange.h"

namespace trelvox {

COffscreenDC::COffscreenDC(CDC* target, const CRect& area, int copyTarget, int32_t maxRows) : m_rcArea(area) {
  const int32_t w = SaturateExtent32(area.left, area.right);
  const int32_t h = std::min(SaturateExtent32(area.top, area.bottom), std::max<int32_t>(maxRows, 0));
  CreateCompatibleDC(target);
  m_bitmap.CreateCompatibleBitmap(target, w, h);
  m_pOldBitmap = SelectObject(&m_bitmap);
  if (copyTarget == 1 && target) BitBlt(0, 0, w, h, target, 0, 0, SRCCOPY);
}

COffscreenDC::~COffscreenDC() {
  // GDI does not delete a bitmap that is still selected, so the old one goes back first.
  SelectObject(m_pOldBitmap);
  m_bitmap.DeleteObject();
  DeleteDC();
}

void COffscreenDC::DrawSelection(const CRect& rect) {
  // The rectangle must be stored first: DrawSelectedWave takes its columns from the record, then
  // draws over the fill.
  m_view.SetSelectionRect(rect.left, rect.top, rect.right, rect.bottom);
  FillSolidRect(
      CRect(rect.left, Saturate32(int64_t(rect.top) + kSelectionFillOffset), rect.right, rect.bottom),
      TranslateColor(m_clrFill));
  m_view.DrawSelectedWave(this, m_rcArea);
}

}  // namespace trelvox
