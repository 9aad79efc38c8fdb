// Bad input, tried: every refusal the control makes, each with a message naming the problem
// (or the result the control gives such input), and nothing already loaded lost.
//
// Covered in tests/document/test_load.cpp and not repeated here: a missing file, a directory,
// a file without read permission, a file of 39 bytes, 2 GiB of sample data (sparse), a
// temporary directory that does not exist, a peak file that cannot be written (Load.
// RefusalsKeepThePreviousFile); a 40-byte file and a partial last frame (Load.SmallAndOddLengths);
// the header of a mono 8-bit file taken as it is (Load.TakesTheHeaderAndLengthAsTheyAre...).
// Property storage refused as a whole: tests/control/test_control.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "document/wavefile.h"
#include "hardening/probe.h"
#include "hosts/headless/headless_site.h"
#include "platform/color.h"
#include "platform/file.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

namespace {

constexpr int kW = 200;
constexpr int kH = 80;
constexpr COLORREF kSentinel = 0x123456;

// Loud frames: full-scale square waves, so that any envelope drawn from them shows.
std::string LoudData(size_t frames) {
  std::string d;
  for (size_t i = 0; i < frames; ++i) d += Le32((i / 64) % 2 ? 0x80018001u : 0x7FFF7FFFu);
  return d;
}

class BadInput : public ::testing::Test {
 protected:
  BadInput() : h(kW, kH) {
    good = dir.File("good.wav");
    WriteWave(good, LoudData(128 * 300));
  }

  // The good file loaded at 128 frames per column, scrolled, with a selection, painted.
  void LoadGood() {
    ASSERT_EQ(Load(h, good), S_OK);
    ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(128)}), S_OK);
    Drag(30, 90);
    h.Site().Paint();
    h.events.clear();
  }

  void Drag(int from, int to) {
    h.Site().Mouse(WM_LBUTTONDOWN, from, kH / 2);
    h.Site().Mouse(WM_MOUSEMOVE, to, kH / 2);
    h.Site().Mouse(WM_LBUTTONUP, to, kH / 2);
  }

  // What must survive a refusal: the record, the picture, the properties, the peak files.
  struct CState {
    std::string view;
    uint64_t picture = 0;
    std::vector<uint8_t> properties;
    std::vector<std::string> peaks;
    bool operator==(const CState&) const = default;
  };
  CState State() {
    CState s;
    s.picture = PaintedHash(h);  // first: a paint may refill the cache
    s.view = Describe(h.Ctrl().View());
    h.Ctrl().SaveToStream(s.properties);
    s.peaks = tmp.List();
    return s;
  }

  void ExpectNoFileLoadedEvent() {
    for (const auto& e : h.events) EXPECT_NE(e.text, "File Loaded");
  }

  CTempDir dir;  // made before TMPDIR moves, so not inside it
  CScopedTmpdir tmp;
  CControlHarness h;
  std::string good;
};

}  // namespace

// 8-bit and mono files (and any sample size but 16) load and show a clean empty view at every
// zoom, selected or not: no time scale, no reference lines, no envelope.
TEST_F(BadInput, UnsupportedFormatsShowACleanEmptyView) {
  struct Case {
    const char* name;
    uint16_t channels, bits;
  } cases[] = {{"8-bit stereo", 2, 8}, {"16-bit mono", 1, 16}, {"8-bit mono", 1, 8}, {"24-bit stereo", 2, 24}};
  CTrelvoxCtrl& c = h.Ctrl();
  CViewProperties& p = c.MutableProperties();
  p.m_clrDivider = 0x010203;
  p.m_clrScaleTicks = 0x070809;
  p.m_clrScaleNumbers = 0x040506;
  const std::vector<COLORREF> forbidden = {TranslateColor(p.m_clrWaveform), TranslateColor(p.m_clrSelectWavePen),
                                           TranslateColor(p.m_clrDB), TranslateColor(p.m_clrDivider),
                                           TranslateColor(p.m_clrScaleBackround), TranslateColor(p.m_clrScaleTicks),
                                           TranslateColor(p.m_clrScaleNumbers)};
  for (const auto& k : cases) {
    const std::string path = dir.File(std::string(k.name) + ".wav");
    WriteWave(path, LoudData(128 * 300), Header40(44100, k.channels, k.bits));
    ASSERT_EQ(Load(h, path), S_OK);
    for (float ratio : {128.0f, 512.0f, 64.0f, 1.0f}) {
      for (bool selected : {false, true}) {
        SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(int(ratio)) + (selected ? " selected" : ""));
        ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(ratio)}), S_OK);
        h.Site().Pixels().Fill(kSentinel);
        if (selected) Drag(20, 120);
        h.Site().Paint();
        int wrong = 0;
        CBitmap& px = h.Site().Pixels();
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const COLORREF v = px.GetPixel(x, y);
            if (v == kSentinel || std::find(forbidden.begin(), forbidden.end(), v) != forbidden.end()) ++wrong;
          }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(px.GetPixel(kW - 5, kH - 5), TranslateColor(c.GetBackColor()));
      }
    }
  }
}

