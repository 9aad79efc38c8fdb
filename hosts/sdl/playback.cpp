#include "hosts/sdl/playback.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace trelvox {

namespace {

// Where the control's frame 0 lies in the file.
constexpr uint64_t kFrameZeroOffset = 40;
constexpr uint64_t kFrameBytes = 4;

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

CWavePcm ReadWavePcm(const std::string& path) {
  auto fail = [&](const std::string& why) { return std::runtime_error("cannot play " + path + ": " + why); };
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw fail(std::strerror(errno));
  FileCloser closer{f};
  if (fseeko(f, 0, SEEK_END) != 0) throw fail(std::strerror(errno));
  const off_t size = ftello(f);
  if (size < 0) throw fail(std::strerror(errno));
  const uint64_t length = uint64_t(size);
  unsigned char head[12];
  if (fseeko(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) ||
      std::memcmp(head + 8, "WAVE", 4))
    throw fail("not a RIFF wave file");

  bool haveFormat = false;
  CWavePcm pcm;
  uint64_t pos = 12;
  while (pos + 8 <= length) {
    unsigned char ch[8];
    if (fseeko(f, off_t(pos), SEEK_SET) != 0 || std::fread(ch, 1, 8, f) != 8) break;
    const uint64_t chunkSize = Le32(ch + 4);
    if (!std::memcmp(ch, "fmt ", 4)) {
      unsigned char fmt[16];
      if (chunkSize < 16 || std::fread(fmt, 1, 16, f) != 16) throw fail("its format chunk is cut short");
      const uint16_t tag = Le16(fmt), channels = Le16(fmt + 2), bits = Le16(fmt + 14);
      if ((tag != 1 && tag != 0xFFFE) || channels != 2 || bits != 16)
        throw fail("not 16-bit stereo PCM (format " + std::to_string(tag) + ", " + std::to_string(channels) +
                   " channels, " + std::to_string(bits) + " bits)");
      pcm.sampleRate = int(Le32(fmt + 4));
      if (pcm.sampleRate <= 0 || pcm.sampleRate > 768000)
        throw fail("bad sample rate " + std::to_string(Le32(fmt + 4)));
      haveFormat = true;
    } else if (!std::memcmp(ch, "data", 4)) {
      if (!haveFormat) throw fail("no format chunk before the data");
      pcm.dataStart = pos + 8;
      // A size of 0 or one past the end (a file still being written) means "to the end".
      uint64_t end = chunkSize == 0 ? length : std::min(length, pcm.dataStart + chunkSize);
      pcm.dataEnd = pcm.dataStart + (end - pcm.dataStart) / kFrameBytes * kFrameBytes;
      return pcm;
    }
    pos += 8 + chunkSize + (chunkSize & 1);
  }
  throw fail(haveFormat ? "no data chunk" : "no format chunk");
}

CPlayback::~CPlayback() {
  Stop();
  if (m_device) SDL_CloseAudioDevice(m_device);
  if (m_audioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CPlayback::OpenDevice(int sampleRate) {
  if (!m_audioInit) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw std::runtime_error(std::string("cannot start audio: ") + SDL_GetError());
    m_audioInit = true;
  }
  if (m_device && m_deviceRate == sampleRate) return;
  if (m_device) SDL_CloseAudioDevice(m_device);
  m_device = 0;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = sampleRate;
  want.format = AUDIO_S16LSB;  // as the file stores its samples
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have;
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
  if (m_device == 0) throw std::runtime_error(std::string("cannot open the audio device: ") + SDL_GetError());
  m_deviceRate = sampleRate;
}

void CPlayback::Play(const std::string& path, int64_t startFrame, int64_t endFrame) {
  Stop();
  const CWavePcm pcm = ReadWavePcm(path);
  OpenDevice(pcm.sampleRate);
  auto byteOf = [&](int64_t frame) {
    const uint64_t b = kFrameZeroOffset + uint64_t(std::max<int64_t>(frame, 0)) * kFrameBytes;
    const uint64_t c = std::clamp(b, pcm.dataStart, pcm.dataEnd);
    return pcm.dataStart + (c - pcm.dataStart) / kFrameBytes * kFrameBytes;
  };
  const uint64_t start = byteOf(startFrame);
  const uint64_t end = endFrame < 0 ? pcm.dataEnd : byteOf(endFrame);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot play " + path + ": " + std::strerror(errno));
  m_file = f;
  m_path = path;
  m_startByte = m_nextByte = start;
  m_endByte = std::max(start, end);
  SDL_ClearQueuedAudio(m_device);
  try {
    Pump();
  } catch (...) {
    Stop();
    throw;
  }
  SDL_PauseAudioDevice(m_device, 0);
}

void CPlayback::Stop() {
  if (m_device) {
    SDL_PauseAudioDevice(m_device, 1);
    SDL_ClearQueuedAudio(m_device);
  }
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

bool CPlayback::Pump() {
  if (!m_file) return false;
  // About a third of a second queued ahead: enough to ride out a slow frame, little enough
  // that stopping is prompt.
  const uint64_t ahead = uint64_t(m_deviceRate) * kFrameBytes / 3;
  std::vector<unsigned char> buffer;
  while (m_nextByte < m_endByte && SDL_GetQueuedAudioSize(m_device) < ahead) {
    const size_t n = size_t(std::min<uint64_t>(m_endByte - m_nextByte, 64 * 1024));
    buffer.resize(n);
    if (fseeko(m_file, off_t(m_nextByte), SEEK_SET) != 0 || std::fread(buffer.data(), 1, n, m_file) != n) {
      Stop();
      throw std::runtime_error("cannot play " + m_path + ": the file cannot be read any more");
    }
    if (SDL_QueueAudio(m_device, buffer.data(), Uint32(n)) != 0) {
      Stop();
      throw std::runtime_error(std::string("audio: ") + SDL_GetError());
    }
    m_nextByte += n;
  }
  if (m_nextByte >= m_endByte && SDL_GetQueuedAudioSize(m_device) == 0) {
    Stop();
    return false;
  }
  return true;
}

int64_t CPlayback::HeardFrame() const {
  if (!m_file) return -1;
  const uint64_t queued = SDL_GetQueuedAudioSize(m_device);
  const uint64_t heard = m_nextByte > queued ? m_nextByte - queued : m_startByte;
  return int64_t((std::max(heard, m_startByte) - kFrameZeroOffset) / kFrameBytes);
}

}  // namespace trelvox
