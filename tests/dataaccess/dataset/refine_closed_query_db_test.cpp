// Refine values given to a query while it is closed, and the windows opened at them: asked of
// the column of the order the query opens in, reopened, refreshed, and searched by typing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

// CR's rows in the order by V (V runs the other way from ID) and by NAME as held (capitals first).
const std::string ByV = "80,70,60,50,40,30,20,10,";
const std::string ByName = "20,40,60,80,30,10,50,70,";

class RefineClosedQueryDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE CR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), V INTEGER);";
    const char* Names[] = {"delta", "Alpha",   "charlie", "Bravo",
                           "echo",  "Foxtrot", "golf",    "Hotel"};
    for (int i = 0; i < 8; ++i)
      S += "INSERT INTO CR VALUES (" + std::to_string((i + 1) * 10) + ", '" + Names[i] + "', " +
           std::to_string(90 - (i + 1) * 10) + ");";
    // BN: 1..9, BL NULL in 1, 4, 7; FALSE in 2, 5, 8; TRUE in 3, 6, 9.
    S += "CREATE TABLE BN (ID INTEGER NOT NULL PRIMARY KEY, BL BOOLEAN);";
    for (int i = 1; i <= 9; ++i)
      S += "INSERT INTO BN VALUES (" + std::to_string(i) + ", " +
           (i % 3 == 1 ? "NULL" : i % 3 == 2 ? "FALSE" : "TRUE") + ");";
    // NV: 1..24; 1..8 hold B FALSE (1..4) or TRUE (5..8), N = 10 * ID, D = the ID-th day of
    // 2024, T = "A".."H"; 9..24 hold NULL in each.
    S += "CREATE TABLE NV (ID INTEGER NOT NULL PRIMARY KEY, B BOOLEAN, N INTEGER, D DATE, "
         "T VARCHAR(5));";
    for (int i = 1; i <= 24; ++i)
      S += "INSERT INTO NV VALUES (" + std::to_string(i) + ", " +
           (i > 8 ? std::string("NULL, NULL, NULL, NULL")
                  : std::string(i <= 4 ? "FALSE" : "TRUE") + ", " + std::to_string(10 * i) +
                        ", DATE '2024-01-0" + std::to_string(i) + "', '" +
                        std::string(1, char('A' + i - 1)) + "'") +
           ");";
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
  // A query on BN in Order, read from where it is asked, searched by BL.
  TDA_Query* Booleans(const String& Order, bool Whole) {
    TDA_Query* Q = NewQuery(u"SELECT ID, BL FROM BN");
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFetchWholeRows(Whole);
    Q->OrderingItems()->SetText(u"By=" + Order);
    Q->OrderingLinks()->SetText(u"BL=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"BL", u"POS", true);
    Q->SetOrderingLinkName(u"BL");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // A query on NV ordered by Column then ID (Column's level as Order gives it), with no window,
  // searched by Column.
  // With Window, a search opens a window at its value; Where narrows the rows.
  TDA_Query* Nullable(const String& Column, const String& Order, bool Whole, bool Window = false,
                      const String& Where = String()) {
    TDA_Query* Q = NewQuery(u"SELECT ID, B, N, D, T FROM NV" +
                            (Where.empty() ? String() : u" WHERE " + Where));
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFetchWholeRows(Whole);
    Q->OrderingItems()->SetText(u"By=" + Order + u", ID");
    Q->OrderingLinks()->SetText(Column + u"=1");
    Q->OrderingLinks()->SetLinkParamIsSet(Column, u"POS", Window);
    Q->SetOrderingLinkName(Column);
    Q->SetOrderingItemNo(1);
    return Q;
  }
// A one-way (or two-way) cached query on CR in the order by V, searched by V, with the rows in
// Hidden filtered out.
TDA_Query* ByVCursor(bool OneWay, bool Whole, const std::set<Integer>& Hidden) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME, V FROM CR");
  Q->KeyLinks()->SetText(String(u"CR.ID"));
  Q->SetRequestLive(true);
  Q->GetInsertSQL()->SetText(u"INSERT INTO CR (ID, NAME, V) VALUES (:ID, :NAME, :V)");
  Q->GetEditSQL()->SetText(u"UPDATE CR SET NAME = :NAME, V = :V WHERE ID = :OLD_ID");
  Q->GetDeleteSQL()->SetText(u"DELETE FROM CR WHERE ID = :OLD_ID");
  Q->SetFetchWholeRows(Whole);
  Q->SetCachedUpdates(true);
  Q->SetUnidirectional(OneWay);
  Q->OrderingItems()->SetText(String(u"ByV=V, ID"));
  Q->OrderingLinks()->SetText(u"V=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", false);
  Q->SetOrderingLinkName(u"V");
  Q->SetOrderingItemNo(1);
  if (!Hidden.empty()) {
    Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = !Hidden.count(R->ByName(u"ID")->GetAsInteger());
    });
    Q->SetFiltered(true);
  }
  return Q;
}
// Steps separated by spaces: sX search V X (nearest); n Next; eX the current row's V := X,
// posted; wN.X a row of ID N and V X appended and posted; f the filter switched off / on;
// r the rows Next reads from here to the end. Answers "step:answer=where ".
std::string Steps(TDA_Query* Q, const std::string& Script) {
  std::string Out;
  size_t At = 0;
  while (At < Script.size()) {
    size_t End = Script.find(' ', At);
    if (End == std::string::npos) End = Script.size();
    const std::string S = Script.substr(At, End - At);
    At = End + 1;
    std::string Answer;
    const std::string E = Raised([&] {
      switch (S[0]) {
        case 's':
          Answer = Q->IncSearchString(Utf8ToString(S.substr(1)), 0, true) ? ":1" : ":0";
          break;
        case 'n': Q->Next(); break;
        case 'e':
          Q->Edit();
          Q->FieldByName(u"V")->SetAsInteger(std::stoi(S.substr(1)));
          Q->Post();
          break;
        case 'w': {
          const size_t Dot = S.find('.');
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(std::stoi(S.substr(1, Dot - 1)));
          Q->FieldByName(u"V")->SetAsInteger(std::stoi(S.substr(Dot + 1)));
          Q->Post();
          break;
        }
        case 'f': Q->SetFiltered(!Q->GetFiltered()); break;
        case 'r':
          Answer = ":";
          for (int Guard = 0; !Q->Eof() && Guard < 50; ++Guard) {
            Answer += Id(Q) + ",";
            Q->Next();
          }
          break;
        default: ADD_FAILURE() << "no step " << S;
      }
    });
    Out += S + Answer + "=" + (E == NoException ? Id(Q) : "raised " + E) + " ";
  }
  return Out;
}
};

}  // namespace

