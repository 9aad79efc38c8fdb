// The peak file writer, the peak file name and the zoom ceiling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <vector>

#include "document/peak_file.h"
#include "document/peak_kernels.h"
#include "document/peakwriter.h"
#include "document/zoom_ceiling.h"
#include "platform/file.h"
#include "render/waveview.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

// Every frame distinct: frame i holds the 32-bit little-endian value FrameValue(i).
std::vector<uint8_t> Frames(uint64_t first, size_t count) {
  std::vector<uint8_t> b(count * 4);
  for (size_t i = 0; i < count; ++i) {
    uint32_t v = FrameValue(first + i);
    for (int k = 0; k < 4; ++k) b[4 * i + k] = uint8_t(v >> (8 * k));
  }
  return b;
}

// The samples of Frames(first, count) as one string of bytes.
std::string FrameBytes(uint64_t first, size_t count) {
  std::vector<uint8_t> b = Frames(first, count);
  return std::string(b.begin(), b.end());
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uint64_t n = std::filesystem::file_size(path, ec);
  return ec ? ~uint64_t(0) : n;
}

}  // namespace

// Frame by frame (PutFrame, Step) and in runs of any length (PutFrames, with groups spanning
// runs) the writer makes the same records: every group's extremes, a last, shorter group
// included, each record written.
TEST(PeakFileWriter, KeepsTheExtremesOfEveryGroup) {
  CTempDir dir;
  struct Case {
    size_t frames;
    size_t records;
  } cases[] = {{0, 0}, {1, 1}, {127, 1}, {128, 1}, {255, 2}, {1000, 8}, {32000 * 128 + 300, 32003}};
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

    const std::string records = ReadFileBytes(one);
    EXPECT_EQ(records.size(), 8 * c.records);
    EXPECT_TRUE(records == PeakBytes(FrameBytes(0, c.frames)));
    EXPECT_TRUE(ReadFileBytes(runs) == records);
  }
}

// Extremes wherever they fall in a group, of either sign, each channel on its own: a one-frame
// spike is kept.
TEST(PeakFileWriter, ASpikeAnywhereInAGroupIsKept) {
  CTempDir dir;
  for (size_t at : {0, 1, 7, 8, 63, 64, 126, 127}) {
    SCOPED_TRACE(at);
    std::string data = std::string(4 * 256, '\0');
    data.replace(4 * (128 + at), 4, std::string("\xFF\x7F\x00\x80", 4));  // 32767, -32768
    data.replace(4 * (127 - at), 4, std::string("\x01\x80\x09\x00", 4));  // -32767, 9
    std::string path = dir.File("spike" + std::to_string(at) + ".wpk");
    CPeakFileWriter w;
    w.Create(128, path);
    w.PutFrames(reinterpret_cast<const uint8_t*>(data.data()), 256);
    w.Finish();
    w.Close();
    EXPECT_EQ(ReadFileBytes(path), std::string("\x01\x80\0\0\0\0\x09\0"
                                               "\0\0\xFF\x7F\0\x80\0\0",
                                               16));
  }
}

// Every way this processor has of taking whole groups' records (the widest vectors it has, and
// the narrower ones) gives each group's extremes: on noise with extremes planted at the ends of
// vectors and groups, on either lane, the full range's ends among them.
TEST(PeakFileWriter, EveryWayOfTakingGroupsKeepsTheExtremes) {
  const size_t groups = 64;
  std::vector<uint8_t> data(groups * 512);
  uint32_t seed = 12345;
  for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24) & 0x3F;  // small values
  const struct {
    size_t frame;
    int lane;
    int16_t value;
  } planted[] = {{0, 0, 32767},
                 {1, 1, -32768},
                 {3, 0, -32768},
                 {4, 1, 32767},
                 {15, 0, 32767},
                 {16, 1, -32768},
                 {127, 0, -32768},
                 {127, 1, 32767},
                 {128 + 31, 0, -5},
                 {128 + 32, 1, 900},
                 {256 + 63, 1, -32767},
                 {256 + 64, 0, 32766},
                 {5 * 128 + 100, 0, -32768},
                 {5 * 128 + 100, 1, -32768},
                 {63 * 128 + 127, 1, 32767},
                 {63 * 128, 0, 32767}};
  for (const auto& p : planted) {
    data[4 * p.frame + 2 * size_t(p.lane)] = uint8_t(uint16_t(p.value));
    data[4 * p.frame + 2 * size_t(p.lane) + 1] = uint8_t(uint16_t(p.value) >> 8);
  }
  const std::string expected = PeakBytes(std::string(data.begin(), data.end()));
  const std::vector<CGroupRecordsWay> ways = GroupRecordsWays();
  ASSERT_FALSE(ways.empty());
  for (const CGroupRecordsWay& way : ways) {
    SCOPED_TRACE(way.name);
    std::string records(8 * groups, '\x55');
    way.records(data.data(), groups, reinterpret_cast<uint8_t*>(records.data()));
    EXPECT_TRUE(records == expected);
    // Each group on its own, so that nothing of one group is taken into another.
    for (size_t g = 0; g < groups; ++g) {
      uint8_t one[8];
      way.records(data.data() + 512 * g, 1, one);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(one), 8), expected.substr(8 * g, 8)) << "group " << g;
    }
  }
}

