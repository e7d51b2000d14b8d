// Incremental search over a TIMESTAMP ordering column on an embedded database: the rows' dates
// are compared with the date searched, so a row of that day is an exact match whatever its time.
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "DA_Query.h"
#include "DateUtils.h"
#include "StringPrinting.h"
#include "query_db_fixture.h"

namespace {

class TimestampSearchDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE EV (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP);"
                              "INSERT INTO EV VALUES (1, TIMESTAMP '2024-01-01 08:00:00');"
                              "INSERT INTO EV VALUES (2, TIMESTAMP '2024-01-03 10:30:00');"
                              "INSERT INTO EV VALUES (3, TIMESTAMP '2024-01-03 17:45:00');"
                              "INSERT INTO EV VALUES (4, TIMESTAMP '2024-01-05 00:00:00');"
                              "CREATE TABLE TM (ID INTEGER NOT NULL PRIMARY KEY, T TIME);"
                              "INSERT INTO TM VALUES (1, TIME '08:00:00');"
                              "INSERT INTO TM VALUES (2, TIME '10:30:00');"
                              "INSERT INTO TM VALUES (3, TIME '10:30:00');"
                              "INSERT INTO TM VALUES (4, TIME '17:45:00');"
                              "INSERT INTO TM VALUES (5, NULL);"
                              // TF: fractions of a second, and both ends of the day.
                              "CREATE TABLE TF (ID INTEGER NOT NULL PRIMARY KEY, T TIME);"
                              "INSERT INTO TF VALUES (1, TIME '00:00:00');"
                              "INSERT INTO TF VALUES (2, TIME '00:00:00.5000');"
                              "INSERT INTO TF VALUES (3, TIME '10:00:00.2500');"
                              "INSERT INTO TF VALUES (4, TIME '10:00:00.9999');"
                              "INSERT INTO TF VALUES (5, TIME '10:00:01');"
                              "INSERT INTO TF VALUES (6, TIME '23:59:59.9999');"
                              // TO: times of day held in a TIMESTAMP on the day the
                              // platform counts from, shown as times only.
                              "CREATE TABLE TO_ (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP);"
                              "INSERT INTO TO_ VALUES (1, TIMESTAMP '1899-12-30 08:00:00');"
                              "INSERT INTO TO_ VALUES (2, TIMESTAMP '1899-12-30 10:30:00');"
                              "INSERT INTO TO_ VALUES (3, TIMESTAMP '1899-12-30 17:45:00');"
                              "INSERT INTO TO_ VALUES (4, TIMESTAMP '2024-01-03 10:30:00');"
                              "INSERT INTO TO_ VALUES (5, TIMESTAMP '1899-12-30 10:30:00.5000');"
                              // TN: the same shown as times, with NULL, the day before and
                              // later days holding the times searched for.
                              "CREATE TABLE TN (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP);"
                              "INSERT INTO TN VALUES (1, TIMESTAMP '1899-12-30 08:00:00');"
                              "INSERT INTO TN VALUES (2, TIMESTAMP '1899-12-30 10:30:00');"
                              "INSERT INTO TN VALUES (3, TIMESTAMP '1899-12-29 10:30:00');"
                              "INSERT INTO TN VALUES (4, TIMESTAMP '2024-01-03 10:30:00');"
                              "INSERT INTO TN VALUES (5, NULL);"
                              "INSERT INTO TN VALUES (6, TIMESTAMP '1899-12-30 17:45:00');"
                              "INSERT INTO TN VALUES (7, TIMESTAMP '1899-12-30 10:30:00.5000');"
                              "INSERT INTO TN VALUES (8, TIMESTAMP '2024-01-03 08:00:00');"
                              "INSERT INTO TN VALUES (9, TIMESTAMP '2024-01-03 12:00:00');"
                              "INSERT INTO TN VALUES (10, NULL);"
                              "CREATE TABLE DT (ID INTEGER NOT NULL PRIMARY KEY, D DATE);"
                              "INSERT INTO DT VALUES (1, DATE '2024-01-01');"
                              "INSERT INTO DT VALUES (2, DATE '2024-01-03');"
                              "INSERT INTO DT VALUES (3, NULL);"
                              "INSERT INTO DT VALUES (4, DATE '2024-01-05');"
                              // NU: numbers with fractions on both sides of their whole part.
                              "CREATE TABLE NU (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(9,2));"
                              "INSERT INTO NU VALUES (1, -3.9);"
                              "INSERT INTO NU VALUES (2, -3.2);"
                              "INSERT INTO NU VALUES (3, -3);"
                              "INSERT INTO NU VALUES (4, 2.5);"
                              "INSERT INTO NU VALUES (5, 3);"
                              "INSERT INTO NU VALUES (6, 3.2);"
                              "INSERT INTO NU VALUES (7, 3.9);"
                              "INSERT INTO NU VALUES (8, 4);"});
  }
};

}  // namespace

TEST_F(TimestampSearchDbTest, ARowOfTheDaySearchedIsAnExactMatch) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM EV");
  TStringList Items, Links;
  Items.SetText(u"By=TS");
  Links.SetText(u"TS=1");
  Q->SetOrderingItems(&Items);
  Q->SetOrderingLinks(&Links);
  Q->SetOrderingItemNo(1);
  Q->Open();
  ASSERT_NE(Q->OrderingField(), nullptr);
  struct TCase {
    String Text;
    bool SeekNearest, Found;
    Integer Id;
  };
  const String Day3 = DateToStr(EncodeDate(2024, 1, 3)), Day5 = DateToStr(EncodeDate(2024, 1, 5)),
               Day4 = DateToStr(EncodeDate(2024, 1, 4));
  for (const TCase& C : {TCase{Day3, false, true, 2}, TCase{Day5, false, true, 4},
                         // A day without rows: the nearest row after it, not an exact match.
                         TCase{Day4, true, false, 4}}) {
    SCOPED_TRACE(testsupport::U8(C.Text));
    Q->First();
    EXPECT_EQ(Q->IncSearchString(C.Text, 1, C.SeekNearest), C.Found);
    EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), C.Id);
  }
}

