// A one-way cursor searched while a row is being changed (an edit or an insert not yet posted),
// and a fetched row whose AfterFetchRow handler raises during a walk: the rows the cursor had not
// passed stay reachable, the change is kept, and no row is lost to the walk. Each in both fetch
// modes, with and without cached updates and a record filter.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::GoTo;
using rowwalks::Here;
using rowwalks::NoException;
using rowwalks::Raised;

class OneWayLocateInEditDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE LE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'h'; ++C)
      S += "INSERT INTO LE VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  // A live query over rows 1..8 (NAME a..h), its filter hiding the rows in Hidden.
  TDA_Query* NewCursor(bool OneWay, bool KeyMode, bool Cached, const std::set<Integer>& Hidden) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM LE ORDER BY ID");
    Q->KeyLinks()->SetText(u"LE.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO LE (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE LE SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM LE WHERE ID = :OLD_ID");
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
  // The rows Next reads from where the dataset stands, the current one first: "6:f,7:g,8:h,".
  static std::string Rest(TDA_Dataset* D) {
    std::string Out;
    for (int Guard = 0; !D->Eof() && Guard < 50; ++Guard) {
      Out += Here(D) + ",";
      D->Next();
    }
    return Out;
  }
  // The rows of these IDs as Rest lists them: row 3 renamed "z" when Edited, row 20 "new", the
  // rows in Hidden left out.
  static std::string Rows(const std::vector<Integer>& Ids, bool Edited,
                          const std::set<Integer>& Hidden) {
    std::string Out;
    for (const Integer Id : Ids) {
      if (Hidden.count(Id)) continue;
      const std::string Name = Id == 20              ? "new"
                               : Id == 3 && Edited ? "z"
                                                   : std::string(1, static_cast<char>('a' + Id - 1));
      Out += std::to_string(Id) + ":" + Name + ",";
    }
    return Out;
  }
  void Done(TDA_Query* Q) {
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    if (Q->GetCachedUpdates()) Q->CancelUpdates();
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
};

// A Locate (or Lookup) on a one-way cursor editing row 3, or inserting row 20 before it: the
// change is posted first, as a move posts it, and the search then runs from the posted row. A
// row ahead is found and stood on with the rows after it still to read; a row behind is found
// by reading again from the first row; a row no one holds leaves the cursor on the posted row
// with every row after it, as does a search for the value the change gave that row; a Lookup
// answers the value and stays there. Searched from the row in
// edit, the Locate moved nowhere yet answered true (false with cached updates), and a Lookup
// read on past the row in edit, whose post then failed on an internal assertion.
TEST_F(OneWayLocateInEditDbTest, ASearchOnAOneWayCursorChangingARowPostsItAndKeepsEveryRow) {
  struct Case {
    const char* Search;
    bool Found;
    std::vector<Integer> EditRest, InsertRest, PlainInsertRest;
  };
  const std::vector<Integer> From3{3, 4, 5, 6, 7, 8}, From20{20, 3, 4, 5, 6, 7, 8};
  const Case Cases[] = {
      {"ID 6", true, {6, 7, 8}, {6, 7, 8}, {6, 7, 8}},
      {"NAME f", true, {6, 7, 8}, {6, 7, 8}, {6, 7, 8}},
      {"ID 2", true, {2, 3, 4, 5, 6, 7, 8}, {2, 20, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 5, 6, 7, 8, 20}},
      {"ID 99", false, From3, From20, From20},
      // The row in hand, by the value its change gave it.
      {"NAME changed", true, From3, From20, From20},
      {"Lookup 6", true, From3, From20, From20},
  };
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const bool Filter : {false, true})
        for (const bool Insert : {false, true})
          for (const Case& C : Cases) {
            const std::string Search = C.Search;
            SCOPED_TRACE(std::string(Insert ? "insert, " : "edit, ") + Search +
                         (KeyMode ? ", keys fetched" : ", whole rows") +
                         (Cached ? ", cached" : "") + (Filter ? ", row 5 filtered out" : ""));
            const std::set<Integer> Hidden =
                Filter ? std::set<Integer>{5} : std::set<Integer>{};
            TDA_Query* Q = NewCursor(true, KeyMode, Cached, Hidden);
            Q->Open();
            ASSERT_TRUE(GoTo(Q, 3));
            if (Insert) {
              Q->Insert();
              Q->FieldByName(u"ID")->SetAsInteger(20);
              Q->FieldByName(u"NAME")->SetAsString(u"new");
            } else {
              Q->Edit();
              Q->FieldByName(u"NAME")->SetAsString(u"z");
            }
            bool Found = false;
            std::string Answer;
            EXPECT_EQ(Raised([&] {
                        if (Search == "Lookup 6") {
                          const Variant V = Q->Lookup(u"ID", Variant(6), u"NAME");
                          Found = !VarIsNull(V) && !VarIsEmpty(V);
                          if (Found) Answer = StringToUtf8(VarToStr(V));
                        } else if (Search == "NAME f") {
                          Found = Q->Locate(u"NAME", Variant(u"f"), {});
                        } else if (Search == "NAME changed") {
                          Found = Q->Locate(u"NAME", Variant(Insert ? u"new" : u"z"), {});
                        } else {
                          Found = Q->Locate(u"ID", Variant(std::stoi(Search.substr(3))), {});
                        }
                      }),
                      NoException);
            EXPECT_EQ(Found, C.Found);
            if (Search == "Lookup 6") EXPECT_EQ(Answer, "f");
            EXPECT_EQ(Q->State(), dssBrowse);
            const std::vector<Integer>& Want =
                !Insert ? C.EditRest : Cached ? C.InsertRest : C.PlainInsertRest;
            EXPECT_EQ(Rest(Q), Rows(Want, !Insert, Hidden));
            // Read again from the top: the change is there, once, and so is every other row.
            std::string All;
            EXPECT_EQ(Raised([&] { All = rowwalks::Listed(Q); }), NoException);
            const std::vector<Integer> Every =
                !Insert  ? std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8}
                : Cached ? std::vector<Integer>{1, 2, 20, 3, 4, 5, 6, 7, 8}
                         : std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 20};
            EXPECT_EQ(All, Rows(Every, !Insert, Hidden));
            Done(Q);
          }
}

