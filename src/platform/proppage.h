// The property page interface a container's property frame uses.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/types.h"

namespace trelvox {

constexpr IID IID_IPropertyPage{0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct PROPPAGEINFO {
  std::string title;
  CSize size;  // pixels
  std::string docString;
  std::string helpFile;
  DWORD helpContext = 0;
  UINT dialogId = 0;  // the dialog template the page's window is made from
};

class IPropertyPage : public IUnknown {
 public:
  // The objects the page edits (replacing any); an empty list lets them go.
  virtual HRESULT SetObjects(const std::vector<IUnknown*>& objects) = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  // S_OK when the page holds changes not yet applied, else S_FALSE.
  virtual HRESULT IsPageDirty() = 0;
  // Hands the page's changes to the objects.
  virtual HRESULT Apply() = 0;
};

}  // namespace trelvox
