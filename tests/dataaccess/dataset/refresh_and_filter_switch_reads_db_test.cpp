// Refresh options over a current row gone, moved or hidden, on one-way and two-way cursors, and
// the in-memory filter or hidden deleted rows switched over the current row: where the dataset
// lands, the scroll events heard, and what a refusing or raising handler leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

using rowwalks::GoTo;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

namespace {

class RefreshAndFilterSwitchReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE RF (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'e'; ++C)
      S += "INSERT INTO RF VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    // Detail rows of RF: three under row 3, one under row 1.
    S += "CREATE TABLE RD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
         "INSERT INTO RD VALUES (11, 1, 's');"
         "INSERT INTO RD VALUES (31, 3, 'p');"
         "INSERT INTO RD VALUES (32, 3, 'q');"
         "INSERT INTO RD VALUES (33, 3, 'r');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewLive() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RF ORDER BY ID");
    Q->KeyLinks()->SetText(u"RF.ID");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE RF SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM RF WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO RF (ID, NAME) VALUES (:ID, :NAME)");
    return Q;
  }
  // A live query kept by Action on refresh (one-way or not; where Hidden, the in-memory filter
  // hides rows named "x"), opened and read on to row StandOn; then another writer runs Sql.
  void OnRowThenChanged(TDA_Query*& Q, bool OneWay, TDA_RefreshAction Action, bool Hidden,
                        Integer StandOn, const char* Sql) {
    Q = NewLive();
    Q->SetUnidirectional(OneWay);
    Q->SetRefreshAction(Action);
    if (Hidden) {
      Q->SetFilterInMemText(u"NAME <> \"x\"");
      Q->SetFiltered(true);
    }
    Q->Open();
    while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != StandOn) Q->Next();
    ASSERT_EQ(Where(Q), std::to_string(StandOn));
    Run(Utf8ToString(Sql));
  }
};

// "none" with no rows, else as Where.
std::string At(TDA_Dataset* D) { return D->Bof() && D->Eof() ? "none" : Where(D); }

// The scroll events heard, each with the row the dataset stood on then: "B3,A4,".
struct TScrolls {
  std::string Heard;
  void Hook(TDA_Dataset* D) {
    D->SetBeforeScroll([this, D](TDA_Dataset*) { Heard += "B" + At(D) + ","; });
    D->SetAfterScroll([this, D](TDA_Dataset*) { Heard += "A" + At(D) + ","; });
  }
};

// Q refreshed with its scroll events heard into S, the handlers gone again after; the refresh
// raises nothing. What it answers, or IfRaised where it raised.
bool RefreshHeard(TDA_Query* Q, TScrolls& S, bool IfRaised) {
  S.Hook(Q);
  bool Result = IfRaised;
  EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
  Q->SetBeforeScroll(nullptr);
  Q->SetAfterScroll(nullptr);
  return Result;
}

std::string RestFromHere(TDA_Dataset* D) {
  std::string Rest;
  for (; !D->Eof(); D->Next()) Rest += Where(D) + ",";
  return Rest;
}

const char* ActionName(TDA_RefreshAction A) {
  switch (A) {
    case raOpen: return "raOpen";
    case raKeepRowNum: return "raKeepRowNum";
    case raKeepDataPos: return "raKeepDataPos";
    case raKeepDataPosOrRowNum: return "raKeepDataPosOrRowNum";
  }
  return "?";
}

}  // namespace

