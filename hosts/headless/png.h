// PNG files of bitmaps: for snapshots and comparing drawings with stored pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/output_file.h"
#include "platform/gdi.h"

namespace trelvox {

// The bitmap as a PNG file's bytes, 8-bit RGB. Throws std::runtime_error when the bitmap is
// empty.
std::vector<uint8_t> EncodePng(const CBitmap& bitmap);

// Writes the bitmap as 8-bit RGB through a COutputFile (what was at the path stays until the
// whole picture is written). Throws std::runtime_error naming the path and the reason when the
// file cannot be written or the bitmap is empty.
void WritePng(const std::string& path, const CBitmap& bitmap, const COutputOptions& options = {});

// Reads any PNG as RGB pixels (transparency composited onto black). Throws std::runtime_error
// naming the path and the reason when the file cannot be read or is not a PNG.
CBitmap ReadPng(const std::string& path);

}  // namespace trelvox
