// The player test's helper, a console program under Wine beside the script (player.sh): writes
// the wave files the test opens, and reads the X server's screenshots (xwd files) that the
// script takes, so that the script can ask what the screen showed.
//
//   probe gen FILE SECONDS                     the demonstration file, 16-bit stereo 44,100 Hz
//   probe tone FILE SECONDS KIND CHANNELS RATE a tone in another format (KIND: pcm8, pcm16,
//                                              pcm24, pcm32, float32)
//   probe damaged FILE                         a wave file whose data chunk is missing
//   probe png SHOT.xwd OUT.png [X Y W H]       the screenshot (or a part of it) as PNG
//   probe count SHOT.xwd X Y W H RRGGBB        how many pixels of the part have that colour
//   probe diff A.xwd B.xwd X Y W H             the columns of the part where A and B differ,
//                                              as runs "x0-x1 x2-x3 ...", or "none"
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/trelvox/wavegen.h"
#include "hosts/headless/png.h"
#include "platform/gdi.h"
#include "support/pictures.h"

namespace {

using trelvox::CBitmap;

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    throw std::runtime_error("cannot write " + path);
  std::fclose(f);
}

// An xwd file of a 24- or 32-bit TrueColor ZPixmap, as xwd -root writes one from Xvfb, as
// COLORREF pixels (red in the low byte).
CBitmap ReadXwd(const std::string& path) {
  const std::vector<uint8_t> b = ReadAll(path);
  if (b.size() < 100) throw std::runtime_error(path + ": too short for an xwd file");
  const uint32_t headerSize = Be32(&b[0]), version = Be32(&b[4]), format = Be32(&b[8]);
  const uint32_t width = Be32(&b[16]), height = Be32(&b[20]), byteOrder = Be32(&b[28]);
  const uint32_t bitsPerPixel = Be32(&b[44]), bytesPerLine = Be32(&b[48]);
  const uint32_t redMask = Be32(&b[56]), greenMask = Be32(&b[60]), blueMask = Be32(&b[64]);
  const uint32_t colours = Be32(&b[76]);
  const uint32_t pixelBytes = bitsPerPixel / 8;
  if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) ||
      bytesPerLine < width * pixelBytes)
    throw std::runtime_error(path + ": not a 24- or 32-bit ZPixmap xwd file (version 7)");
  const size_t start = size_t(headerSize) + size_t(colours) * 12;
  if (b.size() < start + size_t(bytesPerLine) * height) throw std::runtime_error(path + ": cut short");
  auto shift = [](uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift(redMask), gs = shift(greenMask), bs = shift(blueMask);
  CBitmap out(int(width), int(height), 0);
  COLORREF* px = out.Bits();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &b[start + size_t(y) * bytesPerLine + size_t(x) * pixelBytes];
      uint32_t v = 0;
      for (uint32_t i = 0; i < pixelBytes; ++i)
        v |= uint32_t(p[i]) << (8 * (byteOrder == 0 ? i : pixelBytes - 1 - i));
      const uint32_t r = (v & redMask) >> rs, g = (v & greenMask) >> gs, bl = (v & blueMask) >> bs;
      px[size_t(y) * width + x] = RGB(r, g, bl);
    }
  }
  return out;
}

struct CPart {
  int x = 0, y = 0, w = 0, h = 0;
};

CPart Part(char** argv, int at, const CBitmap& b) {
  CPart p{std::atoi(argv[at]), std::atoi(argv[at + 1]), std::atoi(argv[at + 2]), std::atoi(argv[at + 3])};
  if (p.x < 0 || p.y < 0 || p.w <= 0 || p.h <= 0 || p.x + p.w > b.Width() || p.y + p.h > b.Height())
    throw std::runtime_error("the part " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                             std::to_string(p.w) + "x" + std::to_string(p.h) +
                             " is not inside the screenshot");
  return p;
}

COLORREF At(const CBitmap& b, int x, int y) {
  return b.Bits()[size_t(y) * size_t(b.Width()) + size_t(x)] & 0xFFFFFF;
}

void PutLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A tone (440 Hz left, 660 Hz right) at half scale in the given format.
void Tone(const std::string& path, double seconds, const std::string& kind, int channels, int rate) {
  int bits = 16;
  bool isFloat = false;
  if (kind == "pcm8")
    bits = 8;
  else if (kind == "pcm24")
    bits = 24;
  else if (kind == "pcm32")
    bits = 32;
  else if (kind == "float32")
    bits = 32, isFloat = true;
  else if (kind != "pcm16")
    throw std::runtime_error("unknown kind " + kind);
  const int bytes = bits / 8;
  const uint32_t frames = uint32_t(seconds * rate);
  std::vector<uint8_t> data;
  data.reserve(size_t(frames) * size_t(channels * bytes));
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double v = 0.5 * std::sin(2 * M_PI * (c ? 660.0 : 440.0) * i / rate);
      if (isFloat) {
        float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        PutLe(data, u, 4);
      } else if (bits == 8) {
        data.push_back(uint8_t(std::lround(128 + v * 127)));
      } else {
        const double scale = std::ldexp(1.0, bits - 1) - 1;
        PutLe(data, uint32_t(int32_t(std::lround(v * scale))), bytes);
      }
    }
  }
  std::vector<uint8_t> file;
  for (char c : std::string("RIFF")) file.push_back(uint8_t(c));
  PutLe(file, uint32_t(36 + data.size()), 4);
  for (char c : std::string("WAVEfmt ")) file.push_back(uint8_t(c));
  PutLe(file, 16, 4);
  PutLe(file, isFloat ? 3 : 1, 2);
  PutLe(file, uint32_t(channels), 2);
  PutLe(file, uint32_t(rate), 4);
  PutLe(file, uint32_t(rate * channels * bytes), 4);
  PutLe(file, uint32_t(channels * bytes), 2);
  PutLe(file, uint32_t(bits), 2);
  for (char c : std::string("data")) file.push_back(uint8_t(c));
  PutLe(file, uint32_t(data.size()), 4);
  file.insert(file.end(), data.begin(), data.end());
  WriteAll(path, file);
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "gen" && argc == 4) {
    trelvox::CWaveGenOptions o;
    o.seconds = std::atof(argv[3]);
    trelvox::GenerateWave(argv[2], o);
  } else if (command == "tone" && argc == 7) {
    Tone(argv[2], std::atof(argv[3]), argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
  } else if (command == "damaged" && argc == 3) {
    // A format chunk, then nothing: the data chunk is missing.
    std::vector<uint8_t> header = trelvox::WaveHeader(0);
    header.resize(36);
    header[4] = 28;
    WriteAll(argv[2], header);
  } else if (command == "png" && (argc == 4 || argc == 8)) {
    CBitmap shot = ReadXwd(argv[2]);
    if (argc == 8) {
      const CPart p = Part(argv, 4, shot);
      CBitmap part(p.w, p.h, 0);
      for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
          part.Bits()[size_t(y) * size_t(p.w) + size_t(x)] = At(shot, p.x + x, p.y + y);
      shot = part;
    }
    trelvox::WritePng(argv[3], shot);
  } else if (command == "count" && argc == 8) {
    const CBitmap shot = ReadXwd(argv[2]);
    const CPart p = Part(argv, 3, shot);
    const unsigned long rgb = std::strtoul(argv[7], nullptr, 16);
    const COLORREF want = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    long n = 0;
    for (int y = p.y; y < p.y + p.h; ++y)
      for (int x = p.x; x < p.x + p.w; ++x) n += At(shot, x, y) == want;
    std::printf("%ld\n", n);
  } else if (command == "diff" && argc == 8) {
    const CBitmap a = ReadXwd(argv[2]), b = ReadXwd(argv[3]);
    if (a.Width() != b.Width() || a.Height() != b.Height())
      throw std::runtime_error("the screenshots differ in size");
    const CPart p = Part(argv, 4, a);
    std::printf("%s\n", trelvox::ChangedColumns(a, b, p.x, p.y, p.w, p.h).c_str());
  } else {
    std::fprintf(stderr,
                 "usage: probe gen|tone|damaged|png|count|diff ... (see tests/player/probe_win32.cpp)\n");
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "probe: %s\n", e.what());
    return 1;
  }
}
