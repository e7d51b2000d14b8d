// A one-way cursor standing on a row it hides: the row it deleted in the cache, with deleted rows
// hidden and a filter hiding rows around it. Moves on and back from there, First and Last, a
// second delete, the deleted rows shown again, a free of the server resources, a search, an
// apply, a retaining rollback and a close and open; each in both fetch modes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::GoTo;
using rowwalks::Here;
using rowwalks::NoException;
using rowwalks::Raised;

struct TWalk;

class OneWayHiddenStandsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE HS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'f'; ++C)
      S += "INSERT INTO HS VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  // A one-way cached query over HS (rows 1 to 6) whose filter hides the rows in Hidden; without
  // the cache, a post goes straight to the server.
  TDA_Query* NewOneWay(bool KeyMode, const std::set<Integer>& Hidden, bool TwoWay = false,
                       bool Cached = true) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM HS ORDER BY ID");
    Q->KeyLinks()->SetText(u"HS.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO HS (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE HS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM HS WHERE ID = :OLD_ID");
    Q->SetUnidirectional(!TwoWay);
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetCachedUpdates(Cached);
    if (!Hidden.empty()) {
      Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = !Hidden.count(R->ByName(u"ID")->GetAsInteger());
      });
      Q->SetFiltered(true);
    }
    return Q;
  }
  // Runs the steps, separated by spaces, and answers where the dataset stood after each as
  // "step=where" (the error raised instead, if any), then "|" and the rows from there to the end
  // (unless Rest is false).
  //   gN  the row of ID N, walked to from the first row
  //   d   Delete            n  Next          p  Prior          mK  MoveBy(K)
  //   f   First             l  Last          F  FreeServerResources
  //   c   RecordCount (answered as c:N)      LN Locate ID N (answered as LN:0/1)
  //   kN  Lookup of NAME by ID N, the current row kept (answered as kN:name, kN:- not found)
  //   s0  deleted rows shown, s1 hidden      a  ApplyUpdates  r  the transaction rolled back
  //   o   Close and Open                        retaining
  //   v   InvalidateRows
  //   iN  a row of ID N inserted before the current row (NAME "x") and posted
  //   AN  a row of ID N appended (NAME "y") and posted
  //   R   RowNum (answered as R:N)       XN  the row of ID N deleted on the server by another
  //                                          statement of the transaction
  //   eN  the current row's ID set to N, posted      E  its NAME set to "z", posted
  //   C   the transaction committed retaining         h  the filter switched off / on
  std::string Run(TDA_Query* Q, const std::string& Steps, bool Rest = true) {
    std::string Out;
    size_t At = 0;
    while (At < Steps.size()) {
      size_t End = Steps.find(' ', At);
      if (End == std::string::npos) End = Steps.size();
      const std::string S = Steps.substr(At, End - At);
      At = End + 1;
      std::string Answer;
      const std::string E = Raised([&] {
        const char K = S[0];
        if (K == 'N') {
          Answer = Q->Locate(u"NAME", Variant(Utf8ToString(S.substr(1))), {}) ? ":1" : ":0";
          return;
        }
        if (K == 'S') {
          const size_t Dot = S.find('.');
          Answer = Q->Locate(u"ID", Variant(std::stoi(S.substr(1, Dot - 1))), {},
                             std::stoi(S.substr(Dot + 1)))
                       ? ":1"
                       : ":0";
          return;
        }
        const Integer N = S.size() > 1 ? std::stoi(S.substr(1)) : 0;
        switch (K) {
          case 'g': if (!GoTo(Q, N)) Answer = ":missing"; break;
          case 'd': Q->Delete(); break;
          case 'n': Q->Next(); break;
          case 'p': Q->Prior(); break;
          case 'm': Answer = ":" + std::to_string(Q->MoveBy(N)); break;
          case 'f': Q->First(); break;
          case 'l': Q->Last(); break;
          case 'F': Q->FreeServerResources(); break;
          case 'c': Answer = ":" + std::to_string(Q->RecordCount()); break;
          case 'L': Answer = Q->Locate(u"ID", Variant(N), {}) ? ":1" : ":0"; break;
          case 'k': {
            const Variant V = Q->Lookup(u"ID", Variant(N), u"NAME");
            Answer = VarIsNull(V) || VarIsEmpty(V) ? ":-" : ":" + StringToUtf8(VarToStr(V));
            break;
          }
          case 's': Q->SetPubFilterDeletedRecords(N != 0); break;
          case 'a': Q->ApplyUpdates(); break;
          case 'r': Tr->RollbackRetaining(); break;
          case 'o': Q->Close(); Q->Open(); break;
          case 'v': Q->InvalidateRows(); break;
          case 'e':
          case 'E':
            Q->Edit();
            if (K == 'e')
              Q->FieldByName(u"ID")->SetAsInteger(N);
            else
              Q->FieldByName(u"NAME")->SetAsString(u"z");
            Q->Post();
            break;
          case 'C':
            Tr->CommitRetaining();
            Committed = true;
            break;
          case 'h': Q->SetFiltered(!Q->GetFiltered()); break;
          case 'i': Add(Q, false, N); break;
          case 'A': Add(Q, true, N); break;
          case 'R': Answer = ":" + std::to_string(Q->RowNum()); break;
          case 'X': QueryDbTest::Run(u"DELETE FROM HS WHERE ID = " + IntToStr(N)); break;
          default: ADD_FAILURE() << "no step " << S;
        }
      });
      Out += S + Answer + "=" + (E == NoException ? Here(Q) : "raised " + E) + " ";
    }
    if (!Rest) return Out;
    Out += "|";
    for (int Guard = 0; !Q->Eof() && Guard < 20; ++Guard) {
      Out += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ",";
      Q->Next();
    }
    return Out;
  }
  void RunAll(const std::vector<TWalk>& Cases);
  // A step committed (C): the table is put back as the suite made it, for the cases after.
  bool Committed = false;
  void PutTableBack() {
    if (!std::exchange(Committed, false)) return;
    if (Tr->Started()) Tr->Rollback();
    QueryDbTest::Run(u"DELETE FROM HS");
    for (char C = 'a'; C <= 'f'; ++C)
      QueryDbTest::Run(u"INSERT INTO HS VALUES (" + IntToStr(C - 'a' + 1) + u", '" +
                       String(1, char16_t(C)) + u"')");
    Tr->Commit();
  }
  // The steps Before, then After, run with and without the server resources given back between
  // them, in both fetch modes: every answer and the rows left read the same.
  void ExpectAFreeChangesNothing(const std::set<Integer>& Hidden, const char* Before,
                                 const char* After, bool Cached = true);
  static void Add(TDA_Query* Q, bool Append, Integer Id) {
    Append ? Q->Append() : Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"NAME")->SetAsString(Append ? u"y" : u"x");
    Q->Post();
  }
};