// A window inside the order opened by a search for a day: ascending it opens at the day's
// midnight, also for a day typed with a time (opened at the time, it began past the day's
// earlier rows, and a text that reads as no day keeps the window and finds nothing); descending the rows of the day after its midnight come before the midnight, so the
// window opens past the day and the search finds the day's last row first. Opened at the
// midnight, it began past every row of the day but one at midnight itself, and found none.
TEST_F(TimestampSearchDbTest, AWindowOpenedByASearchForADayHoldsEveryRowOfTheDay) {
  const String Day1 = DateToStr(EncodeDate(2024, 1, 1)), Day3 = DateToStr(EncodeDate(2024, 1, 3)),
               Day4 = DateToStr(EncodeDate(2024, 1, 4)), Day5 = DateToStr(EncodeDate(2024, 1, 5)),
               Day9 = DateToStr(EncodeDate(2024, 1, 9)),
               Day3Noon = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(12, 0, 0, 0)),
               Day3Late = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(18, 0, 0, 0));
  const struct {
    const Char* Items;
    String Day;
    Integer Id;  // the row found, 0 for none
  } Cases[] = {
      {u"By=TS, ID", Day3, 2},      {u"By=TS, ID", Day5, 4},      {u"By=TS, ID", Day4, 0},
      {u"By=TS DESC, ID", Day3, 3}, {u"By=TS DESC, ID", Day5, 4}, {u"By=TS DESC, ID", Day1, 1},
      {u"By=TS DESC, ID", Day4, 0}, {u"By=TS DESC, ID", Day9, 0},
      {u"By=TS, ID", Day3Noon, 2},  {u"By=TS, ID", Day3Late, 2},  {u"By=TS DESC, ID", Day3Noon, 3},
      {u"By=TS, ID", u"X", 0},      {u"By=TS DESC, ID", u"-", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Day));
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM EV");
    Q->KeyLinks()->SetText(u"EV.ID");
    Q->OrderingItems()->SetText(C.Items);
    Q->OrderingLinks()->SetText(u"TS=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", true);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    EXPECT_EQ(Q->IncSearchString(C.Day, 1, false), C.Id != 0);
    if (C.Id != 0) EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), C.Id);
    delete Q;
  }
}

// A TIME column holds no day: its rows are compared by their time of day with the time searched,
// in either direction, with or without a window opened at it. Compared by day, as a date is,
// every row held the same day and the search stood on the first row with a value, an exact
// match for any time typed.
TEST_F(TimestampSearchDbTest, ATimeSearchedIsMatchedByItsTimeOfDay) {
  const String At1030 = TimeToStr(EncodeTime(10, 30, 0, 0)),
               At1200 = TimeToStr(EncodeTime(12, 0, 0, 0)),
               At0700 = TimeToStr(EncodeTime(7, 0, 0, 0)),
               At1745 = TimeToStr(EncodeTime(17, 45, 0, 0));
  const struct {
    const Char* Items;
    String Typed;
    bool Found;
    Integer Id;  // the row the search stands on
  } Cases[] = {
      {u"By=T, ID", At1030, true, 2},        {u"By=T, ID", At1745, true, 4},
      {u"By=T, ID", At1200, false, 4},       {u"By=T, ID", At0700, false, 1},
      {u"By=T DESC, ID", At1030, true, 2},   {u"By=T DESC, ID", At0700, false, 5},
      {u"By=T DESC, ID", At1200, false, 2},  {u"By=T DESC, ID", At1745, true, 4},
  };
  for (const auto& C : Cases)
    for (const bool Window : {false, true}) {
      SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Typed) +
                   (Window ? ", window" : ""));
      TDA_Query* Q = NewQuery(u"SELECT ID, T FROM TM");
      Q->KeyLinks()->SetText(u"TM.ID");
      Q->OrderingItems()->SetText(C.Items);
      Q->OrderingLinks()->SetText(u"T=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"T", u"POS", Window);
      Q->SetOrderingLinkName(u"T");
      Q->SetOrderingItemNo(1);
      bool Found = !C.Found;
      Integer Id = 0;
      try {
        Q->Open();
        Found = Q->IncSearchString(C.Typed, 1, true);
        Id = Q->Fields()->ByName(u"ID")->GetAsInteger();
      } catch (const Exception& E) {
        ADD_FAILURE() << testsupport::U8(E.Message());
      }
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(Id, C.Id);
      delete Q;
    }
}

// A TIME held with a fraction of a second is matched by the second it lies in, and the second
// at each end of the day is found in either direction, with or without a window opened at it:
// a window opened at a second holds every row of it, and one opened past the day's last second
// opens at the top.
TEST_F(TimestampSearchDbTest, ATimeWithAFractionIsMatchedByItsSecond) {
  const auto At = [](Word H, Word M, Word S, Word Ms) { return TimeToStr(EncodeTime(H, M, S, Ms)); };
  const String Ten = At(10, 0, 0, 0), Midnight = At(0, 0, 0, 0), Last = At(23, 59, 59, 0);
  // A time typed with a fraction names the second it lies in.
  const String TenAndAHalf = Ten + FormatSettings.DecimalSeparator + u"5";
  const struct {
    const Char* Items;
    String Typed;
    bool Found;
    Integer Id;  // the row the search stands on
  } Cases[] = {
      {u"By=T, ID", Ten, true, 3},           {u"By=T DESC, ID", Ten, true, 4},
      {u"By=T, ID", TenAndAHalf, true, 3},   {u"By=T DESC, ID", TenAndAHalf, true, 4},
      {u"By=T, ID", Midnight, true, 1},      {u"By=T DESC, ID", Midnight, true, 2},
      {u"By=T, ID", Last, true, 6},          {u"By=T DESC, ID", Last, true, 6},
      {u"By=T, ID", At(10, 0, 2, 0), false, 6}, {u"By=T DESC, ID", At(9, 0, 0, 0), false, 2},
  };
  for (const auto& C : Cases)
    for (const bool Window : {false, true}) {
      SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Typed) +
                   (Window ? ", window" : ""));
      TDA_Query* Q = NewQuery(u"SELECT ID, T FROM TF");
      Q->KeyLinks()->SetText(u"TF.ID");
      Q->OrderingItems()->SetText(C.Items);
      Q->OrderingLinks()->SetText(u"T=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"T", u"POS", Window);
      Q->SetOrderingLinkName(u"T");
      Q->SetOrderingItemNo(1);
      bool Found = !C.Found;
      Integer Id = 0;
      try {
        Q->Open();
        Found = Q->IncSearchString(C.Typed, 1, true);
        Id = Q->Fields()->ByName(u"ID")->GetAsInteger();
      } catch (const Exception& E) {
        ADD_FAILURE() << testsupport::U8(E.Message());
      }
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(Id, C.Id);
      delete Q;
    }
}