// Every refresh option over a current row another writer deleted, moved down, hid from the
// in-memory filter, or with it the first row, the only row, or no row left: where the dataset
// lands, what the refresh answers, its row number, the rows from there and the scroll events
// (the BeforeScroll first, the AfterScroll where it lands only when it lands on another row). A
// one-way cursor reads up to the row it keeps and lands where a two-way one seeks.
TEST_F(RefreshAndFilterSwitchReadsDbTest, EveryRefreshOptionOverTheCurrentRowGoneMovedOrHidden) {
  struct TScene {
    const char* Name;
    Integer StandOn;
    const char* Sql;
    bool Hidden;       // the change hides the row from the in-memory filter (NAME <> "x")
    const char* Rows;  // the rows shown after the change
  };
  const TScene Scenes[] = {
      {"gone", 3, "DELETE FROM RF WHERE ID = 3", false, "1,2,4,5,"},
      {"moved down", 3, "INSERT INTO RF VALUES (0, 'z')", false, "0,1,2,3,4,5,"},
      {"the first row gone", 1, "DELETE FROM RF WHERE ID = 1", false, "2,3,4,5,"},
      {"the last row gone", 5, "DELETE FROM RF WHERE ID = 5", false, "1,2,3,4,"},
      {"the only row", 3, "DELETE FROM RF WHERE ID <> 3", false, "3,"},
      {"no rows left", 3, "DELETE FROM RF", false, ""},
      {"hidden", 3, "UPDATE RF SET NAME = 'x' WHERE ID = 3", true, "1,2,4,5,"},
  };
  struct TCase {
    int Scene;
    TDA_RefreshAction Action;
    const char* Lands;
    bool Result;
    int Apart = 0;  // 1: the one-way run, 2: the two-way run is a case of its own below
  } Cases[] = {
      {0, raKeepDataPos, "4", false, 1},
      {0, raKeepDataPosOrRowNum, "4", false},
      {0, raKeepRowNum, "4", true},
      {0, raOpen, "1", true},
      {1, raKeepDataPos, "3", true},
      {1, raKeepDataPosOrRowNum, "3", true},
      {1, raKeepRowNum, "2", true},
      {1, raOpen, "0", true},
      {2, raKeepDataPos, "2", false},
      {2, raKeepDataPosOrRowNum, "2", false},
      {2, raKeepRowNum, "2", true},
      {2, raOpen, "2", true},
      // The old row number gone too: the first row, or the last kept by number; kept by number
      // alone, the end of the rows (the number is the one past the last row).
      {3, raKeepDataPos, "1", false},
      {3, raKeepDataPosOrRowNum, "4", false},
      {3, raKeepRowNum, "eof", false, 2},
      {3, raOpen, "1", true},
      {4, raKeepDataPos, "3", true},
      {4, raKeepDataPosOrRowNum, "3", true},
      {4, raKeepRowNum, "eof", false, 2},
      {4, raOpen, "3", true},
      {5, raKeepDataPos, "none", false},
      {5, raKeepDataPosOrRowNum, "none", false},
      {5, raKeepRowNum, "none", false, 2},
      {5, raOpen, "none", false},
      {6, raKeepDataPos, "4", false, 1},
      {6, raKeepDataPosOrRowNum, "4", false},
      {6, raKeepRowNum, "4", true},
      {6, raOpen, "1", true},
  };
  for (const TCase& C : Cases) {
    const TScene& Sc = Scenes[C.Scene];
    for (bool OneWay : {false, true}) {
      if (C.Apart == (OneWay ? 1 : 2)) continue;
      SCOPED_TRACE(std::string(OneWay ? "one-way " : "two-way ") + ActionName(C.Action) + ", " +
                   Sc.Name);
      const std::string Lands = C.Lands;
      TDA_Query* Q = nullptr;
      ASSERT_NO_FATAL_FAILURE(
          OnRowThenChanged(Q, OneWay, C.Action, Sc.Hidden, Sc.StandOn, Sc.Sql));
      TScrolls S;
      const bool Result = RefreshHeard(Q, S, !C.Result);
      const std::string Landed = At(Q);
      EXPECT_EQ(Landed, Lands);
      EXPECT_EQ(Result, C.Result);
      // The BeforeScroll first, on the row it stood on; the last AfterScroll where it lands. A
      // two-way cursor tells one AfterScroll, only when it lands on another row (a one-way
      // cursor tells each row it reads on its way).
      const std::string Before = "B" + std::to_string(Sc.StandOn) + ",";
      EXPECT_EQ(S.Heard.substr(0, Before.size()), Before);
      const bool Moved = Lands != std::to_string(Sc.StandOn);
      const auto LastA = S.Heard.rfind('A');
      if (Moved) {
        EXPECT_NE(LastA, std::string::npos);
        if (LastA != std::string::npos) EXPECT_EQ(S.Heard.substr(LastA), "A" + Lands + ",");
      }
      if (!OneWay) EXPECT_EQ(std::count(S.Heard.begin(), S.Heard.end(), 'A'), Moved ? 1 : 0);
      // Its row number among the rows shown.
      const std::string Rows = Sc.Rows;
      const auto Pos = ("," + Rows).find("," + Lands + ",");
      if (Pos != std::string::npos) {
        const Integer Num =
            static_cast<Integer>(std::count(Rows.begin(), Rows.begin() + Pos, ',')) + 1;
        EXPECT_EQ(Q->GetRecNo(), Num);
        EXPECT_EQ(RestFromHere(Q), Rows.substr(Pos));
      }
      if (!OneWay) EXPECT_EQ(Q->RecordCount(), std::count(Rows.begin(), Rows.end(), ','));
      delete Q;
      Tr->Rollback();
    }
  }
}

