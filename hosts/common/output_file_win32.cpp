// Windows: written beside the target under a name of its own, then moved over it (the system's
// move replaces the file in one step). There are no signals to clean up after, no modes to keep,
// and devices are not written.
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "hosts/common/output_file.h"
#include "platform/file.h"

namespace trelvox {

// Both paths come from the same output path, so the move in Commit stays inside one folder.
// committed tells the destructor that nothing is left under temp.
struct COutputFile::CState {
  CFile file;
  std::filesystem::path target, temp;
  bool committed = false;
};

namespace {

// Paths are UTF-8.
std::filesystem::path PathOf(const std::string& s) {
  // From plain char the library would decode the bytes in the system's narrow encoding; char8_t
  // makes it read them as UTF-8.
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

void Examine(const std::string& path, const COutputOptions& options) {
  if (path.empty()) throw std::runtime_error("no output file named");
  std::error_code ec;
  const std::filesystem::path target = PathOf(path);
  if (!std::filesystem::exists(target, ec)) return;
  // Compares the files themselves, so an input spelled another way is found too. This comes before
  // the replace test: replacing is no leave to overwrite an input.
  for (const std::string& input : options.inputs)
    if (std::filesystem::equivalent(target, PathOf(input), ec))
      throw std::runtime_error(path + ": is the input " + input + ": not written");
  if (!options.replace) throw std::runtime_error(path + ": exists (--force replaces it)");
  if (std::filesystem::is_directory(target, ec))
    throw std::runtime_error(path + ": cannot write: is a folder");
}

}  // namespace

COutputFile::COutputFile(const std::string& path, const COutputOptions& options)
    : m_path(path), m_state(std::make_unique<CState>()) {
  Examine(path, options);
  m_state->target = PathOf(path);
  // With out.png.tmp0 taken, the exclusive create throws, the name is seen to exist, and
  // out.png.tmp1 is tried, up to .tmp100. A failure that leaves no such name, as in a missing
  // folder, is reported at once.
  for (int n = 0;; ++n) {
    const std::string temp = path + ".tmp" + std::to_string(n);
    try {
      m_state->file.Open(
          temp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeCreateExclusive);
      m_state->temp = PathOf(temp);
      return;
    } catch (const CFileException& e) {
      std::error_code ec;
      if (n >= 100 || !std::filesystem::exists(PathOf(temp), ec))
        throw std::runtime_error(path + ": cannot create: " + e.Reason());
    }
  }
}

COutputFile::~COutputFile() {
  if (m_state->committed) return;
  try {
    // Closed before the removal, as Windows may refuse to delete an open file. After a failed move
    // it is closed already.
    if (m_state->file.IsOpen()) m_state->file.Close();
  } catch (const CFileException&) {
  }
  std::error_code ec;
  std::filesystem::remove(m_state->temp, ec);
}

void COutputFile::Check(const std::string& path, const COutputOptions& options) { Examine(path, options); }

int COutputFile::Descriptor() const { return -1; }

void COutputFile::Write(const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  try {
    while (bytes > 0) {
      // CFile counts in 32 bits, so larger data goes in pieces: 2.5 GiB as 1, 1 and 0.5.
      const UINT n = UINT(bytes > (1u << 30) ? (1u << 30) : bytes);
      m_state->file.Write(p, n);
      p += n;
      bytes -= n;
    }
  } catch (const CFileException& e) {
    throw std::runtime_error(m_path + ": cannot write: " + e.Reason());
  }
}

void COutputFile::Commit() {
  try {
    m_state->file.Close();
  } catch (const CFileException& e) {
    throw std::runtime_error(m_path + ": cannot write: " + e.Reason());
  }
  std::error_code ec;
  // Until this succeeds the target is as it was, and the destructor still removes the temporary
  // file.
  std::filesystem::rename(m_state->temp, m_state->target, ec);
  if (ec) throw std::runtime_error(m_path + ": cannot replace: " + ec.message());
  m_state->committed = true;
}

void WriteOutputFile(const std::string& path, const void* data, size_t bytes, const COutputOptions& options) {
  COutputFile out(path, options);
  out.Write(data, bytes);
  out.Commit();
}

}  // namespace trelvox
