// Key seeking and the incremental search of a buffered dataset on an embedded database: the row
// the server's seek statement finds for a text key is checked against the key by the columns'
// trimming before the cursor is read for it; a new search string is stored as the refine string,
// announced to the callback and searched from the first row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "DA_Utils.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  std::string S =
      "CREATE TABLE CODES (CODE VARCHAR(10) NOT NULL PRIMARY KEY, N INTEGER NOT NULL);"
      "CREATE TABLE DIGITS (D INTEGER);"
      "CREATE TABLE NAMES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "INSERT INTO NAMES VALUES (1, 'Alpha');"
      "INSERT INTO NAMES VALUES (2, 'Beta');"
      "INSERT INTO NAMES VALUES (3, 'Delta');"
      "INSERT INTO NAMES VALUES (4, 'Gamma');"
      "INSERT INTO NAMES VALUES (5, 'Omega');"
      // LETTERS, in the order of the codes: V 'A' for IDs 1-5, 'B' for 6-7, 'a' for 8-15 and
      // 'c' for 16-20; W 'A' for IDs 1-5, 'C' for 6-13, 'b' for 14-15 and 'c' for 16-20;
      // X 'A' for IDs 1-5, S with caron for 6-10 and L with stroke for 11-20: in the set's codes
      // (0x8A before 0xA3), not in the letters' own (U+0141 before U+0160).
      "CREATE TABLE LETTERS (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10), W VARCHAR(10),"
      "  X VARCHAR(10) CHARACTER SET WIN1250);";
  for (int i = 0; i < 10; ++i) S += "INSERT INTO DIGITS VALUES (" + std::to_string(i) + ");";
  for (int i = 1; i <= 20; ++i)
    S += "INSERT INTO LETTERS VALUES (" + std::to_string(i) + ", '" +
         (i <= 5 ? "A" : i <= 7 ? "B" : i <= 15 ? "a" : "c") + "', '" +
         (i <= 5 ? "A" : i <= 13 ? "C" : i <= 15 ? "b" : "c") + "', '" +
         (i <= 5 ? "A" : i <= 10 ? "\xC5\xA0" : "\xC5\x81") + "');";
  // A thousand codes at even N, and one stored with a trailing blank in their middle.
  S += "INSERT INTO CODES SELECT 'c' || N, 2 * N FROM (SELECT A.D * 100 + B.D * 10 + C.D + 1 "
       "AS N FROM DIGITS A, DIGITS B, DIGITS C);";
  S += "INSERT INTO CODES VALUES ('zz ', 1001);";
  // TAILS: 'ab' with a tab after it stands before 'ab' where the server pads the shorter text
  // with blanks (U and G in UTF8, N of set NONE), after it in WIN1250 (V varying, F fixed).
  S += "CREATE TABLE TAILS (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(6), F CHAR(6),"
       "  U VARCHAR(6) CHARACTER SET UTF8, G CHAR(6) CHARACTER SET UTF8,"
       "  N VARCHAR(6) CHARACTER SET NONE);";
  const char* Tails[] = {"aa", "ab\t", "ab", "ac"};
  for (int i = 0; i < 4; ++i)
    S += "INSERT INTO TAILS VALUES (" + std::to_string(i + 1) + ", '" + Tails[i] + "', '" +
         Tails[i] + "', '" + Tails[i] + "', '" + Tails[i] + "', '" + Tails[i] + "');";
  // COLL: the same words under a language's collation and under a case-blind one.
  S += "CREATE TABLE COLL (ID INTEGER NOT NULL PRIMARY KEY, P VARCHAR(10) COLLATE PXW_CSY,"
       "  C VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI);";
  const char* Words[] = {"alfa", "Alfa",  "beta",  "Beta", "cena", "\xC4\x8D" "aj",
                         "\xC4\x8C" "ert", "delta", "hora", "chata", "zeta", "Zeta",
                         "\xC3\xA1" "bel"};
  for (int i = 0; i < 13; ++i)
    S += "INSERT INTO COLL VALUES (" + std::to_string(i + 1) + ", '" + Words[i] + "', '" +
         Words[i] + "');";
  return S;
}

class KeySeekSearchDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  String CharSet() const override { return u"WIN1250"; }
  void TearDown() override {
    monitor_ClientTrace = nullptr;
    QueryDbTest::TearDown();
  }
  static void OrderBy(TDA_Query* Q, const String& Col) {
    TStringList Items, Links;
    Items.SetText(u"By=" + Col);
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
  }
  static int CurrentN(TDA_Dataset* D, const String& Col) {
    if (D->Bof() || D->Eof()) return 0;
    return D->FieldByName(Col)->GetAsInteger();
  }
};

// ---- The server's row confirms a key by the columns' trimming -------------------------------------

TEST_F(KeySeekSearchDbTest, TheServersRowHoldsTheKeyOnlyByTheColumnsTrimming) {
  // The server finds 'zz ' for the key 'zz' (trailing blanks do not count in its comparison).
  // A column that trims on the right holds the same text: the row is found by the bytes it is
  // listed under. An untrimmed column holds another text: not found, at once, without reading
  // the result to its end for a key no row is listed under.
  struct Case {
    const char* What;
    bool NoTrimming;
    const char16_t* Key;
    bool Found;
  } Cases[] = {
      {"trimmed column, key without the blank", false, u"zz", true},
      {"untrimmed column, key without the blank", true, u"zz", false},
      {"untrimmed column, the stored text", true, u"zz ", true},
      {"a key the server does not hold", false, u"zy", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Db->SetDefaultNoTrimming(C.NoTrimming);
    for (const bool ByLocate : {false, true}) {
      SCOPED_TRACE(ByLocate ? "Locate" : "LookupKeyForFields");
      TDA_Query* Q = NewQuery(u"SELECT CODE, N FROM CODES ORDER BY N");
      Q->KeyLinks()->SetText(u"CODE");
      Q->Open();
      ASSERT_FALSE(Q->GetBufferHasEof());
      ASSERT_EQ(CurrentN(Q, u"N"), 2);
      bool Found;
      if (ByLocate) {
        Found = Q->Locate(u"CODE", Variant(String(C.Key)), {});
      } else {
        Q->KeyFieldByName(u"CODE")->SetAsString(C.Key);
        Found = Q->LookupKeyForFields(true);
      }
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(CurrentN(Q, u"N"), C.Found ? 1001 : 2);
      EXPECT_FALSE(Q->GetBufferHasEof());
      EXPECT_EQ(Q->SeekCount(), 1);
      delete Q;
    }
  }
  Db->SetDefaultNoTrimming(false);
}

TEST_F(KeySeekSearchDbTest, VarDataIsSameFollowsTheSecondColumnsTrimming) {
  TDA_Query* A = NewQuery(u"SELECT CODE, N FROM CODES WHERE N = 1001");
  TDA_Query* B = NewQuery(u"SELECT CODE, N FROM CODES WHERE N = 1001");
  A->Open();
  B->Open();
  // Two key rows of the same column: the second holds the stored text 'zz '.
  TDA_Column* X = A->KeyFieldByName(u"CODE");
  TDA_Column* Y = B->KeyFieldByName(u"CODE");
  X->SetTrimming(ctNone);
  Y->SetTrimming(ctNone);
  Y->SetAsString(u"zz ");
  struct Case {
    const char16_t* Text;
    TDA_ColumnTrimming Trimming;
    bool Same;
  } Cases[] = {
      {u"zz ", ctNone, true},         {u"zz", ctNone, false},   {u"zz", ctRight, true},
      {u"zz", ctRightCheckLen, true}, {u" zz", ctRight, false}, {u" zz", ctLeft, false},
      {u" zz", ctBoth, true},         {u"zz ", ctAll, true},     {u"zy ", ctRight, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text) + " " + std::to_string(C.Trimming));
    X->SetAsString(C.Text);
    Y->SetTrimming(C.Trimming);
    EXPECT_EQ(TDA_BDataset::VarDataIsSame(X, Y), C.Same);
  }
  // Other types compare their raw data; different types are never the same.
  EXPECT_TRUE(TDA_BDataset::VarDataIsSame(A->FieldByName(u"N"), B->FieldByName(u"N")));
  EXPECT_FALSE(TDA_BDataset::VarDataIsSame(A->FieldByName(u"N"), Y));
  delete A;
  delete B;
}

