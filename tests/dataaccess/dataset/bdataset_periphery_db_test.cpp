// The buffered dataset's periphery on an embedded database: table DDL written and run back on
// the engine, the rows exported as XML and read back by an XML parser, finding rows through the
// SQL filter while every row stays visible, selection by row number and bookmark, invalidation
// and validation of buffered rows, the diagnostic trace and the update-mode names.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_ConnectionClients.h"
#include "DA_Database.h"
#include "DA_DatasetPeripheryConsts.h"
#include "DA_StringList.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

constexpr int Rows = 10;

std::string Script() {
  std::string S =
      "CREATE TABLE DDL_PARENT (ID INTEGER NOT NULL, \"Code\" VARCHAR(10) NOT NULL,"
      " \"ORDER\" INTEGER, NAZEV VARCHAR(20),"
      " CONSTRAINT PK_DDL_PARENT PRIMARY KEY (ID), CONSTRAINT \"Uq Code\" UNIQUE (\"Code\"));"
      "CREATE TABLE DDL_CHILD (CID INTEGER NOT NULL, PID INTEGER, \"Code\" VARCHAR(10),"
      " CONSTRAINT PK_DDL_CHILD PRIMARY KEY (CID),"
      " CONSTRAINT FK_DDL_CHILD FOREIGN KEY (PID) REFERENCES DDL_PARENT (ID) ON DELETE CASCADE,"
      " CONSTRAINT \"Fk Code\" FOREIGN KEY (\"Code\") REFERENCES DDL_PARENT (\"Code\")"
      " ON UPDATE CASCADE ON DELETE SET NULL);"
      "CREATE GLOBAL TEMPORARY TABLE DDL_TEMP (A INTEGER) ON COMMIT DELETE ROWS;"
      "CREATE GLOBAL TEMPORARY TABLE DDL_KEEP (A INTEGER) ON COMMIT PRESERVE ROWS;"
      "CREATE GLOBAL TEMPORARY TABLE \"Ddl Keep\" (A INTEGER) ON COMMIT PRESERVE ROWS;"
      "CREATE TABLE DDL_PLAIN (A INTEGER, B VARCHAR(5));"
      "CREATE DOMAIN DDL_AMOUNT AS NUMERIC(12, 2);"
      "CREATE DOMAIN \"Ddl Code\" AS VARCHAR(8) NOT NULL;"
      "CREATE TABLE DDL_DOM (A DDL_AMOUNT, B \"Ddl Code\", C INTEGER NOT NULL);"
      "CREATE TABLE XMLT (ID INTEGER NOT NULL PRIMARY KEY, \"Odd Name\" VARCHAR(40),"
      " \"1st\" VARCHAR(10));"
      "INSERT INTO XMLT VALUES (1, 'a<b>&\"c\"' || ASCII_CHAR(1) || '''d', ']]>');"
      "INSERT INTO XMLT VALUES (2, NULL, 'plain');"
      "CREATE TABLE ROWS10 (ID INTEGER NOT NULL PRIMARY KEY, KIND VARCHAR(5), NAZEV VARCHAR(20));";
  for (int i = 1; i <= Rows; ++i)
    S += "INSERT INTO ROWS10 VALUES (" + std::to_string(i) + ", '" + (i % 3 == 0 ? "a" : "b") +
         "', 'row " + std::to_string(i) + "');";
  return S;
}

class PeripheryDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Connect();
  }
  void TearDown() override {
    monitor_dsql_execute2 = nullptr;
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_BDataset* NewDataset(const String& Sql, const String& Keys = String()) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    if (!Keys.empty()) D->KeyLinks()->SetText(Keys);
    return D;
  }
  // Each text run and committed on a connection of its own, after the test's connection let go
  // of everything it prepared; the test's connection is made anew afterwards.
  void RunAlone(const std::vector<String>& Texts) {
    RenewSession();
    for (const String& Sql : Texts) {
      Connect();
      Run(Sql);
      Tr->Commit();
      Db->Disconnect();
    }
    Connect();
  }
  void Connect() {
    Db = NewConnection({.Connect = true});
    Tr = NewTransaction(Db);
  }
  void Run(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  static std::vector<String> Lines(TStrings* L) {
    std::vector<String> V;
    for (Integer i = 0; i < L->Count(); ++i) V.push_back(L->Strings(i));
    return V;
  }
  std::vector<String> CreateDDL(const String& Table, bool Constraints = true) {
    TDA_BDataset* D = NewDataset(u"SELECT * FROM " + Table);
    TStringList L;
    D->GetCreateTableSQL(&L, false, Constraints);
    delete D;
    return Lines(&L);
  }
  std::vector<String> AlterDDL(const String& Table) {
    TDA_BDataset* D = NewDataset(u"SELECT * FROM " + Table);
    TStringList L;
    D->GetAlterTableSQL(&L);
    delete D;
    return Lines(&L);
  }
  static String Joined(const std::vector<String>& V) {
    String S;
    for (const String& L : V) S += L + u"\n";
    return S;
  }
  static bool Has(const std::vector<String>& V, const String& Line) {
    for (const String& L : V)
      if (L == Line) return true;
    return false;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// ---- Table definition SQL ------------------------------------------------------------------

TEST_F(PeripheryDbTest, TableDefinitionsRunBackOnTheEngineAndComeOutTheSame) {
  const auto Parent = CreateDDL(u"DDL_PARENT");
  const auto Child = CreateDDL(u"DDL_CHILD");
  const auto ChildFks = AlterDDL(u"DDL_CHILD");
  ASSERT_FALSE(Parent.empty());
  EXPECT_EQ(Parent.front(), u"CREATE TABLE DDL_PARENT (");
  EXPECT_EQ(Parent.back(), u")");
  // Names that are no plain identifiers come out quoted, reserved words too.
  EXPECT_TRUE(Has(Parent, u", CONSTRAINT PK_DDL_PARENT")) << StringToUtf8(Joined(Parent));
  EXPECT_TRUE(Has(Parent, u"    PRIMARY KEY ( ID )")) << StringToUtf8(Joined(Parent));
  EXPECT_TRUE(Has(Parent, u", CONSTRAINT \"Uq Code\"")) << StringToUtf8(Joined(Parent));
  EXPECT_TRUE(Has(Parent, u"    UNIQUE ( \"Code\" )")) << StringToUtf8(Joined(Parent));
  EXPECT_NE(Joined(Parent).find(u"\"ORDER\""), String::npos) << StringToUtf8(Joined(Parent));
  EXPECT_EQ(ChildFks.front(), u"ALTER TABLE DDL_CHILD");
  EXPECT_NE(Joined(ChildFks).find(u"ADD CONSTRAINT \"Fk Code\""), String::npos)
      << StringToUtf8(Joined(ChildFks));
  EXPECT_TRUE(Has(ChildFks, u"        REFERENCES DDL_PARENT ( \"Code\" )"))
      << StringToUtf8(Joined(ChildFks));
  EXPECT_TRUE(Has(ChildFks, u"          ON DELETE CASCADE")) << StringToUtf8(Joined(ChildFks));
  // Both rules of a key, the update rule first.
  const String CodeFk = Joined(ChildFks).substr(Joined(ChildFks).find(u"\"Fk Code\""));
  EXPECT_NE(CodeFk.find(u"ON UPDATE CASCADE"), String::npos) << StringToUtf8(CodeFk);
  EXPECT_LT(CodeFk.find(u"ON UPDATE CASCADE"), CodeFk.find(u"ON DELETE SET NULL"))
      << StringToUtf8(CodeFk);

  // Made again from the texts alone under new names (constraint names are unique in a
  // database), the tables give the same texts back.
  auto Renamed = [](const std::vector<String>& V) {
    String S = Joined(V);
    for (const auto& [From, To] : {std::pair<String, String>{u"DDL_", u"DDL2_"},
                                   {u"Uq Code", u"Uq Code 2"},
                                   {u"Fk Code", u"Fk Code 2"}})
      S = StringReplace(S, From, To, {rfReplaceAll});
    return S;
  };
  RunAlone({Renamed(Parent), Renamed(Child), Renamed(ChildFks)});
  EXPECT_EQ(Joined(CreateDDL(u"DDL2_PARENT")), Renamed(Parent));
  EXPECT_EQ(Joined(CreateDDL(u"DDL2_CHILD")), Renamed(Child));
  EXPECT_EQ(Joined(AlterDDL(u"DDL2_CHILD")), Renamed(ChildFks));
}

// A table with a column the server computes: its definition, run back under another name, makes a
// table with that column computed again (its DDL comes out the same), not a stored column that
// only a comment calls computed. Brackets inside a quoted text of the expression and the remark
// written after it do not end up in the expression.
TEST_F(PeripheryDbTest, AComputedColumnComesBackComputedFromItsTableDefinition) {
  RunAlone({u"CREATE TABLE DDL_COMP (A INTEGER, C COMPUTED BY (A * 2),"
            u" T COMPUTED BY ('(x)' || COALESCE(A, 0) || ')'))"});
  const auto Orig = CreateDDL(u"DDL_COMP");
  ASSERT_FALSE(Orig.empty());
  const String Copy = StringReplace(Joined(Orig), u"DDL_COMP", u"DDL2_COMP", {rfReplaceAll});
  RunAlone({Copy});
  EXPECT_EQ(Joined(CreateDDL(u"DDL2_COMP")), Copy);
  Run(u"INSERT INTO DDL2_COMP (A) VALUES (3)");
  TDA_BDataset* D = NewDataset(u"SELECT C, T FROM DDL2_COMP");
  D->Open();
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsString(), u"6") << StringToUtf8(Copy);
  EXPECT_EQ(D->Fields()->Columns(1)->GetAsString(), u"(x)3)") << StringToUtf8(Copy);
  delete D;
}

// A computed column's expression comes back whole whatever its remarks hold: a bracket written
// in a remark inside the expression is no bracket of the expression. Cut at it, the definition
// held half an expression and the server refused to run it back.
TEST_F(PeripheryDbTest, AComputedColumnsRemarksDoNotCutItsExpression) {
  const struct {
    const char* What;
    const char16_t* Expression;
    const char16_t* Value;  // with A = 3
  } Cases[] = {
      {"a closing bracket in a block remark", u"(A /* 1) */ + 1)", u"4"},
      {"an opening bracket in a block remark", u"(A /* (1 */ + 2)", u"5"},
      {"a closing bracket in a line remark", u"(A -- 1)\n + 3)", u"6"},
      {"a quote in a remark", u"(A /* it's ) */ * 3)", u"9"},
      {"a remark sign in a quoted text", u"('/*' || A || ')')", u"/*3)"},
  };
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const String Table = u"DDL_CR" + IntToStr(++N), Again = u"DDL2_CR" + IntToStr(N);
    RunAlone({u"CREATE TABLE " + Table + u" (A INTEGER, C COMPUTED BY " + C.Expression + u")"});
    const String Copy = StringReplace(Joined(CreateDDL(Table)), Table, Again, {rfReplaceAll});
    const String Ran = testsupport::MessageOf([&] { RunAlone({Copy}); });
    EXPECT_EQ(Ran, u"(no exception)") << StringToUtf8(Copy);
    if (Ran != u"(no exception)") continue;
    EXPECT_EQ(Joined(CreateDDL(Again)), Copy);
    Run(u"INSERT INTO " + Again + u" (A) VALUES (3)");
    TDA_BDataset* D = NewDataset(u"SELECT C FROM " + Again);
    D->Open();
    EXPECT_EQ(D->Fields()->Columns(0)->GetAsString(), C.Value) << StringToUtf8(Copy);
    delete D;
  }
}

