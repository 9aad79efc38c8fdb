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

TEST_F(BadInput, RefusedLoadsNameTheFileAndTheProblemAndKeepWhatIsLoaded) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // makes the input, gives the path to load
    std::string reason;                    // the message is the path, ": " and this
  };
  const std::vector<Case> cases = {
      {"empty file", [&] { WriteFileBytes(dir.File("0.wav"), ""); return dir.File("0.wav"); },
       "not a wave file: shorter than its 40-byte header"},
      {"10 bytes", [&] { WriteFileBytes(dir.File("10.wav"), "RIFF\x24\0\0\0WA"); return dir.File("10.wav"); },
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
      {"an empty path", [&] { return std::string(); }, "No such file or directory"},
      {"a link to nowhere",
       [&] {
         EXPECT_EQ(symlink(dir.File("gone.wav").c_str(), dir.File("dangling.wav").c_str()), 0);
         return dir.File("dangling.wav");
       },
       "No such file or directory"},
      {"a device", [&] { return std::string("/dev/null"); }, "not a wave file: shorter than its 40-byte header"},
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
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    ExpectNoFileLoadedEvent();
    EXPECT_TRUE(State() == before);
  }
}

// A temporary directory the peak file cannot be made in: the good file is refused, naming the
// directory, and the one loaded stays.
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

// Files of no frame or a few: they load, report their length, draw, and a drag over the whole
// window and past it selects no more than their frames.
TEST_F(BadInput, TinyAndOddLengthsLoadAndSelectWithinTheirFrames) {
  for (size_t data : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 511u, 513u}) {
    SCOPED_TRACE(data);
    const std::string path = dir.File("tiny" + std::to_string(data) + ".wav");
    WriteWave(path, PatternData(3).substr(0, data) + std::string(data > 12 ? data - 12 : 0, '\x11'));
    ASSERT_EQ(Load(h, path), S_OK);
    const int32_t frames = int32_t(data / 4);
    CVariant seconds, zoom;
    ASSERT_EQ(h.Call("GetFileLengthInSeconds", {}, &seconds), S_OK);
    EXPECT_EQ(seconds.fltVal, FileLengthInSeconds(int32_t(data)));
    ASSERT_EQ(h.Call("GetCurrentZoomScale", {}, &zoom), S_OK);
    EXPECT_EQ(zoom.lVal, 128);
    for (float ratio : {128.0f, 1.0f}) {
      ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(ratio)}), S_OK);
      h.Site().Paint();
      h.Site().Mouse(WM_LBUTTONDOWN, -50, kH / 2);
      h.Site().Mouse(WM_MOUSEMOVE, kW - 1, kH / 2);
      h.Site().Mouse(WM_MOUSEMOVE, kW + 50, kH / 2);  // outside: ignored
      h.Site().Mouse(WM_LBUTTONUP, kW + 50, kH / 2);
      h.Site().Paint();
      int32_t lo = -7, hi = -7;
      ASSERT_EQ(h.Call("GetCurSelectionRange", {CVariant::LongRef(&lo), CVariant::LongRef(&hi)}), S_OK);
      EXPECT_EQ(lo, 0);
      EXPECT_EQ(hi, 2 * frames) << ratio;
      long low, high;
      h.Ctrl().GetScrollRanges(&low, &high);
      EXPECT_EQ(low, 0);
      EXPECT_EQ(high, 0);
    }
  }
}

// 8-bit and mono files (and any sample size but 16) load and show a clean empty view at every
// zoom, selected or not: no time scale, no reference lines, no envelope; a selection shows as its
// fill and the dashed line only, below 128 frames per column as above.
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
        const CRect sel = c.View().GetSelectionRect(CRect(0, 0, kW, kH));
        const bool inFill = sel.left != -1 && kW - 5 >= sel.left && kW - 5 < sel.right;
        EXPECT_EQ(px.GetPixel(kW - 5, kH - 5),
                  TranslateColor(inFill ? p.m_clrSelectBkPen : c.GetBackColor()));
      }
    }
  }
}

