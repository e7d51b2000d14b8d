// Fourth reads of three mends: a new row applied in the open transaction and changed again,
// through every kind of rollback; a retaining rollback whose new start fails, and the steps
// that follow it; a key deleted and added again by another dataset while this one holds a
// changed edit; and the record count of applied deletes shown, across retaining ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "Guards.h"
#include "chain_fixtures.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using chainfixtures::SeededRows;
using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

// FA: rows 10, 20, ..., 100 named n10 ... n100.
std::string Script() {
  std::string S = chainfixtures::RowsScript("FA");
  // Master rows 1 and 2; detail rows 1 to 5 under master row 1, 6 and 7 under master row 2.
  S += "CREATE TABLE FM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
       "INSERT INTO FM VALUES (1, 'm1');INSERT INTO FM VALUES (2, 'm2');"
       "CREATE TABLE FD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));";
  for (int i = 1; i <= 7; ++i)
    S += "INSERT INTO FD VALUES (" + std::to_string(i) + ", " + (i <= 5 ? "1" : "2") + ", 'd" +
         std::to_string(i) + "');";
  return S;
}

Integer Commas(const std::string& S) {
  Integer N = 0;
  for (char C : S) N += C == ',';
  return N;
}

class RoundAFourthReadsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewFA(bool WholeRows, bool CachedUpdates) {
    return Cached(u"FA", {u"ID", u"NAME"}, WholeRows, CachedUpdates);
  }
  // A retaining rollback where the client has none: rolled back and started anew.
  std::string EndStartedAnew(bool LosePoint = false) {
    return EndRetaining(LosePoint, /*Anew=*/true);
  }
  // The same, with the new start refused by the server.
  std::string EndWithAFailedStart(bool LosePoint = false) {
    bool FailNextStart = false;
    monitor_rollback_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
      FailNextStart = true;
      return L->isc_rollback_transaction(St, H);
    };
    monitor_start_multiple = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T, short Count,
                                 void* Tebs) {
      if (std::exchange(FailNextStart, false)) {
        constexpr ISC_STATUS Conflict = 335544345;
        St[0] = 1;
        St[1] = Conflict;
        St[2] = 0;
        return Conflict;
      }
      return L->isc_start_multiple(St, T, Count, Tebs);
    };
    auto Unhook = OnScopeExit([] {
      monitor_rollback_transaction = nullptr;
      monitor_start_multiple = nullptr;
    });
    return EndStartedAnew(LosePoint);
  }
  std::string Server() { return ServerRows(u"FA"); }
  void Reseed() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM FA");
    Run(u"DELETE FROM FD");
    for (int i = 1; i <= 7; ++i)
      Run(u"INSERT INTO FD VALUES (" + IntToStr(i) + u", " + (i <= 5 ? u"1" : u"2") + u", 'd" +
          IntToStr(i) + u"')");
    for (int i = 10; i <= 100; i += 10)
      Run(u"INSERT INTO FA VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"')");
    Tr->Commit();
  }
  static void Rename(TDA_Dataset* D, Integer Id, const String& Name) {
    ASSERT_TRUE(GoTo(D, Id)) << "row " << Id;
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  static void Rekey(TDA_Dataset* D, Integer Id, Integer NewId) {
    ASSERT_TRUE(GoTo(D, Id)) << "row " << Id;
    D->Edit();
    D->FieldByName(u"ID")->SetAsInteger(NewId);
    D->Post();
  }
  // New row 999 ("new") inserted ahead of row 60 and, with Two, 998 ("two") ahead of row 30;
  // then applied with the transaction left open.
  static void InsertAndApply(TDA_Query* Q, bool Two) {
    ASSERT_TRUE(GoTo(Q, 60));
    Q->Insert();
    Set(Q, 999, u"new");
    if (Two) {
      ASSERT_TRUE(GoTo(Q, 30));
      Q->Insert();
      Set(Q, 998, u"two");
    }
    Q->ApplyUpdates();
  }
  // FM as the master (a live query) and FD its cached live detail by MID, writing its deletes;
  // neither opened. The case adds what else the detail writes.
  void MakeChain(bool WholeRows) {
    Master = NewQuery(u"SELECT ID, NAME FROM FM ORDER BY ID");
    Made.push_back(Master);
    Master->KeyLinks()->SetText(u"FM.ID");
    Master->SetRequestLive(true);
    Master->SetFetchWholeRows(WholeRows);
    Detail = NewQuery(u"SELECT ID, MID, NAME FROM FD ORDER BY ID");
    Made.push_back(Detail);
    Detail->KeyLinks()->SetText(u"FD.ID");
    Detail->SetRequestLive(true);
    Detail->SetFetchWholeRows(WholeRows);
    Detail->GetDeleteSQL()->SetText(u"DELETE FROM FD WHERE ID = :OLD_ID");
    Detail->MasterLinks()->SetText(u"MID=ID");
    Detail->SetCachedUpdates(true);
    Source = new TDA_DataSource(Session);
    Made.push_back(Source);
    Source->SetDataset(Master);
    Detail->SetMasterSource(Source);
  }
};

