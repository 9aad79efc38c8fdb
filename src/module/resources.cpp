#include "module/resources.h"

namespace trelvox {

std::string LoadResourceString(UINT id, bool* found) {
  const char* text = nullptr;
  switch (id) {
    case IDS_TRELVOX: text = "Trelvox Control"; break;
    case IDS_TRELVOX_PPG: text = "Trelvox Property Page"; break;
    case IDS_TRELVOX_PPG_CAPTION: text = "General"; break;
  }
  if (found) *found = text != nullptr;
  return text ? text : "";
}

namespace {

// The toolbox picture: a grey frame around a small screen with a time scale on top, a red
// stereo envelope and a selected stretch (green on white). One hex digit per pixel, an index
// into the palette below.
constexpr const char* kToolboxRows[15] = {
    "7777777777777777", "7888888888888887", "7f88f88f88f88f87", "70000900faff0007", "70090900faaf0007",
    "70099900aaaf9007", "70999990aaaa9007", "79999999aaaa9997", "79999999aaaa9997", "79999999aaaa9997",
    "70999990aaaa9007", "70099900aaaf9007", "70090900faaf0007", "70000900faff0007", "7777777777777777",
};

// The sixteen colours of a 4-bit bitmap, in the usual order.
constexpr std::array<COLORREF, 16> kPalette = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

CPaletteBitmap MakeToolbox() {
  CPaletteBitmap b;
  b.width = 16;
  b.height = 15;
  b.palette = kPalette;
  for (const char* row : kToolboxRows)
    for (int x = 0; x < b.width; ++x) {
      char c = row[x];
      b.indices.push_back(uint8_t(c <= '9' ? c - '0' : c - 'a' + 10));
    }
  return b;
}

}  // namespace

const CPaletteBitmap* FindBitmapResource(UINT id) {
  static const CPaletteBitmap toolbox = MakeToolbox();
  return id == IDB_TRELVOX ? &toolbox : nullptr;
}

CBitmap LoadBitmapResource(UINT id) {
  const CPaletteBitmap* b = FindBitmapResource(id);
  if (!b) return CBitmap();
  CBitmap bmp(b->width, b->height);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) bmp.SetPixel(x, y, b->palette[b->indices[size_t(y * b->width + x)]]);
  return bmp;
}

const CDialogTemplate* FindDialogResource(UINT id) {
  static const CDialogTemplate page{
      IDD_PROPPAGE_TRELVOX,
      true,
      250,
      62,
      "MS Sans Serif",
      8,
      {{CDialogItem::Static, 7, 25, 229, 16,
        "Controls for editing the Trelvox Control's properties go on this page."}}};
  return id == IDD_PROPPAGE_TRELVOX ? &page : nullptr;
}

const CVersionResource& VersionResource() {
  static const CVersionResource version{{1, 0, 0, 1},
                                        {1, 0, 0, 1},
                                        "Trelvox ActiveX Control Module",
                                        "Trelvox ActiveX Control Module",
                                        "Trelvox",
                                        "Trelvox.OCX",
                                        true};
  return version;
}

}  // namespace trelvox