// A refine value given while the query is closed, where the order it will read in is not yet
// composed (never prepared, unprepared since, or another order chosen and the first chosen back),
// is stored unasked. An open at that same value asks it of its columns, each level of its own:
// one a column cannot hold is refused there and leaves the query closed, and a plain open after
// it reads from the top; one they hold opens the window at it. Taken for the value already in
// force, the refused one opened the window, and the open and every move raised the conversion
// error of the cursors reading at it.
TEST_F(RefineClosedQueryDbTest, AValueGivenWhileClosedIsAskedOfItsColumnByTheOpenAtIt) {
  const char* Ways[] = {"never opened", "closed and unprepared",
                        "closed, another order chosen and the first chosen back"};
  const struct {
    bool TwoLevels;  // ordered by NAME, V instead of V alone
    const char16_t* Refine;
    const char* Refused;  // the error of the open, or nullptr when it opens
    const char* At;       // the window's first row
    const char* Before;   // the row before it
  } Values[] = {
      {false, u"'D'", "'D' is not a valid value of V to refine at", nullptr, nullptr},
      {false, u"'45'", nullptr, "40", "50"},
      {true, u"'a','x'", "'x' is not a valid value of V to refine at", nullptr, nullptr},
      {true, u"'D','5'", nullptr, "60", "40"},
  };
  for (int Way = 0; Way < 3; ++Way)
    for (const auto& V : Values)
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Ways[Way]) + ", " + StringToUtf8(V.Refine) +
                     (Whole ? ", whole rows" : ", keys"));
        TDA_Query* Q = TwoOrders(Whole);
        if (V.TwoLevels) {
          Q->OrderingItems()->SetText(String(u"ByNameV=NAME, V\r\nByV=V"));
          Q->OrderingLinks()->SetText(u"NAME=1\r\nV=2");
          Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
          Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
          Q->SetOrderingItemNo(1);
        }
        const std::string& Rows = V.TwoLevels ? ByName : ByV;
        ASSERT_EQ(Raised([&] {
                    if (Way >= 1) {
                      Q->Open();
                      Q->Close();
                    }
                    if (Way == 1) Q->Unprepare();
                    if (Way == 2) {
                      Q->SetOrderingItemNo(2);
                      Q->SetOrderingItemNo(1);
                    }
                    Q->SetOrderingRefineStr(V.Refine);
                  }),
                  NoException);
        const std::string Opened =
            Raised([&] { Q->Open(RawByteString(), V.Refine, DA_NoRowNum); });
        if (V.Refused) {
          EXPECT_EQ(Opened, V.Refused);
          EXPECT_FALSE(Q->Active());
          EXPECT_NE(Q->GetOrderingRefineStr(), String(V.Refine));
          EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
          EXPECT_EQ(Id(Q), Rows.substr(0, Rows.find(',')));
        } else {
          EXPECT_EQ(Opened, NoException);
          EXPECT_EQ(Id(Q), V.At);
          EXPECT_EQ(Q->GetOrderingRefineStr(), String(V.Refine));
          EXPECT_EQ(Raised([&] {
                      Q->Prior();
                      EXPECT_EQ(Id(Q), V.Before);
                    }),
                    NoException);
        }
        EXPECT_EQ(Raised([&] { EXPECT_EQ(Down(Q), Rows); }), NoException);
        delete Q;
        Tr->Rollback();
      }
}

// A window opened at a value stands on its first row; closed and opened at the same value again
// it stands there again, and a plain open after it reads from the top with no refine string in
// force. One opened past every row stands at the end, the rows before it a move up. A refresh
// that keeps the data position stays on the row it stood on and reads on from it; one that
// opens anew reads from the top.
TEST_F(RefineClosedQueryDbTest, AWindowOpenedAgainOrRefreshedStandsWhereItsOpenSays) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = TwoOrders(Whole);
    Q->SetOrderingItemNo(2);
    EXPECT_EQ(Raised([&] {
                Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                EXPECT_EQ(Id(Q), "60");
                Q->Close();
                Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                EXPECT_EQ(Id(Q), "60");
                Q->Prior();
                EXPECT_EQ(Id(Q), "40");
                Q->Close();
                Q->Open();
                EXPECT_EQ(Id(Q), "20");
                EXPECT_EQ(Q->GetOrderingRefineStr(), String());
                Q->Close();
                Q->Open(RawByteString(), u"'zzz'", DA_NoRowNum);
                EXPECT_TRUE(Q->Eof());
                Q->Prior();
                EXPECT_EQ(Id(Q), "70");
                EXPECT_EQ(Down(Q), ByName);
              }),
              NoException);
    delete Q;
    Tr->Rollback();
  }
  for (const TDA_RefreshAction A : {raOpen, raKeepDataPos, raKeepDataPosOrRowNum})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(A)) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(A);
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  Q->Next();
                  EXPECT_EQ(Id(Q), "80");
                  Q->Refresh();
                  EXPECT_EQ(Id(Q), A == raOpen ? "20" : "80");
                  Q->Next();
                  EXPECT_EQ(Id(Q), A == raOpen ? "40" : "30");
                  EXPECT_EQ(Down(Q), ByName);
                }),
                NoException);
      delete Q;
      Tr->Rollback();
    }
}

