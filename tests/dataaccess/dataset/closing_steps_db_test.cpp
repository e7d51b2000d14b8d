// The closing steps of moves, fetches, refreshes, posts, closes and a link's append on an
// embedded database: when a user's handler raises while the controls are enabled again
// (AfterScroll, the csFinal progress callback, a data source's state change, a consumer's data
// change), as a busy period ends (the session's OnEndBusy) or as a lookup list writes its key,
// the error reaches the caller, and the busy period, the disabled controls and the refresh level
// still end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_BDataset.h"
#include "DA_ComponentSession.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "StringLists.h"
#include "query_db_fixture.h"

namespace {

class ClosingStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE CS (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
        "CREATE TABLE CT (ID INTEGER, N VARCHAR(10));"
        "CREATE GENERATOR G_CT;";
    for (int i = 1; i <= 40; ++i)
      S += "INSERT INTO CS VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = S});
    // A body with semicolons goes on its own.
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T,
              "CREATE TRIGGER CT_BI FOR CT BEFORE INSERT AS BEGIN "
              "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_CT, 1); END");
    Base.Commit(T);
  }
  // The dataset, its session and its controls are all at rest.
  void ExpectAtRest(TDA_Dataset* D) {
    EXPECT_EQ(D->BusyLevel(), 0);
    EXPECT_EQ(Session->BusyLevel(), 0);
    EXPECT_FALSE(D->ControlsDisabled());
    EXPECT_FALSE(D->GetRefreshing());
  }
  // Change runs with the session's OnEndBusy raising "end refused" the first time it is called:
  // the error reaches the caller, and the busy period's end was tried once.
  void ExpectEndBusyRefusedOnce(const std::function<void()>& Change) {
    int Raised = 0;
    Session->SetOnEndBusy([&](TObject*) {
      if (Raised == 0) {
        ++Raised;
        throw Exception(u"end refused");
      }
    });
    EXPECT_EQ(testsupport::MessageOf(Change), u"end refused");
    Session->SetOnEndBusy(nullptr);
    EXPECT_EQ(Raised, 1);
  }
};

}  // namespace

TEST_F(ClosingStepsDbTest, AnAfterScrollOrFinalCallbackErrorReachesTheCallerAndEndsTheBusyPeriod) {
  struct TCase {
    const char* Op;
    bool FinalCallback;  // the csFinal callback raises, else AfterScroll
    bool Fires;          // the handler runs (and so raises) during the operation
  };
  const std::vector<TCase> Cases = {
      {"First", false, true},   {"Last", false, true},    {"Next", false, true},
      {"MoveBy1", false, true}, {"MoveBy5", false, true}, {"MoveBy5", true, true},
      {"FetchAll", true, true}, {"Last", true, true},     {"Open", false, true},
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  bool Armed = false;
  int Raised = 0;
  Q->SetAfterScroll([&](TDA_Dataset*) {
    if (Armed) {
      ++Raised;
      throw Exception(u"scroll refused");
    }
  });
  bool RaiseAtFinal = false;
  Q->SetCallbackInc(1);
  Q->SetOnCallback([&](TDA_Dataset*, TDA_CallbackStatus St, bool&, Integer) {
    if (Armed && RaiseAtFinal && St == csFinal) {
      ++Raised;
      throw Exception(u"final refused");
    }
  });
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Op) + (C.FinalCallback ? " csFinal" : " AfterScroll"));
    Q->Close();
    Q->Open();
    if (std::string(C.Op) == "First") Q->MoveBy(3);
    if (std::string(C.Op) == "Open") Q->Close();
    ExpectAtRest(Q);
    Raised = 0;
    RaiseAtFinal = C.FinalCallback;
    const std::string Op = C.Op;
    Armed = true;
    const String Msg = testsupport::MessageOf([&] {
      if (Op == "First")
        Q->First();
      else if (Op == "Last")
        Q->Last();
      else if (Op == "Next")
        Q->Next();
      else if (Op == "MoveBy1")
        Q->MoveBy(1);
      else if (Op == "MoveBy5")
        Q->MoveBy(5);
      else if (Op == "Open")
        Q->Open();
      else
        Q->FetchAll();
    });
    Armed = false;
    EXPECT_EQ(Raised > 0, C.Fires);
    if (C.Fires) EXPECT_EQ(Msg, C.FinalCallback ? u"final refused" : u"scroll refused");
    ExpectAtRest(Q);
  }
  // Nothing is left held back: the next move is heard as usual.
  int Scrolls = 0;
  Q->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
  Q->SetOnCallback(nullptr);
  Q->Next();
  EXPECT_EQ(Scrolls, 1);
  Q->First();
  EXPECT_EQ(Scrolls, 2);
  Q->SetAfterScroll(nullptr);
}