// An AfterFetchRow handler that raises once, on the fetch of row R, during a walk by Next: the
// Next that fetched it reaches the caller with the handler's error and leaves the dataset where
// it stood, and the next Next lands on row R, heard by the handler that once only. The walk
// shows every row once. The row whose handler raised was read from the server and never taken
// into the rows: the next Next fetched the row after it, and row R was lost to the walk.
TEST_F(OneWayLocateInEditDbTest, AFetchedRowWhoseAfterFetchRowRaisesIsShownByTheNextMove) {
  for (const bool OneWay : {true, false})
    for (const bool KeyMode : {false, true})
      for (const bool Cached : {false, true})
        for (const bool Filter : {false, true})
          for (const Integer R : {2, 5, 6, 8}) {
            SCOPED_TRACE(std::string(OneWay ? "one-way" : "two-way") + ", raised at row " +
                         std::to_string(R) + (KeyMode ? ", keys fetched" : ", whole rows") +
                         (Cached ? ", cached" : "") + (Filter ? ", row 6 filtered out" : ""));
            const std::set<Integer> Hidden =
                Filter ? std::set<Integer>{6} : std::set<Integer>{};
            TDA_Query* Q = NewCursor(OneWay, KeyMode, Cached, Hidden);
            Q->Open();
            ASSERT_EQ(Here(Q), "1:a");
            bool Raising = true;
            std::vector<Integer> Heard;
            Q->SetAfterFetchRow([&](TDA_Dataset*) {
              const Integer Id = Q->CursorFieldsRow()->ByName(u"ID")->GetAsInteger();
              Heard.push_back(Id);
              if (Raising && Id == R) {
                Raising = false;
                throw Exception(u"no row here");
              }
            });
            std::string Walk = Here(Q) + ",";
            int Errors = 0;
            for (int Guard = 0; Guard < 20 && !Q->Eof(); ++Guard) {
              const std::string Before = Here(Q);
              const std::string E = Raised([&] { Q->Next(); });
              if (E == NoException) {
                if (!Q->Eof()) Walk += Here(Q) + ",";
                continue;
              }
              ++Errors;
              EXPECT_EQ(E, "no row here");
              EXPECT_EQ(Here(Q), Before);
            }
            Q->SetAfterFetchRow(nullptr);
            EXPECT_EQ(Errors, 1);
            EXPECT_EQ(Walk, Rows({1, 2, 3, 4, 5, 6, 7, 8}, false, Hidden));
            // Rows 2..8 heard once each, in order.
            EXPECT_EQ(Heard, (std::vector<Integer>{2, 3, 4, 5, 6, 7, 8}));
            Done(Q);
          }
}

