// A kept edit whose server row another statement deleted and a read found gone, read again from
// the top, from the middle and from the bottom: first among the rows, one or two of them, or
// between two rows; its key given back behind a row another writer added, or with another
// ordering value. And in key mode, keys of CHAR and VARCHAR columns with trailing blanks, alone
// and together: what a re-read lists and what the apply writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using windowfixtures::Here;
using windowfixtures::TWalk;
using windowfixtures::WalkWindow;

class FoundGoneFirstReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = windowfixtures::WindowScript();
    S += "CREATE TABLE KT (K1 CHAR(3) NOT NULL, K2 VARCHAR(6) NOT NULL, NAME VARCHAR(20),"
         "  PRIMARY KEY (K1, K2));"
         "INSERT INTO KT VALUES ('a', 'x', 'n1');"
         "INSERT INTO KT VALUES ('a', 'y  ', 'n2');"
         "INSERT INTO KT VALUES ('b  ', 'z', 'n3');";
    CreateDatabase({.Script = S});
  }
  // A server row of FR: ordering value, ID, name.
  struct TServerRow {
    int V;
    int Id;
    std::string Name;
  };
  static std::string ListOf(std::vector<TServerRow> Rows) {
    std::ranges::sort(Rows, {}, &TServerRow::V);
    std::string L;
    for (const TServerRow& R : Rows) L += std::to_string(R.Id) + ":" + R.Name + ",";
    return L;
  }
  static void Ins(FoundGoneFirstReadsDbTest* T, int Id, int V, const std::string& Name) {
    T->Run(Utf8ToString("INSERT INTO FR VALUES (" + std::to_string(Id) + ", " + std::to_string(V) +
                        ", '" + Name + "')"));
  }
  enum class TRead { Refresh, Reopen, Middle, Bottom };
  // The rows read again: Refresh, Close+Open, from the middle (a refine value of 60), or from
  // the bottom (Refresh on the last row).
  static void ReadAgain(TDA_Query* Q, TRead Read) {
    switch (Read) {
      case TRead::Refresh: Q->Refresh(); break;
      case TRead::Reopen:
        Q->Close();
        Q->Open();
        break;
      case TRead::Middle: Q->SetOrderingRefineStr(u"'60'"); break;
      case TRead::Bottom:
        Q->Last();
        Q->Refresh();
        break;
    }
  }
  // Count rows from First on kept for an edit ("e<ID>") and found gone; the server gives First's
  // key back behind a row another writer adds before it; the rows read again as Read says: the
  // walk lists Rows, numbered one after another, and the count is the server's rows + the rest.
  // With NewRow, a new row of the cache (12:a) stands between the first two.
  void GoneRunReadAgain(int First, int Count, TRead Read, const std::string& Rows,
                        bool NewRow = false) {
    const bool Refined = Read == TRead::Middle || Read == TRead::Bottom;
    EachQuery({Refined}, [&](TDA_Query* Q, bool) {
      for (int G = First; G < First + 10 * Count; G += 10) {
        Go(Q, G);
        Rename(Q, Utf8ToString("e" + std::to_string(G)));
        Run(Utf8ToString("DELETE FROM FR WHERE ID = " + std::to_string(G)));
      }
      if (NewRow) {
        Go(Q, First + 10);
        Add(Q, First + 2, First + 2, u"a");
      }
      Q->Refresh();
      Ins(this, First - 5, First - 5, "n");
      Ins(this, First, First, "z");
      ReadAgain(Q, Read);
      const TWalk W = WalkWindow(Q);
      EXPECT_EQ(W.Rows, Rows);
      EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
      EXPECT_EQ(Q->RecordCount(), NewRow ? 10 : 9);
    });
  }
};

