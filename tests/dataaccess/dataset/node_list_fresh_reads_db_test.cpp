// Rows of a buffered dataset read afresh: from the top, from the bottom (Last on a window that
// reads from where it is asked) and from the middle (a refine value), with rows another writer
// added, removed or moved between the reads, and with rows kept for pending cached changes.
// Each row is listed once, in its place, with consecutive row numbers, and the record count
// agrees with the rows listed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

// "ID:NAME" of the current row, "eof", "bof" or "none".
std::string Here(TDA_Dataset* D) {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
}

// The rows as "ID:NAME," walked from Last up to the beginning (in list order), and whether
// their row numbers follow one another.
struct TWalk {
  std::string Rows;
  bool Numbered = true;
};
TWalk WalkUp(TDA_Dataset* D) {
  TWalk W;
  Integer Below = 0;
  bool First = true;
  for (D->Last(); !D->Bof(); D->Prior()) {
    const Integer N = D->GetRecNo();
    if (!First && N != Below - 1) W.Numbered = false;
    First = false;
    Below = N;
    W.Rows = Here(D) + "," + W.Rows;
  }
  return W;
}
// From where the dataset stands: up to the beginning, then down to the end (no First or Last,
// which read a window anew).
TWalk WalkWindow(TDA_Dataset* D) {
  TWalk W;
  while (!D->Bof()) D->Prior();
  Integer Above = 0;
  bool First = true;
  for (D->Next(); !D->Eof(); D->Next()) {
    const Integer N = D->GetRecNo();
    if (!First && N != Above + 1) W.Numbered = false;
    First = false;
    Above = N;
    W.Rows += Here(D) + ",";
  }
  return W;
}
Integer RowsIn(const std::string& Rows) {
  Integer N = 0;
  for (char C : Rows) N += C == ',';
  return N;
}

class NodeListFreshReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE FR (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 8; ++i)
      S += "INSERT INTO FR VALUES (" + std::to_string(i * 10) + ", " + std::to_string(i * 10) +
           ", 'n" + std::to_string(i * 10) + "');";
    // Master rows and their detail rows: five under master row 1, two under master row 2.
    S += "CREATE TABLE FRM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
         "INSERT INTO FRM VALUES (1, 'm1');INSERT INTO FRM VALUES (2, 'm2');"
         "CREATE TABLE FRD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));";
    for (int i = 1; i <= 7; ++i)
      S += "INSERT INTO FRD VALUES (" + std::to_string(i) + ", " + (i <= 5 ? "1" : "2") +
           ", 'd" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over FR ordered by V. Refined: it reads from where it is asked (the
  // ordering link on V with the row-number parameter), so Last reads from the bottom and a
  // refine value from the middle; else every read starts at the top.
  TDA_Query* Rows(bool WholeRows, bool Refined) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME FROM FR");
    Q->KeyLinks()->SetText(u"FR.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetEditSQL()->SetText(u"UPDATE FR SET V = :V, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM FR WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO FR (ID, V, NAME) VALUES (:ID, :V, :NAME)");
    Q->SetCachedUpdates(true);
    Q->OrderingItems()->SetText(u"By=V");
    if (Refined) {
      Q->OrderingLinks()->SetText(u"V=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
      Q->SetOrderingLinkName(u"V");
    }
    Q->SetOrderingItemNo(1);
    return Q;
  }
  static void Go(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return;
    FAIL() << "no row " << Id;
  }
  static void Rename(TDA_Dataset* D, const String& Name) {
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // A new row in the cache, inserted before the current row (V = ID).
  static void Add(TDA_Dataset* D, Integer Id, Integer V, const String& Name) {
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"V")->SetAsInteger(V);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // Runs Steps on a fresh query of each fetch mode (and, with Modes, each reading mode), then
  // takes the cache back and the server's rows with it.
  void EachQuery(const std::vector<bool>& RefinedModes,
                 const std::function<void(TDA_Query*, bool Refined)>& Steps) {
    for (const bool Refined : RefinedModes)
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Whole ? "whole rows" : "keys") +
                     (Refined ? ", read from where asked" : ", read from the top"));
        TDA_Query* Q = Rows(Whole, Refined);
        const std::string Failed = Raised([&] {
          Q->Open();
          Steps(Q, Refined);
        });
        EXPECT_EQ(Failed, NoException);
        Raised([&] { Q->CancelUpdates(); });
        delete Q;
        Tr->Rollback();
      }
  }
};

}  // namespace

