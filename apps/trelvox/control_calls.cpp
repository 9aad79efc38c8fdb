/*
 * Calls control methods by name and turns failed results into exceptions. LoadInput builds on
 * CallMethod: it listens for the name of the peak file during the load, so that a removal guard
 * exists before the file does, and hands that guard to the caller.
 */
#include "apps/trelvox/control_calls.h"

#include <stdexcept>

#include "apps/trelvox/audio_input.h"
#include "control/trelvoxctrl.h"
#include "framework/loader.h"
#include "hosts/common/member_call.h"

namespace trelvox {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text matches everywhere, so the loop would never end.
  if (from.empty() || from == to) return text;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

void CallMethod(COleControl& control, const char* name, std::vector<CVariant> args, CVariant* result) {
  CExcepInfo ex;
  const HRESULT hr = CallByName(control, name, args, result, &ex);
  // The two specific codes are tested before FAILED, which would also match them and lose the
  // better message.
  if (hr == DISP_E_UNKNOWNNAME) throw std::runtime_error(std::string("the control has no method ") + name);
  if (hr == DISP_E_EXCEPTION) throw std::runtime_error(ex.description);
  if (FAILED(hr)) throw std::runtime_error(std::string(name) + " failed: " + DescribeResult(hr));
}

std::unique_ptr<CRemovedOnSignal> LoadInput(CTrelvoxCtrl& control, const CControlInput& input) {
  // The view record names each new peak file before its build creates it.
  std::unique_ptr<CRemovedOnSignal> peak;
  CPeakFile& peakFile = control.View().m_peakFile;
  // The listener refers to the local variable peak, so both ways out must clear it before this
  // function ends.
  peakFile.SetCreationListener(
      [&peak](const std::string& path) { peak = std::make_unique<CRemovedOnSignal>(path); });
  try {
    CallMethod(control, "LoadWaveFile", {CVariant::String(input.Path())});
  } catch (const std::exception& e) {
    peakFile.SetCreationListener({});
    throw std::runtime_error(ReplaceAll(e.what(), input.Path(), input.Source()));
  }
  peakFile.SetCreationListener({});
  return peak;
}

}  // namespace trelvox
