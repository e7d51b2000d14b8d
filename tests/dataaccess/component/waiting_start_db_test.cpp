// What a stored form starts when it is read: a query or statement stored open or prepared
// starts once every reference of it is set, whether the component it names comes later in the
// same stream or in a module read after the form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ComponentStreams.h"
#include "DA_Connection.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_StatementLink.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "StringPrinting.h"

namespace {

class WaitingStartDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE W (N INTEGER); INSERT INTO W VALUES (7);"});
  }
  // A session that stores what is active, named as a stored module's root.
  std::unique_ptr<TDA_Session> NewModule(TComponent* Owner, const Char* Name) {
    auto S = std::make_unique<TDA_Session>(Owner);
    S->SetName(Name);
    S->SetClientLib(&Lib());
    S->SetStoreActive(true);
    return S;
  }
  TDA_Connection* Connected(TComponent* Root, const Char* Name) {
    auto* C = NewConnection<TDA_Connection>({.Connect = false, .Owner = Root});
    C->SetName(Name);
    C->SetPasswordStorage(psParams);
    C->Connect();
    return C;
  }
  static TDA_Transaction* Transaction(TComponent* Root, const Char* Name, TDA_Connection* C) {
    auto* T = new TDA_Transaction(Root);
    T->SetName(Name);
    T->SetDA_Connection(C);
    return T;
  }
  // An open query Q and a prepared statement D of Owner on C and T.
  static void OpenAndPrepared(TComponent* Owner, TDA_Connection* C, TDA_Transaction* T) {
    auto* Q = new TDA_Query(Owner);
    Q->SetName(u"Q");
    Q->SetConnection(C);
    Q->SetTransaction(T);
    Q->SetSQLText(u"SELECT N FROM W");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    auto* D = new TDA_DSQL(Owner);
    D->SetName(u"D");
    D->SetConnection(C);
    D->SetTransaction(T);
    D->SetSQLText(u"SELECT COUNT(*) FROM W");
    D->Prepare();
    ASSERT_TRUE(D->Prepared());
  }
  static std::unique_ptr<TMemoryStream> Store(TComponent* Root) {
    auto S = std::make_unique<TMemoryStream>();
    TWriter(S.get()).WriteRootComponent(Root);
    S->SetPosition(0);
    return S;
  }
  // The bytes Root is written as, to see which references a form written now names.
  static std::string StoredBytes(TComponent* Root) {
    auto S = Store(Root);
    return std::string(static_cast<const char*>(S->Memory()), static_cast<std::size_t>(S->Size()));
  }
  // Form1, a new component of App, read from Stream.
  static TComponent* ReadForm(TComponent& App, TMemoryStream* Stream) {
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TReader(Stream).ReadRootComponent(Form);
    return Form;
  }
  struct TStoredPair {
    std::unique_ptr<TMemoryStream> Form, Module;
  };
  // Form1's query Q on the form's connection Cn uses the transaction Tr of Module1, which works
  // on that connection; the query is stored closed.
  TStoredPair FormOnTheModulesTransaction() {
    TStoredPair Stored;
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = Connected(Form, u"Cn");
    // The module's transaction works on the form's connection.
    TDA_Transaction* Tr = Transaction(Module.get(), u"Tr", Cn);
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT N FROM W");
    Stored.Form = Store(Form);
    Stored.Module = Store(Module.get());
    delete Form;
    return Stored;
  }
  // Form1 written with its query Q open and its statement D prepared on the connection Cn and
  // transaction Tr of Module1, stored beside that module.
  TStoredPair FormStoredStarted() {
    TStoredPair Stored;
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    TDA_Transaction* Tr = Transaction(Module.get(), u"Tr", Cn);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    OpenAndPrepared(Form, Cn, Tr);
    Stored.Form = Store(Form);
    Stored.Module = Store(Module.get());
    static_cast<TDA_Query*>(Form->FindComponent(u"Q"))->Close();
    delete Form;
    return Stored;
  }
  // Form1 with one statement of class T named Name on the connection Cn and transaction Tr of
  // Module1, stored without the module and not started.
  template <class T>
  std::unique_ptr<TMemoryStream> FormWithOneOnTheModule(const Char* Name, const Char* Sql) {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    TDA_Transaction* Tr = Transaction(Module.get(), u"Tr", Cn);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    auto* S = new T(Form);
    S->SetName(Name);
    S->SetConnection(Cn);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    auto Stream = Store(Form);
    delete Form;
    return Stream;
  }
};

TEST_F(WaitingStartDbTest, AModuleWhoseQueryComesBeforeItsConnectionInTheStreamStartsAll) {
  // The query and the statement are written first, the connection and transaction they use
  // after them: read back, the connection connects and then the query opens and the statement
  // prepares, the references set first.
  std::unique_ptr<TMemoryStream> Stream;
  {
    auto Out = NewModule(nullptr, u"Module1");
    TDA_Connection* Cn = Connected(Out.get(), u"Cn");
    TDA_Transaction* Tr = Transaction(Out.get(), u"Tr", Cn);
    OpenAndPrepared(Out.get(), Cn, Tr);
    // Written in their order of creation: Cn, Tr, Q, D. Move the statements in front.
    auto* Q = Out->FindComponent(u"Q");
    auto* D = Out->FindComponent(u"D");
    Cn->SetComponentIndex(Out->ComponentCount() - 1);
    Tr->SetComponentIndex(Out->ComponentCount() - 1);
    ASSERT_LT(Q->ComponentIndex(), Cn->ComponentIndex());
    ASSERT_LT(D->ComponentIndex(), Tr->ComponentIndex());
    Stream = Store(Out.get());
    static_cast<TDA_Query*>(Q)->Close();
  }
  RegisterComponentClass<TComponent>();
  auto In = NewModule(nullptr, u"Module1");
  EXPECT_NO_THROW(TReader(Stream.get()).ReadRootComponent(In.get()));
  UnRegisterClass(TComponent::StaticClass());
  auto* Cn = dynamic_cast<TDA_Connection*>(In->FindComponent(u"Cn"));
  auto* Q = dynamic_cast<TDA_Query*>(In->FindComponent(u"Q"));
  auto* D = dynamic_cast<TDA_DSQL*>(In->FindComponent(u"D"));
  ASSERT_TRUE(Cn && Q && D);
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Q->GetConnection(), Cn);
  EXPECT_TRUE(Q->Active());
  EXPECT_TRUE(D->Prepared());
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  if (Q->Active()) {
    EXPECT_EQ(Q->FieldByName(u"N")->AsInteger(), 7);
    Q->Close();
  }
}

TEST_F(WaitingStartDbTest, AFormStoredOpenStartsWhenTheModuleOfItsConnectionArrives) {
  // Written in a program that had both: the form's query was open and its statement prepared
  // on the module's connection; the form is read before the module.
  auto [FormStream, ModuleStream] = FormStoredStarted();
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form));
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
  ASSERT_TRUE(Q && D);
  // Nothing starts while the references wait.
  EXPECT_FALSE(Q->Active());
  EXPECT_FALSE(D->Prepared());
  auto Module = NewModule(&App, u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
  ASSERT_NE(Cn, nullptr);
  ASSERT_TRUE(Cn->Connected());
  ASSERT_EQ(Q->GetConnection(), Cn);
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  // Once they are set, what the form stored starts, as it does when the module came first.
  EXPECT_TRUE(Q->Active());
  EXPECT_TRUE(D->Prepared());
  if (Q->Active()) Q->Close();
  delete Form;
}