TEST_F(PeripheryDbTest, TableDefinitionEdgeCases) {
  // Without constraints or foreign keys: column lines only, and no ALTER text at all.
  const auto Plain = CreateDDL(u"DDL_PLAIN");
  ASSERT_EQ(Plain.size(), 4u) << StringToUtf8(Joined(Plain));
  EXPECT_EQ(Plain[0], u"CREATE TABLE DDL_PLAIN (");
  EXPECT_EQ(Plain[1].substr(0, 4), u"  A ");
  EXPECT_EQ(Plain[2].substr(0, 4), u", B ");
  EXPECT_TRUE(AlterDDL(u"DDL_PLAIN").empty());
  EXPECT_TRUE(AlterDDL(u"DDL_PARENT").empty());
  // A global temporary table keeps its kind and its commit rule.
  const auto Temp = CreateDDL(u"DDL_TEMP");
  EXPECT_EQ(Temp.front(), u"CREATE GLOBAL TEMPORARY TABLE DDL_TEMP (");
  EXPECT_EQ(Temp.back(), u"ON COMMIT DELETE ROWS");
  // The row key pseudo column is no table column.
  TDA_BDataset* K = NewDataset(u"SELECT RDB$DB_KEY, A FROM DDL_PLAIN");
  TStringList L;
  K->GetCreateTableSQL(&L, false, true);
  EXPECT_EQ(Joined(Lines(&L)).find(u"DB_KEY"), String::npos) << StringToUtf8(Joined(Lines(&L)));
  EXPECT_EQ(L.Count(), 3);
  K->GetCreateTableSQL(nullptr, false, true);  // no list: nothing happens
  delete K;
}

// The table's kind and constraints are found however the SELECT spells its name: in lower case,
// or quoted with mixed case.
TEST_F(PeripheryDbTest, TableDefinitionsFollowTheTableHoweverItsNameIsSpelled) {
  struct TCase {
    const Char* From;
    const Char* First;
    const Char* Last;
  };
  for (const TCase& C : {
           TCase{u"DDL_TEMP", u"CREATE GLOBAL TEMPORARY TABLE DDL_TEMP (", u"ON COMMIT DELETE ROWS"},
           TCase{u"ddl_temp", u"CREATE GLOBAL TEMPORARY TABLE DDL_TEMP (", u"ON COMMIT DELETE ROWS"},
           TCase{u"DDL_KEEP", u"CREATE GLOBAL TEMPORARY TABLE DDL_KEEP (",
                 u"ON COMMIT PRESERVE ROWS"},
           TCase{u"\"Ddl Keep\"", u"CREATE GLOBAL TEMPORARY TABLE \"Ddl Keep\" (",
                 u"ON COMMIT PRESERVE ROWS"},
           TCase{u"ddl_parent", u"CREATE TABLE DDL_PARENT (", u")"},
       }) {
    const auto V = CreateDDL(C.From);
    ASSERT_FALSE(V.empty()) << StringToUtf8(C.From);
    EXPECT_EQ(V.front(), C.First) << StringToUtf8(Joined(V));
    EXPECT_EQ(V.back(), C.Last) << StringToUtf8(Joined(V));
  }
  EXPECT_TRUE(Has(CreateDDL(u"ddl_parent"), u"    PRIMARY KEY ( ID )"));
  EXPECT_TRUE(Has(AlterDDL(u"ddl_child"), u"        REFERENCES DDL_PARENT ( ID )"));
}

