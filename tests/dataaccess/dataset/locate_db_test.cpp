// Locating rows of a buffered dataset on an embedded database: one table of cases run on the
// buffer tier (the scan of fetched rows) and on the server tier (the locate cursor), which must
// give the same row for NULL and the empty text, case and partial keys; Locate, Lookup and
// PokeValues with their positions; the locate cursor's SQL reuse and its refusals; key seeking
// that asks the server before fetching; a lookup list following its key dataset and filling its
// descriptions; the incremental search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_KeyLinks.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "DateUtils.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "FormatSettings.h"
#include "Guards.h"
#include "TickCount.h"

namespace {

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

std::string Script() {
  std::string S =
      "CREATE TABLE LOC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), CODE VARCHAR(10),"
      "  AMOUNT NUMERIC(9,2));"
      "INSERT INTO LOC VALUES (1, 'Alpha', 'A1', 1.5);"
      // The empty text stands before NULL: a tier that takes one for the other finds row 2.
      "INSERT INTO LOC VALUES (2, '', 'E', 2);"
      "INSERT INTO LOC VALUES (3, NULL, 'N', 3);"
      "INSERT INTO LOC VALUES (4, 'alpha', 'a2', 4);"
      "INSERT INTO LOC VALUES (5, 'Beta', 'B', 5);"
      "INSERT INTO LOC VALUES (6, 'Alphabet', 'AB', 6);"
      "INSERT INTO LOC VALUES (7, 'a,b', 'C', 7);"
      "CREATE TABLE REFS (ID INTEGER NOT NULL PRIMARY KEY, REF_ID INTEGER);"
      "INSERT INTO REFS VALUES (1, 4);"
      "INSERT INTO REFS VALUES (2, NULL);"
      "INSERT INTO REFS VALUES (3, 99);"
      "INSERT INTO REFS VALUES (4, 5);"
      "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20));"
      "CREATE TABLE DIGITS (D INTEGER);"
      "CREATE TABLE GRP (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER);"
      // Two rows whose moments and amounts look alike when written out as text.
      "CREATE TABLE VAL (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP, AMOUNT NUMERIC(9,2),"
      "  D DOUBLE PRECISION, F FLOAT);"
      // F holds single-precision values: 0.1 there is not the double 0.1.
      "INSERT INTO VAL VALUES (1, '2026-03-01 10:00:00.5000', 1.50, 0.25, 0.1);"
      "INSERT INTO VAL VALUES (2, '2026-03-01 10:00:00.6000', 1.51, 0.5, 0.75);"
      // A double whose difference from 0.3 lies past the fifteen digits written out.
      "INSERT INTO VAL VALUES (3, NULL, NULL,"
      "  CAST(0.1 AS DOUBLE PRECISION) + CAST(0.2 AS DOUBLE PRECISION), NULL);"
      // A moment without fractions: its text names it alone.
      "INSERT INTO VAL VALUES (4, '2026-03-02 08:00:00', NULL, NULL, NULL);"
      // Short text columns, a key among them: a longer value sought is no value they hold.
      "CREATE TABLE TK (K VARCHAR(4) NOT NULL PRIMARY KEY, C VARCHAR(4));"
      "INSERT INTO TK VALUES ('abcd', 'wxyz');"
      "INSERT INTO TK VALUES ('ab', 'wx');"
      "INSERT INTO TK VALUES ('b', 'bb');"
      // Amounts of a wide exact column, keyed by them: two a hundredth apart, where a double
      // holds a few thousandths of a unit of the last place only.
      "CREATE TABLE WK (AMOUNT NUMERIC(18,2) NOT NULL PRIMARY KEY, ID INTEGER);"
      "INSERT INTO WK VALUES (1234567890123.46, 1);"
      "INSERT INTO WK VALUES (1234567890123.45, 2);"
      "INSERT INTO WK VALUES (-1234567890123.46, 3);"
      // Short texts in every script: a character beyond the basic plane is one character of
      // the column, though two units of the text that holds it (rows written by the test).
      "CREATE TABLE TU (K VARCHAR(3) CHARACTER SET UTF8 NOT NULL PRIMARY KEY,"
      "  C VARCHAR(3) CHARACTER SET UTF8);"
      // Columns of many kinds side by side, one value per row each (rows written by the test):
      // a padded text, a date, bytes, a text of the whole Unicode range, a number.
      "CREATE TABLE MIX (ID INTEGER NOT NULL PRIMARY KEY, CH CHAR(6) CHARACTER SET UTF8, DT DATE,"
      "  OC VARCHAR(4) CHARACTER SET OCTETS, U VARCHAR(3) CHARACTER SET UTF8, N INTEGER, TM TIME);";
  for (int i = 0; i < 10; ++i) S += "INSERT INTO DIGITS VALUES (" + std::to_string(i) + ");";
  // Rows 1 to 3000 from the digits' cross product.
  S += "INSERT INTO BIG SELECT N, 'row ' || N FROM (SELECT A.D * 1000 + B.D * 100 + C.D * 10 + "
       "E.D + 1 AS N FROM DIGITS A, DIGITS B, DIGITS C, DIGITS E) WHERE N <= 3000;";
  // Groups of a hundred rows: an ordering whose first level repeats.
  S += "INSERT INTO GRP SELECT ID, ID / 100 FROM BIG;";
  return S;
}

class LocateDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    ResetTickCountSource();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* NewQuery(const String& SQL) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(SQL);
    return Q;
  }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
  // One ordering item on a column, chosen (ascending).
  static void OrderBy(TDA_Query* Q, const String& Col) {
    TStringList Items, Links;
    Items.SetText(u"By=" + Col);
    Links.SetText(Col + u"=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
  }
  // An ordering on Cols (the first of them the link) with a refine position: the dataset shows
  // a window of its ordered result, opened where it is needed.
  static void RefinedOrder(TDA_Query* Q, const String& Cols, const String& Link) {
    Q->OrderingItems()->SetText(u"By=" + Cols);
    Q->OrderingLinks()->SetText(Link + u"=1");
    Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
    Q->SetOrderingLinkName(Link);
    Q->SetOrderingItemNo(1);
  }
  // The big table by key, its text shown in capitals (held in small letters); Buffered: every
  // row fetched, so a search runs over the buffered rows, else it goes to the server.
  TDA_Query* OpenBigShownInCapitals(bool Buffered) {
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->Open();
    Q->FieldByName(u"TXT")->SetCharCase(ccUpperCase);
    if (Buffered) Q->FetchAll();
    return Q;
  }
  static int CurrentId(TDA_Dataset* D) {
    if (D->Bof() || D->Eof()) return 0;
    return D->FieldByName(u"ID")->GetAsInteger();
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  Cardinal Now = 0;  // the manual clock of the keystroke tests
};

Variant Values(std::initializer_list<Variant> V) { return VarArrayOf(V); }

// The ID of the row a search finds on each tier (0: none): among the dataset's buffered rows,
// and on the server through the locate cursor. The value goes in as a locate takes it.
struct TierIds {
  int Buffer = 0;
  int Server = 0;
};
TierIds FindOnBothTiers(TDA_Query* Q, TDA_LocateCursor* Cursor, const String& Fields, Variant V,
                        const TDA_LocateOptions& Options) {
  TDA_BDataset::CheckVariant(V);
  TierIds Ids;
  const Integer Row = Q->SysLocateRecord(Fields, V, Q->GetBofRowNum() + 1, 2147483647, Options,
                                         Q->FetchingAbortedGen());
  if (Row != InvalidNodePos) {
    Q->SetBufferRowNum(Row);
    Ids.Buffer = Q->GetBufferFields()->ByName(u"ID")->GetAsInteger();
  }
  Cursor->SetLocateKeyFields(Fields);
  Cursor->SetLocateKeyValues(V);
  Cursor->SetLocateOptions(Options);
  if (Cursor->GetFirstMatch()) Ids.Server = Cursor->Fields()->ByName(u"ID")->GetAsInteger();
  Cursor->Close();
  return Ids;
}

// The key (column K) of the row a value names in Fields on every tier ("": none): among the
// buffered rows, on the server through the locate cursor, by Locate from the first row and by
// Lookup.
struct TierKeys {
  std::string Buffer, Server, Located, LookedUp;
};
TierKeys KeysOnEveryTier(TDA_Query* Q, TDA_LocateCursor* Cursor, const String& Fields,
                         const Variant& V) {
  const auto KeyOf = [](TDA_Row* R) { return StringToUtf8(R->ByName(u"K")->GetAsString()); };
  TierKeys Keys;
  const Integer Row = Q->SysLocateRecord(Fields, V, Q->GetBofRowNum() + 1, 2147483647, {},
                                         Q->FetchingAbortedGen());
  if (Row != InvalidNodePos) {
    Q->SetBufferRowNum(Row);
    Keys.Buffer = KeyOf(Q->GetBufferFields());
  }
  Cursor->SetLocateKeyFields(Fields);
  Cursor->SetLocateKeyValues(V);
  Cursor->SetLocateOptions({});
  Keys.Server = Cursor->GetFirstMatch() ? KeyOf(Cursor->Fields()) : "";
  Cursor->Close();
  Q->First();
  Keys.Located = Q->Locate(Fields, V, {}) ? KeyOf(Q->Fields()) : "";
  const Variant Found = Q->Lookup(Fields, V, u"K");
  Keys.LookedUp = VarIsEmpty(Found) ? "" : StringToUtf8(Found.AsString());
  return Keys;
}

// ---- The two tiers agree -----------------------------------------------------------------------

TEST_F(LocateDbTest, BufferAndServerTiersFindTheSameRow) {
  struct Case {
    const char* What;
    const char16_t* Fields;
    Variant Value;
    TDA_LocateOptions Options;
    int Id;  // 0: no row
  } Cases[] = {
      {"exact text", u"NAME", Variant(u"Alpha"), {}, 1},
      {"exact text is not a prefix match", u"NAME", Variant(u"Alphabe"), {}, 0},
      {"the empty text is not NULL", u"NAME", Variant(u""), {}, 2},
      {"NULL is not the empty text", u"NAME", Null(), {}, 3},
      {"Unassigned counts as NULL", u"NAME", Variant(), {}, 3},
      {"case matters by default", u"NAME", Variant(u"ALPHA"), {}, 0},
      {"case-insensitive", u"NAME", Variant(u"ALPHA"), {lopCaseInsensitive}, 1},
      {"partial key", u"NAME", Variant(u"alp"), {lopPartialKey}, 4},
      {"partial key keeps case", u"NAME", Variant(u"Alphab"), {lopPartialKey}, 6},
      {"partial and case-insensitive", u"NAME", Variant(u"ALPHAB"),
       {lopPartialKey, lopCaseInsensitive}, 6},
      {"partial empty text: any text, never NULL", u"NAME", Variant(u""), {lopPartialKey}, 1},
      {"missing text", u"NAME", Variant(u"Gamma"), {}, 0},
      {"two columns", u"NAME;CODE", Values({Variant(u"alpha"), Variant(u"a2")}), {}, 4},
      {"two columns, one differs", u"NAME;CODE", Values({Variant(u"alpha"), Variant(u"A1")}), {},
       0},
      {"NULL in an array", u"NAME;CODE", Values({Null(), Variant(u"N")}), {}, 3},
      {"a number as text", u"ID", Variant(u"5"), {}, 5},
      // A value given as text (as LocateText gives every value) is read as the column's kind,
      // as the server reads it: the text a user typed need not be the one the column writes.
      {"a number as text with a leading zero", u"ID", Variant(u"05"), {}, 5},
      {"a number as text with a sign", u"ID", Variant(u"+5"), {}, 5},
      {"a scaled number as text with its trailing zero", u"AMOUNT", Variant(u"1.50"), {}, 1},
      {"a scaled number as text", u"AMOUNT", Variant(u"1.5"), {}, 1},
      {"a scaled number as text that is not there", u"AMOUNT", Variant(u"1.55"), {}, 0},
      {"a scaled number as text finer than the column's scale", u"AMOUNT", Variant(u"1.501"), {},
       0},
      {"a whole number as text with a fraction", u"ID", Variant(u"5.5"), {}, 0},
      {"a whole number as text with a zero fraction", u"ID", Variant(u"4.0"), {}, 4},
      {"a whole number as text with a zero fraction, not on the key", u"CODE;ID",
       Values({Variant(u"a2"), Variant(u"4.00")}), {}, 4},
      {"text that is no number", u"ID", Variant(u"five"), {}, 0},
      {"a scaled number", u"AMOUNT", Variant(1.5), {}, 1},
      // A whole number is compared with the scaled value, not with the value cut or rounded
      // to a whole number: 1.5 is neither 1 nor 2.
      {"a whole number in a scaled column", u"AMOUNT", Variant(2), {}, 2},
      {"a whole number below a scaled value", u"AMOUNT", Variant(1), {}, 0},
      {"a comma inside a value", u"NAME", Variant(u"a,b"), {}, 7},
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE, AMOUNT FROM LOC ORDER BY ID");
  Q->Open();
  Q->FetchAll();
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TierIds Tiers = FindOnBothTiers(Q, Cursor, C.Fields, C.Value, C.Options);
    EXPECT_EQ(Tiers.Buffer, C.Id);
    EXPECT_EQ(Tiers.Server, C.Id);
  }
  // A column searched without case (NOCASE) matches without case on both tiers.
  TDA_Query* N = NewQuery(u"SELECT ID, NAME, CODE, AMOUNT FROM LOC ORDER BY ID");
  N->ColumnAttributes()->SetText(u"NAME=NOCASE");
  N->Open();
  N->FetchAll();
  auto* NCursor = new TDA_LocateCursor(N);
  Variant V = Variant(u"ALPHA");
  const Integer Row =
      N->SysLocateRecord(u"NAME", V, N->GetBofRowNum() + 1, 2147483647, {}, N->FetchingAbortedGen());
  ASSERT_NE(Row, InvalidNodePos);
  N->SetBufferRowNum(Row);
  EXPECT_EQ(N->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 1);
  NCursor->SetLocateKeyFields(u"NAME");
  NCursor->SetLocateKeyValues(V);
  NCursor->SetLocateOptions({});
  ASSERT_TRUE(NCursor->GetFirstMatch());
  EXPECT_EQ(NCursor->Fields()->ByName(u"ID")->GetAsInteger(), 1);
  NCursor->Close();
  // So does a beginning sought in it, without the case option too.
  for (const TDA_LocateOptions Options :
       {TDA_LocateOptions{lopPartialKey}, TDA_LocateOptions{lopPartialKey, lopCaseInsensitive}}) {
    Variant P = Variant(u"ALPHAB");
    const Integer PRow = N->SysLocateRecord(u"NAME", P, N->GetBofRowNum() + 1, 2147483647,
                                            Options, N->FetchingAbortedGen());
    ASSERT_NE(PRow, InvalidNodePos);
    N->SetBufferRowNum(PRow);
    EXPECT_EQ(N->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 6);
    NCursor->SetLocateKeyValues(P);
    NCursor->SetLocateOptions(Options);
    ASSERT_TRUE(NCursor->GetFirstMatch());
    EXPECT_EQ(NCursor->Fields()->ByName(u"ID")->GetAsInteger(), 6);
    NCursor->Close();
  }
}

// Columns that are not text are compared by their values on both tiers, as the server compares
// them: a moment a tenth of a second from a row's is another moment, though both read the same
// when written out to the second.
TEST_F(LocateDbTest, ColumnsThatAreNotTextAreComparedByValueOnBothTiers) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TS, AMOUNT, D, F FROM VAL ORDER BY ID");
  Q->Open();
  Q->FetchAll();
  ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
  const double First = Q->FieldByName(u"TS")->GetAsVariant().AsDouble();
  ASSERT_TRUE(Q->Locate(u"ID", Variant(2), {}));
  const double Second = Q->FieldByName(u"TS")->GetAsVariant().AsDouble();
  ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
  const String WholeSecond = Q->FieldByName(u"TS")->GetAsString();
  const auto Moment = [](double D) { return VarAsType(Variant(D), varDate); };
  const double Tenth = 0.1 / 86400;
  struct Case {
    const char* What;
    const char16_t* Fields;
    Variant Value;
    int Id;  // 0: no row
  } Cases[] = {
      {"the first row's moment", u"TS", Moment(First), 1},
      {"the second row's moment, a tenth later", u"TS", Moment(Second), 2},
      {"half a tenth after the first row", u"TS", Moment(First + Tenth / 2), 0},
      {"a tenth before the first row", u"TS", Moment(First - Tenth), 0},
      {"a scaled number with fewer digits", u"AMOUNT", Variant(1.5), 1},
      {"a scaled number a hundredth on", u"AMOUNT", Variant(1.51), 2},
      {"a scaled number that is not there", u"AMOUNT", Variant(1.52), 0},
      // The row holds 1.50, not 1.501: a value finer than the column's scale names no row.
      {"a scaled number finer than the column's scale", u"AMOUNT", Variant(1.501), 0},
      {"a scaled number finer than the scale, rounding up", u"AMOUNT", Variant(1.509), 0},
      {"a double", u"D", Variant(0.5), 2},
      {"a double that is not there", u"D", Variant(0.375), 0},
      {"a double that differs past the digits written out", u"D", Variant(0.3), 0},
      {"that double to the last digit", u"D", Variant(0.1 + 0.2), 3},
      // A single-precision column is compared at its own precision, as the server converts the
      // value sought to the column's kind.
      {"a single-precision value sought as a double", u"F", Variant(0.1), 1},
      {"a single-precision value that is not there", u"F", Variant(0.2), 0},
      {"a single-precision value sought as text", u"F", Variant(u"0.75"), 2},
      {"a moment given as the text the column writes", u"TS", Variant(WholeSecond), 4},
      {"a moment and a number", u"TS;AMOUNT", Values({Moment(Second), Variant(1.51)}), 2},
      {"a moment of one row, a number of the other", u"TS;AMOUNT",
       Values({Moment(Second), Variant(1.5)}), 0},
  };
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TierIds Tiers = FindOnBothTiers(Q, Cursor, C.Fields, C.Value, {});
    EXPECT_EQ(Tiers.Buffer, C.Id);
    EXPECT_EQ(Tiers.Server, C.Id);
    EXPECT_EQ(Q->Locate(C.Fields, C.Value, {}) ? CurrentId(Q) : 0, C.Id);
  }
}

