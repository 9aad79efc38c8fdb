// Times LoadWaveFile of a long generated file through TRELVOX.OCX's IDispatch against reading the
// same file with ReadFile (1 MiB reads) in the same process, both from the page cache, the two
// alternated, and prints the bests, the medians and their ratios. Goal: at most 1.3.
//
//   bench_ocx_load_win32 TRELVOX.OCX WAVE [MINUTES] [RUNS]
//
// WAVE is written first (MINUTES long, 60 by default); RUNS of each (11 by default). The control
// comes from the module's own DllGetClassObject, loaded by its path: no registration needed.
// bench/ocx_load_vs_read.sh runs it under Wine.
#include "apps/trelvox/wavegen.h"

#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

const wchar_t* kCtrlClsid = L"{7C94D76A-E65F-41F7-A641-15B82F1C8838}";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_ocx_load_win32: %s\n", what.c_str());
  std::exit(1);
}

std::wstring Wide(const std::string& s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

double Now() {
  static const double tick = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return 1.0 / double(f.QuadPart);
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return double(t.QuadPart) * tick;
}

// The whole file read into one 1 MiB buffer again and again; the bytes read.
uint64_t ReadAll(const std::wstring& path, std::vector<char>& buffer) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail("cannot open the wave file to read it");
  uint64_t total = 0;
  DWORD got = 0;
  while (::ReadFile(h, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) total += got;
  ::CloseHandle(h);
  return total;
}

// Sets the file's last-write time: a file the control has loaded, given another time, is a changed
// file, whose peaks the next load builds anew from the whole file rather than reusing them.
void SetWriteTime(const std::wstring& path, uint64_t time) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail("cannot open the wave file to set its time");
  FILETIME t{DWORD(time), DWORD(time >> 32)};
  if (!::SetFileTime(h, nullptr, nullptr, &t)) Fail("cannot set the wave file's time");
  ::CloseHandle(h);
}

class CControl {
 public:
  explicit CControl(const std::wstring& ocx) {
    module_ = ::LoadLibraryW(ocx.c_str());
    if (!module_) Fail("cannot load the module " + std::string(ocx.begin(), ocx.end()));
    auto get = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module_, "DllGetClassObject")));
    if (!get) Fail("the module exports no DllGetClassObject");
    CLSID clsid{};
    ::CLSIDFromString(kCtrlClsid, &clsid);
    IClassFactory* factory = nullptr;
    if (get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
      Fail("no class object of the control");
    HRESULT hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control_));
    factory->Release();
    if (hr != S_OK) Fail("the class object made no control");
    load_ = Id(L"LoadWaveFile");
    length_ = Id(L"GetFileLengthInSeconds");
  }
  ~CControl() {
    control_->Release();
    ::FreeLibrary(module_);
  }
  void Load(const std::wstring& path) {
    VARIANT arg;
    ::VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = ::SysAllocStringLen(path.data(), UINT(path.size()));
    DISPPARAMS p{&arg, nullptr, 1, 0};
    EXCEPINFO e{};
    HRESULT hr =
        control_->Invoke(load_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, nullptr, &e, nullptr);
    ::VariantClear(&arg);
    if (hr != S_OK) {
      std::wstring why = e.bstrDescription ? e.bstrDescription : L"";
      Fail("LoadWaveFile failed: " + std::string(why.begin(), why.end()));
    }
  }
  double LengthInSeconds() {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT r;
    ::VariantInit(&r);
    if (control_->Invoke(length_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &r, nullptr,
                         nullptr) != S_OK ||
        ::VariantChangeType(&r, &r, 0, VT_R8) != S_OK)
      Fail("GetFileLengthInSeconds failed");
    return r.dblVal;
  }

 private:
  DISPID Id(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (control_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id) != S_OK)
      Fail("the control has no member " + std::string(name, name + wcslen(name)));
    return id;
  }

  HMODULE module_ = nullptr;
  IDispatch* control_ = nullptr;
  DISPID load_ = DISPID_UNKNOWN, length_ = DISPID_UNKNOWN;
};

double Best(std::vector<double> t) { return *std::min_element(t.begin(), t.end()); }
double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[(t.size() - 1) / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: bench_ocx_load_win32 TRELVOX.OCX WAVE [MINUTES] [RUNS]\n");
    return 2;
  }
  const std::wstring ocx = Wide(argv[1]);
  const std::string wave = argv[2];
  const std::wstring wideWave = Wide(wave);
  const int minutes = argc > 3 ? std::atoi(argv[3]) : 60;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 11;
  if (minutes <= 0 || runs <= 0) Fail("MINUTES and RUNS must be positive");

  trelvox::CWaveGenOptions options;
  options.seconds = minutes * 60.0;
  try {
    trelvox::GenerateWave(wave, options);
  } catch (const std::exception& e) {
    Fail(wave + ": " + e.what());
  }

  if (FAILED(::CoInitialize(nullptr))) Fail("CoInitialize failed");
  {
    CControl control(ocx);
    std::vector<char> buffer(size_t(1) << 20);
    const uint64_t bytes = ReadAll(wideWave, buffer);  // into the page cache
    control.Load(wideWave);                            // and the control's first-time costs
    const double seconds = control.LengthInSeconds();

    // Times a second apart, an hour before now (100 ns units): each pass's file is older than
    // the peak file its load writes, so that the load after it finds that one still good.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t past = ((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 3600ull * 10000000;

    std::vector<double> reads, loads, reuses;
    for (int i = 0; i < runs; ++i) {  // alternate, so that neither gets the quieter moments
      SetWriteTime(wideWave, past + uint64_t(i) * 10000000);
      const double t0 = Now();
      if (ReadAll(wideWave, buffer) != bytes) Fail(wave + ": the file changed length");
      const double t1 = Now();
      control.Load(wideWave);  // a changed file: the peaks built from all of it
      const double t2 = Now();
      control.Load(wideWave);  // the same file unchanged: the peak file reused
      const double t3 = Now();
      reads.push_back(t1 - t0);
      loads.push_back(t2 - t1);
      reuses.push_back(t3 - t2);
    }

    std::printf("file: %d minutes, %llu bytes (the control: %.2f s); %d runs each\n", minutes,
                static_cast<unsigned long long>(bytes), seconds, runs);
    std::printf("ReadFile, 1 MiB reads    best %8.2f ms   median %8.2f ms\n", Best(reads) * 1e3,
                Median(reads) * 1e3);
    std::printf("LoadWaveFile (IDispatch) best %8.2f ms   median %8.2f ms\n", Best(loads) * 1e3,
                Median(loads) * 1e3);
    std::printf("  again, peaks reused    best %8.2f ms   median %8.2f ms (not in the ratios)\n",
                Best(reuses) * 1e3, Median(reuses) * 1e3);
    std::printf("read %.2f GB/s, load %.2f GB/s\n", double(bytes) / Best(reads) / 1e9,
                double(bytes) / Best(loads) / 1e9);
    std::printf("ratio (best load / best read): %.3f (goal <= 1.3)\n", Best(loads) / Best(reads));
    // Each load against the read just before it, so that a drift of the machine's speed cancels.
    std::vector<double> pairs;
    for (int i = 0; i < runs; ++i) pairs.push_back(loads[size_t(i)] / reads[size_t(i)]);
    std::sort(pairs.begin(), pairs.end());
    std::printf("ratio pair by pair: median %.3f, range %.3f to %.3f\n", Median(pairs), pairs.front(),
                pairs.back());
  }
  ::CoUninitialize();
  ::DeleteFileW(wideWave.c_str());
  return 0;
}
