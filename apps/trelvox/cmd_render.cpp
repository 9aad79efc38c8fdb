// trelvox render: a control on a headless site loads an audio file, takes the zoom, scroll,
// drag and properties asked for, paints, and the window is written as a PNG.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/trelvox/audio_input.h"
#include "apps/trelvox/commands.h"
#include "apps/trelvox/control_calls.h"
#include "control/trelvoxctrl.h"
#include "framework/propexchange.h"
#include "hosts/common/member_call.h"
#include "hosts/common/output_file.h"
#include "hosts/headless/headless_site.h"
#include "hosts/headless/host_script.h"
#include "hosts/headless/png.h"
#include "module/module.h"
#include "platform/parse.h"

namespace trelvox {

namespace {

// Larger windows are refused rather than allocated.
constexpr long kMaxSide = kMaxWindowSide;

long ParseLong(const std::string& s, long lo, long hi, const std::string& what) {
  int64_t v = 0;
  if (!ParseInteger(s, lo, hi, &v)) throw CUsageError("bad " + what + ": " + s);
  return long(v);
}

// Splits "AxB" (or "A:B") at the separator into two numbers.
void ParsePair(const std::string& s, char sep, long lo, long hi, const std::string& what, long* a, long* b) {
  const size_t at = s.find(sep);
  if (at == std::string::npos) throw CUsageError("bad " + what + ": " + s);
  *a = ParseLong(s.substr(0, at), lo, hi, what);
  *b = ParseLong(s.substr(at + 1), lo, hi, what);
}

struct CRenderOptions {
  std::string wave;
  std::string out;
  long width = 1000;
  long height = 300;
  enum { Fit, Given, Load } zoom = Fit;
  float zoomRatio = 0;
  bool scroll = false;
  long scrollTo = 0;
  bool drag = false;
  long dragFrom = 0, dragTo = 0;
  std::vector<std::pair<std::string, std::string>> sets;
  std::string props;
};

CRenderOptions ParseOptions(const Args& args) {
  CRenderOptions o;
  auto value = [&](size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw CUsageError(args[i] + " needs a value");
    return args[++i];
  };
  COptionsEnd end;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (end.Ends(a)) continue;
    if (end.Ended()) {
      TakeAudioFile(a, &o.wave, true);
    } else if (a == "-o") {
      o.out = value(i);
    } else if (a == "--size") {
      ParsePair(value(i), 'x', 1, kMaxSide, "size (WxH, 1 to 16384 each)", &o.width, &o.height);
    } else if (a == "--zoom") {
      const std::string& s = value(i);
      if (s == "load") {
        o.zoom = CRenderOptions::Load;
      } else {
        char* end = nullptr;
        o.zoomRatio = std::strtof(s.c_str(), &end);
        if (s.empty() || *end) throw CUsageError("bad zoom (frames per column, or load): " + s);
        o.zoom = CRenderOptions::Given;
      }
    } else if (a == "--fit") {
      o.zoom = CRenderOptions::Fit;
    } else if (a == "--scroll") {
      o.scrollTo = ParseLong(value(i), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max(), "scroll position");
      o.scroll = true;
    } else if (a == "--drag") {
      ParsePair(value(i), ':', -32768, 32767, "drag (X0:X1)", &o.dragFrom, &o.dragTo);
      o.drag = true;
    } else if (a == "--set") {
      const std::string& s = value(i);
      const size_t eq = s.find('=');
      if (eq == std::string::npos || eq == 0) throw CUsageError("bad --set (NAME=VALUE): " + s);
      o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    } else if (a == "--props") {
      o.props = value(i);
    } else {
      TakeAudioFile(a, &o.wave);
    }
  }
  if (o.wave.empty()) throw CUsageError("no audio file given");
  if (o.out.empty()) throw CUsageError("no picture to write: -o OUT.png");
  return o;
}

void Check(HRESULT hr, const CExcepInfo& ex, const std::string& what) {
  if (hr == DISP_E_EXCEPTION) throw std::runtime_error(what + ": " + ex.description);
  if (FAILED(hr)) throw std::runtime_error(what + " failed");
}

void PutProperty(COleControl& c, const std::string& name, const std::string& value) {
  const DispMember* m = c.GetDispatchTable().FindName(name);
  if (!m || m->kind != DispMember::Property)
    throw CUsageError("no property " + name + " ('trelvox render --help' lists them)");
  CVariant v;
  switch (m->type) {
    case VarKind::Color:
      v = CVariant::Long(int32_t(uint32_t(ParseLong(value, 0, 0xFFFFFFFFL, "colour for " + name))));
      break;
    case VarKind::Long:
      v = CVariant::Long(int32_t(ParseLong(value, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max(), "number for " + name)));
      break;
    case VarKind::Font: {
      CFontDesc f;
      if (!ParseFont(value, &f))
        throw CUsageError("bad font for " + name + ": " + value +
                          " (FACE,SIZE[,bold][,italic][,underline][,strikethrough])");
      v = CVariant::Font(f);
      break;
    }
    default: throw CUsageError("cannot set " + name);
  }
  std::vector<CVariant> args{v};
  CExcepInfo ex;
  Check(InvokeMember(c, m->id, DISPATCH_PROPERTYPUT, args, nullptr, &ex), ex, "setting " + name);
}

// The zoom that fits all F frames into W columns: max(1, ceil(F / W)). F is counted as
// GetScrollRanges counts it: at one frame per column its high end is F - W, or 0 when the
// file fits.
void FitZoom(COleControl& c, long width) {
  CallMethod(c, "ZoomInX", {CVariant::Float(1.0f)});
  int32_t low = 0, hi = 0;
  CallMethod(c, "GetScrollRanges", {CVariant::LongRef(&low), CVariant::LongRef(&hi)});
  if (hi <= 0) return;  // the file fits at one frame per column
  const int64_t frames = int64_t(hi) + width;
  const int64_t z = (frames + width - 1) / width;
  float ratio = float(z);
  if (double(ratio) < double(z)) ratio = std::nextafter(ratio, INFINITY);
  CallMethod(c, "ZoomInX", {CVariant::Float(ratio)});
}

}  // namespace

