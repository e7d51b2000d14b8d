// A detail linked to its master through a parameter of its own text ("WHERE CODE = :P"), whose
// compared column is text: a posted row stays under the master row as long as the server's
// comparison of that column with the master's value (by the column's collation, the shorter text
// padded with blanks) finds them equal, and leaves it when it does not, written or cached, in key
// mode and reading whole rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "param_pairs.h"
#include "query_db_fixture.h"

namespace {

using parampairs::TIds;

class ParamLinkCollationDbTest : public parampairs::PairDbTest {
protected:
  static void SetUpTestSuite() {
    // The detail tables: case-blind (DCI), case- and accent-blind (DAI), the set's own
    // collation, which compares characters as they are (DBN), and a named collation that keeps
    // case and accents (DDE).
    CreateDatabase(
        {.Script = "CREATE TABLE MMX (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8, CCODE CHAR(10) CHARACTER SET UTF8);"
                   "CREATE TABLE DCI (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI, N VARCHAR(20));"
                   "CREATE TABLE DAI (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI, N VARCHAR(20));"
                   "CREATE TABLE DBN (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8, N VARCHAR(20));"
                   "CREATE TABLE DDE (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET ISO8859_1 COLLATE DE_DE, N VARCHAR(20));"});
  }
  // Master row 1 ('ABC' in both columns); detail rows 11 and 12 of Table holding Code11 and
  // Code12, and row 13 ('x') under no master row.
  void Seed(const String& Table, const String& Code11, const String& Code12) {
    Run(u"DELETE FROM " + Table);
    Run(u"DELETE FROM MMX");
    Run(u"INSERT INTO MMX VALUES (1, 'ABC', 'ABC')");
    Run(u"INSERT INTO " + Table + u" VALUES (11, '" + Code11 + u"', 'x')");
    Run(u"INSERT INTO " + Table + u" VALUES (12, '" + Code12 + u"', 'y')");
    Run(u"INSERT INTO " + Table + u" VALUES (13, 'x', 'w')");
    Tr->Commit();
  }
  void OpenPair(const String& Table, const String& Linked, bool Cached, bool KeyMode,
                bool ByField = false) {
    PairDbTest::OpenPair(u"SELECT ID, CODE, CCODE FROM MMX ORDER BY ID", Table, Linked, Cached,
                         KeyMode, ByField);
  }
};

// Rows 11 and 12 both stand under master row 1 by the server's comparison, row 11 not byte for
// byte: in another letter case, with an accent, with a trailing blank, or against the master's
// CHAR value padded to its length; linked through a parameter or as a master field. An edit of
// another column of row 11, posted, leaves both rows listed and counted.
TEST_F(ParamLinkCollationDbTest, ARowTheServerListsStaysUnderItsMasterRowAtAPostOfAnotherColumn) {
  struct TCase {
    const char* Name;
    String Table, Linked, Code11, Code12;
    bool ByField;
  };
  const TCase Cases[] = {
      {"case-blind collation", u"DCI", u"CODE", u"abc", u"ABC", false},
      {"accent-blind collation", u"DAI", u"CODE", u"\u00e1bC", u"ABC", false},
      {"trailing blank", u"DBN", u"CODE", u"ABC ", u"ABC", false},
      {"CHAR master value", u"DBN", u"CCODE", u"ABC", u"ABC  ", false},
      {"case-blind collation, master field", u"DCI", u"CODE", u"abc", u"ABC", true},
      {"CHAR master value, master field", u"DBN", u"CCODE", u"ABC", u"ABC  ", true},
  };
  for (const TCase& C : Cases)
    for (const bool Cached : {false, true})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Cached ? ", cached" : ", written") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Seed(C.Table, C.Code11, C.Code12);
        ASSERT_EQ(ServerIds(C.Table, C.Linked), (TIds{11, 12}));
        OpenPair(C.Table, C.Linked, Cached, KeyMode, C.ByField);
        ASSERT_EQ(Listed(), (TIds{11, 12}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"z");
        D->Post();
        EXPECT_EQ(Listed(), (TIds{11, 12}));
        EXPECT_EQ(D->RecordCount(), 2);
        if (D->Locate(u"ID", Variant(Integer(11)), {}))
          EXPECT_EQ(D->FieldByName(u"N")->GetAsString(), u"z");
        else
          ADD_FAILURE() << "row 11 is not found";
        FreePair();
      }
}

// Row 11's compared column itself is edited. The row stays under master row 1 where the server
// still finds the new value equal to the master's by the column's collation, and leaves it
// where it does not: a change of case only under the set's own collation, another letter or
// another length under the blind ones. The written run asks the server, which must agree.
TEST_F(ParamLinkCollationDbTest, AnEditOfTheComparedColumnLeavesWhereTheServerListsTheRowNoMore) {
  struct TCase {
    const char* Name;
    String Table, From, To;
    bool Stays;
  };
  const TCase Cases[] = {
      {"case-blind, other case", u"DCI", u"abc", u"aBc", true},
      {"case-blind, other letter", u"DCI", u"abc", u"abd", false},
      {"case-blind, longer", u"DCI", u"abc", u"abcd", false},
      {"case-blind, accent", u"DCI", u"abc", u"\u00e1bc", false},
      {"accent-blind, accent and case", u"DAI", u"abc", u"\u00c1Bc", true},
      {"accent-blind, other letter", u"DAI", u"abc", u"abx", false},
      {"own collation, other case", u"DBN", u"ABC", u"abc", false},
      {"own collation, leading blank", u"DBN", u"ABC", u" ABC", false},
      {"named collation keeping case, other case", u"DDE", u"ABC", u"abc", false},
      {"named collation keeping case, trailing blank", u"DDE", u"ABC", u"ABC ", true},
  };
  for (const TCase& C : Cases)
    for (const bool Cached : {false, true})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Cached ? ", cached" : ", written") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Seed(C.Table, C.From, u"ABC");
        OpenPair(C.Table, u"CODE", Cached, KeyMode);
        ASSERT_EQ(Listed(), (TIds{11, 12}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
        D->Edit();
        D->FieldByName(u"CODE")->SetAsString(C.To);
        D->Post();
        const TIds Expected = C.Stays ? TIds{11, 12} : TIds{12};
        EXPECT_EQ(Listed(), Expected);
        EXPECT_EQ(D->RecordCount(), static_cast<Integer>(Expected.size()));
        if (!Cached) EXPECT_EQ(ServerIds(C.Table, u"CODE"), Expected);
        FreePair();
      }
}

// A compared column cleared names no master row, also under a case-blind collation (a NULL is
// never taken for a text alike but for its case): written, the server lists the row under none
// and it leaves; cached, it is kept where it was listed until its change is written.
TEST_F(ParamLinkCollationDbTest, ACompareColumnClearedLeavesWhenWrittenStaysWhileCached) {
  for (const bool Cached : {false, true}) {
    SCOPED_TRACE(Cached ? "cached" : "written");
    Seed(u"DCI", u"abc", u"ABC");
    OpenPair(u"DCI", u"CODE", Cached, false);
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
    D->Edit();
    D->FieldByName(u"CODE")->Clear();
    D->Post();
    const TIds Expected = Cached ? TIds{11, 12} : TIds{12};
    EXPECT_EQ(Listed(), Expected);
    EXPECT_EQ(D->RecordCount(), static_cast<Integer>(Expected.size()));
    FreePair();
  }
}

}  // namespace
