// A search on a one-way cursor that finds no row to stand on, with the program's own handlers
// running while the cursor is read again up to where the search began: the rows a handler hears,
// an error it raises, the scroll events the search tells, the cost of a search on many rows, the
// Locate options, an edit in progress; each in both fetch modes.
#include <gtest/gtest.h>

#include <set>
#include <string>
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

class OneWayFruitlessSearchDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE FS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'f'; ++C)
      S += "INSERT INTO FS VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    S += "CREATE TABLE FB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (int I = 1; I <= 400; ++I)
      S += "INSERT INTO FB VALUES (" + std::to_string(I) + ", 'n" + std::to_string(I) + "');";
    CreateDatabase({.Script = S});
  }
  // A one-way (or two-way) cached query over a table whose filter hides the rows in Hidden.
  TDA_Query* NewCursor(bool KeyMode, const std::set<Integer>& Hidden = {}, bool OneWay = true,
                       const char* Table = "FS", bool Cached = true) {
    const String T = Utf8ToString(Table);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    Q->SetUnidirectional(OneWay);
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
  // Steps separated by spaces:
  //   gN  the row of ID N, walked to from the first row     d Delete   n Next   p Prior
  //   LN  Locate ID N          Nx  Locate NAME x           Px Locate NAME x, partial key
  //   SN.M Locate ID N from row M              Tx.M Locate NAME x from row M, partial key
  //   Cx  Locate NAME x, case-insensitive                  kN Lookup NAME by ID N
  //   e   Edit, NAME "z" (not posted)                      s0 / s1 deleted rows shown / hidden
  //   a   ApplyUpdates     r  rollback retaining           o  Close and Open    F FreeServerResources
  //   iN  Insert ID N, NAME "x", posted                    wN  Append ID N, NAME "x", posted
  //   c   RecordCount      m  commit retaining             f  filter switched off / on
  // Answers "step:answer=where " per step.
  std::string Run(TDA_Query* Q, const std::string& Steps) {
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
        const String Text = Utf8ToString(S.substr(1));
        const Integer N = S.size() > 1 && K != 'N' && K != 'P' && K != 'C' && K != 'S' && K != 'T' ? std::stoi(S.substr(1)) : 0;
        const auto Yes = [](bool B) { return B ? std::string(":1") : std::string(":0"); };
        switch (K) {
          case 'g': if (!GoTo(Q, N)) Answer = ":missing"; break;
          case 'd': Q->Delete(); break;
          case 'n': Q->Next(); break;
          case 'p': Q->Prior(); break;
          case 'S': {
            const size_t Dot = S.find('.');
            Answer = Yes(Q->Locate(u"ID", Variant(std::stoi(S.substr(1, Dot - 1))), {},
                                   std::stoi(S.substr(Dot + 1))));
            break;
          }
          case 'T': {
            const size_t Dot = S.find('.');
            Answer = Yes(Q->Locate(u"NAME", Variant(Utf8ToString(S.substr(1, Dot - 1))),
                                   {lopPartialKey}, std::stoi(S.substr(Dot + 1))));
            break;
          }
          case 'L': Answer = Yes(Q->Locate(u"ID", Variant(N), {})); break;
          case 'N': Answer = Yes(Q->Locate(u"NAME", Variant(Text), {})); break;
          case 'P': Answer = Yes(Q->Locate(u"NAME", Variant(Text), {lopPartialKey})); break;
          case 'C': Answer = Yes(Q->Locate(u"NAME", Variant(Text), {lopCaseInsensitive})); break;
          case 'k': {
            const Variant V = Q->Lookup(u"ID", Variant(N), u"NAME");
            Answer = VarIsNull(V) || VarIsEmpty(V) ? ":-" : ":" + StringToUtf8(VarToStr(V));
            break;
          }
          case 'e':
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"z");
            break;
          case 'i':
          case 'w':
            if (K == 'i')
              Q->Insert();
            else
              Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(N);
            Q->FieldByName(u"NAME")->SetAsString(u"x");
            Q->Post();
            break;
          case 's': Q->SetPubFilterDeletedRecords(N != 0); break;
          case 'a': Q->ApplyUpdates(); break;
          case 'r': Tr->RollbackRetaining(); break;
          case 'o': Q->Close(); Q->Open(); break;
          case 'F': Q->FreeServerResources(); break;
          case 'c': Answer = ":" + std::to_string(Q->RecordCount()); break;
          case 'm': Tr->CommitRetaining(); break;
          case 'f': Q->SetFiltered(!Q->GetFiltered()); break;
          default: ADD_FAILURE() << "no step " << S;
        }
      });
      Out += S + Answer + "=" + (E == NoException ? Here(Q) : "raised " + E) + " ";
    }
    return Out;
  }
  // The rows Next reads from where the dataset stands: "4,5,6,".
  static std::string Rest(TDA_Dataset* D) {
    std::string Out;
    for (int Guard = 0; !D->Eof() && Guard < 500; ++Guard) {
      Out += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ",";
      D->Next();
    }
    return Out;
  }
  void Done(TDA_Query* Q) {
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    Q->CancelUpdates();
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
};

