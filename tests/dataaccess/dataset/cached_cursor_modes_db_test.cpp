// The cache applied with the generated statements of the cursor-position modes (the changed columns
// or every column, WHERE CURRENT OF the fields cursor), set for the cache alone or for posts as
// well. The apply runs long after the user stood on the row, so no cursor stands on it then: every
// change must still reach its row, once, and what an apply, a commit or a rollback leaves must be
// what it leaves in the other modes. Letters of a script: I insert a new row; N edit its name;
// T type its note; K edit its key; D delete it, and the steps every script shares (A apply, C commit, X rollback,
// B apply then rollback, R refresh, O close and open, U cancel, V revert).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_UpdateSQL.h"
#include "Guards.h"
#include "cached_counts.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "step_scripts.h"

using rowwalks::GoTo;

namespace {

constexpr int Seeded = 10;

std::string Script() {
  std::string S =
      "CREATE TABLE CM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), TXT BLOB SUB_TYPE "
      "TEXT);";
  for (int i = 1; i <= Seeded; ++i)
    S += "INSERT INTO CM VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', 't" +
         std::to_string(i) + "');";
  // Rows of CJ joined to their group in CG: only CJ is written through the join.
  S += "CREATE TABLE CG (GRP INTEGER NOT NULL PRIMARY KEY, GNAME VARCHAR(20));"
       "CREATE TABLE CJ (ID INTEGER NOT NULL PRIMARY KEY, GRP INTEGER, NOTE VARCHAR(20));"
       "INSERT INTO CG VALUES (1, 'g1');INSERT INTO CG VALUES (2, 'g2');";
  for (int i = 1; i <= 4; ++i)
    S += "INSERT INTO CJ VALUES (" + std::to_string(i) + ", " + std::to_string(1 + i % 2) +
         ", 'j" + std::to_string(i) + "');";
  return S;
}

// A row as (key, name, note); none when there is no row.
struct TRowValue {
  Integer Id;
  std::string Name;
  std::string Txt;  // "(null)" for a NULL note
  bool operator==(const TRowValue&) const = default;
};
using TRow = std::optional<TRowValue>;

std::string Text(const TRow& R) {
  return R ? std::to_string(R->Id) + ":" + R->Name + ":" + R->Txt : std::string("none");
}

std::string Note(TDA_Column* C) { return C->IsNull() ? "(null)" : StringToUtf8(C->GetAsString()); }

// How a case sets the modes up.
struct TModes {
  TDA_UpdateMode Cache;  // the cache's edit and delete mode
  bool PostsToo;         // the same mode for posts without the cache
  bool WholeRows;
  // The edit and delete mode for posts, where it is none of the above.
  std::optional<TDA_UpdateMode> Posts = std::nullopt;
  // When the rows are read again around their writes.
  TDA_BufferSynchroFlagsSet Synchro = {};
};

const char* ModeText(TDA_UpdateMode M) {
  static const char* const Names[] = {"umAllWhereKey", "umModWhereKey",  "umModWhereMod",
                                      "umAllWhereAll", "umModWhereAll",  "umAllCursorPos",
                                      "umModCursorPos"};
  return Names[static_cast<int>(M)];
}

std::string Describe(const TModes& M) {
  if (M.Posts)
    return std::string("the cache ") + ModeText(M.Cache) + ", posts " + ModeText(*M.Posts) +
           (M.WholeRows ? "" : ", key mode") +
           (M.Synchro.Contains(bsBeforeEdit) ? ", read before an edit" : "") +
           (M.Synchro.Contains(bsAfterEdit) ? ", read after an edit" : "");
  return std::string(M.Cache == umModCursorPos ? "the changed columns" : "every column") +
         " at the cursor position" + (M.PostsToo ? ", for posts too" : ", for the cache alone") +
         (M.WholeRows ? "" : ", key mode");
}

class CachedCursorModesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = Script()});
    // CB holds two blobs, a note and bytes; a name written as "trig..." makes the server set
    // the note itself.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TABLE CB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), TXT BLOB SUB_TYPE "
            "TEXT, BIN BLOB SUB_TYPE 0)");
    Db.Commit(T);
    T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER CB_BU FOR CB BEFORE UPDATE AS BEGIN "
            "IF (NEW.NAME STARTING WITH 'trig') THEN NEW.TXT = 'by trigger'; END");
    for (int i = 1; i <= 3; ++i)
      Db.Exec(T, "INSERT INTO CB VALUES (" + std::to_string(i) + ", 'b" + std::to_string(i) +
                     "', 'c" + std::to_string(i) + "', 'x" + std::to_string(i) + "')");
    Db.Commit(T);
  }

  TDA_Query* NewCached(const TModes& M) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, TXT FROM CM ORDER BY ID");
    Q->KeyLinks()->SetText(u"CM.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(M.WholeRows);
    Q->SetBufferSynchroFlags(M.Synchro);
    Q->SetCachedUpdatesUpdateModeEdit(M.Cache);
    Q->SetCachedUpdatesUpdateModeDelete(M.Cache);
    Q->SetCachedUpdatesUpdateModeInsert(M.Cache);
    if (M.PostsToo || M.Posts) {
      Q->SetUpdateModeEdit(M.Posts.value_or(M.Cache));
      Q->SetUpdateModeDelete(M.Posts.value_or(M.Cache));
    }
    Q->SetCachedUpdates(true);
    return Q;
  }
  // The first column of the first row of a SELECT, read in the test's transaction.
  std::string Scalar(const String& Sql) {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.Open();
    return S.Eof() ? std::string("<none>") : StringToUtf8(S.Fields()->ColumnAt(0)->GetAsString());
  }
  TRow Server(const std::set<Integer>& Keys) {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    String In;
    for (Integer K : Keys) In += (In.empty() ? u"" : u", ") + IntToStr(K);
    S.SetSQLText(u"SELECT ID, NAME, TXT FROM CM WHERE ID IN (" + In + u") ORDER BY ID");
    S.Open();
    TRow R;
    int Found = 0;
    for (; !S.Eof(); S.Next(), ++Found)
      R = TRowValue{S.Fields()->ColumnAt(0)->GetAsInteger(),
                    StringToUtf8(S.Fields()->ColumnAt(1)->GetAsString()),
                    Note(S.Fields()->ColumnAt(2))};
    if (Found > 1) ADD_FAILURE() << "the server holds the row under " << Found << " keys";
    return R;
  }
  static TRow Shown(TDA_Dataset* D, const std::set<Integer>& Keys) {
    TRow R;
    int Found = 0;
    for (D->First(); !D->Eof(); D->Next())
      if (Keys.count(D->FieldByName(u"ID")->GetAsInteger())) {
        ++Found;
        R = TRowValue{D->FieldByName(u"ID")->GetAsInteger(),
                      StringToUtf8(D->FieldByName(u"NAME")->GetAsString()),
                      Note(D->FieldByName(u"TXT"))};
      }
    if (Found > 1) ADD_FAILURE() << "the dataset lists the row " << Found << " times";
    return R;
  }

  // Runs the script over seeded row Seed (a new row of key Seed when it starts with I): after
  // every step the dataset shows what the user posted last and the server holds, in the open
  // transaction, what the applies wrote; at the end the rest is applied and committed.
  void RunScript(const std::string& Steps, Integer Seed, const TModes& M) {
    ::testing::ScopedTrace Trace(__FILE__, __LINE__, Describe(M) + ", the script " + Steps);
    TDA_Query* Q = NewCached(M);
    std::set<Integer> Keys{Seed};
    stepscripts::TScriptRow<TRowValue> Row;
    TRow& Posted = Row.Posted;
    if (Steps.empty() || Steps[0] != 'I')
      Row.Committed = Row.Written = Posted =
          TRowValue{Seed, "n" + std::to_string(Seed), "t" + std::to_string(Seed)};
    int Serial = 0;
    const stepscripts::TFailuresSince Failures;
    const auto Failed = [&] { return Failures.Any(); };
    try {
      Q->Open();
    } catch (const std::exception& E) {
      ADD_FAILURE() << "the open raised: " << E.what();
    }
    for (std::size_t i = 0; i < Steps.size() && !Failed(); ++i) {
      const char Step = Steps[i];
      SCOPED_TRACE("the steps run " + Steps.substr(0, i + 1));
      try {
        switch (Step) {
          case 'I':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Seed);
            Q->FieldByName(u"NAME")->SetAsString(u"i");
            Q->FieldByName(u"TXT")->SetAsString(u"new note");
            Q->Post();
            Posted = TRowValue{Seed, "i", "new note"};
            Row.Pending = true;
            break;
          case 'K': {
            // The key edited: the row is written under its key as read, and found under the new.
            ASSERT_TRUE(Posted) << "a script error: no row to edit";
            ASSERT_TRUE(GoTo(Q, Posted->Id)) << "the row is not listed";
            Q->Edit();
            Posted->Id += 100;
            Keys.insert(Posted->Id);
            Q->FieldByName(u"ID")->SetAsInteger(Posted->Id);
            Q->Post();
            Row.Pending = true;
            break;
          }
          case 'N':
          case 'T': {
            ASSERT_TRUE(Posted) << "a script error: no row to edit";
            ASSERT_TRUE(GoTo(Q, Posted->Id)) << "the row is not listed";
            Q->Edit();
            ++Serial;
            if (Step == 'N') {
              Posted->Name = "e" + std::to_string(Serial);
              Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Posted->Name));
            } else {
              Posted->Txt = "note " + std::to_string(Serial);
              Q->FieldByName(u"TXT")->SetAsString(Utf8ToString(Posted->Txt));
            }
            Q->Post();
            Row.Pending = true;
            break;
          }
          default: {
            const stepscripts::TFailuresSince StepFailures;
            stepscripts::RunSharedStep(Step, Q, Tr, Row, Row.AppliedInOpenTransaction());
            if (StepFailures.AnyFatal()) return;
          }
        }
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the step raised: " << E.what();
        break;
      }
      try {
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Text(Shown(Q, Keys)), Text(Posted)) << "the row shown";
        EXPECT_EQ(Text(Server(Keys)), Text(Row.Written)) << "the server's row in the transaction";
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the look after the step raised: " << E.what();
      }
    }
    if (!Failed()) {
      try {
        Q->ApplyUpdates();
        Tr->Commit();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Text(Server(Keys)), Text(Posted)) << "the server's row after the final commit";
        EXPECT_EQ(Text(Shown(Q, Keys)), Text(Posted)) << "the row shown after the final commit";
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the final apply raised: " << E.what();
      }
      EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{}) << "nothing left pending";
      // No other row was written.
      EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM CM WHERE ID <> " + IntToStr(Seed) +
                                    u" AND ID <= " + IntToStr(Seeded) +
                                    u" AND NAME = 'n' || ID AND CAST(TXT AS VARCHAR(20)) = 't' || ID"),
                std::to_string(Seed <= Seeded ? Seeded - 1 : Seeded));
    }
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    // Put the seeded row back for the next script.
    Run(u"DELETE FROM CM WHERE ID > " + IntToStr(Seeded) + u" OR ID = " + IntToStr(Seed));

    if (Seed <= Seeded)
      Run(u"INSERT INTO CM VALUES (" + IntToStr(Seed) + u", 'n" + IntToStr(Seed) + u"', 't" +
          IntToStr(Seed) + u"')");
    Tr->Commit();
  }
  void RunAll(std::initializer_list<const char*> Scripts,
              std::initializer_list<TDA_UpdateMode> Modes = {umModCursorPos, umAllCursorPos}) {
    for (const TDA_UpdateMode Mode : Modes)
      for (const bool PostsToo : {false, true})
        for (const bool WholeRows : {true, false})
          for (const char* S : Scripts)
            RunScript(S, S[0] == 'I' ? 90 : 7, TModes{Mode, PostsToo, WholeRows});
  }
};

}  // namespace

