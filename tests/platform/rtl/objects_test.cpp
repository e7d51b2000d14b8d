// The object model: class information, assignment, ownership, names, notifications and the
// loading bracket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

namespace {

std::vector<std::string>* Log = nullptr;

void Note(const std::string& S) {
  if (Log) Log->push_back(S);
}

// A component that logs what happens to it and may hold a reference to another component,
// which it drops when told that component is removed.
class TProbe : public TComponent {
  MORVELT_CLASS(TProbe, TComponent)
public:
  explicit TProbe(TComponent* AOwner, const char* AName = "") : TComponent(AOwner) {
    SetName(Utf8ToString(AName));
  }
  ~TProbe() override { Note("free " + StringToUtf8(Name())); }

  void SetRef(TComponent* C) {
    Ref = C;
    if (C) C->FreeNotification(this);
  }
  TComponent* Ref = nullptr;
  std::vector<std::string> Seen;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Seen.push_back(std::string(Operation == opInsert ? "+" : "-") +
                   StringToUtf8(AComponent->Name()));
    if (Operation == opRemove && AComponent == Ref) Ref = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    Note("loaded " + StringToUtf8(Name()) +
         (ComponentState().Contains(csReading) ? " reading" : ""));
  }
};

class TProbeChild : public TProbe {
  MORVELT_CLASS(TProbeChild, TProbe)
public:
  using TProbe::TProbe;
};

// No class record of its own.
class TUndeclared : public TProbe {
public:
  using TProbe::TProbe;
};

class TLogFixture : public ::testing::Test {
protected:
  void SetUp() override { Log = &Entries; }
  void TearDown() override { Log = nullptr; }
  std::vector<std::string> Entries;
};

using ObjectsTest = TLogFixture;

}  // namespace

TEST(ClassInfo, NamesParentsAndRegistry) {
  TProbeChild C(nullptr);
  TUndeclared U(nullptr);
  EXPECT_EQ(C.ClassName(), u"TProbeChild");
  EXPECT_EQ(C.ClassParent(), TProbe::StaticClass());
  EXPECT_EQ(U.ClassName(), u"TUndeclared");  // its own name, its ancestor's record
  EXPECT_EQ(U.ClassType(), TProbe::StaticClass());

  struct Case {
    TClass Class;
    bool Expected;
  };
  for (const Case& K :
       {Case{TObject::StaticClass(), true}, Case{TPersistent::StaticClass(), true},
        Case{TComponent::StaticClass(), true}, Case{TProbeChild::StaticClass(), true},
        Case{TStrings::StaticClass(), false}})
    EXPECT_EQ(C.InheritsFrom(K.Class), K.Expected) << StringToUtf8(K.Class->ClassName());
  EXPECT_TRUE(C.InheritsFrom(u"tcomponent"));
  EXPECT_FALSE(C.InheritsFrom(u"TStringList"));
  EXPECT_TRUE(C.Is<TProbe>());

  EXPECT_EQ(GetClass(u"TProbeChild"), nullptr);
  RegisterClasses({TProbeChild::StaticClass(), TStringList::StaticClass()});
  EXPECT_EQ(GetClass(u"tprobechild"), TProbeChild::StaticClass());
  EXPECT_EQ(FindClass(u"TStringList")->ClassParent(), TStrings::StaticClass());
  auto Listed = [] {
    const std::vector<TClass> All = RegisteredClasses();
    return std::count(All.begin(), All.end(), TProbeChild::StaticClass());
  };
  EXPECT_EQ(Listed(), 1);
  UnRegisterClass(TProbeChild::StaticClass());
  EXPECT_EQ(Listed(), 0);
  try {
    FindClass(u"TProbeChild");
    FAIL();
  } catch (const EClassNotFound& E) {
    EXPECT_EQ(E.Message(), u"Class TProbeChild not found");
  }
}

TEST(Persistent, AssignErrorNamesBothClasses) {
  TProbe A(nullptr), B(nullptr);
  try {
    A.Assign(&B);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"Cannot assign a TProbe to a TProbe");
  }
  TStringList L;
  try {
    L.Assign(&A);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"Cannot assign a TProbe to a TStringList");
  }
  try {
    L.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"Cannot assign a nil to a TStringList");
  }
}

