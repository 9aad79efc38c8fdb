// Paths on POSIX: "/" separates.
#include <gtest/gtest.h>

#include "platform/system.h"

namespace trelvox {

// The last slash divides directory from name: "/a/b/" has an empty name, "/c.wav" keeps "/" as its
// directory, and without a slash the directory is ".". A backslash is an ordinary character.
TEST(Paths, PosixNamesTheirParts) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    bool absolute;
  } cases[] = {
      {"/a/b/c.wav", "c.wav", "/a/b", true}, {"/c.wav", "c.wav", "/", true}, {"c.wav", "c.wav", ".", false},
      {"a/c.wav", "c.wav", "a", false},      {"/a/b/", "", "/a/b", true},    {"a\\b", "a\\b", ".", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
  }
  EXPECT_EQ(JoinPath("/tmp", "x.wpk"), "/tmp/x.wpk");
  // A separator already there is not doubled.
  EXPECT_EQ(JoinPath("/tmp/", "x.wpk"), "/tmp/x.wpk");
}

}  // namespace trelvox
