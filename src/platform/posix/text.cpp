// Fonts and text: faces found through fontconfig, glyphs rendered by FreeType, drawn by
// CDC::DrawText.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/gdi.h"

namespace trelvox {

namespace detail {

// A rendered glyph, positioned relative to the pen and the baseline. One that could not be
// rendered has no coverage and a width and height of 0, so drawing it touches no pixel.
struct Glyph {
  int advance = 0;  // pixels
  int left = 0;     // from the pen position to the first column
  int top = 0;      // from the baseline up to the first row
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width x height, 0..255
};

// One face at one size. Its glyphs are rendered on first use and kept; the map's nodes never
// move, so a glyph found under the cache lock can be read after it is released.
struct FontFace {
  // The FreeType face has a single glyph slot that each load overwrites, so it is used only with
  // the font cache locked.
  FT_Face face = nullptr;
  std::string family;
  std::string file;
  bool embolden = false;
  bool oblique = false;
  int ascent = 0;
  int descent = 0;
  int underlineOffset = 1;  // below the baseline
  int underlineThickness = 1;
  int strikeOffset = 3;  // above the baseline
  int strikeThickness = 1;
  std::unordered_map<FT_UInt, Glyph> glyphs;

  // Call with the font cache locked: it may add to the map and uses the face's glyph slot.
  const Glyph& GlyphFor(uint32_t codepoint);
};

}  // namespace detail

namespace {

using detail::FontFace;
using detail::Glyph;

constexpr double kDotsPerInch = 96.0;

// FreeType measures in 26.6 fixed point, 64 units to the pixel. This rounds to the nearest pixel
// and the next one rounds up: 70 units (just over one pixel) give 1 here and 2 there.
int RoundedPixels(FT_Pos v26_6) { return int((v26_6 + 32) >> 6); }
int CeilPixels(FT_Pos v26_6) { return int((v26_6 + 63) >> 6); }

// The process-wide font state: the FreeType library, fontconfig's configuration, what each
// family resolved to and each face loaded at each size. Never destroyed, so fonts that outlive
// static destruction stay valid.
class FontCache {
 public:
  static FontCache& Get() {
    static FontCache* const cache = new FontCache;
    return *cache;
  }

  // For callers that lay out or measure text. The mutex is not recursive and Resolve takes it
  // itself, so Resolve must not be called while it is held.
  std::mutex& Mutex() { return mutex_; }

  // Works in two steps: Find asks fontconfig which file suits the family and style, then Load
  // opens that file at the size. Underline and strikethrough are not in the key, since DrawText
  // draws them and they need no other face.
  std::shared_ptr<FontFace> Resolve(const CFontDesc& desc) {
    std::lock_guard<std::mutex> lock(mutex_);
    float points = desc.size;
    // Written as a negation so that NaN takes the default size too, along with zero and negative
    // sizes.
    if (!(points > 0.0f)) points = 8.0f;
    points = std::min(points, 1000.0f);
    // The size becomes whole 64ths of a point, the unit FT_Set_Char_Size takes: 8 points are 512.
    // As a key it lets sizes that round to the same value share one face.
    const long size26_6 = std::lround(points * 64.0f);
    auto key = std::make_tuple(desc.face, desc.bold, desc.italic, size26_6);
    auto it = byDesc_.find(key);
    if (it != byDesc_.end()) return it->second;
    std::shared_ptr<FontFace> face;
    const Match match = Find(desc.face, desc.bold, desc.italic);
    if (match.found) face = Load(match, size26_6);
    // A null face is remembered as well, so a description that finds no font is not searched for
    // again.
    byDesc_.emplace(key, face);
    return face;
  }

 private:
  struct Match {
    bool found = false;
    std::string file;
    int index = 0;
    std::string family;
    bool embolden = false;
    bool oblique = false;
  };

  // Find, Query and Load run under the lock that Resolve took. The match does not depend on the
  // size, so a family used at several sizes is looked up once.
  Match Find(const std::string& family, bool bold, bool italic) {
    auto key = std::make_tuple(family, bold, italic);
    auto it = matches_.find(key);
    if (it != matches_.end()) return it->second;
    Match m = Query(family, bold, italic);
    matches_.emplace(key, m);
    return m;
  }