struct TWalk {
  std::set<Integer> Hidden;  // rows the filter hides
  const char* Steps;
  const char* Expected;  // Run's answer
  bool TwoWay = false;   // a scrollable cursor instead
};

// Each case in both fetch modes, on a fresh cursor, the changes left unapplied.

// The server resources given back while the cursor stands on the row it deleted in the cache (or
// on a row after such a row): the next read opens the cursor again, reads up to that row and
// stands on it again, hidden; a move on goes on from it (Next to the row after it) and a record
// count leaves it there. Counted from the place the deleted row had without the row read again,
// Next skipped the row after it.
TEST_F(OneWayHiddenStandsDbTest, AFreeOnTheRowDeletedInTheCacheReadsOnFromTheRowAfterIt) {
  RunAll({
      {{}, "g3 d F n", "g3=3:c d=: F=: n=4:d |4,5,6,"},
      {{}, "g3 d F m2", "g3=3:c d=: F=: m2:2=5:e |5,6,"},
      {{}, "g3 d F m4", "g3=3:c d=: F=: m4:3=eof |"},
      {{}, "g1 d F n", "g1=1:a d=: F=: n=2:b |2,3,4,5,6,"},
      {{}, "g6 d F n", "g6=6:f d=: F=: n=eof |"},
      {{}, "g3 d n d F n", "g3=3:c d=: n=4:d d=: F=: n=5:e |5,6,"},
      {{2, 4}, "g3 d F n", "g3=3:c d=: F=: n=5:e |5,6,"},
      {{}, "g3 d F c", "g3=3:c d=: F=: c:5=: |,4,5,6,"},
      {{}, "g3 d F L5", "g3=3:c d=: F=: L5:1=5:e |5,6,"},
      {{}, "g3 d F f", "g3=3:c d=: F=: f=1:a |1,2,4,5,6,"},
      {{}, "g3 d F l", "g3=3:c d=: F=: l=6:f |6,"},
      {{}, "g3 d F a n", "g3=3:c d=: F=: a=bof n=4:d |4,5,6,"},
  });
}

// The server resources given back while the cursor stands before its first row (a Prior from a
// row, or from the row it deleted in the cache): the next move reads up to that place again and
// goes on from the rows shown before it. Read up to the beginning's own number, Next showed a row
// the cursor had passed (the row before the deleted one) and went on from there; before the first
// row of all it was read up to that row, and Next went past it to the second.
TEST_F(OneWayHiddenStandsDbTest, AFreeBeforeTheFirstRowReadsOnFromTheRowsShownBefore) {
  RunAll({
      {{}, "g3 d p F n", "g3=3:c d=: p=bof F=bof n=4:d |4,5,6,"},
      {{}, "g3 d p F m2", "g3=3:c d=: p=bof F=bof m2:2=5:e |5,6,"},
      {{2, 4}, "g3 d p F n", "g3=3:c d=: p=bof F=bof n=5:e |5,6,"},
      {{}, "g3 p F n", "g3=3:c p=bof F=bof n=3:c |3,4,5,6,"},
      // Before the first row of all (a Prior from it), no row shown before the place.
      {{}, "g1 p F n", "g1=1:a p=bof F=bof n=1:a |1,2,3,4,5,6,"},
      {{1}, "g2 p F n", "g2=2:b p=bof F=bof n=2:b |2,3,4,5,6,"},
  });
}

// Back before the first row from the row the cursor deleted in the cache, with the filter hiding
// rows on both sides of it: Next from there lands on the first row shown after the deleted one,
// as it does with no row hidden before it. It went nowhere, the dataset still before its first
// row, and only a second Next showed a row.
TEST_F(OneWayHiddenStandsDbTest, NextFromBeforeTheFirstRowAfterLeavingTheDeletedRow) {
  RunAll({
      {{}, "g3 d p n", "g3=3:c d=: p=bof n=4:d |4,5,6,"},
      {{4}, "g3 d p n", "g3=3:c d=: p=bof n=5:e |5,6,"},
      {{2, 4}, "g3 d p n", "g3=3:c d=: p=bof n=5:e |5,6,"},
      {{2, 4}, "g3 d m-1 n", "g3=3:c d=: m-1:0=bof n=5:e |5,6,"},
      {{2, 4}, "g3 d p m2", "g3=3:c d=: p=bof m2:2=6:f |6,"},
      {{2, 4}, "g3 p n", "g3=3:c p=bof n=3:c |3,5,6,"},
      {{1, 2}, "g3 d p n", "g3=3:c d=: p=bof n=4:d |4,5,6,"},
  });
}

// A move back from the row the cursor deleted in the cache lands on the shown row it still holds
// before that row (a new row it added before it, or an applied new row it deleted again), and
// answers one row back; with none held it stands before the first row, answering 0, and Next
// reads on from the deleted row. Counted from the place kept for the deleted row, Prior went
// before the row held and answered 0; from the last row deleted, it read on to the end and stood
// past the last row, answering several rows back.
TEST_F(OneWayHiddenStandsDbTest, AMoveBackFromTheRowDeletedInTheCacheLandsOnTheRowHeldBeforeIt) {
  RunAll({
      {{}, "i0 n d p n", "i0=0:x n=1:a d=: p=0:x n=2:b |2,3,4,5,6,"},
      {{}, "i0 n d m-1", "i0=0:x n=1:a d=: m-1:-1=0:x |0,2,3,4,5,6,"},
      {{}, "i0 n d m-5 n", "i0=0:x n=1:a d=: m-5:-1=bof n=0:x |0,2,3,4,5,6,"},
      {{2}, "i0 n d p n", "i0=0:x n=1:a d=: p=0:x n=3:c |3,4,5,6,"},
      {{}, "g1 A41 a d p", "g1=1:a A41=41:y a=41:y d=: p=1:a |1,2,3,4,5,6,"},
      {{}, "g3 d m-10 n", "g3=3:c d=: m-10:0=bof n=4:d |4,5,6,"},
      {{}, "g6 d p n", "g6=6:f d=: p=bof n=eof |"},
      {{}, "g6 d m-3 n", "g6=6:f d=: m-3:0=bof n=eof |"},
      {{5, 6}, "g4 d p n", "g4=4:d d=: p=bof n=eof |"},
  });
}

