// A font description, as the stock Font property holds it.
#pragma once

#include <string>

namespace trelvox {

struct CFontDesc {
  std::string face = "MS Sans Serif";
  float size = 8.0f;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  friend bool operator==(const CFontDesc&, const CFontDesc&) = default;
};

}  // namespace trelvox
