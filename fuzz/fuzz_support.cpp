/*
 * Gives fuzz targets their scratch files, sample waves and a live control, and turns a broken
 * expectation into an abort through Fail. PrivateDir makes one root, kept in g_root for the
 * process, and SetTmpdir can then redirect temporary files under it. CFuzzControl builds a control
 * through the factory, hands it to a headless site and reaches its members by name.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "apps/trelvox/wavegen.h"
#include "control/trelvoxctrl.h"
#include "hosts/common/member_call.h"
#include "hosts/headless/headless_site.h"
#include "module/module.h"
#include "platform/system.h"

namespace trelvox::fuzz {

void Fail(const std::string& message) {
  std::fprintf(stderr, "fuzz: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace {

// Empty until PrivateDir succeeds, so it serves as both the cached path and the "already made"
// flag.
std::string g_root;

// Runs from atexit, which abort skips: after Fail the directory stays on disk.
void RemoveRoot() {
  if (g_root.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
  g_root.clear();
}

}  // namespace

const std::string& PrivateDir(const char* target) {
  // A later call gets the first directory back, even if it names another target.
  if (!g_root.empty()) return g_root;
  std::string base;
  try {
    base = GetTempPath();
  } catch (const std::exception& e) {
    Fail(std::string("no temporary directory: ") + e.what());
  }
  // A new directory of a random name, only the owner's: creation fails rather than reuse one.
  for (int attempt = 0; attempt < 100 && g_root.empty(); ++attempt) {
    GUID g{};
    if (FAILED(CoCreateGuid(&g))) break;
    const std::string path =
        JoinPath(base, std::string("trelvox-") + target + "-" + GuidToString(g).substr(1, 8));
    std::error_code ec;
    // A name already taken yields false without an error, so both cases move on to a new random
    // name.
    if (!std::filesystem::create_directory(path, ec) || ec) continue;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) Fail("cannot make " + path + " the owner's only: " + ec.message());
    g_root = path;
  }
  if (g_root.empty()) Fail("cannot make a scratch directory in " + base);
  std::atexit(RemoveRoot);
  return g_root;
}

void ClearDir(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code rec;
    std::filesystem::remove_all(entry.path(), rec);
    if (rec) Fail("cannot remove " + entry.path().string() + ": " + rec.message());
  }
  if (ec) Fail("cannot list " + dir + ": " + ec.message());
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  if (ec) Fail("cannot list " + dir + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path + ": " + std::strerror(errno));
  // An empty input may come with a null pointer, so fwrite is skipped for it.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose comes first so the file is closed even after a short write, and its result catches
  // errors in flushing buffered data.
  if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path);
}

void SetTmpdir(const std::string& dir) { SetEnv(TempPathVariable(), dir.c_str()); }

std::vector<uint8_t> SmallWave(size_t frames, uint32_t seed) {
  std::vector<uint8_t> bytes = WaveHeader(uint32_t(frames * 4));
  std::mt19937 rng(seed);
  for (size_t i = 0; i < frames; ++i) {
    // A falling ramp on the left, noise on the right.
    int16_t l = int16_t(32767 - int32_t((i * 65535) / std::max<size_t>(frames, 1)));
    int16_t r = int16_t(int32_t(rng() % 65536) - 32768);
    for (int16_t s : {l, r}) {
      // Low byte first: -10923 is 0xD555, stored as 55 D5.
      bytes.push_back(uint8_t(uint16_t(s) & 0xFF));
      bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
  }
  return bytes;
}

CFuzzControl::CFuzzControl(int width, int height) : m_site(new CHeadlessSite(width, height)) {
  m_ctrl = CreateControlThroughFactory();
  if (!m_ctrl) Fail("the class object gave no control");
  m_site->Attach(m_ctrl);  // the site holds the one reference
  m_ctrl->InitNew();
}

// m_ctrl is only borrowed from the site, so references from Ctrl() end here too.
CFuzzControl::~CFuzzControl() { delete m_site; }

HRESULT CFuzzControl::Call(const char* name, std::vector<CVariant> args, CVariant* result) {
  CExcepInfo ex;
  const HRESULT hr = CallByName(*m_ctrl, name, args, result, &ex);
  // A misspelt name would otherwise look like an ordinary refusal and quietly test nothing.
  if (hr == DISP_E_UNKNOWNNAME) Fail(std::string("no member ") + name);
  return hr;
}

HRESULT CFuzzControl::Put(const char* name, const CVariant& value) {
  // Looks the member up itself because CallByName invokes methods only.
  const DISPID id = MemberId(*m_ctrl, name);
  if (id == DISPID_UNKNOWN) Fail(std::string("no member ") + name);
  std::vector<CVariant> args{value};
  CExcepInfo ex;
  return InvokeMember(*m_ctrl, id, DISPATCH_PROPERTYPUT, args, nullptr, &ex);
}

}  // namespace trelvox::fuzz