  Match Query(const std::string& family, bool bold, bool italic) {
    Match m;
    // Loading the configuration is tried once only; after a failure config_ stays null and each
    // query answers not found.
    if (!triedConfig_) {
      triedConfig_ = true;
      config_ = FcInitLoadConfigAndFonts();
    }
    if (!config_) return m;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return m;
    if (!family.empty())
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asks for scalable fonts, because faces are wanted at arbitrary sizes.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been made: the first applies the
    // configuration's rules, such as family aliases, and the second fills in what the pattern
    // leaves open.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return m;
    FcChar8* file = nullptr;
    // The strings belong to the found pattern and go with it, so they are copied into the match
    // before it is destroyed below.
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file && *file) {
      m.found = true;
      m.file = reinterpret_cast<const char*>(file);
      int index = 0;
      if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) m.index = index;
      FcChar8* name = nullptr;
      if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch && name)
        m.family = reinterpret_cast<const char*>(name);
      int weight = FC_WEIGHT_REGULAR;
      FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(found, FC_SLANT, 0, &slant);
      // The family has no bold or italic face of its own: make one from the regular face.
      m.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
      // Only an upright face is slanted; a face that is already oblique serves as the italic.
      m.oblique = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(found);
    return m;
  }

  std::shared_ptr<FontFace> Load(const Match& match, long size26_6) {
    if (!triedLibrary_) {
      triedLibrary_ = true;
      if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    if (!library_) return nullptr;
    // Keyed by the file and not by the family asked for, so that names which resolve to the same
    // file and style share one face and its glyphs.
    auto key = std::make_tuple(match.file, match.index, match.embolden, match.oblique, size26_6);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;

    std::shared_ptr<FontFace> result;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, match.file.c_str(), match.index, &face) == 0) {
      // A width of 0 means the same as the height. At 96 dots per inch 8 points are 8 * 96 / 72,
      // about 10.7 pixels.
      if (FT_Set_Char_Size(face, 0, size26_6, FT_UInt(kDotsPerInch), FT_UInt(kDotsPerInch)) == 0) {
        result = std::make_shared<FontFace>();
        // The FontFace takes over the FreeType face. It has no destructor to free it, and faces_
        // keeps it for the life of the process.
        result->face = face;
        result->family = match.family.empty() && face->family_name ? face->family_name : match.family;
        result->file = match.file;
        result->embolden = match.embolden;
        result->oblique = match.oblique;
        const FT_Size_Metrics& metrics = face->size->metrics;
        // Both are rounded up so that the line height, their sum, does not cut a partly covered
        // row. FreeType gives the descender as a negative number below the baseline, hence the
        // sign.
        result->ascent = CeilPixels(metrics.ascender);
        result->descent = CeilPixels(-metrics.descender);
        if (FT_IS_SCALABLE(face)) {
          const FT_Fixed scale = metrics.y_scale;
          // The position is in font units and negative below the baseline; y_scale turns it into
          // 26.6 pixels. With 2048 units to the em at 16 pixels, -100 becomes 50 64ths, which
          // rounds to 1 pixel below. At least 1 keeps the line off the baseline.
          result->underlineOffset = std::max(1, RoundedPixels(-FT_MulFix(face->underline_position, scale)));
          result->underlineThickness =
              std::max(1, RoundedPixels(FT_MulFix(face->underline_thickness, scale)));
          auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
          // FreeType marks a missing OS/2 table with version 0xFFFF. Without a usable table the
          // strike line goes at a third of the ascent, so an ascent of 12 pixels puts it 4 above
          // the baseline.
          if (os2 && os2->version != 0xFFFFu && os2->yStrikeoutSize > 0) {
            result->strikeOffset = RoundedPixels(FT_MulFix(os2->yStrikeoutPosition, scale));
            result->strikeThickness = std::max(1, RoundedPixels(FT_MulFix(os2->yStrikeoutSize, scale)));
          } else {
            result->strikeOffset = std::max(1, RoundedPixels(metrics.ascender) / 3);
          }
        } else {
          result->strikeOffset = std::max(1, result->ascent / 3);
        }
      } else {
        // No FontFace owns this face, so it is freed here; the null result is still stored below
        // and the file is not tried again at this size.
        FT_Done_Face(face);
      }
    }
    faces_.emplace(key, result);
    return result;
  }

  // Guards the members below and also, through Mutex(), the glyph maps and FreeType faces of all
  // the fonts handed out.
  std::mutex mutex_;
  bool triedConfig_ = false;
  FcConfig* config_ = nullptr;
  bool triedLibrary_ = false;
  FT_Library library_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, Match> matches_;
  std::map<std::tuple<std::string, int, bool, bool, long>, std::shared_ptr<FontFace>> faces_;
  std::map<std::tuple<std::string, bool, bool, long>, std::shared_ptr<FontFace>> byDesc_;
};

