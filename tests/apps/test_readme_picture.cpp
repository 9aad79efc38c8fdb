// The README's picture is what scripts/demo writes: the demonstration file rendered whole with
// the demo's options. When the drawing changes, make it anew:
//   scripts/demo && cp build/demo/demo.png docs/render.png
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "command.h"
#include "hosts/headless/png.h"

namespace trelvox {

TEST(ReadmePicture, IsWhatTheDemoCommandWrites) {
  const char* source = std::getenv("TRELVOX_SOURCE_DIR");
  if (!source) source = TRELVOX_SOURCE_TREE;
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "run through CTest";
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string wave = dir.File("demo.wav"), png = dir.File("demo.png");
  // The words of scripts/demo.
  ASSERT_EQ(RunTrelvox("gen " + wave + " --seconds 20", dir).status, 0);
  CCommandRun r = RunTrelvox("render " + wave + " -o " + png + " --size 1000x300 --drag 200:520", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const CBitmap made = ReadPng(png), shown = ReadPng(std::string(source) + "/docs/render.png");
  ASSERT_EQ(shown.Width(), made.Width());
  ASSERT_EQ(shown.Height(), made.Height());
  EXPECT_TRUE(
      std::equal(made.Bits(), made.Bits() + size_t(made.Width()) * size_t(made.Height()), shown.Bits()))
      << "docs/render.png is not what scripts/demo writes: scripts/demo && cp build/demo/demo.png "
         "docs/render.png";
}

}  // namespace trelvox
