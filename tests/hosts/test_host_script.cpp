// The scriptable host: its text form, errors and exit status.
#include <gtest/gtest.h>

#include <sstream>

#include "hosts/headless/host_script.h"
#include "support/support.h"

namespace trelvox {

namespace {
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
  ASSERT_TRUE(SplitWords(R"(call LoadWaveFile "a b\"c\\d" 3)", &w, &err));
  EXPECT_EQ(w, (std::vector<std::string>{"call", "LoadWaveFile", "a b\"c\\d", "3"}));
  EXPECT_FALSE(SplitWords("put \"open", &w, &err));
}

TEST(HostScript, PrintsPropertiesAndResultsInItsFixedForm) {
  int status = -1;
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
  ASSERT_EQ(all.size(), 6u) << out;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i].rfind("error: ", 0), 0u) << all[i];
  EXPECT_EQ(all[5], "ScaleHeight=30");
  EXPECT_EQ(status, 1);
}

TEST(HostScript, SavesAndLoadsPropertiesInBothForms) {
  CTempDir dir;
  std::string bag = dir.File("p.bag"), bin = dir.File("p.bin");
  std::string out = RunScript("create\nput MinTickSize 9\nsave " + bag + "\nsavestream " + bin +
                        "\ncreate\nload " + bag + "\nget MinTickSize\ncreate\nloadstream " + bin +
                        "\nget MinTickSize\n");
  EXPECT_EQ(out, "MinTickSize=9\nMinTickSize=9\n");
}

}  // namespace trelvox
