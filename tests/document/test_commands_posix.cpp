// Loading from the trelvox command: the scriptable host's view of a load, info and peaks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "document/peak_format.h"
#include "platform/file.h"
#include "support/support.h"

namespace trelvox {

namespace {

std::string Binary() {
  const char* dir = std::getenv("TRELVOX_BINARY_DIR");
  return dir ? std::string(dir) + "/apps/trelvox/trelvox" : "";
}

// Runs a shell command; returns its standard output, *status its exit status.
std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int s = pclose(p);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = Binary();
    if (bin.empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
    ASSERT_TRUE(CFileFind().FindFile(bin)) << bin;
    wave = dir.File("a.wav");
    int status = -1;
    Shell(bin + " gen " + wave + " --seconds 10", &status);
    ASSERT_EQ(status, 0);
  }
  std::string bin, wave;
  CTempDir dir;
  CScopedTmpdir tmp;
};

}  // namespace

TEST_F(Commands, HostShowsTheEventsOfALoadInOrderAndThePeakPath) {
  std::string script = dir.File("load.host");
  WriteFileBytes(script, "create\ndebug on\ncall LoadWaveFile " + wave +
                             "\ncall GetCurrentZoomScale\ncall GetFileLengthInSeconds\n");
  int status = -1;
  std::vector<std::string> out = Lines(Shell(bin + " host " + script, &status));
  EXPECT_EQ(status, 0);
  // 10 s: 1,764,044 bytes, the canonical header and 1,764,000 bytes of sample data in four
  // blocks; 3,445 complete groups give the ceiling 1,024.
  const std::string peak = tmp.Dir().Path() + "/[0-9A-F]{32}\\.wpk";
  const std::vector<std::string> expected = {
      "event Message \"Building Peaks\"", "event ProgressIndicator 0",   "debug " + peak,
      "event ProgressIndicator 29",       "event ProgressIndicator 58",  "event ProgressIndicator 87",
      "event ProgressIndicator 100",      "event ProgressIndicator 100", "event Message \"File Loaded\"",
      "GetCurrentZoomScale=1024",         "GetFileLengthInSeconds=10"};
  ASSERT_EQ(out.size(), expected.size()) << ::testing::PrintToString(out);
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_TRUE(std::regex_match(out[i], std::regex(expected[i]))) << out[i];
  // The control went with the host, and its peak file with it.
  EXPECT_TRUE(tmp.List().empty());
}

TEST_F(Commands, InfoPrintsWhatTheControlReads) {
  int status = -1;
  std::string out = Shell(bin + " info " + wave, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "container=WAV (Microsoft)\nencoding=Signed 16 bit PCM\nsource_channels=2\nsource_rate=44100\n"
            "source_bits=16\nsource_seconds=10\ncontrol_reads=directly\n"
            "channels=2\nbits=16\ndata_offset=44\ndata_bytes=1764000\nframes=441000\nseconds=10\n"
            "zoom_ceiling=1024\n");
  Shell(bin + " info " + dir.File("none.wav") + " 2>&1", &status);
  EXPECT_EQ(status, 1);
}

// peaks writes the peak file the control built where the user keeps it: NAME.wpk in the
// current directory, or -o; an existing file only with --force.
TEST_F(Commands, PeaksWritesThePeakFileItBuiltForTheUser) {
  int status = -1;
  std::string copy = dir.File("copy.wpk"), events = dir.File("events.txt");
  std::string out = Shell(bin + " peaks " + wave + " -o " + copy + " 2>" + events, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, copy + "\n");
  EXPECT_TRUE(tmp.List().empty());  // the control's own went with it
  // 441,000 frames: 3,445 complete groups and one of 40 frames, a record each.
  EXPECT_EQ(ReadFileBytes(copy).size(), PeakFileLength(1764000));
  EXPECT_EQ(ReadFileBytes(copy).size(), 3446u * 8);
  std::vector<std::string> lines = Lines(ReadFileBytes(events));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "event Message \"Building Peaks\"");
  EXPECT_EQ(lines.back(), "event Message \"File Loaded\"");

  // Without -o: the audio file's name with .wpk for its extension, in the current directory.
  out = Shell("cd " + dir.Path() + " && " + bin + " peaks " + wave + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "a.wpk\n");
  EXPECT_EQ(ReadFileBytes(dir.File("a.wpk")), ReadFileBytes(copy));

  // An existing file is kept unless --force.
  WriteFileBytes(copy, "mine");
  std::string error = Shell(bin + " peaks " + wave + " -o " + copy + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(error.find("copy.wpk: exists (--force replaces it)"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(copy), "mine");
  Shell(bin + " peaks " + wave + " -o " + copy + " --force 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes(copy).size(), 3446u * 8);
  EXPECT_TRUE(tmp.List().empty());

  error = Shell(bin + " peaks " + dir.File("none.wav") + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(error.find("none.wav: cannot open: No such file or directory"), std::string::npos) << error;
}

// A copy that fails removes only a file of its own: a FIFO named with --force stays. (Its
// reader opens it and goes without reading; the peak file is more than the pipe holds.)
TEST_F(Commands, PeaksThatCannotWriteAFifoLeaveTheFifo) {
  int status = -1;
  const std::string longer = dir.File("long.wav"), fifo = dir.File("out.fifo");
  Shell(bin + " gen " + longer + " --seconds 40", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string error =
      Shell("timeout 20 sh -c 'exec 3<" + fifo + "; sleep 0.2' & trap '' PIPE; " + bin + " peaks " + longer +
                " -o " + fifo + " --force 2>&1; echo status $?; wait",
            &status);
  EXPECT_NE(error.find("out.fifo: cannot write: Broken pipe"), std::string::npos) << error;
  EXPECT_NE(error.find("status 1\n"), std::string::npos) << error;
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(tmp.List().empty());
}

}  // namespace trelvox
