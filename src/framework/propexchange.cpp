/*
 * Moves a control's properties to and from two storages: a text bag of named lines and a binary
 * stream. The same Exchange calls serve both directions, with m_bLoading choosing whether a value
 * is written out or overwritten. The bag finds values by name, so a missing property takes its
 * default; the stream carries no names, so loading must repeat the saving order exactly. Bad input
 * throws CPropStorageError, and properties exchanged before the throw keep what was loaded into
 * them.
 */
#include "framework/propexchange.h"
#include "platform/parse.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace trelvox {

std::string FormatVersion(DWORD version) {
  return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

// Only an exact match passes: an older version is refused just like a newer one.
static void CheckVersion(DWORD got, DWORD current) {
  if (got != current)
    throw CPropStorageError("unsupported property-set version " + FormatVersion(got) +
                            " (this control reads " + FormatVersion(current) + ")");
}

bool IsValidFont(const CFontDesc& f) {
  if (f.face.empty() || f.face.size() > 0xFFFF) return false;
  // Control characters would break the bag's line format, and a comma its font fields. The
  // unsigned type keeps bytes from 0x80 up, as in UTF-8 names, from counting as below 0x20.
  for (unsigned char c : f.face)
    if (c < 0x20 || c == 0x7F || c == ',') return false;
  return std::isfinite(f.size) && f.size > 0 && f.size <= 1000;
}

std::string FormatFont(const CFontDesc& f) {
  char size[32];
  // %g keeps six significant digits: 8.25 stays 8.25, but 123.4567 becomes 123.457.
  std::snprintf(size, sizeof size, "%g", double(f.size));
  std::string s = f.face + "," + size;
  if (f.bold) s += ",bold";
  if (f.italic) s += ",italic";
  if (f.underline) s += ",underline";
  if (f.strikethrough) s += ",strikethrough";
  return s;
}

bool ParseFont(const std::string& text, CFontDesc* font) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2 || parts[0].empty()) return false;
  CFontDesc f;
  f.face = parts[0];
  const char* b = parts[1].c_str();
  char* e = nullptr;
  errno = 0;
  double size = std::strtod(b, &e);
  // Refuses a missing number, text after the number as in "8pt", and a result strtod flags as out
  // of range.
  if (e == b || *e || errno || !std::isfinite(size) || size <= 0 || size > 1000) return false;
  f.size = float(size);
  for (size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == "bold")
      f.bold = true;
    else if (parts[i] == "italic")
      f.italic = true;
    else if (parts[i] == "underline")
      f.underline = true;
    else if (parts[i] == "strikethrough")
      f.strikethrough = true;
    else
      return false;
  }
  // The size is checked again as a float, since a tiny positive double can round to 0, and the
  // face gets its character check. *font stays untouched unless everything passes.
  if (!IsValidFont(f)) return false;
  *font = f;
  return true;
}

// ---- property bag ----

CPropertyBag CPropertyBag::Parse(const std::string& text) {
  CPropertyBag bag;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first = splits the line: A=b=c gives the name A and the value b=c.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
      throw CPropStorageError("damaged property bag: line " + std::to_string(number) + " is not Name=Value");
    std::string name = line.substr(0, eq);
    if (bag.Find(name)) throw CPropStorageError("damaged property bag: " + name + " appears twice");
    bag.m_entries.emplace_back(name, line.substr(eq + 1));
  }
  return bag;
}

std::string CPropertyBag::Text() const {
  std::string s;
  for (const auto& [name, value] : m_entries) s += name + "=" + value + "\n";
  return s;
}

// The pointer leads into m_entries, so a later Set that appends can invalidate it.
const std::string* CPropertyBag::Find(const std::string& name) const {
  for (const auto& e : m_entries)
    if (e.first == name) return &e.second;
  return nullptr;
}

void CPropertyBag::Set(const std::string& name, const std::string& value) {
  for (auto& e : m_entries)
    if (e.first == name) {
      e.second = value;
      return;
    }
  m_entries.emplace_back(name, value);
}

static CPropStorageError BadValue(const char* name, const std::string& value) {
  return CPropStorageError(std::string("damaged property bag: ") + name + " has the bad value \"" + value +
                           "\"");
}

void CBagPropExchange::ExchangeVersion(DWORD& version, DWORD current) {
  if (!m_bLoading) {
    m_bag.Set("_Version", FormatVersion(version));
    return;
  }
  const std::string* v = m_bag.Find("_Version");
  if (!v) throw CPropStorageError("damaged property bag: no _Version");
  unsigned major = 0, minor = 0;
  char tail;
  // The %c catches trailing text: "1.2" converts two items, "1.2x" three and "1" one. The limits
  // keep each part within its 16 bits, so 1.2 becomes 0x00010002.
  if (std::sscanf(v->c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 0xFFFF || minor > 0xFFFF)
    throw BadValue("_Version", *v);
  version = DWORD(major << 16 | minor);
  CheckVersion(version, current);
}

void CBagPropExchange::ExchangeLong(const char* name, int32_t& value, int32_t def) {
  if (!m_bLoading) {
    m_bag.Set(name, std::to_string(value));
    return;
  }
  const std::string* v = m_bag.Find(name);
  if (!v) {
    value = def;
    return;
  }
  int64_t n;
  if (!ParseInteger(*v, INT32_MIN, INT32_MAX, &n)) throw BadValue(name, *v);
  value = int32_t(n);
}

void CBagPropExchange::ExchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR def) {
  if (!m_bLoading) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(value));
    m_bag.Set(name, buf);
    return;
  }
  const std::string* v = m_bag.Find(name);
  if (!v) {
    value = def;
    return;
  }
  int64_t n;
  // A colour may use the top bit, so the range is that of an unsigned 32-bit value.
  if (!ParseInteger(*v, 0, UINT32_MAX, &n)) throw BadValue(name, *v);
  value = OLE_COLOR(n);
}

