// The off-screen surface and the selection overlay on pixels: the surface's size and its
// start from the target, the fill from row top + 28, the dashed line over the divider, the
// envelope redrawn from the cached points of the scrolled columns, or below 128 frames per
// column from the frames of those columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "platform/color.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/wnd.h"
#include "render/offscreen.h"
#include "support/support.h"

namespace trelvox {

namespace {

constexpr COLORREF kBase = 0x404040;  // what the surface holds before the overlay
constexpr COLORREF kFill = 0x00FFFF;
constexpr COLORREF kSelectWave = 0x00FF00;
constexpr COLORREF kWhite = 0xFFFFFF;

// Area (0, 4)-(600, 200) with ScaleHeight 30: lane height 84, lane 1 rows 30 to 114 with its
// centre at 72, divider row 115, lane 2 from row 116 with its centre at 158.
const CRect kArea(0, 4, 600, 200);
constexpr int kCentre1 = 72;
constexpr int kCentre2 = 158;
constexpr int kDividerRow = 115;

using PointRows = std::function<std::pair<int, int>(int column)>;  // lower row, upper row

// Lower row 60 + k % 40 and upper row 40 in lane 1 (150 + k % 40 and 125 in lane 2): every
// column's lower point tells which column of the file it came from.
std::pair<int, int> Lane1Rows(int k) { return {60 + k % 40, 40}; }
std::pair<int, int> Lane2Rows(int k) { return {150 + k % 40, 125}; }

// A loaded 16-bit stereo view at zoom 128 whose point cache is filled directly.
CWaveView CoarseView(int columns, int32_t scroll, const PointRows& rows1 = Lane1Rows,
                     const PointRows& rows2 = Lane2Rows) {
  CWaveView v;
  v.m_bLoaded = 1;
  v.m_nChannels = 2;
  v.m_nBitsPerSample = 16;
  v.m_nZoom = 128;
  v.m_nCacheZoom = 128;
  v.m_nScroll = scroll;
  for (int k = 0; k < columns; ++k) {
    auto [lo1, up1] = rows1(k);
    auto [lo2, up2] = rows2(k);
    v.m_points1.push_back({k, lo1});
    v.m_points1.push_back({k, up1});
    v.m_points2.push_back({k, lo2});
    v.m_points2.push_back({k, up2});
  }
  v.m_nPointCount = 2 * columns;
  return v;
}

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() { target.CreateCompatibleDC(nullptr); }

  // A surface for the area holding kBase, with the view copied in and the fill colour set.
  std::unique_ptr<COffscreenDC> Surface(const CWaveView& v, OLE_COLOR fill = kFill) {
    auto s = std::make_unique<COffscreenDC>(&target, kArea, 0);
    s->FillSolidRect(CRect(0, 0, kArea.Width(), kArea.Height()), kBase);
    s->SetView(v);
    s->SetFillColor(fill);
    return s;
  }

  static std::vector<int> RowsOf(const CDC& dc, int x, COLORREF color) {
    std::vector<int> rows;
    for (int y = 0; y < dc.Height(); ++y)
      if (dc.GetPixel(x, y) == color) rows.push_back(y);
    return rows;
  }
  static bool ColumnHas(const CDC& dc, int x, COLORREF color) { return !RowsOf(dc, x, color).empty(); }

  CDC target;
};

TEST(OffscreenSurface, TakesTheAreasSizeWithCoordinatesFromItsTopLeft) {
  struct Case {
    CRect area;
    int w, h;
  };
  const Case cases[] = {
      {{0, 4, 600, 200}, 600, 196},  // the paint pass with TrackerHeight 4
      {{10, 20, 110, 70}, 100, 50},
      {{5, 5, 5, 50}, 0, 0},
      {{50, 0, 10, 10}, 0, 0},  // reversed: an empty surface, not a huge one
      {{INT32_MIN, 0, INT32_MAX, 0}, 0, 0},
  };
  CDC target;
  target.CreateCompatibleDC(nullptr);
  for (const Case& c : cases) {
    COffscreenDC s(&target, c.area, 0);
    EXPECT_EQ(s.Width(), c.w) << c.area.left << "," << c.area.top;
    EXPECT_EQ(s.Height(), c.h) << c.area.left << "," << c.area.top;
    EXPECT_EQ(s.Area(), c.area);
  }
  // Drawing at (0, 0) lands in the surface's first pixel whatever the area's left and top.
  COffscreenDC s(&target, CRect(10, 20, 110, 70), 0);
  s.SetPixel(0, 0, 0x112233);
  EXPECT_EQ(s.GetBitmap()->GetPixel(0, 0), 0x112233u);
}

// A window for a CClientDC.
class CPixelWindow : public CWnd {
 public:
  explicit CPixelWindow(CBitmap* pixels) : m_pixels(pixels) {}
  CBitmap* GetWindowPixels() override { return m_pixels; }

