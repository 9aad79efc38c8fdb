#include "apps/trelvox/audio_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/trelvox/progress_bar.h"
#include "apps/trelvox/wavegen.h"
#include "document/wavefile.h"
#include "platform/system.h"

namespace trelvox {

namespace {

// ---- libsndfile ----

std::string FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "unknown";
  return info.name;
}

int BitsOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 8;
    default: return 0;
  }
}

struct CSndFile {
  SNDFILE* sf = nullptr;
  SF_INFO info{};
  ~CSndFile() {
    if (sf) sf_close(sf);
  }
};

// Opens without waiting on a FIFO and without libsndfile's own wording for a missing file.
void OpenSndFile(const std::string& path, CSndFile* f) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(path + ": cannot open: " + std::strerror(EISDIR));
  }
  f->sf = sf_open_fd(fd, SFM_READ, &f->info, SF_TRUE);  // closes fd, also when it fails
  if (!f->sf || f->info.channels <= 0 || f->info.samplerate <= 0)
    throw std::runtime_error(path + ": not an audio file libsndfile can read");
}

CAudioFormat Describe(const SF_INFO& info) {
  CAudioFormat f;
  const int major = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
  f.container = FormatName(major);
  f.encoding = FormatName(sub);
  f.channels = info.channels;
  f.rate = info.samplerate;
  f.bits = BitsOf(sub);
  f.frames = std::max<sf_count_t>(0, info.frames);
  f.seconds = double(f.frames) / info.samplerate;
  f.direct = (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && sub == SF_FORMAT_PCM_16 &&
             info.channels == 2 && info.samplerate == kControlRate;
  return f;
}

// The control reads the file as it is when its own reader finds the same: a RIFF wave, two
// channels of 16 bits at 44,100 Hz (it would refuse the file, or draw it on the wrong time
// scale, otherwise; such a file is converted).
bool ControlReadsAsItIs(const std::string& path) {
  try {
    const CWaveFileInfo w = ReadWaveFileInfo(path);
    return w.riff && w.channels == 2 && w.bitsPerSample == 16 && w.sampleRate == uint32_t(kControlRate);
  } catch (const std::exception&) {
    return false;
  }
}

// ---- the converted wave file ----

// The most sample data the control takes: a signed 32-bit length, whole frames.
constexpr int64_t kMaxDataBytes = 2147483644;

// Buffered writes of little-endian frames to a descriptor, counting the data bytes.
class CWaveWriter {
 public:
  CWaveWriter(int fd, const std::string& name, const std::string& source)
      : m_fd(fd), m_name(name), m_source(source) {
    m_buf.reserve(1 << 20);
    const std::vector<uint8_t> h = WaveHeader(0, 2, 16, kControlRate);
    m_buf.insert(m_buf.end(), h.begin(), h.end());
  }

  void Frames(const int16_t* lr, size_t frames) {
    if (m_data + int64_t(frames) * 4 > kMaxDataBytes)
      throw std::runtime_error(m_source + ": too long for the control: more than " +
                               std::to_string(kMaxDataBytes / 4) + " frames (3 h 22 min at 44,100 Hz)");
    m_data += int64_t(frames) * 4;
    const size_t bytes = frames * 4;
    const size_t at = m_buf.size();
    m_buf.resize(at + bytes);
    std::memcpy(m_buf.data() + at, lr, bytes);
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t i = at; i < m_buf.size(); i += 2) std::swap(m_buf[i], m_buf[i + 1]);
    }
    if (m_buf.size() >= (1 << 20) - 65536 * 4) Flush();
  }

  void Finish() {
    Flush();
    const std::vector<uint8_t> h = WaveHeader(uint32_t(m_data), 2, 16, kControlRate);
    if (::pwrite(m_fd, h.data(), h.size(), 0) != ssize_t(h.size())) Fail();
  }

 private:
  void Flush() {
    const uint8_t* p = m_buf.data();
    size_t left = m_buf.size();
    while (left > 0) {
      const ssize_t n = ::write(m_fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail();
      p += n;
      left -= size_t(n);
    }
    m_buf.clear();
  }
  [[noreturn]] void Fail() {
    throw std::runtime_error(m_name + ": cannot write: " + std::strerror(errno ? errno : EIO));
  }

  int m_fd;
  std::string m_name, m_source;
  std::vector<uint8_t> m_buf;
  int64_t m_data = 0;
};

// Two lanes of any count of channels: mono on both, of more the first two.
template <typename T>
void ToStereo(const T* in, size_t frames, int channels, T* out) {
  if (channels == 2) {
    std::copy(in, in + frames * 2, out);
  } else if (channels == 1) {
    for (size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
  } else {
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] = in[size_t(channels) * i];
      out[2 * i + 1] = in[size_t(channels) * i + 1];
    }
  }
}

