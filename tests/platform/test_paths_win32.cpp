// Paths on Windows: "\\" and "/" both separate; a drive or a server share is a root.
#include <gtest/gtest.h>

#include "platform/system.h"

namespace trelvox {

TEST(Paths, WindowsNamesTheirParts) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    bool absolute;
  } cases[] = {
      {"C:\\a\\b\\c.wav", "c.wav", "C:\\a\\b", true},
      {"C:\\c.wav", "c.wav", "C:\\", true},
      {"C:/a/c.wav", "c.wav", "C:/a", true},
      {"c.wav", "c.wav", ".", false},
      {"a\\c.wav", "c.wav", "a", false},
      {"\\\\server\\share\\c.wav", "c.wav", "\\\\server\\share\\", true},
      {"\\c.wav", "c.wav", "\\", false},  // the current drive's root: not a full path
      {"C:c.wav", "c.wav", "C:", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
  }
  EXPECT_EQ(JoinPath("C:\\Temp", "x.wpk"), "C:\\Temp\\x.wpk");
  EXPECT_EQ(JoinPath("C:\\Temp\\", "x.wpk"), "C:\\Temp\\x.wpk");
  EXPECT_EQ(JoinPath("C:/Temp/", "x.wpk"), "C:/Temp/x.wpk");
}

}  // namespace trelvox
