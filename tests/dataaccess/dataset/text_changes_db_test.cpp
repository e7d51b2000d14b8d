// A buffered query prepared again, its rows kept, after a part of its text changed between the
// prepares: the rows read again by their key and the server's count follow the text of the
// moment, whether the change leaves the rows' statements as they were (an ordering) or changes
// them (an SQL filter, a master link added or taken away).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class TextChangesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    // U: IDs 1..40; M: master rows 1 and 2; D: details 1..4 under 1, 5..8 under 2.
    std::string S =
        "CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(12));"
        "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY);"
        "CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, M_ID INTEGER, N INTEGER,"
        " S VARCHAR(12));"
        "INSERT INTO M VALUES (1);"
        "INSERT INTO M VALUES (2);";
    for (int i = 1; i <= 40; ++i)
      S += "INSERT INTO U VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "');";
    for (int i = 1; i <= 8; ++i)
      S += "INSERT INTO D VALUES (" + std::to_string(i) + ", " + std::to_string(i <= 4 ? 1 : 2) +
           ", " + std::to_string(i) + ", 'd" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  static Integer Id(TDA_Dataset* D) { return D->FieldByName(u"ID")->GetAsInteger(); }
  static std::vector<Integer> Ids(TDA_Dataset* D) {
    std::vector<Integer> V;
    for (D->First(); !D->Eof(); D->Next()) V.push_back(Id(D));
    return V;
  }
  static std::vector<Integer> Range(Integer From, Integer To) {
    std::vector<Integer> V;
    if (From <= To)
      for (Integer i = From; i <= To; ++i) V.push_back(i);
    else
      for (Integer i = From; i >= To; --i) V.push_back(i);
    return V;
  }
};

}  // namespace

// The first text opened, closed, one part changed, prepared again and opened: the rows, the
// count, and a row changed on the server read again by its key, in keys and whole-row reads.
TEST_F(TextChangesDbTest, ARowReadAgainAfterAPartOfTheTextChangedFollowsTheNewText) {
  enum TChange { OrderOnly, FilterOn, FilterAndOrder };
  const struct {
    const char* What;
    TChange Change;
    Integer First, Last;
  } Cases[] = {
      {"ordering changed only", OrderOnly, 40, 21},
      {"an SQL filter switched on", FilterOn, 21, 29},
      {"a filter and an ordering", FilterAndOrder, 29, 21},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(C.What);
      SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
      TDA_Query* Q = NewQuery(u"SELECT ID, S FROM U WHERE ID > 20 ORDER BY ID");
      Q->KeyLinks()->SetText(u"U.ID");
      Q->SetFetchWholeRows(WholeRows);
      const String Escaped = testsupport::MessageOf([&] {
        Q->Open();
        ASSERT_EQ(Ids(Q), Range(21, 40));
        Q->Close();
        if (C.Change != OrderOnly) {
          Q->SetFilterInSQLText(u"ID < 30");
          Q->SetFiltered(true);
        }
        if (C.Change != FilterOn) {
          TDA_StringList O;
          O.SetText(u"ORDER BY ID DESC");
          Q->SetSQLSection(ssOrder, &O);
        }
        Q->Prepare();
        Q->Open();
        EXPECT_EQ(Ids(Q), Range(C.First, C.Last));
        EXPECT_EQ(Q->RecordCount(), std::max(C.First, C.Last) - std::min(C.First, C.Last) + 1);
        Run(u"UPDATE U SET S = 'x' WHERE ID = 25");
        Q->InvalidateRows();
        EXPECT_EQ(Ids(Q), Range(C.First, C.Last)) << "read again";
        ASSERT_TRUE(Q->Locate(u"ID", Variant(Integer(25)), {}));
        EXPECT_EQ(Q->FieldByName(u"S")->GetAsString(), u"x");
        // Switched off again: all rows back, none lost to the filter's text.
        if (C.Change != OrderOnly) {
          Q->Close();
          Q->SetFiltered(false);
          Q->Prepare();
          Q->Open();
          EXPECT_EQ(Q->RecordCount(), 20);
          EXPECT_EQ(Ids(Q), C.Change == FilterOn ? Range(21, 40) : Range(40, 21));
          Run(u"UPDATE U SET S = 'y' WHERE ID = 35");
          Q->InvalidateRows();
          EXPECT_EQ(Q->RecordCount(), 20);
          ASSERT_TRUE(Q->Locate(u"ID", Variant(Integer(35)), {}));
          EXPECT_EQ(Q->FieldByName(u"S")->GetAsString(), u"y");
        }
      });
      EXPECT_EQ(Escaped, u"(no exception)");
      delete Q;
      Tr->Rollback();
    }
}

