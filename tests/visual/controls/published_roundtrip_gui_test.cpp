// Every component class of the visual library with a published table keeps, through a stored
// form, every setting its user made: each row set away from what a new component has (the
// references to other components of the form included), the form written, read into an empty
// form, every row compared. Beside it, the rows each class must publish.
#include <gtest/gtest.h>

#include "ActnList.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "PublishedRoundTrip.h"
#include "VLKBrowseDlg.h"
#include "VLKFaceController.h"
#include "VLKGroupBox.h"
#include "VLKIniCtrl.h"
#include "VLKLabels.h"
#include "VLKMapi.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"
#include "VLKStatusBar.h"
#include "VLKStyleManager.h"
#include "VLKTimerPool.h"
#include "VLKUnicodeDialogs.h"
#include "VLKVistaDialogs.h"

using testsupport::TRoundTripCase;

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
    RegisterComponentClass<TImageList>();
    RegisterComponentClass<TPopupMenu>();
    RegisterComponentClass<TAction>();
    RegisterComponentClass<TVLKStyleManager>();
    RegisterComponentClass<TVLKGroupBox>();
    RegisterComponentClass<TVLKOpenDialog>();
  }
  void TearDown() override { Forms.clear(); }
  TComponent* NewForm() {
    Forms.push_back(std::make_unique<TForm>(nullptr));
    return Forms.back().get();
  }
  // The components the reference rows ask for, one per class, named after it.
  static TComponent* MakeReference(const String& PropClass, TComponent* Form) {
    const String Name = u"Ref" + PropClass.substr(1);
    if (TComponent* Old = Form->FindComponent(Name)) return Old;
    TComponent* C = nullptr;
    if (PropClass == u"TCustomImageList" || PropClass == u"TImageList") C = new TImageList(Form);
    else if (PropClass == u"TPopupMenu") C = new TPopupMenu(Form);
    else if (PropClass == u"TBasicAction") C = new TAction(Form);
    else if (PropClass == u"TVLKStyleManager") C = new TVLKStyleManager(Form);
    else if (PropClass == u"TWinControl") C = new TVLKGroupBox(Form);
    else if (PropClass == u"TVLKOpenDialog") C = new TVLKOpenDialog(Form);
    if (C) C->SetName(Name);
    return C;
  }
  std::vector<std::unique_ptr<TForm>> Forms;
};

// Rows the round trip leaves alone, and why.
const char* const NoParent = "a place in the tab order needs a parent, which the stream does not carry";
const char* const Shown = "shows the library's version; setting it changes nothing";

template <class T>
TRoundTripCase Case(std::vector<const Char*> Rows, std::map<String, const char*> Skip = {}) {
  RegisterComponentClass<T>();
  return {T::StaticClass(), std::move(Rows), std::move(Skip)};
}

TEST_F(PublishedRoundTrip, EveryVisualClassKeepsEveryRow) {
  const std::vector<TRoundTripCase> Cases{
      Case<TVLKSimpleLabel>(Usual({u"Action", u"Alignment", u"AutoSize", u"Caption", u"Color",
                                   u"FocusControl", u"Font", u"FontSmoothing", u"Font3D", u"Jump",
                                   u"ActiveColor", u"InActiveColor", u"JumpUnderline",
                                   u"JumpMode", u"MultiLine", u"Options", u"ParentColor",
                                   u"ParentFont", u"ShowAccelChar", u"ShowURLInHint",
                                   u"ShowURLMenu", u"StyleElements", u"Transparent", u"Twinkle",
                                   u"TwinkleColor", u"TwinkleVisible", u"TwinkleInVisible",
                                   u"UseGlobalTimer"})),
      Case<TVLKGlyphLabel>(Usual({u"Alignment", u"AutoSize", u"Bevel", u"Caption", u"Color",
                                  u"Cursor", u"FocusControl", u"Font", u"Font3D", u"GlyphNumber",
                                  u"GlyphColumn", u"Hint", u"ImageList", u"ImageIndex",
                                  u"ListIndex", u"MultiLine", u"ParentColor", u"ParentFont",
                                  u"ShowAccelChar", u"StyleElements", u"Transparent"})),
      Case<TVLKGroupBox>(Usual({u"Alignment", u"BackFX", u"Bevel", u"Caption", u"CaptionFont",
                                u"CaptionFont3D", u"CaptionOffset", u"CaptionParentFont",
                                u"Color", u"CtlXPCaptionColor", u"Font", u"Hint", u"ImageList",
                                u"ImageIndex", u"ListIndex", u"NoHandleUpdate",
                                u"ParentBackground", u"ParentColor", u"ShowAccelChar",
                                u"StyleElements", u"TabStop", u"ThemeMode", u"ThemeGlobalMode",
                                u"Transparent"}),
                         {{u"TabOrder", NoParent}}),
      Case<TVLKRadioGroup>(Usual({u"Caption", u"Hint", u"ImageList", u"NoHandleUpdate"}),
                           {{u"TabOrder", NoParent},
                            {u"ItemIndex", "needs items: the radio group's own stream test"}}),
      Case<TVLKSpeedButton>({u"Action", u"Caption", u"Enabled", u"Font", u"ImageList"},
                            {{u"Action", "with an action the image list is the action's and not "
                                         "stored; an action reference travels as the label's"}}),
      Case<TVLKCustomStatusBar>({u"Bevel", u"Images", u"NoHandleUpdate"}),
      Case<TVLKFaceController>({u"StyleName", u"StyleManager"}, {{u"About", Shown}}),
      Case<TVLKIniCtrl>({}, {{u"About", Shown}}),
      Case<TVLKBrowseDlg>({}, {{u"About", Shown}}),
      Case<TVLKMapiSendMail>({}, {{u"About", Shown}}),
      Case<TVLKTimerPool>({}, {{u"About", Shown},
                               {u"MinInterval", "taken only while a form loads or is designed"}}),
      Case<TVLKFileOpenDialog>({u"OpenDialog"}, {{u"About", Shown}}),
  };
  for (const TRoundTripCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Class->ClassName()));
    const auto R = testsupport::RoundTripClass(
        C, [this] { return NewForm(); }, &PublishedRoundTrip::MakeReference);
    for (const auto& M : R.Missing) ADD_FAILURE() << "not published: " << M;
    for (const auto& U : R.Unset) ADD_FAILURE() << "could not be set: " << U;
    for (const auto& L : R.Lost) ADD_FAILURE() << "lost: " << L;
  }
}

}  // namespace