// An edit applied and committed, applied again after a rollback, changed again after its apply;
// a delete and a new row alike: each reaches its row, once, and a rollback leaves it pending.
TEST_F(CachedCursorModesDbTest, AnApplyWritesTheRowItStandsFor) {
  RunAll({"NAC", "NAXAC", "NANAC", "NBAC", "DAC", "DAXAC", "IAC", "IAXAC", "INAC"});
}

// The note (a blob) changed alone, with the name, after a re-read, on a new row and after a
// rollback: the note reads as written, also where every column (the note's id among them) is
// written again.
TEST_F(CachedCursorModesDbTest, ANoteChangedIsWrittenAndReadsAsWritten) {
  RunAll({"TAC", "TAXAC", "TNARAC", "TOAC", "TANAX", "IANA", "ITAC"});
}

// Several rows changed in the cache, the user standing on another row at the apply (where an edit
// left the positioned cursor when posts use the mode too): each change reaches its own row and no
// other. With the cache switched off, a post of a dataset whose posts use the mode is written at
// the cursor's position again, and one of a dataset whose posts use the key by its key.
TEST_F(CachedCursorModesDbTest, EachRowOfAnApplyGetsItsOwnChangeAndPostsKeepTheirMode) {
  for (const TDA_UpdateMode Mode : {umModCursorPos, umAllCursorPos})
    for (const bool PostsToo : {false, true})
      for (const bool WholeRows : {true, false}) {
        const TModes M{Mode, PostsToo, WholeRows};
        SCOPED_TRACE(Describe(M));
        TDA_Query* Q = NewCached(M);
        try {
          Q->Open();
          for (const Integer Id : {3, 5, 8}) {
            ASSERT_TRUE(GoTo(Q, Id));
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"c" + IntToStr(Id));
            if (Id == 8)
              Q->Cancel();  // the last row edited only: the cursor an edit opened stands there
            else
              Q->Post();
          }
          ASSERT_TRUE(GoTo(Q, 5));
          Q->Delete();
          ASSERT_TRUE(GoTo(Q, 8));
          Q->ApplyUpdates();
          EXPECT_EQ(Text(Server({3})), "3:c3:t3");
          EXPECT_EQ(Text(Server({5})), "none") << "the delete reaches its row";
          EXPECT_EQ(Text(Server({8})), "8:n8:t8") << "the row the user stands on is not written";
          EXPECT_EQ(Text(Server({4})), "4:n4:t4");
          Tr->Commit();
          EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
          if (!Q->Active()) Q->Open();
          Q->SetCachedUpdates(false);
          ASSERT_TRUE(GoTo(Q, 8));
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"p8");
          Q->Post();
          EXPECT_EQ(Text(Server({8})), "8:p8:t8") << "the post is written";
          const std::string Last = StringToUtf8(Q->UpdateSQL()->LastExecutedSQL(ukiModify));
          EXPECT_EQ(Last.find("CURRENT OF") != std::string::npos, PostsToo) << Last;
          Tr->Commit();
        } catch (const std::exception& E) {
          ADD_FAILURE() << "raised: " << E.what();
        }
        delete Q;
        if (Tr->Started()) Tr->Rollback();
        Run(u"DELETE FROM CM");
        for (int i = 1; i <= Seeded; ++i)
          Run(u"INSERT INTO CM VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"', 't" +
              IntToStr(i) + u"')");
        Tr->Commit();
      }
}

