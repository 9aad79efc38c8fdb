// Running the trelvox command from the tests.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/support.h"

namespace trelvox {

struct CCommandRun {
  int status = -1;
  std::string out, err;
};

// The built command, from CTest's TRELVOX_BINARY_DIR; empty when not run through CTest.
inline std::string TrelvoxBinary() {
  const char* dir = std::getenv("TRELVOX_BINARY_DIR");
  return dir ? std::string(dir) + "/apps/trelvox/trelvox" : "";
}

// Runs `trelvox WORDS` through the shell (prefix: e.g. "cd D && "), keeping both streams.
inline CCommandRun RunTrelvox(const std::string& words, const CTempDir& scratch,
                              const std::string& prefix = "") {
  const std::string out = scratch.File("stdout.txt"), err = scratch.File("stderr.txt");
  const int s = std::system(
      (prefix + TrelvoxBinary() + " " + words + " >" + out + " 2>" + err + " </dev/null").c_str());
  CCommandRun r;
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  r.out = ReadFileBytes(out);
  r.err = ReadFileBytes(err);
  return r;
}

// A 16-bit stereo wave of that many seconds at 48,000 Hz, which a command converts before the
// control reads it: a long one keeps the command converting long enough to be caught at it.
inline void WriteConverted(const std::string& path, int seconds) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> block(48000 * 2);
  for (size_t i = 0; i < block.size(); ++i) block[i] = short((i * 37) % 20000 - 10000);
  for (int s = 0; s < seconds; ++s) sf_writef_short(f, block.data(), 48000);
  sf_close(f);
}

}  // namespace trelvox
