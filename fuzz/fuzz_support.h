// What the fuzz targets share: a private scratch directory for the whole run, small file
// helpers, a control on a headless site, and a hard stop for a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/dispatch.h"

namespace trelvox {

class CHeadlessSite;
class CTrelvoxCtrl;

namespace fuzz {

// Prints the message with the input's context and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& message);

// A fresh directory in the system's temporary directory named after the target, made once per
// process and removed with everything in it when the process exits normally.
const std::string& PrivateDir(const char* target);

// Removes every entry of a directory (files only are expected; a directory in it is removed
// with its contents).
void ClearDir(const std::string& dir);
std::vector<std::string> ListDir(const std::string& dir);  // sorted names
void WriteFile(const std::string& path, const void* data, size_t size);
// Points the temporary directory (TMPDIR; TMP on Windows) at dir for the rest of the process:
// peak files land there.
void SetTmpdir(const std::string& dir);

// A small stereo 16-bit wave file with the canonical 44-byte header.
std::vector<uint8_t> SmallWave(size_t frames, uint32_t seed);

// A control created through the module's class object, placed on a headless site and
// initialised new; released with the site.
class CFuzzControl {
 public:
  CFuzzControl(int width, int height);
  ~CFuzzControl();
  CFuzzControl(const CFuzzControl&) = delete;
  CFuzzControl& operator=(const CFuzzControl&) = delete;

  CTrelvoxCtrl& Ctrl() { return *m_ctrl; }
  CHeadlessSite& Site() { return *m_site; }

  // Invokes a member by name through dispatch; returns its HRESULT (the control's refusal
  // arrives as DISP_E_EXCEPTION).
  HRESULT Call(const char* name, std::vector<CVariant> args, CVariant* result = nullptr);
  HRESULT Put(const char* name, const CVariant& value);

 private:
  CHeadlessSite* m_site = nullptr;
  CTrelvoxCtrl* m_ctrl = nullptr;
};

}  // namespace fuzz
}  // namespace trelvox
