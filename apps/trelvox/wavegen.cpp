/*
 * Synthesises 16-bit stereo samples and puts a wave header in front of them. The callback form of
 * GenerateWave does the work: the header goes out first, so the frame count is fixed before any
 * sample exists, and the samples follow in blocks. The path form only supplies a file as the
 * receiver, while WriteFrames builds its whole file in memory and writes it once. Equal options
 * give equal bytes, because the noise depends only on the seed.
 */
#include "apps/trelvox/wavegen.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/file.h"

namespace trelvox {

namespace {
// Stores the low byte first, as RIFF requires; the caller guarantees that both positions exist.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Limits before rounding, since mixed noise or rounding up could pass the 16-bit range and the
// cast would wrap.
int16_t Clip(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return int16_t(std::lrint(v));
}
}  // namespace

std::vector<uint8_t> WaveHeader(uint32_t dataBytes, uint16_t channels, uint16_t bits, uint32_t rate) {
  std::vector<uint8_t> h(44, 0);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, plus the data.
  Put32(h, 4, 36 + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(h, 16, 16);
  Put16(h, 20, 1);  // PCM
  Put16(h, 22, channels);
  Put32(h, 24, rate);
  // Bytes per frame: 2 channels of 16 bits give 4, hence 176400 bytes a second at 44100 Hz.
  uint16_t block = uint16_t(channels * bits / 8);
  Put32(h, 28, rate * block);
  Put16(h, 32, block);
  Put16(h, 34, bits);
  std::memcpy(&h[36], "data", 4);
  Put32(h, 40, dataBytes);
  return h;
}

// Each frame is stored as four bytes, left then right; channels and bits go only into the header.
void WriteFrames(const std::string& path, const std::vector<Frame>& frames, uint16_t channels,
                 uint16_t bits) {
  std::vector<uint8_t> out = WaveHeader(uint32_t(frames.size() * 4), channels, bits);
  out.reserve(44 + frames.size() * 4);
  for (const auto& [l, r] : frames) {
    out.push_back(uint8_t(uint16_t(l)));
    out.push_back(uint8_t(uint16_t(l) >> 8));
    out.push_back(uint8_t(uint16_t(r)));
    out.push_back(uint8_t(uint16_t(r) >> 8));
  }
  CFile f(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  f.Write(out.data(), UINT(out.size()));
  f.Close();
}

void GenerateWave(const std::string& path, const CWaveGenOptions& o) {
  // Checked before opening, because modeCreate truncates: a bad option leaves an existing file
  // untouched.
  CheckWaveGenOptions(o);
  CFile f(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  GenerateWave([&f](const uint8_t* data, size_t bytes) { f.Write(data, UINT(bytes)); }, o);
  f.Close();
}

// The conditions are written negated so that NaN, which fails every comparison, is rejected too.
void CheckWaveGenOptions(const CWaveGenOptions& o) {
  // At most the sample data the control reads: a signed 32-bit length of whole frames.
  if (!(o.seconds >= 0) || !(o.seconds * 44100.0 < double(kWaveGenMaxFrames) + 0.5))
    throw std::invalid_argument(
        "seconds must be between 0 and 12173.94 (3 h 22 min: the control reads at most " +
        std::to_string(kWaveGenMaxFrames) + " frames)");
  if (!(o.noise >= 0 && o.noise <= 1)) throw std::invalid_argument("noise must be between 0 and 1");
  if (!(o.toneHz >= 0 && o.toneHz < 22050)) throw std::invalid_argument("tone must be below 22050 Hz");
}

void GenerateWave(const std::function<void(const uint8_t* data, size_t bytes)>& write,
                  const CWaveGenOptions& o) {
  CheckWaveGenOptions(o);
  const uint64_t frames = uint64_t(std::llround(o.seconds * 44100.0));
  std::vector<uint8_t> header = WaveHeader(uint32_t(frames * 4));
  write(header.data(), header.size());

  const double rate = 44100.0, twoPi = 6.283185307179586;
  // A xorshift state of zero would stay zero for good, so seed 0 acts as 1.
  uint32_t rng = o.seed ? o.seed : 1;
  auto noise = [&rng]() {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return double(rng) / 2147483648.0 - 1.0;
  };
  // Phases are accumulated step by step, so the wave stays continuous while the chirp changes its
  // pitch.
  double phaseL = 0, phaseR = 0;
  std::vector<uint8_t> block;
  block.reserve(4 * 65536);
  for (uint64_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    // Dividing by frames - 1 puts the last frame at exactly 1; a single frame would divide by
    // zero.
    double u = frames > 1 ? double(i) / double(frames - 1) : 0.0;  // position 0..1
    double l = 0, r = 0, fl = 0, fr = 0, amp = 0;
    if (o.toneHz > 0) {
      fl = o.toneHz;
      fr = o.toneHz * 1.5;
      amp = 0.6;
    } else if (u < 0.25) {  // a tone that swells and fades, the right channel a fifth above
      fl = 220;
      fr = 330;
      amp = 0.85 * std::sin(u / 0.25 * 3.141592653589793);
    } else if (u < 0.5) {  // a chirp from 60 Hz to 3 kHz, louder on the right
      double v = (u - 0.25) / 0.25;
      // Exponential sweep: 60 Hz at v = 0, about 424 Hz halfway, 3000 Hz at v = 1.
      fl = fr = 60.0 * std::pow(50.0, v);
      amp = 0.5 + 0.4 * v;
    } else if (u < 0.6) {  // silence
      amp = 0;
    } else if (u < 0.85) {  // noise ramps
      double v = (u - 0.6) / 0.25;
      l = 0.7 * v * noise();
      r = 0.7 * (1 - v) * noise();
    } else {  // plucks every half second, decaying
      // Restarts at 0 every half second; the level has fallen to about 0.011 by then.
      double local = std::fmod(t, 0.5);
      fl = 440;
      fr = 554.37;
      amp = std::exp(-local * 9.0);
    }
    phaseL += twoPi * fl / rate;
    phaseR += twoPi * fr / rate;
    // One subtraction is enough: the highest pitch, below 33075 Hz, advances less than a full turn
    // per frame.
    if (phaseL > twoPi) phaseL -= twoPi;
    if (phaseR > twoPi) phaseR -= twoPi;
    l += amp * std::sin(phaseL);
    // The chirp uses the left phase for both channels, since the first section left the two phases
    // apart.
    r += amp * (o.toneHz > 0 || u >= 0.85 || u < 0.25 ? std::sin(phaseR) : std::sin(phaseL) * 1.0);
    if (o.noise > 0) {
      // A crossfade, not a sum: at noise 1 the signal is gone entirely.
      l = l * (1 - o.noise) + o.noise * noise();
      r = r * (1 - o.noise) + o.noise * noise();
    }
    int16_t sl = Clip(l * 32767.0), sr = Clip(r * 32767.0);
    block.push_back(uint8_t(uint16_t(sl)));
    block.push_back(uint8_t(uint16_t(sl) >> 8));
    block.push_back(uint8_t(uint16_t(sr)));
    block.push_back(uint8_t(uint16_t(sr) >> 8));
    if (block.size() >= 4 * 65536) {
      write(block.data(), block.size());
      block.clear();
    }
  }
  // The remainder after the last full block of 65536 frames; nothing is left for zero frames or an
  // exact multiple.
  if (!block.empty()) write(block.data(), block.size());
}

}  // namespace trelvox
