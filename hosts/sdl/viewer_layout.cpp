#include "hosts/sdl/viewer_layout.h"

#include <algorithm>
#include <cstdio>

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
  std::string s = info.fileName + " | " + Seconds(info.lengthSeconds) + " | zoom " + std::to_string(info.zoom) +
                  " frames/column | view " + range(info.viewStart, info.viewEnd) + " | ";
  if (info.rangeLow < 0 || info.rangeHigh < info.rangeLow) {
    s += "no selection";
  } else {
    const int64_t start = info.rangeLow / 2;
    const int64_t end = info.rangeHigh / 2;
    s += "selection " + range(start, end) + " (" + Seconds(FrameSeconds(end - start)) + "), frames " +
         std::to_string(start) + " to " + std::to_string(end) + " (" + std::to_string(end - start) + ")";
  }
  if (info.playingFrame >= 0) s += " | playing " + Seconds(FrameSeconds(info.playingFrame));
  return s;
}

CScrollThumb ScrollThumb(int trackWidth, long low, long high, long pos, long page) {
  if (trackWidth <= 0) return {};
  const int64_t span = std::max<int64_t>(0, int64_t(high) - low);
  if (span == 0) return {0, trackWidth};
  const int64_t total = span + std::max<long>(page, 1);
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
  return long(low + (x * span + free / 2) / free);
}

long ClampScroll(long pos, long low, long high) {
  if (high < low) return low;
  return std::clamp(pos, low, high);
}

long ScrollForZoom(long pos, int width, long oldZoom, long newZoom) {
  if (oldZoom <= 0 || newZoom <= 0) return pos;
  const int64_t centre = (int64_t(pos) + width / 2) * oldZoom;
  const int64_t p = centre / newZoom - width / 2;
  return long(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

}  // namespace trelvox