// UTF-8 to code points; a byte that starts no valid sequence stands for itself (Latin-1).
std::vector<uint32_t> DecodeUtf8(const std::string& s, size_t begin, size_t end) {
  std::vector<uint32_t> out;
  // A code point takes at least one byte, so the byte count is enough room.
  out.reserve(end - begin);
  size_t i = begin;
  while (i < end) {
    const uint8_t c = uint8_t(s[i]);
    int extra = 0;
    // The first byte tells how many continuation bytes follow. C0, C1 and F5 upwards start no
    // valid sequence and keep extra at 0, as do ASCII and stray continuation bytes, which then
    // stand for themselves.
    if (c >= 0xC2 && c <= 0xDF)
      extra = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      extra = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      extra = 3;
    uint32_t cp = c;
    // A sequence cut off by end is not valid, and no byte at or past end is read.
    bool valid = extra > 0 && i + extra < end;
    if (valid) {
      // The mask keeps the first byte's payload: 5, 4 or 3 bits for 1, 2 or 3 more bytes. E2 82 AC
      // gives 0x2, then 0x82, then 0x20AC, the euro sign.
      cp = c & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        const uint8_t cc = uint8_t(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not characters.
      static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
      // kMin holds the least value that needs this many extra bytes: E0 80 80 decodes to 0, below
      // 0x800, and is refused as overlong.
      if (valid && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    }
    if (valid) {
      out.push_back(cp);
      i += size_t(extra) + 1;
    } else {
      out.push_back(c);
      // Only the one byte is passed, so the bytes after it get their own try: E2 followed by 41
      // gives U+00E2 and then the letter A.
      i += 1;
    }
  }
  return out;
}

// A weighted mean with a from 0 to 255; adding 127 rounds to the nearest. From 100 to 200 at a =
// 51 it gives (20400 + 10200 + 127) / 255 = 120.
uint8_t Mix(uint32_t from, uint32_t to, uint32_t a) {
  return uint8_t((from * (255 - a) + to * a + 127) / 255);
}

COLORREF Blend(COLORREF background, COLORREF foreground, uint8_t coverage) {
  if (coverage == 255) return foreground;
  return RGB(Mix(GetRValue(background), GetRValue(foreground), coverage),
             Mix(GetGValue(background), GetGValue(foreground), coverage),
             Mix(GetBValue(background), GetBValue(foreground), coverage));
}

struct Line {
  // The glyph pointers lead into the face's map, so a Line must not outlive the FontFace it was
  // laid out with.
  std::vector<std::pair<int64_t, const Glyph*>> glyphs;  // pen position from the line start
  int64_t width = 0;
};

// Lays out the text in lines of glyphs; call with the font cache locked.
std::vector<Line> Layout(FontFace& face, const std::string& text, bool singleLine) {
  std::vector<Line> lines;
  size_t start = 0;
  auto add = [&](size_t begin, size_t end) {
    Line line;
    for (uint32_t cp : DecodeUtf8(text, begin, end)) {
      // In single-line mode line breaks are dropped without taking any width.
      if (singleLine && (cp == '\r' || cp == '\n')) continue;
      const Glyph& g = face.GlyphFor(cp);
      line.glyphs.emplace_back(line.width, &g);
      line.width += g.advance;
    }
    lines.push_back(std::move(line));
  };
  if (singleLine) {
    add(0, text.size());
    return lines;
  }
  // Splitting by bytes is sound because CR and LF never occur inside a multi-byte UTF-8 sequence.
  // CR, LF and CR LF each end one line.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      add(start, i);
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Text that ends in a break adds no empty line after it: "a\n" is one line, while "a\n\nb" is
  // three.
  if (start < text.size()) add(start, text.size());
  return lines;
}

}  // namespace

const Glyph& detail::FontFace::GlyphFor(uint32_t codepoint) {
  // Index 0 is the font's missing-glyph shape, so code points the font lacks share one cached
  // glyph.
  const FT_UInt index = FT_Get_Char_Index(face, codepoint);
  auto it = glyphs.find(index);
  if (it != glyphs.end()) return it->second;
  // The entry goes into the map before anything can fail. A glyph that does not load stays there
  // empty and is not tried again.
  Glyph& g = glyphs[index];
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  // Slant and weight are made on the outline, so this must come before rendering; glyphs stored as
  // bitmaps stay as they are.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (oblique) FT_GlyphSlot_Oblique(slot);
    if (embolden) FT_GlyphSlot_Embolden(slot);
  }
  // Read after the emboldening, which widens the advance, and before rendering, so that a glyph
  // that fails to render still takes its space in the line.
  g.advance = RoundedPixels(slot->advance.x);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  // Other pixel modes, such as colour bitmaps, are not drawn; the glyph keeps only its advance.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return g;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int(bm.width);
  g.height = int(bm.rows);
  g.coverage.resize(size_t(g.width) * size_t(g.height));
  // Grey values are stretched to 0..255: with 16 levels, 5 becomes 5 * 255 / 15 = 85. At least 2
  // levels keeps the divisor from being zero.
  const int levels = bm.pixel_mode == FT_PIXEL_MODE_GRAY ? std::max(2, int(bm.num_grays)) : 2;
  for (int y = 0; y < g.height; ++y) {
    // Rows are pitch bytes apart, which may be more than the width needs.
    const unsigned char* row = bm.buffer + int64_t(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      int v;
      // One bit a pixel, the leftmost in the highest bit: x = 10 is bit 5 of byte 1.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      else
        v = levels == 256 ? row[x] : row[x] * 255 / (levels - 1);
      g.coverage[size_t(y) * g.width + x] = uint8_t(v);
    }
  }
  return g;
}