// The in-memory filter switched on (or its text changed while on) with the dataset editing or
// inserting: the edit is posted first, then the row the filter now hides leaves with one pair,
// the BeforeScroll on it, the AfterScroll where it lands; a row the filter shows hears a lone
// AfterScroll. A BeforeScroll that refuses refuses the switch, the row posted all the same and
// the dataset on it. The same whether the cursor reads whole rows or keys.
TEST_F(RefreshAndFilterSwitchReadsDbTest, TheFilterSwitchedOverAnEditOrInsertPostsThenAsksTheLeave) {
  enum TStep { EditHidden, EditShown, InsertHidden, TextChangedOverRow };
  struct TCase {
    TStep Step;
    const char* Name;
    const char* Heard;
    const char* Lands;
    const char* Stays;  // refused
  } Cases[] = {
      {EditHidden, "edited to a hidden value", "B3,A4,", "4", "3"},
      {EditShown, "edited to a shown value", "A3,", "3", nullptr},
      {InsertHidden, "inserted hidden at the end", "B6,A5,", "5", "6"},
      {TextChangedOverRow, "the text changed while on", "B3,A4,", "4", "3"},
  };
  for (const TCase& C : Cases) {
    for (bool Whole : {true, false}) {
      for (bool Refuse : {false, true}) {
        if (Refuse && !C.Stays) continue;
        SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys") +
                     (Refuse ? ", refused" : ""));
        TDA_Query* Q = NewLive();
        Q->SetFetchWholeRows(Whole);
        Q->SetFilterInMemText(u"NAME <> \"x\"");
        if (C.Step == TextChangedOverRow) Q->SetFiltered(true);
        Q->Open();
        if (C.Step == InsertHidden) {
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(6);
          Q->FieldByName(u"NAME")->SetAsString(u"x");
        } else {
          ASSERT_TRUE(GoTo(Q, 3));
          if (C.Step != TextChangedOverRow) {
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(C.Step == EditHidden ? u"x" : u"y");
          }
        }
        TScrolls S;
        S.Hook(Q);
        if (Refuse) Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"stay here"); });
        const std::string Error = Raised([&] {
          if (C.Step == TextChangedOverRow)
            Q->SetFilterInMemText(u"NAME <> \"c\"");
          else
            Q->SetFiltered(true);
        });
        Q->SetBeforeScroll(nullptr);
        Q->SetAfterScroll(nullptr);
        EXPECT_EQ(Q->State(), dssBrowse) << "the edit is posted first";
        if (!Refuse) {
          EXPECT_EQ(Error, NoException);
          EXPECT_EQ(S.Heard, C.Heard);
          EXPECT_TRUE(Q->GetFiltered());
          EXPECT_EQ(At(Q), C.Lands);
        } else {
          EXPECT_EQ(Error, "stay here");
          EXPECT_EQ(S.Heard, "");
          EXPECT_EQ(Q->GetFiltered(), C.Step == TextChangedOverRow);
          EXPECT_EQ(At(Q), C.Stays);
          if (C.Step == TextChangedOverRow)
            EXPECT_EQ(StringToUtf8(Q->FilterInMemText()), "NAME <> \"x\"");
        }
        // The posted row is on the server.
        if (C.Step != TextChangedOverRow) {
          Q->SetFiltered(false);
          const Integer Id = C.Step == InsertHidden ? 6 : 3;
          ASSERT_TRUE(GoTo(Q, Id));
          EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()),
                    C.Step == EditShown ? "y" : "x");
        }
        delete Q;
        Tr->Rollback();
      }
    }
  }
}

