// The type library and its ODL text, the module's resources, and the property page.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "control/ids.h"
#include "control/trelvoxctrl.h"
#include "module/module.h"
#include "module/proppage.h"
#include "module/resources.h"
#include "module/typelib.h"
#include "support/support.h"

namespace trelvox {

// Checks what the module publishes about the control against the control itself. The library
// description is compared with the dispatch table of a live control, then printed in two dialects,
// and the checked-in IDL has to equal the second. Strings, the dialog and the bitmap are looked up
// by id, with an unknown id tried beside the known ones. The property page is made through the
// module's class factory, where reference and lock counts show who holds what.
TEST(TypeLib, IsTheControlsMemberTable) {
  const CTypeLib& lib = TrelvoxTypeLib();
  EXPECT_EQ(lib.name, "QORTRELVOXLib");
  EXPECT_EQ(lib.libid, LIBID_QORTRELVOXLib);
  EXPECT_EQ(lib.major, 1);
  EXPECT_EQ(lib.minor, 0);
  EXPECT_EQ(lib.lcid, 1033u);
  EXPECT_EQ(lib.helpFile, "Trelvox.hlp");

  const CTypeDesc* disp = lib.Find("_DTrelvox");
  const CTypeDesc* events = lib.Find("_DTrelvoxEvents");
  const CTypeDesc* coclass = lib.Find(CLSID_TrelvoxCtrl);
  ASSERT_TRUE(disp && events && coclass);
  EXPECT_EQ(disp->guid, IID_DTrelvox);
  EXPECT_EQ(disp->help, "Dispatch interface for Trelvox Control");
  EXPECT_EQ(events->guid, IID_DTrelvoxEvents);
  EXPECT_EQ(events->help, "Event interface for Trelvox Control");
  EXPECT_EQ(coclass->name, "QORTrelvox");
  // Asserted, not expected, because the next two lines index the list. Slot 0 is the interface the
  // control implements, slot 1 the one it fires events on.
  ASSERT_EQ(coclass->impls.size(), 2u);
  EXPECT_TRUE(coclass->impls[0].isDefault && !coclass->impls[0].isSource);
  EXPECT_TRUE(coclass->impls[1].isDefault && coclass->impls[1].isSource);

  // Every member of the table, once, in table order, with its id, type and parameters.
  CTrelvoxCtrl probe;
  const CDispatchTable& table = probe.GetDispatchTable();
  // Points into the library's own vectors, properties first, so one loop can serve both kinds. The
  // two sizes, 18 and 12, must add up to the table's member count; a member added to the control
  // means changing one of these numbers.
  std::vector<const CFuncDesc*> funcs;
  for (const auto& p : disp->properties) funcs.push_back(&p);
  for (const auto& m : disp->methods) funcs.push_back(&m);
  ASSERT_EQ(funcs.size(), table.Members().size());
  EXPECT_EQ(disp->properties.size(), 18u);
  EXPECT_EQ(disp->methods.size(), 12u);
  for (const CFuncDesc* f : funcs) {
    const DispMember* m = table.Find(f->id);
    ASSERT_TRUE(m) << f->name;
    EXPECT_EQ(f->name, m->name);
    EXPECT_EQ(f->type, m->type);
    EXPECT_EQ(f->kind == CFuncDesc::Property, m->kind == DispMember::Property) << f->name;
    ASSERT_EQ(f->params.size(), m->params.size());
    for (size_t i = 0; i < f->params.size(); ++i) EXPECT_STREQ(f->params[i].name, m->params[i].name);
  }
  ASSERT_EQ(events->methods.size(), table.Events().size());
  EXPECT_EQ(events->methods[0].name, "Message");
  EXPECT_EQ(events->methods[1].name, "ProgressIndicator");
}

// Runs a made-up table of one property, one method and one event through the builder and printer,
// so the text is shown to come from the table passed in and not from the control's own members.
TEST(TypeLib, FollowsAnyTable) {
  DispMember prop, method;
  prop.kind = DispMember::Property;
  prop.id = 1;
  prop.name = "Shade";
  prop.type = VarKind::Color;
  prop.help = "the shade";
  method.kind = DispMember::Method;
  method.id = 2;
  method.name = "Go";
  method.type = VarKind::Long;
  method.params = {{"lHow", VarKind::Long}, {"pOut", VarKind::LongRef}};
  // The event reuses id 1, which the property has too: the two interfaces number their members
  // separately. An event carries no result type and is printed as void.
  CDispatchTable table({prop, method}, {{1, "Done", {{"sWhat", VarKind::String}}}});
  CControlTypeNames n{
      GUID{1, 0, 0, {}}, "L", "", "", GUID{2, 0, 0, {}}, "_D", "", GUID{3, 0, 0, {}}, "_E", "",
      GUID{4, 0, 0, {}}, "C", ""};
  const std::string odl = PrintOdl(BuildControlTypeLib(n, table));
  for (const char* line :
       {"\t\t\t[id(1), helpstring(\"the shade\")] OLE_COLOR Shade;\n",
        "\t\t\t[id(2)] long Go(long lHow, long* pOut);\n", "\t\t\t[id(1)] void Done(BSTR sWhat);\n"})
    EXPECT_NE(odl.find(line), std::string::npos) << line << "\n" << odl;
}

TEST(TypeLib, OdlTextReadsAsTheLibrary) {
  // Default dialect. Stock members keep their symbolic ids here, such as DISPID_BACKCOLOR, and the
  // locale is in hex: 0x0409 is 4 * 256 + 9 = 1033, the lcid checked in the first test. The pieces
  // include tabs and line ends, so a change of indentation fails too.
  const std::string odl = PrintOdl(TrelvoxTypeLib());
  for (const char* text : {
           "[ uuid(6F8F4912-07B2-4729-99E1-61A35D5A59A1), version(1.0), lcid(0x0409),\n"
           "  helpfile(\"Trelvox.hlp\"),\n",
           "library QORTRELVOXLib\n{\n",
           "\t[ uuid(56FC2E87-EDEF-4035-A5CC-E84DB1A1907E),\n"
           "\t  helpstring(\"Dispatch interface for Trelvox Control\"), hidden ]\n"
           "\tdispinterface _DTrelvox\n",
           "\t\t\t[id(1)] OLE_COLOR Waveform;\n",
           "\t\t\t[id(10)] long ScaleHeight;\n",
           "\t\t\t[id(DISPID_BACKCOLOR), bindable, requestedit] OLE_COLOR BackColor;\n",
           "\t\t\t[id(DISPID_FONT), bindable] IFontDisp* Font;\n",
           "\t\t\t[id(19)] float GetFileLengthInSeconds();\n",
           "\t\t\t[id(26)] void GetCurSelectionRange(long* lStartPos, long* lEndPos);\n",
           "\t\t\t[id(27)] void ZoomInX(float Radio);\n",
           "\tdispinterface _DTrelvoxEvents\n",
           "\t\t\t[id(2)] void ProgressIndicator(long lProgress);\n",
           "\t  helpstring(\"Trelvox Control\"), control ]\n\tcoclass QORTrelvox\n",
           "\t\t[default] dispinterface _DTrelvox;\n\t\t[default, source] dispinterface _DTrelvoxEvents;\n",
       })
    EXPECT_NE(odl.find(text), std::string::npos) << text;
  // Balanced braces, and the text ends with the library.
  EXPECT_EQ(std::count(odl.begin(), odl.end(), '{'), std::count(odl.begin(), odl.end(), '}'));
  EXPECT_TRUE(odl.ends_with("\t};\n};\n"));
}

TEST(Resources, StringsDialogVersion) {
  EXPECT_EQ(LoadResourceString(IDS_TRELVOX), "Trelvox Control");
  EXPECT_EQ(LoadResourceString(IDS_TRELVOX_PPG), "Trelvox Property Page");
  EXPECT_EQ(LoadResourceString(IDS_TRELVOX_PPG_CAPTION), "General");
  // Starts as true so that the false below must have been written by the failed lookup, which
  // itself gives an empty string.
  bool found = true;
  EXPECT_EQ(LoadResourceString(3, &found), "");
  EXPECT_FALSE(found);

  const CDialogTemplate* d = FindDialogResource(200);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->child);
  EXPECT_EQ(d->cx, 250);
  EXPECT_EQ(d->cy, 62);
  EXPECT_EQ(d->fontFace, "MS Sans Serif");
  EXPECT_EQ(d->fontPoints, 8);
  ASSERT_EQ(d->items.size(), 1u);
  EXPECT_EQ(d->items[0].kind, CDialogItem::Static);
  EXPECT_EQ(std::vector<int>({d->items[0].x, d->items[0].y, d->items[0].cx, d->items[0].cy}),
            std::vector<int>({7, 25, 229, 16}));
  EXPECT_EQ(FindDialogResource(201), nullptr);