TEST_F(ClosingStepsDbTest, AStateChangeErrorAtTheEndOfARefreshReachesTheCallerAndEndsTheRefresh) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  Q->Open();
  Q->Next();
  bool Armed = false;
  S->SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) {
    if (Armed) {
      Armed = false;
      throw Exception(u"state refused");
    }
  });
  Armed = true;
  EXPECT_EQ(testsupport::MessageOf([&] { Q->Refresh(); }), u"state refused");
  EXPECT_FALSE(Armed);
  ExpectAtRest(Q);
  // The dataset is no longer "refreshing": its open and scroll events are heard again.
  int Opens = 0, Scrolls = 0;
  Q->SetAfterOpen([&](TDA_Dataset*) { ++Opens; });
  Q->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
  Q->Close();
  Q->Open();
  EXPECT_EQ(Opens, 1);
  Q->Next();
  EXPECT_GE(Scrolls, 1);
  S->SetOnStateChanged(nullptr);
  Q->SetAfterOpen(nullptr);
  Q->SetAfterScroll(nullptr);
}

TEST_F(ClosingStepsDbTest, ALinksAppendPostsThePendingRowAndLetsAConsumersErrorThrough) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CT ORDER BY ID");
  Q->KeyLinks()->SetText(u"CT.ID");
  Q->SetRequestLive(true);
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  auto* Link = new TDA_DataLink(Session);
  Link->SetDataSource(S);
  auto* Other = new TDA_DataLink(Session);
  Other->SetDataSource(S);
  int BeforePosts = 0;
  Q->SetBeforePost([&](TDA_Dataset*) { ++BeforePosts; });
  Q->Open();

  // A blank new row whose key the trigger fills is a row: the append posts it, with its events.
  Q->Insert();
  ASSERT_TRUE(Link->Append());
  EXPECT_EQ(BeforePosts, 1);
  EXPECT_EQ(Q->State(), dssInsert);
  Q->Cancel();
  {
    TDA_Query* C = NewQuery(u"SELECT COUNT(*) FROM CT");
    C->Open();
    EXPECT_EQ(C->Fields()->Columns(0)->GetAsInteger(), 1);
  }

  // A consumer's data-change handler raises while the controls are enabled again: the caller
  // sees it, and no new row is started.
  Q->Insert();
  Q->Fields()->ByName(u"N")->SetAsString(u"x");
  bool Armed = true;
  Other->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
    if (Armed) {
      Armed = false;
      throw Exception(u"data refused");
    }
  });
  EXPECT_EQ(testsupport::MessageOf([&] { Link->Append(); }), u"data refused");
  EXPECT_FALSE(Armed);
  EXPECT_NE(Q->State(), dssInsert);
  EXPECT_FALSE(Q->ControlsDisabled());
  EXPECT_EQ(Q->BusyLevel(), 0);
  Other->SetOnDataChange(nullptr);
  Q->SetBeforePost(nullptr);
}

