// The input as a `trelvox host` script. Scripts name files: every path a command reads or
// writes (png, save, savestream, load, loadstream, call LoadWaveFile) is confined to a
// scratch directory, window sizes are capped at 1000 x 1000, and a script is cut after 256
// lines or once the commands that may paint would have covered 30 million pixels, so that
// runs stay quick and touch nothing outside. The confined paths are absolute,
// so the working directory stays libFuzzer's. The scratch directory holds a few small wave
// files for the script to load, written afresh for every input.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "framework/dispatch.h"
#include "fuzz/fuzz_support.h"
#include "hosts/headless/host_script.h"

using namespace trelvox;

namespace {

constexpr size_t kMaxLines = 256;
constexpr long long kMaxWindow = 1000;
constexpr uint64_t kPixelBudget = 30'000'000;
constexpr uint64_t kDefaultWindowPixels = 600 * 200;  // create with no size

std::string g_workDir;
std::string g_tmpDir;
std::vector<std::pair<std::string, std::vector<uint8_t>>> g_fixtures;

// Discards what it is given, so every result is still formatted.
class CNullBuf : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The file name of a path, in plain characters, inside the scratch directory.
std::string Confine(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name;
  for (char ch : base) {
    unsigned char u = static_cast<unsigned char>(ch);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
        u == '-')
      name += ch;
    if (name.size() == 32) break;
  }
  if (name.empty() || name == "." || name == "..") name = "x";
  return g_workDir + "/" + name;
}

// A word the host reads as a number, as it reads it.
bool ReadNumber(const std::string& word, long long* value) {
  const char* b = word.c_str();
  char* e = nullptr;
  errno = 0;
  long long v = std::strtoll(b, &e, 0);
  if (word.empty() || *e || errno) return false;
  *value = v;
  return true;
}

// A number the host would read as a window dimension above the cap becomes the cap.
std::string CapDimension(const std::string& word) {
  long long v = 0;
  if (!ReadNumber(word, &v)) return word;  // the host refuses it as it is
  return v > kMaxWindow ? std::to_string(kMaxWindow) : word;
}

// The window a create or size line (already capped) asks for, in pixels; at most the cap.
uint64_t WindowPixels(const std::vector<std::string>& w) {
  long long width = 0, height = 0;
  if (w.size() >= 3 && ReadNumber(w[w.size() - 2], &width) && ReadNumber(w.back(), &height) && width >= 0 &&
      height >= 0)
    return uint64_t(width) * uint64_t(height);
  return w[0] == "create" ? kDefaultWindowPixels : 0;
}

// Commands that never paint the window.
bool Cheap(const std::string& cmd) {
  for (const char* c : {"get", "put", "save", "savestream", "load", "loadstream", "timer", "cursor",
                        "capture", "invalid", "pixel", "debug"})
    if (cmd == c) return true;
  return false;
}

bool NamesFiles(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  if (cmd == "png" || cmd == "save" || cmd == "savestream" || cmd == "load" || cmd == "loadstream")
    return true;
  return cmd == "call" && w.size() >= 2 && EqualsNoCase(w[1], "LoadWaveFile");
}

std::string Filter(const std::string& script) {
  std::istringstream in(script);
  std::string line, out;
  // What the commands that may paint would cover, taking the window as the largest asked for.
  uint64_t window = 0, spent = 0;
  for (size_t n = 0; n < kMaxLines && std::getline(in, line); ++n) {
    std::vector<std::string> w;
    std::string error;
    if (!SplitWords(line, &w, &error) || w.empty()) {
      out += line + "\n";  // the host reports it or skips it, as it stands
      continue;
    }
    size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] == '#') continue;  // a comment
    bool changed = false;
    if (NamesFiles(w)) {
      for (size_t i = w[0] == "call" ? 2 : 1; i < w.size(); ++i) w[i] = Confine(w[i]);
      changed = true;
    } else if (w[0] == "create" || w[0] == "size") {
      for (size_t i = 1; i < w.size(); ++i) w[i] = CapDimension(w[i]);
      window = std::max(window, WindowPixels(w));
      changed = true;
    }
    if (!Cheap(w[0])) {
      spent += w[0] == "png" ? 3 * window : window;  // writing a picture costs a few paints
      if (spent > kPixelBudget) break;
    }
    if (!changed) {
      out += line + "\n";
      continue;
    }
    std::string rewritten;
    for (size_t i = 0; i < w.size(); ++i) rewritten += (i ? " " : "") + QuoteWord(w[i]);
    out += rewritten + "\n";
  }
  return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz::PrivateDir("host");
  g_workDir = root + "/work";
  g_tmpDir = root + "/tmp";
  std::filesystem::create_directory(g_workDir);
  std::filesystem::create_directory(g_tmpDir);
  fuzz::SetTmpdir(g_tmpDir);

  // Wave files a script can load by these names.
  g_fixtures.emplace_back("tone.wav", fuzz::SmallWave(3000, 1));
  g_fixtures.emplace_back("short.wav", fuzz::SmallWave(3, 2));
  g_fixtures.emplace_back("header.wav", fuzz::SmallWave(0, 3));
  std::vector<uint8_t> tiny = fuzz::SmallWave(0, 4);
  tiny.resize(20);
  g_fixtures.emplace_back("tiny.wav", tiny);
  g_fixtures.emplace_back("odd.wav", Concat(fuzz::SmallWave(100, 5), {0x12, 0x34, 0x56}));
  g_fixtures.emplace_back("mono.wav", Concat(WaveHeader(800, 1, 16), std::vector<uint8_t>(800, 0x5A)));
  g_fixtures.emplace_back("eight.wav", Concat(WaveHeader(800, 2, 8), std::vector<uint8_t>(800, 0xA5)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearDir(g_workDir);
  for (const auto& [name, bytes] : g_fixtures)
    fuzz::WriteFile(g_workDir + "/" + name, bytes.data(), bytes.size());

  std::istringstream script(Filter(std::string(reinterpret_cast<const char*>(data), size)));
  CNullBuf sink;
  std::ostream out(&sink);
  RunHostScript(script, out);

  // The script's control is gone with the host, and with it every peak file it built.
  std::vector<std::string> left = fuzz::ListDir(g_tmpDir);
  if (!left.empty()) fuzz::Fail("left behind in the temporary directory once the host was done: " + left[0]);
  return 0;
}