// Under a decimal comma a scaled column writes its value with the comma, and the user types it
// so: the text is still read as the column's number on both tiers, and by the key lookup.
TEST_F(LocateDbTest, NumbersGivenAsTextUnderADecimalCommaFindTheirRowOnBothTiers) {
  struct TRestoreSettings {
    TFormatSettings Saved = FormatSettings;
    ~TRestoreSettings() { FormatSettings = Saved; }
  } Restore;
  FormatSettings.DecimalSeparator = u',';
  FormatSettings.ThousandSeparator = u' ';
  struct Case {
    const char* What;
    const char16_t* Fields;
    Variant Value;
    int Id;  // 0: no row
  } Cases[] = {
      {"a scaled number with the comma", u"AMOUNT", Variant(u"1,5"), 1},
      {"a scaled number with the comma and its trailing zero", u"AMOUNT", Variant(u"1,50"), 1},
      {"a whole scaled number with a zero fraction", u"AMOUNT", Variant(u"2,00"), 2},
      {"a scaled number with the comma that is not there", u"AMOUNT", Variant(u"1,55"), 0},
      {"a scaled number with the comma finer than the scale", u"AMOUNT", Variant(u"1,501"), 0},
      {"a key with a zero fraction after the comma", u"ID", Variant(u"4,0"), 4},
      {"a key with a fraction after the comma", u"ID", Variant(u"4,5"), 0},
      {"a scaled number", u"AMOUNT", Variant(1.5), 1},
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE, AMOUNT FROM LOC ORDER BY ID");
  Q->Open();
  Q->FetchAll();
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TierIds Tiers = FindOnBothTiers(Q, Cursor, C.Fields, C.Value, {});
    EXPECT_EQ(Tiers.Buffer, C.Id);
    EXPECT_EQ(Tiers.Server, C.Id);
    Q->First();
    EXPECT_EQ(Q->Locate(C.Fields, C.Value, {}) ? CurrentId(Q) : 0, C.Id);
    const Variant Found = Q->Lookup(C.Fields, C.Value, u"ID");
    EXPECT_EQ(VarIsEmpty(Found) ? 0 : Found.AsInteger(), C.Id);
  }
}

// A text longer than its column holds is no value of the column: written into the key row or
// the locate cursor's parameter it would be cut to the column's length and name the row that
// holds the cut text.
TEST_F(LocateDbTest, ATextLongerThanItsColumnNamesNoRowOnAnyTier) {
  struct Case {
    const char* What;
    const char16_t* Fields;
    const char16_t* Value;
    const char* Key;  // "": no row
  } Cases[] = {
      {"the key's whole text", u"K", u"abcd", "abcd"},
      {"a key text longer than the key column", u"K", u"abcdef", ""},
      {"a short key text", u"K", u"ab", "ab"},
      {"a column's whole text", u"C", u"wxyz", "abcd"},
      {"a text longer than the column", u"C", u"wxyzzz", ""},
  };
  TDA_Query* Q = NewQuery(u"SELECT K, C FROM TK ORDER BY K");
  Q->KeyLinks()->SetText(u"TK.K");
  Q->Open();
  Q->FetchAll();
  auto* Cursor = new TDA_LocateCursor(Q);
  const auto KeyOf = [](TDA_Row* R) { return StringToUtf8(R->ByName(u"K")->GetAsString()); };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TierKeys Keys = KeysOnEveryTier(Q, Cursor, C.Fields, Variant(C.Value));
    EXPECT_EQ(Keys.Buffer, C.Key);
    EXPECT_EQ(Keys.Server, C.Key);
    EXPECT_EQ(Keys.Located, C.Key);
    EXPECT_EQ(Keys.LookedUp, C.Key);
  }
  // Nor is a row holding the cut text the nearest row at or after the value.
  Q->First();
  Q->Locate(u"K", Variant(u"abcdef"), {lopFindNearest});
  EXPECT_NE(KeyOf(Q->Fields()), "abcd");
}

// A wide exact column holds a hundredth where a double of its size is precise to a few
// thousandths: a double between two of its amounts is finer than the column and names no row on
// any tier, the key lookup included, while each amount itself is found.
TEST_F(LocateDbTest, AWideExactColumnNamesTheRowOfItsOwnAmountOnly) {
  struct Case {
    const char* What;
    Variant Value;
    int Id;  // 0: no row
  } Cases[] = {
      {"an amount held", Variant(1234567890123.46), 1},
      {"the amount a hundredth below", Variant(1234567890123.45), 2},
      {"a negative amount held", Variant(-1234567890123.46), 3},
      {"half a hundredth between two amounts", Variant(1234567890123.455), 0},
      {"half a hundredth above a negative amount", Variant(-1234567890123.455), 0},
      {"an amount held, as text", Variant(u"1234567890123.46"), 1},
      {"half a hundredth between two amounts, as text", Variant(u"1234567890123.455"), 0},
      {"a whole number that is not held", Variant(static_cast<int64_t>(1234567890123)), 0},
  };
  TDA_Query* Q = NewQuery(u"SELECT AMOUNT, ID FROM WK ORDER BY AMOUNT");
  Q->KeyLinks()->SetText(u"WK.AMOUNT");
  Q->Open();
  Q->FetchAll();
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Variant V = C.Value;
    TDA_BDataset::CheckVariant(V);
    const Integer Row = Q->SysLocateRecord(u"AMOUNT", V, Q->GetBofRowNum() + 1, 2147483647, {},
                                           Q->FetchingAbortedGen());
    int BufferId = 0;
    if (Row != InvalidNodePos) {
      Q->SetBufferRowNum(Row);
      BufferId = Q->GetBufferFields()->ByName(u"ID")->GetAsInteger();
    }
    Cursor->SetLocateKeyFields(u"AMOUNT");
    Cursor->SetLocateKeyValues(V);
    Cursor->SetLocateOptions({});
    // The locate cursor of a keyed dataset reads the key: the amount names the row.
    int ServerId = 0;
    if (Cursor->GetFirstMatch()) {
      const String Amount = Cursor->Fields()->ByName(u"AMOUNT")->GetAsString();
      ServerId = Amount == u"1234567890123.46"    ? 1
                 : Amount == u"1234567890123.45"  ? 2
                 : Amount == u"-1234567890123.46" ? 3
                                                  : -1;
    }
    Cursor->Close();
    EXPECT_EQ(BufferId, C.Id);
    EXPECT_EQ(ServerId, C.Id);
    Q->First();
    EXPECT_EQ(Q->Locate(u"AMOUNT", C.Value, {}) ? CurrentId(Q) : 0, C.Id);
    const Variant Found = Q->Lookup(u"AMOUNT", C.Value, u"ID");
    EXPECT_EQ(VarIsEmpty(Found) || VarIsNull(Found) ? 0 : Found.AsInteger(), C.Id);
  }
  delete Q;
}

// The length a text column holds is counted in characters, as the server counts it: a text
// using a character beyond the basic plane is as long as its characters, not as its units.
TEST_F(LocateDbTest, ATextIsAsLongAsItsCharactersWhenComparedWithItsColumn) {
  auto* U = NewConnection({.CharSet = u"UTF8", .Connect = true});
  auto* UTr = NewTransaction(U);
  const String Smile = u"\U0001F600";
  UTr->ExecuteImmediate(u"UPDATE OR INSERT INTO TU (K, C) VALUES ('a" + Smile + u"b', '" + Smile +
                            Smile + Smile + u"') MATCHING (K)",
                        true);
  UTr->ExecuteImmediate(u"UPDATE OR INSERT INTO TU (K, C) VALUES ('ab', 'x') MATCHING (K)", true);
  UTr->Commit();
  struct Case {
    const char* What;
    const char16_t* Fields;
    String Value;
    const char* Key;  // "": no row
  } Cases[] = {
      {"a key of three characters, one beyond the basic plane", u"K", u"a" + Smile + u"b",
       "a\xF0\x9F\x98\x80" "b"},
      {"a column's three characters beyond the basic plane", u"C", Smile + Smile + Smile,
       "a\xF0\x9F\x98\x80" "b"},
      {"a key of four characters is longer than the column", u"K", u"a" + Smile + u"bc", ""},
      {"four characters beyond the basic plane are longer than the column", u"C",
       Smile + Smile + Smile + Smile, ""},
      {"a short key", u"K", u"ab", "ab"},
  };
  auto* Q = new TDA_Query(Session);
  Q->SetConnection(U);
  Q->SetTransaction(UTr);
  Q->SetSQLText(u"SELECT K, C FROM TU ORDER BY K");
  Q->KeyLinks()->SetText(u"TU.K");
  Q->Open();
  Q->FetchAll();
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TierKeys Keys = KeysOnEveryTier(Q, Cursor, C.Fields, Variant(C.Value));
    EXPECT_EQ(Keys.Buffer, C.Key);
    EXPECT_EQ(Keys.Server, C.Key);
    EXPECT_EQ(Keys.Located, C.Key);
    EXPECT_EQ(Keys.LookedUp, C.Key);
  }
  delete Q;
}