// A consumer closed by its own link's handler while that link asks for a row (the pending row
// posted, the move to the end or the start of the edit heard): the request stops there and
// touches nothing of the freed link. An append starts no new row for a consumer that is gone;
// an edit the data source began stays, as the data source's answer.
TEST_F(ClosingStepsDbTest, ALinkFreedByItsOwnHandlerDuringItsRequestIsLeftAlone) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CT ORDER BY ID");
  Q->KeyLinks()->SetText(u"CT.ID");
  Q->SetRequestLive(true);
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  Q->Open();
  Q->Insert();
  Q->Fields()->ByName(u"N")->SetAsString(u"row");
  Q->Post();
  struct TCase {
    const char* Name;
    bool Pending;  // a new row waits to be posted
    std::function<bool(TDA_DataLink*)> Request;
    bool Answer;
    TDA_DatasetState After;
  };
  const TCase Cases[] = {
      {"append from browsing", false, [](TDA_DataLink* L) { return L->Append(); }, false,
       dssBrowse},
      {"append over a pending row", true, [](TDA_DataLink* L) { return L->Append(); }, false,
       dssBrowse},
      {"modify from browsing", false, [](TDA_DataLink* L) { return L->Modify(); }, true, dssEdit},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Q->First();
    auto* Link = new TDA_DataLink(Session);
    Link->SetDataSource(S);
    if (C.Pending) {
      Q->Insert();
      Q->Fields()->ByName(u"N")->SetAsString(u"p");
    }
    bool Freed = false;
    auto Close = [&Freed, Link] {
      if (!std::exchange(Freed, true)) delete Link;
    };
    Link->SetOnDataChange([Close](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { Close(); });
    Link->SetOnStateChanged([Close](TDA_DataLink*, TDA_DataSource*) { Close(); });
    bool Answer = !C.Answer;
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Answer = C.Request(Link); })),
              "(no exception)");
    EXPECT_TRUE(Freed);
    EXPECT_EQ(Answer, C.Answer);
    EXPECT_EQ(S->DataLinkCount(), 0);
    EXPECT_EQ(Q->State(), C.After);
    EXPECT_FALSE(Q->ControlsDisabled());
    EXPECT_EQ(Q->BusyLevel(), 0);
    if (Q->State() != dssBrowse) Q->Cancel();
  }
}

// The busy period of a post, a cancel, a close and a singleton fetch ends with the session's
// OnEndBusy: a handler's error there reaches the caller, and neither the dataset nor the session
// is left busy.
TEST_F(ClosingStepsDbTest, AnEndBusyErrorReachesTheCallerAndNothingStaysBusy) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CT ORDER BY ID");
  Q->KeyLinks()->SetText(u"CT.ID");
  Q->SetRequestLive(true);
  TDA_Query* One = NewQuery(u"SELECT ID, N FROM CS WHERE ID = 1");
  bool Armed = false;
  int Raised = 0;
  Session->SetOnEndBusy([&](TObject*) {
    if (Armed) {
      Armed = false;
      ++Raised;
      throw Exception(u"end refused");
    }
  });
  struct TCase {
    const char* Name;
    TDA_Query* D;
    std::function<void()> Op;
  };
  const std::vector<TCase> Cases = {
      {"Post", Q, [&] { Q->Post(); }},
      {"PostRetaining", Q, [&] { Q->PostRetaining(); }},
      {"Cancel", Q, [&] { Q->Cancel(); }},
      {"Close", Q, [&] { Q->Close(); }},
      {"FetchSingle", One, [&] { One->FetchSingle(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.D == Q) {
      if (!Q->Active()) Q->Open();
      if (C.Name != std::string("Close")) {
        Q->Insert();
        Q->Fields()->ByName(u"N")->SetAsString(u"x");
      }
    }
    Raised = 0;
    Armed = true;
    EXPECT_EQ(testsupport::MessageOf(C.Op), u"end refused");
    EXPECT_EQ(Raised, 1);
    Armed = false;
    EXPECT_EQ(C.D->BusyLevel(), 0);
    EXPECT_EQ(Session->BusyLevel(), 0);
    // The row is posted or cancelled (a retaining post starts the next new row).
    if (C.Name == std::string("Post") || C.Name == std::string("Cancel"))
      EXPECT_NE(C.D->State(), dssInsert);
  }
  if (Q->State() == dssInsert) Q->Cancel();
  Session->SetOnEndBusy(nullptr);
}

// A fetch of many rows reports its progress from csInit to csFinal: when the session's OnEndBusy
// raises as the fetch's busy period ends, the progress display still hears csFinal (it would
// stay up otherwise), an abort asked for by the callback is settled, and nothing stays busy.
TEST_F(ClosingStepsDbTest, AnEndBusyErrorAtAFetchsEndStillEndsItsProgress) {
  struct TCase {
    const char* Op;
    bool AbortAtInit;  // the callback asks for the fetch to stop at once
  };
  const std::vector<TCase> Cases = {
      {"FetchAll", false}, {"Last", false},   {"MoveBy5", false}, {"Open", false},
      {"Locate", false},   {"RowNum", false}, {"Lookup", false},  {"FetchAll", true},
      {"Last", true},      {"Locate", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Op) + (C.AbortAtInit ? ", aborted" : ""));
    TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
    Q->SetCallbackInc(1);
    if (std::string(C.Op) == "Open") Q->SetAutoFetchAll(true);
    std::vector<TDA_CallbackStatus> Heard;
    bool Armed = false;
    Q->SetOnCallback([&](TDA_Dataset*, TDA_CallbackStatus St, bool& Abort, Integer) {
      if (!Armed) return;
      Heard.push_back(St);
      if (C.AbortAtInit && St == csInit) Abort = true;
    });
    // Raises once, at the first end of a busy period after the fetch's progress began.
    int Raised = 0;
    Session->SetOnEndBusy([&](TObject*) {
      if (Armed && !Heard.empty() && Raised == 0) {
        ++Raised;
        throw Exception(u"end refused");
      }
    });
    if (std::string(C.Op) != "Open") Q->Open();
    Armed = true;
    const std::function<void()> Op = [&] {
      const std::string O = C.Op;
      if (O == "FetchAll") Q->FetchAll();
      else if (O == "Last") Q->Last();
      else if (O == "MoveBy5") Q->MoveBy(5);
      else if (O == "Locate") Q->Locate(u"N", Variant(String(u"n38")), {});
      else if (O == "RowNum") Q->SetRowNum(35);
      else if (O == "Lookup") Q->Lookup(u"N", Variant(String(u"n39")), u"ID");
      else Q->Open();
    };
    EXPECT_EQ(testsupport::MessageOf(Op), u"end refused");
    Armed = false;
    EXPECT_EQ(Raised, 1);
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard.front(), csInit);
    EXPECT_EQ(Heard.back(), csFinal);
    EXPECT_FALSE(Q->GetFetching());
    EXPECT_FALSE(Q->FetchingAborted());
    ExpectAtRest(Q);
    Session->SetOnEndBusy(nullptr);
    delete Q;
  }
}