// A move over several rows (Last, a Locate by the key or by NAME, MoveBy 3) from row 2 whose
// fetch of row 4 raises in AfterFetchRow: the move fails with the handler's error, Next then
// shows row 3 and every row after it once, the same move made again lands where it would have,
// and the rows read again from the top are each listed once. Keys fetched, a Locate by the key
// whose reading on raised wrote the key sought over the row held back in the cursor row, and the
// next reading took row 7 in as row 4's place: row 4 was missing and row 7 listed twice.
TEST_F(OneWayLocateInEditDbTest, AMoveOverSeveralRowsWhoseFetchRaisesLosesNoRow) {
  const struct {
    const char* Step;
    const char* Lands;
  } Steps[] = {{"Last", "8:h"}, {"Locate ID 7", "7:g"}, {"Locate NAME g", "7:g"}, {"MoveBy 3", "5:e"}};
  for (const bool OneWay : {true, false})
    for (const bool KeyMode : {false, true})
      for (const auto& S : Steps) {
        SCOPED_TRACE(std::string(S.Step) + (OneWay ? ", one-way" : ", two-way") +
                     (KeyMode ? ", keys fetched" : ", whole rows"));
        const std::string Step = S.Step;
        const auto Move = [&](TDA_Query* Q) {
          if (Step == "Last") Q->Last();
          else if (Step == "Locate ID 7") Q->Locate(u"ID", Variant(7), {});
          else if (Step == "Locate NAME g") Q->Locate(u"NAME", Variant(u"g"), {});
          else Q->MoveBy(3);
        };
        for (const bool Again : {false, true}) {
          TDA_Query* Q = NewCursor(OneWay, KeyMode, false, {});
          Q->Open();
          Q->Next();
          ASSERT_EQ(Here(Q), "2:b");
          bool Raising = true;
          Q->SetAfterFetchRow([&](TDA_Dataset*) {
            if (Raising && Q->CursorFieldsRow()->ByName(u"ID")->GetAsInteger() == 4) {
              Raising = false;
              throw Exception(u"no row here");
            }
          });
          EXPECT_EQ(Raised([&] { Move(Q); }), "no row here");
          // A two-way dataset stands where it stood; a one-way cursor has let that row go.
          if (!OneWay) EXPECT_EQ(Here(Q), "2:b");
          if (Again) {
            EXPECT_EQ(Raised([&] { Move(Q); }), NoException);
            // From before row 3 on a one-way cursor, MoveBy 3 counts rows 3, 4 and 5.
            EXPECT_EQ(Here(Q), S.Lands);
          } else {
            std::string After;
            EXPECT_EQ(Raised([&] {
                        Q->Next();
                        After = Rest(Q);
                      }),
                      NoException);
            EXPECT_EQ(After, Rows({3, 4, 5, 6, 7, 8}, false, {}));
          }
          Q->SetAfterFetchRow(nullptr);
          std::string All;
          EXPECT_EQ(Raised([&] { All = rowwalks::Listed(Q); }), NoException);
          EXPECT_EQ(All, Rows({1, 2, 3, 4, 5, 6, 7, 8}, false, {}));
          Done(Q);
        }
      }
}


