// Runs a fuzz target's entry points over files instead of libFuzzer's search: every file named
// on the command line, and every file of each directory named (sorted, hidden files left out),
// once each, in that order. Where libFuzzer cannot be had (the Windows build) and in the
// tests, the targets' corpus and committed reproducers go through the very code libFuzzer
// runs. A broken promise aborts as under libFuzzer; the input that was running is printed
// first.
// Usage: fuzz_TARGET_replay PATH...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being run, for a report of a crash (fuzz/replay_crash_*.cpp).
std::string g_current;

}  // namespace

namespace trelvox::fuzz {
const char* ReplayCurrentInput() { return g_current.c_str(); }
}  // namespace trelvox::fuzz

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH...   (files, or directories of inputs)\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(p, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind('.', 0) != 0) files.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", argv[i], ec.message().c_str());
        return 2;
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(p, ec)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "replay: %s is neither a file nor a directory\n", argv[i]);
      return 2;
    }
  }
  LLVMFuzzerInitialize(&argc, &argv);
  for (const auto& path : inputs) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
      return 2;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    g_current = path.string();
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", g_current.c_str(), data.size());
    // (A copy of its own, as libFuzzer gives: a read past the end is the target's fault.)
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
  }
  g_current.clear();
  std::printf("replay: %zu inputs, no failure\n", inputs.size());
  return 0;
}