// The peak file taken away, or replaced by a link, between the load and the paint. The link is
// never followed: the paint finds no peak file, draws nothing and leaves the window as it was,
// like for a peak file removed; the next load of the file builds a new peak file and removes
// the link, never what it points to.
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
      SCOPED_TRACE(std::string(k.name) + (paintedBefore ? ", after a paint at another zoom" : ", before any paint"));
      CControlHarness c(kW, kH);
      // The wave file older than anything made below, so that the secret looks like a peak
      // file built from it.
      struct timespec old[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, good.c_str(), old, 0), 0);
      ASSERT_EQ(Load(c, good), S_OK);
      CWaveView& v = c.Ctrl().View();
      const std::string peak = v.m_strPeakPath;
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
          if (c.Site().Pixels().GetPixel(x, y) == TranslateColor(c.Ctrl().Properties().m_clrWaveform)) ++changed;
      EXPECT_EQ(changed, 0) << "the envelope was drawn from what the peak path leads to";

      // Loading the file again builds its peak file anew.
      std::string error;
      ASSERT_EQ(Load(c, good, &error), S_OK) << error;
      EXPECT_NE(v.m_strPeakPath, peak);
      struct stat st;
      EXPECT_NE(lstat(peak.c_str(), &st), 0) << "the old peak path is left";
      EXPECT_EQ(tmp.List().size(), 1u);
      EXPECT_EQ(ReadFileBytes(secret), std::string(ReadFileBytes(v.m_strPeakPath).size(), '\x7F'));
      c.Site().Mouse(WM_LBUTTONDOWN, 30, kH / 2);
      c.Site().Mouse(WM_MOUSEMOVE, 90, kH / 2);
      c.Site().Mouse(WM_LBUTTONUP, 90, kH / 2);
      EXPECT_EQ(PaintedHash(c), reference);
    }
  }
}

// Odd property values, put through dispatch as a host may: painting, dragging, the caret and
// the playing-position marker keep to the window and the file, whatever the values.
TEST_F(BadInput, OddPropertyValuesKeepToTheWindow) {
  const int32_t odd[] = {0, -1, -1000, -100000, 1 << 30, INT32_MIN, INT32_MAX};
  const char* const names[] = {"ScaleHeight", "TrackerHeight", "MinTickSize", "MajTickSize", "MinTickInterval",
                               "MajTickInterval"};
  LoadGood();
  for (const char* name : names)
    for (int32_t value : odd)
      for (float ratio : {128.0f, 1.0f}) {
        SCOPED_TRACE(std::string(name) + "=" + std::to_string(value) + " at " + std::to_string(int(ratio)));
        ASSERT_EQ(PutProperty(h, name, CVariant::Long(value)), S_OK);
        ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(ratio)}), S_OK);
        h.Site().Paint();
        Drag(20, 150);
        Drag(150, 170);  // an edge drag where a selection was painted
        h.Site().TickAll();
        h.Site().TickAll();
        ASSERT_EQ(h.Call("SetPlayingPosition", {CVariant::Long(128 * 40)}), S_OK);
        ASSERT_EQ(h.Call("ScrollToPosition", {CVariant::Long(3)}), S_OK);
        h.Site().Paint();
        const CWaveView& v = h.Ctrl().View();
        EXPECT_TRUE(v.m_nActiveEnd >= 0 && v.m_nActiveEnd <= v.m_nDataBytes / 4);
        EXPECT_TRUE(v.m_nFixedEnd >= 0 && v.m_nFixedEnd <= v.m_nDataBytes / 4);
        ASSERT_EQ(PutProperty(h, name, CVariant::Long(name == std::string("ScaleHeight")     ? 30
                                                      : name == std::string("TrackerHeight") ? 4
                                                                                              : 10)),
                  S_OK);
      }
  // A tracker strip above the window (a negative TrackerHeight) takes the waveform area past
  // the window's top; the window shows the same rows however far it reaches, and the paint
  // needs no more memory for it (2^28 rows of the window's width would be 200 GiB).
  uint64_t picture = 0;
  for (int32_t tracker : {-1000, -(1 << 28), INT32_MIN + kH + 1}) {
    SCOPED_TRACE(tracker);
    ASSERT_EQ(PutProperty(h, "TrackerHeight", CVariant::Long(tracker)), S_OK);
    ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(128)}), S_OK);
    h.Site().Pixels().Fill(kSentinel);
    const uint64_t now = PaintedHash(h);
    if (picture) EXPECT_EQ(now, picture);
    picture = now;
  }
}

}  // namespace trelvox
