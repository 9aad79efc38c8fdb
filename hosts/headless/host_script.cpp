/*
 * Runs a line-based script against one control on a headless site. RunHostScript reads each line,
 * SplitWords cuts it into words, and CScriptHost::Run picks the command by the first of them. A
 * control must have been created before any command but create and debug. Results, events and
 * debug text share one output stream, so an event fired during a call stands before the result of
 * that call. Commands fail by throwing; the failure becomes an error line, the script goes on, and
 * the final status is 1.
 */
#include "hosts/headless/host_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "control/trelvoxctrl.h"
#include "framework/com.h"
#include "hosts/common/member_call.h"
#include "hosts/common/output_file.h"
#include "hosts/headless/headless_site.h"
#include "hosts/headless/png.h"
#include "module/module.h"
#include "platform/parse.h"
#include "platform/system.h"

namespace trelvox {

// A quote opens a quoted word only at the start of a word: ab"c d" gives ab"c and d". Text right
// after a closing quote starts another word, so "a"b gives a and b, and "" gives an empty word. On
// failure the words before the open quote stay in *words.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= n) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        w += c;
      }
      if (!closed) {
        *error = "unterminated quoted word";
        return false;
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
    }
    words->push_back(std::move(w));
  }
  return true;
}

std::string ReadPropertyFile(const std::string& path) {
  std::error_code ec;
  // On POSIX systems a folder can be opened as a stream and fails only when read, so it is told
  // apart first.
  if (std::filesystem::is_directory(path, ec))
    throw std::runtime_error("cannot read " + path + ": is a directory");
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::string data;
  char buf[65536];
  // One byte past the most, to tell a file of exactly that size from a longer one.
  while (data.size() <= kMaxPropertyFileBytes) {
    // With the limit at 1,048,576, sixteen full reads of 65,536 bytes reach it, and the
    // seventeenth asks for a single byte.
    f.read(buf, std::streamsize(std::min(sizeof buf, kMaxPropertyFileBytes + 1 - data.size())));
    data.append(buf, size_t(f.gcount()));
    // A short read sets the fail state although it delivered bytes, so this test has to follow the
    // append.
    if (!f) break;
  }
  // The end of the file sets only the eof and fail bits; bad means that the reading itself went
  // wrong.
  if (f.bad()) throw std::runtime_error("cannot read " + path);
  if (data.size() > kMaxPropertyFileBytes)
    throw std::runtime_error(path + ": too large for saved properties: more than 1,048,576 bytes");
  return data;
}

