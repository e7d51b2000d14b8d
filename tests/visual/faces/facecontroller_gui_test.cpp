// The face controller with fake controls: the state a control's conditions select, the answers
// and fallbacks of the getters, the naming and synchronisation of setting objects and states,
// the controller file (round trip, reload, refused classes, missing states), and the styles it
// applies per state through a style manager.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ComponentStreams.h"
#include "Environment.h"
#include "Files.h"
#include "Forms.h"
#include "VLKFaceController.h"

namespace {

// A control that answers every condition the controller asks.
class TFaceControl : public TControl,
                     public IVLKFaceController,
                     public IVLKFaceControllerPressable,
                     public IVLKFaceControllerEditable,
                     public IVLKStyleBatch {
  MORVELT_CLASS_PROPS(TFaceControl, TControl)
public:
  explicit TFaceControl(TComponent* AOwner) : TControl(AOwner) {}
  // Each condition getter reads a public field, so a case sets the fields on a fresh control and
  // asks the controller again; no message or repaint is needed to change the answer.
  bool fcGetFocused() override { return Focused; }
  bool fcGetMouseAbove() override { return Hot; }
  bool fcGetTransparent() override { return OwnTransparent; }
  bool fcGetCtlXP() override { return OwnCtlXP; }
  bool fcGetBorderCtl3D() override { return true; }
  bool fcGetEnabled() override { return !Disabled; }
  TColor fcGetBackColor() override { return OwnColor; }
  // Records the controller handed over, so the veto test can see that FillControlList attached A
  // and left B with nullptr.
  void fcSetFaceController(TVLKFaceController* Value) override { Attached = Value; }
  bool fcGetPressed() override { return Pressed; }
  bool fcGetModified() override { return Modified; }
  bool fcGetReadOnly() override { return ReadOnly; }
  bool fcGetInvalidData() override { return Wrong; }
  void StyleBeginUpdate() override {}
  void StyleEndUpdate(bool) override {}
  const String& Text() const { return FText; }
  // Only stores the value; unlike TCountingFaceControl it counts nothing, so the style tests read
  // the applied text back through Text.
  void SetText(const String& V) override { FText = V; }

  // OwnTransparent true, OwnCtlXP false and OwnColor yellow are the fallbacks the getters test
  // expects when no state applies; the focused state's settings are set to the opposite values so
  // a result shows which side answered.
  bool Focused = false, Hot = false, Disabled = false, Pressed = false, Modified = false,
       ReadOnly = false, Wrong = false, OwnTransparent = true, OwnCtlXP = false;
  TColor OwnColor = clYellow;
  TVLKFaceController* Attached = nullptr;
  String FText;
};

// A windowed control with a window: logs its drawing switches and invalidations with the text
// it has at that moment.
class TWinFaceControl : public TWinControl {
  MORVELT_CLASS_PROPS(TWinFaceControl, TWinControl)
public:
  explicit TWinFaceControl(TComponent* AOwner) : TWinControl(AOwner) {}
  const String& Text() const { return FText; }
  void SetText(const String& V) override { FText = V; }
  TColor Tint() const { return FTint; }
  void SetTint(TColor V) { FTint = V; }
  // WM_SETREDRAW carries 0 to switch drawing off and 1 to switch it on; logging the text with it
  // shows the order, e.g. "redraw 0 " (still empty) before the style and "redraw 1 styled" after.
  void WndProc(TMessage& M) override {
    if (M.Msg == WM_SETREDRAW) Log.push_back("redraw " + std::to_string(M.WParam) + " " + Now());
    TWinControl::WndProc(M);
  }
  // Logged with the current text, so an entry "invalidate styled" proves the invalidation came
  // after the style was applied.
  void Invalidate() override {
    Log.push_back("invalidate " + Now());
    TWinControl::Invalidate();
  }
  // Log entries are std::string, so the control's String text is converted to UTF-8 for comparison
  // with plain literals.
  std::string Now() const { return StringToUtf8(FText); }
  String FText;
  // Published as a TColor below; the failure test writes a non-colour string to it to make a style
  // value fail.
  TColor FTint = clBlack;
  std::vector<std::string> Log;
};

}  // namespace

// Exposes Text, and Tint for the windowed control, by name and type string; these are the names
// WritePropValue targets in the style tests.
MORVELT_PUBLISHED(TFaceControl,
                  Published<&TFaceControl::Text, &TFaceControl::SetText>(u"Text", u"String"))
