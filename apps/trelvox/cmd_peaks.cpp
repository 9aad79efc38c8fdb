#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/trelvox/audio_input.h"
#include "apps/trelvox/commands.h"
#include "apps/trelvox/control_calls.h"
#include "apps/trelvox/progress_bar.h"
#include "control/trelvoxctrl.h"
#include "hosts/common/output_file.h"
#include "hosts/headless/headless_site.h"
#include "hosts/headless/host_script.h"
#include "module/module.h"
#include "platform/file.h"

namespace trelvox {

namespace {

// Shows the control's events on standard error: a progress bar on a terminal, else one line an
// event in the scriptable host's form. The lines of a run of equal progress values go out in one
// write, when the value changes or another event comes (a build fires one for every block).
class CProgressSink : public IEventSink {
 public:
  explicit CProgressSink(bool terminal) : m_bTerminal(terminal) {}
  ~CProgressSink() override { EndBar(); }

  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override {
    if (args.empty()) return;
    const CVariant& a = args[0];
    if (!m_bTerminal) {
      const bool progress = a.vt != VT_BSTR;
      if (!progress || a.lVal != m_nLast) Flush();
      if (progress) {
        m_nLast = a.lVal;
        m_strPending += "event " + std::string(event.name) + " " + std::to_string(a.lVal) + "\n";
      } else {
        m_nLast = -1;
        std::fprintf(stderr, "event %s %s\n", event.name, QuoteWord(a.bstrVal).c_str());
      }
      return;
    }
    if (a.vt == VT_BSTR) {
      EndBar();
      std::fprintf(stderr, "%s\n", a.bstrVal.c_str());
    } else if (!m_bBar || a.lVal != m_nLast) {
      m_bBar = true;
      m_nLast = a.lVal;
      DrawProgressBar("", int(a.lVal));
    }
  }

  void EndBar() {
    Flush();
    if (m_bBar) std::fputc('\n', stderr);
    m_bBar = false;
  }

 private:
  void Flush() {
    if (m_strPending.empty()) return;
    std::fwrite(m_strPending.data(), 1, m_strPending.size(), stderr);
    m_strPending.clear();
  }

  bool m_bTerminal;
  std::string m_strPending;  // progress lines not yet written
  bool m_bBar = false;
  int32_t m_nLast = -1;
};

// FILE's name with its extension replaced by .wpk, in the current directory.
std::string DefaultPeakName(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty() || name == "." || name == "..") name = "peaks";
  return name + ".wpk";
}

// Copies the control's peak file to the user's through a COutputFile: what was at the target
// stays until the copy is whole and on the disk. The system copies (sendfile: no pass through a
// buffer of ours), by reads and writes where it cannot.
void CopyPeakFile(const std::string& from, COutputFile& out) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error(from + ": cannot open: " + std::strerror(errno));
  struct CloseIn {
    int fd;
    ~CloseIn() { ::close(fd); }
  } closeIn{in};
  bool copying = true;  // by the system, until it refuses these two files
  std::vector<uint8_t> buf;
  for (;;) {
    if (copying) {
      const ssize_t n = ::sendfile(out.Descriptor(), in, nullptr, size_t(1) << 30);
      if (n > 0) continue;
      if (n == 0) break;
      if (errno == EINTR) continue;
      if (errno != EINVAL && errno != ENOSYS)
        throw std::runtime_error(out.Path() + ": cannot write: " + std::strerror(errno));
      copying = false;  // nothing is sent when it refuses: the reads go on from where it stopped
      buf.resize(1 << 16);
    }
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(from + ": cannot read: " + std::strerror(errno));
    if (n == 0) break;
    out.Write(buf.data(), size_t(n));
  }
  out.Commit();
}

}  // namespace

// Loads an audio file through a control on a headless site, as a host does, and keeps a copy of
// the peak file it built (the control removes its own when it goes).
int CmdPeaks(const Args& args) {
  std::string wave, out;
  bool force = false;
  COptionsEnd end;
  for (size_t i = 0; i < args.size(); ++i) {
    if (end.Ends(args[i])) continue;
    if (end.Ended()) {
      TakeAudioFile(args[i], &wave, true);
    } else if (args[i] == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty()) throw CUsageError("-o needs a file");
      if (!out.empty()) throw CUsageError("one -o only");
      out = args[++i];
    } else if (args[i] == "--force") {
      force = true;
    } else {
      TakeAudioFile(args[i], &wave);
    }
  }
  if (wave.empty()) throw CUsageError("no audio file given");
  if (out.empty()) out = DefaultPeakName(wave);
  // Refused before the work: an existing file without --force, and the audio file itself.
  COutputOptions output;
  output.replace = force;
  output.inputs = {wave};
  COutputFile::Check(out, output);

  // Declared before the site, so that they go after the control (and its peak file).
  std::unique_ptr<CControlInput> input = CControlInput::Open(wave, TerminalConvertProgress(wave));
  std::unique_ptr<CRemovedOnSignal> peakGuard;
  CProgressSink sink(isatty(STDERR_FILENO) != 0);
  CHeadlessSite site(600, 200);
  CTrelvoxCtrl* ctrl = CreateControlThroughFactory();
  if (!ctrl) throw std::runtime_error("the class object cannot create the control");
  site.Attach(ctrl);  // the site holds the reference: the control goes with it
  DWORD cookie = ctrl->Advise(&sink);
  ctrl->InitNew();
  try {
    peakGuard = LoadInput(*ctrl, *input);
  } catch (...) {
    sink.EndBar();
    ctrl->Unadvise(cookie);
    throw;
  }
  sink.EndBar();
  ctrl->Unadvise(cookie);
  output.inputs.push_back(ctrl->View().PeakPath());
  COutputFile file(out, output);
  CopyPeakFile(ctrl->View().PeakPath(), file);
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace trelvox
