// Bad input, tried: every refusal the control makes, each with a message naming the problem
// (or the result the control gives such input), and nothing already loaded lost.
//
// Covered in tests/document/test_load.cpp and not repeated here: a missing file, a directory,
// a file without read permission, a file of 39 bytes, 2 GiB of sample data (sparse), a
// temporary directory that does not exist, a peak file that cannot be written (Load.
// RefusalsKeepThePreviousFile); a 40-byte file and a partial last frame (Load.SmallAndOddLengths);
// the header of a mono 8-bit file taken as it is (Load.TakesTheHeaderAndLengthAsTheyAre...).
// Property storage refused as a whole: tests/control/test_control.cpp.
#include "hardening/bad_input.h"

#include <filesystem>

namespace trelvox {
namespace {

// Each length is loaded into the same control, then the whole window is dragged across at two
// zooms. The selection must end at the last whole frame however far the mouse goes, so the bytes
// after it count for nothing.
TEST_F(BadInput, TinyAndOddLengthsLoadAndSelectWithinTheirFrames) {
  for (size_t data : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 511u, 513u}) {
    SCOPED_TRACE(data);
    const std::string path = dir.File("tiny" + std::to_string(data) + ".wav");
    // The first 12 bytes come from the pattern and the rest is filler: 511 bytes are 12 of pattern
    // and 499 of 0x11. Lengths up to 8 just cut the pattern short.
    WriteWave(path, PatternData(3).substr(0, data) + std::string(data > 12 ? data - 12 : 0, '\x11'));
    ASSERT_EQ(Load(h, path), S_OK);
    // Four bytes make a frame and a remainder is dropped: 3 bytes give 0 frames, 7 give 1 and 513
    // give 128. The length in seconds below is worked out from the bytes instead.
    const int32_t frames = int32_t(data / 4);
    CVariant seconds, zoom;
    ASSERT_EQ(h.Call("GetFileLengthInSeconds", {}, &seconds), S_OK);
    EXPECT_EQ(seconds.fltVal, FileLengthInSeconds(int32_t(data)));
    // The round before left the zoom at 1, so reading 128 here also shows that a load sets the
    // zoom back.
    ASSERT_EQ(h.Call("GetCurrentZoomScale", {}, &zoom), S_OK);
    EXPECT_EQ(zoom.lVal, 128);
    for (float ratio : {128.0f, 1.0f}) {
      ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(ratio)}), S_OK);
      h.Site().Paint();
      // The drag starts left of the window and must still select from frame 0. Its end at column
      // 199 would be frame 25472 at 128 frames per column, far past the 128 frames of the longest
      // file, so the end has to be clamped.
      h.Site().Mouse(WM_LBUTTONDOWN, -50, kH / 2);
      h.Site().Mouse(WM_MOUSEMOVE, kW - 1, kH / 2);
      h.Site().Mouse(WM_MOUSEMOVE, kW + 50, kH / 2);  // outside: ignored
      h.Site().Mouse(WM_LBUTTONUP, kW + 50, kH / 2);
      h.Site().Paint();
      // Neither value is a possible answer, so a call that returns S_OK without writing its out
      // parameters fails the checks below.
      int32_t lo = -7, hi = -7;
      ASSERT_EQ(h.Call("GetCurSelectionRange", {CVariant::LongRef(&lo), CVariant::LongRef(&hi)}), S_OK);
      EXPECT_EQ(lo, 0);
      // The range counts two units for each frame: 513 bytes hold 128 frames, and the whole file
      // selected reads 0 to 256.
      EXPECT_EQ(hi, 2 * frames) << ratio;
      long low, high;
      // There is nothing to scroll at either zoom: the longest file takes 128 of the 200 columns
      // at one frame per column.
      h.Ctrl().GetScrollRanges(&low, &high);
      EXPECT_EQ(low, 0);
      EXPECT_EQ(high, 0);
    }
  }
}

