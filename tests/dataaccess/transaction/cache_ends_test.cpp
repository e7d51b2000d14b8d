// The writes a transaction's end tells, when a receiver's handler acts on the same transaction
// while it hears them: a commit asked for again inside the commit, a write started and rolled
// back inside it, and the retaining ends with a write made while they tell theirs.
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

const TDA_DMLCacheFlags EndFlags{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};

// A receiver that runs OnReceive once, on the first item it hears.
struct TEndActing : TStubDataset {
  using TStubDataset::TStubDataset;
  std::function<void()> OnReceive;
  void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override {
    Received.push_back(Item->DMLCacheItemType);
    if (auto F = std::exchange(OnReceive, nullptr)) F();
  }
};

using TToldTypes = std::vector<TDA_DMLCacheItemType>;

class CacheEndsTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ProgramParams(Cn, u"/data/x.fdb");
    Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Cn);
    Cn->Connect();
    Other = new TDA_Transaction(Session);
    Other->AddConnection(Cn);
    Other->SetIsolation(tiCommitted);
    Writer = NewDataset<TStubDataset>(u"Writer", Tr, false);
    Own = NewDataset<TStubDataset>(u"Own", Tr, false);
    Receiver = NewDataset<TEndActing>(u"Receiver", Other);
  }
  void TearDown() override {
    for (TStubDataset* D : {Writer, Own, static_cast<TStubDataset*>(Receiver)}) delete D;
    ConnectionFixture::TearDown();
  }
  template <class T>
  T* NewDataset(const String& Name, TDA_Transaction* In, bool Receives = true) {
    auto* D = new T(Session, Name);
    D->SetConnection(Cn);
    D->SetTransaction(In);
    D->Attach();
    if (Receives) D->DMLFlags = EndFlags;
    D->Action = caInvalidateCursor;
    return D;
  }
  void WriteOwn() {
    if (!Tr->Started()) Tr->SetStarted(true);
    Tr->AddDMLCacheItem(nullptr, Own, ditInsert, Variant(2), u"ID");
  }
  TTranServer Tran;
  TRecordingHandler Handler;
  TDA_Transaction* Tr = nullptr;
  TDA_Transaction* Other = nullptr;
  TStubDataset* Writer = nullptr;
  TStubDataset* Own = nullptr;
  TEndActing* Receiver = nullptr;
};

}  // namespace

// Inside the commit's telling a receiver writes in the committing transaction and then ends it
// again, by a commit or a rollback. The end is still running, so the inner end does nothing: the
// write stays, in the server transaction it started, for the transaction's next end, which tells
// it once when it commits and drops it untold when it rolls back.
TEST_F(CacheEndsTest, AnEndAskedForInsideTheCommitsTellingLeavesItsWriteToTheNextEnd) {
  for (const bool InnerCommits : {true, false})
    for (const bool NextCommits : {true, false}) {
      SCOPED_TRACE(InnerCommits ? "inner commit" : "inner rollback");
      SCOPED_TRACE(NextCommits ? "next end commits" : "next end rolls back");
      Receiver->Received.clear();
      Tran.Calls.clear();
      Receiver->OnReceive = [&] {
        WriteOwn();
        EXPECT_EQ(MessageOf([&] { InnerCommits ? Tr->Commit() : Tr->Rollback(); }),
                  u"(no exception)");
      };
      Tr->SetStarted(true);
      Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
      EXPECT_EQ(MessageOf([&] { Tr->Commit(); }), u"(no exception)");
      EXPECT_EQ(Receiver->Received, TToldTypes{ditEdit});
      EXPECT_EQ(Tran.Count("commit"), 1);
      EXPECT_EQ(Tran.Count("rollback"), 0);
      EXPECT_EQ(Tr->DMLCache()->Count(), 1);
      ASSERT_TRUE(Tr->Started()) << "the inner write's server transaction";
      EXPECT_EQ(MessageOf([&] { NextCommits ? Tr->Commit() : Tr->Rollback(); }),
                u"(no exception)");
      EXPECT_EQ(Receiver->Received,
                NextCommits ? (TToldTypes{ditEdit, ditInsert}) : TToldTypes{ditEdit});
      EXPECT_EQ(Tran.Count("commit"), NextCommits ? 2 : 1);
      EXPECT_EQ(Tran.Count("rollback"), NextCommits ? 0 : 1);
      EXPECT_EQ(Tr->DMLCache()->Count(), 0);
      EXPECT_FALSE(Tr->Started());
    }
}

// The retaining ends keep the transaction open: a write made by a receiver while CommitRetaining
// tells its writes waits for the next end, and is told by a commit and dropped by a rollback; a
// RollbackRetaining drops what was written and tells nothing.
TEST_F(CacheEndsTest, AWriteMadeWhileARetainingCommitTellsWaitsForTheNextEnd) {
  const struct {
    const char* What;
    bool NextCommits, NextRetaining;
  } Cases[] = {
      {"next: commit retaining", true, true},
      {"next: rollback retaining", false, true},
      {"next: commit", true, false},
      {"next: rollback", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Receiver->Received.clear();
    Receiver->OnReceive = [&] { WriteOwn(); };
    Tr->SetStarted(true);
    Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
    EXPECT_EQ(MessageOf([&] { Tr->CommitRetaining(); }), u"(no exception)");
    EXPECT_EQ(Receiver->Received, TToldTypes{ditEdit});
    EXPECT_EQ(Tr->DMLCache()->Count(), 1);
    EXPECT_TRUE(Tr->Started());
    EXPECT_EQ(MessageOf([&] {
                if (C.NextRetaining)
                  C.NextCommits ? Tr->CommitRetaining() : Tr->RollbackRetaining();
                else
                  C.NextCommits ? Tr->Commit() : Tr->Rollback();
              }),
              u"(no exception)");
    EXPECT_EQ(Receiver->Received, C.NextCommits ? (TToldTypes{ditEdit, ditInsert}) : TToldTypes{ditEdit});
    EXPECT_EQ(Tr->DMLCache()->Count(), 0);
    EXPECT_EQ(Tr->Started(), C.NextRetaining);
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(Receiver->Received.size(), C.NextCommits ? 2u : 1u) << "told again at the end";
  }
}