// The reverse of SplitWords: it escapes just the two characters that are unescaped there, so a"b
// is written as "a\"b".
std::string QuoteWord(const std::string& text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

namespace {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int64_t ParseInt(const std::string& s, int64_t lo, int64_t hi, const char* what) {
  int64_t v = 0;
  if (!ParseInteger(s, lo, hi, &v)) throw CommandError(std::string("bad ") + what + ": " + s);
  return v;
}

float ParseFloat(const std::string& s) {
  const char* b = s.c_str();
  char* e = nullptr;
  float v = std::strtof(b, &e);
  // strtof stops at the first character it cannot use, so 1.5x leaves e at the x and is refused.
  // Empty text would leave e at the terminator and pass as 0, hence the separate test.
  if (s.empty() || *e) throw CommandError("bad number: " + s);
  return v;
}

std::string HresultText(HRESULT hr) {
  const std::string buf = ResultCodeHex(hr);
  switch (hr) {
    case DISP_E_BADPARAMCOUNT: return std::string("wrong number of arguments (") + buf + ")";
    case DISP_E_TYPEMISMATCH: return std::string("argument of the wrong type (") + buf + ")";
    case DISP_E_MEMBERNOTFOUND: return std::string("member not found (") + buf + ")";
    case DISP_E_UNKNOWNNAME: return std::string("unknown name (") + buf + ")";
    default: return std::string("failed (") + buf + ")";
  }
}

// The type is the declared one from the member table, since it decides how the same lVal is shown:
// as a colour in hex or as a signed number.
std::string FormatValue(const CVariant& v, VarKind type) {
  char buf[64];
  switch (type) {
    case VarKind::Color: std::snprintf(buf, sizeof buf, "0x%08X", uint32_t(v.lVal)); return buf;
    case VarKind::Long:
    case VarKind::LongRef: return std::to_string(v.lVal);
    // Nine significant digits are enough to read the same float back.
    case VarKind::Float: std::snprintf(buf, sizeof buf, "%.9g", double(v.fltVal)); return buf;
    case VarKind::String: return v.bstrVal;
    case VarKind::Font: return FormatFont(v.fontVal);
    case VarKind::Void: return "";
  }
  return "";
}

class CScriptHost : public IEventSink {
 public:
  CScriptHost(std::ostream& out, const CHostOptions& options) : m_out(out), m_options(options) {}
  ~CScriptHost() override {
    // The listener set by debug on holds this host, so it must be gone before the host is.
    SetDebugListener({});
    Destroy();
  }

  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override {
    m_out << "event " << event.name;
    // Stops at the shorter of the two lists, so an event with more arguments than declared
    // parameters prints only the declared ones.
    for (size_t i = 0; i < args.size() && i < event.params.size(); ++i) {
      if (event.params[i].type == VarKind::String)
        m_out << " " << QuoteWord(args[i].bstrVal);
      else
        m_out << " " << FormatValue(args[i], event.params[i].type);
    }
    m_out << "\n";
  }

  void Run(const std::vector<std::string>& w);

 private:
  void Destroy() {
    if (m_site) {
      // The sink is taken off while the control is still held; resetting the site releases the
      // control, which may end it.
      if (COleControl* c = m_site->Control()) c->Unadvise(m_cookie);
      m_site.reset();
    }
  }
  COleControl& Control() {
    if (!m_site || !m_site->Control()) throw CommandError("no control: use create first");
    return *m_site->Control();
  }
  void Need(const std::vector<std::string>& w, size_t lo, size_t hi, const char* usage) {
    if (w.size() < lo || w.size() > hi) throw CommandError(std::string("usage: ") + usage);
  }
  void Create(const std::vector<std::string>& w);
  void Get(const std::string& name);
  void Put(const std::string& name, const std::string& value);
  void Call(const std::vector<std::string>& w);
  void Check(HRESULT hr, const CExcepInfo& ex) {
    // DISP_E_EXCEPTION is a failure code as well, so it is tested first, or the control's own
    // description would be lost.
    if (hr == DISP_E_EXCEPTION) throw CommandError(ex.description);
    if (FAILED(hr)) throw CommandError(HresultText(hr));
  }

  COutputOptions OutputOptions() const {
    COutputOptions o;
    o.inputs = m_options.inputs;
    o.inputs.insert(o.inputs.end(), m_inputs.begin(), m_inputs.end());
    return o;
  }

  std::ostream& m_out;
  // A reference, so the options must outlive the host.
  const CHostOptions& m_options;
  // Kept when create replaces the control, so a file loaded earlier in the script is still refused
  // as an output. The path is added before the call is made, so a load that failed counts too.
  std::vector<std::string> m_inputs;  // the wave files loaded
  std::unique_ptr<CHeadlessSite> m_site;
  DWORD m_cookie = 0;
};

void CScriptHost::Create(const std::vector<std::string>& w) {
  size_t i = 1;
  std::string progid;
  // A first word that starts with a digit is a width. For create 300 100, i stays 1 and the three
  // words match i + 2; with a PROGID in front, i is 2 and four words match.
  if (w.size() > 1 && !(std::isdigit(static_cast<unsigned char>(w[1][0])))) progid = w[i++];
  if (w.size() != i && w.size() != i + 2) throw CommandError("usage: create [PROGID] [W H]");
  int width = 600, height = 200;
  if (w.size() == i + 2) {
    width = int(ParseInt(w[i], 0, kMaxWindowSide, "width (0 to 16384)"));
    height = int(ParseInt(w[i + 1], 0, kMaxWindowSide, "height (0 to 16384)"));
  }
  COleControl* control = nullptr;
  if (progid.empty()) {
    control = CreateControlThroughFactory();
    if (!control) throw CommandError("the class object cannot create the control");
  } else {
    if (!m_options.createByProgId) throw CommandError("no registry: cannot create " + progid);
    std::string error;
    control = m_options.createByProgId(progid, &error);
    if (!control) throw CommandError(error.empty() ? "cannot create " + progid : error);
  }
  // The old control goes only once the new one exists, so a create that fails leaves the script
  // with the control it had.
  Destroy();
  m_site = std::make_unique<CHeadlessSite>(width, height);
  m_site->Attach(control);
  // The sink is connected before the created callback and InitNew, so events fired by either are
  // already reported.
  m_cookie = control->Advise(this);
  if (m_options.created) m_options.created(*control);
  control->InitNew();
}

void CScriptHost::Get(const std::string& name) {
  COleControl& c = Control();
  const DispMember* m = c.GetDispatchTable().FindName(name);
  if (!m || m->kind != DispMember::Property) throw CommandError("no property " + name);
  std::vector<CVariant> args;
  CVariant result;
  CExcepInfo ex;
  Check(InvokeMember(c, m->id, DISPATCH_PROPERTYGET, args, &result, &ex), ex);
  // Prints the name as the member table has it, not as the script typed it.
  m_out << m->name << "=" << FormatValue(result, m->type) << "\n";
}

void CScriptHost::Put(const std::string& name, const std::string& value) {
  COleControl& c = Control();
  const DispMember* m = c.GetDispatchTable().FindName(name);
  if (!m || m->kind != DispMember::Property) throw CommandError("no property " + name);
  CVariant v;
  switch (m->type) {
    case VarKind::Color:
      // Takes the unsigned range and keeps the bits: 2147483653 is stored as -2147483643, and both
      // are 0x80000005, which get prints again.
      v = CVariant::Long(int32_t(uint32_t(ParseInt(value, 0, UINT32_MAX, "colour"))));
      break;
    case VarKind::Long: v = CVariant::Long(int32_t(ParseInt(value, INT32_MIN, INT32_MAX, "number"))); break;
    case VarKind::Font: {
      CFontDesc f;
      if (!ParseFont(value, &f))
        throw CommandError("bad font: " + value + " (FACE,SIZE[,bold][,italic][,underline][,strikethrough])");
      v = CVariant::Font(f);
      break;
    }
    default: throw CommandError("cannot put " + name);
  }
  std::vector<CVariant> args{v};
  CExcepInfo ex;
  Check(InvokeMember(c, m->id, DISPATCH_PROPERTYPUT, args, nullptr, &ex), ex);
}

void CScriptHost::Call(const std::vector<std::string>& w) {
  COleControl& c = Control();
  if (w.size() < 2) throw CommandError("usage: call METHOD [ARG ...]");
  const DISPID id = MemberId(c, w[1]);
  if (id == DISPID_UNKNOWN) throw CommandError("no method " + w[1]);
  const DispMember* m = c.GetDispatchTable().Find(id);
  if (!m || m->kind != DispMember::Method) throw CommandError("no method " + w[1]);
  std::vector<CVariant> args;
  // Sized once and never grown, because the arguments hold pointers into it that the control
  // writes through.
  std::vector<int32_t> refs(m->params.size(), 0);
  size_t next = 2;
  for (size_t p = 0; p < m->params.size(); ++p) {
    VarKind t = m->params[p].type;
    // An output parameter takes no word from the script; its value is printed after the call.
    if (t == VarKind::LongRef) {
      args.push_back(CVariant::LongRef(&refs[p]));
      continue;
    }
    if (next >= w.size()) {
      // With two number parameters and one word given, next goes 2, 3, 4 while w.size() is 3, so
      // the test after the loop fails. A word too many leaves next short of the size and fails the
      // same test.
      ++next;  // counted below as a missing argument
      continue;
    }
    const std::string& a = w[next++];
    switch (t) {
      case VarKind::Long:
      case VarKind::Color:
        args.push_back(CVariant::Long(int32_t(ParseInt(a, INT32_MIN, INT32_MAX, "number"))));
        break;
      case VarKind::Float: args.push_back(CVariant::Float(ParseFloat(a))); break;
      case VarKind::String: args.push_back(CVariant::String(a)); break;
      default: throw CommandError("cannot pass an argument of type " + std::string(VarKindName(t)));
    }
  }
  if (next != w.size()) throw CommandError(HresultText(DISP_E_BADPARAMCOUNT));
  // A wave file the control reads is not to be written over by png or save.
  if (std::string(m->name) == "LoadWaveFile" && !args.empty() && args[0].vt == VT_BSTR)
    m_inputs.push_back(args[0].bstrVal);
  CVariant result;
  CExcepInfo ex;
  Check(InvokeMember(c, m->id, DISPATCH_METHOD, args, &result, &ex), ex);
  // Reached only when Check did not throw, so a failed call prints neither a result nor output
  // parameters.
  if (m->type != VarKind::Void) m_out << m->name << "=" << FormatValue(result, m->type) << "\n";
  for (size_t p = 0; p < m->params.size(); ++p)
    if (m->params[p].type == VarKind::LongRef) m_out << m->params[p].name << "=" << refs[p] << "\n";
}

// w must hold at least one word; RunHostScript passes no empty list.
void CScriptHost::Run(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  if (cmd == "create") return Create(w);
  if (cmd == "debug") {
    Need(w, 2, 2, "debug on|off");
    if (w[1] == "on")
      SetDebugListener([this](const std::string& text) { m_out << "debug " << text << "\n"; });
    else if (w[1] == "off")
      SetDebugListener({});
    else
      throw CommandError("usage: debug on|off");
    return;
  }
  // Tested before the command name is looked at, so without a control even an unknown command is
  // answered with the no control error.
  COleControl& c = Control();
  CHeadlessSite& site = *m_site;
  if (cmd == "size") {
    Need(w, 3, 3, "size W H");
    site.Resize(int(ParseInt(w[1], 0, kMaxWindowSide, "width (0 to 16384)")),
                int(ParseInt(w[2], 0, kMaxWindowSide, "height (0 to 16384)")));
  } else if (cmd == "get") {
    Need(w, 2, 2, "get NAME");
    Get(w[1]);
  } else if (cmd == "put") {
    Need(w, 3, 3, "put NAME VALUE");
    Put(w[1], w[2]);
  } else if (cmd == "call") {
    Call(w);
  } else if (cmd == "paint") {
    Need(w, 1, 1, "paint");
    if (!site.Paint()) throw CommandError("paint failed: " + site.PaintError());
  } else if (cmd == "pump") {
    Need(w, 1, 1, "pump");
    // Unlike paint, this prints no error when the painting fails; the reason stays in PaintError,
    // where png finds it.
    site.Pump();
  } else if (cmd == "down" || cmd == "move" || cmd == "up") {
    Need(w, 3, 3, "down|move|up X Y");
    UINT msg = cmd == "down" ? WM_LBUTTONDOWN : cmd == "move" ? WM_MOUSEMOVE : WM_LBUTTONUP;
    // The range is that of the signed 16-bit halves in which a window message carries a point.
    // Negative values are allowed, as a captured drag can leave the window to the left or the top.
    site.Mouse(msg, int(ParseInt(w[1], -32768, 32767, "x")), int(ParseInt(w[2], -32768, 32767, "y")));
  } else if (cmd == "tick") {
    Need(w, 1, 2, "tick [ID]");
    // The message goes to the control whether or not a timer with this id is running.
    site.Tick(w.size() == 2 ? UINT(ParseInt(w[1], 0, UINT32_MAX, "timer id")) : 1971);
  } else if (cmd == "timer") {
    Need(w, 1, 1, "timer");
    if (site.Timers().empty()) m_out << "timer=none\n";
    for (const auto& [id, period] : site.Timers()) m_out << "timer=" << id << " period=" << period << "\n";
  } else if (cmd == "cursor") {
    Need(w, 1, 1, "cursor");
    m_out << "cursor=" << (site.CurrentCursor() == Cursor::SizeWE ? "sizewe" : "arrow") << "\n";
  } else if (cmd == "capture") {
    Need(w, 1, 1, "capture");
    m_out << "capture=" << (site.HasCapture() ? 1 : 0) << "\n";
  } else if (cmd == "invalid") {
    Need(w, 1, 1, "invalid");
    m_out << "invalid=" << (site.Invalid() ? 1 : 0) << "\n";
  } else if (cmd == "pixel") {
    Need(w, 3, 3, "pixel X Y");
    // Parsed over the whole int range so that -1 is answered as outside the window and not as a
    // bad number.
    int x = int(ParseInt(w[1], INT32_MIN, INT32_MAX, "x")),
        y = int(ParseInt(w[2], INT32_MIN, INT32_MAX, "y"));
    if (x < 0 || y < 0 || x >= site.Pixels().Width() || y >= site.Pixels().Height())
      throw CommandError("pixel outside the window");
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(site.Pixels().GetPixel(x, y)));
    m_out << buf << "\n";
  } else if (cmd == "png") {
    Need(w, 2, 2, "png PATH");
    // The window as the control last painted it, or nothing.
    if (!site.PaintError().empty())
      throw CommandError(w[1] + ": not written: the last paint failed: " + site.PaintError());
    WritePng(w[1], site.Pixels(), OutputOptions());
  } else if (cmd == "save" || cmd == "savestream") {
    Need(w, 2, 2, "save|savestream PATH");
    // The data is complete in memory before the output file is opened, so a control that throws
    // while saving leaves an existing file alone.
    std::string data;
    if (cmd == "save") {
      CPropertyBag bag;
      c.SaveToBag(bag);
      data = bag.Text();
    } else {
      std::vector<uint8_t> bytes;
      c.SaveToStream(bytes);
      // The string is only a byte container here: it may hold zero bytes, so its size is passed on
      // and not a terminator.
      data.assign(bytes.begin(), bytes.end());
    }
    WriteOutputFile(w[1], data.data(), data.size(), OutputOptions());
  } else if (cmd == "load" || cmd == "loadstream") {
    Need(w, 2, 2, "load|loadstream PATH");
    const std::string data = ReadPropertyFile(w[1]);
    if (cmd == "load")
      c.LoadFromBag(CPropertyBag::Parse(data));
    else
      c.LoadFromStream(std::vector<uint8_t>(data.begin(), data.end()));
  } else {
    throw CommandError("unknown command: " + cmd);
  }
}

}  // namespace

int RunHostScript(std::istream& in, std::ostream& out, const CHostOptions& options) {
  CScriptHost host(out, options);
  int status = 0;
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t\r");
    // A # starts a comment only as the first character that is not blank; later in a line it is
    // part of a word.
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words;
    std::string error;
    try {
      if (!SplitWords(line, &words, &error)) throw CommandError(error);
      if (!words.empty()) host.Run(words);
    } catch (const std::exception& e) {
      out << "error: " << e.what() << "\n";
      status = 1;
    }
    // Flushed after each command, so a program driving the script through pipes gets the answer
    // before it sends the next line.
    out.flush();
  }
  return status;
}

}  // namespace trelvox
