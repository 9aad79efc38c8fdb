// trelvox regsvr [-u] [--registry FILE] MODULE: loads an in-process server by path and calls
// its registration export, as the system's registration tool does.
//
// Exit status: 0 when the export succeeded, 2 for a bad command line, 3 when the module cannot
// be loaded, 4 when it lacks the export, 5 when the export failed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/trelvox/commands.h"
#include "framework/loader.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace trelvox {

namespace {

// Why registration may have failed, as far as the registry file shows it (the exports give
// only a code).
std::string RegistryProblem(const std::string& path) {
  try {
    CRegistry::Load(path);
  } catch (const CRegistryError& e) {
    return e.what();
  }
  const std::string dir = DirName(path);
  if (::access(dir.c_str(), W_OK) != 0) return "cannot write in " + dir + ": " + std::strerror(errno);
  return "";
}

}  // namespace

int CmdRegsvr(const Args& args) {
  bool unregister = false;
  std::string registry, module;
  COptionsEnd end;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (end.Ends(a)) continue;
    if (end.Ended()) {
      if (!module.empty()) throw CUsageError("one module at a time");
      module = a;
    } else if (a == "-u") {
      unregister = true;
    } else if (a == "--registry") {
      if (i + 1 >= args.size() || args[i + 1].empty()) throw CUsageError("--registry needs a file");
      registry = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      throw CUsageError("unknown option " + a);
    } else if (!module.empty()) {
      throw CUsageError("one module at a time");
    } else {
      module = a;
    }
  }
  if (module.empty()) throw CUsageError("no module given");
  // The exports take no argument: the registry file reaches them through the environment.
  if (!registry.empty()) ::setenv(kRegistryVariable, registry.c_str(), 1);
  std::string where;
  try {
    where = RegistryPath();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trelvox regsvr: %s\n", e.what());
    return 2;
  }

  std::string error;
  std::unique_ptr<CInprocServer> server = CInprocServer::Load(module, &error);
  if (!server) {
    std::fprintf(stderr, "trelvox regsvr: %s\n", error.c_str());
    return 3;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  if (!server->Export(entry)) {
    std::fprintf(stderr, "trelvox regsvr: %s was loaded, but the entry point %s was not found\n",
                 server->Path().c_str(), entry);
    return 4;
  }
  HRESULT hr = unregister ? server->UnregisterServer() : server->RegisterServer();
  if (FAILED(hr)) {
    std::fprintf(stderr, "trelvox regsvr: %s in %s failed with %s (registry %s)\n", entry,
                 server->Path().c_str(), DescribeResult(hr).c_str(), where.c_str());
    std::string problem = RegistryProblem(where);
    if (!problem.empty()) std::fprintf(stderr, "trelvox regsvr: %s\n", problem.c_str());
    return 5;
  }
  std::printf("%s in %s succeeded: %s (registry %s)\n", entry, server->Path().c_str(),
              DescribeResult(hr).c_str(), where.c_str());
  return 0;
}

}  // namespace trelvox