// Rows of FR kept for an edit (renamed "e<ID>") whose server rows another statement deletes, a
// Refresh finding them gone; then the server gives a key back, or not, and the rows are read
// again from the top (Refresh, Close+Open), from the middle (a refine value) or from the bottom
// (Refresh on the last row). Each kept row is listed once, with its edit, in its place; the walk's row numbers follow
// one another, the count is the server's rows, a bookmark taken before and a Locate reach it, and
// a current row that stood on it before a Refresh still stands on it.
TEST_F(FoundGoneFirstReadsDbTest, AFoundGoneKeptEditIsListedOnceWhereverTheReadStarts) {
  enum class TBack { None, BehindANewRow, AboveTheWindow };
  struct TCase {
    const char* What;
    std::vector<int> Gone;  // the kept rows found gone; the current row stands on the first
    TBack Back;             // the first one's key given back by another writer
  } const Cases[] = {
      {"first", {10}, TBack::None},
      {"first two", {10, 20}, TBack::None},
      {"first, key back behind a new row", {10}, TBack::BehindANewRow},
      {"first, key back with another ordering value", {10}, TBack::AboveTheWindow},
      {"after 60", {70}, TBack::None},
      {"after 60, key back behind a new row", {70}, TBack::BehindANewRow},
      {"after 60, key back above the window's start", {70}, TBack::AboveTheWindow},
  };
  const struct {
    const char* What;
    TRead Read;
  } Reads[] = {{"Refresh", TRead::Refresh},
               {"Close+Open", TRead::Reopen},
               {"from the middle", TRead::Middle},
               {"from the bottom", TRead::Bottom}};
  for (const auto& R : Reads)
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + ", read again " + R.What);
      const bool Refined = R.Read == TRead::Middle || R.Read == TRead::Bottom;
      EachQuery({Refined}, [&](TDA_Query* Q, bool) {
        std::vector<TServerRow> Server;
        for (int I = 10; I <= 80; I += 10) Server.push_back({I, I, "n" + std::to_string(I)});
        for (const int G : C.Gone) {
          Go(Q, G);
          Rename(Q, Utf8ToString("e" + std::to_string(G)));
        }
        const int Id = C.Gone.front();
        Go(Q, Id);
        const RawByteString Mark = Q->GetBookmark();
        for (const int G : C.Gone) {
          Run(Utf8ToString("DELETE FROM FR WHERE ID = " + std::to_string(G)));
          for (TServerRow& S : Server)
            if (S.Id == G) S.Name = "e" + std::to_string(G);
        }
        Q->Refresh();
        ASSERT_EQ(Here(Q), std::to_string(Id) + ":e" + std::to_string(Id)) << "found gone";
        switch (C.Back) {
          case TBack::None: break;
          case TBack::BehindANewRow:
            Ins(this, Id - 5, Id - 5, "n");
            Ins(this, Id, Id, "z");
            Server.push_back({Id - 5, Id - 5, "n"});
            break;
          case TBack::AboveTheWindow:
            // Its server row now orders right after 30: above the window a refine value of 60
            // opens, and ahead of the row 20 a kept row 10 followed.
            Ins(this, Id, 35, "z");
            for (TServerRow& S : Server)
              if (S.Id == Id) S.V = 35;
            break;
        }
        // A Refresh keeps the current row by its bookmark, not by its row number.
        if (R.Read == TRead::Refresh) Q->SetRefreshAction(raKeepDataPos);
        ReadAgain(Q, R.Read);
        if (R.Read == TRead::Refresh)
          EXPECT_EQ(Here(Q), std::to_string(Id) + ":e" + std::to_string(Id))
              << "the current row after the Refresh";
        const TWalk W = WalkWindow(Q);
        EXPECT_EQ(W.Rows, ListOf(Server));
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), static_cast<Integer>(Server.size()));
        Q->SetBookmark(Mark);
        EXPECT_EQ(Here(Q), std::to_string(Id) + ":e" + std::to_string(Id)) << "the bookmark";
        Q->First();
        EXPECT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
        EXPECT_EQ(Here(Q), std::to_string(Id) + ":e" + std::to_string(Id)) << "the Locate";
      });
    }
}