// A TIMESTAMP shown as its time of day alone: the time typed names that moment on no day of its
// own, as a Locate for the same text reads it, and is matched to the second. Compared by day,
// every row holding a time on the day the platform counts from was an exact match for any time
// typed, and the search stood on the first of them. A window opened for it holds every row of
// the second: opened at the time as typed, a descending one began past the rows a fraction after
// it, and an ascending one opened at a fraction began past the rows before it in that second.
TEST_F(TimestampSearchDbTest, ATimestampShownAsATimeIsMatchedByItsMoment) {
  const auto At = [](Word H, Word M) { return TimeToStr(EncodeTime(H, M, 0, 0)); };
  const struct {
    const Char* Items;
    String Typed;
    bool Found;
    Integer Id;  // the row the search stands on
  } Cases[] = {
      {u"By=TS, ID", At(10, 30), true, 2},        {u"By=TS, ID", At(17, 45), true, 3},
      {u"By=TS, ID", At(12, 0), false, 3},        {u"By=TS, ID", At(7, 0), false, 1},
      {u"By=TS DESC, ID", At(10, 30), true, 5},   {u"By=TS DESC, ID", At(8, 0), true, 1},
      {u"By=TS DESC, ID", At(12, 0), false, 5},
      // A time typed with a fraction names the second it lies in.
      {u"By=TS, ID", At(10, 30) + FormatSettings.DecimalSeparator + u"7", true, 2},
  };
  for (const auto& C : Cases)
    for (const bool Window : {false, true}) {
    SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Typed) +
                 (Window ? ", window" : ""));
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM TO_");
    Q->KeyLinks()->SetText(u"TO_.ID");
    Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(C.Items);
    Q->OrderingLinks()->SetText(u"TS=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", Window);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(1);
    bool Found = !C.Found;
    Integer Id = 0;
    bool Located = false;
    // A time typed whole names a moment some row holds (a Locate needs the moment itself).
    const bool Whole = C.Found && C.Typed.find(FormatSettings.DecimalSeparator) == String::npos;
    try {
      Q->Open();
      ASSERT_TRUE(Q->FieldByName(u"TS")->IsTimeOnly());
      Found = Q->IncSearchString(C.Typed, 1, true);
      Id = Q->Fields()->ByName(u"ID")->GetAsInteger();
      if (Whole) {
        // A Locate for the same text finds a row shown as the one the search found.
        const String Shown = Q->FieldByName(u"TS")->AsString();
        Q->First();
        Located = Q->Locate(u"TS", Variant(C.Typed), {}) &&
                  Q->FieldByName(u"TS")->AsString() == Shown;
      }
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_EQ(Found, C.Found);
    EXPECT_EQ(Id, C.Id);
    EXPECT_EQ(Located, Whole);
    delete Q;
  }
}

// A time some row holds, searched over a nullable TIME in every place the order can put NULL, by
// the ascending or descending form of a two-level item, with no window and with one opened at
// it: the search stands on the first row holding it in the order the query reads.
TEST_F(TimestampSearchDbTest, ATimeHeldIsFoundWhereverTheOrderPutsTheNulls) {
  const Char* Clauses[] = {u"", u" NULLS FIRST", u" NULLS LAST"};
  const String Times[] = {TimeToStr(EncodeTime(8, 0, 0, 0)), TimeToStr(EncodeTime(10, 30, 0, 0)),
                          TimeToStr(EncodeTime(17, 45, 0, 0))};
  for (const Char* Clause : Clauses)
    for (const Integer Item : {1, -1})
      for (const bool Window : {false, true}) {
        const String Items = String(u"By=T") + (Item > 0 ? Clause : u"") + u", ID;T DESC" +
                             (Item < 0 ? Clause : u"") + u", ID DESC";
        SCOPED_TRACE(testsupport::U8(Items) + (Item < 0 ? ", descending" : ", ascending") +
                     (Window ? ", window" : ""));
        for (const String& Typed : Times) {
          SCOPED_TRACE(testsupport::U8(Typed));
          TDA_Query* Q = NewQuery(u"SELECT ID, T FROM TM");
          Q->KeyLinks()->SetText(u"TM.ID");
          Q->OrderingItems()->SetText(Items);
          Q->OrderingLinks()->SetText(u"T=1");
          Q->OrderingLinks()->SetLinkParamIsSet(u"T", u"POS", Window);
          Q->SetOrderingLinkName(u"T");
          Q->SetOrderingItemNo(Item);
          Integer Want = 0, Got = 0;
          bool Found = false;
          try {
            Q->Open();
            for (Q->First(); !Q->Eof() && Want == 0; Q->Next())
              if (!Q->FieldByName(u"T")->IsNull() && Q->FieldByName(u"T")->AsString() == Typed)
                Want = Q->FieldByName(u"ID")->GetAsInteger();
            Found = Q->IncSearchString(Typed, 1, true);
            Got = Q->FieldByName(u"ID")->GetAsInteger();
          } catch (const Exception& E) {
            ADD_FAILURE() << testsupport::U8(E.Message());
          }
          EXPECT_TRUE(Found);
          EXPECT_NE(Want, 0);
          EXPECT_EQ(Got, Want);
          delete Q;
        }
      }
}