// 4,096,000 frames make 32,000 records: the buffer fills once, and its 256,000 bytes are
// written then, leaving nothing for Finish.
TEST(PeakFileWriter, WritesEachFullBufferWhenItFills) {
  CTempDir dir;
  std::string path = dir.File("p.wpk");
  CPeakFileWriter w;
  w.Create(128, path);
  const size_t block = 128000;
  for (uint64_t first = 0; first < 4096000; first += block) {
    EXPECT_EQ(FileSize(path), 0u);
    w.PutFrames(Frames(first, block).data(), block);
  }
  EXPECT_EQ(FileSize(path), 256000u);
  EXPECT_EQ(w.BufferedValues(), 0);
  w.Finish();
  EXPECT_EQ(FileSize(path), 256000u);
  // One more group starts the next buffer, written by Finish.
  w.PutFrames(Frames(4096000, 128).data(), 128);
  EXPECT_EQ(FileSize(path), 256000u);
  w.Finish();
  w.Close();
  EXPECT_TRUE(ReadFileBytes(path) == PeakBytes(FrameBytes(0, 4096128)));
}

// Written behind the caller, the buffers reach the file in their order, all of them once Finish
// returns; a build given up half-way removes its file with nothing left writing to it.
TEST(PeakFileWriter, WritesBehindTheCallerInOrder) {
  CTempDir dir;
  const std::string path = dir.File("p.wpk");
  const uint64_t frames = 3 * 4096000 + 128 * 77 + 5;
  const size_t block = 128000;
  const std::string expected = PeakBytes(FrameBytes(0, size_t(frames)));
  {
    CPeakFileWriter w;
    w.Create(128, path);
    w.WriteBehind();
    for (uint64_t first = 0; first < frames; first += block) {
      const size_t n = size_t(std::min<uint64_t>(block, frames - first));
      w.PutFrames(Frames(first, n).data(), n);
    }
    w.Finish();
    EXPECT_EQ(FileSize(path), expected.size());
    w.Close();
  }
  EXPECT_TRUE(ReadFileBytes(path) == expected);
  const std::string other = dir.File("q.wpk");
  {
    CPeakFileWriter w;
    w.Create(128, other);
    w.WriteBehind();
    for (uint64_t first = 0; first < 2 * 4096000; first += block)
      w.PutFrames(Frames(first, block).data(), block);
    w.Remove();
    EXPECT_FALSE(CFileFind().FindFile(other));
  }
  EXPECT_FALSE(CFileFind().FindFile(other));
}

TEST(PeakFileWriter, CreatesOnlyNewOwnerOnlyFilesAndRemovesOnlyItsOwn) {
  CTempDir dir;
  std::string path = dir.File("new.wpk");
  {
    CPeakFileWriter w;
    w.Create(128, path);
    EXPECT_TRUE(IsOwnerOnly(path));
    w.Remove();
    EXPECT_FALSE(CFileFind().FindFile(path));
  }
  // An existing file or link is never written through, nor removed.
  std::string existing = dir.File("existing.wpk"), link = dir.File("link.wpk");
  WriteFileBytes(existing, "keep");
  std::vector<std::string> paths = {existing};
  if (MakeLink(existing, link)) paths.push_back(link);  // (Wine makes no links)
  for (const std::string& p : paths) {
    CPeakFileWriter w;
    EXPECT_THROW(w.Create(128, p), CFileException);
    w.Remove();
  }
  EXPECT_EQ(ReadFileBytes(existing), "keep");
  if (paths.size() == 2) {
    EXPECT_EQ(ReadFileBytes(link), "keep");
  }
}

