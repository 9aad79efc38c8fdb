// Writes 16-bit stereo 44.1 kHz wave files with a canonical 44-byte header.
#pragma once

#include <cstdint>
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
// The demonstration file: with no tone, sections of a tone with a swell, a chirp, silence,
// noise and decaying plucks; written in blocks, so any length fits in little memory.
void GenerateWave(const std::string& path, const CWaveGenOptions& options);

}  // namespace trelvox
