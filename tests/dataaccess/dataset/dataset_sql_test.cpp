// Dataset SQL composition without a server: the text a prepare would send, built from the SQL,
// the ordering items, the gathered WHERE pieces, master links, column attributes, UNION
// templates and macros; the ORDER BY parsing; the section lists; which changes unprepare.
#include <gtest/gtest.h>

#include "DA_ComponentSession.h"
#include "DA_Dataset.h"
#include "DA_UpdateSQL.h"
#include "ExceptionText.h"
#include "Guards.h"

namespace {

// The composition as a prepare runs it, without the server prepare around it.
class TComposer : public TDA_Dataset {
public:
  using TDA_Dataset::TDA_Dataset;
  String Compose() {
    TRestore<bool> P(FPreparingSQL, true);
    return TrimRight(SysGetRawSQL()->Text());
  }
  using TDA_Dataset::GetMasterLinkParamName;
  using TDA_Dataset::GetSysKeyRelation;
  using TDA_Dataset::ProcessSQLWhereStrings;
  bool WhereChanged() const { return FSQLWhereChanged; }
};

struct TCase {
  const char* Name;
  const char16_t* SQL;
  const char16_t* OrderingItems;
  Integer ItemNo;
  std::vector<const char16_t*> High, Med, Low;
  const char16_t* MasterLinks;
  const char16_t* ColumnAttributes;
  const char16_t* Expected;
};

class DatasetSQLTest : public ::testing::Test {
protected:
  void SetUp() override { Session = new TDA_Session(nullptr); }
  void TearDown() override { delete Session; }
  TComposer* NewDataset(const String& SQL) {
    auto* D = new TComposer(Session);
    D->SetSQLText(SQL);
    return D;
  }
  TDA_Session* Session = nullptr;
};

}  // namespace

