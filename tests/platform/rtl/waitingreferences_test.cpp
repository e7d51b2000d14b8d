// A reference that waits for its module, step by step: what each thing a program does while the
// reference waits (or after it was set, or after it was reported) leaves of the reference, of
// the holder's csFixups and of the stored form.
//
//   state \ step        module read   module in code   module freed   holder freed
//   waiting             set, once     set, once        still waits    forgotten
//   set                 unchanged     unchanged        cleared        -
//   reported            unchanged     unchanged        -              -
//
//   state \ step        form read again          form written        set by code
//   waiting             one wait, set once       keeps the name      a component set stays
//   set                 -                        owner.name          -
//
// What the holder is told (ReferencesSettled, the start its Loaded put off), per state:
//
//   state \ step        its root's bracket closes   module read / in code     module freed
//   nothing waits       told once, after Loaded     -                         -
//   waiting             not told                    told once, csFixups gone  not told
//   set by code         not told                    told once, csFixups gone  not told
//   reported            not told                    not told                  -
//   still loading       told by its own bracket     not told (Loaded starts)  -
//
// A holder whose reference was reported hears ReferencesUnresolved instead: once per reading,
// after its Loaded (which ran with csFixups still set), and drops what it put off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ComponentStreams.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "StringPrinting.h"

namespace waitingrefs {

// A component that refers to another one and counts how often the reference is set.
class TWaitHolder : public TComponent {
  MORVELT_CLASS_PROPS(TWaitHolder, TComponent)
public:
  explicit TWaitHolder(TComponent* AOwner) : TComponent(AOwner) {}
  TComponent* Link() const { return FLink; }
  void SetLink(TComponent* V) {
    if (V && (Refuse || (!RefuseNamed.empty() && Name() == RefuseNamed)))
      throw Exception(u"Link refused");
    if (FLink) FLink->RemoveFreeNotification(this);
    FLink = V;
    if (V) V->FreeNotification(this);
    ++Sets;
  }
  // A second reference, to another module than Link's; stored only when it is set, as many
  // classes store their references.
  bool Link2Stored() const { return FLink2 != nullptr; }
  TComponent* Link2() const { return FLink2; }
  void SetLink2(TComponent* V) {
    if (FLink2) FLink2->RemoveFreeNotification(this);
    FLink2 = V;
    if (V) V->FreeNotification(this);
  }
  int Sets = 0;
  // A setter that raises (a component that rejects what it is given).
  bool Refuse = false;
  // The same for the holder of this name, from its reading on.
  static inline String RefuseNamed;
  // The holder of this name raises when it is told a reference came to nothing.
  static inline String RaiseUnresolvedNamed;
  // The holder of this name raises when it is told its references are settled (a start that
  // fails).
  static inline String RaiseSettledNamed;
  // How often it was told its references are settled, and whether it was then still waiting
  // or loading.
  int Told = 0;
  bool ToldEarly = false;
  // How often it was told a reference came to nothing, and whether its Loaded had run then.
  int Dropped = 0;
  bool LoadedRan = false;
  bool DroppedAfterLoaded = false;
  // Whether it still lacked a reference (csFixups) when its Loaded ran.
  bool LackedInLoaded = false;
  // The properties it was told came to nothing, and how many of them it had heard of when it
  // was told its settings are not whole.
  std::vector<String> CameToNothing;
  std::size_t HeardBeforeDropped = 0;

protected:
  void ReferencesSettled() override {
    ++Told;
    const TComponentState St = ComponentState();
    if (St.Contains(csFixups) || St.Contains(csLoading) || St.Contains(csReading))
      ToldEarly = true;
    if (!RaiseSettledNamed.empty() && Name() == RaiseSettledNamed)
      throw Exception(u"Start failed");
  }
  void ReferenceUnresolved(const String& PropName) override {
    CameToNothing.push_back(PropName);
    if (!RaiseUnresolvedNamed.empty() && Name() == RaiseUnresolvedNamed)
      throw Exception(u"Unresolved refused");
  }
  void ReferencesUnresolved() override {
    HeardBeforeDropped = CameToNothing.size();
    ++Dropped;
    DroppedAfterLoaded = LoadedRan && !ComponentState().Contains(csLoading);
  }
  void Loaded() override {
    LackedInLoaded = ComponentState().Contains(csFixups);
    TComponent::Loaded();
    LoadedRan = true;
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
    if (Operation == opRemove && AComponent == FLink2) FLink2 = nullptr;
  }

private:
  TComponent* FLink = nullptr;
  TComponent* FLink2 = nullptr;
};

}  // namespace waitingrefs

using waitingrefs::TWaitHolder;
MORVELT_PUBLISHED(TWaitHolder,
                  Published<&TWaitHolder::Link, &TWaitHolder::SetLink>(u"Link", u"TComponent"),
                  Published<&TWaitHolder::Link2, &TWaitHolder::SetLink2>(u"Link2",
                                                                          u"TComponent")
                      .Stored<&TWaitHolder::Link2Stored>())

