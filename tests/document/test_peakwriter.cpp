// The peak file writer, the peak file name and the zoom ceiling.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <vector>

#include "document/peakwriter.h"
#include "document/waveview.h"
#include "platform/file.h"
#include "support/support.h"

namespace trelvox {

namespace {

// Every frame distinct: frame i holds the 32-bit little-endian value 0x80000000 | i.
uint32_t FrameValue(uint64_t i) { return 0x80000000u | uint32_t(i); }

std::vector<uint8_t> Frames(uint64_t first, size_t count) {
  std::vector<uint8_t> b(count * 4);
  for (size_t i = 0; i < count; ++i) {
    uint32_t v = FrameValue(first + i);
    for (int k = 0; k < 4; ++k) b[4 * i + k] = uint8_t(v >> (8 * k));
  }
  return b;
}

std::vector<uint32_t> Records(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes.size() % 4, 0u);
  std::vector<uint32_t> r(bytes.size() / 4);
  for (size_t i = 0; i < r.size(); ++i)
    for (int k = 0; k < 4; ++k) r[i] |= uint32_t(uint8_t(bytes[4 * i + k])) << (8 * k);
  return r;
}

// Record k must hold frame 128 k + 127.
void ExpectGroupEnds(const std::vector<uint32_t>& records, size_t groups) {
  ASSERT_EQ(records.size(), groups);
  for (size_t k = 0; k < groups; ++k)
    if (records[k] != FrameValue(128 * k + 127)) FAIL() << "record " << k << " holds " << records[k];
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : ~uint64_t(0);
}

}  // namespace

// Frame by frame (PutFrame, Step) and in runs of any length (PutFrames, with groups spanning
// runs) the writer keeps the same frames: every complete group's last one, each record written.
TEST(PeakFileWriter, KeepsTheLastFrameOfEveryCompleteGroup) {
  CTempDir dir;
  struct Case {
    size_t frames;
    size_t records;
  } cases[] = {{0, 0}, {127, 0}, {128, 1}, {255, 1}, {1000, 7}, {64000 * 128 + 300, 64002}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    std::vector<uint8_t> data = Frames(0, c.frames);

    std::string one = dir.File("one-" + std::to_string(c.frames) + ".wpk");
    CPeakFileWriter w1;
    w1.Create(128, one);
    for (size_t i = 0; i < c.frames; ++i) {
      const uint8_t* f = &data[4 * i];
      w1.PutFrame(int16_t(f[0] | f[1] << 8), int16_t(f[2] | f[3] << 8));
      w1.Step();
    }
    w1.Finish();
    w1.Close();

    std::string runs = dir.File("runs-" + std::to_string(c.frames) + ".wpk");
    CPeakFileWriter w2;
    w2.Create(128, runs);
    const size_t lengths[] = {1, 126, 129, 37, 128, 5000, 3};
    for (size_t done = 0, i = 0; done < c.frames; ++i) {
      size_t n = std::min(lengths[i % 7], c.frames - done);
      w2.PutFrames(&data[4 * done], n);
      done += n;
    }
    w2.Finish();
    w2.Close();

    ExpectGroupEnds(Records(one), c.records);
    EXPECT_EQ(ReadFileBytes(runs), ReadFileBytes(one));
  }
}

// 8,192,000 frames make 64,000 records: the buffer fills once, and its 256,000 bytes are
// written then, leaving nothing for Finish.
TEST(PeakFileWriter, WritesEachFullBufferWhenItFills) {
  CTempDir dir;
  std::string path = dir.File("p.wpk");
  CPeakFileWriter w;
  w.Create(128, path);
  const size_t block = 128000;
  for (uint64_t first = 0; first < 8192000; first += block) {
    EXPECT_EQ(FileSize(path), 0u);
    w.PutFrames(Frames(first, block).data(), block);
  }
  EXPECT_EQ(FileSize(path), 256000u);
  EXPECT_EQ(w.BufferedValues(), 0);
  w.Finish();
  EXPECT_EQ(FileSize(path), 256000u);
  // One more group starts the next buffer, written by Finish.
  w.PutFrames(Frames(8192000, 128).data(), 128);
  EXPECT_EQ(FileSize(path), 256000u);
  w.Finish();
  w.Close();
  ExpectGroupEnds(Records(path), 64001);
}

TEST(PeakFileWriter, CreatesOnlyNewOwnerOnlyFilesAndRemovesOnlyItsOwn) {
  CTempDir dir;
  std::string path = dir.File("new.wpk");
  {
    CPeakFileWriter w;
    w.Create(128, path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    w.Remove();
    EXPECT_FALSE(CFileFind().FindFile(path));
  }
  // An existing file or link is never written through, nor removed.
  std::string existing = dir.File("existing.wpk"), link = dir.File("link.wpk");
  WriteFileBytes(existing, "keep");
  ASSERT_EQ(symlink(existing.c_str(), link.c_str()), 0);
  for (const std::string& p : {existing, link}) {
    CPeakFileWriter w;
    EXPECT_THROW(w.Create(128, p), CFileException);
    w.Remove();
  }
  EXPECT_EQ(ReadFileBytes(existing), "keep");
  EXPECT_EQ(ReadFileBytes(link), "keep");
}

TEST(PeakFileName, ThirtyTwoHexDigitsDirectlyInTheTemporaryDirectory) {
  CScopedTmpdir tmp;
  const std::string dir = tmp.Dir().Path();
  std::regex name("[0-9A-F]{32}\\.wpk");
  for (const std::string& tmpdir : {dir, dir + "/"}) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    std::string a = NewPeakFilePath(), b = NewPeakFilePath();
    ASSERT_EQ(a.rfind(dir + "/", 0), 0u) << a;
    EXPECT_TRUE(std::regex_match(a.substr(dir.size() + 1), name)) << a;
    EXPECT_NE(a, b);
  }
}

TEST(ZoomCeiling, ForPeakFileLengths) {
  CTempDir dir;
  struct Case {
    uint64_t length;
    int32_t ceiling;
  } cases[] = {{0, 128}, {4095, 128}, {4096, 512}, {6143, 512}, {8192, 1024}, {2000000, 131072}};
  CWaveView view;
  for (const auto& c : cases) {
    std::string path = dir.File("z" + std::to_string(c.length));
    WriteFileBytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), off_t(c.length)), 0);
    CFile f(path, CFile::modeRead);
    EXPECT_EQ(view.ZoomCeiling(f), c.ceiling) << c.length;
    EXPECT_EQ(ZoomCeilingForLength(c.length), c.ceiling) << c.length;
  }
  // The longest sample data a load takes (2,147,483,647 bytes) still give a sound ceiling.
  EXPECT_EQ(ZoomCeilingForLength(PeakFileLength(2147483647)), 2097152);
}

}  // namespace trelvox