TEST_F(WaitingStartDbTest, AWaitingTransactionIsTheOneSetEvenBesideAConnectionsDefault) {
  // The module's connection has a default transaction of its own; the form's query and
  // statement use another transaction of the module. Both references wait for the module and
  // are set in stream order: the connection first, then the transaction the form names.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    Cn->SetDefaultTransaction(Transaction(Module.get(), u"DefTr", Cn));
    TDA_Transaction* Tr = Transaction(Module.get(), u"Tr", Cn);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    OpenAndPrepared(Form, Cn, Tr);
    static_cast<TDA_Query*>(Form->FindComponent(u"Q"))->Close();
    static_cast<TDA_DSQL*>(Form->FindComponent(u"D"))->Unprepare();
    FormStream = Store(Form);
    ModuleStream = Store(Module.get());
    delete Form;
  }
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, FormStream.get());
  auto Module = NewModule(&App, u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  TComponent* Tr = Module->FindComponent(u"Tr");
  ASSERT_NE(Tr, nullptr);
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
  ASSERT_TRUE(Q && D);
  EXPECT_EQ(Q->GetConnection(), Module->FindComponent(u"Cn"));
  EXPECT_EQ(Q->GetTransaction(), Tr);
  EXPECT_EQ(D->GetTransaction(), Tr);
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  EXPECT_FALSE(D->ComponentState().Contains(csFixups));
  Q->Open();
  EXPECT_TRUE(Q->Active());
  if (Q->Active()) Q->Close();
  delete Form;
}

TEST_F(WaitingStartDbTest, AQueryGivenItsConnectionByCodeWhileItWaitsOpens) {
  // The form was read while its module is missing; the program then gives the query a
  // connection and transaction of its own and opens it: it opens, or says why not. Neither
  // open does nothing without a word.
  auto FormStream = FormWithOneOnTheModule<TDA_Query>(u"Q", u"SELECT N FROM W");
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, FormStream.get());
  UnRegisterClass(TComponent::StaticClass());
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  ASSERT_EQ(Q->GetConnection(), nullptr);
  TDA_Connection* Local = Connected(Form, u"Local");
  Q->SetConnection(Local);
  Q->SetTransaction(Transaction(Form, u"LocalTr", Local));
  bool Raised = false;
  try {
    Q->Open();
  } catch (const Exception&) {
    Raised = true;
  }
  EXPECT_TRUE(Q->Active() || Raised) << "the open did nothing and said nothing";
  if (Q->Active()) Q->Close();
  delete Form;
}

TEST_F(WaitingStartDbTest, AStatementGivenItsConnectionByCodeWhileItWaitsPreparesOrRaises) {
  // As for the query's open: a prepare asked for by the program is never put off unseen, with
  // a connection set by code (it prepares) and with none (it raises).
  struct TCase {
    const char* What;
    bool GiveConnection;
  } Cases[] = {{"a connection and transaction set by code", true}, {"nothing set", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto FormStream = FormWithOneOnTheModule<TDA_DSQL>(u"D", u"SELECT COUNT(*) FROM W");
    RegisterComponentClass<TComponent>();
    TComponent App(nullptr);
    TComponent* Form = ReadForm(App, FormStream.get());
    UnRegisterClass(TComponent::StaticClass());
    auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
    ASSERT_NE(D, nullptr);
    ASSERT_TRUE(D->ComponentState().Contains(csFixups));
    if (C.GiveConnection) {
      TDA_Connection* Local = Connected(Form, u"Local");
      D->SetConnection(Local);
      D->SetTransaction(Transaction(Form, u"LocalTr", Local));
      D->Prepare();
      EXPECT_TRUE(D->Prepared());
    } else {
      EXPECT_THROW(D->Prepare(), Exception);
      EXPECT_FALSE(D->Prepared());
    }
    delete Form;
  }
}

TEST_F(WaitingStartDbTest, AConnectionWhoseSessionWaitsConnectsByCodeAndWhenTheModuleArrives) {
  // The form's connection is bound to the session of a module (Module1.Sess) and was stored
  // connected; the form is read before the module. What follows, case by case: a connect the
  // program asks for runs (on a session it set, or on the default one) or raises, never does
  // nothing unseen; left alone, the stored connect runs once the module arrives.
  enum TStep { SessionSetByCode, NothingSet, ModuleArrives, WrittenThenModuleArrives };
  struct TCase {
    const char* What;
    TStep Step;
  } Cases[] = {{"the program sets a session and connects", SessionSetByCode},
               {"the program connects with nothing set", NothingSet},
               {"the module arrives", ModuleArrives},
               {"the form written and read again, then the module arrives",
                WrittenThenModuleArrives}};
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetStoreActive(true);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Form});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    FormStream = Store(Form);
    ModuleStream = Store(Module);
    Cn->Disconnect();
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    RegisterComponentClass<TComponent>();
    TComponent App(nullptr);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    FormStream->SetPosition(0);
    TReader(FormStream.get()).ReadRootComponent(Form);
    auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    ASSERT_TRUE(Cn->ComponentState().Contains(csFixups));
    // The stored connect waits with the session.
    EXPECT_FALSE(Cn->Connected());
    switch (C.Step) {
      case SessionSetByCode:
        Cn->SetSession(Session);
        Cn->Connect();
        EXPECT_TRUE(Cn->Connected());
        break;
      case NothingSet: {
        bool Raised = false;
        try {
          Cn->Connect();
        } catch (const Exception&) {
          Raised = true;
        }
        EXPECT_TRUE(Cn->Connected() || Raised) << "the connect did nothing and said nothing";
        break;
      }
      case WrittenThenModuleArrives: {
        // Written while the session waits: the stored connect is kept with the reference.
        auto Saved = Store(Form);
        delete Form;
        Form = new TComponent(&App);
        Form->SetName(u"Form1");
        TReader(Saved.get()).ReadRootComponent(Form);
        Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
        ASSERT_NE(Cn, nullptr);
        [[fallthrough]];
      }
      case ModuleArrives: {
        auto* Module = new TComponent(&App);
        Module->SetName(u"Module1");
        ModuleStream->SetPosition(0);
        TReader(ModuleStream.get()).ReadRootComponent(Module);
        EXPECT_EQ(Cn->BoundSession(), Module->FindComponent(u"Sess"));
        EXPECT_FALSE(Cn->ComponentState().Contains(csFixups));
        EXPECT_TRUE(Cn->Connected());
        break;
      }
    }
    UnRegisterClass(TComponent::StaticClass());
    if (Cn->Connected()) Cn->Disconnect();
    delete Form;
  }
}

}  // namespace

TEST_F(WaitingStartDbTest, AModuleStartsAllWhateverTheOrderOfItsComponentsInTheStream) {
  // The stored connection, transaction, open query and prepared statement, written in each
  // order: read back, the connection is connected, the query open and the statement prepared,
  // whichever of them the stream holds first.
  struct TCase {
    const char* What;
    std::vector<const Char*> Order;
  } Cases[] = {
      {"connection, transaction, query, statement", {u"Cn", u"Tr", u"Q", u"D"}},
      {"query, statement, connection, transaction", {u"Q", u"D", u"Cn", u"Tr"}},
      {"connection, query, statement, transaction", {u"Cn", u"Q", u"D", u"Tr"}},
      {"transaction, query, statement, connection", {u"Tr", u"Q", u"D", u"Cn"}},
      {"query, statement, transaction, connection", {u"Q", u"D", u"Tr", u"Cn"}},
      {"statement, connection, query, transaction", {u"D", u"Cn", u"Q", u"Tr"}},
  };
  RegisterComponentClass<TComponent>();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::unique_ptr<TMemoryStream> Stream;
    {
      auto Out = NewModule(nullptr, u"Module1");
      TDA_Connection* Cn = Connected(Out.get(), u"Cn");
      TDA_Transaction* Tr = Transaction(Out.get(), u"Tr", Cn);
      OpenAndPrepared(Out.get(), Cn, Tr);
      for (const Char* Name : C.Order)
        Out->FindComponent(Name)->SetComponentIndex(Out->ComponentCount() - 1);
      Stream = Store(Out.get());
      static_cast<TDA_Query*>(Out->FindComponent(u"Q"))->Close();
    }
    auto In = NewModule(nullptr, u"Module1");
    EXPECT_NO_THROW(TReader(Stream.get()).ReadRootComponent(In.get()));
    auto* Cn = dynamic_cast<TDA_Connection*>(In->FindComponent(u"Cn"));
    auto* Q = dynamic_cast<TDA_Query*>(In->FindComponent(u"Q"));
    auto* D = dynamic_cast<TDA_DSQL*>(In->FindComponent(u"D"));
    ASSERT_TRUE(Cn && Q && D);
    EXPECT_TRUE(Cn->Connected());
    EXPECT_TRUE(Q->Active());
    EXPECT_TRUE(D->Prepared());
    if (Q->Active()) {
      EXPECT_EQ(Q->FieldByName(u"N")->AsInteger(), 7);
      Q->Close();
    }
  }
  UnRegisterClass(TComponent::StaticClass());
}