MORVELT_PUBLISHED(TWinFaceControl,
                  Published<&TWinFaceControl::Text, &TWinFaceControl::SetText>(u"Text", u"String"),
                  Published<&TWinFaceControl::Tint, &TWinFaceControl::SetTint>(u"Tint", u"TColor"))

namespace {

TEST(VLKFaceController, ConditionsSelectTheFirstMatchingState) {
  // The flags are listed in the order of precedence the cases show: each row's expected state is
  // the one of its first true flag, e.g. ReadOnly and Hot together give stateReadOnly, and Normal
  // when none is set.
  struct Case {
    bool Disabled, Wrong, Focused, ReadOnly, Hot, Pressed, Modified;
    TVLKStateList Expected;
  } Cases[] = {
      {false, false, false, false, false, false, false, stateNormal},
      {false, false, true, false, true, false, false, stateFocused},   // focus wins over the mouse
      {true, false, true, false, false, false, false, stateDisabled},  // disabled whatever else
      {true, true, true, true, true, true, true, stateDisabled},
      {false, true, true, false, false, false, false, stateError},  // invalid data over focus
      {false, false, true, true, true, true, true, stateFocused},
      {false, false, false, true, true, false, false, stateReadOnly},
      {false, false, false, false, true, true, false, stateHot},  // pressed under the mouse
      {false, false, false, false, false, true, true, statePressed},
      {false, false, false, false, false, false, true, stateModified},
  };
  // A fresh control per case so no flag set by an earlier row carries over.
  for (const Case& C : Cases) {
    TFaceControl F(nullptr);
    F.Disabled = C.Disabled;
    F.Wrong = C.Wrong;
    F.Focused = C.Focused;
    F.ReadOnly = C.ReadOnly;
    F.Hot = C.Hot;
    F.Pressed = C.Pressed;
    F.Modified = C.Modified;
    // On failure the seven flags are streamed as digits, in the struct's order, to identify the
    // row.
    EXPECT_TRUE(VLKCFCCompareStates(TVLKFaceController::ConditionList(&F), C.Expected))
        << C.Disabled << C.Wrong << C.Focused << C.ReadOnly << C.Hot << C.Pressed << C.Modified;
  }
  // A control without the interfaces is in the normal state, with the background colour.
  TControl Plain(nullptr);
  // A plain TControl implements none of the controller interfaces, so no condition can be true.
  EXPECT_TRUE(VLKCFCCompareStates(TVLKFaceController::ConditionList(&Plain), stateNormal));
  EXPECT_EQ(TVLKFaceController::controlBackColor(&Plain), clBackground);
  // Eight states: the seven conditions plus Normal; only the ends of the name list are pinned
  // here, Disabled first and Normal last.
  EXPECT_EQ(VLKCFCGetAvailableStatesCount(), 8);
  EXPECT_EQ(VLKCFCGetAvailableStateName(0), u"Disabled");
  EXPECT_EQ(VLKCFCGetAvailableStateName(7), u"Normal");
}

TEST(VLKFaceController, GettersAnswerFromTheStateOrFallBack) {
  TVLKFaceController FC(nullptr);
  // AddSettingObject returns the new object's index, which Items turns back into the object, cast
  // to the class its cfc kind creates.
  auto* Font = static_cast<TFont*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcFont)));
  auto* Ctl = static_cast<TVLKCtlSettings*>(
      FC.SettingObjects()->Items(FC.AddSettingObject(cfcCtlSettings)));
  auto* Color =
      static_cast<TVLKColorObject*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcColor)));
  auto* Bevel = static_cast<TVLKBevel*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcBevel)));
  auto* Fill =
      static_cast<TVLKFillObject*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcFillObject)));
  auto* FX = static_cast<TVLKBitmapEffectObject*>(
      FC.SettingObjects()->Items(FC.AddSettingObject(cfcBitmapEffect)));
  auto* Fx3D =
      static_cast<TVLKFxCaption*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcFontFX)));
  // Values chosen to differ from the control's own (transparent, not XP, yellow), so the focused
  // answers below must come from the state.
  Ctl->SetTransparent(false);
  Ctl->SetCtlXP(true);
  Color->SetColor(clRed);
  // Only a focused state is defined; a control in any other state finds none.
  TVLKCFCStateObject* Focused = FC.States()->Add();
  Focused->SetKind(stateFocused);
  // Seven objects of seven classes, so none replaces another and each Add without replace
  // succeeds.
  for (TPersistent* O : {static_cast<TPersistent*>(Font), static_cast<TPersistent*>(Ctl),
                         static_cast<TPersistent*>(Color), static_cast<TPersistent*>(Bevel),
                         static_cast<TPersistent*>(Fill), static_cast<TPersistent*>(FX),
                         static_cast<TPersistent*>(Fx3D)})
    EXPECT_TRUE(Focused->Add(O, false)) << StringToUtf8(O->ClassName());
  // All flags start false, so this control is in the Normal state.
  TFaceControl F(nullptr);
  // Normal: no state defined for it, every getter falls back to the control.
  EXPECT_EQ(FC.findState(&F), nullptr);
  EXPECT_FALSE(FC.Paint(&F));
  EXPECT_EQ(FC.GetFont(&F), nullptr);
  EXPECT_EQ(FC.GetFont3D(&F), nullptr);
  EXPECT_EQ(FC.GetFillObject(&F), nullptr);
  EXPECT_EQ(FC.GetBackFX(&F), nullptr);
  EXPECT_EQ(FC.GetBevel(&F), nullptr);
  // With no state, transparency, XP border and back colour come from the control's own getters.
  EXPECT_TRUE(FC.GetTransparent(&F));
  EXPECT_FALSE(FC.GetBorderCtlXP(&F));
  EXPECT_EQ(FC.GetBackColor(&F), clYellow);
  // Focused (and under the mouse): the state's objects.
  F.Focused = F.Hot = true;
  EXPECT_EQ(FC.findState(&F), Focused);
  EXPECT_FALSE(FC.Paint(&F));  // a state links to the control itself: the control paints
  EXPECT_EQ(FC.GetFont(&F), Font);
  EXPECT_EQ(FC.GetFont3D(&F), Fx3D);  // a descendant answers for its class
  EXPECT_EQ(FC.GetFillObject(&F), Fill);
  EXPECT_EQ(FC.GetBackFX(&F), FX);
  EXPECT_EQ(FC.GetBevel(&F), Bevel);
  EXPECT_FALSE(FC.GetTransparent(&F));
  EXPECT_TRUE(FC.GetBorderCtlXP(&F));
  EXPECT_EQ(FC.GetBackColor(&F), clRed);
  EXPECT_FALSE(FC.GetBackCtlXP(&F));  // never looked up
  // Removing an object takes it out of the states.
  FC.RemoveSettingObject(Bevel);
  EXPECT_EQ(FC.GetBevel(&F), nullptr);
  EXPECT_EQ(Focused->Settings()->Count(), 6);
}

