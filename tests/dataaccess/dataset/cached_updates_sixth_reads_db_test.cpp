// Cached rows applied with the transaction left open, then changed again or changed under them:
// a blob changed after the apply and the rollback that makes the change pending again; a
// case-only key move another dataset makes under a case-blind collation, ended by the
// transaction's lose point or kept by its save point; and the same move made by another
// connection, which the receiver only meets when it reads its rows again, also one that changes
// only the accents of a key under an accent-blind collation. What the dataset lists and
// counts, and what its apply writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "cached_counts.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using testsupport::Counts;
using testsupport::TCounts;

class CachedSixthReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE CI (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY"
                        "  COLLATE UNICODE_CI, NAME VARCHAR(20));"
                        "CREATE TABLE CS (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY,"
                        "  NAME VARCHAR(20));"
                        "CREATE TABLE CA (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY"
                        "  COLLATE UNICODE_CI_AI, NAME VARCHAR(20));"
                        "CREATE TABLE BL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
                        "  TXT BLOB SUB_TYPE TEXT, CHECK (NAME IS NULL OR NAME <> 'bad'));"});
  }
  String CharSet() const override { return u"UTF8"; }

  // CI: rows abc, def and ghi named a, d and g; BL: rows 1 to 3 named n1.. with notes t1..
  void Seed() {
    Run(u"DELETE FROM CI");
    Run(u"INSERT INTO CI VALUES ('abc', 'a')");
    Run(u"INSERT INTO CI VALUES ('def', 'd')");
    Run(u"INSERT INTO CI VALUES ('ghi', 'g')");
    Run(u"DELETE FROM BL");
    for (int I = 1; I <= 3; ++I)
      Run(u"INSERT INTO BL VALUES (" + IntToStr(I) + u", 'n" + IntToStr(I) + u"', 't" +
          IntToStr(I) + u"')");
    Tr->Commit();
  }

  // CA: rows abc, Middle and xyz named a, d and x.
  void SeedAlike(const std::string& Middle) {
    Run(u"DELETE FROM CA");
    Run(u"INSERT INTO CA VALUES ('abc', 'a')");
    Run(u"INSERT INTO CA VALUES ('" + Utf8ToString(Middle) + u"', 'd')");
    Run(u"INSERT INTO CA VALUES ('xyz', 'x')");
    Tr->Commit();
  }

  // How a dataset reads its rows: two-way with whole rows or by keys, or one way.
  enum class TKind { WholeRows, KeyMode, OneWay };
  static const char* KindName(TKind K) {
    return K == TKind::WholeRows ? "whole rows" : K == TKind::KeyMode ? "key mode" : "one way";
  }
  // A cached dataset of Table's ID and NAME read as Kind reads; its edit writes the key too where
  // WritesKey, else the name alone.
  TDA_Query* Cached(const String& Table, TKind Kind, bool WritesKey) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
    livetables::MakeLive(Q, Table, {u"NAME"}, Kind != TKind::KeyMode);
    if (WritesKey)
      Q->GetEditSQL()->SetText(u"UPDATE " + Table +
                               u" SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->SetUnidirectional(Kind == TKind::OneWay);
    Q->SetCachedUpdates(true);
    return Q;
  }
  // The rows read again from the first: a one-way dataset reads from the top at First.
  static void ReadAgain(TDA_Query* Q, TKind Kind, bool Reopen) {
    if (Reopen) {
      Q->Close();
      Q->Open();
    } else if (Kind == TKind::OneWay) {
      Q->First();
    } else {
      Q->Refresh();
    }
  }
  // The NAME of every row, as listed.
  static std::string Names(TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
    return L;
  }
  // Every row as "ID:NAME,", sorted by those bytes: what is listed, whatever the place.
  static std::string SortedRows(TDA_Dataset* D) {
    std::vector<std::string> V;
    for (D->First(); !D->Eof(); D->Next())
      V.push_back(StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
                  StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",");
    std::ranges::sort(V);
    std::string L;
    for (const std::string& R : V) L += R;
    return L;
  }

  // The announcer writes the key with the name; a receiver writes the name alone.
  TDA_Query* Keyed(bool Cached, bool WholeRows, bool Announces) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM CI ORDER BY ID");
    Q->KeyLinks()->SetText(u"CI.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO CI (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(Announces ? u"UPDATE CI SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID"
                                       : u"UPDATE CI SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM CI WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(Cached);
    if (Announces)
      Q->SetDMLCacheFlags(
          TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    else
      Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    return Q;
  }

  TDA_Query* Notes(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, TXT FROM BL ORDER BY ID");
    livetables::MakeLive(Q, u"BL", {u"NAME", u"TXT"}, WholeRows);
    Q->SetCachedUpdates(true);
    return Q;
  }

  // Every row as "ID:NAME:TXT,".
  static std::string Shown(TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ":" +
           StringToUtf8(D->FieldByName(u"TXT")->GetAsString()) + ",";
    return L;
  }
  // The server's BL rows for the test's transaction, as Shown lists a dataset's.
  std::string ServerNotes() {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT ID, NAME, TXT FROM BL ORDER BY ID");
    S->Open();
    std::string L;
    for (; !S->Eof(); S->Next())
      L += StringToUtf8(S->Fields()->ColumnAt(0)->GetAsString()) + ":" +
           StringToUtf8(S->Fields()->ColumnAt(1)->GetAsString()) + ":" +
           StringToUtf8(S->Fields()->ColumnAt(2)->GetAsString()) + ",";
    delete S;
    return L;
  }
  std::string ServerKeyed() { return livetables::ServerRows(Session, Db, Tr, u"CI"); }

  // A statement run and committed by a second user's connection.
  void RunElsewhere(const String& Sql) {
    TDA_Transaction* Tr2 = nullptr;
    TDA_Database* Db2 = Connect(Tr2);
    {
      TDA_Statement S(nullptr);
      S.SetSession(Session);
      S.SetConnection(Db2);
      S.SetTransaction(Tr2);
      S.SetSQLText(Sql);
      S.ExecSQL();
    }
    Tr2->Commit();
  }

  // The rows listed with the IDs in lower case: a row the case-blind key takes for one is one
  // row whichever bytes of its key the dataset holds.
  static std::string Folded(TDA_Dataset* D) {
    std::string L = rowwalks::Listed(D);
    for (char& C : L) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return L;
  }
};

}  // namespace

