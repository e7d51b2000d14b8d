// Refine values at the limits of their ordering column's type: a window opened at a value the
// column holds starts at that value; one the column cannot hold (a fraction or an overflow for
// an integer, more decimals than a scaled number keeps, raw date data that is no date, no value
// at all for a number or a date) is refused where it is given, the window left as it was and
// every move after it going on as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Utils.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

// RL: rows 10 to 80; row n0 holds n0 in I, S and B, n0.25 in N, n0.5 in F, the day 2020-01-0n
// in D and the hour 0n:00 in TM; BL is TRUE in the rows of even n. T4 holds 'abcn' and U4 (UTF8)
// 'äbcn', each as long as its column. SB (a SMALLINT) holds 1 and CB (a CHAR(1)) 'Y' where BL is
// TRUE, 0 and 'N' where it is FALSE; C6, a UTF8 CHAR(6), holds 'äbcn' padded with two blanks.
std::string LimitsScript() {
  std::string S =
      "CREATE TABLE RL (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, S SMALLINT, B BIGINT, "
      "N NUMERIC(9,2), F DOUBLE PRECISION, D DATE, TM TIME, NAME VARCHAR(10), BL BOOLEAN, "
      "T4 VARCHAR(4), U4 VARCHAR(4) CHARACTER SET UTF8, SB SMALLINT, CB CHAR(1), "
      "C6 CHAR(6) CHARACTER SET UTF8);";
  for (int i = 1; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    S += "INSERT INTO RL VALUES (" + n + "0, " + n + "0, " + n + "0, " + n + "0, " + n + "0.25, " +
         n + "0.5, '2020-01-0" + n + "', '0" + n + ":00:00', 'n" + n + "0', " +
         (i % 2 == 0 ? "TRUE" : "FALSE") + ", 'abc" + n + "', '\xC3\xA4" "bc" + n + "', " +
         (i % 2 == 0 ? "1, 'Y'" : "0, 'N'") + ", '\xC3\xA4" "bc" + n + "');";
  }
  // RT: texts holding a control character, which a row's refine criteria write as its code
  // ('k2'#9); the server pads the shorter text with blanks, so 'k2' and a tab sort before 'k2'.
  S += "CREATE TABLE RT (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(6) CHARACTER SET NONE);"
       "INSERT INTO RT VALUES (1, 'k1');"
       "INSERT INTO RT VALUES (2, 'k2' || ASCII_CHAR(9));"
       "INSERT INTO RT VALUES (3, 'k2');"
       "INSERT INTO RT VALUES (4, 'k3' || ASCII_CHAR(9) || 'x');"
       "INSERT INTO RT VALUES (5, 'k4');";
  return S;
}

class RefineValueLimitsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = LimitsScript()}); }
  // A query over RL read from where it is asked: ordered by Order, the ordering link (with the
  // row-number parameter) on Link.
  TDA_Query* Refined(const String& Order, const String& Link, bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, I, S, B, N, F, D, TM, NAME, BL, T4, U4, SB, CB, C6 FROM RL");
    Q->KeyLinks()->SetText(u"RL.ID");
    Q->SetFetchWholeRows(WholeRows);
    Q->OrderingItems()->SetText(u"By=" + Order);
    Q->OrderingLinks()->SetText(Link + u"=1");
    Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
    Q->SetOrderingLinkName(Link);
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // The ID of the current row, or "bof"/"eof".
  static std::string At(TDA_Dataset* D) { return rowwalks::Where(D); }
  // Where a window opened at Value lands: the first move down, then a move up from there, with
  // what raised on the way (NoException when nothing did).
  struct Landing {
    std::string Failed, First, Before;
  };
  static Landing OpenedAt(TDA_Query* Q, const String& Value) {
    Landing L;
    L.Failed = Raised([&] {
      Q->Open();
      Q->SetOrderingRefineStr(Value);
      Q->Next();
      L.First = At(Q);
      Q->Prior();
      L.Before = At(Q);
    });
    return L;
  }
  // The raw data of row 40's day, as a row's refine criteria write it.
  std::string Day40Raw() {
    std::string Raw;
    TDA_Query* Q = NewQuery(u"SELECT D FROM RL WHERE ID = 40");
    Q->Open();
    const RawByteString Data = Q->FieldByName(u"D")->GetColData();
    Raw = StringToUtf8(BinaryToHexText(Data.data(), static_cast<Integer>(Data.size())));
    delete Q;
    return Raw;
  }
};

}  // namespace

