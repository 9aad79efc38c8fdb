// What the hardening tests look at: the window as a hash after a fresh paint, property puts
// through dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "hosts/headless/headless_site.h"
#include "support/support.h"

namespace trelvox {

// FNV-1a over the window's size and pixels.
inline uint64_t PixelHash(CBitmap& b) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) {
      h ^= uint8_t(v >> (8 * k));
      h *= 1099511628211ull;
    }
  };
  mix(uint32_t(b.Width()));
  mix(uint32_t(b.Height()));
  const size_t n = size_t(b.Width()) * size_t(b.Height());
  for (size_t i = 0; i < n; ++i) mix(b.Bits()[i]);
  return h;
}

// The window after a paint of the control as it is now. A paint also draws the selection the
// paint before drew, so two paints in a row give the picture the state alone decides.
inline uint64_t PaintedHash(CControlHarness& h) {
  h.Site().Paint();
  h.Site().Paint();
  return PixelHash(h.Site().Pixels());
}

inline HRESULT Invoke(CControlHarness& h, const std::string& name, WORD flags, std::vector<CVariant> args,
                      CVariant* result = nullptr, std::string* error = nullptr, UINT* argErr = nullptr) {
  std::vector<DISPID> ids;
  HRESULT hr = h.Ctrl().GetIDsOfNames({name}, &ids);
  if (FAILED(hr)) return hr;
  CExcepInfo ex;
  UINT err = UINT(-1);
  hr = h.Ctrl().Invoke(ids[0], flags, args, result, &ex, &err);
  if (error) *error = ex.description;
  if (argErr) *argErr = err;
  return hr;
}

inline HRESULT PutProperty(CControlHarness& h, const std::string& name, CVariant value) {
  return Invoke(h, name, DISPATCH_PROPERTYPUT, {std::move(value)});
}

}  // namespace trelvox
