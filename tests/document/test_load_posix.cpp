// Refused loads with the POSIX system's own reasons: permissions, a sparse file too long, a
// missing temporary directory, the file-size limit; a file cut short or grown during the build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

#include "control/trelvoxctrl.h"
#include "platform/file.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

// Every refusal fails the call with a message naming the file and the reason, fires no "File
// Loaded", leaves no partial peak file, and keeps the loaded file exactly as it was.
TEST(Load, RefusalsKeepThePreviousFile) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  std::string good = dir.File("good.wav");
  WriteWave(good, PatternData(256000));
  auto oldXfsz = signal(SIGXFSZ, SIG_IGN);  // a write past the size limit fails instead

  struct Case {
    const char* name;
    std::string path;
    std::function<void()> arrange, undo;
    std::string named;  // the file the message names
    std::string reason;
    bool needsNonRoot = false;
  };
  std::string missing = dir.File("none.wav"), locked = dir.File("locked.wav");
  std::string shortFile = dir.File("short.wav"), huge = dir.File("huge.wav");
  std::string nodir = dir.File("no-such-dir");
  std::string noData = dir.File("nodata.wav"), cutData = dir.File("cutdata.wav");
  std::string shortFmt = dir.File("shortfmt.wav"), noFmt = dir.File("nofmt.wav");
  std::string longFile = dir.File("long.wav");
  // Three full buffers of records and then some, as a sparse file: the build writes the peak
  // file behind its reading, and the second write passes the size limit.
  auto writeLong = [&] {
    WriteWave(longFile, "");
    ASSERT_EQ(truncate(longFile.c_str(), 40 + 3 * 32000 * 128 * 4 + 4000), 0);
  };
  auto fileSizeLimit = [](rlim_t n) {
    struct rlimit r = {n, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &r);
  };
  std::vector<Case> cases = {
      {"missing", missing, {}, {}, missing, "No such file or directory"},
      {"directory", dir.Path(), {}, {}, dir.Path(), "Is a directory"},
      {"no permission",
       locked,
       [&] {
         WriteWave(locked, "abcd");
         chmod(locked.c_str(), 0);
       },
       {},
       locked,
       "Permission denied",
       true},
      {"short",
       shortFile,
       [&] { WriteFileBytes(shortFile, std::string(39, 'x')); },
       {},
       shortFile,
       "not a wave file: shorter than its 40-byte header"},
      {"too long",
       huge,
       [&] {
         WriteFileBytes(huge, "");
         ASSERT_EQ(truncate(huge.c_str(), 40 + 2147483648LL), 0);  // sparse
       },
       {},
       huge,
       "do not fit a signed 32-bit length (at most 2147483647)"},
      {"no data chunk",
       noData,
       [&] {
         WriteFileBytes(noData,
                        RiffWave(Chunk("fmt ", FmtBody()) + Chunk("LIST", "INFOabcd") + PatternData(10)));
       },
       {},
       noData,
       "not a wave file: it has no data chunk"},
      {"data chunk header cut short",
       cutData,
       [&] { WriteFileBytes(cutData, RiffWave(Chunk("fmt ", FmtBody()) + "data\x10\0")); },
       {},
       cutData,
       "not a wave file: its data chunk header is cut short by the end of the file"},
      {"fmt chunk shorter than 16 bytes",
       shortFmt,
       [&] {
         WriteFileBytes(shortFmt,
                        RiffWave(Chunk("fmt ", FmtBody().substr(0, 14)) + Chunk("data", PatternData(300))));
       },
       {},
       shortFmt,
       "not a wave file: its fmt chunk is shorter than 16 bytes"},
      {"no fmt chunk",
       noFmt,
       [&] { WriteFileBytes(noFmt, RiffWave(Chunk("data", PatternData(300)))); },
       {},
       noFmt,
       "not a wave file: it has no fmt chunk"},
      {"peak file cannot be created", good, [&] { setenv("TMPDIR", nodir.c_str(), 1); },
       [&] { setenv("TMPDIR", tmp.Dir().Path().c_str(), 1); }, nodir + "/", "No such file or directory"},
      {"peak file cannot be written", good, [&] { fileSizeLimit(4096); },
       [&] { fileSizeLimit(RLIM_INFINITY); }, tmp.Dir().Path() + "/", "File too large"},
      {"peak file of several buffers cannot be written", longFile,
       [&] {
         writeLong();
         fileSizeLimit(300000);
       },
       [&] { fileSizeLimit(RLIM_INFINITY); }, tmp.Dir().Path() + "/", "File too large"},
  };

  CControlHarness h;
  std::string before = dir.File("before.wav");
  WriteWave(before, PatternData(1000));
  ASSERT_EQ(Load(h, before), S_OK);
  CWaveView& v = h.Ctrl().View();
  v.m_nZoom = 256;
  v.m_nScroll = 3;
  v.m_nActiveEnd = 20;
  v.m_nFixedEnd = 10;
  v.m_nPointCount = 4;
  const std::string state = Describe(v);
  const std::vector<std::string> files = tmp.List();
  ASSERT_EQ(files.size(), 1u);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root reads any file
    if (c.arrange) c.arrange();
    h.events.clear();
    std::string error;
    HRESULT hr = Load(h, c.path, &error);
    if (c.undo) c.undo();
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(error.rfind(c.named, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    for (const auto& e : h.events) EXPECT_NE(e.text, "File Loaded");
    EXPECT_EQ(Describe(v), state);
    EXPECT_EQ(tmp.List(), files);
  }
  signal(SIGXFSZ, oldXfsz);
}

