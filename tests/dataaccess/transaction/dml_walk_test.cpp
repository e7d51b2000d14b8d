// The record-change walks over stub datasets, with receivers whose handlers change what is being
// walked: a receiver freeing the transaction, one posting a row of its own (a write told in turn
// inside the walk), one that rolls back and writes again, and a receiver at the commit that
// writes into the transaction being committed.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "DA_Database.h"
#include "DA_TranComponent.h"
#include "ExceptionText.h"
#include "session_handler_testutil.h"
#include "transaction_testutil.h"

using testsupport::MessageOf;

namespace {

const TDA_DMLCacheFlags All{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};

// A receiver that runs OnReceive once, on the first item it hears.
struct TActing : TStubDataset {
  using TStubDataset::TStubDataset;
  std::function<void()> OnReceive;
  void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override {
    Received.push_back(Item->DMLCacheItemType);
    if (auto F = std::exchange(OnReceive, nullptr)) F();
  }
};

class DMLWalkTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ProgramParams(Cn, u"/data/x.fdb");
    Tr = new TDA_Transaction(Session);
    Tr->SetName(u"Tr");
    Tr->AddConnection(Cn);
    Cn->Connect();
    Other = new TDA_Transaction(Session);
    Other->AddConnection(Cn);
  }
  template <class T = TStubDataset>
  T* NewDataset(const String& Name, TDA_Transaction* In, bool Receives = true) {
    auto* D = new T(Session, Name);
    D->SetConnection(Cn);
    D->SetTransaction(In);
    D->Attach();
    if (Receives) D->DMLFlags = All;
    D->Action = caInvalidateCursor;  // open after an end, still to hear what comes
    return D;
  }
  TTranServer Tran;
  TRecordingHandler Handler;
  TDA_Transaction* Tr = nullptr;
  TDA_Transaction* Other = nullptr;
};

using TTypes = std::vector<TDA_DMLCacheItemType>;

}  // namespace

