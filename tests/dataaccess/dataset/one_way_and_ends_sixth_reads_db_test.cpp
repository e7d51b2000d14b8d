// A one-way cursor whose filter hides rows at its start, in its middle or at its end, with new
// rows among them (numbered, moved over, applied, rolled back, applied again); and First, Last,
// GotoBOF and GotoEOF on rows read from where asked with hidden rows at their ends (the scroll
// events, where the dataset lands and how it is numbered there, refused moves).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "chain_fixtures.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::GoTo;
using rowwalks::Here;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

// The "ID:NAME," rows of a list in the server's order (by ID).
std::string ById(std::vector<std::pair<Integer, std::string>> Rows) {
  std::sort(Rows.begin(), Rows.end());
  std::string S;
  for (const auto& [Id, Name] : Rows) S += std::to_string(Id) + ":" + Name + ",";
  return S;
}

// Rows filtered out (Hidden), new rows inserted ahead of a row ({that row, new ID}) and
// appended at the end (new IDs), and the rows shown, in order.
struct TCase {
  const char* Name;
  std::set<Integer> Hidden;
  std::vector<std::pair<Integer, Integer>> InsertedBefore;
  std::vector<Integer> Appended;
  std::vector<std::string> Shown;
};

class OneWayHiddenRowsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::RowsScript("FA")}); }
  // A one-way cached query over FA whose filter hides the rows in Hidden.
  TDA_Query* NewOneWay(bool WholeRows, const std::set<Integer>& Hidden, bool OneWay = true) {
    TDA_Query* Q = Cached(u"FA", {u"ID", u"NAME"}, WholeRows);
    Q->SetUnidirectional(OneWay);
    Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = !Hidden.count(R->ByName(u"ID")->GetAsInteger());
    });
    Q->SetFiltered(true);
    return Q;
  }
  std::string Server() { return ServerRows(u"FA"); }
  void Reseed() { ReseedRows(u"FA"); }
  // The rows walked from First with their row numbers: "ID:NAME," and whether RecNo went
  // 1, 2, 3, ... along them.
  static std::pair<std::string, bool> Numbered(TDA_Dataset* D) {
    std::string L;
    bool InOrder = true;
    Integer N = 0;
    for (D->First(); !D->Eof(); D->Next()) {
      if (D->GetRecNo() != ++N) InOrder = false;
      L += Here(D) + ",";
    }
    return {L, InOrder};
  }
  // From First, MoveBy(k) for each k: the row it lands on ("eof" past the end) and its RecNo.
  static std::string MovedBy(TDA_Dataset* D, Integer Rows) {
    std::string S;
    for (Integer k = 1; k <= Rows; ++k) {
      D->First();
      D->MoveBy(k);
      S += Here(D);
      if (!D->Eof()) S += "#" + std::to_string(D->GetRecNo());
      S += ";";
    }
    return S;
  }
  static std::string Expected(const std::vector<std::string>& Rows) {
    std::string S;
    for (const auto& R : Rows) S += R + ",";
    return S;
  }
  static std::string ExpectedMoves(const std::vector<std::string>& Rows) {
    std::string S;
    for (size_t k = 1; k <= Rows.size(); ++k)
      S += (k < Rows.size() ? Rows[k] + "#" + std::to_string(k + 1) : std::string("eof")) + ";";
    return S;
  }
  // The new rows of the case put in (inserted ahead of their rows, then appended once the rows
  // were read to their end); All gets each of them.
  static void PutIn(TDA_Query* Q, const TCase& C, std::vector<std::pair<Integer, std::string>>& All);
  // The case's rows put in and left pending: listed where they were put, numbered along;
  // Moves: MoveBy(k) from the first row lands k rows on as well.
  void PendingWalk(const TCase& C, bool Moves);
  // The case's rows applied with the transaction left open, rolled back (plain or retaining)
  // and applied a second time: listed where they stood, numbered along, MoveBy over them; then
  // the server holds each row once.
  // Moves: MoveBy over the rows after the rollback as well; OneWay false: on a two-way cursor.
  void RollbackWalk(const TCase& C, bool Moves = true, bool OneWay = true);
};

void OneWayHiddenRowsDbTest::PutIn(TDA_Query* Q, const TCase& C,
                                   std::vector<std::pair<Integer, std::string>>& All) {
  for (const auto& [Before, Id] : C.InsertedBefore) {
    ASSERT_TRUE(GoTo(Q, Before)) << "row " << Before;
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"NAME")->SetAsString(u"a" + IntToStr(Id));
    Q->Post();
    All.push_back({Id, "a" + std::to_string(Id)});
  }
  for (const Integer Id : C.Appended) {
    for (Q->First(); !Q->Eof();) Q->Next();
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"NAME")->SetAsString(u"a" + IntToStr(Id));
    Q->Post();
    All.push_back({Id, "a" + std::to_string(Id)});
  }
}