// Row 2 given the name m and the note x, applied with the transaction left open; then the user
// takes a later change of it back, writes it, makes the apply final, or deletes the row, and the
// transaction rolls back. The row shows the note and name each step leaves, and the next apply
// writes what the user left pending.
TEST_F(CachedSixthReadsDbTest, ANoteAppliedWithTheTransactionOpenFollowsEachLaterStep) {
  enum class TStep {
    CancelUpdates,
    RevertRecord,
    ApplyAgain,
    CommitRetainingAfter,
    CommitRetainingBefore,
    Delete
  };
  struct TCase {
    const char* What;
    TStep Step;
    const char* Before;  // the rows shown before the rollback
    const char* After;   // shown after it, and written by the next apply
  } const Cases[] = {
      {"change since cancelled", TStep::CancelUpdates, "1:n1:t1,2:m:x,3:n3:t3,",
       "1:n1:t1,2:m:x,3:n3:t3,"},
      {"change since reverted", TStep::RevertRecord, "1:n1:t1,2:m:x,3:n3:t3,",
       "1:n1:t1,2:m:x,3:n3:t3,"},
      {"change since applied too", TStep::ApplyAgain, "1:n1:t1,2:m:y,3:n3:t3,",
       "1:n1:t1,2:m:y,3:n3:t3,"},
      {"retaining commit after the change since", TStep::CommitRetainingAfter,
       "1:n1:t1,2:m:y,3:n3:t3,", "1:n1:t1,2:m:y,3:n3:t3,"},
      {"retaining commit before the change since", TStep::CommitRetainingBefore,
       "1:n1:t1,2:m:y,3:n3:t3,", "1:n1:t1,2:m:y,3:n3:t3,"},
      {"row deleted since", TStep::Delete, "1:n1:t1,3:n3:t3,", "1:n1:t1,3:n3:t3,"},
  };
  for (const bool WholeRows : {true, false}) {
    for (const bool Retaining : {false, true}) {
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode") +
                     (Retaining ? ", rollback retaining" : ", rollback"));
        Seed();
        TDA_Query* Q = Notes(WholeRows);
        std::string At;
        const std::string Raised = rowwalks::Raised([&] {
          At = "apply";
          Q->Open();
          Q->Last();
          ASSERT_TRUE(rowwalks::GoTo(Q, 2));
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"m");
          Q->FieldByName(u"TXT")->SetAsString(u"x");
          Q->Post();
          Q->ApplyUpdates();
          if (C.Step == TStep::CommitRetainingBefore) Tr->CommitRetaining();
          At = "step";
          ASSERT_TRUE(rowwalks::GoTo(Q, 2));
          if (C.Step == TStep::Delete) {
            Q->Delete();
          } else {
            Q->Edit();
            Q->FieldByName(u"TXT")->SetAsString(u"y");
            Q->Post();
          }
          switch (C.Step) {
            case TStep::CancelUpdates: Q->CancelUpdates(); break;
            case TStep::RevertRecord: Q->RevertRecord(); break;
            case TStep::ApplyAgain: Q->ApplyUpdates(); break;
            case TStep::CommitRetainingAfter: Tr->CommitRetaining(); break;
            default: break;
          }
          Q->First();
          EXPECT_EQ(Shown(Q), C.Before);
          At = "rollback";
          if (Retaining)
            Tr->RollbackRetaining();
          else
            Tr->Rollback();
          At = "walk after the rollback";
          EXPECT_EQ(Shown(Q), C.After);
          At = "second apply";
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(ServerNotes(), C.After);
          EXPECT_EQ(Counts(Q), TCounts{});
        });
        EXPECT_EQ(Raised, rowwalks::NoException) << "at the " << At;
        if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
        if (Tr->Started()) Tr->Rollback();
        delete Q;
      }
    }
  }
}

