// The application's own UPDATE finds its parameters' and returned values' columns by the name
// as written: over a join, a qualified name reaches that relation's column (not another one of
// the same field name), and a column selected under an alias is found by its SQL name. A
// parameter takes the new or the old value by its name (OLD_ / NEW_ prefixes, old-value
// references, the row's key, DB_KEY among them), and the values the server works out for the
// written row are shown after the write.
#include <gtest/gtest.h>

#include <string>

#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class CustomDmlColumnsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    // RBB gives back what the server made of BB.NAME: a trigger marks every written name.
    auto& Db = CreateDatabase(
        {.Script = "CREATE TABLE AA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE BB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE RBB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE KK (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO AA VALUES (1, 'a');"
                   "INSERT INTO BB VALUES (1, 'z');"
                   "INSERT INTO RBB VALUES (1, 'z');"
                   "INSERT INTO KK VALUES (1, 'k');"
                   "CREATE TABLE PR (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10),"
                   " NAME VARCHAR(20), NOTE VARCHAR(20));"
                   "INSERT INTO PR VALUES (1, 'c1', 'n1', NULL);"
                   "CREATE TABLE NP (CODE VARCHAR(10), NAME VARCHAR(20));"
                   "INSERT INTO NP VALUES ('c1', 'n1');"
                   "CREATE TABLE DF (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
                   " U VARCHAR(63) DEFAULT CURRENT_USER, C COMPUTED BY (NAME || '!'));"
                   "INSERT INTO DF (ID, NAME) VALUES (1, 'n1');"
                   // Two columns whose names differ only in letter case ("Name" created
                   // quoted).
                   "CREATE TABLE QN (ID INTEGER NOT NULL PRIMARY KEY, \"Name\" VARCHAR(20),"
                   " NAME VARCHAR(20));"
                   "INSERT INTO QN VALUES (1, 'lower', 'UPPER');"});
    // A trigger body has semicolons of its own: it goes in one piece.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER RBB_BU FOR RBB BEFORE UPDATE AS BEGIN "
            "NEW.NAME = 'srv ' || NEW.NAME; END");
    Db.Commit(T);
  }
  String Stored(const String& Sql) {
    TDA_Query* R = NewQuery(Sql);
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
};

}  // namespace