// Deleted rows shown again while the cursor stands on the row it deleted in the cache: that row
// shows its values where it stands, a move back from it goes before it (none held) or onto the
// row held before it, and Next reads on to the row after it. Left with its fields cleared, the
// row showed empty, and Prior, counting from it as from a place between rows, landed on that
// same row answering one row back.
TEST_F(OneWayHiddenStandsDbTest, DeletedRowsShownOnTheRowDeletedInTheCacheShowItsValues) {
  RunAll({
      {{}, "g3 d s0 n", "g3=3:c d=: s0=3:c n=4:d |4,5,6,"},
      {{}, "g3 d s0 m-1 n", "g3=3:c d=: s0=3:c m-1:0=bof n=3:c |3,4,5,6,"},
      {{4}, "g3 d s0 n", "g3=3:c d=: s0=3:c n=5:e |5,6,"},
      {{}, "i0 n d s0 p", "i0=0:x n=1:a d=: s0=1:a p=0:x |0,1,2,3,4,5,6,"},
      {{}, "g3 d s0 s1 s0", "g3=3:c d=: s0=3:c s1=4:d s0=4:d |4,5,6,"},
      {{}, "g3 d s0 c", "g3=3:c d=: s0=3:c c:6=3:c |3,4,5,6,"},
  });
}

// Standing on the row held before the row it deleted in the cache, the cursor having let rows
// go before (it read on to row 2 or 3 first), a move on reads past the deleted row to the rows
// after it, counted one each. The hidden row held numbered the rows it held from zero, not from
// the rows let go: the fetch that let it go numbered them again, and Next stood before the first
// row, MoveBy(2) one row short.
TEST_F(OneWayHiddenStandsDbTest, AMoveOnFromTheRowHeldBeforeTheDeletedRowCountsTheRowsAfterIt) {
  RunAll({
      {{}, "g2 i0 n d p n", "g2=2:b i0=0:x n=2:b d=: p=0:x n=3:c |3,4,5,6,"},
      {{}, "g2 i0 n d p m2", "g2=2:b i0=0:x n=2:b d=: p=0:x m2:2=4:d |4,5,6,"},
      {{4}, "g3 i0 n d p n", "g3=3:c i0=0:x n=3:c d=: p=0:x n=5:e |5,6,"},
      {{}, "g2 A41 a d p n", "g2=2:b A41=41:y a=41:y d=: p=2:b n=3:c |3,4,5,6,"},
      {{}, "g2 i0 n d s0 p s1 n", "g2=2:b i0=0:x n=2:b d=: s0=2:b p=0:x s1=0:x n=3:c |3,4,5,6,"},
      {{}, "g2 i0 n d p c", "g2=2:b i0=0:x n=2:b d=: p=0:x c:6=0:x |0,3,4,5,6,"},
  });
}

// MoveBy(0) and InvalidateRows (which reads the current row again by a move of none) on the row
// the cursor deleted in the cache leave it there, its fields cleared: Next reads on to the row
// after it, Prior goes back as from the deleted row. Taken as a move to a row number, they left
// the row for the beginning (or for the row held before it), with a pair of scroll events.
TEST_F(OneWayHiddenStandsDbTest, AMoveOfNoneOnTheRowDeletedInTheCacheStaysThere) {
  RunAll({
      {{}, "g3 d m0 n", "g3=3:c d=: m0:0=: n=4:d |4,5,6,"},
      {{}, "g3 d v n", "g3=3:c d=: v=: n=4:d |4,5,6,"},
      {{2, 4}, "g3 d m0 n", "g3=3:c d=: m0:0=: n=5:e |5,6,"},
      {{}, "g6 d v n", "g6=6:f d=: v=: n=eof |"},
      {{}, "i0 n d m0 p", "i0=0:x n=1:a d=: m0:0=: p=0:x |0,2,3,4,5,6,"},
      {{}, "i0 n d v n", "i0=0:x n=1:a d=: v=: n=2:b |2,3,4,5,6,"},
  });
}

// First and Last from the row the cursor deleted in the cache, rows hidden around it or a row
// held before it, and a move back after a second delete: First reads again from the first row
// shown, Last stands on the last row shown (read again up to it when the rows after it are
// hidden), and Prior after two deletes in a row lands on the row held before them.
TEST_F(OneWayHiddenStandsDbTest, FirstLastAndASecondDeleteFromTheRowDeletedInTheCache) {
  RunAll({
      {{}, "i0 n d f", "i0=0:x n=1:a d=: f=0:x |0,2,3,4,5,6,"},
      {{}, "g2 i0 n d p l", "g2=2:b i0=0:x n=2:b d=: p=0:x l=6:f |6,"},
      {{2, 4}, "g3 d f", "g3=3:c d=: f=1:a |1,5,6,"},
      {{}, "g1 d f", "g1=1:a d=: f=2:b |2,3,4,5,6,"},
      {{4, 5, 6}, "g3 d l", "g3=3:c d=: l=2:b |2,"},
      {{}, "g6 d l", "g6=6:f d=: l=5:e |5,"},
      {{}, "i0 n d n d p n", "i0=0:x n=1:a d=: n=2:b d=: p=0:x n=3:c |3,4,5,6,"},
      {{4}, "g2 d n d p n", "g2=2:b d=: n=3:c d=: p=bof n=5:e |5,6,"},
  });
}