TEST(VLKFaceController, NamingAndOnePerClassInAState) {
  TVLKFaceController FC(nullptr);
  TVLKCFCSettingObjects* L = FC.SettingObjects();
  // The explicit name takes the first numbered variant, so the next automatic name becomes TFont1.
  L->Add(new TFont, u"TFont0");
  EXPECT_EQ(L->UniqueName(u"TFont"), u"TFont1");
  // An empty name gets an automatic one from the class name.
  const Integer i = L->Add(new TFont, String());
  EXPECT_EQ(L->Names(i), u"TFont1");
  L->SetObjName(i, u"TFont0");  // taken: the next free variant
  // The suffix is appended to the requested name, "TFont0" to "TFont00", rather than renumbering
  // it.
  EXPECT_EQ(L->Names(i), u"TFont00");
  L->SetObjName(i, u"Big");
  // A null object or an unknown kind is refused with -1 and adds nothing.
  EXPECT_EQ(L->Add(nullptr, u"x"), -1);
  EXPECT_EQ(L->Add(cfcUnknown), -1);
  // With these arguments the second font, at index 1, is the one found; a class the list holds no
  // instance of gives -1.
  EXPECT_EQ(L->FindInstanceOf(TFont::StaticClass(), true, 1), 1);
  EXPECT_EQ(L->FindInstanceOf(TVLK3DCaption::StaticClass(), false, 0), -1);
  // A class that is no setting class yields no object.
  EXPECT_EQ(TVLKCFCSettingObjects::CreateCFCObject(TPersistent::StaticClass()), nullptr);

  TVLKCFCStateObject* S = FC.States()->Add();
  TFont Stranger;
  EXPECT_FALSE(S->Add(&Stranger, true));  // not one of the controller's objects
  // One object per class in a state: the first font goes in, a second is refused unless replace is
  // true.
  EXPECT_TRUE(S->Add(L->Items(0), false));
  EXPECT_FALSE(S->Add(L->Items(1), false));  // a second font without replace
  EXPECT_EQ(S->Settings()->Strings(0), u"TFont0");
  // With replace the line keeps its place, index 0, but takes the new object and its name "Big".
  EXPECT_TRUE(S->Add(L->Items(1), true));
  EXPECT_EQ(S->Settings()->Strings(0), u"Big");
  EXPECT_EQ(S->Settings()->Objects(0), L->Items(1));
  // IndexOfSetting looks a line up by kind; a kind no line has gives -1.
  EXPECT_EQ(S->IndexOfSetting(cfcFont), 0);
  EXPECT_EQ(S->IndexOfSetting(cfcUnknown), -1);
  // A rename reaches the states through SynchronizeNames.
  L->SetObjName(1, u"Huge");
  // The state's line is checked only after SynchronizeNames has run.
  FC.States()->SynchronizeNames();
  EXPECT_EQ(S->Settings()->Strings(0), u"Huge");
  // Replacing a list object frees the old one and the states take the new one.
  auto* Fresh = new TFont;
  // The state line pointing at the replaced object is repointed to Fresh; the old font is no
  // longer referenced.
  L->SetItems(1, Fresh);
  EXPECT_EQ(S->Settings()->Objects(0), Fresh);
}

