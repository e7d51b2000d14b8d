// A cached detail whose link column compares by a case-blind collation: a row whose link value
// differs from its master's only by case or trailing blanks is the master row's row to the
// server, and the cache's own questions about it (does the server hold a row under a new master
// row, did an edit move a row to another master row) answer as the server lists it.
#include <gtest/gtest.h>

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

using TIds = std::vector<Integer>;

bool Refused(const std::string& Msg) {
  return Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)) != std::string::npos;
}

class LinkCollationComparesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE MMX (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8);"
                   "CREATE TABLE DCI (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI, N VARCHAR(20));"});
  }
  String CharSet() const override { return u"UTF8"; }
  void TearDown() override {
    FreePair();
    QueryDbTest::TearDown();
  }
  // Master rows 1 ('ABC') and 2 ('XYZ'); detail rows 11 (Code11) and 12 ('ABC'), and 13 ('x')
  // under no master row.
  void Seed(const String& Code11) {
    Run(u"DELETE FROM DCI");
    Run(u"DELETE FROM MMX");
    Run(u"INSERT INTO MMX VALUES (1, 'ABC')");
    Run(u"INSERT INTO MMX VALUES (2, 'XYZ')");
    Run(u"INSERT INTO DCI VALUES (11, '" + Code11 + u"', 'x')");
    Run(u"INSERT INTO DCI VALUES (12, 'ABC', 'y')");
    Run(u"INSERT INTO DCI VALUES (13, 'x', 'w')");
    Tr->Commit();
  }
  // The master over MMX and a live cached detail over DCI linked by CODE: through a parameter of
  // its own text (ByParam) or a master-field link.
  void OpenPair(bool ByParam, bool MasterCached, bool KeyMode, bool DetailCached = true) {
    M = NewQuery(u"SELECT ID, CODE FROM MMX ORDER BY ID");
    M->KeyLinks()->SetText(u"MMX.ID");
    M->SetRequestLive(true);
    M->SetCachedUpdates(MasterCached);
    M->GetInsertSQL()->SetText(u"INSERT INTO MMX (ID, CODE) VALUES (:ID, :CODE)");
    D = NewQuery(ByParam ? u"SELECT ID, CODE, N FROM DCI WHERE CODE = :P ORDER BY ID"
                         : u"SELECT ID, CODE, N FROM DCI ORDER BY ID");
    D->KeyLinks()->SetText(u"DCI.ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(DetailCached);
    D->GetEditSQL()->SetText(u"UPDATE DCI SET CODE = :CODE, N = :N WHERE ID = :OLD_ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO DCI (ID, CODE, N) VALUES (:ID, :CODE, :N)");
    if (ByParam)
      D->MasterParamLinks()->SetText(u"P=CODE");
    else
      D->MasterLinks()->SetText(u"CODE=CODE");
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  // The IDs the server lists under master row 1 (the test's transaction).
  TIds ServerIds() {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(
        u"SELECT D.ID FROM DCI D JOIN MMX ON MMX.ID = 1 AND D.CODE = MMX.CODE ORDER BY D.ID");
    S->Open();
    TIds R;
    for (; !S->Eof(); S->Next()) R.push_back(S->Fields()->ColumnAt(0)->GetAsInteger());
    delete S;
    return R;
  }
  TIds Listed() {
    TIds Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
    return Ids;
  }
  void FreePair() {
    delete D;
    delete M;
    D = M = nullptr;
    if (Tr->Started()) Tr->Rollback();
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
  TDA_DataSource* Src = nullptr;
};

struct TLinkCase {
  const char* Name;
  String Code11;
};

// Row 11 written as the master's key in another case or with a trailing blank: the server lists
// it under that master row all the same, as it lists the row written as the key itself.
const TLinkCase LinkCases[] = {
    {"as the key", u"ABC"},
    {"other case", u"abc"},
    {"trailing blank", u"ABC "},
    {"other case and trailing blanks", u"aBc  "},
};

// A cached new master row under whose key the server lists a detail row cannot be taken back,
// whether or not that row has a cached edit of another column: the edit leaves the row where
// the server lists it.
TEST_F(LinkCollationComparesDbTest, ANewMasterRowWithADetailRowTheServerListsUnderItIsKept) {
  for (const TLinkCase& C : LinkCases)
    for (const bool ByParam : {true, false})
      for (const bool Edited : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (ByParam ? ", parameter link" : ", field link") +
                     (Edited ? ", other column edited" : ", unedited"));
        Seed(C.Code11);
        Run(u"DELETE FROM DCI WHERE ID = 12");
        Tr->Commit();
        OpenPair(ByParam, /*MasterCached=*/true, /*KeyMode=*/false);
        ASSERT_NO_THROW(M->Append());
        ASSERT_NO_THROW(M->FieldByName(u"ID")->SetAsInteger(3));
        ASSERT_NO_THROW(M->FieldByName(u"CODE")->SetAsString(u"ABC"));
        ASSERT_NO_THROW(M->Post());
        ASSERT_EQ(Listed(), (TIds{11}));
        if (Edited) {
          ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"z");
          D->Post();
        }
        const std::string Msg =
            StringToUtf8(testsupport::MessageOf([&] { M->CancelUpdates(); }));
        EXPECT_TRUE(Refused(Msg)) << Msg;
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 3);
        EXPECT_EQ(Listed(), (TIds{11}));
        FreePair();
      }
}

