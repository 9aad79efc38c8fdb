/*
 * Works out the viewer's status text and scroll bar positions from plain numbers, with no window
 * and no state kept between calls. FitStatus has FormatStatus build the line, shortens the file
 * name and formats again, then leaves any last cut to Ellipsize. ScrollThumb maps a position to a
 * thumb and ScrollPositionForThumb maps back with the same thumb width. ScrollForZoom knows
 * nothing of the scroll range, so its result still needs ClampScroll.
 */
#include "hosts/sdl/viewer_layout.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace trelvox {

namespace {

std::string Seconds(double s) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f s", s);
  return buf;
}

double FrameSeconds(int64_t frames) { return double(frames) / kViewerFrameRate; }

}  // namespace

std::string FormatStatus(const CStatusInfo& info) {
  if (info.fileName.empty()) return "no file: drop a wave file here or press o to open one";
  auto range = [](int64_t a, int64_t b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.3f to %.3f s", FrameSeconds(a), FrameSeconds(b));
    return std::string(buf);
  };
  std::string s = info.fileName + " | " + Seconds(info.lengthSeconds) + " | zoom " +
                  std::to_string(info.zoom) + " frames/column | view " + range(info.viewStart, info.viewEnd) +
                  " | ";
  if (info.rangeLow < 0 || info.rangeHigh < info.rangeLow) {
    s += "no selection";
  } else {
    // Halving turns the doubled positions into frames: 88200 and 176400 become 44100 and 88200,
    // shown as 1.000 to 2.000 s.
    const int64_t start = info.rangeLow / 2;
    const int64_t end = info.rangeHigh / 2;
    s += "selection " + range(start, end) + " (" + Seconds(FrameSeconds(end - start)) + "), frames " +
         std::to_string(start) + " to " + std::to_string(end) + " (" + std::to_string(end - start) + ")";
  }
  if (info.playingFrame >= 0) s += " | playing " + Seconds(FrameSeconds(info.playingFrame));
  return s;
}

const char* const kEllipsis = "\xE2\x80\xA6";

namespace {

// The byte lengths at which a UTF-8 text may be cut: 0, each character boundary, its size.
std::vector<size_t> CutPoints(const std::string& s) {
  std::vector<size_t> cuts;
  // Bytes of the form 10xxxxxx continue a character, so no cut falls before them.
  for (size_t i = 0; i < s.size(); ++i)
    if ((uint8_t(s[i]) & 0xC0) != 0x80) cuts.push_back(i);
  cuts.push_back(s.size());
  return cuts;
}

// The longest cut k of the cut points for which fits(k) holds, fits being monotone; -1 for none.
long LongestFit(const std::vector<size_t>& cuts, const std::function<bool(size_t)>& fits) {
  // Binary search: best keeps the last index that fitted while longer cuts are tried.
  long lo = 0, hi = long(cuts.size()) - 1, best = -1;
  while (lo <= hi) {
    const long mid = (lo + hi) / 2;
    if (fits(cuts[size_t(mid)])) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

}  // namespace

std::string Ellipsize(const std::string& text, int width, const TextMeasure& measure) {
  if (measure(text) <= width) return text;
  const std::vector<size_t> cuts = CutPoints(text);
  const long k = LongestFit(cuts, [&](size_t n) { return measure(text.substr(0, n) + kEllipsis) <= width; });
  return k < 0 ? std::string() : text.substr(0, cuts[size_t(k)]) + kEllipsis;
}

std::string FitStatus(const CStatusInfo& info, int width, const TextMeasure& measure) {
  const std::string whole = FormatStatus(info);
  if (info.fileName.empty() || measure(whole) <= width) return Ellipsize(whole, width, measure);
  const std::vector<size_t> cuts = CutPoints(info.fileName);
  CStatusInfo shorter = info;
  auto with = [&](size_t n) {
    // The ellipsis keeps the name from being empty, which FormatStatus would take for no file.
    shorter.fileName = info.fileName.substr(0, n) + kEllipsis;
    return FormatStatus(shorter);
  };
  const long k = LongestFit(cuts, [&](size_t n) { return measure(with(n)) <= width; });
  return Ellipsize(with(k < 0 ? 0 : cuts[size_t(k)]), width, measure);
}

// Example: track 200, low 0, high 900 and page 100 give total 1000 and width 20; position 450 then
// gives x = 450 * 180 / 900 = 90.
CScrollThumb ScrollThumb(int trackWidth, long low, long high, long pos, long page) {
  if (trackWidth <= 0) return {};
  const int64_t span = std::max<int64_t>(0, int64_t(high) - low);
  if (span == 0) return {0, trackWidth};
  const int64_t total = span + std::max<long>(page, 1);
  // The lower bound shrinks with a track under 16 pixels, as std::clamp needs its bounds in order.
  int width = int(std::clamp<int64_t>(int64_t(trackWidth) * std::max<long>(page, 1) / total,
                                      std::min(16, trackWidth), trackWidth));
  const int64_t offset = std::clamp<int64_t>(int64_t(pos) - low, 0, span);
  int x = int(offset * (trackWidth - width) / span);
  return {x, width};
}

long ScrollPositionForThumb(int trackWidth, long low, long high, long page, int thumbX) {
  const int64_t span = std::max<int64_t>(0, int64_t(high) - low);
  const CScrollThumb t = ScrollThumb(trackWidth, low, high, low, page);
  const int free = trackWidth - t.width;
  if (span == 0 || free <= 0) return low;
  const int64_t x = std::clamp(thumbX, 0, free);
  // Adding free / 2 rounds to the nearest position instead of down.
  return long(low + (x * span + free / 2) / free);
}

long ClampScroll(long pos, long low, long high) {
  if (high < low) return low;
  return std::clamp(pos, low, high);
}

long ScrollForZoom(long pos, int width, long oldZoom, long newZoom) {
  if (oldZoom <= 0 || newZoom <= 0) return pos;
  // The middle column's frame is held: position 100, width 200 and zoom 10 give frame 2000, and at
  // zoom 5 the position becomes 400 - 100 = 300.
  const int64_t centre = (int64_t(pos) + width / 2) * oldZoom;
  const int64_t p = centre / newZoom - width / 2;
  return long(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

}  // namespace trelvox