TEST(VLKFaceController, CopyAndStateKindsAreReresolved) {
  TVLKFaceController A(nullptr), B(nullptr);
  auto* C = static_cast<TVLKColorObject*>(A.SettingObjects()->Items(A.AddSettingObject(cfcColor)));
  C->SetColor(clLime);
  TVLKCFCStateObject* S = A.States()->Add();
  S->SetKind(stateHot);
  S->Add(C, false);
  // Assign builds its own copies: B's object is a different instance with the same colour, and B's
  // state points at that copy, not at A's.
  B.Assign(&A);
  ASSERT_EQ(B.SettingObjects()->Count(), 1);
  ASSERT_EQ(B.States()->Count(), 1);
  TPersistent* Own = B.SettingObjects()->Items(0);
  EXPECT_NE(Own, C);
  EXPECT_EQ(static_cast<TVLKColorObject*>(Own)->Color(), clLime);
  EXPECT_EQ(B.States()->Items(0)->Settings()->Objects(0), Own);
  // ItemByKind gives the index of the state of that kind, or -1 when there is none.
  EXPECT_EQ(B.States()->ItemByKind(stateHot), 0);
  EXPECT_EQ(B.States()->ItemByKind(stateFocused), -1);
}

class VLKFaceControllerFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The temporary folder comes from MORVELT_TEST_TMP, else /tmp; the file is named after the
    // current test so tests never share a file.
    Name = GetEnvironmentVariable(u"MORVELT_TEST_TMP");
    if (Name.empty()) Name = u"/tmp";
    Name +=
        u"/faces-" + S(::testing::UnitTest::GetInstance()->current_test_info()->name()) + u".cfc";
  }
  // Removes the file after each test, whether or not it passed.
  void TearDown() override { DeleteFile(Name); }
  // A controller with three objects and two states.
  void Fill(TVLKFaceController& FC) {
    auto* Red =
        static_cast<TVLKColorObject*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcColor)));
    Red->SetColor(clRed);
    FC.SettingObjects()->SetObjName(0, u"Red");
    auto* Ctl = static_cast<TVLKCtlSettings*>(
        FC.SettingObjects()->Items(FC.AddSettingObject(cfcCtlSettings)));
    Ctl->SetTransparent(true);
    auto* Bevel =
        static_cast<TVLKBevel*>(FC.SettingObjects()->Items(FC.AddSettingObject(cfcBevel)));
    Bevel->SetMode(bmEdge);
    // Non-default mode and sides, so the reload proves they were stored rather than defaulted.
    Bevel->SetBorderSides({fsTop, fsLeft});
    TVLKCFCStateObject* F = FC.States()->Add();
    F->SetKind(stateFocused);
    F->Add(Red, false);
    F->Add(Ctl, false);
    TVLKCFCStateObject* H = FC.States()->Add();
    H->SetKind(stateHot);
    H->Add(Bevel, false);
  }
  String Name;
};