 private:
  CBitmap* m_pixels;
};

TEST(OffscreenSurface, CopyTargetOneStartsWithTheTargetsTopLeftBlock) {
  CBitmap pixels(100, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) pixels.SetPixel(x, y, COLORREF(y * 1000 + x + 1));
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  memory.SelectObject(&pixels);
  CPixelWindow wnd(&pixels);
  CClientDC window(&wnd);

  // The block comes from the target's (0, 0), not from the area's left and top; a surface
  // larger than the target keeps its own pixels where the target has none.
  const CRect area(30, 10, 150, 50);
  for (CDC* target : {static_cast<CDC*>(&memory), static_cast<CDC*>(&window)}) {
    COffscreenDC s(target, area, 1);
    ASSERT_EQ(s.Width(), 120);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x)
        ASSERT_EQ(s.GetPixel(x, y), x < 100 ? pixels.GetPixel(x, y) : 0u) << x << "," << y;
  }
  // Any other value copies nothing.
  for (int copy : {0, 2, -1}) {
    COffscreenDC s(&memory, area, copy);
    EXPECT_EQ(s.GetPixel(0, 0), 0u) << copy;
    EXPECT_EQ(s.GetPixel(50, 20), 0u) << copy;
  }
}

// Without a loaded view only the fill is drawn, at any zoom: from row top + 28, right and
// bottom exclusive, in the translated fill colour.
TEST_F(OverlayTest, NotLoadedDrawsOnlyTheFillFromTopPlus28) {
  struct Case {
    CRect rect;
    int32_t zoom;
    OLE_COLOR fill;
    COLORREF drawn;
  };
  const Case cases[] = {
      {{10, 4, 50, 200}, 128, kFill, kFill},   // the paint pass's rectangle: from row 32
      {{10, 35, 50, 200}, 128, kFill, kFill},  // the drag's rectangle: from row 63
      {{-20, 4, 40, 100}, 64, kFill, kFill},   // fine zoom draws no pass while not loaded
      {{100, 0, 101, 30}, 128, 0x80000000u | COLOR_HIGHLIGHT, GetSysColor(COLOR_HIGHLIGHT)},
  };
  for (const Case& c : cases) {
    CWaveView v;
    v.m_nZoom = c.zoom;
    auto s = Surface(v, c.fill);
    s->DrawSelection(c.rect);
    EXPECT_EQ(s->View().m_rcSelection, c.rect);
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top + 28 && y < c.rect.bottom;
        ASSERT_EQ(s->GetPixel(x, y), inside ? c.drawn : kBase)
            << x << "," << y << " rect left " << c.rect.left;
      }
  }
}

TEST_F(OverlayTest, NoneRectangleChangesNothing) {
  auto s = Surface(CoarseView(600, 0));
  const CBitmap before = *s->GetBitmap();
  s->DrawSelection(kNoneRect);
  EXPECT_EQ(*s->GetBitmap(), before);
  EXPECT_EQ(s->View().m_rcSelection, kNoneRect);
}

// A loaded file with nothing cached (one that the renderer does not draw, at coarse zoom):
// the fill and the dashed white line over the divider, whose gaps show the fill colour.
TEST_F(OverlayTest, WithoutCachedPointsOnlyTheFillAndTheDashedLineAppear) {
  CWaveView v = CoarseView(0, 0);
  v.m_nBitsPerSample = 8;
  auto s = Surface(v);
  const CRect rect(100, 4, 300, 200);
  s->DrawSelection(rect);
  int white = 0, fill = 0;
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) {
      const COLORREF p = s->GetPixel(x, y);
      const bool inside = x >= 100 && x < 300 && y >= 32;
      if (y == kDividerRow && inside) {
        ASSERT_TRUE(p == kWhite || p == kFill) << x;
        (p == kWhite ? white : fill)++;
      } else {
        ASSERT_EQ(p, inside ? kFill : kBase) << x << "," << y;
      }
    }
  EXPECT_GT(white, 100);  // dashes, not dots
  EXPECT_GT(fill, 20);    // with gaps
}

