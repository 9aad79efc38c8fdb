#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "apps/trelvox/commands.h"
#include "control/trelvoxctrl.h"
#include "framework/loader.h"
#include "hosts/common/removed_on_signal.h"
#include "hosts/headless/host_script.h"
#include "platform/registry.h"

namespace trelvox {

int CmdHost(const Args& args) {
  std::string script, registry;
  COptionsEnd end;
  for (size_t i = 0; i < args.size(); ++i) {
    if (end.Ends(args[i])) continue;
    if (!end.Ended() && args[i] == "--registry") {
      if (i + 1 >= args.size() || args[i + 1].empty()) throw CUsageError("--registry needs a file");
      registry = args[++i];
      continue;
    }
    if (!end.Ended() && args[i].size() > 1 && args[i][0] == '-')
      throw CUsageError("unknown option " + args[i]);
    if (!script.empty()) throw CUsageError("one script only");
    script = args[i];
  }
  // create PROGID goes through the registry: the one given, else the usual location (which
  // is looked for only when a script asks).
  std::string noRegistry;
  if (registry.empty()) {
    try {
      registry = RegistryPath();
    } catch (const std::exception& e) {
      noRegistry = e.what();
    }
  }
  CClassLoader loader(registry);
  CHostOptions options;
  options.createByProgId = [&](const std::string& progid, std::string* error) -> COleControl* {
    if (!noRegistry.empty()) {
      *error = noRegistry;
      return nullptr;
    }
    return loader.CreateControl(progid, error);
  };
  // The peak files the controls build are removed on a signal too. Each file named is held
  // until it is gone (the control removes a file it no longer draws from); the one a failed
  // load made goes, the one drawn from before stays held.
  options.created = [](COleControl& control) {
    auto* ctrl = dynamic_cast<CTrelvoxCtrl*>(&control);
    if (!ctrl) return;  // a control of another module: its files are its own
    auto held = std::make_shared<std::vector<std::pair<std::string, std::unique_ptr<CRemovedOnSignal>>>>();
    ctrl->View().m_peakFile.SetCreationListener([held](const std::string& path) {
      std::erase_if(*held, [](const auto& h) { return ::access(h.first.c_str(), F_OK) != 0; });
      held->emplace_back(path, std::make_unique<CRemovedOnSignal>(path));
    });
  };
  if (!script.empty() && script != "-") options.inputs.push_back(script);
  if (script.empty() || script == "-") return RunHostScript(std::cin, std::cout, options);
  // A directory opens as a stream that reads nothing: it would run as an empty script.
  std::error_code ec;
  if (std::filesystem::is_directory(script, ec))
    throw std::runtime_error("cannot read " + script + ": is a directory");
  std::ifstream in(script);
  if (!in) throw std::runtime_error("cannot read " + script);
  return RunHostScript(in, std::cout, options);
}

}  // namespace trelvox
