// The viewer's window, driven as a user drives it: `trelvox view` runs on the X display the
// test runs under (Xvfb), xdotool presses, drags and types, and the screenshot the viewer writes
// and the status line it prints at exit are checked.
#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "hosts/headless/png.h"
#include "support/support.h"

namespace trelvox {
namespace {

constexpr COLORREF kSelectWavePen = 0x00FF00;  // the SelectWavePen default

struct CRun {
  int status = -1;  // exit status; -1 when it had to be killed
  std::string out;
  std::string err;
};

class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("TRELVOX_EXE");
    if (!std::getenv("DISPLAY") || !exe) GTEST_SKIP() << "needs an X display and TRELVOX_EXE";
    m_exe = exe;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  std::string Wave(const std::string& name, double seconds) {
    const std::string path = m_dir.File(name);
    CWaveGenOptions o;
    o.seconds = seconds;
    o.toneHz = 441;
    GenerateWave(path, o);
    return path;
  }

  // Starts the viewer with args; when there are actions, runs `xdotool search` for its window
  // followed by each group of xdotool commands in turn (%1 is the window), then presses q; and
  // waits for the viewer to exit.
  CRun Run(const std::vector<std::string>& args, std::vector<std::string> actions = {}) {
    const std::string out = m_dir.File("stdout.txt"), err = m_dir.File("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(m_exe.c_str()), const_cast<char*>("view")};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(m_exe.c_str(), argv.data());
      _exit(127);
    }
    if (!actions.empty()) actions.push_back("key q");
    for (size_t i = 0; i < actions.size(); ++i) {
      const std::string log = m_dir.File("xdotool.txt");
      const std::string cmd = "timeout 20 xdotool search --sync --onlyvisible --all --pid " +
                              std::to_string(pid) + " --name trelvox " + actions[i] + " >" + log + " 2>&1";
      const int status = std::system(cmd.c_str());
      // (The window is gone by the time q's release is sent: the viewer's exit status tells.)
      if (i + 1 < actions.size()) {
        EXPECT_EQ(status, 0) << cmd << "\n" << ReadFileBytes(log);
      }
    }
    CRun run;
    run.status = Wait(pid);
    run.out = ReadFileBytes(out);
    run.err = ReadFileBytes(err);
    return run;
  }

  // Waits for the viewer to exit; one that is still running after half a minute has hung.
  static int Wait(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "the viewer did not exit";
    return -1;
  }

  // How many columns of [x0, x1) hold a pixel of the colour in rows [y0, y1).
  static int ColumnsWith(const CBitmap& b, COLORREF c, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
      for (int y = y0; y < y1; ++y) {
        if (b.GetPixel(x, y) == c) {
          ++n;
          break;
        }
      }
    }
    return n;
  }

  static long Number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) {
      ADD_FAILURE() << "no " << pattern << " in: " << text;
      return -1;
    }
    return std::stol(m[1]);
  }

  // Columns of [x0, x1) with a pixel of text (dark grey to black) in rows [y0, y1).
  static int TextColumns(const CBitmap& b, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
      for (int y = y0; y < y1; ++y) {
        const COLORREF c = b.GetPixel(x, y);
        if (GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96) {
          ++n;
          break;
        }
      }
    }
    return n;
  }

  CTempDir m_dir;
  CScopedTmpdir m_tmp;  // peak files land in a directory of the test's own
  std::string m_exe;
};

TEST(ViewerCommand, BadOptionsAreRefusedByName) {
  const char* exe = std::getenv("TRELVOX_EXE");
  if (!exe) GTEST_SKIP() << "needs TRELVOX_EXE";
  CTempDir dir;
  const std::string err = dir.File("err.txt");
  auto run = [&](const std::string& args) {
    const std::string cmd = std::string(exe) + " view " + args + " >/dev/null 2>" + err;
    const int st = std::system(cmd.c_str());
    return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFileBytes(err));
  };
  for (const char* size : {"12x", "x5", "0x5", "8193x100", "100x-4", "axb", "100"}) {
    auto [status, text] = run(std::string("--size ") + size);
    EXPECT_EQ(status, 2) << size;  // wrong usage
    EXPECT_NE(text.find(std::string("bad window size ") + size), std::string::npos) << text;
  }
  auto [status, text] = run("--frobnicate");
  EXPECT_EQ(status, 2);
  EXPECT_NE(text.find("unknown option --frobnicate"), std::string::npos) << text;
  EXPECT_NE(run("--screenshot").second.find("--screenshot needs a value"), std::string::npos);
}