// ---- A new row applied in the open transaction, changed again, rolled back ------------------

// New rows inserted ahead of rows 60 (999) and 30 (998), applied with the transaction left open,
// then changed again; the transaction is rolled back in each way. The rows are pending new rows
// again, listed where they stood with the values posted last, and the next apply writes them.
TEST_F(RoundAFourthReadsDbTest, AChangedAppliedNewRowKeepsItsPlaceThroughEveryRollback) {
  enum TEnd { Rollback, Retaining, LosePoint, StartedAnew };
  const struct {
    const char* Name;
    TEnd E;
  } Ends[] = {{"a rollback", Rollback},
              {"a retaining rollback", Retaining},
              {"a lose point", LosePoint},
              {"a retaining rollback started anew", StartedAnew}};
  const struct {
    const char* Name;
    bool Two;  // 998 inserted ahead of row 30 as well
    std::function<void(TDA_Query*)> Since;
    const char* Listed;
    const char* OnServer;
  } Cases[] = {
      {"a name edit", false, [](TDA_Query* Q) { Rename(Q, 999, u"e"); },
       "10:n10,20:n20,30:n30,40:n40,50:n50,999:e,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,999:e,"},
      {"a key edit", false, [](TDA_Query* Q) { Rekey(Q, 999, 995); },
       "10:n10,20:n20,30:n30,40:n40,50:n50,995:new,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,995:new,"},
      {"a name edit applied again", false,
       [](TDA_Query* Q) {
         Rename(Q, 999, u"e");
         Q->ApplyUpdates();
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,999:e,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,999:e,"},
      {"a key edit taken back", false,
       [](TDA_Query* Q) {
         Rekey(Q, 999, 995);
         ASSERT_TRUE(GoTo(Q, 995));
         Q->RevertRecord();
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,999:new,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,999:new,"},
      {"a key edit then a delete", false,
       [](TDA_Query* Q) {
         Rekey(Q, 999, 995);
         ASSERT_TRUE(GoTo(Q, 995));
         Q->Delete();
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,"},
      {"two rows renamed", true,
       [](TDA_Query* Q) {
         Rename(Q, 999, u"e");
         Rename(Q, 998, u"f");
       },
       "10:n10,20:n20,998:f,30:n30,40:n40,50:n50,999:e,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,998:f,999:e,"},
      {"one row renamed, the other not", true, [](TDA_Query* Q) { Rename(Q, 998, u"f"); },
       "10:n10,20:n20,998:f,30:n30,40:n40,50:n50,999:new,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,998:f,999:new,"},
      {"a key edit onto the key the other new row freed", true,
       [](TDA_Query* Q) {
         Rekey(Q, 998, 997);
         Rekey(Q, 999, 998);
       },
       "10:n10,20:n20,997:two,30:n30,40:n40,50:n50,998:new,60:n60,70:n70,80:n80,90:n90,100:n100,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,997:two,998:new,"},
  };
  for (const auto& End : Ends)
    for (const auto& C : Cases)
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(C.Name) + ", " + End.Name + (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = NewFA(WholeRows, true);
        const std::string Failed = Raised([&] {
          Q->Open();
          ASSERT_NO_FATAL_FAILURE(InsertAndApply(Q, C.Two));
          C.Since(Q);
          switch (End.E) {
            case Rollback: Tr->Rollback(); break;
            case Retaining: Tr->RollbackRetaining(); break;
            case LosePoint: Tr->LosePoint(); break;
            case StartedAnew: ASSERT_EQ(EndStartedAnew(), NoException); break;
          }
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(Listed(Q), C.Listed);
          EXPECT_EQ(Q->RecordCount(), Commas(C.Listed));
          EXPECT_EQ(Listed(Q), C.Listed) << "walked again";
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(Server(), C.OnServer) << "the server's rows at the end";
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
        Reseed();
      }
}

// The same new rows with a filter kept in memory hiding row 40, or read again between the change
// and the rollback: each retaining rollback lists them where they stood (a row read again while
// applied comes where the fetch reached it: at the end) with the values posted last, and the
// next apply writes them once.
TEST_F(RoundAFourthReadsDbTest, AChangedAppliedNewRowThroughRetainingRollbacksFilteredOrReadAgain) {
  enum TEnd { Retaining, StartedAnew, LosePointAnew };
  const struct {
    const char* Name;
    bool OneWay, Filter, Refresh;
    const char* Listed;
  } Cases[] = {
      {"filtered", false, true, false,
       "10:n10,20:n20,998:f,30:n30,50:n50,999:e,60:n60,70:n70,80:n80,90:n90,100:n100,"},
      {"read again before the rollback", false, false, true,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:n90,100:n100,998:f,999:e,"},
  };
  for (const TEnd E : {Retaining, StartedAnew, LosePointAnew})
    for (const auto& C : Cases)
      for (const bool WholeRows : {true, false}) {
        if (C.OneWay && !WholeRows) continue;
        SCOPED_TRACE(std::string(C.Name) +
                     (E == Retaining     ? ", a retaining rollback"
                      : E == StartedAnew ? ", a retaining rollback started anew"
                                         : ", a lose point started anew") +
                     (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = NewFA(WholeRows, true);
        Q->SetUnidirectional(C.OneWay);
        if (C.Filter) {
          Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"ID")->GetAsInteger() != 40;
          });
          Q->SetFiltered(true);
        }
        const std::string Failed = Raised([&] {
          Q->Open();
          ASSERT_NO_FATAL_FAILURE(InsertAndApply(Q, /*Two=*/true));
          Rename(Q, 999, u"e");
          Rename(Q, 998, u"f");
          if (C.Refresh) Q->Refresh();
          if (E == Retaining)
            Tr->RollbackRetaining();
          else
            ASSERT_EQ(EndStartedAnew(E == LosePointAnew), NoException);
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(Listed(Q), C.Listed);
          EXPECT_EQ(Listed(Q), C.Listed) << "walked again";
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(Server(), SeededRows({{-1, "998:f,999:e,"}})) << "the server's rows at the end";
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
        Reseed();
      }
}

// A cached detail's new row inserted ahead of detail row 3 under master row 1, applied with the
// transaction left open and renamed since; the master stays, or goes to row 2 and back (the
// detail's rows read again while the row is applied: the fetch reaches it at the end). A
// retaining rollback or a plain one lists it where it stood with its new name, and the next
// apply writes it once under master row 1.
TEST_F(RoundAFourthReadsDbTest, ADetailsChangedAppliedNewRowKeepsItsPlaceThroughARollback) {
  for (const bool Plain : {false, true})
    for (const bool Away : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(Plain ? "a rollback" : "a retaining rollback") +
                     (Away ? ", the master away and back" : "") + (WholeRows ? "" : ", key mode"));
        MakeChain(WholeRows);
        TDA_Query* M = Master;
        TDA_Query* D = Detail;
        D->GetInsertSQL()->SetText(u"INSERT INTO FD (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
        D->GetEditSQL()->SetText(u"UPDATE FD SET ID = :ID, MID = :MID, NAME = :NAME WHERE ID = :OLD_ID");
        const std::string Failed = Raised([&] {
          M->Open();
          D->Open();
          ASSERT_TRUE(GoTo(D, 3));
          D->Insert();
          D->FieldByName(u"MID")->SetAsInteger(1);
          Set(D, 99, u"new");
          D->ApplyUpdates();
          Rename(D, 99, u"e");
          if (Away) {
            M->Next();
            ASSERT_EQ(Listed(D), "6:d6,7:d7,");
            M->First();
          }
          const std::string Want = Away ? "1:d1,2:d2,3:d3,4:d4,5:d5,99:e," : "1:d1,2:d2,99:e,3:d3,4:d4,5:d5,";
          ASSERT_EQ(Listed(D), Want) << "before the rollback";
          Plain ? Tr->Rollback() : Tr->RollbackRetaining();
          if (!M->Active()) M->Open();
          if (!D->Active()) D->Open();
          EXPECT_EQ(Listed(D), Want);
          EXPECT_EQ(D->RecordCount(), Commas(Want));
          D->ApplyUpdates();
          Tr->Commit();
          TDA_Cursor S(Session);
          S.SetConnection(Db);
          S.SetTransaction(Tr);
          S.SetSQLText(u"SELECT MID, NAME FROM FD WHERE ID = 99");
          S.Open();
          ASSERT_FALSE(S.Eof()) << "written";
          EXPECT_EQ(S.Fields()->ColumnAt(0)->GetAsInteger(), 1);
          EXPECT_EQ(StringToUtf8(S.Fields()->ColumnAt(1)->GetAsString()), "e");
          S.Next();
          EXPECT_TRUE(S.Eof()) << "once";
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
        Reseed();
      }
}

// Two new rows applied on a one-way cursor, the transaction left open: walked from the top again,
// they come where the server lists them, at the end. Changed since or not, a rollback of any
// kind makes them pending new rows that stand where they stood, at the end, not first; the next
// apply writes them once.
TEST_F(RoundAFourthReadsDbTest, TwoAppliedNewRowsOnAOneWayCursorComeBackWhereTheyStood) {
  enum TEnd { Rollback, Retaining, StartedAnew };
  const std::string Applied = SeededRows({{-1, "998:two,999:new,"}});
  for (const TEnd E : {Rollback, Retaining, StartedAnew})
    for (const bool Renamed : {false, true}) {
      const std::string AtTheEnd = Renamed ? SeededRows({{-1, "998:f,999:e,"}}) : Applied;
      SCOPED_TRACE(std::string(E == Rollback    ? "a rollback"
                               : E == Retaining ? "a retaining rollback"
                                                : "a retaining rollback started anew") +
                   (Renamed ? ", renamed after the apply" : ""));
      TDA_Query* Q = NewFA(true, true);
      Q->SetUnidirectional(true);
      const std::string Failed = Raised([&] {
        Q->Open();
        ASSERT_NO_FATAL_FAILURE(InsertAndApply(Q, /*Two=*/true));
        ASSERT_EQ(Listed(Q), Applied) << "applied, read from the top";
        if (Renamed) {
          Rename(Q, 999, u"e");
          Rename(Q, 998, u"f");
        }
        switch (E) {
          case Rollback: Tr->Rollback(); break;
          case Retaining: Tr->RollbackRetaining(); break;
          case StartedAnew: ASSERT_EQ(EndStartedAnew(), NoException); break;
        }
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Listed(Q), AtTheEnd);
        Q->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Server(), AtTheEnd) << "the server's rows at the end";
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
      Reseed();
    }
}

// ---- A retaining rollback whose new start fails ------------------------------------------------

// A new row applied (and, for some, renamed since), then a retaining rollback or lose point whose
// new start fails; then a step: a plain start, an apply, a second retaining rollback, a commit,
// a rollback. Whatever the step, the row is a pending new row where it stood, with the values
// posted last, and the server holds it exactly once once the rest is applied and committed.
TEST_F(RoundAFourthReadsDbTest, StepsAfterAFailedNewStartLeaveTheRowToTheNextApply) {
  enum TNext { Start, Apply, RetainingAgain, Commit, PlainRollback };
  const struct {
    const char* Name;
    TNext N;
  } Nexts[] = {{"StartTransaction", Start},
               {"ApplyUpdates", Apply},
               {"a second retaining rollback", RetainingAgain},
               {"a commit", Commit},
               {"a rollback", PlainRollback}};
  for (const auto& N : Nexts)
    for (const bool Renamed : {false, true})
      for (const bool LosePoint : {false, true})
        for (const bool WholeRows : {true, false}) {
          SCOPED_TRACE(std::string(N.Name) + (Renamed ? ", renamed after the apply" : "") +
                       (LosePoint ? ", a lose point" : "") + (WholeRows ? "" : ", key mode"));
          const std::string Name = Renamed ? "e" : "new";
          const std::string Want = SeededRows({{50, "999:" + Name + ","}});
          TDA_Query* Q = NewFA(WholeRows, true);
          Q->Open();
          ASSERT_NO_FATAL_FAILURE(InsertAndApply(Q, /*Two=*/false));
          if (Renamed) Rename(Q, 999, u"e");
          EXPECT_NE(EndWithAFailedStart(LosePoint), NoException);
          EXPECT_FALSE(Tr->Started());
          std::string Step;
          switch (N.N) {
            case Start: Step = Raised([&] { Tr->StartTransaction(); }); break;
            case Apply: Step = Raised([&] { Q->ApplyUpdates(); }); break;
            case RetainingAgain: Step = Raised([&] { Tr->RollbackRetaining(); }); break;
            case Commit: Step = Raised([&] { Tr->Commit(); }); break;
            case PlainRollback: Step = Raised([&] { Tr->Rollback(); }); break;
          }
          if (N.N == Start || N.N == Apply) EXPECT_EQ(Step, NoException);
          if (N.N != Apply)
            EXPECT_EQ(Server(), SeededRows()) << "nothing of the row on the server (" << Step << ")";
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(Q->GetUpdatesPending(), N.N != Apply) << "the row pending (" << Step << ")";
          EXPECT_EQ(Listed(Q), Want) << "listed where it stood";
          EXPECT_EQ(Q->RecordCount(), 11);
          EXPECT_EQ(Raised([&] {
                      Q->ApplyUpdates();
                      Tr->Commit();
                    }),
                    NoException);
          EXPECT_EQ(Server(), SeededRows({{-1, "999:" + Name + ","}})) << "the server's rows at the end";
          Drop();
          Reseed();
        }
}

// ---- A key deleted and added again during a changed edit -------------------------------------

// B edits row 10 and types into it; meanwhile A deletes row 30 and adds it again, or deletes it,
// adds it and deletes it again. B's filter hides the rows named "again" where asked. At the
// edit's end (post or cancel) row 30 is listed as the server has it, or not at all where the
// server lacks it or the filter hides it; the count is the rows listed.
TEST_F(RoundAFourthReadsDbTest, AKeyAddedAgainDuringAChangedEditIsListedAsTheServerHasIt) {
  const struct {
    const char* Name;
    bool DeleteAgain;
    bool Filter;
  } Cases[] = {{"added again, filtered", false, true},
               {"added again and deleted again", true, false},
               {"added again and deleted again, filtered", true, true}};
  for (const auto& C : Cases)
    for (const bool Post : {true, false})
      for (const bool CachedB : {false, true})
        for (const bool WholeRows : {true, false}) {
          SCOPED_TRACE(std::string(C.Name) + (Post ? ", posted" : ", cancelled") +
                       (CachedB ? ", cached updates" : "") + (WholeRows ? "" : ", key mode"));
          TDA_Query* A = NewFA(WholeRows, false);
          A->SetDMLCacheFlags(
              TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
          TDA_Query* B = NewFA(WholeRows, CachedB);
          B->SetDMLCacheFlags(
              TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
          if (C.Filter) {
            B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
              Accept = R->ByName(u"NAME")->GetAsString() != u"again";
            });
            B->SetFiltered(true);
          }
          const std::string Failed = Raised([&] {
            A->Open();
            B->Open();
            ASSERT_TRUE(GoTo(B, 40));
            ASSERT_TRUE(GoTo(B, 10));
            B->Edit();
            B->FieldByName(u"NAME")->SetAsString(u"typed");
            ASSERT_TRUE(GoTo(A, 30));
            A->Delete();
            A->Append();
            Set(A, 30, u"again");
            if (C.DeleteAgain) {
              ASSERT_TRUE(GoTo(A, 30));
              A->Delete();
            }
            ASSERT_EQ(B->State(), dssEdit);
            Post ? B->Post() : B->Cancel();
            EXPECT_EQ(Where(B), "10");
            const std::string Row10 = Post ? "10:typed," : "10:n10,";
            const bool Shown30 = !C.DeleteAgain && !C.Filter;
            std::string Want = SeededRows({}, {10, 30});
            Want = Row10 + Want.substr(0, Want.find("40:")) + (Shown30 ? "30:again," : "") +
                   Want.substr(Want.find("40:"));
            EXPECT_EQ(Listed(B), Want);
            EXPECT_EQ(B->RecordCount(), Commas(Want));
            B->Refresh();
            EXPECT_EQ(Listed(B), Want) << "read again";
          });
          EXPECT_EQ(Failed, NoException);
          Drop();
          Reseed();
        }
}

// ---- The record count of applied deletes shown ------------------------------------------------

// Deleted rows shown; rows 30 and 60 deleted and applied, the transaction then ended keeping the
// datasets (a retaining commit, a save point, a retaining rollback, or nothing), then read again
// or not. The deletes are listed until a read again or a commit makes them final (an applied
// delete a commit lets go leaves the buffer); a rollback makes them pending deletes again, listed
// as the server has the rows back. The count is the rows a walk lists, before the walk and after.
TEST_F(RoundAFourthReadsDbTest, AppliedDeletesShownAreCountedAsListedAcrossRetainingEnds) {
  enum TEnd { Nothing, CommitRetaining, SavePoint, RollbackRetaining };
  for (const TEnd E : {Nothing, CommitRetaining, SavePoint, RollbackRetaining})
    for (const bool Reread : {false, true})
      for (const bool Filter : {false, true})
        for (const bool WholeRows : {true, false}) {
          SCOPED_TRACE(std::string(E == Nothing           ? "no end"
                                   : E == CommitRetaining ? "a retaining commit"
                                   : E == SavePoint       ? "a save point"
                                                          : "a retaining rollback") +
                       (Reread ? ", read again" : "") + (Filter ? ", filtered" : "") +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewFA(WholeRows, true);
          Q->SetFilterDeletedRecords(false);
          if (Filter) {
            Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
              Accept = R->ByName(u"ID")->GetAsInteger() != 90;
            });
            Q->SetFiltered(true);
          }
          const std::string Failed = Raised([&] {
            Q->Open();
            ASSERT_TRUE(GoTo(Q, 30));
            Q->Delete();
            ASSERT_TRUE(GoTo(Q, 60));
            Q->Delete();
            Q->ApplyUpdates();
            if (E == CommitRetaining) Tr->CommitRetaining();
            if (E == SavePoint) Tr->SavePoint();
            if (E == RollbackRetaining) Tr->RollbackRetaining();
            if (Reread) Q->Refresh();
            const Int64 Before = Q->RecordCount();
            const std::string Rows = Listed(Q);
            std::vector<Integer> Without;
            if (Filter) Without.push_back(90);
            if (E != RollbackRetaining && (Reread || E != Nothing)) {
              Without.push_back(30);
              Without.push_back(60);
            }
            EXPECT_EQ(Rows, SeededRows({}, Without));
            EXPECT_EQ(Before, Commas(Rows)) << "counted before the walk";
            EXPECT_EQ(Q->RecordCount(), Commas(Rows)) << "counted after the walk";
          });
          EXPECT_EQ(Failed, NoException);
          Drop();
          Reseed();
        }
}

// A cached detail showing its deletes: detail rows 2 and 4 deleted and applied under master row
// 1, the transaction left open; then the master stays, goes to row 2 and back, or the detail is
// read again. The detail's count is the rows a walk lists under the master row, before and after
// the walk; the rows the apply deleted are listed only until the detail is read again.
TEST_F(RoundAFourthReadsDbTest, ADetailsAppliedDeletesShownAreCountedAsListed) {
  enum TStep { Stay, MasterAway, Reread };
  for (const TStep S : {Stay, MasterAway, Reread})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(S == Stay ? "the master stays" : S == MasterAway ? "the master away and back" : "read again") +
                   (WholeRows ? "" : ", key mode"));
      MakeChain(WholeRows);
      TDA_Query* M = Master;
      TDA_Query* D = Detail;
      D->SetFilterDeletedRecords(false);
      const std::string Failed = Raised([&] {
        M->Open();
        D->Open();
        ASSERT_TRUE(GoTo(D, 2));
        D->Delete();
        ASSERT_TRUE(GoTo(D, 4));
        D->Delete();
        D->ApplyUpdates();
        if (S == MasterAway) {
          M->Next();
          ASSERT_EQ(Where(M), "2");
          EXPECT_EQ(D->RecordCount(), 2) << "under master row 2";
          M->First();
        }
        if (S == Reread) D->Refresh();
        const Int64 Before = D->RecordCount();
        const std::string Rows = Listed(D);
        const bool Gone = S != Stay;
        EXPECT_EQ(Rows, Gone ? "1:d1,3:d3,5:d5," : "1:d1,2:d2,3:d3,4:d4,5:d5,");
        EXPECT_EQ(Before, Commas(Rows)) << "counted before the walk";
        EXPECT_EQ(D->RecordCount(), Commas(Rows)) << "counted after the walk";
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
      Reseed();
    }
}

}  // namespace