TEST_F(KeySeekSearchDbTest, TheClientMonitorHearsEachRunOfTheSeekStatement) {
  std::vector<String> Monitor;
  monitor_ClientTrace = [&](const String& T) { Monitor.push_back(T); };
  TDA_Query* Q = NewQuery(u"SELECT CODE, N FROM CODES ORDER BY N");
  Q->SetName(u"Codes");
  Tr->SetName(u"TrCodes");
  Q->KeyLinks()->SetText(u"CODE");
  Q->Open();
  for (const char16_t* Key : {u"c900", u"zy"}) {
    Q->KeyFieldByName(u"CODE")->SetAsString(Key);
    Q->LookupKeyForFields(true);
  }
  monitor_ClientTrace = nullptr;
  const String Line = u"Execute Lookup: " + GetFullIdentName(Q, false) + u"\r\n  Tran: " +
                      GetFullIdentName(Tr, false);
  EXPECT_EQ(std::count(Monitor.begin(), Monitor.end(), Line), 2);
  delete Q;
}

// A key the buffer lacks is asked of the server whether or not the buffer holds every row it
// fetched: a row another statement of the program added after the rows were read is read on its
// own into the buffer row (a lookup list showing a code added since it was read).
TEST_F(KeySeekSearchDbTest, TheBufferRowReachesAKeyTheServerGainedAfterTheRowsWereRead) {
  for (const bool ReadAll : {false, true}) {
    SCOPED_TRACE(ReadAll ? "every row read" : "the first row read");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NAMES ORDER BY ID");
    Q->KeyLinks()->SetText(u"ID");
    Q->Open();
    if (ReadAll) Q->FetchAll();
    Run(u"INSERT INTO NAMES VALUES (6, 'Zeta')");
    Q->KeyFieldByName(u"ID")->SetAsInteger(6);
    EXPECT_TRUE(Q->LookupKeyForBufferFields(true));
    EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAME")->GetAsString(), u"Zeta");
    // A key the server does not hold either is not found.
    Q->KeyFieldByName(u"ID")->SetAsInteger(7);
    EXPECT_FALSE(Q->LookupKeyForBufferFields(true));
    delete Q;
    Tr->Rollback();
  }
}

// ---- The incremental search's string ----------------------------------------------------------------