TEST_F(VLKFaceControllerFile, RoundTripAndReloadWithoutDuplicates) {
  TVLKFaceController Out(nullptr);
  Fill(Out);
  Out.SaveToFile(Name);
  TVLKFaceController In(nullptr);
  In.LoadFromFile(Name);
  In.LoadFromFile(Name);  // a reload replaces
  TVLKCFCSettingObjects* L = In.SettingObjects();
  // Three objects after two loads: the second load replaced the list instead of appending to it.
  ASSERT_EQ(L->Count(), 3);
  EXPECT_EQ(L->Names(0), u"Red");
  EXPECT_EQ(L->Names(1), u"TVLKCtlSettings0");
  EXPECT_EQ(static_cast<TVLKColorObject*>(L->Items(0))->Color(), clRed);
  EXPECT_TRUE(static_cast<TVLKCtlSettings*>(L->Items(1))->Transparent());
  auto* Bevel = dynamic_cast<TVLKBevel*>(L->Items(2));
  ASSERT_NE(Bevel, nullptr);
  EXPECT_EQ(Bevel->Mode(), bmEdge);
  EXPECT_TRUE(Bevel->BorderSides() == (TVLKFrameSides{fsTop, fsLeft}));
  ASSERT_EQ(In.States()->Count(), 2);
  EXPECT_TRUE(VLKCFCCompareStates(In.States()->Items(0)->Kind(), stateFocused));
  EXPECT_EQ(In.States()->Items(0)->Settings()->Count(), 2);
  // The reloaded states point at In's own objects, matched through their names.
  EXPECT_EQ(In.States()->Items(0)->Settings()->Objects(0), L->Items(0));
  EXPECT_EQ(In.States()->Items(1)->Settings()->Objects(0), L->Items(2));
  TFaceControl F(nullptr);
  F.Focused = true;
  // The reloaded controller answers with red through the reloaded focused state.
  EXPECT_EQ(In.GetBackColor(&F), clRed);
}

TEST_F(VLKFaceControllerFile, UnknownKindsReadBackAsNormal) {
  TVLKFaceController Out(nullptr);
  // All seven flags set is none of the eight available states, and such a kind reads back as
  // Normal.
  Out.States()->Add()->SetKind({1, 1, 1, 1, 1, 1, 1});
  Out.SaveToFile(Name);
  TVLKFaceController In(nullptr);
  In.LoadFromFile(Name);
  ASSERT_EQ(In.States()->Count(), 1);
  EXPECT_TRUE(VLKCFCCompareStates(In.States()->Items(0)->Kind(), stateNormal));
}

TEST_F(VLKFaceControllerFile, RefusesUnknownClassesAndMissingStates) {
  TVLKFaceController Out(nullptr);
  Fill(Out);
  Out.SaveToFile(Name);
  // The same file naming a class that is no setting class.
  std::string Bytes;
  {
    std::ifstream F(StringToUtf8(Name), std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(F), {});
  }
  // The class name is swapped for another of the same length, 15 characters, so every byte around
  // it keeps its place and only the class lookup can fail.
  const std::size_t At = Bytes.find("TVLKColorObject");
  ASSERT_NE(At, std::string::npos);
  Bytes.replace(At, 15, "TVLKColorObjecX");
  {
    std::ofstream F(StringToUtf8(Name), std::ios::binary | std::ios::trunc);
    F << Bytes;
  }
  // A file that fails to load leaves the controller as it was: its objects, its states and
  // what they resolve to.
  TVLKFaceController In(nullptr);
  // In is filled like Out, so Unchanged can check it against known content after each failed load.
  Fill(In);
  auto Unchanged = [&](TVLKFaceController& C) {
    ASSERT_EQ(C.SettingObjects()->Count(), 3);
    EXPECT_EQ(C.SettingObjects()->Names(0), u"Red");
    ASSERT_EQ(C.States()->Count(), 2);
    ASSERT_EQ(C.States()->Items(0)->Settings()->Count(), 2);
    EXPECT_EQ(C.States()->Items(0)->Settings()->Objects(0), C.SettingObjects()->Items(0));
    EXPECT_EQ(C.States()->Items(1)->Settings()->Objects(0), C.SettingObjects()->Items(2));
    TFaceControl F(nullptr);
    F.Focused = true;
    EXPECT_EQ(C.GetBackColor(&F), clRed);
  };
  // The load throws EReadError and Unchanged then finds the objects, names, state lines and red
  // answer as before.
  EXPECT_THROW(In.LoadFromFile(Name), EReadError);
  Unchanged(In);
  // A file with the setting objects only: no states collection follows.
  Out.SettingObjects()->SaveToFile(Name);
  EXPECT_THROW(In.LoadFromFile(Name), EReadError);
  Unchanged(In);
}

