// The row a searched UPDATE names, on an embedded database: the key row takes the key as it was
// read, byte for byte, so that a text handler of the key column (which sees what a user types)
// cannot turn the old key into another one and send the UPDATE past the row.
#include <gtest/gtest.h>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class SearchedKeyDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE SK (K VARCHAR(10) NOT NULL PRIMARY KEY,"
                              " N VARCHAR(10));"
                              "INSERT INTO SK VALUES ('abc', 'one');"
                              "INSERT INTO SK VALUES ('ABC', 'upper');"
                              "INSERT INTO SK VALUES ('def', 'three');"});
  }
  String ServerN(const String& Key) {
    TDA_Query* C = NewQuery(u"SELECT N FROM SK WHERE K = '" + Key + u"'");
    C->Open();
    const String N = C->Fields()->ByName(u"N")->GetAsString();
    delete C;
    return N;
  }
};

}  // namespace

TEST_F(SearchedKeyDbTest, AKeyEditUpdatesTheRowReadNotTheOneTheTextHandlerWouldName) {
  TDA_Query* Q = NewQuery(u"SELECT K, N FROM SK WHERE K = 'abc'");
  Q->KeyLinks()->SetText(u"SK.K");
  Q->SetRequestLive(true);
  Q->Open();
  ASSERT_TRUE(Q->SearchedEdits());
  // What a user types in the key goes in upper case.
  Q->Fields()->ByName(u"K")->SetOnSetText([](TDA_Column*, String& Text) { Text = UpperCase(Text); });
  Q->Edit();
  Q->Fields()->ByName(u"K")->SetAsString(u"xyz");
  Q->Fields()->ByName(u"N")->SetAsString(u"two");
  // A grid asks for the bookmark while the row is edited: the key row shows the new key.
  EXPECT_EQ(Q->GetKeyFields()->ByName(u"K")->GetAsString(), u"abc");
  (void)Q->GetBookmark();
  Q->Post();
  // The row read as 'abc' took the new key; the row 'ABC' is left alone.
  EXPECT_EQ(ServerN(u"XYZ"), u"two");
  EXPECT_EQ(ServerN(u"abc"), u"");
  EXPECT_EQ(ServerN(u"ABC"), u"upper");
}

// A refused key edit: the key row, which the post brought up to the edited key, is set back to
// the key as read for the write, byte for byte; the key column's text handler (it is for what a
// user types) does not turn that key into another one on the way.
TEST_F(SearchedKeyDbTest, ARefusedKeyEditLeavesTheKeyAsReadInTheKeyRow) {
  TDA_Query* Q = NewQuery(u"SELECT K, N FROM SK WHERE K = 'def'");
  Q->KeyLinks()->SetText(u"SK.K");
  Q->SetRequestLive(true);
  Q->Open();
  ASSERT_TRUE(Q->SearchedEdits());
  Q->Fields()->ByName(u"K")->SetOnSetText([](TDA_Column*, String& Text) { Text = UpperCase(Text); });
  Q->Edit();
  Q->Fields()->ByName(u"K")->SetAsString(u"abc");  // 'ABC' is another row's key
  bool Refused = false;
  try {
    Q->Post();
  } catch (EDA_Error&) {
    Refused = true;
  }
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Q->State(), dssEdit);
  EXPECT_EQ(Q->FindKeyField(u"K")->GetAsString(), u"def");
  Q->Cancel();
  EXPECT_EQ(ServerN(u"def"), u"three");
}
