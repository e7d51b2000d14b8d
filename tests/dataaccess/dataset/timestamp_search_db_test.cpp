// Incremental search over a TIMESTAMP ordering column on an embedded database: the rows' dates
// are compared with the date searched, so a row of that day is an exact match whatever its time.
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
                              "INSERT INTO EV VALUES (4, TIMESTAMP '2024-01-05 00:00:00');"});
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