TEST_F(WaitingStartDbTest, WhatTheProgramStartedAndStoppedWhileItWaitedStaysWhenTheModuleArrives) {
  // The form stored its query open and its statement prepared on the module's connection and
  // was read before the module. Meanwhile the program gave both a connection of its own and
  // started them (and perhaps stopped them again): that is the program's own doing, which the
  // module arriving later leaves as it is. The stored start does not come back on top of it.
  struct TCase {
    const char* What;
    bool Stop;
  } Cases[] = {{"started by the program, left running", false},
               {"started by the program, then stopped", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto [FormStream, ModuleStream] = FormStoredStarted();
    RegisterComponentClass<TComponent>();
    TComponent App(nullptr);
    TComponent* Form = ReadForm(App, FormStream.get());
    auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
    auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
    ASSERT_TRUE(Q && D);
    TDA_Connection* Local = Connected(Form, u"Local");
    TDA_Transaction* LocalTr = Transaction(Form, u"LocalTr", Local);
    Q->SetConnection(Local);
    Q->SetTransaction(LocalTr);
    D->SetConnection(Local);
    D->SetTransaction(LocalTr);
    Q->Open();
    D->Prepare();
    ASSERT_TRUE(Q->Active());
    ASSERT_TRUE(D->Prepared());
    if (C.Stop) {
      Q->Close();
      D->Unprepare();
    }
    auto Module = NewModule(&App, u"Module1");
    TReader(ModuleStream.get()).ReadRootComponent(Module.get());
    UnRegisterClass(TComponent::StaticClass());
    EXPECT_EQ(Q->GetConnection(), Local);
    EXPECT_EQ(D->GetConnection(), Local);
    EXPECT_EQ(Q->Active(), !C.Stop);
    EXPECT_EQ(D->Prepared(), !C.Stop);
    if (Q->Active()) Q->Close();
    delete Form;
  }
}

TEST_F(WaitingStartDbTest, AFormWrittenWhileItWaitsKeepsItsReferencesAndItsStart) {
  // The form is read while its module is missing and written again at once (a program that
  // saves its forms on the way out): the form written keeps the module's connection and
  // transaction and the stored starts, so that read back beside the module, its query opens and
  // its statement prepares on them.
  auto [FormStream, ModuleStream] = FormStoredStarted();
  RegisterComponentClass<TComponent>();
  std::unique_ptr<TMemoryStream> Saved;
  {
    TComponent App(nullptr);
    TComponent* Form = ReadForm(App, FormStream.get());
    Saved = Store(Form);
  }
  TComponent App(nullptr);
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  EXPECT_NO_THROW(TReader(Saved.get()).ReadRootComponent(Form));
  auto Module = NewModule(&App, u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
  ASSERT_TRUE(Q && D);
  EXPECT_EQ(Q->GetConnection(), Module->FindComponent(u"Cn"));
  EXPECT_EQ(Q->GetTransaction(), Module->FindComponent(u"Tr"));
  EXPECT_EQ(D->GetConnection(), Module->FindComponent(u"Cn"));
  EXPECT_EQ(D->GetTransaction(), Module->FindComponent(u"Tr"));
  EXPECT_TRUE(Q->Active());
  EXPECT_TRUE(D->Prepared());
  if (Q->Active()) Q->Close();
  delete Form;
}

TEST_F(WaitingStartDbTest, AnOpenOnTheConnectionsDefaultTransactionKeepsTheOneThatWaits) {
  // The form's query uses a connection of the form and a transaction of the module. Read while
  // the module is missing, the program opens the query: it runs on the connection's default
  // transaction, which the query takes only for want of the stored one. Written then, the form
  // still names the module's transaction; and once the module is there the query uses it.
  TStoredPair Stored = FormOnTheModulesTransaction();
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, Stored.Form.get());
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  ASSERT_TRUE(Q->ComponentState().Contains(csFixups));
  Q->Open();
  EXPECT_TRUE(Q->Active());
  EXPECT_NE(StoredBytes(Form).find("Module1.Tr"), std::string::npos);
  Q->Close();
  auto Module = NewModule(&App, u"Module1");
  TReader(Stored.Module.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_EQ(Q->GetTransaction(), Module->FindComponent(u"Tr"));
  delete Form;
}

TEST_F(WaitingStartDbTest, TheModuleArrivingWhileTheQueryRunsOnTheDefaultSetsTheOneThatWaited) {
  // As above, but the module comes while the query is still open on the connection's default
  // transaction: the query gets the module's transaction, closing first as a dataset does whose
  // transaction is replaced while open, and the next open runs on the module's transaction.
  TStoredPair Stored = FormOnTheModulesTransaction();
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, Stored.Form.get());
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
  ASSERT_TRUE(Q && Cn);
  Q->Open();
  ASSERT_TRUE(Q->Active());
  TDA_Transaction* Default = Q->GetTransaction();
  ASSERT_NE(Default, nullptr);
  EXPECT_EQ(static_cast<TDA_Component*>(Default), Cn->GetDefaultTransaction());
  auto Module = NewModule(&App, u"Module1");
  TReader(Stored.Module.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  auto* Tr = dynamic_cast<TDA_Transaction*>(Module->FindComponent(u"Tr"));
  ASSERT_NE(Tr, nullptr);
  EXPECT_EQ(Q->GetTransaction(), Tr);
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  EXPECT_FALSE(Q->Active());
  EXPECT_FALSE(Tr->Started());
  Q->Open();
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->FieldByName(u"N")->AsInteger(), 7);
  EXPECT_EQ(Q->GetTransaction(), Tr);
  EXPECT_TRUE(Tr->Started());
  Q->Close();
  // Written now, the form names the module's transaction.
  EXPECT_NE(StoredBytes(Form).find("Module1.Tr"), std::string::npos);
  delete Form;
}

TEST_F(WaitingStartDbTest, WhatBefallsTheStandInTransactionLeavesTheOneThatWaits) {
  // The query runs on its connection's default transaction while the module's transaction
  // waits; then that stand-in ends, goes, or the program gives the query a transaction of its
  // own. The form written then, and the module arriving, keep the user's choice: the waited
  // transaction, unless the program set one.
  enum TStep { Committed, RolledBack, Freed, FreedWhileOpen, ProgramSetsOne };
  struct TCase {
    const char* What;
    TStep Step;
    bool Waits;  // the module's transaction named when written, and set when it arrives
  } Cases[] = {{"the stand-in committed", Committed, true},
               {"the stand-in rolled back", RolledBack, true},
               {"the stand-in freed", Freed, true},
               {"the stand-in freed while the query is open on it", FreedWhileOpen, true},
               {"the program sets a transaction of the form", ProgramSetsOne, false}};
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = Connected(Form, u"Cn");
    TDA_Transaction* Tr = Transaction(Module.get(), u"Tr", Cn);
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT N FROM W");
    FormStream = Store(Form);
    ModuleStream = Store(Module.get());
    delete Form;
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    RegisterComponentClass<TComponent>();
    TComponent App(nullptr);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    FormStream->SetPosition(0);
    TReader(FormStream.get()).ReadRootComponent(Form);
    auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
    auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
    ASSERT_TRUE(Q && Cn);
    Q->Open();
    ASSERT_TRUE(Q->Active());
    auto* Default = dynamic_cast<TDA_Transaction*>(Cn->GetDefaultTransaction());
    ASSERT_EQ(Q->GetTransaction(), Default);
    TDA_Transaction* Own = nullptr;
    switch (C.Step) {
      case Committed: Default->Commit(); break;
      case RolledBack: Default->Rollback(); break;
      case Freed:
        Q->Close();
        Cn->SetDefaultTransaction(nullptr);
        break;
      case FreedWhileOpen:
        Cn->SetDefaultTransaction(nullptr);
        EXPECT_FALSE(Q->Active());
        EXPECT_EQ(Q->GetTransaction(), nullptr);
        break;
      case ProgramSetsOne:
        Own = Transaction(Form, u"Own", Cn);
        Q->SetTransaction(Own);
        break;
    }
    auto Saved = Store(Form);
    std::string Bytes(static_cast<const char*>(Saved->Memory()),
                      static_cast<std::size_t>(Saved->Size()));
    EXPECT_EQ(Bytes.find("Module1.Tr") != std::string::npos, C.Waits);
    if (Q->Active()) Q->Close();
    auto Module = NewModule(&App, u"Module1");
    ModuleStream->SetPosition(0);
    TReader(ModuleStream.get()).ReadRootComponent(Module.get());
    UnRegisterClass(TComponent::StaticClass());
    TComponent* Tr = Module->FindComponent(u"Tr");
    EXPECT_EQ(static_cast<TComponent*>(Q->GetTransaction()), C.Waits ? Tr : Own);
    EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
    Q->Open();
    EXPECT_TRUE(Q->Active());
    if (Q->Active()) Q->Close();
    delete Form;
  }
}

