// The face controller among the components of forms: its style manager when either of them
// changes owner or goes, setting objects given as a whole or copied from another controller,
// and the rows a form stores for it after such changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "VLKFaceController.h"
#include "facecontrol_fixture.h"

namespace {

// A control that is focused, on a yellow background, and counts the styles applied to it.
class TOwnersFaceControl : public TCountingFaceControl {
public:
  explicit TOwnersFaceControl(TComponent* AOwner) : TCountingFaceControl(AOwner, true, clYellow) {}
};

// A form read back makes its controller and manager by their classes.
void RegisterOwnersClasses() {
  RegisterComponentClass<TVLKFaceController>();
  RegisterComponentClass<TVLKStyleManager>();
}

// A controller and its style manager, on one form or on two, and what happens to either of
// them before the manager goes.
struct TManagerGoesCase {
  const char* Name;
  bool SameForm;  // the manager starts on the controller's form
  std::function<void(TForm& F, TForm& Other, TVLKFaceController* FC, TVLKStyleManager* M)>
      Before;
  // The manager sits on a component of that form (as on a frame) rather than on the form.
  bool ManagerHeldByAComponent = false;
};

// A manager that goes is no longer the controller's: the controller neither answers with it nor
// calls it afterwards.
void ExpectManagerLetGo(const TManagerGoesCase& C) {
  SCOPED_TRACE(C.Name);
  TForm F(nullptr), Other(nullptr);
  auto* FC = new TVLKFaceController(&F);
  std::unique_ptr<TVLKFaceController> Unowned;
  TComponent* ManagerOwner = C.SameForm ? &F : &Other;
  if (C.ManagerHeldByAComponent) ManagerOwner = new TComponent(ManagerOwner);
  auto* M = new TVLKStyleManager(ManagerOwner);
  auto* Ctl = new TOwnersFaceControl(&F);
  FC->RegisterControl(Ctl);
  FC->SetStyleName(u"Std");
  FC->SetStyleManager(M);
  C.Before(F, Other, FC, M);
  if (!FC->Owner()) Unowned.reset(FC);
  ASSERT_EQ(FC->StyleManager(), M) << "a manager that is still there stays";
  Ctl->Applied = 0;
  M->WritePropValue(u"Std", u"Text", String(u"one"), u"String");
  EXPECT_EQ(Ctl->Applied, 1);
  delete M;
  ASSERT_EQ(FC->StyleManager(), nullptr);
  FC->SetStyleName(u"Other");  // would apply the styles of the manager gone
  FC->StateChanged(Ctl);
  EXPECT_EQ(Ctl->Text(), u"one");
}

TEST(VLKFaceControllerOwners, AManagerThatGoesIsLetGoWhereverEitherLives) {
  const TManagerGoesCase Cases[] = {
      {"both on one form", true, [](TForm&, TForm&, TVLKFaceController*, TVLKStyleManager*) {}},
      {"on two forms", false, [](TForm&, TForm&, TVLKFaceController*, TVLKStyleManager*) {}},
      {"the controller moved to another form", true,
       [](TForm&, TForm& Other, TVLKFaceController* FC, TVLKStyleManager*) {
         Other.InsertComponent(FC);
       }},
      {"the controller moved onto the manager's form", false,
       [](TForm&, TForm& Other, TVLKFaceController* FC, TVLKStyleManager*) {
         Other.InsertComponent(FC);
       }},
      {"the manager moved onto the controller's form", false,
       [](TForm& F, TForm&, TVLKFaceController*, TVLKStyleManager* M) { F.InsertComponent(M); }},
      // The form's opRemove for the controller reaches the manager further down its tree.
      {"the manager on a frame of the controller's form, the controller moved to another form",
       true,
       [](TForm&, TForm& Other, TVLKFaceController* FC, TVLKStyleManager*) {
         Other.InsertComponent(FC);
       },
       true},
      {"the manager on a frame of the controller's form, the controller taken off the form", true,
       [](TForm& F, TForm&, TVLKFaceController* FC, TVLKStyleManager*) {
         F.RemoveComponent(FC);
       },
       true},
      {"the manager on a frame of another form, the controller moved onto that form", false,
       [](TForm&, TForm& Other, TVLKFaceController* FC, TVLKStyleManager*) {
         Other.InsertComponent(FC);
       },
       true},
  };
  for (const TManagerGoesCase& C : Cases) ExpectManagerLetGo(C);
}

// Setting objects or states given as a whole: the states answer with the objects now held, also
// when the same objects are given again or the controller's own are given, drop the names no
// object of the controller has, and keep their lines through a form.
TEST(VLKFaceControllerOwners, ObjectsGivenAsAWholeAreTheOnesTheStatesAnswerWith) {
  RegisterOwnersClasses();
  struct Case {
    const char* Name;
    std::function<void(TVLKFaceController& FC, TVLKFaceController& Source)> Give;
    Integer Objects;  // held afterwards
    bool StateHasBack;
    TColor Answer;  // GetBackColor for a focused control
  } Cases[] = {
      {"an empty set",
       [](TVLKFaceController& FC, TVLKFaceController& Source) {
         Source.SettingObjects()->Clear();
         FC.SetSettingObjects(Source.SettingObjects());
       },
       0, false, clYellow},
      {"another set, once", [](TVLKFaceController& FC,
                               TVLKFaceController& Source) { FC.SetSettingObjects(Source.SettingObjects()); },
       2, true, clBlue},
      {"the same set twice",
       [](TVLKFaceController& FC, TVLKFaceController& Source) {
         FC.SetSettingObjects(Source.SettingObjects());
         static_cast<TVLKColorObject*>(Source.SettingObjects()->Items(0))->SetColor(clNavy);
         FC.SetSettingObjects(Source.SettingObjects());
       },
       2, true, clNavy},
      {"its own set", [](TVLKFaceController& FC,
                         TVLKFaceController&) { FC.SetSettingObjects(FC.SettingObjects()); },
       2, true, clRed},
      {"another controller as a whole",
       [](TVLKFaceController& FC, TVLKFaceController& Source) {
         TVLKCFCStateObject* S = Source.States()->Add();
         S->SetKind(stateFocused);
         S->Add(Source.SettingObjects()->Items(0), false);
         FC.Assign(&Source);
       },
       2, true, clBlue},
      {"another controller's states, naming an object this one lacks",
       [](TVLKFaceController& FC, TVLKFaceController& Source) {
         TVLKCFCStateObject* S = Source.States()->Add();
         S->SetKind(stateFocused);
         S->Add(Source.SettingObjects()->Items(0), false);
         const Integer k = Source.AddSettingObject(cfcCtlSettings);
         Source.SettingObjects()->SetObjName(k, u"Switches");
         S->Add(Source.SettingObjects()->Items(k), false);
         ASSERT_EQ(S->Settings()->Count(), 2);
         FC.SetStateObjects(Source.States());
       },
       2, true, clRed},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr);
    auto* FC = new TVLKFaceController(&Out);
    FC->SetName(u"Faces");
    AddColorObject(FC, clRed, u"Back");
    AddColorObject(FC, clLime, u"Gone");
    TVLKCFCStateObject* Focused = FC->States()->Add();
    Focused->SetKind(stateFocused);
    Focused->Add(FC->SettingObjects()->Items(0), false);
    auto Source = std::make_unique<TVLKFaceController>(nullptr);
    AddColorObject(Source.get(), clBlue, u"Back");
    AddColorObject(Source.get(), clAqua, u"Else");
    C.Give(*FC, *Source);
    Source.reset();  // nothing of the source is held
    TOwnersFaceControl Ctl(nullptr);
    ASSERT_EQ(FC->SettingObjects()->Count(), C.Objects);
    ASSERT_EQ(FC->States()->Count(), 1);
    TStringList* Lines = FC->States()->Items(0)->Settings();
    ASSERT_EQ(Lines->Count(), C.StateHasBack ? 1 : 0);
    EXPECT_EQ(FC->GetBackColor(&Ctl), C.Answer);
    if (C.StateHasBack) {
      EXPECT_EQ(Lines->Strings(0), u"Back");
      EXPECT_EQ(Lines->Objects(0),
                FC->SettingObjects()->Items(FC->SettingObjects()->IndexOf(u"Back")));
    }
    // Through a form: the state keeps the lines it has, on the objects read.
    TForm In(nullptr);
    testsupport::StreamRoundTrip(&Out, &In);
    auto* FC2 = dynamic_cast<TVLKFaceController*>(In.FindComponent(u"Faces"));
    ASSERT_NE(FC2, nullptr);
    ASSERT_EQ(FC2->SettingObjects()->Count(), C.Objects);
    ASSERT_EQ(FC2->States()->Count(), 1);
    EXPECT_EQ(FC2->States()->Items(0)->Settings()->Count(), Lines->Count());
    EXPECT_EQ(FC2->GetBackColor(&Ctl), C.Answer);
  }
}

