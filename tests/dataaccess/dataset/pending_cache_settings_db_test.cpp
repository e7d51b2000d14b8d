// Settings that unprepare a cached dataset, given while a cached change is pending, on an
// embedded database: the next prepare builds the rows afresh, so the pending change would go
// with the old preparation. Each such setting asks the caller first, as a new SQL text does:
// not let go, the setting is refused and everything stays (the list or value as it was, the
// dataset open on its rows, the change shown and written by the next apply); let go, the
// change is discarded and the setting taken. A refused list change leaves the list whole, and
// a later change of the same list is heard again.
// The program's own unprepare asks in the same way; an unprepare of teardown (the connection
// or transaction leaving, the session freed) neither asks nor raises.
#include <gtest/gtest.h>

#include <functional>

#include "DA_BDatasetConsts.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class PendingCacheSettingsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE PCS (ID INTEGER NOT NULL PRIMARY KEY,"
                              " CODE INTEGER NOT NULL, NAME VARCHAR(20));"
                              "INSERT INTO PCS VALUES (1, 11, 'name 1');"
                              "INSERT INTO PCS VALUES (2, 12, 'name 2');"
                              "INSERT INTO PCS VALUES (3, 13, 'name 3');"});
  }
  static constexpr const char16_t* Text = u"SELECT ID, CODE, NAME FROM PCS ORDER BY ID";
  TDA_Query* NewNames() {
    TDA_Query* Q = NewQuery(Text);
    Q->KeyLinks()->SetText(u"PCS.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    return Q;
  }
  // The first row renamed and posted: a change pending in the cache.
  static void RenameFirst(TDA_Query* Q) {
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"NAME")->SetAsString(u"pending");
    ASSERT_NO_THROW(Q->Post());
    ASSERT_TRUE(Q->GetUpdatesPending());
  }
  // The first row renamed as RenameFirst does and the second one too: two changes pending.
  static void RenameFirstTwo(TDA_Query* Q) {
    RenameFirst(Q);
    ASSERT_TRUE(Q->Locate(u"ID", Variant(2), {}));
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"NAME")->SetAsString(u"second");
    ASSERT_NO_THROW(Q->Post());
  }
  String StoredName(Integer Id, TDA_Connection* Through = nullptr) {
    TDA_Query* Check = NewQuery(u"SELECT NAME FROM PCS WHERE ID = " + IntToStr(Id));
    if (Through) Check->SetConnection(Through);
    Check->Open();
    const String Name = Check->Fields()->ByName(u"NAME")->GetAsString();
    delete Check;
    return Name;
  }
  static void Release(TDA_Query* Q) {
    if (Q->Active() && Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
  }
};

// A setting of the dataset that unprepares it, and what it reads back as.
struct TSetting {
  const char16_t* Name;
  std::function<void(TDA_Query*)> Give;
  std::function<String(TDA_Query*)> Read;
};

String Flag(bool B) { return B ? u"on" : u"off"; }