// A fruitless search with key links from the row a one-way cursor deleted in the cache, or from
// before its first row, deep in a long result: the server answers that no row holds the values,
// and no row is fetched; Next then goes on from where the cursor stood. The scan of the buffered
// rows, finding none there, fetched the next row, which let go the deleted row, and the cursor
// was read again from its first row up to it: a search that found nothing read 391 rows.
TEST_F(OneWayFruitlessSearchDbTest, AFruitlessSearchFromTheDeletedRowReadsNoRow) {
  for (const bool KeyMode : {false, true})
    for (const char* Start : {"g390 d", "g390 d p", "g2 d"})
      for (const char* Search : {"Nzz", "L999", "Pzz"}) {
        SCOPED_TRACE(std::string(Start) + " " + Search + (KeyMode ? ", keys fetched" : ", whole rows"));
        TDA_Query* Q = NewCursor(KeyMode, {}, true, "FB");
        Q->Open();
        const std::string Stood = Run(Q, Start);
        int Fetched = 0;
        Q->SetAfterFetchRow([&](TDA_Dataset*) { ++Fetched; });
        const std::string Where = Stood.substr(Stood.rfind('=', Stood.size() - 2));
        EXPECT_EQ(Run(Q, Search), std::string(Search) + ":0" + Where);
        EXPECT_EQ(Fetched, 0);
        Q->SetAfterFetchRow(nullptr);
        EXPECT_EQ(Run(Q, "n"), Start[1] == '2' ? "n=3:n3 " : "n=391:n391 ");
        Done(Q);
      }
}

// On a row shown, a search for the next match from the row after it reads that row alone when it
// matches, and the rows up to the match when it lies further on, also when a row the cursor has
// passed matches as well: the scan of the row after the current one stays the first step there.
// Skipped, the server named the earlier match first, and the cursor was read again from its first
// row up to it before the search went on from the start row.
TEST_F(OneWayFruitlessSearchDbTest, ASearchForTheNextMatchFromARowShownReadsOnlyUpToIt) {
  const struct {
    const char* Search;
    const char* Answer;
    int Fetched;
  } Cases[] = {
      {"Tn391.391", "Tn391.391:1=391:n391 ", 1},
      {"Tn393.391", "Tn393.391:1=393:n393 ", 3},
      {"Tn39.391", "Tn39.391:1=391:n391 ", 1},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Search) + (KeyMode ? ", keys fetched" : ", whole rows"));
      TDA_Query* Q = NewCursor(KeyMode, {}, true, "FB");
      Q->Open();
      Run(Q, "g390");
      int Fetched = 0;
      Q->SetAfterFetchRow([&](TDA_Dataset*) { ++Fetched; });
      EXPECT_EQ(Run(Q, C.Search), C.Answer);
      Q->SetAfterFetchRow(nullptr);
      EXPECT_EQ(Fetched, C.Fetched);
      Done(Q);
    }
}