// These loads succeed; only the picture has to stay empty. The data is full scale, so an envelope
// drawn from it by mistake would show. Every pixel is checked at four zooms, with and without a
// drag.
TEST_F(BadInput, UnsupportedFormatsShowACleanEmptyView) {
  struct Case {
    const char* name;
    uint16_t channels, bits;
  } cases[] = {
      {"8-bit stereo", 2, 8}, {"16-bit mono", 1, 16}, {"8-bit mono", 1, 8}, {"24-bit stereo", 2, 24}};
  CTrelvoxCtrl& c = h.Ctrl();
  CViewProperties& p = c.MutableProperties();
  // Three colours unlike each other, set before the list below is built: the list holds translated
  // copies and would not follow a later change.
  p.m_clrDivider = 0x010203;
  p.m_clrScaleTicks = 0x070809;
  p.m_clrScaleNumbers = 0x040506;
  // What an empty view must not show. The background and the selection background are left out,
  // because the view may be filled with either.
  const std::vector<COLORREF> forbidden = {TranslateColor(p.m_clrWaveform),
                                           TranslateColor(p.m_clrSelectWavePen),
                                           TranslateColor(p.m_clrDB),
                                           TranslateColor(p.m_clrDivider),
                                           TranslateColor(p.m_clrScaleBackround),
                                           TranslateColor(p.m_clrScaleTicks),
                                           TranslateColor(p.m_clrScaleNumbers)};
  for (const auto& k : cases) {
    const std::string path = dir.File(std::string(k.name) + ".wav");
    WriteWave(path, LoudData(128 * 300), Header40(44100, k.channels, k.bits));
    ASSERT_EQ(Load(h, path), S_OK);
    for (float ratio : {128.0f, 512.0f, 64.0f, 1.0f}) {
      for (bool selected : {false, true}) {
        SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(int(ratio)) +
                     (selected ? " selected" : ""));
        ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(ratio)}), S_OK);
        // The sentinel marks pixels that nothing has drawn: one left after the paint counts as
        // wrong, so the paint has to cover the whole window and not just avoid the forbidden
        // colours.
        h.Site().Pixels().Fill(kSentinel);
        if (selected) Drag(20, 120);
        h.Site().Paint();
        int wrong = 0;
        CBitmap& px = h.Site().Pixels();
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const COLORREF v = px.GetPixel(x, y);
            if (v == kSentinel || std::find(forbidden.begin(), forbidden.end(), v) != forbidden.end())
              ++wrong;
          }
        EXPECT_EQ(wrong, 0);
        // The rectangle comes from the view, not from the drag's columns, as the zoom decides how
        // far the selection reaches. A left edge of -1 means no selection, and the right edge is
        // exclusive. The pixel tested, at column 195 and row 75, must have the selection
        // background inside the rectangle and the control's background outside it.
        const CRect sel = c.View().GetSelectionRect(CRect(0, 0, kW, kH));
        const bool inFill = sel.left != -1 && kW - 5 >= sel.left && kW - 5 < sel.right;
        EXPECT_EQ(px.GetPixel(kW - 5, kH - 5),
                  TranslateColor(inFill ? p.m_clrSelectBkPen : c.GetBackColor()));
      }
    }
  }
}

