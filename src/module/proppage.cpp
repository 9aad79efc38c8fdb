#include "module/proppage.h"

#include "module/resources.h"

namespace trelvox {

CTrelvoxPropPage::CTrelvoxPropPage() : COlePropertyPage(IDD_PROPPAGE_TRELVOX, IDS_TRELVOX_PPG_CAPTION) {}

void CTrelvoxPropPage::DoDataExchange(CDataExchange* dx) { DDP_PostProcessing(dx); }

const CDialogTemplate* CTrelvoxPropPage::FindPageDialog(UINT dialogId) const {
  return FindDialogResource(dialogId);
}

std::string CTrelvoxPropPage::LoadPageCaption(UINT captionId) const { return LoadResourceString(captionId); }

const std::vector<CLSID>& TrelvoxCtrlPropertyPages() {
  static const std::vector<CLSID> pages = {CLSID_StockFontPage, CLSID_StockColorPage};
  return pages;
}

}  // namespace trelvox
