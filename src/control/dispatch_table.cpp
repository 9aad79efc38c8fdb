// The one table of the control's automation interface and its events: the custom properties
// from their table (control/properties.h), the methods, the stock properties. Dispatch, name
// lookup and the type library are all derived from it.
#include "control/properties.h"
#include "control/trelvoxctrl.h"

namespace trelvox {

namespace {

// The cast is unchecked: the table's handlers may only be run on a CTrelvoxCtrl.
CTrelvoxCtrl& Ctrl(COleControl& c) { return static_cast<CTrelvoxCtrl&>(c); }

// A custom property's member: get and put go to its field; a put marks the control modified.
DispMember Property(const CPropertyDesc& p) {
  DispMember m{DispMember::Property, p.id, p.name, p.type, {}};
  m.bindable = p.bindable;
  m.requestEdit = p.requestEdit;
  if (p.type == VarKind::Color) {
    // The closure copies the pointer to member, not the descriptor, and takes the control at each
    // call, so one member serves every instance.
    m.invoke = [field = p.color](COleControl& c, std::vector<CVariant>&) {
      // The unsigned colour travels in a signed long with its bits kept: 0x80000005 leaves as
      // -2147483643, and the put below casts it back to the same colour.
      return CVariant::Long(int32_t(Ctrl(c).Properties().*field));
    };
    m.put = [field = p.color](COleControl& c, const CVariant& v) {
      Ctrl(c).MutableProperties().*field = OLE_COLOR(uint32_t(v.lVal));
      c.SetModifiedFlag();
    };
  } else {
    m.invoke = [field = p.number](COleControl& c, std::vector<CVariant>&) {
      return CVariant::Long(Ctrl(c).Properties().*field);
    };
    // Reads lVal without looking at the variant's kind, so the value must already have been
    // converted to the member's type. The colour put relies on the same.
    m.put = [field = p.number](COleControl& c, const CVariant& v) {
      Ctrl(c).MutableProperties().*field = v.lVal;
      c.SetModifiedFlag();
    };
  }
  return m;
}

using Handler = std::function<CVariant(CTrelvoxCtrl&, std::vector<CVariant>&)>;

// Adapts a handler written for CTrelvoxCtrl to the COleControl signature that DispMember stores.
// Handlers index args directly, so the arguments must arrive complete, converted and in the order
// of params.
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
  // The control's methods write through long pointers while the arguments hold 32-bit ones, hence
  // the locals. They start at 0, so an output that f leaves alone reads as 0, and they are copied
  // out only after f returns, so an exception leaves the caller's variables untouched.
  long a = 0, b = 0;
  f(&a, &b);
  *args[0].plVal = int32_t(a);
  *args[1].plVal = int32_t(b);
  // An empty variant is the result of a Void method.
  return CVariant();
}

// Custom properties take DISPIDs 1 to 16 and the methods 17 to 28, so a new member needs an id
// outside both ranges and clear of the stock ones. Members are appended in interface order: custom
// properties, methods, stock properties.
CDispatchTable MakeTable() {
  std::vector<DispMember> members;
  for (const CPropertyDesc& p : kViewProperties) members.push_back(Property(p));
  std::vector<DispMember> methods = {
      Method(17, "LoadWaveFile", VarKind::Void, {{"sWave", VarKind::String}},
             [](CTrelvoxCtrl& c, std::vector<CVariant>& a) {
               // A file the document refuses leaves here as a COleDispatchException thrown by
               // LoadWaveFile; nothing in this table catches it.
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
               // Capturing by reference works because Out2 runs the lambda before it returns,
               // while c is still alive.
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
               // A position of -1 takes the marker off the window.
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
  // The elements are moved, closures included, so methods holds only emptied members afterwards.
  for (DispMember& m : methods) members.push_back(std::move(m));

  for (DispMember& m : COleControl::StockPropertyMembers()) members.push_back(std::move(m));

  // Each parameter list must match the variants that FireMessage and FireProgressIndicator pass
  // for the same event id: one string and one long.
  std::vector<EventMember> events = {
      {eventidMessage, "Message", {{"sMsg", VarKind::String}}},
      {eventidProgressIndicator, "ProgressIndicator", {{"lProgress", VarKind::Long}}},
  };
  return CDispatchTable(std::move(members), std::move(events));
}

}  // namespace

// The table is built on the first call and then shared by all instances of the control for the
// life of the module. Nothing in it may therefore hold the state of one control.
const CDispatchTable& CTrelvoxCtrl::GetDispatchTable() const {
  static const CDispatchTable table = MakeTable();
  return table;
}

}  // namespace trelvox