TEST_F(WaitingStartDbTest, AnOpenOnTheSessionsOnlyConnectionKeepsTheConnectionThatWaits) {
  // The form's query uses the module's connection and transaction. Read while the module is
  // missing, the program opens the query without giving it anything: it runs on the only
  // connection of its session, which it takes for want of the stored one, as it takes that
  // connection's default transaction. Neither is the user's choice: the form written then
  // names the module's connection and transaction, and once the module is there the query
  // runs on them.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    TDA_Transaction* Tr = Transaction(Module.get(), u"Tr", Cn);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT N FROM W");
    FormStream = Store(Form);
    ModuleStream = Store(Module.get());
    delete Form;
  }
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  TReader(FormStream.get()).ReadRootComponent(Form);
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  ASSERT_EQ(Q->GetConnection(), nullptr);
  // The only connection about (another form's, say).
  auto Other = std::make_unique<TComponent>(nullptr);
  TDA_Connection* Only = Connected(Other.get(), u"Only");
  Q->Open();
  ASSERT_TRUE(Q->Active());
  ASSERT_EQ(Q->GetConnection(), Only) << "the query did not take the session's only connection";
  auto Saved = Store(Form);
  std::string Bytes(static_cast<const char*>(Saved->Memory()),
                    static_cast<std::size_t>(Saved->Size()));
  EXPECT_NE(Bytes.find("Module1.Cn"), std::string::npos);
  EXPECT_NE(Bytes.find("Module1.Tr"), std::string::npos);
  auto Module = NewModule(&App, u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_EQ(Q->GetConnection(), Module->FindComponent(u"Cn"));
  EXPECT_EQ(Q->GetTransaction(), Module->FindComponent(u"Tr"));
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  EXPECT_FALSE(Q->Active());
  Q->Open();
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Q->GetTransaction(), Module->FindComponent(u"Tr"));
  if (Q->Active()) Q->Close();
  delete Form;
}

namespace {

TEST_F(WaitingStartDbTest, AStoredOpenWhoseReferenceCameToNothingStaysDropped) {
  // The form's query was stored open on the form's connection and a transaction of Module3;
  // the connection was stored connected on the session of Module1. Read while Module3 is
  // there without the transaction and Module1 is missing: the transaction is reported, so
  // the query's stored open is dropped. Neither Module1 arriving (the connection connects and
  // starts what its datasets put off) nor a later reading of the form runs it.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream, ClosedStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetStoreActive(true);
    // A dataset without a transaction makes one of its own: a stored open that ran would open.
    Sess->SetAllowDefaultTransaction(true);
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Form});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    TDA_Transaction* Tr = Transaction(Module3, u"Tr", Cn);
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT N FROM W");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    FormStream = Store(Form);
    ModuleStream = Store(Module);
    Q->Close();
    ClosedStream = Store(Form);
    Cn->Disconnect();
  }
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  auto* Module3 = new TComponent(&App);
  Module3->SetName(u"Module3");
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  EXPECT_THROW(TReader(FormStream.get()).ReadRootComponent(Form), EReadError);
  auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_TRUE(Cn && Q);
  EXPECT_EQ(Q->GetTransaction(), nullptr);
  EXPECT_FALSE(Q->Active());
  EXPECT_FALSE(Cn->Connected());
  auto* Module = new TComponent(&App);
  Module->SetName(u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module);
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_TRUE(Cn->Connected());
  EXPECT_FALSE(Q->Active()) << "the dropped stored open ran on half the query's settings";
  if (Q->Active()) Q->Close();
  // The program puts the missing transaction in place and reads the form again from a stream
  // that stores the query closed: nothing of the first reading's stored open is left to run.
  Transaction(Module3, u"Tr", Cn);
  ClosedStream->SetPosition(0);
  RegisterComponentClass<TComponent>();
  EXPECT_NO_THROW(TReader(ClosedStream.get()).ReadRootComponent(Form));
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_EQ(Q->GetTransaction(), Module3->FindComponent(u"Tr"));
  EXPECT_FALSE(Q->Active()) << "the first reading's dropped open ran at the second one's Loaded";
  if (Q->Active()) Q->Close();
  if (Cn->Connected()) Cn->Disconnect();
  delete Form;
}

}  // namespace


TEST_F(WaitingStartDbTest, AnOpenOnTheOnlyConnectionKeepsTheConnectionTheFormsTransactionWaitsFor) {
  // The form has a transaction of its own; it and the form's query both use the module's
  // connection. Read while the module is missing, the program opens the query: the query
  // takes the session's only connection for want of the stored one, and its transaction,
  // which has none either, is given that connection too. Neither is the user's choice: the
  // form written then names the module's connection for both, and once the module is there
  // both are on it and the query opens. Whether the query is still open on the stand-in when
  // the module comes, or the stand-in is gone by then, makes no difference; a connection the
  // program then gives both is its choice, and stays.
  enum TStep { Closed, OpenWhenItArrives, StandInFreed, ProgramSetsOne };
  struct TCase {
    const char* What;
    TStep Step;
  } Cases[] = {{"the query closed before the module comes", Closed},
               {"the query open on the stand-in when the module comes", OpenWhenItArrives},
               {"the stand-in freed before the module comes", StandInFreed},
               {"the program gives both a connection of its own", ProgramSetsOne}};
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Transaction* Tr = Transaction(Form, u"Tr", Cn);
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT N FROM W");
    FormStream = Store(Form);
    ModuleStream = Store(Module.get());
    delete Form;
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    RegisterComponentClass<TComponent>();
    TComponent App(nullptr);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    FormStream->SetPosition(0);
    TReader(FormStream.get()).ReadRootComponent(Form);
    auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
    auto* Tr = dynamic_cast<TDA_Transaction*>(Form->FindComponent(u"Tr"));
    ASSERT_TRUE(Q && Tr);
    ASSERT_EQ(Tr->GetDA_Connection(), nullptr);
    // The only connection about (another form's, say).
    auto Other = std::make_unique<TComponent>(nullptr);
    TDA_Connection* Only = Connected(Other.get(), u"Only");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    ASSERT_EQ(Q->GetConnection(), Only);
    ASSERT_EQ(Tr->GetDA_Connection(), Only);
    auto Saved = Store(Form);
    std::string Bytes(static_cast<const char*>(Saved->Memory()),
                      static_cast<std::size_t>(Saved->Size()));
    // Named by the transaction and by the query.
    int Named = 0;
    for (std::size_t At = Bytes.find("Module1.Cn"); At != std::string::npos;
         At = Bytes.find("Module1.Cn", At + 1))
      ++Named;
    EXPECT_EQ(Named, 2) << "the stand-in replaced the connection the form's transaction waits for";
    if (C.Step != OpenWhenItArrives) Q->Close();
    if (C.Step == StandInFreed) {
      Other.reset();
      EXPECT_EQ(Q->GetConnection(), nullptr);
      EXPECT_EQ(Tr->GetDA_Connection(), nullptr);
    }
    TDA_Connection* Mine = nullptr;
    if (C.Step == ProgramSetsOne) {
      Mine = Connected(Other.get(), u"Mine");
      Q->SetConnection(Mine);
      Tr->SetDA_Connection(Mine);
    }
    auto Module = NewModule(&App, u"Module1");
    ModuleStream->SetPosition(0);
    TReader(ModuleStream.get()).ReadRootComponent(Module.get());
    UnRegisterClass(TComponent::StaticClass());
    TComponent* Cn = Mine ? Mine : Module->FindComponent(u"Cn");
    EXPECT_EQ(Q->GetConnection(), Cn);
    EXPECT_EQ(Tr->GetDA_Connection(), Cn);
    EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
    EXPECT_FALSE(Tr->ComponentState().Contains(csFixups));
    if (Q->Active()) Q->Close();
    EXPECT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->Active());
    if (Q->Active()) Q->Close();
    delete Form;
  }
}

