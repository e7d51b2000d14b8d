// References that wait: a reference to a component of another module that is not there yet is
// kept until the module arrives, and a component whose reference resolved to nothing learns of
// it in its Loaded (so that it starts no work on half its settings) before the error is raised.
#include <gtest/gtest.h>

#include <memory>

#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "StringPrinting.h"

namespace {

// A component that refers to another one and records what Loaded saw.
class TModuleUser : public TComponent {
  MORVELT_CLASS_PROPS(TModuleUser, TComponent)
public:
  explicit TModuleUser(TComponent* AOwner) : TComponent(AOwner) {}
  TComponent* Target() const { return FTarget; }
  void SetTarget(TComponent* V) {
    if (FTarget) FTarget->RemoveFreeNotification(this);
    FTarget = V;
    if (V) V->FreeNotification(this);
    ++SetCount;
  }
  int LoadedCount = 0;
  bool FixupsInLoaded = false;
  int SetCount = 0;

protected:
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCount;
    FixupsInLoaded = ComponentState().Contains(csFixups);
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FTarget) FTarget = nullptr;
  }

private:
  TComponent* FTarget = nullptr;
};

}  // namespace

MORVELT_PUBLISHED(TModuleUser,
                  Published<&TModuleUser::Target, &TModuleUser::SetTarget>(u"Target",
                                                                           u"TComponent"))