// Scroll 10 and columns 5 to 8: the envelope at columns 5 to 8 comes from points 30 to 37 of
// each list (file columns 15 to 18); the right column is included although the fill stops
// before it.
TEST_F(OverlayTest, RedrawsTheRectanglesColumnsFromTheScrolledPoints) {
  CWaveView v = CoarseView(600, 10);
  auto s = Surface(v);
  const CRect rect(5, 4, 8, 200);
  s->DrawSelection(rect);
  for (int c = 5; c <= 8; ++c) {
    const int k = 10 + c;
    for (auto [lower, upper] : {Lane1Rows(k), Lane2Rows(k)}) {
      // The column's line runs from its lower point up to its upper one.
      EXPECT_EQ(s->GetPixel(c, lower), kSelectWave) << c;
      EXPECT_NE(s->GetPixel(c, lower + 1), kSelectWave) << c;
      EXPECT_EQ(s->GetPixel(c, (lower + upper) / 2), kSelectWave) << c;
    }
  }
  for (int c : {0, 4, 9, 10, 300}) EXPECT_FALSE(ColumnHas(*s, c, kSelectWave)) << c;
  // The fill is columns 5 to 7: at column 8 only the envelope was drawn.
  EXPECT_EQ(s->GetPixel(7, 32), kFill);
  EXPECT_EQ(s->GetPixel(8, 32), kBase);
  EXPECT_EQ(s->GetPixel(7, 31), kBase);
  // The copy holds the rectangle; the record it was copied from does not.
  EXPECT_EQ(s->View().m_rcSelection, rect);
  EXPECT_NE(v.m_rcSelection, rect);
}

// Left -20, right 40: the fill covers columns 0 to 39, the envelope columns 0 to 40, and the
// polyline of each channel begins at (-20, lane centre), off the surface.
TEST_F(OverlayTest, RectangleStartingLeftOfTheView) {
  auto flat1 = [](int) { return std::pair{80, 76}; };
  auto flat2 = [](int) { return std::pair{166, 162}; };
  auto s = Surface(CoarseView(600, 0, flat1, flat2));
  s->DrawSelection(CRect(-20, 4, 40, 200));
  for (int c = 0; c <= 40; ++c) {
    const std::vector<int> rows = RowsOf(*s, c, kSelectWave);
    EXPECT_TRUE(std::count(rows.begin(), rows.end(), 78) && std::count(rows.begin(), rows.end(), 164)) << c;
    for (int y : rows) EXPECT_TRUE((y >= 76 && y <= 80) || (y >= 162 && y <= 166)) << c << "," << y;
  }
  EXPECT_FALSE(ColumnHas(*s, 41, kSelectWave));
  EXPECT_EQ(s->GetPixel(0, 32), kFill);
  EXPECT_EQ(s->GetPixel(39, 32), kFill);
  EXPECT_EQ(s->GetPixel(40, 32), kBase);
  EXPECT_EQ(s->GetPixel(0, 31), kBase);
  // From (0, centre) the first line would have run down column 0 from the centre.
  EXPECT_NE(s->GetPixel(0, kCentre1), kSelectWave);
  EXPECT_NE(s->GetPixel(0, kCentre2), kSelectWave);
}

TEST_F(OverlayTest, RedrawStopsAtTheLastCachedColumn) {
  auto s = Surface(CoarseView(50, 0));
  s->DrawSelection(CRect(40, 4, 80, 200));
  for (int c = 40; c < 50; ++c) EXPECT_EQ(s->GetPixel(c, Lane1Rows(c).first), kSelectWave) << c;
  for (int c = 50; c <= 80; ++c) EXPECT_FALSE(ColumnHas(*s, c, kSelectWave)) << c;
  EXPECT_EQ(s->GetPixel(79, 32), kFill);  // the fill is not limited by the cache
}