// With domain names asked for, a column on a domain names it, a quoted one too, and the text
// runs back on the engine; without, the column gives its data type.
TEST_F(PeripheryDbTest, TableDefinitionsNameTheColumnsDomainsWhenAsked) {
  TDA_BDataset* D = NewDataset(u"SELECT * FROM DDL_DOM");
  TStringList L;
  D->GetCreateTableSQL(&L, true, true);
  const auto WithDomains = Lines(&L);
  D->GetCreateTableSQL(&L, false, true);
  const auto WithTypes = Lines(&L);
  delete D;
  ASSERT_EQ(WithDomains.size(), 5u) << StringToUtf8(Joined(WithDomains));
  EXPECT_NE(WithDomains[1].find(u"DDL_AMOUNT"), String::npos) << StringToUtf8(WithDomains[1]);
  EXPECT_NE(WithDomains[2].find(u"\"Ddl Code\""), String::npos) << StringToUtf8(WithDomains[2]);
  EXPECT_NE(WithDomains[3].find(u"INTEGER"), String::npos) << StringToUtf8(WithDomains[3]);
  ASSERT_EQ(WithTypes.size(), 5u) << StringToUtf8(Joined(WithTypes));
  EXPECT_NE(WithTypes[1].find(u"NUMERIC"), String::npos) << StringToUtf8(WithTypes[1]);
  EXPECT_NE(WithTypes[2].find(u"VARCHAR( 8 )"), String::npos) << StringToUtf8(WithTypes[2]);
  for (const auto* V : {&WithDomains, &WithTypes}) {
    std::vector<String> Copy = *V;
    Copy.front() = u"CREATE TABLE DDL_DOM_COPY (";
    EXPECT_EQ(testsupport::MessageOf(
                  [&] { RunAlone({Joined(Copy), u"DROP TABLE DDL_DOM_COPY"}); }),
              u"(no exception)")
        << StringToUtf8(Joined(Copy));
  }
}

// A dataset that does not prepare raises, and the caller's list is left as it was.
TEST_F(PeripheryDbTest, ATableDefinitionOfADatasetThatDoesNotPrepareRaises) {
  TDA_BDataset* D = NewDataset(u"SELECT * FROM NO_SUCH_TABLE");
  TStringList L;
  L.Add(u"kept");
  EXPECT_ANY_THROW(D->GetCreateTableSQL(&L, false, true));
  EXPECT_ANY_THROW(D->GetAlterTableSQL(&L));
  EXPECT_EQ(Lines(&L), std::vector<String>{u"kept"});
  delete D;
}

TEST_F(PeripheryDbTest, ConstraintsWithoutARecordedNameStillGiveValidText) {
  // The schema cache's entries lose their constraint names: a unique index without one is no
  // constraint and is left out; a primary key is written without an empty CONSTRAINT clause.
  TDA_StringList* Defs = Db->SchemaCache()->GetSchemaCacheItemList(sciIndexDefs);
  for (Integer i = 0; i < Defs->Count(); ++i)
    if (Defs->GetIndexParamValue(i, u"REL") == u"DDL_PARENT")
      Defs->SetIndexParamIsSet(i, u"CNST", false);
  const auto Parent = CreateDDL(u"DDL_PARENT");
  EXPECT_TRUE(Has(Parent, u", PRIMARY KEY ( ID )")) << StringToUtf8(Joined(Parent));
  EXPECT_EQ(Joined(Parent).find(u"CONSTRAINT"), String::npos) << StringToUtf8(Joined(Parent));
  EXPECT_EQ(Joined(Parent).find(u"UNIQUE"), String::npos) << StringToUtf8(Joined(Parent));
  // The text runs on the engine as a new table.
  std::vector<String> Copy = Parent;
  Copy.front() = u"CREATE TABLE DDL_PARENT_COPY (";
  RunAlone({Joined(Copy), u"DROP TABLE DDL_PARENT_COPY"});
}

// ---- XML export ------------------------------------------------------------------------------

namespace {
struct TXmlDoc {
  xmlDocPtr Doc = nullptr;
  ~TXmlDoc() {
    if (Doc) xmlFreeDoc(Doc);
  }
};
std::string Trimmed(const std::string& S) {
  const auto B = S.find_first_not_of("\r\n");
  const auto E = S.find_last_not_of("\r\n");
  return B == std::string::npos ? std::string() : S.substr(B, E - B + 1);
}
}  // namespace

