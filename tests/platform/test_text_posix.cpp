// Text on the POSIX raster: faces through fontconfig, glyphs by FreeType.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace trelvox {

// Rectangles are compared directly in this file, and GoogleTest finds this printer by
// argument-dependent lookup, which would miss it in the unnamed namespace.
static void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

constexpr COLORREF kPaper = RGB(10, 20, 30);
constexpr COLORREF kInk = RGB(200, 100, 50);

struct MemoryDC : CDC {
  explicit MemoryDC(CBitmap* b) {
    CreateCompatibleDC(nullptr);
    SelectObject(b);
  }
};

// ---------------------------------------------------------------------------------------------
// Fonts and text

TEST(Font, UnknownFacesResolveToTheSystemSansFace) {
  CFont unknown, sans, bold;
  CFontDesc desc;
  ASSERT_TRUE(unknown.CreateFontIndirect(desc));
  desc.face = "sans-serif";
  ASSERT_TRUE(sans.CreateFontIndirect(desc));
  desc.bold = true;
  ASSERT_TRUE(bold.CreateFontIndirect(desc));
  EXPECT_FALSE(unknown.GetFamilyName().empty());
  EXPECT_FALSE(unknown.GetFilePath().empty());
  EXPECT_EQ(unknown.GetFilePath(), sans.GetFilePath());
  EXPECT_NE(bold.GetFilePath(), "");
  // 8 points at 96 dots per inch is an em of about 11 pixels; a line is a little taller.
  EXPECT_GE(unknown.GetHeight(), 11);
  // 8 points are 8 * 96 / 72, about 10.7 pixels. The range leaves room for the line spacing of
  // whichever face the system provides.
  EXPECT_LE(unknown.GetHeight(), 15);
  EXPECT_GT(unknown.GetAscent(), unknown.GetHeight() / 2);

  CFont large;
  CFontDesc largeDesc;
  largeDesc.size = 16;
  large.CreateFontIndirect(largeDesc);
  // Both heights are rounded to whole pixels and the smaller one is then doubled, so exact
  // equality cannot be expected.
  EXPECT_NEAR(large.GetHeight(), 2 * unknown.GetHeight(), 2);
}

// The ink (summed coverage) the text leaves, white on black.
int64_t Ink(const CFontDesc& desc, const std::string& text) {
  CBitmap b(200, 40, 0);
  MemoryDC dc(&b);
  CFont font;
  font.CreateFontIndirect(desc);
  dc.SelectObject(&font);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.SetBkColor(0);
  CRect r(0, 0, 200, 40);
  dc.DrawText(text, &r, 0);
  int64_t ink = 0;
  // With white text on black, one channel holds the coverage of the pixel, so red alone is enough.
  for (int i = 0; i < 200 * 40; ++i) ink += GetRValue(b.Bits()[i]);
  return ink;
}

TEST(Font, StylesChangeTheInk) {
  const CFontDesc plain;
  const int64_t base = Ink(plain, "Wave 00:01");
  ASSERT_GT(base, 0);
  CFontDesc bold = plain, underline = plain, strike = plain, italic = plain;
  bold.bold = true;
  underline.underline = true;
  strike.strikethrough = true;
  italic.italic = true;
  EXPECT_GT(Ink(bold, "Wave 00:01"), base * 11 / 10);
  EXPECT_GT(Ink(underline, "Wave 00:01"), base);
  EXPECT_GT(Ink(strike, "Wave 00:01"), base);
  // Slanting need not add ink, so italic is checked by its font file instead of by a sum.
  CFont a, b;
  a.CreateFontIndirect(plain);
  b.CreateFontIndirect(italic);
  EXPECT_NE(a.GetFilePath(), b.GetFilePath());
}

// White-on-navy text on grey, as the time labels are drawn.
struct TextScene {
  static constexpr COLORREF kGrey = RGB(0x64, 0x64, 0x64);
  static constexpr COLORREF kBox = RGB(0, 0, 128);
  static constexpr COLORREF kText = RGB(255, 255, 0);
  CBitmap b{80, 40, kGrey};
  MemoryDC dc{&b};
  TextScene() {
    dc.SetBkColor(kBox);
    dc.SetTextColor(kText);
  }
};

TEST(DrawText, DrawsAnOpaqueCellWithBlendedGlyphsInsideItsRectOnly) {
  TextScene s;
  CRect rect(10, 5, 70, 35);
  const CSize extent = s.dc.GetTextExtent("00:01");
  const int height = s.dc.DrawText("00:01", &rect, DT_LEFT | DT_TOP);
  EXPECT_EQ(height, CFont::GetStockFont()->GetHeight());
  EXPECT_EQ(extent.cy, height);
  EXPECT_GT(extent.cx, 20);
  EXPECT_LT(extent.cx, 50);
  EXPECT_EQ(rect, CRect(10, 5, 70, 35));

  const CRect cell(10, 5, 10 + extent.cx, 5 + height);
  int textLike = 0, boxLike = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const COLORREF c = s.b.GetPixel(x, y);
      if (!cell.PtInRect(CPoint(x, y))) {
        ASSERT_EQ(c, TextScene::kGrey) << x << "," << y;
        continue;
      }
      // Every pixel of the cell mixes the box and text colours by one coverage a: red and
      // green are a, blue is 128 scaled by 255 - a, rounded.
      const uint32_t a = GetRValue(c);
      ASSERT_EQ(GetGValue(c), a) << x << "," << y;
      ASSERT_EQ(GetBValue(c), (128 * (255 - a) + 127) / 255) << x << "," << y;
      // Nearly full coverage counts as text and zero as plain box; the minimums below make sure
      // the cell is neither empty nor flooded.
      textLike += a >= 192;
      boxLike += a == 0;
    }
  EXPECT_GE(textLike, 15);
  EXPECT_GE(boxLike, cell.Width() * cell.Height() / 2);
}

