// A detail linked to its master through a parameter of its own text (MasterParamLinks): which
// master row a cached row is listed, found and counted under, by the forms the text's WHERE can
// give the comparison of a column with the parameter; and a closed detail asked of the server
// whether it holds rows under a master row, its text holding an unnamed parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

using TRows = std::vector<std::string>;

class ParamLinkRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20), G INTEGER);"
                   "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
                   "CREATE TABLE MDK (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER);"
                   "CREATE TABLE MDQ (ID INTEGER NOT NULL PRIMARY KEY, \"mid\" INTEGER,"
                   "  N VARCHAR(20));"
                   "CREATE TABLE MMC (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10));"
                   "CREATE TABLE MDC (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI, N VARCHAR(20));"});
  }
  void TearDown() override {
    delete D;
    delete M;
    D = M = nullptr;
    QueryDbTest::TearDown();
  }
  // Master rows 10 and 20; detail rows 101 and 102 under row 10 and 201 under row 20, in MDN
  // and in MDQ; MDK mirrors MDN's rows.
  void Seed() {
    for (const char16_t* T : {u"MDK", u"MDN", u"MDQ", u"MM"}) Run(u"DELETE FROM " + String(T));
    Run(u"INSERT INTO MM VALUES (10, 'a', 1)");
    Run(u"INSERT INTO MM VALUES (20, 'b', 2)");
    for (const char16_t* T : {u"MDN", u"MDQ"}) {
      Run(u"INSERT INTO " + String(T) + u" VALUES (101, 10, 'p')");
      Run(u"INSERT INTO " + String(T) + u" VALUES (102, 10, 'q')");
      Run(u"INSERT INTO " + String(T) + u" VALUES (201, 20, 'r')");
    }
    Run(u"INSERT INTO MDK SELECT ID, MID FROM MDN");
    Tr->Commit();
  }
  // The master over MM and a cached live detail over Sql whose parameter MKEY takes the
  // master's column Linked; its edit writes the link column (the second column) and N.
  void OpenPair(const String& Sql, const String& Table, const String& LinkCol, bool KeyMode,
                const String& Linked = u"ID") {
    M = NewQuery(u"SELECT ID, N, G FROM MM ORDER BY ID");
    M->KeyLinks()->SetText(u"MM.ID");
    M->SetRequestLive(true);
    M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N, G = :G WHERE ID = :OLD_ID");
    D = NewQuery(Sql);
    D->KeyLinks()->SetText(Table + u".ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + LinkCol + u" = :" + LinkCol +
                             u", N = :N WHERE ID = :OLD_ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (ID, " + LinkCol +
                               u", N) VALUES (:ID, :" + LinkCol + u", :N)");
    D->MasterParamLinks()->SetText(u"MKEY=" + Linked);
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  // The rows the detail lists, as ID/link value, by ID.
  TRows RowsOf() {
    TRows R;
    for (D->First(); !D->Eof(); D->Next())
      R.push_back(std::to_string(D->Fields()->ColumnAt(0)->GetAsInteger()) + "/" +
                  std::to_string(D->Fields()->ColumnAt(1)->GetAsInteger()));
    std::sort(R.begin(), R.end());
    return R;
  }
  TRows ServerRows(const String& Sql) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Open();
    TRows R;
    for (; !S->Eof(); S->Next())
      R.push_back(std::to_string(S->Fields()->ColumnAt(0)->GetAsInteger()) + "/" +
                  std::to_string(S->Fields()->ColumnAt(1)->GetAsInteger()));
    delete S;
    return R;
  }
  void MasterTo(Integer Id) { ASSERT_TRUE(M->Locate(u"ID", Variant(Id), {})); }
  void FreePair() {
    delete D;
    delete M;
    D = M = nullptr;
    Tr->Rollback();
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
  TDA_DataSource* Src = nullptr;
};