// Row 1 given the note x and row 2 the name "bad" (which the server refuses) and the note y; the
// apply's error handler answers skip, fail or abort for row 2. Row 1 is written; row 2 stays
// pending with its note. The user then names it "ok" (its note left) and, where it was
// skipped, lets it be tried again, with or without a rollback of the first apply between: the
// next apply writes both rows as the user left them.
TEST_F(CachedSixthReadsDbTest, ANoteOfARowTheApplyRefusedIsWrittenByTheNextApply) {
  for (const bool WholeRows : {true, false}) {
    for (const TDA_UpdateAction Answer : {uacSkip, uacFail, uacAbort}) {
      for (const bool RolledBack : {false, true}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") + ", answer " +
                     std::to_string(static_cast<int>(Answer)) +
                     (RolledBack ? ", rolled back between" : ""));
        Seed();
        TDA_Query* Q = Notes(WholeRows);
        std::string At;
        const std::string Raised = rowwalks::Raised([&] {
          Q->SetOnUpdateError(
              [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = Answer; });
          At = "first apply";
          Q->Open();
          ASSERT_TRUE(rowwalks::GoTo(Q, 1));
          Q->Edit();
          Q->FieldByName(u"TXT")->SetAsString(u"x");
          Q->Post();
          ASSERT_TRUE(rowwalks::GoTo(Q, 2));
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"bad");
          Q->FieldByName(u"TXT")->SetAsString(u"y");
          Q->Post();
          const std::string Refused = rowwalks::Raised([&] { Q->ApplyUpdates(); });
          // Fail raises the server's refusal, abort the walk's silent abort.
          EXPECT_EQ(Refused == rowwalks::NoException, Answer == uacSkip) << Refused;
          EXPECT_EQ(ServerNotes(), "1:n1:x,2:n2:t2,3:n3:t3,");
          EXPECT_EQ(Shown(Q), "1:n1:x,2:bad:y,3:n3:t3,");
          At = "put right";
          Q->SetOnUpdateError(nullptr);
          ASSERT_TRUE(rowwalks::GoTo(Q, 2));
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"ok");
          Q->Post();
          if (RolledBack) {
            At = "rollback";
            Tr->Rollback();
          } else if (Answer == uacSkip) {
            Q->UnskipUpdates();
          }
          At = "walk before the second apply";
          EXPECT_EQ(Shown(Q), "1:n1:x,2:ok:y,3:n3:t3,");
          At = "second apply";
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(ServerNotes(), "1:n1:x,2:ok:y,3:n3:t3,");
          EXPECT_EQ(Counts(Q), TCounts{});
        });
        EXPECT_EQ(Raised, rowwalks::NoException) << "at the " << At;
        Q->SetOnUpdateError(nullptr);
        if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
        if (Tr->Started()) Tr->Rollback();
        delete Q;
      }
    }
  }
}