// A lookup list writes its row's key into the key dataset's row as it scrolls. The key
// dataset's data source refuses the new key: the move raises, and the list goes back to the row
// the key dataset names.
TEST_F(ClosingStepsDbTest, ARefusedKeyWriteRaisesFromTheMoveAndTheListFollowsTheKeyDataset) {
  TDA_Query* KeyDs = NewQuery(u"SELECT ID, N FROM CS WHERE ID = 2");
  KeyDs->KeyLinks()->SetText(u"CS.ID");
  KeyDs->SetRequestLive(true);
  auto* KS = new TDA_DataSource(Session);
  KS->SetDataset(KeyDs);
  KeyDs->Open();
  TDA_Query* List = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  TStringList L;
  L.SetText(u"N=N");
  List->SetKeyLinks(&L);
  List->Open();
  List->SetKeySource(KS);
  ASSERT_EQ(List->FieldByName(u"N")->GetAsString(), u"n2");
  bool Armed = true;
  KS->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) {
    if (Armed) {
      Armed = false;
      throw Exception(u"key refused");
    }
  });
  EXPECT_EQ(testsupport::MessageOf([&] { List->Next(); }), u"key refused");
  EXPECT_FALSE(Armed);
  EXPECT_EQ(List->FieldByName(u"N")->GetAsString(), KeyDs->FieldByName(u"N")->GetAsString());
  EXPECT_EQ(List->KeyDataFreezeLevel(), 0);
  EXPECT_EQ(List->BusyLevel(), 0);
  KS->SetOnDataChange(nullptr);
  if (KeyDs->NeedToPost()) KeyDs->Cancel();
  List->SetKeySource(nullptr);
}