// A TIMESTAMP shown as a time with rows on other days than the one a typed time names: every
// place the order can put NULL, either form of a two-level item, no window and one opened at the
// time, keys fetched first and whole rows. The search stands on the first row in the query's
// order holding the time on that day, to the second; a row of another day showing the same time
// is no match (the order is by the whole moment, and a Locate for the text finds none of them),
// and a time only other days hold is not found.
TEST_F(TimestampSearchDbTest, ATimeOnOtherDaysOfATimestampShownAsATimeIsNoMatch) {
  const Char* Clauses[] = {u"", u" NULLS FIRST", u" NULLS LAST"};
  const struct {
    String Typed;
    TDateTime At;
    bool Found;
  } Typed[] = {{TimeToStr(EncodeTime(8, 0, 0, 0)), EncodeTime(8, 0, 0, 0), true},
               {TimeToStr(EncodeTime(10, 30, 0, 0)), EncodeTime(10, 30, 0, 0), true},
               {TimeToStr(EncodeTime(17, 45, 0, 0)), EncodeTime(17, 45, 0, 0), true},
               {TimeToStr(EncodeTime(12, 0, 0, 0)), EncodeTime(12, 0, 0, 0), false}};
  for (const Char* Clause : Clauses)
    for (const Integer Item : {1, -1})
      for (const bool Window : {false, true})
        for (const bool Keys : {false, true}) {
          const String Items = String(u"By=TS") + (Item > 0 ? Clause : u"") + u", ID;TS DESC" +
                               (Item < 0 ? Clause : u"") + u", ID DESC";
          SCOPED_TRACE(testsupport::U8(Items) + (Item < 0 ? ", descending" : ", ascending") +
                       (Window ? ", window" : "") + (Keys ? ", keys" : ", whole rows"));
          for (const auto& T : Typed) {
            SCOPED_TRACE(testsupport::U8(T.Typed));
            TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM TN");
            if (Keys) Q->KeyLinks()->SetText(u"TN.ID");
            Q->ColumnAttributes()->SetText(u"TS=NODATE");
            Q->OrderingItems()->SetText(Items);
            Q->OrderingLinks()->SetText(u"TS=1");
            Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", Window);
            Q->SetOrderingLinkName(u"TS");
            Q->SetOrderingItemNo(Item);
            Integer Want = 0, Got = 0;
            bool Found = !T.Found, Located = true;
            try {
              Q->Open();
              for (Q->First(); !Q->Eof() && Want == 0; Q->Next()) {
                TDA_Column* C = Q->FieldByName(u"TS");
                const TDateTime V = C->IsNull() ? -1 : C->GetAsDateTime();
                if (V >= T.At && V < T.At + 1.0 / 86400) Want = Q->FieldByName(u"ID")->GetAsInteger();
              }
              Found = Q->IncSearchString(T.Typed, 1, true);
              Got = Q->FieldByName(u"ID")->GetAsInteger();
              if (!T.Found) {
                Q->First();
                Located = Q->Locate(u"TS", Variant(T.Typed), {});
              }
            } catch (const Exception& E) {
              ADD_FAILURE() << testsupport::U8(E.Message());
            }
            EXPECT_EQ(Found, T.Found);
            if (T.Found) {
              EXPECT_NE(Want, 0);
              EXPECT_EQ(Got, Want);
            } else {
              EXPECT_EQ(Want, 0);
              EXPECT_FALSE(Located);
            }
            delete Q;
          }
        }
}


// A text naming a day with its time names that moment in a TIMESTAMP shown as a time, as a
// Locate for the same text reads it: the search stands on the row holding it, with or without a
// window, and a day typed alone names its midnight (the nearest row, no match). Compared with the
// typed time on day 0, the day was dropped: the search reported an exact match on a row of
// another day, and a window opened at that time left the row typed out of it.
TEST_F(TimestampSearchDbTest, ATextNamingADayNamesItsMomentInATimestampShownAsATime) {
  const String Moment = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0)),
               Day = DateToStr(EncodeDate(2024, 1, 3)),
               // The day before day 0 holds its time below the day.
               DayBefore = DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(10, 30, 0, 0)),
               // The day's last second: a descending window opens at the next midnight.
               LastSecond = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(23, 59, 59, 0));
  const struct {
    const Char* Table;
    const Char* Items;
    String Typed;
    bool Found;
    Integer Id;  // the row the search stands on
  } Cases[] = {
      {u"TO_", u"By=TS, ID", Moment, true, 4},      {u"TO_", u"By=TS DESC, ID", Moment, true, 4},
      {u"TO_", u"By=TS, ID", Day, false, 4},        {u"TO_", u"By=TS DESC, ID", Day, false, 3},
      {u"TN", u"By=TS, ID", DayBefore, true, 3},    {u"TN", u"By=TS DESC, ID", DayBefore, true, 3},
      {u"TN", u"By=TS, ID", Moment, true, 4},       {u"TN", u"By=TS DESC, ID", Moment, true, 4},
      {u"TN", u"By=TS, ID", LastSecond, false, 9},  {u"TN", u"By=TS DESC, ID", LastSecond, false, 9},
  };
  for (const auto& C : Cases)
    for (const bool Window : {false, true}) {
      SCOPED_TRACE(testsupport::U8(String(C.Table)) + " " + testsupport::U8(String(C.Items)) + " " +
                   testsupport::U8(C.Typed) + (Window ? ", window" : ""));
      TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM " + String(C.Table));
      Q->KeyLinks()->SetText(String(C.Table) + u".ID");
      Q->ColumnAttributes()->SetText(u"TS=NODATE");
      Q->OrderingItems()->SetText(C.Items);
      Q->OrderingLinks()->SetText(u"TS=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", Window);
      Q->SetOrderingLinkName(u"TS");
      Q->SetOrderingItemNo(1);
      bool Found = !C.Found, Located = !C.Found;
      Integer Id = 0, LocatedId = 0;
      try {
        Q->Open();
        Found = Q->IncSearchString(C.Typed, 1, true);
        Id = Q->Fields()->ByName(u"ID")->GetAsInteger();
        Q->First();
        Located = Q->Locate(u"TS", Variant(C.Typed), {});
        LocatedId = Q->Fields()->ByName(u"ID")->GetAsInteger();
      } catch (const Exception& E) {
        ADD_FAILURE() << testsupport::U8(E.Message());
      }
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(Id, C.Id);
      EXPECT_EQ(Located, C.Found);
      if (C.Found) EXPECT_EQ(LocatedId, C.Id);
      delete Q;
    }
}