// Every mode for posts with every mode for the cache: an edit, a key edit, a delete and a new row,
// applied and committed, applied again after a rollback or a rollback retaining, skipped and
// tried again, refused by the row handler, reverted and cancelled; each reaches its own row once,
// and no other row is written.
TEST_F(CachedCursorModesDbTest, EveryModeForPostsWithEveryModeForTheCache) {
  const TDA_UpdateMode All[] = {umAllWhereKey, umModWhereKey, umModWhereMod, umAllWhereAll,
                                umModWhereAll, umAllCursorPos, umModCursorPos};
  for (const TDA_UpdateMode Posts : {umAllWhereKey, umAllCursorPos, umModCursorPos})
    for (const TDA_UpdateMode Cache : All)
      for (const bool WholeRows : {true, false})
        for (const char* S : {"NAXAC", "KAXAC", "KNAcC", "DAxAC", "IKAXAC", "TNPWAC", "NFAC",
                              "NAVNAC", "NDUAC"})
          RunScript(S, S[0] == 'I' ? 90 : 7, TModes{Cache, false, WholeRows, Posts});
}

// Over a join the cache in a cursor-position mode writes the key relation's row by its key, as a
// post of a key mode does: an edit that moves the row to another group, a delete and a new row
// reach CJ, and the joined group rows (read-only columns) are never written nor deleted.
TEST_F(CachedCursorModesDbTest, OverAJoinTheCacheWritesTheKeyRelationsRowByItsKey) {
  for (const TDA_UpdateMode Mode : {umModCursorPos, umAllCursorPos})
    for (const bool WholeRows : {true, false}) {
      const TModes M{Mode, false, WholeRows};
      SCOPED_TRACE(Describe(M));
      TDA_Query* Q = NewQuery(
          u"SELECT J.ID, J.GRP, J.NOTE, G.GNAME FROM CJ J JOIN CG G ON G.GRP = J.GRP ORDER BY "
          u"J.ID");
      Q->SetRequestLive(true);
      Q->SetKeyRelation(u"J");
      Q->SetFetchWholeRows(WholeRows);
      Q->SetCachedUpdatesUpdateModeEdit(Mode);
      Q->SetCachedUpdatesUpdateModeDelete(Mode);
      Q->SetCachedUpdatesUpdateModeInsert(Mode);
      Q->SetCachedUpdates(true);
      const auto Table = [&](const String& Sql) {
        std::string R;
        TDA_Cursor S(Session);
        S.SetConnection(Db);
        S.SetTransaction(Tr);
        S.SetSQLText(Sql);
        S.Open();
        for (; !S.Eof(); S.Next()) {
          for (Integer i = 0; i < S.Fields()->ColumnCount(); ++i)
            R += (i ? ":" : "") + StringToUtf8(S.Fields()->ColumnAt(i)->GetAsString());
          R += ",";
        }
        return R;
      };
      try {
        Q->Open();
        EXPECT_TRUE(Q->FieldByName(u"GNAME")->ReadOnly());
        ASSERT_TRUE(GoTo(Q, 2));
        EXPECT_TRUE(Q->GetCanEdit());
        Q->Edit();
        Q->FieldByName(u"NOTE")->SetAsString(u"e2");
        Q->FieldByName(u"GRP")->SetAsInteger(2);
        Q->Post();
        ASSERT_TRUE(GoTo(Q, 3));
        Q->Delete();
        Q->Append();
        Q->FieldByName(u"ID")->SetAsInteger(9);
        Q->FieldByName(u"GRP")->SetAsInteger(1);
        Q->FieldByName(u"NOTE")->SetAsString(u"new");
        Q->Post();
        Q->ApplyUpdates();
        EXPECT_EQ(Table(u"SELECT ID, GRP, NOTE FROM CJ ORDER BY ID"), "1:2:j1,2:2:e2,4:1:j4,9:1:new,");
        EXPECT_EQ(Table(u"SELECT GRP, GNAME FROM CG ORDER BY GRP"), "1:g1,2:g2,");
        for (const TDA_UpdateKind K : {ukiModify, ukiDelete}) {
          const std::string Last = StringToUtf8(Q->UpdateSQL()->LastExecutedSQL(K));
          EXPECT_EQ(Last.find("CURRENT OF"), std::string::npos) << Last;
          EXPECT_EQ(Last.find("CG"), std::string::npos) << Last;
        }
        Tr->Commit();
        EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
        EXPECT_EQ(Table(u"SELECT ID, GRP, NOTE FROM CJ ORDER BY ID"), "1:2:j1,2:2:e2,4:1:j4,9:1:new,");
      } catch (const std::exception& E) {
        ADD_FAILURE() << "raised: " << E.what();
      }
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Run(u"DELETE FROM CJ");
      for (int i = 1; i <= 4; ++i)
        Run(u"INSERT INTO CJ VALUES (" + IntToStr(i) + u", " + IntToStr(1 + i % 2) + u", 'j" +
            IntToStr(i) + u"')");
      Tr->Commit();
    }
}