// Every road by which a lookup list comes to another row writes that row's key into the key
// dataset's row: the moves, and the steps after a post or a delete of the list. The key dataset's
// data source refuses the key: each raises to its caller, the list stands on the row the key
// dataset names, and the key freeze and the busy period end all the same.
TEST_F(ClosingStepsDbTest, ARefusedKeyWriteRaisesFromEveryRoadThatWritesTheKey) {
  struct TCase {
    const char* Op;
    std::function<void(TDA_Query*)> Step;
  };
  const std::vector<TCase> Cases = {
      {"Prior", [](TDA_Query* L) { L->Prior(); }},
      {"First", [](TDA_Query* L) { L->First(); }},
      {"Last", [](TDA_Query* L) { L->Last(); }},
      {"MoveBy back", [](TDA_Query* L) { L->MoveBy(-1); }},
      {"MoveBy on", [](TDA_Query* L) { L->MoveBy(3); }},
      {"Post of an insert",
       [](TDA_Query* L) {
         L->Insert();
         L->FieldByName(u"ID")->SetAsInteger(1001);
         L->FieldByName(u"N")->SetAsString(u"n1001");
         L->Post();
       }},
      {"Post of an edit",
       [](TDA_Query* L) {
         L->Edit();
         L->FieldByName(u"N")->SetAsString(u"m2");
         L->Post();
       }},
      {"Delete", [](TDA_Query* L) { L->Delete(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Op);
    TDA_Query* KeyDs = NewQuery(u"SELECT ID, N FROM CS WHERE ID = 2");
    KeyDs->KeyLinks()->SetText(u"CS.ID");
    KeyDs->SetRequestLive(true);
    auto* KS = new TDA_DataSource(Session);
    KS->SetDataset(KeyDs);
    KeyDs->Open();
    TDA_Query* List = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
    List->SetRequestLive(true);
    TStringList L;
    L.SetText(u"N=N");
    List->SetKeyLinks(&L);
    List->Open();
    List->SetKeySource(KS);
    ASSERT_EQ(List->FieldByName(u"N")->GetAsString(), u"n2");
    bool Armed = true;
    KS->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) {
      if (Armed) {
        Armed = false;
        throw Exception(u"key refused");
      }
    });
    EXPECT_EQ(testsupport::MessageOf([&] { C.Step(List); }), u"key refused");
    EXPECT_FALSE(Armed);
    EXPECT_EQ(List->State(), dssBrowse);
    EXPECT_EQ(List->FieldByName(u"N")->GetAsString(), KeyDs->FieldByName(u"N")->GetAsString());
    EXPECT_EQ(List->KeyDataFreezeLevel(), 0);
    EXPECT_EQ(List->BusyLevel(), 0);
    EXPECT_EQ(Session->BusyLevel(), 0);
    KS->SetOnDataChange(nullptr);
    List->SetKeySource(nullptr);
    delete List;
    if (KeyDs->NeedToPost()) KeyDs->Cancel();
    delete KeyDs;
    delete KS;
    Tr->Rollback();
  }
}

// New key links on an open query close it; a BeforeClose that refuses is the caller's error.
TEST_F(ClosingStepsDbTest, NewKeyLinksWhoseCloseIsRefusedRaise) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  Q->Open();
  Q->SetBeforeClose([](TDA_Dataset*) { throw Exception(u"close refused"); });
  TStringList L;
  L.SetText(u"CS.ID");
  EXPECT_EQ(testsupport::MessageOf([&] { Q->SetKeyLinks(&L); }), u"close refused");
  Q->SetBeforeClose(nullptr);
}

// A new filter handler flags the buffered rows anew inside a busy period of the row list. The
// session's OnEndBusy raises as it ends: the error reaches the caller, and the rows are left as
// the filter shows them all the same: the current row is one the filter keeps, the first row is
// row 1 and a walk meets only the rows kept.
TEST_F(ClosingStepsDbTest, AnEndBusyErrorAfterTheRowsAreFilteredAnewLeavesThemConsistent) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  bool EvenOnly = false;
  const auto Handler = [&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = !EvenOnly || R->ByName(u"ID")->GetAsInteger() % 2 == 0;
  };
  Q->SetOnFilterRecord(Handler);
  Q->SetFiltered(true);
  ASSERT_NO_THROW(Q->Open());
  Q->MoveBy(2);
  ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 3);
  int Raised = 0;
  Session->SetOnEndBusy([&](TObject*) {
    if (EvenOnly && Raised == 0) {
      ++Raised;
      throw Exception(u"end refused");
    }
  });
  EvenOnly = true;
  EXPECT_EQ(testsupport::MessageOf([&] { Q->SetOnFilterRecord(Handler); }), u"end refused");
  Session->SetOnEndBusy(nullptr);
  EXPECT_EQ(Raised, 1);
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger() % 2, 0) << Q->FieldByName(u"ID")->GetAsInteger();
  Q->First();
  EXPECT_EQ(Q->GetRowNum(), 1);
  std::vector<int> Ids;
  for (; !Q->Eof(); Q->Next()) Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(Ids.size(), 20u);
  if (!Ids.empty()) {
    EXPECT_EQ(Ids.front(), 2);
    EXPECT_EQ(Ids.back(), 40);
  }
  ExpectAtRest(Q);
  delete Q;
}

