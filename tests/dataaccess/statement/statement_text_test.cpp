// A statement's text without a server: field-name refinement of the select list (aliases and
// wildcard lists), macros and their delimiters, the parameter character, assigning text from
// another statement, the veto of a text change and the SQL history.
#include <gtest/gtest.h>

#include <map>

#include "DA_Parse.h"
#include "DA_StatementLink.h"
#include "PublishedProps.h"

namespace {

// A statement that knows the columns of two relations, as the schema knowledge would.
class TKnowingStatement : public TDA_Statement {
public:
  using TDA_Statement::TDA_Statement;
  // Relation name to its column list, as SysGetRelationColumns hands them out. The keys are
  // compared as written, so test 56 keys "ORDERS" in upper case to match the upper-cased key
  // relation.
  std::map<String, std::vector<String>> Relations;
  // When set, every change notification clears Unprepare; the notification itself still arrives
  // and is counted.
  bool VetoChanges = false;
  // Counts every SysSQLChange call, vetoed or not; tests compare it against a snapshot taken
  // earlier.
  Integer ChangesSeen = 0;
  // Appends the known columns in their stored order and returns true. An unknown relation returns
  // false and adds nothing, which is what leaves "SELECT * FROM UNKNOWN_TABLE" as a bare "*".
  bool SysGetRelationColumns(const String& Relation, TStrings* Columns) override {
    auto It = Relations.find(Relation);
    if (It == Relations.end()) return false;
    for (const String& C : It->second) Columns->Add(C);
    return true;
  }
  // The changed text is not inspected; only the count and the veto matter to the tests.
  void SysSQLChange(TStrings*, bool& Unprepare) override {
    ++ChangesSeen;
    if (VetoChanges) Unprepare = false;
  }
};

// Copies a string list into a vector so EXPECT_EQ can compare whole lists at once. Each entry
// first passes through stLitCriteria with '#' and false.
std::vector<String> Lines(TStrings* L) {
  std::vector<String> R;
  for (Integer i = 0; i < L->Count(); ++i) R.push_back(stLitCriteria(L->Strings(i), u'#', false));
  return R;
}

}  // namespace

// Both alias spellings are covered: item 0 uses AS and item 1 gives the alias straight after the
// item. The quoted name and the function call must each stay one whole item, with no alias taken
// from inside them.
TEST(StatementText, SelectItemsSplitTheirAliasesAlike) {
  TKnowingStatement S(nullptr);
  S.SetSQLText(u"SELECT A.X AS FIRST_X, A.Y SECOND_Y, \"Odd Name\", UPPER(A.Z) FROM T A");
  TDA_ParsedSQLInfo* Info = S.SQL()->GetParsedSQLInfo();
  EXPECT_EQ(Lines(Info->GetFieldsList()),
            (std::vector<String>{u"A.X", u"A.Y", u"\"Odd Name\"", u"UPPER(A.Z)"}));
  // Only aliased items get an entry, keyed by their index in the field list. Here that is items 0
  // and 1, so the quoted name and the UPPER call add nothing.
  TStrings* Aliases = Info->GetFieldAlias();
  ASSERT_EQ(Aliases->Count(), 2);
  EXPECT_EQ(Aliases->Strings(0), u"0='FIRST_X'");
  EXPECT_EQ(Aliases->Strings(1), u"1='SECOND_Y'");
  EXPECT_FALSE(S.SQL()->ContainsWildcardColList());
  // All four items count as projected, whether or not they carry an alias.
  EXPECT_EQ(S.SQL()->ProjectedFieldCount(), 4);
}

