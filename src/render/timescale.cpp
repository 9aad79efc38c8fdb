// The time scale: a strip of ScaleHeight rows at the top of the waveform area, with minor and
// major ticks standing on its bottom edge and a minutes:seconds label at each major tick.
//
// Tick intervals count file columns (not strip columns), so the ticks move with the waveform
// when it scrolls. A column's time is its frame position at a fixed 44,100 frames per second.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/intrange.h"
#include "render/waveview.h"

namespace trelvox {

namespace {

// Seconds per frame at 44,100 frames per second, and minutes per second as a float (1/60 in
// single precision, 0.01666666753590107). The label arithmetic uses exactly these.
constexpr double kSecondsPerFrame = 2.2675736961451248e-05;
constexpr float kMinutesPerSecond = 0.016666668f;

// The label text of a frame position: "%.2d:%.2d" of whole minutes and the seconds left.
void FormatLabel(int32_t frame, char (&text)[32]) {
  const float s = float(double(frame) * kSecondsPerFrame);
  const int32_t minutes = int32_t(std::trunc(double(s) * double(kMinutesPerSecond)));
  const int32_t seconds = int32_t(std::trunc(double(s) - 60.0 * double(minutes)));
  std::snprintf(text, sizeof text, "%.2d:%.2d", minutes, seconds);
}

}  // namespace

void CWaveView::DrawTimeScale(CDC* dc, CRect strip, float /*factor*/) {
  const CViewProperties& props = Props();
  const int32_t minInterval = props.m_nMinTickInterval;
  const int32_t majInterval = props.m_nMajTickInterval;
  // An interval of 0 or less draws no ticks (and for major ticks no labels) of its kind.
  const bool minorTicks = minInterval > 0;
  const bool majorTicks = majInterval > 0;
  const int32_t l = strip.left, t = strip.top, r = strip.right, b = strip.bottom;
  const int32_t frames = FrameCount();

  int32_t m = minorTicks ? m_nScroll % minInterval : 0;

  CPen tickPen(PS_SOLID, 0, TranslateColor(props.m_clrScaleTicks));
  CPen* oldPen = dc->SelectObject(&tickPen);
  // Also makes the scale background the text background: each label sits on a box of it.
  dc->FillSolidRect(strip, TranslateColor(props.m_clrScaleBackround));
  CFont* oldFont = m_pCtrl ? m_pCtrl->StockFont(dc) : dc->SelectObject(CFont::GetStockFont());
  const COLORREF numberColor = TranslateColor(props.m_clrScaleNumbers);

  const int64_t width = int64_t(r) - int64_t(l);
  int32_t c = m_nScroll;
  char text[32];
  for (int64_t column = 0; column < width; ++column) {
    const int32_t i = int32_t(column);
    if (majorTicks && c % majInterval == 0) {
      CRect label(i, t, WrapAdd32(i, 100), WrapSub32(b, props.m_nMajTickSize));
      // The frame position wraps as a 32-bit product; whether a label is drawn is decided
      // on the exact position, so columns before the file's start or past the range of a
      // 32-bit frame position get their tick but no label.
      const int64_t exact = int64_t(c) * int64_t(m_nZoom);
      const int32_t p = WrapMul32(c, m_nZoom);
      FormatLabel(p, text);
      dc->MoveTo(i, b);
      dc->LineTo(i, t);
      dc->SetTextColor(numberColor);
      if (std::strcmp(text, "00:00") != 0) label.left = i - 13;
      if (exact >= 0 && exact < frames) dc->DrawText(text, &label, 0);
    }
    if (minorTicks && m == minInterval) {
      dc->MoveTo(i, b);
      dc->LineTo(i, WrapSub32(b, props.m_nMinTickSize));
      m = 0;
    }
    c = WrapAdd32(c, 1);
    if (minorTicks) ++m;
  }

  dc->MoveTo(0, b);
  dc->LineTo(r, b);

  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
  tickPen.DeleteObject();
}

}  // namespace trelvox
