// Every component class the visual library registers keeps, through a stored form, every
// setting its user made: each row set away from what a new component has (the references to
// other components of the form included), the form written, read into an empty form, every row
// compared. Beside it, the rows each class must publish.
#include <gtest/gtest.h>

#include "ActnList.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "PublishedRoundTrip.h"
#include "VLKGroupBox.h"

using testsupport::TClassRows;

namespace {

// The usual control rows.
std::vector<const Char*> Usual(std::initializer_list<const Char*> More) {
  std::vector<const Char*> Rows{u"Align",   u"Anchors",        u"BiDiMode", u"Constraints",
                                u"Enabled", u"ParentBiDiMode", u"ParentShowHint",
                                u"PopupMenu", u"ShowHint",     u"Visible"};
  Rows.insert(Rows.end(), More);
  return Rows;
}

struct PublishedRoundTrip : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    // The window layer's classes the reference rows name: registered so that the references
    // read back (the library registers only its own classes).
    for (TClass C : WindowLayerClasses) EXPECT_EQ(GetClass(C->ClassName()), nullptr);
    RegisterComponentClass<TImageList>();
    RegisterComponentClass<TPopupMenu>();
    RegisterComponentClass<TAction>();
  }
  void TearDown() override { Forms.clear(); }
  // A form holding one windowed control, so that a control placed beside it has a place in
  // the tab order to move to (the form read into holds it too: it is read into, not made).
  TComponent* NewForm() {
    Forms.push_back(std::make_unique<TForm>(nullptr));
    TForm* F = Forms.back().get();
    auto* Sibling = new TWinControl(F);
    Sibling->SetName(u"Sibling");
    Sibling->SetParent(F);
    return F;
  }
  // The control under test sits on the form, as a user places it.
  static void PlaceOnForm(TComponent* Subject, TComponent* Form) {
    if (auto* C = dynamic_cast<TControl*>(Subject)) C->SetParent(static_cast<TForm*>(Form));
  }
  // The components the reference rows ask for, one per row, named after their class.
  static TComponent* MakeReference(const String& PropClass, TComponent* Form) {
    const String Name = testsupport::FreeName(Form, u"Ref" + PropClass.substr(1));
    TComponent* C = nullptr;
    if (PropClass == u"TCustomImageList" || PropClass == u"TImageList") C = new TImageList(Form);
    else if (PropClass == u"TPopupMenu") C = new TPopupMenu(Form);
    else if (PropClass == u"TBasicAction") C = new TAction(Form);
    else if (PropClass == u"TWinControl") C = new TVLKGroupBox(Form);
    else if (TComponentFactory Make = GetComponentFactory(GetClass(PropClass))) C = Make(Form);
    if (C) C->SetName(Name);
    return C;
  }
  const std::vector<TClass> WindowLayerClasses{TImageList::StaticClass(),
                                               TPopupMenu::StaticClass(),
                                               TAction::StaticClass()};
  std::vector<std::unique_ptr<TForm>> Forms;
};

// Rows the round trip leaves alone, and why.
const char* const Shown = "shows the library's version; setting it changes nothing";
const char* const Picture =
    "a picture or a sound: its data travel in the entry's own stream (the containers' tests)";

