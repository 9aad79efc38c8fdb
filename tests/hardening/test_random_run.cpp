// One control driven through 100,000 random host steps from a fixed seed: loads of good and bad
// files, files and peak files changed behind its back, property puts with odd values, zooms,
// scrolls, the mouse inside and outside the window, ticks, playing positions, paints and
// resizes. After every step the selection lies in the file, a refused load has left the file
// loaded before (and its picture), the temporary directory holds no peak file but the current
// one, and from step 1,000 on the open descriptors and the heap stay where they were.
//
// The window and the files are tiny, so that a step costs little also under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hardening/probe.h"
#include "hosts/headless/headless_site.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

constexpr int kSteps = 100000;
constexpr int kSteadyFrom = 1000;  // descriptors and heap are compared from here on
constexpr int kWindow = 1000;      // the heap's high-water mark over this many steps
// The heap's high-water marks of the two windows differ by what the allocator keeps for its
// own books (about 45 KiB more at the end with glibc, none under AddressSanitizer). A leak
// of one small block per load (some 9,000 loads) goes past it, one per paint or mouse step
// far past.
constexpr size_t kHeapTolerance = 128u << 10;

const char* const kLongProperties[] = {"MinTickSize", "MajTickSize",     "MajTickInterval",
                                       "ScaleHeight", "MinTickInterval", "TrackerHeight"};
const char* const kColorProperties[] = {"Waveform",      "DB",           "Divider",   "ScaleBackround",
                                        "ScaleTicks",    "ScaleNumbers", "TrackBack", "TrackPen",
                                        "SelectWavePen", "SelectBkPen",  "BackColor"};

// Whether a load of path succeeds, judged from the file as it is now (the process is root or
// owns every file here, so anything regular is readable).
bool ShouldLoad(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return st.st_size >= 40 && st.st_size - 40 <= INT32_MAX;
}

std::string Base(const std::string& path) { return BaseName(path); }

class CRandomRun {
 public:
  CRandomRun() : m_rng(20240611u), h(48, 40) {
    // Good files of different lengths and formats, made once.
    auto add = [&](const std::string& name, const std::string& data, const std::string& header) {
      std::string path = files.File(name);
      WriteWave(path, data, header);
      m_good.push_back(path);
    };
    add("empty.wav", "", Header40());  // exactly 40 bytes: no sample data
    add("short.wav", PatternData(300), Header40());
    add("odd.wav", PatternData(1000) + "\x01\x02\x03", Header40());
    add("mono8.wav", PatternData(700), Header40(22050, 1, 8));
    add("mono16.wav", PatternData(500), Header40(44100, 1, 16));
    std::string noise;
    std::mt19937 gen(7);
    for (int i = 0; i < 4 * 20000; ++i) noise.push_back(char(gen()));
    add("noise.wav", noise, Header40());
    for (const auto& g : m_good) m_goodBytes.push_back(ReadFileBytes(g));

    // Bad ones, and one file that is changed while loaded.
    m_bad = {files.File("missing.wav"), files.Path(), files.File("ten.wav"), files.File("39.wav"),
             NullDevicePath()};
    if (MakeFifo(files.File("fifo.wav"))) m_bad.push_back(files.File("fifo.wav"));
    WriteFileBytes(files.File("ten.wav"), std::string(10, 'x'));
    WriteFileBytes(files.File("39.wav"), Header40().substr(0, 39));
    m_victim = files.File("victim.wav");
    RestoreVictim();
    m_other = files.File("other.txt");
    WriteFileBytes(m_other, std::string(4 * 4096, '\x7F'));
  }

  void Run() {
    m_baseDescriptors = OpenDescriptors();
    for (m_step = 0; m_step < kSteps; ++m_step) {
      h.events.clear();
      Step();
      Check();
      // The first step that goes wrong tells; the ones after it would only repeat it.
      if (::testing::Test::HasFailure()) return;
    }
    // Every good file is as it was made: no write went through a link into one of them.
    for (size_t i = 0; i < m_good.size(); ++i)
      EXPECT_EQ(ReadFileBytes(m_good[i]), m_goodBytes[i]) << m_good[i];
    EXPECT_EQ(ReadFileBytes(m_other), std::string(4 * 4096, '\x7F'));
    ASSERT_GT(m_earlyHeap, 0u);
    EXPECT_LE(m_lateHeap, m_earlyHeap + kHeapTolerance)
        << "heap high-water: steps " << kSteadyFrom << ".." << kSteadyFrom + kWindow << " " << m_earlyHeap
        << ", the last " << kWindow << " steps " << m_lateHeap;
    EXPECT_GT(m_loads, 1000);
    EXPECT_GT(m_refusals, 500);
  }

