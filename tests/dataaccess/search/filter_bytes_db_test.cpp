// A query's filter in memory over columns of bytes (OCTETS, fixed and varying length): the rows
// it shows are those the same text keeps as the query's SQL filter, over a Unicode and a Central
// European connection, with and without case.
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

// C pads with zero bytes; row 4 holds a zero inside, row 7 the UTF-8 bytes of "žl", row 9 those
// of an omega, row 10 the Central European bytes of "žl".
std::string Script() {
  return "CREATE TABLE BT (ID INTEGER NOT NULL PRIMARY KEY,"
         " C CHAR(4) CHARACTER SET OCTETS, V VARCHAR(6) CHARACTER SET OCTETS);"
         "INSERT INTO BT VALUES (1, 'ab', 'ab');"
         "INSERT INTO BT VALUES (2, 'AB', 'AB');"
         "INSERT INTO BT VALUES (3, 'a_b', 'a_b');"
         "INSERT INTO BT VALUES (4, x'610062', x'610062');"
         "INSERT INTO BT VALUES (5, 'ab%', 'ab%');"
         "INSERT INTO BT VALUES (6, '', '');"
         "INSERT INTO BT VALUES (7, x'C5BE6C', x'C5BE6C');"
         "INSERT INTO BT VALUES (8, NULL, NULL);"
         "INSERT INTO BT VALUES (9, x'CEA9', x'CEA9');"
         "INSERT INTO BT VALUES (10, x'9E6C', x'9E6C');";
}

class FilterBytesDbTest : public charsetfixtures::CharSetDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewQuery() { return QueryOn(u"SELECT ID, C, V FROM BT ORDER BY ID"); }
  // The rows the server keeps for the text as the query's SQL filter, or its message.
  String ServerRows(const String& Text, TDA_FilterOptions Options, TIds& Out) {
    TDA_Query* Q = NewQuery();
    Q->SetFilterOptions(Options);
    return FilteredOnServer(Q, Text, Out);
  }
};

}  // namespace

// The server compares bytes: the shorter value padded with zero bytes (the fixed column's 'ab'
// equals 'ab'), the literal's bytes those the connection sends (the same "žl" is two bytes over a
// Central European connection and three over a Unicode one), '%' and '_' no patterns, and no
// case to fold in the column. The rows given are those over the Unicode connection, with case.
TEST_F(FilterBytesDbTest, BytesAreComparedAsTheServerComparesThem) {
  struct TCase {
    const char16_t* Text;
    TIds Rows;
  };
  const TCase Cases[] = {
      {u"C = 'ab'", {1}},
      {u"V = 'ab'", {1}},
      {u"V <> 'ab'", {2, 3, 4, 5, 6, 7, 9, 10}},
      {u"V < 'ab'", {2, 3, 4, 6}},
      {u"C >= 'ab%'", {5, 7, 9, 10}},
      {u"V BETWEEN 'a' AND 'ab'", {1, 3, 4}},
      {u"V STARTING 'ab'", {1, 5}},
      {u"C STARTING 'a'", {1, 3, 4, 5}},
      {u"V STARTING ''", {1, 2, 3, 4, 5, 6, 7, 9, 10}},
      {u"V LIKE 'a_b'", {3}},
      {u"V LIKE 'ab%'", {5}},
      {u"V LIKE 'ab'", {1}},
      {u"V SIMILAR TO 'ab%'", {5}},
      {u"V = '\u017El'", {7}},
      {u"V STARTING '\u017E'", {7}},
      {u"V = '\u03A9'", {9}},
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
        TIds Server;
        ASSERT_EQ(ServerRows(C.Text, Options, Server), u"(no exception)");
        Q->SetFilterInMemText(C.Text);
        EXPECT_EQ(Rows(Q), Server);
        if (!NoCase && Set == String(u"UTF8")) EXPECT_EQ(Server, C.Rows);
      }
    }
    delete Q;
  }
}
