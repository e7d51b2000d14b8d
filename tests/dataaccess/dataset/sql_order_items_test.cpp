// The items of a dataset's ORDER BY as the composition parses them and writes them back: the
// words the item's end may hold (a direction, a nulls clause) only where they stand as words, and
// parameters keeping their names in the text written and in the expression kept.
#include <gtest/gtest.h>

#include "DA_ComponentSession.h"
#include "DA_Dataset.h"
#include "Guards.h"

namespace {

class TOrderComposer : public TDA_Dataset {
public:
  using TDA_Dataset::TDA_Dataset;
  String Compose() {
    TRestore<bool> P(FPreparingSQL, true);
    return TrimRight(SysGetRawSQL()->Text());
  }
};

}  // namespace

TEST(SqlOrderItemsTest, WordsOfTheItemsEndCountOnlyAsWords) {
  const struct {
    const char16_t* OrderBy;
    const char16_t* Written;
    const char16_t* Link;  // "$EXPR_-1" for an expression
    const char16_t* Expression;
    bool Desc, NullsFirst, NullsLast;
  } Items[] = {
      // A column whose name begins with NULLS is no nulls clause.
      {u"A + NULLS_AT", u"A + NULLS_AT", u"$EXPR_-1", u"A + NULLS_AT", false, false, false},
      {u"ID + NULLS_AT DESC NULLS LAST", u"ID + NULLS_AT DESC NULLS LAST", u"$EXPR_-1",
       u"ID + NULLS_AT", true, false, true},
      {u"NULLS_AT NULLS FIRST", u"NULLS_AT ASC NULLS FIRST", u"NULLS_AT", u"", false, true, false},
      {u"A + NULLSX", u"A + NULLSX", u"$EXPR_-1", u"A + NULLSX", false, false, false},
      // Nor is a parameter's name.
      {u"A + :NULLS_AT", u"A + ?/* NULLS_AT */", u"$EXPR_-1", u"A + ?/* NULLS_AT */", false, false,
       false},
      // A parameter alone is an expression too: it keeps its name.
      {u":P", u"?/* P */", u"$EXPR_-1", u"?/* P */", false, false, false},
      {u":P DESC", u"?/* P */ DESC", u"$EXPR_-1", u"?/* P */", true, false, false},
      {u"CASE WHEN :P = 1 THEN X END DESC", u"CASE WHEN ?/* P */ = 1 THEN X END DESC", u"$EXPR_-1",
       u"CASE WHEN ?/* P */ = 1 THEN X END", true, false, false},
  };
  TDA_Session Session(nullptr);
  for (const auto& I : Items) {
    SCOPED_TRACE(StringToUtf8(I.OrderBy));
    TOrderComposer D(&Session);
    D.SetSQLText(String(u"select * from pks order by ") + I.OrderBy);
    EXPECT_EQ(D.Compose(), String(u"select * from pks\r\nORDER BY ") + I.Written);
    ASSERT_EQ(D.SQLOrderLinks().size(), 1u);
    const TDA_SQLOrderLinksItem& L = D.SQLOrderLinks()[0];
    EXPECT_EQ(L.Link, I.Link);
    EXPECT_EQ(L.Expression, I.Expression);
    EXPECT_EQ(L.IsDescending, I.Desc);
    EXPECT_EQ(L.IsNullsFirst, I.NullsFirst);
    EXPECT_EQ(L.IsNullsLast, I.NullsLast);
  }
}

// A column compared without case is ordered by its upper-cased value. Named by an alias of the
// select list, the value is the item the alias names: the server takes no alias inside an
// expression of the ORDER BY.
TEST(SqlOrderItemsTest, AnAliasComparedWithoutCaseIsOrderedByItsItem) {
  const struct {
    const char16_t* Select;
    const char16_t* Written;
  } Cases[] = {
      {u"select ID, NAME AS N from T", u"UPPER( NAME ) ASC"},
      {u"select ID, T.NAME N from T", u"UPPER( T.NAME ) ASC"},
      {u"select ID, NAME || '' AS N from T", u"UPPER( NAME || '' ) ASC"},
      {u"select FIRST 5 ID, NAME AS N from T", u"UPPER( NAME ) ASC"},
      {u"select ID, /* the name, */ NAME AS N from T", u"UPPER( NAME ) ASC"},
      // A column of that name itself is no alias.
      {u"select ID, N from T", u"UPPER( N ) ASC"},
      {u"select ID, T.N from T", u"UPPER( N ) ASC"},
      {u"select * from T", u"UPPER( N ) ASC"},
  };
  TDA_Session Session(nullptr);
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Select));
    TOrderComposer D(&Session);
    D.SetSQLText(String(C.Select) + u" order by N");
    D.ColumnAttributes()->SetText(u"N=NOCASE");
    EXPECT_EQ(D.Compose(), String(C.Select) + u"\r\nORDER BY " + C.Written);
  }
}

// Words the section finder looks for (ORDER BY, FOR UPDATE, UNION) inside a comment end no
// section, and a quoted name or a collation keeps the words it holds: each item is written back
// as given, a column with its direction.
TEST(SqlOrderItemsTest, CommentsQuotesAndCollationsKeepTheSections) {
  const struct {
    const char16_t* SQL;
    const char16_t* Composed;
    const char* Links;  // each item's link, " D" when descending
  } Cases[] = {
      {u"select * from pks order by X /* for update */, Y",
       u"select * from pks\r\nORDER BY X ASC\r\n       , Y ASC", "X|Y|"},
      {u"select * from pks order by X -- union all select 1 from z\r\n, Y",
       u"select * from pks\r\nORDER BY X ASC\r\n       , Y ASC", "X|Y|"},
      {u"select * from pks where A = 1 -- order by Z\r\n order by X",
       u"select * from pks where A = 1 -- order by Z\r\nORDER BY X ASC", "X|"},
      {u"select * from pks order by X -- for update\r\n", u"select * from pks\r\nORDER BY X ASC",
       "X|"},
      {u"select * from pks order by \"My Col\" DESC, \"X DESC\"",
       u"select * from pks\r\nORDER BY \"My Col\" DESC\r\n       , \"X DESC\" ASC",
       "\"My Col\" D|\"X DESC\"|"},
      {u"select * from pks order by NAME COLLATE WIN_CZ DESC NULLS FIRST",
       u"select * from pks\r\nORDER BY NAME COLLATE WIN_CZ DESC NULLS FIRST", "$EXPR_-1 D|"},
  };
  TDA_Session Session(nullptr);
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TOrderComposer D(&Session);
    D.SetSQLText(C.SQL);
    EXPECT_EQ(D.Compose(), C.Composed);
    std::string Links;
    for (const auto& L : D.SQLOrderLinks())
      Links += StringToUtf8(L.Link) + (L.IsDescending ? " D" : "") + "|";
    EXPECT_EQ(Links, C.Links);
  }
}
