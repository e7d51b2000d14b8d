// A query's select (also as its rows are read again by key) and its update text longer than the
// client's 16-bit length word run whole: the condition at the end of a long text must reach the
// server, or the statement reads or writes every row.
#include <gtest/gtest.h>

#include <algorithm>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class LongSqlDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE LQ (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO LQ VALUES (1, 'a');"
                              "INSERT INTO LQ VALUES (2, 'b');"
                              "INSERT INTO LQ VALUES (3, 'c');"});
  }
  // Head, then filler pieces, then Tail: Size characters in all. The filler is made of columns
  // (a select) or conditions (an update) that change nothing: a dataset lays its text out again
  // and reads a row by its key with its own condition, so blanks or a select's conditions would
  // not reach every statement made from the text.
  static String Padded(const String& Head, const String& Tail, size_t Size, bool Columns) {
    String Text = Head;
    for (int Piece = 0;; ++Piece) {
      const String Open = Columns ? u", CHAR_LENGTH('" : u" AND NAME <> '";
      const String Close = Columns ? u"') AS P" + IntToStr(Piece) : String(u"'");
      const size_t Left = Size - Text.size() - Tail.size();
      if (Left == 0) break;
      const size_t Fill = std::min<size_t>(Left - Open.size() - Close.size(), 30000);
      Text += Open + String(Fill, u'x') + Close;
    }
    return Text + Tail;
  }
  String Names() {
    TDA_Query* R = NewQuery(u"SELECT NAME FROM LQ ORDER BY ID");
    R->Open();
    String All;
    for (; !R->Eof(); R->Next()) All += R->Fields()->Columns(0)->GetAsString();
    delete R;
    return All;
  }
};

}  // namespace

TEST_F(LongSqlDbTest, ASelectAndAnUpdateTextPastSixtyFourKilobytesRunWhole) {
  for (const size_t Size : {size_t(65535), size_t(65536), size_t(70000)}) {
    SCOPED_TRACE(testing::Message() << Size << " bytes");
    Run(u"UPDATE LQ SET NAME = CASE ID WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END");
    const String Select = Padded(u"SELECT ID, NAME", u" FROM LQ WHERE ID = 2", Size, true);
    ASSERT_EQ(Select.size(), Size);
    TDA_Query* Q = NewQuery(Select);
    Q->GetEditSQL()->SetText(
        Padded(u"UPDATE LQ SET NAME = :NAME WHERE ID = :OLD_ID", u"", Size, false));
    Q->KeyLinks()->SetText(u"LQ.ID");
    Q->Open();
    // Only the asked row is read...
    ASSERT_FALSE(Q->Eof());
    EXPECT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 2);
    Q->Next();
    EXPECT_TRUE(Q->Eof());
    // ...read again by its key (a cursor of the query's select with the key added)...
    Q->First();
    Run(u"UPDATE LQ SET NAME = 'srv' WHERE ID = 2");
    Q->InvalidateRows();
    EXPECT_EQ(Q->Fields()->Columns(1)->GetAsString(), u"srv");
    // ...and only that row is written.
    Q->Edit();
    Q->Fields()->Columns(1)->SetAsString(u"x");
    Q->Post();
    delete Q;
    EXPECT_EQ(Names(), u"axc");
  }
}
