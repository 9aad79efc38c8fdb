// Property exchange: reset to defaults, and save and load over two storages, a named
// property bag (text, Name=Value lines) and a stream (binary, in exchange order).
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/types.h"

namespace trelvox {

// A storage that cannot be loaded: damaged, or of a version this control does not know.
class CPropStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CPropExchange {
 public:
  virtual ~CPropExchange() = default;
  virtual bool IsLoading() const = 0;
  // The property-set version (major in the high word): saved as given; on load read back and
  // checked (a version above the given one is refused).
  virtual void ExchangeVersion(DWORD& version, DWORD current) = 0;
  virtual void ExchangeLong(const char* name, int32_t& value, int32_t def) = 0;
  virtual void ExchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR def) = 0;
  virtual void ExchangeFont(const char* name, CFontDesc& value, const CFontDesc& def) = 0;
};

inline void PX_Long(CPropExchange* px, const char* name, int32_t& value, int32_t def) {
  px->ExchangeLong(name, value, def);
}
inline void PX_Color(CPropExchange* px, const char* name, OLE_COLOR& value, OLE_COLOR def) {
  px->ExchangeColor(name, value, def);
}
inline void PX_Font(CPropExchange* px, const char* name, CFontDesc& value, const CFontDesc& def) {
  px->ExchangeFont(name, value, def);
}

// Loading mode that sets every property to its default.
class CResetPropExchange : public CPropExchange {
 public:
  bool IsLoading() const override { return true; }
  void ExchangeVersion(DWORD& version, DWORD current) override { version = current; }
  void ExchangeLong(const char*, int32_t& value, int32_t def) override { value = def; }
  void ExchangeColor(const char*, OLE_COLOR& value, OLE_COLOR def) override { value = def; }
  void ExchangeFont(const char*, CFontDesc& value, const CFontDesc& def) override { value = def; }
};

// The property bag: "Name=Value" lines. Colours are written as 0x%08X, longs in decimal, a
// font as face,size[,bold][,italic][,underline][,strikethrough]. On load a name that is
// missing takes its default.
class CPropertyBag {
 public:
  static CPropertyBag Parse(const std::string& text);  // throws CPropStorageError
  std::string Text() const;
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return m_entries; }
  const std::string* Find(const std::string& name) const;
  void Set(const std::string& name, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

class CBagPropExchange : public CPropExchange {
 public:
  CBagPropExchange(CPropertyBag& bag, bool loading) : m_bag(bag), m_bLoading(loading) {}
  bool IsLoading() const override { return m_bLoading; }
  void ExchangeVersion(DWORD& version, DWORD current) override;
  void ExchangeLong(const char* name, int32_t& value, int32_t def) override;
  void ExchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR def) override;
  void ExchangeFont(const char* name, CFontDesc& value, const CFontDesc& def) override;

 private:
  CPropertyBag& m_bag;
  bool m_bLoading;
};

// The stream: the version, then every value in exchange order, little-endian: longs and
// colours 4 bytes; a font as 1 flag byte, 4-byte float size, 2-byte face length, face bytes.
class CStreamPropExchange : public CPropExchange {
 public:
  // Saving appends to bytes; loading reads from its start and refuses what it cannot read.
  CStreamPropExchange(std::vector<uint8_t>& bytes, bool loading) : m_bytes(bytes), m_bLoading(loading) {}
  bool IsLoading() const override { return m_bLoading; }
  void ExchangeVersion(DWORD& version, DWORD current) override;
  void ExchangeLong(const char* name, int32_t& value, int32_t def) override;
  void ExchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR def) override;
  void ExchangeFont(const char* name, CFontDesc& value, const CFontDesc& def) override;
  // Loading: refuses bytes left over after the last property.
  void Finish() const;
  // How many bytes the properties read or wrote so far.
  size_t Position() const { return m_bLoading ? m_pos : m_bytes.size(); }

 private:
  uint32_t ReadU32(const char* name);
  void WriteU32(uint32_t v);
  void Need(size_t n, const char* name) const;
  std::vector<uint8_t>& m_bytes;
  bool m_bLoading;
  size_t m_pos = 0;
};

// A font that both storages can hold: a face of printable characters without commas, a size
// above 0 and at most 1000 points.
bool IsValidFont(const CFontDesc& font);
std::string FormatFont(const CFontDesc& font);
bool ParseFont(const std::string& text, CFontDesc* font);
std::string FormatVersion(DWORD version);

}  // namespace trelvox
