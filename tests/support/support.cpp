#include "support/support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "module/module.h"
#include "platform/system.h"

namespace trelvox {

CTempDir::CTempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  const char* real = std::getenv("TRELVOX_TEST_BASE");
  if (real && *real) base = real;
  // A new directory of a random name: creation fails rather than reuse one that is there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    GUID g{};
    if (FAILED(CoCreateGuid(&g))) break;
    std::string name = GuidToString(g).substr(1, 8);
    std::string path = JoinPath(base, "trelvox-test-" + name);
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec) && !ec) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      m_path = path;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory in " + base);
}

CTempDir::~CTempDir() {
  std::error_code ec;
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> CTempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(m_path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

CScopedTmpdir::CScopedTmpdir() {
  if (const char* old = std::getenv(TempPathVariable())) {
    m_old = old;
    m_hadOld = true;
  }
  SetEnv(TempPathVariable(), m_dir.Path().c_str());
}

CScopedTmpdir::~CScopedTmpdir() { SetEnv(TempPathVariable(), m_hadOld ? m_old.c_str() : nullptr); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

CControlHarness::CControlHarness(int width, int height, bool init) {
  m_site = std::make_unique<CHeadlessSite>(width, height);
  m_ctrl = CreateControlThroughFactory();
  if (!m_ctrl) throw std::runtime_error("cannot create the control");
  m_site->Attach(m_ctrl);
  m_ctrl->Advise(this);
  if (init) m_ctrl->InitNew();
}

CControlHarness::~CControlHarness() { m_site.reset(); }

void CControlHarness::OnEvent(const EventMember& event, const std::vector<CVariant>& args) {
  CRecordedEvent e;
  e.name = event.name;
  if (!args.empty()) {
    e.text = args[0].bstrVal;
    e.value = args[0].lVal;
  }
  events.push_back(e);
  if (onEvent) onEvent(e);
}

HRESULT CControlHarness::Call(const std::string& name, std::vector<CVariant> args, CVariant* result,
                              std::string* error) {
  std::vector<DISPID> ids;
  HRESULT hr = m_ctrl->GetIDsOfNames({name}, &ids);
  if (FAILED(hr)) return hr;
  CExcepInfo ex;
  UINT argErr = 0;
  hr = m_ctrl->Invoke(ids[0], DISPATCH_METHOD, args, result, &ex, &argErr);
  if (error) *error = ex.description;
  return hr;
}

}  // namespace trelvox
