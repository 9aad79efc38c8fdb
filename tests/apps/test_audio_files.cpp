// Audio files of other kinds than the control reads, written here with libsndfile: the command
// converts them, draws both lanes over the right length, names what they are, and leaves the
// temporary directory as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <tuple>

#include <algorithm>
#include <cmath>
#include <vector>

#include "apps/trelvox/audio_input.h"
#include "apps/trelvox/wavegen.h"
#include "command.h"
#include "document/wavefile.h"
#include "hosts/headless/png.h"

namespace trelvox {

namespace {

constexpr COLORREF kWave = 0x0000FF;
constexpr int kDivider = 115;  // the divider row of a 200-row window at the default ScaleHeight
constexpr double kSeconds = 1.5;

// Channel 0 a quiet tone, channel 1 a loud one, any further channel a full-scale square; a mono
// file is the loud tone alone.
float Sample(int channel, int channels, double t) {
  const double pi = 3.14159265358979323846;
  if (channels == 1 || channel == 1) return float(0.9 * std::sin(2 * pi * 331 * t));
  if (channel == 0) return float(0.25 * std::sin(2 * pi * 441 * t));
  return std::fmod(t * 50, 1.0) < 0.5 ? 1.0f : -1.0f;
}

void WriteAudio(const std::string& path, int format, int channels, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  ASSERT_TRUE(sf_format_check(&info)) << path;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  const sf_count_t frames = sf_count_t(kSeconds * rate);
  std::vector<float> buf(size_t(frames) * size_t(channels));
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[size_t(i) * size_t(channels) + size_t(c)] = Sample(c, channels, double(i) / rate);
  ASSERT_EQ(sf_writef_float(f, buf.data(), frames), frames);
  sf_close(f);
}

struct CFormatCase {
  const char* name;
  int format;
  int channels;
  int rate;
  const char* container;  // as info names them
  const char* encoding;
  int bits;
  int lengthSlack;  // columns at zoom 128 that a lossy codec's padding may add
};

const CFormatCase kFormats[] = {
    {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, "FLAC", "Signed 16 bit PCM", 16, 0},
    {"deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, "WAV", "Signed 24 bit PCM", 24, 0},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, "WAV", "32 bit float", 32, 0},
    {"tune.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, "OGG", "Vorbis", 0, 2},
    {"tune.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, "MPEG", "MPEG Layer III", 0, 12},
    {"stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, "AIFF", "Signed 16 bit PCM", 16, 0},
    {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, "WAV", "Signed 16 bit PCM", 16, 0},
};

// The rows the envelope covers in a lane, over columns from..to.
struct CSpan {
  int top = 1 << 30, bottom = -1;
  int Height() const { return bottom < top ? 0 : bottom - top + 1; }
};
CSpan LaneSpan(const CBitmap& b, int from, int to, int rowFrom, int rowTo) {
  CSpan s;
  for (int x = from; x < to; ++x)
    for (int y = rowFrom; y < rowTo; ++y)
      if (b.GetPixel(x, y) == kWave) {
        s.top = std::min(s.top, y);
        s.bottom = std::max(s.bottom, y);
      }
  return s;
}

int LastColumnWith(const CBitmap& b, COLORREF color) {
  for (int x = b.Width() - 1; x >= 0; --x)
    for (int y = 0; y < b.Height(); ++y)
      if (b.GetPixel(x, y) == color) return x;
  return -1;
}

class AudioFiles : public ::testing::TestWithParam<CFormatCase> {
 protected:
  void SetUp() override {
    if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  }
  CTempDir dir;
  CScopedTmpdir tmp;  // where conversions and peak files go
};

}  // namespace

TEST_P(AudioFiles, RenderDrawsBothLanesOverTheFileAndInfoNamesIt) {
  const CFormatCase& c = GetParam();
  const std::string file = dir.File(c.name), png = dir.File("out.png");
  WriteAudio(file, c.format, c.channels, c.rate);

  CCommandRun info = RunTrelvox("info " + file, dir);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find(std::string("container=") + c.container), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(std::string("encoding=") + c.encoding + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("source_channels=" + std::to_string(c.channels) + "\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("source_rate=" + std::to_string(c.rate) + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("source_bits=" + std::to_string(c.bits) + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("control_reads=converted\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("channels=2\nbits=16\n"), std::string::npos) << info.out;
  // The length, before and after the conversion: 1.5 s (a lossy codec may pad a little).
  const auto number = [&](const std::string& key) {
    const size_t at = info.out.find("\n" + key + "=");
    return at == std::string::npos ? -1.0 : std::atof(info.out.c_str() + at + key.size() + 2);
  };
  EXPECT_NEAR(number("source_seconds"), kSeconds, c.lengthSlack ? 0.05 : 1e-9) << info.out;
  EXPECT_NEAR(number("seconds"), kSeconds, c.lengthSlack ? 0.05 : 1e-4) << info.out;
  EXPECT_TRUE(tmp.List().empty());

  CCommandRun render = RunTrelvox("render " + file + " -o " + png + " --size 600x200 --zoom 128", dir);
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_TRUE(tmp.List().empty()) << ::testing::PrintToString(tmp.List());
  const CBitmap b = ReadPng(png);
  // 66,150 frames at 128 frames a column: the envelope ends by column 516 (the polyline's
  // last point is left out, and a tone may cross the middle row there).
  const int last = LastColumnWith(b, kWave);
  EXPECT_GE(last, 514) << c.name;
  EXPECT_LE(last, 517 + c.lengthSlack) << c.name;
  // Both lanes are drawn: channel 0 quiet (or, mono, loud) in the first, channel 1 loud in the
  // second; of six channels the first two.
  const CSpan lane1 = LaneSpan(b, 20, 500, 30, kDivider), lane2 = LaneSpan(b, 20, 500, kDivider + 1, 200);
  EXPECT_GT(lane1.Height(), 8) << c.name;
  EXPECT_GT(lane2.Height(), 50) << c.name;
  if (c.channels == 1)
    EXPECT_NEAR(lane1.Height(), lane2.Height(), 3) << c.name;
  else
    EXPECT_LT(lane1.Height() * 2, lane2.Height()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFiles, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<CFormatCase>& p) {
                           std::string n = p.param.name;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// A 16-bit stereo 44,100 Hz wave goes to the control as it is: no conversion is made.
TEST(AudioInput, TheControlsOwnKindIsHandedOverAsItIs) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string file = dir.File("plain.wav");
  WriteAudio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100);
  auto input = CControlInput::Open(file);
  EXPECT_FALSE(input->Converted());
  EXPECT_EQ(input->Path(), file);
  EXPECT_TRUE(input->Format().direct);
  EXPECT_TRUE(tmp.List().empty());
  // Not so at another rate, width or channel count.
  for (auto [format, channels, rate] : {std::tuple{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000},
                                        std::tuple{SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100},
                                        std::tuple{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100},
                                        std::tuple{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100}}) {
    const std::string other = dir.File("other.snd");
    WriteAudio(other, format, channels, rate);
    auto converted = CControlInput::Open(other);
    EXPECT_TRUE(converted->Converted()) << format << " " << channels << " " << rate;
    ASSERT_EQ(tmp.List().size(), 1u);
    EXPECT_EQ(ReadFileBytes(converted->Path()).substr(0, 4), "RIFF");
    converted.reset();
    EXPECT_TRUE(tmp.List().empty());
    std::remove(other.c_str());
  }
}

// A conversion at another rate keeps the length: 1.5 s at 48,000 Hz give 66,150 frames.
TEST(AudioInput, AConversionAtAnotherRateKeepsTheLength) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string file = dir.File("r.wav"), out = dir.File("r44.wav");
  WriteAudio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000);
  std::vector<int> seen;
  ConvertToControlWave(file, out, [&](int p) { seen.push_back(p); });
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_NEAR(double(info.frames), 66150, 1);
  sf_close(f);
  EXPECT_EQ(ReadFileBytes(out).size(), 44 + size_t(info.frames) * 4);  // the canonical header
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen[seen.size() - 2], 100);
  EXPECT_EQ(seen.back(), -1);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1));
  // An existing output is refused, not replaced.
  EXPECT_THROW(ConvertToControlWave(file, out), std::runtime_error);
}

// What cannot be read is named as such, exit 1, and nothing is left behind; nor after a render
// that fails once the file has been converted.
TEST(AudioInput, FailuresLeaveTheTemporaryDirectoryEmpty) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string junk = dir.File("junk.wav"), flac = dir.File("song.flac");
  WriteFileBytes(junk, std::string(4000, 'x'));
  WriteAudio(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100);
  for (const char* command : {"render", "info", "peaks"}) {
    CCommandRun r = RunTrelvox(std::string(command) + " " + junk + (command[0] == 'r' ? " -o x.png" : ""),
                               dir, "cd " + dir.Path() + " && ");
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "trelvox: " + junk + ": not an audio file libsndfile can read\n") << command;
  }
  CCommandRun r = RunTrelvox("render " + flac + " -o " + dir.File("no/such/dir/out.png"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("out.png"), std::string::npos) << r.err;
  EXPECT_TRUE(tmp.List().empty()) << ::testing::PrintToString(tmp.List());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"junk.wav", "song.flac", "stderr.txt", "stdout.txt"}));
}