// Posts of a cursor-position mode without the cache are written at the cursor's position: the
// edit, the row lock and the delete name the cursor, and reach the row the user stands on. With
// the cache on, the same dataset's apply names no cursor.
TEST_F(CachedCursorModesDbTest, PostsOfACursorPositionModeNameTheCursorAndTheCacheNone) {
  for (const TDA_UpdateMode Mode : {umModCursorPos, umAllCursorPos})
    for (const bool Cached : {false, true}) {
      const TModes M{Mode, true, true};
      SCOPED_TRACE(Describe(M) + (Cached ? ", cached" : ", posted"));
      TDA_Query* Q = NewCached(M);
      Q->SetCachedUpdates(Cached);
      Q->SetPessimisticLocking(!Cached);
      try {
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 4));
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"p4");
        Q->Post();
        ASSERT_TRUE(GoTo(Q, 6));
        Q->Delete();
        ASSERT_TRUE(GoTo(Q, 2));
        if (Cached) Q->ApplyUpdates();
        EXPECT_EQ(Text(Server({4})), "4:p4:t4");
        EXPECT_EQ(Text(Server({6})), "none");
        EXPECT_EQ(Text(Server({2})), "2:n2:t2");
        for (const TDA_UpdateKind K : {ukiModify, ukiLock, ukiDelete}) {
          SCOPED_TRACE(StringToUtf8(TDA_UpdateSQL::KindWord(K)));
          const std::string Last = StringToUtf8(Q->UpdateSQL()->LastExecutedSQL(K));
          // The cache locks no row at an edit.
          if (Cached && K == ukiLock) {
            EXPECT_EQ(Last, "");
            continue;
          }
          EXPECT_NE(Last, "");
          EXPECT_EQ(Last.find("CURRENT OF") != std::string::npos, !Cached) << Last;
        }
        Tr->Commit();
        EXPECT_EQ(Text(Server({4})), "4:p4:t4");
        EXPECT_EQ(Text(Server({6})), "none");
      } catch (const std::exception& E) {
        ADD_FAILURE() << "raised: " << E.what();
      }
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Run(u"DELETE FROM CM");
      for (int i = 1; i <= Seeded; ++i)
        Run(u"INSERT INTO CM VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"', 't" +
            IntToStr(i) + u"')");
      Tr->Commit();
    }
}