// Row 11's cached edit gives its link column the master's key in another case or with trailing
// blanks: the key the server lists it under is the same, so the row is not moved. It stays
// listed once under its master row when the master moves away and back, with its edited value.
TEST_F(LinkCollationComparesDbTest, AnEditToTheSameKeyByTheCollationIsListedOnceAfterAReadAgain) {
  const String Tos[] = {u"abc", u"ABC ", u"aBc  "};
  for (const String& To : Tos)
    for (const bool ByParam : {true, false})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(StringToUtf8(To) + (ByParam ? ", parameter link" : ", field link") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Seed(u"ABC");
        OpenPair(ByParam, /*MasterCached=*/false, KeyMode);
        ASSERT_EQ(Listed(), (TIds{11, 12}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
        D->Edit();
        D->FieldByName(u"CODE")->SetAsString(To);
        D->Post();
        EXPECT_EQ(Listed(), (TIds{11, 12}));
        ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(2)), {}));
        EXPECT_EQ(Listed(), TIds{});
        ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(1)), {}));
        EXPECT_EQ(Listed(), (TIds{11, 12}));
        EXPECT_EQ(D->RecordCount(), 2);
        ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
        // Shown without its trailing blanks, as the column trims them.
        String Shown = To;
        while (!Shown.empty() && Shown.back() == u' ') Shown.pop_back();
        EXPECT_EQ(D->FieldByName(u"CODE")->GetAsString(), Shown);
        FreePair();
      }
}

// A stored row whose link column an edit clears names no master row: written, the server lists
// it under none, and it leaves its master row at the post by either kind of link, as a row
// edited to another master row's key does. Cached, a field link's row leaves as well (its
// cached link value names no row); a parameter link's NULL tells nothing, and the row stays
// where the server lists it until its change is written. A new row whose parameter link column
// is left NULL (the master does not fill it in) stays where it was posted.
TEST_F(LinkCollationComparesDbTest, ALinkColumnClearedByAnEditLeavesTheMasterRowWhenWritten) {
  struct TCase {
    bool ByParam, Cached;
    TIds Listed;
  };
  const TCase Cases[] = {
      {true, false, {12}},
      {false, false, {12}},
      {true, true, {11, 12}},
      {false, true, {12}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.ByParam ? "parameter link" : "field link") +
                 (C.Cached ? ", cached" : ", written"));
    Seed(u"ABC");
    OpenPair(C.ByParam, /*MasterCached=*/false, /*KeyMode=*/false, C.Cached);
    ASSERT_EQ(Listed(), (TIds{11, 12}));
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(11)), {}));
    D->Edit();
    D->FieldByName(u"CODE")->Clear();
    D->Post();
    EXPECT_EQ(Listed(), C.Listed);
    EXPECT_EQ(D->RecordCount(), static_cast<Integer>(C.Listed.size()));
    if (!C.Cached) EXPECT_EQ(ServerIds(), (TIds{12}));
    // Away and back: listed under master row 1 alone, as before.
    ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(2)), {}));
    EXPECT_EQ(Listed(), TIds{});
    ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(1)), {}));
    EXPECT_EQ(Listed(), C.Listed);
    FreePair();
  }
  // A cached new row of the parameter-linked detail, its link column left NULL.
  Seed(u"ABC");
  OpenPair(/*ByParam=*/true, /*MasterCached=*/false, /*KeyMode=*/false);
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(14);
  D->FieldByName(u"N")->SetAsString(u"new");
  D->Post();
  EXPECT_EQ(Listed(), (TIds{11, 12, 14}));
}

}  // namespace