// The control holds a length read at load time while the file on disk shrinks or goes. Painting,
// dragging, scrolling and playing must get by with that, and the next load must judge the file as
// it is then.
TEST_F(BadInput, TheWaveFileChangedBetweenLoadAndPaint) {
  struct Case {
    const char* name;
    int64_t length;  // -1: removed
  } cases[] = {{"removed", -1},
               {"emptied", 0},
               {"cut to 10 bytes", 10},
               {"cut to its header", 40},
               {"cut inside a frame", 43},
               {"cut to half", 40 + 4 * 128 * 150}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The round before removed or cut this file, so it is written whole again before it is loaded.
    WriteWave(good, LoudData(128 * 300));
    LoadGood();
    const int32_t bytes = h.Ctrl().View().m_nDataBytes;
    // The -1 must not reach resize_file, where the cast would turn it into an enormous length.
    if (k.length < 0)
      ASSERT_TRUE(std::filesystem::remove(good));
    else
      std::filesystem::resize_file(good, uint64_t(k.length));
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
    // Nothing but a load changes the length: it stays at 153600 bytes, and the selection ends stay
    // within its 38400 frames, even with the file gone.
    EXPECT_EQ(v.m_nDataBytes, bytes);
    EXPECT_LE(v.m_nActiveEnd, bytes / 4);
    EXPECT_LE(v.m_nFixedEnd, bytes / 4);

    const CState before = State();
    std::string error;
    const HRESULT hr = Load(h, good, &error);
    // Below 40 bytes the header is incomplete and the load is refused, with the state kept. From
    // 40 up it succeeds: 40, 43 and 76840 bytes give 0, 3 and 76800 bytes of data. The view is
    // held by reference, so it shows the new length.
    if (k.length < 40) {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the message begins with the path.
      EXPECT_EQ(error.rfind(good + ": ", 0), 0u) << error;
      EXPECT_TRUE(State() == before);
    } else {
      EXPECT_EQ(hr, S_OK) << error;
      EXPECT_EQ(v.m_nDataBytes, k.length - 40);
      // One peak file, not two: the one from the earlier load must not be left behind.
      EXPECT_EQ(tmp.List().size(), 1u);
    }
  }
}