// "O.*" resolves alias O to ORDERS and becomes its three columns, each qualified by the alias.
// C.NAME is no wildcard, so the unknown CUSTOMERS never needs a lookup. The count becomes 3 + 1 =
// 4.
TEST(StatementText, WildcardsExpandThroughAliasesToKnownRelations) {
  TKnowingStatement S(nullptr);
  S.Relations[u"ORDERS"] = {u"ID", u"CUSTOMER", u"TOTAL"};
  S.SetSQLText(u"SELECT O.*, C.NAME FROM ORDERS O JOIN CUSTOMERS C ON C.ID = O.CUSTOMER");
  TDA_ParsedSQLInfo* Info = S.SQL()->GetParsedSQLInfo();
  EXPECT_EQ(Lines(Info->GetFieldsList()),
            (std::vector<String>{u"O.ID", u"O.CUSTOMER", u"O.TOTAL", u"C.NAME"}));
  EXPECT_TRUE(S.SQL()->ContainsWildcardColList());
  EXPECT_EQ(S.SQL()->ProjectedFieldCount(), 4);

  // A relation nobody knows: the wildcard item is passed on as it stands.
  S.SetSQLText(u"SELECT * FROM UNKNOWN_TABLE");
  Info = S.SQL()->GetParsedSQLInfo();
  EXPECT_EQ(Lines(Info->GetFieldsList()), (std::vector<String>{u"*"}));
  // The unexpanded "*" is still reported as a wildcard list.
  EXPECT_TRUE(S.SQL()->ContainsWildcardColList());

  // "*" alone expands through the key relation.
  S.SetKeyRelation(u"orders");
  // The key relation is stored upper-cased, so "orders" finds the map key "ORDERS".
  EXPECT_EQ(S.KeyRelation(), u"ORDERS");
  S.SetSQLText(u"SELECT * FROM ORDERS");
  // A bare "*" takes the key relation's columns unqualified: no alias is prefixed.
  EXPECT_EQ(Lines(S.SQL()->GetParsedSQLInfo()->GetFieldsList()),
            (std::vector<String>{u"ID", u"CUSTOMER", u"TOTAL"}));
}

// Without a handler and without AlwaysCallMacroSubstitute, the text must pass through untouched.
TEST(StatementText, MacrosAreSubstitutedOnlyWithAHandlerOrWhenAlwaysAsked) {
  TDA_Statement S(nullptr);
  String Out;
  S.DoMacroSubstitute(u"SELECT <<COLS>> FROM T", true, Out);
  EXPECT_EQ(Out, u"SELECT <<COLS>> FROM T");  // no handler: unchanged
  S.SetAlwaysCallMacroSubstitute(true);
  // A one-character delimiter is matched doubled, so "<" and ">" mark "<<COLS>>".
  S.SetMacroBegin(u"<");
  S.SetMacroEnd(u">");
  S.DoMacroSubstitute(u"SELECT <<COLS>> FROM T", true, Out);
  // The text is forced through with no handler, so each macro becomes empty and its surrounding
  // spaces remain: there are two spaces between SELECT and FROM.
  EXPECT_EQ(Out, u"SELECT  FROM T");  // no handler: every macro is empty
  // The handler fills Text only for COLS and never touches the Handled flag.
  S.SetOnMacroSubstitute([](TObject*, const String& Name, String& Text, bool&) {
    if (Name == u"COLS") Text = u"A, B";
  });
  // Double-quoted text (names) is left alone.
  S.DoMacroSubstitute(u"SELECT <<COLS>>, \"<<COLS>>\" FROM T", true, Out);
  // Only the unquoted occurrence is replaced.
  EXPECT_EQ(Out, u"SELECT A, B, \"<<COLS>>\" FROM T");
  // The text list's parsed form is the substituted text.
  S.SetSQLText(u"SELECT <<COLS>> FROM T");
  // SetSQLText goes through the same substitution when parsed; Trim drops any whitespace around
  // the parsed form.
  EXPECT_EQ(Trim(S.SQL()->GetParsedSQLInfo()->ParsedSQL()), u"SELECT A, B FROM T");
  // Stored delimiters are trimmed (a one-character marker counts doubled).
  S.SetMacroBegin(u" [[ ");
  // The surrounding spaces are trimmed off before storing.
  EXPECT_EQ(S.MacroBegin(), u"[[");
  EXPECT_TRUE(S.StoreMacroBegin());
}

// ":A" is a parameter only while the parameter check is on.
TEST(StatementText, WithoutParameterCheckMarkersStayText) {
  TDA_Statement S(nullptr);
  S.SetSQLText(u"SELECT * FROM T WHERE A = :A");
  EXPECT_EQ(S.SQL()->GetParsedSQLInfo()->ParamsList()->Count(), 1);
  S.SetParamCheck(false);
  // The parse is cleared so the checks below come from a parse made with the check off.
  S.SQL()->ParsedSQLClear();
  // With the check off, the list reports no parameter character, so ":A" stays plain text.
  EXPECT_EQ(S.SQL()->GetParamChar(), Char(0));
  EXPECT_EQ(S.SQL()->GetParsedSQLInfo()->ParamsList()->Count(), 0);
  EXPECT_EQ(Trim(S.SQL()->GetParsedSQLInfo()->ParsedSQL()), u"SELECT * FROM T WHERE A = :A");
}

