// A control whose ShowHint follows its parent, moved to another parent or taken off its parent:
// each change of the value it shows is heard once as CM_SHOWHINTCHANGED, by it first and then by
// its children that follow it, and nothing is heard where the value stays.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Forms.h"
#include "Panels.h"

namespace {

struct THintHeard {
  TControl* Control;
  bool Value;
};

class ShowHintMoves : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Form.reset(new TForm(nullptr));
    Form->SetClientSize(400, 300);
    A = NewPanel(Form.get(), 0);
    B = NewPanel(Form.get(), 200);
    Moved = NewPanel(A, 10);
    Follower = NewPanel(Moved, 5);
    OwnValue = NewPanel(Moved, 50);
    OwnValue->SetShowHint(false);
  }

  TPanel* NewPanel(TWinControl* Parent, Integer X) {
    auto* P = new TPanel(Form.get());
    P->SetParent(Parent);
    P->SetBounds(X, 5, 100, 80);
    return P;
  }

  void Listen(TControl* C) {
    C->SetWindowProc([this, C, Old = C->WindowProc()](TMessage& M) {
      if (M.Msg == CM_SHOWHINTCHANGED) Heard.push_back({C, C->ShowHint()});
      Old(M);
    });
  }

  // The values one control heard, in order.
  std::vector<bool> ValuesHeardBy(TControl* C) const {
    std::vector<bool> V;
    for (const THintHeard& H : Heard)
      if (H.Control == C) V.push_back(H.Value);
    return V;
  }

  // Each message told of a value other than the one before it, and the last value told is the
  // one the control shows now.
  static void ExpectEachChangeHeard(const std::vector<bool>& Values, bool Before, bool After,
                                    const char* Who) {
    SCOPED_TRACE(Who);
    bool Last = Before;
    for (bool V : Values) {
      EXPECT_NE(V, Last) << "a message where the value stayed";
      Last = V;
    }
    EXPECT_EQ(Last, After) << "a change of the value shown that was not heard";
  }

  std::unique_ptr<TForm> Form;
  TPanel *A = nullptr, *B = nullptr, *Moved = nullptr, *Follower = nullptr, *OwnValue = nullptr;
  std::vector<THintHeard> Heard;
};

TEST_F(ShowHintMoves, EveryChangeOfTheValueShownIsHeardOnce) {
  enum TMove { ToB, IntoB, ToNoParent };
  struct Case {
    const char* Name;
    bool AShows, BShows;
    bool MovedFollows;  // ParentShowHint of the moved control
    bool MovedOwn;      // the value the moved control keeps of its own
    TMove Move;
    // -1: only the rule above is checked. Leaving a parent and arriving at the next are
    // heard each for itself: between two parents that show hints, the moment without a parent
    // shows the control's own value.
    Integer MessagesToMoved;
  } Cases[] = {
      {"to a parent that shows hints", false, true, true, false, ToB, 1},
      {"to a parent that shows none", true, false, true, false, ToB, 1},
      {"to a parent that shows none, inserted there", true, false, true, false, IntoB, 1},
      {"to a parent that shows hints, inserted there", false, true, true, false, IntoB, 1},
      {"between two parents that show hints", true, true, true, false, ToB, -1},
      {"between two parents that show hints, inserted there", true, true, true, false, IntoB, -1},
      {"between two parents that show none", false, false, true, false, ToB, 0},
      {"taken off a parent that shows hints", true, false, true, false, ToNoParent, 1},
      {"taken off a parent that shows none", false, false, true, false, ToNoParent, 0},
      {"taken off a parent like its own value", true, false, true, true, ToNoParent, 0},
      {"without ParentShowHint, to a parent that shows none", true, false, false, true, ToB, 0},
      {"without ParentShowHint, taken off its parent", true, false, false, false, ToNoParent, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetUp();
    A->SetShowHint(C.AShows);
    B->SetShowHint(C.BShows);
    Moved->SetShowHint(C.MovedOwn);
    Moved->SetParentShowHint(C.MovedFollows);
    const bool MovedBefore = Moved->ShowHint();
    const bool FollowerBefore = Follower->ShowHint();
    for (TControl* L : {static_cast<TControl*>(Moved), static_cast<TControl*>(Follower),
                        static_cast<TControl*>(OwnValue)})
      Listen(L);
    switch (C.Move) {
      case ToB: Moved->SetParent(B); break;
      case IntoB: B->InsertControl(Moved); break;
      case ToNoParent: Moved->SetParent(nullptr); break;
    }
    ASSERT_EQ(Moved->Parent(), C.Move == ToNoParent ? nullptr : B);
    ExpectEachChangeHeard(ValuesHeardBy(Moved), MovedBefore, Moved->ShowHint(), "moved");
    ExpectEachChangeHeard(ValuesHeardBy(Follower), FollowerBefore, Follower->ShowHint(),
                          "its child that follows it");
    EXPECT_TRUE(ValuesHeardBy(OwnValue).empty()) << "its child with a value of its own";
    if (C.MessagesToMoved >= 0)
      EXPECT_EQ(static_cast<Integer>(ValuesHeardBy(Moved).size()), C.MessagesToMoved);
    // The moved control hears before its children.
    for (std::size_t i = 0; i < Heard.size(); ++i)
      if (Heard[i].Control == Follower) {
        ASSERT_GT(i, 0u);
        EXPECT_EQ(Heard[i - 1].Control, Moved);
      }
    Heard.clear();
    Form.reset();
  }
}

// A parent that refuses the control leaves it without a parent: the value it shows then is its
// own, and it hears so when that differs from the one it showed.
TEST_F(ShowHintMoves, AControlARefusingParentLeavesParentlessHearsItsOwnValue) {
  A->SetShowHint(true);
  B->SetShowHint(true);
  B->SetWindowProc([Old = B->WindowProc()](TMessage& M) {
    if (M.Msg == CM_CONTROLLISTCHANGE && MessageRecord<TCMControlListChange>(M).Inserting)
      throw EInvalidOperation(u"not here");
    Old(M);
  });
  const std::function<void()> Moves[] = {[this] { Moved->SetParent(B); },
                                         [this] { B->InsertControl(Moved); }};
  Listen(Moved);
  Listen(Follower);
  for (const auto& Move : Moves) {
    Moved->SetParent(A);
    Heard.clear();
    ASSERT_TRUE(Moved->ShowHint());
    EXPECT_THROW(Move(), EInvalidOperation);
    ASSERT_EQ(Moved->Parent(), nullptr);
    EXPECT_FALSE(Moved->ShowHint());
    ExpectEachChangeHeard(ValuesHeardBy(Moved), true, false, "moved");
    ExpectEachChangeHeard(ValuesHeardBy(Follower), true, false, "its child that follows it");
  }
}

}  // namespace
