// The buffer row's look-ups of rows a dataset does not hold in its list: rows a one-way cursor
// has let go, and rows outside a window opened where asked, read again on their own by their key
// with a filter set and with cached changes pending, or read from the cache when the server does
// not know them by that key. The look-up answers the row's values (or nothing, for a row the
// filter hides), leaves the current row where it stands and costs its walk no row; a find that
// meets a row read so judges it by the record filter as a fetched row is judged.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "wk_window.h"

namespace {

class WindowRowLookupsDbTest : public testsupport::QueryDbTest {
protected:
  // WK: rows 10 to 80; V runs the other way from ID.
  static void SetUpTestSuite() { CreateDatabase({.Script = wkwindow::Script()}); }
  static std::string Id(TDA_Dataset* D) { return wkwindow::Id(D); }
  // A bookmark of WK: the key buffer as hex (null indicator, then the ID little-endian).
  static RawByteString Bookmark(int Id) {
    static const char* Hex = "0123456789ABCDEF";
    std::string S = "0000";
    for (int i = 0; i < 4; ++i) {
      const int B = (Id >> (8 * i)) & 0xFF;
      S += Hex[B >> 4];
      S += Hex[B & 15];
    }
    return RawByteString(S);
  }
  static std::string Look(TDA_Query* Q, int Id, const char16_t* Col = u"NAME") {
    return StringToUtf8(VarToStr(Q->Lookup(Bookmark(Id), Col)));
  }
};

}  // namespace

// A one-way cursor walked past its first rows, which it let go: a row among them looked up by
// its bookmark is read again on its own, with a record filter or a filter text set (the dataset
// filtered or not) and with a cached edit pending, as without either. A row the filter hides
// while the dataset is filtered answers nothing. The buffer row reaches a shown row with its
// values, the current row stays without scroll events, and its next move reads on to the row
// after it: a look-up that fetched on to find the row let the rows it passed go unseen.
TEST_F(WindowRowLookupsDbTest, AOneWayCursorLooksUpARowItLetGo) {
  const struct {
    const char* What;
    int Filter;     // 0 none, 1 a record filter, 2 a filter text; each rejects 20 (alpha)
    bool Filtered;  // the rows the filter rejects are hidden
    bool Pending;   // a cached edit of 30 (V 5) is pending
    std::string Here, Next, Alpha;
  } Cases[] = {
      {"no filter", 0, false, false, "60", "70", "alpha"},
      {"a record filter, filtered", 1, true, false, "70", "80", ""},
      {"a record filter, not filtered", 1, false, false, "60", "70", "alpha"},
      {"a filter text, filtered", 2, true, false, "70", "80", ""},
      {"a cached edit pending", 0, false, true, "60", "70", "alpha"},
      {"a cached edit pending, a record filter, filtered", 1, true, true, "70", "80", ""},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT NAME, V, ID FROM WK ORDER BY ID");
      Q->SetFetchWholeRows(Whole);
      Q->KeyLinks()->SetText(String(u"WK.ID"));
      Q->SetUnidirectional(true);
      if (C.Pending) {
        Q->SetCachedUpdates(true);
        Q->SetRequestLive(true);
        Q->GetEditSQL()->SetText(u"UPDATE WK SET V = :V WHERE ID = :OLD_ID");
      }
      if (C.Filter == 1)
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"ID")->GetAsInteger() != 20;
        });
      if (C.Filter == 2) Q->SetFilterInMemText(u"ID <> 20");
      Q->SetFiltered(C.Filtered);
      int Scrolls = 0;
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  for (int i = 0; i < 5; ++i) {
                    if (C.Pending && Id(Q) == "30") {
                      Q->Edit();
                      Q->FieldByName(u"V")->SetAsInteger(5);
                      Q->Post();
                    }
                    Q->Next();
                  }
                  ASSERT_EQ(Id(Q), C.Here);
                  if (C.Pending) ASSERT_TRUE(Q->GetUpdatesPending());
                  Q->SetBeforeScroll([&](TDA_Dataset*) { ++Scrolls; });
                  Q->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
                  EXPECT_EQ(Look(Q, 10), "delta");
                  EXPECT_EQ(Look(Q, 20), C.Alpha);
                  EXPECT_EQ(Look(Q, 30, u"V"), C.Pending ? "5" : "60");
                  Q->SetBufferBookmark(Bookmark(10));
                  EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(10));
                  EXPECT_EQ(StringToUtf8(Q->GetBufferFields()->ByName(u"NAME")->GetAsString()),
                            "delta");
                  Q->SetBufferBookmark(Bookmark(20));
                  EXPECT_EQ(Q->GetBufferBookmark() == Bookmark(20), !C.Alpha.empty());
                  EXPECT_EQ(Scrolls, 0);
                  EXPECT_EQ(Id(Q), C.Here);
                  EXPECT_EQ(Q->State(), dssBrowse);
                  Q->Next();
                  EXPECT_EQ(Id(Q), C.Next);
                }),
                rowwalks::NoException);
      if (C.Pending) Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}

