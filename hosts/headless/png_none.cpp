// Pictures where the build has no PNG library (the Windows build): asking for one is an error
// that says so.
#include <stdexcept>

#include "hosts/headless/png.h"

namespace trelvox {

void WritePng(const std::string& path, const CBitmap&) {
  throw std::runtime_error("cannot write PNG '" + path + "': this build has no PNG library");
}

CBitmap ReadPng(const std::string& path) {
  throw std::runtime_error("cannot read PNG '" + path + "': this build has no PNG library");
}

}  // namespace trelvox
