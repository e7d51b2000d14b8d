// A refine value given to a query while it is closed: asked of the order the query will read in
// (another order chosen since the last open included, prepared or not), and what the open does
// with it. A plain open reads from the top, and the refine string then says so; an open at a
// refine value starts the window there.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

// Rows in the order by V (V runs the other way from ID) and by NAME as held (capitals first).
const std::string ByV = "80,70,60,50,40,30,20,10,";
const std::string ByName = "20,40,60,80,30,10,50,70,";

class ClosedRefineDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE CR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), V INTEGER);";
    const char* Names[] = {"delta", "Alpha",   "charlie", "Bravo",
                           "echo",  "Foxtrot", "golf",    "Hotel"};
    for (int i = 0; i < 8; ++i)
      S += "INSERT INTO CR VALUES (" + std::to_string((i + 1) * 10) + ", '" + Names[i] + "', " +
           std::to_string(90 - (i + 1) * 10) + ");";
    CreateDatabase({.Script = S});
  }
  static std::string Id(TDA_Dataset* D) { return rowwalks::Where(D); }
  static std::string Down(TDA_Dataset* D) {
    std::string Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids += Id(D) + ",";
    return Ids;
  }
  // A query on CR keyed by ID with two orders, each read from where it is asked: 1 by V (an
  // integer), 2 by NAME (a text).
  TDA_Query* TwoOrders(bool Whole) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, V FROM CR");
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFetchWholeRows(Whole);
    Q->OrderingItems()->SetText(String(u"ByV=V\r\nByName=NAME"));
    Q->OrderingLinks()->SetText(u"V=1\r\nNAME=2");
    Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
    Q->SetOrderingItemNo(1);
    return Q;
  }
};

struct ClosedCase {
  const char* Name;
  bool Prepared;  // closed and still prepared, or unprepared as well
  Integer To;     // the order chosen while closed (1: the same as before)
  const char16_t* Refine;
  const std::string* Rows;  // the rows of that order from the top
  const char* At;           // the first row of a window opened at Refine
};

const ClosedCase ClosedCases[] = {
    {"same order, prepared", true, 1, u"'45'", &ByV, "40"},
    {"same order, unprepared", false, 1, u"'45'", &ByV, "40"},
    {"order by a text column chosen, prepared", true, 2, u"'D'", &ByName, "60"},
    {"order by a text column chosen, unprepared", false, 2, u"'D'", &ByName, "60"},
    {"order by an integer column chosen back, prepared", true, 1, u"'45'", &ByV, "40"},
};

}  // namespace

// A refine value given while closed is asked of the order the query will read in: one of a text
// order chosen while closed is no longer refused by the integer column of the order the query
// had. A plain open after it reads from the top, and the refine string says that it stands at
// no value: left as given, it named a window the query was not reading, and the same value asked
// again later was taken for the window already there.
TEST_F(ClosedRefineDbTest, ARefineValueGivenWhileClosedIsAskedOfTheNextOrderAndAPlainOpenDropsIt) {
  for (const bool Whole : {true, false})
    for (const ClosedCase& C : ClosedCases) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = TwoOrders(Whole);
      // The last case stood in the text order first, and goes back to the integer one.
      const bool Back = std::string(C.Name).find("back") != std::string::npos;
      if (Back) Q->SetOrderingItemNo(2);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  Q->Close();
                  if (!C.Prepared) Q->Unprepare();
                  Q->SetOrderingItemNo(C.To);
                  Q->SetOrderingRefineStr(C.Refine);
                  Q->Open();
                  EXPECT_EQ(Id(Q), C.Rows->substr(0, C.Rows->find(',')));
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String());
                  EXPECT_EQ(Down(Q), *C.Rows);
                  // Asked again while open, the same value opens the window there.
                  Q->First();
                  Q->SetOrderingRefineStr(C.Refine);
                  Q->Next();
                  EXPECT_EQ(Id(Q), C.At);
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String(C.Refine));
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// An open at a refine value, after another order was chosen while closed, starts the window at
// that value of the new order and stands on its first row, as a plain open stands on the first
// row; a value the new order's column cannot hold is refused there and leaves the query closed,
// and a plain open after that reads from the top.
TEST_F(ClosedRefineDbTest, AnOpenAtARefineValueStartsAtItInTheOrderChosenWhileClosed) {
  const struct {
    const char* Name;
    Integer To;
    const char16_t* Refine;
    const char* At;  // the first row of the window, or nullptr when the value is refused
    const char* After;   // the row after it
    const char* Before;  // the row before it
    const std::string* Rows;
  } Cases[] = {
      {"text order, a text value", 2, u"'D'", "60", "80", "40", &ByName},
      {"integer order, a whole number", 1, u"'45'", "40", "30", "50", &ByV},
      {"integer order chosen, a text value", 1, u"'D'", nullptr, nullptr, nullptr, &ByV},
  };
  for (const bool Whole : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(C.To == 1 ? 2 : 1);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  Q->Close();
                  Q->SetOrderingItemNo(C.To);
                }),
                rowwalks::NoException);
      const std::string Error =
          rowwalks::Raised([&] { Q->Open(RawByteString(), C.Refine, DA_NoRowNum); });
      if (C.At) {
        EXPECT_EQ(Error, rowwalks::NoException);
        EXPECT_TRUE(Q->Active());
        EXPECT_FALSE(Q->Bof());
        EXPECT_EQ(Id(Q), C.At);
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->Next();
                    EXPECT_EQ(Id(Q), C.After);
                    Q->Prior();
                    EXPECT_EQ(Id(Q), C.At);
                    Q->Prior();
                    EXPECT_EQ(Id(Q), C.Before);
                  }),
                  rowwalks::NoException);
        EXPECT_EQ(Q->GetOrderingRefineStr(), String(C.Refine));
      } else {
        EXPECT_NE(Error.find("is not a valid value of V"), std::string::npos) << Error;
        EXPECT_FALSE(Q->Active());
        EXPECT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
        EXPECT_EQ(Id(Q), C.Rows->substr(0, C.Rows->find(',')));
      }
      EXPECT_EQ(rowwalks::Raised([&] { EXPECT_EQ(Down(Q), *C.Rows); }), rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}