// A Locate from the row the cursor deleted in the cache, for a row it does not show (that deleted
// row itself, a row the filter hides, a key no row has) or a row after it: not found, the search
// leaves the cursor's rows as they were, and Next shows the first row after the deleted one.
// The rows the search read on its way to the hidden row were lost: Next went on past them.
TEST_F(OneWayHiddenStandsDbTest, ALocateFromTheDeletedRowForARowNotShownKeepsTheRowsAfterIt) {
  const struct {
    std::set<Integer> Hidden;
    Integer Sought;
    bool Found;
    const char* Next;  // Run's answer for "n" and the rows after
  } Cases[] = {
      {{}, 3, false, "n=4:d |4,5,6,"},
      {{}, 9, false, "n=4:d |4,5,6,"},
      {{2, 4}, 4, false, "n=5:e |5,6,"},
      {{}, 5, true, "n=6:f |6,"},
      {{4}, 4, false, "n=5:e |5,6,"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE("row " + std::to_string(C.Sought) + (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Hidden.empty() ? "" : ", rows filtered out"));
      TDA_Query* Q = NewOneWay(KeyMode, C.Hidden);
      Q->Open();
      ASSERT_EQ(Run(Q, "g3 d", false), "g3=3:c d=: ");
      bool Found = !C.Found;
      EXPECT_EQ(Raised([&] { Found = Q->Locate(u"ID", Variant(C.Sought), {}); }), NoException);
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(Run(Q, "n"), C.Next);
      Q->CancelUpdates();
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// A search from the row the cursor deleted in the cache that lands on no row (a Locate for a row
// not shown, a Lookup, which moves only the buffer row) leaves the cursor on that row as the
// delete left it: every later step goes on as from there, with the same rows shown, the same
// count and ends, the same writes. The search read the rows on past the deleted row and let them
// go: Next went past them, and a second search lost the rows again.
TEST_F(OneWayHiddenStandsDbTest, AFruitlessSearchFromTheDeletedRowLeavesLaterStepsAsFromThatRow) {
  const struct {
    std::set<Integer> Hidden;
    const char* Start;
    const char* Search;  // each step must find no row to stand on
    const char* Then;
  } Cases[] = {
      {{}, "g3 d", "L3", "m2"},
      {{}, "g3 d", "L3", "m9"},
      {{}, "g3 d", "L3", "n n n n"},
      {{}, "g3 d", "L3", "c"},
      {{}, "g3 d", "L3", "f"},
      {{}, "g3 d", "L3", "l"},
      {{}, "g3 d", "L3", "a n"},
      {{}, "g3 d", "L3", "L5"},
      {{}, "g3 d", "L3 L9 k3", "n"},
      {{}, "g3 d", "L3 L9", "n"},
      {{}, "g3 d", "L9 k3", "n"},
      {{}, "g3 d", "k3 k3", "n"},
      {{}, "g3 d", "L3 k3", "n"},
      {{}, "g3 d", "k5", "n"},
      {{}, "g3 d", "k3", "n"},
      {{}, "g3 d", "k1", "m2"},
      {{}, "g1 d", "L1", "n"},
      {{}, "g6 d", "L6", "n"},
      {{}, "g6 d", "k2", "p"},
      {{}, "g3 d n d", "L4", "n"},
      {{}, "g3 d F", "L3", "n"},
      {{2, 4}, "g3 d", "L2", "m2"},
      {{2, 4}, "g3 d", "L4", "c"},
      {{1, 2}, "g3 d", "L1", "n"},
      {{5, 6}, "g3 d", "L5", "n"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Start) + " " + C.Search + " " + C.Then +
                   (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Hidden.empty() ? "" : ", rows filtered out"));
      std::string Plain, Searched;
      for (const bool Search : {false, true}) {
        TDA_Query* Q = NewOneWay(KeyMode, C.Hidden);
        Q->Open();
        std::string& Out = Search ? Searched : Plain;
        Out = Run(Q, C.Start, false);
        if (Search) {
          // Each step answers "not found" (or a value, for a Lookup) and stands on the deleted
          // row, its fields cleared: "step:answer=: ".
          const std::string S = Run(Q, C.Search, false);
          EXPECT_EQ(S.find(":1="), std::string::npos) << S;
          for (size_t At = 0; At < S.size();) {
            const size_t End = S.find(' ', At);
            EXPECT_EQ(S.substr(End - 2, 2), "=:") << S;
            At = End + 1;
          }
        }
        Out += Run(Q, C.Then);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
      EXPECT_EQ(Searched, Plain);
    }
}

// The row deleted in the cache gone from the server meanwhile (deleted there within the same
// transaction): a fruitless search that read on past it (the server named a row the filter hides,
// or one before the start row) cannot read the cursor up to it again, and stands before the first
// row shown after its place, so that Next lands there as from the deleted row. One the server
// answers with no row reads nothing and stays on the deleted row.
TEST_F(OneWayHiddenStandsDbTest, AFruitlessSearchFromADeletedRowGoneOnTheServerStandsBeforeTheNext) {
  const struct {
    std::set<Integer> Hidden;
    const char* Search;
    const char* Stands;  // where the search leaves the cursor (":" on the deleted row)
    const char* Then;    // Run's answer for "n" and the rows after
  } Cases[] = {
      {{}, "L3", ":", "n=4:d |4,5,6,"},
      {{}, "k3", ":", "n=4:d |4,5,6,"},
      {{4}, "L9", ":", "n=5:e |5,6,"},
      {{4}, "L4", "bof", "n=5:e |5,6,"},
      {{}, "S5.6", "bof", "n=4:d |4,5,6,"},
      {{4, 5}, "Ne", "bof", "n=6:f |6,"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Search) + (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Hidden.empty() ? "" : ", rows filtered out"));
      TDA_Query* Q = NewOneWay(KeyMode, C.Hidden);
      Q->Open();
      ASSERT_EQ(Run(Q, "g3 d", false), "g3=3:c d=: ");
      QueryDbTest::Run(u"DELETE FROM HS WHERE ID = 3");
      const std::string S = Run(Q, C.Search, false);
      EXPECT_TRUE(S == std::string(C.Search) + ":0=" + C.Stands + " " ||
                  S == std::string(C.Search) + ":-=" + C.Stands + " ")
          << S;
      EXPECT_EQ(Run(Q, "n"), C.Then);
      Q->CancelUpdates();
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// A one-way cursor before its first row (a Prior from the row it deleted in the cache, or where
// an apply of that delete left it) or on a row after a deleted one: a search that finds no row to
// stand on (a row behind the cursor from a start row after it, the deleted row, a row the filter
// hides) leaves every later step going on as from there. The search read the rows on to the end
// and went back by a bookmark the place before the first row does not have (or by one it could
// not reach): the cursor stood before the first row of the rows left, and Next went past the rows
// the search had read.
TEST_F(OneWayHiddenStandsDbTest, AFruitlessSearchFromBeforeTheFirstRowLeavesLaterStepsAsFromThere) {
  const struct {
    std::set<Integer> Hidden;
    const char* Start;
    const char* Search;  // finds no row to stand on
    const char* Then;
    const char* Stands = nullptr;  // where the search leaves it, when not where it stood
  } Cases[] = {
      {{}, "g3 p", "S2.4", "n"},      {{}, "g3 p", "S2.4", "c"},
      {{}, "g3 d p", "L3", "n"},      {{}, "g3 d p", "L3", "m2"},
      {{}, "g3 d a", "S2.4", "n"},    {{}, "g2 d n", "S2.4", "n"},
      {{2, 4}, "g3 p", "Nb", "n"},
      // The deleted row shown again: read again, it shows its values.
      {{}, "g3 d s0", "S2.4", "m2", "=3:c "},
      {{2, 4}, "g3 d a", "Nb", "n"},  {{2, 4}, "g3 d p", "L3", "n"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Start) + " " + C.Search + " " + C.Then +
                   (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Hidden.empty() ? "" : ", rows filtered out"));
      std::string Plain, Searched;
      for (const bool Search : {false, true}) {
        TDA_Query* Q = NewOneWay(KeyMode, C.Hidden);
        Q->Open();
        std::string& Out = Search ? Searched : Plain;
        Out = Run(Q, C.Start, false);
        if (Search) {
          // Not found, standing where it stood.
          const std::string Stood =
              C.Stands ? C.Stands : Out.substr(Out.rfind('=', Out.size() - 2));
          EXPECT_EQ(Run(Q, C.Search, false), std::string(C.Search) + ":0" + Stood);
        }
        Out += Run(Q, C.Then);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
      EXPECT_EQ(Searched, Plain);
    }
}

// The server resources given back while the cursor stands on a row with shown rows held before it
// (the row it deleted in the cache, or any row with a new row added before it): a move back lands
// on the row held before it, as without the free, and Next reads on from there. Read up to the row
// it stood on before moving, the cursor let the rows before it go, and Prior stood before the
// first row.
TEST_F(OneWayHiddenStandsDbTest, AMoveBackAfterAFreeLandsOnTheRowHeldBefore) {
  RunAll({
      {{}, "i0 n d F p n", "i0=0:x n=1:a d=: F=: p=0:x n=2:b |2,3,4,5,6,"},
      {{}, "i0 n d F m-1", "i0=0:x n=1:a d=: F=: m-1:-1=0:x |0,2,3,4,5,6,"},
      {{}, "i-1 i0 n n d F m-2 n",
       "i-1=-1:x i0=0:x n=-1:x n=1:a d=: F=: m-2:-2=0:x n=-1:x |-1,2,3,4,5,6,"},
      {{}, "g2 i0 n d F p n", "g2=2:b i0=0:x n=2:b d=: F=: p=0:x n=3:c |3,4,5,6,"},
      {{}, "g1 A41 a d F p n", "g1=1:a A41=41:y a=41:y d=: F=: p=1:a n=2:b |2,3,4,5,6,"},
      {{2}, "i0 n d F p n", "i0=0:x n=1:a d=: F=: p=0:x n=3:c |3,4,5,6,"},
      {{}, "i0 n F p n", "i0=0:x n=1:a F=1:a p=0:x n=1:a |1,2,3,4,5,6,"},
      {{}, "i0 n d F m-5 n", "i0=0:x n=1:a d=: F=: m-5:-1=bof n=0:x |0,2,3,4,5,6,"},
      {{}, "g3 d F p n", "g3=3:c d=: F=: p=bof n=4:d |4,5,6,"},
      {{}, "g3 d F m-1 n", "g3=3:c d=: F=: m-1:0=bof n=4:d |4,5,6,"},
      {{}, "i0 n d F p R c n R",
       "i0=0:x n=1:a d=: F=: p=0:x R:1=0:x c:6=0:x n=2:b R:2=2:b |2,3,4,5,6,"},
      {{}, "i0 n d F p a n", "i0=0:x n=1:a d=: F=: p=0:x a=0:x n=2:b |2,3,4,5,6,"},
      {{}, "i0 n d F p r n", "i0=0:x n=1:a d=: F=: p=0:x r=0:x n=2:b |2,3,4,5,6,"},
      {{}, "i0 n d F p o n", "i0=0:x n=1:a d=: F=: p=0:x o=0:x n=2:b |2,3,4,5,6,"},
      {{}, "i0 n d F p F n", "i0=0:x n=1:a d=: F=: p=0:x F=0:x n=2:b |2,3,4,5,6,"},
      {{}, "i0 n d F p f", "i0=0:x n=1:a d=: F=: p=0:x f=0:x |0,2,3,4,5,6,"},
      {{}, "i0 n d F m-5 F n", "i0=0:x n=1:a d=: F=: m-5:-1=bof F=bof n=0:x |0,2,3,4,5,6,"},
      // On a new row, the row after it gone from the server meanwhile: Next shows the row after
      // that one, and Prior the new row again.
      {{}, "g2 i0 F X2 n p", "g2=2:b i0=0:x F=0:x X2=0:x n=3:c p=0:x |0,3,4,5,6,"},
  });
}

// A move back from the row the cursor deleted in the cache onto a row it holds before it that the
// server no longer has (another statement deleted it, the rows marked to be read again): that row
// leaves the list and the move goes on back past it, to the row before it or the beginning,
// answering the rows it passed. Settled forward, as a row that leaves is replaced by the row after
// it, Prior read on past the deleted row and landed on the row after it; a move by two stood
// before the first row answering 0. A scrollable cursor does the same from the row after the
// deleted one.
TEST_F(OneWayHiddenStandsDbTest, AMoveBackFromTheRowDeletedInTheCacheGoesOnPastARowFoundGone) {
  RunAll({
      {{}, "g1 A41 A42 a d v X41 p R n",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: X41=: p=1:a R:1=1:a n=2:b |2,3,4,5,6,"},
      {{}, "g1 A41 A42 a d v X41 m-1",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: X41=: m-1:-1=1:a |1,2,3,4,5,6,"},
      {{}, "g1 A41 A42 A43 a d v X41 m-2 R n",
       "g1=1:a A41=41:y A42=42:y A43=43:y a=43:y d=: v=: X41=: m-2:-2=1:a R:1=1:a n=42:y "
       "|42,2,3,4,5,6,"},
      {{}, "g1 A41 A42 a d v X1 m-2 n",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: X1=: m-2:-1=bof n=41:y |41,2,3,4,5,6,"},
      {{}, "g1 A41 A42 a d v X41 X1 p n",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: X41=: X1=: p=bof n=2:b |2,3,4,5,6,"},
      {{}, "g1 A41 A42 a d v X41 m-1 c",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: X41=: m-1:-1=1:a c:6=1:a |1,2,3,4,5,6,"},
      {{}, "g1 A41 A42 a d v F X41 p n",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: F=: X41=: p=1:a n=2:b |2,3,4,5,6,"},
      {{}, "g1 A41 A42 a d v X41 s0 p n",
       "g1=1:a A41=41:y A42=42:y a=42:y d=: v=: X41=: s0=42:y p=1:a n=42:y |42,2,3,4,5,6,"},
      {{}, "g3 d v X2 p R n", "g3=3:c d=4:d v=4:d X2=4:d p=1:a R:1=1:a n=4:d |4,5,6,", true},
      {{}, "g4 d v X2 m-2 R n", "g4=4:d d=5:e v=5:e X2=5:e m-2:-2=1:a R:1=1:a n=3:c |3,5,6,",
       true},
  });
}

// The server resources given back while the cursor stands before the first row it holds (moved
// back there from the row read last, or from the row it deleted in the cache): a step that reads
// on first (a record count, Last, a search, a move by several rows) reads up to that row and
// stands before it again, and Next lands on it. Read again from its first row to the number of
// the place, the cursor stood on the first row of all, and a walk from there showed the rows it
// had passed a second time.
TEST_F(OneWayHiddenStandsDbTest, AFreeBeforeTheFirstRowHeldKeepsThatPlace) {
  RunAll({
      {{}, "g3 p F c n", "g3=3:c p=bof F=bof c:6=bof n=3:c |3,4,5,6,"},
      {{}, "g3 d p F c n", "g3=3:c d=: p=bof F=bof c:5=bof n=4:d |4,5,6,"},
      {{}, "i0 n d F m-5 c n", "i0=0:x n=1:a d=: F=: m-5:-1=bof c:6=bof n=0:x |0,2,3,4,5,6,"},
      {{}, "g3 p F m2", "g3=3:c p=bof F=bof m2:2=4:d |4,5,6,"},
      {{}, "g3 p F l", "g3=3:c p=bof F=bof l=6:f |6,"},
      {{}, "g3 p F L5", "g3=3:c p=bof F=bof L5:1=5:e |5,6,"},
      {{}, "g3 p F n", "g3=3:c p=bof F=bof n=3:c |3,4,5,6,"},
      {{}, "g3 p F f", "g3=3:c p=bof F=bof f=1:a |1,2,3,4,5,6,"},
      {{2, 4}, "g3 p F c n", "g3=3:c p=bof F=bof c:6=bof n=3:c |3,5,6,"},
  });
}

// The server resources given back, alone or followed by a search that finds no row, change
// nothing a later step shows: the cursor reads up to its place again and goes on as it would
// have without them. Before a new row it holds (a Prior from it), Next showed a row the cursor
// had passed and the new row after it; past the last row, the count was the rows read since
// the free; a search after the free let go the new row held before the current one, and
// before the first row it skipped the deleted row shown again.
TEST_F(OneWayHiddenStandsDbTest, AFreeAndAFruitlessSearchChangeNoLaterStep) {
  RunAll({
      {{}, "g2 i0 p F n", "g2=2:b i0=0:x p=bof F=bof n=0:x |0,2,3,4,5,6,"},
      {{}, "g2 i0 p F m2", "g2=2:b i0=0:x p=bof F=bof m2:2=2:b |2,3,4,5,6,"},
      {{}, "g2 i0 p F c n", "g2=2:b i0=0:x p=bof F=bof c:7=bof n=0:x |0,2,3,4,5,6,"},
      {{}, "g2 i0 p F L99 n", "g2=2:b i0=0:x p=bof F=bof L99:0=bof n=0:x |0,2,3,4,5,6,"},
      {{}, "g2 i0 F p n", "g2=2:b i0=0:x F=0:x p=bof n=0:x |0,2,3,4,5,6,"},
      {{}, "g6 n F c", "g6=6:f n=eof F=eof c:6=eof |"},
      {{}, "i0 n F L99 p n", "i0=0:x n=1:a F=1:a L99:0=1:a p=0:x n=1:a |1,2,3,4,5,6,"},
      {{}, "g3 d p F L99 s0 n", "g3=3:c d=: p=bof F=bof L99:0=bof s0=bof n=3:c |3,4,5,6,"},
  });
}

// The same steps with and without the server resources given back between them, in both fetch
// modes: every step after the free answers as it does without it. Before a row held after a row
// the cursor had let go (a new row inserted there), the row held before the current one (a new
// row), the row it deleted in the cache under a filter, and past the last row.
TEST_F(OneWayHiddenStandsDbTest, AFreeBetweenTwoStepsChangesNoneOfTheLaterOnes) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
  } Cases[] = {
      {{}, "g2 i0 n", "L99 p p n n"},
      {{}, "g2 i0 n", "c p p n"},
      {{}, "g2 i0 n", "p p m3"},
      {{}, "i-1 i0 n n", "L99 p p n n"},
      {{}, "i-1 i0 n n", "c m-2 n"},
      {{}, "g2 i0 p", "l"},
      {{}, "g2 i0 p", "L4 p"},
      {{}, "g3 i0 p", "c m3 R"},
      {{}, "g2 i0", "c p n"},
      {{}, "g2 i0", "L99 p n n"},
      {{}, "g3 d p", "L99 s0 n"},
      {{4}, "g3 d p", "L99 n"},
      {{2, 4}, "g3 d p", "c m2"},
      {{}, "g6 n", "c p"},
      {{}, "g6 n", "c l"},
      {{2, 4}, "g6 n", "c p"},
  };
  for (const auto& C : Cases) ExpectAFreeChangesNothing(C.Hidden, C.Before, C.After);
}

// Steps around new rows of the cache and their apply, with and without the server resources
// given back between them. Standing on a new row held between rows the cursor had let go, the
// reading stood on that row with no row of the server read after it: the fetch on let the new
// row go, and a move back stood before the first row; its apply done (the server gives it now,
// before the rows the cursor had let go), Next and the walk showed a row the cursor had passed.
// A row the filter hides among the rows the reading lists again was kept, counted as shown
// when let go later, and the count after the free left out rows.
TEST_F(OneWayHiddenStandsDbTest, AFreeAroundANewRowOrItsApplyChangesNoLaterStep) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
  } Cases[] = {
      {{}, "g2 i0", "n p p"},
      {{}, "g2 i0", "n d p"},
      {{}, "i-1 i0", "n n p p"},
      {{}, "g2 i0", "a n p"},
      {{}, "g2 i0 a", "p n n"},
      {{}, "g2 i0 a n", "p"},
      {{1}, "g2 i0", "n p p"},
      {{1}, "g2 i0 n", "c p p"},
      {{1}, "g3 i0 n", "c m-1 n"},
      {{2, 4}, "g3 i0", "n c p n"},
  };
  for (const auto& C : Cases) ExpectAFreeChangesNothing(C.Hidden, C.Before, C.After);
}

// Steps from the row deleted in the cache, with and without the server resources given back on
// it or just before its delete. Read up to it by its key, the reading stood on the row after it
// and let the deleted row go: a record count then left the cursor on that next row (and Next went
// on past it), and with the deleted rows shown again from before its place, Next went past it.
TEST_F(OneWayHiddenStandsDbTest, AFreeOnTheRowDeletedInTheCacheChangesNoLaterStep) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
  } Cases[] = {
      {{}, "g3 d", "p s0 n n"},
      {{}, "g3", "d p s0 n"},
      {{}, "g3 d", "c n"},
      {{}, "g3", "d c n"},
      {{4}, "g3 d", "c n"},
      {{}, "g6 d", "c p"},
  };
  for (const auto& C : Cases) ExpectAFreeChangesNothing(C.Hidden, C.Before, C.After);
}

void OneWayHiddenStandsDbTest::ExpectAFreeChangesNothing(const std::set<Integer>& Hidden,
                                                         const char* Before, const char* After,
                                                         bool Cached) {
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(std::string(Before) + " | " + After +
                 (KeyMode ? ", keys fetched" : ", whole rows") +
                 (Hidden.empty() ? "" : ", rows filtered out") + (Cached ? "" : ", no cache"));
    std::string Plain, Freed;
    for (const bool Free : {false, true}) {
      TDA_Query* Q = NewOneWay(KeyMode, Hidden, false, Cached);
      Q->Open();
      std::string& Out = Free ? Freed : Plain;
      Out = Run(Q, Before, false);
      if (Free) EXPECT_EQ(Raised([&] { Q->FreeServerResources(); }), NoException);
      Out += Run(Q, After);
      if (Cached) Q->CancelUpdates();
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      PutTableBack();
    }
    EXPECT_EQ(Freed, Plain);
  }
}

// The server resources given back on a new row applied in the open transaction (deleted in the
// cache since, the deleted rows shown again, or not): Next goes on to the row after the place the
// new row was added at, as without the free. Read up to it by its key, the cursor found the
// server's copy at its place in the server's order, after the last row, and Next stood past the
// last row.
TEST_F(OneWayHiddenStandsDbTest, AFreeOnAnAppliedNewRowKeepsItsPlace) {
  RunAll({
      {{}, "g1 A41 a d F s0 n", "g1=1:a A41=41:y a=41:y d=: F=: s0=41:y n=2:b |2,3,4,5,6,"},
      {{}, "g1 A41 a F n", "g1=1:a A41=41:y a=41:y F=41:y n=2:b |2,3,4,5,6,"},
  });
}

// A new row applied in the open transaction, then the server resources given back (on that row,
// on a row after it, before it, or with another new row added since): every later step answers
// as it does without the free. Read again as a pass of its own, the read up to the place found
// the server's copy of the applied row at its place in the server's order: standing on it, Next
// ended the walk and Last found it; on a row after it, the walk showed it a second time after the
// last row; before it, Next skipped it.
TEST_F(OneWayHiddenStandsDbTest, AFreeAfterAnApplyInTheOpenTransactionChangesNoLaterStep) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
  } Cases[] = {
      {{}, "g1 A41 a", "n"},
      {{}, "g1 A41 a", "p n"},
      {{}, "g1 A41 a", "c"},
      {{}, "g1 A41 a", "L99 n"},
      {{}, "g1 A41 a", "l"},
      {{}, "g1 A41 a", "r n"},
      {{}, "g1 A41 a", "a n"},
      {{2}, "g1 A41 a", "n"},
      {{}, "g1 A41 a n", "n n n n n n"},
      {{}, "g1 A41 a n", "p n"},
      {{}, "g1 A41 a p", "n n"},
      {{}, "g1 A41 a d", "n"},
      {{}, "g1 A41 a d", "s0 n"},
      {{}, "g1 A41 A42 a", "n"},
      {{}, "g1 A41 A42 a p", "n"},
      {{}, "g1 A41 a A42", "n"},
      {{}, "g1 A41 a A42 p", "n n"},
      {{}, "g2 i41 a", "n"},
      {{}, "g2 i41 a n", "p n"},
      {{}, "g3 A0 a", "n n n n"},
      {{}, "g3 A0 a n", "n n n"},
      {{}, "i0 a", "n"},
      {{}, "g6 A41 a", "n"},
      {{}, "g6 A41 a", "p"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Before) + " | " + C.After +
                   (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Hidden.empty() ? "" : ", rows filtered out"));
      std::string Plain, Freed;
      for (const bool Free : {false, true}) {
        TDA_Query* Q = NewOneWay(KeyMode, C.Hidden);
        Q->Open();
        std::string& Out = Free ? Freed : Plain;
        Out = Run(Q, C.Before, false);
        if (Free) EXPECT_EQ(Raised([&] { Q->FreeServerResources(); }), NoException);
        Out += Run(Q, C.After);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
      EXPECT_EQ(Freed, Plain);
    }
}

// A free between two steps around new rows and changes applied in the open transaction: after a
// commit or a rollback that keeps it open (committed, the new row is the server's and no change
// of the cache, as a row posted straight to the server is: held by the read up to the place
// all the same; left to it, the read found the row at its place in the server's order, and the
// walk ended there, or showed it a second time after the last row), with several new rows applied, a delete applied, key
// edits (applied or pending), the filter switched and the deleted rows shown. Every later step
// answers as it does without the free.
TEST_F(OneWayHiddenStandsDbTest, AFreeAfterAppliedChangesChangesNoLaterStep) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
  } Cases[] = {
      // Applied, then committed or rolled back, the transaction kept open.
      {{}, "g2 i41 a C", "n"},
      {{}, "g2 i41 a C", "p n"},
      {{}, "g2 i41 a C n", "p n c"},
      {{}, "g1 A41 a C", "n"},
      {{}, "g2 i41 a r", "n"},
      {{}, "g2 i41 a r", "a n"},
      {{}, "g2 i41 a", "C n"},
      // Several new rows applied, together or one by one.
      {{}, "g2 i41 i42 a", "n n"},
      {{}, "g2 i41 i42 a n", "p p n"},
      {{}, "g2 i41 a n i42 a", "n p"},
      {{}, "g2 i41 a n n i42 a", "c"},
      {{}, "g1 A41 a g3 i42 a", "n"},
      // A delete applied, alone or after a new row's apply.
      {{}, "g3 d a", "n"},
      {{}, "g3 d a", "p n"},
      {{}, "g2 i41 a d a", "n"},
      {{}, "g2 i41 a n d a", "p n"},
      // Key edits: pending, and of a new row after its apply (pending or applied).
      {{}, "g3 e40", "n"},
      {{}, "g2 i41 a e42", "n"},
      {{}, "g2 i41 a e42 a", "n"},
      {{}, "g2 i41 a E", "n"},
      // The filter switched, the deleted rows shown.
      {{3}, "g2 i41 a", "h n n"},
      {{3}, "g2 i41 a h", "n n"},
      {{}, "g2 i41 a d s0", "n"},
      {{}, "g2 i41 a d", "s0 p n"},
      {{}, "g3 d a s0", "n"},
  };
  for (const auto& C : Cases) ExpectAFreeChangesNothing(C.Hidden, C.Before, C.After);
}

