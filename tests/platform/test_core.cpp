// Files, GUIDs, the debugger channel and property storage.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "framework/propexchange.h"
#include "platform/file.h"
#include "platform/parse.h"
#include "platform/system.h"
#include "support/support.h"

namespace trelvox {

TEST(File, FailuresNameThePathAndTheReason) {
  CTempDir dir;
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      // The system's own words: POSIX's, then Windows'.
      {dir.File("missing.wav"), "No such file or directory|File not found"},
      {dir.Path(), "Is a directory|it is a directory"},
  };
  for (const auto& c : cases) {
    try {
      CFile f(c.path, CFile::modeRead);
      FAIL() << c.path;
    } catch (const CFileException& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      const std::string reasons = c.reason, what = e.what();
      const size_t bar = reasons.find('|');
      EXPECT_TRUE(what.find(reasons.substr(0, bar)) != std::string::npos ||
                  what.find(reasons.substr(bar + 1)) != std::string::npos)
          << what;
    }
  }
}

TEST(File, ExclusiveCreationRefusesAnExistingFileOrLinkAndIsOwnerOnly) {
  CTempDir dir;
  std::string path = dir.File("a.wpk");
  {
    CFile f(path, CFile::modeCreateExclusive | CFile::modeWrite);
    f.Write("abcd", 4);
  }
  EXPECT_TRUE(IsOwnerOnly(path));
  EXPECT_THROW(CFile(path, CFile::modeCreateExclusive | CFile::modeWrite), CFileException);
  std::string link = dir.File("link.wpk");
  if (MakeLink(dir.File("target"), link)) {  // (Wine makes no links)
    EXPECT_THROW(CFile(link, CFile::modeCreateExclusive | CFile::modeWrite), CFileException);
  }
  EXPECT_FALSE(CFileFind().FindFile(dir.File("target")));  // nothing was created through it
  CFile r(path, CFile::modeRead);
  char buf[8];
  EXPECT_EQ(r.GetLength(), 4u);
  EXPECT_EQ(r.Read(buf, 8), 4u);
  EXPECT_EQ(r.Read(buf, 8), 0u);
}

// Room set aside is no part of the file: the length is what was written, also short of the room
// (a build that ends early), and the bytes are those written.
TEST(File, ReservedRoomLeavesTheLengthToTheWrites) {
  CTempDir dir;
  std::string path = dir.File("r.wpk");
  {
    CFile f(path, CFile::modeCreateExclusive | CFile::modeWrite);
    f.Reserve(1 << 20);
    EXPECT_EQ(f.GetLength(), 0u);
    f.Write("abcd", 4);
    f.Write("ef", 2);
    EXPECT_EQ(f.GetLength(), 6u);
  }
  CFile r(path, CFile::modeRead);
  char buf[8];
  EXPECT_EQ(r.GetLength(), 6u);
  ASSERT_EQ(r.Read(buf, 8), 6u);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
}