// A master link added to a prepared detail, then taken away again: its rows, its count and its
// rows read again by key follow the link of the moment.
TEST_F(TextChangesDbTest, AMasterLinkAddedOrTakenAwayBetweenPreparesIsFollowed) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query* M = NewQuery(u"SELECT ID FROM M ORDER BY ID");
    M->KeyLinks()->SetText(u"M.ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    TDA_Query* D = NewQuery(u"SELECT ID, M_ID, N, S FROM D ORDER BY ID");
    D->KeyLinks()->SetText(u"D.ID");
    D->SetFetchWholeRows(WholeRows);
    const String Escaped = testsupport::MessageOf([&] {
      M->Open();
      D->Open();
      ASSERT_EQ(Ids(D), Range(1, 8));
      D->Close();
      D->MasterLinks()->SetText(u"M_ID=ID");
      D->SetMasterSource(Src);
      D->Prepare();
      D->Open();
      EXPECT_EQ(Ids(D), Range(1, 4));
      EXPECT_EQ(D->RecordCount(), 4);
      Run(u"UPDATE D SET S = 'x' WHERE ID = 2");
      D->InvalidateRows();
      EXPECT_EQ(Ids(D), Range(1, 4)) << "read again";
      ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(2)), {}));
      EXPECT_EQ(D->FieldByName(u"S")->GetAsString(), u"x");
      M->Next();
      EXPECT_EQ(Ids(D), Range(5, 8));
      D->Close();
      D->SetMasterSource(nullptr);
      D->MasterLinks()->Clear();
      D->Prepare();
      D->Open();
      EXPECT_EQ(Ids(D), Range(1, 8));
      EXPECT_EQ(D->RecordCount(), 8);
      Run(u"UPDATE D SET S = 'y' WHERE ID = 7");
      D->InvalidateRows();
      EXPECT_EQ(Ids(D), Range(1, 8)) << "read again, link gone";
      ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(7)), {}));
      EXPECT_EQ(D->FieldByName(u"S")->GetAsString(), u"y");
    });
    EXPECT_EQ(Escaped, u"(no exception)");
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// The count of a detail linked through a parameter of its WHERE, its text a UNION with an
// unnamed parameter in each half: counted while open under each master row with each value in
// its place; closed under another master row, refused.
TEST_F(TextChangesDbTest, TheCountOfAUnitedDetailWithAParameterLinkKeepsEachValue) {
  TDA_Query* M = NewQuery(u"SELECT ID FROM M ORDER BY ID");
  M->KeyLinks()->SetText(u"M.ID");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  TDA_Query* D = NewQuery(
      u"SELECT ID, N FROM D WHERE M_ID = :MKEY AND N > ? "
      u"UNION ALL SELECT ID, N FROM D WHERE M_ID = :MKEY AND N < ?");
  D->MasterParamLinks()->SetText(u"MKEY=ID");
  D->SetMasterSource(Src);
  const String Escaped = testsupport::MessageOf([&] {
    M->Open();
    D->Prepare();
    std::vector<TDA_Column*> Unnamed;
    for (Integer i = 0; i < D->ParamCount(); ++i)
      if (D->Params()->Columns(i)->FieldName() != u"MKEY")
        Unnamed.push_back(D->Params()->Columns(i));
    ASSERT_EQ(Unnamed.size(), 2u);
    Unnamed[0]->SetAsInteger(2);  // under 1: 3, 4; under 2: 5..8
    Unnamed[1]->SetAsInteger(2);  // under 1: 1; under 2: none
    D->Open();
    EXPECT_EQ(D->RecordCount(), 3);
    M->Next();
    EXPECT_EQ(D->RecordCount(), 4);
    M->Prior();
    EXPECT_EQ(D->RecordCount(), 3) << "first master row again";
    // Closed under another master row, a united text has no count statement of its own:
    // refused, not answered with a number.
    D->Close();
    M->Next();
    EXPECT_EQ(testsupport::MessageOf([&] { D->RecordCount(); }), E_CannotGetRecordCount);
  });
  EXPECT_EQ(Escaped, u"(no exception)");
  delete D;
  delete Src;
  delete M;
}

