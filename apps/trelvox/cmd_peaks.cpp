#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/trelvox/commands.h"
#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "hosts/headless/host_script.h"
#include "module/module.h"
#include "platform/file.h"

namespace trelvox {

namespace {

// Shows the control's events on standard error: a progress bar on a terminal, else one line an
// event in the scriptable host's form.
class CProgressSink : public IEventSink {
 public:
  explicit CProgressSink(bool terminal) : m_bTerminal(terminal) {}
  ~CProgressSink() override { EndBar(); }

  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override {
    if (args.empty()) return;
    const CVariant& a = args[0];
    if (!m_bTerminal) {
      if (a.vt == VT_BSTR)
        std::fprintf(stderr, "event %s %s\n", event.name, QuoteWord(a.bstrVal).c_str());
      else
        std::fprintf(stderr, "event %s %d\n", event.name, int(a.lVal));
      return;
    }
    if (a.vt == VT_BSTR) {
      EndBar();
      std::fprintf(stderr, "%s\n", a.bstrVal.c_str());
    } else if (!m_bBar || a.lVal != m_nLast) {
      m_bBar = true;
      m_nLast = a.lVal;
      int filled = std::max(0, std::min(40, int(a.lVal) * 40 / 100));
      std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                   std::string(size_t(40 - filled), '.').c_str(), int(a.lVal));
    }
  }

  void EndBar() {
    if (m_bBar) std::fputc('\n', stderr);
    m_bBar = false;
  }

 private:
  bool m_bTerminal;
  bool m_bBar = false;
  int32_t m_nLast = -1;
};

void CopyFile(const std::string& from, const std::string& to) {
  CFile in(from, CFile::modeRead | CFile::typeBinary);
  CFile out(to, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  std::vector<uint8_t> buf(1 << 16);
  while (UINT n = in.Read(buf.data(), UINT(buf.size()))) out.Write(buf.data(), n);
  out.Close();
}

}  // namespace

// Loads a wave file through a control on a headless site, as a host does, and prints the path of
// the peak file it built; -o FILE keeps a copy (the control removes its own when it goes).
int CmdPeaks(const Args& args) {
  const char* usage = "usage: trelvox peaks WAV [-o FILE]";
  std::string wave, copy;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size() || !copy.empty()) throw std::invalid_argument(usage);
      copy = args[++i];
    } else if (args[i].empty() || args[i][0] == '-' || !wave.empty()) {
      throw std::invalid_argument(usage);
    } else {
      wave = args[i];
    }
  }
  if (wave.empty()) throw std::invalid_argument(usage);

  CProgressSink sink(isatty(STDERR_FILENO) != 0);
  CHeadlessSite site(600, 200);
  CTrelvoxCtrl* ctrl = CreateControlThroughFactory();
  if (!ctrl) throw std::runtime_error("the class object cannot create the control");
  site.Attach(ctrl);  // the site holds the reference: the control goes with it
  DWORD cookie = ctrl->Advise(&sink);
  ctrl->InitNew();

  std::vector<DISPID> ids;
  if (FAILED(ctrl->GetIDsOfNames({"LoadWaveFile"}, &ids))) throw std::runtime_error("no LoadWaveFile");
  std::vector<CVariant> callArgs{CVariant::String(wave)};
  EXCEPINFO ex;
  UINT argErr = 0;
  HRESULT hr = ctrl->Invoke(ids[0], DISPATCH_METHOD, callArgs, nullptr, &ex, &argErr);
  sink.EndBar();
  if (hr == DISP_E_EXCEPTION) throw std::runtime_error(ex.description);
  if (FAILED(hr)) throw std::runtime_error("LoadWaveFile failed");

  const std::string peak = ctrl->View().m_strPeakPath;
  if (!copy.empty()) CopyFile(peak, copy);
  std::printf("%s\n", peak.c_str());
  ctrl->Unadvise(cookie);
  return 0;
}

}  // namespace trelvox
