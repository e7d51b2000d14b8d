// A detail linked to its master through a parameter of its own text ("WHERE CODE = :P") whose
// compared column has a named collation: whether a posted row stays under the master row is the
// server's own comparison of that column's value with the master's, whatever the collation's
// name says (a name may say nothing of its rule, or say what it does not do), and an
// accent-blind collation takes only the accents of the same letter alike, not any two letters.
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

class ParamLinkJudgeDbTest : public parampairs::PairDbTest {
protected:
  static void SetUpTestSuite() {
    // The detail tables' collations: case- and accent-blind by a name that says so (DAI),
    // case-blind (DNC) and case- and accent-blind (DNA) by names that say nothing, and one
    // whose name reads case-blind while it keeps case (DKC); a case-blind one by a quoted name,
    // which the server is not asked by (DQN).
    CreateDatabase(
        {.Script = "CREATE COLLATION NOCASE FOR UTF8 FROM UNICODE CASE INSENSITIVE;"
                   "CREATE COLLATION NOMARK FOR UTF8 FROM UNICODE CASE INSENSITIVE"
                   "  ACCENT INSENSITIVE;"
                   "CREATE COLLATION KEEPS_CI FOR UTF8 FROM UNICODE;"
                   "CREATE COLLATION \"no case\" FOR UTF8 FROM UNICODE CASE INSENSITIVE;"
                   "CREATE TABLE MMX (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8);"
                   "CREATE TABLE DAI (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI, N VARCHAR(20));"
                   "CREATE TABLE DNC (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE NOCASE, N VARCHAR(20));"
                   "CREATE TABLE DNA (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE NOMARK, N VARCHAR(20));"
                   "CREATE TABLE DKC (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE KEEPS_CI, N VARCHAR(20));"
                   "CREATE TABLE DQN (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE \"no case\", N VARCHAR(20));"});
  }
  // Master row 1 ('ABC'); detail rows 11 and 12 of Table holding Code11 and 'ABC', and row 13
  // ('x') under no master row.
  void Seed(const String& Table, const String& Code11) {
    Run(u"DELETE FROM " + Table);
    Run(u"DELETE FROM MMX");
    Run(u"INSERT INTO MMX VALUES (1, 'ABC')");
    Run(u"INSERT INTO " + Table + u" VALUES (11, '" + Code11 + u"', 'x')");
    Run(u"INSERT INTO " + Table + u" VALUES (12, 'ABC', 'y')");
    Run(u"INSERT INTO " + Table + u" VALUES (13, 'x', 'w')");
    Tr->Commit();
  }
  void OpenPair(const String& Table, bool Cached, bool KeyMode) {
    PairDbTest::OpenPair(u"SELECT ID, CODE FROM MMX ORDER BY ID", Table, u"CODE", Cached, KeyMode,
                         false);
  }
  // The IDs the server lists under master row 1 (the test's transaction).
  TIds ServerIds(const String& Table) { return PairDbTest::ServerIds(Table, u"CODE"); }
  // Row 11 seeded with From (listed under master row 1), its column Column set to To and posted:
  // the rows listed and counted after, and (written) those the server lists.
  void EditAndCheck(const String& Table, const String& From, const String& Column,
                    const String& To, const TIds& Expected) {
    for (const bool Cached : {false, true})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(Cached ? "cached" : "written") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Seed(Table, From);
        ASSERT_EQ(ServerIds(Table), (TIds{11, 12}));
        OpenPair(Table, Cached, KeyMode);
        ASSERT_EQ(Listed(), (TIds{11, 12}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
        D->Edit();
        D->FieldByName(Column)->SetAsString(To);
        D->Post();
        EXPECT_EQ(Listed(), Expected);
        EXPECT_EQ(D->RecordCount(), static_cast<Integer>(Expected.size()));
        if (!Cached) EXPECT_EQ(ServerIds(Table), Expected);
        FreePair();
      }
  }
};

// Row 11's compared column is edited: it stays under master row 1 exactly where the server
// still compares the new value equal to 'ABC' by the column's collation. An accent-blind
// collation takes an accent of the same letter alike, not another letter that has an accent;
// a collation's name may say nothing of its rule, or read case-blind while it keeps case.
TEST_F(ParamLinkJudgeDbTest, AnEditOfTheComparedColumnStaysExactlyWhereTheServerComparesEqual) {
  struct TCase {
    const char* Name;
    String Table, From, To;
    bool Stays;
  };
  const TCase Cases[] = {
      {"accent-blind, c to an accented other letter", u"DAI", u"abc", u"ab\u00e9", false},
      {"accent-blind, c to an accented a", u"DAI", u"abc", u"ab\u00e0", false},
      {"accent-blind, c to c with a cedilla", u"DAI", u"abc", u"ab\u00e7", true},
      {"accent-blind, a to an accented capital a", u"DAI", u"abc", u"\u00c1bc", true},
      {"case-blind by a silent name, other case", u"DNC", u"abc", u"aBc", true},
      {"case-blind by a silent name, accent", u"DNC", u"abc", u"\u00e1bc", false},
      {"case-blind by a silent name, other letter", u"DNC", u"abc", u"abd", false},
      {"accent-blind by a silent name, accent and case", u"DNA", u"abc", u"\u00c1Bc", true},
      {"accent-blind by a silent name, accented other letter", u"DNA", u"abc", u"ab\u00e9",
       false},
      {"name reads case-blind, keeps case, other case", u"DKC", u"ABC", u"abc", false},
      {"name reads case-blind, keeps case, trailing blank", u"DKC", u"ABC", u"ABC ", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EditAndCheck(C.Table, C.From, u"CODE", C.To, C.Stays ? TIds{11, 12} : TIds{12});
  }
}

// A collation the server is not asked about (its name is no plain one): texts alike but for
// their letters' case or accents are taken as one key, so that the row stays where the server
// lists it; another letter or length still moves it away.
TEST_F(ParamLinkJudgeDbTest, ACollationNotAskedAboutKeepsARowAlikeButForCaseWhereItWasListed) {
  struct TCase {
    const char* Name;
    String Column, To;
    bool Stays;
  };
  const TCase Cases[] = {
      {"other column", u"N", u"z", true},
      {"other case", u"CODE", u"aBc", true},
      {"other letter", u"CODE", u"abd", false},
      {"longer", u"CODE", u"abcd", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EditAndCheck(u"DQN", u"abc", C.Column, C.To, C.Stays ? TIds{11, 12} : TIds{12});
  }
}

// A row the server lists under master row 1 by a collation whose name says nothing of its rule
// stays listed and counted there at a post of another column.
TEST_F(ParamLinkJudgeDbTest, ARowListedByASilentlyNamedCollationStaysAtAPostOfAnotherColumn) {
  struct TCase {
    const char* Name;
    String Table, Code11;
  };
  const TCase Cases[] = {
      {"case-blind", u"DNC", u"abc"},
      {"accent-blind", u"DNA", u"\u00e1bC"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EditAndCheck(C.Table, C.Code11, u"N", u"z", TIds{11, 12});
  }
}

}  // namespace