// Assigning from another statement's text list carries the text and every layout list: display
// labels, column attributes, calculated fields and old parameter links. It also carries the macro
// handler.
TEST(StatementText, AssigningTextFromAnotherStatementBringsItsLayout) {
  TDA_Statement A(nullptr), B(nullptr);
  A.SetSQLText(u"SELECT X FROM T");
  A.FieldsList(flkDisplayLabel)->Add(u"X=The X");
  A.ColumnAttributes()->Add(u"X=NOEDIT");
  A.CalculatedFields()->Add(u"C=INTEGER");
  bool Called = false;
  A.SetOnMacroSubstitute([&Called](TObject*, const String&, String&, bool&) { Called = true; });
  A.OldParamValueLinks()->Add(u"P='1'");
  B.SQL()->Assign(A.SQL());
  EXPECT_EQ(B.SQL()->Text(), A.SQL()->Text());
  // Text() ends every line with "\r\n", the trailing line included.
  EXPECT_EQ(B.FieldsList(flkDisplayLabel)->Text(), u"X=The X\r\n");
  EXPECT_EQ(B.ColumnAttributes()->Text(), u"X=NOEDIT\r\n");
  EXPECT_EQ(B.CalculatedFields()->Text(), u"C=INTEGER\r\n");
  EXPECT_EQ(B.OldParamValueLinks()->Text(), u"P='1'\r\n");
  ASSERT_TRUE(static_cast<bool>(B.OnMacroSubstitute()));
  String Dummy;
  bool Handled = false;
  // Calling B's handler runs A's lambda, which shows the handler itself was carried over.
  B.OnMacroSubstitute()(&B, u"M", Dummy, Handled);
  EXPECT_TRUE(Called);
  // Plain strings bring only text and clear the layout.
  TStringList Plain;
  Plain.SetText(u"SELECT Y FROM T");
  // A plain string list carries only its text; the three layout lists are emptied.
  B.SQL()->Assign(&Plain);
  EXPECT_EQ(B.SQL()->Text(), u"SELECT Y FROM T\r\n");
  EXPECT_EQ(B.FieldsList(flkDisplayLabel)->Count(), 0);
  EXPECT_EQ(B.ColumnAttributes()->Count(), 0);
  EXPECT_EQ(B.CalculatedFields()->Count(), 0);
}

// A veto does not silence notifications: each later change is still reported.
TEST(StatementText, ATextChangeMayBeVetoed) {
  TKnowingStatement S(nullptr);
  S.SetSQLText(u"SELECT 1 FROM T");
  // The count is snapshotted after the first text, since setting it may already have notified.
  const Integer Before = S.ChangesSeen;
  S.VetoChanges = true;
  S.SetSQLText(u"SELECT 2 FROM T");
  EXPECT_GT(S.ChangesSeen, Before);
  S.CalculatedFields()->Add(u"C=INTEGER");  // the calculated fields are part of the text
  // Adding a calculated field raises another notification on top of the text change, hence Before
  // + 1.
  EXPECT_GT(S.ChangesSeen, Before + 1);
}

// The reference runs from 0 to Count. Count means "past the last entry", where new texts are
// appended.
TEST(StatementText, TheHistoryKeepsDistinctTextsAndMovesThroughThem) {
  TDA_Statement S(nullptr);
  TStringList L;
  L.SetText(u"SELECT 1 FROM T");
  // The -1 position is never looked at while history is off; the add is refused.
  EXPECT_FALSE(S.AddSQLHistory(&L, -1));  // history off
  S.SetKeepSQLHistory(true);
  EXPECT_TRUE(S.AddSQLHistory(&L, S.SQLHistoryRef()));
  // Identical text is refused; so is the empty list below.
  EXPECT_FALSE(S.AddSQLHistory(&L, S.SQLHistoryRef()));  // the same text again
  L.SetText(u"SELECT 2 FROM T");
  EXPECT_TRUE(S.AddSQLHistory(&L, S.SQLHistoryRef()));
  TStringList Empty;
  EXPECT_FALSE(S.AddSQLHistory(&Empty, S.SQLHistoryRef()));
  EXPECT_EQ(S.SQLHistory()->Count(), 2);
  // After two appends the reference sits one past the last entry: 2.
  EXPECT_EQ(S.SQLHistoryRef(), 2);
  S.SetSQLHistoryRef(0);
  // Moving the reference loads that history entry into the statement's text.
  EXPECT_EQ(Trim(S.SQL()->Text()), u"SELECT 1 FROM T");
  S.SetSQLHistoryRef(7);  // outside: empty text, reference at the end
  EXPECT_EQ(S.SQL()->Count(), 0);
  // An out-of-range reference empties the text and is clamped to Count, 2.
  EXPECT_EQ(S.SQLHistoryRef(), 2);
  L.SetText(u"SELECT 9 FROM T");
  // A position inside the history overwrites that entry instead of inserting, so the count stays
  // 2.
  EXPECT_TRUE(S.AddSQLHistory(&L, 0));  // a position inside replaces
  EXPECT_EQ(S.SQLHistory()->Count(), 2);
  S.SetSQLHistoryRef(1);
  S.RemoveSQLHistory(0);
  EXPECT_EQ(S.SQLHistory()->Count(), 1);
  // Removing an entry before the reference shifts it down: 1 becomes 0, still naming "SELECT 2
  // FROM T", and the text is kept.
  EXPECT_EQ(S.SQLHistoryRef(), 0);
  EXPECT_EQ(Trim(S.SQL()->Text()), u"SELECT 2 FROM T");
  S.ClearSQLHistory();
  EXPECT_EQ(S.SQLHistory()->Count(), 0);
  // Clearing resets both the count and the reference to 0.
  EXPECT_EQ(S.SQLHistoryRef(), 0);
}

