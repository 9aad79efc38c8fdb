// Loading a wave file through the control: header and length, the peak build with its events,
// reuse, and refusals that leave the loaded file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "document/peakwriter.h"
#include "document/wavefile.h"
#include "platform/file.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

void SetMtime(const std::string& path, time_t t) { ASSERT_TRUE(SetLastWriteTime(path, t)) << path; }

time_t Mtime(const std::string& path) {
  CFileFind find;
  CTime t;
  return find.FindFile(path) && find.GetLastWriteTime(t) ? t.GetTime() : 0;
}

std::vector<std::string> Names(const std::vector<CRecordedEvent>& events) {
  std::vector<std::string> r;
  for (const auto& e : events) r.push_back(e.name == "Message" ? e.text : std::to_string(e.value));
  return r;
}

}  // namespace

TEST(Load, BuildsThePeakFileWithItsEventsInOrder) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  std::string wave = dir.File("a.wav");
  WriteWave(wave, PatternData(256000));  // 1,024,040 bytes: two full blocks
  std::vector<std::string> debug;
  SetDebugListener([&](const std::string& t) { debug.push_back(t); });
  CControlHarness h;
  ASSERT_EQ(Load(h, wave), S_OK);
  SetDebugListener({});

  EXPECT_EQ(Names(h.events),
            (std::vector<std::string>{"Building Peaks", "0", "50", "100", "100", "File Loaded"}));
  const CWaveView& v = h.Ctrl().View();
  EXPECT_EQ(v.m_strWavePath, wave);
  EXPECT_EQ(v.m_nDataBytes, 1024000);
  EXPECT_EQ(v.m_bLoaded, 1);
  ASSERT_EQ(debug, std::vector<std::string>{v.PeakPath()});
  EXPECT_TRUE(std::regex_match(
      v.PeakPath(), std::regex(std::regex_replace(tmp.Dir().Path(), std::regex("[.\\\\]"), "\\$&") +
                               "[/\\\\][0-9A-F]{32}\\.wpk")))
      << v.PeakPath();
  EXPECT_TRUE(IsOwnerOnly(v.PeakPath()));

  // 2,000 groups, each record its group's extremes; 2,000 complete groups give the ceiling 512.
  std::string peaks = ReadFileBytes(v.PeakPath());
  ASSERT_EQ(peaks.size(), 16000u);
  EXPECT_TRUE(peaks == PeakBytes(PatternData(256000)));
  // Group 1: left samples 128 to 255, right ones all -32768.
  EXPECT_EQ(peaks.substr(8, 8), std::string("\x80\0\xFF\0\0\x80\0\x80", 8));
  EXPECT_EQ(v.m_nZoomCeiling, 512);
  CVariant zoom;
  ASSERT_EQ(h.Call("GetCurrentZoomScale", {}, &zoom), S_OK);
  EXPECT_EQ(zoom.lVal, 512);
}

TEST(Load, SmallAndOddLengths) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  // A second block of 127 frames and 2 bytes: the partial frame completes group 1,000 with
  // zero bytes, though the block buffer held frame 127,999 of the first block there.
  std::string tail = PatternData(127) + std::string("\x34\x12", 2);
  // The last group of 1,000 frames has 104 frames and a record of its own; the ceiling counts
  // the complete groups only (7 of them: 128).
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::string> progress;
    size_t records;
    int32_t ceiling;
  } cases[] = {
      {"empty", "", {"0", "100"}, 0, 128},
      {"1000 frames", PatternData(1000), {"0", "100", "100"}, 8, 128},
      {"128 frames", PatternData(128), {"0", "100", "100"}, 1, 128},
      {"partial frame", PatternData(128000) + tail, {"0", "99", "100", "100"}, 1001, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string wave = dir.File(std::string(c.name) + ".wav");
    WriteWave(wave, c.data);
    CControlHarness h;
    ASSERT_EQ(Load(h, wave), S_OK);
    std::vector<std::string> expected{"Building Peaks"};
    expected.insert(expected.end(), c.progress.begin(), c.progress.end());
    expected.push_back("File Loaded");
    EXPECT_EQ(Names(h.events), expected);
    const CWaveView& v = h.Ctrl().View();
    EXPECT_EQ(v.m_nDataBytes, int32_t(c.data.size()));
    std::string peaks = ReadFileBytes(v.PeakPath());
    ASSERT_EQ(peaks.size(), 8 * c.records);
    EXPECT_TRUE(peaks == PeakBytes(c.data));
    EXPECT_EQ(v.m_nZoom, c.ceiling);
  }
}