// A free on a row whose key edit was applied in the open transaction: every later step answers
// as it does without the free. Read up to the edited row by its new key, the read found it at that
// key's place in the server's order: Next from it ended the walk (or, its key now first, showed
// the rows passed before it again), a count left it with no row after it, and one let go already
// was shown again after the last row.
TEST_F(OneWayHiddenStandsDbTest, AFreeOnAnAppliedKeyEditChangesNoLaterStep) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
  } Cases[] = {
      {{}, "g3 e40 a", "n"},
      {{}, "g3 e40 a", "c"},
      {{}, "g3 e40 a n", "p n"},
      {{}, "g3 e0 a", "n"},
      {{}, "g3 e40 a n n", "c"},
      {{}, "g3 e40 a e41 a", "n"},
      {{}, "g3 e40 a d", "s0 n"},
      {{5}, "g3 e40 a", "n n"},
      {{}, "g3 e40 a", "r n"},
  };
  for (const auto& C : Cases) ExpectAFreeChangesNothing(C.Hidden, C.Before, C.After);
}

// A free before the filter is switched off on a pass that let go a row it hid and then added a
// new row (applied or not): every later step answers as it does without the free. With the filter
// off, the read listed the row the pass had let go hidden, and Prior from the new row stood on it.
// Around it: the filter left on, switched off and on again, switched off only during the pass
// (the rows it passed shown), and new rows posted straight to the server (no cache).
TEST_F(OneWayHiddenStandsDbTest, AFreeBeforeTheFilterGoesOffChangesNoLaterStep) {
  const struct {
    std::set<Integer> Hidden;
    const char* Before;
    const char* After;
    bool Cached = true;
  } Cases[] = {
      {{3}, "g4 i41", "h p n"},
      {{3}, "g4 i41 a", "h p n"},
      {{3}, "g4 i41", "h c p"},
      {{3}, "g4 i41", "h R n n"},
      {{2, 3}, "g4 i41", "h p n"},
      {{3}, "g5 i41", "h p p"},
      {{3}, "g4", "h p n"},
      {{3}, "g4 i41", "p n"},
      {{3}, "g4 i41", "h h p n"},
      {{3}, "g4 i41", "h h c"},
      {{3}, "h g4 i41", "p n"},
      {{3}, "h g4 i41", "h p n"},
      {{3}, "h g4 i41", "h c"},
      {{3}, "g4 i41", "h p n", false},
      {{3}, "g4 i41", "h c", false},
      {{3}, "h g4 i41", "h p n", false},
  };
  for (const auto& C : Cases) ExpectAFreeChangesNothing(C.Hidden, C.Before, C.After, C.Cached);
}