namespace {

struct TModuleUserClasses {
  TModuleUserClasses() {
    RegisterComponentClass<TModuleUser>();
    RegisterComponentClass<TComponent>();
  }
  ~TModuleUserClasses() {
    UnRegisterClass(TModuleUser::StaticClass());
    UnRegisterClass(TComponent::StaticClass());
  }
};

TComponent* Make(TComponent* Owner, const Char* Name) {
  auto* C = new TComponent(Owner);
  C->SetName(Name);
  return C;
}

std::unique_ptr<TMemoryStream> Written(TComponent* Root) {
  auto S = std::make_unique<TMemoryStream>();
  TWriter(S.get()).WriteRootComponent(Root);
  S->SetPosition(0);
  return S;
}

// The streams of a form whose User refers to Module1.Conn, and of the module Module1 with Conn,
// written in a program that had both.
struct TStoredProgram {
  std::unique_ptr<TMemoryStream> Form, Module;
  TStoredProgram() {
    TComponent App(nullptr);
    TComponent* Module1 = Make(&App, u"Module1");
    Make(Module1, u"Conn");
    TComponent* Form1 = Make(&App, u"Form1");
    auto* User = new TModuleUser(Form1);
    User->SetName(u"User");
    User->SetTarget(Module1->FindComponent(u"Conn"));
    Form = Written(Form1);
    Module = Written(Module1);
  }
};

TEST(GlobalFixups, AReferenceToAModuleThatArrivesLaterIsSetWhenItArrives) {
  TModuleUserClasses Classes;
  TStoredProgram Stored;
  // How the module arrives after the form was read.
  enum TArrival { ReadFromItsStream, MadeInCodeThenFixedUp };
  for (TArrival How : {ReadFromItsStream, MadeInCodeThenFixedUp}) {
    SCOPED_TRACE(How == ReadFromItsStream ? "read from its stream" : "made in code");
    TComponent App(nullptr);
    TComponent* Form = Make(&App, u"Form1");
    Stored.Form->SetPosition(0);
    // No error: the module is not there yet, so the reference waits.
    EXPECT_NO_THROW(TReader(Stored.Form.get()).ReadRootComponent(Form));
    auto* User = static_cast<TModuleUser*>(Form->FindComponent(u"User"));
    ASSERT_NE(User, nullptr);
    EXPECT_EQ(User->Target(), nullptr);
    EXPECT_EQ(User->LoadedCount, 1);
    EXPECT_TRUE(User->FixupsInLoaded);
    EXPECT_TRUE(User->ComponentState().Contains(csFixups));

    TComponent* Module = Make(&App, u"Module1");
    if (How == ReadFromItsStream) {
      Stored.Module->SetPosition(0);
      TReader(Stored.Module.get()).ReadRootComponent(Module);
    } else {
      Make(Module, u"Conn");
      GlobalFixupReferences();
    }
    TComponent* Conn = Module->FindComponent(u"Conn");
    ASSERT_NE(Conn, nullptr);
    EXPECT_EQ(User->Target(), Conn);
    EXPECT_FALSE(User->ComponentState().Contains(csFixups));
    // Once: a later module or fix-up run does not set it again.
    const int Sets = User->SetCount;
    Make(&App, u"Module2");
    GlobalFixupReferences();
    EXPECT_EQ(User->SetCount, Sets);
    EXPECT_EQ(User->LoadedCount, 1);
  }
}

TEST(GlobalFixups, AWaitingReferenceGoesWithItsComponent) {
  TModuleUserClasses Classes;
  TStoredProgram Stored;
  // Two forms wait for the same module; one is freed before the module arrives: the other
  // still gets its reference, and the freed one is never touched (the sanitizer watches).
  TComponent App(nullptr);
  TComponent* Forms[2] = {Make(&App, u"FormA"), Make(&App, u"FormB")};
  for (TComponent* F : Forms) {
    Stored.Form->SetPosition(0);
    TReader(Stored.Form.get()).ReadRootComponent(F);
  }
  delete Forms[0];
  TComponent* Module = Make(&App, u"Module1");
  Stored.Module->SetPosition(0);
  TReader(Stored.Module.get()).ReadRootComponent(Module);
  auto* User = static_cast<TModuleUser*>(Forms[1]->FindComponent(u"User"));
  ASSERT_NE(User, nullptr);
  EXPECT_EQ(User->Target(), Module->FindComponent(u"Conn"));
  // A module of that name that comes later again changes nothing for a set reference.
  delete Module;
  EXPECT_EQ(User->Target(), nullptr);
  Make(Make(&App, u"Module1"), u"Conn");
  GlobalFixupReferences();
  EXPECT_EQ(User->Target(), nullptr);
}

TEST(GlobalFixups, AModuleThatArrivesWithoutTheComponentLeavesTheReferenceWaiting) {
  TModuleUserClasses Classes;
  TStoredProgram Stored;
  TComponent App(nullptr);
  TComponent* Form = Make(&App, u"Form1");
  Stored.Form->SetPosition(0);
  TReader(Stored.Form.get()).ReadRootComponent(Form);
  auto* User = static_cast<TModuleUser*>(Form->FindComponent(u"User"));
  ASSERT_NE(User, nullptr);
  // The module is there, its Conn not yet: no error, the reference still waits.
  TComponent* Module = Make(&App, u"Module1");
  Make(Module, u"Other");
  EXPECT_NO_THROW(GlobalFixupReferences());
  EXPECT_EQ(User->Target(), nullptr);
  EXPECT_TRUE(User->ComponentState().Contains(csFixups));
  TComponent* Conn = Make(Module, u"Conn");
  GlobalFixupReferences();
  EXPECT_EQ(User->Target(), Conn);
  EXPECT_FALSE(User->ComponentState().Contains(csFixups));
}

TEST(GlobalFixups, AReferenceReadAgainReplacesTheOneThatWaits) {
  TModuleUserClasses Classes;
  TStoredProgram Stored;
  // The same form stored again with its user pointing at a component of its own.
  std::unique_ptr<TMemoryStream> Again;
  {
    TComponent App(nullptr);
    TComponent* Form1 = Make(&App, u"Form1");
    auto* User = new TModuleUser(Form1);
    User->SetName(u"User");
    User->SetTarget(Make(Form1, u"Here"));
    Again = Written(Form1);
  }
  TComponent App(nullptr);
  TComponent* Form = Make(&App, u"Form1");
  Stored.Form->SetPosition(0);
  TReader(Stored.Form.get()).ReadRootComponent(Form);
  auto* User = static_cast<TModuleUser*>(Form->FindComponent(u"User"));
  ASSERT_NE(User, nullptr);
  ASSERT_TRUE(User->ComponentState().Contains(csFixups));
  TReader(Again.get()).ReadRootComponent(Form);
  TComponent* Here = Form->FindComponent(u"Here");
  ASSERT_NE(Here, nullptr);
  EXPECT_EQ(User->Target(), Here);
  EXPECT_FALSE(User->ComponentState().Contains(csFixups));
  // The module that arrives now is no longer waited for.
  TComponent* Module = Make(&App, u"Module1");
  Stored.Module->SetPosition(0);
  TReader(Stored.Module.get()).ReadRootComponent(Module);
  EXPECT_EQ(User->Target(), Here);
  // Nor does a later one reach the freed form (the sanitizer watches).
  delete Form;
  delete Module;
  Make(Make(&App, u"Module1"), u"Conn");
  GlobalFixupReferences();
}

TEST(GlobalFixups, AReferenceThatResolvesToNothingIsStillPendingInLoadedThenReported) {
  TModuleUserClasses Classes;
  // A form with two users: Good refers to a component of the form, Bad to one whose name the
  // stream then carries spelt otherwise (Aim becomes Gon): in the form, or in a module that is
  // there without it.
  struct TCase {
    const char* What;
    bool InModule;
    const Char* Message;
  } Cases[] = {{"a component of the form that is not there", false,
                u"Unresolved reference to Gon from Bad.Target"},
               {"a module that is there without the component", true,
                u"Unresolved reference to Module1.Gon from Bad.Target"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TComponent App(nullptr);
    TComponent* Form1 = Make(&App, u"Form1");
    TComponent* Module1 = Make(&App, u"Module1");
    TComponent* Here = Make(Form1, u"Here");
    auto* Good = new TModuleUser(Form1);
    Good->SetName(u"Good");
    Good->SetTarget(Here);
    auto* Bad = new TModuleUser(Form1);
    Bad->SetName(u"Bad");
    Bad->SetTarget(Make(C.InModule ? Module1 : Form1, u"Aim"));
    auto S = Written(Form1);
    // The reference, not the component's own header (a bare name, not an identifier value).
    std::string Bytes(static_cast<const char*>(S->Memory()), static_cast<std::size_t>(S->Size()));
    const std::string Ref = C.InModule ? "Module1.Aim" : "Aim";
    const std::size_t At = Bytes.find(std::string(1, char(vaIdent)) + char(Ref.size()) + Ref);
    ASSERT_NE(At, std::string::npos);
    Bytes.replace(At + 2 + Ref.size() - 3, 3, "Gon");
    TMemoryStream Patched;
    Patched.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    Patched.SetPosition(0);
    TComponent* Into = Make(&App, u"Form2");
    try {
      TReader(&Patched).ReadRootComponent(Into);
      ADD_FAILURE() << "an unresolved reference was dropped silently";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    auto* ReadGood = static_cast<TModuleUser*>(Into->FindComponent(u"Good"));
    auto* ReadBad = static_cast<TModuleUser*>(Into->FindComponent(u"Bad"));
    ASSERT_TRUE(ReadGood && ReadBad);
    EXPECT_EQ(ReadGood->Target(), Into->FindComponent(u"Here"));
    // Loaded ran once on each; the one whose reference failed still had it pending there.
    EXPECT_EQ(ReadGood->LoadedCount, 1);
    EXPECT_FALSE(ReadGood->FixupsInLoaded);
    EXPECT_EQ(ReadBad->LoadedCount, 1);
    EXPECT_TRUE(ReadBad->FixupsInLoaded);
    // After the error nothing is left waiting.
    EXPECT_EQ(ReadBad->Target(), nullptr);
    EXPECT_FALSE(ReadBad->ComponentState().Contains(csFixups));
    EXPECT_FALSE(ReadBad->ComponentState().Contains(csLoading));
  }
}

}  // namespace