// Each refine value is given to a window standing at a value the column holds (Good). A value
// the column holds opens the window there: the first move down lands on First, a move up from
// there on the row before it. One it cannot hold is refused, the refine string and the window
// stay, and the moves land on the rows around Good.
TEST_F(RefineValueLimitsDbTest, ARefineValueTheColumnCannotHoldIsRefusedAndOneItHoldsOpensThere) {
  const std::string Day40 = Day40Raw();
  ASSERT_FALSE(Day40.empty());
  const String RawDay = Utf8ToString("'CD:" + Day40 + "'");
  struct Case {
    const char16_t* Order;
    const char16_t* Link;
    const char16_t* Good;  // the window stands here first: its first row is 40, 30 before it
    String Value;
    bool Refused;
    const char* First;   // opened: the window's first row
    const char* Before;  // opened: the row before it
  } Cases[] = {
      // INTEGER: only a whole number in its range.
      {u"I", u"I", u"'35'", u"'25'", false, "30", "20"},
      {u"I", u"I", u"'35'", u"' 25 '", false, "30", "20"},
      {u"I", u"I", u"'35'", u"'-2147483648'", false, "10", "bof"},
      {u"I", u"I", u"'35'", u"NULL", false, "10", "bof"},
      {u"I", u"I", u"'35'", u"'25.5'", true, nullptr, nullptr},
      {u"I", u"I", u"'35'", u"'25.0'", true, nullptr, nullptr},
      {u"I", u"I", u"'35'", u"'1e3'", true, nullptr, nullptr},
      {u"I", u"I", u"'35'", u"'2147483648'", true, nullptr, nullptr},
      {u"I", u"I", u"'35'", u"'99999999999'", true, nullptr, nullptr},
      {u"I", u"I", u"'35'", u"'abc'", true, nullptr, nullptr},
      {u"I", u"I", u"'35'", u"''", true, nullptr, nullptr},
      // SMALLINT and BIGINT at their limits.
      {u"S", u"S", u"'35'", u"'32767'", false, "eof", "80"},
      {u"S", u"S", u"'35'", u"'32768'", true, nullptr, nullptr},
      {u"S", u"S", u"'35'", u"'70000'", true, nullptr, nullptr},
      {u"S", u"S", u"'35'", u"'25.5'", true, nullptr, nullptr},
      {u"B", u"B", u"'35'", u"'9223372036854775807'", false, "eof", "80"},
      {u"B", u"B", u"'35'", u"'9223372036854775808'", true, nullptr, nullptr},
      {u"B", u"B", u"'35'", u"'25.5'", true, nullptr, nullptr},
      // NUMERIC(9,2): no more decimals than its scale keeps (rounded to 30.25, 30.251 opened
      // the window at row 30, below the value asked), nor beyond its storage.
      {u"N", u"N", u"'35'", u"'30.25'", false, "30", "20"},
      {u"N", u"N", u"'35'", u"'30.2500'", false, "30", "20"},
      {u"N", u"N", u"'35'", u"'30.3'", false, "40", "30"},
      {u"N", u"N", u"'35'", u"'30.251'", true, nullptr, nullptr},
      {u"N", u"N", u"'35'", u"'1e20'", true, nullptr, nullptr},
      {u"N", u"N", u"'35'", u"'99999999.99'", true, nullptr, nullptr},
      {u"N", u"N", u"'35'", u"''", true, nullptr, nullptr},
      // DOUBLE PRECISION: any finite number.
      {u"F", u"F", u"'35'", u"'30.75'", false, "40", "30"},
      {u"F", u"F", u"'35'", u"'1e400'", true, nullptr, nullptr},
      // DATE given as its raw data: only data of a date's length, in hex.
      {u"D", u"D", RawDay.c_str(), RawDay, false, "40", "30"},
      {u"D", u"D", RawDay.c_str(), u"'CD:zz'", true, nullptr, nullptr},
      {u"D", u"D", RawDay.c_str(), u"'CD:00'", true, nullptr, nullptr},
      {u"D", u"D", RawDay.c_str(), u"'CD:'", true, nullptr, nullptr},
      {u"D", u"D", RawDay.c_str(), u"''", true, nullptr, nullptr},
      // TIME.
      {u"TM", u"TM", u"'03:30'", u"'04:30'", false, "50", "40"},
      {u"TM", u"TM", u"'03:30'", u"'25:00'", true, nullptr, nullptr},
      // A descending order: the window opens at the value from above.
      {u"I DESC", u"I", u"'45'", u"'55'", false, "50", "60"},
      {u"I DESC", u"I", u"'45'", u"'55.5'", true, nullptr, nullptr},
      // Two levels: each level's value is asked of its own column.
      {u"I, N", u"I", u"'40','0'", u"'40','40.25'", false, "40", "30"},
      {u"I, N", u"I", u"'40','0'", u"'40','40.251'", true, nullptr, nullptr},
      {u"I, N", u"I", u"'40','0'", u"'40','x'", true, nullptr, nullptr},
  };
  for (const Case& C : Cases) {
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" at " + C.Value) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(C.Order, C.Link, Whole);
      std::string First, Before, Moves;
      const std::string Opened = Raised([&] {
        Q->Open();
        Q->SetOrderingRefineStr(C.Good);
      });
      ASSERT_EQ(Opened, NoException);
      const std::string Failed = Raised([&] { Q->SetOrderingRefineStr(C.Value); });
      Moves = Raised([&] {
        Q->Next();
        First = At(Q);
        Q->Prior();
        Before = At(Q);
      });
      EXPECT_EQ(Moves, NoException);
      if (C.Refused) {
        EXPECT_NE(Failed, NoException);
        EXPECT_EQ(Q->GetOrderingRefineStr(), String(C.Good));
        const bool Descending = String(C.Order).find(u"DESC") != String::npos;
        EXPECT_EQ(First, "40");
        EXPECT_EQ(Before, Descending ? "50" : "30");
      } else {
        EXPECT_EQ(Failed, NoException);
        EXPECT_EQ(First, C.First);
        EXPECT_EQ(Before, C.Before);
      }
      delete Q;
      Tr->Rollback();
    }
  }
}

// A text value holding the comma that separates the levels, quoted as a refine string quotes
// it: the window opens at the whole value (n3, sorts before n30), in a one-level and a two-level
// order.
TEST_F(RefineValueLimitsDbTest, ATextRefineValueHoldingACommaOpensAtTheWholeValue) {
  struct Case {
    const char16_t* Order;
    const char16_t* Value;
    const char* First;
    const char* Before;
  } Cases[] = {
      {u"NAME", u"'n3,'", "30", "20"},
      {u"NAME", u"'n30,'", "40", "30"},
      {u"NAME, I", u"'n3,','0'", "30", "20"},
      {u"NAME, I", u"'n30','31'", "40", "30"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" at " + C.Value) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(C.Order, u"NAME", Whole);
      const Landing L = OpenedAt(Q, C.Value);
      EXPECT_EQ(L.Failed, NoException);
      EXPECT_EQ(L.First, C.First);
      EXPECT_EQ(L.Before, C.Before);
      delete Q;
      Tr->Rollback();
    }
}

// A BOOLEAN ordering column takes its own texts, as a row's refine criteria write them: the
// window opens at the TRUE rows after the FALSE ones.
TEST_F(RefineValueLimitsDbTest, ABooleanRefineValueOpensAtItsRows) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = Refined(u"BL, I", u"BL", Whole);
    const Landing L = OpenedAt(Q, u"'TRUE','0'");
    EXPECT_EQ(L.Failed, NoException);
    EXPECT_EQ(L.First, "20");
    EXPECT_EQ(L.Before, "70");
    delete Q;
    Tr->Rollback();
  }
}

