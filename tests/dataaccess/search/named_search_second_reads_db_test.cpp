// An incremental search over a column of a language's collation (Czech: "č" after "c", "ch"
// after "h"), ascending and descending, on a few rows, some of them equal: the row found, or the
// nearest one (the row where the typed text would stand in the order's direction) for a text
// before every row, past every row and between rows, also with a filter hiding rows, and a filter
// kept in memory that compares the texts without their trailing blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"

namespace {

// Ordered ascending by P, ID: abc 1, bod 2, cena 3, cena 4, cena 5, čaj 6, dub 7, hora 8,
// chata 9, zeta 10; descending by P DESC, ID: zeta 10, chata 9, hora 8, dub 7, čaj 6, cena 3,
// cena 4, cena 5, bod 2, abc 1.
const char* const Script =
    "CREATE TABLE NS (ID INTEGER NOT NULL PRIMARY KEY,"
    " P VARCHAR(12) CHARACTER SET WIN1250 COLLATE PXW_CSY);"
    "INSERT INTO NS VALUES (1, 'abc');"
    "INSERT INTO NS VALUES (2, 'bod');"
    "INSERT INTO NS VALUES (3, 'cena');"
    "INSERT INTO NS VALUES (4, 'cena');"
    "INSERT INTO NS VALUES (5, 'cena');"
    "INSERT INTO NS VALUES (6, '\xC4\x8D" "aj');"
    "INSERT INTO NS VALUES (7, 'dub');"
    "INSERT INTO NS VALUES (8, 'hora');"
    "INSERT INTO NS VALUES (9, 'chata');"
    "INSERT INTO NS VALUES (10, 'zeta');";

class NamedSearchDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection(u"UTF8");
    Db->Connect();
    Tr = NewTransaction(Db);
  }
  // Hidden: the rows of these IDs are not shown (by the dataset's filter event); InMem: a filter
  // kept in memory.
  TDA_Query* Ordered(bool Keys, bool Desc, std::vector<Integer> Hidden = {},
                     const String& InMem = u"") {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, P FROM NS");
    Q->KeyLinks()->SetText(u"NS.ID");
    Q->SetFetchWholeRows(!Keys);
    TStringList Items, Links;
    Items.SetText(Desc ? u"By=P DESC, ID" : u"By=P, ID");
    Links.SetText(u"P=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    if (!Hidden.empty()) {
      Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const Integer Id = R->ByName(u"ID")->GetAsInteger();
        Accept = std::find(Hidden.begin(), Hidden.end(), Id) == Hidden.end();
      });
      Q->SetFiltered(true);
    }
    if (!InMem.empty()) {
      Q->SetFilterInMemText(InMem);
      Q->SetFiltered(true);
    }
    return Q;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

TEST_F(NamedSearchDbTest, FindsTheRowOrTheNearestInTheOrdersDirection) {
  struct Case {
    const char16_t* Typed;
    bool Desc;
    bool Nearest;
    bool Found;
    Integer Id;  // the row the dataset stands on afterwards
  };
  const Case Cases[] = {
      // Equal to several rows: the first of them in the order.
      {u"cena", false, false, true, 3},
      {u"cena", true, false, true, 3},
      {u"ce", true, true, true, 3},
      {u"\u010D", true, false, true, 6},
      {u"ch", true, false, true, 9},
      // Between rows: the row where the text would stand.
      {u"e", false, true, false, 8},
      {u"e", true, true, false, 7},
      {u"ci", false, true, false, 6},
      {u"ci", true, true, false, 3},
      // Before every row, past every row.
      {u"0", false, true, false, 1},
      {u"0", true, true, false, 1},
      {u"zz", false, true, false, 10},
      {u"zz", true, true, false, 10},
      // Without the nearest row the dataset stays where it was (the first row).
      {u"e", false, false, false, 1},
      {u"e", true, false, false, 10},
  };
  for (const bool Keys : {true, false}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Keys ? "by keys, " : "whole rows, ") +
                   (C.Desc ? "descending: " : "ascending: ") + StringToUtf8(C.Typed) +
                   (C.Nearest ? ", nearest" : ""));
      TDA_Query* Q = Ordered(Keys, C.Desc);
      Q->Open();
      EXPECT_EQ(Q->IncSearchString(C.Typed, 1, C.Nearest), C.Found);
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Id);
      delete Q;
    }
  }
}

// Rows hidden by a filter are passed: the row found, or the nearest one, is a row shown. A filter
// kept in memory compares the collation's texts without their trailing blanks ('cena ' hides
// every "cena" row).
TEST_F(NamedSearchDbTest, AFilterHidesTheRowsTheSearchPasses) {
  struct Case {
    const char* Name;
    std::vector<Integer> Hidden;
    const char16_t* InMem;
    const char16_t* Typed;
    bool Desc;
    bool Found;
    Integer Id;
  } Cases[] = {
      {"the nearest row hidden", {8}, u"", u"e", false, false, 9},
      {"the nearest row hidden", {7}, u"", u"e", true, false, 6},
      {"the first equal row hidden", {3}, u"", u"cena", false, true, 4},
      {"the first equal row hidden", {3}, u"", u"cena", true, true, 4},
      {"the last rows hidden", {9, 10}, u"", u"zz", false, false, 8},
      {"the first rows hidden", {9, 10}, u"", u"zz", true, false, 8},
      {"the equal rows hidden in memory", {}, u"P <> 'cena '", u"cena", false, false, 6},
      {"the equal rows hidden in memory", {}, u"P <> 'cena '", u"cena", true, false, 2},
      {"the equal rows kept in memory", {}, u"P = 'cena  '", u"cena", true, true, 3},
  };
  for (const bool Keys : {true, false}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Keys ? ", by keys, " : ", whole rows, ") +
                   (C.Desc ? "descending: " : "ascending: ") + StringToUtf8(C.Typed));
      TDA_Query* Q = Ordered(Keys, C.Desc, C.Hidden, C.InMem);
      Q->Open();
      EXPECT_EQ(Q->IncSearchString(C.Typed, 1, true), C.Found);
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Id);
      delete Q;
    }
  }
}

// Typed key by key, each key searches on from the nearest row the text before it left: the row
// found, or the nearest one, is the one the whole text gives at once, in both directions.
TEST_F(NamedSearchDbTest, TypedKeyByKeyTheSearchGoesOnFromTheNearestRow) {
  struct Case {
    const char16_t* Typed;
    bool Desc;
    Integer Id;
  };
  const Case Cases[] = {
      {u"ci", false, 6}, {u"ci", true, 3}, {u"ce", true, 3},  {u"ch", true, 9},
      {u"ha", false, 8}, {u"ha", true, 7}, {u"zz", true, 10}, {u"zz", false, 10},
  };
  for (const bool Keys : {true, false}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Keys ? "by keys, " : "whole rows, ") +
                   (C.Desc ? "descending: " : "ascending: ") + StringToUtf8(C.Typed));
      TDA_Query* Q = Ordered(Keys, C.Desc);
      Q->Open();
      for (const char16_t* K = C.Typed; *K; ++K)
        Q->IncSearchKey(*K, /*KeyByKey=*/true, /*AllowTimeout=*/false, /*SeekNearest=*/true);
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Id);
      delete Q;
    }
  }
}