TEST_F(PeripheryDbTest, TheXmlExportIsWellFormedWithEscapedTextAndValidNames) {
  TDA_BDataset* D =
      NewDataset(u"SELECT ID, \"Odd Name\", \"1st\" FROM XMLT ORDER BY ID", u"XMLT.ID");
  D->Open();
  const String Xml = D->GetAsXML();
  EXPECT_TRUE(D->GetBufferEof());
  EXPECT_EQ(Xml.substr(0, 10), u"<record>\r\n");
  // The export has one element per row and no root: a parser reads it inside one.
  const std::string Text = "<rows>" + StringToUtf8(Xml) + "</rows>";
  TXmlDoc X;
  X.Doc = xmlReadMemory(Text.data(), static_cast<int>(Text.size()), "export.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(X.Doc, nullptr) << StringToUtf8(Xml);
  std::vector<std::vector<std::pair<std::string, std::string>>> Records;
  for (xmlNodePtr R = xmlDocGetRootElement(X.Doc)->children; R; R = R->next) {
    if (R->type != XML_ELEMENT_NODE) continue;
    EXPECT_STREQ(reinterpret_cast<const char*>(R->name), "record");
    Records.emplace_back();
    for (xmlNodePtr C = R->children; C; C = C->next) {
      if (C->type != XML_ELEMENT_NODE) continue;
      xmlChar* V = xmlNodeGetContent(C);
      Records.back().emplace_back(reinterpret_cast<const char*>(C->name),
                                  Trimmed(reinterpret_cast<const char*>(V)));
      xmlFree(V);
    }
  }
  using TRow = std::vector<std::pair<std::string, std::string>>;
  ASSERT_EQ(Records.size(), 2u);
  EXPECT_EQ(Records[0],
            (TRow{{"id", "1"}, {"odd_name", "a<b>&\"c\"\xEF\xBF\xBD'd"}, {"_1st", "]]>"}}));
  EXPECT_EQ(Records[1], (TRow{{"id", "2"}, {"odd_name", ""}, {"_1st", "plain"}}));
  delete D;

  TDA_BDataset* E = NewDataset(u"SELECT ID FROM XMLT WHERE ID < 0", u"XMLT.ID");
  E->Open();
  EXPECT_EQ(E->GetAsXML(), u"");
  delete E;
}

// ---- Finding records -------------------------------------------------------------------------

TEST_F(PeripheryDbTest, FindingWithTheSqlFilterWhileEveryRowStaysVisible) {
  // With key columns the filter cursor names its rows by key (and reads only the key and the
  // ordering columns); without them the dataset's rows are matched by their values.
  struct TVariant {
    const char* Name;
    const char16_t* Keys;
    Integer FilterColumns;
  };
  // (Ordered by the key, the key is the only column the cursor needs.)
  for (const TVariant& V : {TVariant{"by key", u"ROWS10.ID", 1}, TVariant{"by values", u"", 3}}) {
    SCOPED_TRACE(V.Name);
    TDA_BDataset* D = NewDataset(u"SELECT ID, KIND, NAZEV FROM ROWS10 ORDER BY ID", V.Keys);
    D->SetName(u"Finder");
    D->SetKeyLinksAutoDefine(false);
    D->SetFilterInSQLText(u"KIND = 'a'");  // rows 3, 6, 9
    D->Open();
    auto Id = [&] { return D->FieldByName(u"ID")->GetAsInteger(); };
    struct TStep {
      const char* Name;
      std::function<bool()> Find;
      bool Found;
      Integer Id;
    };
    const TStep Steps[] = {
        {"first", [&] { return D->FindFirst(); }, true, 3},
        {"next", [&] { return D->FindNext(); }, true, 6},
        {"next again", [&] { return D->FindNext(); }, true, 9},
        {"next past the last match", [&] { return D->FindNext(); }, false, 9},
        {"prior", [&] { return D->FindPrior(); }, true, 6},
        {"last", [&] { return D->FindLast(); }, true, 9},
        {"first again", [&] { return D->FindFirst(); }, true, 3},
        {"prior before the first match", [&] { return D->FindPrior(); }, false, 3},
    };
    for (const TStep& S : Steps) {
      SCOPED_TRACE(S.Name);
      EXPECT_EQ(S.Find(), S.Found);
      EXPECT_EQ(D->GetFound(), S.Found);
      EXPECT_EQ(Id(), S.Id);
    }
    auto* Cursor = dynamic_cast<TDA_Dataset*>(D->FindComponent(u"_filtercursor_Finder"));
    ASSERT_NE(Cursor, nullptr);
    EXPECT_EQ(Cursor->Fields()->ColumnCount(), V.FilterColumns);
    // From a row between matches, the next and previous matches are found.
    D->First();
    D->MoveBy(3);  // row 4
    EXPECT_TRUE(D->FindNext());
    EXPECT_EQ(Id(), 6);
    D->First();
    D->MoveBy(4);  // row 5
    EXPECT_TRUE(D->FindPrior());
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(D->RecordCount(), Rows);
    // A row the record filter rejects is passed over by a find even while it stays shown.
    D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"ID")->GetAsInteger() != 6;
    });
    D->Refresh();  // the rows are tested as they are read
    D->First();
    EXPECT_TRUE(D->FindFirst());
    EXPECT_EQ(Id(), 3);
    EXPECT_TRUE(D->FindNext());
    EXPECT_EQ(Id(), 9);
    EXPECT_TRUE(D->FindPrior());
    EXPECT_EQ(Id(), 3);
    D->SetOnFilterRecord(nullptr);
    D->Refresh();
    // Filtered on: finding is moving through the rows the filter lets through.
    D->SetFiltered(true);
    D->First();
    EXPECT_TRUE(D->FindFirst());
    EXPECT_EQ(Id(), 3);
    EXPECT_TRUE(D->FindNext());
    EXPECT_TRUE(D->FindNext());
    EXPECT_FALSE(D->FindNext());
    EXPECT_FALSE(D->GetFound());
    delete D;
  }
}

