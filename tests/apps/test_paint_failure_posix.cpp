// A paint that cannot allocate is an error: render fails with the reason and writes no picture,
// the host prints an error line for the paint and refuses the png. The failure comes from this
// program's allocator, which refuses large blocks on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "apps/trelvox/commands.h"
#include "apps/trelvox/wavegen.h"
#include "hosts/headless/host_script.h"
#include "support/support.h"

namespace {

// Blocks of at least g_failFrom bytes fail once g_allowed of them have been handed out.
std::atomic<size_t> g_failFrom{~size_t(0)};
std::atomic<int> g_allowed{0};

void* Allocate(size_t n) {
  if (n >= g_failFrom.load() && g_allowed.fetch_sub(1) <= 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace trelvox {

namespace {

// Lets the window's own pixels (the first block of 4 MB or more) through and refuses the next.
class CNoMemoryForTheSurface {
 public:
  CNoMemoryForTheSurface() {
    g_allowed = 1;
    g_failFrom = size_t(4) << 20;
  }
  ~CNoMemoryForTheSurface() { g_failFrom = ~size_t(0); }
};

class PaintFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    wave = dir.File("song.wav");
    CWaveGenOptions o;
    o.seconds = 1;
    GenerateWave(wave, o);
  }
  CTempDir dir;
  CScopedTmpdir tmp;
  std::string wave;
};

}  // namespace

TEST_F(PaintFailure, RenderFailsAndWritesNoPicture) {
  const std::string png = dir.File("out.png");
  std::string error;
  {
    CNoMemoryForTheSurface limit;
    error = ErrorOf([&] { CmdRender({wave, "-o", png, "--size", "2000x1000"}); });
  }
  EXPECT_EQ(error, wave + ": cannot paint the 2000x1000 window: out of memory");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"song.wav"}));
  EXPECT_TRUE(tmp.List().empty());
  // With the memory there, the same render writes its picture.
  EXPECT_EQ(CmdRender({wave, "-o", png, "--size", "2000x1000"}), 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"out.png", "song.wav"}));
}

TEST_F(PaintFailure, TheHostSaysSoForPaintAndPng) {
  const std::string png = dir.File("out.png");
  std::istringstream script("create 2000 1000\ncall LoadWaveFile " + wave + "\npaint\npng " + png + "\n");
  std::ostringstream out;
  int status = 0;
  {
    CNoMemoryForTheSurface limit;
    status = RunHostScript(script, out);
  }
  EXPECT_EQ(status, 1);
  const std::string text = out.str();
  EXPECT_NE(text.find("error: paint failed: out of memory\n"), std::string::npos) << text;
  EXPECT_NE(text.find("error: " + png + ": not written: the last paint failed: out of memory\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"song.wav"}));
}

}  // namespace trelvox