// Row 101 (of master row 10) is given master row 20 by a cached edit of its link column. Where the
// WHERE compares that column of the row with the parameter as a condition of its own, the row
// goes with its cached value: it leaves row 10 at its post and is listed and counted under row 20.
// Where it does not (the comparison inside a sub-select, under NOT, a column of another table, a
// UNION), the row is listed where the server lists it, under row 10, and only there. The apply
// writes the move either way.
TEST_F(ParamLinkRowsDbTest, ACachedRowIsListedUnderTheMasterRowItsComparedColumnNames) {
  struct TCase {
    const char* Name;
    String Sql;
    String Table;
    String LinkCol;
    bool Told;
  };
  const String Order = u"\r\nORDER BY 1";
  const TCase Cases[] = {
      {"lower-case column and parameter", u"SELECT ID, MID, N FROM MDN WHERE mid = :mkey" + Order,
       u"MDN", u"MID", true},
      {"quoted column", u"SELECT ID, MID, N FROM MDN WHERE \"MID\" = :MKEY" + Order, u"MDN",
       u"MID", true},
      {"a table alias", u"SELECT D.ID, D.MID, D.N FROM MDN D WHERE D.MID = :MKEY" + Order, u"MDN",
       u"MID", true},
      {"a quoted lower-case table alias",
       u"SELECT \"d\".ID, \"d\".MID, \"d\".N FROM MDN \"d\" WHERE \"d\".MID = :MKEY" + Order,
       u"MDN", u"MID", true},
      {"a quoted lower-case column",
       u"SELECT ID, \"mid\", N FROM MDQ WHERE \"mid\" = :MKEY" + Order, u"MDQ", u"\"mid\"",
       true},
      {"the parameter twice, reversed, in brackets",
       u"SELECT ID, MID, N FROM MDN WHERE ((:MKEY = MID)) AND :MKEY > 0" + Order, u"MDN", u"MID",
       true},
      {"a join, the detail's column compared",
       u"SELECT MDN.ID, MDN.MID, MDN.N FROM MDN JOIN MDK ON MDK.ID = MDN.ID"
       u" WHERE MDN.MID = :MKEY" + Order,
       u"MDN", u"MID", true},
      {"a join, the other table's column compared",
       u"SELECT MDN.ID, MDN.MID, MDN.N, MDK.MID AS KMID FROM MDN JOIN MDK ON MDK.ID = MDN.ID"
       u" WHERE MDK.MID = :MKEY" + Order,
       u"MDN", u"MID", false},
      {"inside EXISTS",
       u"SELECT ID, MID, N FROM MDN WHERE EXISTS (SELECT 1 FROM MDK K WHERE K.ID = MDN.ID"
       u" AND MID = :MKEY)" + Order,
       u"MDN", u"MID", false},
      {"inside a sub-select",
       u"SELECT ID, MID, N FROM MDN WHERE ID IN (SELECT ID FROM MDK WHERE MID = :MKEY)" + Order,
       u"MDN", u"MID", false},
      {"under NOT", u"SELECT ID, MID, N FROM MDN WHERE NOT (MID <> :MKEY)" + Order, u"MDN", u"MID",
       false},
      {"a UNION",
       u"SELECT ID, MID, N FROM MDN WHERE MID = :MKEY UNION SELECT ID, MID, N FROM MDN"
       u" WHERE 1 = 0" + Order,
       u"MDN", u"MID", false},
  };
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Seed();
      OpenPair(C.Sql, C.Table, C.LinkCol, KeyMode);
      ASSERT_EQ(RowsOf(), (TRows{"101/10", "102/10"}));
      ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(101)), {}));
      D->Edit();
      D->Fields()->ColumnAt(1)->SetAsInteger(20);
      D->Post();
      const TRows Under10 = C.Told ? TRows{"102/10"} : TRows{"101/20", "102/10"};
      const TRows Under20 = C.Told ? TRows{"101/20", "201/20"} : TRows{"201/20"};
      EXPECT_EQ(RowsOf(), Under10) << "after the post";
      EXPECT_EQ(D->RecordCount(), Integer(Under10.size())) << "after the post";
      MasterTo(20);
      EXPECT_EQ(RowsOf(), Under20) << "under master row 20";
      EXPECT_EQ(D->RecordCount(), Integer(Under20.size())) << "under master row 20";
      MasterTo(10);
      EXPECT_EQ(RowsOf(), Under10) << "back under master row 10";
      EXPECT_EQ(D->RecordCount(), Integer(Under10.size())) << "back under master row 10";
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                "(no exception)");
      EXPECT_EQ(ServerRows(u"SELECT ID, " + C.LinkCol + u" FROM " + C.Table + u" ORDER BY ID"),
                (TRows{"101/20", "102/10", "201/20"}));
      FreePair();
    }
}