void OneWayHiddenRowsDbTest::PendingWalk(const TCase& C, bool Moves) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
    TDA_Query* Q = NewOneWay(WholeRows, C.Hidden);
    std::vector<std::pair<Integer, std::string>> All;
    const std::string Failed = Raised([&] {
      Q->Open();
      PutIn(Q, C, All);
      EXPECT_EQ(Numbered(Q), std::make_pair(Expected(C.Shown), true)) << "walked row by row";
      if (Moves)
        EXPECT_EQ(MovedBy(Q, static_cast<Integer>(C.Shown.size())), ExpectedMoves(C.Shown));
    });
    EXPECT_EQ(Failed, NoException);
    Drop();
  }
}

void OneWayHiddenRowsDbTest::RollbackWalk(const TCase& C, bool Moves, bool OneWay) {
  const Integer N = static_cast<Integer>(C.Shown.size());
  for (const bool Plain : {true, false})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Plain ? ", a rollback" : ", a retaining rollback") +
                   (WholeRows ? "" : ", key mode") + (OneWay ? "" : ", two-way"));
      TDA_Query* Q = NewOneWay(WholeRows, C.Hidden, OneWay);
      std::vector<std::pair<Integer, std::string>> All;
      for (Integer i = 10; i <= 100; i += 10) All.push_back({i, "n" + std::to_string(i)});
      const std::string Failed = Raised([&] {
        Q->Open();
        PutIn(Q, C, All);
        Q->ApplyUpdates();
        EXPECT_EQ(Numbered(Q), std::make_pair(Expected(C.Shown), true)) << "applied";
        Plain ? Tr->Rollback() : Tr->RollbackRetaining();
        if (!Q->Active()) Q->Open();
        EXPECT_TRUE(Q->GetUpdatesPending());
        EXPECT_EQ(Numbered(Q), std::make_pair(Expected(C.Shown), true)) << "rolled back";
        if (Moves) EXPECT_EQ(MovedBy(Q, N), ExpectedMoves(C.Shown)) << "rolled back";
        Q->ApplyUpdates();
        EXPECT_FALSE(Q->GetUpdatesPending());
        Tr->Commit();
        EXPECT_EQ(Server(), ById(All)) << "written once each";
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Numbered(Q), std::make_pair(Expected(C.Shown), true)) << "committed";
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
      Reseed();
    }
}

// New rows appended behind rows the filter hides (first, last, several at the end, here and
// there).
const TCase AppendedCases[] = {
    {"first row hidden, one appended", {10}, {}, {998},
     {"20:n20", "30:n30", "40:n40", "50:n50", "60:n60", "70:n70", "80:n80", "90:n90", "100:n100",
      "998:a998"}},
    {"the last two hidden, two appended", {90, 100}, {}, {998, 999},
     {"10:n10", "20:n20", "30:n30", "40:n40", "50:n50", "60:n60", "70:n70", "80:n80", "998:a998",
      "999:a999"}},
    {"first and last hidden, three appended", {10, 100}, {}, {997, 998, 999},
     {"20:n20", "30:n30", "40:n40", "50:n50", "60:n60", "70:n70", "80:n80", "90:n90", "997:a997",
      "998:a998", "999:a999"}},
    {"hidden rows here and there, the last three of them, two appended", {20, 50, 80, 90, 100},
     {}, {998, 999},
     {"10:n10", "30:n30", "40:n40", "60:n60", "70:n70", "998:a998", "999:a999"}},
};

}  // namespace

// Pending new rows appended behind hidden rows: listed once each, numbered 1, 2, 3 along the
// rows shown, and MoveBy(k) from the first row lands k rows on (past the last: the end).
TEST_F(OneWayHiddenRowsDbTest, NewRowsAppendedBehindHiddenRowsAreNumberedAndMovedOver) {
  for (const TCase& C : AppendedCases) PendingWalk(C, /*Moves=*/true);
}

// The same rows applied with the transaction left open, rolled back and applied again: back
// behind the rows shown in the order they were listed, and written once each.
TEST_F(OneWayHiddenRowsDbTest, NewRowsAppendedBehindHiddenRowsSurviveARollback) {
  for (const TCase& C : AppendedCases) RollbackWalk(C);
}

