// Bad input only Windows has: device names, \\.\ and \\?\ paths, UNC names of servers that are
// not there, pipes, alternate data streams, a file another handle holds exclusively, a
// read-only file. Each is refused with a message that starts with the path, or loads; none
// hangs, and a refusal keeps what is loaded.
#include "hardening/bad_input.h"
#include "support/watchdog.h"

#include "support/system_win32.h"

#include <string>
#include <vector>

namespace trelvox {
namespace {

std::string Backslashes(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// A handle the test holds for the length of a case.
struct CHandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~CHandle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

class BadInputWin32 : public BadInput {
 protected:
  // Loads the path under a watchdog: a load that does not come back is a hang, reported with
  // the path.
  HRESULT BoundedLoad(const std::string& path, std::string* error) {
    const std::string what = "LoadWaveFile(" + path + ")";
    m_watchdog.Start(&what);
    const HRESULT hr = Load(h, path, error);
    m_watchdog.Stop();
    return hr;
  }

  CWatchdog m_watchdog;
};

TEST_F(BadInputWin32, DevicesPipesAndOtherNamesThatAreNoFileAreRefused) {
  const std::string folder = Backslashes(dir.Path());
  const std::string file = Backslashes(good);
  const std::vector<std::string> cases = {
      // Device names, alone, with an extension, in a folder, in any case.
      "CON",
      "con.wav",
      folder + "\\CON.wav",
      "CONIN$",
      "CONOUT$",
      "NUL",
      "nul.wav",
      folder + "\\NUL",
      folder + "\\NUL.txt",
      "AUX",
      "PRN",
      "COM1",
      "COM1.wav",
      folder + "\\com1.wav",
      "COM9",
      "LPT1",
      "LPT1.wav",
      folder + "\\lpt1.txt",
      // The device and pipe namespaces.
      "\\\\.\\NUL",
      "\\\\.\\CON",
      "\\\\.\\COM1",
      "\\\\.\\C:",
      "\\\\.\\PhysicalDrive0",
      "\\\\.\\pipe\\trelvox-no-such-pipe",
      "\\\\?\\" + folder,
      "\\\\?\\" + folder + "\\missing.wav",
      "\\\\?\\C:\\",
      // Servers that are not there: answered at once, not after a network time-out.
      "\\\\trelvox-no-such-server\\share\\x.wav",
      "//trelvox-no-such-server/share/x.wav",
      "\\\\?\\UNC\\trelvox-no-such-server\\share\\x.wav",
      "\\\\trelvox-no-such-server",
      // Streams that are not there, names with wildcards, the folder and its parent.
      file + ":extra",
      file + ":extra:$DATA",
      file + "*",
      folder + "\\*.wav",
      folder + "\\?",
      folder + "\\.",
      folder + "\\..",
      folder + "\\",
      // A name that the system would read up to its NUL: the good file.
      file + std::string(1, '\0') + "x",
  };
  LoadGood();
  const CState before = State();
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    h.events.clear();
    std::string error;
    const HRESULT hr = BoundedLoad(path, &error);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(error.rfind(Shown(path) + ": ", 0), 0u) << error;
    ExpectNoFileLoadedEvent();
    EXPECT_TRUE(State() == before);
  }
}

TEST_F(BadInputWin32, APipeWhoseServerNeverWritesIsRefusedNotWaitedOn) {
  // A server that has made the pipe and never answers: a read from it would wait for ever.
  const std::string name = "\\\\.\\pipe\\trelvox-test-" + std::to_string(::GetCurrentProcessId());
  CHandle server;
  server.h = ::CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                4096, 0, nullptr);
  ASSERT_NE(server.h, INVALID_HANDLE_VALUE);
  LoadGood();
  const CState before = State();
  std::string error;
  EXPECT_EQ(BoundedLoad(name, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.rfind(name + ": ", 0), 0u) << error;
  ExpectNoFileLoadedEvent();
  EXPECT_TRUE(State() == before);
}

TEST_F(BadInputWin32, FilesOnDiskOfEveryOddKind) {
  struct Case {
    const char* name;
    std::function<std::string(CHandle&)> arrange;  // makes the input, gives the path to load
    std::string reason;  // refused: the message holds it; empty: loads; "either": loads or is refused
  };
  const std::string wave = ReadFileBytes(good);
  const std::vector<Case> cases = {
      {"an empty file",
       [&](CHandle&) {
         WriteFileBytes(dir.File("0.wav"), "");
         return dir.File("0.wav");
       },
       "not a wave file: shorter than its 40-byte header"},
      {"a file another handle holds shared with nobody",
       [&](CHandle& holder) {
         WriteFileBytes(dir.File("held.wav"), wave);
         holder.h = ::CreateFileW(Wide(dir.File("held.wav")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(holder.h, INVALID_HANDLE_VALUE);
         return dir.File("held.wav");
       },
       "cannot open"},
      // A program still writing the file (a recorder) that lets others read it.
      {"a file another handle writes, shared for reading",
       [&](CHandle& holder) {
         WriteFileBytes(dir.File("written.wav"), wave);
         holder.h = ::CreateFileW(Wide(dir.File("written.wav")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(holder.h, INVALID_HANDLE_VALUE);
         return dir.File("written.wav");
       },
       ""},
      {"a file another handle writes, shared with nobody",
       [&](CHandle& holder) {
         WriteFileBytes(dir.File("locked.wav"), wave);
         holder.h = ::CreateFileW(Wide(dir.File("locked.wav")).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(holder.h, INVALID_HANDLE_VALUE);
         return dir.File("locked.wav");
       },
       "cannot open"},
      {"a read-only file",
       [&](CHandle&) {
         WriteFileBytes(dir.File("ro.wav"), wave);
         EXPECT_TRUE(::SetFileAttributesW(Wide(dir.File("ro.wav")).c_str(), FILE_ATTRIBUTE_READONLY));
         return dir.File("ro.wav");
       },
       ""},
      {"a hidden system file",
       [&](CHandle&) {
         WriteFileBytes(dir.File("hidden.wav"), wave);
         EXPECT_TRUE(::SetFileAttributesW(Wide(dir.File("hidden.wav")).c_str(),
                                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
         return dir.File("hidden.wav");
       },
       ""},
      {"the good file by its \\\\?\\ name", [&](CHandle&) { return "\\\\?\\" + Backslashes(good); }, ""},
      {"the good file's name with a trailing dot", [&](CHandle&) { return Backslashes(good) + "."; }, ""},
      // The unnamed stream by its name (Wine has no streams and finds no such file).
      {"the good file's unnamed stream", [&](CHandle&) { return Backslashes(good) + "::$DATA"; }, "either"},
  };
  LoadGood();
  CState before = State();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHandle holder;
    const std::string path = c.arrange(holder);
    h.events.clear();
    std::string error;
    const HRESULT hr = BoundedLoad(path, &error);
    if (c.reason.empty() || (c.reason == "either" && hr == S_OK)) {
      EXPECT_EQ(hr, S_OK) << error;
      EXPECT_EQ(h.Ctrl().View().m_nDataBytes, int32_t(wave.size() - 40));
      // Back to the good file as it was, for the next case.
      ASSERT_EQ(BoundedLoad(good, &error), S_OK) << error;
      ASSERT_EQ(h.Call("ZoomInX", {CVariant::Float(128)}), S_OK);
      Drag(30, 90);
      before = State();
    } else {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
      if (c.reason != "either") {
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      }
      ExpectNoFileLoadedEvent();
      EXPECT_TRUE(State() == before);
    }
    ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(BadInputWin32, AnAlternateDataStreamLoadsWhereTheFileSystemHasThem) {
  const std::string stream = Backslashes(good) + ":second.wav";
  {
    CHandle w;
    w.h = ::CreateFileW(Wide(stream).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (w.h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system has no alternate data streams (Wine)";
    const std::string bytes = Header40() + PatternData(1000);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(w.h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  }
  std::string error;
  ASSERT_EQ(BoundedLoad(stream, &error), S_OK) << error;
  EXPECT_EQ(h.Ctrl().View().m_nDataBytes, 4000);
}

}  // namespace
}  // namespace trelvox