// A nearest search for a value the column cannot hold (a text longer than the column, a number
// finer than its scale) lands on the first row after the value in the dataset's order: there is
// such a row, though no row holds the value itself.
TEST_F(LocateDbTest, ANearestSearchPastAValueTheColumnCannotHoldFindsTheNextRow) {
  TDA_Query* T = NewQuery(u"SELECT K, C FROM TK ORDER BY K");
  T->KeyLinks()->SetText(u"TK.K");
  T->Open();
  EXPECT_TRUE(T->Locate(u"K", Variant(u"abcdef"), {lopFindNearest}));
  EXPECT_EQ(T->FieldByName(u"K")->GetAsString(), u"b");
  // Texts compare as if padded with blanks: a text whose next character sorts below a blank lies
  // below the shorter key ('ab' + tab before 'ab'), held by the column or not.
  for (const char16_t* V : {u"ab\t", u"abcd\tx"}) {
    SCOPED_TRACE(StringToUtf8(V));
    T->First();
    EXPECT_TRUE(T->Locate(u"K", Variant(String(V)), {lopFindNearest}));
    EXPECT_EQ(T->FieldByName(u"K")->GetAsString(), String(V).substr(0, V[2] == u'\t' ? 2 : 4));
  }
  // Before the last of two columns, and in a descending order (the next key below the cut).
  T->First();
  EXPECT_TRUE(T->Locate(u"K;C", Values({Variant(u"abcd\tx"), Variant(u"zz")}), {lopFindNearest}));
  EXPECT_EQ(T->FieldByName(u"K")->GetAsString(), u"abcd");
  TDA_Query* D = NewQuery(u"SELECT K, C FROM TK ORDER BY TK.K DESC");
  D->KeyLinks()->SetText(u"TK.K");
  D->Open();
  EXPECT_TRUE(D->Locate(u"K", Variant(u"abcd\tx"), {lopFindNearest}));
  EXPECT_EQ(D->FieldByName(u"K")->GetAsString(), u"ab");
  // Far past the rows fetched so far: the rows up to the one found are fetched, and the search
  // still lands there though that row does not hold the value sought.
  for (const Variant& V : {Variant(2500.5), Variant(u"2500.5")}) {
    TDA_Query* B = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    B->KeyLinks()->SetText(u"BIG.ID");
    B->Open();
    EXPECT_TRUE(B->Locate(u"ID", V, {lopFindNearest}));
    EXPECT_EQ(CurrentId(B), 2501);
  }
  TDA_Query* A = NewQuery(u"SELECT ID, AMOUNT FROM LOC ORDER BY AMOUNT");
  A->KeyLinks()->SetText(u"LOC.ID");
  A->Open();
  for (const Variant& V : {Variant(1.501), Variant(u"1.501")}) {
    A->First();
    EXPECT_TRUE(A->Locate(u"AMOUNT", V, {lopFindNearest}));
    EXPECT_EQ(CurrentId(A), 2);
  }
}

// The value below a value the column cannot hold decides where a nearest search lands: before it
// in an ascending order (the search goes on to the next row), the landing row itself in a
// descending one. A number is cut towards minus infinity (-1.501 lies below -1.50, above -1.51),
// and in a search over several columns no row equals such a value in a column before the last.
TEST_F(LocateDbTest, ANearestSearchPastAValueTheColumnCannotHoldLandsByTheOrder) {
  NewQuery(u"INSERT INTO VAL (ID, AMOUNT) VALUES (5, -1.50)")->ExecSQL();
  NewQuery(u"INSERT INTO VAL (ID, AMOUNT) VALUES (6, -1.51)")->ExecSQL();
  struct Case {
    const char* What;
    const char16_t* Order;
    Variant Value;
    int Id;  // 0: no row
  } Cases[] = {
      {"between two amounts, ascending", u"AMOUNT", Variant(1.501), 2},
      {"between two amounts, descending", u"VAL.AMOUNT DESC", Variant(1.501), 1},
      {"as text, descending", u"VAL.AMOUNT DESC", Variant(u"1.509"), 1},
      {"a negative amount, ascending", u"AMOUNT", Variant(-1.501), 5},
      {"a negative amount, descending", u"VAL.AMOUNT DESC", Variant(-1.501), 6},
      {"a negative amount as text, ascending", u"AMOUNT", Variant(u"-1.501"), 5},
      {"below a negative amount, descending", u"VAL.AMOUNT DESC", Variant(u"-1.519"), 0},
      {"past every amount, ascending", u"AMOUNT", Variant(1.519), 0},
      {"a held amount lands on itself", u"AMOUNT", Variant(1.51), 2},
      // An ordering item that names the column unqualified is still that column's level of
      // the order: past the value in a descending order is the next smaller amount.
      {"an unqualified descending order", u"AMOUNT DESC", Variant(1.501), 1},
      {"an unqualified descending order, below a negative amount", u"AMOUNT DESC",
       Variant(u"-1.519"), 0},
      {"an unqualified descending order, a held amount", u"AMOUNT DESC", Variant(1.50), 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(String(u"SELECT ID, AMOUNT FROM VAL ORDER BY ") + C.Order);
    Q->KeyLinks()->SetText(u"VAL.ID");
    Q->Open();
    Q->First();
    EXPECT_EQ(Q->Locate(u"AMOUNT", C.Value, {lopFindNearest}), C.Id != 0);
    if (C.Id != 0) EXPECT_EQ(CurrentId(Q), C.Id);
  }
  // The key column itself: a fraction sought in an integer key lands on the next key.
  TDA_Query* K = NewQuery(u"SELECT ID, AMOUNT FROM VAL ORDER BY ID");
  K->KeyLinks()->SetText(u"VAL.ID");
  K->Open();
  EXPECT_TRUE(K->Locate(u"ID", Variant(2.5), {lopFindNearest}));
  EXPECT_EQ(CurrentId(K), 3);
  EXPECT_TRUE(K->Locate(u"ID", Variant(u"4.5"), {lopFindNearest}));
  EXPECT_EQ(CurrentId(K), 5);
  EXPECT_FALSE(K->Locate(u"ID", Variant(2.5), {}));
  EXPECT_EQ(CurrentId(K), 5);
  // Under a decimal comma the amount typed as text lands alike.
  {
    struct TRestoreSettings {
      TFormatSettings Saved = FormatSettings;
      ~TRestoreSettings() { FormatSettings = Saved; }
    } Restore;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    TDA_Query* A = NewQuery(u"SELECT ID, AMOUNT FROM VAL ORDER BY AMOUNT");
    A->KeyLinks()->SetText(u"VAL.ID");
    A->Open();
    EXPECT_TRUE(A->Locate(u"AMOUNT", Variant(u"1,501"), {lopFindNearest}));
    EXPECT_EQ(CurrentId(A), 2);
    EXPECT_TRUE(A->Locate(u"AMOUNT", Variant(u"-1,501"), {lopFindNearest}));
    EXPECT_EQ(CurrentId(A), 5);
    // A value the column holds, searched next with the same cursor, lands on itself again.
    EXPECT_TRUE(A->Locate(u"AMOUNT", Variant(u"1,50"), {lopFindNearest}));
    EXPECT_EQ(CurrentId(A), 1);
  }
  // Over two columns: a text too long for the first column passes every row holding its cut
  // ('abcd'), whatever the second holds; too long for the last, it passes that row alone.
  TDA_Query* T = NewQuery(u"SELECT K, C FROM TK ORDER BY K, C");
  T->KeyLinks()->SetText(u"TK.K");
  T->Open();
  EXPECT_TRUE(T->Locate(u"K;C", Values({Variant(u"abcdef"), Variant(u"a")}), {lopFindNearest}));
  EXPECT_EQ(T->FieldByName(u"K")->GetAsString(), u"b");
  T->First();
  EXPECT_TRUE(T->Locate(u"K;C", Values({Variant(u"ab"), Variant(u"wx1234")}), {lopFindNearest}));
  EXPECT_EQ(T->FieldByName(u"K")->GetAsString(), u"abcd");
  // An exact search for such a value still names no row.
  T->First();
  EXPECT_FALSE(T->Locate(u"K;C", Values({Variant(u"abcdef"), Variant(u"a")}), {}));
  EXPECT_EQ(T->FieldByName(u"K")->GetAsString(), u"ab");
}

// A nearest search for a text longer than its column, in a column whose characters may lie beyond
// the basic plane: the value is cut by characters (a character beyond the plane kept whole, or
// the cut would hold half of one) and the search lands on the first key past the value.
TEST_F(LocateDbTest, ANearestSearchPastATextTooLongCutsItByCharacters) {
  auto* U = NewConnection({.CharSet = u"UTF8", .Connect = true});
  auto* UTr = NewTransaction(U);
  const String Smile = u"\U0001F600";
  for (const String& K : {u"a" + Smile + u"b", String(u"ab"), u"a" + Smile + u"a"})
    UTr->ExecuteImmediate(u"UPDATE OR INSERT INTO TU (K, C) VALUES ('" + K + u"', 'x') MATCHING (K)",
                          true);
  UTr->Commit();
  struct Case {
    const char* What;
    String Value;
    const char* Key;  // "": no row
  } Cases[] = {
      {"the cut ends on a character beyond the plane", u"aa" + Smile + u"x", "ab"},
      {"the cut holds one within", u"a" + Smile + u"ax", "a\xF0\x9F\x98\x80" "b"},
      {"the cut is the last key", u"a" + Smile + u"bc", ""},
      {"a fourth character beyond the plane past the cut", u"a" + Smile + u"a" + Smile,
       "a\xF0\x9F\x98\x80" "b"},
  };
  auto* Q = new TDA_Query(Session);
  Q->SetConnection(U);
  Q->SetTransaction(UTr);
  Q->SetSQLText(u"SELECT K, C FROM TU ORDER BY K");
  Q->KeyLinks()->SetText(u"TU.K");
  Q->Open();
  const auto KeyOf = [](TDA_Row* R) { return StringToUtf8(R->ByName(u"K")->GetAsString()); };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Q->First();
    EXPECT_EQ(Q->Locate(u"K", Variant(C.Value), {lopFindNearest}) ? KeyOf(Q->Fields()) : "",
              C.Key);
  }
  delete Q;
}

// One table of values searched on every tier: the buffered rows, the server's locate cursor, and
// the key lookup (the searched columns made the dataset's key). Each gives the same row: a padded
// text by its text, a date typed as the user types it (the short date format, its year left out,
// a day named by a word), bytes by their count, a character beyond the basic plane as one.
class LocateMixTest : public LocateDbTest {
protected:
  void SetUp() override {
    LocateDbTest::SetUp();
    Saved = FormatSettings;
    FormatSettings = TFormatSettings::Invariant();  // dates typed d.M.yyyy
    U = NewConnection({.CharSet = u"UTF8", .Connect = true});
    UTr = NewTransaction(U);
    UTr->ExecuteImmediate(u"DELETE FROM MIX", true);
    // Row 2's date lies in the current year: typed without its year, it is the one meant.
    for (const String& Row :
         {String(u"1, 'ab', DATE '2026-03-05', x'41424344', 'a") + Smile + u"b', 10",
          String(u"2, 'Ab', CAST(EXTRACT(YEAR FROM CURRENT_DATE) || '-03-06' AS DATE), x'4142',"
                 u" 'ab', 20"),
          String(u"3, 'abc', CURRENT_DATE, x'45', 'x', 30"),
          String(u"4, NULL, NULL, NULL, NULL, NULL")})
      UTr->ExecuteImmediate(u"INSERT INTO MIX (ID, CH, DT, OC, U, N) VALUES (" + Row + u")", true);
    UTr->ExecuteImmediate(u"UPDATE MIX SET TM = CAST((ID + 9) || ':00' AS TIME) WHERE ID < 4", true);
    UTr->Commit();
  }
  void TearDown() override {
    FormatSettings = Saved;
    LocateDbTest::TearDown();
  }
  TDA_Query* MixQuery(const String& Order, const String& Keys) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(U);
    Q->SetTransaction(UTr);
    Q->SetSQLText(u"SELECT ID, CH, DT, OC, U, N, TM FROM MIX ORDER BY " + Order);
    Q->KeyLinks()->SetText(Keys);
    return Q;
  }
  TFormatSettings Saved;
  TDA_Database* U = nullptr;
  TDA_Transaction* UTr = nullptr;
  const String Smile = u"\U0001F600";
};