// The same rows applied, rolled back, then the dataset closed and opened: listed as before; all
// changes cancelled: the server's rows shown, and nothing written.
TEST_F(OneWayHiddenRowsDbTest, NewRowsAppendedBehindHiddenRowsAfterARollbackReopenedOrCancelled) {
  for (const TCase& C : AppendedCases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewOneWay(WholeRows, C.Hidden);
      std::vector<std::pair<Integer, std::string>> All;
      std::string Seeded;
      for (Integer i = 10; i <= 100; i += 10)
        if (!C.Hidden.count(i)) Seeded += std::to_string(i) + ":n" + std::to_string(i) + ",";
      const std::string Failed = Raised([&] {
        Q->Open();
        PutIn(Q, C, All);
        Q->ApplyUpdates();
        Listed(Q);
        Tr->RollbackRetaining();
        Q->Close();
        Q->Open();
        EXPECT_EQ(Numbered(Q), std::make_pair(Expected(C.Shown), true)) << "closed and opened";
        Q->CancelUpdates();
        EXPECT_FALSE(Q->GetUpdatesPending());
        EXPECT_EQ(Listed(Q), Seeded) << "cancelled";
        if (Tr->Started()) Tr->Commit();
        std::vector<std::pair<Integer, std::string>> Seed;
        for (Integer i = 10; i <= 100; i += 10) Seed.push_back({i, "n" + std::to_string(i)});
        EXPECT_EQ(Server(), ById(Seed)) << "nothing written";
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
      Reseed();
    }
}

namespace {

using windowfixtures::TWalk;
using windowfixtures::WalkWindow;

// The hidden rows: deleted in the cache (Gone), filtered out (Filter); EditId renamed e<ID>
// in the cache; Shown the rows left.
struct THide {
  const char* Name;
  const char16_t* Filter;
  std::vector<Integer> Gone;
  Integer EditId;
  std::vector<std::string> Shown;
};

class EndsReadAnewDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = windowfixtures::WindowScript() + windowfixtures::MasterDetailScript()});
  }
  // Where the dataset stands before the move.
  enum class TFrom {
    LastReadFromTop,     // on the last row shown, the rows read from the top down to it
    FirstReadFromBottom, // on the first row shown, the rows read from the bottom up to it
    UpFromLast,          // two rows up from Last (the first row not read)
    DownFromFirst,       // two rows down from First (the last row not read)
    PastEndFromTop,      // past the end, the rows read from the top
    BeforeStartFromBottom // before the first row, the rows read from the bottom
  };
  static void Stand(TDA_Query* Q, TFrom F) {
    switch (F) {
      case TFrom::LastReadFromTop:
        Q->First();
        while (!Q->Eof()) Q->Next();
        Q->Prior();
        break;
      case TFrom::FirstReadFromBottom:
        Q->Last();
        while (!Q->Bof()) Q->Prior();
        Q->Next();
        break;
      case TFrom::UpFromLast:
        Q->Last();
        Q->Prior();
        Q->Prior();
        break;
      case TFrom::DownFromFirst:
        Q->First();
        Q->Next();
        Q->Next();
        break;
      case TFrom::PastEndFromTop:
        Q->First();
        while (!Q->Eof()) Q->Next();
        break;
      case TFrom::BeforeStartFromBottom:
        Q->Last();
        while (!Q->Bof()) Q->Prior();
        break;
    }
  }
  void Hide(TDA_Query* Q, const THide& H) {
    for (const Integer Id : H.Gone) {
      Go(Q, Id);
      Q->Delete();
    }
    if (H.EditId) {
      Go(Q, H.EditId);
      Rename(Q, u"e" + IntToStr(H.EditId));
    }
    if (H.Filter) {
      Q->SetFilterInMemText(H.Filter);
      Q->SetFiltered(true);
    }
    Q->Refresh();
  }
  static std::string Joined(const std::vector<std::string>& Rows) {
    std::string S;
    for (const auto& R : Rows) S += R + ",";
    return S;
  }
};

const THide Hides[] = {
    {"bottom rows filtered", u"V < 70", {}, 0,
     {"10:n10", "20:n20", "30:n30", "40:n40", "50:n50", "60:n60"}},
    {"top rows filtered", u"V > 20", {}, 0,
     {"30:n30", "40:n40", "50:n50", "60:n60", "70:n70", "80:n80"}},
    {"both ends filtered, the last shown edited in the cache", u"V > 20 AND V < 70", {}, 60,
     {"30:n30", "40:n40", "50:n50", "60:e60"}},
    {"rows at both ends deleted in the cache", nullptr, {10, 80, 70}, 0,
     {"20:n20", "30:n30", "40:n40", "50:n50", "60:n60"}},
    {"the first shown edited, bottom rows deleted", nullptr, {80}, 10,
     {"10:e10", "20:n20", "30:n30", "40:n40", "50:n50", "60:n60", "70:n70"}},
};

}  // namespace