const TSetting Settings[] = {
    {u"key links given anew", [](TDA_Query* Q) { Q->KeyLinks()->SetText(u"PCS.CODE"); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key link added", [](TDA_Query* Q) { Q->KeyLinks()->Add(u"PCS.CODE"); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key links cleared", [](TDA_Query* Q) { Q->KeyLinks()->Clear(); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key link line replaced", [](TDA_Query* Q) { Q->KeyLinks()->SetStrings(0, u"PCS.CODE"); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key link line deleted", [](TDA_Query* Q) { Q->KeyLinks()->Delete(0); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key link name by index", [](TDA_Query* Q) { Q->KeyLinks()->SetIndexName(0, u"PCS.CODE"); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key link value by index", [](TDA_Query* Q) { Q->KeyLinks()->SetIndexValue(0, u"CODE"); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"key link parameter by index",
     [](TDA_Query* Q) { Q->KeyLinks()->SetIndexParamValue(0, u"GEN", u"G1"); },
     [](TDA_Query* Q) { return Q->KeyLinks()->Text(); }},
    {u"master links", [](TDA_Query* Q) { Q->MasterLinks()->SetText(u"ID=ID"); },
     [](TDA_Query* Q) { return Q->MasterLinks()->Text(); }},
    {u"master parameter links", [](TDA_Query* Q) { Q->MasterParamLinks()->SetText(u"ID=ID"); },
     [](TDA_Query* Q) { return Q->MasterParamLinks()->Text(); }},
    {u"whole rows fetched or not",
     [](TDA_Query* Q) { Q->SetFetchWholeRows(!Q->FetchWholeRows()); },
     [](TDA_Query* Q) { return Flag(Q->FetchWholeRows()); }},
    {u"unidirectional", [](TDA_Query* Q) { Q->SetUnidirectional(!Q->GetUnidirectional()); },
     [](TDA_Query* Q) { return Flag(Q->GetUnidirectional()); }},
    {u"key relation", [](TDA_Query* Q) { Q->SetKeyRelation(u"PCS"); },
     [](TDA_Query* Q) { return Q->KeyRelation(); }},
    {u"join links", [](TDA_Query* Q) { Q->GetJoinLinks()->SetText(u"PCS.ID = PCS.ID"); },
     [](TDA_Query* Q) { return Q->GetJoinLinks()->Text(); }},
    {u"SQL text assigned",
     [](TDA_Query* Q) {
       TStringList L;
       L.SetText(u"SELECT ID, CODE, NAME FROM PCS WHERE ID < 3 ORDER BY ID");
       Q->SQL()->Assign(&L);
     },
     [](TDA_Query* Q) { return Q->SQL()->Text(); }},
    {u"FROM section written through its list",
     [](TDA_Query* Q) { Q->GetSQLSection(ssFrom)->SetText(u"FROM PCS P"); },
     [](TDA_Query* Q) { return Q->SQL()->Text(); }},
    {u"select list written through its list",
     [](TDA_Query* Q) { Q->GetSQLSection(ssSelect)->SetText(u"SELECT ID, NAME"); },
     [](TDA_Query* Q) { return Q->SQL()->Text(); }},
    {u"PLAN section set",
     [](TDA_Query* Q) {
       TStringList L;
       L.SetText(u"PLAN (PCS NATURAL)");
       Q->SetSQLSection(ssPlan, &L);
     },
     [](TDA_Query* Q) { return Q->SQL()->Text(); }},
    {u"unprepared by the program", [](TDA_Query* Q) { Q->Unprepare(); },
     [](TDA_Query* Q) { return Flag(Q->Prepared()); }},
    {u"Prepared set false", [](TDA_Query* Q) { Q->SetPrepared(false); },
     [](TDA_Query* Q) { return Flag(Q->Prepared()); }},
};

}  // namespace

// Nobody lets the change go: the setting is refused and nothing is lost.
TEST_F(PendingCacheSettingsDbTest, ASettingThatUnpreparesIsRefusedWhilePendingChangesAreKept) {
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    TDA_Query* Q = NewNames();
    [&] {
      RenameFirst(Q);
      const String Before = S.Read(Q);
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { S.Give(Q); })),
                StringToUtf8(E_PendingCachedUpdates));
      EXPECT_EQ(S.Read(Q), Before);
      EXPECT_TRUE(Q->Prepared());
      EXPECT_TRUE(Q->Active());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(Q->Close());
      ASSERT_NO_THROW(Q->Open());
      EXPECT_EQ(Q->RecordCount(), 3);
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"pending");
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// The caller lets the change go: asked once, the change is discarded and the setting taken.
TEST_F(PendingCacheSettingsDbTest, ASettingThatUnpreparesAsksAndDropsPendingChangesWhenLetGo) {
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = true;
    });
    [&] {
      RenameFirst(Q);
      const String Before = S.Read(Q);
      ASSERT_NO_THROW(S.Give(Q));
      EXPECT_EQ(Asked, 1);
      EXPECT_NE(S.Read(Q), Before);
      EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_FALSE(Q->Prepared());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"name 1");
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// Nothing pending: the settings are taken without asking.
TEST_F(PendingCacheSettingsDbTest, ASettingThatUnpreparesWithNothingPendingAsksNothing) {
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    TDA_Query* Q = NewNames();
    bool Asked = false;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool&) { Asked = true; });
    [&] {
      ASSERT_NO_THROW(Q->Open());
      const String Before = S.Read(Q);
      ASSERT_NO_THROW(S.Give(Q));
      EXPECT_FALSE(Asked);
      EXPECT_NE(S.Read(Q), Before);
      EXPECT_FALSE(Q->Prepared());
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// A list change refused once is heard again: the caller then lets the change go, and the
// next change of the same list unprepares the dataset as any change of it does.
TEST_F(PendingCacheSettingsDbTest, AListChangeAfterARefusedOneUnpreparesTheDataset) {
  const struct {
    const char16_t* Name;
    TDA_StringList* (*List)(TDA_Query*);
    const char16_t* Line;
  } Lists[] = {
      {u"SQL text", [](TDA_Query* Q) -> TDA_StringList* { return Q->SQL(); }, u"WHERE ID < 3"},
      {u"key links", [](TDA_Query* Q) -> TDA_StringList* { return Q->KeyLinks(); }, u"PCS.CODE"},
  };
  for (const auto& L : Lists) {
    SCOPED_TRACE(StringToUtf8(L.Name));
    TDA_Query* Q = NewNames();
    [&] {
      RenameFirst(Q);
      const String Before = L.List(Q)->Text();
      EXPECT_ANY_THROW(L.List(Q)->SetText(Before + L.Line));
      EXPECT_EQ(L.List(Q)->Text(), Before);
      ASSERT_TRUE(Q->Prepared());
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      ASSERT_NO_THROW(L.List(Q)->Add(L.Line));
      EXPECT_FALSE(Q->Prepared());
      EXPECT_FALSE(Q->GetUpdatesPending());
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// Settings that only invalidate the text or refresh the rows keep the cached rows: nothing is
// asked, and the change stays pending, shown and written by the next apply.
TEST_F(PendingCacheSettingsDbTest, ASettingThatKeepsThePreparationKeepsPendingChangesUnasked) {
  TDA_Query* M = NewQuery(u"SELECT ID FROM PCS ORDER BY ID");
  TDA_Query* W = NewQuery(u"SELECT ID FROM PCS WHERE ID < 3");
  auto* Source = new TDA_DataSource(nullptr);
  Source->SetDataset(M);
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Give;
  } Cases[] = {
      {u"WHERE section", [](TDA_Query* Q) { Q->GetSQLSection(ssWhere)->SetText(u"WHERE ID < 4"); }},
      {u"master source", [&](TDA_Query* Q) { Q->SetMasterSource(Source); }},
      {u"ORDER BY section", [](TDA_Query* Q) { Q->GetSQLSection(ssOrder)->SetText(u"ORDER BY NAME"); }},
      {u"another ordering item chosen",
       [](TDA_Query* Q) {
         Q->OrderingItems()->SetText(u"By id=ID;ID DESC");
         Q->SetOrderingItemNo(-1);
       }},
      {u"ordering and searching links given",
       [](TDA_Query* Q) {
         Q->OrderingItems()->SetText(u"By id=ID;ID DESC");
         Q->SetOrderingItemNo(1);
         Q->OrderingLinks()->SetText(u"ID=1");
         Q->SearchingLinks()->SetText(u"ID=NOSUCH");
       }},
      {u"search posted", [](TDA_Query* Q) { Q->Search(); Q->Post(); }},
      {u"search cancelled", [](TDA_Query* Q) { Q->Search(); Q->Cancel(); }},
      {u"server resources freed, then refreshed",
       [](TDA_Query* Q) {
         Q->FreeServerResources();
         Q->Refresh();
       }},
      {u"server resources freed", [](TDA_Query* Q) { Q->FreeServerResources(); }},
      {u"a WHERE taken over", [&](TDA_Query* Q) { Q->AssignSQLWhere(W); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    bool Asked = false;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool&) { Asked = true; });
    [&] {
      RenameFirst(Q);
      ASSERT_NO_THROW(C.Give(Q));
      EXPECT_FALSE(Asked);
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(Q->Close());
      ASSERT_NO_THROW(Q->Open());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"pending");
    }();
    Q->SetMasterSource(nullptr);
    Release(Q);
    Tr->Rollback();
  }
  delete Source;
  delete W;
  delete M;
}

// The dataset's connection or transaction leaving unprepares it where nothing can refuse: it
// neither asks nor raises, so the change of the connection or transaction is never cut short.
TEST_F(PendingCacheSettingsDbTest, ATeardownUnprepareAsksNothingAndRaisesNothing) {
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Leave;
  } Cases[] = {
      {u"transaction leaving", [](TDA_Query* Q) { Q->SetTransaction(nullptr); }},
      {u"connection leaving", [](TDA_Query* Q) { Q->SetConnection(nullptr); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool&) { ++Asked; });
    [&] {
      RenameFirst(Q);
      ASSERT_NO_THROW(Q->Close());
      ASSERT_NO_THROW(C.Leave(Q));
      EXPECT_EQ(Asked, 0);
      EXPECT_FALSE(Q->Prepared());
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// The session freed with the dataset in it (its change still pending): the session closes and
// unprepares it without asking; only the freeing of the dataset itself asks then, as a dataset
// freed with pending changes always does, when the dataset is already unprepared.
TEST_F(PendingCacheSettingsDbTest, ASessionFreedUnpreparesACachedDatasetWithoutAsking) {
  TDA_Query* Q = NewNames();
  Integer AskedWhilePrepared = 0;
  Q->SetOnDiscardCachedUpdates([&](TDA_Dataset* Ds, bool& Discard) {
    if (static_cast<TDA_Query*>(Ds)->Prepared()) ++AskedWhilePrepared;
    Discard = true;
  });
  RenameFirst(Q);
  RenewSession();
  EXPECT_EQ(AskedWhilePrepared, 0);
  // The fixture's own connection and transaction went with the session.
  Db = Connect(Tr);
}

// A setting given while another row is being edited: refused, the edit goes on and its post
// joins the pending change; let go, the edit goes with the pending changes.
TEST_F(PendingCacheSettingsDbTest, ASettingGivenDuringAnEditIsAskedBeforeTheEditIsTouched) {
  for (const bool LetGo : {false, true}) {
    for (const TSetting& S : Settings) {
      SCOPED_TRACE(StringToUtf8(S.Name) + (LetGo ? " let go" : " refused"));
      TDA_Query* Q = NewNames();
      if (LetGo) Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      [&] {
        RenameFirst(Q);
        ASSERT_TRUE(Q->Locate(u"ID", Variant(2), {}));
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(u"NAME")->SetAsString(u"unposted");
        const String Before = S.Read(Q);
        if (!LetGo) {
          EXPECT_ANY_THROW(S.Give(Q));
          EXPECT_EQ(S.Read(Q), Before);
          EXPECT_EQ(Q->State(), dssEdit);
          EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"unposted");
          ASSERT_NO_THROW(Q->Post());
          ASSERT_NO_THROW(Q->ApplyUpdates());
          EXPECT_EQ(StoredName(1), u"pending");
          EXPECT_EQ(StoredName(2), u"unposted");
        } else {
          ASSERT_NO_THROW(S.Give(Q));
          EXPECT_NE(S.Read(Q), Before);
          EXPECT_FALSE(Q->GetUpdatesPending());
          EXPECT_NE(Q->State(), dssEdit);
          ASSERT_NO_THROW(Q->ApplyUpdates());
          EXPECT_EQ(StoredName(1), u"name 1");
          EXPECT_EQ(StoredName(2), u"name 2");
        }
      }();
      Release(Q);
      Tr->Rollback();
    }
  }
}

// The caller's discard handler raises: its error reaches the caller, the setting stays and the
// change is kept; a later change of the same setting is asked again.
TEST_F(PendingCacheSettingsDbTest, ADiscardHandlerThatRaisesRefusesTheSetting) {
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    TDA_Query* Q = NewNames();
    bool Raise = true;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      if (Raise) throw Exception(u"handler says no");
      Discard = true;
    });
    [&] {
      RenameFirst(Q);
      const String Before = S.Read(Q);
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { S.Give(Q); })), "handler says no");
      EXPECT_EQ(S.Read(Q), Before);
      EXPECT_TRUE(Q->Prepared());
      EXPECT_TRUE(Q->GetUpdatesPending());
      Raise = false;
      ASSERT_NO_THROW(S.Give(Q));
      EXPECT_NE(S.Read(Q), Before);
      EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_FALSE(Q->Prepared());
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// Lists changed in other ways than the table above: an SQL text assigned from another query or
// put back to nothing, join links added to or cleared, key links exchanged. Refused, each list
// stays as it was and the change is applied as posted.
TEST_F(PendingCacheSettingsDbTest, OtherListChangesAreRefusedWholeWhilePendingChangesAreKept) {
  TDA_Query* Other = NewQuery(u"SELECT ID, CODE, NAME FROM PCS WHERE ID > 1 ORDER BY ID");
  Other->GetJoinLinks()->SetText(u"PCS.ID = PCS.ID");
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Before;  // given with nothing pending
    std::function<void(TDA_Query*)> Give;
  } Cases[] = {
      {u"SQL assigned from another query", nullptr,
       [&](TDA_Query* Q) { Q->SQL()->Assign(Other->SQL()); }},
      {u"SQL assigned nothing", nullptr, [](TDA_Query* Q) { Q->SQL()->Assign(nullptr); }},
      {u"join link added", nullptr, [](TDA_Query* Q) { Q->GetJoinLinks()->Add(u"PCS.ID = PCS.ID"); }},
      {u"join links cleared",
       [](TDA_Query* Q) { Q->GetJoinLinks()->SetText(u"PCS.ID = PCS.ID"); },
       [](TDA_Query* Q) { Q->GetJoinLinks()->Clear(); }},
      {u"key links exchanged", [](TDA_Query* Q) { Q->KeyLinks()->SetText(u"PCS.ID\nPCS.CODE"); },
       [](TDA_Query* Q) { Q->KeyLinks()->Exchange(0, 1); }},
  };
  auto State = [](TDA_Query* Q) {
    return Q->SQL()->Text() + u"|" + Q->GetJoinLinks()->Text() + u"|" + Q->KeyLinks()->Text();
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    [&] {
      if (C.Before) C.Before(Q);
      RenameFirst(Q);
      const String Before = State(Q);
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { C.Give(Q); })),
                StringToUtf8(E_PendingCachedUpdates));
      EXPECT_EQ(StringToUtf8(State(Q)), StringToUtf8(Before));
      EXPECT_TRUE(Q->Prepared());
      EXPECT_TRUE(Q->Active());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"pending");
    }();
    Release(Q);
    Tr->Rollback();
  }
  delete Other;
}

