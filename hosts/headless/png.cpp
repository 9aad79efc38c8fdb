/*
 * Converts bitmaps to and from PNG through libpng's simplified png_image calls, with packed 8-bit
 * RGB rows in between. WritePng encodes the whole picture in memory with EncodePng and only then
 * passes the bytes to WriteOutputFile, so an encoding that fails does not touch the output path.
 * ReadPng goes the other way, straight from the file into a new CBitmap.
 */
#include "hosts/headless/png.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace trelvox {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, const char* reason) {
  throw std::runtime_error(std::string(what) + " '" + path + "': " + reason);
}

}  // namespace

std::vector<uint8_t> EncodePng(const CBitmap& bitmap) {
  if (bitmap.IsEmpty()) throw std::runtime_error("cannot make a PNG: the bitmap is empty");
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<png_byte> rgb(size_t(w) * size_t(h) * 3);
  const COLORREF* bits = bitmap.Bits();
  for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
    // A COLORREF keeps red in its low byte; taking it apart by channel gives the R, G, B byte
    // order that PNG_FORMAT_RGB means.
    rgb[i * 3 + 0] = GetRValue(bits[i]);
    rgb[i * 3 + 1] = GetGValue(bits[i]);
    rgb[i * 3 + 2] = GetBValue(bits[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = PNG_FORMAT_RGB;
  // In memory: libpng never touches a file (its own file writer removes the path it was given
  // when it fails, whatever that path names).
  png_alloc_size_t size = 0;
  std::vector<uint8_t> png;
  // With a null buffer this call only works out the size; the second call fills the buffer. A row
  // stride of 0 means rows packed without padding.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    png.resize(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
      // The second call sets size to the bytes really written.
      png.resize(size);
      return png;
    }
  }
  const std::string reason = image.message[0] ? image.message : "unknown error";
  png_image_free(&image);
  throw std::runtime_error("cannot make a PNG: " + reason);
}

void WritePng(const std::string& path, const CBitmap& bitmap, const COutputOptions& options) {
  std::vector<uint8_t> png;
  try {
    png = EncodePng(bitmap);
  } catch (const std::runtime_error& e) {
    Fail("cannot write PNG", path, e.what());
  }
  WriteOutputFile(path, png.data(), png.size(), options);
}

CBitmap ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    const std::string reason = image.message[0] ? image.message : "unknown error";
    png_image_free(&image);
    Fail("cannot read PNG", path, reason.c_str());
  }
  // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE depends on
  // it. A 4 x 2 picture takes 24 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  const png_color black{0, 0, 0};
  if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
    const std::string reason = image.message[0] ? image.message : "unknown error";
    png_image_free(&image);
    Fail("cannot read PNG", path, reason.c_str());
  }
  CBitmap bitmap(int(image.width), int(image.height));
  COLORREF* bits = bitmap.Bits();
  for (size_t i = 0, n = size_t(image.width) * image.height; i < n; ++i)
    bits[i] = RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  return bitmap;
}

}  // namespace trelvox