// A Next (or MoveBy 2) on a one-way cursor from an edit of row 3, or an insert of row 20 before
// it, whose change the record filter hides once posted (NAME "z"): the change is posted and kept
// (the rows read again with the filter off show it), and Next stands on the row after the posted
// one, row 4 after the edit and row 3 after the insert, with every row after it still to read
// (MoveBy 2 one row further).
TEST_F(OneWayLocateInEditDbTest, ANextFromAChangeTheFilterHidesOncePostedKeepsItAndEveryRow) {
  for (const bool KeyMode : {false, true})
    for (const bool Cached : {false, true})
      for (const bool Insert : {false, true})
        for (const bool By2 : {false, true}) {
          SCOPED_TRACE(std::string(Insert ? "insert" : "edit") + (By2 ? ", MoveBy 2" : ", Next") +
                       (KeyMode ? ", keys fetched" : ", whole rows") + (Cached ? ", cached" : ""));
          TDA_Query* Q = NewCursor(true, KeyMode, Cached, {});
          Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"NAME")->GetAsString() != u"z";
          });
          Q->SetFiltered(true);
          Q->Open();
          ASSERT_TRUE(GoTo(Q, 3));
          if (Insert) {
            Q->Insert();
            Q->FieldByName(u"ID")->SetAsInteger(20);
          } else {
            Q->Edit();
          }
          Q->FieldByName(u"NAME")->SetAsString(u"z");
          EXPECT_EQ(Raised([&] {
                      if (By2)
                        Q->MoveBy(2);
                      else
                        Q->Next();
                    }),
                    NoException);
          EXPECT_EQ(Q->State(), dssBrowse);
          std::string After;
          EXPECT_EQ(Raised([&] { After = Rest(Q); }), NoException);
          const std::string FromNext = Insert ? "3:c,4:d,5:e,6:f,7:g,8:h," : "4:d,5:e,6:f,7:g,8:h,";
          EXPECT_EQ(After, By2 ? FromNext.substr(4) : FromNext);
          // The change, shown with the filter off, once, and every other row.
          Q->SetFiltered(false);
          std::string All;
          EXPECT_EQ(Raised([&] { All = rowwalks::Listed(Q); }), NoException);
          EXPECT_EQ(All, !Insert  ? "1:a,2:b,3:z,4:d,5:e,6:f,7:g,8:h,"
                         : Cached ? "1:a,2:b,20:z,3:c,4:d,5:e,6:f,7:g,8:h,"
                                  : "1:a,2:b,3:c,4:d,5:e,6:f,7:g,8:h,20:z,");
          Done(Q);
        }
}

// A step between the raise on row 4 (standing on row 3) and the next fetch: the dataset ends as
// it ends when the cursor had read no further than row 3. The row held back is taken in once,
// where it belongs, by a step that reads on, and dropped by one that reads the rows again or
// closes the cursor; the rows the step leaves to read and the rows read again from the top are
// those of the walk without the raise.
TEST_F(OneWayLocateInEditDbTest, AStepBetweenTheRaiseAndTheNextFetchEndsAsWithoutTheRaise) {
  const char* Steps[] = {
      "Close Open",  "Refresh",         "Prior",     "First",    "Last",
      "Locate 6",    "Locate 2",        "Locate 99", "Filter",   "FetchAll",
      "RecordCount", "CommitRetaining", "Commit",    "Rollback", "RollbackRetaining",
      "Edit",        "Insert",          "Delete",    "Apply"};
  for (const bool OneWay : {true, false})
    for (const bool KeyMode : {false, true})
      for (const bool Cached : {false, true})
        for (const char* StepC : Steps) {
          const std::string Step = StepC;
          if (Step == "Apply" && !Cached) continue;
          SCOPED_TRACE(Step + (OneWay ? ", one-way" : ", two-way") +
                       (KeyMode ? ", keys fetched" : ", whole rows") + (Cached ? ", cached" : ""));
          std::string Outcome[2];
          for (const bool Raise : {false, true}) {
            TDA_Query* Q = NewCursor(OneWay, KeyMode, Cached, {});
            Q->Open();
            Q->Next();
            Q->Next();
            ASSERT_EQ(Here(Q), "3:c");
            bool Raising = Raise;
            Q->SetAfterFetchRow([&](TDA_Dataset*) {
              if (Raising && Q->CursorFieldsRow()->ByName(u"ID")->GetAsInteger() == 4) {
                Raising = false;
                throw Exception(u"no row here");
              }
            });
            if (Raise) {
              EXPECT_EQ(Raised([&] { Q->Next(); }), "no row here");
              EXPECT_EQ(Here(Q), "3:c");
            }
            const std::string E = Raised([&] {
              if (Step == "Close Open") {
                Q->Close();
                Q->Open();
              } else if (Step == "Refresh")
                Q->Refresh();
              else if (Step == "Prior")
                Q->Prior();
              else if (Step == "First")
                Q->First();
              else if (Step == "Last")
                Q->Last();
              else if (Step == "Locate 6")
                Q->Locate(u"ID", Variant(6), {});
              else if (Step == "Locate 2")
                Q->Locate(u"ID", Variant(2), {});
              else if (Step == "Locate 99")
                Q->Locate(u"ID", Variant(99), {});
              else if (Step == "Filter") {
                Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
                  Accept = R->ByName(u"ID")->GetAsInteger() != 5;
                });
                Q->SetFiltered(true);
              } else if (Step == "FetchAll")
                Q->FetchAll();
              else if (Step == "RecordCount")
                Q->RecordCount();
              else if (Step == "CommitRetaining")
                Tr->CommitRetaining();
              else if (Step == "Commit")
                Tr->Commit();
              else if (Step == "Rollback")
                Tr->Rollback();
              else if (Step == "RollbackRetaining")
                Tr->RollbackRetaining();
              else if (Step == "Edit" || Step == "Apply") {
                Q->Edit();
                Q->FieldByName(u"NAME")->SetAsString(u"z");
                Q->Post();
                if (Step == "Apply") Q->ApplyUpdates();
              } else if (Step == "Insert") {
                Q->Insert();
                Q->FieldByName(u"ID")->SetAsInteger(20);
                Q->FieldByName(u"NAME")->SetAsString(u"new");
                Q->Post();
              } else if (Step == "Delete")
                Q->Delete();
            });
            std::string After, All;
            const std::string Stands = Q->Active() ? Here(Q) : "closed";
            const std::string E2 = Raised([&] {
              if (Q->Active()) After = Rest(Q);
              if (!Q->Active()) Q->Open();
              All = rowwalks::Listed(Q);
            });
            Outcome[Raise] = E + " | " + Stands + " | " + After + " | " + All + " | " + E2;
            Q->SetAfterFetchRow(nullptr);
            Done(Q);
          }
          EXPECT_EQ(Outcome[1], Outcome[0]);
          EXPECT_EQ(Outcome[0].find("(no exception) |"), 0u) << Outcome[0];
        }
}

}  // namespace

