// The key a buffered query fetches its rows by, on an embedded database: the row's DB_KEY of a
// table without keys joins the select list once (also when the list names it already, or is a
// "*", or uses an alias), so rows open, edit and post through it; a unidirectional cursor
// defines it the same way. A bare key name that a join makes ambiguous is qualified in the key
// links themselves, so the statements made from them (the key seek) name one column. A key
// relation given by its name while FROM gives it an alias is selected and written by the alias.
// A query without text is refused at its prepare; its open cursor counts for its own transaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BindingCursor.h"
#include "DA_ColumnText.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class KeySelectDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE NK (X INTEGER, Y VARCHAR(10));"
        "CREATE TABLE KA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
        "CREATE TABLE KB (ID INTEGER NOT NULL PRIMARY KEY, A_ID INTEGER, NOTE VARCHAR(10));";
    for (int i = 1; i <= 3; ++i)
      S += "INSERT INTO NK VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) + "');";
    for (int i = 1; i <= 6; ++i) {
      // KA's and KB's IDs differ for the same row, so a wrong column finds another row.
      S += "INSERT INTO KA VALUES (" + std::to_string(100 + i) + ", 'a" + std::to_string(i) + "');";
      S += "INSERT INTO KB VALUES (" + std::to_string(i) + ", " + std::to_string(100 + i) + ", 'n" +
           std::to_string(i) + "');";
    }
    CreateDatabase({.Script = S});
  }
  static int DBKeyColumns(TDA_Row* R) {
    int N = 0;
    for (Integer i = 0; i < R->ColumnCount(); ++i)
      if (dynamic_cast<TDA_ColumnDB_KEY*>(R->Columns(i))) ++N;
    return N;
  }
  static int Occurrences(const String& Text, const String& Word) {
    const String U = UpperCase(Text);
    int N = 0;
    for (std::size_t P = U.find(Word); P != String::npos; P = U.find(Word, P + 1)) ++N;
    return N;
  }
  String ServerY(int X) {
    TDA_Cursor C(Session);
    C.SetConnection(Db);
    C.SetTransaction(Tr);
    C.SetSQLText(u"SELECT Y FROM NK WHERE X = " + IntToStr(X));
    C.Open();
    return C.Eof() ? u"<none>" : C.Fields()->ColumnAt(0)->GetAsString();
  }
};

// A table without primary or unique key is written through its rows' DB_KEY. The select list
// carries the key once, whatever form the list has, and the binding cursors, which fetch into
// the dataset's row layout, carry the same single key (without FIRST/SKIP: a SKIP would skip
// the one row a key names).
TEST_F(KeySelectDbTest, TheDBKeyIsSelectedOnceAndRowsAreWrittenThroughIt) {
  struct Case {
    const char16_t* SQL;
    bool WholeRows;
    int FirstX;  // the first row the query shows
  } Cases[] = {
      {u"SELECT X, Y, RDB$DB_KEY FROM NK ORDER BY X", true, 1},
      {u"SELECT N.X, N.Y, N.RDB$DB_KEY FROM NK N ORDER BY N.X", true, 1},
      {u"SELECT * FROM NK ORDER BY X", true, 1},
      {u"SELECT N.X, N.Y FROM NK N ORDER BY N.X", true, 1},
      {u"SELECT N.X, N.Y, N.RDB$DB_KEY FROM NK N ORDER BY N.X", false, 1},
      {u"SELECT SKIP 1 * FROM NK ORDER BY X", true, 2},
      // Key mode falls back to whole rows with a row limit: the key is selected all the same.
      {u"SELECT FIRST 2 X, Y FROM NK ORDER BY X", false, 1},
      // Key mode proper: the cursor selects the key alone.
      {u"SELECT X, Y FROM NK ORDER BY X", false, 1},
  };
  int n = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL) + (C.WholeRows ? " (whole rows)" : " (key mode)"));
    TDA_Query* Q = NewQuery(C.SQL);
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(C.WholeRows);
    ASSERT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->GetKeyLinksAreDBKey());
    EXPECT_EQ(DBKeyColumns(Q->CursorFieldsRow()), 1);
    EXPECT_LE(DBKeyColumns(Q->Fields()), 1);
    const String CursorSelect = Q->FieldsCursor()->SQL()->GetSQLSection(ssSelect);
    EXPECT_LE(Occurrences(CursorSelect, u"RDB$DB_KEY"), 1) << StringToUtf8(CursorSelect);
    EXPECT_EQ(Occurrences(CursorSelect, u"SKIP"), 0) << StringToUtf8(CursorSelect);
    ASSERT_EQ(Q->FieldByName(u"X")->GetAsInteger(), C.FirstX);
    const String Value = u"e" + IntToStr(++n);
    ASSERT_NO_THROW(Q->Edit());
    Q->FieldByName(u"Y")->SetAsString(Value);
    EXPECT_NO_THROW(Q->Post());
    if (Q->State() != dssBrowse) Q->Cancel();
    EXPECT_EQ(Q->FieldByName(u"Y")->GetAsString(), Value);
    EXPECT_EQ(StringToUtf8(ServerY(C.FirstX)), StringToUtf8(Value));
    // Prepared again (not re-prepared), the text still names the key once.
    Q->Close();
    Q->Unprepare();
    ASSERT_NO_THROW(Q->Open());
    EXPECT_EQ(DBKeyColumns(Q->CursorFieldsRow()), 1);
    Q->Free();
    Tr->Rollback();
  }
}

