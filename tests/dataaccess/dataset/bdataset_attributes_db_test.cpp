// The attribute words of a buffered query's columns, on an embedded database: its columns live
// in the rows of the query's internal cursors, and they read and write the query's own
// ColumnAttributes list, not a copy those cursors took when the query was prepared.
#include <gtest/gtest.h>

#include "DA_Query.h"
#include "StringPrinting.h"
#include "query_db_fixture.h"

namespace {

class BDatasetAttributesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE BA_T (ID INTEGER NOT NULL PRIMARY KEY,"
                              " KOD VARCHAR(20), NAZEV VARCHAR(20));"
                              "INSERT INTO BA_T VALUES (1, 'abc', 'one');"});
  }
  TDA_Query* Opened() {
    TDA_Query* Q = NewQuery(u"SELECT ID, KOD, NAZEV FROM BA_T");
    Q->ColumnAttributes()->SetText(u"NAZEV=NOCASE");
    Q->Open();
    return Q;
  }
};

}  // namespace

// Words the columns ask for each time (search words, MODIFIABLE, COMPUTED) follow the list as
// it is now, in both directions, for the current row's columns and the grid rows' alike.
TEST_F(BDatasetAttributesDbTest, AWordAddedOrRemovedAfterTheOpenIsSeenByTheColumns) {
  TDA_Query* Q = Opened();
  TDA_Column* K = Q->FieldByName(u"KOD");
  TDA_Column* N = Q->FieldByName(u"NAZEV");
  ASSERT_NE(K, nullptr);
  ASSERT_NE(N, nullptr);
  EXPECT_TRUE(N->GetIsAttributeSet(u"NOCASE"));
  EXPECT_FALSE(K->GetIsAttributeSet(u"NOTRAILING"));
  Q->ColumnAttributes()->Add(u"KOD=NOTRAILING;SOUNDEX=KOD_SX");
  EXPECT_TRUE(K->GetIsAttributeSet(u"NOTRAILING"));
  EXPECT_EQ(K->GetAttributeParams(u"SOUNDEX"), u"KOD_SX");
  TDA_Column* BufK = Q->GetBufferFields()->ByName(u"KOD");
  ASSERT_NE(BufK, nullptr);
  EXPECT_TRUE(BufK->GetIsAttributeSet(u"NOTRAILING"));
  // Taken away again: gone for the columns too.
  Q->ColumnAttributes()->Clear();
  EXPECT_FALSE(K->GetIsAttributeSet(u"NOTRAILING"));
  EXPECT_FALSE(N->GetIsAttributeSet(u"NOCASE"));
}

// A word set through a column lands in the query's list, so the query's own searches see it,
// and it is still there after the query was prepared again.
TEST_F(BDatasetAttributesDbTest, AWordSetThroughAColumnIsKeptInTheQuerysListAcrossAPrepare) {
  TDA_Query* Q = Opened();
  TDA_Column* K = Q->FieldByName(u"KOD");
  ASSERT_NE(K, nullptr);
  K->SetIsAttributeSet(u"YESLIKE", true);
  K->SetAttributeParams(u"SOUNDEX", u"KOD_SX");
  SCOPED_TRACE(testsupport::U8(Q->ColumnAttributes()->Text()));
  EXPECT_TRUE(Q->ColumnAttributes()->GetLinkParamIsSet(K->FullFieldName(), u"YESLIKE"));
  EXPECT_EQ(Q->ColumnAttributes()->GetLinkParamValue(K->BestFieldName(), u"SOUNDEX"), u"KOD_SX");
  Q->Close();
  Q->Unprepare();
  Q->Open();
  K = Q->FieldByName(u"KOD");
  ASSERT_NE(K, nullptr);
  EXPECT_TRUE(K->GetIsAttributeSet(u"YESLIKE"));
  EXPECT_EQ(K->GetAttributeParams(u"SOUNDEX"), u"KOD_SX");
  // Taken away through the column: gone from the query's list as well.
  K->SetIsAttributeSet(u"YESLIKE", false);
  EXPECT_FALSE(Q->ColumnAttributes()->GetLinkParamIsSet(K->FullFieldName(), u"YESLIKE"));
  EXPECT_FALSE(K->GetIsAttributeSet(u"YESLIKE"));
}