TEST_F(DatasetSQLTest, CompositionTable) {
  const std::vector<TCase> Cases = {
      {"worked example",
       u"select * from pks",
       u"By number=CISLO_ORG;CISLO_ORG DESC",
       1,
       {},
       {u"CISLO_ORG > 100"},
       {},
       u"",
       u"",
       u"select * from pks\r\nWHERE CISLO_ORG > 100\r\nORDER BY CISLO_ORG ASC"},
      {"descending item",
       u"select * from pks",
       u"By number=CISLO_ORG;CISLO_ORG DESC",
       -1,
       {},
       {u"CISLO_ORG > 100"},
       {},
       u"",
       u"",
       u"select * from pks\r\nWHERE CISLO_ORG > 100\r\nORDER BY CISLO_ORG DESC"},
      {"NOCASE column",
       u"select * from pks",
       u"By number=CISLO_ORG;CISLO_ORG DESC",
       1,
       {},
       {u"CISLO_ORG > 100"},
       {},
       u"",
       u"CISLO_ORG=NOCASE",
       u"select * from pks\r\nWHERE CISLO_ORG > 100\r\nORDER BY UPPER( CISLO_ORG ) ASC"},
      {"second condition",
       u"select * from pks",
       u"By number=CISLO_ORG;CISLO_ORG DESC",
       1,
       {},
       {u"CISLO_ORG > 100", u"CISLO_ORG < 200"},
       {},
       u"",
       u"",
       // CISLO_ORG holds the letters OR: the WHERE helper brackets it like an OR.
       u"select * from pks\r\nWHERE (\r\n      CISLO_ORG > 100\r\n      )\r\n  AND ( CISLO_ORG < "
       u"200\r\n)\r\nORDER BY CISLO_ORG ASC"},
      {"second condition without OR",
       u"select * from pks",
       u"",
       0,
       {},
       {u"ID > 100", u"ID < 200"},
       {},
       u"",
       u"",
       u"select * from pks\r\nWHERE ID > 100\r\n  AND ID < 200"},
      // Without ";" the order has no descending form: the descending request gives no ORDER BY.
      {"descending without ;",
       u"select * from pks",
       u"By name=NAZEV, CISLO_ORG DESC",
       -1,
       {},
       {},
       {},
       u"",
       u"",
       u"select * from pks"},
      {"own order parsed",
       u"select * from pks order by X desc nulls last, Y, A + B",
       u"",
       0,
       {},
       {},
       {},
       u"",
       u"",
       u"select * from pks\r\nORDER BY X DESC NULLS LAST\r\n       , Y ASC\r\n       , A + B"},
      {"nulls first",
       u"select * from pks order by X nulls first",
       u"",
       0,
       {},
       {},
       {},
       u"",
       u"",
       u"select * from pks\r\nORDER BY X ASC NULLS FIRST"},
      {"trailing ; of an item",
       u"select * from pks",
       u"N=X;Y DESC;",
       -1,
       {},
       {},
       {},
       u"",
       u"",
       u"select * from pks\r\nORDER BY Y DESC"},
      {"OR brackets the old WHERE",
       u"select * from pks where A = 1 or B = 2",
       u"",
       0,
       {},
       {u"C = 3"},
       {},
       u"",
       u"",
       u"select * from pks\r\nWHERE (\r\n      A = 1 or B = 2\r\n      )\r\n  AND ( C = 3\r\n)"},
      {"high pieces go first",
       u"select * from pks where A = 1",
       u"",
       0,
       {u"H = 1"},
       {},
       {u"L = 1"},
       u"",
       u"",
       u"select * from pks\r\nWHERE H = 1\r\n  AND A = 1\r\n  AND L = 1"},
      {"grouped pieces",
       u"select * from pks",
       u"",
       0,
       {},
       {u"(", u"A = 1", u"OR", u"B = 2", u")", u"C = 3"},
       {},
       u"",
       u"",
       // The added condition brackets a WHERE that holds OR.
       u"select * from pks\r\nWHERE (\r\n      (A = 1 OR B = 2)\r\n      )\r\n  AND ( C = 3\r\n)"},
      {"master links in order",
       u"select * from det where Z = 0",
       u"",
       0,
       {},
       {},
       {},
       u"A=X\r\nB=Y",
       u"",
       u"select * from det\r\nWHERE A = ?/* MLNK_A_0 */\r\n  AND B = ?/* MLNK_B_1 */\r\n  AND Z = "
       u"0"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TComposer* D = NewDataset(C.SQL);
    D->OrderingItems()->SetText(C.OrderingItems);
    D->SetOrderingItemNo(C.ItemNo);
    D->MasterLinks()->SetText(C.MasterLinks);
    D->ColumnAttributes()->SetText(C.ColumnAttributes);
    D->SetOnPrepareSQL([&](TObject*) {
      for (auto* L : C.High) D->SQLWhereHigh()->Add(L);
      for (auto* L : C.Med) D->SQLWhereMed()->Add(L);
      for (auto* L : C.Low) D->SQLWhereLow()->Add(L);
    });
    EXPECT_EQ(D->Compose(), C.Expected);
    // The user's SQL is never touched.
    EXPECT_EQ(Trim(D->SQL()->Text()), C.SQL);
    delete D;
  }
}

TEST_F(DatasetSQLTest, OrderItemsAreParsedIntoLinksAndFlags) {
  TComposer* D = NewDataset(
      u"select * from T order by X desc nulls last, \"Low\" asc, A + B, "
      u"T.C nulls first");
  D->Compose();
  const auto& L = D->SQLOrderLinks();
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[0].Link, u"X");
  EXPECT_TRUE(L[0].IsDescending);
  EXPECT_TRUE(L[0].IsNullsLast);
  EXPECT_FALSE(L[0].IsNullsFirst);
  EXPECT_EQ(L[1].Link, u"\"Low\"");
  EXPECT_TRUE(L[1].IsAscending);
  EXPECT_EQ(L[2].Link, u"$EXPR_1");
  EXPECT_EQ(L[2].Expression, u"A + B");
  EXPECT_EQ(L[3].Link, u"T.C");
  EXPECT_TRUE(L[3].IsNullsFirst);
  EXPECT_EQ(D->GetSQLOrderLinksIndex(u"t.c"), 3);
  EXPECT_EQ(D->GetSQLOrderLinksIndex(u"NONE"), -1);
  TComposer* E = NewDataset(u"select * from T order by A + B");
  E->Compose();
  ASSERT_EQ(E->SQLOrderLinks().size(), 1u);
  EXPECT_EQ(E->SQLOrderLinks()[0].Link, u"$EXPR_-1");
  delete D;
  delete E;
}

