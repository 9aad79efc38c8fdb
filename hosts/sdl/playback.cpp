/*
 * Plays a range of a wave file by queueing its bytes to an SDL audio device. Play finds the
 * samples with ReadWavePcm, opens a device at their rate and fills the queue once; after that the
 * caller must keep calling Pump until it returns false. Positions are kept as byte offsets in the
 * file, and an open m_file is what marks playback as running.
 */
#include "hosts/sdl/playback.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "document/wavefile.h"

namespace trelvox {

namespace {

// Two channels of 16-bit samples.
constexpr uint64_t kFrameBytes = 4;

}  // namespace

CWavePcm ReadWavePcm(const std::string& path) {
  // Where the control reads the samples from: frame f of the control is frame f heard.
  CWaveFileInfo info;
  try {
    info = ReadWaveFileInfo(path);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cannot play ") + e.what());
  }
  auto fail = [&](const std::string& why) { return std::runtime_error("cannot play " + path + ": " + why); };
  // Tag 1 is plain PCM and 0xFFFE the extensible wave format.
  if ((info.formatTag != 1 && info.formatTag != 0xFFFE) || info.channels != 2 || info.bitsPerSample != 16)
    throw fail("not 16-bit stereo PCM (format " + std::to_string(info.formatTag) + ", " +
               std::to_string(info.channels) + " channels, " + std::to_string(info.bitsPerSample) + " bits)");
  if (info.sampleRate == 0 || info.sampleRate > 768000)
    throw fail("bad sample rate " + std::to_string(info.sampleRate));
  CWavePcm pcm;
  pcm.sampleRate = int(info.sampleRate);
  pcm.dataStart = uint64_t(info.dataOffset);
  // Rounded down to whole frames: 10 bytes of data count as 8.
  pcm.dataEnd = pcm.dataStart + uint64_t(info.dataBytes) / kFrameBytes * kFrameBytes;
  return pcm;
}

// Stop needs the device, so it comes first; the device is closed before the audio subsystem goes.
CPlayback::~CPlayback() {
  Stop();
  if (m_device) SDL_CloseAudioDevice(m_device);
  if (m_audioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Keeps the open device while the rate stays the same. Otherwise m_device is cleared before the
// new one is opened, so a failure does not leave a closed device's id behind.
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
  // Turns a frame into a file offset held inside the data and on a frame boundary. With dataStart
  // 44, frame 10 gives 84; a negative frame gives 44.
  auto byteOf = [&](int64_t frame) {
    const uint64_t b = pcm.dataStart + uint64_t(std::max<int64_t>(frame, 0)) * kFrameBytes;
    const uint64_t c = std::clamp(b, pcm.dataStart, pcm.dataEnd);
    return pcm.dataStart + (c - pcm.dataStart) / kFrameBytes * kFrameBytes;
  };
  const uint64_t start = byteOf(startFrame);
  const uint64_t end = endFrame < 0 ? pcm.dataEnd : byteOf(endFrame);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot play " + path + ": " + std::strerror(errno));
  m_file = f;
  m_path = path;
  m_dataStart = pcm.dataStart;
  m_startByte = m_nextByte = start;
  // An end before the start makes an empty range, which the first Pump ends.
  m_endByte = std::max(start, end);
  SDL_ClearQueuedAudio(m_device);
  try {
    // The queue is filled before the device is unpaused, so sound starts with data waiting.
    Pump();
  } catch (...) {
    Stop();
    throw;
  }
  SDL_PauseAudioDevice(m_device, 0);
}

// May be called when nothing plays. The device stays open for the next Play.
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
  // At 44100 Hz the limit is 58800 bytes, so one 64 KiB read usually passes it.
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
  // The file being read to the end is not enough: playback lasts until the device has taken what
  // is queued.
  if (m_nextByte >= m_endByte && SDL_GetQueuedAudioSize(m_device) == 0) {
    Stop();
    return false;
  }
  return true;
}

// Bytes still queued are not yet heard, so they are taken off the read position. With data and
// start at 44, m_nextByte 65580 and 40000 bytes queued, the result is (25580 - 44) / 4 = frame
// 6384.
int64_t CPlayback::HeardFrame() const {
  if (!m_file) return -1;
  const uint64_t queued = SDL_GetQueuedAudioSize(m_device);
  const uint64_t heard = m_nextByte > queued ? m_nextByte - queued : m_startByte;
  return int64_t((std::max(heard, m_startByte) - m_dataStart) / kFrameBytes);
}

}  // namespace trelvox