// A unidirectional cursor that defines its key from the schema selects the DB_KEY too, once,
// with or without RequestLive: the key row must find a column for the key link.
TEST_F(KeySelectDbTest, AUnidirectionalCursorSelectsTheDBKeyOnce) {
  for (const char16_t* SQL : {u"SELECT X, Y FROM NK", u"SELECT X, RDB$DB_KEY FROM NK",
                              u"SELECT * FROM NK", u"SELECT FIRST 2 * FROM NK"}) {
    for (bool Live : {false, true}) {
      SCOPED_TRACE(StringToUtf8(SQL) + (Live ? " live" : ""));
      auto* C = new TDA_Cursor(Session);
      C->SetConnection(Db);
      C->SetTransaction(Tr);
      C->SetKeyLinksAutoDefine(true);
      C->SetRequestLive(Live);
      C->SetSQLText(SQL);
      ASSERT_NO_THROW(C->Open());
      EXPECT_TRUE(C->GetKeyLinksAreDBKey());
      EXPECT_EQ(DBKeyColumns(C->Fields()), 1);
      EXPECT_FALSE(C->Eof());
      C->Free();
    }
  }
}

// Without a key relation (a join) a bare key name is qualified by the SELECT item that names
// it, in the key links themselves; the key seek made from them then names one column. Before,
// the seek's "ID = ?" was refused as ambiguous and the lookup fell back to fetching every row.
TEST_F(KeySelectDbTest, ABareKeyNameAmbiguousInAJoinIsQualifiedInTheKeyLinks) {
  const String Join =
      u"SELECT B.ID, B.NOTE, A.NAME FROM KB B JOIN KA A ON A.ID = B.A_ID ORDER BY B.ID";
  const auto Make = [&] {
    TDA_Query* Q = NewQuery(Join);
    TStringList L;
    L.SetText(u"ID");
    Q->SetKeyLinks(&L);
    return Q;
  };
  TDA_Query* Q = Make();
  Q->Prepare();
  EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "B.ID");
  EXPECT_EQ(StringToUtf8(Q->KeySQLSelect()), "SELECT B.ID");
  EXPECT_EQ(StringToUtf8(Trim(Q->FieldsCursor()->MasterLinks()->Text())), "B.ID=B.ID");
  // The quiet change did not unprepare the dataset.
  EXPECT_TRUE(Q->Prepared());
  Q->Open();
  Q->Last();
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 6);
  const RawByteString Mark = Q->GetBookmark();

  std::vector<String> Swallowed;
  const TSwallowedExceptionHandler Before = SwallowedExceptionHandler();
  SetSwallowedExceptionHandler([&](const String& Where) { Swallowed.push_back(Where); });
  TDA_Query* R = Make();
  R->Open();
  ASSERT_FALSE(R->GetBufferHasEof());
  R->SetBookmark(Mark);
  SetSwallowedExceptionHandler(Before);
  EXPECT_EQ(R->FieldByName(u"ID")->GetAsInteger(), 6);
  EXPECT_EQ(R->FieldByName(u"NAME")->GetAsString(), u"a6");
  EXPECT_TRUE(Swallowed.empty()) << StringToUtf8(Swallowed.empty() ? String() : Swallowed[0]);
  // In key mode every row is read by that key: each shows its own values, and no read is
  // refused and quietly replaced by another.
  Swallowed.clear();
  SetSwallowedExceptionHandler([&](const String& Where) { Swallowed.push_back(Where); });
  TDA_Query* KM = Make();
  KM->SetFetchWholeRows(false);
  KM->Open();
  for (int Id = 1; Id <= 6; ++Id, KM->Next()) {
    SCOPED_TRACE(Id);
    ASSERT_FALSE(KM->Eof());
    EXPECT_EQ(KM->FieldByName(u"ID")->GetAsInteger(), Id);
    EXPECT_EQ(KM->FieldByName(u"NAME")->GetAsString(), u"a" + IntToStr(Id));
    EXPECT_EQ(KM->FieldByName(u"NOTE")->GetAsString(), u"n" + IntToStr(Id));
  }
  EXPECT_TRUE(KM->Eof());
  SetSwallowedExceptionHandler(Before);
  EXPECT_TRUE(Swallowed.empty()) << StringToUtf8(Swallowed.empty() ? String() : Swallowed[0]);
  // A key relation qualifies the name where it is used; the entry stays as given.
  TDA_Query* K = Make();
  K->SetKeyRelation(u"B");
  K->Prepare();
  EXPECT_EQ(StringToUtf8(Trim(K->KeyLinks()->Text())), "ID");
  EXPECT_EQ(StringToUtf8(K->KeySQLSelect()), "SELECT B.ID");
  EXPECT_EQ(StringToUtf8(Trim(K->FieldsCursor()->MasterLinks()->Text())), "B.ID=B.ID");
}

