// The audio files the player opens, and their conversion into what the control reads.
//
// TRELVOX.OCX draws 16-bit stereo PCM at 44,100 frames a second and nothing else: it takes any
// file as that. So the player looks at a file first, hands a wave file of exactly that format to
// the control as it is, and converts anything else it can read (PCM of other widths, channel
// counts or rates, IEEE float, MP3 where the system has a decoder) into a temporary wave file of
// that format, which it removes again when the file is closed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {

// What the player found in a file: its format (a WAVEFORMATEX and whatever follows it) and where
// its sample data lie.
struct CAudioInfo {
  std::wstring path;
  std::vector<uint8_t> format;  // WAVEFORMATEX bytes, cbSize included
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;  // as far as the file holds them
  bool riff = false;       // a RIFF WAVE file (else MPEG audio frames)

  const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(format.data()); }
  // 16-bit stereo PCM at 44,100 Hz: what the control reads, with frame f at dataOffset + 4f.
  bool ControlReadsIt() const;
  // "PCM, 24-bit, 1 channel, 48000 Hz" and the like.
  std::wstring Describe() const;
};

// Reads a file's header: a RIFF WAVE file by its chunks, else MPEG audio (layer III) by its
// first frame. Throws std::runtime_error naming the file and what is wrong with it.
CAudioInfo ReadAudioInfo(const std::wstring& path);

// A file of ours in the temporary folder: created new (never over a file or a link that is
// there), readable and writable by this user only, removed when the object goes.
class CTempFile {
 public:
  CTempFile();  // throws std::runtime_error with the reason
  ~CTempFile();
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;
  const std::wstring& Path() const { return m_path; }
  HANDLE Handle() const { return m_handle; }
  void CloseHandle();  // done writing: the control may open it now

 private:
  std::wstring m_path;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Converts the file into a new temporary wave file of 16-bit stereo PCM at 44,100 Hz: float and
// 32-bit PCM to 16 bits by the player's own code, everything else through the system's Audio
// Compression Manager (msacm32). progress gets the percentage of the source read. Throws
// std::runtime_error naming the file and the reason (no converter for the format, a read error);
// the temporary file is gone then.
std::unique_ptr<CTempFile> ConvertForControl(const CAudioInfo& info,
                                             const std::function<void(int)>& progress);

}  // namespace player