TEST_F(VLKFaceControllerFile, RenamedObjectsStayInTheirStatesThroughAReload) {
  TVLKFaceController Out(nullptr);
  Fill(Out);
  TVLKCFCSettingObjects* L = Out.SettingObjects();
  L->SetObjName(2, u"Edge");
  L->SetObjName(1, u"Red");  // taken: numbered
  EXPECT_EQ(L->Names(1), u"Red0");
  // The state lines already carry the new names right after SetObjName, with no SynchronizeNames
  // call.
  EXPECT_EQ(Out.States()->Items(0)->Settings()->Strings(1), u"Red0");
  EXPECT_EQ(Out.States()->Items(1)->Settings()->Strings(0), u"Edge");
  Out.SaveToFile(Name);
  TVLKFaceController In(nullptr);
  In.LoadFromFile(Name);
  ASSERT_EQ(In.States()->Count(), 2);
  TStringList* Focused = In.States()->Items(0)->Settings();
  TStringList* Hot = In.States()->Items(1)->Settings();
  ASSERT_EQ(Focused->Count(), 2);
  ASSERT_EQ(Hot->Count(), 1);
  // After the reload each state line still resolves by name to the same object index, including
  // the renamed "Red0" and "Edge".
  EXPECT_EQ(Focused->Objects(1), In.SettingObjects()->Items(1));
  EXPECT_EQ(Hot->Objects(0), In.SettingObjects()->Items(2));
  EXPECT_EQ(In.SettingObjects()->Names(2), u"Edge");
}

TEST(VLKFaceController, FormStreamCarriesObjectsStatesAndStyleName) {
  TVLKFaceController Out(nullptr);
  auto* C =
      static_cast<TVLKColorObject*>(Out.SettingObjects()->Items(Out.AddSettingObject(cfcColor)));
  C->SetColor(clLime);
  TVLKCFCStateObject* S = Out.States()->Add();
  S->SetKind(statePressed);
  S->Add(C, false);
  Out.SetStyleName(u"Std");
  TMemoryStream M;
  {
    // The writer goes out of scope before the stream is rewound, so reading starts on a finished
    // stream.
    TWriter W(&M);
    W.WriteRootComponent(&Out);
  }
  M.SetPosition(0);
  TVLKFaceController In(nullptr);
  {
    TReader R(&M);
    R.ReadRootComponent(&In);
  }
  // The component stream carries the style name besides the objects and states, and the state
  // still resolves to In's object.
  EXPECT_EQ(In.StyleName(), u"Std");
  ASSERT_EQ(In.SettingObjects()->Count(), 1);
  EXPECT_EQ(static_cast<TVLKColorObject*>(In.SettingObjects()->Items(0))->Color(), clLime);
  ASSERT_EQ(In.States()->Count(), 1);
  EXPECT_TRUE(VLKCFCCompareStates(In.States()->Items(0)->Kind(), statePressed));
  EXPECT_EQ(In.States()->Items(0)->Settings()->Objects(0), In.SettingObjects()->Items(0));
}

TEST(VLKFaceController, SmallSettingSummariesAndCopies) {
  TVLKColorObject Color(nullptr);
  Color.SetColor(clRed);
  // Each summary lists the object's values in parentheses; a default TVLKCtlSettings reads as not
  // transparent with CtlXP on.
  EXPECT_EQ(Color.GetSetStr(), u"(clRed)");
  TVLKCtlSettings Ctl(nullptr);
  EXPECT_EQ(Ctl.GetSetStr(), u"(Transp.: False, CtlXP: True)");
  TVLKStyleObject Style(nullptr);
  Style.SetStyleName(u".hot");
  EXPECT_EQ(Style.GetSetStr(), u"(.hot)");
  int Changes = 0;
  TVLKCtlSettings Copy(nullptr);
  // Counts OnChange calls on the copy.
  Copy.SetOnChange([&](TObject*) { ++Changes; });
  Ctl.SetTransparent(true);
  Ctl.SetCtlXP(false);
  Copy.Assign(&Ctl);
  // Assign copies two changed values yet fires OnChange once.
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Copy.GetSetStr(), u"(Transp.: True, CtlXP: False)");
  // Assigning from an object of another setting class throws.
  EXPECT_ANY_THROW(Copy.Assign(&Color));
}