// A cached new master row with a detail row posted under it (a detail without a cache writes it)
// is not taken back while the server gives that row to the detail's statement, the detail closed
// meanwhile: the closed detail is asked of the server. Its text holds an unnamed parameter in the
// select list before one in its condition (N <> ?); the question keeps the condition's own value.
// A detail row the condition leaves out stands under no row the detail lists: the take-back goes.
TEST_F(ParamLinkRowsDbTest, AClosedDetailAskedForItsRowsKeepsTheValueOfEachUnnamedParameter) {
  struct TCase {
    const char* Name;
    String DetailN;  // the posted detail row's N
    bool Refused;
  };
  const TCase Cases[] = {{"a row the condition keeps", u"tag", true},
                         {"a row the condition leaves out", u"zz", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Seed();
    M = NewQuery(u"SELECT ID, N, G FROM MM ORDER BY ID");
    M->KeyLinks()->SetText(u"MM.ID");
    M->SetRequestLive(true);
    M->SetCachedUpdates(true);
    M->GetInsertSQL()->SetText(u"INSERT INTO MM (ID, N, G) VALUES (:ID, :N, :G)");
    D = NewQuery(u"SELECT ID, MID, N, CAST(? AS VARCHAR(10)) AS TAG FROM MDN WHERE N <> ?"
                 u" ORDER BY ID");
    D->KeyLinks()->SetText(u"MDN.ID");
    D->SetRequestLive(true);
    D->GetInsertSQL()->SetText(u"INSERT INTO MDN (ID, MID, N) VALUES (:ID, :MID, :N)");
    D->MasterLinks()->SetText(u"MID=ID");
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    D->Prepare();
    ASSERT_GE(D->ParamCount(), 2);
    D->Params()->Columns(0)->SetAsString(u"tag");
    D->Params()->Columns(1)->SetAsString(u"zz");
    M->Open();
    D->Open();
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(70);
    M->Post();
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(71);
    D->FieldByName(u"N")->SetAsString(C.DetailN);
    D->Post();
    ASSERT_EQ(ServerRows(u"SELECT ID, MID FROM MDN WHERE ID = 71"), (TRows{"71/70"}));
    D->Close();
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->RevertRecord(); }));
    EXPECT_EQ(Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)) != std::string::npos,
              C.Refused)
        << Msg;
    EXPECT_EQ(M->Locate(u"ID", Variant(Integer(70)), {}), C.Refused) << "the master row 70";
    FreePair();
  }
}

// A detail linked both by a master-field link (MID=ID) and through a parameter (MKEY=N, the WHERE
// comparing the detail's N with it) names its master row by both columns: a cached edit listed
// under the master row both name, and under none when they name no one row. A cached new row
// left NULL in the parameter's column names no master row by it: it stays under the master row
// its other link names. Each list is counted as listed, and the apply writes every change.
TEST_F(ParamLinkRowsDbTest, AMasterFieldLinkAndAParameterLinkTogetherNameTheMasterRow) {
  struct TCase {
    const char* Name;
    Integer Mid;
    String N;
    TRows Under10, Under20;
  };
  const TCase Cases[] = {
      {"both moved to row 20", 20, u"b", {"102/10"}, {"101/20", "201/20"}},
      {"the field link moved alone", 20, u"a", {"102/10"}, {"201/20"}},
      {"the parameter link moved alone", 10, u"b", {"102/10"}, {"201/20"}},
  };
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Seed();
      Run(u"UPDATE MDN SET N = 'a' WHERE MID = 10");
      Run(u"UPDATE MDN SET N = 'b' WHERE MID = 20");
      Tr->Commit();
      OpenPair(u"SELECT ID, MID, N FROM MDN WHERE MDN.N = :MKEY ORDER BY ID", u"MDN", u"MID",
               KeyMode, u"N");
      D->MasterLinks()->SetText(u"MID=ID");
      D->Close();
      D->Open();
      ASSERT_EQ(RowsOf(), (TRows{"101/10", "102/10"}));
      ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(101)), {}));
      D->Edit();
      D->FieldByName(u"MID")->SetAsInteger(C.Mid);
      D->FieldByName(u"N")->SetAsString(C.N);
      D->Post();
      // A new row whose N is left NULL, under row 10 by its field link.
      D->Append();
      D->FieldByName(u"ID")->SetAsInteger(103);
      D->Post();
      TRows Under10 = C.Under10;
      Under10.push_back("103/10");
      std::sort(Under10.begin(), Under10.end());
      for (const Integer Row : {10, 20, 10}) {
        SCOPED_TRACE(Row);
        MasterTo(Row);
        const TRows& Expected = Row == 10 ? Under10 : C.Under20;
        EXPECT_EQ(RowsOf(), Expected);
        EXPECT_EQ(D->RecordCount(), Integer(Expected.size()));
      }
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                "(no exception)");
      EXPECT_EQ(ServerRows(u"SELECT ID, MID FROM MDN WHERE ID IN (101, 103) ORDER BY ID"),
                (TRows{"101/" + std::to_string(C.Mid), "103/10"}));
      FreePair();
    }
}

