// The one table of the control's automation interface and its events. Dispatch, name lookup
// and the type library are all derived from it.
#include "control/trelvoxctrl.h"

namespace trelvox {

namespace {

CTrelvoxCtrl& Ctrl(COleControl& c) { return static_cast<CTrelvoxCtrl&>(c); }

DispMember ColorProperty(DISPID id, const char* name, OLE_COLOR CViewProperties::*field) {
  DispMember m{DispMember::Property, id, name, VarKind::Color, {}};
  m.invoke = [field](COleControl& c, std::vector<CVariant>&) {
    return CVariant::Long(int32_t(Ctrl(c).Properties().*field));
  };
  m.put = [field](COleControl& c, const CVariant& v) {
    Ctrl(c).MutableProperties().*field = OLE_COLOR(uint32_t(v.lVal));
    c.SetModifiedFlag();
  };
  return m;
}

DispMember LongProperty(DISPID id, const char* name, int32_t CViewProperties::*field) {
  DispMember m{DispMember::Property, id, name, VarKind::Long, {}};
  m.invoke = [field](COleControl& c, std::vector<CVariant>&) {
    return CVariant::Long(Ctrl(c).Properties().*field);
  };
  m.put = [field](COleControl& c, const CVariant& v) {
    Ctrl(c).MutableProperties().*field = v.lVal;
    c.SetModifiedFlag();
  };
  return m;
}

using Handler = std::function<CVariant(CTrelvoxCtrl&, std::vector<CVariant>&)>;

DispMember Method(DISPID id, const char* name, VarKind result, std::vector<DispParam> params,
                  Handler handler) {
  DispMember m{DispMember::Method, id, name, result, std::move(params)};
  m.invoke = [handler = std::move(handler)](COleControl& c, std::vector<CVariant>& args) {
    return handler(Ctrl(c), args);
  };
  return m;
}

// Runs a method with two long out-parameters.
CVariant Out2(std::vector<CVariant>& args, const std::function<void(long*, long*)>& f) {
  long a = 0, b = 0;
  f(&a, &b);
  *args[0].plVal = int32_t(a);
  *args[1].plVal = int32_t(b);
  return CVariant();
}

CDispatchTable MakeTable() {
  using P = CViewProperties;
  std::vector<DispMember> members = {
      ColorProperty(1, "Waveform", &P::m_clrWaveform),
      ColorProperty(2, "DB", &P::m_clrDB),
      ColorProperty(3, "Divider", &P::m_clrDivider),
      ColorProperty(4, "ScaleBackround", &P::m_clrScaleBackround),
      ColorProperty(5, "ScaleTicks", &P::m_clrScaleTicks),
      ColorProperty(6, "ScaleNumbers", &P::m_clrScaleNumbers),
      LongProperty(7, "MinTickSize", &P::m_nMinTickSize),
      LongProperty(8, "MajTickSize", &P::m_nMajTickSize),
      LongProperty(9, "MajTickInterval", &P::m_nMajTickInterval),
      LongProperty(10, "ScaleHeight", &P::m_nScaleHeight),
      LongProperty(11, "MinTickInterval", &P::m_nMinTickInterval),
      LongProperty(12, "TrackerHeight", &P::m_nTrackerHeight),
      ColorProperty(13, "TrackBack", &P::m_clrTrackBack),
      ColorProperty(14, "TrackPen", &P::m_clrTrackPen),
      ColorProperty(15, "SelectWavePen", &P::m_clrSelectWavePen),
      ColorProperty(16, "SelectBkPen", &P::m_clrSelectBkPen),
      Method(17, "LoadWaveFile", VarKind::Void, {{"sWave", VarKind::String}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               c.LoadWaveFile(a[0].bstrVal);
               return CVariant();
             }),
      Method(18, "GetCurrentZoomScale", VarKind::Long, {},
             [](CTrelvoxCtrl& c, std::vector<CVariant>&) {
               return CVariant::Long(int32_t(c.GetCurrentZoomScale()));
             }),
      Method(19, "GetFileLengthInSeconds", VarKind::Float, {},
             [](CTrelvoxCtrl& c, std::vector<CVariant>&) {
               return CVariant::Float(c.GetFileLengthInSeconds());
             }),
      Method(20, "GetScrollRanges", VarKind::Void,
             {{"lpLow", VarKind::LongRef}, {"lpHigh", VarKind::LongRef}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               return Out2(a, [&](long* l, long* h) { c.GetScrollRanges(l, h); });
             }),
      Method(21, "ZoomIn", VarKind::Void, {},
             [](CTrelvoxCtrl& c, std::vector<CVariant>&) {
               c.ZoomIn();
               return CVariant();
             }),
      Method(22, "ZoomOut", VarKind::Void, {},
             [](CTrelvoxCtrl& c, std::vector<CVariant>&) {
               c.ZoomOut();
               return CVariant();
             }),
      Method(23, "ScrollToPosition", VarKind::Void, {{"lValue", VarKind::Long}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               c.ScrollToPosition(a[0].lVal);
               return CVariant();
             }),
      Method(24, "GetCurFilePosition", VarKind::Long, {},
             [](CTrelvoxCtrl& c, std::vector<CVariant>&) {
               return CVariant::Long(int32_t(c.GetCurFilePosition()));
             }),
      Method(25, "SetPlayingPosition", VarKind::Void, {{"lPosition", VarKind::Long}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               c.SetPlayingPosition(a[0].lVal);
               return CVariant();
             }),
      Method(26, "GetCurSelectionRange", VarKind::Void,
             {{"lStartPos", VarKind::LongRef}, {"lEndPos", VarKind::LongRef}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               return Out2(a, [&](long* l, long* h) { c.GetCurSelectionRange(l, h); });
             }),
      Method(27, "ZoomInX", VarKind::Void, {{"Radio", VarKind::Float}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               c.ZoomInX(a[0].fltVal);
               return CVariant();
             }),
      Method(28, "ZoomOutX", VarKind::Void, {{"Radio", VarKind::Float}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               c.ZoomOutX(a[0].fltVal);
               return CVariant();
             }),
  };

  DispMember back{DispMember::Property, DISPID_BACKCOLOR, "BackColor", VarKind::Color, {}};
  back.bindable = true;
  back.requestEdit = true;
  back.invoke = [](COleControl& c, std::vector<CVariant>&) {
    return CVariant::Long(int32_t(c.GetBackColor()));
  };
  back.put = [](COleControl& c, const CVariant& v) { c.SetBackColor(OLE_COLOR(uint32_t(v.lVal))); };
  members.push_back(back);

  DispMember font{DispMember::Property, DISPID_FONT, "Font", VarKind::Font, {}};
  font.bindable = true;
  font.invoke = [](COleControl& c, std::vector<CVariant>&) { return CVariant::Font(c.GetFont()); };
  font.put = [](COleControl& c, const CVariant& v) { c.SetFont(v.fontVal); };
  members.push_back(font);

  std::vector<EventMember> events = {
      {eventidMessage, "Message", {{"sMsg", VarKind::String}}},
      {eventidProgressIndicator, "ProgressIndicator", {{"lProgress", VarKind::Long}}},
  };
  return CDispatchTable(std::move(members), std::move(events));
}

}  // namespace

const CDispatchTable& CTrelvoxCtrl::GetDispatchTable() const {
  static const CDispatchTable table = MakeTable();
  return table;
}

}  // namespace trelvox