TEST_F(WaitingStartDbTest, AConnectionAboutWhileTheFormIsReadIsNoChoiceOfTheUsers) {
  // Another connection is about while the form is read and the module of the query's stored
  // connection is missing. Whatever the query takes meanwhile for want of the stored one, it is
  // not the user's choice: once that connection is gone, the form written still names the
  // module's connection, and the module arriving sets it.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetSQLText(u"SELECT N FROM W");
    FormStream = Store(Form);
    ModuleStream = Store(Module.get());
    delete Form;
  }
  auto Other = std::make_unique<TComponent>(nullptr);
  Connected(Other.get(), u"Only");
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  TReader(FormStream.get()).ReadRootComponent(Form);
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  Other.reset();
  auto Saved = Store(Form);
  std::string Bytes(static_cast<const char*>(Saved->Memory()),
                    static_cast<std::size_t>(Saved->Size()));
  EXPECT_NE(Bytes.find("Module1.Cn"), std::string::npos);
  auto Module = NewModule(&App, u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module.get());
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_EQ(Q->GetConnection(), Module->FindComponent(u"Cn"));
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  EXPECT_NO_THROW(Q->Open());
  EXPECT_TRUE(Q->Active());
  if (Q->Active()) Q->Close();
  delete Form;
}

namespace {

TEST_F(WaitingStartDbTest, AStoredPrepareWhoseReferenceCameToNothingStaysDropped) {
  // The form's statement was stored prepared on the form's connection and a transaction of
  // Module3; the connection was stored connected on the session of Module1. Read while Module3
  // is there without the transaction and Module1 is missing: the transaction is reported, so
  // the statement's stored prepare is dropped. Neither Module1 arriving (the connection
  // connects; a statement joins its connection's list only once it holds a handle) nor a later
  // reading of the form from a stream that stores the statement unprepared prepares it.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream, UnpreparedStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetStoreActive(true);
    // A statement without a transaction takes the connection's own: a stored prepare that ran
    // would prepare.
    Sess->SetAllowDefaultTransaction(true);
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Form});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    TDA_Transaction* Tr = Transaction(Module3, u"Tr", Cn);
    auto* D = new TDA_DSQL(Form);
    D->SetName(u"D");
    D->SetConnection(Cn);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT COUNT(*) FROM W");
    D->Prepare();
    ASSERT_TRUE(D->Prepared());
    FormStream = Store(Form);
    ModuleStream = Store(Module);
    D->Unprepare();
    UnpreparedStream = Store(Form);
    Cn->Disconnect();
  }
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  auto* Module3 = new TComponent(&App);
  Module3->SetName(u"Module3");
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  EXPECT_THROW(TReader(FormStream.get()).ReadRootComponent(Form), EReadError);
  auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
  auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
  ASSERT_TRUE(Cn && D);
  EXPECT_EQ(D->GetTransaction(), nullptr);
  EXPECT_FALSE(D->Prepared());
  EXPECT_FALSE(Cn->Connected());
  auto* Module = new TComponent(&App);
  Module->SetName(u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module);
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_TRUE(Cn->Connected());
  EXPECT_FALSE(D->Prepared()) << "the dropped stored prepare ran on half the statement's settings";
  if (D->Prepared()) D->Unprepare();
  Transaction(Module3, u"Tr", Cn);
  UnpreparedStream->SetPosition(0);
  RegisterComponentClass<TComponent>();
  EXPECT_NO_THROW(TReader(UnpreparedStream.get()).ReadRootComponent(Form));
  UnRegisterClass(TComponent::StaticClass());
  EXPECT_EQ(D->GetTransaction(), Module3->FindComponent(u"Tr"));
  EXPECT_FALSE(D->Prepared()) << "the first reading's dropped prepare ran at the second one's Loaded";
  if (D->Prepared()) D->Unprepare();
  if (Cn->Connected()) Cn->Disconnect();
  delete Form;
}

