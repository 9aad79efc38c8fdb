/*
 * Turns command-line words into generator settings and streams the generated wave into an output
 * file. Usage errors are raised before the output object exists, and the commit comes last, after
 * all bytes are written.
 */
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "apps/trelvox/commands.h"
#include "apps/trelvox/wavegen.h"
#include "hosts/common/output_file.h"

namespace trelvox {

// Moves i onto the value, so the caller's loop steps past it: with "--tone 440" at 0 and 1,
// parsing resumes at 2.
static double Number(const Args& args, size_t& i) {
  if (i + 1 >= args.size()) throw CUsageError(args[i] + " needs a value");
  const std::string& s = args[++i];
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // strtod accepts an empty string as 0 with *end zero, hence the separate test; "12x" stops at x
  // and is refused.
  if (s.empty() || *end) throw CUsageError("bad number for " + args[i - 1] + ": " + s);
  return v;
}

int CmdGen(const Args& args) {
  CWaveGenOptions o;
  std::string out;
  COptionsEnd end;
  COutputOptions output;
  output.replace = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (end.Ends(args[i])) continue;
    // Once options have ended, a word starting with '-' is taken as the file name.
    if (end.Ended() && out.empty())
      out = args[i];
    else if (end.Ended())
      throw CUsageError("one output file only");
    else if (args[i] == "--seconds")
      o.seconds = Number(args, i);
    else if (args[i] == "--tone")
      o.toneHz = Number(args, i);
    else if (args[i] == "--noise")
      o.noise = Number(args, i);
    else if (args[i] == "--force")
      output.replace = true;
    else if (!args[i].empty() && args[i][0] == '-')
      throw CUsageError("unknown option " + args[i]);
    else if (out.empty())
      out = args[i];
    else
      throw CUsageError("one output file only");
  }
  if (out.empty()) throw CUsageError("no output file given");
  try {
    CheckWaveGenOptions(o);
  } catch (const std::invalid_argument& e) {
    throw CUsageError(e.what());  // an option out of its range
  }
  // Written whole or not at all: a full disk or a signal leaves what was there before.
  COutputFile file(out, output);
  GenerateWave([&file](const uint8_t* data, size_t bytes) { file.Write(data, bytes); }, o);
  // An exception during generation skips this call.
  file.Commit();
  return 0;
}

}  // namespace trelvox
