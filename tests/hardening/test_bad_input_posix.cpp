// Bad input only POSIX has: links, devices, FIFOs, a read-only temporary directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hardening/bad_input.h"
#include "support/watchdog.h"

namespace trelvox {
namespace {

TEST_F(BadInput, RefusedLoadsNameTheFileAndTheProblemAndKeepWhatIsLoaded) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // makes the input, gives the path to load
    std::string reason;                    // the message is the path, ": " and this
  };
  const std::vector<Case> cases = {
      {"empty file",
       [&] {
         WriteFileBytes(dir.File("0.wav"), "");
         return dir.File("0.wav");
       },
       "not a wave file: shorter than its 40-byte header"},
      {"10 bytes",
       [&] {
         WriteFileBytes(dir.File("10.wav"), "RIFF\x24\0\0\0WA");
         return dir.File("10.wav");
       },
       "not a wave file: shorter than its 40-byte header"},
      {"a header cut at 39 bytes of a real file",
       [&] {
         WriteFileBytes(dir.File("cut.wav"), ReadFileBytes(good).substr(0, 39));
         return dir.File("cut.wav");
       },
       "not a wave file: shorter than its 40-byte header"},
      // 2^32 + 4 bytes of sample data: a length kept in 32 bits would read 4.
      {"sample data over 4 GiB",
       [&] {
         WriteFileBytes(dir.File("4g.wav"), Header40());
         EXPECT_EQ(truncate(dir.File("4g.wav").c_str(), 40 + (int64_t(1) << 32) + 4), 0);
         return dir.File("4g.wav");
       },
       "too long: 4294967300 bytes of sample data do not fit a signed 32-bit length"},
      {"a path through a file", [&] { return good + "/x.wav"; }, "Not a directory"},
      // The system would read the name up to the NUL: the good file.
      {"a NUL after the good file's name", [&] { return good + std::string(1, '\0') + "x"; },
       "cannot open: the name holds a NUL character"},
      {"an empty path", [&] { return std::string(); }, "No such file or directory"},
      {"a link to nowhere",
       [&] {
         EXPECT_EQ(symlink(dir.File("gone.wav").c_str(), dir.File("dangling.wav").c_str()), 0);
         return dir.File("dangling.wav");
       },
       "No such file or directory"},
      {"a device", [&] { return std::string("/dev/null"); },
       "not a wave file: shorter than its 40-byte header"},
      // Opened without waiting for a writer (none comes): it reads as empty.
      {"a FIFO",
       [&] {
         EXPECT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
         return dir.File("fifo.wav");
       },
       "not a wave file: shorter than its 40-byte header"},
  };