// A cached edit leaving the compared column of row 101 NULL (the parameter MKEY takes the master's
// G: 10 on row 10, on row 20 either NULL, where the server lists no detail row, or 20): the
// NULL names no master row, and the row stays listed where the server lists it, under row 10,
// and not under row 20. A cached new row left NULL there is listed under whichever master row is
// current, row 20 too. Each list is counted as listed.
TEST_F(ParamLinkRowsDbTest, ANullInTheComparedColumnOrTheMasterValueNamesNoMasterRow) {
  for (const bool MasterNull : {true, false})
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(MasterNull ? "row 20's value NULL" : "row 20's value 20") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Seed();
      Run(u"UPDATE MM SET G = 10 WHERE ID = 10");
      Run(MasterNull ? u"UPDATE MM SET G = NULL WHERE ID = 20"
                     : u"UPDATE MM SET G = 20 WHERE ID = 20");
      Tr->Commit();
      OpenPair(u"SELECT ID, MID, N FROM MDN WHERE MID = :MKEY ORDER BY ID", u"MDN", u"MID",
               KeyMode, u"G");
      ASSERT_EQ(RowsOf(), (TRows{"101/10", "102/10"}));
      ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(101)), {}));
      D->Edit();
      D->FieldByName(u"MID")->Clear();
      D->Post();
      D->Append();
      D->FieldByName(u"ID")->SetAsInteger(103);
      D->Post();
      const TRows Under20 = MasterNull ? TRows{"103/0"} : TRows{"103/0", "201/20"};
      for (const Integer Row : {10, 20, 10}) {
        SCOPED_TRACE(Row);
        MasterTo(Row);
        const TRows Expected = Row == 10 ? TRows{"101/0", "102/10", "103/0"} : Under20;
        EXPECT_EQ(RowsOf(), Expected);
        EXPECT_EQ(D->RecordCount(), Integer(Expected.size()));
      }
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                "(no exception)");
      EXPECT_EQ(
          ServerRows(u"SELECT ID, COALESCE(MID, 0) FROM MDN WHERE ID IN (101, 103) ORDER BY ID"),
          (TRows{"101/0", "103/0"}));
      FreePair();
    }
}

// The master row's key edited (10 to 15) and posted by a master without a cache: the parameter
// takes the new key, and the server lists no detail row under it (its rows still name 10). The
// detail's cached edit of row 102 names row 10 as well: it is listed and counted nowhere, as the
// server's rows are, and its apply writes it as it was cached.
TEST_F(ParamLinkRowsDbTest, AMasterKeyEditLeavesTheRowsItsParameterNoLongerNames) {
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    Seed();
    OpenPair(u"SELECT ID, MID, N FROM MDN WHERE MID = :MKEY ORDER BY ID", u"MDN", u"MID",
             KeyMode);
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(102)), {}));
    D->Edit();
    D->FieldByName(u"N")->SetAsString(u"edited");
    D->Post();
    MasterTo(10);
    M->Edit();
    M->FieldByName(u"ID")->SetAsInteger(15);
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
    EXPECT_EQ(RowsOf(), TRows{}) << "under master row 15";
    EXPECT_EQ(D->RecordCount(), 0) << "under master row 15";
    MasterTo(20);
    EXPECT_EQ(RowsOf(), (TRows{"201/20"}));
    EXPECT_EQ(D->RecordCount(), 1);
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })), "(no exception)");
    EXPECT_EQ(ServerRows(u"SELECT ID, MID FROM MDN WHERE N = 'edited'"), (TRows{"102/10"}));
    FreePair();
  }
}

