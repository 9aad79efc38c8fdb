// Playback of a range of frames of the wave file on show, through the system's waveOut device.
//
// The file is the one the control was given (16-bit stereo at 44,100 Hz; a converted copy for
// anything else), so frame f here is the frame f the control draws. The device is fed a few
// short buffers at a time from the window's thread: each buffer the device is done with comes
// back as MM_WOM_DONE to the window, which calls Refill.
#pragma once

#include <windows.h>

#include <mmsystem.h>
#include <cstdint>
#include <string>
#include <vector>

namespace player {

class CWaveOut {
 public:
  CWaveOut() = default;
  ~CWaveOut() { Stop(); }
  CWaveOut(const CWaveOut&) = delete;
  CWaveOut& operator=(const CWaveOut&) = delete;

  // Plays frames [first, end) of the sample data at dataOffset of the file, telling window of
  // the buffers done. Throws std::runtime_error with the reason (no audio device, the file
  // cannot be read); nothing plays then.
  void Play(const std::wstring& path, uint64_t dataOffset, int64_t first, int64_t end, HWND window);
  // Stops at once and lets the device go.
  void Stop();
  bool Playing() const { return m_device != nullptr; }

  // Queues more of the range into the buffers the device is done with. Returns false when
  // everything has been heard: the caller stops then. Throws std::runtime_error when the file
  // cannot be read any more.
  bool Refill();
  // The frame the device is playing now, from its own position (waveOutGetPosition), so never
  // ahead of what is heard; -1 when nothing plays.
  int64_t HeardFrame() const;

 private:
  static constexpr int kBuffers = 4;
  static constexpr DWORD kBufferFrames = 4410;  // 100 ms each

  HWAVEOUT m_device = nullptr;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint64_t m_dataOffset = 0;
  int64_t m_first = 0, m_next = 0, m_end = 0;  // frames: where it started, the next to queue, the end
  WAVEHDR m_headers[kBuffers] = {};
  std::vector<uint8_t> m_data[kBuffers];
};

}  // namespace player
