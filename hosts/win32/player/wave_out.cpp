#include "hosts/win32/player/wave_out.h"

#include <algorithm>
#include <stdexcept>

#include "hosts/win32/atl_host.h"
#include "hosts/win32/player/text.h"

namespace player {

namespace {

std::string DeviceError(const char* what, MMRESULT r) {
  wchar_t text[MAXERRORLENGTH] = L"";
  ::waveOutGetErrorTextW(r, text, MAXERRORLENGTH);
  return std::string(what) + ": " + (text[0] ? Narrow(text) : "error " + std::to_string(r));
}

}  // namespace

void CWaveOut::Play(const std::wstring& path, uint64_t dataOffset, int64_t first, int64_t end, HWND window) {
  Stop();
  if (::waveOutGetNumDevs() == 0) throw std::runtime_error("cannot play: the system has no audio device");
  m_file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot play " + Narrow(path) + ": " + trelvox::SystemReason(::GetLastError()));
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 44100 * 4;
  const MMRESULT r =
      ::waveOutOpen(&m_device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW);
  if (r != MMSYSERR_NOERROR) {
    m_device = nullptr;
    ::CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    throw std::runtime_error(DeviceError("cannot play: the audio device cannot be opened", r));
  }
  m_dataOffset = dataOffset;
  m_first = m_next = std::max<int64_t>(first, 0);
  m_end = std::max(m_first, end);
  for (int i = 0; i < kBuffers; ++i) {
    m_data[i].resize(size_t(kBufferFrames) * 4);
    m_headers[i] = WAVEHDR{};
    m_headers[i].dwFlags = WHDR_DONE;  // free for Refill
  }
  try {
    Refill();
  } catch (...) {
    Stop();
    throw;
  }
}

void CWaveOut::Stop() {
  if (m_device) {
    // Reset hands every queued buffer back at once; then they can be let go.
    ::waveOutReset(m_device);
    for (WAVEHDR& h : m_headers)
      if (h.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(m_device, &h, sizeof h);
    ::waveOutClose(m_device);
    m_device = nullptr;
  }
  if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
}

bool CWaveOut::Refill() {
  if (!m_device) return false;
  bool queued = false;
  for (int i = 0; i < kBuffers; ++i) {
    WAVEHDR& h = m_headers[i];
    if (!(h.dwFlags & WHDR_DONE)) {
      queued = true;  // still the device's
      continue;
    }
    if (h.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(m_device, &h, sizeof h);
    if (m_next >= m_end) continue;
    const int64_t frames = std::min<int64_t>(kBufferFrames, m_end - m_next);
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(m_dataOffset + uint64_t(m_next) * 4);
    DWORD got = 0;
    if (!::SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
        !::ReadFile(m_file, m_data[i].data(), DWORD(frames * 4), &got, nullptr))
      throw std::runtime_error("cannot play: the file cannot be read any more: " +
                               trelvox::SystemReason(::GetLastError()));
    got = got / 4 * 4;
    if (got == 0) {  // the file got shorter: play what was queued
      m_end = m_next;
      continue;
    }
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(m_data[i].data());
    h.dwBufferLength = got;
    MMRESULT r = ::waveOutPrepareHeader(m_device, &h, sizeof h);
    if (r == MMSYSERR_NOERROR) r = ::waveOutWrite(m_device, &h, sizeof h);
    if (r != MMSYSERR_NOERROR) throw std::runtime_error(DeviceError("cannot play", r));
    m_next += got / 4;
    queued = true;
  }
  return queued;
}

int64_t CWaveOut::HeardFrame() const {
  if (!m_device) return -1;
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  if (::waveOutGetPosition(m_device, &t, sizeof t) != MMSYSERR_NOERROR) return m_first;
  int64_t played = 0;
  if (t.wType == TIME_SAMPLES)
    played = int64_t(t.u.sample);
  else if (t.wType == TIME_BYTES)
    played = int64_t(t.u.cb) / 4;
  // (Never beyond what was queued.)
  return std::min(m_first + played, m_next);
}

}  // namespace player