// The scroll events of a search on a one-way cursor that ends where it began: a search that
// stands on a row on its way (a row before the start row given) and then goes back tells a pair
// for the way back too, so the last AfterScroll names where the dataset stands, as on a two-way
// dataset. From before the first row, or from the row deleted in the cache, the way back was
// quiet: the program's last AfterScroll named a row the dataset no longer stood on. The rows
// after the search are those the dataset shows without it.
TEST_F(OneWayFruitlessSearchDbTest, AFruitlessSearchTellsItsLastAfterScrollWhereItStands) {
  const struct {
    std::set<Integer> Hidden;
    const char* Start;
  } Starts[] = {{{}, "g1 p"}, {{}, "g3 p"}, {{}, "g3 d"}, {{}, "g3 d p"}, {{}, "g3"},
                {{}, "g5"},   {{4}, "g3 d"}, {{4}, "g5 p"}};
  for (const bool KeyMode : {false, true})
    for (const auto& C : Starts)
      for (const char* Search : {"S2.4", "S3.4", "S4.5", "Nzz", "L9"}) {
        SCOPED_TRACE(std::string(C.Start) + " " + Search + (KeyMode ? ", keys fetched" : ", whole rows") +
                     (C.Hidden.empty() ? "" : ", rows filtered out"));
        std::string Plain, Searched;
        for (const bool Searching : {false, true}) {
          TDA_Query* Q = NewCursor(KeyMode, C.Hidden);
          Q->Open();
          std::string& Out = Searching ? Searched : Plain;
          Out = Run(Q, C.Start);
          if (Searching) {
            std::vector<std::string> Seen;
            Q->SetBeforeScroll([&](TDA_Dataset* D) { Seen.push_back("B" + Here(D)); });
            Q->SetAfterScroll([&](TDA_Dataset* D) { Seen.push_back("A" + Here(D)); });
            const std::string S = Run(Q, Search);
            Q->SetBeforeScroll(nullptr);
            Q->SetAfterScroll(nullptr);
            EXPECT_NE(S.find(":0="), std::string::npos) << S;
            std::string Told;
            size_t Before = 0, After = 0;
            for (const std::string& E : Seen) {
              Told += E + ",";
              ++(E[0] == 'B' ? Before : After);
            }
            EXPECT_EQ(Before, After) << Told;
            if (!Seen.empty()) EXPECT_EQ(Seen.back(), "A" + Here(Q)) << Told;
          }
          Out += Run(Q, "n") + Rest(Q);
          Done(Q);
        }
        EXPECT_EQ(Searched, Plain);
      }
}

// A search that finds nothing after a new row was posted (inserted before the current row, or
// appended after the rows read), written to the cache, applied from it in the open transaction,
// or posted straight to the server, the cursor on the new row, moved on from it, or back before
// the first row it holds (a Prior from the row after the rows it let go): the cursor
// stays where it stood, and the rows after it are those the walk shows without the search. Once
// the server holds the new row, it is also at the end of the server's order, and a search that
// read on to that copy of it was back at a row of the same bookmark: left where the reading had
// gone, the next Next stood past the end with the rows after the new row never shown. Moved on
// from the new row, the cursor was read again from its first row by its row number, which then
// named the row after it, and the new row came a second time at the end. Before the first row
// held, read again up to the rows shown before that place, the new row was passed over (a new row
// of the cache as well) or the row after the place was.
TEST_F(OneWayFruitlessSearchDbTest, AFruitlessSearchAfterAPostedNewRowKeepsTheRowsAfterIt) {
  const struct {
    std::set<Integer> Hidden;
    std::vector<const char*> Searches;
  } Filters[] = {{{}, {"L99", "Nzz", "k99"}},
                 {{5}, {"L5", "L99", "Ne", "Nzz", "k5", "k99"}}};
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const char* Post : {"g3 i20", "g3 w20", "g3 i20 n", "g3 w20 n", "g3 i20 a", "g3 i20 a n",
                               "g3 i20 p", "g3 i20 n n p", "g3 i20 a p"})
        for (const auto& F : Filters)
          for (const char* Search : F.Searches) {
            if (!Cached && std::string(Post).find(" a") != std::string::npos) continue;
            SCOPED_TRACE(std::string(Post) + " " + Search + (KeyMode ? ", keys fetched" : ", whole rows") +
                         (Cached ? ", cached" : ", posted to the server") +
                         (F.Hidden.empty() ? "" : ", row 5 filtered out"));
            std::string Plain, Searched;
            for (const bool Searching : {false, true}) {
              TDA_Query* Q = NewCursor(KeyMode, F.Hidden, true, "FS", Cached);
              Q->Open();
              std::string& Out = Searching ? Searched : Plain;
              Out = Run(Q, Post);
              if (Searching) {
                const std::string S = Run(Q, Search);
                EXPECT_EQ(S, std::string(Search) + (Search[0] == 'k' ? ":-" : ":0") + "=" +
                                 Out.substr(Out.rfind('=') + 1));
              }
              Out += Rest(Q);
              Done(Q);
            }
            EXPECT_EQ(Searched, Plain);
          }
}