// First and Last on rows read from where asked, hidden rows at the ends, from each place that
// makes them read an end anew or move inside what is read: one BeforeScroll where the dataset
// stood, one AfterScroll on the first (last) row shown, a step inwards lands on its neighbour,
// and the rows walked from there are all shown, numbered one after another.
// Refused by BeforeScroll: where it stood, numbered as before, no AfterScroll.
TEST_F(EndsReadAnewDbTest, FirstAndLastWithHiddenEndRowsAreOneScrollStep) {
  using F = TFrom;
  const std::pair<const char*, F> Froms[] = {
      {"on the last row read from the top", F::LastReadFromTop},
      {"on the first row read from the bottom", F::FirstReadFromBottom},
      {"two rows up from Last", F::UpFromLast},
      {"two rows down from First", F::DownFromFirst},
      {"past the end read from the top", F::PastEndFromTop},
      {"before the first row read from the bottom", F::BeforeStartFromBottom},
  };
  for (const THide& H : Hides)
    for (const auto& Fr : Froms)
      for (const bool ToLast : {false, true})
        for (const bool Refuse : {false, true}) {
          const TFrom From = Fr.second;
          SCOPED_TRACE(std::string(H.Name) + ", " + Fr.first + (ToLast ? ", Last" : ", First") +
                       (Refuse ? ", refused" : ""));
          EachQuery({true}, [&](TDA_Query* Q, bool) {
            Hide(Q, H);
            Stand(Q, From);
            const std::string Stood = Here(Q);
            const Integer RecNo = Q->GetRecNo();
            std::string Seen;
            const std::string Failed = ToEnd(Q, ToLast, Refuse, Seen);
            const std::string& End = ToLast ? H.Shown.back() : H.Shown.front();
            const std::string& Next = ToLast ? H.Shown[H.Shown.size() - 2] : H.Shown[1];
            if (Refuse) {
              EXPECT_EQ(Failed, "refused");
              EXPECT_EQ(Seen, "b" + Stood + ";");
              EXPECT_EQ(Here(Q), Stood);
              if (!Q->Eof() && !Q->Bof()) EXPECT_EQ(Q->GetRecNo(), RecNo);
            } else {
              EXPECT_EQ(Failed, NoException);
              EXPECT_EQ(Seen, "b" + Stood + ";a" + End + ";");
              EXPECT_EQ(Here(Q), End);
              ToLast ? Q->Prior() : Q->Next();
              EXPECT_EQ(Here(Q), Next);
            }
            const TWalk W = WalkWindow(Q);
            EXPECT_EQ(W.Rows, Joined(H.Shown));
            EXPECT_TRUE(W.Numbered);
          });
        }
}

// GotoBOF (GotoEOF) from the first (last) row shown, hidden rows at the ends: reached, past
// that end, and a step back in lands on the first (last) row shown.
TEST_F(EndsReadAnewDbTest, GoingToAnEndWithHiddenRowsThereStandsPastIt) {
  for (const THide& H : Hides)
    for (const bool ToEnd : {false, true}) {
      SCOPED_TRACE(std::string(H.Name) + (ToEnd ? ", the end" : ", the beginning"));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        Hide(Q, H);
        ToEnd ? Q->Last() : Q->First();
        EXPECT_TRUE(ToEnd ? Q->GotoEOF() : Q->GotoBOF());
        EXPECT_EQ(ToEnd ? Q->Eof() : Q->Bof(), true);
        EXPECT_EQ(ToEnd ? Q->Bof() : Q->Eof(), false);
        ToEnd ? Q->Prior() : Q->Next();
        EXPECT_EQ(Here(Q), ToEnd ? H.Shown.back() : H.Shown.front());
        const TWalk W = WalkWindow(Q);
        EXPECT_EQ(W.Rows, Joined(H.Shown));
        EXPECT_TRUE(W.Numbered);
      });
    }
}

// An empty bookmark on rows read from the top (from their first row, or from a row further
// down), hidden rows at the ends: the dataset goes before the first row, and a step on lands on
// the first row shown.
TEST_F(EndsReadAnewDbTest, AnEmptyBookmarkOnRowsReadFromTheTopGoesBeforeTheFirstRowShown) {
  for (const THide& H : Hides)
    for (const int Down : {0, 2}) {
      SCOPED_TRACE(std::string(H.Name) + (Down ? ", two rows down" : ", on the first row"));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        Hide(Q, H);
        Q->First();
        for (int i = 0; i < Down; ++i) Q->Next();
        Q->SetBookmark(RawByteString());
        EXPECT_TRUE(Q->Bof());
        EXPECT_FALSE(Q->Eof());
        Q->Next();
        EXPECT_EQ(Here(Q), H.Shown.front());
        const TWalk W = WalkWindow(Q);
        EXPECT_EQ(W.Rows, Joined(H.Shown));
        EXPECT_TRUE(W.Numbered);
      });
    }
}

// After First (Last) read anew on rows read from where asked with hidden rows at the ends,
// MoveBy(k) inwards lands k rows on, and by more rows than are shown stops past the other end.
TEST_F(EndsReadAnewDbTest, MoveByAfterFirstOrLastReadAnewCountsTheRowsShown) {
  for (const THide& H : Hides)
    for (const bool ToLast : {false, true}) {
      SCOPED_TRACE(std::string(H.Name) + (ToLast ? ", Last" : ", First"));
      const Integer N = static_cast<Integer>(H.Shown.size());
      for (Integer k = 1; k <= N; ++k)
        EachQuery({true}, [&](TDA_Query* Q, bool) {
          SCOPED_TRACE("by " + std::to_string(k));
          Hide(Q, H);
          Stand(Q, ToLast ? TFrom::LastReadFromTop : TFrom::FirstReadFromBottom);
          ToLast ? Q->Last() : Q->First();
          Q->MoveBy(ToLast ? -k : k);
          if (k < N)
            EXPECT_EQ(Here(Q), ToLast ? H.Shown[N - 1 - k] : H.Shown[k]);
          else
            EXPECT_EQ(ToLast ? Q->Bof() : Q->Eof(), true);
        });
    }
}