// ---------------------------------------------------------------------------------------------
// CFont

BOOL CFont::CreateFontIndirect(const CFontDesc& desc) {
  // A stock font cannot be given another description.
  if (stock_) return FALSE;
  desc_ = desc;
  // The face is null when no font was found. The font still counts as created, and the getters
  // below then answer with an empty string or 0.
  face_ = FontCache::Get().Resolve(desc);
  created_ = true;
  return TRUE;
}

std::string CFont::GetFamilyName() const { return face_ ? face_->family : std::string(); }
std::string CFont::GetFilePath() const { return face_ ? face_->file : std::string(); }
int CFont::GetAscent() const { return face_ ? face_->ascent : 0; }
int CFont::GetHeight() const { return face_ ? face_->ascent + face_->descent : 0; }

// ---------------------------------------------------------------------------------------------
// CDC: text

CSize CDC::GetTextExtent(const std::string& text) {
  const CFont* font = GetCurrentFont();
  std::shared_ptr<FontFace> face = font->IsCreated() ? font->face_ : nullptr;
  if (!face) return CSize{0, 0};
  // GlyphFor may render glyphs not seen before, so the whole measurement runs under the lock.
  std::lock_guard<std::mutex> lock(FontCache::Get().Mutex());
  int64_t width = 0;
  for (uint32_t cp : DecodeUtf8(text, 0, text.size())) width += face->GlyphFor(cp).advance;
  return CSize{int32_t(std::min<int64_t>(width, INT32_MAX)), face->ascent + face->descent};
}