// What follows a fruitless search after a new row the pass holds: a found
// search, a second search, an apply, a commit or rollback, the filter switched, the deleted rows
// shown: each answers as it does without the search, and the rows after it are the same.
TEST_F(OneWayFruitlessSearchDbTest, WhatFollowsAFruitlessSearchAnswersAsWithoutIt) {
  const char* Posts[] = {"g3 i20", "g3 i20 n", "g3 w20", "g3 i20 p", "g3 i20 a", "g3 i20 a n"};
  const char* Searches[] = {"L5", "Nzz", "L5 Nzz", "k5"};
  const char* Afters[] = {"L6 p", "L6 p p", "n L6", "a", "m", "r", "f", "s0", "L4 n"};
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const char* Post : Posts)
        for (const char* Search : Searches)
          for (const char* After : Afters) {
            const std::string P = Post, A = After;
            if (!Cached && (P.find(" a") != std::string::npos || A == "a" || A == "s0")) continue;
            SCOPED_TRACE(P + " " + Search + " " + A + (KeyMode ? ", keys fetched" : ", whole rows") +
                         (Cached ? ", cached" : ", posted to the server"));
            std::string Plain, Searched;
            for (const bool Searching : {false, true}) {
              TDA_Query* Q = NewCursor(KeyMode, {5}, true, "FS", Cached);
              Q->Open();
              std::string& Out = Searching ? Searched : Plain;
              Out = Run(Q, P);
              if (Searching) Run(Q, Search);
              Out += Run(Q, A) + Rest(Q);
              Done(Q);
              if (A == "m") {
                QueryDbTest::Run(u"DELETE FROM FS WHERE ID > 6");
                QueryDbTest::Run(u"INSERT INTO FS SELECT 3, 'c' FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM FS WHERE ID = 3)");
                Tr->Commit();
              }
            }
            EXPECT_EQ(Searched, Plain);
          }
}

// A found search on a pass holding a new row stands where the walk to the same row stands: the
// count of rows and the rows after it are those of the walk, no row shown twice or passed over.
TEST_F(OneWayFruitlessSearchDbTest, AFoundSearchAfterANewRowWalksAsTheWalkToItsRow) {
  const struct {
    const char* Searched;
    const char* Walked;
  } Cases[] = {
      {"g3 i20 n L6", "g3 i20 n n n n"},     {"g3 i20 L6", "g3 i20 n n n n"},
      {"g3 i20 p L6", "g3 i20 p n n n n n"}, {"g3 w20 L5", "g3 w20 n n"},
      {"g3 i20 a n L6", "g3 i20 a n n n n"}, {"g3 i20 n Nf", "g3 i20 n n n n"},
      {"g3 i20 n L5", "g3 i20 n n n"},
  };
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const char* After : {"c", "n c", "n n c"})
        for (const auto& C : Cases) {
          const std::string S = C.Searched;
          if (!Cached && S.find(" a") != std::string::npos) continue;
          SCOPED_TRACE(S + " " + After + (KeyMode ? ", keys fetched" : ", whole rows") +
                       (Cached ? ", cached" : ", posted to the server"));
          std::string Out[2];
          for (const int I : {0, 1}) {
            TDA_Query* Q = NewCursor(KeyMode, {}, true, "FS", Cached);
            Q->Open();
            const std::string R = Run(Q, I ? C.Searched : C.Walked);
            Out[I] = R.substr(R.rfind('=') + 1) + Run(Q, After) + Rest(Q);
            Done(Q);
          }
          EXPECT_EQ(Out[1], Out[0]);
        }
}

