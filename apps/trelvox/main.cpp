/*
 * Entry point of the command line: a table maps each command name to its function and its help
 * texts, and main picks the entry that matches the first word. Requests for help are answered from
 * the table before the command runs, so they need no valid arguments. Otherwise the command gets
 * the remaining words, and its return value becomes the exit status. Exceptions end here: a usage
 * error gives 2 with the command's usage line, any other standard exception gives 1.
 */
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "apps/trelvox/commands.h"
#include "module/resources.h"

namespace {

// One row of the command table. The strings are literals, so rows can be copied or referred to
// freely for the life of the process.
struct Command {
  const char* name;
  int (*run)(const trelvox::Args&);
  // Has no final newline, because the places that print it add their own. It appears in the
  // command list, at the top of the command's help and after a usage error.
  const char* usage;  // after "trelvox "
  // Ends with its own newline, since Help adds none after it. It may hold the marker %PROPERTIES%,
  // which Help fills in.
  const char* help;   // what it does, its options
};

// Shared by the commands that take an audio file, so that the conversion rules are worded once;
// Help appends it after a blank line.
constexpr const char* kAudioNote =
    "FILE is any audio file libsndfile reads (WAV of any PCM or float width, AIFF, FLAC, Ogg\n"
    "Vorbis and Opus, MP3, ...). A RIFF wave of 16-bit PCM, two channels, 44,100 Hz goes to the\n"
    "control as it is; any other is first converted into a temporary wave of that kind in the\n"
    "temporary directory (TMPDIR, else /tmp): resampled to 44,100 Hz, a mono file on both lanes,\n"
    "of more channels the first two. The copy is removed when the command ends. A file the\n"
    "decoder reports damaged, or that gives fewer frames than its header promised, is refused\n"
    "(\"damaged or truncated audio\"); one whose length cannot be told before it is read (a cut\n"
    "Ogg stream, an MP3 file without a length tag) is taken at the length it decodes to.\n";

// The order here is the order of the list Usage prints. A new command needs a row here to be
// reachable, and its name must differ from the others, since main stops at the first match. In the
// render text the marker stands without indentation or newline, because the inserted property list
// brings both.
const Command kCommands[] = {
    {"render", trelvox::CmdRender,
     "render FILE -o OUT.png [--size WxH] [--fit | --zoom Z | --zoom load] [--scroll S] [--drag X0:X1]\n"
     "        [--set NAME=VALUE]... [--props FILE]",
     "Loads FILE into a control in a headless window, applies the options, paints and writes the\n"
     "window as a PNG.\n"
     "\n"
     "  -o OUT.png        the picture to write\n"
     "  --size WxH        the window in pixels (default 1000x300; 1 to 16384 each)\n"
     "  --fit             (the default) the zoom that shows the whole file in the window's width:\n"
     "                    max(1, ceil(frames / width)) frames per column\n"
     "  --zoom Z          the zoom in frames per column (44,100 frames are one second), set\n"
     "                    through ZoomInX; below 1 gives 1\n"
     "  --zoom load       keep the zoom the control starts a file at (its zoom ceiling)\n"
     "  --scroll S        the column shown at the left edge, through ScrollToPosition\n"
     "  --drag X0:X1      a left-button press at x = X0, a move to X1 and a release, at mid-height\n"
     "  --set NAME=VALUE  sets a property before the file loads (may be repeated); NAME is one\n"
     "                    of the control's properties, in any case:\n"
     "%PROPERTIES%"
     "                    colours are 0x00BBGGRR (red in the low byte) in hex, decimal or octal\n"
     "                    (0x000000FF is red); Font is FACE,SIZE[,bold][,italic][,underline]\n"
     "                    [,strikethrough]; the others are whole numbers\n"
     "  --props FILE      loads the properties from a property bag (as `host` saves them) first\n"},
    {"view", trelvox::CmdView, "view [FILE] [--size WxH] [--screenshot PNG] [--screenshot-at-exit PNG]",
     "The interactive viewer: the control in a window with a scroll bar and a status line.\n"
     "\n"
     "  --size WxH                the window in pixels (default 1000x360; 1 to 8192 each)\n"
     "  --screenshot PNG          write the window once FILE has loaded and been painted, then exit\n"
     "  --screenshot-at-exit PNG  write the window when the viewer exits\n"
     "\n"
     "keys: + - (and the wheel) zoom; arrows, Page Up/Down, Home/End scroll; space plays or stops;\n"
     "      o opens a typed path (Enter opens, Esc cancels); Esc clears an error; q quits.\n"
     "Dropping a file on the window opens it; opened files are converted as FILE is.\n"},
    {"info", trelvox::CmdInfo, "info FILE",
     "Prints what FILE is and what the control reads of it, one key=value a line:\n"
     "  container, encoding, source_channels, source_rate, source_bits (0: the encoding has no\n"
     "  fixed width), source_seconds: the file as libsndfile reads it;\n"
     "  control_reads: \"directly\", or \"converted\" when the control is handed a conversion;\n"
     "  channels, bits, data_offset, data_bytes, frames, seconds, zoom_ceiling: what the control\n"
     "  reads of the file it is handed (of the conversion, which info makes and removes, for a\n"
     "  converted file); frames are whole frames of 4 bytes, seconds their length at 44,100 a\n"
     "  second.\n"},
    {"peaks", trelvox::CmdPeaks, "peaks FILE [-o OUT.wpk] [--force]",
     "Loads FILE into a control (the progress shown on standard error) and writes the peak file it\n"
     "built to OUT.wpk, by default FILE's name with its extension replaced by .wpk in the current\n"
     "directory (song.flac gives song.wpk); prints the path written. The control's own peak file\n"
     "in the temporary directory is removed as the control goes.\n"
     "\n"
     "  -o OUT.wpk  the file to write\n"
     "  --force     replace OUT.wpk if it exists (else an existing file is refused)\n"},
    {"gen", trelvox::CmdGen, "gen OUT.wav [--seconds S] [--tone HZ] [--noise LEVEL] [--force]",
     "Writes a 16-bit stereo 44,100 Hz demonstration wave file: a swelling tone, a chirp, silence,\n"
     "noise ramps and plucks.\n"
     "\n"
     "  --seconds S     its length in seconds (default 10; at most 12173.94, 3 h 22 min, the\n"
     "                  longest file the control reads)\n"
     "  --tone HZ       a steady tone instead: the left channel at HZ, the right a fifth above\n"
     "  --noise LEVEL   white noise mixed in, 0 to 1 (default 0)\n"
     "  --force         replace OUT.wav if it exists (else an existing file is refused)\n"},
    {"host", trelvox::CmdHost, "host [--registry FILE] [SCRIPT]",
     "A scriptable host: reads commands from SCRIPT (or standard input, or - ) one a line and\n"
     "drives one control in a headless window; see the README for the commands. Exit 1 when a\n"
     "command failed.\n"
     "\n"
     "  --registry FILE  the registry `create PROGID` looks the class up in\n"},
    {"regsvr", trelvox::CmdRegsvr, "regsvr [-u] [--registry FILE] MODULE",
     "Loads MODULE (libtrelvox.so) by path and calls its DllRegisterServer, or with -u its\n"
     "DllUnregisterServer; prints the result code.\n"
     "\n"
     "  -u               unregister\n"
     "  --registry FILE  the registry file (else $TRELVOX_REGISTRY, $XDG_CONFIG_HOME/trelvox/registry,\n"
     "                   ~/.config/trelvox/registry)\n"
     "\n"
     "Exit status as the system's registration tool: 0 success, 2 wrong usage, 3 the module cannot\n"
     "be loaded, 4 it lacks the export, 5 the export failed.\n"},
    {"typelib", trelvox::CmdTypelib, "typelib [--idl]",
     "Prints the type library (QORTRELVOXLib 1.0) as ODL source (--idl: as widl compiles it).\n"},
    {"wxs", trelvox::CmdWxs, "wxs x64|x86",
     "Prints the registration of the 64-bit (x64) or 32-bit (x86) TRELVOX.OCX as the registry rows\n"
     "of a Windows Installer package (WiX source: packaging/registry-x64.wxi, registry-x86.wxi).\n"},
};

// Joins the four numbers of the module's version resource with dots, so 1, 2, 0, 5 would print as
// 1.2.0.5. The command thus reports the module's version and keeps none of its own.
std::string Version() {
  const auto& v = trelvox::VersionResource().fileVersion;
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

// The caller chooses the stream: standard output when help was asked for, standard error when the
// command line was wrong.
void Usage(FILE* out) {
  std::fprintf(out, "usage: trelvox COMMAND [OPTIONS]\n       trelvox --help | --version\n\ncommands:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  trelvox %s\n", c.usage);
  std::fprintf(out,
               "\n'trelvox COMMAND --help' tells of one command. In each, -- ends the options: the words\n"
               "after it are files, even those that begin with '-'.\n");
}

// Builds the full help of one command: usage line, blank line, help text and, for some commands,
// the note on audio files.
std::string Help(const Command& c) {
  std::string help = c.help;
  const size_t at = help.find("%PROPERTIES%");
  // The marker is 12 characters long, so the count must change with it. The names are fetched only
  // when the marker is present, because PropertyNamesForHelp creates a control to list them. If no
  // control can be created the list is empty and the marker just disappears.
  if (at != std::string::npos) help.replace(at, 12, trelvox::PropertyNamesForHelp());
  std::string text = std::string("usage: trelvox ") + c.usage + "\n\n" + help;
  // These are the commands whose FILE goes through the audio conversion the note describes. They
  // are matched by name, so renaming a row in the table means changing it here too.
  if (!std::strcmp(c.name, "render") || !std::strcmp(c.name, "view") || !std::strcmp(c.name, "info") ||
      !std::strcmp(c.name, "peaks"))
    text += std::string("\n") + kAudioNote;
  return text;
}

bool IsHelp(const char* a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

}  // namespace

int main(int argc, char** argv) {
  // With no command there is nothing to run, which counts as wrong usage. This test also
  // guarantees that argv[1] exists for the comparisons below.
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (IsHelp(argv[1])) {
    Usage(stdout);
    return 0;
  }
  // Recognised only as the first word; after a command name, --version is passed to that command
  // like any other word.
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("trelvox %s\n", Version().c_str());
    return 0;
  }
  for (const auto& c : kCommands) {
    // The match is exact and case-sensitive, and abbreviations are not accepted.
    if (std::strcmp(argv[1], c.name) != 0) continue;
    // Skips the program name and the command name: `trelvox info a.wav` gives the single word
    // a.wav. With argc at 2 both pointers are equal and the list is empty.
    trelvox::Args args(argv + 2, argv + argc);
    // Looks through all the words before the command sees them, so `trelvox render --help` works
    // although no file is given. The scan does not know which options take values, so --help in
    // the place of a value also prints the help. In `trelvox view -- --help` the scan stops at the
    // -- and the last word is taken as a file.
    for (const auto& a : args) {
      if (a == "--") break;  // the words after it are files
      if (IsHelp(a.c_str())) {
        std::fputs(Help(c).c_str(), stdout);
        // The flush forces buffered text out while its failure can still be reported, for example
        // when the output is a full disk.
        return std::fflush(stdout) == 0 ? 0 : 1;
      }
    }
    try {
      return c.run(args);
    } catch (const trelvox::CUsageError& e) {
      // CUsageError derives from std::runtime_error, so this handler must stand before the general
      // one, which would otherwise catch it and return 1.
      std::fprintf(stderr, "trelvox %s: %s\nusage: trelvox %s\n'trelvox %s --help' tells more.\n", c.name,
                   e.what(), c.usage, c.name);
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "trelvox: %s\n", e.what());
      return 1;
    }
  }
  // Reached only when no row matched, because a matching row returns from inside the loop.
  std::fprintf(stderr, "trelvox: unknown command %s\n", argv[1]);
  Usage(stderr);
  return 2;
}
