// What the view record needs of the control that owns it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace trelvox {

class CDC;
class CFont;

// The sixteen custom properties of the control. Each field's initial value is the property's
// default: an owner's properties start from it, its storages fall back to it, and a view
// without an owner draws with it. (What else a property is, its automation name and DISPID
// and its place in the storages, the control describes in its property table.)
struct CViewProperties {
  OLE_COLOR m_clrWaveform = 0x0000FF;
  OLE_COLOR m_clrDB = 0x969696;
  OLE_COLOR m_clrDivider = 0xFFFFFF;
  OLE_COLOR m_clrScaleBackround = 0x646464;
  OLE_COLOR m_clrScaleTicks = 0x000000;
  OLE_COLOR m_clrScaleNumbers = 0xFFFFFF;
  int32_t m_nMinTickSize = 5;
  int32_t m_nMajTickSize = 10;
  int32_t m_nMajTickInterval = 80;
  int32_t m_nScaleHeight = 30;
  int32_t m_nMinTickInterval = 10;
  int32_t m_nTrackerHeight = 4;
  OLE_COLOR m_clrTrackBack = 0x323232;
  OLE_COLOR m_clrTrackPen = 0xFFFFFF;
  OLE_COLOR m_clrSelectWavePen = 0x00FF00;
  OLE_COLOR m_clrSelectBkPen = 0xFFFFFF;
};

class IViewOwner {
 public:
  virtual void FireMessage(const std::string& text) = 0;
  virtual void FireProgressIndicator(int32_t percent) = 0;
  virtual const CViewProperties& Properties() const = 0;
  virtual OLE_COLOR StockBackColor() const = 0;
  // Selects the control's stock font into dc; returns the font selected before.
  virtual CFont* StockFont(CDC* dc) = 0;

 protected:
  ~IViewOwner() = default;
};

}  // namespace trelvox
