// The scriptable host reading saved properties from a FIFO: what fits is loaded (a shell's
// <(...) is one), an endless feed is refused once it has given 1 MiB instead of read on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "hosts/headless/host_script.h"
#include "support/support.h"

namespace trelvox {

namespace {

// A child that opens the FIFO and writes the bytes to it, again and again when endless (it ends
// by SIGPIPE when the reader closes).
pid_t Feed(const std::string& fifo, const std::string& bytes, bool endless) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  do {
    for (size_t done = 0; fd >= 0 && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += size_t(n);
    }
  } while (endless);
  _exit(0);
}

std::string RunScript(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  RunHostScript(in, out);
  return out.str();
}

}  // namespace

TEST(HostScriptPosix, PropertiesFromAFifoWithinTheLimitOnly) {
  CTempDir dir;
  const std::string fifo = dir.File("props");
  if (!MakeFifo(fifo)) GTEST_SKIP() << "no FIFO here";

  pid_t pid = Feed(fifo, "_Version=1.0\nMinTickSize=7\n", false);
  EXPECT_EQ(RunScript("create\nload " + fifo + "\nget MinTickSize\n"), "MinTickSize=7\n");
  int status = 0;
  waitpid(pid, &status, 0);

  pid = Feed(fifo, std::string(65536, 'x'), true);
  EXPECT_EQ(RunScript("create\nloadstream " + fifo + "\n"),
            "error: " + fifo + ": too large for saved properties: more than 1,048,576 bytes\n");
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

}  // namespace trelvox