// A master read from where asked (rows FRM 1 and 2) with a detail (FRD by MID): First and Last
// on the master's first (last) row read that end anew, one scroll step on the master; the
// detail then lists the rows of the master row it lands on. Refused, the master stays on its
// row and so do the detail's rows.
TEST_F(EndsReadAnewDbTest, AMastersFirstAndLastReadingAnEndAnewBringTheDetailRows) {
  const char* const Rows1 = "1:d1,2:d2,3:d3,4:d4,5:d5,";
  const char* const Rows2 = "6:d6,7:d7,";
  for (const bool ToLast : {false, true})
    for (const bool Refuse : {false, true})
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(ToLast ? "Last" : "First") + (Refuse ? ", refused" : "") +
                     (Whole ? "" : ", keys"));
        TDA_Query* M = NewQuery(u"SELECT ID, N FROM FRM");
        M->KeyLinks()->SetText(u"FRM.ID");
        M->SetFetchWholeRows(Whole);
        M->OrderingItems()->SetText(u"By=ID");
        M->OrderingLinks()->SetText(u"ID=1");
        M->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
        M->SetOrderingLinkName(u"ID");
        M->SetOrderingItemNo(1);
        TDA_Query* D = NewQuery(u"SELECT ID, MID, N FROM FRD ORDER BY ID");
        D->KeyLinks()->SetText(u"FRD.ID");
        D->SetFetchWholeRows(Whole);
        D->MasterLinks()->SetText(u"MID=ID");
        auto* Src = new TDA_DataSource(Session);
        Src->SetDataset(M);
        D->SetMasterSource(Src);
        const auto DetailRows = [D] {
          std::string L;
          for (D->First(); !D->Eof(); D->Next())
            L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
                 StringToUtf8(D->FieldByName(u"N")->GetAsString()) + ",";
          return L;
        };
        const std::string Failed = Raised([&] {
          M->Open();
          D->Open();
          // On the master's last (first) row, the other end read before.
          if (ToLast) {
            M->First();
            M->Next();
          } else {
            M->Last();
            M->Prior();
          }
          const std::string Stood = StringToUtf8(M->FieldByName(u"ID")->GetAsString());
          ASSERT_EQ(Stood, ToLast ? "2" : "1");
          ASSERT_EQ(DetailRows(), ToLast ? Rows2 : Rows1);
          std::string Seen;
          M->SetBeforeScroll([&](TDA_Dataset* X) {
            Seen += "b" + (X->Eof() || X->Bof() ? std::string("end")
                                                : StringToUtf8(X->FieldByName(u"ID")->GetAsString())) + ";";
            if (Refuse) throw Exception(u"refused");
          });
          M->SetAfterScroll([&](TDA_Dataset* X) {
            Seen += "a" + (X->Eof() || X->Bof() ? std::string("end")
                                                : StringToUtf8(X->FieldByName(u"ID")->GetAsString())) + ";";
          });
          const std::string Raise = Raised([&] { ToLast ? M->Last() : M->First(); });
          M->SetBeforeScroll(nullptr);
          M->SetAfterScroll(nullptr);
          EXPECT_EQ(Raise, Refuse ? "refused" : NoException);
          EXPECT_EQ(Seen, Refuse ? "b" + Stood + ";" : "b" + Stood + ";a" + Stood + ";");
          EXPECT_EQ(StringToUtf8(M->FieldByName(u"ID")->GetAsString()), Stood);
          EXPECT_EQ(DetailRows(), ToLast ? Rows2 : Rows1);
          // The other end from there: the detail follows.
          ToLast ? M->First() : M->Last();
          EXPECT_EQ(DetailRows(), ToLast ? Rows1 : Rows2);
        });
        EXPECT_EQ(Failed, NoException);
        delete D;
        delete Src;
        delete M;
        Tr->Rollback();
      }
}

// Three new rows appended (the last server row shown, or filtered out), applied, then one of them
// changed in the open transaction: after a rollback (plain or retaining) they are listed in
// the order they stood, the change kept; applied again and committed, written once each.
TEST_F(OneWayHiddenRowsDbTest, ThreeAppliedNewRowsOneChangedSinceComeBackInTheirOrder) {
  for (const std::set<Integer>& Hidden : {std::set<Integer>{}, std::set<Integer>{100}})
    for (const Integer Changed : {997, 998, 999})
      for (const bool Plain : {true, false})
        for (const bool WholeRows : {true, false}) {
          SCOPED_TRACE(std::to_string(Changed) + (Hidden.empty() ? "" : ", 100 hidden") +
                       (Plain ? ", a rollback" : ", a retaining rollback") +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewOneWay(WholeRows, Hidden);
          std::vector<std::pair<Integer, std::string>> All;
          const TCase C{"", Hidden, {}, {997, 998, 999}, {}};
          const std::string Failed = Raised([&] {
            Q->Open();
            PutIn(Q, C, All);
            Q->ApplyUpdates();
            ASSERT_TRUE(GoTo(Q, Changed));
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"e");
            Q->Post();
            const std::string Before = Listed(Q);
            Plain ? Tr->Rollback() : Tr->RollbackRetaining();
            if (!Q->Active()) Q->Open();
            EXPECT_EQ(Listed(Q), Before);
            Q->ApplyUpdates();
            Tr->Commit();
            for (auto& [Id, Name] : All)
              if (Id == Changed) Name = "e";
            for (Integer i = 10; i <= 100; i += 10) All.push_back({i, "n" + std::to_string(i)});
            EXPECT_EQ(Server(), ById(All)) << "written once each";
            if (!Q->Active()) Q->Open();
            EXPECT_EQ(Listed(Q), Before) << "committed";
          });
          EXPECT_EQ(Failed, NoException);
          Drop();
          Reseed();
        }
}

