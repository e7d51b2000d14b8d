// The incremental search over a column of a case-blind or accent-blind collation: the server
// orders the cases and accents together, and the search walks its rows in that order, while a
// row is a match only by the connection's compare: case-sensitive, case-blind where the column
// has a no-case expression, or the application's own compare where it gives one.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_Utils.h"
#include "EmbeddedDatabase.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  // C in the case-blind order: 'ABC', 'abd', 'Abe', 'b', 'x'; D in the accent-blind one:
  // 'ábc', 'abd', 'Abe', 'b', 'x'.
  std::string S =
      "CREATE TABLE BLIND (ID INTEGER NOT NULL PRIMARY KEY,"
      "  C VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI,"
      "  D VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI);";
  const char* C[] = {"ABC", "abd", "Abe", "b", "x"};
  const char* D[] = {"\xC3\xA1\x62\x63", "abd", "Abe", "b", "x"};
  for (int i = 0; i < 5; ++i)
    S += "INSERT INTO BLIND VALUES (" + std::to_string(i + 1) + ", '" + C[i] + "', '" + D[i] +
         "');";
  return S;
}

class IncSearchCollationDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  String CharSet() const override { return u"UTF8"; }
};

}  // namespace

TEST_F(IncSearchCollationDbTest, AMatchIsTheConnectionsCompareWalkedInTheServersOrder) {
  enum TCompare { cmPlain, cmNoCase, cmCustom };
  const struct {
    Char Col;
    TCompare Compare;
    const Char* Typed;
    bool SeekNearest;
    bool Found;
    Integer Id;  // the row the search leaves current; 5 (where it starts) when none is chosen
  } Cases[] = {
      // Case-sensitive: the letters as held decide, the first such row in the server's order.
      {u'C', cmPlain, u"ABC", false, true, 1},
      {u'C', cmPlain, u"A", false, true, 1},
      {u'C', cmPlain, u"a", false, true, 2},
      {u'C', cmPlain, u"ab", false, true, 2},
      {u'C', cmPlain, u"Ab", false, true, 3},
      {u'C', cmPlain, u"abc", false, false, 5},
      {u'C', cmPlain, u"B", false, false, 5},
      // Nearest row shown, still no match.
      {u'C', cmPlain, u"abc", true, false, 0},
      // A no-case expression makes the compare case-blind: the first row of either case.
      {u'C', cmNoCase, u"abc", false, true, 1},
      {u'C', cmNoCase, u"a", false, true, 1},
      {u'C', cmNoCase, u"aBE", false, true, 3},
      {u'C', cmNoCase, u"B", false, true, 4},
      {u'C', cmNoCase, u"abf", false, false, 5},
      // The application's compare decides where it gives one.
      {u'C', cmCustom, u"abc", false, true, 1},
      {u'C', cmCustom, u"B", false, true, 4},
      // Accents count to the connection's compare, with and without case.
      {u'D', cmPlain, u"\u00E1b", false, true, 1},
      {u'D', cmPlain, u"abc", false, false, 5},
      {u'D', cmPlain, u"ab", false, true, 2},
      {u'D', cmNoCase, u"ABC", false, false, 5},
      {u'D', cmNoCase, u"\u00C1BC", false, true, 1},
  };
  for (const auto& C : Cases) {
    const String Col(1, C.Col);
    SCOPED_TRACE(StringToUtf8(Col) + " " + std::to_string(C.Compare) + " '" +
                 StringToUtf8(C.Typed) + "'" + (C.SeekNearest ? " nearest" : ""));
    TDA_Query* Q = NewQuery(u"SELECT ID, C, D FROM BLIND");
    if (C.Compare == cmNoCase) Q->ColumnAttributes()->SetText(Col + u"=NOCASE=%UCFN%");
    if (C.Compare == cmCustom)
      Db->FOnCustomCompareStr = [](TDA_Connection*, TDA_Column*, const String& A,
                                   const String& B) { return AnsiCompareText(A, B); };
    TStringList Items, Links;
    Items.SetText(u"By=" + Col + u", ID");
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_FALSE(Q->GetHorizontalRefinement());
    Q->Last();
    ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 5);
    EXPECT_EQ(Q->IncSearchString(C.Typed, 1, C.SeekNearest), C.Found);
    if (C.Id != 0) EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Id);
    else EXPECT_NE(Q->FieldByName(u"ID")->GetAsInteger(), 5);
    Db->FOnCustomCompareStr = nullptr;
    delete Q;
  }
}
