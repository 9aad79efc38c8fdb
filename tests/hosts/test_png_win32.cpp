// PNG files of bitmaps where the build has no PNG library: written uncompressed, read never.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/headless/png.h"
#include "support/support.h"

namespace trelvox {
namespace {

// The bytes another encoder writes for the same pixels with stored deflate blocks (zlib at
// level 0): signature, IHDR, one IDAT of unfiltered 8-bit RGB rows, IEND, with their CRCs and
// the zlib stream's Adler-32.
TEST(PngStored, TwoByTwoPixelsAreTheKnownFile) {
  CBitmap b(2, 2, 0);
  b.SetPixel(0, 0, 0x000000FF);  // red
  b.SetPixel(1, 0, 0x0000FF00);  // green
  b.SetPixel(0, 1, 0x00FF0000);  // blue
  b.SetPixel(1, 1, 0x00123456);
  CScopedTmpdir tmp;
  const std::string path = tmp.Dir().File("four.png");
  WritePng(path, b);
  const std::vector<uint8_t> want = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00,
      0x00, 0x00, 0x19, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x0e, 0x00, 0xf1, 0xff, 0x00, 0xff, 0x00,
      0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x56, 0x34, 0x12, 0x1b, 0x70, 0x03, 0x9a, 0xb3, 0x85,
      0x63, 0x6a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const std::string got = ReadFileBytes(path);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want);
}

TEST(PngStored, ErrorsNameTheFile) {
  CScopedTmpdir tmp;
  const std::string missing = tmp.Dir().File("no-such-folder/x.png");
  EXPECT_NE(ErrorOf([&] { WritePng(missing, CBitmap(2, 2)); }).find(missing), std::string::npos);
  const std::string empty = tmp.Dir().File("empty.png");
  EXPECT_NE(ErrorOf([&] { WritePng(empty, CBitmap()); }).find(empty), std::string::npos);
  const std::string written = tmp.Dir().File("written.png");
  WritePng(written, CBitmap(3, 3));
  EXPECT_NE(ErrorOf([&] { ReadPng(written); }).find(written), std::string::npos);
}

}  // namespace
}  // namespace trelvox