TEST(Load, TakesTheHeaderAndLengthAsTheyAreAndKeepsTheFixedEnd) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  // A canonical 44-byte header of a mono 8-bit file: the samples start after the data chunk's
  // size field, and the format comes from its fmt chunk.
  std::string wave = dir.File("mono8.wav");
  std::vector<Frame> frames(300, Frame{1, 2});
  WriteFrames(wave, frames, 1, 8);
  std::string bytes = ReadFileBytes(wave);
  CControlHarness h;
  ASSERT_EQ(Load(h, wave), S_OK);
  CWaveView& v = h.Ctrl().View();
  EXPECT_EQ(v.m_nDataBytes, 1200);
  EXPECT_EQ(v.m_nDataOffset, 44);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.m_header), 40), bytes.substr(0, 40));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.m_header) + 40, 4), std::string(4, '\0'));
  EXPECT_EQ(v.Channels(), 1);
  EXPECT_EQ(v.BitsPerSample(), 8);
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(bytes.substr(44)));

  v.m_nFixedEnd = 100;
  v.m_nActiveEnd = 50;
  v.m_nScroll = 7;
  v.m_nPointCount = 9;
  v.m_nZoom = 4096;
  ASSERT_EQ(Load(h, wave), S_OK);
  EXPECT_EQ(v.m_nFixedEnd, 100);
  EXPECT_EQ(v.m_nActiveEnd, 0);
  EXPECT_EQ(v.m_nScroll, 0);
  EXPECT_EQ(v.m_nPointCount, 0);
  EXPECT_EQ(v.m_nZoom, 128);
}

TEST(Load, LengthInSecondsIgnoresTheHeaderRate) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  std::string wave = dir.File("ten.wav");
  WriteWave(wave, std::string(1764000, '\0'), Header40(8000));  // 1,764,040 bytes
  CControlHarness h;
  ASSERT_EQ(Load(h, wave), S_OK);
  CVariant r;
  ASSERT_EQ(h.Call("GetFileLengthInSeconds", {}, &r), S_OK);
  EXPECT_EQ(r.fltVal, 10.0f);
  // The function the info command uses gives what the control gives.
  for (int32_t bytes : {0, 4, 1764000, 1764004, 123456789, 2147483647}) {
    h.Ctrl().View().m_nDataBytes = bytes;
    ASSERT_EQ(h.Call("GetFileLengthInSeconds", {}, &r), S_OK);
    EXPECT_EQ(r.fltVal, FileLengthInSeconds(bytes)) << bytes;
  }
}

class Reuse : public ::testing::Test {
 protected:
  void SetUp() override {
    wave = dir.File("a.wav");
    WriteWave(wave, PatternData(1000));
    SetMtime(wave, time(nullptr) - 100);
    ASSERT_EQ(Load(h, wave), S_OK);
    first = h.Ctrl().View().PeakPath();
    h.events.clear();
  }
  // Loads path; true when it built a new peak file (and so fired "Building Peaks").
  bool Built(const std::string& path) {
    h.events.clear();
    EXPECT_EQ(Load(h, path), S_OK);
    EXPECT_FALSE(h.events.empty());
    EXPECT_EQ(h.events.back().text, "File Loaded");
    return h.events.size() > 1;
  }
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  CControlHarness h;
  std::string wave, first;
};

