// The subcommands of the trelvox command. Each returns the process exit status.
//
// A command that is given wrong usage throws CUsageError (the main program prints the message
// and the command's usage on standard error and exits 2); any other exception is a failure at
// run time (printed as "trelvox: MESSAGE", exit 1).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace trelvox {

using Args = std::vector<std::string>;  // the words after the subcommand's name

struct CUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "--" ends a command's options: each word after it is a file, even one that starts with '-'
// (trelvox peaks -- -take1.wav). Ends(word) is true for that "--", which is then passed over.
class COptionsEnd {
 public:
  bool Ends(const std::string& word) {
    if (m_ended || word != "--") return false;
    m_ended = true;
    return true;
  }
  bool Ended() const { return m_ended; }

 private:
  bool m_ended = false;
};

// A word that is no option the command knows: the one audio file the command takes. Throws
// CUsageError for a word that looks like an option (unless the options have ended), and for a
// second file.
inline void TakeAudioFile(const std::string& word, std::string* wave, bool optionsEnded = false) {
  if (!optionsEnded && !word.empty() && word[0] == '-') throw CUsageError("unknown option " + word);
  if (!wave->empty()) throw CUsageError("one audio file only");
  *wave = word;
}

int CmdHost(const Args& args);
int CmdGen(const Args& args);
int CmdInfo(const Args& args);
int CmdPeaks(const Args& args);
int CmdRender(const Args& args);
int CmdView(const Args& args);
int CmdRegsvr(const Args& args);
int CmdTypelib(const Args& args);
int CmdWxs(const Args& args);

// The names `render --set` takes: the control's properties, in its member table's order.
std::string PropertyNamesForHelp();

}  // namespace trelvox
