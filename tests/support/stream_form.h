// One set of property values and the stream form of the control's properties with them, as the
// control's stream persistence writes it for a control without a site (extent 0 x 0) after
// InitNew: the same bytes on every system, whoever writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stream_form {

struct CSetting {
  const char* name;
  int32_t value;
};

inline const CSetting kSettings[] = {
    {"Waveform", 0x00112233}, {"DB", 0x00445566},    {"BackColor", 0x000080FF},
    {"ScaleHeight", 50},      {"TrackerHeight", -3}, {"SelectBkPen", int32_t(0x80000005u)},
};

inline std::vector<uint8_t> Bytes() {
  std::vector<uint8_t> b = {
      0x00, 0x00, 0x01, 0x00,  // version 1.0
      0x00, 0x00, 0x00, 0x00,  // _ExtentX
      0x00, 0x00, 0x00, 0x00,  // _ExtentY
      0xFF, 0x80, 0x00, 0x00,  // BackColor
      0x00,                    // Font: no bold, italic, underline, strikethrough
      0x00, 0x00, 0x00, 0x41,  // 8.0f points
      0x0D, 0x00,              // 13 bytes of face
  };
  for (char c : std::string("MS Sans Serif")) b.push_back(uint8_t(c));
  const uint32_t rest[] = {
      0x00112233, 0x00445566, 0x00FFFFFF, 0x00646464, 0x00000000,  // Waveform .. ScaleTicks
      0x00FFFFFF, 0x00323232, 0x00FFFFFF, 0x0000FF00, 0x80000005,  // ScaleNumbers .. SelectBkPen
      5,          10,         10,         80,         50,          // MinTickSize .. ScaleHeight
      0xFFFFFFFD,                                                  // TrackerHeight
  };
  for (uint32_t v : rest)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

}  // namespace stream_form
