// An explicit transaction whose start raises, against a stand-in server: every place a start can
// raise, before the server transaction begins and after it, and what the transaction is left as.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_Database.h"
#include "DA_TranComponent.h"
#include "ExceptionText.h"
#include "transaction_testutil.h"

using testsupport::MessageOf;

namespace {

class TransactionStartTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ProgramParams(Cn, u"/data/x.fdb");
    Tr = new TDA_Transaction(Session);
    Tr->SetName(u"Tr");
    Tr->AddConnection(Cn);
    Cn->Connect();
  }
  TTranServer Tran;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// Where the start raises decides what is left: before the server transaction began (a user's
// before-start handler of the transaction, the session or a link, the server refusing) nothing
// is started and no explicit transaction is marked; once it began (a link's, the transaction's
// or the session's after-start handler) the server transaction runs and is the explicit one,
// which a second explicit start refuses and a rollback ends. Either way the caller hears the
// error once, and the status a link hears last is the one the transaction is left in.
TEST_F(TransactionStartTest, WhatARaisingStartLeavesDependsOnWhetherTheServerTransactionBegan) {
  enum TWhere { TrBefore, SessionBefore, LinkBefore, Server, LinkAfter, TrAfter, SessionAfter };
  struct Case {
    const char* Name;
    TWhere Where;
    bool Began;
  };
  const Case Cases[] = {
      {"transaction's before-start", TrBefore, false},
      {"session's before-start", SessionBefore, false},
      {"link's before-start event", LinkBefore, false},
      {"server refuses", Server, false},
      {"link's after-start event", LinkAfter, true},
      {"transaction's after-start", TrAfter, true},
      {"session's after-start", SessionAfter, true},
  };
  for (const TDA_Isolation Iso : {tiConcurrency, tiConsistency}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) +
                   (Iso == tiConcurrency ? ", concurrency" : ", consistency"));
      Tr->SetIsolation(Iso);
      bool Armed = true;
      auto Raise = [&](TWhere W) {
        if (Armed && C.Where == W) throw Exception(u"raised");
      };
      Tr->SetBeforeStart([&](TObject*) { Raise(TrBefore); });
      Tr->SetAfterStart([&](TObject*) { Raise(TrAfter); });
      Session->FBeforeStart = [&](TObject*) { Raise(SessionBefore); };
      Session->FAfterStart = [&](TObject*) { Raise(SessionAfter); };
      TDA_TransactionLink Link(nullptr);
      std::vector<bool> Open;
      Link.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
        if (E == tetBeforeStart) Raise(LinkBefore);
        if (E == tetAfterStart) Raise(LinkAfter);
        if (E == tetOnStatusChanged) Open.push_back(Tr->TransactionOpen());
      });
      Link.SetTransaction(Tr);
      Tran.StartError = C.Where == Server ? 335544345 : 0;

      int Heard = 0;
      try {
        Tr->StartTransaction();
        // The server transaction of other isolations starts on first use.
        if (Iso != tiConcurrency) Tr->SetStarted(true);
      } catch (const Exception&) {
        ++Heard;
      }
      Armed = false;
      Tran.StartError = 0;
      EXPECT_EQ(Heard, 1);
      EXPECT_EQ(Tr->Started(), C.Began);
      EXPECT_EQ(Tr->InTransaction(), C.Began || Iso != tiConcurrency);
      EXPECT_EQ(Tr->TransactionState(), C.Began ? tsInactive : tsNone);
      ASSERT_FALSE(Open.empty());
      EXPECT_EQ(Open.back(), Tr->TransactionOpen());
      if (Tr->InTransaction())
        EXPECT_EQ(MessageOf([&] { Tr->StartTransaction(); }), SDA_TransactionAlreadyStarted);
      // Ended, the transaction takes a new explicit start.
      if (Tr->InTransaction()) Tr->Rollback();
      EXPECT_FALSE(Tr->Started());
      EXPECT_FALSE(Tr->InTransaction());
      Tr->StartTransaction();
      Tr->SetStarted(true);
      EXPECT_TRUE(Tr->InTransaction());
      Tr->Rollback();
      Link.SetTransaction(nullptr);
      Tr->SetBeforeStart(nullptr);
      Tr->SetAfterStart(nullptr);
      Session->FBeforeStart = nullptr;
      Session->FAfterStart = nullptr;
    }
  }
}