TEST(ViewerCommand, WithoutADisplayItSaysSoInsteadOfRunningUnseen) {
  const char* exe = std::getenv("TRELVOX_EXE");
  if (!exe) GTEST_SKIP() << "needs TRELVOX_EXE";
  CTempDir dir;
  const std::string err = dir.File("err.txt");
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " +
                          std::string(exe) + " view >/dev/null 2>" + err;
  const int st = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1);
  EXPECT_NE(ReadFileBytes(err).find("no display to open a window on"), std::string::npos)
      << ReadFileBytes(err);
}

TEST_F(ViewerWindow, ScreenshotAfterLoadShowsTheFileAndExits) {
  const std::string wave = Wave("tone.wav", 2.0), shot = m_dir.File("shot.png");
  CRun run = Run({wave, "--size", "700x260", "--screenshot", shot});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("tone.wav | 2.000 s | zoom "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no selection"), std::string::npos) << run.out;
  CBitmap b = ReadPng(shot);
  ASSERT_EQ(b.Width(), 700);
  ASSERT_EQ(b.Height(), 260);
  // The waveform (red, the Waveform default) is there; the status line at the bottom has text.
  EXPECT_GT(ColumnsWith(b, RGB(255, 0, 0), 0, 700, 0, 200), 300);
  EXPECT_GT(TextColumns(b, 0, 300, 240, 260), 100);
}

// A mono wave is not what the control reads: the viewer shows it converted, on both lanes, under
// its own name, and the converted copy goes when the viewer does.
TEST_F(ViewerWindow, AFileOfAnotherKindIsShownConverted) {
  const std::string mono = m_dir.File("mono.wav"), shot = m_dir.File("shot.png");
  std::vector<Frame> frames(44100);  // two samples a frame: 88,200 mono samples, 2 s
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto v = int16_t(20000 * std::sin(double(i) * 0.05));
    frames[i] = {v, v};
  }
  WriteFrames(mono, frames, 1, 16);
  CRun run = Run({mono, "--size", "700x260", "--screenshot", shot});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("mono.wav | 2.000 s | zoom "), std::string::npos) << run.out;
  CBitmap b = ReadPng(shot);
  // 260 rows: the control's 216 above the scroll bar and the status line; both lanes drawn.
  EXPECT_GT(ColumnsWith(b, RGB(255, 0, 0), 0, 700, 30, 100), 300);
  EXPECT_GT(ColumnsWith(b, RGB(255, 0, 0), 0, 700, 130, 200), 300);
  EXPECT_TRUE(m_tmp.List().empty());
}

TEST_F(ViewerWindow, AFileThatDoesNotLoadIsNamedAndTheExitStatusTells) {
  const std::string shot = m_dir.File("shot.png"), bad = m_dir.File("short.wav");
  WriteFileBytes(bad, "RIFF");
  CRun run = Run({bad, "--screenshot", shot});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("error: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("short.wav"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no file"), std::string::npos) << run.out;
  EXPECT_EQ(ReadPng(shot).Width(), 1000);
}

