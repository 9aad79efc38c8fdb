#include "control/trelvoxctrl.h"

#include "control/ids.h"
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
  CViewProperties d;
  PX_Color(px, "Waveform", p.m_clrWaveform, d.m_clrWaveform);
  PX_Color(px, "DB", p.m_clrDB, d.m_clrDB);
  PX_Color(px, "Divider", p.m_clrDivider, d.m_clrDivider);
  PX_Color(px, "ScaleBackround", p.m_clrScaleBackround, d.m_clrScaleBackround);
  PX_Color(px, "ScaleTicks", p.m_clrScaleTicks, d.m_clrScaleTicks);
  PX_Color(px, "ScaleNumbers", p.m_clrScaleNumbers, d.m_clrScaleNumbers);
  PX_Color(px, "TrackBack", p.m_clrTrackBack, d.m_clrTrackBack);
  PX_Color(px, "TrackPen", p.m_clrTrackPen, d.m_clrTrackPen);
  PX_Color(px, "SelectWavePen", p.m_clrSelectWavePen, d.m_clrSelectWavePen);
  PX_Color(px, "SelectBkPen", p.m_clrSelectBkPen, d.m_clrSelectBkPen);
  PX_Long(px, "MinTickSize", p.m_nMinTickSize, d.m_nMinTickSize);
  PX_Long(px, "MajTickSize", p.m_nMajTickSize, d.m_nMajTickSize);
  PX_Long(px, "MinTickInterval", p.m_nMinTickInterval, d.m_nMinTickInterval);
  PX_Long(px, "MajTickInterval", p.m_nMajTickInterval, d.m_nMajTickInterval);
  PX_Long(px, "ScaleHeight", p.m_nScaleHeight, d.m_nScaleHeight);
  PX_Long(px, "TrackerHeight", p.m_nTrackerHeight, d.m_nTrackerHeight);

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
