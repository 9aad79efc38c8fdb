// The registry stand-in: keys and values in memory and their text form. Reading, saving and
// locking the file are the backend's (posix/registry.cpp, win32/registry.cpp).
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace trelvox {

namespace {

// Keeps a tree of keys as one flat map from full path to values, ordered without regard to ASCII
// case, so a parent sorts ahead of its subkeys. CreateKey adds the missing ancestors of a path,
// and SetValue and Parse both go through it, which lets SubKeys find children by path prefix
// alone. Serialize writes the map in order with Quote, and Parse reads that text line by line,
// with CParser undoing the escapes and throwing on the first fault. WriteEntries and RemoveEntries
// apply a list of registration entries to the same map.
constexpr const char* kHeader = "TRELVOX-REGISTRY 1";
constexpr const char* kHeaderWord = "TRELVOX-REGISTRY";
constexpr const char* kTrailer = "END";

// Folds only A to Z, whatever the locale, so the key order is the same on every machine; bytes of
// non-ASCII text compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// Line breaks and control bytes become escapes, so a value always fits on one line, as Parse
// needs: byte 0x01 is written \x01. The loop variable is unsigned so that bytes from 0x80 up pass
// through unchanged instead of looking negative and below 0x20.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '"': r += "\\\""; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          r += buf;
        } else {
          r += char(c);
        }
    }
  }
  return r + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Carries the source name and line number for error messages. Fail always throws, so callers go on
// after a check without a return.
class CParser {
 public:
  CParser(const std::string& origin, size_t line) : m_origin(origin), m_line(line) {}
  [[noreturn]] void Fail(const std::string& what) const {
    throw CRegistryError(m_origin + " is damaged: line " + std::to_string(m_line) + ": " + what);
  }
  // Reads a quoted string at s[*i]; leaves *i after the closing quote.
  std::string Quoted(const std::string& s, size_t* i) const {
    if (*i >= s.size() || s[*i] != '"') Fail("expected a quoted string");
    std::string r;
    size_t p = *i + 1;
    for (;;) {
      if (p >= s.size()) Fail("unterminated quoted string");
      char c = s[p++];
      if (c == '"') break;
      if (c != '\\') {
        r += c;
        continue;
      }
      if (p >= s.size()) Fail("unterminated quoted string");
      char e = s[p++];
      switch (e) {
        case '\\': r += '\\'; break;
        case '"': r += '"'; break;
        case 'n': r += '\n'; break;
        case 'r': r += '\r'; break;
        case 't': r += '\t'; break;
        case 'x': {
          // Both digits are bounds-checked before they are read, as the line may end inside the
          // escape. For \x41, hi is 4 and lo is 1, giving 4 * 16 + 1 = 65, the letter A.
          int hi = p < s.size() ? HexDigit(s[p]) : -1;
          int lo = p + 1 < s.size() ? HexDigit(s[p + 1]) : -1;
          if (hi < 0 || lo < 0) Fail("bad \\x escape");
          r += char(hi * 16 + lo);
          p += 2;
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
    *i = p;
    return r;
  }

 private:
  // A reference, so the origin string must outlive the parser.
  const std::string& m_origin;
  size_t m_line;
};

}  // namespace

// Compares folded bytes as unsigned, then lets the shorter string go first, so "ab" precedes
// "ABC". Two names that differ only in case are equivalent and share one map entry.
bool CNoCaseLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool CRegistry::IsValidKey(const std::string& key) {
  if (key.empty() || key.front() == '\\' || key.back() == '\\') return false;
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // Reading key[i + 1] stays within the name, because a trailing backslash was already refused
    // above.
    if (c == '\\' && key[i + 1] == '\\') return false;
  }
  return true;
}

void CRegistry::Check(const std::string& key) {
  if (!IsValidKey(key)) throw std::invalid_argument("bad registry key name: " + Quote(key));
}

void CRegistry::CreateKey(const std::string& key) {
  Check(key);
  // For "A\B\C" this adds "A" and "A\B", and the full path follows. try_emplace leaves an existing
  // key alone, with its values and its first spelling.
  for (size_t p = key.find('\\'); p != std::string::npos; p = key.find('\\', p + 1))
    m_keys.try_emplace(key.substr(0, p));
  m_keys.try_emplace(key);
}

bool CRegistry::KeyExists(const std::string& key) const { return m_keys.count(key) != 0; }

void CRegistry::SetValue(const std::string& key, const std::string& name, const std::string& value) {
  CreateKey(key);
  // CreateKey has either thrown or made sure that the key is there, so the find cannot miss.
  m_keys.find(key)->second[name] = value;
}

bool CRegistry::GetValue(const std::string& key, const std::string& name, std::string* value) const {
  auto k = m_keys.find(key);
  if (k == m_keys.end()) return false;
  auto v = k->second.find(name);
  if (v == k->second.end()) return false;
  // A null value pointer turns the call into a test for existence; on false the output is left
  // untouched.
  if (value) *value = v->second;
  return true;
}

bool CRegistry::DeleteValue(const std::string& key, const std::string& name) {
  auto k = m_keys.find(key);
  return k != m_keys.end() && k->second.erase(name) != 0;
}

bool CRegistry::DeleteKey(const std::string& key) {
  auto k = m_keys.find(key);
  if (k == m_keys.end()) return false;
  const std::string prefix = key + "\\";
  auto end = m_keys.lower_bound(prefix);
  while (end != m_keys.end() && StartsWithNoCase(end->first, prefix)) ++end;
  m_keys.erase(k, end);
  return true;
}

bool CRegistry::DeleteKeyIfEmpty(const std::string& key) {
  auto k = m_keys.find(key);
  if (k == m_keys.end() || !k->second.empty()) return false;
  auto next = std::next(k);
  if (next != m_keys.end() && StartsWithNoCase(next->first, key + "\\")) return false;
  m_keys.erase(k);
  return true;
}

std::vector<std::string> CRegistry::SubKeys(const std::string& key) const {
  std::vector<std::string> names;
  const std::string prefix = key.empty() ? "" : key + "\\";
  // Paths sharing a prefix are adjacent in the map, so the walk stops at the first mismatch. With
  // prefix "A\", the key "A\B" yields "B", while "A\B\C" leaves "B\C" and is skipped. An empty
  // prefix walks the whole map.
  for (auto k = m_keys.lower_bound(prefix); k != m_keys.end() && StartsWithNoCase(k->first, prefix); ++k) {
    std::string rest = k->first.substr(prefix.size());
    if (!rest.empty() && rest.find('\\') == std::string::npos) names.push_back(rest);
  }
  return names;
}

// Null means there is no such key; a key without values gives an empty map. The pointer refers
// into the registry and is good only while the key exists.
const CRegistry::Values* CRegistry::GetValues(const std::string& key) const {
  auto k = m_keys.find(key);
  return k == m_keys.end() ? nullptr : &k->second;
}

// Compares the written text, so registries whose names differ only in case are unequal although
// lookups treat those names alike.
bool operator==(const CRegistry& a, const CRegistry& b) { return a.Serialize() == b.Serialize(); }

std::string CRegistry::Serialize() const {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [key, values] : m_keys) {
    out += "[" + key + "]\n";
    for (const auto& [name, value] : values)
      out += (name.empty() ? "@" : Quote(name)) + "=" + Quote(value) + "\n";
  }
  out += std::string(kTrailer) + "\n";
  return out;
}