TEST_F(LocateMixTest, EveryTierFindsTheSameRow) {
  // Bytes of an OCTETS column stand two to a unit of the text (the first in the low half).
  const String AB = u"\u4241", ABCD = u"\u4241\u4443", ABCDEF = u"\u4241\u4443\u4645";
  Word Y = 0, M = 0, D = 0;
  DecodeDate(Date(), Y, M, D);
  const String Year = IntToStr(Y);
  struct Case {
    const char* What;
    const char16_t* Fields;
    Variant Value;
    TDA_LocateOptions Options;
    int Id;  // 0: no row
  } Cases[] = {
      {"a padded text by its text", u"CH", Variant(u"ab"), {}, 1},
      {"a padded text with its blanks", u"CH", Variant(u"ab    "), {}, 1},
      {"a padded text, case-insensitive", u"CH", Variant(u"AB"), {lopCaseInsensitive}, 1},
      {"a padded text longer than the column", u"CH", Variant(u"abcdefg"), {}, 0},
      {"a padded text's beginning", u"CH", Variant(u"Ab"), {lopPartialKey}, 2},
      {"a padded text's beginning without case", u"CH", Variant(u"AB"),
       {lopPartialKey, lopCaseInsensitive}, 1},
      // The column holds its text padded with blanks to its length.
      {"a padded text's beginning with a blank", u"CH", Variant(u"ab "), {lopPartialKey}, 1},
      {"NULL in a padded text column", u"CH", Null(), {}, 4},
      {"a date typed in the short date format", u"DT", Variant(u"5.3.2026"), {}, 1},
      {"a date typed without its year", u"DT", Variant(u"6.3"), {}, 2},
      {"a date typed with the current year", u"DT", Variant(u"6.3." + Year), {}, 2},
      {"a day named by a word", u"DT", Variant(u"today"), {}, 3},
      {"a date that is no date", u"DT", Variant(u"31.2.2026"), {}, 0},
      // A moment within a day is no date a DATE column holds, as 1.501 is no NUMERIC(9,2).
      {"a date typed with a time of day", u"DT", Variant(u"5.3.2026 10:00"), {}, 0},
      {"a moment within a date's day", u"DT",
       VarAsType(Variant(EncodeDate(2026, 3, 5) + 0.5), varDate), {}, 0},
      {"a date as a moment", u"DT", VarAsType(Variant(EncodeDate(2026, 3, 5)), varDate), {}, 1},
      {"bytes as long as the column", u"OC", Variant(ABCD), {}, 1},
      {"bytes shorter than the column", u"OC", Variant(AB), {}, 2},
      {"bytes longer than the column", u"OC", Variant(ABCDEF), {}, 0},
      // A beginning longer than the column begins no value it holds, with case or without.
      {"a padded text's beginning longer than the column", u"CH", Variant(u"abcdefg"),
       {lopPartialKey}, 0},
      {"a padded text's beginning longer than the column, without case", u"CH",
       Variant(u"ABCDEFG"), {lopPartialKey, lopCaseInsensitive}, 0},
      {"the empty text in a padded text column", u"CH", Variant(u""), {}, 0},
      {"bytes' beginning", u"OC", Variant(AB), {lopPartialKey}, 1},
      {"bytes' beginning longer than the column", u"OC", Variant(ABCDEF), {lopPartialKey}, 0},
      {"bytes' empty beginning: any bytes, never NULL", u"OC", Variant(u""), {lopPartialKey}, 1},
      {"a beginning without case beside a number", u"CH;N",
       Values({Variant(u"A"), Variant(u"20")}), {lopPartialKey, lopCaseInsensitive}, 2},
      {"a beginning without case beside a date", u"CH;DT",
       Values({Variant(u"a"), Variant(u"5.3.2026")}), {lopPartialKey, lopCaseInsensitive}, 1},
      {"a character beyond the basic plane", u"U", Variant(u"a" + Smile + u"b"), {}, 1},
      {"one character too many", u"U", Variant(u"a" + Smile + u"bc"), {}, 0},
      {"a number as text", u"N", Variant(u"20"), {}, 2},
      {"a time of day typed", u"TM", Variant(u"11:00"), {}, 2},
      {"a time of day", u"TM", VarAsType(Variant(11.0 / 24), varDate), {}, 2},
      // A moment with a day is no value a TIME column holds.
      {"a moment with a day in a time column", u"TM",
       VarAsType(Variant(EncodeDate(2026, 3, 5) + 11.0 / 24), varDate), {}, 0},
      {"every kind at once", u"CH;DT;OC;U;N",
       Values({Variant(u"AB"), Variant(u"5.3.2026"), Variant(ABCD), Variant(u"a" + Smile + u"b"),
               Variant(u"10")}),
       {lopCaseInsensitive}, 1},
      {"every kind at once, the date another row's", u"CH;DT;OC;U;N",
       Values({Variant(u"ab"), Variant(u"6.3"), Variant(ABCD), Variant(u"a" + Smile + u"b"),
               Variant(u"10")}),
       {}, 0},
  };
  TDA_Query* Q = MixQuery(u"ID", u"MIX.ID");
  Q->Open();
  Q->FetchAll();
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const TierIds Tiers = FindOnBothTiers(Q, Cursor, C.Fields, C.Value, C.Options);
    EXPECT_EQ(Tiers.Buffer, C.Id) << "buffered rows";
    EXPECT_EQ(Tiers.Server, C.Id) << "server";
    // The searched columns are the key: the key lookup answers (the server tier when an option
    // leaves the key). A row's key is never NULL, so NULL is not sought there.
    if (VarIsNull(C.Value)) continue;
    TStringList Names;
    ExtractFieldsIntoList(C.Fields, &Names, false);
    String Keys;
    for (Integer i = 0; i < Names.Count(); ++i) Keys += u"MIX." + Names.Strings(i) + u"\n";
    TDA_Query* K = MixQuery(u"ID", Keys);
    K->Open();
    EXPECT_EQ(K->Locate(C.Fields, C.Value, C.Options) ? CurrentId(K) : 0, C.Id) << "key lookup";
    delete K;
  }
  delete Q;
}

// A nearest search lands on the same row whichever tier answers: the rows all buffered, none
// buffered but the first, or the searched column the key; in either order direction.
TEST_F(LocateMixTest, ANearestSearchLandsOnTheSameRowOnEveryTier) {
  // Past the 5th of March 2026 come row 2 (the 6th of March of this year) and row 3 (today):
  // the earlier of the two (-1: the same day, either).
  Word Y = 0, M = 0, D = 0;
  DecodeDate(Date(), Y, M, D);
  const TDateTime Row2 = EncodeDate(Y, 3, 6), Today = Date();
  const int AfterTheFifth = Row2 < Today ? 2 : Row2 > Today ? 3 : -1;
  struct Case {
    const char* What;
    const char16_t* Field;
    Variant Value;
    int Asc, Desc;  // the row landed on in each direction; 0: none
  } Cases[] = {
      {"a padded text between two", u"CH", Variant(u"ab "), 1, 1},
      {"a padded text past one", u"CH", Variant(u"abb"), 3, 1},
      {"a date typed before the first", u"DT", Variant(u"4.3.2026"), 1, 0},
      {"a date typed exactly", u"DT", Variant(u"5.3.2026"), 1, 1},
      // A moment within a day lies past that day's date and before the next.
      {"a date typed with a time of day", u"DT", Variant(u"5.3.2026 10:00"), AfterTheFifth, 1},
      {"a moment within a day", u"DT", VarAsType(Variant(EncodeDate(2026, 3, 5) + 0.5), varDate),
       AfterTheFifth, 1},
      {"a time of day between two", u"TM", Variant(u"10:30"), 2, 1},
      {"a moment with a day in a time column", u"TM",
       VarAsType(Variant(EncodeDate(2026, 3, 5) + 10.5 / 24), varDate), 0, 0},
      {"bytes between two", u"OC", Variant(String(u"\u4241\u0043")), 1, 2},
      // Past the column's four bytes: beyond every row holding them ascending, at it descending.
      {"bytes longer than the column", u"OC", Variant(String(u"\u4241\u4443\u4645")), 3, 1},
      {"a character beyond the plane", u"U", Variant(u"a" + Smile), 1, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    for (int Dir = 0; Dir < 2; ++Dir) {
      const String Order = String(u"MIX.") + C.Field + (Dir ? u" DESC" : u" ASC");
      const int Want = Dir ? C.Desc : C.Asc;
      if (Want < 0) continue;
      SCOPED_TRACE(StringToUtf8(Order));
      TDA_Query* All = MixQuery(Order, u"MIX.ID");
      All->Open();
      All->FetchAll();
      All->First();
      EXPECT_EQ(All->Locate(C.Field, C.Value, {lopFindNearest}) ? CurrentId(All) : 0, Want)
          << "all buffered";
      TDA_Query* Few = MixQuery(Order, u"MIX.ID");
      Few->Open();
      EXPECT_EQ(Few->Locate(C.Field, C.Value, {lopFindNearest}) ? CurrentId(Few) : 0, Want)
          << "few buffered";
      TDA_Query* Key = MixQuery(Order, String(u"MIX.") + C.Field);
      Key->Open();
      EXPECT_EQ(Key->Locate(C.Field, C.Value, {lopFindNearest}) ? CurrentId(Key) : 0, Want)
          << "the column the key";
      delete All;
      delete Few;
      delete Key;
    }
  }
  // Over two columns of different kinds, ordered by both: a padded text, then a date typed as
  // text (or a moment within a day, which lies past its day's rows).
  struct TwoCase {
    const char* What;
    Variant Text, Day;
    int Id;
  } TwoCases[] = {
      {"the text's rows from a day before the first", Variant(u"ab"), Variant(u"4.3.2026"), 1},
      {"the text with blanks", Variant(u"ab  "), Variant(u"5.3.2026"), 1},
      {"past the text's last day: the next text", Variant(u"ab"), Variant(u"6.3.2026"), 3},
      {"a moment within the text's last day", Variant(u"ab"), Variant(u"5.3.2026 10:00"), 3},
      {"a text between two", Variant(u"aba"), Variant(u"1.1.2000"), 3},
  };
  for (const TwoCase& C : TwoCases) {
    SCOPED_TRACE(C.What);
    for (const char16_t* Keys : {u"MIX.ID", u"MIX.CH\nMIX.DT"}) {
      SCOPED_TRACE(StringToUtf8(Keys));
      for (bool FetchAll : {true, false}) {
        TDA_Query* Q = MixQuery(u"MIX.CH ASC, MIX.DT ASC", Keys);
        Q->Open();
        if (FetchAll) Q->FetchAll();
        Q->First();
        EXPECT_EQ(Q->Locate(u"CH;DT", Values({C.Text, C.Day}), {lopFindNearest}) ? CurrentId(Q) : 0,
                  C.Id);
        delete Q;
      }
    }
  }
}

// A date typed under a short date format other than the server's own (day first, with slashes,
// where the server reads slashes month first) is read as the user typed it on every tier.
TEST_F(LocateMixTest, ADateTypedInTheUsersOwnFormatFindsTheSameRowOnEveryTier) {
  FormatSettings.DateSeparator = u'/';
  FormatSettings.ShortDateFormat = u"d/M/yyyy";
  struct Case {
    const char* What;
    Variant Value;
    TDA_LocateOptions Options;
    int Id;
  } Cases[] = {
      {"day first", Variant(u"5/3/2026"), {}, 1},
      {"day first, read month first by the server: no row", Variant(u"3/5/2026"), {}, 0},
      {"without the year", Variant(u"6/3"), {}, 2},
      {"nearest, day first", Variant(u"4/3/2026"), {lopFindNearest}, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    for (const char16_t* Keys : {u"MIX.ID", u"MIX.DT"}) {
      SCOPED_TRACE(StringToUtf8(Keys));
      for (bool FetchAll : {true, false}) {
        TDA_Query* Q = MixQuery(u"MIX.DT ASC", Keys);
        Q->Open();
        if (FetchAll) Q->FetchAll();
        Q->Last();
        EXPECT_EQ(Q->Locate(u"DT", C.Value, C.Options) ? CurrentId(Q) : 0, C.Id);
        delete Q;
      }
    }
    // The server alone: its parameter takes the date as the user typed it.
    TDA_Query* Q = MixQuery(u"MIX.DT ASC", u"MIX.ID");
    Q->Open();
    auto* Cursor = new TDA_LocateCursor(Q);
    Cursor->SetLocateKeyFields(u"DT");
    Cursor->SetLocateKeyValues(C.Value);
    Cursor->SetLocateOptions(C.Options);
    Cursor->SetLocateNearest(C.Options.Contains(lopFindNearest));
    const bool OnServer = Cursor->GetFirstMatch();
    EXPECT_EQ(OnServer ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, C.Id) << "server";
    Cursor->Close();
    delete Q;
  }
}

// A time typed into a timestamp shown as its time of day names the moment the column would
// read it as without a row of its own: no tier borrows a buffered row's day for it (the server
// and the key have none to borrow).
TEST_F(LocateDbTest, ATimeTypedForATimestampShownAsTimeFindsTheSameRowOnEveryTier) {
  const TFormatSettings Saved = FormatSettings;
  FormatSettings = TFormatSettings::Invariant();
  auto Restore = OnScopeExit([&] { FormatSettings = Saved; });
  // Row 4 is 2026-03-02 08:00; rows 1 and 2 lie at 10:00 and a fraction of a second.
  for (const char16_t* Keys : {u"VAL.ID", u"VAL.TS"}) {
    SCOPED_TRACE(StringToUtf8(Keys));
    for (bool FetchAll : {true, false}) {
      SCOPED_TRACE(FetchAll ? "all buffered" : "few buffered");
      TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM VAL ORDER BY ID");
      Q->ColumnAttributes()->SetText(u"TS=NODATE");
      Q->KeyLinks()->SetText(Keys);
      Q->Open();
      if (FetchAll) Q->FetchAll();
      ASSERT_TRUE(Q->FieldByName(u"TS")->IsTimeOnly());
      // From the row itself, the row before it and the row after it: the answer is the same.
      for (int From : {4, 1, 3}) {
        SCOPED_TRACE(From);
        ASSERT_TRUE(Q->Locate(u"ID", Variant(From), {}));
        EXPECT_FALSE(Q->Locate(u"TS", Variant(u"8:00"), {}));
        EXPECT_EQ(CurrentId(Q), From);
      }
      delete Q;
    }
  }
  // The buffered rows alone, and the server alone.
  TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM VAL ORDER BY ID");
  Q->ColumnAttributes()->SetText(u"TS=NODATE");
  Q->Open();
  Q->FetchAll();
  Variant V = Variant(u"8:00");
  EXPECT_EQ(
      Q->SysLocateRecord(u"TS", V, Q->GetBofRowNum() + 1, 2147483647, {}, Q->FetchingAbortedGen()),
      InvalidNodePos);
  auto* Cursor = new TDA_LocateCursor(Q);
  Cursor->SetLocateKeyFields(u"TS");
  Cursor->SetLocateKeyValues(V);
  Cursor->SetLocateOptions({});
  EXPECT_FALSE(Cursor->GetFirstMatch());
  Cursor->Close();
  delete Q;
}

// A nearest search without case lands on the first row at or past the value without case: the
// rows are taken in their upper-cased order, the order the comparison uses.
TEST_F(LocateDbTest, ANearestSearchWithoutCaseLandsOnTheNearestRowWithoutCase) {
  // Upper-cased, the names run '', 'A,B' (7), 'ALPHA' (1, 4), 'ALPHABET' (6), 'BETA' (5); the
  // names as stored put 'Alpha' before 'a,b'.
  struct Case {
    const char* What;
    const char16_t* Value;
    int Id;
  } Cases[] = {
      {"before a comma's row", u"a,", 7},
      {"before it, upper case", u"A,", 7},
      {"between two", u"ALPHAA", 6},
      {"exactly, other case", u"BETA", 5},
      {"past every row", u"c", 0},
  };
  // The case option, or a column searched without case (NOCASE) without the option.
  for (bool NoCaseColumn : {false, true}) {
    SCOPED_TRACE(NoCaseColumn ? "NOCASE column" : "case option");
    const TDA_LocateOptions Options = NoCaseColumn
                                          ? TDA_LocateOptions{lopFindNearest}
                                          : TDA_LocateOptions{lopFindNearest, lopCaseInsensitive};
    for (const char16_t* Order : {u"UPPER(NAME)", u"NAME"}) {
      SCOPED_TRACE(StringToUtf8(Order));
      for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TDA_Query* Q = NewQuery(String(u"SELECT ID, NAME FROM LOC ORDER BY ") + Order + u", ID");
        if (NoCaseColumn) Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
        Q->KeyLinks()->SetText(u"LOC.ID");
        Q->Open();
        EXPECT_EQ(Q->Locate(u"NAME", Variant(C.Value), Options) ? CurrentId(Q) : 0, C.Id);
        delete Q;
      }
    }
  }
}

// ---- Locate, Lookup, PokeValues --------------------------------------------------------------------

TEST_F(LocateDbTest, LocateMovesTheRowLookupLeavesItWhereItWas) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE, AMOUNT FROM LOC ORDER BY ID");
  Q->Open();
  EXPECT_TRUE(Q->Locate(u"NAME", Variant(u"Beta"), {}));
  EXPECT_EQ(CurrentId(Q), 5);
  // Not found: the current row stays.
  EXPECT_FALSE(Q->Locate(u"NAME", Variant(u"Gamma"), {}));
  EXPECT_EQ(CurrentId(Q), 5);
  // A start row after the only match: not found, and the row stays.
  EXPECT_FALSE(Q->Locate(u"NAME", Variant(u"alpha"), {}, 5));
  EXPECT_EQ(CurrentId(Q), 5);
  EXPECT_TRUE(Q->Locate(u"NAME", Variant(u"alpha"), {}, 2));
  EXPECT_EQ(CurrentId(Q), 4);
  // The key column alone goes straight to the key.
  EXPECT_TRUE(Q->Locate(u"ID", Variant(6), {}));
  EXPECT_EQ(CurrentId(Q), 6);
  EXPECT_FALSE(Q->Locate(u"ID", Variant(60), {}));
  EXPECT_EQ(CurrentId(Q), 6);
  // The text form: a quoted comma stays in the value, an empty value is NULL.
  EXPECT_TRUE(Q->LocateText(u"NAME", u"'a,b'", {}));
  EXPECT_EQ(CurrentId(Q), 7);
  EXPECT_TRUE(Q->LocateText(u"NAME;CODE", u",N", {}));
  EXPECT_EQ(CurrentId(Q), 3);
  // A number in the text form is read as the column's number, whatever digits were typed.
  EXPECT_TRUE(Q->LocateText(u"CODE;AMOUNT", u"E,2.00", {}));
  EXPECT_EQ(CurrentId(Q), 2);
  EXPECT_TRUE(Q->LocateText(u"NAME;ID", u"Beta,05", {}));
  EXPECT_EQ(CurrentId(Q), 5);
  // A number finer than the key column holds names no row: rounded, it would name the next key.
  EXPECT_FALSE(Q->Locate(u"ID", Variant(5.5), {}));
  EXPECT_EQ(CurrentId(Q), 5);
  EXPECT_FALSE(Q->LocateText(u"ID", u"2.5", {}));
  EXPECT_EQ(CurrentId(Q), 5);
  EXPECT_TRUE(Q->LocateText(u"ID", u"4.0", {}));
  EXPECT_EQ(CurrentId(Q), 4);
  EXPECT_TRUE(Q->LocateText(u"ID", u"3", {}));
  EXPECT_EQ(CurrentId(Q), 3);

  const RawByteString Buffer = Q->GetBufferBookmark();
  EXPECT_TRUE(VarIsEmpty(Q->Lookup(u"NAME", Variant(u"Gamma"), u"ID")));
  const Variant Both = Q->Lookup(u"ID", Variant(4), u"NAME;CODE");
  ASSERT_TRUE(VarIsArray(Both));
  EXPECT_EQ(Both.GetElement({0}).AsString(), u"alpha");
  EXPECT_EQ(Both.GetElement({1}).AsString(), u"a2");
  EXPECT_EQ(Q->Lookup(u"NAME", Variant(u""), u"ID").AsInteger(), 2);
  EXPECT_EQ(CurrentId(Q), 3);
  EXPECT_EQ(Q->GetBufferBookmark(), Buffer);
  // By bookmark: the row of another bookmark, and none for an empty one.
  Q->First();
  const RawByteString First = Q->GetBookmark();
  Q->Last();
  EXPECT_EQ(Q->Lookup(First, u"NAME").AsString(), u"Alpha");
  EXPECT_TRUE(VarIsEmpty(Q->Lookup(RawByteString(), u"NAME")));
  EXPECT_EQ(CurrentId(Q), 7);
  // Poking reaches a row only when it is found; the current row stays.
  EXPECT_TRUE(Q->PokeValues(u"ID", Variant(5), u"CODE", Variant(u"BB")));
  EXPECT_FALSE(Q->PokeValues(u"ID", Variant(50), u"CODE", Variant(u"BB")));
  EXPECT_FALSE(Q->PokeValues(RawByteString(), u"CODE", Variant(u"BB")));
  EXPECT_EQ(CurrentId(Q), 7);
}

