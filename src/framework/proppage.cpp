/*
 * Keeps a property page's reference count, the objects it edits and its dirty mark. SetObjects
 * takes the objects and fills the page from them through DoDataExchange, and Apply runs the same
 * exchange the other way. Both clear the dirty mark. The page holds a reference on each object
 * until the list is replaced or the page is destroyed.
 */
#include "framework/proppage.h"

namespace trelvox {

void DDP_PostProcessing(CDataExchange*) {}

COlePropertyPage::COlePropertyPage(UINT dialogId, UINT captionId)
    : m_nDialogId(dialogId), m_nCaptionId(captionId) {
  AfxOleLockApp();
}

COlePropertyPage::~COlePropertyPage() {
  ReleaseObjects();
  AfxOleUnlockApp();
}

HRESULT COlePropertyPage::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
    *object = static_cast<ICtlPropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

UINT COlePropertyPage::AddRef() { return ++m_nRefs; }

UINT COlePropertyPage::Release() {
  // The count is copied because m_nRefs no longer exists after the delete.
  UINT left = --m_nRefs;
  if (left == 0) delete this;
  return left;
}

void COlePropertyPage::ReleaseObjects() {
  for (ICtlUnknown* o : m_objects) o->Release();
  m_objects.clear();
}

HRESULT COlePropertyPage::SetObjects(const std::vector<ICtlUnknown*>& objects) {
  for (ICtlUnknown* o : objects)
    if (!o) return E_POINTER;
  // New references are taken first: an object in both lists could otherwise drop to zero in
  // ReleaseObjects.
  for (ICtlUnknown* o : objects) o->AddRef();
  ReleaseObjects();
  m_objects = objects;
  m_bDirty = false;
  if (!m_objects.empty()) {
    CDataExchange dx(false);
    DoDataExchange(&dx);
  }
  return S_OK;
}

HRESULT COlePropertyPage::GetPageInfo(CPropPageInfo* info) {
  if (!info) return E_POINTER;
  const CDialogTemplate* dialog = FindPageDialog(m_nDialogId);
  if (!dialog) return E_UNEXPECTED;
  *info = CPropPageInfo();
  info->title = LoadPageCaption(m_nCaptionId);
  info->size = DialogUnitsToPixels(*dialog, dialog->cx, dialog->cy);
  info->dialogId = m_nDialogId;
  return S_OK;
}

HRESULT COlePropertyPage::Apply() {
  if (!m_objects.empty()) {
    CDataExchange dx(true);
    DoDataExchange(&dx);
  }
  m_bDirty = false;
  return S_OK;
}

}  // namespace trelvox
