/*
 * Redraws one line in place: the text starts with a carriage return and ends without a newline.
 */
#include "apps/trelvox/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace trelvox {

void DrawProgressBar(const std::string& label, int percent) {
  // The clamp keeps both string lengths from going negative; 33 percent gives 13 cells.
  const int filled = std::max(0, std::min(40, percent * 40 / 100));
  std::fprintf(stderr, "\r%s[%s%s] %3d%%", label.c_str(), std::string(size_t(filled), '#').c_str(),
               std::string(size_t(40 - filled), '.').c_str(), percent);
  std::fflush(stderr);
}

}  // namespace trelvox
