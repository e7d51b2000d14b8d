// The rows the window-read dataset db tests read afresh: table FR (rows 10 to 80, V equal to the
// ID, named n10 to n80) read by a cached live query ordered by V, from the top or from where it is
// asked; and the walks that list the rows a read gives, with whether their row numbers follow one
// another.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace windowfixtures {

using rowwalks::Here;

// The rows as "ID:NAME," in list order, and whether their row numbers follow one another.
struct TWalk {
  std::string Rows;
  bool Numbered = true;
};

// Walked from Last up to the beginning.
inline TWalk WalkUp(TDA_Dataset* D) {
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
inline TWalk WalkWindow(TDA_Dataset* D) {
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

// How many rows a "ID:NAME," list holds.
inline Integer RowsIn(const std::string& Rows) {
  Integer N = 0;
  for (char C : Rows) N += C == ',';
  return N;
}

// FR: rows 10, 20, ..., 80 with V equal to the ID, named n10 ... n80.
inline std::string WindowScript() {
  std::string S = "CREATE TABLE FR (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));";
  for (int i = 1; i <= 8; ++i)
    S += "INSERT INTO FR VALUES (" + std::to_string(i * 10) + ", " + std::to_string(i * 10) +
         ", 'n" + std::to_string(i * 10) + "');";
  return S;
}

// FR as WindowScript seeds it, with FRX naming FR rows 70 and 30 a second time: a join over it
// lists them twice.
inline std::string DoubledScript() {
  std::string S = WindowScript();
  S += "CREATE TABLE FRX (FID INTEGER NOT NULL, TAG INTEGER NOT NULL);";
  for (int i = 1; i <= 8; ++i)
    S += "INSERT INTO FRX VALUES (" + std::to_string(i * 10) + ", 1);";
  S += "INSERT INTO FRX VALUES (70, 2);INSERT INTO FRX VALUES (30, 2);";
  return S;
}

// Master rows FRM 1 and 2 and their detail rows FRD: five under master row 1, two under 2.
inline std::string MasterDetailScript() {
  std::string S = "CREATE TABLE FRM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
                  "INSERT INTO FRM VALUES (1, 'm1');INSERT INTO FRM VALUES (2, 'm2');"
                  "CREATE TABLE FRD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));";
  for (int i = 1; i <= 7; ++i)
    S += "INSERT INTO FRD VALUES (" + std::to_string(i) + ", " + (i <= 5 ? "1" : "2") + ", 'd" +
         std::to_string(i) + "');";
  return S;
}

// A suite over FR; it creates its database itself (WindowScript and what else it needs).
class WindowDbTest : public testsupport::QueryDbTest {
protected:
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
  // FR joined to FRX (DoubledScript: rows 30 and 70 come twice), duplicates suppressed, ordered
  // by V. Refined: it reads from where it is asked, so Last reads from the bottom.
  TDA_Query* DoubledRows(bool WholeRows, bool Refined) {
    TDA_Query* Q = NewQuery(u"SELECT FR.ID, FR.V, FR.NAME FROM FR JOIN FRX ON FRX.FID = FR.ID");
    Q->KeyLinks()->SetText(u"FR.ID");
    Q->SetFetchWholeRows(WholeRows);
    Q->SetSuppressDupRecs(true);
    Q->OrderingItems()->SetText(u"By=FR.V");
    if (Refined) {
      Q->OrderingLinks()->SetText(u"FR.V=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"FR.V", u"POS", true);
      Q->SetOrderingLinkName(u"FR.V");
    }
    Q->SetOrderingItemNo(1);
    return Q;
  }
  static void Go(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return;
    FAIL() << "no row " << Id;
  }
  // The rows keyed Gone deleted in the cache (deleted rows hidden), and with a Filter (nullptr:
  // none) the rows it refuses filtered out in memory; not read again yet.
  static void Hide(TDA_Query* Q, const std::vector<Integer>& Gone, const char16_t* Filter) {
    for (const Integer Id : Gone) {
      Go(Q, Id);
      Q->Delete();
    }
    if (Filter) {
      Q->SetFilterInMemText(Filter);
      Q->SetFiltered(true);
    }
  }
  // First, or Last where ToLast says, with its scroll pair written to Seen as "bID:NAME;" and
  // "aID:NAME;", the BeforeScroll refusing it where Refuse says; the handlers gone again after.
  // The error the move raised, or rowwalks::NoException.
  static std::string ToEnd(TDA_Query* Q, bool ToLast, bool Refuse, std::string& Seen) {
    Q->SetBeforeScroll([&Seen, Refuse](TDA_Dataset* D) {
      Seen += "b" + Here(D) + ";";
      if (Refuse) throw Exception(u"refused");
    });
    Q->SetAfterScroll([&Seen](TDA_Dataset* D) { Seen += "a" + Here(D) + ";"; });
    const std::string Failed = rowwalks::Raised([&] { ToLast ? Q->Last() : Q->First(); });
    Q->SetBeforeScroll(nullptr);
    Q->SetAfterScroll(nullptr);
    return Failed;
  }
  static void Rename(TDA_Dataset* D, const String& Name) {
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // A new row in the cache, inserted before the current row.
  static void Add(TDA_Dataset* D, Integer Id, Integer V, const String& Name) {
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"V")->SetAsInteger(V);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // Runs Steps on a fresh query of each fetch mode and each reading mode in RefinedModes, then
  // takes the cache back and the server's rows with it.
  void EachQuery(const std::vector<bool>& RefinedModes,
                 const std::function<void(TDA_Query*, bool Refined)>& Steps) {
    for (const bool Refined : RefinedModes)
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Whole ? "whole rows" : "keys") +
                     (Refined ? ", read from where asked" : ", read from the top"));
        TDA_Query* Q = Rows(Whole, Refined);
        const std::string Failed = rowwalks::Raised([&] {
          Q->Open();
          Steps(Q, Refined);
        });
        EXPECT_EQ(Failed, rowwalks::NoException);
        rowwalks::Raised([&] { Q->CancelUpdates(); });
        delete Q;
        Tr->Rollback();
      }
  }
  // Steps on a fresh query of each fetch mode, read from where it is asked; the cache and the
  // server's rows are taken back after it.
  void EachMode(const std::function<void(TDA_Query*)>& Steps) {
    EachQuery({true}, [&](TDA_Query* Q, bool) { Steps(Q); });
  }
  // Walked up to the beginning and down again from where the dataset stands: the rows, numbered
  // one after another, and counted as listed.
  static void ExpectListed(TDA_Query* Q, const std::string& Expected) {
    const TWalk W = WalkWindow(Q);
    EXPECT_EQ(W.Rows, Expected);
    EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
    EXPECT_EQ(Q->RecordCount(), RowsIn(Expected));
  }
  // A window opened from the middle at row 50 (a query that reads from where it is asked),
  // standing on its first row.
  static void WindowAt50(TDA_Query* Q) {
    Q->First();
    Q->SetOrderingRefineStr(u"'50'");
    Q->Next();  // the window opens before its first row
    ASSERT_EQ(Here(Q), "50:n50");
  }
  // Read on upwards past the window's first row and down to the end: Row ("ID:NAME,") once among
  // FR's other seeded rows but row 50, each once, numbered one after another and counted.
  static void ExpectOnceAmongTheOthers(TDA_Query* Q, const std::string& Row) {
    const TWalk W = WalkWindow(Q);
    std::string Others = W.Rows;
    const std::string::size_type At = Others.find(Row);
    ASSERT_NE(At, std::string::npos) << W.Rows;
    Others.erase(At, Row.size());
    EXPECT_EQ(Others, "10:n10,20:n20,30:n30,40:n40,60:n60,70:n70,80:n80,") << W.Rows;
    EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
    EXPECT_EQ(Q->RecordCount(), 8);
  }
};

}  // namespace windowfixtures
