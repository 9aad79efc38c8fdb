// Windows paths a caller may hand LoadWaveFile through a real VARIANT: each bad one is an
// automation error with a message, never a crash or a hang, and the file loaded before stays;
// a long or non-Latin name of a real file loads.
#include "support/support.h"
#include "support/wave_files.h"

#include "ocx/ocx_client.h"

#include <string>

namespace {

using namespace ocx_client;

// (The tests' WriteFileBytes opens narrow paths in the ANSI code page, so a name outside it is
// written through the wide call here.)
void WriteWide(const std::wstring& path, const std::string& bytes) {
  HANDLE h =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  ::CloseHandle(h);
}

class OcxPaths : public Ocx {
 protected:
  void SetUp() override {
    Ocx::SetUp();
    good_ = Wide(dir_.File("good.wav"));
    trelvox::WriteWave(dir_.File("good.wav"), std::string(44100 * 4 * 2, '\0'));  // 2 seconds
    ASSERT_EQ(Load(good_), S_OK);
  }
  HRESULT Load(const std::wstring& path, std::wstring* message = nullptr) {
    VARIANT name = Text(path);
    EXCEPINFO e{};
    HRESULT hr = Call(L"LoadWaveFile", DISPATCH_METHOD, {name}, nullptr, &e);
    ::VariantClear(&name);
    if (message) *message = e.bstrDescription ? e.bstrDescription : L"";
    ::SysFreeString(e.bstrDescription);
    ::SysFreeString(e.bstrSource);
    ::SysFreeString(e.bstrHelpFile);
    return hr;
  }
  float Length() {
    VARIANT r;
    EXPECT_EQ(Call(L"GetFileLengthInSeconds", DISPATCH_METHOD, {}, &r), S_OK);
    return r.fltVal;
  }

  trelvox::CTempDir dir_;
  std::wstring good_;
};

TEST_F(OcxPaths, BadPathsAreRefusedAndTheLoadedFileStays) {
  const std::wstring folder = Wide(dir_.Path());
  const std::wstring cases[] = {
      L"",
      folder,                                // a directory
      L"NUL",                                // a device: nothing to read
      L"\\\\.\\pipe\\trelvox-no-such-pipe",  // a pipe nobody serves
      good_ + L":extra",                     // an alternate stream that is not there
      folder + L"\\missing.wav",
      folder + L"\\" + std::wstring(300, L'a') + L".wav",  // longer than MAX_PATH
      std::wstring(40000, L'x'),
      folder + L"\\\u6ce2\u5f62-missing.wav",
      L"Z:\\no\\such\\folder\\x.wav",
  };
  for (const std::wstring& path : cases) {
    std::wstring message;
    EXPECT_EQ(Load(path, &message), DISP_E_EXCEPTION) << path.size() << " characters";
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Length(), 2.0f) << "the file loaded before was lost";
  }
}

TEST_F(OcxPaths, LongAndNonLatinNamesOfRealFilesLoad) {
  const std::string data(44100 * 4, '\0');  // 1 second
  for (const std::string& name :
       {std::string("\xe6\xb3\xa2\xe5\xbd\xa2 \xc3\xa9t\xc3\xa9.wav"), std::string(200, 'n') + ".wav"}) {
    const std::string path = dir_.File(name);
    WriteWide(Wide(path), trelvox::Header40() + data);
    std::wstring message;
    EXPECT_EQ(Load(Wide(path), &message), S_OK) << name << ": " << Narrow(message);
    EXPECT_EQ(Length(), 1.0f) << name;
  }
}

// A file deeper than MAX_PATH (260 characters) loads by its \\?\ name, and by its plain name
// loads or is refused with a message, where the system has the limit; a missing file that deep
// is refused either way.
TEST_F(OcxPaths, AFileDeeperThanMaxPathLoadsByItsLongName) {
  std::wstring path = L"\\\\?\\";
  for (wchar_t c : Wide(dir_.Path())) path += c == L'/' ? L'\\' : c;
  while (path.size() < 300) {
    path += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << ::GetLastError();
  }
  const std::wstring file = path + L"\\deep.wav";
  WriteWide(file, trelvox::Header40() + std::string(44100 * 4, '\0'));  // 1 second
  std::wstring message;
  EXPECT_EQ(Load(file, &message), S_OK) << Narrow(message);
  EXPECT_EQ(Length(), 1.0f);
  ASSERT_EQ(Load(good_), S_OK);
  const HRESULT plain = Load(file.substr(4), &message);
  if (plain == S_OK) {
    EXPECT_EQ(Length(), 1.0f);
  } else {
    EXPECT_EQ(plain, DISP_E_EXCEPTION);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Length(), 2.0f);
  }
  ASSERT_EQ(Load(good_), S_OK);
  EXPECT_EQ(Load(path + L"\\missing.wav", &message), DISP_E_EXCEPTION);
  EXPECT_NE(message.find(L"missing.wav"), std::wstring::npos) << Narrow(message);
  EXPECT_EQ(Length(), 2.0f);
  // The directories go before the test's own directory is removed.
  ::DeleteFileW(file.c_str());
  while (path.size() > 4 + dir_.Path().size()) {
    ::RemoveDirectoryW(path.c_str());
    path.resize(path.rfind(L'\\'));
  }
}

}  // namespace