// A change applied in the open transaction and nothing changed since: a setting that unprepares
// asks nothing. The rollback that follows leaves the dataset as it reads the server.
TEST_F(PendingCacheSettingsDbTest, ASettingAfterAnApplyThenARollbackLeavesNoStrayChange) {
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    TDA_Query* Q = NewNames();
    [&] {
      RenameFirst(Q);
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_FALSE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(S.Give(Q));
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_FALSE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"name 1");
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// The SQL history moved back to an earlier text, or an entry taken out of it, while a change is
// pending: the text it would load is refused, and the history and its place stay as they were
// (left moved, the next prepare wrote the text over the entry it pointed at).
TEST_F(PendingCacheSettingsDbTest, AHistoryMoveRefusedForPendingChangesLeavesTheHistoryAsItWas) {
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Give;
  } Cases[] = {
      {u"place moved back", [](TDA_Query* Q) { Q->SetSQLHistoryRef(0); }},
      {u"place moved past the end", [](TDA_Query* Q) { Q->SetSQLHistoryRef(5); }},
      {u"entry taken out", [](TDA_Query* Q) { Q->RemoveSQLHistory(0); }},
  };
  const String Earlier = u"SELECT ID, CODE, NAME FROM PCS WHERE ID < 3 ORDER BY ID";
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Q->SetKeepSQLHistory(true);
    [&] {
      Q->SQL()->SetText(Earlier);
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Close());
      Q->SQL()->SetText(Text);
      RenameFirst(Q);
      ASSERT_EQ(Q->SQLHistory()->Count(), 2);
      const String History = Q->SQLHistory()->Text(), Sql = Q->SQL()->Text();
      const Integer Ref = Q->SQLHistoryRef();
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { C.Give(Q); })),
                StringToUtf8(E_PendingCachedUpdates));
      EXPECT_EQ(Q->SQLHistoryRef(), Ref);
      EXPECT_EQ(StringToUtf8(Q->SQLHistory()->Text()), StringToUtf8(History));
      EXPECT_EQ(StringToUtf8(Q->SQL()->Text()), StringToUtf8(Sql));
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"pending");
    }();
    Release(Q);
    Tr->Rollback();
  }
}

// Live requests switched off on a closed dataset whose text asks for rows FOR UPDATE: the text
// loses that section, a new text. Refused for a pending change, the dataset stays live.
TEST_F(PendingCacheSettingsDbTest, LiveRequestsSwitchedOffRefusedForPendingChangesStayOn) {
  TDA_Query* Q = NewNames();
  [&] {
    Q->SQL()->SetText(u"SELECT ID, CODE, NAME FROM PCS ORDER BY ID FOR UPDATE");
    RenameFirst(Q);
    ASSERT_NO_THROW(Q->Close());
    const String Sql = Q->SQL()->Text();
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->SetRequestLive(false); })),
              StringToUtf8(E_PendingCachedUpdates));
    EXPECT_TRUE(Q->RequestLive());
    EXPECT_EQ(StringToUtf8(Q->SQL()->Text()), StringToUtf8(Sql));
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    EXPECT_EQ(StoredName(1), u"pending");
  }();
  Release(Q);
  Tr->Rollback();
}

// The connection asked to leave while a cached change is pending: whether or not it leaves,
// the change is not lost unasked (the caller agrees through OnDiscardCachedUpdates).
TEST_F(PendingCacheSettingsDbTest, TheConnectionLeavingDoesNotDropAPendingChangeUnasked) {
  TDA_Query* Q = NewNames();
  Integer Asked = 0;
  Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
    ++Asked;
    Discard = false;
  });
  [&] {
    RenameFirst(Q);
    const String Error = testsupport::MessageOf([&] { Db->Disconnect(); });
    if (Asked == 0) {
      EXPECT_TRUE(Q->GetUpdatesPending()) << "disconnect said: " << StringToUtf8(Error);
      if (!Db->Connected()) ASSERT_NO_THROW(Db->Connect());
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
    }
  }();
  Release(Q);
}

// The program disconnects (by Disconnect or by Connected set false) while a cached change is
// pending: the dataset asks before anything of the disconnect happens. Refused: the disconnect
// raises, the connection stays up and the change stays pending (the next apply writes it). Let
// go: the change is discarded and the connection leaves. Nothing pending: nothing is asked.
TEST_F(PendingCacheSettingsDbTest, TheProgramDisconnectingAsksFirstForAPendingChange) {
  const struct {
    const char16_t* Name;
    bool Pending;
    bool LetGo;
    std::function<void(TDA_Connection*)> Leave;
  } Cases[] = {
      {u"Disconnect refused", true, false, [](TDA_Connection* C) { C->Disconnect(); }},
      {u"Connected false refused", true, false, [](TDA_Connection* C) { C->SetConnected(false); }},
      {u"Disconnect let go", true, true, [](TDA_Connection* C) { C->Disconnect(); }},
      {u"Connected false let go", true, true, [](TDA_Connection* C) { C->SetConnected(false); }},
      {u"Disconnect, nothing pending", false, false, [](TDA_Connection* C) { C->Disconnect(); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      if (C.Pending)
        RenameFirst(Q);
      else
        ASSERT_NO_THROW(Q->Open());
      const String Error = testsupport::MessageOf([&] { C.Leave(Db); });
      EXPECT_EQ(Asked, C.Pending ? 1 : 0);
      if (C.Pending && !C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_TRUE(Db->Connected());
        EXPECT_TRUE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        ASSERT_NO_THROW(Q->ApplyUpdates());
        EXPECT_EQ(StoredName(1), u"pending");
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_FALSE(Db->Connected());
      EXPECT_FALSE(Q->GetUpdatesPending());
      ASSERT_NO_THROW(Db->Connect());
      EXPECT_EQ(StoredName(1), u"name 1");
    }();
    if (!Db->Connected()) Db->Connect();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// An applied change not yet committed when the program disconnects: the disconnect rolls the
// transaction back, which leaves the change pending again as posted. That is no change the
// caller lets go, so nothing is asked; the disconnect completes and the row still shows it.
TEST_F(PendingCacheSettingsDbTest, TheProgramDisconnectingAfterAnApplyKeepsTheChangePending) {
  TDA_Query* Q = NewNames();
  Integer Asked = 0;
  Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
    ++Asked;
    Discard = false;
  });
  [&] {
    RenameFirst(Q);
    ASSERT_NO_THROW(Q->ApplyUpdates());
    const String Error = testsupport::MessageOf([&] { Db->Disconnect(); });
    EXPECT_EQ(StringToUtf8(Error), "(no exception)");
    EXPECT_FALSE(Db->Connected());
    EXPECT_EQ(Asked, 0);
    EXPECT_TRUE(Q->GetUpdatesPending());
    ASSERT_NO_THROW(Db->Connect());
    EXPECT_EQ(StoredName(1), u"name 1");
  }();
  if (!Db->Connected()) Db->Connect();
  Release(Q);
  if (Tr->Started()) Tr->Rollback();
}

// A disconnect that does not end as the program's plain one: the caller's handler raising, the
// program's forced disconnect, and a change pending in a dataset that is closed. Each asks before
// anything is lost; refused (or raising), the change stays pending and the next apply writes it.
TEST_F(PendingCacheSettingsDbTest, ADisconnectRefusedInOtherWaysKeepsThePendingChange) {
  const struct {
    const char16_t* Name;
    bool Raises;   // the handler raises instead of answering
    bool Closed;   // the dataset is closed before the disconnect
    std::function<void(TDA_Connection*)> Leave;
    const char* Error;  // what the program hears
  } Cases[] = {
      {u"handler raising", true, false, [](TDA_Connection* C) { C->Disconnect(); }, "handler"},
      {u"closed dataset refused", false, true, [](TDA_Connection* C) { C->Disconnect(); },
       nullptr},
      {u"forced disconnect refused", false, false, [](TDA_Connection* C) { C->ForceDisconnect(); },
       nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      if (C.Raises) throw Exception(u"handler");
      Discard = false;
    });
    [&] {
      RenameFirst(Q);
      if (C.Closed) ASSERT_NO_THROW(Q->Close());
      const String Error = testsupport::MessageOf([&] { C.Leave(Db); });
      EXPECT_EQ(StringToUtf8(Error), C.Error ? C.Error : StringToUtf8(E_PendingCachedUpdates));
      EXPECT_GE(Asked, 1);
      EXPECT_TRUE(Db->Connected());
      EXPECT_TRUE(Q->GetUpdatesPending());
      if (!Db->Connected()) ASSERT_NO_THROW(Db->Connect());
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_EQ(StoredName(1), u"pending");
    }();
    if (!Db->Connected()) Db->Connect();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// Two cached datasets on one connection, each with a change pending, and only one of them lets
// its change go: the disconnect is refused and the dataset that refused keeps its change.
TEST_F(PendingCacheSettingsDbTest, ADisconnectRefusedByOneOfTwoDatasetsKeepsThatOnesChange) {
  for (const bool FirstRefuses : {true, false}) {
    SCOPED_TRACE(FirstRefuses ? "first refuses" : "second refuses");
    TDA_Query* A = NewNames();
    TDA_Query* B = NewNames();
    TDA_Query* Refusing = FirstRefuses ? A : B;
    for (TDA_Query* Q : {A, B})
      Q->SetOnDiscardCachedUpdates(
          [Refusing](TDA_Dataset* Ds, bool& Discard) { Discard = Ds != Refusing; });
    [&] {
      RenameFirst(A);
      ASSERT_NO_THROW(B->Open());
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), {}));
      ASSERT_NO_THROW(B->Edit());
      B->Fields()->ByName(u"NAME")->SetAsString(u"pending b");
      ASSERT_NO_THROW(B->Post());
      const String Error = testsupport::MessageOf([&] { Db->Disconnect(); });
      EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
      EXPECT_TRUE(Db->Connected());
      EXPECT_TRUE(Refusing->GetUpdatesPending());
      EXPECT_TRUE(Refusing->Active());
    }();
    if (!Db->Connected()) Db->Connect();
    Release(A);
    Release(B);
    if (Tr->Started()) Tr->Rollback();
  }
}