TEST_F(CustomDmlColumnsDbTest, QualifiedAndAliasedNamesReachTheirOwnColumn) {
  struct TCase {
    const char* What;
    const char16_t* Select;
    const char16_t* Edit;
    Integer Column;            // the column typed into, by index
    const char16_t* Stored;    // what the server holds afterwards
    const char16_t* Check;     // the server's value, read back
    const char16_t* Shown[3];  // the row's columns after the post
  } Cases[] = {
      {"unqualified names",
       u"SELECT ID, NAME FROM KK",
       u"UPDATE KK SET NAME = :NAME WHERE ID = :OLD_ID",
       1,
       u"x",
       u"SELECT NAME FROM KK WHERE ID = 1",
       {u"1", u"x", nullptr}},
      {"a qualified name over a join",
       u"SELECT BB.ID, AA.NAME, BB.NAME FROM BB JOIN AA ON AA.ID = BB.ID",
       u"UPDATE BB SET NAME = :BB.NAME WHERE ID = :OLD_ID",
       2,
       u"x",
       u"SELECT NAME FROM BB WHERE ID = 1",
       {u"1", u"a", u"x"}},
      {"an aliased column by its SQL name",
       u"SELECT ID, NAME AS TITLE FROM KK",
       u"UPDATE KK SET NAME = :KK.NAME WHERE ID = :OLD_ID",
       1,
       u"y",
       u"SELECT NAME FROM KK WHERE ID = 1",
       {u"1", u"y", nullptr}},
      {"a returned column over a join",
       u"SELECT RBB.ID, AA.NAME, RBB.NAME FROM RBB JOIN AA ON AA.ID = RBB.ID",
       u"UPDATE RBB SET NAME = :RBB.NAME WHERE ID = :OLD_ID RETURNING NAME",
       2,
       u"x",
       u"SELECT NAME FROM RBB WHERE ID = 1",
       {u"1", u"a", u"srv x"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(C.Select);
    Q->GetEditSQL()->SetText(C.Edit);
    Q->Open();
    Q->Edit();
    Q->Fields()->Columns(C.Column)->SetAsString(C.Stored);
    const String Posted = testsupport::MessageOf([&] { Q->Post(); });
    EXPECT_EQ(Posted, u"(no exception)");
    if (Posted != u"(no exception)") Q->Cancel();
    const String Server = Stored(C.Check);
    EXPECT_EQ(Server, C.Shown[C.Column]);
    EXPECT_EQ(Stored(u"SELECT NAME FROM AA WHERE ID = 1"), u"a");
    // The row shown after the post, and again once it is read from the buffer.
    for (int Pass = 0; Pass < 2; ++Pass) {
      SCOPED_TRACE(Pass == 0 ? "after the post" : "read again");
      for (Integer i = 0; i < 3 && C.Shown[i]; ++i)
        EXPECT_EQ(Q->Fields()->Columns(i)->GetAsString(), C.Shown[i]) << "column " << i;
      Q->First();
    }
    delete Q;
  }
}

// How a parameter of the application's text finds its value: a column's name gives its new value,
// an old-value reference or an OLD_ / OLD. name (quoted or not, any case) the value the row was
// read with, a NEW_ / NEW. name the new value, a name of the row's key the key as read; one name
// written twice is one value. A name that reaches no column is refused with the name as written.
// The row's code changes from c1 to c2 and its name from n1 to n2 in every case, so a WHERE that
// compared the new code would find no row.
TEST_F(CustomDmlColumnsDbTest, ParameterNamesFindTheNewOrTheOldValue) {
  struct TCase {
    const char* What;
    const char16_t* Table;
    const char16_t* Edit;
    const char16_t* Error;   // nullptr: the post goes through
    const char16_t* Stored;  // CODE/NAME/NOTE of the row afterwards, read back
    bool KeyMode = false;    // the rows are fetched by their key, the values row by row
    const char16_t* Select = nullptr;  // the dataset's own SELECT (else every column)
  } Cases[] = {
      {"plain names, OLD_ prefix", u"PR",
       u"UPDATE PR SET CODE = :CODE, NAME = :NAME WHERE CODE = :OLD_CODE", nullptr,
       u"c2/n2/<null>"},
      {"NEW_ and NEW. prefixes", u"PR",
       u"UPDATE PR SET CODE = :NEW_CODE, NAME = :NEW.NAME WHERE ID = :OLD_ID", nullptr,
       u"c2/n2/<null>"},
      {"an old-value reference", u"PR",
       u"UPDATE PR SET CODE = :CODE, NAME = :NAME WHERE CODE = :OLD.CODE", nullptr,
       u"c2/n2/<null>"},
      {"a quoted name beginning with OLD and a period", u"PR",
       u"UPDATE PR SET CODE = :CODE, NAME = :NAME WHERE CODE = :\"OLD.CODE\"", nullptr,
       u"c2/n2/<null>"},
      {"a quoted name beginning with OLD_", u"PR",
       u"UPDATE PR SET CODE = :CODE, NAME = :NAME WHERE CODE = :\"OLD_CODE\"", nullptr,
       u"c2/n2/<null>"},
      {"a lower-case prefix", u"PR",
       u"UPDATE PR SET CODE = :code, NAME = :new_name WHERE CODE = :old_code", nullptr,
       u"c2/n2/<null>"},
      {"one name written twice is one value", u"PR",
       u"UPDATE PR SET CODE = :CODE, NAME = :NAME, NOTE = :NAME WHERE ID = :OLD_ID", nullptr,
       u"c2/n2/n2"},
      {"the row's key by its name", u"NP",
       u"UPDATE NP SET CODE = :CODE, NAME = :NAME WHERE RDB$DB_KEY = :DB_KEY", nullptr,
       u"c2/n2"},
      {"the row's key by its name, rows fetched by key", u"NP",
       u"UPDATE NP SET CODE = :CODE, NAME = :NAME WHERE RDB$DB_KEY = :DB_KEY", nullptr,
       u"c2/n2", true},
      {"the row's key by its name in lower case", u"NP",
       u"UPDATE NP SET CODE = :code, NAME = :name WHERE RDB$DB_KEY = :db_key", nullptr,
       u"c2/n2"},
      {"the row's key by its name with a NEW_ prefix", u"NP",
       u"UPDATE NP SET CODE = :CODE, NAME = :NAME WHERE RDB$DB_KEY = :NEW_DB_KEY", nullptr,
       u"c2/n2"},
      {"the row's key selected as a column", u"NP",
       u"UPDATE NP SET CODE = :CODE, NAME = :NAME WHERE RDB$DB_KEY = :DB_KEY", nullptr,
       u"c2/n2", false, u"SELECT RDB$DB_KEY, CODE, NAME FROM NP"},
      {"the row's key selected as a column, rows fetched by key", u"NP",
       u"UPDATE NP SET CODE = :CODE, NAME = :NAME WHERE RDB$DB_KEY = :DB_KEY", nullptr,
       u"c2/n2", true, u"SELECT RDB$DB_KEY, CODE, NAME FROM NP"},
      {"an OLD_ name of no column", u"PR",
       u"UPDATE PR SET NAME = :NAME WHERE ID = :OLD_NOSUCH",
       u"Invalid custom DML column reference: OLD_NOSUCH", u"c1/n1/<null>"},
      {"a NEW_ name of no column", u"PR",
       u"UPDATE PR SET NAME = :NEW_NOSUCH WHERE ID = :OLD_ID",
       u"Invalid custom DML column reference: NEW_NOSUCH", u"c1/n1/<null>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const String Table = C.Table;
    const bool WithNote = Table == u"PR";
    TDA_Query* Q = NewQuery(C.Select ? String(C.Select)
                            : WithNote ? String(u"SELECT ID, CODE, NAME, NOTE FROM PR")
                                       : String(u"SELECT CODE, NAME FROM NP"));
    Q->GetEditSQL()->SetText(C.Edit);
    if (C.KeyMode) Q->SetFetchWholeRows(false);
    Q->Open();
    Q->Edit();
    Q->FieldByName(u"CODE")->SetAsString(u"c2");
    Q->FieldByName(u"NAME")->SetAsString(u"n2");
    const String Posted = testsupport::MessageOf([&] { Q->Post(); });
    EXPECT_EQ(Posted, C.Error ? String(C.Error) : String(u"(no exception)"));
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    String Row = Stored(u"SELECT CODE FROM " + Table) + u"/" +
                 Stored(u"SELECT NAME FROM " + Table);
    if (WithNote) {
      const String Note = Stored(u"SELECT COALESCE(NOTE, '<null>') FROM PR");
      Row += u"/" + Note;
    }
    EXPECT_EQ(Row, C.Stored);
    Tr->Rollback();
  }
}

// Values the server works out for the row (a computed column, a default the server fills in
// when the row is written) are shown after the application's own text wrote the row, whether
// the text returns them or not: the row is read again when it does not.
TEST_F(CustomDmlColumnsDbTest, ValuesTheServerWorksOutAreShownAfterTheWrite) {
  struct TCase {
    const char* What;
    bool Insert;
    const char16_t* Text;
  } Cases[] = {
      {"an edit that does not return the computed column", false,
       u"UPDATE DF SET NAME = :NAME WHERE ID = :OLD_ID"},
      {"an edit that returns it", false,
       u"UPDATE DF SET NAME = :NAME WHERE ID = :OLD_ID RETURNING C"},
      {"an insert that leaves the defaulted column out", true,
       u"INSERT INTO DF (ID, NAME) VALUES (:ID, :NAME)"},
      {"an insert that returns the defaulted and the computed column", true,
       u"INSERT INTO DF (ID, NAME) VALUES (:ID, :NAME) RETURNING U, C"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, U, C FROM DF ORDER BY ID");
    (C.Insert ? Q->GetInsertSQL() : Q->GetEditSQL())->SetText(C.Text);
    Q->Open();
    if (C.Insert) {
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(2);
    } else {
      Q->Edit();
    }
    Q->FieldByName(u"NAME")->SetAsString(u"x");
    EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
    const Integer Id = C.Insert ? 2 : 1;
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Id);
    EXPECT_EQ(Q->FieldByName(u"C")->GetAsString(), u"x!");
    const String User = Stored(u"SELECT U FROM DF WHERE ID = " + IntToStr(Id));
    EXPECT_FALSE(User.empty());
    EXPECT_EQ(Q->FieldByName(u"U")->GetAsString(), User);
    delete Q;
    Tr->Rollback();
  }
}

// The application's DELETE finding its row by DB_KEY: the row goes, whether DB_KEY is selected
// or not, the rows fetched whole or by their key.
TEST_F(CustomDmlColumnsDbTest, ADeleteFindingItsRowByDbKeyDeletesIt) {
  for (const char16_t* Select :
       {u"SELECT CODE, NAME FROM NP", u"SELECT RDB$DB_KEY, CODE, NAME FROM NP"})
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(testing::Message() << StringToUtf8(String(Select))
                                      << (KeyMode ? ", key mode" : ""));
      TDA_Query* Q = NewQuery(Select);
      Q->GetDeleteSQL()->SetText(u"DELETE FROM NP WHERE RDB$DB_KEY = :DB_KEY");
      if (KeyMode) Q->SetFetchWholeRows(false);
      Q->Open();
      ASSERT_FALSE(Q->Eof());
      EXPECT_EQ(testsupport::MessageOf([&] { Q->Delete(); }), u"(no exception)");
      EXPECT_TRUE(Q->Eof());
      delete Q;
      EXPECT_EQ(Stored(u"SELECT CODE FROM NP"), u"<none>");
      Tr->Rollback();
    }
}

// A quoted parameter name with a NEW_ or OLD_ prefix names the quoted column after it: over a
// table with the columns "Name" and NAME, :"NEW_Name" is the new value of "Name" and :"OLD_Name"
// its old value, not NAME's (the rest of the name keeps its quotes). The plain names are the
// guard rows.
TEST_F(CustomDmlColumnsDbTest, QuotedPrefixedNamesKeepTheLetterCaseOfTheirColumn) {
  const struct {
    const char* What;
    const char16_t* Edit;
    const char16_t* Stored;  // "Name"/NAME afterwards
  } Cases[] = {
      {"the quoted name itself", u"UPDATE QN SET \"Name\" = :\"Name\" WHERE ID = :OLD_ID",
       u"typed/UPPER"},
      {"a quoted NEW_ name", u"UPDATE QN SET \"Name\" = :\"NEW_Name\" WHERE ID = :OLD_ID",
       u"typed/UPPER"},
      {"a quoted NEW. name", u"UPDATE QN SET \"Name\" = :\"NEW.Name\" WHERE ID = :OLD_ID",
       u"typed/UPPER"},
      {"a quoted OLD_ name",
       u"UPDATE QN SET \"Name\" = :\"Name\" WHERE ID = :OLD_ID AND \"Name\" = :\"OLD_Name\"",
       u"typed/UPPER"},
      {"the plain NEW_ and OLD_ names of the other column",
       u"UPDATE QN SET \"Name\" = :\"Name\", NAME = :NEW_NAME WHERE ID = :OLD_ID"
       u" AND NAME = :OLD_NAME",
       u"typed/UPPER"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT ID, \"Name\", NAME FROM QN");
    Q->GetEditSQL()->SetText(C.Edit);
    Q->Open();
    Q->Edit();
    Q->Fields()->Columns(1)->SetAsString(u"typed");
    EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    EXPECT_EQ(Stored(u"SELECT \"Name\" FROM QN") + u"/" + Stored(u"SELECT NAME FROM QN"),
              C.Stored);
    Tr->Rollback();
  }
}