// Damaged audio: a FLAC file cut in half or with bytes overwritten mid-stream (the decoder
// loses sync and says so once, as a short read). Each is refused, naming the file and how much of it was
// decoded, by every command that reads audio: exit 1, no picture or peak file written, nothing
// left in the temporary directory.
namespace {

struct CDamageCase {
  const char* name;
  int format;
  int rate;
  enum { Cut, Overwritten } damage;
};

const CDamageCase kDamaged[] = {
    {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, CDamageCase::Cut},
    {"overwritten.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, CDamageCase::Overwritten},
    {"cut48k.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, CDamageCase::Cut},  // through the resampler
};

std::string Damaged(const CTempDir& dir, const CDamageCase& c) {
  const std::string file = dir.File(c.name);
  WriteAudio(file, c.format, 2, c.rate);
  std::string bytes = ReadFileBytes(file);
  // At three fifths the decoder fails within a read of 16,384 frames, which then returns the
  // frames before the damage: the read after it returns none, and no error.
  const size_t at = bytes.size() * 3 / 5;
  if (c.damage == CDamageCase::Cut) {
    bytes.resize(at);
  } else {
    for (size_t i = at; i < at + 3000 && i < bytes.size(); ++i) bytes[i] = char(i * 7);
  }
  WriteFileBytes(file, bytes);
  return file;
}

}  // namespace

TEST(AudioInput, DamagedAudioIsRefusedNamingTheFileAndWhatWasDecoded) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  for (const CDamageCase& c : kDamaged) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    CScopedTmpdir tmp;
    const std::string file = Damaged(dir, c);
    const std::string promised = c.rate == 44100 ? " of 66,150 frames decoded" : " of 72,000 frames decoded";
    EXPECT_THROW(CControlInput::Open(file), std::runtime_error);
    for (const std::string& words : {"info " + file, "render " + file + " -o " + dir.File("out.png"),
                                     "peaks " + file + " -o " + dir.File("out.wpk")}) {
      const CCommandRun r = RunTrelvox(words, dir);
      EXPECT_EQ(r.status, 1) << words << "\n" << r.out << r.err;
      EXPECT_EQ(r.err.rfind("trelvox: " + file + ": damaged or truncated audio: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(promised), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "") << words;
      EXPECT_TRUE(tmp.List().empty()) << words << ": " << ::testing::PrintToString(tmp.List());
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{c.name, "stderr.txt", "stdout.txt"}));
  }
}

// A cut Ogg Vorbis stream has lost its last page, which tells the length: libsndfile cannot
// tell it before reading. Read to its end, it converts with the length it has; cut before its
// first page of audio, it is refused.
TEST(AudioInput, AStreamOfUnknownLengthConvertsWithTheLengthItHas) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string file = dir.File("cut.ogg");
  WriteAudio(file, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100);
  const std::string whole = ReadFileBytes(file);
  WriteFileBytes(file, whole.substr(0, whole.size() / 2));  // within the first page of audio
  try {
    CControlInput::Open(file);
    ADD_FAILURE() << "no audio decoded, yet taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), file + ": damaged or truncated audio: 0 frames decoded");
  }
  EXPECT_TRUE(tmp.List().empty());
  WriteFileBytes(file, whole.substr(0, whole.size() * 9 / 10));  // within the last page

