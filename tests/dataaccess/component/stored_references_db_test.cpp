// A stored module whose component refers to something that is not there: the reading reports
// the reference, and the component that holds it neither connects, prepares nor opens on the
// settings it has; the rest of the module comes back as stored. A reference to a module that
// comes later waits for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ComponentStreams.h"
#include "DA_Connection.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_StatementLink.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "StringPrinting.h"

namespace {

class StoredReferencesDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE T (N INTEGER); INSERT INTO T VALUES (1);"});
  }
  // A session that stores what is active, as the root of a stored module.
  std::unique_ptr<TDA_Session> NewRoot(const Char* Name) {
    auto S = std::make_unique<TDA_Session>(nullptr);
    S->SetName(Name);
    S->SetClientLib(&Lib());
    S->SetStoreActive(true);
    return S;
  }
  // A connection of Root keeping its password in Params, so that it connects again when read.
  TDA_Connection* Connection(TComponent* Root, const Char* Name, bool Connect) {
    auto* C = NewConnection<TDA_Connection>({.Connect = false, .Owner = Root});
    C->SetName(Name);
    C->SetPasswordStorage(psParams);
    if (Connect) C->Connect();
    return C;
  }
  static TDA_Transaction* Transaction(TComponent* Root, const Char* Name, TDA_Connection* C) {
    auto* T = new TDA_Transaction(Root);
    T->SetName(Name);
    T->SetDA_Connection(C);
    return T;
  }
  // The stream of Root with the reference to Aim spelt Gon: the component Aim is still in the
  // stream (its header is a bare name), but nothing refers to it any more.
  static std::unique_ptr<TMemoryStream> WithReferenceGone(TComponent* Root) {
    TMemoryStream S;
    TWriter(&S).WriteRootComponent(Root);
    std::string Bytes(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
    const std::string Ref = std::string(1, char(vaIdent)) + char(3) + "Aim";
    const std::size_t At = Bytes.find(Ref);
    EXPECT_NE(At, std::string::npos);
    EXPECT_EQ(Bytes.find(Ref, At + 1), std::string::npos);
    if (At != std::string::npos) Bytes.replace(At + 2, 3, "Gon");
    auto Out = std::make_unique<TMemoryStream>();
    Out->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    Out->SetPosition(0);
    return Out;
  }
};