// An SQL filter the server refuses: the find raises, the dataset's error handler hears it, the
// current row stays and Found reads false although the find before it succeeded.
TEST_F(PeripheryDbTest, AFindWhoseFilterTheServerRefusesRaisesAndLeavesTheRow) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, KIND, NAZEV FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
  D->SetName(u"Finder");
  D->SetKeyLinksAutoDefine(false);
  int Heard = 0;
  D->SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*, Integer,
                      TStrings*, TStrings*, bool&) { ++Heard; });
  D->Open();
  auto Id = [&] { return D->FieldByName(u"ID")->GetAsInteger(); };
  D->SetFound(true);
  D->MoveBy(1);  // row 2
  D->SetFilterInSQLText(u"NO_SUCH_COLUMN = 1");
  EXPECT_ANY_THROW(D->FindFirst());
  EXPECT_FALSE(D->GetFound());
  EXPECT_GT(Heard, 0);
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(D->RecordCount(), Rows);
  // Once the filter is one the server takes, finding works again.
  D->SetFilterInSQLText(u"KIND = 'a'");
  EXPECT_TRUE(D->FindFirst());
  EXPECT_EQ(Id(), 3);
  delete D;
}

// Found answers for the finds alone: a row reached by bookmark or by Locate after a find that
// failed leaves it false, and one reached after a find that succeeded leaves it true.
TEST_F(PeripheryDbTest, FoundIsTheLastFindsAnswerWhateverMovesTheRowAfterIt) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, KIND, NAZEV FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
  D->SetKeyLinksAutoDefine(false);
  D->SetFilterInSQLText(u"KIND = 'a'");  // rows 3, 6, 9
  D->Open();
  auto Id = [&] { return D->FieldByName(u"ID")->GetAsInteger(); };
  D->MoveBy(4);  // row 5
  const RawByteString Row5 = D->GetBookmark();
  struct TMove {
    const char* Name;
    std::function<void()> Move;
    Integer Id;
  };
  const TMove Moves[] = {
      {"bookmark", [&] { D->SetBookmark(Row5); }, 5},
      {"locate", [&] { ASSERT_TRUE(D->Locate(u"ID", Variant(2), TDA_LocateOptions())); }, 2},
  };
  for (const bool FindFound : {false, true}) {
    for (const TMove& M : Moves) {
      SCOPED_TRACE(std::string(M.Name) + (FindFound ? ", after a find that found" : ", after one that did not"));
      if (FindFound) {
        ASSERT_TRUE(D->FindFirst());
      } else {
        ASSERT_TRUE(D->FindLast());
        ASSERT_FALSE(D->FindNext());
      }
      M.Move();
      EXPECT_EQ(Id(), M.Id);
      EXPECT_EQ(D->GetFound(), FindFound);
    }
  }
  delete D;
}

// Without an SQL filter a find is moving, and it passes over the rows the record filter
// rejects although they stay shown.
TEST_F(PeripheryDbTest, FindingPassesOverRowsTheRecordFilterRejects) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, KIND, NAZEV FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
  D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    const Integer Id = R->ByName(u"ID")->GetAsInteger();
    Accept = Id != 1 && Id != 3 && Id != 4 && Id != Rows;
  });
  D->Open();
  ASSERT_FALSE(D->GetFiltered());
  auto Id = [&] { return D->FieldByName(u"ID")->GetAsInteger(); };
  EXPECT_TRUE(D->FindFirst());
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(D->FindNext());
  EXPECT_EQ(Id(), 5);
  EXPECT_TRUE(D->FindPrior());
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(D->FindLast());
  EXPECT_EQ(Id(), Rows - 1);
  delete D;
}

TEST_F(PeripheryDbTest, TheFilterCursorKeepsTheFullSelectListWhereAShorterOneWouldMisread) {
  // An ordering by position or by a select-list alias means something else in a shorter list.
  struct TCase {
    const char* Name;
    const char16_t* Sql;
    Integer Columns;
  };
  const TCase Cases[] = {
      {"ordering column", u"SELECT ID, KIND, NAZEV FROM ROWS10 ORDER BY NAZEV DESC", 2},
      {"ordering by position", u"SELECT ID, KIND, NAZEV FROM ROWS10 ORDER BY 3 DESC", 3},
      {"ordering by an alias", u"SELECT ID, KIND, NAZEV AS N FROM ROWS10 ORDER BY N DESC", 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(C.Sql, u"ROWS10.ID");
    D->SetName(u"Finder");
    D->SetFilterInSQLText(u"KIND = 'a'");
    D->Open();
    // 'row 9', 'row 6', 'row 3' in descending text order.
    EXPECT_TRUE(D->FindFirst());
    EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 9);
    EXPECT_TRUE(D->FindNext());
    EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 6);
    auto* Cursor = dynamic_cast<TDA_Dataset*>(D->FindComponent(u"_filtercursor_Finder"));
    ASSERT_NE(Cursor, nullptr);
    EXPECT_EQ(Cursor->Fields()->ColumnCount(), C.Columns);
    delete D;
  }
}

