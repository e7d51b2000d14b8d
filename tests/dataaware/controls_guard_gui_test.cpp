// Data-aware control settings that had no test of their own, offscreen: a data-aware label takes
// a popup menu; a model label read from a form stream hands its look to the labels copying it
// once the reading ends; the handler's question box has a dialog frame.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "DA_CustomLabel.h"
#include "DA_Edit.h"
#include "DA_Label.h"
#include "DA_VCL.h"
#include "DA_VCLConsts.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

class TAnnouncingLabel : public TDA_CustomLabel {
public:
  using TDA_CustomLabel::TDA_CustomLabel;
  void DoModelPropertyChange() override { ++Changes; }
  Integer Changes = 0;
};

class ControlsGuardTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    F = new TForm(nullptr);
    F->SetClientSize(400, 300);
    F->Show();
  }
  void TearDown() override { delete F; }
  TForm* F = nullptr;
};

TEST_F(ControlsGuardTest, ALabelTakesAPopupMenuAndAnnouncesIt) {
  auto* L = new TAnnouncingLabel(F);
  L->SetParent(F);
  auto* P = new TPopupMenu(F);
  const Integer Before = L->Changes;
  L->SetPopupMenu(P);
  EXPECT_EQ(L->PopupMenu(), P);
  EXPECT_GT(L->Changes, Before);
  // The same menu again announces nothing; none takes it off.
  const Integer After = L->Changes;
  L->SetPopupMenu(P);
  EXPECT_EQ(L->Changes, After);
  L->SetPopupMenu(nullptr);
  EXPECT_EQ(L->PopupMenu(), nullptr);
}

TEST_F(ControlsGuardTest, AModelLabelReadFromAStreamHandsItsLookOnWhenReadingEnds) {
  auto* E = new TDA_Edit(F);
  E->SetParent(F);
  E->SetBounds(150, 100, 120, 24);
  E->SetDataField(u"T.CUSTOMER");
  TDA_AutoLabel* A = E->AutoLabel();
  A->SetKind(albLeft);
  TDA_Label* Model = A->theLabel();
  auto* E2 = new TDA_Edit(F);
  E2->SetParent(F);
  E2->SetBounds(150, 150, 120, 24);
  TDA_AutoLabel* A2 = E2->AutoLabel();
  A2->SetKind(albLeft);
  A2->SetModel(E);
  ASSERT_EQ(Model->ModelRefCount(), 1);
  // While the model is read its changes wait; the end of the reading hands them on.
  Model->BeginLoading();
  Model->SetSuffix(u" -");
  Model->EndLoading();
  EXPECT_EQ(A2->theLabel()->Suffix(), u" -");
}

TEST_F(ControlsGuardTest, TheQuestionBoxHasADialogFrame) {
  TDA_ApplicationHandler_VCL H(nullptr);
  TFormBorderStyle Style = bsNone;
  bool Shown = false;
  QTimer::singleShot(0, [&] {
    TCustomForm* D = Screen->ActiveForm();
    Shown = D != nullptr;
    if (!D) return;
    Style = D->BorderStyle();
    D->SetModalResult(mrCancel);
  });
  H.PromptUser(nullptr, u"Save changes?", 1, false);
  ASSERT_TRUE(Shown);
  EXPECT_EQ(Style, bsDialog);
}

}  // namespace
