// The control's property page and the pages it offers its container.
#pragma once

#include <string>
#include <vector>

#include "framework/proppage.h"

namespace trelvox {

// The control's page: dialog 200, caption string 200 ("General"); no exchange of its own.
class CTrelvoxPropPage : public COlePropertyPage {
 public:
  CTrelvoxPropPage();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  const CDialogTemplate* FindPageDialog(UINT dialogId) const override;
  std::string LoadPageCaption(UINT captionId) const override;
};

// The pages the control offers its container, in order: the stock font page, then the stock
// colour page. The control's own page is registered but not offered.
const std::vector<CLSID>& TrelvoxCtrlPropertyPages();

}  // namespace trelvox
