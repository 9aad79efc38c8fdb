#include "render/offscreen.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/color.h"

namespace trelvox {

namespace {

int32_t Extent(int32_t from, int32_t to) {
  const int64_t d = int64_t(to) - from;
  return int32_t(std::clamp<int64_t>(d, 0, std::numeric_limits<int32_t>::max()));
}

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

COffscreenDC::COffscreenDC(CDC* target, const CRect& area, int copyTarget, int32_t maxRows)
    : m_rcArea(area) {
  const int32_t w = Extent(area.left, area.right);
  const int32_t h = std::min(Extent(area.top, area.bottom), std::max<int32_t>(maxRows, 0));
  CreateCompatibleDC(target);
  m_bitmap.CreateCompatibleBitmap(target, w, h);
  m_pOldBitmap = SelectObject(&m_bitmap);
  if (copyTarget == 1 && target) BitBlt(0, 0, w, h, target, 0, 0, SRCCOPY);
}

COffscreenDC::~COffscreenDC() {
  SelectObject(m_pOldBitmap);
  m_bitmap.DeleteObject();
  DeleteDC();
}

void COffscreenDC::DrawSelection(const CRect& rect) {
  m_view.SetSelectionRect(rect.left, rect.top, rect.right, rect.bottom);
  FillSolidRect(CRect(rect.left, Saturate(int64_t(rect.top) + kSelectionFillOffset), rect.right, rect.bottom),
                TranslateColor(m_clrFill));
  m_view.DrawSelectedWave(this, m_rcArea);
}

}  // namespace trelvox