// The progress handler stops a fetch at its first report and raises at its final one: the
// handler's error reaches the caller, and the stop is still settled (the dataset no longer reads
// as stopped, and its state is sent again), whichever way the fetch ran.
TEST_F(ClosingStepsDbTest, AFinalReportErrorOfAStoppedFetchStillSettlesTheStop) {
  for (const char* Op : {"FetchAll", "Last", "Locate"}) {
    SCOPED_TRACE(Op);
    TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
    Q->SetCallbackInc(1);
    bool Armed = false;
    std::vector<TDA_CallbackStatus> Heard;
    Q->SetOnCallback([&](TDA_Dataset*, TDA_CallbackStatus St, bool& Abort, Integer) {
      if (!Armed) return;
      Heard.push_back(St);
      if (St == csInit) Abort = true;
      if (St == csFinal) throw Exception(u"final refused");
    });
    Q->Open();
    Armed = true;
    const std::string O = Op;
    EXPECT_EQ(testsupport::MessageOf([&] {
                if (O == "FetchAll") Q->FetchAll();
                else if (O == "Last") Q->Last();
                else Q->Locate(u"N", Variant(String(u"n38")), {});
              }),
              u"final refused");
    Armed = false;
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard.back(), csFinal);
    EXPECT_FALSE(Q->GetFetching());
    EXPECT_FALSE(Q->FetchingAborted());
    ExpectAtRest(Q);
    delete Q;
  }
}

// A new in-memory filter text flags the rows anew inside a busy period; the session's OnEndBusy
// raises as it ends. The error reaches the caller, and the text the dataset shows and the rows
// it lists agree: either the new text and its rows, or the old text and all rows.
TEST_F(ClosingStepsDbTest, AnEndBusyErrorAfterANewFilterTextLeavesTextAndRowsAgreeing) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  Q->SetFiltered(true);
  ASSERT_NO_THROW(Q->Open());
  Q->FetchAll();
  ExpectEndBusyRefusedOnce([&] { Q->SetFilterInMemText(u"ID < 5"); });
  const String Text = Q->FilterInMemText();
  std::vector<int> Ids;
  for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(Ids.size(), Text.empty() ? 40u : 4u) << StringToUtf8(Text);
  ExpectAtRest(Q);
  delete Q;
}

// A fetch's end runs three closing steps in this order: the busy period ends (the session's
// OnEndBusy), the progress display hears csFinal, and a stopped fetch is settled (its state is
// sent again, the stop flag cleared). Each one runs whichever of the others raise: the first
// error reaches the caller, a later one goes to the exception boundary, and the process goes on.
TEST_F(ClosingStepsDbTest, AFetchsClosingStepsRunInOrderWhicheverOfThemRaise) {
  const TExceptionBoundaryHandler Kept = ExceptionBoundaryHandler();
  int Boundary = 0;
  SetExceptionBoundaryHandler([&](TObject*) { ++Boundary; });
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  Q->SetCallbackInc(1);
  Q->Open();
  ASSERT_EQ(Session->BusyLevel(), 0);
  std::vector<std::string> Heard, Raising;
  bool Stop = false;
  const auto Step = [&](const char* Name) {
    Heard.push_back(Name);
    if (std::find(Raising.begin(), Raising.end(), Name) != Raising.end())
      throw Exception(Utf8ToString(std::string(Name) + " refused"));
  };
  Session->SetOnEndBusy([&](TObject*) { Step("end busy"); });
  Q->SetOnCallback([&](TDA_Dataset*, TDA_CallbackStatus St, bool& Abort, Integer) {
    if (St == csInit && Stop) Abort = true;
    if (St == csFinal) Step("final");
  });
  S->SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { Step("state"); });
  struct TCase {
    bool Stopped;  // the progress handler stopped the fetch at its first report
    std::vector<std::string> Raising;
    const char* Caller;  // the error the caller sees ("" for none)
    int Boundary;
  };
  const std::vector<TCase> Cases = {
      {false, {}, "", 0},
      {false, {"end busy"}, "end busy refused", 0},
      {false, {"final"}, "final refused", 0},
      {false, {"end busy", "final"}, "end busy refused", 1},
      {true, {}, "", 0},
      {true, {"state"}, "state refused", 0},
      {true, {"end busy", "state"}, "end busy refused", 1},
      {true, {"final", "state"}, "final refused", 1},
      {true, {"end busy", "final", "state"}, "end busy refused", 2},
  };
  for (const TCase& C : Cases) {
    std::string Name = C.Stopped ? "stopped:" : "whole:";
    for (const std::string& R : C.Raising) Name += " " + R;
    SCOPED_TRACE(Name);
    Stop = C.Stopped;
    Raising = C.Raising;
    Heard.clear();
    Boundary = 0;
    Q->BeginCallbackFetching();
    EXPECT_EQ(Q->FetchingAborted(), C.Stopped);
    const String Caller = *C.Caller ? Utf8ToString(C.Caller) : String(u"(no exception)");
    EXPECT_EQ(testsupport::MessageOf([&] { Q->EndCallbackFetching(); }), Caller);
    EXPECT_EQ(Heard, C.Stopped ? (std::vector<std::string>{"end busy", "final", "state"})
                               : (std::vector<std::string>{"end busy", "final"}));
    EXPECT_EQ(Boundary, C.Boundary);
    EXPECT_FALSE(Q->GetFetching());
    EXPECT_FALSE(Q->FetchingAborted());
    ExpectAtRest(Q);
  }
  // The next fetch runs as usual.
  Raising.clear();
  Stop = false;
  Heard.clear();
  Q->FetchAll();
  EXPECT_EQ(Heard, (std::vector<std::string>{"final", "end busy"}));
  Session->SetOnEndBusy(nullptr);
  S->SetOnStateChanged(nullptr);
  Q->SetOnCallback(nullptr);
  SetExceptionBoundaryHandler(Kept);
}

