// The scriptable host: reads commands, drives one control in a headless window, prints
// results and events in a fixed text form.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace trelvox {

class COleControl;

struct CHostOptions {
  // Creates a control by ProgID (create PROGID [W H]); returns null with *error set when it
  // cannot. Unset: only the built-in class object is available.
  std::function<COleControl*(const std::string& progid, std::string* error)> createByProgId;
  // Told of each control created, before it is initialised (the trelvox command has the peak
  // files it builds removed on a signal).
  std::function<void(COleControl& control)> created;
  // Files that png, save and savestream must not write over (the script itself); the wave files
  // loaded through LoadWaveFile are refused too.
  std::vector<std::string> inputs;
};

// Splits a command line into words: blanks separate, a word in double quotes may hold
// blanks, with \" and \\ inside quotes.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);
std::string QuoteWord(const std::string& text);

// The largest window the host and the command make: each side at most this many pixels (a
// window of 32767 x 32767 would take 4 GiB a buffer).
constexpr int kMaxWindowSide = 16384;

// The most a file of saved properties (a bag's text, a stream's bytes) may hold: a few hundred
// bytes in practice.
constexpr size_t kMaxPropertyFileBytes = 1 << 20;

// Reads a file of saved properties whole: a regular file, a FIFO (a shell's <(...)) or a
// device, but no more than kMaxPropertyFileBytes of it. Throws std::runtime_error "cannot read
// PATH: REASON" for a file that cannot be opened or is a directory, "PATH: too large for saved
// properties: more than 1,048,576 bytes" for one that gives more.
std::string ReadPropertyFile(const std::string& path);

// Runs a script; returns the exit status: 1 when any command failed, else 0.
int RunHostScript(std::istream& in, std::ostream& out, const CHostOptions& options = {});

}  // namespace trelvox