// Teardown asks nothing even where the dataset is still prepared when its connection goes: the
// connection freed by the program, or the session freed with the connection made after the
// dataset (so that the session's clean-up reaches the connection first).
TEST_F(PendingCacheSettingsDbTest, AConnectionGoingInTeardownAsksNothing) {
  for (const bool WholeSession : {false, true}) {
    SCOPED_TRACE(WholeSession ? "session freed" : "connection freed");
    TDA_Query* Q = NewNames();
    TDA_Transaction* Tr2 = nullptr;
    TDA_Database* Db2 = Connect(Tr2);
    Q->SetConnection(Db2);
    Q->SetTransaction(Tr2);
    Integer AskedWhilePrepared = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset* Ds, bool& Discard) {
      if (static_cast<TDA_Query*>(Ds)->Prepared()) ++AskedWhilePrepared;
      Discard = !static_cast<TDA_Query*>(Ds)->Prepared();
    });
    RenameFirst(Q);
    if (WholeSession) {
      RenewSession();
      EXPECT_EQ(AskedWhilePrepared, 0);
      Db = Connect(Tr);
    } else {
      delete Db2;
      EXPECT_EQ(AskedWhilePrepared, 0);
      Release(Q);
    }
  }
}

// A transaction that spans two connections: the program disconnects the one the dataset does
// not read through, which closes the transaction the dataset works in. The dataset's pending
// change is not let go by anyone, so it is asked about or kept.
TEST_F(PendingCacheSettingsDbTest, DisconnectingTheOtherConnectionOfItsTransactionKeepsTheChange) {
  TDA_Transaction* Unused = nullptr;
  TDA_Database* Other = Connect(Unused);
  Tr->AddConnection(Other);
  TDA_Query* Q = NewNames();
  Integer Asked = 0;
  Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
    ++Asked;
    Discard = false;
  });
  [&] {
    RenameFirst(Q);
    ASSERT_TRUE(Tr->Started());
    const String Error = testsupport::MessageOf([&] { Other->Disconnect(); });
    if (Asked == 0) {
      EXPECT_TRUE(Q->GetUpdatesPending()) << "disconnect said: " << StringToUtf8(Error);
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
    } else {
      EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
      EXPECT_TRUE(Other->Connected());
    }
  }();
  Release(Q);
}

