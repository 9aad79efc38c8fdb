// The viewer's arithmetic, apart from any window: the status line's text, the scroll bar's
// thumb and the scroll position that keeps the view's centre through a zoom.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trelvox {

// Frames a second of the files the control reads.
constexpr int kViewerFrameRate = 44100;

// What the status line tells of the loaded file. The selection is as GetCurSelectionRange
// reports it: twice the frame positions, the low end -2 while there is no selection.
struct CStatusInfo {
  std::string fileName;  // empty: nothing loaded
  double lengthSeconds = 0;
  long zoom = 0;          // frames per column
  int64_t viewStart = 0;  // the frames the window shows
  int64_t viewEnd = 0;
  long rangeLow = -2;
  long rangeHigh = -2;
  long playingFrame = -1;  // -1: not playing
};

std::string FormatStatus(const CStatusInfo& info);

// The width of a text in pixels, as the status line's font draws it.
using TextMeasure = std::function<int(const std::string&)>;
// "…", in UTF-8.
extern const char* const kEllipsis;
// The text when it fits in width pixels, else as much of its start as fits with the ellipsis
// after it (cut between characters; "" when not even the ellipsis fits).
std::string Ellipsize(const std::string& text, int width, const TextMeasure& measure);
// The status line in width pixels: whole when it fits, else with the end of the file name
// given up for the ellipsis first (as much of the name as fits), else cut at its end.
std::string FitStatus(const CStatusInfo& info, int width, const TextMeasure& measure);

// The horizontal scroll bar: a track of trackWidth pixels, positions low..high, a page of
// page columns.
struct CScrollThumb {
  int x = 0;
  int width = 0;
};
CScrollThumb ScrollThumb(int trackWidth, long low, long high, long pos, long page);
// The position that puts the thumb's left edge at x (clamped to low..high).
long ScrollPositionForThumb(int trackWidth, long low, long high, long page, int thumbX);

long ClampScroll(long pos, long low, long high);

// The scroll position that keeps the frame at the middle of a window width columns wide in
// place when the zoom goes from oldZoom to newZoom frames per column (not yet clamped).
long ScrollForZoom(long pos, int width, long oldZoom, long newZoom);

}  // namespace trelvox
