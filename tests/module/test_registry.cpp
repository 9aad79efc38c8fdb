// The registry file: keys and values, the file form, damaged files, atomic saves, entry
// removal and the file's location.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/registry.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace trelvox {

namespace {

// Tests CRegistry as a tree in memory, as text and as a file, then the bulk writing and removal of
// entries and the choice of the file's path. Save writes the text that Serialize gives, and Load
// turns such a file back into an equal registry, so most checks compare whole registries or whole
// files. Damaged text and failed file access raise CRegistryError, while a bad key name from a
// caller raises std::invalid_argument. ListDir sorts the names because a directory iterator gives
// them in no fixed order.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Registry, KeysAreCaseBlindAndHaveTheirParents) {
  CRegistry reg;
  // Creating a deep key creates the keys above it, so CLSID and CLSID\{ABC} exist from here on.
  reg.SetValue("CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "Apartment");
  EXPECT_TRUE(reg.KeyExists("clsid"));
  EXPECT_TRUE(reg.KeyExists("CLSID\\{abc}"));
  std::string v;
  ASSERT_TRUE(reg.GetValue("clsid\\{ABC}\\inprocserver32", "threadingmodel", &v));
  EXPECT_EQ(v, "Apartment");
  // The key is found without regard to case and keeps its first spelling, so SubKeys below gives
  // {ABC}, not {abc}.
  reg.SetValue("CLSID\\{abc}", "", "name");
  reg.CreateKey("CLSID\\{DEF}");
  reg.CreateKey("CLSIDX");  // shares a prefix, but is no subkey
  EXPECT_EQ(reg.SubKeys("CLSID"), (std::vector<std::string>{"{ABC}", "{DEF}"}));
  EXPECT_EQ(reg.SubKeys(""), (std::vector<std::string>{"CLSID", "CLSIDX"}));

  EXPECT_FALSE(reg.DeleteKeyIfEmpty("CLSID\\{ABC}"));  // has a value and a subkey
  // DeleteKey takes the subkeys along, unlike DeleteKeyIfEmpty, which refused the same key just
  // before.
  EXPECT_TRUE(reg.DeleteKey("clsid\\{abc}"));
  EXPECT_FALSE(reg.KeyExists("CLSID\\{ABC}\\InprocServer32"));
  EXPECT_TRUE(reg.KeyExists("CLSID\\{DEF}"));
  EXPECT_TRUE(reg.KeyExists("CLSIDX"));

  // Each of these has an empty part between or beside the backslashes, or a line feed, which would
  // break the file form of one key per line.
  for (const char* bad : {"", "\\A", "A\\", "A\\\\B", "A\nB"})
    EXPECT_THROW(reg.CreateKey(bad), std::invalid_argument) << bad;
}

TEST(Registry, FileFormRoundTripsAnyText) {
  CRegistry reg;
  // Holds the characters that are special to the file form: quote, backslash, line ends, control
  // characters and a closing bracket.
  const std::string odd = "quote \" backslash \\ tab \t line\nend\r \x01 \x7f é ]";
  reg.SetValue("A\\B c\\[weird]", "", odd);
  reg.SetValue("A\\B c\\[weird]", "name \"x\"", "");
  // A key without values must survive the round trip as well.
  reg.CreateKey("Empty");
  std::string text = reg.Serialize();
  // The tab has to be written as an escape, not as itself.
  EXPECT_EQ(text.find('\t'), std::string::npos);
  CRegistry back = CRegistry::Parse(text);
  EXPECT_EQ(back, reg);
  std::string v;
  ASSERT_TRUE(back.GetValue("a\\b C\\[weird]", "", &v));
  EXPECT_EQ(v, odd);
  EXPECT_TRUE(back.KeyExists("Empty"));
  // Comments, blank lines and CR line ends are read too.
  CRegistry hand = CRegistry::Parse("TRELVOX-REGISTRY 1\r\n; a note\n\n[K]\n@=\"v\"\nEND\n\n");
  ASSERT_TRUE(hand.GetValue("K", "", &v));
  EXPECT_EQ(v, "v");
}

TEST(Registry, DamagedTextIsRefusedWithItsLineAndFault) {
  const std::string h = "TRELVOX-REGISTRY 1\n";
  // Kept as an array so that its size is known. A std::string made from the bare pointer would
  // stop at the NUL inside; sizeof less 1 keeps it and drops only the terminator.
  static const char kNul[] = "[K]\n@=\"a\0b\"\nEND\n";
  struct Case {
    std::string text;
    const char* fault;
  } cases[] = {
      {"[K]\nEND\n", "line 1: not a registry file"},
      {"TRELVOX-REGISTRY 2\nEND\n", "unsupported format version"},
      {h + "[K]\n@=\"v\"\n", "ends before END"},
      {h + "[K]\n@=\"v\"\nEND", "no line end"},
      {h + "[K]\n@=\"v\"\nEND\n[L]\n", "line 5: text after END"},
      {h + "@=\"v\"\nEND\n", "line 2: a value before the first key"},
      {h + "[K\nEND\n", "must end with ']'"},
      {h + "[A\\\\B]\nEND\n", "bad key name"},
      {h + "[K]\n[k]\nEND\n", "line 3: key [k] appears twice"},
      {h + "[K]\n@=\"a\"\n@=\"b\"\nEND\n", "appears twice"},
      {h + "[K]\n@=\"unterminated\nEND\n", "unterminated"},
      {h + "[K]\n@=\"bad \\q escape\"\nEND\n", "unknown escape"},
      {h + "[K]\n@=\"\\x4\"\nEND\n", "bad \\x escape"},
      {h + "[K]\n@=\"v\" tail\nEND\n", "text after the value"},
      {h + "[K]\nname=\"v\"\nEND\n", "expected [KEY]"},
      {h + "[K]\n\"\"=\"v\"\nEND\n", "empty value name"},
      {h + "[K]\n@\"v\"\nEND\n", "expected '='"},
      {h + std::string(kNul, sizeof kNul - 1), "NUL"},
  };
  for (const auto& c : cases) {
    try {
      // The second argument is the name that the message gives to the source of the text.
      CRegistry::Parse(c.text, "the registry F");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const CRegistryError& e) {
      EXPECT_NE(std::string(e.what()).find("the registry F is damaged"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
}

TEST(Registry, MissingOrEmptyFileIsAnEmptyRegistry) {
  CTempDir dir;
  EXPECT_TRUE(CRegistry::Load(dir.File("none")).IsEmpty());
  WriteFileBytes(dir.File("zero"), "");
  EXPECT_TRUE(CRegistry::Load(dir.File("zero")).IsEmpty());
  // A directory, or a path through a file, is no registry: an error, not an empty one.
  EXPECT_THROW(CRegistry::Load(dir.Path()), CRegistryError);
  // A path through a file fails with ENOTDIR, not with the ENOENT of a missing file, and only the
  // missing file may count as empty.
  EXPECT_THROW(CRegistry::Load(dir.File("zero") + "/below"), CRegistryError);
}

TEST(Registry, SaveReplacesTheFileWholeAndOwnerOnly) {
  CTempDir dir;
  const std::string path = dir.File("registry");
  // The old content is no valid registry and the mode is open to others. Save must neither parse
  // the one nor keep the other.
  WriteFileBytes(path, "old");
  chmod(path.c_str(), 0644);
  CRegistry reg;
  reg.SetValue("K", "", "v");
  reg.Save(path);
  EXPECT_EQ(ReadFileBytes(path), reg.Serialize());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"registry"});  // no temporary file left
  EXPECT_EQ(CRegistry::Load(path), reg);

  // A link is kept; the file it points to is replaced.
  const std::string link = dir.File("link");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  // A new value, so that reading the target below proves that this save reached it and not only
  // the link.
  reg.SetValue("K", "", "w");
  reg.Save(link);
  struct stat lst;
  ASSERT_EQ(lstat(link.c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(CRegistry::Load(path), reg);
}

TEST(Registry, SaveThatFailsLeavesNothingBehind) {
  CTempDir dir;
  CRegistry reg;
  reg.CreateKey("K");
  // A directory that is not there is made only when asked (the per-user default).
  EXPECT_THROW(reg.Save(dir.File("a/b/registry")), CRegistryError);
  EXPECT_TRUE(dir.List().empty());
  // The second argument allows Save to make the missing directories, a and b here, and they are
  // open to the owner only.
  reg.Save(dir.File("a/b/registry"), true);
  struct stat st;
  ASSERT_EQ(stat(dir.File("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(CRegistry::Load(dir.File("a/b/registry")), reg);

  // The rename fails (a directory is in the way): the temporary file goes, the old stays.
  mkdir(dir.File("a/b/taken").c_str(), 0700);
  WriteFileBytes(dir.File("a/b/taken/x"), "x");
  EXPECT_THROW(reg.Save(dir.File("a/b/taken")), CRegistryError);
  EXPECT_EQ(ListDir(dir.File("a/b")), (std::vector<std::string>{"registry", "taken"}));
}

TEST(Registry, RemoveEntriesTakesOnlyWhatWasWritten) {
  CRegistry reg;
  // Shares the parent CLSID with the entries below, so removal must not take that key away.
  reg.SetValue("CLSID\\{A}", "", "someone else's");
  reg.SetValue("CLSID\\{B}\\Extra", "Mine", "not ours");  // a foreign value in our key
  const CRegistry before = reg;
  // The flag tells whether the entry has a value; the Marker entry has none and only creates its
  // key.
  const std::vector<CRegEntry> entries = {
      {"CLSID\\{B}", true, "", "ours"},
      {"CLSID\\{B}\\Extra", true, "", "ours"},
      {"CLSID\\{B}\\Marker", false, "", ""},
      {"ProgID.1\\CLSID", true, "", "{B}"},
  };
  WriteEntries(reg, entries);
  EXPECT_TRUE(reg.KeyExists("CLSID\\{B}\\Marker"));
  RemoveEntries(reg, entries);
  // The key {B} loses its default value and Marker but stays as the parent of Extra, which holds
  // the foreign value. ProgID.1 goes entirely, as its only content was the CLSID subkey.
  EXPECT_EQ(reg, before);
  RemoveEntries(reg, entries);  // nothing left to remove
  EXPECT_EQ(reg, before);
}

TEST(Registry, LocationComesFromTheEnvironment) {
  // The variable of the registry itself wins, then XDG_CONFIG_HOME, then HOME. An empty first
  // variable counts as not set, and a relative XDG_CONFIG_HOME is passed over in favour of HOME.
  struct Case {
    std::optional<std::string> trelvox, xdg, home;
    std::string path;
    bool isDefault;
  } cases[] = {
      {"/r/reg", "/x", "/h", "/r/reg", false},
      {"", "/x", "/h", "/x/trelvox/registry", true},
      {std::nullopt, "/x", "/h", "/x/trelvox/registry", true},
      {std::nullopt, "relative", "/h", "/h/.config/trelvox/registry", true},
      {std::nullopt, std::nullopt, "/h", "/h/.config/trelvox/registry", true},
  };
  for (const auto& c : cases) {
    CScopedEnv env;
    env.Set(kRegistryVariable, c.trelvox);
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    // Starts as the opposite of the expected answer, so a call that left the flag alone would
    // fail.
    bool isDefault = !c.isDefault;
    EXPECT_EQ(RegistryPath(&isDefault), c.path);
    EXPECT_EQ(isDefault, c.isDefault) << c.path;
  }
}

}  // namespace trelvox