TEST(StatementText, RelationAliasesComeFromTheText) {
  TDA_Statement S(nullptr);
  S.SetSQLText(u"SELECT O.ID FROM ORDERS O JOIN CUSTOMERS C ON C.ID = O.CUSTOMER");
  EXPECT_EQ(S.GetRelNameByRelAlias(u"O"), u"ORDERS");
  EXPECT_EQ(S.GetRelNameByRelAlias(u"C"), u"CUSTOMERS");
  // An alias the FROM clause doesn't define yields an empty string.
  EXPECT_EQ(S.GetRelNameByRelAlias(u"Z"), u"");
  // Name lookup ignores case. An unknown name comes back as itself, not empty.
  EXPECT_EQ(S.GetRelAliasByRelName(u"customers"), u"C");
  EXPECT_EQ(S.GetRelAliasByRelName(u"OTHER"), u"OTHER");
  S.SetSQLText(u"SELECT X.ID FROM ORDERS X");  // a new text: the list is read again
  // The alias list follows the current text; the earlier O is no longer found.
  EXPECT_EQ(S.GetRelAliasByRelName(u"ORDERS"), u"X");
}

// A relation joined to itself has an alias per occurrence, listed in FROM order; an occurrence
// under no alias is listed by the relation's own name, a relation FROM does not name not at all.
TEST(StatementText, EveryAliasOfARelationComesInFromOrder) {
  TDA_Statement S(nullptr);
  // NC occurs three times: as B, with no alias (listed as NC), and as A. ORDERS occurs once, as O.
  S.SetSQLText(u"SELECT * FROM NC B JOIN ORDERS O ON O.ID = B.ID JOIN NC ON NC.ID = B.ID "
               u"JOIN NC A ON A.ID = B.ID");
  const struct {
    const char16_t* Relation;
    const char16_t* Aliases;
  } Cases[] = {{u"nc", u"B,NC,A"}, {u"ORDERS", u"O"}, {u"OTHER", u""}};
  for (const auto& C : Cases) {
    TStringList L;
    // The pre-filled entry never shows up in any expected result, so the call empties the list
    // first.
    L.Add(u"left over");
    S.GetRelAliasesByRelName(C.Relation, &L);
    String Listed;
    // Joins the entries with commas to compare against the expected spelling.
    for (Integer i = 0; i < L.Count(); ++i) Listed += (i ? u"," : u"") + L.Strings(i);
    EXPECT_EQ(Listed, C.Aliases) << StringToUtf8(C.Relation);
  }
}

// Every source of the FROM clause by its alias (or name), in FROM order: relations, a derived
// table, a selectable procedure with its arguments, the common table expression a WITH names.
TEST(StatementText, EverySourceOfTheFromClauseComesInFromOrder) {
  // Each source counts once under its alias, or under its name when it has none. A statement with
  // no FROM clause, such as EXECUTE PROCEDURE, lists nothing.
  const struct {
    const char16_t* Sql;
    const char16_t* Sources;
  } Cases[] = {
      {u"SELECT * FROM NC B JOIN (SELECT ID FROM NC) D ON D.ID = B.ID JOIN PN(1, 2) P ON P.ID = "
       u"B.ID, ORDERS",
       u"B,D,P,ORDERS"},
      {u"SELECT * FROM (SELECT ID, NAME FROM NC) D", u"D"},
      {u"SELECT * FROM (SELECT ID, NAME FROM NC) AS D", u"D"},
      {u"WITH D AS (SELECT ID FROM NC) SELECT * FROM D", u"D"},
      {u"SELECT 1 FROM RDB$DATABASE", u"RDB$DATABASE"},
      {u"EXECUTE PROCEDURE PX", u""},
  };
  for (const auto& C : Cases) {
    TDA_Statement S(nullptr);
    S.SetSQLText(C.Sql);
    TStringList L;
    // The pre-filled entry never shows up in any expected result, so the list is emptied first.
    L.Add(u"left over");
    S.GetRelAliases(&L);
    String Listed;
    for (Integer i = 0; i < L.Count(); ++i) Listed += (i ? u"," : u"") + L.Strings(i);
    EXPECT_EQ(Listed, C.Sources) << StringToUtf8(C.Sql);
  }
}