// A comment in the ORDER BY is no part of its items: a quote, a bracket or a comma inside it
// neither joins two items nor splits one, and a line comment does not run on past its line.
TEST_F(DatasetSQLTest, CommentsInTheOrderLeaveItsItemsAsWritten) {
  struct TOrder {
    const char16_t* OrderBy;
    const char16_t* Written;
    const char* Links;  // each item's link, " D" when descending
  };
  const TOrder Orders[] = {
      {u"X -- it's first\r\n, Y DESC", u"ORDER BY X ASC\r\n       , Y DESC", "X|Y D|"},
      {u"X -- by date, then name\r\n DESC", u"ORDER BY X DESC", "X D|"},
      {u"X, -- the (second\r\n Y DESC", u"ORDER BY X ASC\r\n       , Y DESC", "X|Y D|"},
      {u"X /* it's */ DESC, Y", u"ORDER BY X DESC\r\n       , Y ASC", "X D|Y|"},
      {u"X -- plain\r\n, Y", u"ORDER BY X ASC\r\n       , Y ASC", "X|Y|"},
      {u"X/* it's */DESC, Y", u"ORDER BY X DESC\r\n       , Y ASC", "X D|Y|"},
  };
  for (const TOrder& O : Orders) {
    SCOPED_TRACE(StringToUtf8(O.OrderBy));
    TComposer* D = NewDataset(String(u"select * from pks order by ") + O.OrderBy);
    EXPECT_EQ(D->Compose(), String(u"select * from pks\r\n") + O.Written);
    std::string Links;
    for (const auto& L : D->SQLOrderLinks())
      Links += StringToUtf8(L.Link) + (L.IsDescending ? " D" : "") + "|";
    EXPECT_EQ(Links, O.Links);
    delete D;
  }
}

// Every way the server accepts to write a direction or a nulls clause leaves a column item a
// column: its link, its flags, and its case-insensitive form when written back.
TEST_F(DatasetSQLTest, LongDirectionsAndSpacedNullsClausesKeepTheColumn) {
  struct TItem {
    const char16_t* OrderBy;
    bool Asc, Desc, NullsFirst, NullsLast;
    const char16_t* Written;
  };
  const TItem Items[] = {
      {u"NAZEV ASC", true, false, false, false, u"UPPER( NAZEV ) ASC"},
      {u"NAZEV ascending", true, false, false, false, u"UPPER( NAZEV ) ASC"},
      {u"NAZEV DESC", false, true, false, false, u"UPPER( NAZEV ) DESC"},
      {u"NAZEV DESCENDING", false, true, false, false, u"UPPER( NAZEV ) DESC"},
      {u"NAZEV  DESCENDING  NULLS LAST", false, true, false, true,
       u"UPPER( NAZEV ) DESC NULLS LAST"},
      {u"NAZEV DESC NULLS  LAST", false, true, false, true, u"UPPER( NAZEV ) DESC NULLS LAST"},
      {u"NAZEV nulls   first", false, false, true, false, u"UPPER( NAZEV ) ASC NULLS FIRST"},
      {u"NAZEV ASCENDING NULLS FIRST", true, false, true, false,
       u"UPPER( NAZEV ) ASC NULLS FIRST"},
  };
  for (const TItem& I : Items) {
    SCOPED_TRACE(StringToUtf8(I.OrderBy));
    TComposer* D = NewDataset(String(u"select * from pks order by ") + I.OrderBy);
    D->ColumnAttributes()->SetText(u"NAZEV=NOCASE");
    EXPECT_EQ(D->Compose(), String(u"select * from pks\r\nORDER BY ") + I.Written);
    const auto& L = D->SQLOrderLinks();
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0].Link, u"NAZEV");
    EXPECT_TRUE(L[0].Expression.empty());
    EXPECT_EQ(L[0].IsAscending, I.Asc);
    EXPECT_EQ(L[0].IsDescending, I.Desc);
    EXPECT_EQ(L[0].IsNullsFirst, I.NullsFirst);
    EXPECT_EQ(L[0].IsNullsLast, I.NullsLast);
    delete D;
  }
  // A word that only begins like a direction is part of the expression.
  TComposer* E = NewDataset(u"select * from pks order by COALESCE(A, 0) + ASCII_VAL");
  E->Compose();
  ASSERT_EQ(E->SQLOrderLinks().size(), 1u);
  EXPECT_FALSE(E->SQLOrderLinks()[0].IsAscending);
  EXPECT_EQ(E->SQLOrderLinks()[0].Expression, u"COALESCE(A, 0) + ASCII_VAL");
  delete E;
}