// An AfterScroll that raises as the switch lands: its error reaches the caller and the switch
// is taken back (the filter or hidden deleted rows off again), leaving the dataset on a row
// shown: the filter's switch opens the rows again at the row it stood on, the deleted rows'
// switch leaves it where it landed; a row shown raises the same from its lone AfterScroll.
TEST_F(RefreshAndFilterSwitchReadsDbTest, AnAfterScrollRaisingAsTheSwitchLandsReachesTheCaller) {
  for (bool Hidden : {true, false}) {
    for (bool Deleted : {false, true}) {
      SCOPED_TRACE(std::string(Hidden ? "current row hidden" : "current row shown") +
                   (Deleted ? ", hidden deleted rows" : ", the filter"));
      TDA_Query* Q = NewLive();
      Q->Open();
      if (Deleted) {
        Q->SetCachedUpdates(true);
        Q->SetFilterDeletedRecords(false);
        ASSERT_TRUE(GoTo(Q, 3));
        if (Hidden) Q->Delete();
      } else {
        Q->SetFilterInMemText(Hidden ? u"NAME <> \"c\"" : u"NAME <> \"b\"");
        ASSERT_TRUE(GoTo(Q, 3));
      }
      ASSERT_EQ(Where(Q), "3");
      std::string Heard;
      Q->SetBeforeScroll([&](TDA_Dataset* D) { Heard += "B" + At(D) + ","; });
      Q->SetAfterScroll([&](TDA_Dataset* D) {
        Heard += "A" + At(D) + ",";
        throw Exception(u"after");
      });
      const std::string Error = Raised([&] {
        if (Deleted)
          Q->SetFilterDeletedRecords(true);
        else
          Q->SetFiltered(true);
      });
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      EXPECT_EQ(Error, "after");
      const std::string Told = Hidden ? "B3,A4," : "A3,";
      EXPECT_EQ(Heard.substr(0, Told.size()), Told);
      EXPECT_FALSE(Deleted ? Q->GetFilterDeletedRecords() : Q->GetFiltered());
      EXPECT_EQ(Q->State(), dssBrowse);
      const std::string Stands = Hidden && Deleted ? "4" : "3";
      EXPECT_EQ(At(Q), Stands);
      EXPECT_EQ(RestFromHere(Q), Stands == "4" ? "4,5," : "3,4,5,");
      Q->First();
      EXPECT_EQ(RestFromHere(Q), "1,2,3,4,5,") << "every row shown again";
      if (Deleted) {
        EXPECT_EQ(Q->GetUpdatesPending(), Hidden) << "the cached delete kept";
        Q->CancelUpdates();
      }
      delete Q;
      Tr->Rollback();
    }
  }
}

