// Wave files of known content for the loading tests, and the view record as one comparable
// text.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "document/waveview.h"
#include "support/support.h"

namespace trelvox {

// Frame i of the sample data holds the 32-bit little-endian value 0x80000000 | i.
inline uint32_t FrameValue(uint64_t i) { return 0x80000000u | uint32_t(i); }

inline std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = char(uint8_t(v >> (8 * k)));
  return s;
}

// A 40-byte header (the canonical one without its data-size field) and the given sample data.
inline std::string Header40(uint32_t rate = 44100, uint16_t channels = 2, uint16_t bits = 16) {
  std::vector<uint8_t> h = WaveHeader(0, channels, bits, rate);
  return std::string(h.begin(), h.begin() + 40);
}

inline std::string PatternData(size_t frames) {
  std::string d;
  d.reserve(frames * 4);
  for (size_t i = 0; i < frames; ++i) d += Le32(FrameValue(i));
  return d;
}

inline void WriteWave(const std::string& path, const std::string& data,
                      const std::string& header = Header40()) {
  WriteFileBytes(path, header + data);
}

// Everything a load may change, in one comparable text.
inline std::string Describe(const CWaveView& v) {
  std::ostringstream s;
  s << "wave=" << v.m_strWavePath << " peak=" << v.m_strPeakPath << " ceiling=" << v.m_nZoomCeiling
    << " bytes=" << v.m_nDataBytes << " zoom=" << v.m_nZoom << " cache=" << v.m_nCacheZoom
    << " loaded=" << v.m_bLoaded << " scroll=" << v.m_nScroll << " points=" << v.m_nPointCount
    << " active=" << v.m_nActiveEnd << " fixed=" << v.m_nFixedEnd << " source=" << v.m_strPeakSourcePath
    << "," << v.m_nPeakSourceLength << "," << v.m_nPeakSourceTime << " owns=" << v.m_bOwnsPeakFile
    << " header=" << std::string(reinterpret_cast<const char*>(v.m_header), sizeof v.m_header);
  return s.str();
}

inline HRESULT Load(CControlHarness& h, const std::string& path, std::string* error = nullptr) {
  return h.Call("LoadWaveFile", {CVariant::String(path)}, nullptr, error);
}

}  // namespace trelvox
