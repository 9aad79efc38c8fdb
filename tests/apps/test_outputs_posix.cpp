// What the command's outputs do to what they name: a full disk, a failing device, an output that
// is the input, modes, links and an existing file without --force. Every output is written
// whole or not at all, and nothing but the output is ever touched.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "command.h"

namespace trelvox {

namespace {

// A tmpfs of 256 KiB at a fresh folder in dir, unmounted at the end; Mounted() is false where
// the test may not mount one.
class CSmallDisk {
 public:
  explicit CSmallDisk(const CTempDir& dir) : m_path(dir.File("disk")) {
    ::mkdir(m_path.c_str(), 0755);
    m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0;
  }
  ~CSmallDisk() {
    if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return m_mounted; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(m_path.c_str())) {
      while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Takes the room left: a file written until the disk refuses.
  void Fill() const {
    const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }

 private:
  std::string m_path;
  bool m_mounted = false;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The commands that write a file, each given an input and its output.
struct COutputCase {
  const char* name;
  std::string (*words)(const std::string& wave, const std::string& out);
};

const COutputCase kWriters[] = {
    {"render", [](const std::string& w,
                  const std::string& o) { return "render " + w + " -o " + o + " --size 300x100"; }},
    {"peaks",
     [](const std::string& w, const std::string& o) { return "peaks " + w + " -o " + o + " --force"; }},
    {"gen", [](const std::string&, const std::string& o) { return "gen " + o + " --seconds 2 --force"; }},
};

class Outputs : public ::testing::TestWithParam<COutputCase> {
 protected:
  void SetUp() override {
    if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
    wave = dir.File("song.wav");
    CWaveGenOptions o;
    o.seconds = 2;
    GenerateWave(wave, o);
  }
  CCommandRun Run(const std::string& out) { return RunTrelvox(GetParam().words(wave, out), dir); }
  CTempDir dir;
  CScopedTmpdir tmp;
  std::string wave;
};

}  // namespace

// A full disk: the command fails naming the output, the file that was there is as it was, with
// its mode, and no temporary file is left on the disk or in the temporary directory.
TEST_P(Outputs, AFullDiskLeavesTheOldFileWhole) {
  CSmallDisk disk(dir);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string out = disk.File("out.bin"), old(3000, 'o');
  WriteFileBytes(out, old);
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  disk.Fill();
  const CCommandRun r = Run(out);
  EXPECT_EQ(r.status, 1) << GetParam().name << ": " << r.err;
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(out), old) << GetParam().name;
  EXPECT_EQ(ModeOf(out) & 07777, 0640u);
  EXPECT_EQ(disk.List(), (std::vector<std::string>{"filler", "out.bin"}));
  EXPECT_TRUE(tmp.List().empty()) << ::testing::PrintToString(tmp.List());
}

// A device that refuses the writes (a copy of the full device, made in a private folder) is
// written directly: the command fails and the device is still there.
TEST_P(Outputs, AFailingDeviceIsNeverRemoved) {
  const std::string full = dir.File("full");
  if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device here";
  const CCommandRun r = Run(full);
  EXPECT_EQ(r.status, 1) << GetParam().name << ": " << r.err;
  EXPECT_NE(r.err.find(full), std::string::npos) << r.err;
  EXPECT_TRUE(S_ISCHR(ModeOf(full))) << GetParam().name << ": the device is gone";
  EXPECT_TRUE(tmp.List().empty()) << ::testing::PrintToString(tmp.List());
}

// An existing file keeps its mode; a new one gets what a plain create gives under the umask (not
// owner-only); a link is written through and stays a link; a link to no file yet makes the file.
TEST_P(Outputs, ModesAndLinksAreKept) {
  const std::string kept = dir.File("kept.out"), made = dir.File("made.out");
  WriteFileBytes(kept, "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  ASSERT_EQ(Run(kept).status, 0);
  EXPECT_EQ(ModeOf(kept) & 07777, 0604u);
  EXPECT_NE(ReadFileBytes(kept), "old");
  const mode_t mask = ::umask(022);
  const CCommandRun r = Run(made);
  ::umask(mask);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ModeOf(made) & 07777, 0644u);

  const std::string real = dir.File("real.out"), link = dir.File("link.out"),
                    dangling = dir.File("dangling.out");
  WriteFileBytes(real, "old");
  ASSERT_TRUE(MakeLink("real.out", link));
  ASSERT_EQ(Run(link).status, 0);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(real), ReadFileBytes(kept));
  ASSERT_TRUE(MakeLink("later.out", dangling));
  ASSERT_EQ(Run(dangling).status, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("later.out")), ReadFileBytes(kept));
  EXPECT_TRUE(tmp.List().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, Outputs, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<COutputCase>& p) {
                           return std::string(p.param.name);
                         });

// An output that is the input, by its own name, a link or a second name of the same file, is
// refused before anything is written.
TEST(OutputIsInput, IsRefusedAndTheInputKept) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string wave = dir.File("song.wav"), link = dir.File("link.wav"), second = dir.File("second.wav");
  CWaveGenOptions o;
  o.seconds = 1;
  GenerateWave(wave, o);
  const std::string bytes = ReadFileBytes(wave);
  ASSERT_TRUE(MakeLink("song.wav", link));
  ASSERT_EQ(::link(wave.c_str(), second.c_str()), 0);
  for (const std::string& out : {wave, link, second, dir.Path() + "/./song.wav"}) {
    for (const std::string& words :
         {"render " + wave + " -o " + out, "peaks " + wave + " -o " + out + " --force",
          "render " + link + " -o " + out}) {
      const CCommandRun r = RunTrelvox(words, dir);
      EXPECT_EQ(r.status, 1) << words;
      EXPECT_NE(r.err.find(out + ": is the input"), std::string::npos) << words << ": " << r.err;
      EXPECT_EQ(ReadFileBytes(wave), bytes) << words;
    }
  }
  EXPECT_TRUE(tmp.List().empty());
}

// gen as peaks: an existing file is refused without --force; a length the control cannot load
// is refused, and nothing is made.
TEST(Gen, RefusesAnExistingFileAndALengthTheControlCannotLoad) {
  if (TrelvoxBinary().empty()) GTEST_SKIP() << "TRELVOX_BINARY_DIR is not set (run through CTest)";
  CTempDir dir;
  const std::string out = dir.File("old.wav");
  WriteFileBytes(out, "old");
  CCommandRun r = RunTrelvox("gen " + out + " --seconds 1", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "trelvox: " + out + ": exists (--force replaces it)\n");
  EXPECT_EQ(ReadFileBytes(out), "old");
  r = RunTrelvox("gen " + out + " --seconds 1 --force", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(out).size(), 44u + 44100u * 4u);
  r = RunTrelvox("gen " + dir.File("long.wav") + " --seconds 12174", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("536870911 frames"), std::string::npos) << r.err;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"old.wav", "stderr.txt", "stdout.txt"}));
}

}  // namespace trelvox