  const CVersionResource& v = VersionResource();
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // type and the braces.
  EXPECT_EQ(v.fileVersion, (std::array<uint16_t, 4>{1, 0, 0, 1}));
  EXPECT_EQ(v.productVersion, v.fileVersion);
  EXPECT_EQ(v.fileDescription, "Trelvox ActiveX Control Module");
  EXPECT_EQ(v.productName, "Trelvox ActiveX Control Module");
  EXPECT_EQ(v.internalName, "Trelvox");
  EXPECT_EQ(v.originalFilename, "Trelvox.OCX");
  EXPECT_TRUE(v.selfRegister);
}

TEST(Resources, ToolboxBitmapIs16By15In16Colours) {
  const CPaletteBitmap* b = FindBitmapResource(IDB_TRELVOX);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 16);
  EXPECT_EQ(b->height, 15);
  ASSERT_EQ(b->indices.size(), 16u * 15u);
  EXPECT_EQ(std::set<COLORREF>(b->palette.begin(), b->palette.end()).size(), 16u);
  std::set<uint8_t> used(b->indices.begin(), b->indices.end());
  // The last element of an ordered set is the greatest, so this one check keeps all the indices
  // inside sixteen palette entries.
  EXPECT_LT(*used.rbegin(), 16);
  EXPECT_GE(used.size(), 4u);  // a picture, not a fill

  CBitmap pixels = LoadBitmapResource(IDB_TRELVOX);
  ASSERT_EQ(pixels.Width(), 16);
  ASSERT_EQ(pixels.Height(), 15);
  // The loaded bitmap must equal the palette looked up by hand, row by row: pixel (3, 2) is index
  // 2 * 16 + 3 = 35. The first difference ends the test instead of reporting up to 240.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(pixels.GetPixel(x, y), b->palette[b->indices[size_t(y * 16 + x)]]);
  EXPECT_EQ(FindBitmapResource(2), nullptr);
  EXPECT_TRUE(LoadBitmapResource(2).IsEmpty());
}