// A text refine value longer than its column: no row holds it, so the window opens at the first
// row beyond it (abc5 for abc45), not at the row holding the part of it the column can hold
// (abc4). Blanks past the column's length compare as the padding the server adds, and a
// character below the blank after it makes the value sort before that part. In a two-level order
// no row holds the first level's value, and the rows of the next value follow. A descending
// order opens at the first row below it.
TEST_F(RefineValueLimitsDbTest, ATextRefineValueLongerThanItsColumnOpensAtTheFirstRowBeyondIt) {
  struct Case {
    const char16_t* Order;
    const char16_t* Link;
    const char16_t* Value;
    const char* First;
    const char* Before;
  } Cases[] = {
      {u"T4", u"T4", u"'abc4'", "40", "30"},
      {u"T4", u"T4", u"'abc45'", "50", "40"},
      {u"T4", u"T4", u"'abc45xyz'", "50", "40"},
      {u"T4", u"T4", u"'abc4   '", "40", "30"},
      {u"T4", u"T4", u"'abc4  5'", "50", "40"},
      {u"T4", u"T4", u"'abc4\u0001'", "40", "30"},
      {u"T4", u"T4", u"'abc85'", "eof", "80"},
      {u"T4", u"T4", u"'abc05'", "10", "bof"},
      {u"T4 DESC", u"T4", u"'abc45'", "40", "50"},
      {u"T4 DESC", u"T4", u"'abc4\u0001'", "30", "40"},
      {u"T4 DESC", u"T4", u"'abc15'", "10", "20"},
      {u"T4, I", u"T4", u"'abc45','0'", "50", "40"},
      {u"T4, I", u"T4", u"'abc45','99'", "50", "40"},
      {u"T4 DESC, I", u"T4", u"'abc45','0'", "40", "50"},
      {u"U4", u"U4", u"'\u00e4bc45'", "50", "40"},
      {u"U4", u"U4", u"'\u00e4bc4'", "40", "30"},
      {u"U4 DESC", u"U4", u"'\u00e4bc45'", "40", "50"},
      {u"U4, I", u"U4", u"'\u00e4bc45','0'", "50", "40"},
      // A character beyond the basic plane counts as one, where it is cut off and where kept.
      {u"U4", u"U4", u"'\u00e4bc4\U0001F600'", "50", "40"},
      // A CHAR column holds its text padded: the blanks the value gives up to its length and past
      // it change nothing, and a character past its length decides as in a VARCHAR.
      {u"C6", u"C6", u"'\u00e4bc4'", "40", "30"},
      {u"C6", u"C6", u"'\u00e4bc4  '", "40", "30"},
      {u"C6", u"C6", u"'\u00e4bc4     '", "40", "30"},
      {u"C6", u"C6", u"'\u00e4bc4   x'", "50", "40"},
      {u"C6", u"C6", u"'\u00e4bc4  \u0001'", "40", "30"},
      {u"C6 DESC", u"C6", u"'\u00e4bc4   x'", "40", "50"},
      {u"C6 DESC", u"C6", u"'\u00e4bc4  \u0001'", "30", "40"},
      {u"C6, I", u"C6", u"'\u00e4bc4   x','0'", "50", "40"},
      // Two levels: a cut first level with the next one NULL, and a cut second level.
      {u"T4, I", u"T4", u"'abc45',NULL", "50", "40"},
      {u"I, T4", u"I", u"'40','abc45'", "50", "40"},
      {u"I, T4", u"I", u"'40','abc35'", "40", "30"},
      {u"I, T4", u"I", u"'40','abc4\u0001'", "40", "30"},
      {u"I DESC, T4", u"I", u"'40','abc45'", "30", "40"},
      {u"I DESC, T4", u"I", u"'40','abc35'", "40", "50"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" at " + C.Value) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(C.Order, C.Link, Whole);
      const Landing L = OpenedAt(Q, C.Value);
      EXPECT_EQ(L.Failed, NoException);
      EXPECT_EQ(L.First, C.First);
      EXPECT_EQ(L.Before, C.Before);
      delete Q;
      Tr->Rollback();
    }
}