// New filter options flag the rows anew by the in-memory filter inside a busy period; the
// session's OnEndBusy raises as it ends. The error reaches the caller, and the options the
// dataset shows and the rows it lists agree: either the new options and their rows, or the old
// options and theirs.
TEST_F(ClosingStepsDbTest, AnEndBusyErrorAfterNewFilterOptionsLeavesOptionsAndRowsAgreeing) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  Q->SetFiltered(true);
  Q->SetFilterInMemText(u"N = \"N5\"");
  ASSERT_NO_THROW(Q->Open());
  Q->FetchAll();
  const auto Shown = [&] {
    std::vector<int> Ids;
    for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    return Ids;
  };
  ASSERT_TRUE(Shown().empty());
  ExpectEndBusyRefusedOnce([&] { Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive}); });
  const bool NewOptions = Q->GetFilterOptions() == TDA_FilterOptions{fopCaseInsensitive};
  EXPECT_EQ(Shown(), NewOptions ? std::vector<int>{5} : std::vector<int>{}) << NewOptions;
  ExpectAtRest(Q);
  delete Q;
}

// A fetch's progress begins with csInit and a busy period; the session's OnBeginBusy refuses
// the busy period. The error goes on and the fetch has not begun: the dataset does not read as
// fetching, the progress display that heard csInit hears csFinal, and the next fetch reports
// its progress from csInit to csFinal with its busy period begun and ended once.
TEST_F(ClosingStepsDbTest, AFetchWhoseBusyPeriodIsRefusedHasNotBegun) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM CS ORDER BY ID");
  Q->SetCallbackInc(1);
  std::vector<std::string> Heard;
  Q->SetOnCallback([&](TDA_Dataset*, TDA_CallbackStatus St, bool&, Integer) {
    if (St == csInit) Heard.push_back("init");
    if (St == csFinal) Heard.push_back("final");
  });
  bool Armed = false;
  Session->SetOnBeginBusy([&](TObject*) {
    Heard.push_back("begin busy");
    if (std::exchange(Armed, false)) throw Exception(u"busy refused");
  });
  Session->SetOnEndBusy([&](TObject*) { Heard.push_back("end busy"); });
  Q->Open();
  Heard.clear();
  Armed = true;
  EXPECT_EQ(testsupport::MessageOf([&] { Q->BeginCallbackFetching(); }), u"busy refused");
  EXPECT_FALSE(Q->GetFetching());
  EXPECT_EQ(Heard, (std::vector<std::string>{"init", "begin busy", "final"}));
  ExpectAtRest(Q);
  Heard.clear();
  Q->Last();
  EXPECT_FALSE(Q->GetFetching());
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "init"), 1);
  EXPECT_LT(std::find(Heard.begin(), Heard.end(), "init"),
            std::find(Heard.begin(), Heard.end(), "final"));
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "begin busy"), 1);
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "end busy"), 1);
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "final"), 1);
  ExpectAtRest(Q);
  Session->SetOnBeginBusy(nullptr);
  Session->SetOnEndBusy(nullptr);
  Q->SetOnCallback(nullptr);
}
