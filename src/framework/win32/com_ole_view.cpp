// The OLE facet's IViewObject and IViewObject2: drawing into the container's device contexts,
// and telling its view sink of changes while the control has no window.
#include "framework/win32/com_ole.h"

#include <cstdint>

#include "platform/gdi.h"

namespace trelvox::com::ole {

// Draws the control into a device context of the container and keeps the one view sink that hears
// of changes. Drawing goes through an off-screen bitmap, which the control paints from the origin
// and StretchDIBits copies to the place asked for. SendViewChange works on a local reference,
// because a sink registered with ADVF_ONLYONCE is let go before it is called.
void CViewPart::SendViewChange() {
  if (!m_viewSink || !(m_viewAspects & DVASPECT_CONTENT)) return;
  CComRef<IAdviseSink> sink = m_viewSink;
  if (m_viewAdvf & ADVF_ONLYONCE) m_viewSink.Reset();
  sink->OnViewChange(DVASPECT_CONTENT, -1);
}

HRESULT STDMETHODCALLTYPE CViewPart::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                                          LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                          ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!dc || !bounds) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT { return DrawInto(dc, *bounds); });
}

HRESULT STDMETHODCALLTYPE CViewPart::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                                 LOGPALETTE** colors) {
  if (colors) *colors = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CViewPart::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze) *freeze = 0;
  return E_NOTIMPL;
}

// A new sink replaces the old one, and null removes it. With ADVF_PRIMEFIRST and ADVF_ONLYONCE
// together, the notice sent here uses the sink up.
HRESULT STDMETHODCALLTYPE CViewPart::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) {
  m_viewSink = CComRef<IAdviseSink>(sink);
  m_viewAspects = aspects;
  m_viewAdvf = advf;
  if (sink && (advf & ADVF_PRIMEFIRST)) SendViewChange();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CViewPart::GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) {
  if (aspects) *aspects = m_viewAspects;
  if (advf) *advf = m_viewAdvf;
  if (sink) *sink = m_viewSink.Share();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CViewPart::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return m_facet.Object().GetExtent(aspect, size);
}

HRESULT CViewPart::DrawInto(HDC target, const RECTL& bounds) {
  // 64 bits keep the subtraction from overflowing: -2,000,000,000 to 2,000,000,000 is
  // 4,000,000,000 wide, which is then refused.
  const int64_t w = int64_t(bounds.right) - bounds.left;
  const int64_t h = int64_t(bounds.bottom) - bounds.top;
  if (w <= 0 || h <= 0) return S_OK;
  if (w > INT32_MAX || h > INT32_MAX) return E_OUTOFMEMORY;
  m_object.EnsureInitialised();
  CBitmap picture(int(w), int(h), 0);
  {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&picture);
    const CRect rc(0, 0, int32_t(w), int32_t(h));
    m_object.Control()->OnDraw(&dc, rc, rc);
  }
  // GDI may batch its drawing, so it must finish before the bitmap's memory is read directly.
  GdiFlush();
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = int32_t(w);
  // A negative height means the rows run top down; a positive one would turn the picture over.
  info.header.biHeight = -int32_t(h);
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  // Plain BI_RGB takes blue from the low byte, which would swap red and blue; the masks take red
  // from it, so 0x000000FF is red.
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0x000000FF;  // the pixels are COLORREF values
  info.masks[1] = 0x0000FF00;
  info.masks[2] = 0x00FF0000;
  const int lines =
      StretchDIBits(target, bounds.left, bounds.top, int(w), int(h), 0, 0, int(w), int(h), picture.Bits(),
                    reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, 0x00CC0020 /* SRCCOPY */);
  return lines == 0 ? E_FAIL : S_OK;
}

}  // namespace trelvox::com::ole