// An apply the server refuses (a key another row holds) raises, and the change stays pending as
// posted: nothing counts as applied, nothing reached the server, and once mended the next apply
// writes it. So for a new row, an edit of the key, and in both cursor-position modes of the
// cache, for the cache alone and for posts too.
TEST_F(CachedCursorModesDbTest, AnApplyTheServerRefusesRaisesAndKeepsTheChange) {
  for (const TDA_UpdateMode Mode : {umModCursorPos, umAllCursorPos})
    for (const bool PostsToo : {false, true})
      for (const bool NewRow : {true, false}) {
        const TModes M{Mode, PostsToo, true};
        SCOPED_TRACE(Describe(M) + (NewRow ? ", a new row" : ", a key edited"));
        TDA_Query* Q = NewCached(M);
        try {
          Q->Open();
          if (NewRow) {
            Q->Append();
          } else {
            ASSERT_TRUE(GoTo(Q, 7));
            Q->Edit();
          }
          Q->FieldByName(u"ID")->SetAsInteger(3);  // held by another row
          Q->FieldByName(u"NAME")->SetAsString(u"r");
          Q->Post();
          const testsupport::TCounts Pending = testsupport::Counts(Q);
          EXPECT_EQ(Pending[NewRow ? 3 : 0], 1);
          EXPECT_THROW(Q->ApplyUpdates(), Exception);
          EXPECT_EQ(testsupport::Counts(Q), Pending) << "the change is kept, not applied";
          EXPECT_EQ(Text(Server({3})), "3:n3:t3");
          EXPECT_EQ(Text(Server({7})), "7:n7:t7");
          // The row is listed as posted: mended there, it is written by the next apply.
          int Listed = 0;
          for (Q->First(); !Q->Eof(); Q->Next())
            if (Q->FieldByName(u"NAME")->GetAsString() == u"r") {
              ++Listed;
              if (Listed == 1) {
                Q->Edit();
                Q->FieldByName(u"ID")->SetAsInteger(93);
                Q->Post();
              }
            }
          EXPECT_EQ(Listed, 1);
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
          EXPECT_EQ(Text(Server({93})), NewRow ? "93:r:(null)" : "93:r:t7");
          EXPECT_EQ(Text(Server({3})), "3:n3:t3");
          EXPECT_EQ(Text(Server({7})), NewRow ? "7:n7:t7" : "none");
        } catch (const std::exception& E) {
          ADD_FAILURE() << "raised: " << E.what();
        }
        delete Q;
        if (Tr->Started()) Tr->Rollback();
        Run(u"DELETE FROM CM");
        for (int i = 1; i <= Seeded; ++i)
          Run(u"INSERT INTO CM VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"', 't" +
              IntToStr(i) + u"')");
        Tr->Commit();
      }
}