// A window over a TIMESTAMP shown as a time, opened at a row of another day and then at a time
// typed: the time names day 0 whatever day the window stood on before, in either direction, the
// window left by a search for a moment or by a Locate of a key outside it, which re-opens the
// window at that row.
TEST_F(TimestampSearchDbTest, ATimeTypedAfterAWindowOnAnotherDayNamesDayZero) {
  const String Later = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(12, 0, 0, 0)),
               Before = DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(10, 30, 0, 0)),
               BeforeEarly = DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(8, 0, 0, 0));
  const struct {
    const Char* Items;
    String First;
    Integer LocateId;  // a key located after it, 0 for none
    Integer FirstId;   // the row the window stands on then
    String Then;
    Integer Id;  // the row the time typed then finds
  } Cases[] = {
      {u"By=TS, ID", Later, 0, 9, TimeToStr(EncodeTime(8, 0, 0, 0)), 1},
      {u"By=TS DESC, ID", Before, 0, 3, TimeToStr(EncodeTime(17, 45, 0, 0)), 6},
      {u"By=TS, ID", Later, 4, 4, TimeToStr(EncodeTime(8, 0, 0, 0)), 1},
      {u"By=TS DESC, ID", BeforeEarly, 3, 3, TimeToStr(EncodeTime(17, 45, 0, 0)), 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.First) + ", key " +
                 std::to_string(C.LocateId) + ", then " + testsupport::U8(C.Then));
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM TN");
    Q->KeyLinks()->SetText(u"TN.ID");
    Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(C.Items);
    Q->OrderingLinks()->SetText(u"TS=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", true);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(1);
    Integer FirstId = 0, Id = 0;
    bool Found = false, Reopened = C.LocateId == 0;
    try {
      Q->Open();
      Q->IncSearchString(C.First, 1, true);
      if (C.LocateId != 0) {
        // The row lies outside the window the search opened: the window re-opens at it.
        const String Refine = Q->GetOrderingRefineStr();
        Q->Locate(u"ID", Variant(C.LocateId), {});
        Reopened = Q->GetOrderingRefineStr() != Refine;
      }
      FirstId = Q->FieldByName(u"ID")->GetAsInteger();
      Found = Q->IncSearchString(C.Then, 1, true);
      Id = Q->FieldByName(u"ID")->GetAsInteger();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_TRUE(Reopened);
    EXPECT_EQ(FirstId, C.FirstId);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Id, C.Id);
    delete Q;
  }
}

// A day searched over a TIMESTAMP shown as a date alone, and over a DATE: matched by the day, a
// time typed with it or not, in either direction, with and without a window, as a plain
// TIMESTAMP is. Only a column shown as a time is matched by its moment.
TEST_F(TimestampSearchDbTest, ADayIsMatchedByItsDayInAColumnShownAsADate) {
  const String Day3 = DateToStr(EncodeDate(2024, 1, 3)), Day4 = DateToStr(EncodeDate(2024, 1, 4)),
               Day3Noon = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(12, 0, 0, 0));
  const struct {
    const Char* Sql;
    const Char* Attributes;
    const Char* Items;
    String Typed;
    bool Found;
    Integer Id;  // the row the search stands on
  } Cases[] = {
      {u"SELECT ID, TS AS V FROM EV", u"V=NOTIME='dd.mm.yyyy'", u"By=V, ID", Day3, true, 2},
      {u"SELECT ID, TS AS V FROM EV", u"V=NOTIME='dd.mm.yyyy'", u"By=V DESC, ID", Day3, true, 3},
      {u"SELECT ID, TS AS V FROM EV", u"V=NOTIME='dd.mm.yyyy'", u"By=V, ID", Day3Noon, true, 2},
      {u"SELECT ID, TS AS V FROM EV", u"V=NOTIME='dd.mm.yyyy'", u"By=V, ID", Day4, false, 4},
      {u"SELECT ID, TS AS V FROM EV", u"V=NOTIME='dd.mm.yyyy'", u"By=V DESC, ID", Day4, false, 3},
      {u"SELECT ID, D AS V FROM DT", u"", u"By=V, ID", Day3, true, 2},
      {u"SELECT ID, D AS V FROM DT", u"", u"By=V DESC, ID", Day3Noon, true, 2},
      {u"SELECT ID, D AS V FROM DT", u"", u"By=V, ID", Day4, false, 4},
      {u"SELECT ID, D AS V FROM DT", u"", u"By=V DESC, ID", Day4, false, 2},
  };
  for (const auto& C : Cases)
    for (const bool Window : {false, true}) {
      SCOPED_TRACE(testsupport::U8(String(C.Sql)) + " " + testsupport::U8(String(C.Items)) + " " +
                   testsupport::U8(C.Typed) + (Window ? ", window" : ""));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(Pos(u"EV", String(C.Sql)) > 0 ? u"EV.ID" : u"DT.ID");
      Q->ColumnAttributes()->SetText(C.Attributes);
      Q->OrderingItems()->SetText(C.Items);
      Q->OrderingLinks()->SetText(u"V=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", Window);
      Q->SetOrderingLinkName(u"V");
      Q->SetOrderingItemNo(1);
      bool Found = !C.Found;
      Integer Id = 0;
      try {
        Q->Open();
        EXPECT_TRUE(Q->FieldByName(u"V")->IsDateOnly());
        EXPECT_FALSE(Q->FieldByName(u"V")->IsTimeOnly());
        Found = Q->IncSearchString(C.Typed, 1, true);
        Id = Q->Fields()->ByName(u"ID")->GetAsInteger();
      } catch (const Exception& E) {
        ADD_FAILURE() << testsupport::U8(E.Message());
      }
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(Id, C.Id);
      delete Q;
    }
}

