// Files that change under TRELVOX.OCX, through its events and IDispatch: a wave file cut short
// while the peak build reads it fails the load and keeps the file shown before; a wave file
// changed with its length and last-write time kept is built again, an untouched one reused; a
// full disk for the peak file fails the load with the reason and keeps the state.
#include "platform/file.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

#include "ocx/ocx_observe.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ocx_client;

// A sink of the control's events: writes down each as "DISPID:argument" and calls onProgress
// with every ProgressIndicator value.
class CSink final : public CStackEventSink {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (!p || p->cArgs != 1) return S_OK;
    const VARIANT& a = p->rgvarg[0];
    if (id == 1 && a.vt == VT_BSTR) calls.push_back("1:" + Narrow(a.bstrVal));
    if (id == 2 && a.vt == VT_I4) {
      calls.push_back("2:" + std::to_string(a.lVal));
      if (onProgress) onProgress(a.lVal);
    }
    return S_OK;
  }

  std::vector<std::string> calls;
  std::function<void(LONG)> onProgress;
};

class OcxFileChanges : public OcxObserved {
 protected:
  void SetUp() override {
    OcxObserved::SetUp();
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(Control()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    ASSERT_EQ(container->FindConnectionPoint(EventsIid(), &point_), S_OK);
    container->Release();
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
  }
  void TearDown() override {
    if (point_) {
      point_->Unadvise(cookie_);
      point_->Release();
    }
    OcxObserved::TearDown();
  }
  HRESULT Load(const std::string& path, std::string* message = nullptr) {
    sink_.calls.clear();
    VARIANT name = Text(Wide(path));
    EXCEPINFO e{};
    HRESULT hr = Call(L"LoadWaveFile", DISPATCH_METHOD, {name}, nullptr, &e);
    ::VariantClear(&name);
    if (message) *message = e.bstrDescription ? Narrow(e.bstrDescription) : "";
    ::SysFreeString(e.bstrDescription);
    ::SysFreeString(e.bstrSource);
    ::SysFreeString(e.bstrHelpFile);
    return hr;
  }
  // Whether the last load built a peak file.
  bool Built() const {
    for (const auto& c : sink_.calls)
      if (c == "1:Building Peaks") return true;
    return false;
  }
  bool Loaded() const { return !sink_.calls.empty() && sink_.calls.back() == "1:File Loaded"; }

  CSink sink_;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

// Sets the file's length, through a handle that shares everything (the control has it open).
void SetLength(const std::string& path, LONGLONG length) {
  HANDLE h =
      ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
  LARGE_INTEGER at;
  at.QuadPart = length;
  EXPECT_TRUE(::SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  EXPECT_TRUE(::SetEndOfFile(h)) << ::GetLastError();
  ::CloseHandle(h);
}

trelvox::CFileIdentity IdentityOf(const std::string& path) {
  trelvox::CFileFind find;
  trelvox::CFileIdentity id;
  EXPECT_TRUE(find.FindFile(path) && find.GetIdentity(id)) << path;
  return id;
}

// Sets the last-write time until the change time has moved from then (file times may step only
// every few milliseconds).
void SetTimeUntilChanged(const std::string& path, time_t t, int64_t then) {
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(trelvox::SetLastWriteTime(path, t));
    if (IdentityOf(path).changeTime != then) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << path << ": its change time did not move";
}

// A file cut short after the build's first block fails the load with the bytes read, fires no
// "File Loaded", leaves no peak file and keeps what a client sees of the file loaded before.
TEST_F(OcxFileChanges, AFileCutShortDuringTheBuildFailsTheLoadAndKeepsTheState) {
  ASSERT_EQ(Load(good_), S_OK);
  const std::string state = Observe();
  const std::vector<std::string> files = tmp_.List();
  const std::string wave = dir_.File("cut.wav");
  trelvox::WriteWave(wave, trelvox::PatternData(384000));  // three blocks: 1,536,000 bytes
  bool cut = false;
  sink_.onProgress = [&](LONG percent) {
    if (percent > 0 && !cut) {
      cut = true;
      SetLength(wave, 40 + 512000 + 1002);
    }
  };
  std::string message;
  EXPECT_EQ(Load(wave, &message), DISP_E_EXCEPTION);
  EXPECT_TRUE(cut);
  EXPECT_NE(message.find("cut.wav: the file was cut short while it was read: 513002 of 1536000 bytes"),
            std::string::npos)
      << message;
  EXPECT_FALSE(Loaded());
  EXPECT_EQ(Observe(), state);
  EXPECT_EQ(tmp_.List(), files);
}

// A wave file replaced by a copy of the same length with its time kept, or written again in
// place with its time set back, is built again; the untouched file is reused.
TEST_F(OcxFileChanges, AChangedFileWithTheSameLengthAndTimeIsBuiltAgain) {
  const std::string wave = dir_.File("kept.wav");
  std::string data = trelvox::PatternData(1000);
  trelvox::WriteWave(wave, data);
  const time_t t = time(nullptr) - 100;
  ASSERT_TRUE(trelvox::SetLastWriteTime(wave, t));
  ASSERT_EQ(Load(wave), S_OK);
  EXPECT_TRUE(Built());
  ASSERT_EQ(Load(wave), S_OK);
  EXPECT_FALSE(Built());
  EXPECT_TRUE(Loaded());

  // A copy of the same length moved over it.
  data.replace(4 * 500, 4, trelvox::Le32(7));
  const std::string copy = dir_.File("copy.wav");
  trelvox::WriteWave(copy, data);
  ASSERT_TRUE(trelvox::SetLastWriteTime(copy, t));
  ASSERT_TRUE(::MoveFileExW(Wide(copy).c_str(), Wide(wave).c_str(), MOVEFILE_REPLACE_EXISTING))
      << ::GetLastError();
  ASSERT_EQ(Load(wave), S_OK);
  EXPECT_TRUE(Built());
  ASSERT_EQ(Load(wave), S_OK);
  EXPECT_FALSE(Built());

  // The same file written again in place.
  const int64_t then = IdentityOf(wave).changeTime;
  {
    trelvox::CFile f(wave, trelvox::CFile::modeWrite | trelvox::CFile::modeCreate |
                               trelvox::CFile::modeNoTruncate | trelvox::CFile::typeBinary);
    f.Seek(40 + 4 * 600, trelvox::CFile::begin);
    const std::string nine = trelvox::Le32(9);
    f.Write(nine.data(), trelvox::UINT(nine.size()));
    f.Close();
  }
  SetTimeUntilChanged(wave, t, then);
  ASSERT_EQ(Load(wave), S_OK);
  EXPECT_TRUE(Built());
  ASSERT_EQ(Load(wave), S_OK);
  EXPECT_FALSE(Built());
}

// With the temporary directory on a full disk, the peak file cannot be written: the load fails
// with the system's reason and keeps the state, and no peak file is left. The disk is a small
// file system of its own that the run names in TRELVOX_FULL_DISK_DIR (ocx/full_disk.sh mounts
// one); without it the case is skipped.
TEST_F(OcxFileChanges, AFullDiskForThePeakFileFailsTheLoadAndKeepsTheState) {
  const char* unix = std::getenv("TRELVOX_FULL_DISK_DIR");
  if (!unix || !*unix) GTEST_SKIP() << "TRELVOX_FULL_DISK_DIR names no small file system to fill";
  std::string full = "Z:";
  for (const char* p = unix; *p; ++p) full += *p == '/' ? '\\' : *p;
  ASSERT_EQ(Load(good_), S_OK);
  const std::string state = Observe();

  // Fill it.
  const std::string filler = full + "\\filler";
  HANDLE h = ::CreateFileW(Wide(filler).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
  const std::string page(4096, 'f');
  DWORD written = 0;
  int pages = 0;
  while (pages < 100000 && ::WriteFile(h, page.data(), DWORD(page.size()), &written, nullptr) &&
         written == page.size())
    ++pages;
  ::CloseHandle(h);
  ASSERT_LT(pages, 100000) << "the file system did not fill";

  const std::string old = std::getenv("TMP") ? std::getenv("TMP") : "";
  trelvox::SetEnv("TMP", full.c_str());
  const std::string wave = dir_.File("ten.wav");
  trelvox::WriteWave(wave, std::string(44100 * 4 * 10, '\0'));  // a peak file of 27,568 bytes
  std::string message;
  const HRESULT hr = Load(wave, &message);
  trelvox::SetEnv("TMP", old.c_str());
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_EQ(message.rfind(full + "\\", 0), 0u) << message;  // the peak file's path
  EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
  EXPECT_FALSE(Loaded());
  EXPECT_EQ(Observe(), state);
  // Nothing but the filler is left there.
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(Wide(full + "\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    if (std::wstring(data.cFileName) != L"." && std::wstring(data.cFileName) != L"..")
      names.push_back(data.cFileName);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  EXPECT_EQ(names, std::vector<std::wstring>{L"filler"});
  ::DeleteFileW(Wide(filler).c_str());
}

}  // namespace
