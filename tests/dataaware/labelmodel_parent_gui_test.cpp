// A label that automatic labels copy, moved to another parent: the show-hint and reading-order
// values it takes from its new parent reach the copies as any other change of them does.
#include <gtest/gtest.h>

#include <functional>

#include "DA_Edit.h"
#include "DA_Label.h"
#include "Forms.h"
#include "Panels.h"

namespace {

// Counts each change announcement of the model label and still passes it on to the base, so the
// copies keep following.
class TCountingModel : public TDA_Label {
public:
  using TDA_Label::TDA_Label;
  void DoModelPropertyChange() override {
    ++Changes;
    TDA_Label::DoModelPropertyChange();
  }
  Integer Changes = 0;
};

TEST(LabelModelParent, AModelMovedToAnotherParentTellsItsCopies) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetClientSize(400, 300);
  F.Show();
  auto* E = new TDA_Edit(&F);
  E->SetParent(&F);
  E->SetBounds(150, 100, 120, 24);
  // Each case prepares fresh panels, puts a new model on From, then moves it to To; ShowHint and
  // BiDiMode are what the model and its copy should show after the move, and Announced is how many
  // announcements the move makes (zero when To matches From).
  struct Case {
    const char* Name;
    std::function<void(TPanel* From, TPanel* To)> Prepare;
    bool ShowHint;
    TBiDiMode BiDiMode;
    Integer Announced;
  } Cases[] = {
      {"to a parent that shows hints",
       [](TPanel* From, TPanel* To) {
         From->SetShowHint(false);
         To->SetShowHint(true);
       },
       true, bdLeftToRight, 1},
      {"to a parent that reads right to left",
       [](TPanel*, TPanel* To) { To->SetBiDiMode(bdRightToLeft); }, false, bdRightToLeft, 1},
      {"to a parent like the one it left", [](TPanel*, TPanel*) {}, false, bdLeftToRight, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* From = new TPanel(&F);
    From->SetParent(&F);
    From->SetBounds(0, 0, 140, 90);
    auto* To = new TPanel(&F);
    To->SetParent(&F);
    To->SetBounds(200, 0, 140, 90);
    C.Prepare(From, To);
    auto* M = new TCountingModel(&F);
    M->SetParent(From);
    M->SetBounds(5, 5, 80, 20);
    TDA_AutoLabel* A = E->AutoLabel();
    A->SetKind(albLeft);
    A->SetModel(M);
    TDA_Label* Copy = A->theLabel();
    // Copy and model agree before the move, so any agreement afterwards comes from the move
    // itself.
    ASSERT_EQ(Copy->ShowHint(), M->ShowHint());
    ASSERT_EQ(Copy->BiDiMode(), M->BiDiMode());
    const Integer Before = M->Changes;
    M->SetParent(To);
    EXPECT_EQ(M->ShowHint(), C.ShowHint);
    EXPECT_EQ(M->BiDiMode(), C.BiDiMode);
    EXPECT_EQ(Copy->ShowHint(), C.ShowHint);
    EXPECT_EQ(Copy->BiDiMode(), C.BiDiMode);
    // Counted as a difference, since setting the model and the bounds may already have announced.
    EXPECT_EQ(M->Changes - Before, C.Announced);
    // The copy drops its model before the model is deleted, so the next case starts with no model.
    A->SetModel(nullptr);
    delete M;
    delete To;
    delete From;
  }
}

}  // namespace