// A search for the next row of a group ("find next": the start row past the current one) whose
// next row the buffer does not hold yet: the server names the group's first row, which lies
// before the start row, and the search goes on to the first row at or after it that holds the
// value, whether that is buffered or not. The group's last row searched past finds nothing.
TEST_F(LocateDbTest, AStartRowPastTheBufferFindsTheNextRowOfTheValue) {
  struct Case {
    const char* What;
    bool Options;  // the search with the case option, which also leaves the key
  } Cases[] = {{"plain", false}, {"with the case option", true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP ORDER BY ID");
    Q->KeyLinks()->SetText(u"GRP.ID");
    Q->Open();
    while (!Q->Eof() && CurrentId(Q) < 150) Q->Next();
    ASSERT_EQ(CurrentId(Q), 150);
    ASSERT_FALSE(Q->GetBufferHasEof());
    // The first row the buffer does not hold, in the middle of its group.
    const Integer Past = Q->GetEofRowNum();
    ASSERT_LT(Past, 3000);
    ASSERT_NE(Past % 100, 0);
    ASSERT_GT(Past, 150);
    const TDA_LocateOptions Options =
        C.Options ? TDA_LocateOptions{lopCaseInsensitive} : TDA_LocateOptions{};
    const Variant Group = Variant(Past / 100);
    EXPECT_TRUE(Q->Locate(u"G", Group, Options, Past));
    EXPECT_EQ(CurrentId(Q), Past);
    // From the group's last row on: none past it.
    const Integer Last = (Past / 100) * 100 + 99;
    EXPECT_TRUE(Q->Locate(u"G", Group, Options, Last));
    EXPECT_EQ(CurrentId(Q), Last);
    EXPECT_FALSE(Q->Locate(u"G", Group, Options, Last + 1));
    EXPECT_EQ(CurrentId(Q), Last);
    delete Q;
  }
}

// A search from a start row finds the first row at or after it that shows the value, whatever
// tier answers: the start row inside the buffered rows, on the last of them, the first one past
// them, far past them, on the last row and past the end; values of the start row's group, of
// the groups after and before it. Each answer is the one a plain walk of the rows gives (row
// numbers count the rows shown), with key links and without, a filter hiding rows, pending
// cached edits that gave rows the values sought and a row deleted in the cache.
TEST_F(LocateDbTest, AStartRowFindsTheFirstRowShowingTheValueAtOrAfterIt) {
  struct Case {
    const char* What;
    bool Keys, Filter, Cached;
  } Cases[] = {
      {"key links", true, false, false},
      {"no key links", false, false, false},
      {"key links, a filter", true, true, false},
      {"no key links, a filter", false, true, false},
      {"key links, cached edits", true, false, true},
      {"key links, a filter and cached edits", true, true, true},
  };
  const auto Setup = [&](const Case& C) {
    TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP ORDER BY ID");
    Q->SetKeyLinksAutoDefine(false);
    if (C.Keys) Q->KeyLinks()->SetText(u"GRP.ID");
    if (C.Filter) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() % 3 != 0;
      });
      Q->SetFiltered(true);
    }
    if (C.Cached) {
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(true);
    }
    Q->Open();
    if (C.Cached) {
      // Rows 20 and 40 show the values of groups 15 and 29, which the server does not know.
      for (auto [Id, G] : {std::pair{20, 15}, std::pair{40, 29}}) {
        EXPECT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
        Q->Edit();
        Q->FieldByName(u"G")->SetAsInteger(G);
        Q->Post();
      }
      // Row 31 deleted in the cache: hidden, and the rows after it one number nearer.
      EXPECT_TRUE(Q->Locate(u"ID", Variant(31), {}));
      Q->Delete();
    }
    Q->First();
    return Q;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // The rows as a walk shows them: row number i + 1 holds Rows[i].
    std::vector<std::pair<int, int>> Rows;
    {
      TDA_Query* W = Setup(C);
      for (W->First(); !W->Eof(); W->Next())
        Rows.emplace_back(CurrentId(W), W->FieldByName(u"G")->GetAsInteger());
      if (C.Cached) W->CancelUpdates();
      delete W;
    }
    const Integer Count = static_cast<Integer>(Rows.size());
    ASSERT_GT(Count, 1500);
    const auto Expected = [&](Integer Start, int G) {
      for (Integer r = std::max<Integer>(Start, 1); r <= Count; ++r)
        if (Rows[static_cast<std::size_t>(r - 1)].second == G)
          return Rows[static_cast<std::size_t>(r - 1)].first;
      return 0;
    };
    TDA_Query* Probe = Setup(C);
    const Integer Buffered = Probe->GetEofRowNum();
    if (C.Cached) Probe->CancelUpdates();
    delete Probe;
    ASSERT_LT(Buffered, 1000);
    for (Integer Start : {Integer(10), Integer(18), Integer(29), Buffered - 1, Buffered, Buffered + 37,
                          Integer(1700), Count, Count + 1})
      for (int Delta : {0, 1, -1, 14, 15})
        for (bool Nearest : {false, true}) {
          const int G = Start <= Count ? Rows[static_cast<std::size_t>(Start - 1)].second + Delta
                                       : 29 + Delta;
          SCOPED_TRACE("from row " + std::to_string(Start) + " group " + std::to_string(G) +
                       (Nearest ? " nearest" : ""));
          TDA_Query* Q = Setup(C);
          const TDA_LocateOptions Options =
              Nearest ? TDA_LocateOptions{lopFindNearest} : TDA_LocateOptions{};
          const int Want = Expected(Start, G);
          // A nearest search for a group with no row at or after the start row lands on the
          // group after it or nowhere: only the exact answers are compared for it.
          if (Nearest && Want == 0) {
            if (C.Cached) Q->CancelUpdates();
            delete Q;
            continue;
          }
          const bool Found = Q->Locate(u"G", Variant(G), Options, Start);
          EXPECT_EQ(Found, Want != 0);
          EXPECT_EQ(CurrentId(Q), Want != 0 ? Want : Rows.front().first);
          if (C.Cached) Q->CancelUpdates();
          delete Q;
        }
  }
}

// "Find next" in a refined window: from the row after the current one, the next row of the
// group, the first row of a later group (past the window's rows), and nothing for a group that
// lies wholly before it or for a start row past the last row; the current row stays when
// nothing is found. Without a filter and with one that hides every third row.
TEST_F(LocateDbTest, AStartRowInARefinedWindowFindsTheNextRowOfTheValue) {
  struct Step {
    int G;
    int Offset;  // the start row: the current row's number plus this
  } Steps[] = {{25, 1}, {25, 0}, {25, 1}, {24, 1}, {24, 0}, {26, 1},
               {26, 1}, {25, 1}, {29, 1}, {29, 150}, {29, 0}};
  for (bool Filter : {false, true}) {
    SCOPED_TRACE(Filter ? "a filter" : "no filter");
    const auto Shown = [&](int Id) { return !Filter || Id % 3 != 0; };
    // The rows in the window's order (by G, then ID: by ID).
    std::vector<int> Rows;
    for (int Id = 1; Id <= 3000; ++Id)
      if (Shown(Id)) Rows.push_back(Id);
    TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP");
    Q->KeyLinks()->SetText(u"ID");
    RefinedOrder(Q, u"G, ID", u"G");
    if (Filter) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() % 3 != 0;
      });
      Q->SetFiltered(true);
    }
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->KeyFieldByName(u"ID")->SetAsInteger(2501);
    ASSERT_TRUE(Q->LookupKeyForFields(true));
    for (const Step& S : Steps) {
      const int Current = CurrentId(Q);
      const auto At = static_cast<std::size_t>(
          std::find(Rows.begin(), Rows.end(), Current) - Rows.begin());
      int Want = 0;
      for (std::size_t i = At + static_cast<std::size_t>(S.Offset); i < Rows.size() && !Want; ++i)
        if (Rows[i] / 100 == S.G) Want = Rows[i];
      const Integer Start = Q->GetRowNum() + S.Offset;
      SCOPED_TRACE("group " + std::to_string(S.G) + " from " + std::to_string(Current) + " + " +
                   std::to_string(S.Offset));
      EXPECT_EQ(Q->Locate(u"G", Variant(S.G), {}, Start), Want != 0);
      EXPECT_EQ(CurrentId(Q), Want != 0 ? Want : Current);
    }
    delete Q;
  }
}

// "Find next" repeated in a refined window walks every row of the value once, in the window's
// order, from the current row on: it never lands on a row it passed and never comes round to the
// first again; past the last one nothing is found and the last row found stays current. From a
// row of the group itself, of a group before and of one after, to the first and the last groups; a
// group wholly before the row or with no row finds nothing. Without a filter and with one that
// hides every third row.
TEST_F(LocateDbTest, FindNextInARefinedWindowWalksEveryRowOfTheValueOnce) {
  const struct {
    int From;  // the row current before the first search
    int G;
  } Cases[] = {{1501, 15}, {1501, 25}, {2501, 25}, {2550, 25}, {1, 0},
               {1, 29},    {2501, 5},   {2990, 31},  {1501, 31},
               // The last group's one row (3000), which the filter hides: nothing is shown of
               // it, and the row the search began on stays current.
               {2990, 30}};
  for (bool Filter : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(Filter ? "a filter, " : "no filter, ") + "from " +
                   std::to_string(C.From) + " group " + std::to_string(C.G));
      const auto Shown = [&](int Id) { return !Filter || Id % 3 != 0; };
      TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP");
      Q->KeyLinks()->SetText(u"ID");
      RefinedOrder(Q, u"G, ID", u"G");
      if (Filter) {
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"ID")->GetAsInteger() % 3 != 0;
        });
        Q->SetFiltered(true);
      }
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      int From = C.From;
      while (!Shown(From)) ++From;
      Q->KeyFieldByName(u"ID")->SetAsInteger(From);
      ASSERT_TRUE(Q->LookupKeyForFields(true));
      ASSERT_EQ(CurrentId(Q), From);
      // The rows of the group at or after the current row, in the window's order (by G, then ID).
      std::vector<int> Want;
      for (int Id = 1; Id <= 3000; ++Id)
        if (Shown(Id) && Id / 100 == C.G && (Id / 100 > From / 100 || Id >= From))
          Want.push_back(Id);
      std::vector<int> Found;
      Integer Start = Q->GetRowNum();
      for (int Guard = 0; Guard < 150 && Q->Locate(u"G", Variant(C.G), {}, Start); ++Guard) {
        Found.push_back(CurrentId(Q));
        Start = Q->GetRowNum() + 1;
      }
      EXPECT_EQ(Found, Want);
      EXPECT_EQ(CurrentId(Q), Want.empty() ? From : Want.back());
      delete Q;
    }
}