// A row read again before its edit (where posts write at the cursor's position, through a cursor
// opened FOR UPDATE and left open on the row) or after its write takes the note's id as the
// transaction's first apply stored it. A second apply that writes every column writes that id
// again, which the server answers with a copy under another id, dropping the one read: the note
// still reads as written, in the dataset and on the server, after a rollback and a commit too. The
// cursor left open disturbs no apply.
TEST_F(CachedCursorModesDbTest, ANoteReadAgainAroundAnEditReadsAfterASecondApply) {
  for (const TDA_BufferSynchroFlags Flag : {bsBeforeEdit, bsAfterEdit})
    for (const TDA_UpdateMode Posts : {umAllWhereKey, umModCursorPos})
      for (const TDA_UpdateMode Cache :
           {umModWhereMod, umAllWhereKey, umAllWhereAll, umModCursorPos, umAllCursorPos})
        for (const char* S : {"NANAC", "NANAXAC", "NAcNANAC", "TNANAxAC", "KANAC", "NDAC", "INANAC"})
          RunScript(S, S[0] == 'I' ? 90 : 7,
                    TModes{Cache, false, true, Posts, TDA_BufferSynchroFlagsSet{Flag}});
}

// The same without the cache: a row posted, read again before its next edit and posted again in
// one transaction, every column written, keeps its note readable.
TEST_F(CachedCursorModesDbTest, ANoteReadAgainBeforeAnEditReadsAfterASecondPost) {
  for (const TDA_UpdateMode Posts : {umAllWhereKey, umAllCursorPos}) {
    const TModes M{Posts, false, true, Posts, TDA_BufferSynchroFlagsSet{bsBeforeEdit}};
    SCOPED_TRACE(Describe(M) + ", posted");
    TDA_Query* Q = NewCached(M);
    Q->SetCachedUpdates(false);
    try {
      Q->Open();
      for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("post " + std::to_string(i));
        ASSERT_TRUE(GoTo(Q, 7));
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"p" + IntToStr(i));
        Q->Post();
        EXPECT_EQ(Text(Server({7})), "7:p" + std::to_string(i) + ":t7");
        EXPECT_EQ(Text(Shown(Q, {7})), "7:p" + std::to_string(i) + ":t7");
      }
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Text(Shown(Q, {7})), "7:p3:t7");
    } catch (const std::exception& E) {
      ADD_FAILURE() << "raised: " << E.what();
    }
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    Run(u"UPDATE CM SET NAME = 'n7', TXT = 't7' WHERE ID = 7");
    Tr->Commit();
  }
}

