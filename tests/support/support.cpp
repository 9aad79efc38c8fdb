#include "support/support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "control/trelvoxctrl.h"
#include "hosts/headless/headless_site.h"
#include "module/module.h"

namespace trelvox {

CTempDir::CTempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  const char* real = std::getenv("TRELVOX_TEST_BASE");
  if (real && *real) base = real;
  std::string pattern = base + "/trelvox-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

CTempDir::~CTempDir() {
  std::error_code ec;
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> CTempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(m_path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

CScopedTmpdir::CScopedTmpdir() {
  if (const char* old = std::getenv("TMPDIR")) {
    m_old = old;
    m_hadOld = true;
  }
  setenv("TMPDIR", m_dir.Path().c_str(), 1);
}

CScopedTmpdir::~CScopedTmpdir() {
  if (m_hadOld)
    setenv("TMPDIR", m_old.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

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
}

HRESULT CControlHarness::Call(const std::string& name, std::vector<CVariant> args, CVariant* result,
                              std::string* error) {
  std::vector<DISPID> ids;
  HRESULT hr = m_ctrl->GetIDsOfNames({name}, &ids);
  if (FAILED(hr)) return hr;
  EXCEPINFO ex;
  UINT argErr = 0;
  hr = m_ctrl->Invoke(ids[0], DISPATCH_METHOD, args, result, &ex, &argErr);
  if (error) *error = ex.description;
  return hr;
}

}  // namespace trelvox