TEST_F(ObjectsTest, OwnershipOrderIndexAndDestruction) {
  auto* Owner = new TProbe(nullptr, "Owner");
  auto* A = new TProbe(Owner, "A");
  auto* B = new TProbe(Owner, "B");
  auto* C = new TProbe(Owner, "C");
  auto* Grand = new TProbe(B, "Grand");
  ASSERT_EQ(Owner->ComponentCount(), 3);
  EXPECT_EQ(Owner->Components(0), A);
  EXPECT_EQ(C->ComponentIndex(), 2);
  EXPECT_EQ(Owner->ComponentIndex(), -1);
  EXPECT_THROW(Owner->Components(3), EListError);

  C->SetComponentIndex(0);
  EXPECT_EQ(Owner->Components(0), C);
  EXPECT_EQ(Owner->Components(1), A);
  C->SetComponentIndex(99);  // clamped to the end
  EXPECT_EQ(Owner->Components(2), C);

  // Moving a component to another owner takes it out of the first.
  TProbe Other(nullptr, "Other");
  Other.InsertComponent(A);
  EXPECT_EQ(A->Owner(), &Other);
  EXPECT_EQ(Owner->ComponentCount(), 2);
  Other.RemoveComponent(A);
  Owner->InsertComponent(A);

  EXPECT_EQ(Grand->Owner(), B);
  Owner->Free();
  // The order is now B, C, A (A was inserted again at the end). Owned components go last to
  // first; each one's own destructor body runs before the components it owns go.
  EXPECT_EQ(Entries,
            (std::vector<std::string>{"free Owner", "free A", "free C", "free B", "free Grand"}));
}

TEST(Components, NamesAreValidatedAndFoundWithoutCase) {
  TProbe Owner(nullptr, "Owner");
  auto* A = new TProbe(&Owner, "Button1");
  new TProbe(&Owner, "_edit_2");
  EXPECT_EQ(Owner.FindComponent(u"BUTTON1"), A);
  EXPECT_EQ(Owner.FindComponent(u"_EDIT_2")->Name(), u"_edit_2");
  EXPECT_EQ(Owner.FindComponent(u""), nullptr);
  EXPECT_EQ(Owner.FindComponent(u"Missing"), nullptr);

  struct Case {
    const char16_t* Name;
    const char16_t* Message;
  };
  for (const Case& K : {Case{u"1abc", u"'1abc' is not a valid component name"},
                        Case{u"a b", u"'a b' is not a valid component name"},
                        Case{u"BUTTON1", u"A component named BUTTON1 already exists"}}) {
    auto* B = new TProbe(&Owner);
    try {
      B->SetName(K.Name);
      ADD_FAILURE() << StringToUtf8(K.Name);
    } catch (const EComponentError& E) {
      EXPECT_EQ(E.Message(), K.Message);
    }
    EXPECT_EQ(B->Name(), u"");
    delete B;
  }
  A->SetName(u"BUTTON1");  // a change of case only is no clash with itself
  EXPECT_EQ(A->Name(), u"BUTTON1");
  A->SetName(u"");
  EXPECT_EQ(Owner.FindComponent(u"Button1"), nullptr);
  // Two unnamed components do not clash.
  new TProbe(&Owner);
  new TProbe(&Owner);

  // A move to an owner that already has the name fails and leaves the component where it was.
  TProbe Other(nullptr, "Other");
  auto* Clash = new TProbe(&Other, "Edit");
  new TProbe(&Owner, "Edit");
  EXPECT_THROW(Owner.InsertComponent(Clash), EComponentError);
  EXPECT_EQ(Clash->Owner(), &Other);
  EXPECT_EQ(Other.FindComponent(u"Edit"), Clash);
}