// The other connection of the dataset's two-connection transaction leaving in each way: a
// disconnect by the program asks as one of its own connection does (refused: raises, the
// connection stays, the transaction runs on and the change is written by the next apply; let
// go: discarded, disconnected); nothing pending asks nothing; the connection freed is teardown
// and asks nothing.
TEST_F(PendingCacheSettingsDbTest, TheOtherConnectionOfItsTransactionLeavingAsksAsItsOwnDoes) {
  enum TLeave { Disconnect, ConnectedFalse, Freed };
  const struct {
    const char16_t* Name;
    bool Pending;
    bool LetGo;
    TLeave Leave;
  } Cases[] = {
      {u"Disconnect refused", true, false, Disconnect},
      {u"Connected false refused", true, false, ConnectedFalse},
      {u"Disconnect let go", true, true, Disconnect},
      {u"Connected false let go", true, true, ConnectedFalse},
      {u"Disconnect, nothing pending", false, false, Disconnect},
      {u"freed, refusing handler", true, false, Freed},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Transaction* Unused = nullptr;
    TDA_Database* Other = Connect(Unused);
    Tr->AddConnection(Other);
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      if (C.Pending)
        RenameFirst(Q);
      else
        ASSERT_NO_THROW(Q->Open());
      ASSERT_TRUE(Tr->Started());
      const String Error = testsupport::MessageOf([&] {
        if (C.Leave == Disconnect) Other->Disconnect();
        if (C.Leave == ConnectedFalse) Other->SetConnected(false);
        if (C.Leave == Freed) {
          delete Other;
          Other = nullptr;
        }
      });
      const bool Asks = C.Pending && C.Leave != Freed;
      EXPECT_EQ(Asked, Asks ? 1 : 0);
      if (Asks && !C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_TRUE(Other->Connected());
        EXPECT_TRUE(Tr->Started());
        EXPECT_TRUE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        ASSERT_NO_THROW(Q->ApplyUpdates());
        EXPECT_EQ(StoredName(1), u"pending");
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      if (Other) EXPECT_FALSE(Other->Connected());
      EXPECT_FALSE(Tr->Started());
      if (C.Leave != Freed) EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_EQ(StoredName(1), u"name 1");
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
    if (Other) {
      Tr->RemoveConnection(Other);
      delete Other;
    }
  }
}

// The program swaps the connection's attachment for a new one: its transactions close under
// the cached dataset as on a disconnect, so the dataset asks first. Refused, the swap raises
// and nothing of it happens; let go, the change is discarded and the swap completes. With
// nothing pending nothing is asked.
TEST_F(PendingCacheSettingsDbTest, AHandleSwapAsksFirstForAPendingChange) {
  const struct {
    const char16_t* Name;
    bool Pending;
    bool LetGo;
    bool CloseDatasets;
  } Cases[] = {
      {u"refused", true, false, false},
      {u"refused, datasets closed", true, false, true},
      {u"let go", true, true, false},
      {u"nothing pending", false, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      if (C.Pending)
        RenameFirst(Q);
      else
        ASSERT_NO_THROW(Q->Open());
      const String Error = testsupport::MessageOf([&] { Db->SwapOutHandle(C.CloseDatasets); });
      EXPECT_EQ(Asked, C.Pending ? 1 : 0);
      if (C.Pending && !C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_TRUE(Tr->Started());
        EXPECT_TRUE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        ASSERT_NO_THROW(Q->ApplyUpdates());
        EXPECT_EQ(StoredName(1), u"pending");
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_TRUE(Db->Connected());
      EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_EQ(StoredName(1), u"name 1");
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// The dataset's transaction or connection left it (teardown: unprepared unasked, the change
// still pending) and came back: the next open would build the rows afresh, so it asks first.
// Refused, the open raises and the change stays pending; let go, the change is discarded and
// the open shows the stored rows.
TEST_F(PendingCacheSettingsDbTest, ThePrepareAfterATeardownUnprepareAsksFirst) {
  const struct {
    const char16_t* Name;
    bool ConnectionLeaves;
    bool LetGo;
  } Cases[] = {
      {u"transaction left, refused", false, false},
      {u"connection left, refused", true, false},
      {u"transaction left, let go", false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      RenameFirst(Q);
      ASSERT_NO_THROW(Q->Close());
      if (C.ConnectionLeaves)
        Q->SetConnection(nullptr);
      else
        Q->SetTransaction(nullptr);
      EXPECT_EQ(Asked, 0);
      ASSERT_FALSE(Q->Prepared());
      ASSERT_TRUE(Q->GetUpdatesPending());
      if (C.ConnectionLeaves) Q->SetConnection(Db);
      Q->SetTransaction(Tr);
      const String Error = testsupport::MessageOf([&] { Q->Open(); });
      EXPECT_EQ(Asked, 1);
      if (!C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_FALSE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_FALSE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"name 1");
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// The other connection of a two-connection transaction leaving in the ways a program meets:
// the dataset reading through either connection, the handler raising, the forced disconnect
// (whose last try raises the refusal, the connection still attached), and a transaction not started on the server whose dataset is
// closed: the pending change alone keeps it open (closing it would cancel the change), so it
// asks all the same.
TEST_F(PendingCacheSettingsDbTest, AConnectionOfItsTransactionLeavingInOtherWaysKeepsTheChange) {
  enum TLeave { OwnFirstDisconnect, OtherRaising, OtherForced, OtherNotRunning };
  const struct {
    const char16_t* Name;
    TLeave Leave;
    const char* Error;  // what the program hears; nullptr: the pending-change refusal
  } Cases[] = {
      {u"dataset on the second, first disconnected", OwnFirstDisconnect, nullptr},
      {u"handler raising", OtherRaising, "handler"},
      {u"forced disconnect refused", OtherForced, nullptr},
      {u"transaction not started, dataset closed", OtherNotRunning, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Transaction* Unused = nullptr;
    TDA_Database* Other = Connect(Unused);
    Tr->AddConnection(Other);
    TDA_Query* Q = NewNames();
    if (C.Leave == OwnFirstDisconnect) Q->SetConnection(Other);
    Q->SetTransaction(Tr);
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      if (C.Leave == OtherRaising) throw Exception(u"handler");
      Discard = false;
    });
    TDA_Database* Leaving = C.Leave == OwnFirstDisconnect ? Db : Other;
    [&] {
      RenameFirst(Q);
      if (C.Leave == OtherNotRunning) {
        ASSERT_NO_THROW(Q->Close());
        ASSERT_NO_THROW(Tr->Rollback());
        ASSERT_FALSE(Tr->Started());
      }
      const String Error = testsupport::MessageOf([&] {
        if (C.Leave == OtherForced)
          Leaving->ForceDisconnect();
        else
          Leaving->Disconnect();
      });
      EXPECT_EQ(StringToUtf8(Error), C.Error ? C.Error : StringToUtf8(E_PendingCachedUpdates));
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_GE(Asked, 1);
      EXPECT_TRUE(Leaving->Connected());
      if (C.Leave == OtherNotRunning) {
        ASSERT_NO_THROW(Q->Open());
      } else {
        EXPECT_TRUE(Tr->Started());
        EXPECT_TRUE(Q->Active());
      }
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      // Read back through the dataset's own attachment: the transaction's work on one
      // attachment is not seen through the other before it commits.
      EXPECT_EQ(StoredName(1, Q->DA_Connection()), u"pending");
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
    if (!Db->Connected()) Db->Connect();
    Tr->RemoveConnection(Other);
    delete Other;
  }
}

// A handle swap with two transactions on the connection, the dataset of the second refusing:
// nothing of the swap happens, both transactions run on and the refusing dataset keeps its
// change.
TEST_F(PendingCacheSettingsDbTest, AHandleSwapRefusedByTheSecondTransactionClosesNothing) {
  TDA_Transaction* Tr2 = NewTransaction(Db);
  TDA_Query* A = NewNames();
  TDA_Query* B = NewNames();
  B->SetTransaction(Tr2);
  A->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
  B->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = false; });
  [&] {
    ASSERT_NO_THROW(A->Open());
    RenameFirst(B);
    ASSERT_TRUE(Tr->Started());
    ASSERT_TRUE(Tr2->Started());
    const String Error = testsupport::MessageOf([&] { Db->SwapOutHandle(false); });
    EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
    EXPECT_TRUE(Tr->Started());
    EXPECT_TRUE(Tr2->Started());
    EXPECT_TRUE(A->Active());
    EXPECT_TRUE(B->Active());
    EXPECT_TRUE(B->GetUpdatesPending());
    ASSERT_NO_THROW(B->ApplyUpdates());
  }();
  Release(A);
  Release(B);
  if (Tr2->Started()) Tr2->Rollback();
  delete Tr2;
  if (Tr->Started()) Tr->Rollback();
}

// After a teardown unprepare the change is discarded by the program before the next prepare
// (cancelled, or the cache switched off with the caller's leave): that prepare has nothing left
// to ask about, opens without a question and shows the stored rows.
TEST_F(PendingCacheSettingsDbTest, ThePrepareAfterTheChangeWasDiscardedUnpreparedAsksNothing) {
  enum TDrop { Cancel, CacheOff };
  for (const TDrop Drop : {Cancel, CacheOff}) {
    SCOPED_TRACE(Drop == Cancel ? "cancelled" : "cache switched off");
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = true;
    });
    [&] {
      RenameFirst(Q);
      ASSERT_NO_THROW(Q->Close());
      Q->SetTransaction(nullptr);
      ASSERT_FALSE(Q->Prepared());
      if (Drop == Cancel)
        ASSERT_NO_THROW(Q->CancelUpdates());
      else
        ASSERT_NO_THROW(Q->SetCachedUpdates(false));
      EXPECT_FALSE(Q->GetUpdatesPending());
      const Integer AskedBefore = Asked;
      Q->SetTransaction(Tr);
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Open(); })), "(no exception)");
      EXPECT_EQ(Asked, AskedBefore);
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"name 1");
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// The same name or value given again to a key link line by its index changes nothing: the
// pending change is not asked about and stays.
TEST_F(PendingCacheSettingsDbTest, AKeyLinkLineGivenItsOwnNameOrValueAgainAsksNothing) {
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Give;
  } Cases[] = {
      {u"name by index",
       [](TDA_Query* Q) { Q->KeyLinks()->SetIndexName(0, Q->KeyLinks()->GetIndexName(0)); }},
      {u"value by index",
       [](TDA_Query* Q) { Q->KeyLinks()->SetIndexValue(0, Q->KeyLinks()->GetIndexValue(0)); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = false;
    });
    [&] {
      RenameFirst(Q);
      const String Before = Q->KeyLinks()->Text();
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { C.Give(Q); })), "(no exception)");
      EXPECT_EQ(Asked, 0);
      EXPECT_EQ(Q->KeyLinks()->Text(), Before);
      EXPECT_TRUE(Q->Prepared());
      EXPECT_TRUE(Q->GetUpdatesPending());
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// A setting that unprepares given while the dataset is busy with its own work: the key links
// of another dataset assigned with its text (the same text, so only the links differ), and new
// key links given by the program's row handler during the apply, which leaves the row for a
// later apply. Either the setting asks (or is refused), or the next prepare asks before the
// rows are built afresh; the change pending is never dropped unasked. During the apply's walk
// the setting is refused without a question: the rows cannot be let go in their own walk.
TEST_F(PendingCacheSettingsDbTest, ASettingGivenWhileAssigningOrApplyingAsksFirst) {
  enum TWhen { Assigning, Applying };
  for (const TWhen When : {Assigning, Applying}) {
    SCOPED_TRACE(When == Assigning ? "assigning" : "applying");
    TDA_Query* Q = NewNames();
    TDA_Query* Source = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = false;
    });
    [&] {
      RenameFirst(Q);
      String Error;
      if (When == Assigning) {
        Source->KeyLinks()->SetText(u"PCS.CODE");
        ASSERT_NO_THROW(Source->Prepare());
        Error = testsupport::MessageOf([&] { Q->SQL()->AssignWithSearch(Source->SQL()); });
      } else {
        Q->SetOnUpdateRecord([&](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& Action) {
          Error = testsupport::MessageOf([&] { Q->KeyLinks()->SetText(u"PCS.CODE"); });
          Action = uacSkip;
        });
        const String ApplyError = testsupport::MessageOf([&] { Q->ApplyUpdates(); });
        Q->SetOnUpdateRecord(nullptr);
        EXPECT_EQ(StringToUtf8(ApplyError), "(no exception)");
      }
      const bool Refused = Error == E_PendingCachedUpdates;
      // Taken without a question: the next prepare asks before the rows are built afresh.
      if (!Refused && Q->KeyLinks()->Text() != u"PCS.ID\r\n") {
        const String OpenError = testsupport::MessageOf([&] {
          if (!Q->Active()) Q->Open();
        });
        EXPECT_EQ(StringToUtf8(OpenError), StringToUtf8(E_PendingCachedUpdates))
            << "setting said: " << StringToUtf8(Error) << ", asked " << Asked;
      }
      if (When == Applying) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_EQ(Asked, 0);
        EXPECT_EQ(Q->KeyLinks()->Text(), u"PCS.ID\r\n");
      } else {
        EXPECT_GE(Asked, 1);
      }
      EXPECT_TRUE(Q->GetUpdatesPending());
    }();
    Release(Q);
    Release(Source);
    if (Tr->Started()) Tr->Rollback();
  }
}