// A search typed key by key over a BOOLEAN column holding NULLs, in the server's words or in
// words of the column's own, in either direction and with the NULLs placed at either end: the
// whole word stops on the first row of its value, the row before it is the last of the rows
// before, and the rows read on from there are every row once.
TEST_F(RefineClosedQueryDbTest, ABooleanTypedOverAColumnHoldingNullsStopsOnItsValuesFirstRow) {
  struct Case {
    const char16_t* Order;
    const char16_t* Words;
    const char16_t* Keys;
    const char* At;
    const char* Before;
  } Cases[] = {
      {u"BL, ID", u"", u"FALSE", "2", "7"},
      {u"BL, ID", u"", u"TRUE", "3", "8"},
      {u"BL DESC, ID", u"", u"FALSE", "2", "9"},
      {u"BL DESC, ID", u"", u"TRUE", "3", "bof"},
      {u"BL, ID", u"Ja,Nein", u"Nein", "2", "7"},
      {u"BL, ID", u"Ja,Nein", u"ja", "3", "8"},
      {u"BL DESC, ID", u"Ja,Nein", u"Nein", "2", "9"},
      {u"BL, ID", u"", u"TRUE\b\b\b\bFALSE", "2", "7"},
      {u"BL DESC NULLS FIRST, ID", u"", u"TRUE", "3", "7"},
      {u"BL DESC NULLS FIRST, ID", u"", u"FALSE", "2", "9"},
      {u"BL NULLS LAST, ID", u"", u"TRUE", "3", "8"},
      {u"BL NULLS LAST, ID", u"Ja,Nein", u"NEIN", "2", "bof"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      String Shown = C.Keys;
      for (Char& Ch : Shown)
        if (Ch == u'\b') Ch = u'<';
      SCOPED_TRACE(StringToUtf8(String(C.Order) + u" '" + C.Words + u"' typed " + Shown) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Booleans(C.Order, Whole);
      if (*C.Words) Q->ColumnAttributes()->Add(u"BL=BOOLEAN='" + String(C.Words) + u"'");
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
      EXPECT_EQ(Id(Q), C.At);
      EXPECT_EQ(Raised([&] { Q->Prior(); }), NoException);
      EXPECT_EQ(Id(Q), C.Before);
      std::string All;
      EXPECT_EQ(Raised([&] { All = Down(Q); }), NoException);
      EXPECT_EQ(All.size(), 18u) << All;
      delete Q;
      Tr->Rollback();
    }
}

// A text typed key by key with backspaces over the NAME order, from the top or in a window
// opened further on, whole rows or keys: each search stops on the first row the text left
// standing names (the nearest where none holds it), Enter included, and the rows read on from
// the top are every row once.
TEST_F(RefineClosedQueryDbTest, TypedKeysWithBackspacesStopOnTheRowTheTextLeftStandingNames) {
  struct Case {
    const char16_t* Keys;
    const char* At;
  } Cases[] = {
      {u"ech", "50"},    {u"ech\b\b\b", "50"},  {u"ech\b\b\bBr", "40"}, {u"Hx\b", "80"},
      {u"zz\b\bF", "60"}, {u"Fo\b\b\bA", "20"}, {u"golf\r", "70"},
  };
  const char* Modes[] = {"whole rows from the top", "keys from the top",
                         "whole rows in a window opened at golf"};
  for (const Case& C : Cases)
    for (int Mode = 0; Mode < 3; ++Mode) {
      String Shown = C.Keys;
      for (Char& Ch : Shown)
        if (Ch == u'\b') Ch = u'<';
      SCOPED_TRACE(StringToUtf8(Shown) + ", " + Modes[Mode]);
      TDA_Query* Q = TwoOrders(Mode != 1);
      Q->SetOrderingItemNo(2);
      ASSERT_EQ(Raised([&] {
                  if (Mode == 2)
                    Q->Open(RawByteString(), u"'golf'", DA_NoRowNum);
                  else
                    Q->Open();
                }),
                NoException);
      const String Keys = C.Keys;
      for (std::size_t k = 0; k < Keys.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Raised([&] { Q->IncSearchKey(Keys[k], true, false, true); }), NoException);
      }
      EXPECT_EQ(Id(Q), C.At);
      std::string All;
      EXPECT_EQ(Raised([&] { All = Down(Q); }), NoException);
      EXPECT_EQ(All, ByName);
      delete Q;
      Tr->Rollback();
    }
}

// A refresh of a window that keeps the row number (the buffered dataset's default) stays on the
// row it stood on, as the refreshes that keep the data position do, and reads on from it.
TEST_F(RefineClosedQueryDbTest, ARefreshOfAWindowKeepingTheRowNumberStaysOnItsRow) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = TwoOrders(Whole);
    Q->SetOrderingItemNo(2);
    Q->SetRefreshAction(raKeepRowNum);
    EXPECT_EQ(Raised([&] {
                Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                Q->Next();
                EXPECT_EQ(Id(Q), "80");
                Q->Refresh();
                EXPECT_EQ(Id(Q), "80");
                Q->Next();
                EXPECT_EQ(Id(Q), "30");
                EXPECT_EQ(Down(Q), ByName);
              }),
              NoException);
    delete Q;
    Tr->Rollback();
  }
}