std::string PropertyNamesForHelp() {
  CTrelvoxCtrl* ctrl = CreateControlThroughFactory();
  if (!ctrl) return "";
  std::string text, line;
  for (const DispMember& m : ctrl->GetDispatchTable().Members()) {
    if (m.kind != DispMember::Property) continue;
    const std::string word = std::string(m.name) + (m.type == VarKind::Color  ? " (colour)"
                                                    : m.type == VarKind::Font ? " (font)"
                                                                              : "");
    if (!line.empty() && line.size() + word.size() + 2 > 70) {
      text += std::string(20, ' ') + line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + word;
  }
  if (!line.empty()) text += std::string(20, ' ') + line + "\n";
  ctrl->Release();
  return text;
}

int CmdRender(const Args& args) {
  const CRenderOptions o = ParseOptions(args);
  // Refused before anything is read or made: the picture must not replace what it is drawn from.
  COutputOptions output;
  output.inputs = {o.wave};
  if (!o.props.empty()) output.inputs.push_back(o.props);
  COutputFile::Check(o.out, output);
  // Read before anything is built, so that a bad bag fails fast.
  const std::string bagText = o.props.empty() ? std::string() : ReadPropertyFile(o.props);

  // Declared before the site, so that they go after the control (and its peak file).
  std::unique_ptr<CControlInput> input;
  std::unique_ptr<CRemovedOnSignal> peak;
  CHeadlessSite site(int(o.width), int(o.height));
  CTrelvoxCtrl* ctrl = CreateControlThroughFactory();
  if (!ctrl) throw std::runtime_error("the class object cannot create the control");
  site.Attach(ctrl);  // the site holds the reference: the control goes with it

  if (o.props.empty()) {
    ctrl->InitNew();
  } else {
    try {
      ctrl->LoadFromBag(CPropertyBag::Parse(bagText));
    } catch (const CPropStorageError& e) {
      throw std::runtime_error(o.props + ": " + e.what());
    }
  }
  for (const auto& [name, value] : o.sets) PutProperty(*ctrl, name, value);

  input = CControlInput::Open(o.wave, TerminalConvertProgress(o.wave));
  peak = LoadInput(*ctrl, *input);
  if (o.zoom == CRenderOptions::Given) CallMethod(*ctrl, "ZoomInX", {CVariant::Float(o.zoomRatio)});
  if (o.zoom == CRenderOptions::Fit) FitZoom(*ctrl, o.width);
  // A paint that fails is an error, and no picture is written.
  auto paint = [&] {
    if (!site.Paint())
      throw std::runtime_error(o.wave + ": cannot paint the " + std::to_string(o.width) + "x" +
                               std::to_string(o.height) + " window: " + site.PaintError());
  };
  paint();
  if (o.scroll) CallMethod(*ctrl, "ScrollToPosition", {CVariant::Long(int32_t(o.scrollTo))});
  if (o.drag) {
    const int y = int(o.height / 2);
    site.Mouse(WM_LBUTTONDOWN, int(o.dragFrom), y);
    site.Mouse(WM_MOUSEMOVE, int(o.dragTo), y);
    site.Mouse(WM_LBUTTONUP, int(o.dragTo), y);
  }
  paint();
  WritePng(o.out, site.Pixels(), output);
  return 0;
}

}  // namespace trelvox
