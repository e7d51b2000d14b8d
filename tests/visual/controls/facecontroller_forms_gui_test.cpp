// The face controller as a component of a form: its setting objects, states and style manager
// through a stored form, the setting-object list's own stream and copy, and a style manager
// that leaves the form and comes back.
#include <gtest/gtest.h>

#include <random>

#include "ComponentStreamBytes.h"
#include "Environment.h"
#include "Files.h"
#include "Forms.h"
#include "VLKFaceController.h"
#include "facecontrol_fixture.h"

namespace {

// A controller on a form, with a style manager of the same form: written with the form and read
// into an empty form, it comes back with its objects, its states resolved to the objects read,
// its style name and the manager read beside it.
TEST(VLKFaceControllerForms, AControllerOnAFormTravelsWithIt) {
  TForm Out(nullptr);
  auto* M = new TVLKStyleManager(&Out);
  M->SetName(u"Styles");
  auto* FC = new TVLKFaceController(&Out);
  FC->SetName(u"Faces");
  TVLKColorObject* Red = AddColorObject(FC, clRed, u"Red");
  TVLKColorObject* Lime = AddColorObject(FC, clLime, u"Lime");
  TVLKCFCStateObject* Focused = FC->States()->Add();
  Focused->SetKind(stateFocused);
  Focused->Add(Red, false);
  TVLKCFCStateObject* Hot = FC->States()->Add();
  Hot->SetKind(stateHot);
  Hot->Add(Lime, false);
  FC->SetStyleName(u"Std");
  FC->SetStyleManager(M);

  TForm In(nullptr);
  testsupport::StreamRoundTrip(&Out, &In);
  auto* FC2 = dynamic_cast<TVLKFaceController*>(In.FindComponent(u"Faces"));
  ASSERT_NE(FC2, nullptr);
  EXPECT_EQ(FC2->StyleManager(), In.FindComponent(u"Styles"));
  EXPECT_EQ(FC2->StyleName(), u"Std");
  TVLKCFCSettingObjects* L = FC2->SettingObjects();
  ASSERT_EQ(L->Count(), 2);
  EXPECT_EQ(L->Names(0), u"Red");
  EXPECT_EQ(L->Names(1), u"Lime");
  ASSERT_EQ(FC2->States()->Count(), 2);
  EXPECT_TRUE(VLKCFCCompareStates(FC2->States()->Items(0)->Kind(), stateFocused));
  EXPECT_TRUE(VLKCFCCompareStates(FC2->States()->Items(1)->Kind(), stateHot));
  ASSERT_EQ(FC2->States()->Items(0)->Settings()->Count(), 1);
  ASSERT_EQ(FC2->States()->Items(1)->Settings()->Count(), 1);
  EXPECT_EQ(FC2->States()->Items(0)->Settings()->Objects(0), L->Items(0));
  EXPECT_EQ(FC2->States()->Items(1)->Settings()->Objects(0), L->Items(1));
  // The list of setting objects is no component of the form.
  for (Integer i = 0; i < In.ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TVLKCFCSettingObjects*>(In.Components(i)), nullptr);
}

// The list's own stream appends what it reads to the objects it holds.
TEST(VLKFaceControllerForms, TheListsStreamAppends) {
  TVLKFaceController A(nullptr), B(nullptr);
  AddColorObject(&A, clRed, u"Red");
  AddColorObject(&B, clBlue, u"Blue");
  TMemoryStream S;
  A.SettingObjects()->SaveToStream(&S);
  S.SetPosition(0);
  B.SettingObjects()->LoadFromStream(&S);
  TVLKCFCSettingObjects* L = B.SettingObjects();
  ASSERT_EQ(L->Count(), 2);
  EXPECT_EQ(L->Names(0), u"Blue");
  EXPECT_EQ(L->Names(1), u"Red");
  EXPECT_EQ(static_cast<TVLKColorObject*>(L->Items(1))->Color(), clRed);
}

// A copy of the list takes each line with an object of a setting class, under its name, as an
// object of its own; a line without an object is dropped.
TEST(VLKFaceControllerForms, AListCopyDropsLinesWithoutAnObject) {
  TVLKFaceController A(nullptr), B(nullptr);
  AddColorObject(&A, clRed, u"Red");
  A.SettingObjects()->Insert(0, nullptr, u"Empty");
  AddColorObject(&B, clBlue, u"Blue");
  B.SettingObjects()->Assign(A.SettingObjects());
  TVLKCFCSettingObjects* L = B.SettingObjects();
  ASSERT_EQ(L->Count(), 1);
  EXPECT_EQ(L->Names(0), u"Red");
  EXPECT_NE(L->Items(0), A.SettingObjects()->Items(1));
  EXPECT_EQ(static_cast<TVLKColorObject*>(L->Items(0))->Color(), clRed);
}

// A style manager that leaves the controller's form is no longer the controller's; set again,
// it applies each of its changes once, not once per time it was set.
TEST(VLKFaceControllerForms, AManagerThatLeftAndCameBackAppliesOnce) {
  TForm F(nullptr), Other(nullptr);
  auto* M = new TVLKStyleManager(&F);
  auto* FC = new TVLKFaceController(&F);
  auto* C = new TCountingFaceControl(&F);
  FC->RegisterControl(C);
  FC->SetStyleName(u"Std");
  FC->SetStyleManager(M);
  Other.InsertComponent(M);  // the manager moves to another form
  EXPECT_EQ(FC->StyleManager(), nullptr);
  C->Applied = 0;
  M->WritePropValue(u"Std", u"Text", String(u"away"), u"String");
  EXPECT_EQ(C->Applied, 0) << "a manager that is no longer the controller's";
  FC->SetStyleManager(M);
  C->Applied = 0;
  M->WritePropValue(u"Std", u"Text", String(u"back"), u"String");
  EXPECT_EQ(C->Text(), u"back");
  EXPECT_EQ(C->Applied, 1);
  FC->SetStyleManager(nullptr);
  C->Applied = 0;
  M->WritePropValue(u"Std", u"Text", String(u"gone"), u"String");
  EXPECT_EQ(C->Applied, 0) << "a manager taken away";
}

}  // namespace

