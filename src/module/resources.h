// The module's resources: strings, the toolbox bitmap, the property page's dialog and the
// version information. (The type library, resource 1 of its kind, is in module/typelib.h.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace trelvox {

// Resource identifiers.
constexpr UINT IDS_TRELVOX = 1;              // "Trelvox Control": the control's type name
constexpr UINT IDS_TRELVOX_PPG = 2;          // "Trelvox Property Page": the page's name
constexpr UINT IDS_TRELVOX_PPG_CAPTION = 200;  // "General": the page's caption
constexpr UINT IDB_TRELVOX = 1;              // the toolbox bitmap
constexpr UINT IDD_PROPPAGE_TRELVOX = 200;   // the property page's dialog
constexpr UINT IDR_TYPELIB = 1;              // the type library

// The string with that id; empty when there is none (*found tells which).
std::string LoadResourceString(UINT id, bool* found = nullptr);

// A 16-colour bitmap: a palette and one palette index per pixel, rows top to bottom.
struct CPaletteBitmap {
  int width = 0;
  int height = 0;
  std::array<COLORREF, 16> palette{};
  std::vector<uint8_t> indices;  // width * height, each below 16
};
// The toolbox bitmap (IDB_TRELVOX): 16 x 15 pixels, 16 colours. Null for another id.
const CPaletteBitmap* FindBitmapResource(UINT id);
// The bitmap as pixels; an empty bitmap for an unknown id.
CBitmap LoadBitmapResource(UINT id);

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
const CDialogTemplate* FindDialogResource(UINT id);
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
  bool selfRegister;  // the module registers itself (DllRegisterServer)
};
const CVersionResource& VersionResource();

}  // namespace trelvox