TEST_F(KeySeekSearchDbTest, ANewSearchStringIsStoredAnnouncedAndSearchedFromTheFirstRow) {
  std::vector<String> Monitor;
  monitor_ClientTrace = [&](const String& T) { Monitor.push_back(T); };
  const auto Announced = [&] {
    return std::count_if(Monitor.begin(), Monitor.end(), [](const String& T) {
      return T.rfind(u"//-------------- Do Callback(8): ", 0) == 0;
    });
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NAMES");
  OrderBy(Q, u"NAME");
  Q->Open();
  Q->FetchAll();
  ASSERT_FALSE(Q->GetHorizontalRefinement());
  // A string not searched before: stored as the refine string, announced once, and searched
  // from the first row, whatever row the caller starts at.
  EXPECT_TRUE(Q->IncSearchString(u"Beta", 4, false));
  EXPECT_EQ(CurrentN(Q, u"ID"), 2);
  EXPECT_EQ(Q->GetOrderingRefineStr(), u"Beta");
  EXPECT_EQ(Q->IncSearchLastString(), u"Beta");
  EXPECT_EQ(Announced(), 1);
  // The same string again: searched from the start row given, no announcement. From row 4 on
  // every name sorts after it.
  Q->First();
  EXPECT_FALSE(Q->IncSearchString(u"Beta", 4, false));
  EXPECT_EQ(CurrentN(Q, u"ID"), 1);
  EXPECT_EQ(Announced(), 1);
  EXPECT_TRUE(Q->IncSearchString(u"Beta", 1, false));
  EXPECT_EQ(CurrentN(Q, u"ID"), 2);
  EXPECT_EQ(Announced(), 1);
  // A new string from a later start row: back to the first row again.
  EXPECT_TRUE(Q->IncSearchString(u"Al", 5, false));
  EXPECT_EQ(CurrentN(Q, u"ID"), 1);
  EXPECT_EQ(Q->GetOrderingRefineStr(), u"Al");
  EXPECT_EQ(Announced(), 2);
  // Quotes and commas are text to search like any other, not refine criteria to parse.
  EXPECT_FALSE(Q->IncSearchString(u"'B,", 1, false));
  EXPECT_EQ(Q->GetOrderingRefineStr(), u"'B,");
  EXPECT_EQ(Announced(), 3);
  delete Q;
}

// A descending order is searched as one, whether the item reads "NAME DESC" under a positive
// number or is an item's descending form under a negative one: the rows that sort after the
// string come first and are walked over. Taken for an ascending order (the item number's sign
// alone), the search stopped on "Omega", the first row, for any string before it.
TEST_F(KeySeekSearchDbTest, ASearchInADescendingOrderWalksOverTheRowsBeforeItsString) {
  const struct {
    const Char* Items;
    Integer ItemNo;
  } Orders[] = {{u"By=NAME DESC", 1}, {u"By=NAME;NAME DESC", -1}};
  const struct {
    const Char* Typed;
    bool SeekNearest;
    bool Found;
    Integer Id;  // the row the dataset stands on afterwards (Omega 5 .. Alpha 1)
  } Cases[] = {
      {u"Omega", false, true, 5}, {u"Beta", false, true, 2},  {u"G", false, true, 4},
      {u"Alpha", false, true, 1}, {u"Bz", false, false, 5},  {u"C", true, false, 2},
      {u"Zeta", true, false, 5},  {u"A", true, true, 1},     {u"0", true, false, 1},
  };
  for (const auto& O : Orders) {
    SCOPED_TRACE(StringToUtf8(O.Items));
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NAMES");
    TStringList Items, Links;
    Items.SetText(O.Items);
    Links.SetText(u"NAME=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(O.ItemNo);
    Q->Open();
    ASSERT_FALSE(Q->GetHorizontalRefinement());
    for (const auto& C : Cases) {
      SCOPED_TRACE(StringToUtf8(C.Typed) + (C.SeekNearest ? ", nearest" : ""));
      Q->First();
      EXPECT_EQ(Q->IncSearchString(C.Typed, 1, C.SeekNearest), C.Found);
      EXPECT_EQ(CurrentN(Q, u"ID"), C.Id);
    }
    delete Q;
  }
}

TEST_F(KeySeekSearchDbTest, AnAbortWhileTheSearchYieldsStopsItThoughANewerSearchFoundNothing) {
  // While the search for "Omega" yields to the application, the user presses Escape and types
  // a string no row has: the old search must not go on and move to "Omega".
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NAMES");
  OrderBy(Q, u"NAME");
  Q->Open();
  Q->FetchAll();
  Q->First();
  bool Ran = false;
  Session->FOnAppCallback = [&](TObject*, bool&, bool&, bool&) {
    // The walk's yield on the second row (the search's own start yields on the first).
    if (Ran || Q->IncSearchLevel() != 1 || Q->GetBufferRowNum() != 2) return;
    Ran = true;
    Q->IncSearchKey(27, false, false, false);
    EXPECT_FALSE(Q->IncSearchString(u"Bz", 1, false));
  };
  EXPECT_FALSE(Q->IncSearchString(u"Omega", 1, false));
  Session->FOnAppCallback = nullptr;
  EXPECT_TRUE(Ran);
  EXPECT_EQ(CurrentN(Q, u"ID"), 1);
  delete Q;
}

// A column shown in one case is ordered by the text it holds, the capitals before the small
// letters: the rows shown with the typed letter may stand apart, with rows of other letters shown
// before it in between ('B', then 'a' shown "A", then 'c'). The search over a result not yet read
// to its end walks in strides of ten rows; a stride that lands on such a row past the first match
// goes back and walks over it row by row. Taken for a row before the target, it made the search
// walk on past the first match and report none.
TEST_F(KeySeekSearchDbTest, ASearchInStridesOverTextShownInOneCaseStopsOnTheFirstMatch) {
  const struct {
    const Char* Items;
    TDA_CharCase Case;
    const Char* Typed;
    Integer Id;  // the first row shown with the text, 0 for none
  } Cases[] = {
      {u"By=V, ID", ccUpperCase, u"b", 6},      {u"By=V, ID", ccUpperCase, u"B", 6},
      {u"By=V, ID", ccUpperCase, u"A", 1},      {u"By=V, ID", ccUpperCase, u"c", 16},
      {u"By=V, ID", ccUpperCase, u"d", 0},      {u"By=V, ID", ccLowerCase, u"B", 6},
      {u"By=V, ID", ccLowerCase, u"c", 16},     {u"By=W DESC, ID", ccUpperCase, u"b", 14},
      {u"By=W DESC, ID", ccUpperCase, u"c", 16}, {u"By=W DESC, ID", ccUpperCase, u"A", 1},
      {u"By=W DESC, ID", ccLowerCase, u"B", 14}, {u"By=W DESC, ID", ccUpperCase, u"0", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Items) + (C.Case == ccUpperCase ? ", capitals: " : ", small: ") +
                 StringToUtf8(C.Typed));
    TDA_Query* Q = NewQuery(u"SELECT ID, V, W FROM LETTERS");
    const String Col = C.Items[3] == u'V' ? u"V" : u"W";
    TStringList Items, Links;
    Items.SetText(C.Items);
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_FALSE(Q->GetHorizontalRefinement());
    ASSERT_FALSE(Q->GetBufferHasEof());  // the walk goes in strides
    Q->FieldByName(Col)->SetCharCase(C.Case);
    EXPECT_EQ(Q->IncSearchString(C.Typed, 1, false), C.Id != 0);
    if (C.Id != 0) EXPECT_EQ(CurrentN(Q, u"ID"), C.Id);
    delete Q;
  }
}

// Text searched as it is held, case for case, over a column the server orders by code (the
// capitals before the small letters): the search compares in that order too. Compared in the
// language's order ('a' before 'B'), a row of another case stood on the wrong side of the typed
// text: the walk stopped on the first row for "a", or went past the first match, and reported
// none. The order is the set's codes, not the letters' (X: S with caron before L with stroke).
TEST_F(KeySeekSearchDbTest, ASearchOverTextAsHeldFollowsTheServersOrder) {
  const struct {
    const Char* Items;
    const Char* Typed;
    Integer Id;  // the first row holding the text, 0 for none
  } Cases[] = {
      {u"By=V, ID", u"a", 8},       {u"By=V, ID", u"B", 6},       {u"By=V, ID", u"c", 16},
      {u"By=V, ID", u"b", 0},       {u"By=W DESC, ID", u"b", 14}, {u"By=W DESC, ID", u"C", 6},
      {u"By=W DESC, ID", u"B", 0},  {u"By=X, ID", u"\u0141", 11}, {u"By=X, ID", u"\u0160", 6},
      {u"By=X DESC, ID", u"\u0160", 6}, {u"By=X, ID", u"\u0142", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Items) + ": " + StringToUtf8(C.Typed));
    TDA_Query* Q = NewQuery(u"SELECT ID, V, W, X FROM LETTERS");
    const String Col(1, C.Items[3]);
    TStringList Items, Links;
    Items.SetText(C.Items);
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_FALSE(Q->GetHorizontalRefinement());
    EXPECT_EQ(Q->IncSearchString(C.Typed, 1, false), C.Id != 0);
    if (C.Id != 0) EXPECT_EQ(CurrentN(Q, u"ID"), C.Id);
    delete Q;
  }
}