TEST(VLKFaceController, StylesPerStateThroughTheManager) {
  TComponent Form(nullptr);
  auto* M = new TVLKStyleManager(&Form);
  auto* FC = new TVLKFaceController(&Form);
  auto* A = new TFaceControl(&Form);
  auto* B = new TFaceControl(&Form);
  bool Veto = true;
  // While Veto is true the handler refuses B, so FillControlList attaches A only.
  FC->SetOnSetFaceController([&](TObject*, TControl* C, bool& Can) { Can = !(Veto && C == B); });
  FC->FillControlList();
  EXPECT_EQ(A->Attached, FC);
  EXPECT_EQ(B->Attached, nullptr);
  // Both controls are registered by hand, the vetoed one too, so the style reaches each.
  FC->RegisterControl(A);
  FC->RegisterControl(B);
  M->WritePropValue(u"Std", u"Text", String(u"normal"), u"String");
  // "Std|.focused" names a sub-style of Std; a style object named ".focused" selects it.
  M->WritePropValue(u"Std|.focused", u"Text", String(u"focused"), u"String");
  FC->SetStyleName(u"Std");
  FC->SetStyleManager(M);  // applies the style to every registered control
  EXPECT_EQ(A->Text(), u"normal");
  EXPECT_EQ(B->Text(), u"normal");
  auto* Style =
      static_cast<TVLKStyleObject*>(FC->SettingObjects()->Items(FC->AddSettingObject(cfcStyle)));
  Style->SetStyleName(u".focused");
  TVLKCFCStateObject* S = FC->States()->Add();
  S->SetKind(stateFocused);
  S->Add(Style, false);
  A->Focused = true;
  // StateChanged re-evaluates A's conditions and applies the style of the state found.
  FC->StateChanged(A);
  EXPECT_EQ(A->Text(), u"focused");
  // A state that is found but holds no style object (a colour only) applies nothing: going
  // from focused to mouse-above keeps the focused style's text.
  TVLKCFCStateObject* Hot = FC->States()->Add();
  Hot->SetKind(stateHot);
  Hot->Add(FC->SettingObjects()->Items(FC->AddSettingObject(cfcColor)), false);
  A->Focused = false;
  A->Hot = true;
  FC->StateChanged(A);
  EXPECT_EQ(A->Text(), u"focused");
  A->Hot = false;
  // No state is defined for Normal, and the base style "Std" is applied again, its text "normal".
  FC->StateChanged(A);
  EXPECT_EQ(A->Text(), u"normal");
  // A manager change re-applies to every control.
  M->WritePropValue(u"Std", u"Text", String(u"again"), u"String");
  // B was never focused, yet a change in the manager reaches it too.
  EXPECT_EQ(B->Text(), u"again");
  // The manager going away leaves no reference behind.
  delete M;
  // Deleting the manager clears the controller's reference, so the StateChanged that follows runs
  // without a manager.
  EXPECT_EQ(FC->StyleManager(), nullptr);
  FC->StateChanged(A);
  FC->UnregisterControl(B);
  // Unregistering B leaves only A.
  EXPECT_EQ(FC->ControlCount(), 1);
}

