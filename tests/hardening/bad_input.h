// The bad-input fixture: a control with a good file to lose, and what must survive a refusal.
#pragma once

#include <gtest/gtest.h>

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

constexpr int kW = 200;
constexpr int kH = 80;
constexpr COLORREF kSentinel = 0x123456;

// Loud frames: full-scale square waves, so that any envelope drawn from them shows.
inline std::string LoudData(size_t frames) {
  std::string d;
  for (size_t i = 0; i < frames; ++i) d += Le32((i / 64) % 2 ? 0x80018001u : 0x7FFF7FFFu);
  return d;
}

// A path as a refusal's message starts with it: a NUL shown as "\0".
inline std::string Shown(const std::string& path) {
  std::string s;
  for (char c : path) s += c ? std::string(1, c) : std::string("\\0");
  return s;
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

}  // namespace trelvox