// A held text ending in a letter below a blank ('ab' and a tab) stands before the text without
// it in a column of set NONE or UTF8, as the server pads the shorter text with blanks there (a
// column of WIN1250 puts the shorter text first). The search meets each row in that order: the
// column's trimming decides equality (trimmed on the right, 'ab' and a tab is "ab" and the first
// row holding it), a text beyond every row leaves the nearest search on the next row.
TEST_F(KeySeekSearchDbTest, ASearchOverTextAsHeldPadsTheShorterTextAsTheServer) {
  const struct {
    const Char* Col;
    const Char* Typed;
    bool NoTrimming;
    bool Nearest;
    bool Found;
    Integer Id;  // the row the dataset stands on
  } Cases[] = {
      {u"V", u"ab", false, false, true, 3},  {u"F", u"ab", false, false, true, 3},
      {u"U", u"ab", false, false, true, 2},  {u"G", u"ab", false, false, true, 2},
      {u"N", u"ab", false, false, true, 2},  {u"V", u"ab", true, false, true, 3},
      {u"U", u"ab\t", true, false, true, 2}, {u"U", u"ab!", true, true, false, 4},
      {u"V", u"ab!", true, true, false, 4},  {u"N", u"aa!", true, true, false, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Col) + ": [" + StringToUtf8(C.Typed) + "]" +
                 (C.NoTrimming ? " untrimmed" : ""));
    Db->SetDefaultNoTrimming(C.NoTrimming);
    TDA_Query* Q = NewQuery(u"SELECT ID, V, F, U, G, N FROM TAILS");
    TStringList Items, Links;
    Items.SetText(String(u"By=") + C.Col + u", ID");
    Links.SetText(String(C.Col) + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_FALSE(Q->GetHorizontalRefinement());
    EXPECT_EQ(Q->IncSearchString(C.Typed, 1, C.Nearest), C.Found);
    if (C.Found || C.Nearest) EXPECT_EQ(CurrentN(Q, u"ID"), C.Id);
    delete Q;
  }
  Db->SetDefaultNoTrimming(false);
}