TEST(PropertyPage, FromItsClassObject) {
  ICtlClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_TrelvoxPropPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  // Read while the factory is alive. The count is base + 1 once the factory has gone and the page
  // remains, so the factory itself is not in it.
  const long base = AfxOleLockCount();
  ICtlPropertyPage* page = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  void* none = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &none), E_NOINTERFACE);  // a page is no control
  EXPECT_EQ(none, nullptr);
  factory->Release();
  EXPECT_EQ(AfxOleLockCount(), base + 1);  // a live object of the module

  CPropPageInfo info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(info.title, "General");
  // The numbers fit base units of 6 by 13 pixels: 250 * 6 / 4 = 375, and 62 * 13 / 8 = 100.75,
  // rounded to 101.
  EXPECT_EQ(info.size, (CSize{375, 101}));  // 250 x 62 dialog units of an 8-point face

  // The page holds the objects it is given until it is given others.
  {
    CControlHarness harness;
    ICtlUnknown* ctrl = static_cast<ICtlDispatch*>(&harness.Ctrl());
    // AddRef returns the new count, so one less is the count before it; the Release after it puts
    // that back. The same pair reads the count again below.
    UINT refs = ctrl->AddRef() - 1;
    ctrl->Release();
    ASSERT_EQ(page->SetObjects({ctrl}), S_OK);
    EXPECT_EQ(ctrl->AddRef() - 1, refs + 1);
    ctrl->Release();
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->SetObjects({nullptr}), E_POINTER);
    // An empty list makes the page drop what it holds, and the control's count returns to where it
    // began.
    ASSERT_EQ(page->SetObjects({}), S_OK);
    EXPECT_EQ(ctrl->AddRef() - 1, refs);
    ctrl->Release();
  }

  page->Release();
  EXPECT_EQ(AfxOleLockCount(), base);

  // The pages the control offers are the stock ones, font first; its own is not among them.
  EXPECT_EQ(TrelvoxCtrlPropertyPages(), (std::vector<CLSID>{CLSID_StockFontPage, CLSID_StockColorPage}));
}

// The Windows build compiles src/module/trelvox.idl with widl; it is the table's text, so a
// member is still declared once.
TEST(TypeLib, CheckedInIdlIsTheTablesText) {
  // Same library, other dialect: stock properties become a propget and propput pair with numeric
  // ids, while Waveform keeps the plain form.
  const std::string idl = PrintOdl(TrelvoxTypeLib(), OdlDialect::Widl);
  EXPECT_EQ(ReadFileBytes(TRELVOX_SOURCE_DIR "/src/module/trelvox.idl"), idl)
      << "src/module/trelvox.idl differs from the member table: write it anew with "
         "`trelvox typelib --idl > src/module/trelvox.idl`";
  // What widl needs of the text: the imported types, OLE_COLOR as a public alias (so that the
  // colours refer to stdole's OLE_COLOR rather than to a plain unsigned long), numeric stock
  // DISPIDs, and the stock properties' bindable and requestedit on their accessors.
  for (const char* text :
       {"import \"ocidl.idl\";\n", "typedef [public] DWORD OLE_COLOR;\n",
        "\t\t\t[id(-501), propget, bindable, requestedit] OLE_COLOR BackColor();\n",
        "\t\t\t[id(-501), propput, bindable, requestedit] void BackColor(OLE_COLOR newValue);\n",
        "\t\t\t[id(-512), propput, bindable] void Font(IFontDisp* newValue);\n",
        "\t\t\t[id(1)] OLE_COLOR Waveform;\n"})
    EXPECT_NE(idl.find(text), std::string::npos) << text;
  EXPECT_EQ(idl.find("DISPID_"), std::string::npos);
  EXPECT_EQ(idl.find("stdole32"), std::string::npos);
}

}  // namespace trelvox
