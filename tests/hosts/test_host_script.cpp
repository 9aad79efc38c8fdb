// The scriptable host: its text form, errors and exit status.
#include <gtest/gtest.h>

#include <sstream>

#include "hosts/headless/host_script.h"
#include "support/support.h"

namespace trelvox {

namespace {
// Runs a script through the host in memory and hands back all it printed, results and error lines
// mixed in the order they came. The tests compare that text, mostly whole, so one extra or missing
// line fails them. The exit status is copied out only when the caller passes a pointer for it.
std::string RunScript(const std::string& script, int* status = nullptr) {
  std::istringstream in(script);
  std::ostringstream out;
  int s = RunHostScript(in, out);
  if (status) *status = s;
  return out.str();
}
}  // namespace

TEST(HostScript, SplitsQuotedWords) {
  std::vector<std::string> w;
  std::string err;
  // Inside quotes a backslash escapes a quote or another backslash, and a space does not end the
  // word: the third word comes out as the seven characters a b"c\d.
  ASSERT_TRUE(SplitWords(R"(call LoadWaveFile "a b\"c\\d" 3)", &w, &err));
  EXPECT_EQ(w, (std::vector<std::string>{"call", "LoadWaveFile", "a b\"c\\d", "3"}));
  // A quote that is never closed makes the split fail instead of ending the word at the end of the
  // line.
  EXPECT_FALSE(SplitWords("put \"open", &w, &err));
}

TEST(HostScript, PrintsPropertiesAndResultsInItsFixedForm) {
  int status = -1;
  // The comment, the blank line, create and each put print nothing. A property is found whatever
  // its case and printed in its own spelling: waveform comes back as Waveform. Colors print as
  // eight hex digits, so 255 reads 0x000000FF, while ScaleHeight stays decimal.
  std::string out = RunScript(
      "# comment\n"
      "\n"
      "create 300 100\n"
      "get waveform\n"
      "get ScaleHeight\n"
      "put Font \"DejaVu Sans,9,bold,italic\"\n"
      "get Font\n"
      "put BackColor 255\n"
      "get BackColor\n"
      "call GetFileLengthInSeconds\n"
      "call GetCurFilePosition\n"
      "capture\n"
      "cursor\n"
      "timer\n",
      &status);
  EXPECT_EQ(out,
            "Waveform=0x000000FF\n"
            "ScaleHeight=30\n"
            "Font=DejaVu Sans,9,bold,italic\n"
            "BackColor=0x000000FF\n"
            "GetFileLengthInSeconds=0\n"
            "GetCurFilePosition=0\n"
            "capture=0\n"
            "cursor=arrow\n"
            "timer=none\n");
  EXPECT_EQ(status, 0);
}

TEST(HostScript, FailuresPrintOneErrorLineAndTheScriptGoesOn) {
  int status = 0;
  // Five lines fail: a get before any create, an unknown command, an unknown property, a value
  // that is no number, and a call with too many arguments. The last get still prints 30, so the
  // refused put changed nothing.
  std::string out = RunScript(
      "get Waveform\n"
      "create\n"
      "frobnicate\n"
      "get NoSuch\n"
      "put ScaleHeight tall\n"
      "call GetCurFilePosition 1 2\n"
      "get ScaleHeight\n",
      &status);
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // Stops here on a wrong count, because the checks below index all[0] to all[5].
  ASSERT_EQ(all.size(), 6u) << out;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i].rfind("error: ", 0), 0u) << all[i];
  EXPECT_EQ(all[5], "ScaleHeight=30");
  EXPECT_EQ(status, 1);
}

TEST(HostScript, SavesAndLoadsPropertiesInBothForms) {
  CTempDir dir;
  std::string bag = dir.File("p.bag"), bin = dir.File("p.bin");
  // A new create comes before each load, so that the 9 has to come from the file and not from the
  // control it was put into. The paths go in unquoted and so must hold no spaces.
  std::string out =
      RunScript("create\nput MinTickSize 9\nsave " + bag + "\nsavestream " + bin + "\ncreate\nload " + bag +
                "\nget MinTickSize\ncreate\nloadstream " + bin + "\nget MinTickSize\n");
  EXPECT_EQ(out, "MinTickSize=9\nMinTickSize=9\n");
}

// Windows are as large as the command's render makes them, no larger: each side 16,384 at most.
TEST(HostScript, WindowsOfMoreThan16384PixelsASideAreRefused) {
  int status = 0;
  // The limit itself is accepted: 16384 passes silently as a width in create and as a height in
  // size, and one pixel more is refused. The final get answers from the control the third line
  // made.
  const std::string out = RunScript(
      "create 32767 1\n"
      "create 1 16385\n"
      "create 16384 1\n"
      "size 16385 1\n"
      "size 1 16384\n"
      "get ScaleHeight\n",
      &status);
  EXPECT_EQ(out,
            "error: bad width (0 to 16384): 32767\n"
            "error: bad height (0 to 16384): 16385\n"
            "error: bad width (0 to 16384): 16385\n"
            "ScaleHeight=30\n");
  // One failed line is enough for status 1, even when the last command succeeds.
  EXPECT_EQ(status, 1);
}

// load and loadstream read no more than saved properties hold: a directory is named as one
// (it would read as nothing), a longer file is refused once it has given 1 MiB.
TEST(HostScript, PropertyFilesAreReadWithinALimit) {
  CTempDir dir;
  const std::string big = dir.File("big.bin");
  // One byte over the limit, the smallest file that must be refused.
  WriteFileBytes(big, std::string(kMaxPropertyFileBytes + 1, 'x'));
  int status = 0;
  const std::string out = RunScript("create\nload " + dir.Path() + "\nloadstream " + big + "\n", &status);
  EXPECT_EQ(out, "error: cannot read " + dir.Path() +
                     ": is a directory\n"
                     "error: " +
                     big + ": too large for saved properties: more than 1,048,576 bytes\n");
  EXPECT_EQ(status, 1);
  WriteFileBytes(big, std::string(kMaxPropertyFileBytes, 'x'));  // as much as may be, read whole
  // Reads the file directly, since only the size matters here and a run of x is no set of
  // properties.
  EXPECT_EQ(ReadPropertyFile(big).size(), kMaxPropertyFileBytes);
}

}  // namespace trelvox