// Returns the height of all the lines in pixels, also when clipping hides some of them or there is
// no surface to draw on.
int CDC::DrawText(const std::string& text, CRect* rect, UINT format) {
  if (!rect) return 0;
  const CFont* font = GetCurrentFont();
  // The copy shares ownership of the face, so the glyphs that the lines point to stay valid to the
  // end of the call.
  std::shared_ptr<FontFace> face = font->IsCreated() ? font->face_ : nullptr;
  const bool singleLine = (format & DT_SINGLELINE) != 0;
  std::vector<Line> lines;
  if (face && !text.empty()) {
    // The lock covers only the layout. Drawing reads finished glyphs, which no longer change, and
    // needs no lock.
    std::lock_guard<std::mutex> lock(FontCache::Get().Mutex());
    lines = Layout(*face, text, singleLine);
  }
  const int lineHeight = face ? face->ascent + face->descent : 0;
  const int64_t textHeight = int64_t(lineHeight) * int64_t(lines.size());

  // Only measures: the rectangle keeps its left and top, and its right and bottom move to fit the
  // widest line and all the lines.
  if (format & DT_CALCRECT) {
    int64_t widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    rect->right = int32_t(std::clamp<int64_t>(rect->left + widest, INT32_MIN, INT32_MAX));
    rect->bottom = int32_t(std::clamp<int64_t>(rect->top + textHeight, INT32_MIN, INT32_MAX));
    return int(std::min<int64_t>(textHeight, INT32_MAX));
  }
  if (lines.empty() || !surface_ || surface_->IsEmpty()) return int(std::min<int64_t>(textHeight, INT32_MAX));

  // The clip area is half-open and starts as the whole bitmap, so DT_NOCLIP lifts the rectangle's
  // limits but never the bitmap's.
  int64_t clipL = 0, clipT = 0, clipR = surface_->Width(), clipB = surface_->Height();
  if (!(format & DT_NOCLIP)) {
    clipL = std::max<int64_t>(clipL, rect->left);
    clipT = std::max<int64_t>(clipT, rect->top);
    clipR = std::min<int64_t>(clipR, rect->right);
    clipB = std::min<int64_t>(clipB, rect->bottom);
  }
  COLORREF* bits = surface_->Bits();
  const int64_t stride = surface_->Width();
  // Trims to the clip area, so callers may pass spans that lie partly or wholly outside it.
  auto fill = [&](int64_t l, int64_t t, int64_t r, int64_t b, COLORREF color) {
    l = std::max(l, clipL);
    t = std::max(t, clipT);
    r = std::min(r, clipR);
    b = std::min(b, clipB);
    for (int64_t y = t; y < b; ++y)
      if (l < r) std::fill(bits + y * stride + l, bits + y * stride + r, color);
  };

  int64_t top = rect->top;
  // Vertical placement applies to single-line text only, and centring wins over the bottom. A
  // 13-pixel line in a rectangle 20 high starts (20 - 13) / 2 = 3 pixels down; a line taller than
  // the rectangle starts above it.
  if (singleLine && (format & DT_VCENTER))
    top = rect->top + (int64_t(rect->Height()) - lineHeight) / 2;
  else if (singleLine && (format & DT_BOTTOM))
    top = int64_t(rect->bottom) - lineHeight;

  const CFontDesc& desc = font->GetDesc();
  for (const Line& line : lines) {
    // Lines run downwards, so once one starts below the clip area the rest do too.
    if (top >= clipB) break;
    int64_t left = rect->left;
    if (format & DT_CENTER)
      left = rect->left + (int64_t(rect->Width()) - line.width) / 2;
    else if (format & DT_RIGHT)
      left = int64_t(rect->right) - line.width;
    const int64_t baseline = top + face->ascent;

    // The background is painted first, over the line's width and height, because the glyphs are
    // then blended with the pixels they find there.
    fill(left, top, left + line.width, top + lineHeight, bkColor_);
    for (const auto& [pen, glyph] : line.glyphs) {
      // Bearings may put a glyph's pixels left of the pen or beyond its advance, so the glyph's
      // box is clipped on its own and not with the line's.
      const int64_t gx = left + pen + glyph->left;
      const int64_t gy = baseline - glyph->top;
      // Clipped coordinates keep the coverage index inside the glyph: with gx = -3 and clipL = 0,
      // drawing starts at x = 0 and reads column 3.
      const int64_t x0 = std::max(gx, clipL), x1 = std::min(gx + glyph->width, clipR);
      const int64_t y0 = std::max(gy, clipT), y1 = std::min(gy + glyph->height, clipB);
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* cov = glyph->coverage.data() + (y - gy) * glyph->width;
        COLORREF* row = bits + y * stride;
        for (int64_t x = x0; x < x1; ++x) {
          const uint8_t a = cov[x - gx];
          if (a) row[x] = Blend(row[x], textColor_, a);
        }
      }
    }
    // Both rules are drawn after the glyphs and cover them in the text colour, across the full
    // width of the line.
    if (desc.underline) {
      const int64_t y = baseline + face->underlineOffset;
      fill(left, y, left + line.width, y + face->underlineThickness, textColor_);
    }
    if (desc.strikethrough) {
      const int64_t y = baseline - face->strikeOffset;
      fill(left, y, left + line.width, y + face->strikeThickness, textColor_);
    }
    top += lineHeight;
  }
  return int(std::min<int64_t>(textHeight, INT32_MAX));
}

}  // namespace trelvox

// fontconfig loses a few hundred bytes while parsing its configuration, once per process.
// Under the leak checker that is not ours to report; weak, so that a program with suppressions
// of its own keeps them.
#if defined(__SANITIZE_ADDRESS__)
#define TRELVOX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an #if of its own: a preprocessor that lacks __has_feature could not parse the call,
// even behind a defined() in the same condition.
#define TRELVOX_LEAK_CHECKED 1
#endif
#endif
#ifdef TRELVOX_LEAK_CHECKED
// The leak checker looks this function up by its C name, so it stands outside the namespace with C
// linkage. The text holds one rule to a line and matches leaks whose stack passes through the
// fontconfig library.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
