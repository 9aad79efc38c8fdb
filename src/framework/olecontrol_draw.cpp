// The drawing side of the control base.
#include "framework/olecontrol.h"
#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/system.h"

#include <new>
#include <stdexcept>

namespace trelvox {

COLORREF COleControl::TranslateColor(OLE_COLOR color) const { return trelvox::TranslateColor(color); }

CFont* COleControl::SelectStockFont(CDC* dc) {
  if (!m_pStockFont) {
    m_pStockFont = std::make_unique<CFont>();
    m_pStockFont->CreateFontIndirect(m_font);
  }
  return dc->SelectObject(m_pStockFont.get());
}

void COleControl::PaintWindow() {
  CClientDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  // A paint that fails leaves the window as it was; nothing crosses the message loop, the reason
  // goes to the debugger channel and the site is told.
  try {
    OnDraw(&dc, rc, rc);
  } catch (const std::bad_alloc&) {
    OutputDebugString("PaintWindow: exception: out of memory\n");
    ReportPaintFailure("out of memory");
  } catch (const std::exception& e) {
    OutputDebugString(std::string("PaintWindow: exception: ") + e.what() + "\n");
    ReportPaintFailure(e.what());
  } catch (...) {
    OutputDebugString("PaintWindow: exception of an unknown type\n");
    ReportPaintFailure("an exception of an unknown type");
  }
}

void COleControl::ReportPaintFailure(const std::string& reason) {
  if (m_pSite) m_pSite->OnPaintFailed(reason);
}

}  // namespace trelvox