// A kept edit found gone that stood first, read again from the top while its key comes back
// behind a new row: the fetch that links it ahead of the new row reads on to its key before a
// row is shown. Stepped through one row at a time from First, RecNo and the rows met follow the
// final list: the kept row is met once, second.
TEST_F(FoundGoneFirstReadsDbTest, AWalkFromFirstMeetsAKeptRowTakenInFurtherDownOnce) {
  EachQuery({false, true}, [&](TDA_Query* Q, bool) {
    Go(Q, 10);
    Rename(Q, u"e10");
    Run(u"DELETE FROM FR WHERE ID = 10");
    Q->Refresh();
    ASSERT_EQ(Here(Q), "10:e10");
    for (int I = 1; I <= 3; ++I) Ins(this, I, I, "n" + std::to_string(I));
    Ins(this, 10, 10, "z");
    Go(Q, 10);
    const RawByteString Mark = Q->GetBookmark();
    Q->Close();
    Q->Open();
    // Asked before any move: the fetch that linked the kept row read on to its key.
    EXPECT_EQ(Q->GetRecNo(), 1);
    EXPECT_EQ(Q->RecordCount(), 11);
    Q->SetBookmark(Mark);
    EXPECT_EQ(Here(Q), "10:e10");
    EXPECT_EQ(Q->GetRecNo(), 4);
    std::string Met;
    std::string Numbers;
    for (Q->First(); !Q->Eof(); Q->Next()) {
      Met += Here(Q) + ",";
      Numbers += std::to_string(Q->GetRecNo()) + ",";
    }
    EXPECT_EQ(Met, "1:n1,2:n2,3:n3,10:e10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    EXPECT_EQ(Numbers, "1,2,3,4,5,6,7,8,9,10,11,");
    EXPECT_EQ(Q->RecordCount(), 11);
    Q->ApplyUpdates();
    Q->Close();
    Q->Open();
    EXPECT_EQ(rowwalks::Listed(Q), Met) << "written onto the server's row";
  });
}

// A kept edit of the KT row whose VARCHAR key ends in blanks, found gone, its key given back
// behind a row another writer added: read again from the top, whole rows or keys, the row is
// listed once, with the edit, where its key comes, and the apply writes the edit onto it.
TEST_F(FoundGoneFirstReadsDbTest, AFoundGoneKeyEndingInBlanksIsTakenInWhereItComesBack) {
  for (const char* Keys : {"KT.K1\r\nKT.K2", "KT.K2"})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Keys) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT K1, K2, NAME FROM KT ORDER BY K1, K2");
      Q->KeyLinks()->SetText(Utf8ToString(Keys));
      Q->SetRequestLive(true);
      Q->SetFetchWholeRows(Whole);
      Q->GetEditSQL()->SetText(
          u"UPDATE KT SET K1 = :K1, K2 = :K2, NAME = :NAME WHERE K1 = :OLD_K1 AND K2 = :OLD_K2");
      Q->SetCachedUpdates(true);
      const auto List = [](TDA_Dataset* D) {
        std::string L;
        for (D->First(); !D->Eof(); D->Next())
          L += StringToUtf8(D->FieldByName(u"K2")->GetAsString()) + ":" +
               StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
        return L;
      };
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        Q->Next();
        ASSERT_EQ(StringToUtf8(Q->FieldByName(u"K2")->GetAsString()), "y");
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"m");
        Q->Post();
        Run(u"DELETE FROM KT WHERE K2 = 'y'");
        Q->Refresh();
        ASSERT_EQ(List(Q), "x:n1,y:m,z:n3,");
        Run(u"INSERT INTO KT VALUES ('a', 'xz', 'n')");
        Run(u"INSERT INTO KT VALUES ('a', 'y  ', 'z')");
        Q->Close();
        Q->Open();
        EXPECT_EQ(List(Q), "x:n1,xz:n,y:m,z:n3,");
        EXPECT_EQ(Q->RecordCount(), 4);
        Q->ApplyUpdates();
        Q->Close();
        Q->Open();
        EXPECT_EQ(List(Q), "x:n1,xz:n,y:m,z:n3,") << "written onto the server's row";
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// Kept edits found gone one right after the other (two first among the rows, three first, or
// two after 50); the server gives the first one's key back behind a row another writer added.
// Read again from the top, the middle or the bottom, the others stand right after the first, as
// they stood, and not ahead of the new row or after the last row.
TEST_F(FoundGoneFirstReadsDbTest, AFoundGoneRowStaysBehindTheKeptRowItFollowedWhenThatOneIsTakenIn) {
  const struct {
    int First;
    int Count;
    std::string Rows;
  } Cases[] = {
      {10, 2, "5:n,10:e10,20:e20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {10, 3, "5:n,10:e10,20:e20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {60, 2, "10:n10,20:n20,30:n30,40:n40,50:n50,55:n,60:e60,70:e70,80:n80,"},
  };
  const struct {
    const char* What;
    TRead Read;
  } Reads[] = {{"Refresh", TRead::Refresh},
               {"Close+Open", TRead::Reopen},
               {"from the middle", TRead::Middle},
               {"from the bottom", TRead::Bottom}};
  for (const auto& R : Reads)
    for (const auto& C : Cases) {
      // The first rows read again from the middle, the first taken in above the window's start:
      // AFoundGoneRowFirstReadFromTheMiddleStaysBehindTheKeptRowItFollowed.
      if (R.Read == TRead::Middle && C.First == 10) continue;
      SCOPED_TRACE(std::to_string(C.First) + " and " + std::to_string(C.Count - 1) +
                   " rows after it, read again " + R.What);
      GoneRunReadAgain(C.First, C.Count, R.Read, C.Rows);
    }
}

// A new row of the cache stood between two kept edits found gone, first among the rows; the
// server gives the first one's key back behind a row another writer added. Read again from the
// top or the bottom, the new row and the second stand right after the first, as they stood.
TEST_F(FoundGoneFirstReadsDbTest, ANewRowAndAFoundGoneRowStayBehindTheKeptRowTheyFollowed) {
  for (const TRead R : {TRead::Refresh, TRead::Reopen, TRead::Bottom}) {
    SCOPED_TRACE(static_cast<int>(R));
    GoneRunReadAgain(10, 2, R, "5:n,10:e10,12:a,20:e20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,",
                     true);
  }
}

// Kept edits found gone one right after the other, first among the rows; the server gives the
// first one's key back behind a row another writer added. Read again from the middle (the
// window opening at 60), the first is taken in as the rows read upwards reach its key, above
// the window's start: the others stand right after it, as they stood, not after the last row.
TEST_F(FoundGoneFirstReadsDbTest, AFoundGoneRowFirstReadFromTheMiddleStaysBehindTheKeptRowItFollowed) {
  const struct {
    int Count;
    std::string Rows;
  } Cases[] = {
      {2, "5:n,10:e10,20:e20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {3, "5:n,10:e10,20:e20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE("10 and " + std::to_string(C.Count - 1) + " rows after it");
    GoneRunReadAgain(10, C.Count, TRead::Middle, C.Rows);
  }
}

// A one-way cursor reads the same rows again from the top, twice: a kept edit found gone, first
// among the rows or after 20, is met once where it stood, or where its key comes back behind a
// row another writer added; one another writer moved down (not gone) is met once, where the
// server's row comes.
TEST_F(FoundGoneFirstReadsDbTest, AOneWayCursorMeetsAFoundGoneKeptEditOnce) {
  enum class TServer { Gone, BackBehindANewRow, MovedDown };
  const struct {
    int Id;
    TServer Server;
    std::string Met;
  } Cases[] = {
      {10, TServer::Gone, "10:e10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {10, TServer::BackBehindANewRow,
       "5:n,10:e10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {10, TServer::MovedDown, "20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,10:e10,80:n80,"},
      {30, TServer::Gone, "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {30, TServer::BackBehindANewRow,
       "10:n10,20:n20,25:n,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {30, TServer::MovedDown, "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,30:e30,80:n80,"},
      {80, TServer::Gone, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:e80,"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::to_string(C.Id) + ", case " + std::to_string(static_cast<int>(C.Server)) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, false);
      Q->SetUnidirectional(true);
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != C.Id) Q->Next();
        ASSERT_FALSE(Q->Eof());
        const String Mine = Utf8ToString("e" + std::to_string(C.Id));
        Rename(Q, Mine);
        const std::string Id = std::to_string(C.Id);
        if (C.Server == TServer::MovedDown)
          Run(Utf8ToString("UPDATE FR SET V = 75 WHERE ID = " + Id));
        else
          Run(Utf8ToString("DELETE FROM FR WHERE ID = " + Id));
        Q->Refresh();
        if (C.Server == TServer::BackBehindANewRow) {
          Ins(this, C.Id - 5, C.Id - 5, "n");
          Ins(this, C.Id, C.Id, "z");
        }
        for (int Read = 1; Read <= 2; ++Read) {
          SCOPED_TRACE("read " + std::to_string(Read));
          Q->Close();
          Q->Open();
          std::string Met;
          for (; !Q->Eof(); Q->Next()) Met += Here(Q) + ",";
          EXPECT_EQ(Met, C.Met);
        }
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// Key mode over KT, keyed by a CHAR and a VARCHAR column (each alone, or both), with values that
// end in blanks. A row edited and applied in the open transaction, then changed again (its name,
// or its key to another one ending in blanks): a Refresh lists every row once and counts three; a
// Locate of the key as written finds the row; the apply and commit write the change onto the row
// and nothing else.
TEST_F(FoundGoneFirstReadsDbTest, KeysEndingInBlanksFindTheirRowsInKeyMode) {
  struct TCase {
    const char* What;
    const char* Keys;
    const char* K1;  // the row changed
    const char* K2;
    const char* NewK2;  // its key edited to this since the apply, else renamed
    std::string Written;  // the server after the apply and commit, shown
  } const Cases[] = {
      {"two columns, renamed", "KT.K1\r\nKT.K2", "a", "y  ", nullptr,
       "a|x|n1,a|y|m2,b|z|n3,"},
      {"two columns, key edited", "KT.K1\r\nKT.K2", "a", "y  ", "w  ",
       "a|w|m1,a|x|n1,b|z|n3,"},
      {"two columns, CHAR padded", "KT.K1\r\nKT.K2", "b  ", "z", nullptr,
       "a|x|n1,a|y|n2,b|z|m2,"},
      {"VARCHAR alone, renamed", "KT.K2", "a", "y  ", nullptr, "a|x|n1,a|y|m2,b|z|n3,"},
      {"VARCHAR alone, key edited", "KT.K2", "a", "y  ", "w  ", "a|w|m1,a|x|n1,b|z|n3,"},
  };
  const auto List = [](TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(D->FieldByName(u"K1")->GetAsString()) + "|" +
           StringToUtf8(D->FieldByName(u"K2")->GetAsString()) + "|" +
           StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
    return L;
  };
  const auto Find = [](TDA_Dataset* D, const std::string& K1, const std::string& K2) {
    for (D->First(); !D->Eof(); D->Next())
      if (StringToUtf8(D->FieldByName(u"K1")->GetAsString()) == K1 &&
          StringToUtf8(D->FieldByName(u"K2")->GetAsString()) == K2)
        return true;
    return false;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT K1, K2, NAME FROM KT ORDER BY K1, K2");
    Q->KeyLinks()->SetText(Utf8ToString(C.Keys));
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(false);
    Q->GetEditSQL()->SetText(
        u"UPDATE KT SET K1 = :K1, K2 = :K2, NAME = :NAME WHERE K1 = :OLD_K1 AND K2 = :OLD_K2");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM KT WHERE K1 = :OLD_K1 AND K2 = :OLD_K2");
    Q->GetInsertSQL()->SetText(u"INSERT INTO KT (K1, K2, NAME) VALUES (:K1, :K2, :NAME)");
    Q->SetCachedUpdates(true);
    const std::string Failed = rowwalks::Raised([&] {
      Q->Open();
      // Shown without trailing blanks.
      const auto Trim = [](std::string V) { return V.erase(V.find_last_not_of(' ') + 1); };
      const std::string K1 = Trim(C.K1);
      ASSERT_TRUE(Find(Q, K1, Trim(C.K2))) << List(Q);
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"m1");
      Q->Post();
      Q->ApplyUpdates();
      ASSERT_TRUE(Find(Q, K1, Trim(C.K2))) << List(Q);
      Q->Edit();
      if (C.NewK2)
        Q->FieldByName(u"K2")->SetAsString(Utf8ToString(C.NewK2));
      else
        Q->FieldByName(u"NAME")->SetAsString(u"m2");
      Q->Post();
      Q->Refresh();
      const std::string Shown = List(Q);
      EXPECT_EQ(Q->RecordCount(), 3) << Shown;
      const std::string K2 = C.NewK2 ? C.NewK2 : C.K2;
      EXPECT_EQ(std::count(Shown.begin(), Shown.end(), ','), 3) << Shown;
      EXPECT_TRUE(Find(Q, K1, Trim(K2))) << Shown;
      // Located by the key as written, blanks and all, and as shown.
      for (const std::string& Sought : {K2, Trim(K2)}) {
        Q->First();
        EXPECT_TRUE(Q->Locate(u"K1;K2", VarArrayOf({Variant(Utf8ToString(K1)),
                                                    Variant(Utf8ToString(Sought))}), {}))
            << "[" << Sought << "] " << Shown;
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()), C.NewK2 ? "m1" : "m2");
      }
      Q->ApplyUpdates();
      Tr->Commit();
      Q->Close();
      Q->Open();
      EXPECT_EQ(List(Q), C.Written);
    });
    EXPECT_EQ(Failed, rowwalks::NoException);
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    // Back to the rows the suite wrote.
    Run(u"DELETE FROM KT");
    Run(u"INSERT INTO KT VALUES ('a', 'x', 'n1')");
    Run(u"INSERT INTO KT VALUES ('a', 'y  ', 'n2')");
    Run(u"INSERT INTO KT VALUES ('b  ', 'z', 'n3')");
    Tr->Commit();
  }
}

}  // namespace