  auto input = CControlInput::Open(file);
  ASSERT_TRUE(input->Converted());
  const int64_t frames = input->Format().frames;
  EXPECT_GT(frames, 10000);
  EXPECT_LT(frames, 66150);
  EXPECT_DOUBLE_EQ(input->Format().seconds, double(frames) / 44100);
  EXPECT_EQ(int64_t(ReadWaveFileInfo(input->Path()).dataBytes), frames * 4);
  input.reset();

  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  const CCommandRun info = RunTrelvox("info " + file, dir);
  ASSERT_EQ(info.status, 0) << info.err;
  char expect[64];
  std::snprintf(expect, sizeof expect, "\nframes=%lld\n", static_cast<long long>(frames));
  EXPECT_NE(info.out.find(expect), std::string::npos) << info.out;
  std::snprintf(expect, sizeof expect, "\nsource_seconds=%.9g\n", double(frames) / 44100);
  EXPECT_NE(info.out.find(expect), std::string::npos) << info.out;
  EXPECT_TRUE(tmp.List().empty());
}

// Whole files convert exactly: every frame the header promised, no more.
TEST(AudioInput, WholeFilesConvertEveryFrame) {
  CTempDir dir;
  for (int format : {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                     SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
    SCOPED_TRACE(format);
    const std::string file = dir.File("whole.snd"), out = dir.File("whole.wav");
    WriteAudio(file, format, 2, 44100);
    ConvertToControlWave(file, out);
    EXPECT_EQ(ReadWaveFileInfo(out).dataBytes, 66150 * 4);
    std::remove(file.c_str());
    std::remove(out.c_str());
  }
}

// info's frames and seconds are of the whole frames the control reads: a data length that is
// no multiple of 4 leaves its last bytes out of both (2 bytes gave frames=0, seconds=1.13e-05).
TEST(AudioInput, InfoCountsWholeFramesInFramesAndSecondsAlike) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  for (uint32_t bytes : {2u, 4000u, 4002u, 4003u}) {
    const std::string file = dir.File("odd.wav");
    std::vector<uint8_t> wave = WaveHeader(bytes, 2, 16, 44100);
    wave.resize(wave.size() + bytes, 0x11);
    WriteFileBytes(file, std::string(wave.begin(), wave.end()));
    const CCommandRun r = RunTrelvox("info " + file, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    char expect[128];
    std::snprintf(expect, sizeof expect, "\ndata_bytes=%u\nframes=%u\nseconds=%.9g\n", bytes, bytes / 4,
                  double(FileLengthInSeconds(int32_t(bytes / 4 * 4))));
    EXPECT_NE(r.out.find(expect), std::string::npos) << bytes << "\n" << r.out;
  }
}

// Interrupted while converting, the command removes the converted file before it goes.
TEST(AudioInput, AnInterruptedConversionLeavesNothingBehind) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string big = dir.File("long.wav");
  WriteConverted(big, 180);  // 3 minutes: long enough to be caught converting
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string bin = TrelvoxBinary();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(bin.c_str(), "trelvox", "info", big.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000 && tmp.List().empty(); ++i) usleep(5000);
    EXPECT_FALSE(tmp.List().empty()) << "no conversion seen";
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;  // ended by it
    EXPECT_TRUE(tmp.List().empty()) << sig << ": " << ::testing::PrintToString(tmp.List());
  }
}

}  // namespace trelvox