// A note the server sets itself (a trigger) while the user wrote only the name comes back with
// the write and is shown, in every mode for posts and for the cache: the modes that write the
// changed columns alone run a text of the row's own, and its returned note counts as much as
// the prepared statement's.
TEST_F(CachedCursorModesDbTest, ANoteTheServerSetsOnAWriteOfTheNameIsShown) {
  for (const TDA_UpdateMode Mode : {umAllWhereKey, umModWhereKey, umModWhereMod, umModCursorPos})
    for (const bool Cached : {false, true}) {
      SCOPED_TRACE(std::string(ModeText(Mode)) + (Cached ? ", cached" : ", posted"));
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME, TXT, BIN FROM CB ORDER BY ID");
      Q->KeyLinks()->SetText(u"CB.ID");
      Q->SetRequestLive(true);
      Q->SetUpdateModeEdit(Mode);
      Q->SetCachedUpdatesUpdateModeEdit(Mode);
      Q->SetCachedUpdates(Cached);
      try {
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 2));
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"trig2");
        Q->Post();
        if (Cached) Q->ApplyUpdates();
        EXPECT_EQ(Scalar(u"SELECT CAST(TXT AS VARCHAR(20)) FROM CB WHERE ID = 2"), "by trigger");
        ASSERT_TRUE(GoTo(Q, 2));
        EXPECT_EQ(Note(Q->FieldByName(u"TXT")), "by trigger");
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"BIN")->GetAsString()), "x2");
        // The note is recorded as the server's answer; the bytes came back as they were.
        const auto Returned = [&](const String& Column) -> TDA_ConflictNode* {
          TDA_Node* N = Q->Fields()->RowNode();
          const Integer No = Q->Fields()->IndexOfColumn(Q->FieldByName(Column));
          if (!N || !N->Ext() || No < 0 ||
              static_cast<std::size_t>(No) >= N->Ext()->ConflictHead.size())
            return nullptr;
          for (TDA_ConflictNode* C = N->Ext()->ConflictHead[static_cast<std::size_t>(No)]; C;
               C = C->Next)
            if (C->ConflictType == cntReturnedValue) return C;
          return nullptr;
        };
        TDA_ConflictNode* OnNote = Returned(u"TXT");
        ASSERT_NE(OnNote, nullptr);
        EXPECT_EQ(OnNote->ConflictStatus, cnsApplied);
        EXPECT_EQ(Returned(u"BIN"), nullptr);
        Tr->Commit();
        if (!Q->Active()) Q->Open();
        ASSERT_TRUE(GoTo(Q, 2));
        EXPECT_EQ(Note(Q->FieldByName(u"TXT")), "by trigger");
      } catch (const std::exception& E) {
        ADD_FAILURE() << "raised: " << E.what();
      }
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Run(u"UPDATE CB SET NAME = 'b2', TXT = 'c2' WHERE ID = 2");
      Tr->Commit();
    }
}

