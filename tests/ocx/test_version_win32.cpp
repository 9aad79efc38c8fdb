// The version resource the system reads from TRELVOX.OCX (trelvox.rc) holds the values of the
// module's version data.
#include "module/resources.h"

#include "ocx/ocx_client.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ocx_client::OcxPath;
using ocx_client::Wide;

TEST(OcxVersion, IsTheModulesVersionData) {
  const trelvox::CVersionResource& want = trelvox::VersionResource();
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(OcxPath().c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource in " << TRELVOX_OCX_FILE;
  std::vector<BYTE> data(size);
  ASSERT_TRUE(::GetFileVersionInfoW(OcxPath().c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block yields a pointer into data rather than a copy, so data must outlive every use
  // of fixed; the strings read below point into it too.
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Packs four 16-bit parts into the high and low DWORDs of the fixed info: {1, 2, 3, 4} gives
  // 0x00010002 and 0x00030004.
  auto pack = [](const std::array<uint16_t, 4>& v) {
    return std::pair<DWORD, DWORD>((DWORD(v[0]) << 16) | v[1], (DWORD(v[2]) << 16) | v[3]);
  };
  EXPECT_EQ(std::make_pair(fixed->dwFileVersionMS, fixed->dwFileVersionLS), pack(want.fileVersion));
  EXPECT_EQ(std::make_pair(fixed->dwProductVersionMS, fixed->dwProductVersionLS), pack(want.productVersion));
  auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT n = 0;
    // Strings are looked up under this one language and code page table only; a resource that
    // keeps them under another key gives "(none)" for each.
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &n) || !value)
      return std::wstring(L"(none)");
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"FileDescription"), Wide(want.fileDescription));
  EXPECT_EQ(text(L"ProductName"), Wide(want.productName));
  EXPECT_EQ(text(L"InternalName"), Wide(want.internalName));
  EXPECT_EQ(text(L"OriginalFilename"), Wide(want.originalFilename));
  // Only the string's presence counts, not its text, so "(none)" stands for false here.
  EXPECT_EQ(text(L"OLESelfRegister") != L"(none)", want.selfRegister);
  // The architecture, that of the test program loading it (each Windows build tests its own).
  EXPECT_EQ(text(L"Comments"), Wide(want.comments));
  // The check above shows only that resource and module data agree; this one ties both to the real
  // pointer size.
  EXPECT_EQ(want.comments, sizeof(void*) == 8 ? "64-bit (x64)" : "32-bit (x86)");
}

}  // namespace
