// Audio files of any kind for the trelvox command. The control reads one kind of file: a RIFF
// wave of 16-bit PCM, two channels, 44,100 frames a second. A file of that kind is handed to it
// as it is; any other that libsndfile can read is first converted into a temporary wave file of
// that kind (resampled with libsoxr, mono on both lanes, of more channels the first two), which
// is removed when the command is done with it, on an error, and on a signal (removed_on_signal.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "hosts/common/removed_on_signal.h"

namespace trelvox {

// The frames a second of the files the control reads.
constexpr int kControlRate = 44100;

// What libsndfile tells of an audio file.
struct CAudioFormat {
  std::string container;  // libsndfile's name of the container: "WAV (Microsoft)", "FLAC ...", ...
  std::string encoding;   // and of the encoding: "Signed 16 bit PCM", "Vorbis", ...
  int channels = 0;
  int rate = 0;        // frames a second
  int bits = 0;        // bits a sample; 0 for an encoding without a fixed width (Vorbis, MP3, ...)
  int64_t frames = 0;  // as the header tells it; of a converted file, as many as were decoded
  double seconds = 0;
  bool direct = false;  // the control reads the file as it is
};

// Reads what a file is. Throws std::runtime_error "PATH: cannot open: REASON" for a file that
// cannot be opened and "PATH: not an audio file libsndfile can read" for one libsndfile cannot
// read.
CAudioFormat ProbeAudioFile(const std::string& path);

// Called while a file converts with the percentage done (0 to 100), and once with -1 when the
// conversion is over.
using ConvertProgress = std::function<void(int percent)>;

// The file a command hands to the control for an audio file.
class CControlInput {
 public:
  // Probes the file and, when the control cannot read it as it is, converts it: the whole
  // stream, to its end. Throws std::runtime_error naming the file and the problem, nothing left
  // behind then: "PATH: damaged or truncated audio: N of M frames decoded" when the decoder
  // reported an error or gave fewer frames than the file's header promised.
  static std::unique_ptr<CControlInput> Open(const std::string& path, const ConvertProgress& progress = {});
  ~CControlInput();  // removes the converted file, if any

  CControlInput(const CControlInput&) = delete;
  CControlInput& operator=(const CControlInput&) = delete;

  const std::string& Source() const { return m_source; }  // the path the user gave
  const std::string& Path() const { return m_path; }      // what the control is to load
  const CAudioFormat& Format() const { return m_format; }
  bool Converted() const { return m_path != m_source; }

 private:
  CControlInput() = default;
  std::string m_source;
  std::string m_path;
  CAudioFormat m_format;
  std::unique_ptr<CRemovedOnSignal> m_removedOnSignal;  // the converted file's entry, if any
};

// The progress of a conversion as a bar on standard error when it is a terminal, else nothing.
ConvertProgress TerminalConvertProgress(const std::string& path);

// Converts any readable audio file into a 16-bit stereo 44,100 Hz wave file at out (which must
// not exist; it is created owner-only). Throws std::runtime_error on failure (a damaged or cut
// file among them, as CControlInput::Open tells), leaving out to the caller to remove. Used by CControlInput
// and by the conversion benchmark.
void ConvertToControlWave(const std::string& in, const std::string& out,
                          const ConvertProgress& progress = {});

}  // namespace trelvox