// A row of two blobs, read again before each edit and written twice in one transaction with
// every column: the bytes typed into the one, the note kept in the other (the server answers
// the note with a copy under another id), both read as written in the dataset and on the
// server, after a second write, a rollback of the cache and a commit.
TEST_F(CachedCursorModesDbTest, TwoBlobsOfARowReadAgainReadAsWrittenAfterTwoWrites) {
  for (const TDA_UpdateMode Mode : {umAllWhereKey, umAllCursorPos})
    for (const bool Cached : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(ModeText(Mode)) + (Cached ? ", cached" : ", posted") +
                     (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = NewQuery(u"SELECT ID, NAME, TXT, BIN FROM CB ORDER BY ID");
        Q->KeyLinks()->SetText(u"CB.ID");
        Q->SetRequestLive(true);
        Q->SetFetchWholeRows(WholeRows);
        Q->SetBufferSynchroFlags(TDA_BufferSynchroFlagsSet{bsBeforeEdit});
        Q->SetUpdateModeEdit(Mode);
        Q->SetCachedUpdatesUpdateModeEdit(Mode);
        Q->SetCachedUpdates(Cached);
        const auto Row = [&] {
          return StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ":" +
                 Note(Q->FieldByName(u"TXT")) + ":" +
                 StringToUtf8(Q->FieldByName(u"BIN")->GetAsString());
        };
        const auto Stored = [&] {
          return Scalar(u"SELECT NAME || ':' || CAST(TXT AS VARCHAR(20)) || ':' || "
                        u"CAST(BIN AS VARCHAR(20)) FROM CB WHERE ID = 3");
        };
        try {
          Q->Open();
          for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE("write " + std::to_string(i));
            ASSERT_TRUE(GoTo(Q, 3));
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"w" + IntToStr(i));
            Q->FieldByName(u"BIN")->SetAsString(u"y" + IntToStr(i));
            Q->Post();
            if (Cached) Q->ApplyUpdates();
            const std::string Want = "w" + std::to_string(i) + ":c3:y" + std::to_string(i);
            EXPECT_EQ(Stored(), Want);
            ASSERT_TRUE(GoTo(Q, 3));
            EXPECT_EQ(Row(), Want);
          }
          if (Cached) {
            // Taken back, the last change waits again as typed, and applies again.
            Tr->Rollback();
            if (!Q->Active()) Q->Open();
            ASSERT_TRUE(GoTo(Q, 3));
            EXPECT_EQ(Row(), "w3:c3:y3");
            Q->ApplyUpdates();
            EXPECT_EQ(Stored(), "w3:c3:y3");
          }
          Tr->Commit();
          if (!Q->Active()) Q->Open();
          ASSERT_TRUE(GoTo(Q, 3));
          EXPECT_EQ(Row(), "w3:c3:y3");
          EXPECT_EQ(Stored(), "w3:c3:y3");
        } catch (const std::exception& E) {
          ADD_FAILURE() << "raised: " << E.what();
        }
        delete Q;
        if (Tr->Started()) Tr->Rollback();
        Run(u"UPDATE CB SET NAME = 'b3', TXT = 'c3', BIN = 'x3' WHERE ID = 3");
        Tr->Commit();
      }
}
