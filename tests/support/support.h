// Shared helpers of the tests: temporary directories, small wave files, a control on a
// headless site with its events recorded.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "framework/olecontrol.h"

namespace trelvox {

class CHeadlessSite;
class CTrelvoxCtrl;

// A fresh directory, removed with everything in it at the end of the scope.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  std::vector<std::string> List() const;  // names of the entries, sorted

 private:
  std::string m_path;
};

// Points TMPDIR at a fresh directory for the scope (peak files land there).
class CScopedTmpdir {
 public:
  CScopedTmpdir();
  ~CScopedTmpdir();
  const CTempDir& Dir() const { return m_dir; }
  std::vector<std::string> List() const { return m_dir.List(); }

 private:
  CTempDir m_dir;
  std::string m_old;
  bool m_hadOld = false;
};

// What the tests need of the file system beyond the platform layer (support/system_*.cpp).
// A symbolic link at `link` to `target`; false where the system cannot make one.
bool MakeLink(const std::string& target, const std::string& link);
// Sets the file's last-write time (whole seconds since 1970).
bool SetLastWriteTime(const std::string& path, time_t t);
// A FIFO at the path; false where the system has none.
bool MakeFifo(const std::string& path);
// The system's null device ("/dev/null", "NUL").
std::string NullDevicePath();
// The process's open descriptors or handles (on Windows kernel handles and GDI objects
// together), to see that nothing is left open.
int OpenDescriptors();
// Bytes of the heap in use (a leak shows as growth). POSIX: the allocator's count (under
// AddressSanitizer its own, which leaves out its quarantine); Windows: what operator new has
// handed out and not had back.
size_t HeapInUse();
// Whether only the file's owner may read or write it (POSIX mode 0600; files the control creates
// on Windows are shared with nobody while open and have no mode: always true there).
bool IsOwnerOnly(const std::string& path);

std::string ReadFileBytes(const std::string& path);

// The message of what the call throws, or "" when it throws nothing.
template <typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}
void WriteFileBytes(const std::string& path, const std::string& bytes);

struct CRecordedEvent {
  std::string name;
  std::string text;  // Message
  long value = 0;    // ProgressIndicator
};

// A control created through the class object on a headless site, initialised new.
class CControlHarness : public IEventSink {
 public:
  explicit CControlHarness(int width = 600, int height = 200, bool init = true);
  ~CControlHarness() override;
  CTrelvoxCtrl& Ctrl() { return *m_ctrl; }
  CHeadlessSite& Site() { return *m_site; }
  void OnEvent(const EventMember& event, const std::vector<CVariant>& args) override;
  std::vector<CRecordedEvent> events;
  // Called with each event as it is recorded (a host's handler).
  std::function<void(const CRecordedEvent&)> onEvent;

  // Invokes by name through dispatch; returns the HRESULT, *error gets the message.
  HRESULT Call(const std::string& name, std::vector<CVariant> args, CVariant* result = nullptr,
               std::string* error = nullptr);

 private:
  std::unique_ptr<CHeadlessSite> m_site;
  CTrelvoxCtrl* m_ctrl = nullptr;
};

}  // namespace trelvox