TEST(Components, InsertAndRemoveAreBroadcastToTheOwnersComponents) {
  TProbe Owner(nullptr, "Owner");
  auto* A = new TProbe(nullptr, "A");
  auto* B = new TProbe(nullptr, "B");
  Owner.InsertComponent(A);
  Owner.InsertComponent(B);
  EXPECT_EQ(Owner.Seen, (std::vector<std::string>{"+A", "+B"}));
  EXPECT_EQ(A->Seen, (std::vector<std::string>{"+A", "+B"}));
  EXPECT_EQ(B->Seen, (std::vector<std::string>{"+B"}));
  // A component created with an owner is announced from the constructor, before it has a name.
  new TProbe(&Owner, "C");
  EXPECT_EQ(A->Seen.back(), "+");
  A->Seen.clear();
  delete B;
  EXPECT_EQ(A->Seen, (std::vector<std::string>{"-B"}));
  EXPECT_EQ(Owner.Seen.back(), "-B");
}

TEST_F(ObjectsTest, FreedComponentClearsEveryReferenceToIt) {
  // References across owners (free notification), between siblings (the owner tells them)
  // and to a component freed together with its owner.
  auto* FormA = new TProbe(nullptr, "FormA");
  auto* FormB = new TProbe(nullptr, "FormB");
  auto* Target = new TProbe(FormA, "Target");
  auto* Sibling = new TProbe(FormA, "Sibling");
  auto* Remote1 = new TProbe(FormB, "Remote1");
  auto* Remote2 = new TProbe(FormB, "Remote2");
  TProbe Free(nullptr, "Free");
  Sibling->SetRef(Target);
  Remote1->SetRef(Target);
  Remote2->SetRef(Target);
  Free.SetRef(Target);
  Target->SetRef(Remote1);  // links both ways at once

  delete Target;
  EXPECT_EQ(Sibling->Ref, nullptr);
  EXPECT_EQ(Remote1->Ref, nullptr);
  EXPECT_EQ(Remote2->Ref, nullptr);
  EXPECT_EQ(Free.Ref, nullptr);

  // Freeing the owner frees the referenced component; outsiders hear of it.
  auto* Target2 = new TProbe(FormA, "Target2");
  Remote1->SetRef(Target2);
  Free.SetRef(Target2);
  Sibling->SetRef(Target2);
  delete FormA;
  EXPECT_EQ(Remote1->Ref, nullptr);
  EXPECT_EQ(Free.Ref, nullptr);

  // A component that asked for notification and is freed first leaves no link behind.
  auto* Holder = new TProbe(nullptr, "Holder");
  Holder->SetRef(Remote2);
  delete Holder;
  Remote2->Seen.clear();
  delete FormB;  // would reach a freed Holder if the link had stayed

  // After RemoveFreeNotification the link is gone both ways.
  auto* Watched = new TProbe(nullptr, "Watched");
  TProbe Watcher(nullptr, "Watcher");
  Watcher.SetRef(Watched);
  Watcher.RemoveFreeNotification(Watched);
  delete Watched;
  EXPECT_EQ(Watcher.Ref, Watched);  // not told any more (the pointer is stale, never used)
  Watcher.Ref = nullptr;
}

TEST_F(ObjectsTest, DestroyingIsSetBeforeOwnedComponentsGo) {
  struct TWatch : public TProbe {
    using TProbe::TProbe;
    ~TWatch() override {
      Note(std::string("destroying=") + (ComponentState().Contains(csDestroying) ? "yes" : "no"));
    }
  };
  auto* Owner = new TProbe(nullptr, "Owner");
  new TWatch(Owner, "W");
  Owner->Free();  // the owner marks everything it owns before any destructor runs
  auto* Alone = new TWatch(nullptr, "Alone");
  FreeAndNil(Alone);
  EXPECT_EQ(Alone, nullptr);
  EXPECT_EQ(Entries, (std::vector<std::string>{"free Owner", "destroying=yes", "free W",
                                               "destroying=yes", "free Alone"}));
}