// A search from a start row with a new row in the pass counts the rows as the pass numbers
// them: a row numbered before the start row is not found from there.
TEST_F(OneWayFruitlessSearchDbTest, ASearchFromAStartRowPassesOverTheRowsNumberedBeforeIt) {
  const struct {
    const char* Post;
    const char* Search;
    bool Found;
  } Cases[] = {
      {"g3 i20", "S2.5", false}, {"g3 i20", "S20.4", false}, {"g3 i20", "S3.4", true},
      {"g3 i20 n", "S2.5", false}, {"g3 i20 n", "S4.5", true}, {"g3 w20", "S2.5", false},
      {"g3 i20 a", "S2.5", false},
  };
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const auto& C : Cases) {
        const std::string P = C.Post;
        if (!Cached && P.find(" a") != std::string::npos) continue;
        SCOPED_TRACE(P + " " + C.Search + (KeyMode ? ", keys fetched" : ", whole rows") +
                     (Cached ? ", cached" : ", posted to the server"));
        TDA_Query* Q = NewCursor(KeyMode, {}, true, "FS", Cached);
        Q->Open();
        const std::string R = Run(Q, P);
        const std::string S = Run(Q, C.Search);
        EXPECT_EQ(S.substr(0, S.find('=')), std::string(C.Search) + (C.Found ? ":1" : ":0")) << S;
        if (!C.Found) EXPECT_EQ(S.substr(S.find('=') + 1), R.substr(R.rfind('=') + 1));
        Done(Q);
      }
}

// With no cache, after a delete written straight to the server, a search that finds nothing
// (its only match a row the filter hides, or no row at all) leaves the cursor where it stood.
TEST_F(OneWayFruitlessSearchDbTest, AFruitlessSearchAfterADeletePostedToTheServerStays) {
  for (const bool KeyMode : {false, true})
    for (const char* Start : {"g3 d", "g3 d p", "g1 d", "g3 d n"})
      for (const char* Search : {"L5", "Ne", "L99", "Nzz", "L5 L5"}) {
        SCOPED_TRACE(std::string(Start) + " " + Search + (KeyMode ? ", keys fetched" : ", whole rows"));
        std::string Plain, Searched;
        for (const bool Searching : {false, true}) {
          TDA_Query* Q = NewCursor(KeyMode, {5}, true, "FS", false);
          Q->Open();
          std::string& Out = Searching ? Searched : Plain;
          Out = Run(Q, Start);
          const std::string Stood = Out.substr(Out.rfind('=') + 1);
          if (Searching) {
            const std::string S = Run(Q, Search);
            EXPECT_EQ(S.substr(S.rfind('=') + 1), Stood) << S;
          }
          Out += Rest(Q);
          Done(Q);
        }
        EXPECT_EQ(Searched, Plain);
      }
}

// A fruitless search changes nothing that follows it. After a delete (written straight to the
// server, or in the cache with a new row in the pass) the row after the deleted one stays next,
// and Prior, an apply, the deleted rows shown again or a rollback go as without the search. Read
// again from the first row up to the place's number, the cursor stood on the row after the one
// the server no longer returns, so Next skipped a row; read again up to a deleted row of the
// cache with a new row before it, the new row came back behind the deleted row.
TEST_F(OneWayFruitlessSearchDbTest, AFruitlessSearchLeavesWhatFollowsAsItWas) {
  const struct {
    bool Cached;
    const char* Post;
    const char* Search;
    const char* After;
  } Cases[] = {
      {false, "g3 d", "L5", "n"},          {false, "g3 d", "Ne", ""},
      {false, "g3 d p", "L5", ""},         {false, "g3 i20 n d", "L5", "n"},
      {false, "g3 d", "L5", "r"},          {false, "g3 i20 n d", "Nzz", "n p"},
      {false, "g3 d", "k5", "n"},          {true, "g3 i20 n d", "L5", "n"},
      {true, "g3 i20 n d", "L5", "s0"},    {true, "g3 i20 n d", "L5 Nzz", "a"},
      {true, "g3 i20 n d", "L5", "n p"},   {true, "g3 i20 n d", "Ne", "s0 p"},
      {true, "g3 i20 n d", "k5", "n"},     {true, "g3 i20 n d F", "L5", "n"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Post) + " " + C.Search + " " + C.After +
                   (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Cached ? ", cached" : ", posted to the server"));
      std::string Plain, Searched;
      for (const bool Searching : {false, true}) {
        TDA_Query* Q = NewCursor(KeyMode, {5}, true, "FS", C.Cached);
        Q->Open();
        std::string& Out = Searching ? Searched : Plain;
        Out = Run(Q, C.Post);
        if (Searching) Run(Q, C.Search);
        if (*C.After) Out += Run(Q, C.After);
        Out += Rest(Q);
        Done(Q);
      }
      EXPECT_EQ(Searched, Plain);
    }
}