TEST_F(WaitingStartDbTest, AStoredConnectWhoseReferenceCameToNothingStaysDropped) {
  // The form's connection was stored connected on the session Sess of Module1 with the default
  // transaction Tr of Module3. The form is read while one of the two modules is there without
  // the component it names: the reference is reported and the connection stays disconnected.
  // The program then puts the missing component in place and reads the form again from a
  // stream that stores the connection disconnected: that reading connects nothing.
  struct TCase {
    const char* What;
    bool SessionThere;  // else the transaction is there and the session is not
  } Cases[] = {{"its session came to nothing", false},
               {"its default transaction came to nothing", true}};
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream, DisconnectedStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetStoreActive(true);
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Form});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    FormStream = Store(Form);
    ModuleStream = Store(Module);
    Cn->Disconnect();
    DisconnectedStream = Store(Form);
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    RegisterComponentClass<TComponent>();
    auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
    ModuleStream->SetPosition(0);
    if (C.SessionThere) TReader(ModuleStream.get()).ReadRootComponent(Module);
    TDA_Transaction* Tr = nullptr;
    if (!C.SessionThere) Tr = Transaction(Module3, u"Tr", nullptr);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    FormStream->SetPosition(0);
    EXPECT_THROW(TReader(FormStream.get()).ReadRootComponent(Form), EReadError);
    auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    EXPECT_FALSE(Cn->Connected());
    // The missing component is put in place; the form is read again, stored disconnected.
    if (C.SessionThere)
      Tr = Transaction(Module3, u"Tr", nullptr);
    else
      TReader(ModuleStream.get()).ReadRootComponent(Module);
    EXPECT_FALSE(Cn->Connected());
    DisconnectedStream->SetPosition(0);
    EXPECT_NO_THROW(TReader(DisconnectedStream.get()).ReadRootComponent(Form));
    EXPECT_EQ(Cn->BoundSession(), Module->FindComponent(u"Sess"));
    EXPECT_EQ(Cn->DefaultTransactionField(), Tr);
    EXPECT_FALSE(Cn->Connected())
        << "the first reading's dropped connect ran at the second one's Loaded";
    if (Cn->Connected()) Cn->Disconnect();
    delete Form;
  }
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, AQueryStoredOpenOnAConnectionThatWaitsOpensWhenItConnects) {
  // The form's connection was stored connected on the session of Module1, and the form's query
  // on it, with a transaction of the form, stored open. Read before Module1: the connection
  // waits, and the query's open does not attach it on the default session meanwhile. Module1
  // arriving connects it on its own session, and the query opens then.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetStoreActive(true);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Form});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Transaction(Form, u"Tr", Cn));
    Q->SetSQLText(u"SELECT N FROM W");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    FormStream = Store(Form);
    ModuleStream = Store(Module);
    Q->Close();
    Cn->Disconnect();
    delete Form;
  }
  RegisterComponentClass<TComponent>();
  auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, FormStream.get());
  auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_TRUE(Cn && Q);
  EXPECT_EQ(Cn->BoundSession(), nullptr);
  EXPECT_FALSE(Cn->Connected()) << "the query's open attached the connection on another session";
  EXPECT_FALSE(Q->Active());
  if (Q->Active()) Q->Close();
  if (Cn->Connected()) Cn->Disconnect();
  auto* Module = new TComponent(&App);
  Module->SetName(u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module);
  EXPECT_EQ(Cn->BoundSession(), Module->FindComponent(u"Sess"));
  EXPECT_TRUE(Cn->Connected());
  EXPECT_TRUE(Q->Active());
  if (Q->Active()) Q->Close();
  if (Cn->Connected()) Cn->Disconnect();
  delete Form;
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, AConnectionMadeWholeByTheProgramLetsAnotherFormsStoredOpenRun) {
  // Module1's connection was stored connected with the default transaction Tr of Module3, and
  // Form2's query on it, with a transaction of the form, stored open. Module1 is read while
  // Module3 lacks Tr: the reference comes to nothing and the connection stays disconnected.
  // The program then makes the connection whole itself; Form2 read afterwards opens its query
  // as it would on any disconnected connection: the first reading's lack is not held against
  // a connection whose settings the program has since completed.
  struct TCase {
    const char* What;
    bool ConnectAndDisconnect;  // else only a default transaction is given
  } Cases[] = {{"the program gives it a default transaction", false},
               {"the program gives it one, connects and disconnects it", true}};
  std::unique_ptr<TMemoryStream> ModuleStream, FormStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetClientLib(&Lib());
    Sess->SetStoreActive(true);
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Module});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Transaction(Form, u"FormTr", Cn));
    Q->SetSQLText(u"SELECT N FROM W");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    ModuleStream = Store(Module);
    FormStream = Store(Form);
    Q->Close();
    delete Form;
    Cn->Disconnect();
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    RegisterComponentClass<TComponent>();
    auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
    TComponent App(nullptr);
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    ModuleStream->SetPosition(0);
    EXPECT_THROW(TReader(ModuleStream.get()).ReadRootComponent(Module), EReadError);
    auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    ASSERT_FALSE(Cn->Connected());
    // The program completes the connection.
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    if (C.ConnectAndDisconnect) {
      Cn->Connect();
      ASSERT_TRUE(Cn->Connected());
      Cn->Disconnect();
    }
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    FormStream->SetPosition(0);
    EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form));
    auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
    ASSERT_NE(Q, nullptr);
    EXPECT_EQ(Q->GetConnection(), Cn);
    EXPECT_TRUE(Q->Active()) << "the form's stored open was dropped for the module's old lack";
    if (Q->Active()) Q->Close();
    delete Form;
    if (Cn->Connected()) Cn->Disconnect();
  }
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, TheProgramsConnectionAtAFreedStandInsAddressStays) {
  // The query takes the only connection about while its module is missing; that connection is
  // freed and the program's own connection comes to lie at the same address (made in the same
  // storage here, as an allocator may reuse it). The program's choice is not the stand-in: the
  // form written names it, and the module arriving leaves it.
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
  {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    TDA_Connection* Cn = Connected(Module.get(), u"Cn");
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetSQLText(u"SELECT N FROM W");
    FormStream = Store(Form);
    ModuleStream = Store(Module.get());
    delete Form;
  }
  alignas(TDA_Connection) static unsigned char Storage[sizeof(TDA_Connection)];
  TComponent Other(nullptr);
  auto Made = [&Other](const Char* Name) {
    auto* C = new (Storage) TDA_Connection(&Other);
    C->SetName(Name);
    C->Params()->SetText(ConnectParams());
    C->SetPath(Utf8ToString(Path()));
    C->SetPasswordStorage(psParams);
    return C;
  };
  TDA_Connection* StandIn = Made(u"Only");
  StandIn->Connect();
  RegisterComponentClass<TComponent>();
  auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, FormStream.get());
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  ASSERT_EQ(Q->GetConnection(), StandIn) << "the query took no stand-in; the case is not shown";
  Other.RemoveComponent(StandIn);
  StandIn->~TDA_Connection();
  EXPECT_EQ(Q->GetConnection(), nullptr);
  TDA_Connection* Choice = Made(u"Choice");
  ASSERT_EQ(static_cast<void*>(Choice), static_cast<void*>(StandIn));
  Q->SetConnection(Choice);
  const std::string Bytes = StoredBytes(Form);
  EXPECT_EQ(Bytes.find("Module1.Cn"), std::string::npos)
      << "the form written names the module's connection, not the program's";
  auto Module = NewModule(&App, u"Module1");
  TReader(ModuleStream.get()).ReadRootComponent(Module.get());
  EXPECT_EQ(Q->GetConnection(), Choice) << "the module replaced the program's choice";
  delete Form;
  Module.reset();
  Other.RemoveComponent(Choice);
  Choice->~TDA_Connection();
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, AConnectionLackingTwoReferencesIsWholeOnlyOnceTheProgramGivesBoth) {
  // Module1's connection names the session Sess and the default transaction Tr of Module3, and
  // Form2's query on it, with a transaction of the form, is stored open. Module1 is read while
  // Module3 holds neither: both references come to nothing. Giving the connection one of them
  // leaves it lacking the other, and a session only found for it (not given) is not the one
  // stored: Form2 read then must not attach it on what it has. Given both, it is whole again.
  struct TCase {
    const char* What;
    bool GiveSession, GiveTransaction, AskSession;
    bool Opens;
  } Cases[] = {
      {"the program gives only the default transaction", false, true, false, false},
      {"the program gives only the session", true, false, false, false},
      {"the program gives the transaction and asks for a session", false, true, true, false},
      {"the program gives both", true, true, false, true},
  };
  std::unique_ptr<TMemoryStream> ModuleStream, FormStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Sess = new TDA_Session(Module3);
    Sess->SetName(u"Sess");
    Sess->SetClientLib(&Lib());
    Sess->SetStoreActive(true);
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Module});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    // The form's components keep a session of the form's own, so that only the connection
    // names Module3's.
    auto* FormSess = new TDA_Session(Form);
    FormSess->SetName(u"FormSess");
    FormSess->SetClientLib(&Lib());
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetSession(FormSess);
    Q->SetConnection(Cn);
    TDA_Transaction* FormTr = Transaction(Form, u"FormTr", Cn);
    FormTr->SetSession(FormSess);
    Q->SetTransaction(FormTr);
    Q->SetSQLText(u"SELECT N FROM W");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    ModuleStream = Store(Module);
    FormStream = Store(Form);
    ASSERT_EQ(StoredBytes(Form).find("Module3.Sess"), std::string::npos);
    const std::string Bytes = StoredBytes(Module);
    ASSERT_NE(Bytes.find("Module3.Sess"), std::string::npos) << "the session is not stored";
    ASSERT_NE(Bytes.find("Module3.Tr"), std::string::npos) << "the transaction is not stored";
    Q->Close();
    delete Form;
    Cn->Disconnect();
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    RegisterComponentClass<TComponent>();
    auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
    TComponent App(nullptr);
    // A session the program keeps for itself, which a search from the connection finds.
    auto* AppSess = new TDA_Session(&App);
    AppSess->SetName(u"AppSess");
    AppSess->SetClientLib(&Lib());
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    ModuleStream->SetPosition(0);
    EXPECT_THROW(TReader(ModuleStream.get()).ReadRootComponent(Module), EReadError);
    auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    ASSERT_FALSE(Cn->Connected());
    ASSERT_TRUE(Cn->SettingsLacking());
    if (C.GiveSession) {
      auto* Sess = new TDA_Session(Module3);
      Sess->SetName(u"Sess");
      Sess->SetClientLib(&Lib());
      Cn->SetSession(Sess);
    }
    if (C.GiveTransaction) Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    if (C.AskSession) EXPECT_NE(Cn->DA_Session(), nullptr);
    EXPECT_EQ(Cn->SettingsLacking(), !C.Opens);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    FormStream->SetPosition(0);
    EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form));
    auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
    ASSERT_NE(Q, nullptr);
    EXPECT_EQ(Q->GetConnection(), Cn);
    EXPECT_EQ(Q->Active(), C.Opens);
    EXPECT_EQ(Cn->Connected(), C.Opens) << "the form's stored open attached the connection";
    if (Q->Active()) Q->Close();
    delete Form;
    if (Cn->Connected()) Cn->Disconnect();
  }
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, TheProgramsTransactionAtAFreedStandInsAddressStays) {
  // Form1's query waits for the transaction Tr of Module1. Opened by the program meanwhile, it
  // runs on its connection's default transaction, a stand-in; that transaction is freed and the
  // program's own transaction comes to lie at the same address (made in the same storage here,
  // as an allocator may reuse it). The program's choice is not the stand-in: the form written
  // names it, and the module arriving leaves it.
  TStoredPair Stored = FormOnTheModulesTransaction();
  alignas(TDA_Transaction) static unsigned char Storage[sizeof(TDA_Transaction)];
  TComponent Other(nullptr);
  RegisterComponentClass<TComponent>();
  auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
  TComponent App(nullptr);
  TComponent* Form = ReadForm(App, Stored.Form.get());
  auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_TRUE(Cn && Q);
  ASSERT_EQ(Q->GetTransaction(), nullptr);
  auto Made = [&Other, Cn](const Char* Name) {
    auto* T = new (Storage) TDA_Transaction(&Other);
    T->SetName(Name);
    T->SetDA_Connection(Cn);
    return T;
  };
  TDA_Transaction* StandIn = Made(u"StandIn");
  Cn->SetDefaultTransaction(StandIn);
  Q->Open();
  ASSERT_TRUE(Q->Active());
  ASSERT_EQ(Q->GetTransaction(), StandIn) << "the query took no stand-in; the case is not shown";
  Q->Close();
  Other.RemoveComponent(StandIn);
  StandIn->~TDA_Transaction();
  EXPECT_EQ(Q->GetTransaction(), nullptr);
  TDA_Transaction* Choice = Made(u"Choice");
  ASSERT_EQ(static_cast<void*>(Choice), static_cast<void*>(StandIn));
  Q->SetTransaction(Choice);
  EXPECT_EQ(StoredBytes(Form).find("Module1.Tr"), std::string::npos)
      << "the form written names the module's transaction, not the program's";
  auto Module = NewModule(&App, u"Module1");
  TReader(Stored.Module.get()).ReadRootComponent(Module.get());
  EXPECT_EQ(Q->GetTransaction(), Choice) << "the module replaced the program's choice";
  delete Form;
  Module.reset();
  Other.RemoveComponent(Choice);
  Choice->~TDA_Transaction();
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, AStatementStoredPreparedOnAConnectionNotWholePreparesNothing) {
  // Module1's connection was stored connected with the default transaction Tr of Module3, and
  // Form2's statement on it, with a transaction of the form, stored prepared. Module1 is read
  // while Module3 lacks Tr (the reference comes to nothing and the connection's stored connect
  // is dropped) or before Module3 is there (the reference waits). Form2 read afterwards must
  // not prepare its statement, which would attach the connection on half its settings, as a
  // query stored open on it opens nothing; once the waiting connection is whole and connects,
  // the statement prepares.
  struct TCase {
    const char* What;
    bool Module3There;
  } Cases[] = {{"the transaction came to nothing", true},
               {"the transaction waits for its module", false}};
  std::unique_ptr<TMemoryStream> ModuleStream, Module3Stream, FormStream;
  {
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetClientLib(&Lib());
    Sess->SetStoreActive(true);
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Module});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    auto* D = new TDA_DSQL(Form);
    D->SetName(u"D");
    D->SetConnection(Cn);
    D->SetTransaction(Transaction(Form, u"FormTr", Cn));
    D->SetSQLText(u"SELECT COUNT(*) FROM W");
    D->Prepare();
    ASSERT_TRUE(D->Prepared());
    ModuleStream = Store(Module);
    Module3Stream = Store(Module3);
    FormStream = Store(Form);
    delete Form;
    Cn->Disconnect();
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    RegisterComponentClass<TComponent>();
    auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
    TComponent App(nullptr);
    TComponent* Module3 = nullptr;
    if (C.Module3There) {
      Module3 = new TComponent(&App);
      Module3->SetName(u"Module3");
    }
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    ModuleStream->SetPosition(0);
    if (C.Module3There)
      EXPECT_THROW(TReader(ModuleStream.get()).ReadRootComponent(Module), EReadError);
    else
      EXPECT_NO_THROW(TReader(ModuleStream.get()).ReadRootComponent(Module));
    auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    ASSERT_FALSE(Cn->Connected());
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    FormStream->SetPosition(0);
    EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form));
    auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->GetConnection(), Cn);
    EXPECT_FALSE(D->Prepared());
    EXPECT_FALSE(Cn->Connected()) << "the statement's stored prepare attached the connection";
    EXPECT_EQ(Cn->SettingsLacking(), C.Module3There);
    if (!C.Module3There) {
      Module3 = new TComponent(&App);
      Module3->SetName(u"Module3");
      Module3Stream->SetPosition(0);
      TReader(Module3Stream.get()).ReadRootComponent(Module3);
      EXPECT_TRUE(Cn->Connected());
      EXPECT_TRUE(D->Prepared()) << "the statement's stored prepare was lost";
    }
    delete Form;
    if (Cn->Connected()) Cn->Disconnect();
  }
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, AStatementWaitingWithItsConnectionFollowsWhatTheProgramDoesMeanwhile) {
  // Module1's connection Cn names the default transaction Tr of Module3 and was stored connected
  // or disconnected; Form2's statement D on it, with a transaction of the form, was stored
  // prepared. Module1 is read before Module3, so Cn waits, and Form2 read then leaves D's
  // prepare waiting with Cn. What the program does before Module3 arrives, case by case: the
  // stored prepare runs once Cn is whole, on Cn only, and never after the program has let go of
  // it; the stored connect does not come back on top of the program's own connect and
  // disconnect; nothing is left listed with a connection it no longer belongs to.
  enum TStep {
    Nothing,
    ProgramConnects,
    ProgramConnectsAndDisconnects,
    ConnectionFreed,
    StatementFreed,
    OtherConnection,
    ReadAgainUnprepared,
    ReadAgainAsStored,
  };
  struct TCase {
    const char* What;
    bool StoredConnected, FormRead;
    TStep Step;
    bool Prepared, Connected;
    Integer Listed;  // statements in Cn's list at the end
  } Cases[] = {
      {"stored connected; the module arrives", true, true, Nothing, true, true, 1},
      {"stored disconnected; the module arrives", false, true, Nothing, true, true, 1},
      {"stored connected; the program connects", true, true, ProgramConnects, true, true, 1},
      {"stored disconnected; the program connects", false, true, ProgramConnects, true, true, 1},
      {"stored connected, no form; the program connects and disconnects", true, false,
       ProgramConnectsAndDisconnects, false, false, 0},
      {"stored connected; the program connects and disconnects", true, true,
       ProgramConnectsAndDisconnects, true, true, 1},
      {"the connection freed", true, true, ConnectionFreed, false, false, -1},
      {"the statement freed", true, true, StatementFreed, false, true, 0},
      {"the statement given another connection", false, true, OtherConnection, false, false, 0},
      {"the form read again, stored unprepared", true, true, ReadAgainUnprepared, false, true, 0},
      {"the form read again, as stored", false, true, ReadAgainAsStored, true, true, 1},
  };
  struct TStreams {
    std::unique_ptr<TMemoryStream> Module, Module3, Form, Unprepared;
  } Stored[2];
  for (bool StoredConnected : {false, true}) {
    TStreams& S = Stored[StoredConnected];
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetClientLib(&Lib());
    Sess->SetStoreActive(true);
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Module});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    if (!StoredConnected) S.Module = Store(Module);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    if (StoredConnected) S.Module = Store(Module);
    S.Module3 = Store(Module3);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    auto* D = new TDA_DSQL(Form);
    D->SetName(u"D");
    D->SetConnection(Cn);
    D->SetTransaction(Transaction(Form, u"FormTr", Cn));
    D->SetSQLText(u"SELECT COUNT(*) FROM W");
    D->Prepare();
    ASSERT_TRUE(D->Prepared());
    S.Form = Store(Form);
    D->Unprepare();
    S.Unprepared = Store(Form);
    delete Form;
    Cn->Disconnect();
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TStreams& S = Stored[C.StoredConnected];
    RegisterComponentClass<TComponent>();
    auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    S.Module->SetPosition(0);
    EXPECT_NO_THROW(TReader(S.Module.get()).ReadRootComponent(Module));
    auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    ASSERT_TRUE(Cn->ComponentState().Contains(csFixups));
    TComponent* Form = nullptr;
    TDA_DSQL* D = nullptr;
    if (C.FormRead) {
      Form = new TComponent(&App);
      Form->SetName(u"Form2");
      S.Form->SetPosition(0);
      EXPECT_NO_THROW(TReader(S.Form.get()).ReadRootComponent(Form));
      D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
      ASSERT_NE(D, nullptr);
      ASSERT_EQ(D->GetConnection(), Cn);
      ASSERT_FALSE(D->Prepared());
      ASSERT_FALSE(Cn->Connected());
    }
    TDA_Connection* Local = nullptr;
    switch (C.Step) {
      case Nothing: break;
      case ProgramConnects:
        Cn->Connect();
        ASSERT_TRUE(Cn->Connected());
        break;
      case ProgramConnectsAndDisconnects:
        Cn->Connect();
        ASSERT_TRUE(Cn->Connected());
        Cn->Disconnect();
        break;
      case ConnectionFreed:
        delete Cn;
        Cn = nullptr;
        break;
      case StatementFreed:
        delete D;
        D = nullptr;
        break;
      case OtherConnection:
        Local = Connected(Form, u"Local");
        D->SetTransaction(Transaction(Form, u"LocalTr", Local));
        D->SetConnection(Local);
        EXPECT_EQ(Cn->StatementCount(), 0) << "the statement stayed listed with Cn";
        break;
      case ReadAgainUnprepared:
      case ReadAgainAsStored: {
        TMemoryStream* Again = C.Step == ReadAgainUnprepared ? S.Unprepared.get() : S.Form.get();
        Again->SetPosition(0);
        EXPECT_NO_THROW(TReader(Again).ReadRootComponent(Form));
        EXPECT_FALSE(D->Prepared());
        break;
      }
    }
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    S.Module3->SetPosition(0);
    // Without Cn, Module3's transaction names a connection that is gone.
    if (Cn)
      EXPECT_NO_THROW(TReader(S.Module3.get()).ReadRootComponent(Module3));
    else
      EXPECT_THROW(TReader(S.Module3.get()).ReadRootComponent(Module3), EReadError);
    if (D) {
      EXPECT_EQ(D->Prepared(), C.Prepared);
      if (D->Prepared()) EXPECT_EQ(D->GetConnection(), Cn) << "prepared on another connection";
    }
    if (Cn) {
      EXPECT_EQ(Cn->DefaultTransactionField(), Module3->FindComponent(u"Tr"));
      EXPECT_EQ(Cn->Connected(), C.Connected);
      if (C.Listed >= 0) EXPECT_EQ(Cn->StatementCount(), C.Listed);
    }
    if (D && D->Prepared()) D->Unprepare();
    if (Local) Local->Disconnect();
    delete Form;
    if (Cn && Cn->Connected()) Cn->Disconnect();
  }
}

}  // namespace