// A search in a filtered refined window that finds nothing keeps the row it began on, whether
// the value's only row is one the filter hides (the server names it and the window opens anew
// at it before it is refused) or the value has no row; with and without a start row, from a row
// near the end and one far from it.
TEST_F(LocateDbTest, ASearchInAFilteredRefinedWindowThatFindsNothingKeepsTheRow) {
  const struct {
    int From;
    int G;
    bool Start;  // a start row: the current one
  } Cases[] = {{2990, 30, false}, {2990, 30, true}, {1501, 30, false},
               {1501, 30, true},  {2990, 31, true}, {1501, 31, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE("from " + std::to_string(C.From) + " group " + std::to_string(C.G) +
                 (C.Start ? " with a start row" : ""));
    TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP");
    Q->KeyLinks()->SetText(u"ID");
    RefinedOrder(Q, u"G, ID", u"G");
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"ID")->GetAsInteger() % 3 != 0;
    });
    Q->SetFiltered(true);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->KeyFieldByName(u"ID")->SetAsInteger(C.From);
    ASSERT_TRUE(Q->LookupKeyForFields(true));
    ASSERT_EQ(CurrentId(Q), C.From);
    const bool Found = C.Start ? Q->Locate(u"G", Variant(C.G), {}, Q->GetRowNum())
                               : Q->Locate(u"G", Variant(C.G), {});
    EXPECT_FALSE(Found);
    EXPECT_EQ(CurrentId(Q), C.From);
    // The row kept is a working current row: the next one follows it in the window's order.
    Q->Next();
    EXPECT_EQ(CurrentId(Q), C.From + (C.From % 3 == 2 ? 2 : 1));
    delete Q;
  }
}

// Poked values stand in the buffered copy of the row: the row shows them when it becomes the
// current row and when it is looked up, by its values and by its bookmark; nothing is written.
TEST_F(LocateDbTest, PokedValuesStayInTheBufferedRow) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys only");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE, AMOUNT FROM LOC ORDER BY ID");
    Q->KeyLinks()->SetText(u"LOC.ID");
    Q->SetFetchWholeRows(WholeRows);
    Q->Open();
    Q->FetchAll();
    ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
    const RawByteString Four = Q->GetBookmark();
    Q->First();
    EXPECT_TRUE(Q->PokeValues(u"ID", Variant(5), u"CODE", Variant(u"BB")));
    EXPECT_TRUE(Q->PokeValues(Four, u"CODE", Variant(u"DD")));
    EXPECT_EQ(CurrentId(Q), 1);
    EXPECT_EQ(Q->Lookup(u"ID", Variant(5), u"CODE").AsString(), u"BB");
    EXPECT_EQ(Q->Lookup(Four, u"CODE").AsString(), u"DD");
    ASSERT_TRUE(Q->Locate(u"ID", Variant(5), {}));
    EXPECT_EQ(Q->FieldByName(u"CODE")->GetAsString(), u"BB");
    ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
    EXPECT_EQ(Q->FieldByName(u"CODE")->GetAsString(), u"DD");
    // The current row shows a value poked into it at once.
    EXPECT_TRUE(Q->PokeValues(Four, u"CODE", Variant(u"EE")));
    EXPECT_EQ(Q->FieldByName(u"CODE")->GetAsString(), u"EE");
    EXPECT_EQ(Q->State(), dssBrowse);
    delete Q;
  }
}

TEST_F(LocateDbTest, ValuesThatCannotBeComparedAreRefused) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME, AMOUNT FROM LOC ORDER BY NAME, ID");
  Q->Open();
  Variant Square = VarArrayCreate({0, 1, 0, 1}, varVariant);
  struct Case {
    const char* What;
    std::function<void()> Call;
    const char* Text;
  } Cases[] = {
      {"two-dimensional values", [&] { Q->Locate(u"ID;NAME", Square, {}); },
       "Unable To Locate Record"},
      {"nearest with NULL",
       [&] {
         auto* C = new TDA_LocateCursor(Q);
         C->SetLocateKeyFields(u"NAME");
         C->SetLocateNearest(true);
         C->SetLocateKeyValues(Null());
         C->GetFirstMatch();
       },
       "Cannot use LocateNearest with NULL"},
      {"no columns to search",
       [&] {
         auto* C = new TDA_LocateCursor(Q);
         C->GetFirstMatch();
       },
       "No LocateLinks entries"},
      {"the cursor takes one dimension only",
       [&] {
         auto* C = new TDA_LocateCursor(Q);
         C->SetLocateKeyValues(Square);
       },
       "Invalid variant array structure"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(Raised(C.Call), C.Text);
  }
  // A value of the wrong kind is no match, not an error: for the key, in the buffer and on the
  // server.
  EXPECT_FALSE(Q->Locate(u"ID", Variant(u"not a number"), {}));
  EXPECT_FALSE(Q->Locate(u"AMOUNT", Variant(u"x"), {}));
  // Nearest on the ordering: the first row at or after the value.
  EXPECT_TRUE(Q->Locate(u"NAME", Variant(u"B"), {lopFindNearest}));
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"Beta");
}

// Fewer values than located columns name no row: the search is refused with an error, and the
// current row, the buffer row and the next search are as before, on every tier (the buffered
// rows, the key, the server). A nearest search for NULL lands on a buffered row holding NULL, as
// any search for NULL does; where the server is asked, it is refused by the dataset's own message,
// and the current row stays.
TEST_F(LocateDbTest, TooFewValuesOrANearestNullLeaveTheRowWhereItWas) {
  TDA_Query* All = NewQuery(u"SELECT ID, NAME FROM LOC ORDER BY NAME, ID");
  All->KeyLinks()->SetText(u"LOC.ID");
  All->Open();
  TDA_Query* Big = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY TXT, ID");
  Big->KeyLinks()->SetText(u"BIG.ID");
  Big->Open();
  ASSERT_FALSE(Big->GetBufferHasEof());
  const struct {
    const char* What;
    TDA_Query* Q;
    String Fields;
    Variant Value;
    TDA_LocateOptions Options;
  } Short[] = {
      {"key first", All, u"ID;NAME", Values({Variant(4)}), {}},
      {"text first", All, u"NAME;ID", Values({Variant(u"Beta")}), {}},
      {"no value at all", All, u"NAME", VarArrayCreate({0, -1}, varVariant), {}},
      {"nearest", All, u"NAME;ID", Values({Variant(u"B")}), {lopFindNearest}},
      {"past the buffered rows", Big, u"TXT;ID", Values({Variant(u"row 2000")}), {}},
  };
  for (const auto& C : Short) {
    SCOPED_TRACE(C.What);
    C.Q->First();
    C.Q->MoveBy(1);
    const int Was = CurrentId(C.Q);
    const RawByteString Buffer = C.Q->GetBufferBookmark();
    EXPECT_NE(Raised([&] { C.Q->Locate(C.Fields, C.Value, C.Options); }), "(no exception)");
    EXPECT_NE(Raised([&] { C.Q->Lookup(C.Fields, C.Value, u"ID"); }), "(no exception)");
    EXPECT_EQ(CurrentId(C.Q), Was);
    EXPECT_EQ(C.Q->GetBufferBookmark(), Buffer);
    // The next search is not held up by the refused one.
    const int Next = C.Q == All ? 5 : 2000;
    EXPECT_TRUE(C.Q->Locate(u"ID", Variant(Next), {}));
    EXPECT_EQ(CurrentId(C.Q), Next);
  }
  // NULL, nearest: the buffered row holding it (ID 3), or the server's refusal.
  All->First();
  EXPECT_TRUE(All->Locate(u"NAME", Null(), {lopFindNearest}));
  EXPECT_EQ(CurrentId(All), 3);
  Big->First();
  for (const Variant& V : {Null(), Values({Null(), Variant(5)})}) {
    EXPECT_EQ(Raised([&] {
                Big->Locate(VarIsArray(V) ? u"TXT;ID" : u"TXT", V, {lopFindNearest});
              }),
              "Cannot use LocateNearest with NULL");
    EXPECT_EQ(CurrentId(Big), 1);
  }
  EXPECT_TRUE(Big->Locate(u"TXT", Variant(u"row 2500"), {}));
  EXPECT_EQ(CurrentId(Big), 2500);
  delete All;
  delete Big;
}

// A column shown in capitals may hold its text in any case: a search without case finds a row by
// its text in any case, whether the row is buffered or only the server has it, and a nearest one
// lands on the same row on both. Compared with the column as it stands, the server took the shown
// case for the held one and found no row holding small letters.
TEST_F(LocateDbTest, ASearchWithoutCaseOverAColumnShownInCapitalsFindsEveryCase) {
  const struct {
    const char* What;
    const Char* Value;
    TDA_LocateOptions Options;
    int Id;
  } Cases[] = {
      {"as shown", u"ROW 2500", {lopCaseInsensitive}, 2500},
      {"in mixed case", u"Row 2600", {lopCaseInsensitive}, 2600},
      {"a beginning", u"ROW 299", {lopCaseInsensitive, lopPartialKey}, 299},
      {"nearest", u"ROW 2999", {lopCaseInsensitive, lopFindNearest}, 2999},
  };
  for (bool Buffered : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Buffered ? ", every row buffered" : ", on the server"));
      TDA_Query* Q = OpenBigShownInCapitals(Buffered);
      ASSERT_EQ(Q->GetBufferHasEof(), Buffered);
      Q->First();
      EXPECT_TRUE(Q->Locate(u"TXT", Variant(String(C.Value)), C.Options));
      EXPECT_EQ(CurrentId(Q), C.Id);
      delete Q;
    }
}

// A search with case over a column shown in capitals, and a search for NULL over it: the buffered
// rows and the server give the same answer. The buffered rows compare the text as shown ("ROW
// 2500" for 'row 2500') with the value sought put in capitals as well, so a value typed in either
// case finds the row there; the server, asked about the text as held, found it only for the
// small letters. NULL stays NULL, with or without case, whole or as a beginning.
TEST_F(LocateDbTest, ASearchOverAColumnShownInCapitalsFindsTheSameRowOnEveryTier) {
  const struct {
    const char* What;
    Variant Value;
    TDA_LocateOptions Options;
    int Id;  // 0: none
  } Cases[] = {
      {"as shown, with case", Variant(u"ROW 2500"), {}, 2500},
      {"as held, with case", Variant(u"row 2500"), {}, 2500},
      {"a beginning as shown, with case", Variant(u"ROW 299"), {lopPartialKey}, 299},
      {"a beginning as held, with case", Variant(u"row 299"), {lopPartialKey}, 299},
      {"another text, with case", Variant(u"ROW 2500X"), {}, 0},
      {"NULL", Null(), {}, 0},
      {"NULL, without case, a beginning", Null(), {lopCaseInsensitive, lopPartialKey}, 0},
  };
  for (bool Buffered : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Buffered ? ", every row buffered" : ", on the server"));
      TDA_Query* Q = OpenBigShownInCapitals(Buffered);
      ASSERT_EQ(Q->GetBufferHasEof(), Buffered);
      Q->First();
      EXPECT_EQ(Q->Locate(u"TXT", C.Value, C.Options), C.Id != 0);
      EXPECT_EQ(CurrentId(Q), C.Id != 0 ? C.Id : 1);
      delete Q;
    }
}

// A search with case over a column shown in small letters finds the same row on every tier, as
// one over a column shown in capitals does: the buffered rows compare the text as shown, so the
// server compares in small letters too. Row 2600 is held in capitals here ('ROW 2600', shown as
// "row 2600"): compared as held, the server missed the row the buffered rows found, and found
// none for a value typed in capitals that the buffered rows found.
TEST_F(LocateDbTest, ASearchOverAColumnShownInSmallLettersFindsTheSameRowOnEveryTier) {
  Tr->ExecuteImmediate(u"UPDATE BIG SET TXT = 'ROW 2600' WHERE ID = 2600", true);
  const struct {
    const char* What;
    Variant Value;
    TDA_LocateOptions Options;
    int Id;  // 0: none
  } Cases[] = {
      {"as shown and held", Variant(u"row 2500"), {}, 2500},
      {"in capitals", Variant(u"ROW 2500"), {}, 2500},
      {"held in capitals, sought as shown", Variant(u"row 2600"), {}, 2600},
      {"held in capitals, sought so", Variant(u"ROW 2600"), {}, 2600},
      {"a beginning in capitals", Variant(u"ROW 299"), {lopPartialKey}, 299},
      {"a beginning of a row held in capitals", Variant(u"row 260"), {lopPartialKey}, 260},
      {"nearest, a row held in capitals", Variant(u"row 2600"), {lopFindNearest}, 2600},
      {"nearest, past the last row", Variant(u"row 999a"), {lopFindNearest}, 0},
      {"another text", Variant(u"ROW 2500X"), {}, 0},
      {"NULL", Null(), {}, 0},
  };
  for (bool Buffered : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Buffered ? ", every row buffered" : ", on the server"));
      TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
      Q->KeyLinks()->SetText(u"BIG.ID");
      Q->Open();
      Q->FieldByName(u"TXT")->SetCharCase(ccLowerCase);
      if (Buffered) Q->FetchAll();
      ASSERT_EQ(Q->GetBufferHasEof(), Buffered);
      Q->First();
      EXPECT_EQ(Q->Locate(u"TXT", C.Value, C.Options), C.Id != 0);
      EXPECT_EQ(CurrentId(Q), C.Id != 0 ? C.Id : 1);
      delete Q;
    }
  Tr->Rollback();
}

