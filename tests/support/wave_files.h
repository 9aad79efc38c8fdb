// Wave files of known content for the loading tests, and the view record as one comparable
// text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "render/waveview.h"
#include "support/support.h"

namespace trelvox {

// Frame i of the sample data holds the 32-bit little-endian value 0x80000000 | i.
inline uint32_t FrameValue(uint64_t i) { return 0x80000000u | uint32_t(i); }

inline std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = char(uint8_t(v >> (8 * k)));
  return s;
}

// A 40-byte header without the RIFF signature, so that the sample data start at byte 40 (the
// canonical header's format fields, its first four bytes and its data-size field left out).
inline std::string Header40(uint32_t rate = 44100, uint16_t channels = 2, uint16_t bits = 16) {
  std::vector<uint8_t> h = WaveHeader(0, channels, bits, rate);
  std::string s(h.begin(), h.begin() + 40);
  s.replace(0, 4, "TRVX");
  return s;
}

// RIFF wave files built chunk by chunk: an id, a 32-bit size and the body padded to an even
// length (sizeField replaces the size written, for damaged and streamed files).
inline std::string Chunk(const std::string& id, const std::string& body, int64_t sizeField = -1) {
  std::string c = id + Le32(sizeField < 0 ? uint32_t(body.size()) : uint32_t(sizeField)) + body;
  if (body.size() % 2) c += '\0';
  return c;
}
// The body of a fmt chunk: PCM, or WAVE_FORMAT_EXTENSIBLE (40 bytes) when extensible.
inline std::string FmtBody(uint16_t channels = 2, uint16_t bits = 16, uint32_t rate = 44100,
                           bool extensible = false) {
  std::vector<uint8_t> h = WaveHeader(0, channels, bits, rate);
  std::string body(h.begin() + 20, h.begin() + 36);
  if (!extensible) return body;
  body[0] = char(0xFE);
  body[1] = char(0xFF);
  // cbSize 22, valid bits, channel mask, the PCM sub-format GUID.
  body += std::string("\x16\0", 2) + char(bits) + '\0' + Le32(3) +
          std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16);
  return body;
}
inline std::string RiffWave(const std::string& chunks) {
  return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// The tone of the mouse tests: 100,000 frames of a sine on the left and its negation on the
// right (amplitude 20,000), so that the zoom ceiling is 128 and 781 columns fill a 600-column
// view.
inline void WriteToneWave(const std::string& path) {
  std::vector<Frame> frames(100000);
  for (size_t i = 0; i < frames.size(); ++i) {
    const int16_t s = int16_t(20000 * std::sin(double(i) * 0.05));
    frames[i] = {s, int16_t(-s)};
  }
  WriteFrames(path, frames);
}

inline std::string PatternData(size_t frames) {
  std::string d;
  d.reserve(frames * 4);
  for (size_t i = 0; i < frames; ++i) d += Le32(FrameValue(i));
  return d;
}

// The peak file of the given sample data, computed here from the samples: for every group of
// 128 frames (and a last, shorter one) the left minimum and maximum, then the right ones, a
// last partial frame completed with zero bytes.
inline std::string PeakBytes(std::string data) {
  data.resize((data.size() + 3) / 4 * 4, '\0');
  auto sample = [&](size_t at) { return int16_t(uint16_t(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8)); };
  std::string out;
  for (size_t g = 0; g * 512 < data.size(); ++g) {
    int16_t ext[4] = {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
    for (size_t f = g * 128; f < (g + 1) * 128 && 4 * f < data.size(); ++f) {
      const int16_t l = sample(4 * f), r = sample(4 * f + 2);
      ext[0] = std::min(ext[0], l);
      ext[1] = std::max(ext[1], l);
      ext[2] = std::min(ext[2], r);
      ext[3] = std::max(ext[3], r);
    }
    for (int16_t v : ext) {
      out += char(uint8_t(uint16_t(v)));
      out += char(uint8_t(uint16_t(v) >> 8));
    }
  }
  return out;
}

inline void WriteWave(const std::string& path, const std::string& data,
                      const std::string& header = Header40()) {
  WriteFileBytes(path, header + data);
}

// Everything a load may change, in one comparable text.
inline std::string Describe(const CWaveView& v) {
  std::ostringstream s;
  s << "wave=" << v.m_strWavePath << " peak=" << v.PeakPath() << " ceiling=" << v.m_nZoomCeiling
    << " bytes=" << v.m_nDataBytes << " zoom=" << v.m_nZoom << " cache=" << v.m_nCacheZoom
    << " loaded=" << v.m_bLoaded << " scroll=" << v.m_nScroll << " points=" << v.m_nPointCount
    << " active=" << v.m_nActiveEnd << " fixed=" << v.m_nFixedEnd << " source=" << v.m_peakFile.Source().path
    << "," << v.m_peakFile.Source().length << "," << v.m_peakFile.Source().time << ","
    << v.m_peakFile.Source().identity.volume << "," << v.m_peakFile.Source().identity.index << ","
    << v.m_peakFile.Source().identity.changeTime << " owns=" << v.m_peakFile.Built()
    << " header=" << std::string(reinterpret_cast<const char*>(v.m_header), sizeof v.m_header)
    << " offset=" << v.m_nDataOffset << " format=" << v.m_nChannels << "," << v.m_nBitsPerSample
    << " cachegeometry=" << v.m_nCacheScaleHeight << "," << v.m_nCacheBottom;
  return s.str();
}

inline HRESULT Load(CControlHarness& h, const std::string& path, std::string* error = nullptr) {
  return h.Call("LoadWaveFile", {CVariant::String(path)}, nullptr, error);
}

}  // namespace trelvox