// A refresh keeping the row number in a window opened at 'D' (60 its first row, numbered 1; 40
// and 20 read above it) keeps the window where it was asked and the number within it, as a
// refresh of rows read from the top keeps the number counted from the top: on the window's first
// row, further down, on a row read above the window's start, after a row was deleted meanwhile
// (the row that took its number; none took it: the end), and with a filter hiding a row. The
// window is the same afterwards: the row above is the one read above, and the rows read from the
// top are every row once.
TEST_F(RefineClosedQueryDbTest, ARefreshKeepingTheRowNumberKeepsTheWindowAndTheNumberInIt) {
  const struct {
    int Moves;                // Next (above 0) or Prior (below 0) from the window's first row
    const char16_t* Change;   // run before the refresh, or nullptr
    bool HideHotel;           // a filter hides 80 ('Hotel')
    const char* At;           // where the refresh stands
    bool Result;              // what it answers
    const char* Above;        // the row a move up reaches from there
    const char* Rows;         // every row, read from the top
  } Cases[] = {
      {0, nullptr, false, "60", true, "40", "20,40,60,80,30,10,50,70,"},
      {2, nullptr, false, "30", true, "80", "20,40,60,80,30,10,50,70,"},
      {-1, nullptr, false, "40", true, "20", "20,40,60,80,30,10,50,70,"},
      {-2, nullptr, false, "20", true, "bof", "20,40,60,80,30,10,50,70,"},
      {1, u"DELETE FROM CR WHERE ID = 80", false, "30", true, "60", "20,40,60,30,10,50,70,"},
      {-1, u"DELETE FROM CR WHERE ID = 40", false, "20", true, "bof", "20,60,80,30,10,50,70,"},
      {5, u"DELETE FROM CR WHERE ID = 70", false, "eof", false, "50", "20,40,60,80,30,10,50,"},
      {1, nullptr, true, "30", true, "60", "20,40,60,30,10,50,70,"},
      {-1, nullptr, true, "40", true, "20", "20,40,60,30,10,50,70,"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::to_string(C.Moves) + (C.Change ? ", a row deleted" : "") +
                   (C.HideHotel ? ", filtered" : "") + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(raKeepRowNum);
      if (C.HideHotel) {
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"NAME")->GetAsString() != u"Hotel";
        });
        Q->SetFiltered(true);
      }
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  ASSERT_EQ(Id(Q), "60");
                  for (int i = 0; i < C.Moves; ++i) Q->Next();
                  for (int i = 0; i > C.Moves; --i) Q->Prior();
                  if (C.Change) Run(C.Change);
                  bool Result = !C.Result;
                  Result = Q->Refresh();
                  EXPECT_EQ(Id(Q), C.At);
                  EXPECT_EQ(Result, C.Result);
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String(u"'D'"));
                  Q->Prior();
                  EXPECT_EQ(Id(Q), C.Above);
                  EXPECT_EQ(Down(Q), C.Rows);
                }),
                NoException);
      delete Q;
      Tr->Rollback();
    }
}