TEST_F(PeripheryDbTest, UpdateModeNamesAndTheTreeSwitch) {
  EXPECT_EQ(TDA_BDataset::GetUpdateModeStr(umAllWhereKey), u"umAllWhereKey");
  EXPECT_EQ(TDA_BDataset::GetUpdateModeStr(umModCursorPos), u"umModCursorPos");
  EXPECT_EQ(TDA_BDataset::GetUpdateModeStr(0x80 | umModWhereMod), u"umModWhereMod");
  EXPECT_EQ(TDA_BDataset::GetUpdateModeStr(7, u"kept"), u"kept");
  TDA_BDataset* D = NewDataset(u"SELECT ID FROM ROWS10", u"ROWS10.ID");
  D->SetIsTree(true);
  D->Open();
  EXPECT_TRUE(D->GetBufferHasEof());
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  delete D;
}

TEST_F(PeripheryDbTest, TheTraceShowsRowBytesOnlyWhileTracingAndNeverAPassword) {
  // "row 1" as hex text, looked for in the trace with its line breaks taken out.
  const String Value = u"726F772031";
  auto Trace = [&](const String& Alias, bool Tracing) {
    TDA_BDataset* D =
        NewDataset(u"SELECT ID, NAZEV AS " + Alias + u" FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
    D->Open();
    D->TraceBufferNodes(nullptr, true, true, true);  // no list: nothing happens
    TStringList L;
    TDA_NodeList::SetTracing(Tracing);
    D->TraceBufferNodes(&L, true, true, true);
    TDA_NodeList::SetTracing(false);
    EXPECT_EQ(L.Strings(1), u"RowNum=1");
    EXPECT_EQ(L.Strings(2).substr(0, 13), u"BufferRowNum=");
    String Flat;
    for (Char C : L.Text())
      if (C != u'\r' && C != u'\n' && C != u' ') Flat += C;
    delete D;
    return Flat;
  };
  struct TCase {
    const char* Alias;
    bool Tracing, Shown;
  };
  for (const TCase& C : {TCase{"TITLE", true, true}, TCase{"TITLE", false, false},
                         TCase{"PASSWORD", true, false}, TCase{"USER_PWD", true, false}}) {
    SCOPED_TRACE(C.Alias);
    const String Flat = Trace(Utf8ToString(C.Alias), C.Tracing);
    EXPECT_NE(Flat.find(u"-----BufferFields-----"), String::npos);
    EXPECT_NE(Flat.find(u"RowBuffer:"), String::npos);
    EXPECT_EQ(Flat.find(Value) != String::npos, C.Shown);
  }
}

// ---- Selection and invalidation --------------------------------------------------------------

TEST_F(PeripheryDbTest, SelectionByRowNumberAndBookmark) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
  std::vector<std::pair<Integer, bool>> Changes;
  Integer Multi = 0;
  D->SetOnRowSelectedChanged([&](TDA_Dataset*, Integer Row, bool Value, const RawByteString&) {
    Changes.emplace_back(Row, Value);
  });
  D->SetOnMultiSelect([&](TDA_Dataset*) { ++Multi; });
  D->Open();
  EXPECT_FALSE(D->GetSelected(0));
  D->SetSelected(1, true);
  D->SetSelected(1, true);  // the same value again: nothing to report
  D->SetSelected(3, true);
  EXPECT_EQ(Changes, (std::vector<std::pair<Integer, bool>>{{1, true}, {3, true}}));
  EXPECT_TRUE(D->GetSelected(1));
  EXPECT_FALSE(D->GetSelected(2));
  EXPECT_TRUE(D->GetSelected(3));
  EXPECT_FALSE(D->GetSelected(Rows + 5));  // no such row
  D->SetRowNum(2);
  const RawByteString B2 = D->GetBookmark();
  D->SetBookmarkSelected(B2, true);
  EXPECT_TRUE(D->GetBookmarkSelected(B2));
  TStringList L;
  D->SelectedBookmarks(&L);
  EXPECT_EQ(L.Count(), 3);
  // A malformed bookmark is reported as one, naming the operation.
  for (const auto& [Bad, What] : std::vector<std::pair<RawByteString, String>>{
           {RawByteString("XYZ"), String(S_InSetBookmarkSelected)},
           {RawByteString("0102"), String(S_InSetBookmarkSelected)}})
    EXPECT_EQ(testsupport::MessageOf([&, &Bad = Bad] { D->SetBookmarkSelected(Bad, true); }),
              String(E_InvalidBookmarkString) + What);
  EXPECT_EQ(testsupport::MessageOf([&] { D->GetBookmarkSelected(RawByteString("ZZ")); }),
            String(E_InvalidBookmarkString) + S_InGetBookmarkSelected);
  // Everything selected by default: the rows not fetched yet are listed too.
  D->SelectAll(true);
  D->SelectedBookmarks(&L);
  EXPECT_EQ(L.Count(), Rows);
  // The grid clears the selection with an empty range made exclusive.
  D->SelectRange(0, 0, true, true);
  D->SelectedBookmarks(&L);
  EXPECT_EQ(L.Count(), 0);
  D->SelectRange(4, 2, true, false);
  D->SelectedBookmarks(&L);
  EXPECT_EQ(L.Count(), 3);
  D->ToggleSelected();
  D->SelectedBookmarks(&L);
  EXPECT_EQ(L.Count(), Rows - 3);
  EXPECT_EQ(Multi, 4);
  delete D;
}

