// New rows applied on a one-way cursor with the transaction left open, then rolled back: where
// they come back, what a second apply writes, and what CancelUpdates and Close with Open leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "chain_fixtures.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using chainfixtures::SeededRows;
using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

class OneWayRollbackReadsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::RowsScript("FA")}); }
  // A one-way cached live query over FA.
  TDA_Query* NewOneWay(bool WholeRows) {
    TDA_Query* Q = Cached(u"FA", {u"ID", u"NAME"}, WholeRows);
    Q->SetUnidirectional(true);
    return Q;
  }
  std::string Server() { return ServerRows(u"FA"); }
  void Reseed() { ReseedRows(u"FA"); }
  // A new row of this ID and NAME inserted ahead of row Before.
  static void InsertBefore(TDA_Dataset* D, Integer Before, Integer Id, const String& Name) {
    ASSERT_TRUE(GoTo(D, Before)) << "row " << Before;
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // A new row of this ID and NAME appended once the rows were read to their end.
  static void AppendAtEnd(TDA_Dataset* D, Integer Id, const String& Name) {
    for (D->First(); !D->Eof();) D->Next();
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // After the rollback: the rows read again, applied a second time and committed; all pending
  // changes cancelled and the transaction committed; or the dataset closed and opened again,
  // then applied and committed.
  enum class TAfter { ApplyCommit, CancelUpdates, Reopen };
  using TAdds = std::vector<std::pair<Integer, std::string>>;
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Before;  // the new rows, applied after it
    std::function<void(TDA_Query*)> After;   // what is done after the apply, or nothing
    TAdds Listed;                            // where the new rows stand, read from the top
    TAdds Written;                           // where the server lists them once written
  };
  // The case on a one-way cached query (row Hidden filtered out when not 0), through a plain
  // and a retaining rollback, with whole rows and in key mode, and each step after it. Every
  // new row is pending again, listed once where it stood before the rollback; the next apply
  // writes each once; CancelUpdates leaves the server's rows; Close and Open keeps them.
  void Walk(const TCase& C, Integer Hidden = 0) {
    const std::vector<Integer> Without = Hidden ? std::vector<Integer>{Hidden} : std::vector<Integer>{};
    for (const bool Plain : {true, false})
      for (const bool WholeRows : {true, false})
        for (const TAfter A : {TAfter::ApplyCommit, TAfter::CancelUpdates, TAfter::Reopen}) {
          SCOPED_TRACE(std::string(C.Name) + (Plain ? ", a rollback" : ", a retaining rollback") +
                       (WholeRows ? "" : ", key mode") +
                       (Hidden ? ", row " + std::to_string(Hidden) + " filtered" : "") +
                       (A == TAfter::ApplyCommit     ? ", applied again"
                        : A == TAfter::CancelUpdates ? ", cancelled"
                                                     : ", closed and opened"));
          TDA_Query* Q = NewOneWay(WholeRows);
          if (Hidden) {
            Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
              Accept = R->ByName(u"ID")->GetAsInteger() != Hidden;
            });
            Q->SetFiltered(true);
          }
          const std::string Failed = Raised([&] {
            Q->Open();
            C.Before(Q);
            Q->ApplyUpdates();
            if (C.After) C.After(Q);
            const std::string Shown = SeededRows(C.Listed, Without);
            ASSERT_EQ(Listed(Q), Shown) << "before the rollback";
            Plain ? Tr->Rollback() : Tr->RollbackRetaining();
            if (!Q->Active()) Q->Open();
            EXPECT_EQ(Listed(Q), Shown) << "after the rollback";
            EXPECT_EQ(Listed(Q), Shown) << "read a second time";
            switch (A) {
              case TAfter::ApplyCommit:
                Q->ApplyUpdates();
                EXPECT_FALSE(Q->GetUpdatesPending());
                Tr->Commit();
                EXPECT_EQ(Server(), SeededRows(C.Written)) << "written once each";
                break;
              case TAfter::CancelUpdates:
                Q->CancelUpdates();
                EXPECT_EQ(Listed(Q), SeededRows({}, Without)) << "cancelled";
                if (Tr->Started()) Tr->Commit();
                EXPECT_EQ(Server(), SeededRows()) << "nothing written";
                break;
              case TAfter::Reopen:
                Q->Close();
                Q->Open();
                EXPECT_EQ(Listed(Q), Shown) << "closed and opened";
                Q->ApplyUpdates();
                Tr->Commit();
                EXPECT_EQ(Server(), SeededRows(C.Written)) << "written once each, reopened";
                break;
            }
          });
          EXPECT_EQ(Failed, NoException);
          Drop();
          Reseed();
        }
  }
  // New rows 999 ahead of row 60 and 998 ahead of row 30: listed at the end once applied.
  static void TwoNewRows(TDA_Query* Q) {
    InsertBefore(Q, 60, 999, u"a");
    InsertBefore(Q, 30, 998, u"b");
  }
};

