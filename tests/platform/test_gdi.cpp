// Drawing on bitmaps through device contexts: lines, fills, blocks, inversions and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/wnd.h"

namespace trelvox {

// GoogleTest looks for PrintTo by argument-dependent lookup, which does not search an unnamed
// namespace, so the overloads stand directly in trelvox. No assertion here compares two CRect
// values, hence the attribute that keeps the unused static function from raising a warning.
[[maybe_unused]] static void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
static void PrintTo(const CPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// The channels differ within each colour and between the two, so a swapped or partly written
// channel cannot pass for either of them.
constexpr COLORREF kPaper = RGB(10, 20, 30);
constexpr COLORREF kInk = RGB(200, 100, 50);

// The bitmap as rows of '#' (pixels of the given colour) and '.' (anything else).
std::vector<std::string> Picture(const CBitmap& b, COLORREF on) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string row;
    // The match is exact: a pixel in any third colour also becomes '.', so a test that needs two
    // colours takes two pictures, as PenStyles does.
    for (int x = 0; x < b.Width(); ++x) row += b.GetPixel(x, y) == on ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// A bitmap with a different value in every pixel.
CBitmap Noise(int w, int h, unsigned seed) {
  CBitmap b(w, h);
  std::mt19937 rng(seed);
  // The standard fixes the output of mt19937 for a given seed, so the same seed gives the same
  // picture on each run. The mask leaves the top byte zero, the form RGB() values have, and the
  // inversion tests rely on it when they flip only the low 24 bits.
  for (int i = 0; i < w * h; ++i) b.Bits()[i] = rng() & 0x00FFFFFFu;
  return b;
}

// A context drawing straight into the caller's bitmap, so tests read results from the bitmap
// itself. The tests declare the bitmap first, which makes it outlive the context that points to
// it.
struct MemoryDC : CDC {
  explicit MemoryDC(CBitmap* b) {
    CreateCompatibleDC(nullptr);
    SelectObject(b);
  }
};

// While pixels is null this plays a window that has nothing to draw on; ClientDC uses it both ways
// and sets the pointer before it builds the context.
struct FakeWnd : CWnd {
  CBitmap* pixels = nullptr;
  CBitmap* GetWindowPixels() override { return pixels; }
};

// ---------------------------------------------------------------------------------------------
// Bitmaps

TEST(Bitmap, PixelsOutsideReadInvalidAndIgnoreWrites) {
  CBitmap b(3, 2, kPaper);
  // One point just past each edge, then the extremes of int, where computing y * width + x in 32
  // bits would overflow.
  for (CPoint p : {CPoint(-1, 0), CPoint(0, -1), CPoint(3, 0), CPoint(0, 2), CPoint(INT32_MIN, INT32_MAX)}) {
    EXPECT_EQ(b.GetPixel(p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
    b.SetPixel(p.x, p.y, kInk);
  }
  // Comparing the whole bitmap catches a write that lands elsewhere: unchecked, (3, 0) would be
  // index 3, which is pixel (0, 1).
  EXPECT_EQ(b, CBitmap(3, 2, kPaper));
  b.SetPixel(2, 1, kInk);
  // Rows are stored from the top without padding, so (2, 1) is index 1 * 3 + 2 = 5.
  EXPECT_EQ(b.Bits()[5], kInk);
}

TEST(Bitmap, ResizeKeepsTheSharedPixelsAndZeroesNewOnes) {
  CBitmap b = Noise(4, 3, 1);
  // This has to be a copy with its own pixels, since b is resized below and the old values are
  // still needed.
  const CBitmap before = b;
  b.Resize(6, 2);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.GetPixel(x, y), x < 4 ? before.GetPixel(x, y) : 0u);
  // The source is now 6 x 2. Row 2 existed in the original 4 x 3 picture but was cut by the first
  // Resize, so it has to come back as zero and not with its old pixels.
  b.Resize(2, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(b.GetPixel(x, y), y < 2 ? before.GetPixel(x, y) : 0u);
}

TEST(Bitmap, EmptySizesGiveAValidEmptyBitmapThatDrawsNothing) {
  // No width, no height, and both negative: creation succeeds for each of them, and the drawing
  // calls that follow have no pixel to touch.
  for (auto [w, h] : {std::pair(0, 5), std::pair(5, 0), std::pair(-3, -3)}) {
    CBitmap b;
    EXPECT_TRUE(b.CreateCompatibleBitmap(nullptr, w, h));
    EXPECT_TRUE(b.IsEmpty());
    MemoryDC dc(&b);
    EXPECT_EQ(dc.GetBitmap(), &b);
    dc.FillSolidRect(CRect(-5, -5, 5, 5), kInk);
    dc.LineTo(10, 10);
    dc.InvertRect(CRect(0, 0, 1, 1));
    dc.DrawFocusRect(CRect(0, 0, 3, 3));
    CRect r(0, 0, 50, 50);
    dc.DrawText("x", &r, 0);
    // Only the product is checked, so one side may stay non-zero. Keeping -3 x -3 as given would
    // make it 9 and fail.
    EXPECT_EQ(b.Width() * b.Height(), 0);
  }
  CBitmap b;
  b.CreateCompatibleBitmap(nullptr, 3, 2);
  // A bitmap made this way starts out with every pixel zero.
  EXPECT_EQ(b, CBitmap(3, 2, 0));
}

// ---------------------------------------------------------------------------------------------
// Lines

TEST(LineTo, DrawsFromTheStartUpToButNotIncludingTheEnd) {
  struct Case {
    const char* name;
    CPoint from, to;
    std::vector<std::string> expected;
  };
  // The excluded pixel is the one the line runs to, not the one with the larger coordinate: "left"
  // goes from x = 5 to x = 1 and lights 5, 4, 3 and 2. Where the ends are two billion pixels out
  // on both sides, their distance is 4000000000, more than a 32-bit int holds, so clipping needs
  // wider arithmetic.
  const Case cases[] = {
      {"right", {1, 1}, {5, 1}, {"........", ".####...", "........", "........", "........", "........"}},
      {"left", {5, 2}, {1, 2}, {"........", "........", "..####..", "........", "........", "........"}},
      {"down", {6, 0}, {6, 4}, {"......#.", "......#.", "......#.", "......#.", "........", "........"}},
      {"up", {7, 5}, {7, 2}, {"........", "........", "........", ".......#", ".......#", ".......#"}},
      {"diagonal", {0, 0}, {4, 4}, {"#.......", ".#......", "..#.....", "...#....", "........", "........"}},
      {"zero length",
       {3, 3},
       {3, 3},
       {"........", "........", "........", "........", "........", "........"}},
      {"from far left",
       {-20, 3},
       {3, 3},
       {"........", "........", "........", "###.....", "........", "........"}},
      {"to far right",
       {0, 5},
       {2000000000, 5},
       {"........", "........", "........", "........", "........", "########"}},
      {"across, far both ways",
       {-2000000000, 4},
       {2000000000, 4},
       {"........", "........", "........", "........", "########", "........"}},
      {"vertical, far both ways",
       {2, 2000000000},
       {2, -2000000000},
       {"..#.....", "..#.....", "..#.....", "..#.....", "..#.....", "..#....."}},
      {"far diagonal",
       {-1000000000, -1000000000},
       {1000000000, 1000000000},
       {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#.."}},
      {"entirely off",
       {-50, -10},
       {100, -1},
       {"........", "........", "........", "........", "........", "........"}},
      {"end inside excluded",
       {-4, 0},
       {0, 0},
       {"........", "........", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    CBitmap b(8, 6, kPaper);
    MemoryDC dc(&b);
    CPen pen(PS_SOLID, 1, kInk);
    dc.SelectObject(&pen);
    dc.MoveTo(c.from);
    EXPECT_TRUE(dc.LineTo(c.to));
    EXPECT_EQ(Picture(b, kInk), c.expected) << c.name;
    // The position becomes the requested end, not the clipped one; otherwise the next LineTo would
    // start from the wrong place and change its slope.
    EXPECT_EQ(dc.GetCurrentPosition(), c.to) << c.name;
  }
}

// Any line, wherever its ends are, lights on a small bitmap exactly the pixels it lights there
// when drawn whole on a big one; drawn whole, it is one pixel per step of its longer axis,
// 8-connected, from its start up to its end.
TEST(LineTo, ClippedLinesMatchTheWholeLine) {
  // Coordinates run from -60 to 76. Shifted by 72 they lie between 12 and 148, inside the 160
  // pixel square, so the big bitmap clips nothing and can serve as the reference.
  constexpr int kSmall = 16, kShift = 72, kBig = kSmall + 2 * kShift;
  std::mt19937 rng(7);
  // The engine's numbers are fixed, but the standard leaves their mapping to a range to the
  // library, so the lines may differ between toolchains. The failure message therefore carries the
  // end points.
  std::uniform_int_distribution<int> coord(-60, kSmall + 60);
  for (int n = 0; n < 400; ++n) {
    const CPoint a(coord(rng), coord(rng)), z(coord(rng), coord(rng));
    CBitmap small(kSmall, kSmall, kPaper), big(kBig, kBig, kPaper);
    // In GDI a width of 0 means a line one pixel wide.
    CPen pen(PS_SOLID, 0, kInk);
    MemoryDC smallDc(&small), bigDc(&big);
    smallDc.SelectObject(&pen);
    bigDc.SelectObject(&pen);
    smallDc.MoveTo(a);
    smallDc.LineTo(z);
    bigDc.MoveTo(a.x + kShift, a.y + kShift);
    bigDc.LineTo(z.x + kShift, z.y + kShift);

    const std::string where = std::to_string(a.x) + "," + std::to_string(a.y) + " -> " + std::to_string(z.x) +
                              "," + std::to_string(z.y);
    for (int y = 0; y < kSmall; ++y)
      for (int x = 0; x < kSmall; ++x)
        ASSERT_EQ(small.GetPixel(x, y), big.GetPixel(x + kShift, y + kShift)) << where;

    std::vector<CPoint> lit;
    for (int y = 0; y < kBig; ++y)
      for (int x = 0; x < kBig; ++x)
        if (big.GetPixel(x, y) == kInk) lit.emplace_back(x - kShift, y - kShift);
    // A line from (0, 0) to (5, 2) takes max(5, 2) = 5 steps and lights 5 pixels, the end left
    // out.
    const int steps = std::max(std::abs(z.x - a.x), std::abs(z.y - a.y));
    ASSERT_EQ(int(lit.size()), steps) << where;
    // A line of no length lights nothing, not even its start, so the checks on the ends do not
    // apply.
    if (steps == 0) continue;
    EXPECT_EQ(big.GetPixel(a.x + kShift, a.y + kShift), kInk) << where;
    EXPECT_EQ(big.GetPixel(z.x + kShift, z.y + kShift), kPaper) << where;
    // Every lit pixel but the start touches another one.
    for (CPoint p : lit) {
      // The start is exempt because a line of one step lights only that pixel and has no
      // neighbour.
      if (p == a) continue;
      bool touches = false;
      // Comparing all pairs is affordable, as a line here has at most 136 pixels. It shows that no
      // pixel is isolated, while the count above rules out doubled or skipped steps.
      for (CPoint q : lit) touches |= q != p && std::abs(q.x - p.x) <= 1 && std::abs(q.y - p.y) <= 1;
      ASSERT_TRUE(touches) << where;
    }
  }
}

TEST(LineTo, FarEndsFollowTheSameSlopeAsNearOnes) {
  // Lines through the middle of the bitmap, once from and to nearby points, once from and to
  // points two billion pixels away along the same slope.
  for (CPoint step :
       {CPoint(2, 1), CPoint(-2, 1), CPoint(1, 2), CPoint(3, -2), CPoint(-5, -4), CPoint(4, 5)}) {
    CBitmap nearBits(16, 16, kPaper), farBits(16, 16, kPaper);
    MemoryDC nearDc(&nearBits), farDc(&farBits);
    CPen pen(PS_SOLID, 1, kInk);
    nearDc.SelectObject(&pen);
    farDc.SelectObject(&pen);
    // The largest step component is 5, so the farthest coordinate is 8 + 5 * 400000000 =
    // 2000000008, which still fits in a 32-bit int.
    const int k = 400000000;
    nearDc.MoveTo(8 - step.x * 8, 8 - step.y * 8);
    // Even the near ends are at least 16 pixels from the middle along the longer axis, so both
    // lines cross the whole bitmap and the undrawn end pixel never shows. Both pass exactly
    // through (8, 8), which makes their pixels comparable one by one.
    nearDc.LineTo(8 + step.x * 8, 8 + step.y * 8);
    farDc.MoveTo(8 - step.x * k, 8 - step.y * k);
    farDc.LineTo(8 + step.x * k, 8 + step.y * k);
    EXPECT_EQ(Picture(farBits, kInk), Picture(nearBits, kInk)) << step.x << "/" << step.y;
  }
}

// A step that lands half way between two pixels takes the smaller minor coordinate, as GDI
// does: the upper row of an x-major line, the left column of a y-major one, whichever way the
// line runs.
TEST(LineTo, HalfwayStepsTakeTheSmallerMinorCoordinate) {
  struct Case {
    CPoint from, to;
    std::vector<std::string> picture;
  } cases[] = {
      {{0, 0}, {4, 1}, {"###..", "...#."}},  // step 2 of 4 is half way down: the upper row
      {{0, 1}, {4, 0}, {"..##.", "##..."}},  // ... and half way up
      {{4, 0}, {0, 1}, {"..###", ".#..."}},  // right to left (the end point is not drawn)
      {{4, 1}, {0, 0}, {".##..", "...##"}},
      {{0, 0}, {1, 4}, {"#.", "#.", "#.", ".#", ".."}},  // half way right: the left column
      {{1, 0}, {0, 4}, {".#", ".#", "#.", "#.", ".."}},
  };
  for (const Case& c : cases) {
    // The expected picture sets the bitmap size, 5 x 2 or 2 x 5, so the rows of one case must have
    // equal length.
    CBitmap b(int(c.picture[0].size()), int(c.picture.size()), kPaper);
    MemoryDC dc(&b);
    CPen pen(PS_SOLID, 0, kInk);
    dc.SelectObject(&pen);
    dc.MoveTo(c.from);
    dc.LineTo(c.to);
    EXPECT_EQ(Picture(b, kInk), c.picture)
        << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
}

TEST(LineTo, MoveToAnswersThePreviousPosition) {
  CBitmap b(4, 4);
  MemoryDC dc(&b);
  EXPECT_EQ(dc.MoveTo(1, 2), CPoint(0, 0));
  // The end lies above the bitmap, yet the next MoveTo has to answer it unclipped.
  dc.LineTo(3, -7);
  EXPECT_EQ(dc.MoveTo(0, 0), CPoint(3, -7));
  CDC empty;
  empty.LineTo(5, 6);  // no bitmap: the position still moves
  EXPECT_EQ(empty.GetCurrentPosition(), CPoint(5, 6));
}

TEST(LineTo, PenStyles) {
  constexpr COLORREF kGap = RGB(1, 2, 3);
  struct Case {
    int style, width;
    std::vector<std::string> inkRows, gapRows;  // a line along row 1 of a 17 x 4 bitmap
  };
  // A dotted line is three pixels of ink, then three of background. The first line covers x = 0 to
  // 8 as ink, gap, ink; the second has only its three ink pixels, 9 to 11; the third starts with
  // ink at 12 to 14 and ends in a gap at 15 and 16. The solid pen of width 3 is centred on row 1
  // and so covers rows 0 to 2.
  const Case cases[] = {
      // The pattern starts over with each line: the second line begins at x = 9, the third at 12.
      {PS_DOT,
       1,
       {".................", "###...#########..", ".................", "................."},
       {".................", "...###.........##", ".................", "................."}},
      {PS_NULL,
       1,
       {".................", ".................", ".................", "................."},
       {".................", ".................", ".................", "................."}},
      {PS_SOLID,
       3,
       {"#################", "#################", "#################", "................."},
       {".................", ".................", ".................", "................."}},
  };
  for (const Case& c : cases) {
    CBitmap b(17, 4, kPaper);
    MemoryDC dc(&b);
    CPen pen(c.style, c.width, kInk);
    dc.SelectObject(&pen);
    // The gaps of a dotted line are painted in the background colour, not left alone; a colour of
    // their own tells them from untouched paper.
    dc.SetBkColor(kGap);
    dc.MoveTo(0, 1);
    dc.LineTo(9, 1);
    dc.LineTo(12, 1);
    dc.LineTo(17, 1);
    EXPECT_EQ(Picture(b, kInk), c.inkRows) << "style " << c.style;
    EXPECT_EQ(Picture(b, kGap), c.gapRows) << "style " << c.style;
    // The position moves for the null pen too, although it draws nothing.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(17, 1));
  }
}

// ---------------------------------------------------------------------------------------------
// Rectangles and blocks

TEST(FillSolidRect, FillsTheClippedHalfOpenRectangleAndSetsTheBackground) {
  struct Case {
    CRect rect;
    CRect filled;  // what ends up filled on a 10 x 8 bitmap
  };
  const Case cases[] = {
      {{2, 1, 5, 4}, {2, 1, 5, 4}},
      {{-3, -2, 2, 3}, {0, 0, 2, 3}},
      {{7, 6, 2000000000, 2000000000}, {7, 6, 10, 8}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 10, 8}},
      {{5, 5, 2, 7}, {2, 5, 5, 7}},  // right < left: the corners sorted, as GDI does
      {{2, 6, 5, 3}, {2, 3, 5, 6}},  // bottom < top
      {{4, 2, 4, 6}, {}},            // no width
      {kNoneRect, {}},
      {{12, 0, 20, 8}, {}},
  };
  for (const Case& c : cases) {
    // Each case runs through both overloads, the rectangle and the corner with a size. Reversed
    // edges become negative sizes: {5, 5, 2, 7} is passed as cx = -3 and must fill the same
    // columns 2 to 4.
    for (bool sized : {false, true}) {
      CBitmap b(10, 8, kPaper);
      MemoryDC dc(&b);
      // Starting from another background colour proves that the fill sets it, also where the
      // rectangle is empty or off the bitmap.
      dc.SetBkColor(RGB(1, 1, 1));
      if (sized) {
        // From INT32_MIN to INT32_MAX is 4294967295, so the difference is taken in 64 bits, and a
        // case whose size does not fit an int is left to the rectangle overload.
        const int64_t cx = int64_t(c.rect.right) - c.rect.left, cy = int64_t(c.rect.bottom) - c.rect.top;
        if (cx > INT32_MAX || cy > INT32_MAX) continue;
        dc.FillSolidRect(c.rect.left, c.rect.top, int(cx), int(cy), kInk);
      } else {
        dc.FillSolidRect(c.rect, kInk);
      }
      EXPECT_EQ(dc.GetBkColor(), kInk);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
          ASSERT_EQ(b.GetPixel(x, y), c.filled.PtInRect(CPoint(x, y)) ? kInk : kPaper)
              << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom
              << (sized ? " sized" : "") << " at " << x << "," << y;
    }
  }
}

TEST(BitBlt, CopiesTheBlockClippedToBothBitmaps) {
  struct Case {
    int x, y, w, h, xSrc, ySrc;
  };
  const Case cases[] = {
      {1, 1, 3, 2, 2, 1},    // inside both
      {-2, -1, 5, 4, 0, 0},  // target starts off the top left
      {2, 2, 5, 5, -3, -1},  // source starts off the top left
      {5, 3, 20, 20, 4, 2},  // runs off both bottom rights
      {0, 0, INT32_MAX, INT32_MAX, 0, 0},
      {-100, -100, 300, 300, -100, -100},
      {3, 3, 0, 4, 0, 0},
      {0, 0, 4, 4, 6, 0},  // source block entirely off
  };
  const CBitmap source = Noise(6, 5, 3);
  for (const Case& c : cases) {
    CBitmap srcCopy = source;
    CBitmap target(8, 6, kPaper);
    MemoryDC from(&srcCopy), to(&target);
    EXPECT_TRUE(to.BitBlt(c.x, c.y, c.w, c.h, &from, c.xSrc, c.ySrc, SRCCOPY));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // The source pixel behind a target pixel. In the second case, with its target at (-2, -1),
        // target pixel (0, 0) takes source pixel (2, 1): clipping the target's top left has to
        // shift the source by the same amount.
        const int64_t sx = int64_t(x) - c.x + c.xSrc, sy = int64_t(y) - c.y + c.ySrc;
        // Subtracting in 64 bits avoids forming x + w, which overflows an int once w is INT32_MAX
        // and x is positive.
        const bool inBlock = x >= c.x && x - int64_t(c.x) < c.w && y >= c.y && y - int64_t(c.y) < c.h;
        const bool inSource = sx >= 0 && sx < 6 && sy >= 0 && sy < 5;
        // Where the block reaches past the source, the target keeps its old pixel and is not
        // cleared.
        ASSERT_EQ(target.GetPixel(x, y), inBlock && inSource ? source.GetPixel(int(sx), int(sy)) : kPaper)
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.xSrc << "," << c.ySrc << " at "
            << x << "," << y;
      }
    EXPECT_EQ(srcCopy, source);
  }
}

TEST(BitBlt, MovesOverlappingBlocksWithinOneBitmap) {
  // The shifts go both ways on each axis because the right copying order depends on the direction.
  // With (4, 0), column 6 is the target of column 2 and the source of column 10, so a plain
  // left-to-right copy would spread already moved pixels.
  for (CPoint shift :
       {CPoint(3, 2), CPoint(-3, -2), CPoint(2, -1), CPoint(-1, 3), CPoint(4, 0), CPoint(0, -3)}) {
    CBitmap b = Noise(12, 10, 5);
    const CBitmap before = b;
    MemoryDC dc(&b);
    // The block covers columns 2 to 8 and rows 2 to 7. Some shifts also push it over an edge: (4,
    // 0) would reach column 12, so overlap and clipping are tested together.
    dc.BitBlt(2 + shift.x, 2 + shift.y, 7, 6, &dc, 2, 2, SRCCOPY);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const int sx = x - shift.x, sy = y - shift.y;
        // Pixels of the old block that the new one does not cover keep their value, since this is
        // a copy and nothing is erased.
        const bool moved = sx >= 2 && sx < 9 && sy >= 2 && sy < 8;
        ASSERT_EQ(b.GetPixel(x, y), moved ? before.GetPixel(sx, sy) : before.GetPixel(x, y))
            << shift.x << "," << shift.y << " at " << x << "," << y;
      }
  }
}

TEST(BitBlt, RefusesUnknownOperationsAndMissingBitmaps) {
  CBitmap a = Noise(4, 4, 1), b(4, 4, kPaper);
  MemoryDC from(&a), to(&b);
  CDC none;
  EXPECT_FALSE(to.BitBlt(0, 0, 4, 4, &from, 0, 0, 0x00660046u /* exclusive-or */));
  EXPECT_FALSE(to.BitBlt(0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(to.BitBlt(0, 0, 4, 4, &none, 0, 0, SRCCOPY));
  EXPECT_FALSE(none.BitBlt(0, 0, 4, 4, &from, 0, 0, SRCCOPY));
  // A refused call must leave the target as it was, not partly drawn.
  EXPECT_EQ(b, CBitmap(4, 4, kPaper));
}

// Rectangles for the exclusive-or drawings, on a 12 x 10 bitmap.
const CRect kXorRects[] = {
    {2, 2, 8, 7},  {-3, -3, 4, 4}, {5, 0, 7, 10},  // two pixels wide, the usual cursor
    {0, 4, 12, 5}, {3, 3, 4, 4},   {8, 2, 20, 30},         {3, 1, 5, 3},   {5, 5, 5, 9},
    {6, 6, 2, 2},  kNoneRect,      {-100, -100, 100, 100}, {-5, 2, 40, 3}, {INT32_MIN, 0, INT32_MAX, 10},
    {4, 1, 5, 8},                                                         // one pixel wide
    {6, 2, 2, 7},  {1, 8, 9, 3},   {2, 3, 9, 9},           {3, 2, 8, 9},  // unordered; parities
};

// What GDI inverts for a rectangle: an edge pair given the wrong way round covers (r, l] (or
// (b, t]) instead of [l, r).
CRect InvertedArea(const CRect& r) {
  CRect a = r;
  // For {6, 2, 2, 7} the columns become [3, 7), that is 3 to 6, where sorting the edges would give
  // 2 to 5. Each axis is turned round on its own, and equal edges pass through as an empty area.
  if (a.left > a.right) a = CRect(a.right + 1, a.top, a.left + 1, a.bottom);
  if (a.top > a.bottom) a = CRect(a.left, a.bottom + 1, a.right, a.top + 1);
  return a;
}

// The pixels GDI's focus rectangle inverts on a w x h bitmap: its outline (corners sorted) as one
// closed path from the top-right pixel leftwards, down, right and up, every other path pixel
// inverted, starting with the first; a pixel the path passes twice may cancel.
std::vector<bool> FocusDots(const CRect& rect, int w, int h) {
  std::vector<bool> dots(size_t(w) * h, false);
  // Edges far outside the bitmap are walked from just outside it, moved by an even number of
  // pixels so that every path pixel on the bitmap keeps the parity of its place on the path.
  auto justOutside = [](int64_t v, int64_t limit) {
    // The low bit keeps the parity: -5 becomes -3 and -100 becomes -2, both moved by an even
    // distance. It holds for negative values as well, as the low bit of a two's complement number
    // is its parity.
    if (v < -2) return -2 - (v & 1);
    if (v > limit + 2) return limit + 2 + ((v - limit) & 1);
    return v;
  };
  const int64_t l = justOutside(std::min(rect.left, rect.right), w),
                r = justOutside(std::max(rect.left, rect.right), w);
  const int64_t t = justOutside(std::min(rect.top, rect.bottom), h),
                b = justOutside(std::max(rect.top, rect.bottom), h);
  // Edges that were different can also meet here after being pulled in, but then both lay beyond
  // the same side and no dot would be visible.
  if (l == r || t == b) return dots;
  int64_t x = r - 1, y = t, k = 0;
  // Each leg stops before its last corner, which the next leg starts with, so no corner is counted
  // twice. For {2, 2, 8, 7} the legs have 5, 4, 5 and 4 pixels.
  const struct {
    int dx, dy;
    int64_t n;
  } legs[] = {{-1, 0, r - l - 1}, {0, 1, b - t - 1}, {1, 0, r - l - 1}, {0, -1, b - t - 1}};
  // The count k runs on across the legs, so the dots do not restart at corners. For the
  // one-pixel-wide {4, 1, 5, 8} the way down inverts rows 1, 3 and 5 and the way up 7, 5 and 3,
  // leaving only rows 1 and 7 inverted. A single pixel gives four empty legs and no dot.
  for (const auto& leg : legs)
    for (int64_t j = 0; j < leg.n; ++j, ++k, x += leg.dx, y += leg.dy)
      if (k % 2 == 0 && x >= 0 && x < w && y >= 0 && y < h)
        dots[size_t(y) * w + x] = !dots[size_t(y) * w + x];
  return dots;
}

TEST(InvertRect, InvertsExactlyTheClippedRectAndTwiceRestores) {
  for (const CRect& r : kXorRects) {
    CBitmap b = Noise(12, 10, 9);
    const CBitmap before = b;
    MemoryDC dc(&b);
    dc.InvertRect(r);
    const CRect area = InvertedArea(r);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(b.GetPixel(x, y), before.GetPixel(x, y) ^ (area.PtInRect(CPoint(x, y)) ? 0x00FFFFFFu : 0u))
            << r.left << "," << r.top << "," << r.right << "," << r.bottom << " at " << x << "," << y;
    // Exclusive-or with the same mask twice gives back the first value, which is how such a marker
    // is removed without saving what was under it.
    dc.InvertRect(r);
    EXPECT_EQ(b, before);
  }
}

TEST(DrawFocusRect, DotsTheBorderByExclusiveOrAndTwiceRestores) {
  for (const CRect& r : kXorRects) {
    const std::string name = std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                             std::to_string(r.right) + "," + std::to_string(r.bottom);
    CBitmap b = Noise(12, 10, 11);
    const CBitmap before = b;
    MemoryDC dc(&b);
    // The rectangles include odd and even sides, reversed corners and edges far outside, because
    // clipping must not shift the phase of the dots that remain visible.
    dc.DrawFocusRect(r);
    const std::vector<bool> dots = FocusDots(r, 12, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(b.GetPixel(x, y), before.GetPixel(x, y) ^ (dots[size_t(y) * 12 + x] ? 0x00FFFFFFu : 0u))
            << name << " at " << x << "," << y;
    dc.DrawFocusRect(r);
    EXPECT_EQ(b, before) << name;
  }
}

// ---------------------------------------------------------------------------------------------
// Context state

TEST(SelectObject, AnswersThePreviousObjectStartingWithTheStockOnes) {
  CBitmap first(4, 4, kPaper), second(4, 4, kPaper);
  CPen red(PS_SOLID, 1, RGB(255, 0, 0)), unmade;
  CFont font, unmadeFont;
  CFontDesc desc;
  desc.size = 14;
  ASSERT_TRUE(font.CreateFontIndirect(desc));

  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  // Null here means that no bitmap was selected before, but a refused selection answers null too.
  // The return value cannot tell them apart, so GetBitmap is asked below.
  EXPECT_EQ(dc.SelectObject(&first), nullptr);
  EXPECT_EQ(dc.SelectObject(&second), &first);
  // The cast picks the overload, as a bare nullptr would fit bitmaps, pens and fonts alike.
  EXPECT_EQ(dc.SelectObject(static_cast<CBitmap*>(nullptr)), nullptr);
  EXPECT_EQ(dc.GetBitmap(), &second);

  CPen* stockPen = dc.SelectObject(&red);
  ASSERT_NE(stockPen, nullptr);
  EXPECT_EQ(stockPen->GetStyle(), PS_SOLID);
  EXPECT_EQ(stockPen->GetColor(), RGB(0, 0, 0));
  EXPECT_LE(stockPen->GetWidth(), 1);
  // Pens that were never created, or are null, are refused and the red one stays selected; the
  // line in row 0 proves it by coming out red.
  EXPECT_EQ(dc.SelectObject(&unmade), nullptr);
  EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);
  dc.MoveTo(0, 0);
  dc.LineTo(4, 0);
  EXPECT_EQ(dc.SelectObject(stockPen), &red);
  dc.MoveTo(0, 1);
  dc.LineTo(4, 1);
  EXPECT_EQ(second.GetPixel(3, 0), RGB(255, 0, 0));
  EXPECT_EQ(second.GetPixel(3, 1), RGB(0, 0, 0));
  stockPen->DeleteObject();  // stock objects stay
  EXPECT_TRUE(stockPen->IsCreated());

  CFont* stockFont = dc.SelectObject(&font);
  ASSERT_NE(stockFont, nullptr);
  EXPECT_EQ(stockFont->GetDesc(), CFontDesc());
  EXPECT_EQ(dc.SelectObject(&unmadeFont), nullptr);
  EXPECT_EQ(dc.GetCurrentFont(), &font);
  EXPECT_EQ(dc.SelectObject(stockFont), &font);

  dc.SetTextColor(kInk);
  dc.SetBkColor(kPaper);
  dc.DeleteDC();
  EXPECT_EQ(dc.GetBitmap(), nullptr);
  // DeleteDC drops the bitmap and puts back the very stock pen the context began with, along with
  // the default colours. The object can still be queried afterwards.
  EXPECT_EQ(dc.GetCurrentPen(), stockPen);
  EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
}

TEST(SetColors, AnswerThePreviousColour) {
  CDC dc;
  // Setting each colour twice shows first the default and then the stored value, and that text and
  // background do not share one.
  EXPECT_EQ(dc.SetTextColor(kInk), RGB(0, 0, 0));
  EXPECT_EQ(dc.SetTextColor(kPaper), kInk);
  EXPECT_EQ(dc.SetBkColor(kInk), RGB(255, 255, 255));
  EXPECT_EQ(dc.SetBkColor(kPaper), kInk);
  EXPECT_EQ(dc.GetTextColor(), kPaper);
  EXPECT_EQ(dc.GetBkColor(), kPaper);
}

TEST(ClientDC, DrawsOnTheWindowPixelsAndNowhereWithoutThem) {
  CBitmap pixels(6, 4, kPaper);
  FakeWnd wnd;
  wnd.pixels = &pixels;
  CClientDC client(&wnd);
  client.FillSolidRect(CRect(1, 1, 3, 3), kInk);
  EXPECT_EQ(pixels.GetPixel(2, 2), kInk);
  CBitmap other(6, 4);
  EXPECT_EQ(client.SelectObject(&other), nullptr);  // a window context keeps its pixels
  EXPECT_EQ(client.GetBitmap(), &pixels);

  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&client));
  CBitmap offscreen;
  offscreen.CreateCompatibleBitmap(&client, 6, 4);
  memory.SelectObject(&offscreen);
  memory.FillSolidRect(CRect(0, 0, 6, 4), RGB(9, 9, 9));
  EXPECT_TRUE(client.BitBlt(0, 0, 6, 4, &memory, 0, 0, SRCCOPY));
  EXPECT_EQ(pixels, CBitmap(6, 4, RGB(9, 9, 9)));

  FakeWnd hidden;
  CClientDC noPixels(&hidden), noWindow(nullptr);
  // Three kinds of context without pixels go through the same calls: a window that has none, no
  // window at all, and a plain context with nothing selected.
  for (CDC* dc : {static_cast<CDC*>(&noPixels), static_cast<CDC*>(&noWindow)}) {
    CDC unselected;
    for (CDC* d : {dc, &unselected}) {
      EXPECT_EQ(d->GetBitmap(), nullptr);
      EXPECT_EQ(d->Width(), 0);
      EXPECT_EQ(d->GetPixel(0, 0), CLR_INVALID);
      d->SetPixel(0, 0, kInk);
      d->MoveTo(-5, -5);
      // This diagonal passes through (0, 0) and would mark any bitmap that was there.
      d->LineTo(100, 100);
      d->FillSolidRect(CRect(0, 0, 10, 10), kInk);
      // State is kept even without pixels: the fill draws nothing but still sets the background
      // colour.
      EXPECT_EQ(d->GetBkColor(), kInk);
      d->InvertRect(CRect(0, 0, 10, 10));
      d->DrawFocusRect(CRect(0, 0, 10, 10));
      EXPECT_FALSE(d->BitBlt(0, 0, 6, 4, &memory, 0, 0, SRCCOPY));
      // A copy needs pixels at both ends, so it fails in either direction, and the check after the
      // loops shows that memory's bitmap was not touched.
      EXPECT_FALSE(memory.BitBlt(0, 0, 6, 4, d, 0, 0, SRCCOPY));
      CRect r(0, 0, 50, 50);
      d->DrawText("00:01", &r, 0);
    }
  }
  EXPECT_EQ(offscreen, CBitmap(6, 4, RGB(9, 9, 9)));
}

}  // namespace
}  // namespace trelvox