TEST_F(Reuse, ReloadingTheSameUnchangedFileTakesItsPeakFile) {
  CWaveView& v = h.Ctrl().View();
  v.m_nZoom = 1024;
  v.m_nCacheZoom = 0;
  EXPECT_FALSE(Built(wave));
  EXPECT_EQ(Names(h.events), std::vector<std::string>{"File Loaded"});
  EXPECT_EQ(v.PeakPath(), first);
  EXPECT_EQ(v.m_nZoom, 128);
  EXPECT_EQ(v.m_nZoomCeiling, 128);
  EXPECT_EQ(v.m_nCacheZoom, 128);
}

TEST_F(Reuse, NoReuseForAChangedFileAnotherFileOrAMissingPeakFile) {
  CWaveView& v = h.Ctrl().View();
  // Rewritten with the same length and still older than the peak file.
  std::string changed = PatternData(1000);
  changed.replace(4 * 895, 4, Le32(7));
  WriteWave(wave, changed);
  SetMtime(wave, time(nullptr) - 50);
  EXPECT_TRUE(Built(wave));
  std::string second = v.PeakPath();
  EXPECT_NE(second, first);
  EXPECT_TRUE(ReadFileBytes(second) == PeakBytes(changed));

  // Another file, older than the peak file, with the very same bytes.
  std::string other = dir.File("b.wav");
  WriteFileBytes(other, ReadFileBytes(wave));
  SetMtime(other, time(nullptr) - 100);
  EXPECT_TRUE(Built(other));
  std::string third = v.PeakPath();
  EXPECT_NE(third, second);

  // The peak file deleted: built again under a new name.
  ASSERT_TRUE(DeleteFile(third));
  EXPECT_TRUE(Built(other));
  EXPECT_NE(v.PeakPath(), third);

  // The file's time equal to the peak file's (not strictly older): built again.
  SetMtime(v.PeakPath(), Mtime(other));
  EXPECT_TRUE(Built(other));
  // Each build removed the peak file built before it.
  EXPECT_EQ(tmp.List(), std::vector<std::string>{v.PeakPath().substr(tmp.Dir().Path().size() + 1)});
}

namespace {

// Until the file's change time has moved past what the build kept: the system's clock for file
// times may step only every few milliseconds, and setting the last-write time moves it again.
void SetMtimeUntilChanged(const std::string& path, time_t t, int64_t changeTimeThen) {
  for (int i = 0; i < 2000; ++i) {
    SetMtime(path, t);
    CFileFind find;
    CFileIdentity now;
    ASSERT_TRUE(find.FindFile(path) && find.GetIdentity(now)) << path;
    if (now.changeTime != changeTimeThen) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << path << ": its change time did not move";
}

// Writes bytes at offset into the file as it is (the same file, its length kept).
void Overwrite(const std::string& path, uint64_t offset, const std::string& bytes) {
  CFile f(path, CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::typeBinary);
  f.Seek(int64_t(offset), CFile::begin);
  f.Write(bytes.data(), UINT(bytes.size()));
  f.Close();
}

}  // namespace

// A wave file whose content changed with its length and last-write time kept (another file put
// in its place, as a copy that keeps times does, or the same file written again) is built
// again; so is a peak file written again in its place. An untouched file is still reused.
TEST_F(Reuse, AChangedFileWithItsLengthAndTimeKeptIsBuiltAgain) {
  CWaveView& v = h.Ctrl().View();
  const time_t t = Mtime(wave);
  EXPECT_FALSE(Built(wave));

  // Another file of the same length renamed over it, its time the old one's.
  std::string changed = PatternData(1000);
  changed.replace(4 * 500, 4, Le32(7));
  const std::string copy = dir.File("copy.wav");
  WriteWave(copy, changed);
  SetMtime(copy, t);
  std::filesystem::rename(copy, wave);
  ASSERT_EQ(Mtime(wave), t);
  EXPECT_TRUE(Built(wave));
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(changed));
  EXPECT_FALSE(Built(wave));

