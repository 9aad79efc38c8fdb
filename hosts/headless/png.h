// PNG files of bitmaps: for snapshots and comparing drawings with stored pictures.
#pragma once

#include <string>

#include "platform/gdi.h"

namespace trelvox {

// Writes the bitmap as 8-bit RGB. Throws std::runtime_error naming the path and the reason when
// the file cannot be written or the bitmap is empty.
void WritePng(const std::string& path, const CBitmap& bitmap);

// Reads any PNG as RGB pixels (transparency composited onto black). Throws std::runtime_error
// naming the path and the reason when the file cannot be read or is not a PNG.
CBitmap ReadPng(const std::string& path);

}  // namespace trelvox