TEST_F(DatasetSQLTest, ATakenOverWhereWithALineCommentKeepsItsBracketAndConditions) {
  TComposer* Src = NewDataset(u"select * from T where A = 1 -- only the first\r\n  and B = 2");
  TComposer* D = NewDataset(u"select * from T");
  D->AssignSQLWhere(Src);
  EXPECT_EQ(D->AssignedSQLWhere(), u"A = 1 -- only the first\r\n  and B = 2");
  const String S = D->Compose();
  EXPECT_EQ(S.find(u"--"), String::npos) << testsupport::U8(S);
  EXPECT_NE(S.find(u"and B = 2"), String::npos) << testsupport::U8(S);
  EXPECT_NE(S.find(u"( A = 1"), String::npos) << testsupport::U8(S);
  EXPECT_EQ(Trim(S).back(), u')') << testsupport::U8(S);
  delete Src;
  delete D;
}

TEST_F(DatasetSQLTest, ATakenOverWhereBringsTheOtherDatasetsParameterValues) {
  TComposer* Src = NewDataset(u"select * from T where A = :A");
  Src->ParamValueLinks()->Add(u"A=7");
  TComposer* D = NewDataset(u"select * from T");
  D->AssignSQLWhere(Src);
  EXPECT_EQ(D->ParamValueLinks()->IndexOfName(u"A"), 0);
  EXPECT_EQ(D->OldParamValueLinks()->IndexOfName(u"A"), 0);
  // Taking over nothing brings nothing.
  TComposer* Empty = NewDataset(u"select * from T");
  Empty->ParamValueLinks()->Add(u"B=1");
  TComposer* E = NewDataset(u"select * from T");
  E->AssignSQLWhere(Empty);
  EXPECT_EQ(E->ParamValueLinks()->Count(), 0);
  for (TComposer* X : {Src, D, Empty, E}) delete X;
}

TEST_F(DatasetSQLTest, UnionTemplatesAndMacros) {
  TComposer* D = NewDataset(u"select A from T where A > 1 order by A for update");
  D->SetMacroBegin(u"<");
  D->SetMacroEnd(u">");
  D->SetOnPrepareSQL([&](TObject*) {
    D->SQLUnionItems()->Add(u"UNION ALL");
    D->SQLUnionItems()->Add(u"<<SELECT>> FROM U <<WHERE>>");
  });
  // The templates take this dataset's sections; ORDER BY and FOR UPDATE go.
  EXPECT_EQ(D->Compose(),
            u"select A from T where A > 1\r\nUNION ALL\r\nselect A FROM U where A > 1");
  TComposer* M = NewDataset(u"select * from <<TAB>> where X = \"<<TAB>>\"");
  M->SetMacroBegin(u"<");
  M->SetMacroEnd(u">");
  M->SetOnMacroSubstitute([](TObject*, const String& Name, String& Value, bool& Handled) {
    if (Name == u"TAB") Value = u"PKS";
    Handled = true;
  });
  // Quoted text keeps its macro.
  EXPECT_EQ(M->Compose(), u"select * from PKS where X = \"<<TAB>>\"");
  delete D;
  delete M;
}

