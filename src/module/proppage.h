// Property pages: the framework's page base, and the control's own page.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/proppage.h"
#include "platform/types.h"

namespace trelvox {

// The platform's stock pages a control can offer its container.
constexpr CLSID CLSID_StockFontPage{0x7EBDAAE0, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};
constexpr CLSID CLSID_StockColorPage{0x7EBDAAE1, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};

// Moves values between a page's controls and the objects' properties.
class CDataExchange {
 public:
  explicit CDataExchange(bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate) {}
  const bool m_bSaveAndValidate;  // page to objects
};

// The end of a page's exchange: the properties changed on the page go to the objects. A page
// without controls has none.
void DDP_PostProcessing(CDataExchange* dx);

// A page made from a dialog template and a caption string; it counts as one of the module's
// objects while it lives.
class COlePropertyPage : public IPropertyPage {
 public:
  COlePropertyPage(UINT dialogId, UINT captionId);
  ~COlePropertyPage() override;
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  HRESULT QueryInterface(const IID& iid, void** object) override;
  UINT AddRef() override;
  UINT Release() override;
  HRESULT SetObjects(const std::vector<IUnknown*>& objects) override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  HRESULT Apply() override;

  void SetModifiedFlag(bool modified = true) { m_bDirty = modified; }
  const std::vector<IUnknown*>& GetObjects() const { return m_objects; }
  UINT DialogId() const { return m_nDialogId; }
  UINT CaptionId() const { return m_nCaptionId; }

 protected:
  virtual void DoDataExchange(CDataExchange* dx) = 0;

 private:
  void ReleaseObjects();
  UINT m_nDialogId;
  UINT m_nCaptionId;
  UINT m_nRefs = 1;
  bool m_bDirty = false;
  std::vector<IUnknown*> m_objects;
};

// The control's page: dialog 200, caption string 200 ("General"); no exchange of its own.
class CTrelvoxPropPage : public COlePropertyPage {
 public:
  CTrelvoxPropPage();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

// The pages the control offers its container, in order: the stock font page, then the stock
// colour page. The control's own page is registered but not offered.
const std::vector<CLSID>& TrelvoxCtrlPropertyPages();

}  // namespace trelvox
