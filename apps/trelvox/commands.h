// The subcommands of the trelvox command. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace trelvox {

using Args = std::vector<std::string>;  // the words after the subcommand's name

int CmdHost(const Args& args);
int CmdGen(const Args& args);
int CmdInfo(const Args& args);
int CmdPeaks(const Args& args);
int CmdRender(const Args& args);
int CmdView(const Args& args);
int CmdRegsvr(const Args& args);
int CmdTypelib(const Args& args);

}  // namespace trelvox