TEST_F(ObjectsTest, LoadingBracketCoversOwnedAndNewComponents) {
  TProbe Form(nullptr, "Form");
  auto* A = new TProbe(&Form, "A");
  auto* AA = new TProbe(A, "AA");
  Form.BeginLoading();
  for (TComponent* C : {static_cast<TComponent*>(&Form), static_cast<TComponent*>(A),
                        static_cast<TComponent*>(AA)}) {
    EXPECT_TRUE(C->ComponentState().Contains(csLoading));
    EXPECT_TRUE(C->ComponentState().Contains(csReading));
  }
  auto* B = new TProbe(&Form, "B");  // created inside the bracket
  auto* Gone = new TProbe(&Form, "Gone");
  auto* BB = new TProbe(B, "BB");
  EXPECT_TRUE(BB->ComponentState().Contains(csLoading));
  delete Gone;  // freed before the end: skipped

  // A bracket opened on a covered component nests in the outer one.
  B->BeginLoading();
  B->EndLoading();
  EXPECT_TRUE(B->ComponentState().Contains(csLoading));
  EXPECT_TRUE(Entries.size() == 1 && Entries[0] == "free Gone");

  Form.BeginLoading();  // nesting on the root itself
  Form.EndLoading();
  EXPECT_TRUE(Form.ComponentState().Contains(csReading));

  Entries.clear();
  Form.EndLoading();
  // Root first, then the order of covering; csReading is gone when Loaded runs.
  EXPECT_EQ(Entries, (std::vector<std::string>{"loaded Form", "loaded A", "loaded AA", "loaded B",
                                               "loaded BB"}));
  for (TComponent* C :
       {static_cast<TComponent*>(&Form), static_cast<TComponent*>(A), static_cast<TComponent*>(AA),
        static_cast<TComponent*>(B), static_cast<TComponent*>(BB)}) {
    EXPECT_FALSE(C->ComponentState().Contains(csLoading));
    EXPECT_FALSE(C->ComponentState().Contains(csReading));
  }
  // After the bracket new components are not loading.
  auto* C = new TProbe(&Form, "C");
  EXPECT_FALSE(C->ComponentState().Contains(csLoading));
  Form.EndLoading();  // unmatched: nothing
}

TEST_F(ObjectsTest, ComponentMovedOutOfAnOpenBracketOutlivesItsRoot) {
  auto* Form = new TProbe(nullptr, "Form");
  auto* Moved = new TProbe(Form, "Moved");
  TProbe Other(nullptr, "Other");
  Form->BeginLoading();
  Other.InsertComponent(Moved);  // still covered by the bracket of Form
  delete Form;                   // the bracket goes without ever ending
  EXPECT_FALSE(Moved->ComponentState().Contains(csLoading));
  EXPECT_FALSE(Moved->ComponentState().Contains(csReading));
  delete Moved;  // must not reach back into the freed Form
  EXPECT_EQ(Entries, (std::vector<std::string>{"free Form", "free Moved"}));
}

TEST(Events, BoundMethodsCompareByObjectAndMemberPlainCallablesByIdentity) {
  struct THandler : public TObject {
    void One(TObject*) { ++Calls; }
    void Two(TObject*) {}
    int Calls = 0;
  };
  THandler H1, H2;
  TNotifyEvent M1 = MakeMethod(&H1, &THandler::One);
  TNotifyEvent Empty;
  EXPECT_FALSE(Empty.Assigned());
  EXPECT_TRUE(M1.Assigned());
  EXPECT_EQ(M1, MakeMethod(&H1, &THandler::One));
  EXPECT_NE(M1, MakeMethod(&H2, &THandler::One));
  EXPECT_NE(M1, MakeMethod(&H1, &THandler::Two));
  EXPECT_EQ(Empty, TNotifyEvent(nullptr));
  EXPECT_EQ(Empty, TNotifyEvent(std::function<void(TObject*)>()));  // empty callable: empty event
  M1(nullptr);
  EXPECT_EQ(H1.Calls, 1);

  int Hits = 0;
  TNotifyEvent L1 = [&](TObject*) { ++Hits; };
  TNotifyEvent L2 = [&](TObject*) { ++Hits; };
  TNotifyEvent Copy = L1;
  EXPECT_EQ(L1, Copy);  // a copy is the same handler
  EXPECT_NE(L1, L2);    // two lambdas never are, even with the same body
  EXPECT_NE(L1, M1);
  EXPECT_NE(L1, Empty);
  Copy(nullptr);
  EXPECT_EQ(Hits, 1);
}

