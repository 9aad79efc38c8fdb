// The module's resources: strings, the toolbox bitmap, the property page's dialog and the
// version information. (The type library, resource 1 of its kind, is in module/typelib.h.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "platform/gdi.h"
#include "platform/types.h"

namespace trelvox {

// Resource identifiers.
constexpr UINT IDS_TRELVOX = 1;                // "Trelvox Control": the control's type name
constexpr UINT IDS_TRELVOX_PPG = 2;            // "Trelvox Property Page": the page's name
constexpr UINT IDS_TRELVOX_PPG_CAPTION = 200;  // "General": the page's caption
constexpr UINT IDB_TRELVOX = 1;                // the toolbox bitmap
constexpr UINT IDD_PROPPAGE_TRELVOX = 200;     // the property page's dialog
constexpr UINT IDR_TYPELIB = 1;                // the type library

// The string with that id; empty when there is none (*found tells which).
std::string LoadResourceString(UINT id, bool* found = nullptr);

// The toolbox bitmap (IDB_TRELVOX): 16 x 15 pixels, 16 colours. Null for another id.
const CPaletteBitmap* FindBitmapResource(UINT id);
// The bitmap as pixels; an empty bitmap for an unknown id.
CBitmap LoadBitmapResource(UINT id);

const CDialogTemplate* FindDialogResource(UINT id);
const CVersionResource& VersionResource();

}  // namespace trelvox