CRegistry CRegistry::Parse(const std::string& text, const std::string& origin) {
  CRegistry reg;
  if (text.find('\0') != std::string::npos) CParser(origin, 1).Fail("the file holds NUL bytes");
  // Tracks the keys that have had a line of their own. The map cannot tell, since CreateKey also
  // adds parents: "[A\B]" followed by "[A]" is no duplicate.
  std::set<std::string, CNoCaseLess> seen;
  std::string current;
  bool header = false, ended = false;
  size_t pos = 0, number = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    ++number;
    CParser p(origin, number);
    const bool cut = eol == std::string::npos;
    std::string line = cut ? text.substr(pos) : text.substr(pos, eol - pos);
    pos = cut ? text.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header) {
      if (line.rfind(std::string(kHeaderWord) + " ", 0) == 0 && line != kHeader)
        p.Fail("unsupported format version: " + line);
      if (line != kHeader)
        p.Fail(std::string("not a registry file (the first line is not \"") + kHeader + "\")");
    }
    // Tested after the header checks, so a foreign file without a line end is reported as not a
    // registry file rather than as cut short.
    if (cut) p.Fail("the last line has no line end (the file is cut short)");
    if (!header) {
      header = true;
      continue;
    }
    // Comes before the test for END, so blank lines and comments may still follow the trailer.
    if (line.empty() || line[0] == ';') continue;
    if (ended) p.Fail("text after END");
    if (line == kTrailer) {
      ended = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') p.Fail("a key line must end with ']'");
      std::string key = line.substr(1, line.size() - 2);
      if (!IsValidKey(key)) p.Fail("bad key name [" + key + "]");
      if (!seen.insert(key).second) p.Fail("key [" + key + "] appears twice");
      reg.CreateKey(key);
      current = key;
      continue;
    }
    if (current.empty()) p.Fail("a value before the first key");
    std::string name;
    size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (line[0] == '"') {
      name = p.Quoted(line, &i);
      if (name.empty()) p.Fail("an empty value name (the default value is written @)");
    } else {
      p.Fail("expected [KEY], @=\"VALUE\" or \"NAME\"=\"VALUE\"");
    }
    if (i >= line.size() || line[i] != '=') p.Fail("expected '=' after the value name");
    ++i;
    std::string value = p.Quoted(line, &i);
    if (i != line.size()) p.Fail("text after the value");
    Values& values = reg.m_keys.find(current)->second;
    // emplace refuses a name already present instead of overwriting it, and "Name" and "NAME"
    // count as the same one.
    if (!values.emplace(name, value).second)
      p.Fail("value " + (name.empty() ? std::string("@") : Quote(name)) + " of [" + current +
             "] appears twice");
  }
  if (!header) CParser(origin, 1).Fail("not a registry file (no header line)");
  if (!ended) CParser(origin, number).Fail("the file ends before END (it is cut short)");
  return reg;
}

void WriteEntries(CRegistry& reg, const std::vector<CRegEntry>& entries) {
  for (const auto& e : entries) {
    if (e.hasValue)
      reg.SetValue(e.key, e.name, e.value);
    else
      reg.CreateKey(e.key);
  }
}

// Works in two passes: values are deleted while the keys and their ancestors are gathered, since a
// key still holding a value would be kept. An entry for "A\B\C" gathers that path, "A\B" and "A";
// the set drops repeats from entries with common parents.
void RemoveEntries(CRegistry& reg, const std::vector<CRegEntry>& entries) {
  std::set<std::string, CNoCaseLess> keys;
  for (const auto& e : entries) {
    if (e.hasValue) reg.DeleteValue(e.key, e.name);
    for (std::string k = e.key;;) {
      keys.insert(k);
      size_t slash = k.find_last_of('\\');
      if (slash == std::string::npos) break;
      k.resize(slash);
    }
  }
  // Deepest first, so that a parent is looked at after its children.
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) reg.DeleteKeyIfEmpty(*k);
}

}  // namespace trelvox
