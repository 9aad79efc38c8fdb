// Signals leave no file of ours in the temporary directory: not the converted copy, not the
// control's peak file, in any command and in the host; a closed output pipe ends the command
// quietly, by SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "command.h"

namespace trelvox {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGPIPE};

// Starts the command with the given descriptors for its standard streams (-1: /dev/null), no
// core files and the signals at their defaults.
pid_t Start(const std::vector<std::string>& words, int in, int out, int err) {
  const std::string bin = TrelvoxBinary();
  std::vector<char*> argv{const_cast<char*>("trelvox")};
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  for (int sig : kSignals) signal(sig, SIG_DFL);
  const int null = open("/dev/null", O_RDWR);
  dup2(in >= 0 ? in : null, 0);
  dup2(out >= 0 ? out : null, 1);
  dup2(err >= 0 ? err : null, 2);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    usleep(5000);
  }
  return false;
}

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  }
  CTempDir dir;
  CScopedTmpdir tmp;
};

}  // namespace

// The host, ended by a signal with a file loaded, leaves neither the peak file nor anything else.
TEST_F(Signals, TheHostLeavesNoPeakFile) {
  const std::string wave = dir.File("song.wav");
  CWaveGenOptions o;
  o.seconds = 2;
  GenerateWave(wave, o);
  for (int sig : kSignals) {
    int script[2], out[2];
    ASSERT_EQ(pipe2(script, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = Start({"host"}, script[0], out[1], -1);
    close(script[0]);
    close(out[1]);
    const std::string lines = "create\ncall LoadWaveFile " + wave + "\ncall GetFileLengthInSeconds\n";
    ASSERT_EQ(write(script[1], lines.data(), lines.size()), ssize_t(lines.size()));
    // Loaded once the host answers the line after the load.
    std::string said;
    char buf[4096];
    while (said.find("GetFileLengthInSeconds=") == std::string::npos &&
           said.find("error") == std::string::npos) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, size_t(n));
    }
    EXPECT_NE(said.find("GetFileLengthInSeconds="), std::string::npos) << said;
    EXPECT_EQ(tmp.List().size(), 1u) << sig << ": the peak file";
    kill(pid, sig);
    const int status = WaitFor(pid);
    close(script[1]);
    close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_TRUE(tmp.List().empty()) << sig << ": " << ::testing::PrintToString(tmp.List());
  }
}

// Every command, caught while it converts or builds, by every signal.
TEST_F(Signals, TheCommandsLeaveNothingBehind) {
  const std::string wave = dir.File("long.wav");
  WriteConverted(wave, 120);
  const std::vector<std::vector<std::string>> commands = {{"info", wave},
                                                          {"peaks", wave, "-o", dir.File("out.wpk")},
                                                          {"render", wave, "-o", dir.File("out.png")}};
  for (const auto& words : commands) {
    for (int sig : kSignals) {
      const pid_t pid = Start(words, -1, -1, -1);
      EXPECT_TRUE(WaitUntil([&] { return !tmp.List().empty(); })) << words[0] << ": nothing seen";
      kill(pid, sig);
      const int status = WaitFor(pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << words[0] << " " << sig << " " << status;
      EXPECT_TRUE(tmp.List().empty())
          << words[0] << " " << sig << ": " << ::testing::PrintToString(tmp.List());
    }
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"long.wav"}));
}

// `trelvox peaks FILE -o /dev/stdout | head -c 1`: the reader goes, the command ends by SIGPIPE
// with no error told, and the converted copy and the peak file go with it.
TEST_F(Signals, AClosedOutputPipeEndsTheCommandQuietly) {
  const std::string wave = dir.File("long.wav"), err = dir.File("stderr.txt");
  WriteConverted(wave, 180);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = Start({"peaks", wave, "-o", "/dev/stdout", "--force"}, -1, out[1], errFd);
  close(out[1]);
  close(errFd);
  char byte = 0;
  EXPECT_EQ(read(out[0], &byte, 1), 1);
  close(out[0]);
  const int status = WaitFor(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(ReadFileBytes(err).find("trelvox:"), std::string::npos) << ReadFileBytes(err);  // no error told
  EXPECT_TRUE(tmp.List().empty()) << ::testing::PrintToString(tmp.List());
}

}  // namespace trelvox