// The record count asked before the end under the filter (row 5 hidden) is the server's (7 rows
// with the new row). A search from a pass that holds what it reads (the new row is on the server)
// and reads the rows to their end leaves the list holding both ends: the count is then the rows
// shown (1, 2, 20, 3, 4, 6), as for any list that holds both ends, and the rows after it are
// those of the walk. A search that reads nothing on leaves the count as it was.
TEST_F(OneWayFruitlessSearchDbTest, TheCountAfterAFruitlessSearchCountsTheRowsItReadToTheEnd) {
  const struct {
    bool Cached;
    const char* Post;
    const char* Search;
    const char* Before;
    Int64 Plain, Searched;
  } Cases[] = {
      {false, "g3 i20", "L5", "", 7, 6},     {true, "g3 i20 a", "L5", "L4", 7, 6},
      {true, "g3 i20", "L5", "", 7, 7},      {false, "g3 i20", "Nzz", "", 7, 7},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Post) + " " + C.Search + " " + C.Before +
                   (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Cached ? ", cached" : ", posted to the server"));
      std::string Rows[2];
      for (const bool Searching : {false, true}) {
        TDA_Query* Q = NewCursor(KeyMode, {5}, true, "FS", C.Cached);
        Q->Open();
        Run(Q, C.Post);
        if (Searching) Run(Q, C.Search);
        if (*C.Before) Run(Q, C.Before);
        EXPECT_EQ(Q->RecordCount(), Searching ? C.Searched : C.Plain);
        Rows[Searching] = Here(Q) + " " + Rest(Q);
        Done(Q);
      }
      EXPECT_EQ(Rows[1], Rows[0]);
    }
}

// FreeServerResources on a pass that has shown a new row the server holds: the walk after it
// shows each row once, none lost.
TEST_F(OneWayFruitlessSearchDbTest, FreeingTheServerAfterAHeldNewRowKeepsTheWalk) {
  const struct {
    bool Cached;
    const char* Post;
    const char* Rest;
  } Cases[] = {
      {false, "g3 i20", "20,3,4,6,"}, {false, "g3 i20 n", "3,4,6,"},
      {true, "g3 i20 a n", "3,4,6,"}, {false, "g3 w20", "20,4,6,"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Post) + (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Cached ? ", cached" : ", posted to the server"));
      TDA_Query* Q = NewCursor(KeyMode, {5}, true, "FS", C.Cached);
      Q->Open();
      Run(Q, std::string(C.Post) + " F");
      EXPECT_EQ(Rest(Q), C.Rest);
      Done(Q);
    }
}

// With no cache, rows posted straight to the server in a pass (inserted before a row, before the
// first row, appended, several, let go already, deleted again), then the server resources given
// back: every later step answers as it does without the free. Read up to by its key, a posted
// row the cursor stood on was found at its place in the server's order: the walk ended on it, or
// showed the rows passed before it again; one let go already was shown a second time at the end.
TEST_F(OneWayFruitlessSearchDbTest, AFreeAfterRowsPostedToTheServerChangesNoLaterStep) {
  const struct {
    const char* Before;
    const char* After;
  } Cases[] = {
      {"g3 i20", "n"},         {"g3 i20", "c"},     {"g3 i20", "L6 p"},
      {"g3 i20 n", "p n"},     {"g3 i20 n", "c"},   {"g3 i20 n n", "n"},
      {"g3 i0", "n"},          {"g3 i0 n", "L2"},   {"g1 i0", "n"},
      {"g3 i20 i21", "n n"},   {"g3 i20 n i21", "n"},
      {"g3 w20", "n"},         {"g3 w20", "c"},     {"g6 w20", "p n"},
      {"g3 i20 d", "n"},       {"g3 i20 n d", "n"}, {"g3 i20", "f n n n"},
      {"g4 i20", "Nd n"},      {"g3 i20", "k4 n"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Before) + " | " + C.After +
                   (KeyMode ? ", keys fetched" : ", whole rows"));
      std::string Plain, Freed;
      for (const bool Free : {false, true}) {
        TDA_Query* Q = NewCursor(KeyMode, {5}, true, "FS", false);
        Q->Open();
        std::string& Out = Free ? Freed : Plain;
        Out = Run(Q, C.Before);
        if (Free) EXPECT_EQ(Run(Q, "F").substr(0, 2), "F=");
        Out += Run(Q, C.After) + "|" + Rest(Q);
        Done(Q);
      }
      EXPECT_EQ(Freed, Plain);
    }
}