// Typed key by key into the incremental search of a window, a value past what its column can
// hold (beyond an integer's range, past the storage of a scaled number, longer than a text
// column) raises at no key: the window opens at the column's nearest value, and the search
// stops on the nearest row, the last one past the greatest value, the first one below the least.
TEST_F(RefineValueLimitsDbTest, TypingPastWhatTheColumnHoldsRaisesAtNoKeyAndStopsOnTheNearestRow) {
  struct Case {
    const char16_t* Order;
    const char16_t* Link;
    const char16_t* Typed;
    const char* At;  // the row the search stops on
  } Cases[] = {
      {u"S", u"S", u"99999", "80"},
      {u"S", u"S", u"-32768", "10"},
      {u"S", u"S", u"-99999", "10"},
      {u"S", u"S", u"32767", "80"},
      {u"S DESC", u"S", u"32767", "80"},
      {u"S DESC", u"S", u"99999", "80"},
      {u"S DESC", u"S", u"-32768", "10"},
      {u"I", u"I", u"2147483648", "80"},
      {u"I", u"I", u"-2147483648", "10"},
      {u"I DESC", u"I", u"2147483647", "80"},
      {u"B", u"B", u"1e20", "80"},
      {u"B", u"B", u"-99999999999999999999", "10"},
      {u"N", u"N", u"99999999", "80"},
      {u"N", u"N", u"-99999999", "10"},
      {u"N", u"N", u"30.251", "30"},
      {u"F", u"F", u"1e400", "80"},
      {u"F DESC", u"F", u"-1e400", "10"},
      {u"T4", u"T4", u"abc45", "50"},
      {u"T4", u"T4", u"abc99", "80"},
      {u"T4 DESC", u"T4", u"abc45", "40"},
      {u"U4", u"U4", u"\u00e4bc45", "50"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" typed " + C.Typed) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(C.Order, C.Link, Whole);
      const std::string Opened = Raised([&] {
        Q->Open();
        Q->SetOrderingRefinePos(1);
      });
      ASSERT_EQ(Opened, NoException);
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      const String Typed = C.Typed;
      for (std::size_t k = 0; k < Typed.size(); ++k) {
        SCOPED_TRACE(StringToUtf8(Typed.substr(0, k + 1)));
        EXPECT_EQ(Raised([&] { Q->IncSearchKey(Typed[k], true, false, true); }), NoException);
      }
      EXPECT_EQ(At(Q), C.At);
      EXPECT_EQ(Raised([&] {
                  Q->Next();
                  Q->Prior();
                }),
                NoException);
      EXPECT_EQ(At(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A row whose ordering text holds a control character: its refine criteria write it as its code
// ('k2'#9), and a window opened at them opens at that row, the rows before it before it.
TEST_F(RefineValueLimitsDbTest, AWindowOpensAtARowWhoseTextHoldsAControlCharacter) {
  for (const Integer Id : {2, 4})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::to_string(Id) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT ID, V FROM RT");
      Q->KeyLinks()->SetText(u"RT.ID");
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(u"By=V");
      Q->OrderingLinks()->SetText(u"V=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
      Q->SetOrderingLinkName(u"V");
      Q->SetOrderingItemNo(1);
      String Criteria;
      std::string First, After, Before;
      const std::string Failed = Raised([&] {
        Q->Open();
        ASSERT_TRUE(Q->GetHorizontalRefinement());
        while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != Id) Q->Next();
        Q->GetRefineCriteria(Q->Fields(), Criteria);
        Q->SetOrderingRefineStr(u"'k0'");
        Q->SetOrderingRefineStr(Criteria);
        Q->Next();
        First = At(Q);
        Q->Next();
        After = At(Q);
        Q->Prior();
        Q->Prior();
        Before = At(Q);
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_NE(Criteria.find(u"#9"), String::npos) << StringToUtf8(Criteria);
      EXPECT_EQ(First, std::to_string(Id));
      EXPECT_EQ(After, Id == 2 ? "3" : "5");
      EXPECT_EQ(Before, Id == 2 ? "1" : "3");
      delete Q;
      Tr->Rollback();
    }
}

// Text typed into a window's incremental search is text, "#" included: "#107#51" opens the
// window where that text sorts (before every row), not at "k3", which the codes would spell.
TEST_F(RefineValueLimitsDbTest, ATypedSearchHoldingAHashOpensTheWindowAtTheTextTyped) {
  TDA_Query* Q = NewQuery(u"SELECT ID, V FROM RT");
  Q->KeyLinks()->SetText(u"RT.ID");
  Q->OrderingItems()->SetText(u"By=V");
  Q->OrderingLinks()->SetText(u"V=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
  Q->SetOrderingLinkName(u"V");
  Q->SetOrderingItemNo(1);
  bool Found = true;
  const std::string Failed = Raised([&] {
    Q->Open();
    Q->SetOrderingRefineStr(u"'k4'");
    Found = Q->IncSearchString(u"#107#51", 1, true);
  });
  EXPECT_EQ(Failed, NoException);
  EXPECT_FALSE(Found);
  EXPECT_EQ(At(Q), "1");
  delete Q;
}

// A BOOLEAN ordering column takes the values it reads as true or false; a text it does not read
// as either (another word, a number the column has no text for, the empty text, its unknown
// text) is refused where it is given, the window left standing at TRUE and every move after it
// going on as before.
TEST_F(RefineValueLimitsDbTest, ABooleanRefineValueTheColumnCannotReadIsRefused) {
  struct Case {
    const char16_t* Value;
    bool Refused;
    const char* First;
    const char* Before;
  } Cases[] = {
      {u"'false','0'", false, "10", "bof"}, {u"' TRUE ','0'", false, "20", "70"},
      {u"'xyz','0'", true, nullptr, nullptr}, {u"'1','0'", true, nullptr, nullptr},
      {u"'','0'", true, nullptr, nullptr},    {u"'UNKNOWN','0'", true, nullptr, nullptr},
      {u"'NULL','0'", true, nullptr, nullptr},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Value) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(u"BL, I", u"BL", Whole);
      std::string First, Before;
      ASSERT_EQ(Raised([&] {
                  Q->Open();
                  Q->SetOrderingRefineStr(u"'TRUE','40'");
                }),
                NoException);
      const std::string Failed = Raised([&] { Q->SetOrderingRefineStr(C.Value); });
      const std::string Moves = Raised([&] {
        Q->Next();
        First = At(Q);
        Q->Prior();
        Before = At(Q);
      });
      EXPECT_EQ(Moves, NoException);
      if (C.Refused) {
        EXPECT_NE(Failed, NoException);
        EXPECT_EQ(Q->GetOrderingRefineStr(), u"'TRUE','40'");
        EXPECT_EQ(First, "40");
        EXPECT_EQ(Before, "20");
      } else {
        EXPECT_EQ(Failed, NoException);
        EXPECT_EQ(First, C.First);
        EXPECT_EQ(Before, C.Before);
      }
      delete Q;
      Tr->Rollback();
    }
}

// A BOOLEAN ordering column shown in words of its own (Y and N): a window opened at a row's
// refine criteria, which write those words, opens at that row.
TEST_F(RefineValueLimitsDbTest, AWindowOpensAtTheCriteriaOfABooleanShownInWordsOfItsOwn) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = Refined(u"BL, I", u"BL", Whole);
    Q->ColumnAttributes()->Add(u"BL=BOOLEAN='Y,N'");
    String Criteria;
    std::string First, Before;
    const std::string Failed = Raised([&] {
      Q->Open();
      while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != 40) Q->Next();
      Q->GetRefineCriteria(Q->Fields(), Criteria);
      Q->SetOrderingRefineStr(u"'N','10'");
      Q->SetOrderingRefineStr(Criteria);
      Q->Next();
      First = At(Q);
      Q->Prior();
      Before = At(Q);
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_EQ(StringToUtf8(Criteria).substr(0, 3), "'Y'");
    EXPECT_EQ(First, "40");
    EXPECT_EQ(Before, "20");
    delete Q;
    Tr->Rollback();
  }
}

// Typed key by key into a window's incremental search (a backspace as \b), past what the column
// holds and back: the search stops on the row the text left standing names, the nearest row where
// none holds it. Over a BOOLEAN column the keys of a word raise nothing, and the word typed
// whole stops on the first row holding its value.
TEST_F(RefineValueLimitsDbTest, BackspacingFromPastWhatTheColumnHoldsStopsOnTheRowTheTextNames) {
  struct Case {
    const char16_t* Order;
    const char16_t* Link;
    const char16_t* Keys;
    const char* At;
  } Cases[] = {
      {u"T4", u"T4", u"abc45\b", "40"},
      {u"T4", u"T4", u"abc455\b\b", "40"},
      {u"T4", u"T4", u"abc4 ", "40"},
      {u"T4 DESC", u"T4", u"abc45\b", "40"},
      {u"C6", u"C6", u"\u00e4bc4  x", "50"},
      {u"C6", u"C6", u"\u00e4bc4  x\b", "40"},
      {u"N", u"N", u"30.251\b", "30"},
      {u"N", u"N", u"50.251\b", "50"},
      {u"N DESC", u"N", u"30.251", "30"},
      {u"N DESC", u"N", u"99999999", "80"},
      {u"N", u"N", u"-0.5", "10"},
      {u"S", u"S", u"99999\b\b\b\b\b50", "50"},
      {u"S DESC", u"S", u"-99999\b\b\b\b\b\b50", "50"},
      {u"BL, I", u"BL", u"TRUE", "20"},
      {u"BL, I", u"BL", u"FALSE", "10"},
      {u"BL, I", u"BL", u"true", "20"},
      {u"BL, I", u"BL", u"TRUE\b\b\b\bFALSE", "10"},
      {u"BL DESC, I", u"BL", u"FALSE", "10"},
      {u"BL DESC, I", u"BL", u"TRUE", "20"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      String Shown = C.Keys;
      for (Char& Ch : Shown)
        if (Ch == u'\b') Ch = u'<';
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" typed " + Shown) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(C.Order, C.Link, Whole);
      ASSERT_EQ(Raised([&] {
                  Q->Open();
                  Q->SetOrderingRefinePos(1);
                }),
                NoException);
      const String Keys = C.Keys;
      for (std::size_t k = 0; k < Keys.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Raised([&] { Q->IncSearchKey(Keys[k], true, false, true); }), NoException);
      }
      EXPECT_EQ(At(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A search typed with a quote (and a "#" beside it) is text as typed: it raises nothing and stops
// on the nearest row where that text sorts.
TEST_F(RefineValueLimitsDbTest, ATypedSearchHoldingAQuoteOpensTheWindowAtTheTextTyped) {
  struct Case {
    const char16_t* Typed;
    const char* At;
  } Cases[] = {
      {u"n3'", "30"},
      {u"n'#", "10"},
      {u"n4#'", "40"},
      {u"'n5", "10"},
      {u"n5''", "50"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Typed));
    TDA_Query* Q = Refined(u"NAME", u"NAME", true);
    bool Found = true;
    const std::string Failed = Raised([&] {
      Q->Open();
      Q->SetOrderingRefineStr(u"'n80'");
      Found = Q->IncSearchString(C.Typed, 1, true);
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_FALSE(Found);
    EXPECT_EQ(At(Q), C.At);
    delete Q;
    Tr->Rollback();
  }
}

// A SMALLINT or CHAR column marked BOOLEAN, shown in the words it is given (Y and N): a row's
// refine criteria write the value the row holds (1 for the number, Y for the text), and a window
// opened at them opens at that row.
TEST_F(RefineValueLimitsDbTest, AWindowOpensAtTheCriteriaOfAColumnMarkedBoolean) {
  struct Case {
    const char16_t* Col;
    const char* Written;
  } Cases[] = {{u"SB", "'1'"}, {u"CB", "'Y'"}};
  for (const auto& [Col, Written] : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(Col) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(String(Col) + u", I", Col, Whole);
      Q->ColumnAttributes()->Add(String(Col) + u"=BOOLEAN='Y,N'");
      String Criteria;
      std::string First, Before;
      const std::string Failed = Raised([&] {
        Q->Open();
        while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != 40) Q->Next();
        Q->GetRefineCriteria(Q->Fields(), Criteria);
        Q->SetOrderingRefineStr(Criteria);
        Q->Next();
        First = At(Q);
        Q->Prior();
        Before = At(Q);
      });
      EXPECT_EQ(Failed, NoException) << StringToUtf8(Criteria);
      EXPECT_EQ(StringToUtf8(Criteria).substr(0, 3), Written);
      EXPECT_EQ(First, "40");
      EXPECT_EQ(Before, "20");
      delete Q;
      Tr->Rollback();
    }
}

// A BOOLEAN typed into the search of a window standing at the other value, in the server's words
// or in the column's own (Y and N): the window opens at the value typed, and the search stops on
// its first row.
TEST_F(RefineValueLimitsDbTest, ABooleanTypedIntoASearchOpensTheWindowAtItsValue) {
  struct Case {
    bool OwnWords;
    const char16_t* Start;
    const char16_t* Typed;
    const char* At;
  } Cases[] = {
      {false, u"'TRUE','40'", u"FALSE", "10"}, {false, u"'TRUE','60'", u"TRUE", "20"},
      {true, u"'N','10'", u"Y", "20"},         {true, u"'Y','40'", u"n", "10"},
      {true, u"'Y','40'", u"FALSE", "10"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Start) + u" typed " + C.Typed) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(u"BL, I", u"BL", Whole);
      if (C.OwnWords) Q->ColumnAttributes()->Add(u"BL=BOOLEAN='Y,N'");
      ASSERT_EQ(Raised([&] {
                  Q->Open();
                  Q->SetOrderingRefinePos(1);
                  Q->SetOrderingRefineStr(C.Start);
                }),
                NoException);
      const String Typed = C.Typed;
      for (std::size_t k = 0; k < Typed.size(); ++k)
        EXPECT_EQ(Raised([&] { Q->IncSearchKey(Typed[k], true, false, true); }), NoException);
      EXPECT_EQ(At(Q), C.At);
      EXPECT_EQ(Raised([&] {
                  Q->Prior();
                  Q->Next();
                }),
                NoException);
      EXPECT_EQ(At(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A nearest locate in a refined window, by a text longer than its column: no row holds it, and
// the locate stands on the first row beyond it (below it in a descending order), wherever the
// window stood before.
TEST_F(RefineValueLimitsDbTest, ANearestLocateByATextLongerThanItsColumnStandsOnTheRowBeyondIt) {
  struct Case {
    const char16_t* Order;
    const char16_t* Col;
    const char16_t* Start;
    const char16_t* Value;
    const char* At;
  } Cases[] = {
      {u"T4", u"T4", u"'abc7'", u"abc45", "50"},
      {u"T4", u"T4", u"'abc1'", u"abc45", "50"},
      {u"T4", u"T4", u"'abc7'", u"abc4\u0001", "40"},
      {u"U4", u"U4", u"'\u00e4bc7'", u"\u00e4bc45", "50"},
      {u"C6", u"C6", u"'\u00e4bc7'", u"\u00e4bc4   x", "50"},
      {u"C6", u"C6", u"'\u00e4bc7'", u"\u00e4bc4     ", "40"},
      {u"T4 DESC", u"T4", u"'abc2'", u"abc45", "40"},
      {u"NAME DESC", u"NAME", u"'n20'", u"n45", "40"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" from " + C.Start + u" at " + C.Value) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Refined(C.Order, C.Col, Whole);
      bool Found = false;
      const std::string Failed = Raised([&] {
        Q->Open();
        Q->SetOrderingRefineStr(C.Start);
        Q->First();
        Found = Q->Locate(C.Col, Variant(String(C.Value)), {lopFindNearest});
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_TRUE(Found);
      EXPECT_EQ(At(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A nearest locate stands on the first row at or after the values in the dataset's order: in a
// descending level the first row holding a value at or below the one sought. The order names its
// columns as the select list does, unqualified; the dataset reads them in full (RL.NAME). Asked
// of a refined window and of the same order without one, from rows before and past the values;
// values before the first row land on it, values past the last row find none and leave the row.
TEST_F(RefineValueLimitsDbTest, ANearestLocateStandsOnTheFirstRowAtOrAfterTheValuesInTheOrder) {
  struct Case {
    const char16_t* Order;
    const char16_t* Link;
    const char16_t* Start;  // the refine string the window stands at first
    const char16_t* Fields;
    std::vector<Variant> Values;
    const char* At;  // nullptr: none found
  } Cases[] = {
      {u"NAME DESC", u"NAME", u"'n20'", u"NAME", {Variant(u"n45")}, "40"},
      {u"NAME DESC", u"NAME", u"'n70'", u"NAME", {Variant(u"n45")}, "40"},
      {u"NAME DESC", u"NAME", u"'n20'", u"NAME", {Variant(u"n40")}, "40"},
      {u"NAME DESC", u"NAME", u"'n20'", u"NAME", {Variant(u"n90")}, "80"},
      {u"NAME DESC", u"NAME", u"'n70'", u"NAME", {Variant(u"n10")}, "10"},
      {u"NAME DESC", u"NAME", u"'n70'", u"NAME", {Variant(u"n05")}, nullptr},
      {u"NAME", u"NAME", u"'n70'", u"NAME", {Variant(u"n45")}, "50"},
      {u"NAME", u"NAME", u"'n70'", u"NAME", {Variant(u"n05")}, "10"},
      {u"NAME", u"NAME", u"'n20'", u"NAME", {Variant(u"n90")}, nullptr},
      {u"I DESC", u"I", u"'20'", u"I", {Variant(45)}, "40"},
      {u"I DESC", u"I", u"'70'", u"I", {Variant(5)}, nullptr},
      {u"I", u"I", u"'20'", u"I", {Variant(45)}, "50"},
      // Two levels, one of them descending.
      {u"I DESC, T4", u"I", u"'20','abc2'", u"I;T4", {Variant(40), Variant(u"abc5")}, "30"},
      {u"I DESC, T4", u"I", u"'20','abc2'", u"I;T4", {Variant(40), Variant(u"abc3")}, "40"},
      {u"I DESC, T4", u"I", u"'20','abc2'", u"I;T4", {Variant(90), Variant(u"abc1")}, "80"},
      {u"I DESC, T4", u"I", u"'70','abc7'", u"I;T4", {Variant(10), Variant(u"abc5")}, nullptr},
      {u"I, T4 DESC", u"I", u"'70','abc7'", u"I;T4", {Variant(40), Variant(u"abc3")}, "50"},
      {u"I, T4 DESC", u"I", u"'70','abc7'", u"I;T4", {Variant(40), Variant(u"abc5")}, "40"},
      {u"I, T4 DESC", u"I", u"'70','abc7'", u"I;T4", {Variant(5), Variant(u"abc9")}, "10"},
      {u"I, T4 DESC", u"I", u"'20','abc2'", u"I;T4", {Variant(80), Variant(u"abc1")}, nullptr},
      {u"T4 DESC, I", u"T4", u"'abc2','20'", u"T4;I", {Variant(u"abc4"), Variant(45)}, "30"},
      {u"T4 DESC, I", u"T4", u"'abc2','20'", u"T4;I", {Variant(u"abc4"), Variant(35)}, "40"},
      {u"T4 DESC, I", u"T4", u"'abc7','70'", u"T4;I", {Variant(u"abc45"), Variant(0)}, "40"},
      // Texts longer than their column, and below the part of them the column holds.
      {u"T4 DESC", u"T4", u"'abc7'", u"T4", {Variant(u"abc4\u0001")}, "30"},
      {u"T4 DESC", u"T4", u"'abc2'", u"T4", {Variant(u"abc95")}, "80"},
      {u"T4 DESC", u"T4", u"'abc7'", u"T4", {Variant(u"abc05")}, nullptr},
      {u"T4", u"T4", u"'abc2'", u"T4", {Variant(u"abc85")}, nullptr},
      {u"U4 DESC", u"U4", u"'\u00e4bc2'", u"U4", {Variant(u"\u00e4bc45")}, "40"},
      {u"C6 DESC", u"C6", u"'\u00e4bc2'", u"C6", {Variant(u"\u00e4bc4   x")}, "40"},
      {u"C6 DESC", u"C6", u"'\u00e4bc2'", u"C6", {Variant(u"\u00e4bc4     ")}, "40"},
      {u"C6 DESC", u"C6", u"'\u00e4bc7'", u"C6", {Variant(u"\u00e4bc4  \u0001")}, "30"},
  };
  for (const Case& C : Cases)
    for (const bool Window : {true, false})
      for (const bool Whole : {true, false})
        for (const bool ColumnIsKey : {false, true}) {
          // The searched column the key as well: the key lookup answers a value a row holds.
          if (ColumnIsKey && C.Values.size() > 1) continue;
          SCOPED_TRACE(StringToUtf8(String(C.Order) + u" from " + C.Start + u" by " + C.Fields) +
                       (Window ? ", a window" : ", no window") +
                       (Whole ? ", whole rows" : ", keys") +
                       (ColumnIsKey ? ", the column the key" : ""));
          TDA_Query* Q;
          if (Window) {
            Q = Refined(C.Order, C.Link, Whole);
          } else {
            Q = NewQuery(String(u"SELECT ID, I, NAME, T4, U4, C6 FROM RL ORDER BY ") + C.Order);
            Q->SetFetchWholeRows(Whole);
          }
          Q->KeyLinks()->SetText(ColumnIsKey ? u"RL." + String(C.Fields) : String(u"RL.ID"));
          const Variant Values = C.Values.size() == 1 ? C.Values.front() : VarArrayOf(C.Values);
          bool Found = false;
          std::string Before;
          const std::string Failed = Raised([&] {
            Q->Open();
            if (Window) Q->SetOrderingRefineStr(C.Start);
            Q->Next();
            Before = At(Q);
            Found = Q->Locate(C.Fields, Values, {lopFindNearest});
          });
          EXPECT_EQ(Failed, NoException);
          EXPECT_EQ(Found, C.At != nullptr);
          EXPECT_EQ(At(Q), C.At ? std::string(C.At) : Before);
          delete Q;
          Tr->Rollback();
        }
}

// However the order names its column (qualified, unqualified, by its place in the select list,
// with the long direction word or a nulls clause), a nearest locate follows its direction.
TEST_F(RefineValueLimitsDbTest, ANearestLocateFollowsTheOrderHoweverItNamesItsColumn) {
  struct Case {
    const char16_t* Order;
    const char* At;  // for n45
  } Cases[] = {
      {u"RL.NAME DESC", "40"},    {u"NAME DESC", "40"},        {u"3 DESC", "40"},
      {u"NAME DESCENDING", "40"}, {u"NAME DESC NULLS LAST", "40"}, {u"NAME", "50"},
      {u"3", "50"},               {u"I, 3 DESC", "50"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Order) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(String(u"SELECT ID, I, NAME FROM RL ORDER BY ") + C.Order);
      Q->KeyLinks()->SetText(u"RL.ID");
      Q->SetFetchWholeRows(Whole);
      bool Found = false;
      const std::string Failed = Raised([&] {
        Q->Open();
        Found = Q->Locate(u"NAME", Variant(u"n45"), {lopFindNearest});
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_TRUE(Found);
      EXPECT_EQ(At(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A text longer than its column names no row, whichever tier answers: the rows buffered, the
// server, or the key lookup. A right-trimming column shows 'abc4' for 'abc4' and a tab, yet no
// row holds that text; a nearest locate lands on the first row beyond it (below it in a
// descending order, as the server compares padded texts). Blanks past the column's length are
// its padding and name the row.
TEST_F(RefineValueLimitsDbTest, ATextLongerThanItsColumnNamesNoRowOnEveryTier) {
  struct Case {
    const char16_t* Order;
    const char16_t* Col;
    const char16_t* Value;
    const char* Exact;    // the row an exact locate finds; nullptr: none
    const char* Nearest;  // the row a nearest locate stands on
  } Cases[] = {
      {u"T4", u"T4", u"abc4\u0001", nullptr, "40"},
      {u"T4", u"T4", u"abc4\t", nullptr, "40"},
      {u"T4", u"T4", u"abc45", nullptr, "50"},
      {u"T4", u"T4", u"abc4   ", "40", "40"},
      {u"T4 DESC", u"T4", u"abc4\u0001", nullptr, "30"},
      {u"T4 DESC", u"T4", u"abc4\t", nullptr, "30"},
      {u"T4 DESC", u"T4", u"abc4   ", "40", "40"},
      {u"C6", u"C6", u"\u00e4bc4  \u0001", nullptr, "40"},
      {u"C6 DESC", u"C6", u"\u00e4bc4  \u0001", nullptr, "30"},
      {u"C6 DESC", u"C6", u"\u00e4bc4     ", "40", "40"},
  };
  for (const Case& C : Cases)
    for (const bool Window : {true, false})
      for (const bool ColumnIsKey : {false, true})
        for (const bool Nearest : {false, true}) {
          SCOPED_TRACE(StringToUtf8(String(C.Order) + u" at " + C.Value) +
                       (Window ? ", a window" : ", no window") +
                       (ColumnIsKey ? ", the column the key" : "") +
                       (Nearest ? ", nearest" : ", exact"));
          TDA_Query* Q;
          if (Window) {
            Q = Refined(C.Order, C.Col, true);
          } else {
            Q = NewQuery(String(u"SELECT ID, T4, C6 FROM RL ORDER BY ") + C.Order);
          }
          Q->KeyLinks()->SetText(ColumnIsKey ? u"RL." + String(C.Col) : String(u"RL.ID"));
          bool Found = false;
          std::string Before;
          const std::string Failed = Raised([&] {
            Q->Open();
            if (!Window) Q->FetchAll();
            Q->First();
            Before = At(Q);
            Found = Q->Locate(C.Col, Variant(String(C.Value)),
                              Nearest ? TDA_LocateOptions{lopFindNearest} : TDA_LocateOptions());
          });
          const char* Want = Nearest ? C.Nearest : C.Exact;
          EXPECT_EQ(Failed, NoException);
          EXPECT_EQ(Found, Want != nullptr);
          EXPECT_EQ(At(Q), Want ? std::string(Want) : Before);
          delete Q;
          Tr->Rollback();
        }
}

// A qualified ordering item names a column of that relation, never a select item that only
// shares its name: "-I AS NAME" ordered by RL.NAME is not that level of the order, and a nearest
// locate over it lands as over any column the order does not follow (the first value at or past
// the one sought, -40 for -45). A derived table's computed column is named by the table's alias,
// and is that level, under its own name or another; an unqualified name is the select item of
// that name, as the server takes it.
TEST_F(RefineValueLimitsDbTest, AQualifiedOrderItemIsNotASelectItemSharingItsName) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Key;
    const char* Order;  // the rows as the dataset reads them
    const char* At;     // the row a nearest locate for NAME -45 stands on
  } Cases[] = {
      {u"SELECT ID, -I AS NAME FROM RL ORDER BY RL.NAME DESC", u"RL.ID", "80,70,60,50,40,30,20,10,",
       "40"},
      {u"SELECT R.ID, -R.I AS NAME FROM RL R ORDER BY R.NAME DESC", u"R.ID",
       "80,70,60,50,40,30,20,10,", "40"},
      {u"SELECT ID, T4, -I AS NAME FROM RL ORDER BY RL.NAME DESC, ID", u"RL.ID",
       "80,70,60,50,40,30,20,10,", "40"},
      // The select item of that name: ordered downwards by -I, the rows come up by ID.
      {u"SELECT ID, NAME AS TITLE, -I AS NAME FROM RL ORDER BY NAME DESC", u"RL.ID",
       "10,20,30,40,50,60,70,80,", "50"},
      {u"SELECT D.ID, D.NAME FROM (SELECT ID, -I AS NAME FROM RL) D ORDER BY D.NAME DESC",
       u"D.ID", "10,20,30,40,50,60,70,80,", "50"},
      {u"SELECT D.ID, D.UP AS NAME FROM (SELECT ID, -I AS UP FROM RL) D ORDER BY D.UP DESC",
       u"D.ID", "10,20,30,40,50,60,70,80,", "50"},
      {u"SELECT ID, -I AS NAME FROM RL ORDER BY 2 DESC", u"RL.ID", "10,20,30,40,50,60,70,80,",
       "50"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false})
      for (const bool Fetched : {false, true}) {
        SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys") +
                     (Fetched ? ", every row fetched" : ""));
        TDA_Query* Q = NewQuery(C.Sql);
        Q->KeyLinks()->SetText(C.Key);
        Q->SetFetchWholeRows(Whole);
        std::string Order;
        bool Found = false;
        const std::string Failed = Raised([&] {
          Q->Open();
          for (Q->First(); !Q->Eof(); Q->Next()) Order += At(Q) + ",";
          if (!Fetched) {
            Q->Close();
            Q->Open();
          }
          Q->First();
          Found = Q->Locate(u"NAME", Variant(-45), {lopFindNearest});
        });
        EXPECT_EQ(Failed, NoException);
        EXPECT_EQ(Order, C.Order);
        EXPECT_TRUE(Found);
        EXPECT_EQ(At(Q), C.At);
        delete Q;
        Tr->Rollback();
      }
}

// A partial locate asks for the rows whose text begins with the value, blanks included: one
// whose blanks run past the column's length begins no row (the server's STARTING WITH finds
// none for 'abc4 ' in a VARCHAR(4), nor do the buffered rows), though compared for equality
// those blanks would be the column's padding. Blanks within the length begin a CHAR row padded
// with them.
TEST_F(RefineValueLimitsDbTest, APartialTextWhoseBlanksRunPastItsColumnBeginsNoRow) {
  struct Case {
    const char16_t* Col;
    const char16_t* Value;
    bool WithoutCase;
    const char* At;  // nullptr: none
  } Cases[] = {
      {u"T4", u"abc4 ", false, nullptr},
      {u"T4", u"ABC4 ", true, nullptr},
      {u"U4", u"\u00e4bc4 ", false, nullptr},
      {u"C6", u"\u00e4bc4   ", false, nullptr},
      {u"C6", u"\u00c4BC4   ", true, nullptr},
      {u"C6", u"\u00e4bc4  ", false, "40"},
      {u"C6", u"\u00c4BC4 ", true, "40"},
      {u"T4", u"abc4", false, "40"},
      {u"T4", u"ABC4", true, "40"},
  };
  for (const Case& C : Cases)
    for (const bool Window : {false, true})
      for (const bool Whole : {true, false})
        for (const bool Fetched : {false, true}) {
          if (Window && Fetched) continue;
          SCOPED_TRACE(StringToUtf8(String(C.Col) + u" at '" + C.Value + u"'") +
                       (C.WithoutCase ? ", without case" : "") +
                       (Window ? ", a window" : ", no window") + (Whole ? ", whole rows" : ", keys") +
                       (Fetched ? ", every row fetched" : ""));
          TDA_Query* Q;
          if (Window) {
            Q = Refined(C.Col, C.Col, Whole);
          } else {
            Q = NewQuery(u"SELECT ID, T4, U4, C6 FROM RL ORDER BY ID DESC");
            Q->KeyLinks()->SetText(u"RL.ID");
            Q->SetFetchWholeRows(Whole);
          }
          TDA_LocateOptions Options{lopPartialKey};
          if (C.WithoutCase) Options.Include(lopCaseInsensitive);
          bool Found = false;
          std::string Before;
          const std::string Failed = Raised([&] {
            Q->Open();
            if (Window) Q->SetOrderingRefineStr(u"'" + String(C.Col == String(u"T4") ? u"abc" : u"\u00e4bc") + u"7'");
            if (Fetched) Q->FetchAll();
            Q->First();
            Before = At(Q);
            Found = Q->Locate(C.Col, Variant(String(C.Value)), Options);
          });
          EXPECT_EQ(Failed, NoException);
          EXPECT_EQ(Found, C.At != nullptr);
          EXPECT_EQ(At(Q), C.At ? std::string(C.At) : Before);
          delete Q;
          Tr->Rollback();
        }
}