class CProgressCounter {
 public:
  CProgressCounter(const ConvertProgress& p, int64_t total) : m_progress(p), m_total(total) {
    if (m_progress) m_progress(0);
  }
  void Read(int64_t frames) {
    m_done += frames;
    if (!m_progress || m_total <= 0) return;
    const int pc = int(std::min<int64_t>(100, m_done * 100 / m_total));
    if (pc != m_last) m_progress(m_last = pc);
  }
  void End() {
    if (!m_progress) return;
    if (m_last != 100) m_progress(100);
    m_progress(-1);
  }

 private:
  const ConvertProgress& m_progress;
  int64_t m_total, m_done = 0;
  int m_last = 0;
};

constexpr size_t kBlock = 16384;  // frames read at a time

// A count with its thousands grouped: 1440000 gives "1,440,000".
std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') out += ',';
    out += digits[i];
  }
  return out;
}

// The frames the decoder gives, checked as they come. libsndfile reports a decoder's error (a
// FLAC stream that loses sync, say) as a short read and clears it at the next call, so it is
// looked at after every read; at the end the count must be the one the file's header promised.
// A stream whose length the decoder cannot tell before reading it (a cut Ogg stream, whose
// last page is gone) is read to its end and keeps the length it has; so is an MPEG stream,
// whose length is the decoder's estimate from its size and bit rate unless it carries a tag.
class CDecodeCheck {
 public:
  CDecodeCheck(const CSndFile& f, const std::string& source)
      : m_sf(f.sf),
        m_source(source),
        m_promised(f.info.frames),
        m_known(f.info.frames >= 0 && f.info.frames != SF_COUNT_MAX &&
                (f.info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) {}

  // After each read: false once the stream has ended; throws when the decoder reported an error.
  bool Read(sf_count_t n) {
    if (n > 0) m_frames += n;
    if (sf_error(m_sf) != SF_ERR_NO_ERROR) Fail(Reason(sf_strerror(m_sf)));
    return n > 0;
  }

  // At the end of the stream: the frames decoded, when they are all the header promised (and,
  // of a stream of unknown length, any at all).
  int64_t End() const {
    if (m_known ? m_frames != m_promised : m_frames == 0 && m_promised != 0) Fail("");
    return m_frames;
  }

 private:
  // libsndfile's text without its "Error : " and full stop.
  static std::string Reason(std::string text) {
    if (text.rfind("Error : ", 0) == 0) text.erase(0, 8);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
  }

  [[noreturn]] void Fail(const std::string& reason) const {
    std::string what = m_source + ": damaged or truncated audio: " + Grouped(m_frames);
    what += m_known ? " of " + Grouped(m_promised) + " frames decoded" : " frames decoded";
    if (!reason.empty()) what += " (" + reason + ")";
    throw std::runtime_error(what);
  }

  SNDFILE* m_sf;
  std::string m_source;
  int64_t m_promised;
  bool m_known;
  int64_t m_frames = 0;
};

// At the control's rate libsndfile gives 16-bit samples of integer encodings directly (keeping
// their top 16 bits); floating-point samples are scaled from -1..1 here and clipped.
void CopySamples(CSndFile& f, CWaveWriter& out, CProgressCounter& progress, CDecodeCheck& check) {
  const int ch = f.info.channels;
  const int sub = f.info.format & SF_FORMAT_SUBMASK;
  const bool floats = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
  std::vector<int16_t> in(kBlock * size_t(ch)), lr(kBlock * 2);
  std::vector<float> fin(floats ? kBlock * size_t(ch) : 0);
  for (;;) {
    const sf_count_t n = floats ? sf_readf_float(f.sf, fin.data(), sf_count_t(kBlock))
                                : sf_readf_short(f.sf, in.data(), sf_count_t(kBlock));
    if (!check.Read(n)) break;
    if (floats) {
      for (size_t i = 0; i < size_t(n) * size_t(ch); ++i) {
        const float v = fin[i] * 32767.0f;
        in[i] = int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lrint(v));
      }
    }
    ToStereo(in.data(), size_t(n), ch, lr.data());
    out.Frames(lr.data(), size_t(n));
    progress.Read(n);
  }
}