// A detail's filter switched on over the detail's current row it hides: the detail leaves it
// with one pair of its own, the master hears nothing and stays; refused, the detail's filter
// stays off and the detail on its row. The master moved away and back, the detail's rows read
// again are filtered as before.
TEST_F(RefreshAndFilterSwitchReadsDbTest, ADetailsFilterSwitchedOverItsCurrentRowMovesTheDetailOnly) {
  for (bool Refuse : {false, true}) {
    SCOPED_TRACE(Refuse ? "refused" : "agreed");
    TDA_Query* M = NewLive();
    M->Open();
    ASSERT_TRUE(GoTo(M, 3));
    TDA_Query* D = NewQuery(u"SELECT ID, MID, NAME FROM RD ORDER BY ID");
    D->KeyLinks()->SetText(u"RD.ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetMasterSource(Src);
    D->SetFilterInMemText(u"NAME <> \"q\"");
    D->Open();
    ASSERT_TRUE(GoTo(D, 32));
    TScrolls MS, DS;
    MS.Hook(M);
    DS.Hook(D);
    if (Refuse) D->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"stay here"); });
    const std::string Error = Raised([&] { D->SetFiltered(true); });
    D->SetBeforeScroll(nullptr);
    D->SetAfterScroll(nullptr);
    M->SetBeforeScroll(nullptr);
    M->SetAfterScroll(nullptr);
    EXPECT_EQ(MS.Heard, "");
    EXPECT_EQ(Where(M), "3");
    if (Refuse) {
      EXPECT_EQ(Error, "stay here");
      EXPECT_EQ(DS.Heard, "");
      EXPECT_FALSE(D->GetFiltered());
      EXPECT_EQ(Where(D), "32");
    } else {
      EXPECT_EQ(Error, NoException);
      EXPECT_EQ(DS.Heard, "B32,A33,");
      EXPECT_TRUE(D->GetFiltered());
      EXPECT_EQ(Where(D), "33");
      ASSERT_TRUE(GoTo(M, 1));
      ASSERT_TRUE(GoTo(M, 3));
      D->First();
      EXPECT_EQ(RestFromHere(D), "31,33,");
    }
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// The switch over a current row it does not hide asks no leave: a BeforeScroll that would
// refuse does not stop it, and the row hears its lone AfterScroll; the switch back off the same.
// Over the row it hides, a one-way cursor leaves it with one pair as a two-way one does.
TEST_F(RefreshAndFilterSwitchReadsDbTest, TheSwitchAsksTheLeaveOnlyOfTheRowItHides) {
  enum THides { ByEvent, ByText, Deleted };
  const char* Names[] = {"OnFilterRecord", "in-memory text", "deleted rows"};
  for (THides H : {ByEvent, ByText, Deleted}) {
    for (bool OneWay : {false, true}) {
      for (bool HidesCurrent : {false, true}) {
        if (OneWay && H == Deleted) continue;
        SCOPED_TRACE(std::string(Names[H]) + (OneWay ? ", one-way" : "") +
                     (HidesCurrent ? ", the current row hidden" : ", the current row shown"));
        TDA_Query* Q = NewLive();
        Q->SetUnidirectional(OneWay);
        Q->Open();
        // Row 2 hidden (deleted) behind the current row 3; row 3 too when it is to be hidden.
        const String Hide = HidesCurrent ? u"c" : u"b";
        if (H == ByEvent)
          Q->SetOnFilterRecord([Hide](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            const String N = R->ByName(u"NAME")->GetAsString();
            Accept = N != u"b" && N != Hide;
          });
        else if (H == ByText)
          Q->SetFilterInMemText(u"NAME <> \"b\" AND NAME <> \"" + Hide + u"\"");
        else {
          Q->SetCachedUpdates(true);
          Q->SetFilterDeletedRecords(false);
          ASSERT_TRUE(GoTo(Q, 2));
          Q->Delete();
        }
        ASSERT_TRUE(OneWay || GoTo(Q, 3));
        if (OneWay)
          while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != 3) Q->Next();
        if (H == Deleted && HidesCurrent) Q->Delete();
        ASSERT_EQ(Where(Q), "3");
        std::string Heard;
        Q->SetBeforeScroll([&](TDA_Dataset* D) {
          Heard += "B" + At(D) + ",";
          throw Exception(u"stay here");
        });
        Q->SetAfterScroll([&](TDA_Dataset* D) { Heard += "A" + At(D) + ","; });
        const auto Switch = [&](bool On) {
          return Raised([&] {
            if (H == Deleted)
              Q->SetFilterDeletedRecords(On);
            else
              Q->SetFiltered(On);
          });
        };
        const auto IsOn = [&] {
          return H == Deleted ? Q->GetFilterDeletedRecords() : Q->GetFiltered();
        };
        if (!HidesCurrent) {
          EXPECT_EQ(Switch(true), NoException);
          EXPECT_EQ(Heard, "A3,");
          EXPECT_TRUE(IsOn());
          EXPECT_EQ(Where(Q), "3");
          Heard.clear();
          EXPECT_EQ(Switch(false), NoException);
          EXPECT_EQ(Heard, "A3,");
          EXPECT_FALSE(IsOn());
        } else {
          EXPECT_EQ(Switch(true), "stay here");
          EXPECT_EQ(Heard, "B3,");
          EXPECT_FALSE(IsOn());
          EXPECT_EQ(Where(Q), "3");
          Heard.clear();
          Q->SetBeforeScroll([&](TDA_Dataset* D) { Heard += "B" + At(D) + ","; });
          EXPECT_EQ(Switch(true), NoException);
          EXPECT_EQ(Heard, "B3,A4,");
          EXPECT_TRUE(IsOn());
          EXPECT_EQ(Where(Q), "4");
        }
        Q->SetBeforeScroll(nullptr);
        Q->SetAfterScroll(nullptr);
        if (H == Deleted) Q->CancelUpdates();
        delete Q;
        Tr->Rollback();
      }
    }
  }
}