// A key relation that FROM gives an alias is named by that alias wherever the key is selected:
// the server knows the relation only by its alias there. The rows open and walk, and an edit
// written through the DB_KEY lands on the row shown, by a unidirectional cursor and by a buffered
// query alike. A relation joined to itself is keyed by its first alias; its second (B) names
// another row, so the wrong alias would write that one.
TEST_F(KeySelectDbTest, AnAliasedKeyRelationIsSelectedAndWrittenByItsAlias) {
  struct Case {
    const char16_t* SQL;
    std::vector<Integer> Xs;  // the rows shown, in order
  } Cases[] = {
      {u"SELECT X, Y FROM NK ORDER BY X", {1, 2, 3}},
      {u"SELECT NK.X, NK.Y, KA.NAME FROM NK JOIN KA ON KA.ID = NK.X + 100 ORDER BY NK.X",
       {1, 2, 3}},
      {u"SELECT A.X, A.Y, B.NAME FROM NK A JOIN KA B ON B.ID = A.X + 100 ORDER BY A.X", {1, 2, 3}},
      {u"SELECT A.X, A.Y, A.RDB$DB_KEY FROM NK A JOIN KA B ON B.ID = A.X + 100 ORDER BY A.X",
       {1, 2, 3}},
      {u"SELECT * FROM NK A ORDER BY A.X", {1, 2, 3}},
      {u"SELECT FIRST 2 SKIP 1 * FROM NK A ORDER BY A.X", {2, 3}},
      {u"SELECT FIRST 2 A.X, A.Y FROM NK AS A JOIN KA B ON B.ID = A.X + 100 ORDER BY A.X", {1, 2}},
      {u"SELECT A.X, A.Y, B.X AS BX FROM NK A JOIN NK B ON B.X = 4 - A.X ORDER BY A.X", {1, 2, 3}},
  };
  for (const Case& C : Cases) {
    for (bool Buffered : {false, true}) {
      SCOPED_TRACE(StringToUtf8(C.SQL) + (Buffered ? " (query)" : " (cursor)"));
      const auto Make = [&]() -> TDA_Dataset* {
        TDA_Dataset* D = nullptr;
        if (Buffered) {
          TDA_Query* Q = NewQuery(C.SQL);
          Q->SetFetchWholeRows(true);
          D = Q;
        } else {
          auto* K = new TDA_Cursor(Session);
          K->SetConnection(Db);
          K->SetTransaction(Tr);
          K->SetSQLText(C.SQL);
          K->SetUpdateModeEdit(umAllWhereKey);
          D = K;
        }
        D->SetKeyRelation(u"NK");
        D->SetRequestLive(true);
        return D;
      };
      // Each case stops on its own failure only; the transaction is rolled back in any case.
      [&] {
        TDA_Dataset* D = Make();
        ASSERT_NO_THROW(D->Open());
        EXPECT_TRUE(D->GetKeyLinksAreDBKey());
        // The key is selected once (a list that names it by the alias keeps its own).
        EXPECT_EQ(
            DBKeyColumns(Buffered ? static_cast<TDA_Query*>(D)->CursorFieldsRow() : D->Fields()),
            1);
        std::vector<Integer> Xs;
        for (; !D->Eof(); D->Next()) Xs.push_back(D->FieldByName(u"X")->GetAsInteger());
        EXPECT_EQ(Xs, C.Xs);
        D->Free();
        // The first row shown is edited through its key; every other row keeps its value.
        const Integer Target = C.Xs.front();
        D = Make();
        ASSERT_NO_THROW(D->Open());
        ASSERT_EQ(D->FieldByName(u"X")->GetAsInteger(), Target);
        ASSERT_NO_THROW(D->Edit());
        D->FieldByName(u"Y")->SetAsString(u"edited");
        EXPECT_NO_THROW(D->Post());
        if (D->State() != dssBrowse) D->Cancel();
        D->Free();
        for (int X = 1; X <= 3; ++X)
          EXPECT_EQ(StringToUtf8(ServerY(X)), X == Target ? "edited" : "v" + std::to_string(X))
              << "row " << X;
      }();
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

}  // namespace

// A query without SQL text is refused at its prepare and stays unprepared; the text given after
// it prepares as any other. The dataset's cursor open counts for the transaction it runs in only,
// and no longer once the last row is read and the server's cursor is closed.
TEST_F(KeySelectDbTest, ABlankQueryIsRefusedAndAnOpenCursorCountsForItsTransactionOnly) {
  TDA_Query* Q = NewQuery(u"");
  EXPECT_EQ(testsupport::MessageOf([&] { Q->Prepare(); }), u"Cannot Prepare a blank statement");
  EXPECT_FALSE(Q->Prepared());
  EXPECT_FALSE(Q->GetCursorIsOpen(nullptr));
  Q->SetSQLText(u"SELECT ID, NAME FROM KA ORDER BY ID");
  Q->KeyLinks()->SetText(u"KA.ID");
  Q->Open();
  ASSERT_TRUE(Q->Active());
  TDA_Transaction* Other = nullptr;
  Connect(Other);
  struct TCase {
    const char* What;
    TDA_Transaction* T;
    bool Open, AfterLast;
  } Cases[] = {{"any transaction", nullptr, true, false},
               {"its own", Tr, true, false},
               {"another", Other, false, false}};
  for (const TCase& C : Cases) EXPECT_EQ(Q->GetCursorIsOpen(C.T), C.Open) << C.What;
  Q->Last();
  for (const TCase& C : Cases) EXPECT_EQ(Q->GetCursorIsOpen(C.T), C.AfterLast) << C.What;
  EXPECT_FALSE(Q->GetCursorWasKilled(nullptr));
  delete Q;
}

// Key mode asked for a query whose select list holds a parameter: the key select would leave the
// parameter out of the query's own text, so the query would have no value to give the rows read
// by their key (every read refused the parameter as unknown). Such a query reads whole rows; a
// "?" only quoted in the list keeps key mode.
TEST_F(KeySelectDbTest, KeyModeWithAParameterInTheSelectListReadsWholeRows) {
  struct Case {
    const char16_t* SQL;
    std::vector<Variant> Values;  // the parameters' values, in their order
    bool KeyMode;
    const char16_t* T;  // what column T shows on every row
  } Cases[] = {
      {u"SELECT ID, NAME, CAST(:TAG AS VARCHAR(5)) AS T FROM KA ORDER BY ID",
       {Variant(String(u"tg"))}, false, u"tg"},
      {u"SELECT ID, NAME, CAST(? AS VARCHAR(5)) AS T FROM KA WHERE ID > ? ORDER BY ID",
       {Variant(String(u"tg")), Variant(Integer(100))}, false, u"tg"},
      {u"SELECT ID, NAME, '?' AS T FROM KA WHERE ID > ? ORDER BY ID", {Variant(Integer(100))},
       true, u"?"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TDA_Query* Q = NewQuery(C.SQL);
    Q->KeyLinks()->SetText(u"KA.ID");
    Q->SetFetchWholeRows(false);
    Q->Prepare();
    EXPECT_EQ(Q->CursorIsKeyFields(), C.KeyMode);
    EXPECT_EQ(Q->ParamCount(), static_cast<Integer>(C.Values.size()));
    for (Integer i = 0; i < Q->ParamCount() && i < static_cast<Integer>(C.Values.size()); ++i)
      Q->Params()->Columns(i)->SetAsVariant(C.Values[static_cast<std::size_t>(i)]);
    std::vector<String> Shown;
    EXPECT_EQ(testsupport::MessageOf([&] {
                Q->Open();
                for (Q->First(); !Q->Eof(); Q->Next())
                  Shown.push_back(Q->FieldByName(u"T")->GetAsString());
              }),
              u"(no exception)");
    EXPECT_EQ(Shown, std::vector<String>(6, C.T));
    delete Q;
  }
}