// At any other rate: floats through libsoxr's high-quality resampler, which gives 16-bit
// samples with triangular dither, clipped.
void ResampleSamples(CSndFile& f, CWaveWriter& out, CProgressCounter& progress, CDecodeCheck& check,
                     const std::string& source) {
  const int ch = f.info.channels;
  soxr_error_t err = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_t soxr =
      soxr_create(double(f.info.samplerate), double(kControlRate), 2, &err, &io, &quality, &runtime);
  if (!soxr || err)
    throw std::runtime_error(source + ": cannot resample from " + std::to_string(f.info.samplerate) +
                             " Hz: " + (err ? err : "?"));
  struct Deleter {
    soxr_t s;
    ~Deleter() { soxr_delete(s); }
  } del{soxr};

  constexpr size_t kOut = 65536;  // frames the resampler gives at a time
  std::vector<float> in(kBlock * size_t(ch)), lr(ch == 2 ? 0 : kBlock * 2);
  std::vector<int16_t> res(kOut * 2);
  auto process = [&](const float* p, size_t frames) {
    // With no input (p null) this flushes the resampler's tail until it has none left.
    do {
      size_t used = 0, made = 0;
      if (soxr_error_t e = soxr_process(soxr, p, frames, &used, res.data(), kOut, &made))
        throw std::runtime_error(source + ": cannot resample: " + e);
      if (made) out.Frames(res.data(), made);
      if (p) {
        p += used * 2;
        frames -= used;
      } else if (made == 0) {
        break;
      }
    } while (frames > 0 || !p);
  };
  for (;;) {
    const sf_count_t n = sf_readf_float(f.sf, in.data(), sf_count_t(kBlock));
    if (!check.Read(n)) break;
    const float* stereo = in.data();
    if (ch != 2) {
      ToStereo(in.data(), size_t(n), ch, lr.data());
      stereo = lr.data();
    }
    process(stereo, size_t(n));
    progress.Read(n);
  }
  check.End();  // before the tail is flushed into the copy
  process(nullptr, 0);
}

// Converts the whole stream; returns the frames decoded. A stream that is damaged, cut short
// or too long for the control throws, whatever was written of it so far.
int64_t Convert(CSndFile& f, int fd, const std::string& name, const std::string& source,
                const ConvertProgress& progress) {
  CDecodeCheck check(f, source);
  // Refused at once when the header (or an MPEG stream's estimate) tells it is too long.
  const bool told = f.info.frames >= 0 && f.info.frames != SF_COUNT_MAX;
  if (told) {
    const int64_t outFrames = f.info.samplerate == kControlRate
                                  ? int64_t(f.info.frames)
                                  : int64_t(double(f.info.frames) * kControlRate / f.info.samplerate);
    if (outFrames > kMaxDataBytes / 4)
      throw std::runtime_error(source + ": too long for the control: more than " +
                               std::to_string(kMaxDataBytes / 4) + " frames (3 h 22 min at 44,100 Hz)");
  }
  // Of a stream of unknown length the writer refuses the first frame past the control's limit.
  CWaveWriter out(fd, name, source);
  CProgressCounter counter(progress, told ? int64_t(f.info.frames) : 0);
  if (f.info.samplerate == kControlRate)
    CopySamples(f, out, counter, check);
  else
    ResampleSamples(f, out, counter, check, source);
  const int64_t frames = check.End();
  out.Finish();
  counter.End();
  return frames;
}

}  // namespace

CAudioFormat ProbeAudioFile(const std::string& path) {
  CSndFile f;
  OpenSndFile(path, &f);
  CAudioFormat format = Describe(f.info);
  format.direct = format.direct && ControlReadsAsItIs(path);
  return format;
}

void ConvertToControlWave(const std::string& in, const std::string& out, const ConvertProgress& progress) {
  CSndFile f;
  OpenSndFile(in, &f);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(out + ": cannot create: " + std::strerror(errno));
  try {
    Convert(f, fd, out, in, progress);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw std::runtime_error(out + ": cannot write: " + std::strerror(errno));
}

std::unique_ptr<CControlInput> CControlInput::Open(const std::string& path, const ConvertProgress& progress) {
  CSndFile f;
  OpenSndFile(path, &f);
  std::unique_ptr<CControlInput> input(new CControlInput);
  input->m_source = path;
  input->m_format = Describe(f.info);
  input->m_format.direct = input->m_format.direct && ControlReadsAsItIs(path);
  if (input->m_format.direct) {
    input->m_path = path;
    return input;
  }

  std::string dir = GetTempPath();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string name = dir + "/trelvox-XXXXXX.wav";
  // On the list of files removed on a signal from the moment it exists.
  const int fd = CRemovedOnSignal::CreateUnique(&name, 4, &input->m_removedOnSignal);
  if (fd < 0) throw std::runtime_error(dir + ": cannot create a converted file: " + std::strerror(errno));
  input->m_path = name;
  try {
    // The decoded length is the source's real one (of a stream whose header cannot tell it).
    input->m_format.frames = Convert(f, fd, input->m_path, path, progress);
    input->m_format.seconds = double(input->m_format.frames) / f.info.samplerate;
  } catch (...) {
    ::close(fd);
    throw;  // the destructor removes the file
  }
  if (::close(fd) != 0) throw std::runtime_error(input->m_path + ": cannot write: " + std::strerror(errno));
  return input;
}

CControlInput::~CControlInput() {
  if (!m_removedOnSignal) return;
  ::unlink(m_path.c_str());
  m_removedOnSignal.reset();
}

ConvertProgress TerminalConvertProgress(const std::string& path) {
  if (!::isatty(STDERR_FILENO)) return {};
  const std::string name = BaseName(path);
  return [name](int percent) {
    if (percent < 0) {
      std::fputc('\n', stderr);
      return;
    }
    DrawProgressBar("converting " + name + " ", percent);
  };
}

}  // namespace trelvox
