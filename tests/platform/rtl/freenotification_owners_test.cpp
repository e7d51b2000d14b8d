// Free notification between components of one owner: the owner tells them of each other while
// they share it; once one of them is taken off it or moved to another owner, the link they
// asked for must tell them instead, once per component that goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

namespace {

std::vector<std::string>* LinkLog = nullptr;

// Logs "<me> heard -<other>" for every opRemove it hears of a named component, and drops its
// reference when told the referenced component is removed.
class TLinkProbe : public TComponent {
  MORVELT_CLASS(TLinkProbe, TComponent)
public:
  TLinkProbe(TComponent* AOwner, const char* AName) : TComponent(AOwner) {
    SetName(Utf8ToString(AName));
  }
  void Watch(TComponent* C) {
    Ref = C;
    C->FreeNotification(this);
  }
  // How often it heard that AName went, since the last Forget.
  int Heard(const char* AName) const {
    return static_cast<int>(std::count(Removed.begin(), Removed.end(), std::string(AName)));
  }
  void Forget() { Removed.clear(); }
  TComponent* Ref = nullptr;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || AComponent == this) return;
    // Only the TComponent part may be left: the name is a member of it.
    const std::string Other = StringToUtf8(AComponent->Name());
    Removed.push_back(Other);
    if (LinkLog) LinkLog->push_back(StringToUtf8(Name()) + " heard -" + Other);
    if (AComponent == Ref) Ref = nullptr;
  }

private:
  std::vector<std::string> Removed;
};

struct TTwoForms {
  std::unique_ptr<TLinkProbe> F1 = std::make_unique<TLinkProbe>(nullptr, "F1");
  std::unique_ptr<TLinkProbe> F2 = std::make_unique<TLinkProbe>(nullptr, "F2");
};

// A watches B (A asked to be told when B goes); both start on F1. Then Setup moves them about,
// and the one named Goes is freed: the other one must hear it once and drop its reference.
struct TPartCase {
  const char* Name;
  std::function<void(TTwoForms& F, TLinkProbe* A, TLinkProbe* B)> Setup;
  bool AGoes;  // else B goes
  bool FreedByOwner = false;  // freed with its owner (which must not own the other one)
};

void ExpectOtherHearsOnce(const TPartCase& C) {
  SCOPED_TRACE(C.Name);
  TTwoForms F;
  auto* A = new TLinkProbe(F.F1.get(), "A");
  auto* B = new TLinkProbe(F.F1.get(), "B");
  A->Watch(B);
  B->Watch(A);  // a second request of the same pair adds nothing
  std::unique_ptr<TLinkProbe> FreeA, FreeB;  // whichever ends up without owner
  C.Setup(F, A, B);
  if (!A->Owner()) FreeA.reset(A);
  if (!B->Owner()) FreeB.reset(B);
  TLinkProbe* Goes = C.AGoes ? A : B;
  TLinkProbe* Stays = C.AGoes ? B : A;
  Stays->Ref = Goes;
  Stays->Forget();
  if (C.FreedByOwner) {
    ASSERT_NE(Goes->Owner(), nullptr);
    ASSERT_NE(Goes->Owner(), Stays->Owner());
    if (Goes->Owner() == F.F1.get()) F.F1.reset(); else F.F2.reset();
  } else if (Goes == A && FreeA) {
    FreeA.reset();
  } else if (Goes == B && FreeB) {
    FreeB.reset();
  } else {
    delete Goes;
  }
  EXPECT_EQ(Stays->Heard(C.AGoes ? "A" : "B"), 1);
  EXPECT_EQ(Stays->Ref, nullptr);
}

TEST(FreeNotificationOwners, TheOneLeftHearsOnceWhateverOwnersTheyPartedTo) {
  auto TakeOffA = [](TTwoForms& F, TLinkProbe* A, TLinkProbe*) { F.F1->RemoveComponent(A); };
  auto TakeOffB = [](TTwoForms& F, TLinkProbe*, TLinkProbe* B) { F.F1->RemoveComponent(B); };
  auto MoveA = [](TTwoForms& F, TLinkProbe* A, TLinkProbe*) { F.F2->InsertComponent(A); };
  auto MoveB = [](TTwoForms& F, TLinkProbe*, TLinkProbe* B) { F.F2->InsertComponent(B); };
  auto MoveBoth = [](TTwoForms& F, TLinkProbe* A, TLinkProbe* B) {
    F.F2->InsertComponent(A);
    F.F2->InsertComponent(B);
  };
  const TPartCase Cases[] = {
      {"sharing the owner, B goes", [](TTwoForms&, TLinkProbe*, TLinkProbe*) {}, false},
      {"sharing the owner, A goes", [](TTwoForms&, TLinkProbe*, TLinkProbe*) {}, true},
      {"A taken off, B goes", TakeOffA, false},
      {"A taken off, B goes with its owner", TakeOffA, false, true},
      {"A taken off, A goes", TakeOffA, true},
      {"B taken off, B goes", TakeOffB, false},
      {"B taken off, A goes", TakeOffB, true},
      {"B taken off, A goes with its owner", TakeOffB, true, true},
      {"A moved to another owner, B goes", MoveA, false},
      {"A moved to another owner, B goes with its owner", MoveA, false, true},
      {"A moved to another owner, A goes with its owner", MoveA, true, true},
      {"B moved to another owner, B goes", MoveB, false},
      {"B moved to another owner, A goes", MoveB, true},
      {"both moved to one other owner, B goes", MoveBoth, false},
      {"both moved to one other owner, A goes", MoveBoth, true},
      {"both moved to one other owner, then A taken off it, B goes",
       [&](TTwoForms& F, TLinkProbe* A, TLinkProbe* B) {
         MoveBoth(F, A, B);
         F.F2->RemoveComponent(A);
       },
       false},
      {"both moved to one other owner, then B moved back, B goes with its owner",
       [&](TTwoForms& F, TLinkProbe* A, TLinkProbe* B) {
         MoveBoth(F, A, B);
         F.F1->InsertComponent(B);
       },
       false, true},
      {"A taken off and put back, then B taken off, A goes",
       [](TTwoForms& F, TLinkProbe* A, TLinkProbe* B) {
         F.F1->RemoveComponent(A);
         F.F1->InsertComponent(A);
         F.F1->RemoveComponent(B);
       },
       true},
      {"both taken off, B goes",
       [](TTwoForms& F, TLinkProbe* A, TLinkProbe* B) {
         F.F1->RemoveComponent(A);
         F.F1->RemoveComponent(B);
       },
       false},
  };
  for (const TPartCase& C : Cases) ExpectOtherHearsOnce(C);
}