// The program gives the running transaction of a cached dataset one more connection, or puts
// another in place of one, which ends the transaction first: asked as a disconnect is. Refused,
// the call raises and the transaction keeps its connections and runs on with the change; let
// go, the change is discarded and the connections change.
TEST_F(PendingCacheSettingsDbTest, ChangingTheConnectionsOfItsRunningTransactionAsksFirst) {
  enum TChange { Added, PutInPlace };
  const struct {
    const char16_t* Name;
    TChange Change;
    bool LetGo;
  } Cases[] = {
      {u"connection added, refused", Added, false},
      {u"connection put in place of the second, refused", PutInPlace, false},
      {u"connection added, let go", Added, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Transaction* Unused = nullptr;
    TDA_Database* Other = Connect(Unused);
    TDA_Database* Third = Connect(Unused);
    if (C.Change == PutInPlace) Tr->AddConnection(Third);
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      RenameFirst(Q);
      ASSERT_TRUE(Tr->Started());
      const Integer Count = Tr->GetConnectionCount();
      const String Error = testsupport::MessageOf([&] {
        if (C.Change == Added)
          Tr->AddConnection(Other);
        else
          Tr->SetDA_Connection1(Other);
      });
      EXPECT_EQ(Asked, 1);
      if (!C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_EQ(Tr->GetConnectionCount(), Count);
        EXPECT_LT(Tr->GetConnectionIndex(Other), 0);
        EXPECT_TRUE(Tr->Started());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Active());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        ASSERT_NO_THROW(Q->ApplyUpdates());
        EXPECT_EQ(StoredName(1), u"pending");
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_GE(Tr->GetConnectionIndex(Other), 0);
      EXPECT_FALSE(Q->GetUpdatesPending());
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
    for (TDA_Database* D : {Other, Third}) {
      Tr->RemoveConnection(D);
      delete D;
    }
  }
}

// A cached dataset whose transaction for updates spans its own connection and another one: the
// other connection disconnected by the program ends that transaction, whose end cancels the
// dataset's pending changes, so the dataset asks as for its own transaction. Refused, the
// disconnect raises and the change stays.
TEST_F(PendingCacheSettingsDbTest, DisconnectingAConnectionOfItsTransactionForUpdatesAsks) {
  TDA_Transaction* Unused = nullptr;
  TDA_Database* Other = Connect(Unused);
  TDA_Transaction* ForUpdates = NewTransaction(Db);
  ForUpdates->AddConnection(Other);
  TDA_Query* Q = NewNames();
  Q->SetTransactionForUpdates(ForUpdates);
  Integer Asked = 0;
  Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
    ++Asked;
    Discard = false;
  });
  [&] {
    RenameFirst(Q);
    ASSERT_TRUE(ForUpdates->TransactionOpen());
    const String Error = testsupport::MessageOf([&] { Other->Disconnect(); });
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
    EXPECT_TRUE(Other->Connected());
    EXPECT_TRUE(ForUpdates->TransactionOpen());
    EXPECT_TRUE(Q->GetUpdatesPending());
    ASSERT_TRUE(Q->Active());
    ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
    EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
  }();
  Release(Q);
  if (ForUpdates->Started()) ForUpdates->Rollback();
  ForUpdates->RemoveConnection(Other);
  delete Other;
  delete ForUpdates;
}

// The program replaces the connection's own default transaction (by another, or by none): the
// one it owns is ended and freed under the cached dataset working in it, which would cancel the
// dataset's pending change when that end is a rollback. The dataset asks first, as on a
// disconnect. Refused, the call raises and the connection keeps its default transaction, the
// dataset its change; let go, the change is discarded and the replacement goes through.
TEST_F(PendingCacheSettingsDbTest, ReplacingTheConnectionsOwnDefaultTransactionAsksFirst) {
  const struct {
    const char16_t* Name;
    bool AutoCommit;  // the default transaction's own setting
    bool ToNone;      // replaced by no transaction rather than another
    bool Pending;
    bool LetGo;
  } Cases[] = {
      {u"rolled back, replaced, refused", false, false, true, false},
      {u"rolled back, set to none, refused", false, true, true, false},
      {u"committed, replaced, refused", true, false, true, false},
      {u"rolled back, replaced, let go", false, false, true, true},
      {u"rolled back, replaced, nothing pending", false, false, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    auto* Cn = NewConnection<TDA_Connection>({.CharSet = u"", .Connect = true});
    TDA_Query* Q = NewNames();
    Q->SetConnection(Cn);
    Q->SetTransaction(nullptr);
    auto* Def = dynamic_cast<TDA_Transaction*>(Cn->GetDefaultTransaction());
    ASSERT_TRUE(Def);
    Def->SetAutoCommit(C.AutoCommit);
    TDA_Transaction* Other = C.ToNone ? nullptr : NewTransaction(Cn);
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      if (C.Pending)
        RenameFirst(Q);
      else
        ASSERT_NO_THROW(Q->Open());
      ASSERT_EQ(Q->GetTransaction(), Def);
      const String Error = testsupport::MessageOf([&] { Cn->SetDefaultTransaction(Other); });
      EXPECT_EQ(Asked, C.Pending ? 1 : 0);
      if (C.Pending && !C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_EQ(Cn->DefaultTransactionField(), Def);
        EXPECT_EQ(Q->GetTransaction(), Def);
        EXPECT_TRUE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        EXPECT_NO_THROW(Q->ApplyUpdates());
        EXPECT_FALSE(Q->GetUpdatesPending());
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_EQ(Cn->DefaultTransactionField(), Other);
      EXPECT_FALSE(Q->GetUpdatesPending());
    }();
    Release(Q);
    delete Other;
    delete Cn;
  }
}

// The program's row handler gives a setting that unprepares while the apply walks the cached
// rows: the walk stands on the rows of this preparation (the next row is loaded into the field
// row the unprepare took apart), so the setting is refused whatever the handler answers, and
// the walk goes on to the next row. Switching the cache off is refused alike: its discard
// cannot run in the middle of the walk, and the dataset was left no longer caching with its
// changes still pending. Nothing pending is lost: the rows the walk did not write
// stay pending and the next apply writes them.
TEST_F(PendingCacheSettingsDbTest, ASettingGivenByARowHandlerDuringTheApplyIsRefused) {
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Give;
    TDA_UpdateAction Action;  // the handler's answer for the first row
  } Cases[] = {
      {u"key links, row skipped", [](TDA_Query* Q) { Q->KeyLinks()->SetText(u"PCS.CODE"); },
       uacSkip},
      {u"key links, row said written", [](TDA_Query* Q) { Q->KeyLinks()->SetText(u"PCS.CODE"); },
       uacApplied},
      {u"key link name by index",
       [](TDA_Query* Q) { Q->KeyLinks()->SetIndexName(0, u"PCS.CODE"); }, uacSkip},
      {u"SQL text", [](TDA_Query* Q) { Q->SetSQLText(u"SELECT ID, CODE, NAME FROM PCS"); },
       uacSkip},
      {u"unprepared", [](TDA_Query* Q) { Q->Unprepare(); }, uacSkip},
      {u"cache switched off", [](TDA_Query* Q) { Q->SetCachedUpdates(false); }, uacSkip},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = true;
    });
    [&] {
      ASSERT_NO_FATAL_FAILURE(RenameFirstTwo(Q));
      const String Links = Q->KeyLinks()->Text();
      const String Sql = Q->SQL()->Text();
      Integer Calls = 0;
      String Error;
      Q->SetOnUpdateRecord([&](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& Action) {
        if (++Calls == 1) Error = testsupport::MessageOf([&] { C.Give(Q); });
        Action = Calls == 1 ? C.Action : uacSkip;
      });
      const String ApplyError = testsupport::MessageOf([&] { Q->ApplyUpdates(); });
      Q->SetOnUpdateRecord(nullptr);
      EXPECT_EQ(StringToUtf8(ApplyError), "(no exception)");
      EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
      EXPECT_EQ(Calls, 2);
      EXPECT_EQ(Asked, 0);
      EXPECT_EQ(Q->KeyLinks()->Text(), Links);
      EXPECT_EQ(Q->SQL()->Text(), Sql);
      EXPECT_TRUE(Q->Prepared());
      EXPECT_TRUE(Q->Active());
      EXPECT_TRUE(Q->CachedUpdates());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(2), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"second");
      // The rows the handler skipped are written by an apply once they are skipped no more.
      Q->UnskipUpdates();
      ASSERT_NO_THROW(Q->ApplyUpdates());
      EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_EQ(StoredName(2), u"second");
      if (C.Action == uacSkip) EXPECT_EQ(StoredName(1), u"pending");
    }();
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}

