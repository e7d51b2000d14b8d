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

namespace {

// Two forms; F1 holds a panel P, P holds a frame Q. A watcher W asks to be told when S goes
// (W->Watch(S)) and one of them moves within or out of that tree. Whatever the owners tell
// along the way, the link must outlive every move: when S (or W) is freed later, the other one
// hears it exactly once, and nothing reaches the freed one afterwards.
struct TTree {
  std::unique_ptr<TLinkProbe> F1 = std::make_unique<TLinkProbe>(nullptr, "F1");
  std::unique_ptr<TLinkProbe> F2 = std::make_unique<TLinkProbe>(nullptr, "F2");
  TLinkProbe* P = new TLinkProbe(F1.get(), "P");
  TLinkProbe* Q = new TLinkProbe(P, "Q");
  // "" is no owner.
  TComponent* At(const std::string& Where) const {
    if (Where == "F1") return F1.get();
    if (Where == "F2") return F2.get();
    if (Where == "P") return P;
    if (Where == "Q") return Q;
    return nullptr;
  }
};

struct TMoveCase {
  const char* Name;
  const char* WAt;
  const char* SAt;
  char Mover;      // 'W' or 'S'
  const char* To;  // "" takes it off its owner
};

const TMoveCase MoveCases[] = {
    {"watcher on the form, watched on its panel; watcher moved to another form", "F1", "P", 'W',
     "F2"},
    {"watcher on the form, watched on its panel; watcher taken off", "F1", "P", 'W', ""},
    {"watcher on the form, watched on its frame; watcher moved to another form", "F1", "Q", 'W',
     "F2"},
    {"watcher on the form, watched on its panel; watcher moved into the panel's frame", "F1", "P",
     'W', "Q"},
    {"watcher on the panel, watched on the form; watched moved to another form", "P", "F1", 'S',
     "F2"},
    {"watcher on the panel, watched on the form; watched taken off", "P", "F1", 'S', ""},
    {"watcher on the frame, watched on the form; watched taken off", "Q", "F1", 'S', ""},
    {"watcher on the panel, watched on the form; watcher moved to another form", "P", "F1", 'W',
     "F2"},
    {"watcher on the panel, watched on the form; watcher taken off", "P", "F1", 'W', ""},
    {"watcher on another form; moved onto the watched one's panel", "F2", "F1", 'W', "P"},
    {"watcher on another form; watched moved onto the watcher's form", "F2", "P", 'S', "F2"},
    {"watched on another form; watcher moved into the watched one's owner", "F1", "F2", 'W',
     "F2"},
    {"both on the form; watcher moved onto the panel", "F1", "F1", 'W', "P"},
    {"both on the form; watched moved onto the panel", "F1", "F1", 'S', "P"},
    {"both on the form; watcher taken off", "F1", "F1", 'W', ""},
    {"neither owned; watcher put on the form", "", "", 'W', "F1"},
};

// AskFirst: the notice is asked before the move, else after it. FreeWatcherFirst: the watcher
// goes first (the watched one must hear it once and not reach it when it goes itself), else
// the watched one goes (the watcher hears it once and drops its reference).
void RunMove(const TMoveCase& C, bool AskFirst, bool FreeWatcherFirst) {
  SCOPED_TRACE(std::string(C.Name) + (AskFirst ? ", asked before the move" : ", asked after it") +
               (FreeWatcherFirst ? ", the watcher goes first" : ", the watched one goes"));
  TTree T;
  auto* W = new TLinkProbe(T.At(C.WAt), "W");
  auto* S = new TLinkProbe(T.At(C.SAt), "S");
  if (AskFirst) W->Watch(S);
  TLinkProbe* Mover = C.Mover == 'W' ? W : S;
  if (*C.To)
    T.At(C.To)->InsertComponent(Mover);
  else if (Mover->Owner())
    Mover->Owner()->RemoveComponent(Mover);
  if (!AskFirst) W->Watch(S);
  // Whichever ended without owner is the test's to free.
  std::unique_ptr<TLinkProbe> OwnW(W->Owner() ? nullptr : W);
  std::unique_ptr<TLinkProbe> OwnS(S->Owner() ? nullptr : S);
  auto FreeOne = [](TLinkProbe* X, std::unique_ptr<TLinkProbe>& Own) {
    if (Own)
      Own.reset();
    else
      delete X;
  };
  W->Forget();
  S->Forget();
  if (FreeWatcherFirst) {
    FreeOne(W, OwnW);
    EXPECT_EQ(S->Heard("W"), 1);
    FreeOne(S, OwnS);
  } else {
    FreeOne(S, OwnS);
    EXPECT_EQ(W->Heard("S"), 1);
    EXPECT_EQ(W->Ref, nullptr);
    FreeOne(W, OwnW);
  }
}

TEST(FreeNoticeMoves, TheLinkOutlivesEveryMoveAndIsHeardOnce) {
  for (const TMoveCase& C : MoveCases)
    for (bool AskFirst : {true, false})
      for (bool FreeWatcherFirst : {false, true}) RunMove(C, AskFirst, FreeWatcherFirst);
}

// The watched one goes with its form while the watcher sits on another (or on none): the form's
// own opRemove does not reach the watcher, the link does, once.
TEST(FreeNoticeMoves, TheWatchedOneFreedWithItsFormIsHeardOnce) {
  for (const char* WatcherTo : {"F2", ""}) {
    SCOPED_TRACE(*WatcherTo ? "watcher moved to another form" : "watcher taken off");
    TTree T;
    auto* W = new TLinkProbe(T.F1.get(), "W");
    auto* S = new TLinkProbe(T.P, "S");
    W->Watch(S);
    std::unique_ptr<TLinkProbe> OwnW;
    if (*WatcherTo) {
      T.F2->InsertComponent(W);
    } else {
      T.F1->RemoveComponent(W);
      OwnW.reset(W);
    }
    W->Forget();
    T.F1.reset();
    EXPECT_EQ(W->Heard("S"), 1);
    EXPECT_EQ(W->Ref, nullptr);
  }
}

// A component merely taken off its owner (not being freed) keeps the link its watcher holds,
// though the owner's opRemove reaches the watcher too: freed later, it tells the watcher once.
TEST(FreeNoticeMoves, AnOwnersRemovalDropsTheLinkOnlyOfAComponentBeingFreed) {
  std::vector<std::string> Entries;
  TTree T;
  auto* W = new TLinkProbe(T.P, "W");
  std::unique_ptr<TLinkProbe> S(new TLinkProbe(T.F1.get(), "S"));
  W->Watch(S.get());
  T.F1->RemoveComponent(S.get());
  EXPECT_EQ(W->Heard("S"), 1) << "the owner's opRemove reaches the panel's components";
  EXPECT_EQ(W->Ref, nullptr);
  W->Ref = S.get();
  W->Forget();
  LinkLog = &Entries;
  S.reset();
  LinkLog = nullptr;
  EXPECT_EQ(Entries, (std::vector<std::string>{"W heard -S"}));
  EXPECT_EQ(W->Ref, nullptr);
}

// An owner told to free what it owns, outside its own destruction: each component left hears
// of each one freed once, through the owner or the link, not through both.
TEST(FreeNoticeMoves, DestroyComponentsTellsEachOnce) {
  struct Case {
    const char* Name;
    const char* WAt;
    const char* SAt;
  } Cases[] = {
      {"fellows on the form", "F1", "F1"},
      {"watcher on the panel, watched on the form", "P", "F1"},
      {"watcher on another form", "F2", "F1"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTree T;
    auto* W = new TLinkProbe(T.At(C.WAt), "W");
    new TLinkProbe(T.At(C.SAt), "S");
    W->Watch(T.At(C.SAt)->FindComponent(u"S"));
    // Moved first so that it goes before the watcher, whose owner is freed after it.
    if (W->Owner() == T.F1.get()) W->SetComponentIndex(0);
    if (W->Owner() == T.P) T.P->SetComponentIndex(0);
    W->Forget();
    std::vector<std::string> Entries;
    LinkLog = &Entries;
    T.F1->DestroyComponents();
    LinkLog = nullptr;
    EXPECT_EQ(std::count(Entries.begin(), Entries.end(), "W heard -S"), 1);
  }
}

}  // namespace

namespace {

// True when C is owned by Owner, directly or further down.
bool OwnedUnder(const TComponent* C, const TComponent* Owner) {
  for (C = C->Owner(); C; C = C->Owner())
    if (C == Owner) return true;
  return false;
}

// After the move, a whole branch of the tree goes: a form, the panel or the frame is freed, or
// told to free what it owns. Whichever of the two went with it is heard by the other one once,
// and by nothing after it went; when both went, the one that went second heard the first once.
void RunBranchGoes(const TMoveCase& C, const char* Branch, bool OnlyWhatItOwns) {
  SCOPED_TRACE(std::string(C.Name) + "; then " + Branch +
               (OnlyWhatItOwns ? " frees what it owns" : " is freed"));
  TTree T;
  auto* W = new TLinkProbe(T.At(C.WAt), "W");
  auto* S = new TLinkProbe(T.At(C.SAt), "S");
  W->Watch(S);
  TLinkProbe* Mover = C.Mover == 'W' ? W : S;
  if (*C.To)
    T.At(C.To)->InsertComponent(Mover);
  else if (Mover->Owner())
    Mover->Owner()->RemoveComponent(Mover);
  std::unique_ptr<TLinkProbe> OwnW(W->Owner() ? nullptr : W);
  std::unique_ptr<TLinkProbe> OwnS(S->Owner() ? nullptr : S);
  TComponent* B = T.At(Branch);
  const bool WGoes = OwnedUnder(W, B);
  const bool SGoes = OwnedUnder(S, B);
  W->Forget();
  S->Forget();
  std::vector<std::string> Entries;
  LinkLog = &Entries;
  if (OnlyWhatItOwns) {
    B->DestroyComponents();
  } else if (B == T.F1.get()) {
    T.F1.reset();
  } else if (B == T.F2.get()) {
    T.F2.reset();
  } else {
    delete B;
  }
  LinkLog = nullptr;
  const auto Count = [&](const char* E) {
    return std::count(Entries.begin(), Entries.end(), std::string(E));
  };
  if (WGoes && SGoes) {
    EXPECT_EQ(Count("W heard -S") + Count("S heard -W"), 1);
  } else if (WGoes) {
    EXPECT_EQ(S->Heard("W"), 1);
  } else if (SGoes) {
    EXPECT_EQ(W->Heard("S"), 1);
    EXPECT_EQ(W->Ref, nullptr);
  } else {
    EXPECT_EQ(W->Heard("S") + S->Heard("W"), 0);
  }
  // What is left goes now: the one left alive hears nothing more of the one gone, and a pair
  // still whole hears each other once.
  Entries.clear();
  LinkLog = &Entries;
  OwnW.reset();
  OwnS.reset();
  T.F1.reset();
  T.F2.reset();
  LinkLog = nullptr;
  const long Later = Count("W heard -S") + Count("S heard -W");
  EXPECT_EQ(Later, (WGoes || SGoes) ? 0 : 1);
}

TEST(FreeNoticeMoves, ABranchThatGoesAfterAMoveIsHeardOnceByWhatStays) {
  for (const TMoveCase& C : MoveCases)
    for (const char* Branch : {"F1", "P", "Q", "F2"})
      for (bool OnlyWhatItOwns : {false, true}) RunBranchGoes(C, Branch, OnlyWhatItOwns);
}

}  // namespace