// Kept rows (a pending edit, a pending delete, a pending new row) with the server's rows
// changed around them by another writer, read again and walked from the bottom: each row once,
// in the server's order (a pending new row read from the bottom goes last), row numbers one
// after another, the record count that of the rows listed; a bookmark taken before the read
// finds its row after it.
TEST_F(NodeListFreshReadsDbTest, KeptRowsReadAgainFromTheBottomStayOnceInTheirPlaces) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Steps;
    const char* Up;      // read again from the bottom
    const char* Plain;   // read again from the top (when it differs)
  } Cases[] = {
      {"an edit kept, the rows around it added and removed",
       [this](TDA_Query* Q) {
         Go(Q, 50);
         Rename(Q, u"e50");
         Run(u"INSERT INTO FR VALUES (55, 55, 'o55')");
         Run(u"DELETE FROM FR WHERE ID IN (20, 40)");
       },
       "10:n10,30:n30,50:e50,55:o55,60:n60,70:n70,80:n80,", nullptr},
      {"an edit kept, its row gone",
       [this](TDA_Query* Q) {
         Go(Q, 30);
         Rename(Q, u"e30");
         Run(u"DELETE FROM FR WHERE ID = 30");
       },
       "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,", nullptr},
      {"an edit kept, another row moved before it",
       [this](TDA_Query* Q) {
         Go(Q, 30);
         Rename(Q, u"e30");
         Run(u"UPDATE FR SET V = 25 WHERE ID = 60");
       },
       "10:n10,20:n20,60:n60,30:e30,40:n40,50:n50,70:n70,80:n80,", nullptr},
      {"a delete kept, another row added",
       [this](TDA_Query* Q) {
         Go(Q, 40);
         Q->Delete();
         Run(u"INSERT INTO FR VALUES (45, 45, 'o45')");
       },
       "10:n10,20:n20,30:n30,45:o45,50:n50,60:n60,70:n70,80:n80,", nullptr},
      {"a new row kept, another row removed",
       [this](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 45, 45, u"new");
         Run(u"DELETE FROM FR WHERE ID = 70");
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,80:n80,45:new,",
       "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,80:n80,"},
  };
  for (const Case& C : Cases)
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Reopen ? ", closed and opened" : ", refreshed"));
      EachQuery({true, false}, [&](TDA_Query* Q, bool Refined) {
        C.Steps(Q);
        const RawByteString Mark = Q->GetBookmark();
        const std::string Marked = Here(Q);
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        Q->Last();
        const std::string Expected = Refined || !C.Plain ? C.Up : C.Plain;
        const Int64 Count = Q->RecordCount();
        const TWalk W = WalkUp(Q);
        EXPECT_EQ(W.Rows, Expected);
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Count, RowsIn(Expected)) << "counted right after Last";
        EXPECT_EQ(Q->RecordCount(), RowsIn(Expected)) << "counted after the walk";
        if (Marked != "bof" && Marked != "eof") {
          Q->Last();
          Q->SetBookmark(Mark);
          EXPECT_EQ(Here(Q), Marked) << "the bookmark taken before the read";
        }
      });
    }
}

// A row kept for a pending edit whose row another writer moved elsewhere in the order, read
// again from the middle (a window opened at a refine value) and walked to both ends: listed
// once, where the server now puts it.
TEST_F(NodeListFreshReadsDbTest, AKeptEditMovedByAnotherWriterIsListedOnceReadFromTheMiddle) {
  EachQuery({true}, [&](TDA_Query* Q, bool) {
    Go(Q, 70);
    Rename(Q, u"e70");
    Run(u"UPDATE FR SET V = 35 WHERE ID = 70");
    Q->SetOrderingRefineStr(u"'60'");
    const TWalk W = WalkWindow(Q);
    EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,70:e70,40:n40,50:n50,60:n60,80:n80,");
    EXPECT_TRUE(W.Numbered);
    EXPECT_EQ(Q->RecordCount(), 8);
  });
}

// Another writer gives the server a row under the key of a pending new row; the rows are read
// again. The server's row is passed by (the new row holds the key) and the new row is listed
// once; read from the bottom it goes last. No row stands empty in the server row's place and
// none of the other rows is lost.
TEST_F(NodeListFreshReadsDbTest, AServerRowUnderAPendingNewRowsKeyLeavesNoEmptyRowReadFromTheBottom) {
  struct Case {
    const char* Name;
    Integer Before;  // the new row is inserted before this row; 0: appended after the last
    Integer Id, V;
    const char* Up;     // read again from the bottom
    const char* Plain;  // read again from the top
  } Cases[] = {
      {"inserted in the middle", 50, 45, 45,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,45:new,",
       "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,70:n70,80:n80,"},
      {"appended, the server's row ordered first", 0, 90, 5,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:new,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:new,"},
  };
  for (const Case& C : Cases)
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Reopen ? ", closed and opened" : ", refreshed"));
      EachQuery({true, false}, [&](TDA_Query* Q, bool Refined) {
        if (C.Before) {
          Go(Q, C.Before);
          Add(Q, C.Id, C.V, u"new");
        } else {
          Q->Last();
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(C.Id);
          Q->FieldByName(u"V")->SetAsInteger(C.V);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
          Q->Post();
        }
        Run(u"INSERT INTO FR VALUES (" + IntToStr(C.Id) + u", " + IntToStr(C.V) + u", 'o')");
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        const std::string Expected = Refined ? C.Up : C.Plain;
        const TWalk W = WalkUp(Q);
        EXPECT_EQ(W.Rows, Expected);
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
      });
    }
}

