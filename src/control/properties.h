// The control's custom properties, each described once: the field of the view's properties
// it sets, its DISPID, name and type on the automation interface, its dispatch flags, and its
// place in the property exchange. The member table (and with it name lookup, dispatch and the
// type library) and both storages read this table; a property's default is its field's
// initial value in CViewProperties, which the view record also draws with before a control
// owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "document/viewowner.h"
#include "framework/dispatch.h"

namespace trelvox {

struct CPropertyDesc {
  DISPID id;
  const char* name;                             // the automation name and the property bag's
  VarKind type;                                 // Color or Long; a colour is exchanged as one, a long as one
  OLE_COLOR CViewProperties::*color = nullptr;  // the field of a Color
  int32_t CViewProperties::*number = nullptr;   // the field of a Long
  size_t exchangeSlot = 0;                      // its place in the property exchange (stream and bag), from 0
  bool bindable = false;
  bool requestEdit = false;
};

namespace props_detail {
using P = CViewProperties;
constexpr CPropertyDesc Color(DISPID id, const char* name, OLE_COLOR P::*field, size_t slot) {
  return {id, name, VarKind::Color, field, nullptr, slot};
}
constexpr CPropertyDesc Long(DISPID id, const char* name, int32_t P::*field, size_t slot) {
  return {id, name, VarKind::Long, nullptr, field, slot};
}
}  // namespace props_detail

// In the automation interface's order (the type library lists them so, before the methods).
inline constexpr std::array<CPropertyDesc, 16> kViewProperties = [] {
  using namespace props_detail;
  return std::array<CPropertyDesc, 16>{{
      Color(1, "Waveform", &P::m_clrWaveform, 0),
      Color(2, "DB", &P::m_clrDB, 1),
      Color(3, "Divider", &P::m_clrDivider, 2),
      Color(4, "ScaleBackround", &P::m_clrScaleBackround, 3),
      Color(5, "ScaleTicks", &P::m_clrScaleTicks, 4),
      Color(6, "ScaleNumbers", &P::m_clrScaleNumbers, 5),
      Long(7, "MinTickSize", &P::m_nMinTickSize, 10),
      Long(8, "MajTickSize", &P::m_nMajTickSize, 11),
      Long(9, "MajTickInterval", &P::m_nMajTickInterval, 13),
      Long(10, "ScaleHeight", &P::m_nScaleHeight, 14),
      Long(11, "MinTickInterval", &P::m_nMinTickInterval, 12),
      Long(12, "TrackerHeight", &P::m_nTrackerHeight, 15),
      Color(13, "TrackBack", &P::m_clrTrackBack, 6),
      Color(14, "TrackPen", &P::m_clrTrackPen, 7),
      Color(15, "SelectWavePen", &P::m_clrSelectWavePen, 8),
      Color(16, "SelectBkPen", &P::m_clrSelectBkPen, 9),
  }};
}();

// The rows of kViewProperties in exchange order. A slot or DISPID given twice, a slot left out
// or a field of the wrong type fails the build.
inline constexpr std::array<const CPropertyDesc*, kViewProperties.size()> kExchangeOrder = [] {
  std::array<const CPropertyDesc*, kViewProperties.size()> order{};
  for (const CPropertyDesc& p : kViewProperties) {
    for (const CPropertyDesc& q : kViewProperties)
      if (&q != &p && q.id == p.id) throw "a DISPID given twice";
    if (p.exchangeSlot >= order.size() || order[p.exchangeSlot]) throw "exchange slots are not 0..N-1";
    if ((p.type == VarKind::Color) != (p.color != nullptr) ||
        (p.type == VarKind::Long) != (p.number != nullptr))
      throw "a property's field is not of its type";
    order[p.exchangeSlot] = &p;
  }
  return order;
}();

}  // namespace trelvox
