// Help and exit codes of every command: --help prints usage on standard output and exits 0,
// wrong usage prints it on standard error and exits 2, a missing file is a failure at run time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "command.h"

namespace trelvox {

namespace {

struct CCliCase {
  const char* command;
  const char* wrongUsage;   // words after the command
  const char* missingFile;  // words after the command naming a file that is not there; "" none
  int missingStatus;        // regsvr keeps the system registration tool's codes (3: cannot load)
};

const CCliCase kCases[] = {
    {"render", "--frobnicate", "none.wav -o out.png", 1},
    {"view", "--size 0x0", "none.wav --screenshot out.png", 1},
    {"info", "a.wav b.wav", "none.wav", 1},
    {"peaks", "-o", "none.wav", 1},
    {"gen", "", "none.d/out.wav", 1},
    {"host", "one.host two.host", "none.host", 1},
    {"regsvr", "--registry", "none.so", 3},
    {"typelib", "extra", "", 0},
};

class Cli : public ::testing::TestWithParam<CCliCase> {
 protected:
  void SetUp() override {
    if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  }
  CTempDir dir;
  CScopedTmpdir tmp;
};

}  // namespace

TEST_P(Cli, HelpWrongUsageAndAMissingFile) {
  const CCliCase& c = GetParam();
  const std::string usage = std::string("usage: trelvox ") + c.command;

  for (const char* help : {"--help", "-h"}) {
    CCommandRun r = RunTrelvox(std::string(c.command) + " " + help, dir);
    EXPECT_EQ(r.status, 0) << c.command << " " << help << r.err;
    EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }

  CCommandRun wrong =
      RunTrelvox(std::string(c.command) + " " + c.wrongUsage, dir, "cd " + dir.Path() + " && ");
  EXPECT_EQ(wrong.status, 2) << c.command << " " << c.wrongUsage << ": " << wrong.err;
  EXPECT_NE(wrong.err.find("trelvox " + std::string(c.command) + ": "), std::string::npos) << wrong.err;
  EXPECT_NE(wrong.err.find(usage), std::string::npos) << wrong.err;
  EXPECT_EQ(wrong.out, "");

  if (*c.missingFile) {
    CCommandRun missing =
        RunTrelvox(std::string(c.command) + " " + c.missingFile, dir, "cd " + dir.Path() + " && ");
    EXPECT_EQ(missing.status, c.missingStatus) << c.command << ": " << missing.err;
    // The viewer tells of the file in its window, so only where it has a display to open.
    if (std::string(c.command) != "view" || std::getenv("DISPLAY")) {
      EXPECT_NE((missing.out + missing.err).find("none."), std::string::npos) << missing.out << missing.err;
    }
    if (c.missingStatus == 1 && std::string(c.command) != "view") {
      EXPECT_EQ(missing.err.rfind("trelvox: ", 0), 0u) << missing.err;
    }
  }
  EXPECT_TRUE(tmp.List().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Cli, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CCliCase>& p) {
                           return std::string(p.param.command);
                         });

TEST(CliTop, HelpVersionAndUnknownCommands) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  CCommandRun help = RunTrelvox("--help", dir);
  EXPECT_EQ(help.status, 0);
  for (const char* c : {"render", "view", "info", "peaks", "gen", "host", "regsvr", "typelib"})
    EXPECT_NE(help.out.find(std::string("  trelvox ") + c), std::string::npos) << c;
  CCommandRun version = RunTrelvox("--version", dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "trelvox 1.0.0.1\n");
  CCommandRun none = RunTrelvox("", dir);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: trelvox COMMAND"), std::string::npos);
  CCommandRun unknown = RunTrelvox("frobnicate", dir);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown command frobnicate"), std::string::npos);
}

// The help tells the units and the names --set takes, and that other audio files are converted.
TEST(CliTop, RenderHelpNamesEveryPropertyAndTheZoomUnit) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  const std::string help = RunTrelvox("render --help", dir).out;
  for (const char* name :
       {"Waveform", "DB", "Divider", "ScaleBackround", "ScaleTicks", "ScaleNumbers", "MinTickSize",
        "MajTickSize", "MajTickInterval", "ScaleHeight", "MinTickInterval", "TrackerHeight", "TrackBack",
        "TrackPen", "SelectWavePen", "SelectBkPen", "BackColor", "Font"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  EXPECT_NE(help.find("frames per column"), std::string::npos);
  EXPECT_NE(help.find("in any case"), std::string::npos);
  EXPECT_NE(help.find("0x00BBGGRR"), std::string::npos);
  EXPECT_NE(help.find("converted"), std::string::npos);
}

// "--" ends the options of every command that takes files: a name that begins with '-' is a
// file after it, and so is one that reads as --help.
TEST(CliTop, DoubleDashEndsTheOptions) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  CScopedTmpdir tmp;
  WriteFileBytes(dir.File("-script.host"), "create 10 10\nget Divider\n");
  const struct {
    const char* words;
    int status;
    const char* out;  // a part of standard output ("" any)
    const char* err;  // and of standard error
  } kCases[] = {
      {"gen -- -name.wav --seconds 1", 2, "", "one output file only"},  // an option after -- is a file
      {"gen --seconds 1 -- -name.wav", 0, "", ""},
      {"info -- -name.wav", 0, "frames=44100\n", ""},
      {"render -o out.png -- -name.wav", 0, "", ""},
      {"peaks -- -name.wav", 0, "-name.wpk\n", ""},
      {"host -- -script.host", 0, "Divider=", ""},
      {"regsvr -- -none.so", 3, "", "-none.so"},         // taken as the module, which cannot be loaded
      {"info -- --help", 1, "", "--help: cannot open"},  // a file of that name, not there
  };
  for (const auto& c : kCases) {
    const CCommandRun r = RunTrelvox(c.words, dir, "cd " + dir.Path() + " && ");
    EXPECT_EQ(r.status, c.status) << c.words << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.words << "\n" << r.out;
    EXPECT_NE((r.out + r.err).find(c.err), std::string::npos) << c.words << "\n" << r.err;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"-name.wav", "-name.wpk", "-script.host", "out.png",
                                                  "stderr.txt", "stdout.txt"}));
  EXPECT_TRUE(tmp.List().empty());
}

// What a command is to read must be there to read: a directory as the host's script fails
// (it read as an empty script), and render --props takes no more than saved properties hold
// from a FIFO fed without end.
TEST(CliTop, InputsThatCannotBeReadAsAskedFail) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  CScopedTmpdir tmp;
  const CCommandRun host = RunTrelvox("host " + tmp.Dir().Path(), dir);
  EXPECT_EQ(host.status, 1);
  EXPECT_EQ(host.err, "trelvox: cannot read " + tmp.Dir().Path() + ": is a directory\n");

  const std::string fifo = dir.File("props"), wave = dir.File("a.wav");
  ASSERT_EQ(RunTrelvox("gen " + wave + " --seconds 1", dir).status, 0);
  ASSERT_TRUE(MakeFifo(fifo));
  const CCommandRun render = RunTrelvox("render " + wave + " -o " + dir.File("out.png") + " --props " + fifo,
                                        dir, "(yes | head -c 3000000 >" + fifo + " 2>/dev/null &); ");
  EXPECT_EQ(render.status, 1);
  EXPECT_EQ(render.err, "trelvox: " + fifo + ": too large for saved properties: more than 1,048,576 bytes\n");
  const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a feed still waiting to open it
  if (release >= 0) ::close(release);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.wav", "props", "stderr.txt", "stdout.txt"}));
  EXPECT_TRUE(tmp.List().empty());
}

}  // namespace trelvox
