// A column the select list names twice (once under its own name, once under another): a value
// typed into either copy is what the generated UPDATE writes, in whole rows and keys only, also
// under an alias; the copy left alone does not write its old value over it, and the post does
// not report success while the server keeps the old value.
#include <gtest/gtest.h>

#include <string>

#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

using testsupport::MessageOf;

namespace {

class RepeatedColumnDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE BB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO BB VALUES (1, 'b1'); INSERT INTO BB VALUES (2, 'b2');"});
  }
  String ServerName(Integer Id) {
    TDA_Query* R = NewQuery(u"SELECT NAME FROM BB WHERE ID = " + IntToStr(Id));
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
};

}  // namespace

TEST_F(RepeatedColumnDbTest, AValueTypedIntoEitherCopyOfAColumnIsWritten) {
  struct TCase {
    const char* What;
    const char16_t* Select;
    Integer Typed;  // the copy typed into, by column index
    bool WholeRows;
  } Cases[] = {
      {"the first copy, whole rows", u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", 1, true},
      {"the second copy, whole rows", u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", 2,
       true},
      {"the second copy, keys only", u"SELECT ID, NAME, NAME AS AGAIN FROM BB ORDER BY ID", 2,
       false},
      {"the second copy under an alias", u"SELECT B.ID, B.NAME, B.NAME AS AGAIN FROM BB B ORDER BY B.ID",
       2, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(C.WholeRows);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->Columns(C.Typed)->SetAsString(u"x");
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(StringToUtf8(ServerName(1)), "x");
      EXPECT_EQ(StringToUtf8(ServerName(2)), "b2");
      EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(C.Typed)->GetAsString()), "x");
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}