// Other acts of the program that end the running transaction of a cached dataset on the way:
// switching the server's own commit on (the transaction commits and closes), and moving the
// connection or the transaction to another session (a session does not carry a transaction
// over). The close would cancel the pending change, so the dataset asks first. Refused, the
// call raises and nothing of it happens; let go, the change is discarded and the call goes on.
// A question handler that raises instead of answering stops the act as a refusal does (a new
// SQL text too), and what it raises reaches the caller. A setting given to a dataset while
// ANOTHER dataset applies its rows is no business of that walk: it asks as at any other time.
TEST_F(PendingCacheSettingsDbTest, OtherEndsOfItsTransactionByTheProgramAskFirst) {
  enum TAct { NewText, ServerAutoCommitOn, ConnectionMoved, TransactionMoved, InAnotherApply };
  enum TAnswer { Refuse, LetGo, Raise };
  const struct {
    const char16_t* Name;
    TAct Act;
    TAnswer Answer;
  } Cases[] = {
      {u"server commit on, refused", ServerAutoCommitOn, Refuse},
      {u"connection moved, refused", ConnectionMoved, Refuse},
      {u"transaction moved, refused", TransactionMoved, Refuse},
      {u"server commit on, let go", ServerAutoCommitOn, LetGo},
      {u"connection moved, let go", ConnectionMoved, LetGo},
      {u"transaction moved, let go", TransactionMoved, LetGo},
      {u"new SQL text, the handler raises", NewText, Raise},
      {u"server commit on, the handler raises", ServerAutoCommitOn, Raise},
      {u"connection moved, the handler raises", ConnectionMoved, Raise},
      {u"transaction moved, the handler raises", TransactionMoved, Raise},
      {u"new SQL text during another dataset's apply, the handler raises", InAnotherApply, Raise},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    auto* Other = new TDA_Session(nullptr);
    Other->SetClientLib(&Lib());
    TDA_Query* Q = NewNames();
    TDA_Query* Applying = C.Act == InAnotherApply ? NewNames() : nullptr;
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      if (C.Answer == Raise) throw Exception(u"not now");
      Discard = C.Answer == LetGo;
    });
    [&] {
      RenameFirst(Q);
      ASSERT_TRUE(Tr->TransactionOpen());
      const String Sql = Q->SQL()->Text();
      String Error;
      const auto Give = [&] {
        Error = testsupport::MessageOf([&] {
          if (C.Act == NewText || C.Act == InAnotherApply)
            Q->SetSQLText(u"SELECT ID, CODE, NAME FROM PCS");
          if (C.Act == ServerAutoCommitOn) Tr->SetServerAutoCommit(true);
          if (C.Act == ConnectionMoved) Db->SetSession(Other);
          if (C.Act == TransactionMoved) Tr->SetSession(Other);
        });
      };
      if (Applying) {
        ASSERT_NO_THROW(Applying->Open());
        ASSERT_TRUE(Applying->Locate(u"ID", Variant(3), {}));
        ASSERT_NO_THROW(Applying->Edit());
        Applying->Fields()->ByName(u"NAME")->SetAsString(u"third");
        ASSERT_NO_THROW(Applying->Post());
        Integer Calls = 0;
        Applying->SetOnUpdateRecord([&](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& Action) {
          if (++Calls == 1) Give();
          Action = uacSkip;
        });
        EXPECT_NO_THROW(Applying->ApplyUpdates());
        Applying->SetOnUpdateRecord(nullptr);
        EXPECT_EQ(Calls, 1);
      } else {
        Give();
      }
      EXPECT_EQ(Asked, 1);
      if (C.Answer != LetGo) {
        EXPECT_EQ(StringToUtf8(Error),
                  C.Answer == Raise ? "not now" : StringToUtf8(E_PendingCachedUpdates));
        EXPECT_EQ(Q->SQL()->Text(), Sql);
        EXPECT_FALSE(Tr->ServerAutoCommit());
        EXPECT_EQ(Db->BoundSession(), Session);
        EXPECT_EQ(Tr->BoundSession(), Session);
        EXPECT_TRUE(Tr->TransactionOpen());
        EXPECT_TRUE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        ASSERT_NO_THROW(Q->ApplyUpdates());
        EXPECT_EQ(StoredName(1), u"pending");
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_EQ(C.Act == ServerAutoCommitOn, Tr->ServerAutoCommit());
      EXPECT_EQ(C.Act == ConnectionMoved, Db->BoundSession() == Other);
      EXPECT_EQ(C.Act == TransactionMoved, Tr->BoundSession() == Other);
    }();
    if (Applying) Release(Applying);
    Release(Q);
    if (Tr->ServerAutoCommit()) Tr->SetServerAutoCommit(false);
    if (Db->BoundSession() == Other) Db->SetSession(Session);
    if (Tr->BoundSession() == Other) Tr->SetSession(Session);
    delete Other;
    if (Tr->Started()) Tr->Rollback();
  }
}

// The program's row handler takes the dataset's transaction away while the apply walks two
// cached rows: the dataset unprepares as its transaction leaves, under the walk, whose next
// row has no field row to be loaded into. The apply must end without an internal failure and
// the rows it did not write stay pending. Where in the walk the handler does so decides what is
// left to write: the rows after it are not written, stay pending and are reported; on the last
// row nothing is left, and the apply ends as the handler said. Nothing reaches the server either
// way, also when the dataset is let go before its transaction ends.
TEST_F(PendingCacheSettingsDbTest, TheApplyStoppedByTheTransactionLeavingReportsTheRowsLeft) {
  struct TCase {
    const char* Name;
    Integer TakeAwayAt;  // the row handler's call that takes the transaction away
    bool Reported;       // the apply ends with an error naming the rows left
    bool ReleasedFirst;  // the dataset is let go while its transaction still runs
  };
  const TCase Cases[] = {
      {"first of two rows", 1, true, false},
      {"last of two rows", 2, false, false},
      {"first of two rows, let go in the transaction", 1, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Earlier cases of the suite may have committed their names: the server's before this one.
    const String Stored1 = StoredName(1), Stored2 = StoredName(2);
    TDA_Query* Q = NewNames();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = false; });
    Integer Calls = 0;
    [&] {
      ASSERT_NO_FATAL_FAILURE(RenameFirstTwo(Q));
      Q->SetOnUpdateRecord([&](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& Action) {
        if (++Calls == C.TakeAwayAt) Q->SetTransaction(nullptr);
        Action = uacSkip;
      });
      const String ApplyError = testsupport::MessageOf([&] { Q->ApplyUpdates(); });
      Q->SetOnUpdateRecord(nullptr);
      EXPECT_EQ(Calls, C.TakeAwayAt);
      EXPECT_EQ(ApplyError.find(u"Assertion"), String::npos) << StringToUtf8(ApplyError);
      EXPECT_EQ(ApplyError.find(u"1 row(s) not written stay pending") != String::npos, C.Reported)
          << StringToUtf8(ApplyError);
      EXPECT_FALSE(Q->Prepared());
      EXPECT_TRUE(Q->GetUpdatesPending());
    }();
    if (!Q->GetTransaction()) Q->SetTransaction(Tr);
    if (C.ReleasedFirst) Release(Q);
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(StoredName(1), Stored1);
    EXPECT_EQ(StoredName(2), Stored2);
    if (!C.ReleasedFirst) Release(Q);
  }
}

