// What a load reads of a wave file before its peak step: the header, where the sample data lie
// and how long they are.
//
// A file that starts with "RIFF" and "WAVE" is read by its chunks: the format comes from the
// "fmt " chunk, the samples are the body of the "data" chunk (bounded by the end of the file).
// Any other file keeps the plain rule: a 40-byte header, then sample data to the end of the
// file, the format fields read from header bytes 20 to 35 as in the canonical layout.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace trelvox {

// Sample data without a RIFF header start at this byte.
constexpr int64_t kPlainHeaderBytes = 40;

struct CWaveFileInfo {
  uint8_t header[40] = {};  // the file's first 40 bytes (zero past its end)
  uint64_t fileLength = 0;
  bool riff = false;                       // read by its chunks
  int64_t dataOffset = kPlainHeaderBytes;  // where frame 0 starts
  int32_t dataBytes = 0;                   // length of the sample data
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
};

// Reads the header and finds the sample data. Throws CFileException for a file that cannot be
// opened or read, and refuses (CDocumentError naming the file and the problem) a file
// shorter than the 40-byte header, a RIFF wave file without a data chunk, with its data chunk's
// header cut short or with a format chunk shorter than 16 bytes, and sample data longer than a
// signed 32-bit length holds.
CWaveFileInfo ReadWaveFileInfo(const std::string& path);
// The same of file, just opened for reading at path (which names it in the messages), read from
// its start; it is left open.
CWaveFileInfo ReadWaveFileInfo(const std::string& path, CFile& file);

// The length of dataBytes of sample data in seconds at 44,100 four-byte frames a second,
// computed in double precision and rounded to single.
inline float FileLengthInSeconds(int32_t dataBytes) {
  return float(double(dataBytes) * 0.25 * (1.0 / 44100));
}

}  // namespace trelvox