namespace waitingrefs {
namespace {

struct TClasses {
  TClasses() {
    RegisterComponentClass<TWaitHolder>();
    RegisterComponentClass<TComponent>();
  }
  ~TClasses() {
    UnRegisterClass(TWaitHolder::StaticClass());
    UnRegisterClass(TComponent::StaticClass());
  }
};

TComponent* Named(TComponent* Owner, const Char* Name) {
  auto* C = new TComponent(Owner);
  C->SetName(Name);
  return C;
}

std::unique_ptr<TMemoryStream> Store(TComponent* Root) {
  auto S = std::make_unique<TMemoryStream>();
  TWriter(S.get()).WriteRootComponent(Root);
  S->SetPosition(0);
  return S;
}

void Load(TMemoryStream* S, TComponent* Root) {
  S->SetPosition(0);
  TReader(S).ReadRootComponent(Root);
}

// A form Form1 whose Holder links to Module1.Conn, and the module, written side by side.
struct TProgram {
  std::unique_ptr<TMemoryStream> Form, Module;
  TProgram() {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Conn = Named(Module1, u"Conn");
    TComponent* Form1 = Named(&App, u"Form1");
    auto* H = new TWaitHolder(Form1);
    H->SetName(u"Holder");
    H->SetLink(Conn);
    Form = Store(Form1);
    Module = Store(Module1);
  }
};

// A form read while Module1 is not there: its holder waits.
struct TWaitingForm {
  TComponent App{nullptr};
  TComponent* Form = Named(&App, u"Form1");
  TWaitHolder* Holder = nullptr;
  explicit TWaitingForm(TProgram& P) {
    Load(P.Form.get(), Form);
    Holder = static_cast<TWaitHolder*>(Form->FindComponent(u"Holder"));
  }
  TComponent* ReadModule(TProgram& P) {
    TComponent* M = Named(&App, u"Module1");
    Load(P.Module.get(), M);
    return M;
  }
};

TEST(WaitingReferences, AFormWrittenWhileItsReferenceWaitsKeepsTheReference) {
  TClasses Classes;
  TProgram P;
  TWaitingForm W(P);
  ASSERT_NE(W.Holder, nullptr);
  ASSERT_EQ(W.Holder->Link(), nullptr);
  // Saved again before its module came: the saved form still names Module1.Conn, so that the
  // form read from it links its holder as the user set it once the module is there.
  auto Saved = Store(W.Form);
  TComponent* Form2 = Named(&W.App, u"Form2");
  Load(Saved.get(), Form2);
  auto* H = static_cast<TWaitHolder*>(Form2->FindComponent(u"Holder"));
  ASSERT_NE(H, nullptr);
  TComponent* Module = W.ReadModule(P);
  TComponent* Conn = Module->FindComponent(u"Conn");
  EXPECT_EQ(H->Link(), Conn);
  EXPECT_FALSE(H->ComponentState().Contains(csFixups));
  // And the form that was saved still gets its module.
  EXPECT_EQ(W.Holder->Link(), Conn);
}

TEST(WaitingReferences, AComponentSetByCodeWhileTheReferenceWaitsIsKept) {
  TClasses Classes;
  TProgram P;
  TWaitingForm W(P);
  ASSERT_NE(W.Holder, nullptr);
  TComponent* Local = Named(W.Form, u"Local");
  W.Holder->SetLink(Local);
  // Written now, the form names what the code set.
  auto Saved = Store(W.Form);
  std::string Bytes(static_cast<const char*>(Saved->Memory()),
                    static_cast<std::size_t>(Saved->Size()));
  EXPECT_EQ(Bytes.find("Module1.Conn"), std::string::npos);
  // The module arriving later does not undo what the code set, and nothing waits any more.
  const int Sets = W.Holder->Sets;
  W.ReadModule(P);
  EXPECT_EQ(W.Holder->Link(), Local);
  EXPECT_EQ(W.Holder->Sets, Sets);
  EXPECT_FALSE(W.Holder->ComponentState().Contains(csFixups));
}

TEST(WaitingReferences, TheModuleArrivesAfterSteps) {
  TClasses Classes;
  TProgram P;
  // Steps taken while the reference waits, after which Module1 is read from its stream: the
  // reference is set once, to the module's Conn, and csFixups goes.
  enum TStep { Nothing, FormReadAgain, ModuleWithoutConnFreed, OtherModuleRead, FormWritten };
  struct TCase {
    const char* What;
    TStep Step;
  } Cases[] = {{"nothing", Nothing},
               {"the form read again from its stream", FormReadAgain},
               {"a Module1 without Conn made and freed", ModuleWithoutConnFreed},
               {"another module read", OtherModuleRead},
               {"the form written", FormWritten}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TWaitingForm W(P);
    ASSERT_NE(W.Holder, nullptr);
    switch (C.Step) {
      case Nothing: break;
      case FormReadAgain: Load(P.Form.get(), W.Form); break;
      case ModuleWithoutConnFreed: {
        TComponent* Empty = Named(&W.App, u"Module1");
        Named(Empty, u"Other");
        GlobalFixupReferences();
        delete Empty;
        break;
      }
      case OtherModuleRead: {
        TComponent* M2 = Named(&W.App, u"Module2");
        Load(P.Module.get(), M2);
        break;
      }
      case FormWritten: Store(W.Form); break;
    }
    EXPECT_EQ(W.Holder->Link(), nullptr);
    EXPECT_TRUE(W.Holder->ComponentState().Contains(csFixups));
    const int Before = W.Holder->Sets;
    TComponent* Module = W.ReadModule(P);
    EXPECT_EQ(W.Holder->Link(), Module->FindComponent(u"Conn"));
    EXPECT_EQ(W.Holder->Sets, Before + 1);
    EXPECT_FALSE(W.Holder->ComponentState().Contains(csFixups));
    // A set reference is written as the module's component.
    auto Saved = Store(W.Form);
    std::string Bytes(static_cast<const char*>(Saved->Memory()),
                      static_cast<std::size_t>(Saved->Size()));
    EXPECT_NE(Bytes.find("Module1.Conn"), std::string::npos);
  }
}

TEST(WaitingReferences, TheHolderIsToldOnceItsReferencesAreSettled) {
  TClasses Classes;
  TProgram P;
  // What is done after the form was read while Module1 is missing, and how often the holder is
  // told then; it is told only once nothing of it waits or loads.
  enum TStep { Nothing, ModuleRead, ModuleInCode, SetByCodeThenModuleRead, EmptyModuleFreed };
  struct TCase {
    const char* What;
    TStep Step;
    int Told;
  } Cases[] = {{"nothing", Nothing, 0},
               {"the module read", ModuleRead, 1},
               {"the module made in code", ModuleInCode, 1},
               {"a component set by code, then the module read", SetByCodeThenModuleRead, 1},
               {"a Module1 without Conn made and freed", EmptyModuleFreed, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TWaitingForm W(P);
    ASSERT_NE(W.Holder, nullptr);
    EXPECT_EQ(W.Holder->Told, 0);
    switch (C.Step) {
      case Nothing: break;
      case ModuleRead: W.ReadModule(P); break;
      case ModuleInCode: {
        TComponent* M = Named(&W.App, u"Module1");
        Named(M, u"Conn");
        GlobalFixupReferences();
        break;
      }
      case SetByCodeThenModuleRead:
        W.Holder->SetLink(Named(W.Form, u"Local"));
        EXPECT_EQ(W.Holder->Told, 0);
        W.ReadModule(P);
        break;
      case EmptyModuleFreed: {
        TComponent* Empty = Named(&W.App, u"Module1");
        Named(Empty, u"Other");
        GlobalFixupReferences();
        delete Empty;
        break;
      }
    }
    EXPECT_EQ(W.Holder->Told, C.Told);
    EXPECT_FALSE(W.Holder->ToldEarly);
    // Another module read later tells it nothing more.
    TComponent* M2 = Named(&W.App, u"Module2");
    Load(P.Module.get(), M2);
    EXPECT_EQ(W.Holder->Told, C.Told);
  }
}

TEST(WaitingReferences, AFormReadWholeTellsItsHolderOnceAfterEveryLoaded) {
  TClasses Classes;
  // The holder comes before the component it names in the stream: told once the bracket is
  // closed, with its link set.
  std::unique_ptr<TMemoryStream> S;
  {
    TComponent* Form1 = Named(nullptr, u"Form1");
    auto* H = new TWaitHolder(Form1);
    H->SetName(u"Holder");
    H->SetLink(Named(Form1, u"Target"));
    S = Store(Form1);
    delete Form1;
  }
  TComponent App(nullptr);
  TComponent* Form = Named(&App, u"Form1");
  Load(S.get(), Form);
  auto* H = static_cast<TWaitHolder*>(Form->FindComponent(u"Holder"));
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(H->Link(), Form->FindComponent(u"Target"));
  EXPECT_EQ(H->Told, 1);
  EXPECT_FALSE(H->ToldEarly);
}

TEST(WaitingReferences, AReportedReferenceIsNotSetByAModuleThatComesLater) {
  TClasses Classes;
  // The form names Module1.Gone while Module1 is there without it: reported, and a Gone made
  // afterwards is not linked behind the program's back.
  std::unique_ptr<TMemoryStream> S;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Form1 = Named(&App, u"Form1");
    auto* H = new TWaitHolder(Form1);
    H->SetName(u"Holder");
    H->SetLink(Named(Module1, u"Gone"));
    S = Store(Form1);
  }
  TComponent App(nullptr);
  TComponent* Module1 = Named(&App, u"Module1");
  TComponent* Form = Named(&App, u"Form1");
  EXPECT_THROW(Load(S.get(), Form), EReadError);
  auto* H = static_cast<TWaitHolder*>(Form->FindComponent(u"Holder"));
  ASSERT_NE(H, nullptr);
  EXPECT_FALSE(H->ComponentState().Contains(csFixups));
  Named(Module1, u"Gone");
  GlobalFixupReferences();
  EXPECT_EQ(H->Link(), nullptr);
  // Its settings are not whole: it is never told to start.
  EXPECT_EQ(H->Told, 0);
}

TEST(WaitingReferences, WhatTheProgramDoesAfterTheWaitBegan) {
  TClasses Classes;
  TProgram P;
  // Steps after the form was read while Module1 is missing; then Module1 is read (once, or a
  // second time after the first was freed). Expected: what the holder links to, how often it was
  // told, and whether the form written at the end names Module1.Conn.
  enum TStep { SetThenFreed, ModuleTwice, HolderWrittenAfterModuleFreed };
  struct TCase {
    const char* What;
    TStep Step;
    bool LinkedToModule;
    int Told;
    bool NamesModule;
  } Cases[] = {
      // What the program set is gone: nothing of its choice is left to keep.
      {"a component set by code, then freed, then the module read", SetThenFreed, true, 1, true},
      // The reference was set from the first module; the second one is not waited for.
      {"the module read, freed, and read again", ModuleTwice, false, 1, false},
      {"the module read and freed, the form written", HolderWrittenAfterModuleFreed, false, 1,
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TWaitingForm W(P);
    ASSERT_NE(W.Holder, nullptr);
    TComponent* Module = nullptr;
    switch (C.Step) {
      case SetThenFreed: {
        TComponent* Local = Named(W.Form, u"Local");
        W.Holder->SetLink(Local);
        delete Local;
        EXPECT_EQ(W.Holder->Link(), nullptr);
        Module = W.ReadModule(P);
        break;
      }
      case ModuleTwice:
        delete W.ReadModule(P);
        EXPECT_EQ(W.Holder->Link(), nullptr);
        Module = W.ReadModule(P);
        break;
      case HolderWrittenAfterModuleFreed:
        delete W.ReadModule(P);
        break;
    }
    EXPECT_EQ(W.Holder->Link() != nullptr, C.LinkedToModule);
    if (C.LinkedToModule && Module) EXPECT_EQ(W.Holder->Link(), Module->FindComponent(u"Conn"));
    EXPECT_EQ(W.Holder->Told, C.Told);
    EXPECT_FALSE(W.Holder->ComponentState().Contains(csFixups));
    auto Saved = Store(W.Form);
    std::string Bytes(static_cast<const char*>(Saved->Memory()),
                      static_cast<std::size_t>(Saved->Size()));
    EXPECT_EQ(Bytes.find("Module1.Conn") != std::string::npos, C.NamesModule);
  }
}

TEST(WaitingReferences, AHolderWithAReportedReferenceIsNotToldWhenItsOtherModuleArrives) {
  TClasses Classes;
  // The holder names Module1.Conn, which waits, and Module2.Gone, while Module2 is there
  // without it: that one is reported, so its settings are not whole, and Module1 arriving
  // later sets Link but does not tell it to start.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Module2 = Named(&App, u"Module2");
    TComponent* Form1 = Named(&App, u"Form1");
    auto* H = new TWaitHolder(Form1);
    H->SetName(u"Holder");
    H->SetLink(Named(Module1, u"Conn"));
    H->SetLink2(Named(Module2, u"Gone"));
    FormStream = Store(Form1);
    ModuleStream = Store(Module1);
  }
  TComponent App(nullptr);
  Named(&App, u"Module2");
  TComponent* Form = Named(&App, u"Form1");
  EXPECT_THROW(Load(FormStream.get(), Form), EReadError);
  auto* H = static_cast<TWaitHolder*>(Form->FindComponent(u"Holder"));
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(H->Told, 0);
  TComponent* Module1 = Named(&App, u"Module1");
  Load(ModuleStream.get(), Module1);
  EXPECT_EQ(H->Link(), Module1->FindComponent(u"Conn"));
  EXPECT_EQ(H->Link2(), nullptr);
  EXPECT_EQ(H->Told, 0);
}

TEST(WaitingReferences, AWaitingReferenceIsWrittenEvenWhereAnEmptyOneIsNotStored) {
  TClasses Classes;
  // Link2 is stored only when it is set: while it waits it is empty, and the form written then
  // still names Module1.Conn, which the form read back links once the module is there.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Form1 = Named(&App, u"Form1");
    auto* H = new TWaitHolder(Form1);
    H->SetName(u"Holder");
    H->SetLink2(Named(Module1, u"Conn"));
    FormStream = Store(Form1);
    ModuleStream = Store(Module1);
  }
  TComponent App(nullptr);
  TComponent* Form = Named(&App, u"Form1");
  Load(FormStream.get(), Form);
  auto Saved = Store(Form);
  std::string Bytes(static_cast<const char*>(Saved->Memory()),
                    static_cast<std::size_t>(Saved->Size()));
  EXPECT_NE(Bytes.find("Module1.Conn"), std::string::npos);
  TComponent* Form2 = Named(&App, u"Form2");
  Load(Saved.get(), Form2);
  TComponent* Module1 = Named(&App, u"Module1");
  Load(ModuleStream.get(), Module1);
  auto* H = static_cast<TWaitHolder*>(Form2->FindComponent(u"Holder"));
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(H->Link2(), Module1->FindComponent(u"Conn"));
}

TEST(WaitingReferences, AStandInTheHolderTakesItselfLeavesTheReferenceWaiting) {
  TClasses Classes;
  TProgram P;
  // The holder fills Link itself while Module1.Conn waits (as a component that cannot run
  // without one does), then the program may do something more; the form is written, then the
  // module arrives. A stand-in is not the user's choice: the waited name is written and the
  // module sets it. What the program sets is its choice, and a stand-in taken over it stays too.
  enum TStep { TakenOnly, TakenTwice, StandInFreed, ProgramSetsAfter, TakenOverProgram, BadName };
  struct TCase {
    const char* What;
    TStep Step;
    bool Waits;  // the name written, and Conn set when the module comes
  } Cases[] = {{"a stand-in taken", TakenOnly, true},
               {"a stand-in taken in place of an earlier one", TakenTwice, true},
               {"the stand-in freed", StandInFreed, true},
               {"the program sets a component after the stand-in", ProgramSetsAfter, false},
               {"a stand-in taken over what the program set", TakenOverProgram, false},
               {"a property that does not exist named", BadName, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TWaitingForm W(P);
    ASSERT_NE(W.Holder, nullptr);
    TComponent* StandIn = Named(W.Form, u"StandIn");
    TComponent* Local = Named(W.Form, u"Local");
    auto Take = [&W](TComponent* What, const Char* Prop = u"Link") {
      TComponent* Before = W.Holder->Link();
      W.Holder->SetLink(What);
      TakenWhileWaiting(W.Holder, Prop, Before, What);
    };
    TComponent* Expected = nullptr;  // what Link holds once the module came, when not Conn
    switch (C.Step) {
      case TakenOnly: Take(StandIn); break;
      case TakenTwice:
        Take(Local);
        Take(StandIn);
        break;
      case StandInFreed:
        Take(StandIn);
        delete StandIn;
        EXPECT_EQ(W.Holder->Link(), nullptr);
        break;
      case ProgramSetsAfter:
        Take(StandIn);
        W.Holder->SetLink(Local);
        Expected = Local;
        break;
      case TakenOverProgram:
        W.Holder->SetLink(Local);
        Take(StandIn);
        Expected = StandIn;
        break;
      case BadName: Take(StandIn, u"NoSuchLink"); break;
    }
    if (C.Step == BadName) {
      // Not told of the stand-in, the stream takes it for the program's choice.
      auto Saved = Store(W.Form);
      std::string Bytes(static_cast<const char*>(Saved->Memory()),
                        static_cast<std::size_t>(Saved->Size()));
      EXPECT_EQ(Bytes.find("Module1.Conn"), std::string::npos);
      W.ReadModule(P);
      EXPECT_EQ(W.Holder->Link(), StandIn);
      continue;
    }
    auto Saved = Store(W.Form);
    std::string Bytes(static_cast<const char*>(Saved->Memory()),
                      static_cast<std::size_t>(Saved->Size()));
    EXPECT_EQ(Bytes.find("Module1.Conn") != std::string::npos, C.Waits);
    EXPECT_TRUE(W.Holder->ComponentState().Contains(csFixups));
    // The form written meanwhile gets the module's Conn as well, when it names it.
    TComponent* Form2 = Named(&W.App, u"Form2");
    Load(Saved.get(), Form2);
    auto* H2 = static_cast<TWaitHolder*>(Form2->FindComponent(u"Holder"));
    ASSERT_NE(H2, nullptr);
    TComponent* Module = W.ReadModule(P);
    TComponent* Conn = Module->FindComponent(u"Conn");
    EXPECT_EQ(W.Holder->Link(), C.Waits ? Conn : Expected);
    if (C.Waits) EXPECT_EQ(H2->Link(), Conn);
    EXPECT_FALSE(W.Holder->ComponentState().Contains(csFixups));
  }
}

TEST(WaitingReferences, AHolderRefusingTheArrivedComponentLeavesTheOthersSetAndTheCallerTold) {
  TClasses Classes;
  // Form1 holds two references to Module1.Conn; the first holder's setter raises when the
  // module arrives. The reading goes on as a form's reading does: every other reference is
  // set and its holder starts, and the error then reaches whoever brought the module.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Conn = Named(Module1, u"Conn");
    TComponent* Form1 = Named(&App, u"Form1");
    for (const Char* Name : {u"Refuses", u"Takes"}) {
      auto* H = new TWaitHolder(Form1);
      H->SetName(Name);
      H->SetLink(Conn);
    }
    FormStream = Store(Form1);
    ModuleStream = Store(Module1);
  }
  enum TArrival { ReadFromItsStream, MadeInCode };
  for (TArrival How : {ReadFromItsStream, MadeInCode}) {
    SCOPED_TRACE(How == ReadFromItsStream ? "read from its stream" : "made in code");
    TComponent App(nullptr);
    TComponent* Form = Named(&App, u"Form1");
    Load(FormStream.get(), Form);
    auto* Refuses = static_cast<TWaitHolder*>(Form->FindComponent(u"Refuses"));
    auto* Takes = static_cast<TWaitHolder*>(Form->FindComponent(u"Takes"));
    ASSERT_TRUE(Refuses && Takes);
    Refuses->Refuse = true;
    TComponent* Module = Named(&App, u"Module1");
    if (How == ReadFromItsStream) {
      EXPECT_THROW(Load(ModuleStream.get(), Module), Exception);
    } else {
      Named(Module, u"Conn");
      EXPECT_THROW(GlobalFixupReferences(), Exception);
    }
    TComponent* Conn = Module->FindComponent(u"Conn");
    ASSERT_NE(Conn, nullptr);
    EXPECT_EQ(Takes->Link(), Conn);
    EXPECT_FALSE(Takes->ComponentState().Contains(csFixups));
    EXPECT_EQ(Takes->Told, 1);
    // The holder that refused keeps what it had and is not told to start on half its settings;
    // its reference is done (reported once), as one that resolved to nothing is.
    EXPECT_EQ(Refuses->Link(), nullptr);
    EXPECT_FALSE(Refuses->ComponentState().Contains(csFixups));
    EXPECT_EQ(Refuses->Told, 0);
    EXPECT_NO_THROW(GlobalFixupReferences());
    EXPECT_EQ(Takes->Told, 1);
  }
}

TEST(WaitingReferences, EveryHolderRefusingTheArrivedComponentIsHeardOf) {
  TClasses Classes;
  // Several holders refuse the module when it arrives: the caller gets the first error, and
  // none of the others is lost: each goes to the exception boundary with its holder.
  struct TCase {
    const char* What;
    std::vector<const Char*> Refusing;
  } Cases[] = {
      {"one refuses", {u"R1"}},
      {"two refuse", {u"R1", u"R2"}},
      {"three refuse", {u"R1", u"R2", u"R3"}},
  };
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Conn = Named(Module1, u"Conn");
    TComponent* Form1 = Named(&App, u"Form1");
    for (const Char* Name : {u"R1", u"R2", u"R3", u"Takes"}) {
      auto* H = new TWaitHolder(Form1);
      H->SetName(Name);
      H->SetLink(Conn);
    }
    FormStream = Store(Form1);
    ModuleStream = Store(Module1);
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<TObject*> Heard;
    SetExceptionBoundaryHandler([&Heard](TObject* S) { Heard.push_back(S); });
    auto Reset = OnScopeExit([] { SetExceptionBoundaryHandler(nullptr); });
    TComponent App(nullptr);
    TComponent* Form = Named(&App, u"Form1");
    Load(FormStream.get(), Form);
    std::vector<TObject*> Refusing;
    for (const Char* Name : C.Refusing) {
      auto* H = static_cast<TWaitHolder*>(Form->FindComponent(Name));
      ASSERT_NE(H, nullptr);
      H->Refuse = true;
      Refusing.push_back(H);
    }
    TComponent* Module = Named(&App, u"Module1");
    EXPECT_THROW(Load(ModuleStream.get(), Module), Exception);
    // The first refusal reached the caller; every later one the boundary, once each.
    EXPECT_EQ(Heard, std::vector<TObject*>(Refusing.begin() + 1, Refusing.end()));
    auto* Takes = static_cast<TWaitHolder*>(Form->FindComponent(u"Takes"));
    ASSERT_NE(Takes, nullptr);
    EXPECT_EQ(Takes->Link(), Module->FindComponent(u"Conn"));
  }
}