// Frees anywhere in a script (F steps, one or several) around rows posted in the pass, with or
// without a cache, under a filter or not: every step's answer and the rows left to the end read
// as they do with the F steps left out.
TEST_F(OneWayFruitlessSearchDbTest, FreesAnywhereInAPassWithPostedRowsChangeNoStep) {
  const struct {
    bool Cached;
    std::set<Integer> Hidden;
    const char* Steps;
  } Cases[] = {
      // Two frees, on the posted row and after it.
      {false, {}, "g3 i20 F F n"},        {false, {}, "g3 i20 F n F n"},
      {false, {}, "g3 i20 n F i21 F n"},  {true, {}, "g3 i20 a F n F n"},
      // A fruitless search after a free, and a free after it.
      {false, {}, "g3 i20 F L99 n"},      {false, {}, "g3 i20 n F Nzz n"},
      {false, {}, "g3 i20 F L99 F n"},    {true, {}, "g3 i20 a n F L99 n"},
      // A delete after a free, on the posted row or after it.
      {false, {}, "g3 i20 F d n"},        {false, {}, "g3 i20 n F d n"},
      {false, {}, "g3 i20 n F d F n"},    {true, {}, "g3 i20 a F d a n"},
      // A free after a delete written to the server, then a search.
      {false, {}, "g3 i20 n d F L99 n"},  {false, {}, "g3 i20 d F Nzz n"},
      {false, {}, "g4 d F L99 n"},        {false, {}, "g3 i20 n d F L4 n"},
      {false, {}, "g4 d F c n"},          {false, {}, "g4 d F k2 n"},
      {false, {}, "g3 i20 d F c n"},      {false, {}, "g4 d F F p n"},
      {false, {}, "g4 d F L99 F n"},      {false, {5}, "g4 d F Nzz n"},
      // The filter on, and switched after the free.
      {false, {5}, "g3 i20 F n n"},       {false, {5}, "g4 i20 n F n"},
      {false, {5}, "g3 i20 F f n n"},     {false, {5}, "g4 i20 n F f n"},
      {true, {5}, "g4 i20 a n F f n"},    {false, {4}, "g3 i20 n F f p n"},
  };
  for (const bool KeyMode : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Steps) + (KeyMode ? ", keys fetched" : ", whole rows") +
                   (C.Cached ? ", cached" : ", posted to the server") +
                   (C.Hidden.empty() ? "" : ", filtered"));
      std::string Outs[2];
      for (const bool Free : {false, true}) {
        TDA_Query* Q = NewCursor(KeyMode, C.Hidden, true, "FS", C.Cached);
        Q->Open();
        std::string Steps = C.Steps;
        for (size_t At; !Free && (At = Steps.find("F ")) != std::string::npos;) Steps.erase(At, 2);
        std::string Out = Run(Q, Steps);
        for (size_t At; (At = Out.find("F=")) != std::string::npos;)
          Out.erase(At, Out.find(' ', At) - At + 1);
        Outs[Free] = Out + "|" + Rest(Q);
        Done(Q);
      }
      EXPECT_EQ(Outs[1], Outs[0]);
    }
}

// A long pass posting many rows straight to the server, then a free and the walk on: every row
// comes once, in the pass's order, and the list does not hold the rows posted once the walk has
// gone past them (the cursor still reads one row at a time).
TEST_F(OneWayFruitlessSearchDbTest, AFreeAfterManyRowsPostedInALongPassKeepsTheWalkAndNoRows) {
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "keys fetched" : "whole rows");
    std::string Outs[2];
    Integer Held[2] = {0, 0};
    for (const bool Free : {false, true}) {
      TDA_Query* Q = NewCursor(KeyMode, {}, true, "FB", false);
      Q->Open();
      std::string Steps = "g10";
      for (int I = 0; I < 40; ++I) Steps += " i" + std::to_string(1000 + I) + " n n";
      Run(Q, Steps);
      if (Free) Run(Q, "F");
      Outs[Free] = Run(Q, "n n n");
      for (int I = 0; I < 200; ++I) Q->Next();
      Held[Free] = Q->GetBufferRowCount();
      Outs[Free] += Rest(Q);
      Done(Q);
    }
    EXPECT_EQ(Outs[1], Outs[0]);
    EXPECT_EQ(Held[1], Held[0]);
  }
}

}  // namespace