namespace {

// A control that is focused and asks nothing else.
class TFocusedControl : public TCountingFaceControl {
public:
  using TCountingFaceControl::TCountingFaceControl;
  bool fcGetFocused() override { return true; }
};

// Setting objects given to a controller as a whole replace the ones its states held: the
// states then answer with the new objects of the same names, and drop the names that are gone.
TEST(VLKFaceControllerForms, NewSettingObjectsAreTheStatesObjects) {
  TVLKFaceController FC(nullptr), Source(nullptr);
  TVLKCFCStateObject* Focused = FC.States()->Add();
  Focused->SetKind(stateFocused);
  Focused->Add(AddColorObject(&FC, clRed, u"Back"), false);
  TVLKCFCStateObject* Hot = FC.States()->Add();
  Hot->SetKind(stateHot);
  Hot->Add(AddColorObject(&FC, clLime, u"Hot"), false);
  AddColorObject(&Source, clBlue, u"Back");
  FC.SetSettingObjects(Source.SettingObjects());
  ASSERT_EQ(FC.SettingObjects()->Count(), 1);
  TFocusedControl C(nullptr);
  EXPECT_EQ(FC.GetBackColor(&C), clBlue);
  ASSERT_EQ(Focused->Settings()->Count(), 1);
  EXPECT_EQ(Focused->Settings()->Objects(0), FC.SettingObjects()->Items(0));
  EXPECT_EQ(Hot->Settings()->Count(), 0);
}

}  // namespace

namespace {

// The controller's stored rows: its published ones and the setting objects and states it adds
// to the stream. A new controller writes none of them; each is written once it is set.
TEST(VLKFaceControllerForms, ANewControllerWritesNoneOfItsRows) {
  const Char* const Rows[] = {u"About", u"StyleName", u"StyleManager", u"Settings", u"States"};
  for (const Char* Published : {u"About", u"StyleName", u"StyleManager"})
    EXPECT_NE(GetPropInfo(TVLKFaceController::StaticClass(), Published), nullptr)
        << StringToUtf8(Published);
  TForm F(nullptr);
  auto* FC = new TVLKFaceController(&F);
  FC->SetName(u"Faces");
  std::string Bytes = testsupport::StreamBytes(&F);
  for (const Char* Row : Rows)
    EXPECT_FALSE(testsupport::StreamNames(Bytes, Row)) << StringToUtf8(Row);

  auto* M = new TVLKStyleManager(&F);
  M->SetName(u"Styles");
  FC->SetStyleManager(M);
  FC->SetStyleName(u"Std");
  FC->States()->Add()->SetKind(stateHot);
  AddColorObject(FC, clRed, u"Red");
  Bytes = testsupport::StreamBytes(&F);
  for (const Char* Row : {u"StyleName", u"StyleManager", u"Settings", u"States"})
    EXPECT_TRUE(testsupport::StreamNames(Bytes, Row)) << StringToUtf8(Row);
}

}  // namespace

