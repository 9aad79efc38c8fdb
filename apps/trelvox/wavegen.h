// Writes 16-bit stereo 44.1 kHz wave files with a canonical 44-byte header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace trelvox {

struct CWaveGenOptions {
  double seconds = 10.0;
  double toneHz = 0.0;  // > 0: a steady tone (left at the given pitch, right a fifth above)
  double noise = 0.0;   // 0 to 1: white noise mixed in
  uint32_t seed = 1;
};

using Frame = std::pair<int16_t, int16_t>;

// The canonical 44-byte header for the given data length.
std::vector<uint8_t> WaveHeader(uint32_t dataBytes, uint16_t channels = 2, uint16_t bits = 16,
                                uint32_t rate = 44100);
// A file with the canonical header and the given frames.
void WriteFrames(const std::string& path, const std::vector<Frame>& frames, uint16_t channels = 2,
                 uint16_t bits = 16);
// The most frames a generated file holds: as much sample data as the control reads (a signed
// 32-bit length of whole frames).
constexpr int64_t kWaveGenMaxFrames = 0x7FFFFFFF / 4;

// Throws std::invalid_argument for an option out of its range (a length the control cannot
// load among them).
void CheckWaveGenOptions(const CWaveGenOptions& options);
// The demonstration file: with no tone, sections of a tone with a swell, a chirp, silence,
// noise and decaying plucks; written in blocks, so any length fits in little memory.
void GenerateWave(const std::string& path, const CWaveGenOptions& options);
// The same file's bytes, handed to write block after block.
void GenerateWave(const std::function<void(const uint8_t* data, size_t bytes)>& write,
                  const CWaveGenOptions& options);

}  // namespace trelvox