  LoadGood();
  const CState before = State();
  ASSERT_EQ(before.peaks.size(), 1u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.arrange();
    h.events.clear();
    std::string error;
    EXPECT_EQ(Load(h, path, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error.rfind(Shown(path) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    ExpectNoFileLoadedEvent();
    EXPECT_TRUE(State() == before);
  }
}

TEST_F(BadInput, AFIFOWhoseWriterNeverWritesIsRefusedNotWaitedOn) {
  const std::string fifo = dir.File("held.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both ends held open here, nothing ever written: a read that waits for data waits for ever.
  const int held = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  LoadGood();
  const CState before = State();
  std::string error;
  CWatchdog watchdog;
  const std::string what = "LoadWaveFile(" + fifo + ")";
  watchdog.Start(&what);
  EXPECT_EQ(Load(h, fifo, &error), DISP_E_EXCEPTION);
  watchdog.Stop();
  close(held);
  EXPECT_EQ(error.rfind(fifo + ": ", 0), 0u) << error;
  ExpectNoFileLoadedEvent();
  EXPECT_TRUE(State() == before);
}

TEST_F(BadInput, AReadOnlyTemporaryDirectory) {
  const std::string other = dir.File("other.wav");
  WriteWave(other, PatternData(5000));
  LoadGood();
  const CState before = State();
  ASSERT_EQ(chmod(tmp.Dir().Path().c_str(), 0555), 0);
  const std::string probe = tmp.Dir().File("probe");
  if (FILE* f = fopen(probe.c_str(), "w")) {
    fclose(f);
    unlink(probe.c_str());
    chmod(tmp.Dir().Path().c_str(), 0700);
    GTEST_SKIP() << "the directory's mode does not stop this user (root) from writing in it";
  }
  std::string error;
  EXPECT_EQ(Load(h, other, &error), DISP_E_EXCEPTION);
  chmod(tmp.Dir().Path().c_str(), 0700);
  EXPECT_EQ(error.rfind(tmp.Dir().Path() + "/", 0), 0u) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  ExpectNoFileLoadedEvent();
  EXPECT_TRUE(State() == before);
}

TEST_F(BadInput, ThePeakFileGoneOrReplacedByALink) {
  // A file of the very length the peak file has, newer than the wave file, full of loud
  // records: drawn, it would show.
  const std::string secret = dir.File("secret.bin");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> tamper;
  } cases[] = {
      {"removed", [](const std::string& peak) { ASSERT_EQ(unlink(peak.c_str()), 0); }},
      {"a link to another file",
       [&](const std::string& peak) {
         ASSERT_EQ(unlink(peak.c_str()), 0);
         ASSERT_EQ(symlink(secret.c_str(), peak.c_str()), 0);
       }},
      {"a link to nowhere",
       [&](const std::string& peak) {
         ASSERT_EQ(unlink(peak.c_str()), 0);
         ASSERT_EQ(symlink(dir.File("nowhere").c_str(), peak.c_str()), 0);
       }},
  };

  // What the good file looks like at 128 frames per column, with a selection.
  uint64_t reference = 0;
  {
    CControlHarness fresh(kW, kH);
    ASSERT_EQ(Load(fresh, good), S_OK);
    fresh.Site().Mouse(WM_LBUTTONDOWN, 30, kH / 2);
    fresh.Site().Mouse(WM_MOUSEMOVE, 90, kH / 2);
    fresh.Site().Mouse(WM_LBUTTONUP, 90, kH / 2);
    reference = PaintedHash(fresh);
  }

  for (const auto& k : cases) {
    for (bool paintedBefore : {false, true}) {
      SCOPED_TRACE(std::string(k.name) +
                   (paintedBefore ? ", after a paint at another zoom" : ", before any paint"));
      CControlHarness c(kW, kH);
      // The wave file older than anything made below, so that the secret looks like a peak
      // file built from it.
      struct timespec old[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, good.c_str(), old, 0), 0);
      ASSERT_EQ(Load(c, good), S_OK);
      CWaveView& v = c.Ctrl().View();
      const std::string peak = v.PeakPath();
      WriteFileBytes(secret, std::string(ReadFileBytes(peak).size(), '\x7F'));
      if (paintedBefore) {
        ASSERT_EQ(c.Call("ZoomInX", {CVariant::Float(256)}), S_OK);
        c.Site().Paint();
      }
      k.tamper(peak);
      ASSERT_EQ(c.Call("ZoomInX", {CVariant::Float(128)}), S_OK);
      c.Site().Mouse(WM_LBUTTONDOWN, 30, kH / 2);
      c.Site().Mouse(WM_MOUSEMOVE, 90, kH / 2);
      c.Site().Mouse(WM_LBUTTONUP, 90, kH / 2);
      c.Site().Pixels().Fill(kSentinel);
      c.Site().Paint();
      c.Site().TickAll();
      ASSERT_EQ(c.Call("SetPlayingPosition", {CVariant::Long(128 * 50)}), S_OK);
      EXPECT_EQ(v.m_nPointCount, 0);
      int changed = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (c.Site().Pixels().GetPixel(x, y) == TranslateColor(c.Ctrl().Properties().m_clrWaveform))
            ++changed;
      EXPECT_EQ(changed, 0) << "the envelope was drawn from what the peak path leads to";

      // Loading the file again builds its peak file anew.
      std::string error;
      ASSERT_EQ(Load(c, good, &error), S_OK) << error;
      EXPECT_NE(v.PeakPath(), peak);
      struct stat st;
      EXPECT_NE(lstat(peak.c_str(), &st), 0) << "the old peak path is left";
      EXPECT_EQ(tmp.List().size(), 1u);
      EXPECT_EQ(ReadFileBytes(secret), std::string(ReadFileBytes(v.PeakPath()).size(), '\x7F'));
      c.Site().Mouse(WM_LBUTTONDOWN, 30, kH / 2);
      c.Site().Mouse(WM_MOUSEMOVE, 90, kH / 2);
      c.Site().Mouse(WM_LBUTTONUP, 90, kH / 2);
      EXPECT_EQ(PaintedHash(c), reference);
    }
  }
}

}  // namespace
}  // namespace trelvox