// Rows with a pending cached change that the server does not hold under their key: a row whose
// key a cached edit changed, let go by a one-way cursor, and a new row of the cache, parked by a
// window opened where asked. Looked up by its bookmark, each answers its own values, read from
// the cache; the key the edit took from its row answers nothing. Neither look-up fetches: the
// one-way cursor's next move reads on to the row after the current one.
TEST_F(WindowRowLookupsDbTest, ARowParkedWithAChangeTheServerLacksIsLookedUpByItsBookmark) {
  for (const bool OneWay : {true, false})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(OneWay ? "a one-way cursor, a key edited" : "a window, a new row") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT NAME, V, ID FROM WK");
      Q->SetFetchWholeRows(Whole);
      Q->KeyLinks()->SetText(String(u"WK.ID"));
      Q->SetCachedUpdates(true);
      Q->SetRequestLive(true);
      Q->GetEditSQL()->SetText(u"UPDATE WK SET ID = :ID, V = :V WHERE ID = :OLD_ID");
      Q->GetInsertSQL()->SetText(u"INSERT INTO WK (ID, NAME, V) VALUES (:ID, :NAME, :V)");
      if (OneWay) {
        Q->SetUnidirectional(true);
        Q->SetSQLText(u"SELECT NAME, V, ID FROM WK ORDER BY ID");
      } else {
        wkwindow::OrderByName(Q);
      }
      int Scrolls = 0;
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  if (OneWay) {
                    // 30 becomes 35; the cursor walks on to 60.
                    for (int i = 0; i < 5; ++i) {
                      if (Id(Q) == "30") {
                        Q->Edit();
                        Q->FieldByName(u"ID")->SetAsInteger(35);
                        Q->Post();
                      }
                      Q->Next();
                    }
                    ASSERT_EQ(Id(Q), "60");
                  } else {
                    // 35 "charlie" is new; the window opens at delta.
                    Q->Append();
                    Q->FieldByName(u"ID")->SetAsInteger(35);
                    Q->FieldByName(u"NAME")->SetAsString(u"charlie");
                    Q->FieldByName(u"V")->SetAsInteger(60);
                    Q->Post();
                    Q->First();
                    Q->SetOrderingRefineStr(u"'delta'");
                    Q->Next();
                    ASSERT_EQ(Id(Q), "10");
                    ASSERT_FALSE(Q->GetBufferHasBof());
                  }
                  const std::string Here = Id(Q);
                  Q->SetBeforeScroll([&](TDA_Dataset*) { ++Scrolls; });
                  Q->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
                  EXPECT_EQ(Look(Q, 35), "charlie");
                  EXPECT_EQ(Look(Q, 35, u"V"), "60");
                  if (OneWay) EXPECT_EQ(Look(Q, 30), "");
                  EXPECT_EQ(Look(Q, 40), "bravo");
                  Q->SetBufferBookmark(Bookmark(35));
                  EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(35));
                  EXPECT_EQ(StringToUtf8(Q->GetBufferFields()->ByName(u"NAME")->GetAsString()),
                            "charlie");
                  EXPECT_EQ(Scrolls, 0);
                  EXPECT_EQ(Id(Q), Here);
                  Q->Next();
                  EXPECT_EQ(Id(Q), OneWay ? "70" : "50");
                }),
                rowwalks::NoException);
      Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}

// A find through the filter text's cursor with a record filter set but the dataset not filtered
// passes over the rows the record filter rejects: in a window opened where asked the row it meets
// first (above the window, or below it and not fetched yet) is read on its own, and is judged by
// the record filter there as a fetched row is. The find lands on the row after it with one move:
// one AfterScroll, as in a dataset that holds every row.
TEST_F(WindowRowLookupsDbTest, AFindPassesOverARowTheRecordFilterRejectsOutsideTheWindow) {
  for (const bool Window : {true, false})
    for (const bool Next : {false, true})
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Window ? "a window opened at delta" : "every row held") +
                     (Next ? ", FindNext from delta" : ", FindFirst") +
                     (Whole ? ", whole rows" : ", keys"));
        TDA_Query* Q = NewQuery(u"SELECT NAME, V, ID FROM WK");
        Q->SetFetchWholeRows(Whole);
        Q->KeyLinks()->SetText(String(u"WK.ID"));
        wkwindow::OrderByName(Q);
        // Rejects alpha (20, the first by name) and echo (50, the row after delta).
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          const int I = R->ByName(u"ID")->GetAsInteger();
          Accept = I != 20 && I != 50;
        });
        int Scrolls = 0;
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->Open();
                    // Every row but delta (V 80).
                    Q->SetFilterInSQLText(u"V < 75");
                    Q->First();
                    if (Window) {
                      Q->SetOrderingRefineStr(u"'delta'");
                      Q->Next();
                      ASSERT_FALSE(Q->GetBufferHasBof());
                    } else {
                      Q->MoveBy(3);
                    }
                    ASSERT_EQ(Id(Q), "10");
                    Q->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
                    EXPECT_TRUE(Next ? Q->FindNext() : Q->FindFirst());
                    EXPECT_EQ(Id(Q), Next ? "60" : "40");
                    EXPECT_EQ(Scrolls, 1);
                  }),
                  rowwalks::NoException);
        delete Q;
        Tr->Rollback();
      }
}