namespace {

// Random sequences of the operations that change a controller's setting objects and states
// (adding, renaming, replacing and removing objects, adding them to states, copying the
// controller, giving it another controller's objects, a file round trip): after each step every
// state line names one of the controller's objects and holds that very object.
TEST(VLKFaceControllerForms, RandomStepsKeepEveryStateLineOnItsObject) {
  const String File = [] {
    String Dir = GetEnvironmentVariable(u"MORVELT_TEST_TMP");
    return (Dir.empty() ? String(u"/tmp") : Dir) + u"/faces-random.cfc";
  }();
  auto Check = [](TVLKFaceController& FC, int Seed, int Step) {
    TVLKCFCSettingObjects* L = FC.SettingObjects();
    for (Integer s = 0; s < FC.States()->Count(); ++s) {
      TStringList* Lines = FC.States()->Items(s)->Settings();
      for (Integer i = 0; i < Lines->Count(); ++i) {
        const Integer k = L->IndexOf(Lines->Strings(i));
        ASSERT_GE(k, 0) << "seed " << Seed << " step " << Step << ": "
                        << StringToUtf8(Lines->Strings(i));
        ASSERT_EQ(Lines->Objects(i), L->Items(k)) << "seed " << Seed << " step " << Step;
      }
    }
  };
  const Char* const Names[] = {u"A", u"a", u"B", u"TFont0", u"TVLKColorObject0", u"Red"};
  const TVLKStateList Kinds[] = {stateFocused, stateHot, statePressed, stateNormal};
  for (int Seed = 1; Seed <= 40; ++Seed) {
    std::mt19937 Rng(static_cast<unsigned>(Seed));
    auto Pick = [&Rng](int N) { return static_cast<int>(Rng() % static_cast<unsigned>(N)); };
    TVLKFaceController FC(nullptr);
    for (const TVLKStateList& K : Kinds) FC.States()->Add()->SetKind(K);
    for (int Step = 0; Step < 60; ++Step) {
      TVLKCFCSettingObjects* L = FC.SettingObjects();
      const int Count = L->Count();
      switch (Pick(9)) {
        case 0:
        case 1: FC.AddSettingObject(static_cast<TVLKCFCSettingObjectKind>(1 + Pick(9))); break;
        case 2:
          if (Count) L->SetObjName(Pick(Count), Names[Pick(6)]);
          break;
        case 3:
          if (Count) FC.RemoveSettingObject(L->Items(Pick(Count)));
          break;
        case 4:
          if (Count)
            L->SetItems(Pick(Count), TVLKCFCSettingObjects::CreateCFCObject(VLKCFCGetSettingsClass(
                                         static_cast<TVLKCFCSettingObjectKind>(1 + Pick(9)))));
          break;
        case 5:
          if (Count) FC.States()->Items(Pick(4))->Add(L->Items(Pick(Count)), Pick(2) == 1);
          break;
        case 6: {
          TVLKFaceController Copy(nullptr);
          Copy.Assign(&FC);
          Check(Copy, Seed, Step);
          FC.Assign(&Copy);
          break;
        }
        case 7: {
          TVLKFaceController Other(nullptr);
          Other.AddSettingObject(cfcColor);
          Other.AddSettingObject(cfcFont);
          if (Count) Other.SettingObjects()->SetObjName(0, L->Names(Pick(Count)));
          FC.SetSettingObjects(Other.SettingObjects());
          break;
        }
        default:
          FC.SaveToFile(File);
          FC.LoadFromFile(File);
          break;
      }
      Check(FC, Seed, Step);
      if (::testing::Test::HasFatalFailure()) {
        DeleteFile(File);
        return;
      }
    }
  }
  DeleteFile(File);
}

}  // namespace