namespace {

// New rows inserted ahead of a row, the rows in front of them shown or filtered out.
const TCase InsertedCases[] = {
    {"nothing hidden, one inserted", {}, {{50, 45}}, {},
     {"10:n10", "20:n20", "30:n30", "40:n40", "45:a45", "50:n50", "60:n60", "70:n70", "80:n80",
      "90:n90", "100:n100"}},
    {"first and last hidden, one inserted, one appended", {10, 100}, {{50, 45}}, {998},
     {"20:n20", "30:n30", "40:n40", "45:a45", "50:n50", "60:n60", "70:n70", "80:n80", "90:n90",
      "998:a998"}},
    {"the row ahead hidden, one inserted", {50}, {{60, 55}}, {},
     {"10:n10", "20:n20", "30:n30", "40:n40", "55:a55", "60:n60", "70:n70", "80:n80", "90:n90",
      "100:n100"}},
    {"a run of rows ahead hidden, one inserted", {40, 50, 60}, {{70, 65}}, {},
     {"10:n10", "20:n20", "30:n30", "65:a65", "70:n70", "80:n80", "90:n90", "100:n100"}},
};

}  // namespace

// A new row inserted ahead of a row that follows rows the filter hides: a walk from the first
// row lists it where it was put, numbered along, as it lists one with no hidden row ahead.
TEST_F(OneWayHiddenRowsDbTest, ANewRowInsertedBehindHiddenRowsIsListed) {
  for (const TCase& C : InsertedCases) PendingWalk(C, /*Moves=*/false);
}

// The same behind a row deleted in the cache (alone, or after a row the filter hides): listed
// where it was put, moved over, and the apply writes the insert and the delete.
TEST_F(OneWayHiddenRowsDbTest, ANewRowInsertedBehindARowDeletedInTheCacheIsListed) {
  const struct {
    const char* Name;
    std::set<Integer> Hidden;
    std::vector<std::string> Shown;
  } Cases[] = {
      {"the row ahead deleted", {},
       {"10:n10", "20:n20", "30:n30", "40:n40", "55:a55", "60:n60", "70:n70", "80:n80", "90:n90",
        "100:n100"}},
      {"the row ahead deleted, the one before it hidden", {40},
       {"10:n10", "20:n20", "30:n30", "55:a55", "60:n60", "70:n70", "80:n80", "90:n90",
        "100:n100"}},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewOneWay(WholeRows, C.Hidden);
      std::vector<std::pair<Integer, std::string>> All;
      for (Integer i = 10; i <= 100; i += 10)
        if (i != 50) All.push_back({i, "n" + std::to_string(i)});
      const std::string Failed = Raised([&] {
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 50));
        Q->Delete();
        PutIn(Q, {C.Name, C.Hidden, {{60, 55}}, {}, C.Shown}, All);
        EXPECT_EQ(Numbered(Q), std::make_pair(Expected(C.Shown), true));
        EXPECT_EQ(MovedBy(Q, static_cast<Integer>(C.Shown.size())), ExpectedMoves(C.Shown));
        Q->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Server(), ById(All));
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
      Reseed();
    }
}

// MoveBy(k) from the first row over a pending new row inserted among the rows (none hidden, or
// hidden only at the ends) lands k rows on, on the new row and on each row after it, as the walk
// row by row lists them.
TEST_F(OneWayHiddenRowsDbTest, MoveByOverAPendingNewRowLandsOnEachRow) {
  for (const TCase& C : {InsertedCases[0], InsertedCases[1]}) PendingWalk(C, /*Moves=*/true);
}

// A new row inserted among the rows, applied with the transaction left open: the walk after the
// apply lists it in its place among the server's rows, and after a rollback (plain or
// retaining), pending again, it is listed there still, as a two-way cursor lists it; applied
// again and committed, each row is written once.
TEST_F(OneWayHiddenRowsDbTest, AnAppliedNewRowAmongTheRowsComesBackThereAfterARollback) {
  for (const TCase& C : {InsertedCases[0], InsertedCases[1]}) {
    RollbackWalk(C, /*Moves=*/false, /*OneWay=*/false);
    RollbackWalk(C, /*Moves=*/false);
  }
}

// The same with hidden rows right ahead of the new row (one, or a run): after a rollback it is
// pending again behind them, listed ahead of the row it was put before.
TEST_F(OneWayHiddenRowsDbTest, AnAppliedNewRowBehindHiddenRowsComesBackThereAfterARollback) {
  for (const TCase& C : {InsertedCases[2], InsertedCases[3]}) RollbackWalk(C);
}

