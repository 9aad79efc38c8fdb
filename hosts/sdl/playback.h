// Plays a range of a 16-bit stereo wave file through SDL audio, fed from the main loop.
//
// Frame positions are the control's: frame f is the four bytes at 4f from the start of the
// sample data where the control reads them, so that the numbers the control reports and the
// sound heard agree.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace trelvox {

// Where the sample data of a wave file lies and how it is laid out.
struct CWavePcm {
  uint64_t dataStart = 0;
  uint64_t dataEnd = 0;  // exclusive
  int sampleRate = 0;
};

// Finds the sample data as the control does. Throws std::runtime_error naming the file and the
// reason for a file that cannot be read or holds anything but 16-bit stereo PCM.
CWavePcm ReadWavePcm(const std::string& path);

class CPlayback {
 public:
  CPlayback() = default;
  ~CPlayback();
  CPlayback(const CPlayback&) = delete;
  CPlayback& operator=(const CPlayback&) = delete;

  // Starts playing frames [startFrame, endFrame) of the file (endFrame < 0: to the end of its
  // data), stopping anything playing. Throws std::runtime_error naming the problem (the file,
  // or an audio device that cannot be opened); nothing plays then.
  void Play(const std::string& path, int64_t startFrame, int64_t endFrame);
  void Stop();
  bool Playing() const { return m_file != nullptr; }

  // Keeps the device's queue filled; stops at the end of the range. Returns false once
  // playback has ended (or never started). Throws std::runtime_error when the file cannot be
  // read any more (playback has stopped then).
  bool Pump();
  // The frame being heard now.
  int64_t HeardFrame() const;

 private:
  void OpenDevice(int sampleRate);

  SDL_AudioDeviceID m_device = 0;
  int m_deviceRate = 0;
  bool m_audioInit = false;
  std::FILE* m_file = nullptr;
  std::string m_path;
  uint64_t m_dataStart = 0;  // frame 0
  uint64_t m_startByte = 0;  // where playback started
  uint64_t m_nextByte = 0;   // the next byte to queue
  uint64_t m_endByte = 0;
};

}  // namespace trelvox
