// More shapes of a select list that names a column twice: columns of one name from two relations
// (also one table under two aliases) stay two values, expressions and casts of a column are not
// its copies, a key selected twice keeps its old value for the application's text, a write that
// validation refuses does not count as the one typed last.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "DA_UpdateSQL.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

using testsupport::MessageOf;

namespace {

class RepeatedColumnMoreDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE BB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), MEMO BLOB SUB_TYPE TEXT);"
                   "CREATE TABLE CC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO BB VALUES (1, 'b1', 'm1'); INSERT INTO BB VALUES (2, 'b2', 'm2');"
                   "INSERT INTO CC VALUES (1, 'c1'); INSERT INTO CC VALUES (2, 'c2');"
                   "CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY, C1 VARCHAR(20), C2 VARCHAR(20), C3 VARCHAR(20), C4 VARCHAR(20), C5 VARCHAR(20), C6 VARCHAR(20), C7 VARCHAR(20), C8 VARCHAR(20), C9 VARCHAR(20), C10 VARCHAR(20), C11 VARCHAR(20), C12 VARCHAR(20), C13 VARCHAR(20), C14 VARCHAR(20), C15 VARCHAR(20), C16 VARCHAR(20), C17 VARCHAR(20), C18 VARCHAR(20), C19 VARCHAR(20), C20 VARCHAR(20), C21 VARCHAR(20), C22 VARCHAR(20), C23 VARCHAR(20), C24 VARCHAR(20), C25 VARCHAR(20), C26 VARCHAR(20), C27 VARCHAR(20), C28 VARCHAR(20), C29 VARCHAR(20));"
                   "INSERT INTO WIDE (ID) VALUES (1);"});
  }
  String Server(const char16_t* Sql) {
    TDA_Query* R = NewQuery(Sql);
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
};

}  // namespace

// Two columns of one name that are not one server value: a value typed later into the other
// one is not what the first one writes. The application's text writes the first one.
TEST_F(RepeatedColumnMoreDbTest, ColumnsOfOneNameFromTwoRelationsAreNotJoined) {
  struct TCase {
    const char* What;
    const char16_t* Select;
  } Cases[] = {
      {"two tables", u"SELECT B.ID, B.NAME, C.NAME FROM BB B JOIN CC C ON C.ID = B.ID ORDER BY B.ID"},
      {"one table under two aliases",
       u"SELECT B.ID, B.NAME, D.NAME FROM BB B JOIN BB D ON D.ID = 3 - B.ID ORDER BY B.ID"},
      {"an expression of the column", u"SELECT ID, NAME, NAME || '' AS E FROM BB ORDER BY ID"},
      {"a cast of the column to its own type",
       u"SELECT ID, NAME, CAST(NAME AS VARCHAR(20)) AS E FROM BB ORDER BY ID"},
      {"a cast of the column to a longer type",
       u"SELECT ID, NAME, CAST(NAME AS VARCHAR(30)) AS E FROM BB ORDER BY ID"},
  };
  for (const TCase& C : Cases) {
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(C.What);
      SCOPED_TRACE(WholeRows ? "whole rows" : "keys only");
      OnLiveQuery(
          C.Select,
          [&](TDA_Query* Q) {
            Q->SetFetchWholeRows(WholeRows);
            Q->GetEditSQL()->SetText(u"UPDATE BB SET NAME = :NAME WHERE ID = :OLD_ID");
          },
          [&](TDA_Query* Q) {
            ASSERT_NO_THROW(Q->Open());
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->Columns(1)->SetAsString(u"x");
            // The other column may refuse a write (an expression); what it does is not the point.
            (void)MessageOf([&] { Q->Fields()->Columns(2)->SetAsString(u"z"); });
            EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
            EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BB WHERE ID = 1")), "x");
            EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BB WHERE ID = 2")), "b2");
            EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM CC WHERE ID = 1")), "c1");
            EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), "x");
          });
    }
  }
}

// The application's text finds the row by the old value of either copy of the key, while the
// new key typed into the first copy is written.
TEST_F(RepeatedColumnMoreDbTest, TheOldKeyOfEitherCopyFindsTheRowInOwnText) {
  for (const char16_t* Own : {u"UPDATE BB SET ID = :ID2, NAME = :NAME WHERE ID = :OLD_ID2",
                              u"UPDATE BB SET ID = :ID2, NAME = :NAME WHERE ID = :OLD_ID"}) {
    SCOPED_TRACE(StringToUtf8(Own));
    OnLiveQuery(
        u"SELECT ID, NAME, ID AS ID2 FROM BB ORDER BY ID",
        [&](TDA_Query* Q) { Q->GetEditSQL()->SetText(Own); },
        [&](TDA_Query* Q) {
          ASSERT_NO_THROW(Q->Open());
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->Columns(0)->SetAsInteger(7);
          Q->Fields()->Columns(1)->SetAsString(u"x");
          EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
          EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BB WHERE ID = 7")), "x");
          EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BB WHERE ID = 1")), "<none>");
          EXPECT_EQ(Q->Fields()->Columns(2)->GetAsInteger(), 7);
        });
  }
}