TEST(PeakFileName, ThirtyTwoHexDigitsDirectlyInTheTemporaryDirectory) {
  CScopedTmpdir tmp;
  const std::string dir = tmp.Dir().Path();
  std::regex name("[0-9A-F]{32}\\.wpk");
  for (const std::string& tmpdir : {dir, dir + "/"}) {
    SetEnv(TempPathVariable(), tmpdir.c_str());
    std::string a = NewPeakFilePath(), b = NewPeakFilePath();
    ASSERT_EQ(a.rfind(dir, 0), 0u) << a;
    EXPECT_TRUE(a[dir.size()] == '/' || a[dir.size()] == '\\') << a;  // the system's separator
    EXPECT_TRUE(std::regex_match(a.substr(dir.size() + 1), name)) << a;
    EXPECT_NE(a, b);
  }
}

// The ceiling of a length L of four bytes per complete group, and of sample data: a last,
// shorter group (which has a record of its own) does not count.
TEST(ZoomCeiling, ForLengthsAndSampleData) {
  struct Case {
    uint64_t length;
    int32_t ceiling;
  } cases[] = {{0, 128}, {4095, 128}, {4096, 512}, {6143, 512}, {8192, 1024}, {2000000, 131072}};
  CWaveView view;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(ZoomCeilingForLength(c.length), c.ceiling);
    // Sample data of length / 4 complete groups, and of one frame more.
    const int64_t data = int64_t(c.length / 4) * 512;
    EXPECT_EQ(ZoomCeilingForData(data), ZoomCeilingForLength(c.length / 4 * 4));
    EXPECT_EQ(ZoomCeilingForData(data + 4), ZoomCeilingForData(data));
    view.m_nDataBytes = int32_t(data + 508);  // 127 frames more: a group left incomplete
    EXPECT_EQ(view.ZoomCeiling(), ZoomCeilingForData(data));
  }
  // 1,024 complete groups (L = 4,096), the same with a last partial frame, one frame short.
  EXPECT_EQ(ZoomCeilingForData(1024 * 512), 512);
  EXPECT_EQ(ZoomCeilingForData(1024 * 512 - 1), 512);
  EXPECT_EQ(ZoomCeilingForData(1024 * 512 - 4), 128);
  // The longest sample data a load takes (2,147,483,647 bytes) still give a sound ceiling.
  EXPECT_EQ(ZoomCeilingForData(2147483647), 2097152);
  EXPECT_EQ(PeakFileLength(2147483647), 4194304u * 8);
}

}  // namespace trelvox

namespace trelvox {

// The build's progress after each block: trunc(S / T x 100) with T the data length as a
// single-precision float, and 100 once the whole data are read. Lengths that round up as a
// float (2^24 + 3, 2^25 + 3, 2^31 - 1) ended at 99; every value before the last is unchanged.
TEST(PeakBuildProgress, EndsAt100ForEveryLengthAndKeepsTheValuesBefore) {
  struct Case {
    int32_t length;
    std::vector<int32_t> someValues;  // after the first blocks, as far as listed
  } cases[] = {
      {0, {}},
      {4, {}},
      {512510, {99}},
      {1024000, {50}},
      {1536000, {33, 66}},
      {16777216, {3, 6, 9}},
      {16777217, {3, 6, 9}},
      {16777219, {3, 6, 9}},
      {16777221, {3, 6, 9}},
      {33554435, {1, 3, 4}},
      {100000001, {0, 1, 1}},
      {2147483647, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const float total = float(c.length);
    size_t block = 0;
    for (int64_t sum = kPeakBuildBlockBytes; sum < c.length; sum += kPeakBuildBlockBytes, ++block) {
      const int32_t expected = int32_t(std::trunc(double(sum) / double(total) * 100.0));
      ASSERT_EQ(PeakBuildProgress(sum, c.length), expected) << sum;
      if (block < c.someValues.size()) {
        EXPECT_EQ(expected, c.someValues[block]) << sum;
      }
    }
    EXPECT_EQ(PeakBuildProgress(c.length, c.length), 100);
    EXPECT_EQ(PeakBuildProgress(0, c.length), c.length > 0 ? 0 : 100);
  }
}

}  // namespace trelvox