// A manager change re-applies the style to a windowed control with its drawing switched off
// for the duration: off, the style, on again, then an invalidation. A value that fails still
// switches drawing back on, and the failure reaches the caller.
TEST(VLKFaceController, ManagerChangeSwitchesDrawingOffAroundTheStyle) {
  TForm F(nullptr);
  auto* M = new TVLKStyleManager(&F);
  auto* FC = new TVLKFaceController(&F);
  auto* W = new TWinFaceControl(&F);
  W->SetParent(&F);
  // The handle must exist, since drawing is switched only for a windowed control that has one.
  W->HandleNeeded();
  ASSERT_TRUE(W->HandleAllocated());
  auto* Plain = new TWinFaceControl(&F);  // no window: no drawing switches
  FC->RegisterControl(W);
  FC->RegisterControl(Plain);
  FC->SetStyleName(u"Std");
  FC->SetStyleManager(M);
  // Cleared so the log holds only what the following write causes.
  W->Log.clear();
  M->WritePropValue(u"Std", u"Text", String(u"styled"), u"String");
  ASSERT_GE(W->Log.size(), 3u);
  // Drawing is switched off while the text is still empty and on again once it reads "styled"; the
  // invalidation is the last entry.
  EXPECT_EQ(W->Log[0], "redraw 0 ");
  EXPECT_EQ(W->Log[1], "redraw 1 styled");
  EXPECT_EQ(W->Log.back(), "invalidate styled");
  EXPECT_EQ(Plain->Text(), u"styled");
  EXPECT_TRUE(Plain->Log.empty());

  W->Log.clear();
  // A plain string written to the TColor property Tint fails; the exception reaches this caller.
  EXPECT_ANY_THROW(M->WritePropValue(u"Std", u"Tint", String(u"no colour"), u"TColor"));
  ASSERT_GE(W->Log.size(), 2u);
  // Despite the failure drawing is switched off and on again, with the text unchanged.
  EXPECT_EQ(W->Log[0], "redraw 0 styled");
  EXPECT_EQ(W->Log[1], "redraw 1 styled");
  // Drawing is on again: a paint goes through.
  M->EraseProperty(u"Std", u"Tint", u"TColor");
  W->Log.clear();
  M->WritePropValue(u"Std", u"Text", String(u"again"), u"String");
  EXPECT_EQ(W->Log.back(), "invalidate again");
}

// Every kind of setting object travels through the component stream with its own values, fonts
// included (they used to come back with their defaults).
TEST(VLKFaceController, SettingObjectsOfEveryKindRoundTripTheirValues) {
  TVLKFaceController Out(nullptr);
  auto* Font = static_cast<TFont*>(Out.SettingObjects()->Items(Out.AddSettingObject(cfcFont)));
  // Every font property is set away from its default, so equality after the read proves each one
  // was written.
  Font->SetName(u"Courier New");
  Font->SetHeight(-19);
  Font->SetStyle({fsBold, fsStrikeOut});
  Font->SetColor(clRed);
  Font->SetPitch(fpFixed);
  Font->SetOrientation(900);
  auto* Color =
      static_cast<TVLKColorObject*>(Out.SettingObjects()->Items(Out.AddSettingObject(cfcColor)));
  Color->SetColor(clLime);
  auto* Style =
      static_cast<TVLKStyleObject*>(Out.SettingObjects()->Items(Out.AddSettingObject(cfcStyle)));
  Style->SetStyleName(u".hot");
  TMemoryStream S;
  TWriter(&S).WriteRootComponent(&Out);
  TVLKFaceController In(nullptr);
  S.SetPosition(0);
  TReader(&S).ReadRootComponent(&In);
  ASSERT_EQ(In.SettingObjects()->Count(), 3);
  auto* F = dynamic_cast<TFont*>(In.SettingObjects()->Items(0));
  ASSERT_NE(F, nullptr);
  EXPECT_TRUE(*F == *Font);
  // Size is compared on its own besides the font comparison.
  EXPECT_EQ(F->Size(), Font->Size());
  EXPECT_EQ(static_cast<TVLKColorObject*>(In.SettingObjects()->Items(1))->Color(), clLime);
  EXPECT_EQ(static_cast<TVLKStyleObject*>(In.SettingObjects()->Items(2))->StyleName(), u".hot");

  // A font left at its defaults stores only what has no default: its height and name.
  TFont Plain;
  TMemoryStream P;
  {
    TWriter W(&P);
    W.WriteProperties(&Plain);
  }
  // Property names appear as plain bytes in the written stream, so a substring search tells which
  // ones were stored.
  const auto* B = static_cast<const char*>(P.Memory());
  const std::string Text(B, B + P.Size());
  // A default font writes none of these names; "Size" is absent although Height is written.
  for (const char* Absent : {"Color", "Style", "Pitch", "Orientation", "Size"})
    EXPECT_EQ(Text.find(Absent), std::string::npos) << Absent;
  for (const char* Present : {"Height", "Name"})
    EXPECT_NE(Text.find(Present), std::string::npos) << Present;
}

}  // namespace
