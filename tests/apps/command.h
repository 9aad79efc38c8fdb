// Running the trelvox command from the tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace trelvox