// The style name and the manager reference are written while set: set and cleared again, or
// with the manager gone, a form stores neither, and reads back a controller without them.
TEST(VLKFaceControllerOwners, RowsClearedAgainAreNotStored) {
  RegisterOwnersClasses();
  struct Case {
    const char* Name;
    std::function<void(TForm& F, TVLKFaceController* FC)> Change;
    bool StyleName, StyleManager;
  } Cases[] = {
      {"style name set and cleared",
       [](TForm&, TVLKFaceController* FC) {
         FC->SetStyleName(u"Std");
         FC->SetStyleName(String());
       },
       false, false},
      {"manager set and freed",
       [](TForm& F, TVLKFaceController* FC) {
         auto* M = new TVLKStyleManager(&F);
         M->SetName(u"Styles");
         FC->SetStyleManager(M);
         delete M;
       },
       false, false},
      {"manager set and cleared",
       [](TForm& F, TVLKFaceController* FC) {
         auto* M = new TVLKStyleManager(&F);
         M->SetName(u"Styles");
         FC->SetStyleManager(M);
         FC->SetStyleManager(nullptr);
       },
       false, false},
      {"both set", [](TForm& F, TVLKFaceController* FC) {
         auto* M = new TVLKStyleManager(&F);
         M->SetName(u"Styles");
         FC->SetStyleManager(M);
         FC->SetStyleName(u"Std");
       },
       true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Out(nullptr);
    auto* FC = new TVLKFaceController(&Out);
    FC->SetName(u"Faces");
    C.Change(Out, FC);
    TForm In(nullptr);
    const std::string Bytes = testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_EQ(testsupport::StreamNames(Bytes, u"StyleName"), C.StyleName);
    EXPECT_EQ(testsupport::StreamNames(Bytes, u"StyleManager"), C.StyleManager);
    auto* FC2 = dynamic_cast<TVLKFaceController*>(In.FindComponent(u"Faces"));
    ASSERT_NE(FC2, nullptr);
    EXPECT_EQ(FC2->StyleName(), FC->StyleName());
    EXPECT_EQ(FC2->StyleManager() != nullptr, FC->StyleManager() != nullptr);
    if (FC2->StyleManager()) EXPECT_EQ(FC2->StyleManager(), In.FindComponent(u"Styles"));
  }
}

}  // namespace