// Changes of every kind (an edit, a key edit, a delete, a new row) applied with the transaction
// left open, one of them changed again since; the transaction then loses them at its lose point.
// The dataset lists, counts and keeps them pending exactly as after a retaining rollback, and
// the next apply writes them all; a save point instead makes them final and leaves nothing
// pending.
TEST_F(CachedSixthReadsDbTest, ALosePointMakesAppliedChangesPendingAsARetainingRollbackDoes) {
  enum class TEnd { RollbackRetaining, LosePoint, SavePoint };
  for (const bool WholeRows : {true, false}) {
    std::string Model;
    for (const TEnd E : {TEnd::RollbackRetaining, TEnd::LosePoint, TEnd::SavePoint}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows, " : "key mode, ") +
                   (E == TEnd::LosePoint   ? "lose point"
                    : E == TEnd::SavePoint ? "save point"
                                           : "rollback retaining"));
      Seed();
      TDA_Query* B = Keyed(true, WholeRows, true);
      B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{});
      B->Open();
      B->Last();
      ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "abc", nullptr, "e"));
      ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "def", "dz", nullptr));
      ASSERT_TRUE(livetables::GoToKey(B, "ghi"));
      B->Delete();
      rowwalks::Add(B, 0, u"n");  // key "0"
      B->ApplyUpdates();
      ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "abc", nullptr, "e2"));
      const std::string Applied = rowwalks::Listed(B);
      switch (E) {
        case TEnd::RollbackRetaining: Tr->RollbackRetaining(); break;
        case TEnd::LosePoint: Tr->LosePoint(); break;
        case TEnd::SavePoint: Tr->SavePoint(); break;
      }
      const std::string After = rowwalks::Listed(B);
      if (E == TEnd::SavePoint) {
        EXPECT_EQ(After, Applied);
        EXPECT_EQ(ServerKeyed(), "0:n,abc:e,dz:d,");
        EXPECT_EQ(Counts(B), (TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
      } else {
        EXPECT_EQ(ServerKeyed(), "abc:a,def:d,ghi:g,");
        EXPECT_EQ(B->RecordCount(), 3);
        if (E == TEnd::RollbackRetaining)
          Model = After;
        else
          EXPECT_EQ(After, Model);
        EXPECT_EQ(Counts(B), (TCounts{2, 0, 0, 1, 0, 0, 1, 0, 0}));
      }
      B->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerKeyed(), "0:n,abc:e2,dz:d,");
      B->Refresh();
      EXPECT_EQ(rowwalks::Listed(B), "0:n,abc:e2,dz:d,");
      EXPECT_EQ(Counts(B), TCounts{});
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// A row applied with the transaction left open and changed again since, its note among the
// changes (in the apply, after it, or both), or a note applied and only the name changed after.
// Read again before it or not, a rollback (plain or retaining) makes the change pending again as
// the user left it: the row shows the latest name and note, and the next apply writes both.
TEST_F(CachedSixthReadsDbTest, ANoteChangedAfterAnApplyIsShownAndWrittenAfterARollback) {
  struct TCase {
    const char* What;
    bool NewRow;        // the applied change is a new row 4, else an edit of row 2
    const char* Name1;  // name and note of the applied change (null: left as read)
    const char* Txt1;
    const char* Name2;  // name and note changed after the apply (null: left)
    const char* Txt2;
    const char* Row;  // the row as shown and written at the end
  } const Cases[] = {
      {"note applied, note again", false, nullptr, "x", nullptr, "y", "2:n2:y,"},
      {"name applied, note after", false, "m", nullptr, nullptr, "y", "2:m:y,"},
      {"note applied, name after", false, nullptr, "x", "m", nullptr, "2:m:x,"},
      {"both applied, both again", false, "m", "x", "p", "y", "2:p:y,"},
      {"new row, note again", true, "m", "x", nullptr, "y", "4:m:y,"},
      {"new row, name after", true, "m", "x", "p", nullptr, "4:p:x,"},
  };
  enum class TRead { None, Refresh, Reopen };
  for (const bool WholeRows : {true, false}) {
    for (const bool Retaining : {false, true}) {
      for (const TRead Read : {TRead::None, TRead::Refresh, TRead::Reopen}) {
        for (const TCase& C : Cases) {
          SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode") +
                       (Read == TRead::Refresh  ? ", Refresh"
                        : Read == TRead::Reopen ? ", Close+Open"
                                                : "") +
                       (Retaining ? ", rollback retaining" : ", rollback"));
          Seed();
          TDA_Query* Q = Notes(WholeRows);
          std::string At;
          const std::string Raised = rowwalks::Raised([&] {
            At = "open";
            Q->Open();
            Q->Last();
            const Integer Id = C.NewRow ? 4 : 2;
            if (C.NewRow) {
              Q->Append();
              Q->FieldByName(u"ID")->SetAsInteger(4);
            } else {
              ASSERT_TRUE(rowwalks::GoTo(Q, 2));
              Q->Edit();
            }
            if (C.Name1) Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(C.Name1));
            if (C.Txt1) Q->FieldByName(u"TXT")->SetAsString(Utf8ToString(C.Txt1));
            Q->Post();
            At = "first apply";
            Q->ApplyUpdates();
            ASSERT_TRUE(rowwalks::GoTo(Q, Id));
            At = "change after the apply";
            Q->Edit();
            if (C.Name2) Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(C.Name2));
            if (C.Txt2) Q->FieldByName(u"TXT")->SetAsString(Utf8ToString(C.Txt2));
            Q->Post();
            Q->First();  // the row is left: shown from its node from here on
            At = "read again";
            if (Read == TRead::Refresh) Q->Refresh();
            if (Read == TRead::Reopen) {
              Q->Close();
              Q->Open();
            }
            At = "rollback";
            if (Retaining)
              Tr->RollbackRetaining();
            else
              Tr->Rollback();
            At = "server read after the rollback";
            EXPECT_EQ(ServerNotes(), "1:n1:t1,2:n2:t2,3:n3:t3,");
            const std::string Rows = C.NewRow ? std::string("1:n1:t1,2:n2:t2,3:n3:t3,") + C.Row
                                              : std::string("1:n1:t1,") + C.Row + "3:n3:t3,";
            At = "walk after the rollback";
            EXPECT_EQ(Shown(Q), Rows);
            At = "second apply";
            Q->ApplyUpdates();
            Tr->Commit();
            EXPECT_EQ(ServerNotes(), Rows);
            EXPECT_EQ(Counts(Q), TCounts{});
          });
          EXPECT_EQ(Raised, rowwalks::NoException) << "at the " << At;
          if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
          if (Tr->Started()) Tr->Rollback();
          delete Q;
        }
      }
    }
  }
}