// A write that validation refuses leaves the copy as it was and is not the write made last:
// the value typed before into the other copy is written.
TEST_F(RepeatedColumnMoreDbTest, ARefusedWriteIsNotTheOneTypedLast) {
  for (const Integer Refused : {1, 2}) {
    SCOPED_TRACE(Refused);
    const Integer Typed = 3 - Refused;
    OnLiveQuery(u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", [&](TDA_Query* Q) {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->Columns(Typed)->SetAsString(u"x");
      Q->Fields()->Columns(Refused)->SetOnValidate(
          [](TDA_Column*) { throw Exception(u"refused"); });
      EXPECT_NE(MessageOf([&] { Q->Fields()->Columns(Refused)->SetAsString(u"y"); }),
                u"(no exception)");
      Q->Fields()->Columns(Refused)->SetOnValidate(nullptr);
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BB WHERE ID = 1")), "x");
      EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString()), "x");
      EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(2)->GetAsString()), "x");
    });
  }
}

// The copies are sought once for a prepared select and kept for its posts: one query given
// another select in turn finds the copies of each, wherever they stand, and none in a select
// without them; each row writes what was typed into the copy named.
TEST_F(RepeatedColumnMoreDbTest, EachNewSelectHasItsOwnCopies) {
  struct TCase {
    const char16_t* Select;
    Integer Typed;
    std::vector<Integer> Shown;  // the columns that show NAME
  } Cases[] = {
      {u"SELECT ID, NAME, NAME AS AGAIN FROM BB WHERE ID = 1", 2, {1, 2}},
      {u"SELECT NAME AS AGAIN, ID, ID AS ID2, NAME FROM BB WHERE ID = 1", 3, {0, 3}},
      {u"SELECT NAME, ID FROM BB WHERE ID = 1", 0, {0}},
      {u"SELECT ID, NAME AS A1, NAME AS A2, NAME AS A3 FROM BB WHERE ID = 1", 2, {1, 2, 3}},
      {u"SELECT ID, NAME, NAME AS AGAIN FROM BB WHERE ID = 1", 2, {1, 2}},
  };
  TDA_Query* Q = NewQuery(Cases[0].Select);
  Q->SetRequestLive(true);
  Integer Round = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Select));
    const String Typed = u"v" + IntToStr(++Round);
    [&] {
      Q->Close();
      Q->SetSQLText(C.Select);
      ASSERT_NO_THROW(Q->Open());
      // Two posts of the same select: the second uses the copies the first found.
      for (const String& Value : {Typed + u"a", Typed}) {
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->Columns(C.Typed)->SetAsString(Value);
        EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
        EXPECT_EQ(StringToUtf8(Server(u"SELECT NAME FROM BB WHERE ID = 1")), StringToUtf8(Value));
        for (Integer i : C.Shown)
          EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(i)->GetAsString()), StringToUtf8(Value));
      }
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
  }
  delete Q;
  Tr->Rollback();
}

// A post of a 30-column row with no column selected twice: the search for copies costs less
// than the rest of the post. The search alone and the post are timed in turn, and the post still
// makes its own search, so the post without it is what remains.
TEST_F(RepeatedColumnMoreDbTest, SeekingCopiesIsASmallPartOfAPost) {
  std::string Select = "SELECT ID";
  for (int i = 1; i < 30; ++i) Select += ", C" + std::to_string(i);
  Select += " FROM WIDE";
  TDA_Query* Q = NewQuery(Utf8ToString(Select));
  Q->SetRequestLive(true);
  ASSERT_NO_THROW(Q->Open());
  using Clock = std::chrono::steady_clock;
  double Post = 0, Join = 0;
  const int Rounds = 200;
  for (int r = 0; r < Rounds; ++r) {
    ASSERT_NO_THROW(Q->Edit());
    for (int i = 1; i < 30; ++i)
      Q->Fields()->Columns(i)->SetAsString(Utf8ToString(std::to_string(r)));
    const auto T0 = Clock::now();
    Q->UpdateSQL()->JoinRepeatedColumns();
    const auto T1 = Clock::now();
    ASSERT_NO_THROW(Q->Post());
    const auto T2 = Clock::now();
    Join += std::chrono::duration<double, std::micro>(T1 - T0).count();
    Post += std::chrono::duration<double, std::micro>(T2 - T1).count();
  }
  const double Rest = Post - Join;
  std::printf("post of a 30-column row %.1f us, the search for copies %.2f us, rest %.1f us\n",
              Post / Rounds, Join / Rounds, Rest / Rounds);
  EXPECT_LT(Join, Rest);
  delete Q;
  Tr->Rollback();
}