namespace {
// A move's post refused, or the move refused before it posts.
enum class TRefusal { BeforePost, KeyTaken, KeyTakenAborted, BeforeScroll };
}  // namespace

// A move from an edit of row 3 (NAME "z"), or an insert before it (row 20, or row 4 whose key the
// server holds), that is refused: by BeforePost, by the server's key violation (OnPostError
// answering fail, or abort), or by BeforeScroll. The move raises and leaves the dataset where it
// was: still changing the row, with the change as typed, on the row it stood on, no AfterScroll
// told. The same move once the refusal is gone posts the change, goes on from the posted row and
// tells one AfterScroll there. Each on a one-way and a two-way cursor, cached and not, with a
// filter that hides row 5 and without.
TEST_F(OneWayLocateInEditDbTest, ARefusedMoveFromAChangeLeavesTheChangeAndThePlace) {
  struct TMove {
    const char* Name;
    Integer By;
  };
  const TMove Moves[] = {{"Next", 1}, {"MoveBy 2", 2}};
  for (const bool OneWay : {true, false})
    for (const bool Cached : {false, true})
      for (const bool Filter : {false, true})
        for (const bool Insert : {false, true})
          for (const TRefusal Refusal :
               {TRefusal::BeforePost, TRefusal::KeyTaken, TRefusal::KeyTakenAborted,
                TRefusal::BeforeScroll})
            for (const TMove& Move : Moves) {
              // A cached post writes nothing: no key is refused there; an edit keeps its key.
              const bool KeyTaken =
                  Refusal == TRefusal::KeyTaken || Refusal == TRefusal::KeyTakenAborted;
              if (KeyTaken && (Cached || !Insert)) continue;
              SCOPED_TRACE(std::string(Move.Name) + " from " + (Insert ? "an insert" : "an edit") +
                           ", refused by " +
                           (Refusal == TRefusal::BeforePost  ? "BeforePost"
                            : Refusal == TRefusal::KeyTaken ? "the server"
                            : Refusal == TRefusal::KeyTakenAborted
                                ? "the server, its error handler aborting"
                                : "BeforeScroll") +
                           (OneWay ? ", one-way" : ", two-way") + (Cached ? ", cached" : "") +
                           (Filter ? ", row 5 hidden" : ""));
              TDA_Query* Q = NewCursor(OneWay, false, Cached, Filter ? std::set<Integer>{5}
                                                                     : std::set<Integer>{});
              bool Refuse = false;
              int AfterScrolls = 0;
              if (Refusal == TRefusal::BeforePost)
                Q->SetBeforePost([&](TDA_Dataset*) {
                  if (Refuse) throw Exception(u"no post");
                });
              if (Refusal == TRefusal::BeforeScroll)
                Q->SetBeforeScroll([&](TDA_Dataset*) {
                  if (Refuse) throw Exception(u"no move");
                });
              if (Refusal == TRefusal::KeyTakenAborted)
                Q->SetOnPostError([](TDA_Dataset*, EDA_Error&, TDA_DataAction& A) { A = dacAbort; });
              Q->SetAfterScroll([&](TDA_Dataset*) { ++AfterScrolls; });
              Q->Open();
              ASSERT_TRUE(GoTo(Q, 3));
              if (Insert) {
                Q->Insert();
                Q->FieldByName(u"ID")->SetAsInteger(KeyTaken ? 4 : 20);
                Q->FieldByName(u"NAME")->SetAsString(u"new");
              } else {
                Q->Edit();
                Q->FieldByName(u"NAME")->SetAsString(u"z");
              }
              AfterScrolls = 0;
              Refuse = true;
              EXPECT_NE(Raised([&] { Q->MoveBy(Move.By); }), NoException);
              EXPECT_EQ(Q->State(), Insert ? dssInsert : dssEdit);
              EXPECT_EQ(AfterScrolls, 0);
              EXPECT_EQ(Here(Q), Insert ? (KeyTaken ? "4:new" : "20:new") : "3:z");
              Refuse = false;
              if (KeyTaken) Q->FieldByName(u"ID")->SetAsInteger(20);
              EXPECT_EQ(Raised([&] { Q->MoveBy(Move.By); }), NoException);
              EXPECT_EQ(Q->State(), dssBrowse);
              EXPECT_EQ(AfterScrolls, 1);
              // From the posted row: an insert stood before row 3, an edit on row 3.
              std::string After;
              EXPECT_EQ(Raised([&] { After = Rest(Q); }), NoException);
              std::vector<Integer> From;
              for (Integer Id = Insert ? 3 : 4; Id <= 8; ++Id) From.push_back(Id);
              std::vector<Integer> Shown;
              for (const Integer Id : From)
                if (!(Filter && Id == 5)) Shown.push_back(Id);
              const std::size_t Skip = static_cast<std::size_t>(Move.By - 1);
              Shown.erase(Shown.begin(),
                          Shown.begin() + static_cast<std::ptrdiff_t>(std::min(Skip, Shown.size())));
              EXPECT_EQ(After, Rows(Shown, !Insert, Filter ? std::set<Integer>{5}
                                                            : std::set<Integer>{}));
              Done(Q);
            }
}