// A search with case over a column shown with a capital first letter, or each word so: the rows
// read show "Row 2500" for 'row 2500', and a value typed as shown finds the row on every tier.
TEST_F(LocateDbTest, ASearchOverAColumnShownWithCapitalInitialsFindsTheSameRowOnEveryTier) {
  const struct {
    const char* What;
    TDA_CharCase Case;
    const Char* Value;
    TDA_LocateOptions Options;
    int Id;
  } Cases[] = {
      {"first letter, as shown", ccFirstUpperCase, u"Row 2500", {}, 2500},
      {"first letter, a beginning as shown", ccFirstUpperCase, u"Row 299", {lopPartialKey}, 299},
      {"each word, as shown", ccProperCase, u"Row 2500", {}, 2500},
  };
  for (bool Buffered : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Buffered ? ", every row buffered" : ", on the server"));
      TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
      Q->KeyLinks()->SetText(u"BIG.ID");
      Q->Open();
      Q->FieldByName(u"TXT")->SetCharCase(C.Case);
      if (Buffered) Q->FetchAll();
      ASSERT_EQ(Q->GetBufferHasEof(), Buffered);
      Q->First();
      EXPECT_TRUE(Q->Locate(u"TXT", Variant(String(C.Value)), C.Options));
      EXPECT_EQ(CurrentId(Q), C.Id);
      delete Q;
    }
}

// Two rows showing the text sought, one held as shown and one not: the search finds the first of
// them in the dataset's order on every tier. Row 2600 is held as 'Row 2500' here, so rows 2500
// and 2600 both show "Row 2500" under capital initials (and "ROW 2500", "row 2500" in one case).
TEST_F(LocateDbTest, ASearchOverAColumnShownInAnotherCaseFindsTheFirstRowShowingItOnEveryTier) {
  Tr->ExecuteImmediate(u"UPDATE BIG SET TXT = 'Row 2500' WHERE ID = 2600", true);
  const struct {
    const char* What;
    TDA_CharCase Case;
    const Char* Value;
  } Cases[] = {
      {"capital first letter", ccFirstUpperCase, u"Row 2500"},
      {"capital initials", ccProperCase, u"Row 2500"},
      {"capitals", ccUpperCase, u"ROW 2500"},
      {"small letters", ccLowerCase, u"row 2500"},
  };
  for (bool Buffered : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Buffered ? ", every row buffered" : ", on the server"));
      TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
      Q->KeyLinks()->SetText(u"BIG.ID");
      Q->Open();
      Q->FieldByName(u"TXT")->SetCharCase(C.Case);
      if (Buffered) Q->FetchAll();
      Q->First();
      EXPECT_TRUE(Q->Locate(u"TXT", Variant(String(C.Value)), {}));
      EXPECT_EQ(CurrentId(Q), 2500);
      delete Q;
    }
  Tr->Rollback();
}

// A key column shown in another case than held: a search with case over the key alone finds the
// row by the text it shows, as a search over any other column does, and by the text it holds.
TEST_F(LocateDbTest, ASearchOverAKeyShownInAnotherCaseFindsTheRowItShows) {
  const struct {
    const char* What;
    TDA_CharCase Case;
    const Char* Value;
    const char* Found;  // the key held by the row found; "" for none
  } Cases[] = {
      {"capitals, as shown", ccUpperCase, u"AB", "ab"},
      {"capitals, as held", ccUpperCase, u"ab", "ab"},
      {"capitals, another key", ccUpperCase, u"ABC", ""},
      {"small letters, as shown and held", ccLowerCase, u"ab", "ab"},
      {"small letters, in capitals", ccLowerCase, u"AB", "ab"},
      {"capital first letter, as shown", ccFirstUpperCase, u"Ab", "ab"},
      {"capital initials, as shown", ccProperCase, u"Abcd", "abcd"},
      {"capital initials, another key", ccProperCase, u"Abc", ""},
      // Shown as held, the key finds the row itself, by its stored text alone.
      {"as held", ccNormal, u"ab", "ab"},
      {"as held, sought in capitals", ccNormal, u"AB", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT K, C FROM TK ORDER BY C");
    Q->KeyLinks()->SetText(u"TK.K");
    Q->Open();
    Q->FieldByName(u"K")->SetCharCase(C.Case);
    Q->First();
    EXPECT_EQ(Q->Locate(u"K", Variant(String(C.Value)), {}), *C.Found != 0);
    TDA_Column* K = Q->FieldByName(u"K");
    K->SetCharCase(ccNormal);
    EXPECT_EQ(StringToUtf8(K->GetAsString()), *C.Found ? C.Found : "b");
    delete Q;
  }
}

TEST_F(LocateDbTest, TheServerFindsUnfetchedRowsAndTheStatementIsReused) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  EXPECT_TRUE(Q->Locate(u"TXT", Variant(u"row 1900"), {}));
  EXPECT_EQ(CurrentId(Q), 1900);
  ASSERT_NE(Q->LocateCursor(), nullptr);
  EXPECT_EQ(Q->LocateCursor()->PrepareCount(), 1);
  EXPECT_FALSE(Q->LocateCursor()->Active());
  // Another value of the same kind: the same statement with another parameter.
  EXPECT_TRUE(Q->Locate(u"TXT", Variant(u"row 2500"), {}));
  EXPECT_EQ(CurrentId(Q), 2500);
  EXPECT_EQ(Q->LocateCursor()->PrepareCount(), 1);
  // NULL changes the SQL (IS NULL); no row has it.
  EXPECT_FALSE(Q->Locate(u"TXT", Null(), {}));
  EXPECT_EQ(Q->LocateCursor()->PrepareCount(), 2);
  EXPECT_EQ(CurrentId(Q), 2500);
  EXPECT_FALSE(Q->GetBufferHasEof());
}

// ---- Key seeking ---------------------------------------------------------------------------------

TEST_F(LocateDbTest, AKeyIsAskedOfTheServerBeforeTheBufferFetchesTowardsIt) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
  Q->Open();
  const Integer Buffered = Q->GetBufferRowCount();
  // A key outside the result: one statement, no rows fetched.
  Q->KeyFieldByName(u"ID")->SetAsInteger(5000);
  EXPECT_FALSE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->SeekCount(), 1);
  EXPECT_EQ(Q->GetBufferRowCount(), Buffered);
  // A key in the result: confirmed, then fetched up to.
  Q->KeyFieldByName(u"ID")->SetAsInteger(300);
  EXPECT_TRUE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->SeekCount(), 2);
  EXPECT_EQ(CurrentId(Q), 300);
  EXPECT_FALSE(Q->GetBufferHasEof());
  // A buffered key needs no statement.
  Q->KeyFieldByName(u"ID")->SetAsInteger(10);
  EXPECT_TRUE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->SeekCount(), 2);
  EXPECT_EQ(CurrentId(Q), 10);
  // A NULL key part is never looked for.
  Q->KeyFieldByName(u"ID")->Clear();
  EXPECT_FALSE(Q->SysLookupKeyForBufferFields());
}

TEST_F(LocateDbTest, ARefinedWindowOpensAtTheKeyWithoutFetchingTheRowsBeforeIt) {
  // One ordering level, and two whose first repeats (the sync cursors then go on level by
  // level across the group boundaries in both directions).
  struct Case {
    const char* What;
    const char16_t* Sql;
    const char16_t* Cols;
    const char16_t* Link;
    int Key;
    std::vector<int> Before, After;  // the rows met by Prior, then by Next from the key
  } Cases[] = {
      {"text order", u"SELECT ID, TXT FROM BIG", u"TXT", u"TXT", 2999, {2998, 2997}, {3, 30}},
      {"two levels", u"SELECT ID, G FROM GRP", u"G, ID", u"G", 2501,
       {2500, 2499, 2498}, {2502, 2503}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(C.Sql);
    Q->KeyLinks()->SetText(u"ID");
    RefinedOrder(Q, C.Cols, C.Link);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->KeyFieldByName(u"ID")->SetAsInteger(C.Key);
    EXPECT_TRUE(Q->LookupKeyForFields(true));
    EXPECT_EQ(CurrentId(Q), C.Key);
    // The window holds a few rows around the key, not the thousands before it.
    EXPECT_LT(Q->GetBufferRowCount(), 200);
    for (int Id : C.Before) {
      Q->Prior();
      EXPECT_EQ(CurrentId(Q), Id);
    }
    for (std::size_t i = 0; i < C.Before.size(); ++i) Q->Next();
    EXPECT_EQ(CurrentId(Q), C.Key);
    for (int Id : C.After) {
      Q->Next();
      EXPECT_EQ(CurrentId(Q), Id);
    }
    // A key outside the result leaves the window where it is.
    Q->KeyFieldByName(u"ID")->SetAsInteger(99999);
    EXPECT_FALSE(Q->LookupKeyForFields(true));
    EXPECT_EQ(CurrentId(Q), C.After.back());
    delete Q;
  }
  // The two-level window walks across a whole group backwards without a gap or a repeat; the
  // client monitor hears of the internal cursors it prepares and opens on the way.
  std::vector<String> Monitor;
  monitor_ClientTrace = [&](const String& T) { Monitor.push_back(T); };
  TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP");
  Q->KeyLinks()->SetText(u"ID");
  RefinedOrder(Q, u"G, ID", u"G");
  Q->Open();
  Q->KeyFieldByName(u"ID")->SetAsInteger(2550);
  ASSERT_TRUE(Q->LookupKeyForFields(true));
  for (int Id = 2549; Id >= 2350; --Id) {
    Q->Prior();
    ASSERT_EQ(CurrentId(Q), Id);
  }
  monitor_ClientTrace = nullptr;
  const auto Heard = [&](const String& Start) {
    return std::any_of(Monitor.begin(), Monitor.end(),
                       [&](const String& T) { return T.rfind(Start, 0) == 0; });
  };
  EXPECT_TRUE(Heard(u"PrepareSQL: "));
  EXPECT_TRUE(Heard(u"TDA_InternalCursor.SysBeforeOpen: "));
  delete Q;
}

TEST_F(LocateDbTest, ARefinedFilterCursorFindsFromTheCurrentRowByKeyOrNearestOrdering) {
  // The SQL filter lets every seventh row through; the filter cursor holds a refined window of
  // them, opened at the current row's key when the row matches, else at the nearest row by the
  // ordering values (one row back for a backward find).
  TDA_Query* Q = NewQuery(u"SELECT ID, G FROM GRP");
  Q->SetName(u"Finder");
  Q->KeyLinks()->SetText(u"ID");
  Q->SetKeyLinksAutoDefine(false);
  RefinedOrder(Q, u"G, ID", u"G");
  Q->SetFilterInSQLText(u"MOD(ID, 7) = 0");
  Q->Open();
  struct TCase {
    const char* What;
    int From;
    bool Forward;
    int Found;
  } Cases[] = {
      {"matching row, next", 2506, true, 2513},
      {"matching row, prior", 2506, false, 2499},
      {"row between matches, next", 2500, true, 2506},
      {"row between matches, prior", 2500, false, 2499},
      {"across a group boundary, next", 2798, true, 2800},
      {"across a group boundary, prior", 2801, false, 2800},
      {"last row of a group, prior", 2799, false, 2793},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Q->KeyFieldByName(u"ID")->SetAsInteger(C.From);
    ASSERT_TRUE(Q->LookupKeyForFields(true));
    ASSERT_EQ(CurrentId(Q), C.From);
    EXPECT_TRUE(C.Forward ? Q->FindNext() : Q->FindPrior());
    EXPECT_EQ(CurrentId(Q), C.Found);
    auto* Cursor = dynamic_cast<TDA_BDataset*>(Q->FindComponent(u"_filtercursor_Finder"));
    ASSERT_NE(Cursor, nullptr);
    EXPECT_TRUE(Cursor->GetHorizontalRefinement());
  }
  // Past the last match and before the first one nothing is found.
  for (auto [From, Forward] : {std::pair{2996, true}, std::pair{5, false}}) {
    Q->KeyFieldByName(u"ID")->SetAsInteger(From);
    ASSERT_TRUE(Q->LookupKeyForFields(true));
    EXPECT_FALSE(Forward ? Q->FindNext() : Q->FindPrior()) << From;
  }
  delete Q;
}

TEST_F(LocateDbTest, ARowAddedWhileMovingToTheMatchIsFoundAgainAtItsNewNumber) {
  // A scroll handler puts a new row in front of the row the locate moves to (as a handler that
  // inserts and comes back may): the matching row is still current, one number further on,
  // and the locate reports it found.
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM LOC WHERE ID < 10 ORDER BY ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  Q->Open();
  Q->FetchAll();
  bool Added = false;
  Q->SetAfterScroll([&](TDA_Dataset*) {
    if (Added) return;
    Added = true;
    const RawByteString Back = Q->GetBookmark();
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(95);
    Q->FieldByName(u"NAME")->SetAsString(u"new");
    Q->Post();
    Q->SetBookmark(Back);
  });
  EXPECT_TRUE(Q->Locate(u"NAME", Variant(u"Beta"), {}));
  EXPECT_TRUE(Added);
  EXPECT_EQ(CurrentId(Q), 5);
  Q->SetAfterScroll(nullptr);
  Q->CancelUpdates();
  delete Q;
}

TEST_F(LocateDbTest, OnlyATrimmingThatChangesTheTextScansTheBufferAgain) {
  // A text key searched without case: the buffer misses the row (its delete is cached and
  // hidden), the server names it, and its key cannot be reached. The buffer is scanned once
  // more (one callback per row passed) only when the column's trimming changes texts; a
  // length check alone does not.
  const auto Callbacks = [&](TDA_ColumnTrimming T) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE FROM LOC WHERE ID < 10 ORDER BY ID");
    Q->KeyLinks()->SetText(u"CODE");
    Q->SetRequestLive(true);
    Q->GetDeleteSQL()->SetText(u"DELETE FROM LOC WHERE CODE = :OLD_CODE");
    Q->SetCachedUpdates(true);
    Q->Open();
    Q->FetchAll();
    EXPECT_TRUE(Q->Locate(u"CODE", Variant(u"B"), {}));
    Q->Delete();
    Q->First();
    Q->KeyFieldByName(u"CODE")->SetTrimming(T);
    int Count = 0;
    Session->FOnAppCallback = [&](TObject*, bool&, bool&, bool&) { ++Count; };
    EXPECT_FALSE(Q->Locate(u"CODE", Variant(u"b"), {lopCaseInsensitive}));
    Session->FOnAppCallback = nullptr;
    EXPECT_EQ(CurrentId(Q), 1);
    Q->CancelUpdates();
    delete Q;
    return Count;
  };
  const int None = Callbacks(ctNone);
  EXPECT_EQ(Callbacks(ctNoneCheckLen), None);
  EXPECT_GT(Callbacks(ctRightCheckLen), None);
}