namespace {

// A search over TN's TIMESTAMP shown as a time, as each text stands, against the rows a query
// in the same order reads: the first row at or past the text's moment to the second in the
// order's direction (the last row when none is), found when it holds the moment; a text that
// reads as no value yet finds nothing and stays on the first row. Nothing raises.
struct TTypedSearch {
  String Items;  // two items, ascending and descending, of the ordering column then ID
  Integer Item = 1;
  bool NullsFirst = true, Window = false, Keys = true, OneWay = false, TwoLevels = false;
  // All the texts searched one after another on one query, as a user types them: a text that
  // reads as no value keeps the window the last text that read opened, and stays on its first
  // row.
  bool OneQuery = false;
};

void SearchAsTyped(const std::function<TDA_Query*(const String&)>& NewQuery, const TTypedSearch& S,
                   const std::vector<String>& Texts) {
  const auto Second = [](TDateTime V) {
    const double F = std::fabs(V - std::trunc(V));
    return std::trunc(V) * 86400.0 + std::floor(std::round(F * 86400000.0) / 1000.0);
  };
  const auto Make = [&](bool OneWay) {
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM TN");
    if (S.Keys) Q->KeyLinks()->SetText(u"TN.ID");
    Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(S.Items);
    Q->OrderingLinks()->SetText(S.TwoLevels ? u"TS=1\r\nID=2" : u"TS=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", S.Window);
    if (S.TwoLevels) Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", S.Window);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(S.Item);
    Q->SetUnidirectional(OneWay);
    return Q;
  };
  const bool Desc = S.Item < 0;
  struct TRow {
    Integer Id;
    bool Null;
    double At;
  };
  std::vector<TRow> Rows;
  {
    TDA_Query* M = Make(false);
    M->Open();
    for (M->First(); !M->Eof(); M->Next()) {
      TDA_Column* C = M->FieldByName(u"TS");
      Rows.push_back({M->FieldByName(u"ID")->GetAsInteger(), C->IsNull(),
                      C->IsNull() ? 0 : Second(C->GetAsDateTime())});
    }
    delete M;
  }
  ASSERT_FALSE(Rows.empty());
  TDA_Query* Q = nullptr;
  bool Opened = false;  // a window was opened at LastAt
  TDateTime LastAt = 0;
  for (const String& Typed : Texts) {
    SCOPED_TRACE(testsupport::U8(Typed));
    TDateTime At = 0;
    bool Reads = TryStrToDateTime(Trim(Typed), At);
    if (Reads) LastAt = At;
    if (S.OneQuery && S.Window && !Reads && Opened) {
      At = LastAt;
      Reads = true;
    }
    Opened = Opened || Reads;
    Integer Want = Reads ? 0 : Rows.front().Id;
    bool WantFound = false;
    for (const TRow& R : Rows) {
      if (Want != 0) break;
      const bool Ahead = R.Null ? S.NullsFirst : Desc ? R.At > Second(At) : R.At < Second(At);
      if (Ahead) continue;
      Want = R.Id;
      WantFound = !R.Null && R.At == Second(At) && TryStrToDateTime(Trim(Typed), At);
    }
    if (Want == 0) Want = Rows.back().Id;
    if (!Q) Q = Make(S.OneWay);
    Integer Got = 0;
    bool Found = !WantFound;
    try {
      if (!Q->Active()) Q->Open();
      Found = Q->IncSearchString(Typed, 1, true);
      Got = Q->FieldByName(u"ID")->GetAsInteger();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_EQ(Found, WantFound);
    EXPECT_EQ(Got, Want);
    if (!S.OneQuery) {
      delete Q;
      Q = nullptr;
    }
  }
  delete Q;
}

// Every text on the way to typing Full, one character after another.
std::vector<String> OnTheWayTo(std::initializer_list<String> Full) {
  std::vector<String> Texts;
  for (const String& T : Full)
    for (Integer N = 1; N <= Length(T); ++N) Texts.push_back(Copy(T, 1, N));
  return Texts;
}

}  // namespace

// Every text a user passes through while typing a day and its time into the search of a
// TIMESTAMP shown as a time, each searched as it stands: every place the order can put NULL,
// either form of a two-level item, with and without a window, keys first and whole rows.
TEST_F(TimestampSearchDbTest, EveryTextOnTheWayToADayAndTimeStandsWhereItsMomentDoes) {
  const std::vector<String> Texts =
      OnTheWayTo({DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0)),
                  DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(10, 30, 0, 0))});
  const Char* Clauses[] = {u"", u" NULLS FIRST", u" NULLS LAST"};
  for (const Char* Clause : Clauses)
    for (const Integer Item : {1, -1})
      for (const bool Window : {false, true})
        for (const bool Keys : {false, true}) {
          TTypedSearch S;
          S.Items = String(u"By=TS") + (Item > 0 ? Clause : u"") + u", ID;TS DESC" +
                    (Item < 0 ? Clause : u"") + u", ID DESC";
          S.Item = Item;
          S.NullsFirst = String(Clause) == u" NULLS FIRST" || (String(Clause).empty() && Item > 0);
          S.Window = Window;
          S.Keys = Keys;
          SCOPED_TRACE(testsupport::U8(S.Items) + (Item < 0 ? ", descending" : ", ascending") +
                       (Window ? ", window" : "") + (Keys ? ", keys" : ", whole rows"));
          SearchAsTyped([this](const String& Sql) { return NewQuery(Sql); }, S, Texts);
        }
}

// The same typed on one query, key after key, as a user types it into the search.
TEST_F(TimestampSearchDbTest, ADayAndTimeTypedKeyAfterKeyStandsWhereEachTextsMomentDoes) {
  const std::vector<String> Texts =
      OnTheWayTo({DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0))});
  const Char* Clauses[] = {u"", u" NULLS FIRST", u" NULLS LAST"};
  for (const Char* Clause : Clauses)
    for (const Integer Item : {1, -1})
      for (const bool Window : {false, true}) {
        TTypedSearch S;
        S.Items = String(u"By=TS") + (Item > 0 ? Clause : u"") + u", ID;TS DESC" +
                  (Item < 0 ? Clause : u"") + u", ID DESC";
        S.Item = Item;
        S.NullsFirst = String(Clause) == u" NULLS FIRST" || (String(Clause).empty() && Item > 0);
        S.Window = Window;
        S.OneQuery = true;
        SCOPED_TRACE(testsupport::U8(S.Items) + (Item < 0 ? ", descending" : ", ascending") +
                     (Window ? ", window" : ""));
        SearchAsTyped([this](const String& Sql) { return NewQuery(Sql); }, S, Texts);
      }
}