// An aggregate call counts even with spaces, tabs or a line break before its bracket, and also
// inside CAST. It does not count inside a string literal or a subquery. DISTINCT alone counts as
// aggregate. A procedure is a selectable one only as the sole source: joined to a table it is not.
TEST(StatementText, AggregatesAndSelectableProceduresAreToldFromTheText) {
  struct Case {
    const char16_t* Sql;
    bool Aggregate, SelectProc;
  };
  for (const Case& C : {
           Case{u"SELECT A, B FROM T", false, false},
           Case{u"SELECT COUNT(*) FROM T", true, false},
           Case{u"SELECT A, SUM (B) FROM T GROUP BY A", true, false},
           Case{u"SELECT SUM\r\n(ID) FROM RT", true, false},
           Case{u"SELECT MAX\t  (ID), A FROM RT", true, false},
           Case{u"SELECT 'SUM\r\n(' || A FROM RT", false, false},
           Case{u"SELECT DISTINCT A FROM T", true, false},
           Case{u"SELECT CAST(MAX(B) AS INTEGER) FROM T", true, false},
           Case{u"SELECT (SELECT MAX(X) FROM U) FROM T", false, false},
           Case{u"SELECT 'COUNT(' || A FROM T", false, false},
           Case{u"SELECT A FROM P(1, 2)", false, true},
           Case{u"SELECT A FROM T JOIN P(1) ON 1 = 1", false, false},
       }) {
    TDA_Statement S(nullptr);
    S.SetSQLText(C.Sql);
    EXPECT_EQ(S.GetSQLIsAggregate(), C.Aggregate) << testsupport::U8(C.Sql);
    EXPECT_EQ(S.GetSQLIsSelectProc(), C.SelectProc) << testsupport::U8(C.Sql);
  }
}

// Every listed published property must resolve by name. FieldsDisplayLabel is also looked up and
// written further down.
TEST(StatementText, TheDSQLComponentPublishesItsSettingsAndLists) {
  TDA_DSQL Q(nullptr);
  for (const char16_t* Name :
       {u"DA_Connection", u"DatabaseName", u"DA_Transaction", u"SQL", u"Params", u"Prepared",
        u"ParamChar", u"ParamCheck", u"StoredProcHasDML", u"TreatSingletonEmptySetAsEof",
        u"KeepSQLHistory", u"SetParamAttribs", u"CalculatedFields", u"ColumnAttributes",
        u"FieldsAlignment", u"FieldsIndex", u"FieldsVisible", u"_StatementLinkCount"})
    EXPECT_NE(GetPropInfo(&Q, Name), nullptr) << testsupport::U8(Name);
  const TPropInfo* Check = GetPropInfo(&Q, u"ParamCheck");
  // Boolean properties read as ordinals: 1 means the check is on.
  EXPECT_EQ(Check->GetOrd(&Q), 1);
  Check->SetOrd(&Q, 0);
  EXPECT_FALSE(Q.ParamCheck());
  EXPECT_EQ(GetPropInfo(&Q, u"ParamChar")->GetOrd(&Q), u':');
  // Object properties hand out the statement's own lists; FieldsVisible maps to the flkVisible
  // list.
  EXPECT_EQ(GetPropInfo(&Q, u"SQL")->GetObj(&Q), Q.SQL());
  EXPECT_EQ(GetPropInfo(&Q, u"FieldsVisible")->GetObj(&Q), Q.FieldsList(flkVisible));
  TDA_StringProperty Labels;
  Labels.Add(u"A=The A");
  // Writing the object property copies the entries into the display-label list.
  GetPropInfo(&Q, u"FieldsDisplayLabel")->SetObj(&Q, &Labels);
  EXPECT_EQ(Q.FieldsList(flkDisplayLabel)->Text(), u"A=The A\r\n");
  EXPECT_TRUE(GetPropInfo(&Q, u"Params")->IsReadOnly());
  const TPropInfo* Links = GetPropInfo(&Q, u"_StatementLinkCount");
  ASSERT_NE(Links->StoredFn, nullptr);
  // A fresh component reports that the link count is not to be stored.
  EXPECT_FALSE(Links->StoredFn(&Q));
}