// Another dataset of the connection moves row def to DEF (the case-blind key's same row) while
// the receiver keeps an edit of it; the transaction then loses the move at its lose point, or
// keeps it by a save point before a lose point or a rollback. The receiver lists the row once
// with its own change, counts it once, and its apply writes that change onto the one row the
// server holds, under the key the server holds.
TEST_F(CachedSixthReadsDbTest, ACaseOnlyKeyMoveEndedByALosePointIsOneRow) {
  enum class TEnd { LosePoint, SavePointLosePoint, SavePointRollback, SavePointRollbackRetaining };
  struct TCase {
    const char* What;
    TEnd End;
    const char* Key;  // the key the server holds after the end
  } const Cases[] = {
      {"lose point", TEnd::LosePoint, "def"},
      {"save point, then lose point", TEnd::SavePointLosePoint, "DEF"},
      {"save point, then rollback", TEnd::SavePointRollback, "DEF"},
      {"save point, then rollback retaining", TEnd::SavePointRollbackRetaining, "DEF"},
  };
  for (const bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows, " : "key mode, ") + C.What);
      Seed();
      TDA_Query* A = Keyed(false, true, true);
      TDA_Query* B = Keyed(true, WholeRows, false);
      A->Open();
      B->Open();
      B->Last();
      ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "def", nullptr, "mine"));
      ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(A, "def", "DEF", nullptr));
      delete A;
      if (C.End != TEnd::LosePoint) Tr->SavePoint();
      switch (C.End) {
        case TEnd::SavePointRollback: Tr->Rollback(); break;
        case TEnd::SavePointRollbackRetaining: Tr->RollbackRetaining(); break;
        default: Tr->LosePoint(); break;
      }
      const std::string Key = C.Key;
      EXPECT_EQ(ServerKeyed(), "abc:a," + Key + ":d,ghi:g,");
      EXPECT_EQ(Folded(B), "abc:a,def:mine,ghi:g,");
      EXPECT_EQ(B->RecordCount(), 3);
      B->Refresh();
      EXPECT_EQ(Folded(B), "abc:a,def:mine,ghi:g,");
      EXPECT_EQ(B->RecordCount(), 3);
      B->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerKeyed(), "abc:a," + Key + ":mine,ghi:g,");
      B->Refresh();
      EXPECT_EQ(rowwalks::Listed(B), "abc:a," + Key + ":mine,ghi:g,");
      EXPECT_EQ(Counts(B), TCounts{});
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// A second user moves row def to DEF and commits while the dataset keeps an edit or a delete of
// it (the dataset hears nothing of it). Read again (Refresh, Close+Open), the dataset lists the
// row once with its own edit, or not at all under its delete, and counts it so; its apply writes
// that change onto the row.
TEST_F(CachedSixthReadsDbTest, AnotherConnectionsCaseOnlyKeyMoveIsOneRowWhenReadAgain) {
  for (const bool WholeRows : {true, false}) {
    for (const bool Reopen : {false, true}) {
      for (const bool Deleted : {false, true}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                     (Reopen ? ", Close+Open" : ", Refresh") + (Deleted ? ", delete" : ", edit"));
        Seed();
        TDA_Query* B = Keyed(true, WholeRows, false);
        B->Open();
        B->Last();
        if (Deleted) {
          ASSERT_TRUE(livetables::GoToKey(B, "def"));
          B->Delete();
        } else {
          ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "def", nullptr, "mine"));
        }
        RunElsewhere(u"UPDATE CI SET ID = 'DEF' WHERE ID = 'def'");
        Tr->Commit();  // the next read sees the second user's move; the edit stays in the cache
        if (Reopen) {
          B->Close();
          B->Open();
        } else {
          B->Refresh();
        }
        const std::string Kept = Deleted ? "abc:a,ghi:g," : "abc:a,def:mine,ghi:g,";
        EXPECT_EQ(Folded(B), Kept);
        EXPECT_EQ(B->RecordCount(), Deleted ? 2 : 3);
        EXPECT_EQ(Folded(B), Kept);
        B->ApplyUpdates();
        Tr->Commit();
        const std::string Written = Deleted ? "abc:a,ghi:g," : "abc:a,DEF:mine,ghi:g,";
        EXPECT_EQ(ServerKeyed(), Written);
        B->Refresh();
        EXPECT_EQ(rowwalks::Listed(B), Written);
        EXPECT_EQ(Counts(B), TCounts{});
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// The same read again under a key that tells letter case apart: a second user adds row DEF beside
// row def, which the dataset keeps an edit or a delete of. DEF is a row of its own, listed beside
// the kept change (alike but for letter case is not the same key here), and the apply writes the
// change onto def alone.
TEST_F(CachedSixthReadsDbTest, AKeyAlikeButForLetterCaseUnderACaseSensitiveKeyIsAnotherRow) {
  for (const bool WholeRows : {true, false}) {
    for (const bool Reopen : {false, true}) {
      for (const bool Deleted : {false, true}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                     (Reopen ? ", Close+Open" : ", Refresh") + (Deleted ? ", delete" : ", edit"));
        Run(u"DELETE FROM CS");
        Run(u"INSERT INTO CS VALUES ('abc', 'a')");
        Run(u"INSERT INTO CS VALUES ('def', 'd')");
        Run(u"INSERT INTO CS VALUES ('ghi', 'g')");
        Tr->Commit();
        TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM CS ORDER BY ID");
        livetables::MakeLive(B, u"CS", {u"NAME"}, WholeRows);
        B->SetCachedUpdates(true);
        B->Open();
        B->Last();
        if (Deleted) {
          ASSERT_TRUE(livetables::GoToKey(B, "def"));
          B->Delete();
        } else {
          ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "def", nullptr, "mine"));
        }
        RunElsewhere(u"INSERT INTO CS VALUES ('DEF', 'D')");
        Tr->Commit();
        if (Reopen) {
          B->Close();
          B->Open();
        } else {
          B->Refresh();
        }
        const std::string Kept = Deleted ? "DEF:D,abc:a,ghi:g," : "DEF:D,abc:a,def:mine,ghi:g,";
        EXPECT_EQ(rowwalks::Listed(B), Kept);
        EXPECT_EQ(B->RecordCount(), Deleted ? 3 : 4);
        B->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(livetables::ServerRows(Session, Db, Tr, u"CS"), Kept);
        EXPECT_EQ(Counts(B), TCounts{});
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// A key edit kept in the cache (def to xyz, nothing applied) and the rows read again: the server's
// row under the old key is the row the user edited, taken as it, and its key stays the user's.
// Taken under the server's key, the row was found by the old key and the key edit was lost.
TEST_F(CachedSixthReadsDbTest, AKeptKeyEditStaysTheUsersWhenTheRowsAreReadAgain) {
  for (const bool WholeRows : {true, false}) {
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                   (Reopen ? ", Close+Open" : ", Refresh"));
      Seed();
      TDA_Query* B = Keyed(true, WholeRows, true);
      B->Open();
      B->Last();
      ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "def", "xyz", nullptr));
      if (Reopen) {
        B->Close();
        B->Open();
      } else {
        B->Refresh();
      }
      EXPECT_EQ(B->RecordCount(), 3);
      EXPECT_FALSE(B->Locate(u"ID", Variant(String(u"def")), {}));
      ASSERT_TRUE(B->Locate(u"ID", Variant(String(u"xyz")), {}));
      EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"d");
      B->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerKeyed(), "abc:a,ghi:g,xyz:d,");
      EXPECT_EQ(Counts(B), TCounts{});
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// A second user moves the middle row's key to one the key's collation (blind to case and accents)
// takes for the same, and commits, while the dataset keeps an edit or a delete of that row. Read
// again, the dataset lists the row once with its own edit, or not at all under its delete, and
// its apply writes that change onto the row under the key the server holds. The key's text may
// take other bytes and another length (an accent dropped or added) or keep its length (case
// only); a dataset reading one way meets the same. A row the second user adds under a key alike
// but for a letter of its own (ř for á) is another row, listed beside the kept change.
TEST_F(CachedSixthReadsDbTest, AKeyMovedElsewhereToOneTheCollationTakesAlikeIsOneRowReadAgain) {
  struct TMove {
    const char* What;
    const char* From;
    const char* To;
    bool Added;  // the second user adds a row under To named o, rather than moving From there
  } const Moves[] = {
      {"accents dropped", "\u0160\u00e1rka", "Sarka", false},
      {"accents dropped, case changed", "\u0160\u00e1rka", "SARKA", false},
      {"accents given", "sarka", "\u0160\u00e1rka", false},
      {"case only", "\u0161\u00e1rka", "\u0160\u00c1RKA", false},
      {"another row, a letter of its own", "\u0160\u00e1rka", "\u0160\u0159rka", true},
  };
  for (const TMove& M : Moves) {
    for (const TKind Kind : {TKind::WholeRows, TKind::KeyMode, TKind::OneWay}) {
      for (const bool Reopen : {false, true}) {
        for (const bool Deleted : {false, true}) {
          SCOPED_TRACE(std::string(M.What) + ", " + KindName(Kind) +
                       (Reopen ? ", Close+Open" : ", read from the first") +
                       (Deleted ? ", delete" : ", edit"));
          SeedAlike(M.From);
          TDA_Query* B = Cached(u"CA", Kind, false);
          B->Open();
          if (Deleted) {
            ASSERT_TRUE(livetables::GoToKey(B, M.From));
            B->Delete();
          } else {
            ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, M.From, nullptr, "mine"));
          }
          if (M.Added)
            RunElsewhere(u"INSERT INTO CA VALUES ('" + Utf8ToString(M.To) + u"', 'o')");
          else
            RunElsewhere(u"UPDATE CA SET ID = '" + Utf8ToString(M.To) + u"' WHERE ID = '" +
                         Utf8ToString(M.From) + u"'");
          Tr->Commit();
          ReadAgain(B, Kind, Reopen);
          const std::string Other = M.Added ? "o," : "";
          const std::string Kept = std::string("a,") + (Deleted ? "" : "mine,") + Other + "x,";
          EXPECT_EQ(Names(B), Kept);
          if (Kind != TKind::OneWay)
            EXPECT_EQ(B->RecordCount(), (Deleted ? 2 : 3) + (M.Added ? 1 : 0));
          EXPECT_EQ(Names(B), Kept);
          B->ApplyUpdates();
          Tr->Commit();
          const std::string Mine = M.Added ? M.From : M.To;
          const std::string Written = "abc:a," + (Deleted ? "" : Mine + ":mine,") +
                                      (M.Added ? std::string(M.To) + ":o," : "") + "xyz:x,";
          EXPECT_EQ(livetables::ServerRows(Session, Db, Tr, u"CA"), Written);
          EXPECT_EQ(Counts(B), TCounts{});
          delete B;
          if (Tr->Started()) Tr->Rollback();
        }
      }
    }
  }
}