TEST(WaitingReferences, AHolderWhoseStartFailsLeavesTheOthersSetAndNoErrorLost) {
  TClasses Classes;
  // Form1's holders all wait for Module1.Conn; "Fails" raises when it is told its references
  // are settled. Its start failing is its holder's own: the holders after it are still set and
  // started. With an earlier holder refusing the module, the caller gets that refusal and the
  // failed start goes to the exception boundary with its holder; alone, it reaches the caller.
  // A holder after it that refuses goes to the boundary, is left unset and is not started.
  struct TCase {
    const char* What;
    bool EarlierRefuses;
    const char* CallerGets;
    std::vector<const Char*> Heard;
    bool LaterRefuses = false;
  } Cases[] = {
      {"the start fails alone", false, "Start failed", {}},
      {"after a refusal", true, "Link refused", {u"Fails"}},
      {"before a refusal", false, "Start failed", {u"Takes"}, true},
      {"between two refusals", true, "Link refused", {u"Fails", u"Takes"}, true},
  };
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Conn = Named(Module1, u"Conn");
    TComponent* Form1 = Named(&App, u"Form1");
    for (const Char* Name : {u"Refuses", u"Fails", u"Takes"}) {
      auto* H = new TWaitHolder(Form1);
      H->SetName(Name);
      H->SetLink(Conn);
    }
    FormStream = Store(Form1);
    ModuleStream = Store(Module1);
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<TObject*> Heard;
    SetExceptionBoundaryHandler([&Heard](TObject* S) { Heard.push_back(S); });
    TWaitHolder::RaiseSettledNamed = u"Fails";
    auto Reset = OnScopeExit([] {
      SetExceptionBoundaryHandler(nullptr);
      TWaitHolder::RaiseSettledNamed.clear();
    });
    TComponent App(nullptr);
    TComponent* Form = Named(&App, u"Form1");
    Load(FormStream.get(), Form);
    auto* Refuses = static_cast<TWaitHolder*>(Form->FindComponent(u"Refuses"));
    auto* Fails = static_cast<TWaitHolder*>(Form->FindComponent(u"Fails"));
    auto* Takes = static_cast<TWaitHolder*>(Form->FindComponent(u"Takes"));
    ASSERT_TRUE(Refuses && Fails && Takes);
    Refuses->Refuse = C.EarlierRefuses;
    Takes->Refuse = C.LaterRefuses;
    TComponent* Module = Named(&App, u"Module1");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Load(ModuleStream.get(), Module); })),
              C.CallerGets);
    std::vector<TObject*> Want;
    for (const Char* Name : C.Heard) Want.push_back(Form->FindComponent(Name));
    EXPECT_EQ(Heard, Want);
    TComponent* Conn = Module->FindComponent(u"Conn");
    EXPECT_EQ(Fails->Link(), Conn);
    EXPECT_EQ(Fails->Told, 1);
    EXPECT_EQ(Takes->Link(), C.LaterRefuses ? nullptr : Conn)
        << "a holder after the failed start was left waiting";
    EXPECT_EQ(Takes->Told, C.LaterRefuses ? 0 : 1);
    EXPECT_FALSE(Takes->ComponentState().Contains(csFixups));
    EXPECT_EQ(Refuses->Told, C.EarlierRefuses ? 0 : 1);
  }
}