TEST(DrawText, ClipsToTheRect) {
  for (CRect rect :
       {CRect(10, 5, 22, 11), CRect(-20, -4, 6, 3), CRect(75, 36, 200, 200), CRect(30, 30, 20, 40)}) {
    TextScene s;
    // DrawText takes a pointer, so it gets a copy and the original stays for the comparison.
    CRect r = rect;
    s.dc.DrawText("00:01 and more", &r, 0);
    const CRect drawn = rect.Intersect(CRect(0, 0, 80, 40));
    int changed = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x) {
        if (s.b.GetPixel(x, y) == TextScene::kGrey) continue;
        ++changed;
        ASSERT_TRUE(drawn.PtInRect(CPoint(x, y))) << rect.left << "," << rect.top << " at " << x << "," << y;
      }
    // The text is longer and taller than the visible parts, so its opaque cell must fill them
    // completely: 12 x 6 = 72 pixels for the first rectangle and 6 x 3 = 18 for the second.
    EXPECT_EQ(changed, drawn.Width() * drawn.Height()) << rect.left << "," << rect.top;  // the cell covers it
  }
}

TEST(DrawText, FormatsPlaceTheCell) {
  TextScene probe;
  const int h = probe.dc.GetTextExtent("").cy;
  const int w = probe.dc.GetTextExtent("ab").cx;
  ASSERT_GT(w, 0);
  // The rectangle is 60 x 32, the numbers used in the centring formulas below. Three lines of at
  // least 11 pixels do not fit in it, yet the returned height still counts all three.
  const CRect r(4, 6, 64, 38);
  struct Case {
    const char* text;
    UINT format;
    CRect cell;  // the extent of the box colour and text
    int height;
  };
  const Case cases[] = {
      {"ab", DT_RIGHT, {64 - w, 6, 64, 6 + h}, h},
      {"ab",
       DT_CENTER | DT_VCENTER | DT_SINGLELINE,
       {4 + (60 - w) / 2, 6 + (32 - h) / 2, 4 + (60 - w) / 2 + w, 6 + (32 - h) / 2 + h},
       h},
      {"ab", DT_BOTTOM | DT_SINGLELINE, {4, 38 - h, 4 + w, 38}, h},
      {"ab", DT_BOTTOM, {4, 6, 4 + w, 6 + h}, h},  // only single lines move down
      {"ab\nab", 0, {4, 6, 4 + w, 6 + 2 * h}, 2 * h},
      {"ab\r\nab\rab", 0, {4, 6, 4 + w, 38}, 3 * h},  // the third line cut by the rect
      {"", 0, {}, 0},
  };
  for (const Case& c : cases) {
    TextScene s;
    CRect rect = r;
    EXPECT_EQ(s.dc.DrawText(c.text, &rect, c.format), c.height) << c.text << " " << c.format;
    // Starting inside out lets the first changed pixel set all four edges, and these values remain
    // if nothing was drawn.
    CRect seen(1000, 1000, -1, -1);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x)
        if (s.b.GetPixel(x, y) != TextScene::kGrey)
          seen = CRect(std::min(seen.left, x), std::min(seen.top, y), std::max(seen.right, x + 1),
                       std::max(seen.bottom, y + 1));
    if (c.cell.IsRectEmpty())
      EXPECT_EQ(seen, CRect(1000, 1000, -1, -1)) << c.text;
    else
      EXPECT_EQ(seen, c.cell) << c.text << " " << c.format;
  }
}

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
  TextScene s;
  const CSize one = s.dc.GetTextExtent("00:01");
  CRect rect(3, 4, 5, 6);
  EXPECT_EQ(s.dc.DrawText("00:01\n1", &rect, DT_CALCRECT), 2 * one.cy);
  // The left top corner stays, while the width comes from the widest line and the height from
  // both.
  EXPECT_EQ(rect, CRect(3, 4, 3 + one.cx, 4 + 2 * one.cy));
  EXPECT_EQ(s.b, CBitmap(80, 40, TextScene::kGrey));
  EXPECT_EQ(s.dc.DrawText("x", nullptr, 0), 0);
}

// With fontconfig knowing no font at all, fonts are still made and text draws nothing. Runs in
// a fresh process so that the font cache starts empty.
[[noreturn]] void DrawWithoutAnyFont() {
  const std::string conf = ::testing::TempDir() + "trelvox-no-fonts.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // fontconfig reads it.
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  // The variable must be set before the first font is made, as fontconfig loads its configuration
  // once and keeps it.
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  CFont font;
  bool ok = font.CreateFontIndirect(CFontDesc()) && font.GetFilePath().empty();
  std::remove(conf.c_str());
  CBitmap b(20, 20, kPaper);
  MemoryDC dc(&b);
  dc.SelectObject(&font);
  CRect r(0, 0, 20, 20);
  ok = ok && dc.DrawText("00:01", &r, 0) == 0 && dc.GetTextExtent("00:01") == CSize{0, 0};
  // The stock font has to cope without a face as well, not just one made by the caller.
  dc.SelectObject(CFont::GetStockFont());
  ok = ok && dc.DrawText("00:01", &r, 0) == 0 && b == CBitmap(20, 20, kPaper);
  // The parent process sees only the exit code, so all checks are gathered into one flag.
  std::exit(ok ? 0 : 1);
}

TEST(FontDeathTest, WithoutAnyFontTextDrawsNothing) {
  // This style runs the test program anew for the child, where a plain fork would inherit fonts
  // already loaded by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DrawWithoutAnyFont(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace trelvox