// The WHERE as the server takes it decides, macros substituted: written "MID = :MKEY AND [[X]]",
// the macro X standing for "1 = 1 OR MID = 20", the text lists every row of master row 20 under
// each master row besides its own, so no condition of its own compares MID with the parameter.
// Row 101 given master row 20 by a cached edit is listed where the server lists it: under row 10
// (where it stays after the apply too), and not yet under row 20, which the server gives it only
// once the edit is written.
TEST_F(ParamLinkRowsDbTest, AMacroInTheWhereIsReadAsTheServerTakesIt) {
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    Seed();
    M = NewQuery(u"SELECT ID, N, G FROM MM ORDER BY ID");
    M->KeyLinks()->SetText(u"MM.ID");
    D = NewQuery(u"SELECT ID, MID, N FROM MDN WHERE MID = :MKEY AND [[X]] ORDER BY ID");
    D->SetMacroBegin(u"[[");
    D->SetMacroEnd(u"]]");
    D->SetOnMacroSubstitute([](TObject*, const String& Name, String& Text, bool&) {
      if (Name == u"X") Text = u"1 = 1 OR MID = 20";
    });
    D->KeyLinks()->SetText(u"MDN.ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
    D->MasterParamLinks()->SetText(u"MKEY=ID");
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    ASSERT_EQ(RowsOf(), (TRows{"101/10", "102/10", "201/20"}));
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(101)), {}));
    D->Edit();
    D->FieldByName(u"MID")->SetAsInteger(20);
    D->Post();
    for (const Integer Row : {10, 20, 10}) {
      SCOPED_TRACE(Row);
      MasterTo(Row);
      const TRows Expected =
          Row == 10 ? TRows{"101/20", "102/10", "201/20"} : TRows{"201/20"};
      EXPECT_EQ(RowsOf(), Expected);
      EXPECT_EQ(D->RecordCount(), Integer(Expected.size()));
    }
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })), "(no exception)");
    FreePair();
  }
}

// The server compares the column with the parameter by the column's collation: under master row
// 'ABC' a case-insensitive column lists its rows 'abc' and 'ABC' alike. An edit of another column
// of row 'abc', posted (written, or cached), leaves it where the server lists it.
TEST_F(ParamLinkRowsDbTest, ARowTheServerComparesEqualStaysUnderItsMasterRowAtItsPost) {
  for (const bool Cached : {false, true}) {
    SCOPED_TRACE(Cached ? "cached" : "written");
    Run(u"DELETE FROM MDC");
    Run(u"DELETE FROM MMC");
    Run(u"INSERT INTO MMC VALUES (1, 'ABC')");
    Run(u"INSERT INTO MDC VALUES (11, 'abc', 'x')");
    Run(u"INSERT INTO MDC VALUES (12, 'ABC', 'y')");
    Tr->Commit();
    M = NewQuery(u"SELECT ID, CODE FROM MMC ORDER BY ID");
    M->KeyLinks()->SetText(u"MMC.ID");
    D = NewQuery(u"SELECT ID, CODE, N FROM MDC WHERE CODE = :P ORDER BY ID");
    D->KeyLinks()->SetText(u"MDC.ID");
    D->SetRequestLive(true);
    D->SetCachedUpdates(Cached);
    D->GetEditSQL()->SetText(u"UPDATE MDC SET N = :N WHERE ID = :OLD_ID");
    D->MasterParamLinks()->SetText(u"P=CODE");
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
    D->Edit();
    D->FieldByName(u"N")->SetAsString(u"z");
    D->Post();
    std::vector<Integer> Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, (std::vector<Integer>{11, 12}));
    EXPECT_EQ(D->RecordCount(), 2);
    FreePair();
  }
}

}  // namespace