// The wave file cut short or removed after the load: paints at either zoom read what is there
// (or nothing), the numbers stay those of the load, and loading it again takes it as it is now.
TEST_F(BadInput, TheWaveFileChangedBetweenLoadAndPaint) {
  struct Case {
    const char* name;
    int64_t length;  // -1: removed
  } cases[] = {{"removed", -1}, {"emptied", 0}, {"cut to 10 bytes", 10}, {"cut to its header", 40},
               {"cut inside a frame", 43}, {"cut to half", 40 + 4 * 128 * 150}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    WriteWave(good, LoudData(128 * 300));
    LoadGood();
    const int32_t bytes = h.Ctrl().View().m_nDataBytes;
    if (k.length < 0)
      ASSERT_EQ(unlink(good.c_str()), 0);
    else
      ASSERT_EQ(truncate(good.c_str(), k.length), 0);
    for (float ratio : {128.0f, 1.0f, 64.0f, 1024.0f}) {
      ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(ratio)}), S_OK);
      h.Site().Paint();
      Drag(10, 150);
      ASSERT_EQ(h.Call("ScrollToPosition", {CVariant::Long(100)}), S_OK);
      h.Site().TickAll();
      ASSERT_EQ(h.Call("SetPlayingPosition", {CVariant::Long(128 * 120)}), S_OK);
      h.Site().Paint();
    }
    const CWaveView& v = h.Ctrl().View();
    EXPECT_EQ(v.m_nDataBytes, bytes);
    EXPECT_LE(v.m_nActiveEnd, bytes / 4);
    EXPECT_LE(v.m_nFixedEnd, bytes / 4);

    const CState before = State();
    std::string error;
    const HRESULT hr = Load(h, good, &error);
    if (k.length < 40) {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(error.rfind(good + ": ", 0), 0u) << error;
      EXPECT_TRUE(State() == before);
    } else {
      EXPECT_EQ(hr, S_OK) << error;
      EXPECT_EQ(v.m_nDataBytes, k.length - 40);
      EXPECT_EQ(tmp.List().size(), 1u);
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

// Damaged property storage: each refusal names what is wrong, and neither the properties nor
// the loaded file nor its picture change.
TEST_F(BadInput, DamagedPropertyStorage) {
  LoadGood();
  CPropertyBag bag;
  h.Ctrl().SaveToBag(bag);
  const std::string text = bag.Text();
  std::vector<uint8_t> stream;
  h.Ctrl().SaveToStream(stream);
  auto with = [&](const std::string& name, const std::string& value) {
    CPropertyBag b = CPropertyBag::Parse(text);
    b.Set(name, value);
    return b.Text();
  };
  auto without = [&](const std::string& name) {
    std::string t;
    const CPropertyBag all = CPropertyBag::Parse(text);
    for (const auto& [n, v] : all.Entries())
      if (n != name) t += n + "=" + v + "\n";
    return t;
  };
  const struct {
    std::string text, message;
  } bags[] = {
      {text + "ScaleHeight 30\n", "damaged property bag: line 22 is not Name=Value"},
      {"=1\n" + text, "damaged property bag: line 1 is not Name=Value"},
      {text + "DB=5\n", "damaged property bag: DB appears twice"},
      {without("_Version"), "damaged property bag: no _Version"},
      {with("_Version", "1"), "damaged property bag: _Version has the bad value \"1\""},
      {with("_Version", "1.0.0"), "damaged property bag: _Version has the bad value \"1.0.0\""},
      {with("_Version", "1.1"), "unsupported property-set version 1.1 (this control reads 1.0)"},
      {with("_Version", "0.9"), "unsupported property-set version 0.9 (this control reads 1.0)"},
      {with("ScaleHeight", ""), "damaged property bag: ScaleHeight has the bad value \"\""},
      {with("ScaleHeight", "1e3"), "damaged property bag: ScaleHeight has the bad value \"1e3\""},
      {with("ScaleHeight", "2147483648"), "damaged property bag: ScaleHeight has the bad value \"2147483648\""},
      {with("Waveform", "-1"), "damaged property bag: Waveform has the bad value \"-1\""},
      {with("BackColor", "0x100000000"), "damaged property bag: BackColor has the bad value \"0x100000000\""},
      {with("_ExtentX", "wide"), "damaged property bag: _ExtentX has the bad value \"wide\""},
      {with("Font", "Sans,0"), "damaged property bag: Font has the bad value \"Sans,0\""},
      {with("Font", "Sans,nan"), "damaged property bag: Font has the bad value \"Sans,nan\""},
      {with("Font", "Sans,1001"), "damaged property bag: Font has the bad value \"Sans,1001\""},
      {with("Font", ",10"), "damaged property bag: Font has the bad value \",10\""},
      {with("Font", "Sans,10,heavy"), "damaged property bag: Font has the bad value \"Sans,10,heavy\""},
  };
  // The stream: version, _ExtentX, _ExtentY, BackColor (4 bytes each), then the font: a flag
  // byte, the 4-byte size, the 2-byte face length and the face.
  const size_t font = 16;
  auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> s = stream;
    for (size_t i = 0; i < bytes.size(); ++i) s[at + i] = bytes[i];
    return s;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint8_t nanBytes[4];
  std::memcpy(nanBytes, &nan, 4);
  const struct {
    std::vector<uint8_t> bytes;
    std::string message;
  } streams[] = {
      {{}, "damaged property stream: it ends before the version"},
      {std::vector<uint8_t>(stream.begin(), stream.begin() + 3), "damaged property stream: it ends before the version"},
      {std::vector<uint8_t>(stream.begin(), stream.begin() + 10), "damaged property stream: it ends before _ExtentY"},
      {std::vector<uint8_t>(stream.begin(), stream.begin() + font + 3), "damaged property stream: it ends before Font"},
      {edited(font + 5, {0xFF, 0xFF}), "damaged property stream: it ends before Font"},
      {edited(font, {16}), "damaged property stream: bad value of Font"},
      {edited(font + 1, {nanBytes[0], nanBytes[1], nanBytes[2], nanBytes[3]}), "damaged property stream: bad value of Font"},
      {edited(font + 1, {0, 0, 0, 0}), "damaged property stream: bad value of Font"},
      {edited(0, {1, 0, 1, 0}), "unsupported property-set version 1.1 (this control reads 1.0)"},
      {std::vector<uint8_t>(stream.begin(), stream.end() - 2), "damaged property stream: it ends before TrackerHeight"},
  };

  const CState before = State();
  for (const auto& b : bags) {
    SCOPED_TRACE(b.message);
    try {
      h.Ctrl().LoadFromBag(CPropertyBag::Parse(b.text));
      ADD_FAILURE() << "loaded";
    } catch (const CPropStorageError& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
    EXPECT_TRUE(State() == before);
  }
  for (const auto& s : streams) {
    SCOPED_TRACE(s.message);
    try {
      h.Ctrl().LoadFromStream(s.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const CPropStorageError& e) {
      EXPECT_EQ(std::string(e.what()), s.message);
    }
    EXPECT_TRUE(State() == before);
  }
}

// Every member through dispatch with a wrong number of arguments or an argument of a wrong
// type: refused before the member runs, naming the argument, with nothing changed.
TEST_F(BadInput, WrongArgumentsThroughDispatch) {
  LoadGood();
  const CState before = State();
  int32_t cell = 0;
  const std::vector<std::pair<const char*, CVariant>> values = {
      {"long", CVariant::Long(3)},
      {"float", CVariant::Float(3.0f)},
      {"NaN", CVariant::Float(std::numeric_limits<float>::quiet_NaN())},
      {"infinity", CVariant::Float(std::numeric_limits<float>::infinity())},
      {"3e9", CVariant::Float(3e9f)},
      {"string", CVariant::String("3")},
      {"long*", CVariant::LongRef(&cell)},
      {"null long*", CVariant::LongRef(nullptr)},
      {"font", CVariant::Font(CFontDesc())},
      {"empty", CVariant()},
  };
  // Whether a value passes for a parameter of the type: exact, or a number automation coerces.
  auto fits = [](VarKind type, const std::string& value) {
    switch (type) {
      case VarKind::Long:
      case VarKind::Color: return value == "long" || value == "float";
      case VarKind::Float: return value == "long" || value == "float" || value == "NaN" || value == "infinity" || value == "3e9";
      case VarKind::String: return value == "string";
      case VarKind::LongRef: return value == "long*";
      case VarKind::Font: return value == "font";
      case VarKind::Void: return false;
    }
    return false;
  };
  auto check = [&](const std::string& what, HRESULT got, HRESULT want, UINT argErr = UINT(-1), UINT wantErr = UINT(-1)) {
    SCOPED_TRACE(what);
    EXPECT_EQ(got, want);
    if (want == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(argErr, wantErr);
    }
    EXPECT_TRUE(State() == before);
  };

  int tried = 0;
  for (const DispMember& m : h.Ctrl().GetDispatchTable().Members()) {
    const std::string name = m.name;
    if (m.kind == DispMember::Method) {
      std::vector<CVariant> right;
      for (const auto& p : m.params) right.push_back(p.type == VarKind::LongRef ? CVariant::LongRef(&cell)
                                                     : p.type == VarKind::String ? CVariant::String(good)
                                                     : p.type == VarKind::Float  ? CVariant::Float(128)
                                                                                 : CVariant::Long(0));
      std::vector<CVariant> more = right;
      more.push_back(CVariant::Long(1));
      check(name + " with one argument too many", Invoke(h, name, DISPATCH_METHOD, more), DISP_E_BADPARAMCOUNT);
      if (!right.empty()) {
        std::vector<CVariant> fewer(right.begin(), right.end() - 1);
        check(name + " with one argument too few", Invoke(h, name, DISPATCH_METHOD, fewer), DISP_E_BADPARAMCOUNT);
      }
      for (size_t i = 0; i < m.params.size(); ++i)
        for (const auto& [label, value] : values) {
          if (fits(m.params[i].type, label)) continue;
          std::vector<CVariant> args = right;
          args[i] = value;
          UINT argErr = UINT(-1);
          const HRESULT hr = Invoke(h, name, DISPATCH_METHOD, args, nullptr, nullptr, &argErr);
          check(name + " argument " + std::to_string(i) + " a " + label, hr, DISP_E_TYPEMISMATCH, argErr, UINT(i));
          ++tried;
        }
      check(name + " as a property", Invoke(h, name, DISPATCH_PROPERTYGET, {}), DISP_E_MEMBERNOTFOUND);
      check(name + " put", Invoke(h, name, DISPATCH_PROPERTYPUT, {CVariant::Long(1)}), DISP_E_MEMBERNOTFOUND);
    } else {
      check(name + " put without a value", Invoke(h, name, DISPATCH_PROPERTYPUT, {}), DISP_E_BADPARAMCOUNT);
      check(name + " put with two", Invoke(h, name, DISPATCH_PROPERTYPUT, {CVariant::Long(1), CVariant::Long(2)}),
            DISP_E_BADPARAMCOUNT);
      check(name + " get with an argument", Invoke(h, name, DISPATCH_PROPERTYGET, {CVariant::Long(1)}),
            DISP_E_BADPARAMCOUNT);
      check(name + " as a method", Invoke(h, name, 0, {}), DISP_E_MEMBERNOTFOUND);
      for (const auto& [label, value] : values) {
        if (fits(m.type, label)) continue;
        UINT argErr = UINT(-1);
        const HRESULT hr = Invoke(h, name, DISPATCH_PROPERTYPUT, {value}, nullptr, nullptr, &argErr);
        check(name + " put a " + label, hr, DISP_E_TYPEMISMATCH, argErr, 0);
        ++tried;
      }
    }
  }
  EXPECT_GT(tried, 100);
  std::vector<CVariant> none;
  check("an unknown DISPID", h.Ctrl().Invoke(999, DISPATCH_METHOD, none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  std::vector<DISPID> ids;
  EXPECT_EQ(h.Ctrl().GetIDsOfNames({"LoadWaveFile", "sPath"}, &ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(h.Ctrl().GetIDsOfNames({""}, &ids), DISP_E_UNKNOWNNAME);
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
    if (picture) {
      EXPECT_EQ(now, picture);
    }
    picture = now;
  }
}

}  // namespace trelvox