// The same over a one-way cursor, and over a window refined on the time and the key, whose
// search opens it at the moment typed alone, in either direction.
TEST_F(TimestampSearchDbTest, ADayAndTimeTypedOneWayOrIntoATwoLevelWindowStandsWhereItsMomentDoes) {
  const String Moment = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0)),
               Late = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(11, 0, 0, 0)),
               Before = DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(10, 30, 0, 0)),
               Day = DateToStr(EncodeDate(2024, 1, 3));
  const std::vector<String> Texts = {Moment, Late, Before, Day, Copy(Moment, 1, Length(Day) - 2),
                                     Copy(Moment, 1, Length(Moment) - 4),
                                     Copy(Moment, 1, Length(Moment) - 1)};
  for (const Integer Item : {1, -1})
    for (const bool OneWay : {false, true})
      for (const bool TwoLevels : {false, true})
        for (const bool Keys : {false, true}) {
          if (!OneWay && !TwoLevels) continue;
          TTypedSearch S;
          S.Items = u"By=TS, ID;TS DESC, ID DESC";
          S.Item = Item;
          S.NullsFirst = Item > 0;
          S.Window = TwoLevels;
          S.Keys = Keys;
          S.OneWay = OneWay;
          S.TwoLevels = TwoLevels;
          SCOPED_TRACE(std::string(Item < 0 ? "descending" : "ascending") +
                       (OneWay ? ", one-way" : "") + (TwoLevels ? ", two-level window" : "") +
                       (Keys ? ", keys" : ", whole rows"));
          SearchAsTyped([this](const String& Sql) { return NewQuery(Sql); }, S, Texts);
        }
}

// The window a day and time typed opens at holds the level as a row's own refine criteria
// write it for the same moment: a window re-opened at the row found (a Locate, a refresh) and
// one opened by the search stand at the same place. The day before day 0 and the day's last
// second (opened at the next midnight, descending) likewise.
TEST_F(TimestampSearchDbTest, AWindowOpenedAtADayAndTimeHoldsTheLevelARowWrites) {
  const struct {
    const Char* Table;
    const Char* Items;
    String Typed;
    Integer Id;  // the row whose criteria the window opens at
  } Cases[] = {
      {u"TN", u"By=TS, ID", DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0)), 4},
      {u"TN", u"By=TS, ID", DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(10, 30, 0, 0)), 3},
      {u"TN", u"By=TS, ID", DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(8, 0, 0, 0)), 8},
      // Descending: past the second typed, the next second; after the day's last, the midnight.
      {u"TN", u"By=TS DESC, ID",
       DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(11, 59, 59, 0)), 9},
      {u"EV", u"By=TS DESC, ID",
       DateTimeToStr(EncodeDate(2024, 1, 4) + EncodeTime(23, 59, 59, 0)), 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Typed));
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM " + String(C.Table));
    Q->KeyLinks()->SetText(String(C.Table) + u".ID");
    Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(C.Items);
    Q->OrderingLinks()->SetText(u"TS=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", true);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(1);
    String Opened, Written;
    try {
      Q->Open();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(C.Id), {}));
      String Criteria;
      Q->GetRefineCriteria(Q->Fields(), Criteria);
      Written = Copy(Criteria, 1, Pos(u",", Criteria) - 1);
      Q->IncSearchString(C.Typed, 1, true);
      Opened = Q->GetOrderingRefineStr();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_FALSE(Written.empty());
    EXPECT_EQ(testsupport::U8(Opened), testsupport::U8(Written));
    delete Q;
  }
}

// The first and the last moment the server holds, typed with their day into the search of a
// TIMESTAMP shown as a time, in either direction, with a window and without: past every row or
// before it, the search stands on the nearest row and nothing raises.
TEST_F(TimestampSearchDbTest, TheEndsOfTheCalendarTypedWithTheirTimeFindTheNearestRow) {
  const std::vector<String> Texts = {
      DateTimeToStr(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0)),
      DateTimeToStr(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 58, 0)),
      DateTimeToStr(EncodeDate(1, 1, 1) - EncodeTime(0, 0, 1, 0)),
      DateTimeToStr(EncodeDate(1, 1, 1) - EncodeTime(23, 59, 59, 0))};
  for (const Integer Item : {1, -1})
    for (const bool Window : {false, true}) {
      TTypedSearch S;
      S.Items = u"By=TS, ID;TS DESC, ID DESC";
      S.Item = Item;
      S.NullsFirst = Item > 0;
      S.Window = Window;
      SCOPED_TRACE(std::string(Item < 0 ? "descending" : "ascending") + (Window ? ", window" : ""));
      SearchAsTyped([this](const String& Sql) { return NewQuery(Sql); }, S, Texts);
    }
}