TEST_F(StoredReferencesDbTest, AComponentWhoseReferenceIsGoneStartsNothingAndTheErrorIsReported) {
  // Each case: a component that is active when stored, whose one reference then names nothing.
  enum TSubject { OpenQuery, PreparedStatement, ConnectedConnection };
  struct TCase {
    const char* What;
    TSubject Subject;
    const Char* Message;
  } Cases[] = {
      {"a query stored open, its transaction gone", OpenQuery,
       u"Unresolved reference to Gon from Subject.DA_Transaction"},
      {"a statement stored prepared, its transaction gone", PreparedStatement,
       u"Unresolved reference to Gon from Subject.DA_Transaction"},
      {"a connection stored connected, its default transaction gone", ConnectedConnection,
       u"Unresolved reference to Gon from Subject.DefaultTransaction"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto Out = NewRoot(u"Module1");
    TDA_Connection* Cn = Connection(Out.get(), u"Cn", true);
    TDA_Transaction* Tr = Transaction(Out.get(), u"Tr", Cn);
    if (C.Subject == OpenQuery) {
      auto* Q = new TDA_Query(Out.get());
      Q->SetName(u"Subject");
      Q->SetConnection(Cn);
      Q->SetTransaction(Transaction(Out.get(), u"Aim", Cn));
      Q->SetSQLText(u"SELECT N FROM T");
      Q->Open();
      ASSERT_TRUE(Q->Active());
    } else if (C.Subject == PreparedStatement) {
      auto* D = new TDA_DSQL(Out.get());
      D->SetName(u"Subject");
      D->SetConnection(Cn);
      D->SetTransaction(Transaction(Out.get(), u"Aim", Cn));
      D->SetSQLText(u"SELECT COUNT(*) FROM T");
      D->Prepare();
      ASSERT_TRUE(D->Prepared());
    } else {
      TDA_Connection* Subject = Connection(Out.get(), u"Subject", false);
      Subject->SetDefaultTransaction(Transaction(Out.get(), u"Aim", Subject));
      Subject->Connect();
      ASSERT_TRUE(Subject->Connected());
    }
    // A query on the resolved connection and transaction, stored open beside it.
    auto* Fine = new TDA_Query(Out.get());
    Fine->SetName(u"Fine");
    Fine->SetConnection(Cn);
    Fine->SetTransaction(Tr);
    Fine->SetSQLText(u"SELECT N FROM T");
    Fine->Open();
    auto Stream = WithReferenceGone(Out.get());
    Out.reset();

    auto In = NewRoot(u"Module1");
    try {
      TReader(Stream.get()).ReadRootComponent(In.get());
      ADD_FAILURE() << "the missing reference was not reported";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    TComponent* Subject = In->FindComponent(u"Subject");
    ASSERT_NE(Subject, nullptr);
    EXPECT_FALSE(Subject->ComponentState().Contains(csFixups));
    EXPECT_FALSE(Subject->ComponentState().Contains(csLoading));
    if (auto* Q = dynamic_cast<TDA_Query*>(Subject)) {
      EXPECT_EQ(Q->GetTransaction(), nullptr);
      EXPECT_FALSE(Q->Active());
      EXPECT_FALSE(Q->Prepared());
    } else if (auto* D = dynamic_cast<TDA_DSQL*>(Subject)) {
      EXPECT_FALSE(D->Prepared());
    } else if (auto* Cx = dynamic_cast<TDA_Connection*>(Subject)) {
      EXPECT_FALSE(Cx->Connected());
    }
    // The rest of the module is as stored.
    auto* Cn2 = dynamic_cast<TDA_Connection*>(In->FindComponent(u"Cn"));
    auto* Fine2 = dynamic_cast<TDA_Query*>(In->FindComponent(u"Fine"));
    ASSERT_TRUE(Cn2 && Fine2);
    EXPECT_TRUE(Cn2->Connected());
    EXPECT_TRUE(Fine2->Active());
    Fine2->Close();
  }
}

TEST_F(StoredReferencesDbTest, AQueryOfAFormWaitsForTheModuleOfItsConnection) {
  // Written in a program that had both: the form's query uses the module's connection and
  // transaction ("Module1.Cn", "Module1.Tr").
  std::unique_ptr<TMemoryStream> FormStream(new TMemoryStream), ModuleStream(new TMemoryStream);
  {
    TComponent App(nullptr);
    auto* Module = new TDA_Session(&App);
    Module->SetName(u"Module1");
    Module->SetClientLib(&Lib());
    Module->SetStoreActive(true);
    TDA_Connection* Cn = Connection(Module, u"Cn", true);
    TDA_Transaction* Tr = Transaction(Module, u"Tr", Cn);
    auto* Form = new TComponent(&App);
    Form->SetName(u"Form1");
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT N FROM T");
    auto* D = new TDA_DSQL(Form);
    D->SetName(u"D");
    D->SetConnection(Cn);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT COUNT(*) FROM T");
    TWriter(FormStream.get()).WriteRootComponent(Form);
    TWriter(ModuleStream.get()).WriteRootComponent(Module);
  }
  RegisterComponentClass<TComponent>();
  TComponent App(nullptr);
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  FormStream->SetPosition(0);
  EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form));
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  auto* D = dynamic_cast<TDA_DSQL*>(Form->FindComponent(u"D"));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(Q->GetConnection(), nullptr);
  EXPECT_TRUE(Q->ComponentState().Contains(csFixups));
  // While they wait, an open or a prepare the program asks for says why it cannot run (no
  // connection is set) instead of doing nothing unseen, and nothing runs on another connection.
  EXPECT_THROW(Q->Open(), Exception);
  EXPECT_THROW(D->Prepare(), Exception);
  EXPECT_FALSE(Q->Active());
  EXPECT_FALSE(D->Prepared());
  EXPECT_EQ(Q->GetConnection(), nullptr);
  EXPECT_EQ(D->GetConnection(), nullptr);

  auto* Module = new TDA_Session(&App);
  Module->SetName(u"Module1");
  Module->SetClientLib(&Lib());
  ModuleStream->SetPosition(0);
  TReader(ModuleStream.get()).ReadRootComponent(Module);
  UnRegisterClass(TComponent::StaticClass());
  auto* Cn = dynamic_cast<TDA_Connection*>(Module->FindComponent(u"Cn"));
  ASSERT_NE(Cn, nullptr);
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Q->GetConnection(), Cn);
  EXPECT_EQ(Q->GetTransaction(), Module->FindComponent(u"Tr"));
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  EXPECT_EQ(D->GetConnection(), Cn);
  Q->Open();
  D->Prepare();
  EXPECT_TRUE(Q->Active());
  EXPECT_TRUE(D->Prepared());
  Q->Close();
}

}  // namespace

TEST_F(StoredReferencesDbTest, AFormWhoseReadingFailsOpensNothingOnHalfItsSettings) {
  // The form's query was stored open on the module's connection; the form's stream then names
  // a component that cannot be made, so its reading fails after the query was read. The
  // query's Loaded still runs (the reading's bracket closes), but its connection was never
  // set: it opens on nothing else (here the only other connection about), and the reading's
  // error reaches the caller.
  std::unique_ptr<TMemoryStream> FormStream;
  {
    auto Module = NewRoot(u"Module1");
    TDA_Connection* Cn = Connection(Module.get(), u"Cn", true);
    auto Form = std::make_unique<TComponent>(nullptr);
    Form->SetName(u"Form1");
    auto* Q = new TDA_Query(Form.get());
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetSQLText(u"SELECT N FROM T");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    (new TComponent(Form.get()))->SetName(u"Plain");
    auto S = std::make_unique<TMemoryStream>();
    TWriter(S.get()).WriteRootComponent(Form.get());
    S->SetPosition(0);
    FormStream = std::move(S);
    Q->Close();
  }
  // The only connection about (another form's, say).
  auto Other = std::make_unique<TComponent>(nullptr);
  Connection(Other.get(), u"Only", true);
  TComponent App(nullptr);
  auto* Form = new TComponent(&App);
  Form->SetName(u"Form1");
  // A plain component cannot be made: its class is not registered.
  EXPECT_THROW(TReader(FormStream.get()).ReadRootComponent(Form), EReadError);
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_NE(Q, nullptr);
  EXPECT_FALSE(Q->Active());
  EXPECT_FALSE(Q->ComponentState().Contains(csFixups));
  if (Q->Active()) Q->Close();
  delete Form;
}