TEST_F(ViewerWindow, DragSelectsARangeShownInTheStatusLineAndTheWindow) {
  const std::string wave = Wave("tone.wav", 2.0), shot = m_dir.File("shot.png");
  CRun run = Run({wave, "--size", "800x300", "--screenshot-at-exit", shot},
                 {"mousemove --window %1 100 150 mousedown 1 mousemove --window %1 150 150 "
                  "mousemove --window %1 250 150 mousemove --window %1 300 150 mouseup 1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const long zoom = Number(run.out, "zoom (\\d+) frames/column");
  ASSERT_GT(zoom, 0);
  // Pressed at column 100, released at 300, the view at its start.
  const std::string frames = "frames " + std::to_string(100 * zoom) + " to " + std::to_string(300 * zoom) +
                             " (" + std::to_string(200 * zoom) + ")";
  EXPECT_NE(run.out.find(frames), std::string::npos) << run.out;

  CBitmap b = ReadPng(shot);
  ASSERT_EQ(b.Width(), 800);
  // The selected stretch of the waveform is drawn in the selection's pen, and only there.
  const int top = 40, bottom = 250;
  EXPECT_GT(ColumnsWith(b, kSelectWavePen, 104, 296, top, bottom), 150);
  EXPECT_EQ(ColumnsWith(b, kSelectWavePen, 0, 96, top, bottom), 0);
  EXPECT_EQ(ColumnsWith(b, kSelectWavePen, 304, 800, top, bottom), 0);
  // The status line has its text.
  EXPECT_GT(TextColumns(b, 0, 400, 280, 300), 150);
}

TEST_F(ViewerWindow, KeysZoomAndScrollAndAFailedOpenKeepsTheFileOnShow) {
  const std::string wave = Wave("long.wav", 10.0), shot = m_dir.File("shot.png");
  long ceiling = 0;
  {
    CControlHarness h;
    ASSERT_EQ(h.Call("LoadWaveFile", {CVariant::String(wave)}), S_OK);
    CVariant z;
    ASSERT_EQ(h.Call("GetCurrentZoomScale", {}, &z), S_OK);
    ceiling = z.lVal;
  }
  const long zoom = ceiling / 4;
  ASSERT_GT(441000 / zoom, 1000) << "the file must be wider than the window";
  // Three steps in and one out; End scrolls to the last page; o opens a typed path that does not
  // exist; then the window grows, which repaints all of it and keeps the view on the last page.
  CRun run = Run({wave, "--size", "800x300", "--screenshot-at-exit", shot},
                 {"key plus key plus key plus key minus key End key o type /no/such/dir/missing.wav",
                  "key Return windowsize %1 900 400"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("error: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("missing.wav"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("long.wav | 10.000 s | zoom " + std::to_string(zoom) + " frames/column"),
            std::string::npos)
      << run.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex("view (\\d+\\.\\d+) to (\\d+\\.\\d+) s"))) << run.out;
  const double start = std::stod(m[1]), end = std::stod(m[2]);
  const double column = double(zoom) / 44100;
  EXPECT_NEAR(end, 10.0, column + 0.001);
  EXPECT_NEAR(end - start, 900 * column, column + 0.001);

  CBitmap b = ReadPng(shot);
  ASSERT_EQ(b.Width(), 900);
  ASSERT_EQ(b.Height(), 400);
  // The file is still drawn, the grown part included (new pixels are black until painted).
  EXPECT_GT(ColumnsWith(b, RGB(255, 0, 0), 0, 900, 40, 340), 400);
  EXPECT_EQ(ColumnsWith(b, RGB(0, 0, 0), 800, 900, 40, 340), 0);
}

TEST_F(ViewerWindow, TheScrollBarScrollsAndKeepsItsPressFromTheControl) {
  const std::string wave = Wave("long.wav", 10.0), shot = m_dir.File("shot.png");
  CRun first = Run({wave, "--size", "800x300", "--screenshot", shot});
  ASSERT_EQ(first.status, 0) << first.err;
  const long ceiling = Number(first.out, "zoom (\\d+) frames/column");
  const long zoom = ceiling / 8;
  ASSERT_GT(441000 / std::max(zoom, 1L), 2400) << "the file must be three windows wide";
  // The scroll bar's row: its thumb, which fills the bar while the whole file fits, is grey.
  CBitmap b = ReadPng(shot);
  int bar = -1;
  for (int y = b.Height() - 1; y >= 0 && bar < 0; --y)
    if (b.GetPixel(400, y) == RGB(128, 128, 128)) bar = y;
  ASSERT_GT(bar, 150);
  const std::string y = std::to_string(bar);

  // Home; the thumb dragged to the right end, released over the waveform; then a click on the track
  // left of the thumb pages back by a window's width.
  CRun run = Run({wave, "--size", "800x300"},
                 {"key plus key plus key plus key Home mousemove --window %1 5 " + y +
                  " mousedown 1 mousemove --window %1 400 " + y +
                  " mousemove --window %1 795 150 mouseup 1 mousemove --window %1 5 " + y + " click 1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("zoom " + std::to_string(zoom) + " frames/column"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no selection"), std::string::npos) << run.out;  // the release was the bar's
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex("view (\\d+\\.\\d+) to (\\d+\\.\\d+) s"))) << run.out;
  const double column = double(zoom) / 44100;
  EXPECT_NEAR(std::stod(m[2]), 10.0 - 800 * column, column + 0.001);
  EXPECT_NEAR(std::stod(m[2]) - std::stod(m[1]), 800 * column, 0.001);
}

}  // namespace
}  // namespace trelvox