// A time typed with a fraction where the decimal separator is a comma, into the search of a
// TIMESTAMP shown as a time with a window opened at it: the comma is the fraction's, not a
// second level of the window, and the window holds every row of the second typed, in either
// direction.
TEST_F(TimestampSearchDbTest, AFractionAfterADecimalCommaStaysInTheTimesWindow) {
  const Char Old = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = u',';
  struct TRestore {
    Char Sep;
    ~TRestore() { FormatSettings.DecimalSeparator = Sep; }
  } Restore{Old};
  const String Typed = TimeToStr(EncodeTime(10, 30, 0, 0)) + u",7",
               Dated = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0)) + u",7";
  const struct {
    const Char* Items;
    String Typed;
    Integer Id;  // the row found
  } Cases[] = {
      {u"By=TS, ID", Typed, 2},
      {u"By=TS DESC, ID", Typed, 5},
      {u"By=TS, ID", Dated, 4},
      {u"By=TS DESC, ID", Dated, 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Typed));
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM TO_");
    Q->KeyLinks()->SetText(u"TO_.ID");
    Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(C.Items);
    Q->OrderingLinks()->SetText(u"TS=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", true);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(1);
    bool Found = false;
    Integer Id = 0;
    try {
      Q->Open();
      Found = Q->IncSearchString(C.Typed, 1, true);
      Id = Q->FieldByName(u"ID")->GetAsInteger();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_TRUE(Found);
    EXPECT_EQ(Id, C.Id);
    delete Q;
  }
  // A TIME likewise: descending, the window opened at the whole second began past the rows a
  // fraction after it.
  for (const Char* Items : {u"By=T, ID", u"By=T DESC, ID"}) {
    SCOPED_TRACE(testsupport::U8(String(Items)));
    TDA_Query* Q = NewQuery(u"SELECT ID, T FROM TF");
    Q->KeyLinks()->SetText(u"TF.ID");
    Q->OrderingItems()->SetText(Items);
    Q->OrderingLinks()->SetText(u"T=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"T", u"POS", true);
    Q->SetOrderingLinkName(u"T");
    Q->SetOrderingItemNo(1);
    bool Found = false;
    Integer Id = 0;
    try {
      Q->Open();
      Found = Q->IncSearchString(TimeToStr(EncodeTime(10, 0, 0, 0)) + u",5", 1, true);
      Id = Q->FieldByName(u"ID")->GetAsInteger();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_TRUE(Found);
    EXPECT_EQ(Id, String(Items) == u"By=T, ID" ? 3 : 4);
    delete Q;
  }
}

// A text typed for both levels of a window on a TIMESTAMP shown as a time and the key: a first
// level naming a day with its time opens the window at that moment and key, as a time alone
// opens it on day 0, and the search stands on the window's first row. The column reads a text
// as a time alone, and the day typed was refused at the key as no value to refine at.
TEST_F(TimestampSearchDbTest, ADayAndTimeTypedAsTheFirstOfTwoLevelsOpensTheWindowThere) {
  const String Moment = DateTimeToStr(EncodeDate(2024, 1, 3) + EncodeTime(10, 30, 0, 0)),
               Time = TimeToStr(EncodeTime(10, 30, 0, 0));
  const struct {
    String Typed;
    Integer Id;  // the window's first row
  } Cases[] = {
      {Time + u",2", 2},  {Time + u",3", 7},  {Moment + u",4", 4},  {Moment + u",5", 9},
      {DateTimeToStr(EncodeDate(1899, 12, 29) - EncodeTime(10, 30, 0, 0)) + u",1", 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Typed));
    TDA_Query* Q = NewQuery(u"SELECT ID, TS FROM TN");
    Q->KeyLinks()->SetText(u"TN.ID");
    Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(u"By=TS, ID");
    Q->OrderingLinks()->SetText(u"TS=1\r\nID=2");
    Q->OrderingLinks()->SetLinkParamIsSet(u"TS", u"POS", true);
    Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
    Q->SetOrderingLinkName(u"TS");
    Q->SetOrderingItemNo(1);
    Integer Id = 0;
    try {
      Q->Open();
      Q->IncSearchString(C.Typed, 1, true);
      Id = Q->FieldByName(u"ID")->GetAsInteger();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_EQ(Id, C.Id);
    delete Q;
  }
}

// Where the decimal separator is a comma, a number typed with its fraction into the search over a
// column holding fractions is that number, as a time typed with one is that time: the window
// holds every row of its whole part, in either direction, as the same number typed with a point
// does. Over a column of whole numbers the comma can only part the levels, and a comma followed
// by a blank parts them over any column.
TEST_F(TimestampSearchDbTest, ANumberTypedWithADecimalCommaIsOneLevelWhereTheColumnHoldsFractions) {
  const Char Old = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = u',';
  struct TRestore {
    Char Sep;
    ~TRestore() { FormatSettings.DecimalSeparator = Sep; }
  } Restore{Old};
  const String Time = TimeToStr(EncodeTime(10, 30, 0, 0));
  const struct {
    const Char* Select;
    const Char* Column;
    const Char* Items;
    const Char* Links;
    String Typed;
    Integer Id;  // the row the search stands on
  } Cases[] = {
      {u"SELECT ID, V FROM NU", u"V", u"By=V, ID", u"V=1", u"-3,5", 1},
      {u"SELECT ID, V FROM NU", u"V", u"By=V DESC, ID", u"V=1", u"3,5", 7},
      {u"SELECT ID, V FROM NU", u"V", u"By=V, ID", u"V=1", u"3,5", 5},
      {u"SELECT ID, V FROM NU", u"V", u"By=V DESC, ID", u"V=1", u"-3,5", 3},
      // Two levels: the window opens at the row of that key.
      {u"SELECT ID, V FROM NU", u"ID", u"By=ID, V", u"ID=1\r\nV=2", u"3,5", 4},
      {u"SELECT ID, V FROM NU", u"V", u"By=V, ID", u"V=1\r\nID=2", u"3, 6", 6},
      {u"SELECT ID, V FROM NU", u"V", u"By=V, ID", u"V=1\r\nID=2", u"-3, 2", 3},
      {u"SELECT ID, TS FROM TN", u"TS", u"By=TS, ID", u"TS=1\r\nID=2", Time + u", 3", 7},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Items)) + " " + testsupport::U8(C.Typed));
    TDA_Query* Q = NewQuery(C.Select);
    const bool Times = String(C.Column) == u"TS";
    Q->KeyLinks()->SetText(Times ? u"TN.ID" : u"NU.ID");
    if (Times) Q->ColumnAttributes()->SetText(u"TS=NODATE");
    Q->OrderingItems()->SetText(C.Items);
    Q->OrderingLinks()->SetText(C.Links);
    for (const Char* L : {u"ID", u"V", u"TS"})
      if (Pos(String(L) + u"=", String(C.Links)) > 0)
        Q->OrderingLinks()->SetLinkParamIsSet(L, u"POS", true);
    Q->SetOrderingLinkName(C.Column);
    Q->SetOrderingItemNo(1);
    Integer Id = 0;
    try {
      Q->Open();
      Q->IncSearchString(C.Typed, 1, true);
      Id = Q->FieldByName(u"ID")->GetAsInteger();
    } catch (const Exception& E) {
      ADD_FAILURE() << testsupport::U8(E.Message());
    }
    EXPECT_EQ(Id, C.Id);
    delete Q;
  }
}