// Each case damages one thing in storage the control has just saved, so the message expected can
// come only from that damage. Bags and streams are then loaded in turn, and the state is compared
// after each refusal.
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
  // Rebuilds the text entry by entry without the named one.
  auto without = [&](const std::string& name) {
    std::string t;
    const CPropertyBag all = CPropertyBag::Parse(text);
    for (const auto& [n, v] : all.Entries())
      if (n != name) t += n + "=" + v + "\n";
    return t;
  };
  // The first case relies on the saved bag having 21 lines, so that the line added is number 22; a
  // property added to the bag moves that number. Several values lie just outside a range:
  // 2147483648 is one more than a signed 32-bit integer holds, and 0x100000000 needs a 33rd bit.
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
      {with("ScaleHeight", "2147483648"),
       "damaged property bag: ScaleHeight has the bad value \"2147483648\""},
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
  // Overwrites bytes in place and keeps the length, so the edit must lie within the stream. From
  // the font's start at 16, the size is at 17 and the face length at 21.
  auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> s = stream;
    for (size_t i = 0; i < bytes.size(); ++i) s[at + i] = bytes[i];
    return s;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint8_t nanBytes[4];
  std::memcpy(nanBytes, &nan, 4);
  // The cuts fall inside a field: 10 bytes end two bytes into _ExtentY, and 19 end within the
  // font's size. A face length of 0xFFFF has the same effect without a cut, since it promises more
  // bytes than follow.
  const struct {
    std::vector<uint8_t> bytes;
    std::string message;
  } streams[] = {
      {{}, "damaged property stream: it ends before the version"},
      {std::vector<uint8_t>(stream.begin(), stream.begin() + 3),
       "damaged property stream: it ends before the version"},
      {std::vector<uint8_t>(stream.begin(), stream.begin() + 10),
       "damaged property stream: it ends before _ExtentY"},
      {std::vector<uint8_t>(stream.begin(), stream.begin() + font + 3),
       "damaged property stream: it ends before Font"},
      {edited(font + 5, {0xFF, 0xFF}), "damaged property stream: it ends before Font"},
      {edited(font, {16}), "damaged property stream: bad value of Font"},
      {edited(font + 1, {nanBytes[0], nanBytes[1], nanBytes[2], nanBytes[3]}),
       "damaged property stream: bad value of Font"},
      {edited(font + 1, {0, 0, 0, 0}), "damaged property stream: bad value of Font"},
      {edited(0, {1, 0, 1, 0}), "unsupported property-set version 1.1 (this control reads 1.0)"},
      {std::vector<uint8_t>(stream.begin(), stream.end() - 2),
       "damaged property stream: it ends before TrackerHeight"},
  };

  const CState before = State();
  for (const auto& b : bags) {
    SCOPED_TRACE(b.message);
    // Parsing is inside the try as well, because a bag may be refused there or while it is loaded.
    // The failure is reached only when neither throws.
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

// The calls are made from the control's own dispatch table, so a member added there is tried
// without a change here. Each call has one thing wrong with it, and the state must be the same
// after every one.
TEST_F(BadInput, WrongArgumentsThroughDispatch) {
  LoadGood();
  const CState before = State();
  int32_t cell = 0;
  // The labels are what fits() compares, so a label changed here has to be changed there too.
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
    // A Long takes 3.0 but not NaN, infinity or 3e9, which is more than 2147483647. A Float takes
    // all of these. The null long* and the empty value fit no type, so they are expected to fail
    // everywhere.
    switch (type) {
      case VarKind::Long:
      case VarKind::Color: return value == "long" || value == "float";
      case VarKind::Float:
        return value == "long" || value == "float" || value == "NaN" || value == "infinity" || value == "3e9";
      case VarKind::String: return value == "string";
      case VarKind::LongRef: return value == "long*";
      case VarKind::Font: return value == "font";
      case VarKind::Void: return false;
    }
    return false;
  };
  auto check = [&](const std::string& what, HRESULT got, HRESULT want, UINT argErr = UINT(-1),
                   UINT wantErr = UINT(-1)) {
    SCOPED_TRACE(what);
    EXPECT_EQ(got, want);
    // The argument index is compared for a type mismatch only; for the other results it is not
    // looked at.
    if (want == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(argErr, wantErr);
    }
    EXPECT_TRUE(State() == before);
  };

  int tried = 0;
  for (const DispMember& m : h.Ctrl().GetDispatchTable().Members()) {
    const std::string name = m.name;
    if (m.kind == DispMember::Method) {
      // One acceptable value for each parameter. The list is never sent as it stands: it gets one
      // argument more, one fewer, or one replaced.
      std::vector<CVariant> right;
      for (const auto& p : m.params)
        right.push_back(p.type == VarKind::LongRef  ? CVariant::LongRef(&cell)
                        : p.type == VarKind::String ? CVariant::String(good)
                        : p.type == VarKind::Float  ? CVariant::Float(128)
                                                    : CVariant::Long(0));
      std::vector<CVariant> more = right;
      more.push_back(CVariant::Long(1));
      check(name + " with one argument too many", Invoke(h, name, DISPATCH_METHOD, more),
            DISP_E_BADPARAMCOUNT);
      if (!right.empty()) {
        std::vector<CVariant> fewer(right.begin(), right.end() - 1);
        check(name + " with one argument too few", Invoke(h, name, DISPATCH_METHOD, fewer),
              DISP_E_BADPARAMCOUNT);
      }
      for (size_t i = 0; i < m.params.size(); ++i)
        for (const auto& [label, value] : values) {
          // Values that fit are skipped, since such a call would go through and could change the
          // state the later checks compare with.
          if (fits(m.params[i].type, label)) continue;
          std::vector<CVariant> args = right;
          args[i] = value;
          UINT argErr = UINT(-1);
          const HRESULT hr = Invoke(h, name, DISPATCH_METHOD, args, nullptr, nullptr, &argErr);
          check(name + " argument " + std::to_string(i) + " a " + label, hr, DISP_E_TYPEMISMATCH, argErr,
                UINT(i));
          ++tried;
        }
      check(name + " as a property", Invoke(h, name, DISPATCH_PROPERTYGET, {}), DISP_E_MEMBERNOTFOUND);
      check(name + " put", Invoke(h, name, DISPATCH_PROPERTYPUT, {CVariant::Long(1)}), DISP_E_MEMBERNOTFOUND);
    } else {
      check(name + " put without a value", Invoke(h, name, DISPATCH_PROPERTYPUT, {}), DISP_E_BADPARAMCOUNT);
      check(name + " put with two",
            Invoke(h, name, DISPATCH_PROPERTYPUT, {CVariant::Long(1), CVariant::Long(2)}),
            DISP_E_BADPARAMCOUNT);
      check(name + " get with an argument", Invoke(h, name, DISPATCH_PROPERTYGET, {CVariant::Long(1)}),
            DISP_E_BADPARAMCOUNT);
      check(name + " as a method", Invoke(h, name, 0, {}), DISP_E_MEMBERNOTFOUND);
      for (const auto& [label, value] : values) {
        if (fits(m.type, label)) continue;
        UINT argErr = UINT(-1);
        const HRESULT hr = Invoke(h, name, DISPATCH_PROPERTYPUT, {value}, nullptr, nullptr, &argErr);
        // The value put counts as argument 0.
        check(name + " put a " + label, hr, DISP_E_TYPEMISMATCH, argErr, 0);
        ++tried;
      }
    }
  }
  // Guards the loops themselves: with an empty table, or a fits() that accepts too much, they
  // would pass without trying anything.
  EXPECT_GT(tried, 100);
  std::vector<CVariant> none;
  // Goes to the control directly, because the Invoke helper looks up a name first and would return
  // before any unknown number was sent.
  check("an unknown DISPID", h.Ctrl().Invoke(999, DISPATCH_METHOD, none, nullptr, nullptr, nullptr),
        DISP_E_MEMBERNOTFOUND);
  std::vector<DISPID> ids;
  // A known member followed by a parameter's name is refused as well: one unknown name fails the
  // whole lookup.
  EXPECT_EQ(h.Ctrl().GetIDsOfNames({"LoadWaveFile", "sPath"}, &ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(h.Ctrl().GetIDsOfNames({""}, &ids), DISP_E_UNKNOWNNAME);
}

// These puts are accepted, not refused, so the test is what painting, dragging, timers and playing
// do afterwards. The selection ends must stay within the file's frames, 0 to 38400.
TEST_F(BadInput, OddPropertyValuesKeepToTheWindow) {
  const int32_t odd[] = {0, -1, -1000, -100000, 1 << 30, INT32_MIN, INT32_MAX};
  const char* const names[] = {"ScaleHeight", "TrackerHeight",   "MinTickSize",
                               "MajTickSize", "MinTickInterval", "MajTickInterval"};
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
        // Back to an ordinary value, so that only one property is odd at a time.
        ASSERT_EQ(PutProperty(h, name,
                              CVariant::Long(name == std::string("ScaleHeight")     ? 30
                                             : name == std::string("TrackerHeight") ? 4
                                                                                    : 10)),
                  S_OK);
      }
  // A tracker strip above the window (a negative TrackerHeight) takes the waveform area past
  // the window's top; the window shows the same rows however far it reaches, and the paint
  // needs no more memory for it (2^28 rows of the window's width would be 200 GiB).
  uint64_t picture = 0;
  // The last value is the lowest for which the window height less the tracker still fits 32 bits:
  // 80 + 2147483567 is 2147483647.
  for (int32_t tracker : {-1000, -(1 << 28), INT32_MIN + kH + 1}) {
    SCOPED_TRACE(tracker);
    ASSERT_EQ(PutProperty(h, "TrackerHeight", CVariant::Long(tracker)), S_OK);
    ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(128)}), S_OK);
    // Clears the picture of the pass before, which would otherwise pass for a new one if the paint
    // drew nothing.
    h.Site().Pixels().Fill(kSentinel);
    const uint64_t now = PaintedHash(h);
    // Zero means there is no picture yet: the first pass only records its hash, and each later one
    // is compared with the pass before.
    if (picture) {
      EXPECT_EQ(now, picture);
    }
    picture = now;
  }
}

}  // namespace
}  // namespace trelvox