// A column of a named collation read over a connection of another set: the descriptor gives the
// connection's set and no collation, while the server orders by the column's own (PXW_CSY puts
// 'č' between 'c' and 'd', UNICODE_CI puts 'ábel' among the a's). Walked by the set's codes as if
// of the default collation, 'č' (0xE8) or 'ábel' stood past the typed "d" and the search stopped
// before the rows that start with it.
TEST_F(KeySeekSearchDbTest, ASearchOverANamedCollationFollowsItOverAConnectionOfAnotherSet) {
  const struct {
    const Char* Set;
    const Char* Items;
    const Char* Typed;
    Integer Id;
  } Cases[] = {
      {u"UTF8", u"By=P, ID", u"\u010D", 6},    {u"UTF8", u"By=P, ID", u"d", 8},
      {u"UTF8", u"By=P, ID", u"h", 9},          {u"UTF8", u"By=P, ID", u"Z", 12},
      {u"WIN1250", u"By=C, ID", u"d", 8},       {u"WIN1250", u"By=C, ID", u"h", 9},
      {u"WIN1250", u"By=P, ID", u"\u010D", 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Set) + " " + StringToUtf8(C.Items) + ": " + StringToUtf8(C.Typed));
    Db = NewConnection({.CharSet = C.Set, .Connect = true});
    Tr = NewTransaction(Db, false);
    TDA_Query* Q = NewQuery(u"SELECT ID, P, C FROM COLL");
    const String Col(1, C.Items[3]);
    TStringList Items, Links;
    Items.SetText(C.Items);
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_FALSE(Q->GetHorizontalRefinement());
    EXPECT_TRUE(Q->IncSearchString(C.Typed, 1, false));
    EXPECT_EQ(CurrentN(Q, u"ID"), C.Id);
    delete Q;
  }
}

// A named collation whose order the connection's compare does not follow: PXW_CSY sorts "ch"
// after "h" (a descending walk meets 'chata' before 'delta' and took it for a row past "d"), and
// UNICODE_CI sorts the cases and accents together ('ábel' first, 'Čert' among the c's). The
// search still stands on the first row that starts with the typed text.
TEST_F(KeySeekSearchDbTest, ASearchOverANamedCollationTheConnectionCannotOrderFindsTheRow) {
  const struct {
    const Char* Items;
    const Char* Typed;
    Integer Id;
  } Cases[] = {
      {u"By=P DESC, ID", u"d", 8}, {u"By=P DESC, ID", u"h", 9}, {u"By=C, ID", u"c", 5},
      {u"By=C, ID", u"ch", 10},    {u"By=C DESC, ID", u"\u010D", 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Items) + ": " + StringToUtf8(C.Typed));
    TDA_Query* Q = NewQuery(u"SELECT ID, P, C FROM COLL");
    const String Col(1, C.Items[3]);
    TStringList Items, Links;
    Items.SetText(C.Items);
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    Q->Open();
    EXPECT_TRUE(Q->IncSearchString(C.Typed, 1, false));
    EXPECT_EQ(CurrentN(Q, u"ID"), C.Id);
    delete Q;
  }
}

}  // namespace