// Two looks at an untouched file give one identity; a write to it moves its change time, and
// another file put in its place (its length and last-write time the same) has another.
TEST(File, TheIdentitySaysWhetherAPathStillNamesTheSameUnchangedFile) {
  CTempDir dir;
  const std::string a = dir.File("a"), b = dir.File("b");
  auto identity = [](const std::string& path) {
    CFileFind find;
    CFileIdentity id;
    EXPECT_TRUE(find.FindFile(path) && find.GetIdentity(id)) << path;
    return id;
  };
  WriteFileBytes(a, "abcd");
  const CFileIdentity first = identity(a);
  EXPECT_EQ(identity(a), first);
  CFileFind none;
  CFileIdentity unset;
  EXPECT_FALSE(none.FindFile(dir.File("missing")));
  EXPECT_FALSE(none.GetIdentity(unset));

  WriteFileBytes(b, "abce");
  ASSERT_TRUE(SetLastWriteTime(a, 1000000000));
  ASSERT_TRUE(SetLastWriteTime(b, 1000000000));
  const CFileIdentity other = identity(b);
  EXPECT_NE(other.index, identity(a).index);
  std::filesystem::rename(b, a);
  EXPECT_EQ(identity(a).index, other.index);
  EXPECT_EQ(identity(a).volume, first.volume);

  // Written again, the change time moves (file times may step only every few milliseconds).
  const CFileIdentity before = identity(a);
  bool moved = false;
  for (int i = 0; i < 2000 && !moved; ++i) {
    WriteFileBytes(a, "abcf");
    ASSERT_TRUE(SetLastWriteTime(a, 1000000000));
    moved = identity(a).changeTime != before.changeTime;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(identity(a).index, before.index);
}

// An open file tells the identity and last-write time its path tells while the path names it,
// and still its own after another file is put in the path's place.
TEST(File, AnOpenFileTellsItsOwnIdentity) {
  CTempDir dir;
  const std::string a = dir.File("a"), b = dir.File("b");
  WriteFileBytes(a, "abcd");
  ASSERT_TRUE(SetLastWriteTime(a, 1000000000));
  CFile f(a, CFile::modeRead);
  CFileFind find;
  CFileIdentity path, open;
  CTime pathTime, openTime;
  ASSERT_TRUE(find.FindFile(a) && find.GetIdentity(path) && find.GetLastWriteTime(pathTime));
  ASSERT_TRUE(f.GetIdentity(open, openTime));
  EXPECT_EQ(open, path);
  EXPECT_EQ(openTime, pathTime);
  EXPECT_EQ(openTime.GetTime(), 1000000000);

  // (Moved aside first: Windows replaces no file that is open.)
  std::filesystem::rename(a, b);
  WriteFileBytes(a, "abce");
  CFileIdentity now, replaced;
  ASSERT_TRUE(find.FindFile(a) && find.GetIdentity(replaced));
  ASSERT_TRUE(f.GetIdentity(now, openTime));
  EXPECT_EQ(now.index, path.index);
  EXPECT_NE(replaced.index, path.index);
  CFile closed;
  EXPECT_FALSE(closed.GetIdentity(now, openTime));
}

TEST(System, GuidsAreRandomVersion4AndRoundTrip) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    GUID g{};
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    std::string s = GuidToString(g);
    GUID back{};
    ASSERT_TRUE(GuidFromString(s, &back));
    EXPECT_EQ(back, g);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(System, DebugOutputGoesToTheAttachedListenerOnly) {
  OutputDebugString("nobody hears this");
  std::string heard;
  SetDebugListener([&](const std::string& t) { heard += t; });
  OutputDebugString("x=1,");
  OutputDebugString("y=2");
  SetDebugListener({});
  OutputDebugString("gone");
  EXPECT_EQ(heard, "x=1,y=2");
}

TEST(System, TempPathFollowsTmpdir) {
  CScopedTmpdir tmp;
  // (Windows ends it with its separator.)
  EXPECT_EQ(JoinPath(GetTempPath(), "x"), JoinPath(tmp.Dir().Path(), "x"));
}

// A temporary directory longer than the longest a peak file may be made in is refused, naming
// the variable it came from, rather than cut to another directory.
TEST(System, ATempPathOver260CharactersIsRefused) {
  CScopedTmpdir tmp;
  const std::string longer = JoinPath(tmp.Dir().Path(), std::string(300, 'd'));
  SetEnv(TempPathVariable(), longer.c_str());
  try {
    GetTempPath();
    FAIL() << "a " << longer.size() << "-character temporary directory was taken";
  } catch (const CFileException& e) {
    EXPECT_NE(std::string(e.what()).find(TempPathVariable()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("longer than the 260 allowed"), std::string::npos) << e.what();
  }
}

TEST(Parse, IntegersAreWholeInRangeTextOnly) {
  struct Case {
    const char* text;
    int64_t lo, hi;
    bool ok;
    int64_t value;
  } cases[] = {
      {"42", 0, 100, true, 42},
      {"-7", -10, 10, true, -7},
      {"0x1F", 0, 255, true, 31},
      {"010", 0, 100, true, 8},
      {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX},
      {"2147483648", INT32_MIN, INT32_MAX, false, 0},
      {"", 0, 1, false, 0},
      {"12x", 0, 100, false, 0},
      {"x", 0, 100, false, 0},
      {"101", 0, 100, false, 0},
      {"99999999999999999999", INT64_MIN, INT64_MAX, false, 0},
      {"4 ", 0, 9, false, 0},
  };
  for (const Case& c : cases) {
    int64_t v = -1;
    EXPECT_EQ(ParseInteger(c.text, c.lo, c.hi, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -1) << c.text;
  }
}

TEST(PropertyBag, RefusesDamagedText) {
  const char* damaged[] = {"Waveform\n", "=5\n", "A=1\nA=2\n"};
  for (const char* text : damaged) EXPECT_THROW(CPropertyBag::Parse(text), CPropStorageError) << text;
  CPropertyBag bag = CPropertyBag::Parse("# comment\n\nA=1\r\nB=x=y\n");
  ASSERT_NE(bag.Find("B"), nullptr);
  EXPECT_EQ(*bag.Find("B"), "x=y");
  EXPECT_EQ(*bag.Find("A"), "1");
}

TEST(PropertyBag, FontsRoundTripAndBadOnesAreRefused) {
  CFontDesc f;
  f.face = "DejaVu Serif";
  f.size = 10.5f;
  f.bold = f.strikethrough = true;
  CFontDesc back;
  ASSERT_TRUE(ParseFont(FormatFont(f), &back));
  EXPECT_EQ(back, f);
  for (const char* bad : {"", "Arial", ",8", "Arial,0", "Arial,8,heavy", "Arial,nan"})
    EXPECT_FALSE(ParseFont(bad, &back)) << bad;
}

}  // namespace trelvox
