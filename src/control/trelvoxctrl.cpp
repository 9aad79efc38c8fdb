#include "control/trelvoxctrl.h"

#include "control/ids.h"
#include "control/properties.h"
#include "document/document_error.h"
#include "document/wavefile.h"
#include "platform/system.h"

namespace trelvox {

namespace {
constexpr DWORD kPropertySetVersion = 0x00010000;  // 1.0
}

CTrelvoxCtrl::CTrelvoxCtrl() = default;

CTrelvoxCtrl::~CTrelvoxCtrl() {
  // The host's window may outlive the control: end the caret timer with it.
  if (m_nTimerId != -1) KillTimer(UINT(m_nTimerId));
  m_nTimerId = -1;
  // The peak file this control built last is of no use to anyone once it is gone.
  m_view.m_peakFile.Remove();
}

CLSID CTrelvoxCtrl::GetClassID() const { return CLSID_TrelvoxCtrl; }
const IID& CTrelvoxCtrl::GetDispatchIID() const { return IID_DTrelvox; }
const IID& CTrelvoxCtrl::GetEventIID() const { return IID_DTrelvoxEvents; }

void CTrelvoxCtrl::DoPropExchange(CPropExchange* px) {
  DWORD version = kPropertySetVersion;
  px->ExchangeVersion(version, kPropertySetVersion);
  COleControl::DoPropExchange(px);

  // Exchange into a copy, so that a load that fails part-way changes nothing.
  CViewProperties p = m_props;
  const CViewProperties d;  // every property's default
  for (const CPropertyDesc* desc : kExchangeOrder) {
    if (desc->type == VarKind::Color)
      PX_Color(px, desc->name, p.*desc->color, d.*desc->color);
    else
      PX_Long(px, desc->name, p.*desc->number, d.*desc->number);
  }

  if (px->IsLoading()) {
    m_props = p;
    if (!m_bViewLinked) {
      m_bViewLinked = 1;
      m_view.m_pCtrl = this;
    }
  }
}

void CTrelvoxCtrl::FireMessage(const std::string& text) {
  FireEvent(eventidMessage, {CVariant::String(text)});
}

void CTrelvoxCtrl::FireProgressIndicator(int32_t percent) {
  FireEvent(eventidProgressIndicator, {CVariant::Long(percent)});
}

void CTrelvoxCtrl::LoadWaveFile(const std::string& sWave) {
  try {
    m_view.Load(sWave);
  } catch (const CDocumentError& e) {
    // A file the document refuses is the method's automation error.
    throw COleDispatchException(E_FAIL, e.what());
  }
}

long CTrelvoxCtrl::GetCurrentZoomScale() { return m_view.m_nZoom; }

float CTrelvoxCtrl::GetFileLengthInSeconds() { return FileLengthInSeconds(m_view.m_nDataBytes); }

long CTrelvoxCtrl::GetCurFilePosition() { return 0; }

}  // namespace trelvox