// A host may scroll left of the file's start (ScrollToPosition does not clamp, and the coarse
// pass clamps only from above): the columns before the file's first one have no points and
// are passed over instead of being read from before the lists.
TEST_F(OverlayTest, NegativeScrollPassesOverColumnsBeforeTheFile) {
  auto s = Surface(CoarseView(600, -3));
  s->DrawSelection(CRect(0, 4, 10, 200));
  // Column 3 shows file column 0; the line to it comes from (0, lane centre).
  for (int c = 3; c <= 10; ++c) {
    const int lower = Lane1Rows(c - 3).first;
    EXPECT_EQ(s->GetPixel(c, lower), kSelectWave) << c;
    if (c > 3) {
      EXPECT_NE(s->GetPixel(c, lower + 1), kSelectWave) << c;
    }
  }
  EXPECT_FALSE(ColumnHas(*s, 11, kSelectWave));
}

// Below 128 frames per column the overlay redraws the selected columns from their frames, read
// from the wave file: inside the rectangle every pixel of the envelope that the fine pass drew
// is drawn again in SelectWavePen, over the fill. The copy's cache is left alone.
TEST_F(OverlayTest, FineZoomRedrawsTheSelectedColumnsFromTheirFrames) {
  CControlHarness h;  // for the properties and the font of the time scale
  CTempDir dir;
  std::vector<Frame> frames;
  for (int i = 0; i < 64 * 700; ++i)
    frames.push_back({int16_t((i * 37) % 20000 - 10000), int16_t((i * 53) % 30000 - 15000)});
  CWaveView v = CoarseView(600, 2);
  v.m_pCtrl = &h.Ctrl();
  v.m_nZoom = 64;
  v.m_strWavePath = dir.File("wave.wav");
  WriteFrames(v.m_strWavePath, frames);
  v.m_nDataOffset = 44;
  v.m_nDataBytes = int32_t(4 * frames.size());
  const COLORREF wave = TranslateColor(h.Ctrl().Properties().m_clrWaveform);

  auto plain = Surface(v);
  plain->View().DrawFine(plain.get(), kArea);
  ASSERT_TRUE(ColumnHas(*plain, 300, wave));

  struct Case {
    CRect rect;
    int first, last;  // the columns compared: inside the rectangle, its first one aside
  } cases[] = {{CRect(10, 4, 50, 200), 11, 49}, {CRect(-20, 4, 700, 200), 1, 598}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.left);
    auto s = Surface(v);
    s->View().DrawFine(s.get(), kArea);
    s->View().m_nPointCount = 7;
    s->DrawSelection(c.rect);
    EXPECT_EQ(s->View().m_nPointCount, 7);
    for (int x = c.first; x <= c.last; ++x)
      for (int y = 32; y < kArea.Height(); ++y) {
        if (y == kDividerRow) continue;
        const COLORREF want = plain->GetPixel(x, y) == wave ? kSelectWave : kFill;
        ASSERT_EQ(s->GetPixel(x, y), want) << x << "," << y;
      }
    // Left and right of the rectangle the pass's picture stays.
    for (int y = 0; y < kArea.Height(); ++y) {
      if (c.rect.left > 0) {
        ASSERT_EQ(s->GetPixel(c.rect.left - 1, y), plain->GetPixel(c.rect.left - 1, y)) << y;
      }
      if (c.rect.right < 599) {
        ASSERT_EQ(s->GetPixel(c.rect.right + 2, y), plain->GetPixel(c.rect.right + 2, y)) << y;
      }
    }
  }

  // The none rectangle changes nothing.
  auto none = Surface(v);
  none->View().DrawFine(none.get(), kArea);
  none->DrawSelection(kNoneRect);
  EXPECT_EQ(*none->GetBitmap(), *plain->GetBitmap());

  // A wave file that cannot be read fails the overlay as it fails the pass.
  v.m_strWavePath = dir.File("missing.wav");
  auto s = Surface(v);
  EXPECT_THROW(s->DrawSelection(CRect(10, 4, 50, 200)), CFileException);
}

}  // namespace

}  // namespace trelvox