// A move of none (MoveBy 0) from an edit of row 3 or an insert of row 20 before it: nothing to
// post and nowhere to go. The dataset stays changing the row, with the values as typed, and
// tells no AfterScroll; posted then, the change is kept. On a one-way cursor as on a two-way one.
TEST_F(OneWayLocateInEditDbTest, AMoveOfNoneFromAChangeKeepsTheChangeAsTyped) {
  for (const bool OneWay : {true, false})
    for (const bool Cached : {false, true})
      for (const bool Insert : {false, true}) {
        SCOPED_TRACE(std::string(Insert ? "insert" : "edit") + (OneWay ? ", one-way" : "") +
                     (Cached ? ", cached" : ""));
        TDA_Query* Q = NewCursor(OneWay, false, Cached, {});
        int AfterScrolls = 0;
        Q->SetAfterScroll([&](TDA_Dataset*) { ++AfterScrolls; });
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 3));
        if (Insert) {
          Q->Insert();
          Q->FieldByName(u"ID")->SetAsInteger(20);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
        } else {
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"z");
        }
        AfterScrolls = 0;
        Integer Moved = -1;
        EXPECT_EQ(Raised([&] { Moved = Q->MoveBy(0); }), NoException);
        EXPECT_EQ(Moved, 0);
        EXPECT_EQ(Q->State(), Insert ? dssInsert : dssEdit);
        EXPECT_EQ(Here(Q), Insert ? "20:new" : "3:z") << "the values as typed";
        EXPECT_EQ(AfterScrolls, 0);
        EXPECT_EQ(Raised([&] { Q->Post(); }), NoException);
        std::string All;
        EXPECT_EQ(Raised([&] { All = rowwalks::Listed(Q); }), NoException);
        EXPECT_EQ(All, !Insert ? "1:a,2:b,3:z,4:d,5:e,6:f,7:g,8:h,"
                       : Cached || !OneWay ? "1:a,2:b,20:new,3:c,4:d,5:e,6:f,7:g,8:h,"
                                           : "1:a,2:b,3:c,4:d,5:e,6:f,7:g,8:h,20:new,");
        Done(Q);
      }
}
