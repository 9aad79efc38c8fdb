// The kinds of resource a module carries beside its code: 16-colour bitmaps, dialog templates
// and version information (the module's own table of them is the module's).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace trelvox {

// A 16-colour bitmap: a palette and one palette index per pixel, rows top to bottom.
struct CPaletteBitmap {
  int width = 0;
  int height = 0;
  std::array<COLORREF, 16> palette{};
  std::vector<uint8_t> indices;  // width * height, each below 16
};
// A dialog template, in dialog units.
struct CDialogItem {
  enum Kind { Static } kind;
  int x, y, cx, cy;
  std::string text;
};
struct CDialogTemplate {
  UINT id;
  bool child;  // a child dialog (a property page)
  int cx, cy;
  std::string fontFace;
  int fontPoints;
  std::vector<CDialogItem> items;
};
// Dialog units to pixels for the template's font (its average character cell: 4 horizontal
// units a character width, 8 vertical units a character height).
CSize DialogUnitsToPixels(const CDialogTemplate& dialog, int cx, int cy);

struct CVersionResource {
  std::array<uint16_t, 4> fileVersion;
  std::array<uint16_t, 4> productVersion;
  std::string fileDescription;
  std::string productName;
  std::string internalName;
  std::string originalFilename;
  bool selfRegister;     // the module registers itself (DllRegisterServer)
  std::string comments;  // the architecture the module file is built for, e.g. "64-bit (x64)"
};

}  // namespace trelvox