namespace {

// A harness that changes the wave file (cuts it short, or adds to it) when the next build
// reports its first block read: between two of the build's reads. Once.
class CChangeWhileBuilding : public CControlHarness {
 public:
  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override {
    CControlHarness::OnEvent(event, args);
    if (change && !events.empty() && events.back().name == "ProgressIndicator" && events.back().value > 0) {
      auto now = std::move(change);
      change = {};
      now();
    }
  }
  std::function<void()> change;
};

std::vector<std::string> EventNames(const std::vector<CRecordedEvent>& events) {
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.name == "Message" ? e.text : std::to_string(e.value));
  return names;
}

}  // namespace

// A file cut short between two of the build's blocks fails the load with the bytes read of the
// bytes measured at the load, fires no "File Loaded", removes its partial peak file and keeps
// the file loaded before exactly as it was; wherever the cut falls.
TEST(Load, AFileCutShortDuringTheBuildFailsTheLoadAndKeepsThePreviousFile) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string before = dir.File("before.wav"), wave = dir.File("cut.wav");
  WriteWave(before, PatternData(1000));
  const std::string data = PatternData(384000);  // three blocks: 1,536,000 bytes
  struct Case {
    const char* name;
    off_t cutTo;  // the file's new length
    const char* read;
  } cases[] = {
      {"inside the second block", 40 + 512000 + 1002, "513002"},
      {"at the end of the first block", 40 + 512000, "512000"},
      {"inside the header", 20, "512000"},
      {"to nothing", 0, "512000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWave(wave, data);
    CChangeWhileBuilding h;
    ASSERT_EQ(Load(h, before), S_OK);
    h.change = [&] { EXPECT_EQ(truncate(wave.c_str(), c.cutTo), 0); };
    const CWaveView& v = h.Ctrl().View();
    const std::string state = Describe(v);
    const std::vector<std::string> files = tmp.List();
    h.events.clear();
    std::string error;
    EXPECT_EQ(Load(h, wave, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error, wave + ": the file was cut short while it was read: " + c.read + " of 1536000 bytes");
    EXPECT_EQ(EventNames(h.events), (std::vector<std::string>{"Building Peaks", "0", "33"}));
    EXPECT_EQ(Describe(v), state);
    EXPECT_EQ(tmp.List(), files);
  }
}

// A file that grows while the build reads it (still being recorded) loads as long as it was
// when the load measured it.
TEST(Load, AFileThatGrowsDuringTheBuildLoadsAsLongAsItWas) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string wave = dir.File("growing.wav");
  const std::string data = PatternData(384000);
  WriteWave(wave, data);
  CChangeWhileBuilding h;
  h.change = [&] {
    const int fd = ::open(wave.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string more = PatternData(200000);
    EXPECT_EQ(::write(fd, more.data(), more.size()), ssize_t(more.size()));
    ::close(fd);
  };
  ASSERT_EQ(Load(h, wave), S_OK);
  EXPECT_EQ(EventNames(h.events),
            (std::vector<std::string>{"Building Peaks", "0", "33", "66", "100", "100", "File Loaded"}));
  const CWaveView& v = h.Ctrl().View();
  EXPECT_EQ(v.m_nDataBytes, 1536000);
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(data));
}

// A peak file of several buffers (its room set aside before the first write) holds every record
// and exactly its length, so that the next load of the unchanged file reuses it. The body is a
// hole of 32,000 zero groups, one buffer's records, then a patterned tail.
TEST(Load, APeakFileOfSeveralBuffersHasItsLengthAndIsReused) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string wave = dir.File("long.wav");
  const std::string tail = PatternData(1000);
  const off_t hole = 32000 * 128 * 4;
  WriteWave(wave, "");
  {
    const int fd = ::open(wave.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), 40 + hole), ssize_t(tail.size()));
    ::close(fd);
  }
  const struct timeval past[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
  ASSERT_EQ(::utimes(wave.c_str(), past), 0);
  CControlHarness h;
  ASSERT_EQ(Load(h, wave), S_OK);
  const CWaveView& v = h.Ctrl().View();
  const std::string expected = std::string(32000 * 8, '\0') + PeakBytes(tail);
  const std::string peaks = ReadFileBytes(v.PeakPath());
  EXPECT_EQ(peaks.size(), expected.size());
  EXPECT_TRUE(peaks == expected);
  const std::string peakPath = v.PeakPath();
  h.events.clear();
  ASSERT_EQ(Load(h, wave), S_OK);
  EXPECT_EQ(v.PeakPath(), peakPath);
  EXPECT_EQ(h.events.size(), 1u);  // "File Loaded" only: no build
}

}  // namespace trelvox