// Two applied new rows with a pending new row beside them: one inserted ahead of row 30 after
// the apply (it stands after row 20), appended behind the applied rows once read to the end, or
// inserted ahead of the first of them (after row 100). A filter hiding a row ahead of them
// changes nothing; nor does a second rollback after the rows were applied again.
TEST_F(OneWayRollbackReadsDbTest, AppliedAndPendingNewRowsComeBackWhereTheyStood) {
  const TCase Cases[] = {
      {"two applied", TwoNewRows, nullptr, {{-1, "998:b,999:a,"}}, {{-1, "998:b,999:a,"}}},
      {"two applied, then a pending one ahead of row 30", TwoNewRows,
       [](TDA_Query* Q) { InsertBefore(Q, 30, 25, u"p"); },
       {{20, "25:p,"}, {-1, "998:b,999:a,"}},
       {{20, "25:p,"}, {-1, "998:b,999:a,"}}},
      {"two applied, then a pending one appended behind them", TwoNewRows,
       [](TDA_Query* Q) { AppendAtEnd(Q, 1000, u"p"); },
       {{-1, "998:b,999:a,1000:p,"}},
       {{-1, "998:b,999:a,1000:p,"}}},
      {"two applied, then a pending one ahead of the first of them", TwoNewRows,
       [](TDA_Query* Q) { InsertBefore(Q, 998, 995, u"p"); },
       {{100, "995:p,"}, {-1, "998:b,999:a,"}},
       {{-1, "995:p,998:b,999:a,"}}},
  };
  for (const auto& C : Cases) Walk(C);
  for (const auto& C : Cases) Walk(C, 40);
  // Applied, rolled back and applied again: the second rollback brings them back as the first.
  Walk({"two applied, rolled back, applied again", TwoNewRows,
        [this](TDA_Query* Q) {
          Listed(Q);
          Tr->Rollback();
          if (!Q->Active()) Q->Open();
          Listed(Q);
          Q->ApplyUpdates();
        },
        {{-1, "998:b,999:a,"}},
        {{-1, "998:b,999:a,"}}});
}

// Three applied new rows (rolled back with the rows read to their end, or standing on a row
// before them), and four applied over two applies: read from the top before the rollback they
// stand at the end in the server's order, and come back there in that order.
TEST_F(OneWayRollbackReadsDbTest, MoreThanTwoAppliedNewRowsComeBackInTheirOrder) {
  const TCase Cases[] = {
      {"three applied",
       [](TDA_Query* Q) {
         TwoNewRows(Q);
         InsertBefore(Q, 90, 997, u"c");
       },
       nullptr, {{-1, "997:c,998:b,999:a,"}}, {{-1, "997:c,998:b,999:a,"}}},
      {"two applied, then one appended and one more, applied", TwoNewRows,
       [](TDA_Query* Q) {
         AppendAtEnd(Q, 1000, u"p");
         InsertBefore(Q, 50, 1001, u"q");
         Q->ApplyUpdates();
       },
       {{-1, "998:b,999:a,1000:p,1001:q,"}}, {{-1, "998:b,999:a,1000:p,1001:q,"}}},
      {"three applied, the rollback while standing on row 50",
       [](TDA_Query* Q) {
         TwoNewRows(Q);
         InsertBefore(Q, 90, 997, u"c");
       },
       [](TDA_Query* Q) {
         Listed(Q);
         ASSERT_TRUE(GoTo(Q, 50));
       },
       {{-1, "997:c,998:b,999:a,"}}, {{-1, "997:c,998:b,999:a,"}}},
  };
  for (const auto& C : Cases) Walk(C);
}

// The last row the server lists filtered out: the applied new rows behind it are still shown
// after the rollback, and so is a pending new row beside them.
TEST_F(OneWayRollbackReadsDbTest, AppliedNewRowsBehindAFilteredLastRowAreShownAfterARollback) {
  const TCase Cases[] = {
      {"two applied", TwoNewRows, nullptr, {{-1, "998:b,999:a,"}}, {{-1, "998:b,999:a,"}}},
      {"two applied, then a pending one appended behind them", TwoNewRows,
       [](TDA_Query* Q) { AppendAtEnd(Q, 1000, u"p"); },
       {{-1, "998:b,999:a,1000:p,"}}, {{-1, "998:b,999:a,1000:p,"}}},
  };
  for (const auto& C : Cases) Walk(C, 100);
}

// Not applied at all: new rows appended once the rows were read to their end, the last row the
// server lists filtered out. They are listed after the rows shown, also once closed and opened,
// and the apply writes them.
TEST_F(OneWayRollbackReadsDbTest, NewRowsAppendedBehindAFilteredLastRowAreShown) {
  const std::string Shown = SeededRows({{-1, "998:b,999:a,"}}, {100});
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    TDA_Query* Q = NewOneWay(WholeRows);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"ID")->GetAsInteger() != 100;
    });
    Q->SetFiltered(true);
    const std::string Failed = Raised([&] {
      Q->Open();
      AppendAtEnd(Q, 998, u"b");
      AppendAtEnd(Q, 999, u"a");
      EXPECT_EQ(Listed(Q), Shown) << "appended";
      Q->Close();
      Q->Open();
      EXPECT_EQ(Listed(Q), Shown) << "closed and opened";
      Q->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Server(), SeededRows({{-1, "998:b,999:a,"}})) << "written once each";
    });
    EXPECT_EQ(Failed, NoException);
    Drop();
    Reseed();
  }
}

}  // namespace