// A BOOLEAN searched in an order that places its NULLs first while descending, with no window to
// open at the value: the search walks past the NULLs and stops on the first row of the value.
TEST_F(RefineClosedQueryDbTest, ABooleanSearchedPastNullsPlacedFirstInADescendingOrderFindsIt) {
  const struct {
    const char16_t* Typed;
    const char* At;
  } Cases[] = {{u"TRUE", "3"}, {u"FALSE", "2"}};
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Typed) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Booleans(u"BL DESC NULLS FIRST, ID", Whole);
      Q->OrderingLinks()->SetLinkParamIsSet(u"BL", u"POS", false);
      bool Found = false;
      EXPECT_EQ(Raised([&] {
                  Q->Open();
                  Found = Q->IncSearchString(C.Typed, 0, true);
                }),
                NoException);
      EXPECT_TRUE(Found);
      EXPECT_EQ(Id(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// The first keys of a BOOLEAN's word name no value yet: in either direction the search leaves
// the dataset on the first row of the window it stands in, as it does ascending, instead of
// walking the window to its end (reading every row past it) and standing on its last row.
TEST_F(RefineClosedQueryDbTest, TheFirstKeysOfABooleansWordLeaveTheWindowsFirstRowInEitherDirection) {
  for (const char16_t* Order : {u"BL, ID", u"BL DESC, ID"})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(Order) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Booleans(Order, Whole);
      std::string Seen;
      EXPECT_EQ(Raised([&] {
                  Q->Open();
                  Q->SetOrderingRefinePos(1);
                  Q->SetOrderingRefineStr(u"'FALSE'");
                  Q->Next();
                  Seen = Id(Q);
                  for (const Char K : String(u"TRU")) {
                    Q->IncSearchKey(K, true, false, true);
                    Seen += " " + Id(Q);
                  }
                }),
                NoException);
      EXPECT_EQ(Seen, "2 2 2 2");
      delete Q;
      Tr->Rollback();
    }
}

// A value searched with no window in each order a nullable column can take: NULL stands where
// the order places it, as the greatest value when it comes first in a descending order or last
// in an ascending one. Taken for the least value there, the first NULL row past the first one
// (or a stride landing among them) was taken for a row past the value, and the search stopped
// among the NULLs, or walked past the value into them, finding nothing.
TEST_F(RefineClosedQueryDbTest, AValueSearchedWithNoWindowIsFoundWhereverTheOrderPlacesNull) {
  const String Day3 = DateToStr(EncodeDate(2024, 1, 3));
  const struct {
    const char16_t* Column;
    String Typed;
    bool Found;
    const char* Asc;   // the row the search stands on ascending
    const char* Desc;  // and descending
  } Searches[] = {
      {u"B", u"TRUE", true, "5", "5"},  {u"B", u"FALSE", true, "1", "1"},
      {u"N", u"30", true, "3", "3"},    {u"N", u"35", false, "4", "3"},
      {u"D", Day3, true, "3", "3"},     {u"T", u"C", true, "3", "3"},
  };
  for (const char16_t* Nulls : {u"", u" NULLS FIRST", u" NULLS LAST"})
    for (const bool Descending : {false, true})
      for (const auto& S : Searches)
        for (const bool Whole : {true, false}) {
          const String Order = String(S.Column) + (Descending ? u" DESC" : u"") + Nulls;
          SCOPED_TRACE(StringToUtf8(Order) + ", " + StringToUtf8(S.Typed) +
                       (Whole ? ", whole rows" : ", keys"));
          TDA_Query* Q = Nullable(S.Column, Order, Whole);
          bool Found = !S.Found;
          EXPECT_EQ(Raised([&] {
                      Q->Open();
                      Found = Q->IncSearchString(S.Typed, 0, true);
                    }),
                    NoException);
          EXPECT_EQ(Found, S.Found);
          EXPECT_EQ(Id(Q), Descending ? S.Desc : S.Asc);
          delete Q;
          Tr->Rollback();
        }
}

// A text that reads as no value of the column (the first key of a BOOLEAN's word, a minus sign
// before a number's digits, a date's first digits) searched with no window leaves the dataset on
// the row the search began at, not found, in every order, whether NULL comes first or last.
// Taken for a text lower than every value, it walked a descending order to its end, reading
// every row, and stood on its last row; it walked past the NULLs an ascending order put first.
TEST_F(RefineClosedQueryDbTest, ATextThatReadsAsNoValueLeavesTheSearchOnItsFirstRow) {
  const struct {
    const char16_t* Column;
    const char16_t* Typed;
  } Searches[] = {{u"B", u"T"}, {u"B", u"FA"}, {u"N", u"-"}, {u"D", u"3."}};
  for (const char16_t* Nulls : {u"", u" NULLS FIRST", u" NULLS LAST"})
    for (const char16_t* Direction : {u"", u" DESC"})
      for (const auto& S : Searches)
        for (const bool Whole : {true, false}) {
          const String Order = String(S.Column) + Direction + Nulls;
          SCOPED_TRACE(StringToUtf8(Order) + ", " + StringToUtf8(S.Typed) +
                       (Whole ? ", whole rows" : ", keys"));
          TDA_Query* Q = Nullable(S.Column, Order, Whole);
          std::string First;
          bool Found = true;
          EXPECT_EQ(Raised([&] {
                      Q->Open();
                      First = Id(Q);
                      Found = Q->IncSearchString(S.Typed, 0, true);
                    }),
                    NoException);
          EXPECT_FALSE(Found);
          EXPECT_EQ(Id(Q), First);
          delete Q;
          Tr->Rollback();
        }
}

// A value searched where it sorts before the first row the search reads, that row holding NULL
// (a result or a window of NULLs only, the NULLs placed after every value), or past every row:
// the search stands on the row the value would stand before, the first one or the first NULL,
// or on the last row, not found. Such a NULL first row was taken for one before the value, so
// the search passed it and stood on the second row.
TEST_F(RefineClosedQueryDbTest, AValueSortingBeforeANullFirstRowStandsOnIt) {
  const struct {
    const char16_t* Column;
    const char16_t* Order;
    bool Window;
    const char16_t* Where;
    const char16_t* Typed;
    const char* At;
  } Cases[] = {
      // Only NULLs: before them where they are the greatest, past them where the least.
      {u"N", u"N NULLS LAST", false, u"ID > 8", u"30", "9"},
      {u"N", u"N DESC", false, u"ID > 8", u"30", "9"},
      {u"N", u"N DESC NULLS LAST", false, u"ID > 8", u"30", "9"},
      {u"N", u"N", false, u"ID > 8", u"30", "24"},
      {u"N", u"N DESC NULLS FIRST", false, u"ID > 8", u"30", "24"},
      {u"T", u"T NULLS LAST", false, u"ID > 8", u"C", "9"},
      {u"T", u"T DESC", false, u"ID > 8", u"C", "9"},
      {u"B", u"B NULLS LAST", false, u"ID > 8", u"TRUE", "9"},
      // A window opened past every value: the NULLs after them.
      {u"N", u"N NULLS LAST", true, u"", u"99", "9"},
      {u"N", u"N DESC", true, u"", u"5", "9"},
      {u"T", u"T NULLS LAST", true, u"", u"Z", "9"},
      {u"T", u"T DESC", true, u"", u"0", "9"},
      // Past every value with no window: the first NULL, else the value at that end.
      {u"N", u"N NULLS LAST", false, u"", u"99", "9"},
      {u"N", u"N DESC", false, u"", u"5", "9"},
      {u"N", u"N", false, u"", u"99", "8"},
      {u"N", u"N", false, u"", u"5", "1"},
      {u"N", u"N DESC NULLS FIRST", false, u"", u"99", "8"},
      {u"N", u"N DESC NULLS FIRST", false, u"", u"5", "1"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + (C.Window ? u", window" : u"") + u", " +
                                C.Where + u", " + C.Typed) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Nullable(C.Column, C.Order, Whole, C.Window, C.Where);
      bool Found = true;
      EXPECT_EQ(Raised([&] {
                  Q->Open();
                  Found = Q->IncSearchString(C.Typed, 0, true);
                }),
                NoException);
      EXPECT_FALSE(Found);
      EXPECT_EQ(Id(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A text typed key by key over a nullable column, with backspaces, in each place the order can
// put NULL, with no window and with one opened at the text, compared with case or (typed in
// small letters) without: each search stands on the first row the text names, else the row it
// would stand before (a NULL row where NULL comes after every value), else the last row.
TEST_F(RefineClosedQueryDbTest, ATextTypedOverANullableColumnStandsWhereTheOrderPlacesIt) {
  const char16_t* Orders[] = {u"T", u"T NULLS LAST", u"T DESC NULLS FIRST", u"T DESC"};
  const struct {
    const char16_t* Keys;
    const char* At[4];  // in each of Orders
  } Cases[] = {
      {u"C", {"3", "3", "3", "3"}},          {u"CX", {"4", "4", "3", "3"}},
      {u"CX\b", {"3", "3", "3", "3"}},       {u"Z", {"8", "9", "8", "8"}},
      {u"Z\bB", {"2", "2", "2", "2"}},       {u"0", {"1", "1", "1", "9"}},
      {u"0\bH", {"8", "8", "8", "8"}},
  };
  for (int O = 0; O < 4; ++O)
    for (const auto& C : Cases)
      for (const bool Window : {false, true})
        for (const bool NoCase : {false, true})
          for (const bool Whole : {true, false}) {
            const String Keys = NoCase ? AnsiLowerCase(C.Keys) : String(C.Keys);
            String Shown = Keys;
            for (Char& Ch : Shown)
              if (Ch == u'\b') Ch = u'<';
            SCOPED_TRACE(StringToUtf8(String(Orders[O]) + u", " + Shown) +
                         (Window ? ", window" : "") + (NoCase ? ", no case" : "") +
                         (Whole ? ", whole rows" : ", keys"));
            TDA_Query* Q = Nullable(u"T", Orders[O], Whole, Window);
            if (NoCase) Q->ColumnAttributes()->SetText(u"T=NOCASE=%UCFN%");
            EXPECT_EQ(Raised([&] {
                        Q->Open();
                        for (const Char K : Keys) Q->IncSearchKey(K, true, false, true);
                      }),
                      NoException);
            EXPECT_EQ(Id(Q), C.At[O]);
            delete Q;
            Tr->Rollback();
          }
}

// A number typed key by key into a window over a nullable column, in each place the order can
// put NULL: a text that reads as no number (a minus sign alone) keeps the window and the search
// stands on its first row; one that reads as a number again opens the window at it and stands
// on the row it names, else the row it would stand before, else the last row.
TEST_F(RefineClosedQueryDbTest, ANumberTypedIntoAWindowOverANullableColumnStandsWhereItSorts) {
  const char16_t* Orders[] = {u"N", u"N NULLS LAST", u"N DESC NULLS FIRST", u"N DESC"};
  const struct {
    const char16_t* Keys;
    const char* At[4];  // in each of Orders
  } Cases[] = {
      {u"30", {"3", "3", "3", "3"}},         {u"35", {"4", "4", "3", "3"}},
      {u"-", {"9", "1", "9", "8"}},          {u"-5", {"1", "1", "1", "9"}},
      {u"30\b\b-5", {"1", "1", "1", "9"}}, {u"8", {"1", "1", "1", "9"}},
      {u"-\b99", {"8", "9", "8", "8"}},
  };
  for (int O = 0; O < 4; ++O)
    for (const auto& C : Cases)
      for (const bool Whole : {true, false}) {
        String Shown = C.Keys;
        for (Char& Ch : Shown)
          if (Ch == u'\b') Ch = u'<';
        SCOPED_TRACE(StringToUtf8(String(Orders[O]) + u", " + Shown) +
                     (Whole ? ", whole rows" : ", keys"));
        TDA_Query* Q = Nullable(u"N", Orders[O], Whole, true);
        EXPECT_EQ(Raised([&] {
                    Q->Open();
                    Q->SetOrderingRefinePos(1);
                    for (const Char K : String(C.Keys)) Q->IncSearchKey(K, true, false, true);
                  }),
                  NoException);
        EXPECT_EQ(Id(Q), C.At[O]);
        delete Q;
        Tr->Rollback();
      }
}

// A search over a one-way query, with no window and with one, whether NULL comes first or last:
// the value found where the order places it, the nearest row where none holds it, and a text
// that reads as no value leaves the query on the row it began at.
TEST_F(RefineClosedQueryDbTest, AOneWaySearchStandsWhereTheOrderPlacesTheValue) {
  const struct {
    const char16_t* Column;
    const char16_t* Order;
    bool Window;
    const char16_t* Typed;
    bool Found;
    const char* At;
  } Cases[] = {
      {u"T", u"T", false, u"F", true, "6"},
      {u"T", u"T", false, u"FZ", false, "7"},
      {u"N", u"N", false, u"30", true, "3"},
      {u"N", u"N NULLS LAST", false, u"35", false, "4"},
      {u"N", u"N DESC NULLS FIRST", false, u"30", true, "3"},
      {u"N", u"N DESC", false, u"5", false, "9"},
      {u"N", u"N DESC NULLS FIRST", false, u"-", false, "9"},
      {u"N", u"N DESC", false, u"-", false, "8"},
      {u"B", u"B DESC NULLS FIRST", false, u"TRUE", true, "5"},
      {u"B", u"B NULLS LAST", false, u"T", false, "1"},
      {u"T", u"T NULLS LAST", false, u"C", true, "3"},
      {u"T", u"T NULLS LAST", true, u"Z", false, "9"},
      {u"T", u"T DESC NULLS FIRST", true, u"C", true, "3"},
      {u"N", u"N DESC", true, u"5", false, "9"},
      {u"N", u"N DESC NULLS FIRST", true, u"35", false, "3"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(String(C.Order) + (C.Window ? u", window, " : u", ") + C.Typed) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Nullable(C.Column, C.Order, Whole, C.Window);
      Q->SetUnidirectional(true);
      bool Found = !C.Found;
      EXPECT_EQ(Raised([&] {
                  Q->Open();
                  Found = Q->IncSearchString(C.Typed, 0, true);
                }),
                NoException);
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(Id(Q), C.At);
      delete Q;
      Tr->Rollback();
    }
}

// A search over a one-way query with cached changes, a filter, a row posted before it or a move
// after it: the query stands where a two-way query running the same steps stands, and Next
// then reads each row after it once, as a walk to that row without the search would (the rows
// of CR by V: 80, 70, 60, 50, 40, 30, 20, 10 holding 10 to 80).
TEST_F(RefineClosedQueryDbTest, AOneWaySearchAmongChangesReadsEachRowAfterItOnce) {
  const struct {
    const char* Script;
    std::set<Integer> Hidden;
    const char* Want;  // the one-way answers, "" where only the two-way's are known
    bool AsTwoWay = true;  // whether a two-way query answers the same
  } Cases[] = {
      {"s50 r", {}, "s50:1=40 r:40,30,20,10,=eof "},
      {"n n n n r", {}, "n=70 n=60 n=50 n=40 r:40,30,20,10,=eof "},
      {"s50 n n r", {}, "s50:1=40 n=30 n=20 r:20,10,=eof "},
      {"s45 r", {}, "s45:0=40 r:40,30,20,10,=eof "},
      {"s50 r", {40}, "s50:0=30 r:30,20,10,=eof "},
      {"s50 f r", {40}, ""},
      {"n n s50 r", {}, "n=70 n=60 s50:1=40 r:40,30,20,10,=eof "},
      {"n n s50 r", {50, 40}, "n=70 n=60 s50:0=30 r:30,20,10,=eof "},
      {"n e35 s50 r", {}, "n=70 e35=70 s50:1=40 r:40,30,20,10,=eof "},
      {"n n e55 n s70 r", {}, ""},
      // A row appended by a one-way query stands after the row it was appended at (a two-way
      // one goes to its end first): the search passes over the rows after it as Next does.
      {"n n n w90.45 s60 r", {}, "n=70 n=60 n=50 w90.45=90 s60:1=30 r:30,20,10,=eof ", false},
      {"n n n w90.45 n r", {}, "n=70 n=60 n=50 w90.45=90 n=40 r:40,30,20,10,=eof ", false},
      {"s99 r", {}, "s99:0=10 r:10,=eof "},
      {"s5 r", {}, "s5:0=80 r:80,70,60,50,40,30,20,10,=eof "},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Script) + (C.Hidden.empty() ? "" : ", filtered") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Two = ByVCursor(false, Whole, C.Hidden);
      Two->Open();
      const std::string Model = Steps(Two, C.Script);
      Two->CancelUpdates();
      delete Two;
      Tr->Rollback();
      TDA_Query* One = ByVCursor(true, Whole, C.Hidden);
      One->Open();
      const std::string Got = Steps(One, C.Script);
      if (C.AsTwoWay) EXPECT_EQ(Got, Model);
      if (*C.Want) EXPECT_EQ(Got, C.Want);
      One->CancelUpdates();
      delete One;
      Tr->Rollback();
    }
}

// A search over a long one-way query reads the rows up to the one it stands on once each, and
// the walk on from there reads the rest once each.
TEST_F(RefineClosedQueryDbTest, AOneWaySearchOverALongResultReadsEachRowOnce) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = NewQuery(u"SELECT ID, N FROM NV");
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFetchWholeRows(Whole);
    Q->SetUnidirectional(true);
    Q->OrderingItems()->SetText(String(u"By=ID"));
    Q->OrderingLinks()->SetText(u"ID=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", false);
    Q->SetOrderingLinkName(u"ID");
    Q->SetOrderingItemNo(1);
    int Fetched = 0;
    Q->SetAfterFetchRow([&](TDA_Dataset*) { ++Fetched; });
    EXPECT_EQ(Raised([&] {
                Q->Open();
                Fetched = 0;
                EXPECT_TRUE(Q->IncSearchString(u"20", 0, true));
              }),
              NoException);
    EXPECT_EQ(Id(Q), "20");
    EXPECT_LE(Fetched, 20);
    std::string Rest;
    for (int Guard = 0; !Q->Eof() && Guard < 50; ++Guard) {
      Rest += Id(Q) + ",";
      Q->Next();
    }
    EXPECT_EQ(Rest, "20,21,22,23,24,");
    EXPECT_LE(Fetched, 25);
    delete Q;
    Tr->Rollback();
  }
}

// A value some row holds, searched over a nullable column in every place an order can put NULL,
// by the ascending or descending form of an item, with no window and with one opened at it:
// the search stands on the first row holding it in the order the query reads, past every NULL
// the order puts before it.
TEST_F(RefineClosedQueryDbTest, AValueHeldIsFoundPastTheNullsWhereverTheOrderPutsThem) {
  const char16_t* Clauses[] = {u"", u" NULLS FIRST", u" NULLS LAST"};
  const struct {
    const char16_t* Column;
    const char16_t* Typed[3];
  } Columns[] = {{u"T", {u"A", u"D", u"H"}}, {u"N", {u"10", u"40", u"80"}}};
  for (const auto& Col : Columns)
    for (const char16_t* Clause : Clauses)
      for (const Integer Item : {1, -1})
        for (const bool Window : {false, true})
          for (const bool Whole : {true, false}) {
              // Nullable puts ", ID" after the descending form.
              const String Order = String(Col.Column) + (Item > 0 ? Clause : u"") + u", ID;" +
                                   Col.Column + u" DESC" + (Item < 0 ? Clause : u"");
              SCOPED_TRACE(StringToUtf8(Order) + (Item < 0 ? ", descending" : ", ascending") +
                           (Window ? ", window" : "") + (Whole ? ", whole rows" : ", keys"));
              for (const char16_t* Typed : Col.Typed) {
                SCOPED_TRACE(StringToUtf8(Typed));
                TDA_Query* Q = Nullable(Col.Column, Order, Whole, Window);
                Q->SetOrderingItemNo(Item);
                std::string Want, Got;
                bool Found = false;
                EXPECT_EQ(Raised([&] {
                            Q->Open();
                            for (Q->First(); !Q->Eof() && Want.empty(); Q->Next())
                              if (Q->FieldByName(Col.Column)->AsString() == Typed) Want = Id(Q);
                            Found = Q->IncSearchString(Typed, 0, true);
                            Got = Id(Q);
                          }),
                          NoException);
                EXPECT_TRUE(Found);
                EXPECT_FALSE(Want.empty());
                EXPECT_EQ(Got, Want);
                delete Q;
                Tr->Rollback();
              }
            }
}

// A refresh keeping the row number where the window was left or changed since: no window left
// (its string taken back, another order chosen) reads from the top and keeps the number counted
// from there; rows another write put above the window's start leave the numbers in it as they
// were; a change held in the cache stays held, on its row, through the refresh.
TEST_F(RefineClosedQueryDbTest, ARefreshKeepingTheRowNumberFollowsWhatBecameOfTheWindow) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    // The string taken back: the rows from the top, the second one kept.
    {
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(raKeepRowNum);
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  Q->SetOrderingRefineStr(u"");
                  Q->Next();
                  Q->Next();
                  ASSERT_EQ(Id(Q), "40");
                  EXPECT_TRUE(Q->Refresh());
                  EXPECT_EQ(Id(Q), "40");
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String());
                  Q->Prior();
                  EXPECT_EQ(Id(Q), "20");
                }),
                NoException);
      delete Q;
      Tr->Rollback();
    }
    // Another order chosen in a window: the window at the row's value in the new order, and a
    // refresh keeps that one; left for the top, the refresh reads from the top.
    {
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(raKeepRowNum);
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  Q->Next();
                  ASSERT_EQ(Id(Q), "80");
                  Q->SetOrderingItemNo(1);
                  ASSERT_EQ(Id(Q), "80");
                  const String Window = Q->GetOrderingRefineStr();
                  EXPECT_EQ(Window, String(u"'10'"));
                  Q->Next();
                  ASSERT_EQ(Id(Q), "70");
                  EXPECT_TRUE(Q->Refresh());
                  EXPECT_EQ(Id(Q), "70");
                  EXPECT_EQ(Q->GetOrderingRefineStr(), Window);
                  Q->Prior();
                  EXPECT_EQ(Id(Q), "80");
                  Q->First();
                  Q->Next();
                  ASSERT_EQ(Id(Q), "70");
                  EXPECT_TRUE(Q->Refresh());
                  EXPECT_EQ(Id(Q), "70");
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String());
                  EXPECT_EQ(Down(Q), ByV);
                }),
                NoException);
      delete Q;
      Tr->Rollback();
    }
    // Rows put above the window's start and one taken from there: the window and its numbers
    // as they were.
    {
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(raKeepRowNum);
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  Q->Next();
                  Q->Next();
                  ASSERT_EQ(Id(Q), "30");
                  Run(u"INSERT INTO CR VALUES (90, 'Cat', 1)");
                  Run(u"INSERT INTO CR VALUES (95, 'Able', 2)");
                  Run(u"DELETE FROM CR WHERE ID = 40");
                  EXPECT_TRUE(Q->Refresh());
                  EXPECT_EQ(Id(Q), "30");
                  Q->Prior();
                  EXPECT_EQ(Id(Q), "80");
                  EXPECT_EQ(Down(Q), "95,20,90,60,80,30,10,50,70,");
                }),
                NoException);
      delete Q;
      Tr->Rollback();
    }
    // A refresh of the keys sent to the row it stands on: the row, in a window opened at its own
    // value, with the rows above it read on demand.
    {
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(raKeepRowNum);
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  Q->Next();
                  Q->Next();
                  ASSERT_EQ(Id(Q), "30");
                  Run(u"DELETE FROM CR WHERE ID = 80");
                  EXPECT_TRUE(Q->RefreshKeys(Q->GetBookmark()));
                  EXPECT_EQ(Id(Q), "30");
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String(u"'charlie'"));
                  Q->Prior();
                  EXPECT_EQ(Id(Q), "60");
                  Q->Prior();
                  EXPECT_EQ(Id(Q), "40");
                }),
                NoException);
      delete Q;
      Tr->Rollback();
    }
    // A change held in the cache: held still, on its row, and the refresh keeps the number.
    {
      TDA_Query* Q = TwoOrders(Whole);
      Q->SetOrderingItemNo(2);
      Q->SetRefreshAction(raKeepRowNum);
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(true);
      EXPECT_EQ(Raised([&] {
                  Q->Open(RawByteString(), u"'D'", DA_NoRowNum);
                  Q->Next();
                  ASSERT_EQ(Id(Q), "80");
                  Q->Edit();
                  Q->FieldByName(u"V")->SetAsInteger(99);
                  Q->Post();
                  Q->Next();
                  ASSERT_EQ(Id(Q), "30");
                  EXPECT_TRUE(Q->Refresh());
                  EXPECT_EQ(Id(Q), "30");
                  EXPECT_TRUE(Q->GetUpdatesPending());
                  Q->Prior();
                  EXPECT_EQ(Id(Q), "80");
                  EXPECT_EQ(Q->FieldByName(u"V")->GetAsInteger(), 99);
                  EXPECT_EQ(Q->GetOrderingRefineStr(), String(u"'D'"));
                }),
                NoException);
      Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
  }
}