TEST_F(LocateDbTest, AKeyLookupMissesAHiddenRowAndFindsARowTheCursorNeverDelivered) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM LOC ORDER BY ID");
  Q->SetRequestLive(true);
  Q->GetDeleteSQL()->SetText(u"DELETE FROM LOC WHERE ID = :OLD_ID");
  Q->SetCachedUpdates(true);
  Q->Open();
  ASSERT_TRUE(Q->Locate(u"ID", Variant(3), {}));
  Q->Delete();  // cached; deleted rows are hidden
  ASSERT_TRUE(Q->GetFilterDeletedRecords());
  Q->First();
  for (const bool OnServer : {false, true}) {
    SCOPED_TRACE(OnServer);
    Q->KeyFieldByName(u"ID")->SetAsInteger(3);
    EXPECT_FALSE(Q->LookupKeyForFields(OnServer));
    EXPECT_EQ(CurrentId(Q), 1);
  }
  EXPECT_FALSE(Q->Locate(u"ID", Variant(3), {}));
  EXPECT_EQ(CurrentId(Q), 1);
  Q->CancelUpdates();
  delete Q;

  // A row that came after the cursor delivered its last row: the server knows the key, so the
  // keys are read again instead of reporting it missing.
  TDA_Query* R = NewQuery(u"SELECT ID, NAME FROM LOC ORDER BY ID");
  R->Open();
  R->Last();
  ASSERT_TRUE(R->GetBufferHasEof());
  TDA_Query* Ins = NewQuery(u"INSERT INTO LOC (ID, NAME) VALUES (50, 'late')");
  Ins->ExecSQL();
  R->KeyFieldByName(u"ID")->SetAsInteger(50);
  EXPECT_TRUE(R->LookupKeyForFields(true));
  EXPECT_EQ(CurrentId(R), 50);
  // Without asking the server, a buffer that holds both ends answers alone.
  R->KeyFieldByName(u"ID")->SetAsInteger(51);
  EXPECT_FALSE(R->LookupKeyForFields(false));
  EXPECT_EQ(CurrentId(R), 50);
  // Locate asks the server for such a row only with lopCheckOnServer.
  R->Last();
  ASSERT_TRUE(R->GetBufferHasBof() && R->GetBufferHasEof());
  TDA_Query* Ins2 = NewQuery(u"INSERT INTO LOC (ID, NAME) VALUES (52, 'later')");
  Ins2->ExecSQL();
  EXPECT_FALSE(R->Locate(u"ID", Variant(52), {}));
  EXPECT_EQ(CurrentId(R), 50);
  EXPECT_TRUE(R->Locate(u"ID", Variant(52), {lopCheckOnServer}));
  EXPECT_EQ(CurrentId(R), 52);
  Tr->Rollback();
}

TEST_F(LocateDbTest, ALookupListFollowsItsKeyDatasetAndFillsItsDescriptions) {
  TDA_Query* K = NewQuery(u"SELECT ID, REF_ID FROM REFS ORDER BY ID");
  K->CalculatedFields()->SetText(u"REF_NAME=VARCHAR(20)");
  TDA_DataSource* KS = NewSource(K);
  TDA_Query* L = NewQuery(u"SELECT ID, NAME FROM LOC ORDER BY ID");
  TStringList Links;
  Links.SetText(u"ID=REF_ID");
  L->SetKeyLinks(&Links);
  TStringList Desc;
  Desc.SetText(u"NAME=REF_NAME");
  L->SetKeyDescLinks(&Desc);
  L->Open();
  L->SetKeySource(KS);
  K->Open();
  struct Step {
    int KeyRow;
    int ListId;  // 0: before the first row
    const char16_t* Name;
  } Steps[] = {
      {1, 4, u"alpha"},
      {2, 0, u""},  // a NULL key part: before the first row
      {3, 0, u""},  // a key the list does not hold
      {4, 5, u"Beta"},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.KeyRow);
    ASSERT_TRUE(K->Locate(u"ID", Variant(S.KeyRow), {}));
    EXPECT_EQ(CurrentId(L), S.ListId);
    if (S.ListId == 0) {
      EXPECT_TRUE(L->Bof());
    }
    EXPECT_EQ(K->FieldByName(u"REF_NAME")->GetAsString(), S.Name);
  }
  // The descriptions are calculations: the key dataset's row is not modified by them.
  EXPECT_EQ(K->State(), dssBrowse);
  L->SetKeySource(nullptr);
}

// ---- Incremental search --------------------------------------------------------------------------

TEST_F(LocateDbTest, IncrementalSearchOnTheOrderingColumn) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
  Q->Open();
  // No ordering column: refused.
  EXPECT_EQ(Raised([&] { Q->IncSearchString(u"5", 1, false); }),
            "Unable to perform search, no ordering defined");
  Q = NewQuery(u"SELECT ID, TXT FROM BIG");
  OrderBy(Q, u"ID");
  Q->Open();
  ASSERT_NE(Q->OrderingField(), nullptr);
  struct Case {
    const char16_t* Text;
    bool SeekNearest;
    bool Found;
    int Id;
  } Cases[] = {
      {u"1234", false, true, 1234},
      // Whole numbers are compared: the fraction is dropped.
      {u"77.9", false, true, 77},
      {u"2999", true, true, 2999},
      // Beyond the last value: the last row with SeekNearest, not found.
      {u"9999", true, false, 3000},
      {u"", false, false, 3000},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    EXPECT_EQ(Q->IncSearchString(C.Text, 1, C.SeekNearest), C.Found);
    EXPECT_EQ(CurrentId(Q), C.Id);
  }
}

TEST_F(LocateDbTest, KeystrokesGatherTheSearchStringUntilAPause) {
  Now = 100000;
  SetTickCountSource([this] { return Now; });
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM LOC");
  OrderBy(Q, u"NAME");
  Q->Open();
  ASSERT_NE(Q->OrderingField(), nullptr);
  EXPECT_TRUE(Q->IncSearchKey(u'B', true, true, false));
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"Beta");
  EXPECT_EQ(Q->IncSearchKeyString(), u"B");
  // Control characters other than the four keys are ignored.
  EXPECT_FALSE(Q->IncSearchKey(1, true, true, false));
  EXPECT_EQ(Q->IncSearchKeyString(), u"B");
  Now += 100;
  Q->IncSearchKey(u'e', true, true, false);
  EXPECT_EQ(Q->IncSearchKeyString(), u"Be");
  // Backspace drops the last character; after a pause longer than the interval a key starts
  // a new string.
  Q->IncSearchKey(8, true, true, false);
  EXPECT_EQ(Q->IncSearchKeyString(), u"B");
  Now += Q->IncSearchKeyInt() + 1;
  EXPECT_TRUE(Q->IncSearchKey(u'A', true, true, false));
  EXPECT_EQ(Q->IncSearchKeyString(), u"A");
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"Alpha");
  // Escape forgets the string; ClearIncSearchString the last searched one too.
  Q->IncSearchKey(27, true, true, false);
  EXPECT_EQ(Q->IncSearchKeyString(), u"");
  Q->ClearIncSearchString();
  EXPECT_EQ(Q->IncSearchLastString(), u"");
}

}  // namespace

// A text column that is itself the key: a search without case (the option) compares without
// case on every tier, the key included, and finds the row whichever tier answers; an exact
// search compares with case on every tier, also on a column searched without case (NOCASE),
// whose case rule covers beginnings only. Both before and after the rows are all buffered.
TEST_F(LocateDbTest, ATextKeySearchedWithoutCaseIsFoundWithoutCaseOnEveryTier) {
  const struct {
    const char* What;
    const char16_t* Value;
    bool CaseOption;
    int Id;  // 0 for none
  } Cases[] = {
      {"other case, option", u"b", true, 5},
      {"other case of two letters, option", u"ab", true, 6},
      {"lower case row, upper value, option", u"A2", true, 4},
      {"same case, option", u"AB", true, 6},
      {"other case, exact", u"b", false, 0},
      {"same case, exact", u"B", false, 5},
  };
  for (bool NoCaseColumn : {false, true}) {
    for (bool AllBuffered : {false, true}) {
      for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.What) + (NoCaseColumn ? ", NOCASE column" : "") +
                     (AllBuffered ? ", all buffered" : ""));
        TDA_Query* Q = NewQuery(u"SELECT ID, CODE FROM LOC ORDER BY ID");
        if (NoCaseColumn) Q->ColumnAttributes()->SetText(u"CODE=NOCASE");
        Q->KeyLinks()->SetText(u"LOC.CODE");
        Q->Open();
        if (AllBuffered) {
          Q->Last();
          Q->First();
        }
        const TDA_LocateOptions Options =
            C.CaseOption ? TDA_LocateOptions{lopCaseInsensitive} : TDA_LocateOptions{};
        EXPECT_EQ(Q->Locate(u"CODE", Variant(C.Value), Options) ? CurrentId(Q) : 0, C.Id);
        // A lookup has no options: it is the exact search.
        if (!C.CaseOption) {
          const Variant Id = Q->Lookup(u"CODE", Variant(C.Value), u"ID");
          EXPECT_EQ(VarIsEmpty(Id) ? 0 : Id.AsInteger(), C.Id);
        }
        delete Q;
      }
    }
  }
}

// The descriptions walk runs application code on each list (a list not prepared yet is prepared
// on its way, firing its handlers): a list another one's handler freed, or took off the key
// dataset, is left alone; the lists still following fill their descriptions.
TEST_F(LocateDbTest, ADescriptionListFreedOrUnhookedOnTheWayIsLeftAlone) {
  for (bool Freed : {true, false}) {
    SCOPED_TRACE(Freed ? "freed" : "taken off the key dataset");
    TDA_Query* K = NewQuery(u"SELECT ID, REF_ID FROM REFS ORDER BY ID");
    K->CalculatedFields()->SetText(u"REF_NAME=VARCHAR(20)\nREF_CODE=VARCHAR(10)");
    TDA_DataSource* KS = NewSource(K);
    const auto List = [&](const Char* Desc) {
      TDA_Query* L = NewQuery(u"SELECT ID, NAME, CODE FROM LOC ORDER BY ID");
      TStringList Links, Descs;
      Links.SetText(u"ID=REF_ID");
      L->SetKeyLinks(&Links);
      Descs.SetText(Desc);
      L->SetKeyDescLinks(&Descs);
      L->SetKeySource(KS);
      return L;
    };
    // Made in this order, the walk reaches the first before the second.
    TDA_Query* First = List(u"NAME=REF_NAME");
    TDA_Query* Second = List(u"CODE=REF_CODE");
    bool Armed = false;
    First->SetAfterPrepare([&](TObject*) {
      if (!Armed || !Second) return;
      Armed = false;
      if (Freed) {
        delete Second;
        Second = nullptr;
      } else {
        Second->SetKeySource(nullptr);
      }
    });
    // The key dataset's first row is described as it opens: the walk prepares the first list.
    Armed = true;
    K->Open();
    EXPECT_FALSE(Armed);
    // The list no longer following gave no description, here nor on the next row; the first
    // one, open now, goes on describing.
    EXPECT_EQ(K->FieldByName(u"REF_CODE")->GetAsString(), u"");
    First->Open();
    ASSERT_TRUE(K->Locate(u"ID", Variant(4), {}));
    EXPECT_EQ(K->FieldByName(u"REF_NAME")->GetAsString(), u"Beta");
    EXPECT_EQ(K->FieldByName(u"REF_CODE")->GetAsString(), u"");
    First->SetKeySource(nullptr);
    delete First;
    delete Second;
    delete KS;
    delete K;
  }
}

// A calculated column has no value the server could compare: a search over it runs over the
// rows, fetched as needed, on every tier (the key links' server search included), in key mode and
// with whole rows alike. A row far past the buffered ones is found, looked up, and a value no row
// holds finds nothing and leaves the row where it was.
TEST_F(LocateDbTest, ASearchOverACalculatedColumnRunsOverTheRows) {
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetFetchWholeRows(!KeyMode);
    Q->CalculatedFields()->SetText(u"CALC=VARCHAR(30)");
    Q->SetOnCalculateField([](TObject*, TDA_Row* R, TDA_Column*) {
      R->ByName(u"CALC")->SetAsString(u"c" + R->ByName(u"ID")->GetAsString());
    });
    Q->Open();
    ASSERT_LT(Q->GetBufferRowCount(), 2000);
    EXPECT_TRUE(Q->Locate(u"CALC", Variant(u"c3"), {}));
    EXPECT_EQ(CurrentId(Q), 3);
    EXPECT_TRUE(Q->Locate(u"CALC", Variant(u"c2999"), {}));
    EXPECT_EQ(CurrentId(Q), 2999);
    EXPECT_EQ(Q->Lookup(u"CALC", Variant(u"c2998"), u"TXT"), Variant(String(u"row 2998")));
    EXPECT_TRUE(VarIsEmpty(Q->Lookup(u"CALC", Variant(u"c4000"), u"TXT")));
    EXPECT_FALSE(Q->Locate(u"CALC", Variant(u"c4000"), {}));
    EXPECT_EQ(CurrentId(Q), 2999);
    delete Q;
  }
}
