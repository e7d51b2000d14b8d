// The rows an in-memory filter hides but that are kept shown against it, for the dataset db tests
// of such rows: ORGS (row 2 "secret" hidden) with a DET row under it on an embedded database, the
// master opened with a filter event or a filter text, a cached detail on it, a row renamed, the
// hidden row kept shown by a refused leave, a refused revert or a broken-off cancel walk, the
// scroll pairs heard, and the ways of keeping a row listed with their names.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "row_walks.h"

namespace filterfixtures {

enum TFilterKind { ByEvent, ByText };
enum TKeptBy { LeaveRefused, WalkBrokenOff, RevertRefused };

struct TKind {
  TKeptBy By;
  TFilterKind Filter;
  bool Detail = false;  // a cached detail open on the master
};

// Where the program's scroll handlers saw D, written to Heard (emptied first) as "b:ID:NAME,"
// and "a:ID:NAME," in the order they come.
inline void HearPairs(TDA_Dataset* D, std::string& Heard) {
  const auto Seen = [](TDA_Dataset* S, const char* What) {
    return std::string(What) + ":" + StringToUtf8(S->FieldByName(u"ID")->GetAsString()) + ":" +
           StringToUtf8(S->FieldByName(u"NAME")->GetAsString()) + ",";
  };
  Heard.clear();
  D->SetBeforeScroll([&Heard, Seen](TDA_Dataset* S) { Heard += Seen(S, "b"); });
  D->SetAfterScroll([&Heard, Seen](TDA_Dataset* S) { Heard += Seen(S, "a"); });
}

class KeptRowsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'secret');"
                   "INSERT INTO ORGS VALUES (3, 'three');"
                   "INSERT INTO ORGS VALUES (4, 'four');"
                   "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO DET VALUES (20, 2, 'd20');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    Drop();
    EmbeddedSessionTest::TearDown();
  }
  void Drop() {
    delete Det;
    delete Src;
    delete B;
    Det = nullptr;
    Src = nullptr;
    B = nullptr;
    RaiseOn = String();
    HideToo = String();
    Asked.clear();
    if (Tr->Started()) Tr->Rollback();
  }
  // "secret" hidden by the filter (an event or a text kept in memory); the event also hides a
  // row named HideToo, fails on a row named RaiseOn, and notes the names it is asked about.
  void Open(TFilterKind Kind, bool WholeRows) {
    B = new TDA_Query(Session);
    B->SetConnection(Db);
    B->SetTransaction(Tr);
    B->SetSQLText(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    TStringList L;
    L.SetText(u"ID");
    B->SetKeyLinks(&L);
    B->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID");
    if (DeletesRows) B->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID");
    B->SetCachedUpdates(true);
    B->SetFetchWholeRows(WholeRows);
    if (Kind == ByEvent)
      B->SetOnFilterRecord([this](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const String N = R->ByName(u"NAME")->GetAsString();
        Asked += StringToUtf8(N) + ",";
        if (!RaiseOn.empty() && RaiseOn == N) throw Exception(u"filter failed");
        Accept = N != u"secret" && (HideToo.empty() || N != HideToo);
      });
    else
      B->SetFilterInMemText(u"NAME <> \"secret\"");
    B->SetFiltered(true);
    B->Open();
  }
  // A cached detail open on the master: the cancel then takes the edits back row by row ahead
  // of its walk, the filter shown off meanwhile.
  void OpenDetail(bool WholeRows) {
    Det = new TDA_Query(Session);
    Det->SetConnection(Db);
    Det->SetTransaction(Tr);
    Det->SetSQLText(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    TStringList L;
    L.SetText(u"ID");
    Det->SetKeyLinks(&L);
    Det->GetEditSQL()->SetText(u"UPDATE DET SET NOTE = :NOTE WHERE ID = :OLD_ID");
    Det->SetCachedUpdates(true);
    Det->SetFetchWholeRows(WholeRows);
    Src = new TDA_DataSource(Session);
    Src->SetDataset(B);
    Det->MasterLinks()->SetText(u"ORG=ID");
    Det->SetMasterSource(Src);
    Det->Open();
  }
  void Rename(Integer Id, const String& Name) {
    ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(Name);
    B->Post();
  }
  // Row 2 ("secret") renamed with the filter off, so that it is shown, then its change taken
  // back with the dataset on it (CancelUpdates, or RevertRecord): its leave refused, or (the
  // event only) the walk broken off by the filter failing on row 4 edited after it. Row 2 stays
  // current and shown with the values the filter hides; nothing of it pending.
  void KeepHiddenRowShown(TKeptBy By) {
    B->SetFiltered(false);
    ASSERT_NO_FATAL_FAILURE(Rename(2, u"shown"));
    if (By == WalkBrokenOff) ASSERT_NO_FATAL_FAILURE(Rename(4, u"bad"));
    B->SetFiltered(true);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (By != WalkBrokenOff) {
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      if (By == LeaveRefused)
        ASSERT_EQ(rowwalks::Raised([&] { B->CancelUpdates(); }), "scroll refused");
      else
        ASSERT_EQ(rowwalks::Raised([&] { B->RevertRecord(); }), "scroll refused");
      B->SetBeforeScroll(nullptr);
    } else {
      RaiseOn = u"four";
      ASSERT_EQ(rowwalks::Raised([&] { B->CancelUpdates(); }), "filter failed");
      RaiseOn = String();
    }
    ASSERT_EQ(rowwalks::Where(B), "2");
    ASSERT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
    ASSERT_FALSE(B->GetUpdatesPending());
  }
  // The master opened with K's filter (and K's cached detail where it has one), its hidden row
  // kept shown as K says.
  void OpenKept(const TKind& K, bool WholeRows) {
    ASSERT_NO_FATAL_FAILURE(Open(K.Filter, WholeRows));
    if (K.Detail) ASSERT_NO_FATAL_FAILURE(OpenDetail(WholeRows));
    ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(K.By));
  }
  void Hear() { HearPairs(B, Heard); }
  void Unhear() {
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TDA_Query* B = nullptr;
  TDA_Query* Det = nullptr;
  TDA_DataSource* Src = nullptr;
  std::string Heard;
  String RaiseOn, HideToo;
  std::string Asked;
  // Set by a suite whose master writes its deletes too (its Open gives it a DeleteSQL).
  bool DeletesRows = false;
};

// A walk broken off needs a filter that can fail: the event.
inline const TKind Kinds[] = {{LeaveRefused, ByEvent},        {LeaveRefused, ByText},
                       {WalkBrokenOff, ByEvent},       {RevertRefused, ByEvent},
                       {RevertRefused, ByText},        {LeaveRefused, ByEvent, true},
                       {WalkBrokenOff, ByEvent, true}};

inline std::string Named(const TKind& K, bool WholeRows) {
  return std::string(K.By == LeaveRefused    ? "leave refused"
                     : K.By == WalkBrokenOff ? "walk broken off"
                                             : "revert's leave refused") +
         (K.Filter == ByEvent ? ", filter event" : ", filter text") +
         (K.Detail ? ", a cached detail open" : "") +
         (WholeRows ? ", whole rows" : ", keys");
}

}  // namespace filterfixtures