namespace {

TEST_F(WaitingStartDbTest, AQueryWaitingWithItsConnectionFollowsWhatTheProgramDoesMeanwhile) {
  // As for the statement above, with Form2's query Q stored open on Cn: it opens once Cn is
  // whole, also when the program connected Cn meanwhile, and not when the form was read again
  // from a stream that stores it closed.
  enum TStep { Nothing, ProgramConnects, ReadAgainClosed };
  struct TCase {
    const char* What;
    bool StoredConnected;
    TStep Step;
    bool Open;
  } Cases[] = {
      {"stored disconnected; the module arrives", false, Nothing, true},
      {"stored disconnected; the program connects", false, ProgramConnects, true},
      {"stored connected; the program connects", true, ProgramConnects, true},
      {"the form read again, stored closed", true, ReadAgainClosed, false},
  };
  struct TStreams {
    std::unique_ptr<TMemoryStream> Module, Module3, Form, Closed;
  } Stored[2];
  for (bool StoredConnected : {false, true}) {
    TStreams& S = Stored[StoredConnected];
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    auto* Sess = new TDA_Session(Module);
    Sess->SetName(u"Sess");
    Sess->SetClientLib(&Lib());
    Sess->SetStoreActive(true);
    TDA_Connection* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Module});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->SetSession(Sess);
    Cn->SetDefaultTransaction(Transaction(Module3, u"Tr", Cn));
    if (!StoredConnected) S.Module = Store(Module);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected());
    if (StoredConnected) S.Module = Store(Module);
    S.Module3 = Store(Module3);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Transaction(Form, u"FormTr", Cn));
    Q->SetSQLText(u"SELECT N FROM W");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    S.Form = Store(Form);
    Q->Close();
    Q->Unprepare();
    S.Closed = Store(Form);
    delete Form;
    Cn->Disconnect();
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TStreams& S = Stored[C.StoredConnected];
    RegisterComponentClass<TComponent>();
    auto Unregister = OnScopeExit([] { UnRegisterClass(TComponent::StaticClass()); });
    TComponent App(nullptr);
    auto* Module = new TComponent(&App);
    Module->SetName(u"Module1");
    S.Module->SetPosition(0);
    EXPECT_NO_THROW(TReader(S.Module.get()).ReadRootComponent(Module));
    auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
    ASSERT_NE(Cn, nullptr);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form2");
    S.Form->SetPosition(0);
    EXPECT_NO_THROW(TReader(S.Form.get()).ReadRootComponent(Form));
    auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
    ASSERT_NE(Q, nullptr);
    ASSERT_FALSE(Q->Active());
    ASSERT_FALSE(Cn->Connected());
    if (C.Step == ProgramConnects) {
      Cn->Connect();
      ASSERT_TRUE(Cn->Connected());
    }
    if (C.Step == ReadAgainClosed) {
      S.Closed->SetPosition(0);
      EXPECT_NO_THROW(TReader(S.Closed.get()).ReadRootComponent(Form));
      EXPECT_FALSE(Q->Active());
    }
    auto* Module3 = new TComponent(&App);
    Module3->SetName(u"Module3");
    S.Module3->SetPosition(0);
    EXPECT_NO_THROW(TReader(S.Module3.get()).ReadRootComponent(Module3));
    EXPECT_EQ(Q->Active(), C.Open);
    if (Q->Active()) Q->Close();
    delete Form;
    if (Cn->Connected()) Cn->Disconnect();
  }
}

}  // namespace