// The relation rows are written to takes the program's macros, also when the program named it.
TEST_F(DatasetSQLTest, TheKeyRelationTakesTheMacros) {
  const auto Handler = [](TObject*, const String& Name, String& Value, bool& Handled) {
    if (Name == u"TAB") Value = u"PKS";
    Handled = true;
  };
  struct TCase {
    const char* Name;
    const char16_t* SQL;
    const char16_t* KeyRelation;
    const char16_t* Expected;
  };
  const TCase Cases[] = {
      {"named by the program", u"select * from T", u" <<TAB>> ", u"PKS"},
      {"named by the program without a macro", u"select * from T", u"ORGS", u"ORGS"},
      {"from the FROM clause", u"select * from <<TAB>>", u"", u"PKS"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TComposer* D = NewDataset(C.SQL);
    D->SetMacroBegin(u"<");
    D->SetMacroEnd(u">");
    D->SetOnMacroSubstitute(Handler);
    D->SetKeyRelation(C.KeyRelation);
    EXPECT_EQ(D->GetSysKeyRelation(), C.Expected);
    delete D;
  }
}

// The dataset keeps no settings of its own beside the statement's: macro delimiters, the macro
// handler, OnPrepareSQL and the column attributes given through the statement reach the
// composition, and the dataset's accessors read them back.
TEST_F(DatasetSQLTest, StatementSettingsReachTheComposition) {
  TComposer* D = NewDataset(u"select * from <<TAB>>");
  TDA_Statement& S = *D;
  S.SetMacroBegin(u"<");
  S.SetMacroEnd(u">");
  S.SetOnMacroSubstitute([](TObject*, const String& Name, String& Value, bool& Handled) {
    if (Name == u"TAB") Value = u"PKS";
    Handled = true;
  });
  S.ColumnAttributes()->SetText(u"CISLO_ORG=NOCASE");
  S.SetOnPrepareSQL([&](TObject*) { D->SQLWhereMed()->Add(u"CISLO_ORG > 100"); });
  D->OrderingItems()->SetText(u"By number=CISLO_ORG;CISLO_ORG DESC");
  D->SetOrderingItemNo(1);
  EXPECT_EQ(D->Compose(),
            u"select * from PKS\r\nWHERE CISLO_ORG > 100\r\nORDER BY UPPER( CISLO_ORG ) ASC");
  EXPECT_EQ(D->MacroBegin(), u"<");
  EXPECT_TRUE(static_cast<bool>(D->OnMacroSubstitute()));
  EXPECT_TRUE(D->GetColIsAttributeSet(u"CISLO_ORG", u"NOCASE"));
  // And the other way round: what the dataset is given, the statement sees.
  D->SetAlwaysCallMacroSubstitute(true);
  EXPECT_TRUE(S.AlwaysCallMacroSubstitute());
  EXPECT_EQ(S.ColumnAttributes(), D->ColumnAttributes());
  delete D;
}

TEST_F(DatasetSQLTest, PieceListsWithUnbalancedBracketsRaise) {
  TComposer* D = NewDataset(u"select * from T");
  TStringList Pieces;
  Pieces.Add(u"(");
  Pieces.Add(u"A = 1");
  String W;
  EXPECT_EQ(testsupport::MessageOf([&] { D->ProcessSQLWhereStrings(&Pieces, W, false); }),
            u"Invalid syntax: extra or missing parenthesis:\r\n(\r\nA = 1\r\n");
  delete D;
}

TEST_F(DatasetSQLTest, SectionListsReadAndWriteTheirSection) {
  TComposer* D = NewDataset(u"select A from T where A > 1 order by A");
  EXPECT_EQ(Trim(D->GetSQLSection(ssWhere)->Text()), u"where A > 1");
  EXPECT_EQ(D->GetSQLSection(0), nullptr);
  EXPECT_EQ(D->GetSQLSection(11), nullptr);
  D->GetSQLSection(ssWhere)->SetText(u"WHERE A > 5");
  EXPECT_EQ(D->SQL()->Text(), u"select A from T\r\nWHERE A > 5\r\norder by A\r\n");
  D->GetSQLSection(ssOrder)->SetText(u"ORDER BY A DESC");
  EXPECT_EQ(D->SQL()->Text(), u"select A from T\r\nWHERE A > 5\r\nORDER BY A DESC\r\n");
  EXPECT_EQ(testsupport::MessageOf([&] { D->SQLSectionChange(D); }), u"Unanticipated Sender");
  delete D;
}

TEST_F(DatasetSQLTest, ForUpdateTurnsRequestLiveOnAndOffRemovesIt) {
  TComposer* D = NewDataset(u"select A from T");
  EXPECT_FALSE(D->RequestLive());
  D->SetSQLText(u"select A from T for update");
  EXPECT_TRUE(D->RequestLive());
  D->SetRequestLive(false);
  EXPECT_EQ(Trim(D->SQL()->Text()), u"select A from T");
  // A live unidirectional cursor gets FOR UPDATE in its server text only.
  D->SetRequestLive(true);
  EXPECT_EQ(D->Compose(), u"select A from T\r\nFOR UPDATE");
  EXPECT_EQ(Trim(D->SQL()->Text()), u"select A from T");
  delete D;
}

TEST_F(DatasetSQLTest, MasterLinkParameterNamesStayWithin32Characters) {
  TComposer* D = NewDataset(u"select * from T");
  D->MasterLinks()->SetText(
      u"D.\"Mixed Case\"=M.X\r\nVERY_LONG_COLUMN_NAME_OF_THE_DETAIL_TABLE=M.Y\r\nlower=M.Z");
  EXPECT_EQ(D->GetMasterLinkParamName(0), u"MLNK_Mixed Case_0");
  EXPECT_EQ(D->GetMasterLinkParamName(1), u"MLNK_VERY_LONG_COLUMN_NAME_OF__1");
  EXPECT_LE(D->GetMasterLinkParamName(1).size(), 32u);
  EXPECT_EQ(D->GetMasterLinkParamName(2), u"MLNK_LOWER_2");
  delete D;
}

TEST_F(DatasetSQLTest, ALiveCursorAsksForUpdateOnlyWhileSomeWriteNeedsTheCursor) {
  struct TLiveCase {
    const char* Name;
    const char16_t* SQL;
    bool Edit, Lock, Delete, Pessimistic;
    TDA_UpdateMode DeleteMode;
    bool ForUpdate;
  };
  const std::vector<TLiveCase> Cases = {
      {"no own DML", u"select A from T", false, false, false, false, umAllCursorPos, true},
      {"edits, locks and deletes covered", u"select A from T", true, true, true, false,
       umAllCursorPos, false},
      // Locks are not covered when the cursor is asked, but edits without pessimistic locking
      // need no lock, so the finished text drops the clause again.
      {"no lock DML, optimistic", u"select A from T", true, false, true, false, umAllCursorPos,
       false},
      {"no lock DML, pessimistic", u"select A from T", true, false, true, true, umAllCursorPos,
       true},
      {"searched deletes", u"select A from T", true, true, false, false, umAllWhereKey, false},
      {"deletes through the cursor", u"select A from T", true, true, false, false, umAllCursorPos,
       true},
      {"typed clause, all covered", u"select A from T for update", true, true, true, false,
       umAllCursorPos, false},
  };
  for (const TLiveCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TComposer* D = NewDataset(C.SQL);
    D->SetRequestLive(true);
    D->SetPessimisticLocking(C.Pessimistic);
    D->SetUpdateModeDelete(C.DeleteMode);
    TStringList Dml;
    Dml.SetText(u"/* own */ update T set A = :A");
    if (C.Edit) D->SetEditSQL(&Dml);
    if (C.Lock) D->SetLockSQL(&Dml);
    if (C.Delete) D->SetDeleteSQL(&Dml);
    const String S = D->Compose();
    EXPECT_EQ(S.find(u"FOR UPDATE") != String::npos, C.ForUpdate) << StringToUtf8(S);
    delete D;
  }
}

TEST_F(DatasetSQLTest, TheOwnDMLListsAreTheUpdateSQLObjectsLists) {
  TComposer* D = NewDataset(u"select A from T");
  ASSERT_NE(D->UpdateSQL(), nullptr);
  EXPECT_EQ(D->UpdateSQL()->Owner(), D);
  EXPECT_EQ(D->UpdateSQL()->Dataset(), D);
  TStringList L;
  L.SetText(u"delete from T where A = :OLD_A");
  D->SetDeleteSQL(&L);
  L.SetText(u"changed afterwards");
  EXPECT_EQ(Trim(D->GetDeleteSQL()->Text()), u"delete from T where A = :OLD_A");
  EXPECT_EQ(D->GetDeleteSQL(), D->UpdateSQL()->DeleteSQL());
  EXPECT_EQ(D->GetEditSQL(), D->UpdateSQL()->EditSQL());
  EXPECT_EQ(D->GetInsertSQL(), D->UpdateSQL()->InsertSQL());
  EXPECT_EQ(D->GetLockSQL(), D->UpdateSQL()->LockSQL());
  EXPECT_EQ(D->GetSelectRowSQL(), D->UpdateSQL()->SelectRowSQL());
  EXPECT_TRUE(D->UpdateSQL()->UseReturningClause());
  // A write is the caller's own with own DML of its kind or a custom handler.
  EXPECT_TRUE(D->IsUsingManualDML(ukiDelete));
  EXPECT_FALSE(D->IsUsingManualDML(ukiModify));
  D->SetOnCustomEdit([](TDA_Dataset*) {});
  EXPECT_TRUE(D->IsUsingManualDML(ukiModify));
  EXPECT_FALSE(D->IsUsingManualDML(ukiSelectRow));
  // No row-write statement exists before a row is written: cancelling finds nothing to do.
  EXPECT_EQ(D->UpdateSQL()->DSQL(ukiModify), nullptr);
  D->CancelQuery();
  delete D;
}

// A WHERE taken over from another dataset stays until another is taken over or none: taking
// over nothing (no dataset) drops it from the next composition, and taking over the same
// condition again does not make the SQL stale a second time.
TEST_F(DatasetSQLTest, ATakenOverWhereIsDroppedByTakingOverNone) {
  TComposer* Src = NewDataset(u"select * from T where A = 1");
  TComposer* D = NewDataset(u"select * from T where Z = 0");
  int Invalidated = 0;
  D->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  const struct {
    TComposer* From;
    const char16_t* Taken;
    int Invalidated;
    const char16_t* Composed;
  } Steps[] = {
      {Src, u"A = 1", 1, u"select * from T\r\nwhere Z = 0\r\n  AND ( A = 1 )"},
      {Src, u"A = 1", 1, u"select * from T\r\nwhere Z = 0\r\n  AND ( A = 1 )"},
      {nullptr, u"", 2, u"select * from T where Z = 0"},
      {nullptr, u"", 2, u"select * from T where Z = 0"},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.From ? "taken over" : "none");
    D->AssignSQLWhere(S.From);
    EXPECT_EQ(D->AssignedSQLWhere(), S.Taken);
    EXPECT_EQ(Invalidated, S.Invalidated);
    EXPECT_EQ(D->Compose(), S.Composed) << testsupport::U8(D->Compose());
  }
  delete Src;
  delete D;
}