// Two applied new rows, one listed among the rows and one behind them: a retaining rollback
// brings them back in the order a plain rollback does, the one listed first still first.
TEST_F(OneWayHiddenRowsDbTest, ARetainingRollbackKeepsTheOrderOfAppliedNewRowsAsAPlainOne) {
  const TCase Cases[] = {
      {"nothing hidden", {}, {{50, 45}}, {998}, {}},
      {"first and last hidden", {10, 100}, {{50, 45}}, {998}, {}},
  };
  for (const TCase& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      std::string After[2];
      for (const bool Plain : {true, false}) {
        TDA_Query* Q = NewOneWay(WholeRows, C.Hidden);
        std::vector<std::pair<Integer, std::string>> All;
        const std::string Failed = Raised([&] {
          Q->Open();
          PutIn(Q, C, All);
          Q->ApplyUpdates();
          Listed(Q);
          Plain ? Tr->Rollback() : Tr->RollbackRetaining();
          if (!Q->Active()) Q->Open();
          After[Plain] = Listed(Q);
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
        Reseed();
      }
      EXPECT_EQ(After[false], After[true]) << "retaining against plain";
      EXPECT_LT(After[false].find("45:a45"), After[false].find("998:a998")) << After[false];
    }
}


// A new row inserted ahead of row 60 (after row 50), applied with the transaction left open;
// then row 50 deleted, in the cache (that delete applied as well, or not) or by another writer
// (the rows read past the new row first, or not), and the rows read again: closed and opened,
// refreshed, or through a rollback (plain or retaining) with its read. The new row is listed
// where it stood, after row 40, not behind the last row; the next apply and commit leave the
// server with it and without row 50.
TEST_F(OneWayHiddenRowsDbTest, AnAppliedNewRowWhoseRowAboveWentSinceIsListedWhereItStood) {
  enum class TGone { InTheCache, InTheCacheApplied, ByAnotherWriter, ByAnotherWriterReadPast };
  const char* const GoneNames[] = {"deleted in the cache", "deleted and applied",
                                   "deleted by another writer",
                                   "read past, then deleted by another writer"};
  enum class TRead { Reopen, Refresh, Rollback, RollbackRetaining };
  const std::pair<TRead, const char*> Reads[] = {
      {TRead::Reopen, "closed and opened"},
      {TRead::Refresh, "refreshed"},
      {TRead::Rollback, "rolled back"},
      {TRead::RollbackRetaining, "rolled back retaining"}};
  const std::string Shown =
      "10:n10,20:n20,30:n30,40:n40,55:a55,60:n60,70:n70,80:n80,90:n90,100:n100,";
  const std::string Shown50 =
      "10:n10,20:n20,30:n30,40:n40,50:n50,55:a55,60:n60,70:n70,80:n80,90:n90,100:n100,";
  for (const TGone G : {TGone::InTheCache, TGone::InTheCacheApplied, TGone::ByAnotherWriter,
                        TGone::ByAnotherWriterReadPast})
    for (const auto& R : Reads)
      for (const bool Filtered : {false, true})
        for (const bool WholeRows : {true, false}) {
          SCOPED_TRACE(std::string(GoneNames[static_cast<int>(G)]) + ", " + R.second +
                       (Filtered ? ", a filter on" : "") + (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewOneWay(WholeRows, {});
          Q->SetFiltered(Filtered);
          const std::string Failed = Raised([&] {
            Q->Open();
            ASSERT_TRUE(GoTo(Q, 60));
            Q->Insert();
            Set(Q, 55, u"a55");
            Q->ApplyUpdates();
            if (G == TGone::ByAnotherWriterReadPast) EXPECT_EQ(Listed(Q), Shown50) << "applied";
            if (G == TGone::InTheCache || G == TGone::InTheCacheApplied) {
              ASSERT_TRUE(GoTo(Q, 50));
              Q->Delete();
              if (G == TGone::InTheCacheApplied) Q->ApplyUpdates();
            } else {
              TDA_Transaction* Other = nullptr;
              TDA_Database* Cn = Connect(Other);
              livetables::RunCommitted(Session, Cn, Other, u"DELETE FROM FA WHERE ID = 50");
            }
            switch (R.first) {
              case TRead::Reopen:
                Q->Close();
                Q->Open();
                break;
              case TRead::Refresh: Q->Refresh(); break;
              case TRead::Rollback: Tr->Rollback(); break;
              case TRead::RollbackRetaining: Tr->RollbackRetaining(); break;
            }
            if (!Q->Active()) Q->Open();
            EXPECT_EQ(Listed(Q), Shown) << "read again";
            EXPECT_EQ(Listed(Q), Shown) << "read a second time";
            Q->ApplyUpdates();
            Tr->Commit();
            EXPECT_EQ(Server(), Shown) << "written";
          });
          EXPECT_EQ(Failed, NoException);
          Drop();
          Reseed();
        }
}

// A filter switched on while a one-way cursor stands on a row it hides, together with every row
// after it: the cursor is past the last row shown (Eof, not Bof), as a walk that ends on hidden
// rows leaves it. Switched off on a row and on again, that row gets its own number under each
// (rows hidden ahead of it, which the cursor let go, counted or not). By the
// filter event and by a filter text kept in memory, in key mode and whole rows.
TEST_F(OneWayHiddenRowsDbTest, AFilterSwitchedOnOverTheRowsToTheEndLeavesTheCursorPastTheEnd) {
  struct TSwitch {
    const char* Name;
    std::set<Integer> Hidden;
    Integer StandOn;
  };
  const TSwitch Cases[] = {
      {"the last row", {100}, 100},
      {"the last three, on the first of them", {80, 90, 100}, 80},
      {"the last three, on the second of them", {80, 90, 100}, 90},
      {"a row ahead hidden too, on the tail's first", {20, 70, 80, 90, 100}, 70},
  };
  for (const TSwitch& C : Cases)
    for (const bool InMemory : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(C.Name) + (InMemory ? ", a filter text" : ", a filter event") +
                     (WholeRows ? "" : ", key mode"));
        std::vector<std::string> Shown, All;
        Integer LastShown = 0, LastShownNo = 0;
        for (Integer Id = 10; Id <= 100; Id += 10) {
          const std::string Row = std::to_string(Id) + ":n" + std::to_string(Id);
          All.push_back(Row);
          if (C.Hidden.count(Id)) continue;
          Shown.push_back(Row);
          LastShown = Id;
        }
        LastShownNo = LastShown / 10;
        TDA_Query* Q = NewOneWay(WholeRows, InMemory ? std::set<Integer>{} : C.Hidden);
        Q->SetFiltered(false);
        if (InMemory) {
          std::string Text;
          for (const Integer Id : C.Hidden)
            Text += (Text.empty() ? "" : " AND ") + std::string("ID <> ") + std::to_string(Id);
          Q->SetFilterInMemText(Utf8ToString(Text));
        }
        const std::string Failed = Raised([&] {
          Q->Open();
          for (int Round = 1; Round <= 2; ++Round) {
            SCOPED_TRACE("switched on, round " + std::to_string(Round));
            ASSERT_TRUE(GoTo(Q, C.StandOn));
            Q->SetFiltered(true);
            EXPECT_TRUE(Q->Eof());
            EXPECT_FALSE(Q->Bof());
            EXPECT_EQ(Numbered(Q), std::make_pair(Expected(Shown), true)) << "filtered";
            ASSERT_TRUE(GoTo(Q, LastShown));
            EXPECT_EQ(Q->GetRecNo(), static_cast<Integer>(Shown.size()));
            Q->SetFiltered(false);
            EXPECT_EQ(Here(Q), std::to_string(LastShown) + ":n" + std::to_string(LastShown))
                << "switched off";
            EXPECT_EQ(Q->GetRecNo(), LastShownNo) << "switched off";
            EXPECT_EQ(Numbered(Q), std::make_pair(Expected(All), true)) << "unfiltered";
            // Read with the filter off, then switched on on the last row it shows.
            ASSERT_TRUE(GoTo(Q, LastShown));
            Q->SetFiltered(true);
            EXPECT_EQ(Here(Q), std::to_string(LastShown) + ":n" + std::to_string(LastShown))
                << "switched on";
            EXPECT_EQ(Q->GetRecNo(), static_cast<Integer>(Shown.size())) << "switched on";
            Q->SetFiltered(false);
          }
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
      }
}

// A pending new row (not applied) inserted ahead of row 60, after row 50, which another writer
// then deletes (committed); the rows read again (closed and opened, or refreshed), having been
// read past the new row first or not. The new row is listed once, where it stood (after row 40),
// and the next apply writes it once.
TEST_F(OneWayHiddenRowsDbTest, APendingNewRowWhoseRowAboveAnotherWriterDeletedStaysWhereItStood) {
  const std::string Shown =
      "10:n10,20:n20,30:n30,40:n40,55:a55,60:n60,70:n70,80:n80,90:n90,100:n100,";
  for (const bool Reopen : {true, false})
    for (const bool ReadPast : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(Reopen ? "closed and opened" : "refreshed") +
                     (ReadPast ? ", read past first" : "") + (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = NewOneWay(WholeRows, {});
        Q->SetFiltered(false);
        const std::string Failed = Raised([&] {
          Q->Open();
          ASSERT_TRUE(GoTo(Q, 60));
          Q->Insert();
          Set(Q, 55, u"a55");
          if (ReadPast)
            EXPECT_EQ(Listed(Q),
                      "10:n10,20:n20,30:n30,40:n40,50:n50,55:a55,60:n60,70:n70,80:n80,90:n90,"
                      "100:n100,");
          TDA_Transaction* Other = nullptr;
          TDA_Database* Cn = Connect(Other);
          livetables::RunCommitted(Session, Cn, Other, u"DELETE FROM FA WHERE ID = 50");
          if (Reopen) {
            Q->Close();
            Q->Open();
          } else {
            Q->Refresh();
          }
          EXPECT_EQ(Listed(Q), Shown) << "read again";
          EXPECT_EQ(Listed(Q), Shown) << "read a second time";
          EXPECT_TRUE(Q->GetUpdatesPending());
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(Server(), Shown) << "written once";
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
        Reseed();
      }
}