TEST(WaitingReferences, AHolderRefusingAComponentOfItsFormLeavesNoHolderPending) {
  TClasses Classes;
  // Two holders of a component of their own form; the first one's setter raises while the
  // form's references are set. The reading fails with that error, and then no holder of the
  // form is left pending (csFixups): the reading is over, and a holder left so would put off
  // for ever what it starts only once its references are settled.
  std::unique_ptr<TMemoryStream> Stream;
  {
    TComponent App(nullptr);
    TComponent* Form1 = Named(&App, u"Form1");
    TComponent* Here = Named(Form1, u"Here");
    for (const Char* Name : {u"Refuses", u"Takes"}) {
      auto* H = new TWaitHolder(Form1);
      H->SetName(Name);
      H->SetLink(Here);
    }
    Stream = Store(Form1);
  }
  TComponent App(nullptr);
  TComponent* Form = Named(&App, u"Form1");
  TWaitHolder::RefuseNamed = u"Refuses";
  auto Reset = OnScopeExit([] { TWaitHolder::RefuseNamed.clear(); });
  EXPECT_THROW(Load(Stream.get(), Form), Exception);
  for (const Char* Name : {u"Refuses", u"Takes"}) {
    SCOPED_TRACE(StringToUtf8(Name));
    auto* H = static_cast<TWaitHolder*>(Form->FindComponent(Name));
    ASSERT_NE(H, nullptr);
    EXPECT_FALSE(H->ComponentState().Contains(csFixups));
    EXPECT_FALSE(H->ComponentState().Contains(csLoading));
  }
}

