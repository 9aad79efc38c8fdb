// What a load reads of a wave file before its peak step: the 40-byte header and the length.
#pragma once

#include <cstdint>
#include <string>

namespace trelvox {

struct CWaveFileInfo {
  uint8_t header[40] = {};
  uint64_t fileLength = 0;
  int32_t dataBytes = 0;  // everything from byte 40 on
};

// Reads the header (one 40-byte read) and the length. Throws CFileException for a file that
// cannot be opened or read, and refuses (COleDispatchException naming the file) one shorter
// than the header or with more sample data than a signed 32-bit length holds.
CWaveFileInfo ReadWaveFileInfo(const std::string& path);

// The length of dataBytes of sample data in seconds at 44,100 four-byte frames a second,
// computed in double precision and rounded to single.
inline float FileLengthInSeconds(int32_t dataBytes) {
  return float(double(dataBytes) * 0.25 * (1.0 / 44100));
}

}  // namespace trelvox