// A query that works in a transaction made for it alone (as one is made when the session lets
// the component have its own), on the connection the query is on.
class TOwnTransactionQuery : public TDA_Query {
public:
  using TDA_Query::TDA_Query;
  TDA_Transaction* TakeOwnTransaction(TDA_Connection* C) {
    FOwnDefaultTransaction = new TDA_TransactionDefault(this);
    FOwnDefaultTransaction->SetDA_Connection(C);
    FOwnDefaultTransaction->SetAutoCommit(false);
    SetTransaction(FOwnDefaultTransaction);
    return FOwnDefaultTransaction;
  }
};

// The program moves a cached dataset that works in its own transaction to another connection:
// the transaction follows it, which ends it under the dataset's pending change. The dataset
// asks first. Refused, the move raises and nothing of it happens: the dataset stays on its
// connection, its transaction with it and running, the change pending and written by the next
// apply. Let go, the change is discarded and the dataset and its transaction move together.
TEST_F(PendingCacheSettingsDbTest, MovingADatasetWithItsOwnTransactionToAnotherConnectionAsks) {
  const struct {
    const char16_t* Name;
    bool Pending;
    bool LetGo;
  } Cases[] = {
      {u"refused", true, false},
      {u"let go", true, true},
      {u"nothing pending", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    auto* Cn = NewConnection<TDA_Connection>({.CharSet = u"", .Connect = true});
    auto* Q = new TOwnTransactionQuery(Session);
    Q->SetConnection(Db);
    TDA_Transaction* Own = Q->TakeOwnTransaction(Db);
    Q->SetSQLText(Text);
    Q->KeyLinks()->SetText(u"PCS.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = C.LetGo;
    });
    [&] {
      if (C.Pending)
        RenameFirst(Q);
      else
        ASSERT_NO_THROW(Q->Open());
      ASSERT_EQ(Q->GetTransaction(), Own);
      ASSERT_TRUE(Own->TransactionOpen());
      const String Error = testsupport::MessageOf([&] { Q->SetConnection(Cn); });
      EXPECT_EQ(Asked, C.Pending ? 1 : 0);
      if (C.Pending && !C.LetGo) {
        EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
        EXPECT_EQ(Q->GetConnection(), Db);
        EXPECT_EQ(Own->GetConnection(0), Db);
        EXPECT_TRUE(Own->TransactionOpen());
        EXPECT_TRUE(Q->Active());
        EXPECT_TRUE(Q->GetUpdatesPending());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), u"pending");
        EXPECT_NO_THROW(Q->ApplyUpdates());
        EXPECT_FALSE(Q->GetUpdatesPending());
        return;
      }
      EXPECT_EQ(StringToUtf8(Error), "(no exception)");
      EXPECT_EQ(Q->GetConnection(), Cn);
      EXPECT_EQ(Own->GetConnection(0), Cn);
      EXPECT_FALSE(Q->GetUpdatesPending());
    }();
    Release(Q);
    delete Cn;
  }
}

// The program's filter handler is asked again of each row the cancel walk takes back, and may
// give a setting that unprepares, or switch the cache off, in the middle of that walk. The walk
// stands on the rows of this preparation: the setting is refused without asking, and the
// cancel goes on to its end (nothing pending, the rows as the server holds them).
TEST_F(PendingCacheSettingsDbTest, ASettingGivenByTheFilterDuringTheCancelIsRefused) {
  const struct {
    const char16_t* Name;
    std::function<void(TDA_Query*)> Give;
  } Cases[] = {
      {u"nothing given", nullptr},
      {u"key links", [](TDA_Query* Q) { Q->KeyLinks()->SetText(u"PCS.CODE"); }},
      {u"SQL text", [](TDA_Query* Q) { Q->SetSQLText(u"SELECT ID, CODE, NAME FROM PCS"); }},
      {u"unprepared", [](TDA_Query* Q) { Q->Unprepare(); }},
      {u"cache switched off", [](TDA_Query* Q) { Q->SetCachedUpdates(false); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNames();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = true;
    });
    bool Cancelling = false;
    Integer Calls = 0;
    String Error = u"(not given)";
    Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
      Accept = true;
      if (Cancelling && ++Calls == 1 && C.Give)
        Error = testsupport::MessageOf([&] { C.Give(Q); });
    });
    [&] {
      // An earlier case may have written the row for good: the cancel shows what the server holds.
      const String Stored = StoredName(1);
      RenameFirst(Q);
      const String Links = Q->KeyLinks()->Text();
      const String Sql = Q->SQL()->Text();
      Cancelling = true;
      const String CancelError = testsupport::MessageOf([&] { Q->CancelUpdates(); });
      Cancelling = false;
      EXPECT_EQ(StringToUtf8(CancelError), "(no exception)");
      EXPECT_GE(Calls, 1);
      if (C.Give) EXPECT_EQ(StringToUtf8(Error), StringToUtf8(E_PendingCachedUpdates));
      EXPECT_EQ(Asked, 0);
      EXPECT_EQ(Q->KeyLinks()->Text(), Links);
      EXPECT_EQ(Q->SQL()->Text(), Sql);
      EXPECT_TRUE(Q->Prepared());
      EXPECT_TRUE(Q->CachedUpdates());
      EXPECT_FALSE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Active());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"NAME")->GetAsString(), Stored);
    }();
    Q->SetOnFilterRecord(nullptr);
    Release(Q);
    if (Tr->Started()) Tr->Rollback();
  }
}


// A dataset left unprepared with its changes pending (an apply stopped by a row handler taking
// the transaction away, the transaction or connection leaving it) has no field row to load a
// row into: the next apply is refused with an error that says so, before any row is touched.
// The changes stay pending and counted, nothing reaches the server, and CancelUpdates still
// lets them go.
TEST_F(PendingCacheSettingsDbTest, AnApplyOnADatasetLeftUnpreparedIsRefusedWithItsChangesKept) {
  // An apply whose row handler takes the transaction away and answers as given.
  const auto StopApply = [](TDA_UpdateAction Answer) {
    return [Answer](TDA_Query* Q) {
      Q->SetOnUpdateRecord([Q, Answer](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& Action) {
        Q->SetTransaction(nullptr);
        Action = Answer;
      });
      testsupport::MessageOf([&] { Q->ApplyUpdates(); });
      Q->SetOnUpdateRecord(nullptr);
    };
  };
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Unprepare;
    bool OpenTriedFirst;  // a refused open (the changes not let go) before the apply
  } Cases[] = {
      {"apply stopped by a row handler", StopApply(uacSkip), false},
      {"apply stopped by a row handler, open refused", StopApply(uacApplied), true},
      {"transaction left", [](TDA_Query* Q) { Q->SetTransaction(nullptr); }, false},
      {"connection left", [](TDA_Query* Q) { Q->SetConnection(nullptr); }, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Stored1 = StoredName(1), Stored2 = StoredName(2);
    TDA_Query* Q = NewNames();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = false; });
    [&] {
      ASSERT_NO_FATAL_FAILURE(RenameFirstTwo(Q));
      C.Unprepare(Q);
      ASSERT_FALSE(Q->Prepared());
      ASSERT_TRUE(Q->GetUpdatesPending());
      const Integer Edits = Q->CachedEditCount(), Applied = Q->CachedEditAppliedCount(),
                    Skipped = Q->CachedEditSkippedCount();
      if (!Q->GetConnection()) Q->SetConnection(Db);
      if (!Q->GetTransaction()) Q->SetTransaction(Tr);
      if (C.OpenTriedFirst)
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Open(); })),
                  StringToUtf8(E_PendingCachedUpdates));
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->ApplyUpdates(); })),
                StringToUtf8(E_CannotApplyUnprepared));
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Q->CachedEditCount(), Edits);
      EXPECT_EQ(Q->CachedEditAppliedCount(), Applied);
      EXPECT_EQ(Q->CachedEditSkippedCount(), Skipped);
      EXPECT_FALSE(Q->Prepared());
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->CancelUpdates(); })),
                "(no exception)");
      EXPECT_EQ(Q->CachedEditCount(), Applied + Skipped);
    }();
    if (!Q->GetConnection()) Q->SetConnection(Db);
    if (!Q->GetTransaction()) Q->SetTransaction(Tr);
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(StoredName(1), Stored1);
    EXPECT_EQ(StoredName(2), Stored2);
    Release(Q);
  }
}