// Duplicate keys suppressed (a join that lists each row twice): each row once, none empty,
// whichever end the rows are read from (whole rows: in key mode the row read by its key is not
// single over such a join).
TEST_F(NodeListFreshReadsDbTest, SuppressedDuplicatesLeaveNoEmptyRowReadFromTheBottom) {
  for (const bool Refined : {true, false}) {
    SCOPED_TRACE(Refined ? "read from where asked" : "read from the top");
    TDA_Query* Q = NewQuery(
        u"SELECT FR.ID, FR.V, FR.NAME FROM FR CROSS JOIN (SELECT 1 AS K FROM RDB$DATABASE "
        u"UNION ALL SELECT 2 FROM RDB$DATABASE) X");
    Q->KeyLinks()->SetText(u"FR.ID");
    Q->SetSuppressDupRecs(true);
    Q->OrderingItems()->SetText(u"By=FR.V");
    if (Refined) {
      Q->OrderingLinks()->SetText(u"FR.V=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"FR.V", u"POS", true);
      Q->SetOrderingLinkName(u"FR.V");
    }
    Q->SetOrderingItemNo(1);
    const std::string Failed = Raised([&] {
      Q->Open();
      const TWalk W = WalkUp(Q);
      EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
    });
    EXPECT_EQ(Failed, NoException);
    delete Q;
    Tr->Rollback();
  }
}

// Deleted rows shown: a row deleted in the cache is listed, and counted, wherever the rows are
// read from; read from the bottom the count right after Last is that of the rows the walk then
// lists, as it is once the buffer holds every row.
TEST_F(NodeListFreshReadsDbTest, ACachedDeleteShownIsCountedReadFromTheBottom) {
  for (const char* Step : {"none", "refresh", "reopen"}) {
    SCOPED_TRACE(Step);
    EachQuery({true, false}, [&](TDA_Query* Q, bool) {
      Q->SetFilterDeletedRecords(false);
      Go(Q, 30);
      Q->Delete();
      if (std::string(Step) == "refresh") Q->Refresh();
      if (std::string(Step) == "reopen") {
        Q->Close();
        Q->Open();
      }
      Q->Last();
      const Int64 Count = Q->RecordCount();
      const TWalk W = WalkUp(Q);
      EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      EXPECT_EQ(Count, 8) << "counted right after Last";
      EXPECT_EQ(Q->RecordCount(), 8) << "counted after the walk";
    });
  }
}

// A cached detail under its master row: a row deleted in its cache is counted while deleted
// rows are shown and left out while they are hidden, pending or applied, also before the
// detail has read all of its rows.
TEST_F(NodeListFreshReadsDbTest, ADetailsCachedDeleteIsCountedUnderItsMasterRowWhileShown) {
  for (const bool Applied : {false, true})
    for (const bool Shown : {true, false})
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Applied ? "applied" : "pending") + (Shown ? ", shown" : ", hidden") +
                     (Whole ? ", whole rows" : ", keys"));
        TDA_Query* M = NewQuery(u"SELECT ID, N FROM FRM ORDER BY ID");
        M->KeyLinks()->SetText(u"FRM.ID");
        TDA_Query* D = NewQuery(u"SELECT ID, MID, N FROM FRD ORDER BY ID");
        D->KeyLinks()->SetText(u"FRD.ID");
        D->SetRequestLive(true);
        D->SetFetchWholeRows(Whole);
        D->GetDeleteSQL()->SetText(u"DELETE FROM FRD WHERE ID = :OLD_ID");
        D->MasterLinks()->SetText(u"MID=ID");
        D->SetCachedUpdates(true);
        D->SetFilterDeletedRecords(!Shown);
        auto* Src = new TDA_DataSource(Session);
        Src->SetDataset(M);
        D->SetMasterSource(Src);
        const std::string Failed = Raised([&] {
          M->Open();
          D->Open();
          D->First();
          D->Delete();
          if (Applied) D->ApplyUpdates();
          EXPECT_EQ(D->RecordCount(), Shown ? 5 : 4);
          D->Last();
          EXPECT_EQ(D->RecordCount(), Shown ? 5 : 4) << "with every row read";
        });
        EXPECT_EQ(Failed, NoException);
        Raised([&] { D->CancelUpdates(); });
        delete D;
        delete Src;
        delete M;
        Tr->Rollback();
      }
}