TEST(WaitingReferences, AHolderWhoseReferenceCameToNothingIsToldSoOnce) {
  TClasses Classes;
  // What the holder's two references name when its form is read while Module1 is missing and
  // Module2 is there empty, whether a second holder after it refuses its own component (the
  // reading then fails with that error), and what the holder is told: that a reference came
  // to nothing, once per reading, after its Loaded, also when a setter failed the reading (its
  // Loaded ran with csFixups still set, so it found nothing to start); never that it is
  // settled, also not when the module its other reference waits for arrives.
  struct TCase {
    const char* What;
    const Char* Link;
    const Char* Link2;
    bool Refuser;
    int Dropped;
    bool AfterLoaded;
    int ToldOnceModuleRead;
  } Cases[] = {
      {"both on its form", u"Here", u"Here", false, 0, false, 1},
      {"one waits for its module", u"Module1.Conn", nullptr, false, 0, false, 1},
      {"one came to nothing", u"Module2.Gone", nullptr, false, 1, true, 0},
      {"both came to nothing", u"Module2.Gone", u"Module2.Gone2", false, 1, true, 0},
      {"one waits, the other came to nothing", u"Module1.Conn", u"Module2.Gone", false, 1, true,
       0},
      {"one came to nothing, then a setter fails the reading", u"Module2.Gone", nullptr, true, 1,
       true, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
    {
      TComponent App(nullptr);
      TComponent* Module1 = Named(&App, u"Module1");
      Named(Module1, u"Conn");
      TComponent* Module2 = Named(&App, u"Module2");
      Named(Module2, u"Gone");
      Named(Module2, u"Gone2");
      TComponent* Form1 = Named(&App, u"Form1");
      TComponent* Here = Named(Form1, u"Here");
      const auto Find = [&](const Char* Name) -> TComponent* {
        const String N = Name;
        const std::size_t Dot = N.find(u'.');
        if (Dot == String::npos) return Form1->FindComponent(N);
        return App.FindComponent(N.substr(0, Dot))->FindComponent(N.substr(Dot + 1));
      };
      auto* H = new TWaitHolder(Form1);
      H->SetName(u"Holder");
      H->SetLink(Find(C.Link));
      if (C.Link2) H->SetLink2(Find(C.Link2));
      if (C.Refuser) {
        auto* R = new TWaitHolder(Form1);
        R->SetName(u"Refuses");
        R->SetLink(Here);
      }
      FormStream = Store(Form1);
      ModuleStream = Store(Module1);
    }
    TComponent App(nullptr);
    Named(&App, u"Module2");
    TComponent* Form = Named(&App, u"Form1");
    TWaitHolder::RefuseNamed = C.Refuser ? u"Refuses" : u"";
    auto Reset = OnScopeExit([] { TWaitHolder::RefuseNamed.clear(); });
    if (C.Refuser)
      EXPECT_THROW(Load(FormStream.get(), Form), Exception);
    else if (C.Dropped)
      EXPECT_THROW(Load(FormStream.get(), Form), EReadError);
    else
      EXPECT_NO_THROW(Load(FormStream.get(), Form));
    auto* H = static_cast<TWaitHolder*>(Form->FindComponent(u"Holder"));
    ASSERT_NE(H, nullptr);
    EXPECT_EQ(H->Dropped, C.Dropped);
    EXPECT_EQ(H->DroppedAfterLoaded, C.AfterLoaded);
    EXPECT_TRUE(H->LoadedRan);
    if (C.Dropped) EXPECT_TRUE(H->LackedInLoaded) << "its Loaded could start what it put off";
    TComponent* Module1 = Named(&App, u"Module1");
    Load(ModuleStream.get(), Module1);
    EXPECT_EQ(H->Dropped, C.Dropped);
    EXPECT_EQ(H->Told, C.ToldOnceModuleRead);
  }
}

TEST(WaitingReferences, AHolderHearsWhichOfItsReferencesCameToNothing) {
  TClasses Classes;
  // A holder with two references is told each property that came to nothing, once, before it
  // is told its settings are not whole; a reference that waits for its module is not one.
  struct TCase {
    const char* What;
    const Char* Link;
    const Char* Link2;
    std::vector<String> Heard;
  } Cases[] = {
      {"both whole", u"Module2.Kept", u"Module2.Kept", {}},
      {"the first came to nothing", u"Module2.Gone", u"Module2.Kept", {u"Link"}},
      {"the second came to nothing", u"Module2.Kept", u"Module2.Gone", {u"Link2"}},
      {"both came to nothing", u"Module2.Gone", u"Module2.Gone", {u"Link", u"Link2"}},
      {"one waits, the other came to nothing", u"Module1.Conn", u"Module2.Gone", {u"Link2"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::unique_ptr<TMemoryStream> FormStream;
    {
      TComponent App(nullptr);
      TComponent* Module1 = Named(&App, u"Module1");
      Named(Module1, u"Conn");
      TComponent* Module2 = Named(&App, u"Module2");
      Named(Module2, u"Kept");
      Named(Module2, u"Gone");
      TComponent* Form1 = Named(&App, u"Form1");
      const auto Find = [&](const Char* Name) {
        const String N = Name;
        const std::size_t Dot = N.find(u'.');
        return App.FindComponent(N.substr(0, Dot))->FindComponent(N.substr(Dot + 1));
      };
      auto* H = new TWaitHolder(Form1);
      H->SetName(u"Holder");
      H->SetLink(Find(C.Link));
      H->SetLink2(Find(C.Link2));
      FormStream = Store(Form1);
    }
    TComponent App(nullptr);
    TComponent* Module2 = Named(&App, u"Module2");
    Named(Module2, u"Kept");
    TComponent* Form = Named(&App, u"Form1");
    if (C.Heard.empty())
      EXPECT_NO_THROW(Load(FormStream.get(), Form));
    else
      EXPECT_THROW(Load(FormStream.get(), Form), EReadError);
    auto* H = static_cast<TWaitHolder*>(Form->FindComponent(u"Holder"));
    ASSERT_NE(H, nullptr);
    EXPECT_EQ(H->CameToNothing, C.Heard);
    EXPECT_EQ(H->Dropped, C.Heard.empty() ? 0 : 1);
    EXPECT_EQ(H->HeardBeforeDropped, C.Heard.size());
  }
}

TEST(WaitingReferences, AHolderRaisingWhenToldOfALackLeavesTheOthersToldAndTheModuleSet) {
  TClasses Classes;
  // Two holders of the form name a component of Module2 that is gone, and a third waits for
  // Module1. The first holder raises when told its reference came to nothing: its error goes
  // to the exception boundary with it, the second is still told, the reading fails with the
  // unresolved reference, and the waiting one is set and told it is settled once Module1
  // arrives.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    TComponent* Module1 = Named(&App, u"Module1");
    TComponent* Conn = Named(Module1, u"Conn");
    TComponent* Module2 = Named(&App, u"Module2");
    TComponent* Gone = Named(Module2, u"Gone");
    TComponent* Form1 = Named(&App, u"Form1");
    for (const Char* Name : {u"Raises", u"Other"}) {
      auto* H = new TWaitHolder(Form1);
      H->SetName(Name);
      H->SetLink(Gone);
    }
    auto* W = new TWaitHolder(Form1);
    W->SetName(u"Waits");
    W->SetLink(Conn);
    FormStream = Store(Form1);
    ModuleStream = Store(Module1);
  }
  std::vector<TObject*> Heard;
  SetExceptionBoundaryHandler([&Heard](TObject* S) { Heard.push_back(S); });
  auto ResetBoundary = OnScopeExit([] { SetExceptionBoundaryHandler(nullptr); });
  TWaitHolder::RaiseUnresolvedNamed = u"Raises";
  auto Reset = OnScopeExit([] { TWaitHolder::RaiseUnresolvedNamed.clear(); });
  TComponent App(nullptr);
  Named(&App, u"Module2");
  TComponent* Form = Named(&App, u"Form1");
  EXPECT_THROW(Load(FormStream.get(), Form), EReadError);
  auto* Other = static_cast<TWaitHolder*>(Form->FindComponent(u"Other"));
  auto* Waits = static_cast<TWaitHolder*>(Form->FindComponent(u"Waits"));
  ASSERT_TRUE(Other && Waits);
  EXPECT_EQ(Other->Dropped, 1) << "the second holder was never told its reference is gone";
  EXPECT_EQ(Other->CameToNothing, std::vector<String>{u"Link"});
  auto* Raises = static_cast<TWaitHolder*>(Form->FindComponent(u"Raises"));
  EXPECT_EQ(Heard, std::vector<TObject*>{Raises});
  EXPECT_EQ(Raises->Dropped, 1) << "the raising holder kept its put-off start";
  TComponent* Module = Named(&App, u"Module1");
  EXPECT_NO_THROW(Load(ModuleStream.get(), Module));
  EXPECT_EQ(Waits->Link(), Module->FindComponent(u"Conn"));
  EXPECT_EQ(Waits->Told, 1);
}

TEST(WaitingReferences, AFailedReadingsHoldersLackingAReferenceStartNothingInLoaded) {
  // The reading of a form fails: a holder's setter raises, or the stream names a component
  // that cannot be made. Every Loaded still runs (the bracket is closed), but a holder whose
  // reference was not set (the one refused, one not reached, one put to wait for its module,
  // one whose component was never made) lacks part of its settings: as for a reference that
  // resolved to nothing it still has csFixups in its Loaded, so it starts nothing there, and
  // none afterwards. A holder whose references were all set is whole.
  struct THolder {
    const Char* Name;
    const Char* Link;  // "Here" (of the form) or "Module1.Conn"
    bool Lacks;
  };
  struct TCase {
    const char* What;
    std::vector<THolder> Holders;
    bool Unmade;  // "Here" cannot be made when the form is read
  } Cases[] = {
      {"the first holder refuses", {{u"Refuses", u"Here", true}, {u"After", u"Here", true}}, false},
      {"the last holder refuses", {{u"Before", u"Here", false}, {u"Refuses", u"Here", true}}, false},
      {"a holder put to wait before one refuses",
       {{u"Waits", u"Module1.Conn", true}, {u"Refuses", u"Here", true}},
       false},
      {"the component referred to cannot be made", {{u"Holder", u"Here", true}}, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TClasses Classes;
    std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
    {
      TComponent App(nullptr);
      TComponent* Module1 = Named(&App, u"Module1");
      TComponent* Conn = Named(Module1, u"Conn");
      TComponent* Form1 = Named(&App, u"Form1");
      std::vector<TWaitHolder*> Made;
      for (const THolder& H : C.Holders) {
        auto* W = new TWaitHolder(Form1);
        W->SetName(H.Name);
        Made.push_back(W);
      }
      // Made after the holders, so that the stream names it after their references.
      TComponent* Here = Named(Form1, u"Here");
      for (std::size_t I = 0; I < Made.size(); ++I)
        Made[I]->SetLink(String(C.Holders[I].Link) == u"Here" ? Here : Conn);
      FormStream = Store(Form1);
      ModuleStream = Store(Module1);
    }
    TComponent App(nullptr);
    TComponent* Form = Named(&App, u"Form1");
    TWaitHolder::RefuseNamed = u"Refuses";
    auto Reset = OnScopeExit([] { TWaitHolder::RefuseNamed.clear(); });
    if (C.Unmade) UnRegisterClass(TComponent::StaticClass());
    EXPECT_THROW(Load(FormStream.get(), Form), Exception);
    if (C.Unmade) RegisterComponentClass<TComponent>();
    for (const THolder& H : C.Holders) {
      SCOPED_TRACE(StringToUtf8(H.Name));
      auto* W = static_cast<TWaitHolder*>(Form->FindComponent(H.Name));
      ASSERT_NE(W, nullptr);
      EXPECT_TRUE(W->LoadedRan);
      EXPECT_EQ(W->LackedInLoaded, H.Lacks);
      EXPECT_FALSE(W->ComponentState().Contains(csFixups));
      EXPECT_FALSE(W->ComponentState().Contains(csLoading));
    }
    // The failed reading left nothing waiting: the module arriving sets and tells nobody.
    TComponent* Module = Named(&App, u"Module1");
    EXPECT_NO_THROW(Load(ModuleStream.get(), Module));
    for (const THolder& H : C.Holders) {
      SCOPED_TRACE(StringToUtf8(H.Name));
      auto* W = static_cast<TWaitHolder*>(Form->FindComponent(H.Name));
      EXPECT_EQ(W->Told, 0);
      if (H.Lacks) EXPECT_EQ(W->Link(), nullptr);
    }
  }
}

TEST(WaitingReferences, AHolderRefusingAtItsModulesArrivalWhereverItStands) {
  // The holder that refuses is the last of two, or has a second reference to another module
  // that comes before or after the refused one. The others are set and told once; the one that
  // refused loses csFixups with its last reference, is never told, and its error reaches the
  // reading of the module that brought the refused component, once.
  enum TShape { LastOfTwo, SecondModuleAfter, SecondModuleBefore };
  struct TCase {
    const char* What;
    TShape Shape;
  } Cases[] = {{"the last of two holders refuses", LastOfTwo},
               {"its other module comes after", SecondModuleAfter},
               {"its other module came before", SecondModuleBefore}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TClasses Classes;
    std::unique_ptr<TMemoryStream> FormStream, Module1Stream, Module2Stream;
    {
      TComponent App(nullptr);
      TComponent* Module1 = Named(&App, u"Module1");
      TComponent* Conn = Named(Module1, u"Conn");
      TComponent* Module2 = Named(&App, u"Module2");
      TComponent* Other = Named(Module2, u"Other");
      TComponent* Form1 = Named(&App, u"Form1");
      if (C.Shape == LastOfTwo) {
        auto* T = new TWaitHolder(Form1);
        T->SetName(u"Takes");
        T->SetLink(Conn);
      }
      auto* R = new TWaitHolder(Form1);
      R->SetName(u"Refuses");
      R->SetLink(Conn);
      if (C.Shape != LastOfTwo) R->SetLink2(Other);
      FormStream = Store(Form1);
      Module1Stream = Store(Module1);
      Module2Stream = Store(Module2);
    }
    TComponent App(nullptr);
    TComponent* Form = Named(&App, u"Form1");
    Load(FormStream.get(), Form);
    auto* Refuses = static_cast<TWaitHolder*>(Form->FindComponent(u"Refuses"));
    auto* Takes = static_cast<TWaitHolder*>(Form->FindComponent(u"Takes"));
    ASSERT_NE(Refuses, nullptr);
    Refuses->Refuse = true;
    TComponent* Module2 = nullptr;
    if (C.Shape == SecondModuleBefore) {
      Module2 = Named(&App, u"Module2");
      EXPECT_NO_THROW(Load(Module2Stream.get(), Module2));
      EXPECT_TRUE(Refuses->ComponentState().Contains(csFixups));
    }
    TComponent* Module1 = Named(&App, u"Module1");
    EXPECT_THROW(Load(Module1Stream.get(), Module1), Exception);
    if (C.Shape == SecondModuleAfter) {
      EXPECT_TRUE(Refuses->ComponentState().Contains(csFixups));
      Module2 = Named(&App, u"Module2");
      EXPECT_NO_THROW(Load(Module2Stream.get(), Module2));
    }
    EXPECT_NO_THROW(GlobalFixupReferences());
    EXPECT_EQ(Refuses->Link(), nullptr);
    if (Module2) EXPECT_EQ(Refuses->Link2(), Module2->FindComponent(u"Other"));
    EXPECT_FALSE(Refuses->ComponentState().Contains(csFixups));
    EXPECT_EQ(Refuses->Told, 0);
    if (Takes) {
      EXPECT_EQ(Takes->Link(), Module1->FindComponent(u"Conn"));
      EXPECT_FALSE(Takes->ComponentState().Contains(csFixups));
      EXPECT_EQ(Takes->Told, 1);
    }
  }
}

}  // namespace
}  // namespace waitingrefs
