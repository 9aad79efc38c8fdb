// Pictures where the build has no PNG library (the Windows build): written as 8-bit RGB in
// stored (uncompressed) deflate blocks, which every PNG reader takes; reading one is an error
// that says so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "hosts/headless/png.h"

namespace trelvox {

namespace {

// The CRC-32 that PNG chunks carry, a byte at a time through a table built on the first call.
// Passing an earlier result as crc continues it, because the inversion on entry undoes the one on
// return.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Appends v with its high byte first, as PNG stores numbers: 0x01020304 becomes 01 02 03 04.
void Be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
}

// The CRC covers the type and the body but not the length, so start is taken after the length is
// written. type must hold at least four characters.
void AddChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  Be32(out, uint32_t(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Be32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodePng(const CBitmap& bitmap) {
  if (bitmap.IsEmpty()) throw std::runtime_error("cannot make a PNG: the bitmap is empty");
  const uint32_t w = uint32_t(bitmap.Width()), h = uint32_t(bitmap.Height());
  // The rows, each after its filter byte (none).
  std::vector<uint8_t> raw;
  // The exact size, so the loops below do not reallocate: a 2 x 2 bitmap takes 2 * (6 + 1) = 14
  // bytes.
  raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
  const COLORREF* bits = bitmap.Bits();
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      const COLORREF c = bits[size_t(y) * w + x];
      raw.push_back(GetRValue(c));
      raw.push_back(GetGValue(c));
      raw.push_back(GetBValue(c));
    }
  }
  // A zlib stream of stored blocks.
  std::vector<uint8_t> z{0x78, 0x01};
  // The Adler-32 checksum of the uncompressed bytes. Reducing both sums at each byte keeps them
  // far from overflow.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  size_t at = 0;
  do {
    // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    // Bit 0 marks the last block; the zero bits above it mean "stored".
    z.push_back(at + n == raw.size() ? 1 : 0);
    // The length goes low byte first, then its complement: 14 is written as 0E 00 F1 FF.
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
    at += n;
  } while (at < raw.size());
  Be32(z, (b << 16) | a);

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Be32(header, w);
  Be32(header, h);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
  AddChunk(png, "IHDR", header);
  AddChunk(png, "IDAT", z);
  AddChunk(png, "IEND", {});
  return png;
}

void WritePng(const std::string& path, const CBitmap& bitmap, const COutputOptions& options) {
  // Tested here as well as in EncodePng so that the message names the path.
  if (bitmap.IsEmpty()) throw std::runtime_error("cannot write PNG '" + path + "': the bitmap is empty");
  const std::vector<uint8_t> png = EncodePng(bitmap);
  WriteOutputFile(path, png.data(), png.size(), options);
}

CBitmap ReadPng(const std::string& path) {
  throw std::runtime_error("cannot read PNG '" + path + "': this build has no PNG library");
}

}  // namespace trelvox