TEST_F(PublishedRoundTrip, EveryRegisteredVisualClassKeepsEveryRow) {
  // The rows each class must publish; the round trip sets every published row, listed or not.
  const std::map<String, TClassRows> Table{
      {u"TVLKSimpleLabel",
       {Usual({u"About", u"Action", u"Alignment", u"AutoSize", u"Caption", u"Color", u"FocusControl",
               u"Font", u"FontSmoothing", u"Font3D", u"Jump", u"ActiveColor", u"InActiveColor",
               u"JumpUnderline", u"JumpMode", u"MultiLine", u"Options", u"ParentColor",
               u"ParentFont", u"ShowAccelChar", u"ShowURLInHint", u"ShowURLMenu",
               u"StyleElements", u"Transparent", u"Twinkle", u"TwinkleColor", u"TwinkleVisible",
               u"TwinkleInVisible", u"UseGlobalTimer"}),
        {{u"About", Shown}}}},
      {u"TVLKGlyphLabel",
       {Usual({u"About", u"Alignment", u"AutoSize", u"Bevel", u"Caption", u"Color", u"Cursor",
               u"FocusControl", u"Font", u"Font3D", u"GlyphNumber", u"GlyphColumn", u"Hint",
               u"ImageList", u"ImageIndex", u"ListIndex", u"MultiLine", u"ParentColor",
               u"ParentFont", u"ShowAccelChar", u"StyleElements", u"Transparent"}),
        {{u"About", Shown}}}},
      {u"TVLKGroupBox",
       {Usual({u"About", u"Alignment", u"BackFX", u"Bevel", u"Caption", u"CaptionFont",
               u"CaptionFont3D", u"CaptionOffset", u"CaptionParentFont", u"Color",
               u"CtlXPCaptionColor", u"Font", u"Hint", u"ImageList", u"ImageIndex", u"ListIndex",
               u"NoHandleUpdate", u"ParentBackground", u"ParentColor", u"ShowAccelChar",
               u"StyleElements", u"TabOrder", u"TabStop", u"ThemeMode", u"ThemeGlobalMode",
               u"Transparent"}),
        {{u"About", Shown}}}},
      {u"TVLKRadioGroup",
       {Usual({u"About", u"Caption", u"GlyphImageList", u"Hint", u"ImageList", u"NoHandleUpdate",
               u"BtnAlignment", u"ItemHeight", u"ItemOffset", u"Columns", u"FlatGlyphs",
               u"GlyphFlat", u"UseBitmap", u"UseFocusColor", u"ReadOnly", u"Font3D",
               u"FocusStyle", u"FocusColor", u"GlyphListIndex", u"MultiLine",
               u"GlyphTransparent", u"GlyphImageIndex", u"GlyphSize", u"GlyphTransparentColor",
               u"HelpContextBtn", u"ItemIndex"}),
        {{u"About", Shown},
         {u"ItemIndex", "needs items: the radio group's own stream test"}}}},
      {u"TVLKSpeedButton",
       {{u"About", u"Action", u"Caption", u"Color", u"DropDownMenu", u"Enabled", u"Font", u"ImageList",
         u"ImageIndex", u"ListIndex", u"RepeatedClick", u"AllowMouseOver", u"ButtonLayout",
         u"FontFX", u"RepeatingDelay", u"RepeatingInterval", u"DropDownCombo",
         u"DropDownComboWidth", u"HideHint", u"UseCaption", u"EnterColor", u"DropDownIndent",
         u"GroupIndex", u"DropDownRight", u"EnterColorChange", u"MultiLine", u"Down",
         u"UseGlobalTimer", u"AutoSize", u"GlyphKind", u"NumGlyphs", u"AllowAllUp",
         u"Transparent", u"UsePngGlyph", u"ButtonStyle", u"UnColorMain", u"ThemeMode",
         u"ParentThemeMode", u"ThemeGlobalMode"},
        {{u"About", Shown},
         {u"Action", "with an action the image list is the action's and not stored; an action "
                     "reference travels as the label's"}}}},
      {u"TVLKCustomStatusBar",
       {{u"About", u"Bevel", u"Images", u"NoHandleUpdate", u"Alignment", u"SimpleText",
         u"AutoSizeLastPanel", u"OldStyle", u"SimplePanel", u"Font3D", u"ListIndex",
         u"ControlGap", u"ValidationPanelNumber", u"SizeGrip"},
        {{u"About", Shown}}}},
      {u"TVLKFaceController", {{u"StyleName", u"StyleManager"}, {{u"About", Shown}}}},
      {u"TVLKIniCtrl", {{}, {{u"About", Shown}}}},
      {u"TVLKBrowseDlg", {{}, {{u"About", Shown}}}},
      {u"TVLKMapiSendMail", {{}, {{u"About", Shown}}}},
      {u"TVLKTimerPool",
       {{}, {{u"About", Shown}, {u"MinInterval", "taken only while a form loads or is designed"}}}},
      {u"TVLKFileOpenDialog", {{u"OpenDialog"}, {{u"About", Shown}}}},
      {u"TVLKOpenDialog", {}},
      {u"TVLKImageList", {{}, {{u"About", Shown}}}},
      {u"TVLKBitmapList", {{}, {{u"About", Shown}}}},
      {u"TVLKContainer",
       {{u"BitmapList", u"ImageList", u"StringList", u"WaveList"}, {{u"About", Shown}}}},
      {u"TVLKStringList", {{}, {{u"About", Shown}}}},
      {u"TVLKWaveList", {{}, {{u"About", Shown}}}},
      {u"TVLKImageListItem", {{}, {{u"About", Shown}}}},
      {u"TVLKBitmapListItem", {{}, {{u"About", Shown}, {u"Bitmap", Picture}}}},
      {u"TVLKStringListItem", {{}, {{u"About", Shown}}}},
      {u"TVLKWaveListItem", {{}, {{u"About", Shown}, {u"Wave", Picture}}}},
      {u"TVLKStyleManager", {{}, {{u"About", Shown}}}},
      {u"TVLKRadioButton",
       {{u"About", u"Caption", u"Checked", u"Color", u"Enabled", u"Font", u"Hint", u"ImageList",
         u"ShowHint", u"TurnSibling", u"Visible", u"Alignment", u"DownGlyph", u"SaveRes",
         u"AutoSize", u"UseBitmap", u"GlyphFlat", u"Font3D", u"FocusStyle", u"FocusColor",
         u"UseFocusColor", u"ReadOnly", u"MultiLine", u"GlyphSize", u"GlyphTransparentColor",
         u"GlyphTransparent", u"Flat", u"Transparent", u"ImageIndex", u"ListIndex",
         u"ThemeMode", u"ParentThemeMode", u"ThemeGlobalMode", u"ParentBackground"},
        {{u"About", Shown}}}},
  };
  std::map<String, const char*> LeftOut{
      {u"TVLKStatusCustomPanel",
       "a status bar's panel control: stored with its bar and read back into its panel (the "
       "bar's stream tests); alone on a form it is not stored"}};
  for (TClass C : WindowLayerClasses)
    LeftOut[C->ClassName()] = "the window layer's, registered by this test for the references";
  testsupport::RoundTripRegistry(
      Table, LeftOut, [this] { return NewForm(); }, &PublishedRoundTrip::MakeReference,
      &PublishedRoundTrip::PlaceOnForm);
}

// A component a row refers to can go while the form lives (a menu, an image list, a data source
// freed by the program): every such row, nested ones included, lets go of it, so that the form
// stored afterwards names nothing that is gone.
TEST_F(PublishedRoundTrip, AFreedComponentLeavesNoRowReferringToIt) {
  std::map<String, const char*> LeftOut;
  for (TClass C : WindowLayerClasses) LeftOut[C->ClassName()] = "the window layer's";
  for (const std::string& Fault : testsupport::FreedReferencesKept(
           LeftOut, [this] { return NewForm(); }, &PublishedRoundTrip::MakeReference))
    ADD_FAILURE() << Fault;
}

}  // namespace
