#include "document/wavefile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document_error.h"
#include "platform/file.h"

namespace trelvox {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
  throw CDocumentError(path + ": " + reason);
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// Reads the file at any offset through one window of bytes, so that walking many small chunks
// costs one read per window, not one per chunk.
class CWindowReader {
 public:
  CWindowReader(CFile& file, uint64_t length) : m_file(file), m_length(length), m_buf(kWindow) {}

  // The bytes [at, at + n) as far as the file has them; returns how many there are.
  size_t Get(uint64_t at, size_t n, const uint8_t** bytes) {
    if (at >= m_length) return 0;
    n = size_t(std::min<uint64_t>(n, m_length - at));
    if (at < m_start || at + n > m_start + m_filled) {
      m_file.Seek(int64_t(at), CFile::begin);
      m_start = at;
      m_filled = m_file.Read(m_buf.data(), kWindow);
      n = std::min<size_t>(n, m_filled);
    }
    *bytes = m_buf.data() + (at - m_start);
    return n;
  }

 private:
  static constexpr UINT kWindow = 65536;
  CFile& m_file;
  uint64_t m_length;
  std::vector<uint8_t> m_buf;
  uint64_t m_start = 0;
  size_t m_filled = 0;
};

void ReadFormat(CWaveFileInfo& info, const uint8_t* fmt) {
  info.formatTag = Le16(fmt);
  info.channels = Le16(fmt + 2);
  info.sampleRate = Le32(fmt + 4);
  info.bitsPerSample = Le16(fmt + 14);
}

// Walks the chunks after "RIFF" size "WAVE": each an id, a 32-bit size and a body padded to an
// even length. Sets the format and the sample data's offset; returns the data's length (up to
// the end of the file: a size of 0xFFFFFFFF, as writers that stream leave it, reaches the end).
uint64_t WalkChunks(const std::string& path, CFile& file, CWaveFileInfo& info) {
  CWindowReader reader(file, info.fileLength);
  bool haveFormat = false, haveData = false;
  uint64_t dataSize = 0;
  uint64_t at = 12;
  const uint8_t* p = nullptr;
  while (!(haveFormat && haveData)) {
    const size_t got = reader.Get(at, 8, &p);
    if (got < 8) {
      if (got >= 4 && std::memcmp(p, "data", 4) == 0)
        Refuse(path, "not a wave file: its data chunk header is cut short by the end of the file");
      break;
    }
    const uint64_t size = Le32(p + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(p, "fmt ", 4) == 0 && !haveFormat) {
      if (size < 16) Refuse(path, "not a wave file: its fmt chunk is shorter than 16 bytes");
      if (reader.Get(body, 16, &p) < 16)
        Refuse(path, "not a wave file: its fmt chunk is cut short by the end of the file");
      ReadFormat(info, p);
      haveFormat = true;
    } else if (std::memcmp(p, "data", 4) == 0 && !haveData) {
      info.dataOffset = int64_t(body);
      dataSize = std::min<uint64_t>(size, info.fileLength - body);
      haveData = true;
    }
    at = body + size + (size & 1);
  }
  if (!haveData) Refuse(path, "not a wave file: it has no data chunk");
  if (!haveFormat) Refuse(path, "not a wave file: it has no fmt chunk");
  return dataSize;
}

}  // namespace

CWaveFileInfo ReadWaveFileInfo(const std::string& path) {
  CFile file(path, CFile::modeRead | CFile::typeBinary);
  CWaveFileInfo info = ReadWaveFileInfo(path, file);
  file.Close();
  return info;
}

CWaveFileInfo ReadWaveFileInfo(const std::string& path, CFile& file) {
  CWaveFileInfo info;
  const UINT got = file.Read(info.header, UINT(kPlainHeaderBytes));
  info.fileLength = file.GetLength();
  info.riff =
      got >= 12 && std::memcmp(info.header, "RIFF", 4) == 0 && std::memcmp(info.header + 8, "WAVE", 4) == 0;
  uint64_t data = 0;
  if (info.riff) {
    data = WalkChunks(path, file, info);
  } else {
    if (got < kPlainHeaderBytes || info.fileLength < uint64_t(kPlainHeaderBytes))
      Refuse(path, "not a wave file: shorter than its 40-byte header");
    ReadFormat(info, info.header + 20);
    data = info.fileLength - uint64_t(kPlainHeaderBytes);
  }
  if (data > uint64_t(INT32_MAX))
    Refuse(path, "too long: " + std::to_string(data) +
                     " bytes of sample data do not fit a signed 32-bit length (at most 2147483647)");
  info.dataBytes = int32_t(data);
  return info;
}

}  // namespace trelvox