// A receiver's handler frees the transaction whose write it hears. Told to the transaction's
// datasets, the walk ends with the transaction (its datasets left it); told to the connection's
// read-committed datasets (a write no dataset made), the others still hear it, and one that
// fails on it is reported to the session, not to the freed cache.
TEST_F(DMLWalkTest, AReceiverFreeingTheTransactionEndsOnlyTheWalkOfItsDatasets) {
  const struct {
    const char* What;
    bool NoDataset;
    size_t InTr, InOther;  // heard by the receivers after the one that frees
  } Cases[] = {
      {"a dataset's write", false, 0, 0},
      {"no dataset", true, 0, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    if (!Tr) {
      Tr = new TDA_Transaction(Session);
      Tr->AddConnection(Cn);
    }
    Tr->SetIsolation(tiCommitted);
    Other->SetIsolation(tiCommitted);
    Handler.Reported.clear();
    TStubDataset* Writer = NewDataset(u"Writer", Tr, false);
    auto* Freeing = NewDataset<TActing>(u"Freeing", Tr);
    TStubDataset* After = NewDataset(u"After", Tr);
    TStubDataset* Elsewhere = NewDataset(u"Elsewhere", Other);
    Elsewhere->FailOnReceive = C.NoDataset;
    Freeing->OnReceive = [&] { delete std::exchange(Tr, nullptr); };
    Tr->SetStarted(true);
    TDA_Transaction* Writing = Tr;
    EXPECT_EQ(MessageOf([&] {
                if (C.NoDataset)
                  Writing->AddDMLCacheItem(Cn, nullptr, ditInsert, Variant(1), u"ID");
                else
                  Writing->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
              }),
              u"(no exception)");
    EXPECT_EQ(Tr, nullptr);
    EXPECT_EQ(Freeing->Received.size(), 1u);
    EXPECT_EQ(After->Received.size(), C.InTr);
    EXPECT_EQ(Elsewhere->Received.size(), C.InOther);
    EXPECT_EQ(Handler.Reported.size(), C.InOther);
    for (TStubDataset* D : {Writer, static_cast<TStubDataset*>(Freeing), After, Elsewhere})
      delete D;
  }
}

// A receiver posting a row of its own while it hears a write: its write is told in turn to the
// transaction's other datasets (the receiver too), then the walk of the first write goes on to
// the rest. Both stay for the commit, which tells them in the order they were made. A receiver
// that rolls the transaction back and then writes: the undone write is told no further, the new
// one is, and only the new one stays.
TEST_F(DMLWalkTest, AWriteMadeByAReceiverIsToldInTurnAndKeptWithTheOneItHeard) {
  const struct {
    const char* What;
    bool RollsBackFirst;
    TTypes Receiver, After, AtTheCommit;
    Integer Kept;
  } Cases[] = {
      {"a write of its own", false, {ditEdit, ditInsert}, {ditInsert, ditEdit},
       {ditEdit, ditInsert}, 2},
      {"a rollback, then a write", true, {ditEdit, ditInsert}, {ditInsert}, {ditInsert}, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TStubDataset* Writer = NewDataset(u"Writer", Tr, false);
    auto* Receiver = NewDataset<TActing>(u"Receiver", Tr);
    TStubDataset* After = NewDataset(u"After", Tr);
    TStubDataset* Own = NewDataset(u"Own", Tr, false);  // the receiver's own write goes here
    TStubDataset* Elsewhere = NewDataset(u"Elsewhere", Other);
    Receiver->OnReceive = [&] {
      if (C.RollsBackFirst) {
        Tr->Rollback();
        Tr->SetStarted(true);
      }
      Tr->AddDMLCacheItem(nullptr, Own, ditInsert, Variant(2), u"ID");
    };
    Tr->SetStarted(true);
    EXPECT_EQ(MessageOf([&] { Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID"); }),
              u"(no exception)");
    EXPECT_EQ(Receiver->Received, C.Receiver);
    EXPECT_EQ(After->Received, C.After);
    EXPECT_EQ(Tr->DMLCache()->Count(), C.Kept);
    EXPECT_TRUE(Elsewhere->Received.empty());
    Tr->Commit();
    EXPECT_EQ(Elsewhere->Received, C.AtTheCommit);
    EXPECT_EQ(Tr->DMLCache()->Count(), 0);
    for (TStubDataset* D : {Writer, static_cast<TStubDataset*>(Receiver), After, Own, Elsewhere})
      delete D;
  }
}

// At the commit the writes reach the other read-committed transactions' datasets. A receiver
// there whose handler makes a new write in the committing transaction (through a dataset of
// it): that write came after the commit, in the transaction's next round, and is told to the
// other transactions only when that round commits; a rollback of it tells them nothing.
TEST_F(DMLWalkTest, AWriteMadeWhileTheCommitTellsItsWritesWaitsForTheNextCommit) {
  for (const bool NextEndCommits : {true, false}) {
    SCOPED_TRACE(NextEndCommits ? "the next end commits" : "the next end rolls back");
    TStubDataset* Writer = NewDataset(u"Writer", Tr, false);
    TStubDataset* Own = NewDataset(u"Own", Tr, false);
    auto* Receiver = NewDataset<TActing>(u"Receiver", Other);
    TStubDataset* After = NewDataset(u"After", Other);
    Receiver->OnReceive = [&] {
      if (!Tr->Started()) Tr->SetStarted(true);
      Tr->AddDMLCacheItem(nullptr, Own, ditInsert, Variant(2), u"ID");
    };
    Tr->SetStarted(true);
    Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
    EXPECT_EQ(MessageOf([&] { Tr->Commit(); }), u"(no exception)");
    EXPECT_EQ(Receiver->Received, TTypes{ditEdit});
    EXPECT_EQ(After->Received, TTypes{ditEdit});
    EXPECT_EQ(Tr->DMLCache()->Count(), 1);
    if (!Tr->Started()) Tr->SetStarted(true);
    NextEndCommits ? Tr->Commit() : Tr->Rollback();
    const TTypes Heard = NextEndCommits ? TTypes{ditEdit, ditInsert} : TTypes{ditEdit};
    EXPECT_EQ(Receiver->Received, Heard);
    EXPECT_EQ(After->Received, Heard);
    EXPECT_EQ(Tr->DMLCache()->Count(), 0);
    for (TStubDataset* D : {Writer, Own, static_cast<TStubDataset*>(Receiver), After}) delete D;
  }
}

// At the commit a receiver's handler frees its own transaction (not the committing one): the
// walk reads nothing of the freed transaction; a dataset it held, left with no transaction and
// still open, hears the write as any dataset without one does, and a dataset of a third
// read-committed transaction after them in the connection's list hears it, once.
TEST_F(DMLWalkTest, AReceiverFreeingItsOwnTransactionAtTheCommitLeavesTheOthersTheirTurn) {
  auto* Third = new TDA_Transaction(Session);
  Third->AddConnection(Cn);
  TStubDataset* Writer = NewDataset(u"Writer", Tr, false);
  auto* Freeing = NewDataset<TActing>(u"Freeing", Other);
  TStubDataset* Left = NewDataset(u"Left", Other);
  TStubDataset* Elsewhere = NewDataset(u"Elsewhere", Third);
  Freeing->OnReceive = [&] { delete std::exchange(Other, nullptr); };
  Tr->SetStarted(true);
  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
  EXPECT_EQ(MessageOf([&] { Tr->Commit(); }), u"(no exception)");
  EXPECT_EQ(Other, nullptr);
  EXPECT_EQ(Freeing->Received, TTypes{ditEdit});
  EXPECT_EQ(Left->GetTransaction(), nullptr);
  EXPECT_EQ(Left->Received, TTypes{ditEdit});
  EXPECT_EQ(Elsewhere->Received, TTypes{ditEdit});
  EXPECT_EQ(Tr->DMLCache()->Count(), 0);
  for (TStubDataset* D : {Writer, static_cast<TStubDataset*>(Freeing), Left, Elsewhere}) delete D;
  delete Third;
}