// A link asked for between two components of different owners goes into reserve when they come
// to share an owner, and each hears of the other once.
TEST(FreeNotificationOwners, ALinkAcrossOwnersMovedOntoOneOwnerIsHeardOnce) {
  for (bool MoveA : {true, false}) {
    SCOPED_TRACE(MoveA ? "A moved" : "B moved");
    TTwoForms F;
    auto* A = new TLinkProbe(F.F1.get(), "A");
    auto* B = new TLinkProbe(F.F2.get(), "B");
    A->Watch(B);
    (MoveA ? F.F2 : F.F1)->InsertComponent(MoveA ? A : B);
    ASSERT_EQ(A->Owner(), B->Owner());
    A->Forget();
    delete B;
    EXPECT_EQ(A->Heard("B"), 1);
    EXPECT_EQ(A->Ref, nullptr);
  }
}

// A link let go of while the two share an owner stays gone once they part; a link let go of
// after they parted likewise.
TEST(FreeNotificationOwners, ALinkLetGoOfIsNotRenewedByParting) {
  for (bool LetGoFirst : {true, false}) {
    SCOPED_TRACE(LetGoFirst ? "let go of, then parted" : "parted, then let go of");
    TTwoForms F;
    auto* A = new TLinkProbe(F.F1.get(), "A");
    std::unique_ptr<TLinkProbe> B(new TLinkProbe(F.F1.get(), "B"));
    A->Watch(B.get());
    if (LetGoFirst) B->RemoveFreeNotification(A);
    F.F1->RemoveComponent(B.get());
    if (!LetGoFirst) A->RemoveFreeNotification(B.get());
    A->Forget();
    B.reset();
    EXPECT_EQ(A->Heard("B"), 0);
  }
}

// An owner freeing both frees them last to first: the one freed second hears of the first once,
// and the one freed first, whether it watched or was watched, is never reached afterwards.
TEST(FreeNotificationOwners, AnOwnerFreeingBothTellsEachOnceAndReachesNoneFreed) {
  struct Case {
    const char* Name;
    bool WatcherFirst;  // created first, so freed last
    bool TakeOffAndBack;  // parted and put back before the owner goes
    std::vector<std::string> Heard;
  } Cases[] = {
      {"the watched one freed first", true, false, {"A heard -B"}},
      {"the watcher freed first", false, false, {"B heard -A"}},
      {"parted and back, the watched one freed first", true, true, {"A heard -B"}},
      {"parted and back, the watcher freed first", false, true, {"B heard -A"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Entries;
    auto* Owner = new TLinkProbe(nullptr, "Owner");
    TLinkProbe* A = nullptr;
    TLinkProbe* B = nullptr;
    if (C.WatcherFirst) {
      A = new TLinkProbe(Owner, "A");
      B = new TLinkProbe(Owner, "B");
    } else {
      B = new TLinkProbe(Owner, "B");
      A = new TLinkProbe(Owner, "A");
    }
    A->Watch(B);
    if (C.TakeOffAndBack) {
      Owner->RemoveComponent(A);
      Owner->InsertComponent(A);
      A->SetComponentIndex(C.WatcherFirst ? 0 : 1);
    }
    LinkLog = &Entries;
    Owner->Free();
    LinkLog = nullptr;
    // The owner hears of both; keep what A and B heard of each other.
    Entries.erase(std::remove_if(Entries.begin(), Entries.end(),
                                 [](const std::string& S) { return S.rfind("Owner", 0) == 0; }),
                  Entries.end());
    EXPECT_EQ(Entries, C.Heard);
  }
}

// A component that parted from its fellow and went first leaves no link behind in the fellow,
// which would otherwise reach it when it goes itself.
TEST(FreeNotificationOwners, TheOneThatPartedAndWentFirstIsNotReachedLater) {
  std::vector<std::string> Entries;
  TTwoForms F;
  auto* A = new TLinkProbe(F.F1.get(), "A");
  auto* B = new TLinkProbe(F.F1.get(), "B");
  A->Watch(B);
  F.F2->InsertComponent(A);
  delete A;
  LinkLog = &Entries;
  delete B;
  F.F1.reset();
  LinkLog = nullptr;
  EXPECT_EQ(Entries, (std::vector<std::string>{"F1 heard -B"}));
}

}  // namespace
