// A query's filter in memory over columns of named collations (a Unicode one blind to case and
// accents, a Czech one): the rows it shows are those the same text keeps as the query's SQL
// filter, and a row edited in the cache is judged by the value it holds there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Database.h"
#include "DA_FilterExpressions.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "charset_fixtures.h"

using testsupport::U8;

namespace {

using charsetfixtures::TIds;

std::string Script() {
  return "CREATE TABLE CT (ID INTEGER NOT NULL PRIMARY KEY,"
         " UA VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI,"
         " P VARCHAR(10) CHARACTER SET WIN1250 COLLATE PXW_CSY);"
         "INSERT INTO CT VALUES (1, 'ab', 'ab');"
         "INSERT INTO CT VALUES (2, 'AB', 'AB');"
         "INSERT INTO CT VALUES (3, '\xC3\xA1" "bel', '\xC3\xA1" "bel');"
         "INSERT INTO CT VALUES (4, 'chata', 'chata');"
         "INSERT INTO CT VALUES (5, 'hora', 'hora');"
         "INSERT INTO CT VALUES (6, 'a\\b', 'a\\b');"
         "INSERT INTO CT VALUES (7, 'O''Bri', 'O''Bri');"
         "INSERT INTO CT VALUES (8, 'cena', 'cena');"
         "INSERT INTO CT VALUES (9, NULL, NULL);"
         "INSERT INTO CT VALUES (10, 'x%y', 'x%y');";
}

class FilterCollationDbTest : public charsetfixtures::CharSetDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewQuery() { return QueryOn(u"SELECT ID, UA, P FROM CT ORDER BY ID"); }
  // The rows the server keeps for the text as the query's SQL filter.
  TIds ServerRows(const String& Text, TDA_FilterOptions Options) {
    TDA_Query* Q = NewQuery();
    Q->SetFilterOptions(Options);
    Q->SetFilterInSQLText(Text);
    Q->SetFiltered(true);
    Q->Open();
    TIds R = Rows(Q);
    delete Q;
    return R;
  }
};

}  // namespace

// Each text kept in memory shows the rows the server keeps for it, over a Unicode and a Central
// European connection, with and without the filter's own case option; a few answers are pinned,
// so that a server answer gone wrong with memory does not pass unseen. Without case counting
// (UNICODE_CI_AI) 'AB' equals 'ab' and 'ábel' starts with "ab"; the Czech table puts "ch" after
// "h" and a backslash after the letters; a quote in the value is no end of it.
TEST_F(FilterCollationDbTest, TheFilterInMemoryShowsTheRowsTheServerKeeps) {
  const struct {
    const char16_t* Text;
    TIds Rows;  // with case (the filter's option off)
  } Cases[] = {
      {u"UA = 'ab'", {1, 2}},
      {u"UA = 'ABEL'", {3}},
      {u"UA STARTING WITH 'ab'", {1, 2, 3}},
      {u"UA = 'ab*'", {1, 2, 3}},
      {u"UA LIKE '_b%'", {1, 2, 3}},
      {u"UA LIKE 'a\\b'", {6}},
      {u"UA LIKE 'X!%%' ESCAPE '!'", {10}},
      {u"UA = 'o''bri'", {7}},
      {u"UA > 'h'", {5, 7, 10}},
      {u"UA BETWEEN 'c' AND 'd'", {4, 8}},
      {u"NOT UA = 'AB'", {3, 4, 5, 6, 7, 8, 10}},
      {u"P >= 'h'", {4, 5, 7, 10}},
      {u"P BETWEEN 'c' AND 'd'", {8}},
      {u"P < 'abz' AND P > 'a'", {1, 2, 3}},
      {u"P = 'ab'", {1}},
      {u"P LIKE 'A%'", {2}},
      {u"P STARTING 'a'", {1, 6}},
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    TDA_Query* Q = NewQuery();
    Q->Open();
    Q->SetFiltered(true);
    for (const bool NoCase : {false, true}) {
      const TDA_FilterOptions Options =
          NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
      Q->SetFilterOptions(Options);
      for (const auto& C : Cases) {
        SCOPED_TRACE(U8(Set) + (NoCase ? " without case: " : " with case: ") + U8(C.Text));
        Q->SetFilterInMemText(C.Text);
        const TIds Server = ServerRows(C.Text, Options);
        EXPECT_EQ(Rows(Q), Server);
        if (!NoCase) EXPECT_EQ(Server, C.Rows);
      }
    }
    delete Q;
  }
}

// A row edited in the cache and not yet written is judged by the value it holds there, also when
// the server is asked how the collation compares: 'hora' made 'CENA' is kept for "= 'cena'" and
// for "BETWEEN 'c' AND 'd'", and the row's old value no longer counts.
TEST_F(FilterCollationDbTest, ARowEditedInTheCacheIsJudgedByItsNewValue) {
  Use(u"UTF8");
  TDA_Query* Q = NewQuery();
  Q->KeyLinks()->SetText(u"CT.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  Q->Open();
  Q->SetFiltered(true);
  for (Q->First(); Q->FieldByName(u"ID")->GetAsInteger() != 5; Q->Next()) {
  }
  Q->Edit();
  Q->FieldByName(u"UA")->SetAsString(u"CENA");
  Q->Post();
  const struct {
    const char16_t* Text;
    TIds Rows;
  } Cases[] = {
      {u"UA = 'cena'", {5, 8}},
      {u"UA BETWEEN 'c' AND 'd'", {4, 5, 8}},
      {u"UA STARTING 'ho'", {}},
      {u"UA LIKE 'c_na'", {5, 8}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    Q->SetFilterInMemText(C.Text);
    EXPECT_EQ(Rows(Q), C.Rows);
  }
  delete Q;
}