// The row deleted in the cache read again from the top under a filter (a search from it that
// found nothing, or the reading after a free before it), keys fetched: the deleted rows shown
// again show it, as whole rows do. Tested by the filter through a buffer row that could not
// stand on the hidden deleted row, it was marked as filtered out, and Next went past it.
TEST_F(OneWayHiddenStandsDbTest, TheDeletedRowReadAgainUnderAFilterShowsWithTheDeletedRows) {
  RunAll({
      {{2, 4}, "g3 d L2 p s0 n", "g3=3:c d=: L2:0=: p=bof s0=bof n=3:c |3,5,6,"},
      {{2, 4}, "g3 d p F L99 s0 n", "g3=3:c d=: p=bof F=bof L99:0=bof s0=bof n=3:c |3,5,6,"},
      {{4}, "g3 d p F L99 s0 m2", "g3=3:c d=: p=bof F=bof L99:0=bof s0=bof m2:2=5:e |5,6,"},
      // Deleted rows still hidden: the row read again stays out of sight.
      {{2, 4}, "g3 d L2 p n", "g3=3:c d=: L2:0=: p=bof n=5:e |5,6,"},
      {{2, 4}, "g3 d p F L99 s0 s1 n",
       "g3=3:c d=: p=bof F=bof L99:0=bof s0=bof s1=bof n=5:e |5,6,"},
  });
}

void OneWayHiddenStandsDbTest::RunAll(const std::vector<TWalk>& Cases) {
  for (const bool KeyMode : {false, true})
    for (const TWalk& C : Cases) {
      SCOPED_TRACE(std::string(C.Steps) + (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Hidden.empty() ? "" : ", rows filtered out") + (C.TwoWay ? ", two-way" : ""));
      TDA_Query* Q = NewOneWay(KeyMode, C.Hidden, C.TwoWay);
      Q->Open();
      EXPECT_EQ(Run(Q, C.Steps), C.Expected);
      Q->CancelUpdates();
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

}  // namespace
