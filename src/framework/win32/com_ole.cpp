// The OLE facet: the client site and the container's ambient properties, shared by the parts
// that implement the facet's interfaces (com_ole.h).
#include "framework/win32/com_ole.h"

#include "framework/objfactory.h"

namespace trelvox::com {

namespace ole {

namespace {

// One ambient property of a site's IDispatch; false when the site does not answer it.
bool ReadAmbient(IDispatch* ambient, DISPID id, VARIANT* value) {
  // Emptied before the call because ReadAmbients clears the value even when the call fails.
  VariantInit(value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return SUCCEEDED(ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                                   nullptr, nullptr));
}

}  // namespace

COlePart::COlePart(COleFacet& facet) : m_facet(facet), m_object(facet.ComObject()) {}

// The parts get a facet still under construction. COlePart's constructor only calls ComObject(),
// whose m_object the base class has already set.
COleFacet::COleFacet(CComControl& object)
    : CComFacet(object),
      m_siteWithoutWindow(*this),
      m_oleObject(*this),
      m_inPlace(*this),
      m_view(*this),
      m_control(*this) {}

void* COleFacet::Find(const IID& iid) {
  // Each cast picks the interface's own base before the pointer becomes void*; m_inPlace and
  // m_control have two such bases at different addresses.
  if (IsEqualIID(iid, IID_IOleObject)) return static_cast<IOleObject*>(&m_oleObject);
  if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
    return static_cast<IOleInPlaceObject*>(&m_inPlace);
  if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) return static_cast<IOleInPlaceActiveObject*>(&m_inPlace);
  if (IsEqualIID(iid, IID_IOleControl)) return static_cast<IOleControl*>(&m_control);
  if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2))
    return static_cast<IViewObject2*>(&m_view);
  if (IsEqualIID(iid, IID_IQuickActivate)) return static_cast<IQuickActivate*>(&m_control);
  return nullptr;
}

// The client site goes last, so deactivation still has it. The destructor calls this too, so a
// second run must do no harm.
void COleFacet::Close() {
  m_inPlace.Deactivate();
  m_view.Close();
  m_oleObject.Close();
  DropClientSite();
}

void COleFacet::SetClientSite(IOleClientSite* site) {
  m_inPlace.Deactivate();
  DropClientSite();
  if (!site) return;
  m_clientSite = CComRef<IOleClientSite>(site);
  // Read before the control gets its host site, so that what it asks there is already the
  // container's answer.
  ReadAmbients();
  m_object.Control()->SetClientSite(&m_siteWithoutWindow);
}

// Must follow SetClientSite, since DropClientSite clears m_quickActivated and the values would
// then be ignored.
void COleFacet::SetQuickAmbients(const CAmbients& quick) {
  m_quick = quick;
  m_quickActivated = true;
  ReadAmbients();
}

void COleFacet::DropClientSite() {
  m_object.Control()->SetClientSite(nullptr);
  m_clientSite.Reset();
  m_quickActivated = false;
  m_ambients = CAmbients();
}

// Built afresh each time: a property the site does not answer, or answers with an unusable value,
// keeps the quick activation's value or else the default.
void COleFacet::ReadAmbients() {
  CAmbients a = m_quickActivated ? m_quick : CAmbients();
  if (auto ambient = QueryRef<IDispatch>(m_clientSite.Get(), IID_IDispatch)) {
    VARIANT v;
    if (ReadAmbient(ambient.Get(), DISPID_AMBIENT_BACKCOLOR, &v) &&
        SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)))
      a.backColor = OLE_COLOR(v.lVal);
    // The next ReadAmbient empties v without freeing it, so whatever it holds is released here.
    VariantClear(&v);
    if (ReadAmbient(ambient.Get(), DISPID_AMBIENT_USERMODE, &v) &&
        SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BOOL)))
      a.userMode = v.boolVal != VARIANT_FALSE;
    VariantClear(&v);
    if (ReadAmbient(ambient.Get(), DISPID_AMBIENT_FONT, &v) && (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)) {
      CFontDesc font;
      // punkVal serves VT_DISPATCH too, as IDispatch derives from IUnknown and shares the union.
      // Only the description is kept, so the font object can be released below.
      if (ReadFontObject(v.punkVal, FontParts::FaceAndSize, &font) && IsValidFont(font)) {
        a.hasFont = true;
        a.font = font;
      }
    }
    VariantClear(&v);
  }
  // Compared before m_ambients is replaced. After DropClientSite the old mode is run mode, so a
  // new design-time site counts as a change too.
  const bool toDesign = m_ambients.userMode && !a.userMode;
  m_ambients = a;
  // A drag under way when the form goes to design time ends here.
  if (toDesign) m_object.Control()->ReleaseCapture();
}

SIZEL COleFacet::Extent() const {
  int32_t cx = 0, cy = 0;
  m_object.Control()->GetExtent(&cx, &cy);
  // Only 0 x 0 counts as not given. 400 x 150 pixels become 10583 x 3969 HIMETRIC, which
  // GetClientRect rounds back to 400 x 150.
  if (cx == 0 && cy == 0) return {PixelsToHimetric(kDefaultWidth), PixelsToHimetric(kDefaultHeight)};
  return {cx, cy};
}

DWORD COleFacet::MiscStatus() const {
  const CLSID clsid = m_object.Control()->GetClassID();
  for (const COleObjectFactory* f : COleObjectFactory::Factories())
    if (f->GetClassID() == clsid) return f->GetMiscStatus();
  return 0;
}

CRect CSiteWithoutWindow::GetClientRect() {
  const SIZEL extent = m_facet.Extent();
  return CRect(0, 0, HimetricToPixels(extent.cx), HimetricToPixels(extent.cy));
}

void CSiteWithoutWindow::Invalidate(bool) { m_facet.View().SendViewChange(); }

OLE_COLOR CSiteWithoutWindow::GetAmbientBackColor() { return m_facet.Ambients().backColor; }

bool CSiteWithoutWindow::GetAmbientFont(CFontDesc* font) {
  // Without an ambient font *font stays untouched, so the caller must go by the result.
  if (m_facet.Ambients().hasFont) *font = m_facet.Ambients().font;
  return m_facet.Ambients().hasFont;
}

bool CSiteWithoutWindow::GetAmbientUserMode() { return m_facet.Ambients().userMode; }

}  // namespace ole

std::unique_ptr<CComFacet> MakeOleFacet(CComControl& object) {
  return std::make_unique<ole::COleFacet>(object);
}

}  // namespace trelvox::com