 private:
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  int32_t AnyLong() {
    static const int32_t odd[] = {0,
                                  -1,
                                  1,
                                  2,
                                  5,
                                  30,
                                  200,
                                  1000,
                                  -1000,
                                  65535,
                                  1 << 30,
                                  INT32_MIN,
                                  INT32_MAX,
                                  INT32_MIN + 1,
                                  INT32_MAX - 1};
    return Below(3) == 0 ? int32_t(m_rng()) : Pick(odd);
  }
  float AnyRatio() {
    static const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                0.0f,
                                -1.0f,
                                0.5f,
                                1.0f,
                                1.5f,
                                2.0f,
                                127.0f,
                                128.0f,
                                129.0f,
                                4096.0f,
                                1073741824.0f,
                                1e30f,
                                -1e30f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min()};
    return Below(3) == 0 ? float(Below(3000)) / 7.0f : Pick(odd);
  }
  // A point in the window, near it, or far outside it.
  int Coordinate(int extent) {
    switch (Below(6)) {
      case 0: return -1 - int(Below(100));
      case 1: return extent + int(Below(100));
      case 2: return Below(2) ? -32768 : 32767;
      default: return int(Below(uint32_t(std::max(extent, 1))));
    }
  }

  void RestoreVictim() { WriteFileBytes(m_victim, m_goodBytes[Below(uint32_t(m_goodBytes.size()))]); }

  void Step() {
    CWaveView& v = h.Ctrl().View();
    const int w = h.Site().Pixels().Width(), ht = h.Site().Pixels().Height();
    const uint32_t r = Below(1000);
    if (r < 90) {
      LoadStep();
    } else if (r < 100) {
      // The current peak file deleted, or replaced by a link or a file of other content.
      if (v.PeakPath().empty() || !v.m_peakFile.Built()) return;
      std::error_code ec;
      std::filesystem::remove(v.PeakPath(), ec);
      switch (Below(3)) {
        case 0: break;
        case 1:  // (where the system makes links)
          if (MakeLink(Below(2) ? m_other : m_good[Below(uint32_t(m_good.size()))], v.PeakPath())) break;
          [[fallthrough]];
        default: WriteFileBytes(v.PeakPath(), std::string(Below(64), '\x55')); break;
      }
    } else if (r < 110) {
      // The file that may be loaded cut short, or written again.
      if (Below(3)) {
        static const uint64_t cuts[] = {0, 10, 39, 40, 41, 43, 44, 600, 2000};
        std::filesystem::resize_file(m_victim, Pick(cuts));
      } else {
        RestoreVictim();
      }
    } else if (r < 230) {
      if (Below(2))
        PutProperty(h, Pick(kLongProperties), CVariant::Long(AnyLong()));
      else
        PutProperty(h, Pick(kColorProperties), CVariant::Long(Below(4) ? int32_t(m_rng()) : AnyLong()));
    } else if (r < 300) {
      h.Call(Below(2) ? "ZoomIn" : "ZoomOut", {});
    } else if (r < 360) {
      h.Call(Below(2) ? "ZoomInX" : "ZoomOutX", {CVariant::Float(AnyRatio())});
    } else if (r < 410) {
      int32_t to = Below(2) ? int32_t(Below(300)) - 20 : AnyLong();
      h.Call("ScrollToPosition", {CVariant::Long(to)});
    } else if (r < 700) {
      static const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP};
      h.Site().Mouse(Pick(messages), Coordinate(w), Coordinate(ht));
    } else if (r < 760) {
      if (Below(4))
        h.Site().Tick(kCaretTimerId);
      else if (Below(2))
        h.Site().TickAll();
      else
        h.Site().Tick(Below(5000));
    } else if (r < 810) {
      int32_t at = Below(3) ? int32_t(Below(25000)) : AnyLong();
      h.Call("SetPlayingPosition", {CVariant::Long(Below(8) ? at : -1)});
    } else if (r < 930) {
      if (Below(2))
        h.Site().Paint();
      else
        h.Site().Pump();
    } else if (r < 960) {
      static const int sizes[][2] = {{0, 0}, {1, 1}, {0, 30}, {30, 0}, {2, 1}, {1, 40}, {64, 2}};
      if (Below(3) == 0) {
        const int* s = Pick(sizes);
        h.Site().Resize(s[0], s[1]);
      } else {
        h.Site().Resize(int(Below(64)), int(Below(48)));
      }
    } else {
      GetterStep();
    }
  }

  void LoadStep() {
    CWaveView& v = h.Ctrl().View();
    std::string path;
    const uint32_t k = Below(10);
    if (k < 5)
      path = m_good[Below(uint32_t(m_good.size()))];
    else if (k < 8)
      path = m_bad[Below(uint32_t(m_bad.size()))];
    else
      path = m_victim;
    const bool expected = ShouldLoad(path);
    const std::string before = Describe(v);
    const uint64_t picture = expected ? 0 : PaintedHash(h);
    const std::string painted = Describe(v);  // the paint may refill the cache and clamp the scroll
    const int32_t fixed = v.m_nFixedEnd;
    std::string error;
    HRESULT hr = Load(h, path, &error);
    ++m_loads;
    if (expected) {
      EXPECT_EQ(hr, S_OK) << "step " << m_step << " " << path << ": " << error;
      EXPECT_EQ(v.m_strWavePath, path);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(int64_t(v.m_nDataBytes), int64_t(st.st_size) - 40) << "step " << m_step;
      EXPECT_EQ(v.m_nActiveEnd, 0);
      EXPECT_EQ(v.m_nFixedEnd, fixed);
      // A load keeps the fixed end; from a longer file it may lie past this one's end until
      // the next press sets it anew.
      m_fixedCarried = fixed > v.m_nDataBytes / 4;
      return;
    }
    ++m_refusals;
    EXPECT_EQ(hr, DISP_E_EXCEPTION) << "step " << m_step << " " << path;
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << "step " << m_step << ": " << error;
    for (const auto& e : h.events) EXPECT_NE(e.text, "File Loaded") << "step " << m_step;
    EXPECT_EQ(Describe(v), painted) << "step " << m_step << " " << path << " (before the paint: " << before
                                    << ")";
    EXPECT_EQ(PaintedHash(h), picture) << "step " << m_step << " " << path;
  }

  // The reported numbers agree with the record.
  void GetterStep() {
    CWaveView& v = h.Ctrl().View();
    int32_t lo = 7, hi = 7;
    switch (Below(3)) {
      case 0:
        ASSERT_EQ(h.Call("GetCurSelectionRange", {CVariant::LongRef(&lo), CVariant::LongRef(&hi)}), S_OK);
        EXPECT_EQ(lo, int32_t(uint32_t(std::min(v.m_nActiveEnd, v.m_nFixedEnd)) * 2u));
        EXPECT_EQ(hi, int32_t(uint32_t(std::max(v.m_nActiveEnd, v.m_nFixedEnd)) * 2u));
        break;
      case 1:
        ASSERT_EQ(h.Call("GetScrollRanges", {CVariant::LongRef(&lo), CVariant::LongRef(&hi)}), S_OK);
        EXPECT_EQ(lo, 0);
        EXPECT_GE(hi, 0);
        break;
      default: {
        CVariant zoom, seconds;
        ASSERT_EQ(h.Call("GetCurrentZoomScale", {}, &zoom), S_OK);
        EXPECT_EQ(zoom.lVal, v.m_nZoom);
        ASSERT_EQ(h.Call("GetFileLengthInSeconds", {}, &seconds), S_OK);
        EXPECT_TRUE(std::isfinite(seconds.fltVal) && seconds.fltVal >= 0) << seconds.fltVal;
      }
    }
  }

  void Check() {
    const CWaveView& v = h.Ctrl().View();
    if (v.m_bLoaded) {
      const int32_t frames = v.m_nDataBytes / 4;
      EXPECT_GE(v.m_nZoom, 1) << "step " << m_step;
      EXPECT_TRUE(v.m_nActiveEnd >= 0 && v.m_nActiveEnd <= frames)
          << "step " << m_step << ": active end " << v.m_nActiveEnd << " of " << frames;
      if (v.m_nFixedEnd != m_lastFixed) m_fixedCarried = false;
      if (v.m_nFixedEnd != -1) {
        EXPECT_TRUE(v.m_nFixedEnd >= 0 && (v.m_nFixedEnd <= frames || m_fixedCarried))
            << "step " << m_step << ": fixed end " << v.m_nFixedEnd << " of " << frames;
      }
    }
    m_lastFixed = v.m_nFixedEnd;

    // No peak file but the current one.
    std::vector<std::string> left = tmp.List();
    if (!left.empty()) {
      EXPECT_TRUE(left.size() == 1 && v.m_peakFile.Built() && left[0] == Base(v.PeakPath()))
          << "step " << m_step << ": " << left.size() << " entries, first " << left[0] << "; current "
          << v.PeakPath();
    }

    if (m_step >= kSteadyFrom) {
      EXPECT_EQ(OpenDescriptors(), m_steadyDescriptors) << "step " << m_step;
      const size_t heap = HeapInUse();
      if (m_step < kSteadyFrom + kWindow) m_earlyHeap = std::max(m_earlyHeap, heap);
      if (m_step >= kSteps - kWindow) m_lateHeap = std::max(m_lateHeap, heap);
    } else if (m_step == kSteadyFrom - 1) {
      m_steadyDescriptors = OpenDescriptors();
      EXPECT_EQ(m_steadyDescriptors, m_baseDescriptors);
    }
  }

  std::mt19937 m_rng;
  CTempDir files;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  CControlHarness h;
  std::vector<std::string> m_good, m_goodBytes, m_bad;
  std::string m_victim, m_other;
  int m_step = 0;
  int m_loads = 0, m_refusals = 0;
  int32_t m_lastFixed = -1;
  bool m_fixedCarried = false;
  int m_baseDescriptors = 0, m_steadyDescriptors = 0;
  size_t m_earlyHeap = 0, m_lateHeap = 0;
};

}  // namespace

TEST(RandomRun, AHundredThousandHostSteps) {
  CRandomRun run;
  run.Run();
}

}  // namespace trelvox