TEST_F(PeripheryDbTest, InvalidatedRowsAreReadAgainAndValidationLoadsARange) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
  D->Open();
  D->FetchAll();
  D->SetRowNum(2);
  const RawByteString B2 = D->GetBookmark();
  Run(u"UPDATE ROWS10 SET NAZEV = 'changed' WHERE ID IN (2, 5)");
  D->ClearChangeFlags();
  // A bookmark not in the buffer is no row, and still marks the dataset as invalidated: the
  // key of ID 999 (the null indicator, then the integer's bytes).
  RawByteString Missing = B2;
  Missing.replace(Missing.size() - 8, 8, "E7030000");
  EXPECT_FALSE(D->InvalidateBookmark(Missing));
  EXPECT_TRUE(D->GetHasChangeFlags());
  EXPECT_EQ(testsupport::MessageOf([&] { D->InvalidateBookmark(RawByteString("12")); }),
            String(E_InvalidBookmarkString) + S_InInvalidateBookmark);
  EXPECT_TRUE(D->InvalidateBookmark(B2));
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"changed");
  // Row 5 is marked stale and loaded again by validating a range given backwards: afterwards
  // showing it asks nothing of the server.
  D->InvalidateRowNum(5);
  // The node of a row number (all rows fetched, none hidden) and whether it must be read again.
  auto NodeAt = [&](Integer R) {
    TDA_Node* N = D->NodeList()->BofNode();
    for (Integer i = 0; i < R; ++i) N = N->Next();
    return N;
  };
  auto Stale = [](TDA_Node* N) {
    return !N->RecordData() || HasRF(N->RowFlags, rfNeedNodeSync) ||
           HasRF(N->RowFlags, rfNeedServerSync);
  };
  ASSERT_TRUE(Stale(NodeAt(5)));
  int Executes = 0;
  monitor_dsql_execute2 = [&](TDA_ClientLib* Lb, ISC_STATUS* St, isc_tr_handle* T,
                              isc_stmt_handle* H, unsigned short Dialect, const XSQLDA* In,
                              const XSQLDA* Out) -> ISC_STATUS {
    ++Executes;
    return Lb->isc_dsql_execute2(St, T, H, Dialect, In, Out);
  };
  EXPECT_TRUE(D->ValidateRows(6, 4));
  EXPECT_GE(Executes, 1);
  EXPECT_FALSE(Stale(NodeAt(5)));
  Executes = 0;
  D->SetRowNum(5);
  EXPECT_EQ(Executes, 0);
  monitor_dsql_execute2 = nullptr;
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"changed");
  // Every stale row of a wider range is loaded, not only those the buffer passes on its way.
  for (Integer R : {3, 4, 7}) D->InvalidateRowNum(R);
  for (Integer R : {3, 4, 7}) ASSERT_TRUE(Stale(NodeAt(R))) << R;
  EXPECT_TRUE(D->ValidateRows(8, 2));
  for (Integer R : {3, 4, 7}) EXPECT_FALSE(Stale(NodeAt(R))) << R;
  // A range running past the end is clipped and reported as such.
  EXPECT_FALSE(D->ValidateRows(8, Rows + 3));
  EXPECT_TRUE(D->ValidateRows(1, Rows));
  delete D;
}

TEST_F(PeripheryDbTest, AReloadFailureIsReportedAsItselfNotAsABadBookmark) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ROWS10 ORDER BY ID", u"ROWS10.ID");
  D->Open();
  D->SetRowNum(3);
  const RawByteString B3 = D->GetBookmark();
  constexpr ISC_STATUS NetReadError = 335544726;
  monitor_dsql_execute2 = [&](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*, isc_stmt_handle*,
                              unsigned short, const XSQLDA*, const XSQLDA*) -> ISC_STATUS {
    const ISC_STATUS V[] = {isc_arg_gds, NetReadError, isc_arg_end};
    std::copy(std::begin(V), std::end(V), St);
    return NetReadError;
  };
  const String Message = testsupport::MessageOf([&] { D->InvalidateBookmark(B3); });
  monitor_dsql_execute2 = nullptr;
  EXPECT_NE(Message.find(u"335544726"), String::npos) << StringToUtf8(Message);
  EXPECT_EQ(Message.find(E_InvalidBookmarkString), String::npos) << StringToUtf8(Message);
  delete D;
}