void CBagPropExchange::ExchangeFont(const char* name, CFontDesc& value, const CFontDesc& def) {
  if (!m_bLoading) {
    m_bag.Set(name, FormatFont(value));
    return;
  }
  const std::string* v = m_bag.Find(name);
  if (!v) {
    value = def;
    return;
  }
  if (!ParseFont(*v, &value)) throw BadValue(name, *v);
}

// ---- stream ----

void CStreamPropExchange::Need(size_t n, const char* name) const {
  // m_pos never exceeds the size, because each advance follows a Need, so the subtraction cannot
  // wrap.
  if (m_bytes.size() - m_pos < n)
    throw CPropStorageError(std::string("damaged property stream: it ends before ") + name);
}

uint32_t CStreamPropExchange::ReadU32(const char* name) {
  Need(4, name);
  // Each byte is widened before its shift, since a promoted int would be shifted into its sign
  // bit. Bytes 01 02 00 00 give 513.
  uint32_t v = uint32_t(m_bytes[m_pos]) | uint32_t(m_bytes[m_pos + 1]) << 8 |
               uint32_t(m_bytes[m_pos + 2]) << 16 | uint32_t(m_bytes[m_pos + 3]) << 24;
  m_pos += 4;
  return v;
}

void CStreamPropExchange::WriteU32(uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
}

void CStreamPropExchange::ExchangeVersion(DWORD& version, DWORD current) {
  if (!m_bLoading) {
    WriteU32(version);
    return;
  }
  version = ReadU32("the version");
  CheckVersion(version, current);
}

// The default is ignored: a stream that ends early throws instead of falling back. The name serves
// only the error message.
void CStreamPropExchange::ExchangeLong(const char* name, int32_t& value, int32_t) {
  if (!m_bLoading)
    WriteU32(uint32_t(value));
  else
    value = int32_t(ReadU32(name));
}

void CStreamPropExchange::ExchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR) {
  if (!m_bLoading)
    WriteU32(value);
  else
    value = ReadU32(name);
}

void CStreamPropExchange::ExchangeFont(const char* name, CFontDesc& value, const CFontDesc&) {
  if (!m_bLoading) {
    uint8_t flags = uint8_t((value.bold ? 1 : 0) | (value.italic ? 2 : 0) | (value.underline ? 4 : 0) |
                            (value.strikethrough ? 8 : 0));
    m_bytes.push_back(flags);
    uint32_t size;
    // The float's bits are stored as they are, so the size comes back exactly, without the
    // rounding of the bag's text.
    std::memcpy(&size, &value.size, 4);
    WriteU32(size);
    size_t len = std::min<size_t>(value.face.size(), 0xFFFF);
    m_bytes.push_back(uint8_t(len));
    m_bytes.push_back(uint8_t(len >> 8));
    m_bytes.insert(m_bytes.end(), value.face.begin(), value.face.begin() + std::ptrdiff_t(len));
    return;
  }
  Need(1, name);
  uint8_t flags = m_bytes[m_pos++];
  uint32_t bits = ReadU32(name);
  float size;
  std::memcpy(&size, &bits, 4);
  Need(2, name);
  size_t len = size_t(m_bytes[m_pos]) | size_t(m_bytes[m_pos + 1]) << 8;
  m_pos += 2;
  // The length comes from the stream itself, so it is checked before that many bytes are copied.
  Need(len, name);
  if (flags > 15) throw CPropStorageError(std::string("damaged property stream: bad value of ") + name);
  CFontDesc f;
  f.bold = flags & 1;
  f.italic = flags & 2;
  f.underline = flags & 4;
  f.strikethrough = flags & 8;
  f.size = size;
  f.face.assign(reinterpret_cast<const char*>(&m_bytes[m_pos]), len);
  m_pos += len;
  // The four size bytes can hold any bit pattern, NaN included, so the rebuilt font is checked
  // before it replaces value.
  if (!IsValidFont(f)) throw CPropStorageError(std::string("damaged property stream: bad value of ") + name);
  value = f;
}

// Meant to be called after the last exchange; it does nothing when saving.
void CStreamPropExchange::Finish() const {
  if (m_bLoading && m_pos != m_bytes.size())
    throw CPropStorageError("damaged property stream: " + std::to_string(m_bytes.size() - m_pos) +
                            " bytes after the last property");
}

}  // namespace trelvox