// Kept by its data position, a row gone (deleted, or hidden from the in-memory filter by
// another writer's change) leaves the dataset on the row that took its number, a one-way cursor
// as a two-way one: it reads again up to that number, not only to the first row.
TEST_F(RefreshAndFilterSwitchReadsDbTest, AOneWayRefreshKeepingItsRowFallsBackToItsRowNumber) {
  struct TCase {
    const char* Name;
    Integer StandOn;
    const char* Sql;
    bool Hidden;
    const char* Lands;
    const char* Rest;
  } Cases[] = {
      {"gone", 3, "DELETE FROM RF WHERE ID = 3", false, "4", "4,5,"},
      {"gone with the row before it", 3, "DELETE FROM RF WHERE ID IN (2, 3)", false, "5", "5,"},
      {"hidden", 3, "UPDATE RF SET NAME = 'x' WHERE ID = 3", true, "4", "4,5,"},
  };
  for (const TCase& C : Cases) {
    for (bool OneWay : {false, true}) {
      SCOPED_TRACE(std::string(OneWay ? "one-way, " : "two-way, ") + C.Name);
      TDA_Query* Q = nullptr;
      ASSERT_NO_FATAL_FAILURE(
          OnRowThenChanged(Q, OneWay, raKeepDataPos, C.Hidden, C.StandOn, C.Sql));
      TScrolls S;
      EXPECT_FALSE(RefreshHeard(Q, S, true));
      EXPECT_EQ(Where(Q), C.Lands);
      EXPECT_EQ(Q->GetRecNo(), 3);
      const auto LastA = S.Heard.rfind('A');
      EXPECT_EQ(LastA == std::string::npos ? S.Heard : S.Heard.substr(LastA),
                "A" + std::string(C.Lands) + ",");
      EXPECT_EQ(RestFromHere(Q), C.Rest);
      delete Q;
      Tr->Rollback();
    }
  }
}

// Kept by its row number, a refresh whose number is gone (the last row gone, fewer rows left, no
// row left) leaves the dataset past the end of the rows: it moved off the row it stood on, and
// the program that heard the BeforeScroll there hears the AfterScroll where it lands.
TEST_F(RefreshAndFilterSwitchReadsDbTest, ARefreshKeepingTheRowNumberPastTheRowsTellsTheMove) {
  struct TCase {
    const char* Name;
    Integer StandOn;
    const char* Sql;
    const char* Lands;
  } Cases[] = {
      {"the last row gone", 5, "DELETE FROM RF WHERE ID = 5", "eof"},
      {"fewer rows left", 3, "DELETE FROM RF WHERE ID <> 3", "eof"},
      {"no rows left", 3, "DELETE FROM RF", "none"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewLive();
    Q->SetRefreshAction(raKeepRowNum);
    Q->Open();
    ASSERT_TRUE(GoTo(Q, C.StandOn));
    Run(Utf8ToString(C.Sql));
    TScrolls S;
    EXPECT_FALSE(RefreshHeard(Q, S, true));
    EXPECT_EQ(At(Q), C.Lands);
    const std::string Before = "B" + std::to_string(C.StandOn) + ",";
    EXPECT_EQ(S.Heard.substr(0, Before.size()), Before);
    const std::string After = "A" + std::string(C.Lands) + ",";
    EXPECT_EQ(S.Heard.size() >= After.size() ? S.Heard.substr(S.Heard.size() - After.size())
                                              : S.Heard,
              After);
    EXPECT_EQ(std::count(S.Heard.begin(), S.Heard.end(), 'A'), 1) << S.Heard;
    delete Q;
    Tr->Rollback();
  }
}