namespace {

// The list frees each object it holds once, when it goes: an object it holds already is not
// added a second time, under no name and under another.
TEST(VLKFaceControllerOwners, AnObjectHeldAlreadyIsNotAddedAgain) {
  const std::function<Integer(TVLKFaceController&, TPersistent*)> Adds[] = {
      [](TVLKFaceController& FC, TPersistent* O) { return FC.AddSettingObject(O); },
      [](TVLKFaceController& FC, TPersistent* O) {
        return FC.SettingObjects()->Add(O, u"Again");
      },
  };
  for (const auto& AddAgain : Adds) {
    TVLKFaceController FC(nullptr);
    auto* O = new TVLKColorObject(nullptr);
    auto* Other = new TVLKColorObject(nullptr);
    ASSERT_EQ(FC.AddSettingObject(O), 0);
    EXPECT_EQ(AddAgain(FC, O), -1);
    EXPECT_EQ(FC.SettingObjects()->Count(), 1);
    EXPECT_EQ(AddAgain(FC, Other), 1) << "another object of the same class is added";
    EXPECT_EQ(FC.SettingObjects()->Count(), 2);
  }
}

}  // namespace

namespace {

// A controller taken off the form it shared with its manager, to belong to no component, is
// told of nothing through that form any more: the manager itself must tell it when it goes.
TEST(VLKFaceControllerOwners, AManagerThatGoesIsLetGoByAControllerTakenOffTheirForm) {
  ExpectManagerLetGo({"the controller taken off its form", true,
                      [](TForm& F, TForm&, TVLKFaceController* FC, TVLKStyleManager*) {
                        F.RemoveComponent(FC);
                      }});
}

// The controller and its manager after a move, when a whole form or the frame goes with one or
// both of them: a controller left lets a manager gone go and calls it no more; a manager left
// tells no controller gone of its changes.
TEST(VLKFaceControllerOwners, AFormThatGoesAfterAMoveTakesItsOwnAndLeavesTheOtherWhole) {
  struct Case {
    const char* Name;
    const char* FCAt;  // "F", "Other" or "Frame" (a component of F)
    const char* MAt;
    const char* MoveFC;  // where the controller moves, "" not at all, "-" taken off
    const char* MoveM;
    const char* Goes;  // the form or frame freed
  } Cases[] = {
      {"both on F, F goes", "F", "F", "", "", "F"},
      {"both on F, the controller moved to Other, F goes", "F", "F", "Other", "", "F"},
      {"both on F, the controller moved to Other, Other goes", "F", "F", "Other", "", "Other"},
      {"both on F, the manager moved to Other, Other goes", "F", "F", "", "Other", "Other"},
      {"the manager on the frame, the controller moved to Other, the frame goes", "F", "Frame",
       "Other", "", "Frame"},
      {"the manager on the frame, the controller moved to Other, F goes", "F", "Frame", "Other", "",
       "F"},
      {"the controller on the frame, the manager on F, the manager moved to Other, F goes",
       "Frame", "F", "", "Other", "F"},
      {"the controller on the frame, the manager on F, the frame goes", "Frame", "F", "", "",
       "Frame"},
      {"the controller taken off, the manager's form goes", "F", "F", "-", "", "F"},
      {"on two forms, the manager moved onto the controller's frame, F goes", "F", "Other", "",
       "Frame", "F"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto F = std::make_unique<TForm>(nullptr);
    auto Other = std::make_unique<TForm>(nullptr);
    TComponent* Frame = new TComponent(F.get());
    auto At = [&](const std::string& W) -> TComponent* {
      if (W == "F") return F.get();
      if (W == "Other") return Other.get();
      if (W == "Frame") return Frame;
      return nullptr;
    };
    auto* FC = new TVLKFaceController(At(C.FCAt));
    auto* M = new TVLKStyleManager(At(C.MAt));
    TOwnersFaceControl Ctl(nullptr);
    FC->RegisterControl(&Ctl);
    FC->SetStyleName(u"Std");
    FC->SetStyleManager(M);
    std::unique_ptr<TVLKFaceController> OwnFC;
    auto Move = [&](TComponent* X, const std::string& To) {
      if (To == "-") {
        X->Owner()->RemoveComponent(X);
      } else if (!To.empty()) {
        At(To)->InsertComponent(X);
      }
    };
    Move(FC, C.MoveFC);
    Move(M, C.MoveM);
    if (!FC->Owner()) OwnFC.reset(FC);
    const bool FCGoes =
        FC->Owner() && (FC->Owner() == At(C.Goes) || FC->Owner()->Owner() == At(C.Goes));
    const bool MGoes = M->Owner() == At(C.Goes) || M->Owner()->Owner() == At(C.Goes);
    const bool Kept = FC->StyleManager() == M;
    if (std::string(C.Goes) == "F")
      F.reset();
    else if (std::string(C.Goes) == "Other")
      Other.reset();
    else
      delete Frame;
    if (!MGoes) {
      Ctl.Applied = 0;
      M->WritePropValue(u"Std", u"Text", String(u"one"), u"String");
      EXPECT_EQ(Ctl.Applied, (!FCGoes && Kept) ? 1 : 0);
    }
    if (!FCGoes) {
      EXPECT_EQ(FC->StyleManager(), MGoes || !Kept ? nullptr : M);
      FC->SetStyleName(u"Other");
      FC->StateChanged(&Ctl);
    }
    if (!FCGoes) FC->UnregisterControl(&Ctl);
  }
}

}  // namespace
