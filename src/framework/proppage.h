// Property pages: the interface a container's property frame uses, and the base of a
// module's pages.
#pragma once

#include <string>
#include <vector>

#include "framework/com.h"
#include "framework/resources.h"
#include "platform/types.h"

namespace trelvox {

struct CPropPageInfo {
  std::string title;
  CSize size;  // pixels
  std::string docString;
  std::string helpFile;
  DWORD helpContext = 0;
  UINT dialogId = 0;  // the dialog template the page's window is made from
};

class ICtlPropertyPage : public ICtlUnknown {
 public:
  // The objects the page edits (replacing any); an empty list lets them go.
  virtual HRESULT SetObjects(const std::vector<ICtlUnknown*>& objects) = 0;
  virtual HRESULT GetPageInfo(CPropPageInfo* info) = 0;
  // S_OK when the page holds changes not yet applied, else S_FALSE.
  virtual HRESULT IsPageDirty() = 0;
  // Hands the page's changes to the objects.
  virtual HRESULT Apply() = 0;
};

// The platform's stock pages a control can offer its container.
constexpr CLSID CLSID_StockFontPage{
    0x7EBDAAE0, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};
constexpr CLSID CLSID_StockColorPage{
    0x7EBDAAE1, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};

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
class COlePropertyPage : public ICtlPropertyPage {
 public:
  COlePropertyPage(UINT dialogId, UINT captionId);
  ~COlePropertyPage() override;
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  HRESULT QueryInterface(const IID& iid, void** object) override;
  UINT AddRef() override;
  UINT Release() override;
  HRESULT SetObjects(const std::vector<ICtlUnknown*>& objects) override;
  HRESULT GetPageInfo(CPropPageInfo* info) override;
  HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  HRESULT Apply() override;

  void SetModifiedFlag(bool modified = true) { m_bDirty = modified; }
  const std::vector<ICtlUnknown*>& GetObjects() const { return m_objects; }
  UINT DialogId() const { return m_nDialogId; }
  UINT CaptionId() const { return m_nCaptionId; }

 protected:
  virtual void DoDataExchange(CDataExchange* dx) = 0;
  // The page's dialog template and caption string, from the module's resources (null and ""
  // when it has none).
  virtual const CDialogTemplate* FindPageDialog(UINT dialogId) const = 0;
  virtual std::string LoadPageCaption(UINT captionId) const = 0;

 private:
  void ReleaseObjects();
  UINT m_nDialogId;
  UINT m_nCaptionId;
  UINT m_nRefs = 1;
  bool m_bDirty = false;
  std::vector<ICtlUnknown*> m_objects;
};

}  // namespace trelvox
