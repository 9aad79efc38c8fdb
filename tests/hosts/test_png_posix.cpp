// PNG files of bitmaps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "hosts/headless/png.h"
#include "support/support.h"

namespace trelvox {
namespace {

// Writes bitmaps to PNG files in the test temp directory and reads them back, expecting equal
// pixels, then drives writing and reading into failures whose messages must contain the path.
// TempPath places the files, and the tests remove the ones they leave there.
std::string TempPath(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / name).string();
}

TEST(Png, RoundTripsEveryChannelExactly) {
  for (auto [w, h] : {std::pair(1, 1), std::pair(37, 5), std::pair(3, 64)}) {
    CBitmap b(w, h);
    std::mt19937 rng(unsigned(w * 100 + h));
    // The seed comes from the size, 3705 for 37x5, so a failing picture comes out the same on the
    // next run. The mask keeps the top byte zero.
    for (int i = 0; i < w * h; ++i) b.Bits()[i] = rng() & 0x00FFFFFFu;
    b.SetPixel(0, 0, RGB(1, 2, 3));  // channels in their places
    const std::string path =
        TempPath("trelvox-roundtrip-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    WritePng(path, b);
    const CBitmap back = ReadPng(path);
    EXPECT_EQ(back, b) << w << "x" << h;
    EXPECT_EQ(back.GetPixel(0, 0), RGB(1, 2, 3));
    std::filesystem::remove(path);
  }
}

TEST(Png, FailuresNameThePathAndThrow) {
  const std::string missingDir = TempPath("trelvox-no-such-dir/out.png");
  EXPECT_NE(ErrorOf([&] { WritePng(missingDir, CBitmap(2, 2)); }).find(missingDir), std::string::npos);
  const std::string empty = TempPath("trelvox-empty.png");
  EXPECT_NE(ErrorOf([&] { WritePng(empty, CBitmap()); }).find(empty), std::string::npos);
  // A refused bitmap must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(empty));

  const std::string missing = TempPath("trelvox-missing.png");
  EXPECT_NE(ErrorOf([&] { ReadPng(missing); }).find(missing), std::string::npos);
  const std::string notPng = TempPath("trelvox-not-a.png");
  std::ofstream(notPng) << "plain text, not a picture";
  EXPECT_NE(ErrorOf([&] { ReadPng(notPng); }).find(notPng), std::string::npos);
  std::filesystem::remove(notPng);
}

}  // namespace
}  // namespace trelvox