namespace {

TEST_F(StoredReferencesDbTest, AQueryStoredOpenOnAConnectionWhoseReferenceIsGoneDoesNotConnectIt) {
  // The connection was stored connected with a default transaction that is then gone; a query
  // on it with its own, resolved transaction was stored open. The connection stays
  // disconnected: the query's open does not attach it on the settings it has.
  auto Out = NewRoot(u"Module1");
  TDA_Connection* Cn = Connection(Out.get(), u"Cn", false);
  Cn->SetDefaultTransaction(Transaction(Out.get(), u"Aim", Cn));
  Cn->Connect();
  ASSERT_TRUE(Cn->Connected());
  auto* Q = new TDA_Query(Out.get());
  Q->SetName(u"Q");
  Q->SetConnection(Cn);
  Q->SetTransaction(Transaction(Out.get(), u"Tr", Cn));
  Q->SetSQLText(u"SELECT N FROM T");
  Q->Open();
  ASSERT_TRUE(Q->Active());
  auto Stream = WithReferenceGone(Out.get());
  Out.reset();
  auto In = NewRoot(u"Module1");
  EXPECT_THROW(TReader(Stream.get()).ReadRootComponent(In.get()), EReadError);
  auto* Cn2 = dynamic_cast<TDA_Connection*>(In->FindComponent(u"Cn"));
  auto* Q2 = dynamic_cast<TDA_Query*>(In->FindComponent(u"Q"));
  ASSERT_TRUE(Cn2 && Q2);
  EXPECT_EQ(Cn2->DefaultTransactionField(), nullptr);
  EXPECT_FALSE(Cn2->Connected());
  EXPECT_FALSE(Q2->Active());
  if (Q2->Active()) Q2->Close();
}

}  // namespace

namespace {

TEST_F(StoredReferencesDbTest, AQueryStoredOpenWaitsWhileItsConnectionWaitsForAModule) {
  // The form's connection takes its default transaction from a module not read yet; the form's
  // query, on its own transaction, was stored open (its connection connected). The query does not
  // attach the connection on the settings it has while that reference waits: it opens once the
  // module arrives and the connection is whole.
  std::unique_ptr<TMemoryStream> FormStream = std::make_unique<TMemoryStream>();
  std::unique_ptr<TMemoryStream> ModuleStream = std::make_unique<TMemoryStream>();
  {
    TComponent App(nullptr);
    auto* Module = new TDA_Session(&App);
    Module->SetName(u"Module1");
    Module->SetClientLib(&Lib());
    auto* Tr = new TDA_Transaction(Module);
    Tr->SetName(u"Tr");
    auto* Form = new TDA_Session(&App);
    Form->SetName(u"Form1");
    Form->SetClientLib(&Lib());
    Form->SetStoreActive(true);
    TDA_Connection* Cn = Connection(Form, u"Cn", false);
    Cn->SetDefaultTransaction(Tr);
    auto* Q = new TDA_Query(Form);
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Transaction(Form, u"FTr", Cn));
    Q->SetSQLText(u"SELECT N FROM T");
    Q->Open();
    ASSERT_TRUE(Q->Active());
    TWriter(FormStream.get()).WriteRootComponent(Form);
    TWriter(ModuleStream.get()).WriteRootComponent(Module);
    Q->Close();
  }
  TComponent App(nullptr);
  auto* Form = new TDA_Session(&App);
  Form->SetName(u"Form1");
  Form->SetClientLib(&Lib());
  FormStream->SetPosition(0);
  EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form));
  auto* Cn = dynamic_cast<TDA_Connection*>(Form->FindComponent(u"Cn"));
  auto* Q = dynamic_cast<TDA_Query*>(Form->FindComponent(u"Q"));
  ASSERT_TRUE(Cn && Q);
  EXPECT_TRUE(Cn->ComponentState().Contains(csFixups));
  EXPECT_FALSE(Cn->Connected());
  EXPECT_FALSE(Q->Active());

  auto* Module = new TDA_Session(&App);
  Module->SetName(u"Module1");
  Module->SetClientLib(&Lib());
  ModuleStream->SetPosition(0);
  TReader(ModuleStream.get()).ReadRootComponent(Module);
  EXPECT_EQ(Cn->DefaultTransactionField(), Module->FindComponent(u"Tr"));
  EXPECT_FALSE(Cn->ComponentState().Contains(csFixups));
  EXPECT_TRUE(Q->Active());
  EXPECT_TRUE(Cn->Connected());
  if (Q->Active()) Q->Close();
}

}  // namespace
