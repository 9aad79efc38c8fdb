// Environment variables set (or unset) for a scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace trelvox {

// Each Set() records the value it is about to replace, and the destructor writes those records
// back.
class CScopedEnv {
 public:
  CScopedEnv() = default;
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;
  // nullopt unsets.
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    SetEnv(name, value ? value->c_str() : nullptr);
  }
  ~CScopedEnv() {
    // Newest first: with A=1 set to 2, then 3, undoing gives 2, then 1.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      SetEnv(it->first, it->second ? it->second->c_str() : nullptr);
    }
  }

 private:
  // Names are kept as pointers, so they must outlive this object.
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

}  // namespace trelvox
