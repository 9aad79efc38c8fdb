// CFileReader on POSIX: regular files are mapped, a window at a time; other files are read; a file
// cut short between reads ends there, and one cut short under a mapped read is a file error that
// names the file, not a crash. Faults that are not the reader's go where they went before.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

#include "platform/file.h"
#include "support/support.h"

namespace trelvox {

namespace {

struct CCollected {
  std::string bytes;
  std::vector<bool> mapped;
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 131 + i / 251);
  return s;
}

void Collect(const uint8_t* bytes, size_t count, void* context) {
  static_cast<CCollected*>(context)->bytes.append(reinterpret_cast<const char*>(bytes), count);
}

// The action SIGBUS has now.
struct sigaction CurrentBusAction() {
  struct sigaction now {};
  sigaction(SIGBUS, nullptr, &now);
  return now;
}

bool SameAction(const struct sigaction& a, const struct sigaction& b) {
  return (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO) &&
         ((a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler);
}

}  // namespace

// A file longer than a window: every piece mapped, the pieces across the windows' edges whole.
TEST(FileReaderPosix, MapsARegularFileWindowByWindow) {
  CTempDir dir;
  const std::string path = dir.File("long");
  const size_t length = 2 * CFileReader::kWindowBytes + 12345;
  {
    // Sparse, with marks around the windows' edges.
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    for (uint64_t at : {uint64_t(0), uint64_t(CFileReader::kWindowBytes) - 3, 2 * uint64_t(CFileReader::kWindowBytes) - 5,
                        uint64_t(length) - 7}) {
      f.Seek(int64_t(at), CFile::begin);
      f.Write("markmark", at + 8 > length ? UINT(length - at) : 8);
    }
  }
  ASSERT_EQ(ReadFileBytes(path).size(), length);
  CFile file(path, CFile::modeRead | CFile::typeBinary);
  file.Seek(40, CFile::begin);
  CFileReader reader(file, 512000);
  CCollected got;
  while (reader.Read(512000, Collect, &got)) EXPECT_TRUE(reader.LastReadWasMapped());
  EXPECT_EQ(got.bytes, ReadFileBytes(path).substr(40));
}

// A FIFO and a device cannot be mapped: their bytes are read into the reader's buffer.
TEST(FileReaderPosix, ReadsWhatCannotBeMapped) {
  CTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_TRUE(MakeFifo(fifo));
  const std::string data = Pattern(70000);
  CFile file(fifo, CFile::modeRead | CFile::typeBinary);
  const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // the reader is there: no wait
  ASSERT_GE(w, 0);
  std::thread writer([&] {
    for (size_t done = 0; done < data.size();) {
      const ssize_t n = ::write(w, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(w);
  });
  CCollected got;
  {
    CFileReader reader(file, 4096);
    while (reader.Read(4096, Collect, &got)) EXPECT_FALSE(reader.LastReadWasMapped());
  }
  writer.join();
  EXPECT_EQ(got.bytes, data);

  CFile zero("/dev/zero", CFile::modeRead | CFile::typeBinary);
  CFileReader reader(zero, 1000);
  CCollected zeros;
  EXPECT_EQ(reader.Read(1000, Collect, &zeros), 1000u);
  EXPECT_FALSE(reader.LastReadWasMapped());
  EXPECT_EQ(zeros.bytes, std::string(1000, '\0'));
}

// Cut short between two reads, grown between two others: the reader sees the file as it is at
// each read, as Read does.
TEST(FileReaderPosix, AFileCutShortBetweenReadsEndsThere) {
  CTempDir dir;
  const std::string path = dir.File("f");
  const std::string data = Pattern(100000);
  WriteFileBytes(path, data);
  CFile file(path, CFile::modeRead | CFile::typeBinary);
  CFileReader reader(file, 10000);
  CCollected got;
  ASSERT_EQ(reader.Read(10000, Collect, &got), 10000u);
  ASSERT_TRUE(reader.LastReadWasMapped());
  ASSERT_EQ(truncate(path.c_str(), 25000), 0);
  EXPECT_EQ(reader.Read(10000, Collect, &got), 10000u);
  EXPECT_EQ(reader.Read(10000, Collect, &got), 5000u);
  EXPECT_EQ(reader.Read(10000, Collect, &got), 0u);
  EXPECT_EQ(got.bytes, data.substr(0, 25000));
  // Grown again: the new bytes follow.
  WriteFileBytes(path, data);
  EXPECT_EQ(reader.Read(10000, Collect, &got), 10000u);
  EXPECT_EQ(got.bytes, data.substr(0, 25000) + data.substr(25000, 10000));
}

namespace {

// A consumer that cuts the file short under its own piece, then reads the whole piece.
struct CCutter {
  std::string path;
  off_t cutTo = 0;
  long sum = 0;
  bool reachedTheEnd = false;
};

void CutThenRead(const uint8_t* bytes, size_t count, void* context) {
  auto* c = static_cast<CCutter*>(context);
  if (truncate(c->path.c_str(), c->cutTo) != 0) return;
  for (size_t i = 0; i < count; ++i) c->sum += static_cast<const volatile uint8_t*>(bytes)[i];
  c->reachedTheEnd = true;
}

}  // namespace

// Cut short under a mapped read: the read faults, and Read throws a file error naming the file,
// with the signal's action and mask as they were; the reader can be read from again.
TEST(FileReaderPosix, AFileCutShortUnderAMappedReadIsAFileErrorNotACrash) {
  CTempDir dir;
  const std::string path = dir.File("cut.wav");
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const struct sigaction before = CurrentBusAction();
  sigset_t maskBefore;
  pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  struct Case {
    size_t length, cutTo;
  } cases[] = {
      {4 * page, 0},             // the whole piece gone
      {8 * page, 2 * page},      // cut at a page's edge
      {8 * page + 100, 3 * page + 1},
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, Pattern(c.length));
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    CFileReader reader(file, UINT(c.length));
    CCutter cutter{path, off_t(c.cutTo)};
    try {
      reader.Read(UINT(c.length), CutThenRead, &cutter);
      FAIL() << "no error for a file cut to " << c.cutTo;
    } catch (const CFileException& e) {
      EXPECT_EQ(e.Path(), path);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("changed while it was being read"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(cutter.reachedTheEnd);
    EXPECT_TRUE(SameAction(CurrentBusAction(), before));
    sigset_t maskAfter;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    EXPECT_EQ(sigismember(&maskAfter, SIGBUS), sigismember(&maskBefore, SIGBUS));
    // What is left of the file reads on: the file ends at the cut.
    CCollected rest;
    EXPECT_EQ(reader.Read(UINT(c.length), Collect, &rest), 0u);
  }
}

namespace {

// A previous SIGBUS handler that mends the faults it is given: it maps a page of zeros where the
// fault was, so that the faulting read runs on.
std::atomic<int> g_mended{0};
void MendFault(int, siginfo_t* info, void*) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* at = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(info->si_addr) / page * page);
  mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  ++g_mended;
}

struct COtherFault {
  const volatile uint8_t* elsewhere;  // a page of a mapping cut short: not the reader's
  int value = -1;
};

void TouchElsewhere(const uint8_t*, size_t, void* context) {
  auto* c = static_cast<COtherFault*>(context);
  c->value = c->elsewhere[0];
}

}  // namespace

// A fault outside the piece being read, during the read, goes to the handler installed before;
// afterwards that handler is the action again.
TEST(FileReaderPosix, OtherFaultsGoToThePreviousHandler) {
  CTempDir dir;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const std::string other = dir.File("other"), path = dir.File("f");
  WriteFileBytes(other, std::string(2 * page, 'x'));
  WriteFileBytes(path, Pattern(1000));
  CFile otherFile(other, CFile::modeRead);
  int fd = ::open(other.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(truncate(other.c_str(), 0), 0);

  struct sigaction mend {}, saved {};
  mend.sa_sigaction = MendFault;
  mend.sa_flags = SA_SIGINFO;
  sigemptyset(&mend.sa_mask);
  ASSERT_EQ(sigaction(SIGBUS, &mend, &saved), 0);
  g_mended = 0;
  {
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    CFileReader reader(file, 1000);
    COtherFault c{static_cast<const volatile uint8_t*>(map) + page};
    EXPECT_EQ(reader.Read(1000, TouchElsewhere, &c), 1000u);
    EXPECT_TRUE(reader.LastReadWasMapped());
    EXPECT_EQ(c.value, 0);  // the mended page's zero
    EXPECT_EQ(g_mended.load(), 1);
  }
  EXPECT_TRUE(SameAction(CurrentBusAction(), mend));
  sigaction(SIGBUS, &saved, nullptr);
  munmap(map, 2 * page);
}

// Reads in several threads at once, some of them cut short under their reads: each thread gets
// its own error or its own bytes.
TEST(FileReaderPosix, ThreadsReadAndFailEachOnTheirOwn) {
  CTempDir dir;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const struct sigaction before = CurrentBusAction();
  constexpr int kThreads = 8, kRounds = 20;
  std::atomic<int> errors{0}, whole{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string path = dir.File("t" + std::to_string(t));
      for (int r = 0; r < kRounds; ++r) {
        const std::string data = Pattern(4 * page);
        WriteFileBytes(path, data);
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CFileReader reader(file, UINT(data.size()));
        try {
          if (t % 2 == 0) {
            CCutter cutter{path, off_t(page)};
            reader.Read(UINT(data.size()), CutThenRead, &cutter);
          } else {
            CCollected got;
            reader.Read(UINT(data.size()), Collect, &got);
            if (got.bytes == data) ++whole;
          }
        } catch (const CFileException& e) {
          if (e.Path() == path && t % 2 == 0) ++errors;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors.load(), kThreads / 2 * kRounds);
  EXPECT_EQ(whole.load(), kThreads / 2 * kRounds);
  EXPECT_TRUE(SameAction(CurrentBusAction(), before));
}

}  // namespace trelvox