  // The same file written again in place, its time set back.
  changed.replace(4 * 600, 4, Le32(9));
  Overwrite(wave, 40 + 4 * 600, Le32(9));
  SetMtimeUntilChanged(wave, t, v.m_peakFile.Source().identity.changeTime);
  ASSERT_EQ(Mtime(wave), t);
  EXPECT_TRUE(Built(wave));
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(changed));
  EXPECT_FALSE(Built(wave));

  // The peak file written again in place, its length and time kept.
  const std::string peak = v.PeakPath();
  const time_t peakTime = Mtime(peak);
  CFileFind find;
  CFileIdentity written;
  ASSERT_TRUE(find.FindFile(peak) && find.GetIdentity(written));
  Overwrite(peak, 0, std::string(8, '\x55'));
  SetMtimeUntilChanged(peak, peakTime, written.changeTime);
  EXPECT_TRUE(Built(wave));
  EXPECT_NE(v.PeakPath(), peak);
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(changed));
  EXPECT_FALSE(Built(wave));
}

// A host that puts another file in the path's place when it hears "Building Peaks" does not get
// the peaks of the other file under the first one's header: the load reads its header, its
// samples and its identity from the one file it opened, and the next load of the path, which
// now names the other file, builds anew from that.
TEST_F(Reuse, AFilePutInThePathsPlaceDuringTheLoadIsNotMixedIn) {
  CWaveView& v = h.Ctrl().View();
  std::string before = PatternData(1000), after = PatternData(1000);
  before.replace(4 * 10, 4, Le32(11));
  after.replace(4 * 700, 4, Le32(7));
  WriteWave(wave, before);
  const std::string other = dir.File("other.wav");
  WriteWave(other, after);
  SetMtime(other, time(nullptr) - 100);
  // (The file moved aside first: Windows replaces no file that is open.)
  h.onEvent = [&](const CRecordedEvent& e) {
    if (e.text != "Building Peaks") return;
    std::filesystem::rename(wave, dir.File("aside.wav"));
    std::filesystem::rename(other, wave);
  };
  EXPECT_TRUE(Built(wave));
  h.onEvent = {};
  EXPECT_FALSE(CFileFind().FindFile(other));
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(before));
  EXPECT_TRUE(Built(wave));
  EXPECT_TRUE(ReadFileBytes(v.PeakPath()) == PeakBytes(after));
  EXPECT_FALSE(Built(wave));
}

// The last progress of a build is 100 also for a length that a single-precision float rounds
// up (2^24 + 3 bytes: 16,777,220 as a float).
TEST(Load, TheLastProgressIs100ForALengthThatRoundsUpAsAFloat) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  const std::string wave = dir.File("odd.wav");
  WriteWave(wave, std::string(16777219, '\0'));
  CControlHarness h;
  ASSERT_EQ(Load(h, wave), S_OK);
  const std::vector<std::string> names = Names(h.events);
  ASSERT_EQ(names.size(), 1u + 1u + 33u + 1u + 1u);  // 33 blocks, the last one short
  EXPECT_EQ(names[2], "3");
  EXPECT_EQ(names[33], "97");  // 32 blocks read
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"100", "100", "File Loaded"}));
}

TEST(Load, RemovesOnlyThePeakFilesItBuilt) {
  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  std::string a = dir.File("a.wav"), b = dir.File("b.wav");
  WriteWave(a, PatternData(300));
  WriteWave(b, PatternData(600));
  std::string foreign = tmp.Dir().File("0123456789ABCDEF0123456789ABCDEF.wpk");
  WriteFileBytes(foreign, "someone else's");
  std::string peak;
  {
    CControlHarness h;
    CWaveView& v = h.Ctrl().View();
    // A peak path the record did not build is never removed.
    v.m_peakFile.Use(foreign);
    ASSERT_EQ(Load(h, a), S_OK);
    std::string pa = v.PeakPath();
    ASSERT_EQ(Load(h, b), S_OK);
    peak = v.PeakPath();
    EXPECT_FALSE(CFileFind().FindFile(pa));
    EXPECT_TRUE(CFileFind().FindFile(peak));
  }
  // The control removed its last one when it went.
  EXPECT_FALSE(CFileFind().FindFile(peak));
  EXPECT_EQ(ReadFileBytes(foreign), "someone else's");
}

}  // namespace trelvox