// The user moves the middle row's key to klm in the cache (nothing applied); a second user moves
// the same row to a key the collation takes for its old one (case only, or accents only) and
// commits. Read again, the row the server brings under the moved key is the user's row: listed
// once, under the user's key klm with its name, counted once, and the next apply writes the key
// edit onto it. Taken as a row of its own, it was listed beside the user's row; matched but
// re-keyed to the server's bytes, the user's key edit was lost.
TEST_F(CachedSixthReadsDbTest, AKeptKeyEditStaysTheUsersWhenAnotherUserMovesTheOldKeyAlike) {
  struct TMove {
    const char* What;
    const char16_t* Table;
    const char* From;
    const char* To;
    const char* Rows;  // listed, sorted, and written by the apply
  } const Moves[] = {
      {"case only", u"CI", "def", "DEF", "abc:a,ghi:g,klm:d,"},
      {"accents only", u"CA", "\u0160\u00e1rka", "Sarka", "abc:a,klm:d,xyz:x,"},
  };
  for (const TMove& M : Moves) {
    for (const TKind Kind : {TKind::WholeRows, TKind::KeyMode, TKind::OneWay}) {
      for (const bool Reopen : {false, true}) {
        SCOPED_TRACE(std::string(M.What) + ", " + KindName(Kind) +
                     (Reopen ? ", Close+Open" : ", read from the first"));
        const String Table = M.Table;
        if (Table == u"CI")
          Seed();
        else
          SeedAlike(M.From);
        TDA_Query* B = Cached(Table, Kind, true);
        B->Open();
        ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, M.From, "klm", nullptr));
        RunElsewhere(u"UPDATE " + Table + u" SET ID = '" + Utf8ToString(M.To) + u"' WHERE ID = '" +
                     Utf8ToString(M.From) + u"'");
        Tr->Commit();
        ReadAgain(B, Kind, Reopen);
        EXPECT_EQ(SortedRows(B), M.Rows);
        if (Kind != TKind::OneWay) EXPECT_EQ(B->RecordCount(), 3);
        EXPECT_EQ(SortedRows(B), M.Rows);
        B->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(livetables::ServerRows(Session, Db, Tr, Table), M.Rows);
        EXPECT_EQ(Counts(B), TCounts{});
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}
