// Key, master, search and ordering links on an embedded database: key links defined from the
// schema (primary key, unique key, none), circular source chains refused (long ones, mixed ones,
// and ones a data source closes when given its dataset last), a detail that follows
// its master's rows, search mode with a recording consumer, criteria written and read as
// lists (hostile texts stay literals), record counts that honour the SELECT's row limits, and
// ordering items with their links; the cancel of a post-retained new (master) row; a posted row
// shown again in a key dataset over the same table, whatever aliases either gives it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_KeyLinks.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "session_handler_testutil.h"

namespace {

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

// Reaches the master-link parameter names.
class TProbeCursor : public TDA_Cursor {
public:
  using TDA_Cursor::TDA_Cursor;
  using TDA_Dataset::GetMasterLinkParamName;
};

std::string Script() {
  std::string S =
      "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));"
      "CREATE TABLE UQK (A INTEGER NOT NULL, B INTEGER NOT NULL, C VARCHAR(10),"
      "  CONSTRAINT PK_UQK PRIMARY KEY (B), CONSTRAINT UQ_UQK UNIQUE (A));"
      "CREATE TABLE NOKEY (X INTEGER, Y VARCHAR(10));"
      "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, NOTE VARCHAR(20));"
      "CREATE TABLE CNT (N INTEGER NOT NULL PRIMARY KEY);"
      "CREATE TABLE \"Mixed\" (\"Id\" INTEGER NOT NULL PRIMARY KEY, \"Name\" VARCHAR(10));"
      "INSERT INTO \"Mixed\" VALUES (1, 'm');"
      "INSERT INTO UQK VALUES (1, 2, 'x');"
      "INSERT INTO NOKEY VALUES (1, 'a');";
  const char* Names[] = {"alpha", "o'hara", "gamma", "delta", "epsilon"};
  for (int i = 1; i <= 5; ++i)
    S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", '" +
         (i == 2 ? std::string("o''hara") : std::string(Names[i - 1])) + "');";
  S += "INSERT INTO PKS VALUES (6, NULL);";
  // Details: org 1 has two rows, org 2 three, org 3 none.
  const int Orgs[] = {1, 1, 2, 2, 2};
  for (int i = 0; i < 5; ++i)
    S += "INSERT INTO DET VALUES (" + std::to_string(i + 1) + ", " + std::to_string(Orgs[i]) +
         ", 'n" + std::to_string(i + 1) + "');";
  for (int i = 1; i <= 30; ++i) S += "INSERT INTO CNT VALUES (" + std::to_string(i) + ");";
  return S;
}

// A consumer with a search entry name and a log of its state and data notifications.
class TCriteriaLink : public TDA_DataLink {
public:
  TCriteriaLink(TComponent* AOwner, String AEntry)
      : TDA_DataLink(AOwner), Entry(std::move(AEntry)) {
    SetOnStateChanged([this](TDA_DataLink*, TDA_DataSource*) { ++States; });
    SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { ++Datas; });
  }
  ~TCriteriaLink() override {
    SetOnStateChanged(nullptr);
    SetOnDataChange(nullptr);
  }
  String GetSearchEntryName() override { return Entry; }
  String Entry;
  int States = 0, Datas = 0;
};

class LinksDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* NewQuery(const String& SQL) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(SQL);
    return Q;
  }
  TDA_Cursor* NewCursor(const String& SQL) {
    auto* Q = new TDA_Cursor(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(SQL);
    return Q;
  }
  // The PKS rows as a lookup list, opened and bound by Links to the key source KS.
  TDA_Query* OpenLookupList(const String& Links, TDA_DataSource* KS) {
    TDA_Query* List = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    TStringList L;
    L.SetText(Links);
    List->SetKeyLinks(&L);
    List->Open();
    List->SetKeySource(KS);
    return List;
  }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
  // Q ordered by its items "By number" (CISLO_ORG) and "By name" (NAZEV), the name's order
  // searched through the parameter PNAME; prepared and ordered by name.
  static void OrderByNameSearchingPName(TDA_Query* Q) {
    TStringList Items, Links, Searching;
    Items.SetText(u"By number=CISLO_ORG\r\nBy name=NAZEV");
    Links.SetText(u"CISLO_ORG=1\r\nNAZEV=2");
    Searching.SetText(u"NAZEV=PNAME");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetSearchingLinks(&Searching);
    Q->Prepare();
    Q->SetOrderingItemNo(2);
  }
  // The organisations with the program's own row writes, not opened yet.
  TDA_Query* NewWritableMaster() {
    TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    M->GetInsertSQL()->SetText(u"INSERT INTO PKS (CISLO_ORG, NAZEV) VALUES (:CISLO_ORG, :NAZEV)");
    M->GetEditSQL()->SetText(u"UPDATE PKS SET NAZEV = :NAZEV WHERE CISLO_ORG = :OLD_CISLO_ORG");
    M->GetDeleteSQL()->SetText(u"DELETE FROM PKS WHERE CISLO_ORG = :OLD_CISLO_ORG");
    return M;
  }
  // The detail rows with their own inserts and edits (and deletes when asked), linked to M
  // through ORG; both opened.
  TDA_Query* OpenWritableDetail(TDA_Query* M, bool WithDelete = false) {
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (:ID, :ORG, :NOTE)");
    D->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    if (WithDelete) D->GetDeleteSQL()->SetText(u"DELETE FROM DET WHERE ID = :OLD_ID");
    TStringList L;
    L.SetText(u"ORG=CISLO_ORG");
    D->SetMasterLinks(&L);
    D->SetMasterSource(NewSource(M));
    M->Open();
    D->Open();
    return D;
  }
  static int Rows(TDA_Dataset* D) {
    int N = 0;
    for (D->First(); !D->Eof(); D->Next()) ++N;
    return N;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

// ---- Key links -------------------------------------------------------------------------------

TEST_F(LinksDbTest, KeyLinksAreDefinedFromTheSchema) {
  struct Case {
    const char16_t* SQL;
    const char16_t* Keys;
    bool DBKey;
  } Cases[] = {
      {u"SELECT * FROM PKS", u"PKS.CISLO_ORG", false},
      {u"SELECT P.CISLO_ORG, P.NAZEV FROM PKS P", u"P.CISLO_ORG", false},
      // The unique key's column comes first in the table: it is chosen.
      {u"SELECT A, B, C FROM UQK", u"UQK.A", false},
      // Without A selected the primary key is the next candidate.
      {u"SELECT B, C FROM UQK", u"UQK.B", false},
      // A key column only inside an expression does not count.
      {u"SELECT COALESCE(A, 0) AS Z, B FROM UQK", u"UQK.B", false},
      // Neither key selected, or no key at all: the row's DB_KEY.
      {u"SELECT C FROM UQK", u"UQK.RDB$DB_KEY", true},
      {u"SELECT X, Y FROM NOKEY", u"NOKEY.RDB$DB_KEY", true},
      // A quoted table of mixed case has its primary key found too.
      {u"SELECT * FROM \"Mixed\"", u"\"Mixed\".\"Id\"", false},
      {u"SELECT M.\"Id\", M.\"Name\" FROM \"Mixed\" M", u"M.\"Id\"", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TDA_Query* Q = NewQuery(C.SQL);
    Q->Prepare();
    EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), StringToUtf8(C.Keys));
    EXPECT_EQ(Q->GetKeyLinksAreDBKey(), C.DBKey);
    EXPECT_TRUE(Q->KeyLinksAutoDefined());
    EXPECT_FALSE(Q->IsKeyLinksStored());
    Q->Open();
    EXPECT_TRUE(Q->Active());
    Q->Unprepare();
    // The defined links go with the preparation.
    EXPECT_EQ(Q->KeyLinks()->Count(), 0);
    Q->Free();
  }
}

// Rows that belong to no one table row get no key links at all, not even a DB_KEY: a UNION, an
// aggregate, a derived table.
TEST_F(LinksDbTest, RowsOfNoSingleTableRowGetNoKeyLinks) {
  for (const Char* SQL :
       {u"SELECT CISLO_ORG, NAZEV FROM PKS UNION SELECT CISLO_ORG, NAZEV FROM PKS",
        u"SELECT COUNT(*) FROM PKS", u"SELECT MAX(CISLO_ORG) AS M, NAZEV FROM PKS GROUP BY NAZEV",
        u"SELECT X.CISLO_ORG FROM (SELECT CISLO_ORG FROM PKS) X"}) {
    SCOPED_TRACE(StringToUtf8(SQL));
    TDA_Query* Q = NewQuery(SQL);
    Q->Prepare();
    EXPECT_EQ(Q->KeyLinks()->Count(), 0) << StringToUtf8(Q->KeyLinks()->Text());
    EXPECT_FALSE(Q->GetKeyLinksAreDBKey());
    EXPECT_FALSE(Q->KeyLinksAutoDefined());
    Q->Open();
    EXPECT_TRUE(Q->Active());
    Q->Free();
  }
}

TEST_F(LinksDbTest, GivenKeyLinksStayAndBlankLinesAreDropped) {
  TDA_Query* Q = NewQuery(u"SELECT * FROM PKS");
  TStringList L;
  L.SetText(u"PKS.NAZEV\r\n   \r\n\r\n");
  Q->SetKeyLinks(&L);
  EXPECT_EQ(Q->KeyLinks()->Count(), 1);
  Q->Prepare();
  EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "PKS.NAZEV");
  EXPECT_FALSE(Q->KeyLinksAutoDefined());
  EXPECT_TRUE(Q->IsKeyLinksStored());
  // A dataset that does not define key links keeps none.
  TDA_Cursor* C = NewCursor(u"SELECT * FROM PKS");
  C->Prepare();
  EXPECT_EQ(C->KeyLinks()->Count(), 0);
}

TEST_F(LinksDbTest, CircularSourceChainsAreRefused) {
  TDA_Query* A = NewQuery(u"SELECT * FROM PKS");
  TDA_Query* B = NewQuery(u"SELECT * FROM PKS");
  TDA_Query* C = NewQuery(u"SELECT * FROM DET");
  TDA_DataSource* SA = NewSource(A);
  TDA_DataSource* SB = NewSource(B);
  TDA_DataSource* SC = NewSource(C);
  B->SetKeySource(SA);
  C->SetMasterSource(SB);
  struct Case {
    const char* Name;
    std::function<void()> Act;
  } Cases[] = {
      {"key source over itself", [&] { A->SetKeySource(SA); }},
      {"key source back along key links", [&] { A->SetKeySource(SB); }},
      {"master source over itself", [&] { C->SetMasterSource(SC); }},
      {"master source over its own detail", [&] { B->SetMasterSource(SC); }},
      {"key source over its own detail", [&] { B->SetKeySource(SC); }},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    EXPECT_EQ(Raised(K.Act), "Circular reference not allowed");
  }
  // The old sources stay.
  EXPECT_EQ(B->KeySource(), SA);
  EXPECT_EQ(C->MasterSource(), SB);
  EXPECT_EQ(A->KeySource(), nullptr);
  EXPECT_EQ(B->GetKeyDataset(), A);
  EXPECT_EQ(C->GetMasterSource(), B);
  // Cleared, the chain is free again.
  B->SetKeySource(nullptr);
  A->SetKeySource(SB);
  EXPECT_EQ(A->GetKeySource(), B);
}

// A long chain of master and key sources in turn: closing it from its first dataset is refused,
// from its end or its middle; a source over no dataset names no loop; a dataset linked to two
// places of the chain (its walk meets each dataset twice) makes none, and a loop closed through
// it is refused.
TEST_F(LinksDbTest, ALongMixedChainOfSourcesIsWalkedToItsEnd) {
  std::vector<TDA_Query*> Chain;
  std::vector<TDA_DataSource*> Sources;
  constexpr int Length = 60;
  for (int i = 0; i < Length; ++i) {
    Chain.push_back(NewQuery(u"SELECT * FROM PKS"));
    Sources.push_back(NewSource(Chain.back()));
    if (i == 0) continue;
    if (i % 2)
      Chain[i]->SetMasterSource(Sources[i - 1]);
    else
      Chain[i]->SetKeySource(Sources[i - 1]);
  }
  EXPECT_EQ(Raised([&] { Chain[0]->SetKeySource(Sources[Length - 1]); }),
            "Circular reference not allowed");
  EXPECT_EQ(Raised([&] { Chain[0]->SetMasterSource(Sources[Length / 2]); }),
            "Circular reference not allowed");
  EXPECT_EQ(Chain[0]->KeySource(), nullptr);
  EXPECT_EQ(Chain[0]->MasterSource(), nullptr);
  auto* Empty = new TDA_DataSource(Session);
  Chain[0]->SetMasterSource(Empty);
  EXPECT_EQ(Chain[0]->MasterSource(), Empty);
  Chain[0]->SetMasterSource(nullptr);
  TDA_Query* Outside = NewQuery(u"SELECT * FROM PKS");
  Outside->SetKeySource(Sources[Length - 1]);
  EXPECT_EQ(Raised([&] { Outside->SetMasterSource(Sources[5]); }), "(no exception)");
  TDA_Query* Below = NewQuery(u"SELECT * FROM PKS");
  Below->SetMasterSource(NewSource(Outside));
  EXPECT_EQ(Raised([&] { Chain[0]->SetKeySource(NewSource(Below)); }),
            "Circular reference not allowed");
}

// A loop of key and master sources closed by a data source given its dataset last (a stored
// form resolves its references in any order): refused as when a key or master source closes it,
// also where the loop mixes the two kinds. The data source keeps no dataset.
TEST_F(LinksDbTest, ADataSourceGivenItsDatasetLastClosesNoLoop) {
  enum TKind { Master, Key };
  struct Case {
    const char* Name;
    TKind AOverB, BOverA;  // how A is linked to B's source, and B to A's
  };
  const Case Cases[] = {
      {"two master links", Master, Master},
      {"a master link and a key link", Master, Key},
      {"a key link and a master link", Key, Master},
      {"two key links", Key, Key},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* A = NewQuery(u"SELECT * FROM PKS");
    TDA_Query* B = NewQuery(u"SELECT * FROM PKS");
    auto* SB = new TDA_DataSource(Session);
    TDA_DataSource* SA = NewSource(A);
    const auto Link = [](TDA_Query* D, TKind K, TDA_DataSource* S) {
      if (K == Master)
        D->SetMasterSource(S);
      else
        D->SetKeySource(S);
    };
    Link(A, C.AOverB, SB);
    Link(B, C.BOverA, SA);
    EXPECT_EQ(Raised([&] { SB->SetDataset(B); }), "Circular reference not allowed");
    EXPECT_EQ(SB->Dataset(), nullptr);
    // Over a dataset outside the loop the data source is free.
    TDA_Query* Other = NewQuery(u"SELECT * FROM PKS");
    SB->SetDataset(Other);
    EXPECT_EQ(SB->Dataset(), Other);
  }
}

TEST_F(LinksDbTest, ALookupListWritesItsKeyAndTheKeyClauseIsLiteral) {
  // The key dataset's row names the second row, whose name carries a quote: the list goes
  // there when it becomes the lookup list.
  TDA_Query* KeyDs = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG = 2");
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  TDA_Query* List = OpenLookupList(u"NAZEV=NAZEV", KS);
  EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
  ASSERT_EQ(KS->DataLinkCount(), 1);
  auto* Link = dynamic_cast<TDA_KeyDataLink*>(KS->DataLinks(0));
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(StringToUtf8(Link->GetWhereClause()), "(NAZEV = 'o''hara')");
  EXPECT_EQ(StringToUtf8(Link->GetSearchEntryName()).rfind("KLNK.", 0), 0u);
  // The key write reaches the key dataset's row; a frozen key hears nothing back.
  List->SysUpdateKeyLinksData();
  EXPECT_EQ(StringToUtf8(KeyDs->FieldByName(u"NAZEV")->GetAsString()), "o'hara");
  EXPECT_EQ(List->KeyDataFreezeLevel(), 0);
  // A key dataset in search mode gets its SQL composed again instead.
  int Invalidated = 0;
  KeyDs->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  KeyDs->Search();
  List->SysUpdateKeyLinksData();
  EXPECT_GT(Invalidated, 0);
  List->SetKeySource(nullptr);
  EXPECT_EQ(KS->DataLinkCount(), 0);
}

// A lookup list's handler of its key source's state change may close the list for good (free
// it, and its key link with it), unbind it, or free the key source: the key link's steps after
// the handler leave a freed link alone, and the key dataset goes on editing and cancelling.
TEST_F(LinksDbTest, ALookupListsKeySourceHandlerMayFreeTheListOrItsSource) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query* List, TDA_DataSource* KS)> Handler;
    int LinksLeft;  // on the key source, when it is still there
  };
  const TCase Cases[] = {
      {"frees the list", [](TDA_Query* List, TDA_DataSource*) { delete List; }, 0},
      {"unbinds the list", [](TDA_Query* List, TDA_DataSource*) { List->SetKeySource(nullptr); },
       0},
      {"frees the key source", [](TDA_Query*, TDA_DataSource* KS) { delete KS; }, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    KeyDs->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    TDA_DataSource* KS = NewSource(KeyDs);
    KeyDs->Open();
    TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
    ASSERT_EQ(KS->DataLinkCount(), 1);
    int Heard = 0;
    List->SetOnKeySourceStateChanged([&, List, KS](TDA_Dataset*) {
      if (Heard++ == 0) C.Handler(List, KS);
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { KeyDs->Edit(); })), "(no exception)");
    // A list that lost its key source hears that as a change of state too.
    EXPECT_GE(Heard, 1);
    EXPECT_EQ(KeyDs->State(), dssEdit);
    KeyDs->Cancel();
    EXPECT_EQ(KeyDs->State(), dssBrowse);
    if (C.LinksLeft >= 0) EXPECT_EQ(KS->DataLinkCount(), C.LinksLeft);
    if (C.LinksLeft < 0) {
      List->SetKeySource(nullptr);
      delete List;
    } else if (std::string(C.Name) != "frees the list") {
      delete List;
    }
    delete KeyDs;
  }
}

// The list's own consumers hear its key source's change of state too (the list tells them its
// state again): one that closes the list for good then frees the list's key link in the middle of
// that step, and the step touches nothing of it afterwards. The key dataset goes on editing.
TEST_F(LinksDbTest, ALookupListsConsumerMayFreeTheListWhenTheKeySourceChangesState) {
  for (const bool Searching : {false, true}) {
    SCOPED_TRACE(Searching ? "the key source searching" : "the key source editing");
    TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    KeyDs->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    TDA_DataSource* KS = NewSource(KeyDs);
    KeyDs->Open();
    TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
    TDA_DataSource* LS = NewSource(List);
    auto* Consumer = new TDA_DataLink(Session);
    Consumer->SetDataSource(LS);
    bool Freed = false;
    Consumer->SetOnStateChanged([&Freed, List](TDA_DataLink*, TDA_DataSource*) {
      if (!std::exchange(Freed, true)) delete List;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                if (Searching)
                  KeyDs->Search();
                else
                  KeyDs->Edit();
              })),
              "(no exception)");
    EXPECT_TRUE(Freed);
    EXPECT_EQ(KS->DataLinkCount(), 0);
    EXPECT_EQ(KeyDs->State(), Searching ? dssSearch : dssEdit);
    KeyDs->Cancel();
    delete Consumer;
    delete KeyDs;
  }
}

// The same change heard while the list's controls are held back: the list tells its consumers
// when its controls are let go, and a consumer that closes the list for good there leaves the
// release nothing of the list to touch. The key dataset goes on editing.
TEST_F(LinksDbTest, ALookupListsConsumerMayFreeTheListWhenItsHeldBackStateChangeIsTold) {
  TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  KeyDs->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
  TDA_DataSource* LS = NewSource(List);
  auto* Consumer = new TDA_DataLink(Session);
  Consumer->SetDataSource(LS);
  int Heard = 0;
  Consumer->SetOnStateChanged([&Heard, &List](TDA_DataLink*, TDA_DataSource*) {
    if (Heard++ == 0) delete std::exchange(List, nullptr);
  });
  List->DisableControls();
  KeyDs->Edit();
  ASSERT_EQ(KeyDs->State(), dssEdit);
  EXPECT_EQ(Heard, 0);
  TDA_Query* Releasing = List;
  EXPECT_EQ(Raised([&] { Releasing->EnableControls(); }), "(no exception)");
  // Heard again as the list goes: its data source is left without a dataset.
  EXPECT_GE(Heard, 1);
  EXPECT_EQ(List, nullptr);
  EXPECT_EQ(KS->DataLinkCount(), 0);
  EXPECT_EQ(KeyDs->State(), dssEdit);
  KeyDs->Cancel();
  delete Consumer;
  delete LS;
  delete List;
  delete KeyDs;
}

// A consumer may close the dataset for good on any change told as its controls are let go, not
// only on the state change: on the data change that follows a held-back state change, or on the
// one a held-back move tells before its after-scroll step. The release then touches nothing of
// the dataset (the held-back marks it read on belonged to the freed dataset).
TEST_F(LinksDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeToldAsItsControlsAreLetGo) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> HoldBack;
  } Cases[] = {
      {"a state change held back", [](TDA_Query* Q) { Q->Edit(); }},
      {"a move held back", [](TDA_Query* Q) { Q->Next(); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    TDA_DataSource* S = NewSource(Q);
    Q->Open();
    auto* Consumer = new TDA_DataLink(Session);
    Consumer->SetDataSource(S);
    int Heard = 0;
    Consumer->SetOnDataChange([&Heard, &Q](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      if (Heard++ == 0) delete std::exchange(Q, nullptr);
    });
    Q->DisableControls();
    C.HoldBack(Q);
    EXPECT_EQ(Heard, 0);
    TDA_Query* Releasing = Q;
    EXPECT_EQ(Raised([&] { Releasing->EnableControls(); }), "(no exception)");
    EXPECT_GE(Heard, 1);
    EXPECT_EQ(Q, nullptr);
    delete Consumer;
    delete S;
    delete Q;
  }
}

// The last change told as the controls are let go: a move held back runs its after-scroll step
// then, which tells the data sources of a row state that differs from the one they last heard
// (the first row of an open made while the controls were held back). A consumer may close the
// dataset for good there too: the step ends with it, and no after-scroll handler runs for a
// dataset that is gone.
TEST_F(LinksDbTest, AConsumerMayFreeTheDatasetOnTheStateChangeItsHeldBackScrollTells) {
  TDA_Query* Q = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  TDA_DataSource* S = NewSource(Q);
  auto* Consumer = new TDA_DataLink(Session);
  Consumer->SetDataSource(S);
  int AfterScroll = 0, States = 0;
  bool SawData = false;
  Q->SetAfterScroll([&AfterScroll](TDA_Dataset*) { ++AfterScroll; });
  Consumer->SetOnDataChange(
      [&SawData](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { SawData = true; });
  Q->Prepare();
  Q->DisableControls();
  Q->Open();
  Consumer->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) {
    // The state change of the open comes first, then its data change; the one after them is
    // the after-scroll step's.
    ++States;
    if (SawData && Q) delete std::exchange(Q, nullptr);
  });
  TDA_Query* Releasing = Q;
  EXPECT_EQ(Raised([&] { Releasing->EnableControls(); }), "(no exception)");
  EXPECT_EQ(Q, nullptr);
  EXPECT_GE(States, 2);
  EXPECT_EQ(AfterScroll, 0);
  delete Consumer;
  delete S;
  delete Q;
}

// What the consumer does to its list in the middle of that step, and who else hears the key
// source's change: a second list keyed on the same source and a plain consumer of the source,
// both told after the first list, hear it whatever became of the first list.
TEST_F(LinksDbTest, ThoseToldAfterALookupListItsConsumerFreedStillHearTheKeySourcesChange) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*& List, TDA_DataSource*& LS)> Consumer;
    int KeyLinksLeft;  // links left on the key source after the change
  };
  const TCase Cases[] = {
      {"frees the list",
       [](TDA_Query*& List, TDA_DataSource*&) { delete std::exchange(List, nullptr); }, 2},
      {"frees its own data source",
       [](TDA_Query*&, TDA_DataSource*& LS) { delete std::exchange(LS, nullptr); }, 3},
      {"unbinds the list from its key source",
       [](TDA_Query*& List, TDA_DataSource*&) { List->SetKeySource(nullptr); }, 2},
  };
  for (const TCase& C : Cases)
    for (const bool Searching : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Searching ? ", searching" : ", editing"));
      TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
      KeyDs->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
      TDA_DataSource* KS = NewSource(KeyDs);
      KeyDs->Open();
      TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
      TDA_DataSource* LS = NewSource(List);
      TDA_Query* Second = OpenLookupList(u"CISLO_ORG=ORG", KS);
      auto* Plain = new TCriteriaLink(Session, u"CTL.F.P");
      Plain->SetDataSource(KS);
      ASSERT_EQ(KS->DataLinkCount(), 3);
      int SecondHeard = 0;
      Second->SetOnKeySourceStateChanged([&SecondHeard](TDA_Dataset*) { ++SecondHeard; });
      auto* Consumer = new TDA_DataLink(Session);
      Consumer->SetDataSource(LS);
      bool Done = false;
      Consumer->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) {
        if (!std::exchange(Done, true)) C.Consumer(List, LS);
      });
      EXPECT_EQ(Raised([&] {
                  if (Searching)
                    KeyDs->Search();
                  else
                    KeyDs->Edit();
                }),
                "(no exception)");
      EXPECT_TRUE(Done);
      EXPECT_EQ(KeyDs->State(), Searching ? dssSearch : dssEdit);
      EXPECT_EQ(KS->DataLinkCount(), C.KeyLinksLeft);
      EXPECT_GE(SecondHeard, 1);
      EXPECT_GE(Plain->States, 1);
      // A cancelled search leaves the key dataset prepared, not open.
      KeyDs->Cancel();
      EXPECT_EQ(KeyDs->State(), Searching ? dssPrepared : dssBrowse);
      delete Consumer;
      delete LS;
      delete List;
      delete Plain;
      delete Second;
      delete KeyDs;
    }
}

// The key source switched to another key dataset: the list takes the new dataset's row and
// tells its consumers its state again, and one of them may close the list for good there. The
// switch touches nothing of the list afterwards, and the source goes on with its new dataset.
TEST_F(LinksDbTest, ALookupListsConsumerMayFreeTheListWhenItsKeySourceTakesAnotherDataset) {
  TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  TDA_Query* Other = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID DESC");
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  Other->Open();
  TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
  TDA_DataSource* LS = NewSource(List);
  auto* Consumer = new TDA_DataLink(Session);
  Consumer->SetDataSource(LS);
  bool Freed = false;
  Consumer->SetOnStateChanged([&Freed, &List](TDA_DataLink*, TDA_DataSource*) {
    if (!std::exchange(Freed, true)) delete std::exchange(List, nullptr);
  });
  EXPECT_EQ(Raised([&] { KS->SetDataset(Other); }), "(no exception)");
  EXPECT_TRUE(Freed);
  EXPECT_EQ(KS->Dataset(), Other);
  EXPECT_EQ(KS->DataLinkCount(), 0);
  delete Consumer;
  delete LS;
  delete List;
  delete KS;
  delete Other;
  delete KeyDs;
}

// The same handler heard while the list itself moves: the move puts the key source into edit
// mode through the list's key link, and the handler unbinds the list or frees the key source in
// the middle of that request. Unbound, the list moves on; a freed key source gives no answer, so
// the move stops where it stood, silently, as for a key source that refuses. Either way nothing
// freed is touched on the way back (the sanitizer build tells: the freed data source was read
// for its state).
TEST_F(LinksDbTest, ALookupListMovedWhileItsKeySourceHandlerUnbindsItOrFreesTheSource) {
  struct TCase {
    const char* Name;
    bool FreeSource;
  };
  for (const TCase& C : {TCase{"unbinds the list", false}, TCase{"frees the key source", true}}) {
    SCOPED_TRACE(C.Name);
    TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    KeyDs->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    TDA_DataSource* KS = NewSource(KeyDs);
    KeyDs->Open();
    TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
    ASSERT_EQ(KS->DataLinkCount(), 1);
    List->First();
    const Integer From = List->GetRowNum();
    int Heard = 0;
    List->SetOnKeySourceStateChanged([&, List, KS](TDA_Dataset*) {
      if (Heard++ != 0) return;
      if (C.FreeSource)
        delete KS;
      else
        List->SetKeySource(nullptr);
    });
    // The stop is the silent abort a refusing key source gives.
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { List->Next(); })),
              C.FreeSource ? "Operation aborted" : "(no exception)");
    EXPECT_GE(Heard, 1);
    EXPECT_EQ(List->GetRowNum(), C.FreeSource ? From : From + 1);
    EXPECT_EQ(List->KeySource(), nullptr);
    if (!C.FreeSource) EXPECT_EQ(KS->DataLinkCount(), 0);
    if (KeyDs->State() != dssBrowse) KeyDs->Cancel();
    delete List;
    delete KeyDs;
  }
}

// A lookup list that does not seek its key dataset's row stays where it is while that row
// moves; switching seeking on brings it to the row at once, and a list opened with seeking on
// lands there by itself.
TEST_F(LinksDbTest, SwitchingKeySeekingOnBringsTheListToTheKeyRow) {
  TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  TDA_Query* List = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  TStringList L;
  L.SetText(u"CISLO_ORG=ORG");
  List->SetKeyLinks(&L);
  List->SetKeySeeking(false);
  List->Open();
  List->SetKeySource(KS);
  ASSERT_TRUE(KeyDs->Locate(u"ORG", Variant(2), TDA_LocateOptions()));
  EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
  List->SetKeySeeking(true);
  EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
  List->Close();
  List->Open();
  EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
  List->SetKeySource(nullptr);
}

TEST_F(LinksDbTest, ALookupListFeedsTheSearchOfItsKeyDataset) {
  // Details of org 1: two rows, of org 2: three, of the others none. The key dataset searches;
  // the list's row is the search's key condition.
  TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  KeyDs->Search();
  TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
  auto* Link = dynamic_cast<TDA_KeyDataLink*>(KS->DataLinks(0));
  ASSERT_NE(Link, nullptr);
  ASSERT_TRUE(List->Locate(u"CISLO_ORG", Variant(2), TDA_LocateOptions()));
  EXPECT_EQ(StringToUtf8(Link->AdvSearchWhere()), "(ORG = 2)");
  EXPECT_EQ(Link->AdvSearchData(), List->GetBookmark());
  List->First();
  EXPECT_EQ(StringToUtf8(Link->AdvSearchWhere()), "(ORG = 1)");
  // Opened again while the search goes on, the list returns to the row the search names.
  ASSERT_TRUE(List->Locate(u"CISLO_ORG", Variant(2), TDA_LocateOptions()));
  List->Close();
  List->Open();
  EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
  EXPECT_EQ(StringToUtf8(Link->AdvSearchWhere()), "(ORG = 2)");
  // Posting the search finds the rows of the list's org only.
  KeyDs->Post();
  EXPECT_EQ(KeyDs->State(), dssBrowse);
  EXPECT_EQ(Rows(KeyDs), 3);
  List->SetKeySource(nullptr);
}

TEST_F(LinksDbTest, AJoinWritesOnlyThroughTheKeyRelationItIsGiven) {
  // Every column comes from P, but the rows are P's and DET's together: without KeyRelation
  // there is no table to write them to.
  const String Join = u"SELECT P.CISLO_ORG, P.NAZEV FROM PKS P JOIN DET D ON D.ORG = P.CISLO_ORG";
  TDA_Query* Q = NewQuery(Join);
  Q->SetRequestLive(true);
  Q->Open();
  EXPECT_EQ(static_cast<TDA_Statement*>(Q)->GetSysKeyRelation(), u"");
  EXPECT_FALSE(Q->CanInsert());
  EXPECT_FALSE(Q->CanDelete());
  Q->Close();
  Q->SetKeyRelation(u"P");
  Q->Open();
  EXPECT_EQ(static_cast<TDA_Statement*>(Q)->GetSysKeyRelation(), u"P");
  EXPECT_TRUE(Q->CanInsert());
  Q->Insert();
  Q->FieldByName(u"CISLO_ORG")->SetAsInteger(77);
  Q->FieldByName(u"NAZEV")->SetAsString(u"joined");
  Q->Post();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PKS WHERE CISLO_ORG = 77").value_or("-"), "0");
  Tr->Commit();
  Commit();
  EXPECT_EQ(Scalar("SELECT NAZEV FROM PKS WHERE CISLO_ORG = 77").value_or("-"), "joined");
  Exec("DELETE FROM PKS WHERE CISLO_ORG = 77");
  Commit();
  // One relation in the FROM clause is the key relation, aliased or not.
  for (const auto& [Sql, Rel] : {std::pair<String, String>{u"SELECT * FROM PKS", u"PKS"},
                                 {u"SELECT P.NAZEV FROM PKS P WHERE P.CISLO_ORG IN "
                                  u"(SELECT ORG FROM DET)",
                                  u"P"}}) {
    TDA_Query* One = NewQuery(Sql);
    One->Prepare();
    EXPECT_EQ(static_cast<TDA_Statement*>(One)->GetSysKeyRelation(), Rel);
  }
  // A quoted table of mixed case is written through its own key.
  TDA_Query* M = NewQuery(u"SELECT * FROM \"Mixed\"");
  M->SetRequestLive(true);
  M->Open();
  M->Edit();
  M->FieldByName(u"Name")->SetAsString(u"edited");
  M->Insert();
  M->FieldByName(u"Id")->SetAsInteger(2);
  M->FieldByName(u"Name")->SetAsString(u"new");
  M->Post();
  Tr->Commit();
  Commit();
  EXPECT_EQ(Scalar("SELECT LIST(\"Name\", ',') FROM (SELECT \"Name\" FROM \"Mixed\" ORDER BY "
                   "\"Id\")")
                .value_or("-"),
            "edited,new");
  Exec("DELETE FROM \"Mixed\" WHERE \"Id\" = 2");
  Exec("UPDATE \"Mixed\" SET \"Name\" = 'm'");
  Commit();
}

// ---- Master-detail -----------------------------------------------------------------------------

TEST_F(LinksDbTest, DetailFollowsTheMastersRows) {
  TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  TDA_DataSource* MS = NewSource(M);
  TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  TStringList L;
  L.SetText(u"  ORG=CISLO_ORG  \r\n");
  D->SetMasterLinks(&L);
  D->SetMasterSource(MS);
  M->Open();
  D->Open();
  ASSERT_NE(D->FindParam(u"MLNK_ORG_0"), nullptr);
  EXPECT_EQ(D->GetMasterFieldName(0), u"CISLO_ORG");
  EXPECT_EQ(D->GetMasterRelation(0), u"");
  EXPECT_EQ(D->GetMasterFieldName(5), u"");
  const int Expected[] = {2, 3, 0};
  for (int Org = 1; Org <= 3; ++Org) {
    SCOPED_TRACE(Org);
    EXPECT_EQ(M->FieldByName(u"CISLO_ORG")->GetAsInteger(), Org);
    EXPECT_EQ(Rows(D), Expected[Org - 1]);
    EXPECT_EQ(D->RecordCount(), Expected[Org - 1]);
    M->Next();
  }
  // A refresh of the master keeps the detail on the master's row.
  M->First();
  M->RefreshAll();
  EXPECT_EQ(Rows(D), 2);
}

// A detail's consumers hear its master's change of state (the detail tells them its state
// again): one that closes the detail for good frees it in the middle of that step, which touches
// nothing of it afterwards; the master goes on editing, and a consumer of the master told after
// the detail still hears the change.
TEST_F(LinksDbTest, ADetailsConsumerMayFreeTheDetailWhenTheMasterChangesState) {
  TDA_Query* M = NewWritableMaster();
  TDA_Query* D = OpenWritableDetail(M);
  TDA_DataSource* MS = D->MasterSource();
  auto* Plain = new TCriteriaLink(Session, u"CTL.F.M");
  Plain->SetDataSource(MS);
  TDA_DataSource* DS = NewSource(D);
  auto* Consumer = new TDA_DataLink(Session);
  Consumer->SetDataSource(DS);
  bool Freed = false;
  Consumer->SetOnStateChanged([&Freed, &D](TDA_DataLink*, TDA_DataSource*) {
    if (!std::exchange(Freed, true)) delete std::exchange(D, nullptr);
  });
  EXPECT_EQ(Raised([&] { M->Edit(); }), "(no exception)");
  EXPECT_TRUE(Freed);
  EXPECT_EQ(M->State(), dssEdit);
  EXPECT_GE(Plain->States, 1);
  EXPECT_EQ(MS->DataLinkCount(), 1);
  M->Cancel();
  EXPECT_EQ(M->State(), dssBrowse);
  delete Consumer;
  delete DS;
  delete Plain;
  delete MS;
  delete M;
}

// A searching detail whose consumer refuses the master's new values still follows the master
// afterwards: the failed change leaves no batched parameter update open that would swallow
// every later change of the master's row.
TEST_F(LinksDbTest, ADetailFollowsItsMasterAfterAConsumerRefusedAMasterChange) {
  TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  TStringList L;
  L.SetText(u"ORG=CISLO_ORG");
  D->SetMasterLinks(&L);
  D->SetMasterSource(NewSource(M));
  auto* Link = new TCriteriaLink(Session, u"CTL.F.D");
  Link->SetDataSource(NewSource(D));
  bool Refuse = false;
  Link->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
    if (Refuse) throw Exception(u"refused");
  });
  M->Open();
  D->Open();
  ASSERT_EQ(Rows(D), 2);
  D->Search();
  ASSERT_EQ(D->State(), dssSearch);
  Refuse = true;
  (void)Raised([&] { M->Next(); });  // reaches the caller or the session: either is fine here
  Refuse = false;
  D->SysCancelSearch();
  if (!D->Active()) D->Open();
  // Org 2 has three rows, org 3 none, org 1 two.
  EXPECT_EQ(M->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
  M->Next();
  EXPECT_EQ(Rows(D), 0);
  M->First();
  EXPECT_EQ(Rows(D), 2);
  M->Next();
  EXPECT_EQ(Rows(D), 3);
}

TEST_F(LinksDbTest, MasterLinkParameterNamesAreCut) {
  auto* P = new TProbeCursor(Session);
  P->SetConnection(Db);
  TStringList L;
  L.SetText(u"D.ABCDEFGHIJKLMNOPQRSTUVWXYZ0123=X\r\n\"low\"=Y");
  P->SetMasterLinks(&L);
  EXPECT_EQ(StringToUtf8(P->GetMasterLinkParamName(0)), "MLNK_ABCDEFGHIJKLMNOPQRSTUVWXY_0");
  EXPECT_EQ(StringToUtf8(P->GetMasterLinkParamName(1)), "\"MLNK_low_1\"");
}

TEST_F(LinksDbTest, AFailedMasterTransferIsReportedAndClearsTheParameter) {
  TRecordingHandler Handler;
  TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  TDA_DataSource* MS = NewSource(M);
  TDA_Query* D = NewQuery(u"SELECT ID, ORG FROM DET");
  TStringList L;
  // A text that is no number cannot go into the INTEGER link.
  L.SetText(u"ORG=NAZEV");
  D->SetMasterLinks(&L);
  D->SetMasterSource(MS);
  M->Open();
  D->Open();
  EXPECT_TRUE(D->FindParam(u"MLNK_ORG_0")->IsNull());
  EXPECT_EQ(Rows(D), 0);
  EXPECT_FALSE(Handler.Reported.empty());
}

// ---- Search mode and criteria ----------------------------------------------------------------------

TEST_F(LinksDbTest, SearchModeWithARecordingConsumer) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  TDA_DataSource* S = NewSource(Q);
  auto* Link = new TCriteriaLink(Session, u"CTL.F.E");
  Link->SetDataSource(S);
  std::vector<std::string> Events;
  Q->SetBeforeSearch([&](TDA_Dataset*) { Events.push_back("before"); });
  Q->SetAfterSearch([&](TDA_Dataset*) { Events.push_back("after"); });
  Q->Open();
  Q->Search();
  EXPECT_EQ(Q->State(), dssSearch);
  EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));
  Q->Search();  // already searching: nothing
  EXPECT_EQ(Events.size(), 2u);
  EXPECT_GT(Link->States, 0);
  Link->SetAdvSearchWhere(u"CISLO_ORG > 3");
  Q->SysPostSearch(true);
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Rows(Q), 3);
  EXPECT_EQ(Q->RecordCount(), 3);
  // The applied criteria are the last search; a cancelled search clears them.
  Q->Search();
  Q->SysCancelSearch();
  EXPECT_EQ(Q->State(), dssPrepared);
  EXPECT_EQ(Link->AdvSearchWhere(), u"");
  Q->RecallLastSearch();
  EXPECT_EQ(Link->AdvSearchWhere(), u"CISLO_ORG > 3");
  // Nothing matched: back in search mode with the message.
  Q->Search();
  Link->SetAdvSearchWhere(u"CISLO_ORG > 100");
  EXPECT_EQ(Raised([&] { Q->SysPostSearch(true); }), "No records found");
  EXPECT_EQ(Q->State(), dssSearch);
  Q->SysCancelSearch();
  Q->SetPreventSearching(true);
  EXPECT_EQ(Raised([&] { Q->Search(); }), "Searching is not allowed");
}

// A dataset opened by its search goes back to its criteria when it is closed: the user changes
// them and posts again. A refresh, an unprepare or a plain open and close do not: they are not
// the user leaving the result. In search mode the count is of the rows the criteria would give.
TEST_F(LinksDbTest, AResultOfASearchGoesBackToItsCriteriaWhenClosed) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    TDA_DatasetState After;
  } Cases[] = {
      {"closed", [](TDA_Query* Q) { Q->Close(); }, dssSearch},
      {"made inactive", [](TDA_Query* Q) { Q->SetActive(false); }, dssSearch},
      {"refreshed", [](TDA_Query* Q) { Q->Refresh(); }, dssBrowse},
      {"rows read again by key", [](TDA_Query* Q) { Q->RefreshKeys(Q->GetBookmark()); }, dssBrowse},
      {"unprepared", [](TDA_Query* Q) { Q->Unprepare(); }, dssInactive},
      {"another order", [](TDA_Query* Q) { Q->SetOrderingItemNo(-1); }, dssBrowse},
      {"reopened after a plain open",
       [](TDA_Query* Q) {
         Q->Close();
         Q->Cancel();
         Q->Open();
         Q->Close();
       },
       dssPrepared},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
    Q->OrderingItems()->SetText(u"By number=CISLO_ORG;CISLO_ORG DESC");
    Q->SetOrderingItemNo(1);
    TDA_DataSource* S = NewSource(Q);
    auto* Link = new TCriteriaLink(Session, u"CTL.F.E");
    Link->SetDataSource(S);
    Q->Search();
    Link->SetAdvSearchWhere(u"CISLO_ORG > 3");
    Q->SysPostSearch(true);
    ASSERT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Rows(Q), 3);
    C.Step(Q);
    EXPECT_EQ(Q->State(), C.After);
    if (C.After == dssBrowse) {
      EXPECT_EQ(Rows(Q), 3);
      EXPECT_EQ(Q->RecordCount(), 3);
    }
    if (C.After == dssSearch) {
      EXPECT_EQ(Link->AdvSearchWhere(), u"CISLO_ORG > 3");
      EXPECT_EQ(Q->RecordCount(), 3);
      EXPECT_EQ(Q->State(), dssSearch);
      Link->SetAdvSearchWhere(u"CISLO_ORG > 4");
      EXPECT_EQ(Q->RecordCount(), 2);
      Q->SysPostSearch(true);
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(Rows(Q), 2);
    }
    delete Link;
    S->Free();
    Q->Free();
  }
}

// A master whose search ends because an open or an insert is under way goes to dssPrepared and
// on from there; the detail that follows its search hears that the search ended and leaves
// search mode too, instead of staying in it under a browsing or inserting master.
TEST_F(LinksDbTest, ADetailLeavesSearchModeWhenItsMastersSearchEndsPrepared) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Dataset*)> End;
    TDA_DatasetState MasterState;
  } Cases[] = {
      {"open", [](TDA_Dataset* M) { M->Open(); }, dssBrowse},
      {"insert", [](TDA_Dataset* M) { M->Insert(); }, dssInsert},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    TDA_DataSource* MS = NewSource(M);
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    TStringList L;
    L.SetText(u"ORG=CISLO_ORG");
    D->SetMasterLinks(&L);
    D->SetMasterSource(MS);
    D->SetMasterSearch(true);
    M->Open();
    D->Open();
    M->Search();
    ASSERT_EQ(D->State(), dssSearch);
    C.End(M);
    EXPECT_EQ(M->State(), C.MasterState);
    EXPECT_EQ(D->State(), dssBrowse);
    if (C.MasterState == dssBrowse) {
      EXPECT_EQ(M->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
      EXPECT_EQ(Rows(D), 2);
    } else {
      M->Cancel();
    }
    D->Free();
    MS->Free();
    M->Free();
  }
}

// A dataset that does not fetch its first row on open still finds the rows its search
// matches: the first row is read before the search is judged empty.
TEST_F(LinksDbTest, APostedSearchReadsTheFirstRowBeforeItCountsAsEmpty) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  Q->SetAutoFetchFirst(false);
  TDA_DataSource* S = NewSource(Q);
  auto* Link = new TCriteriaLink(Session, u"CTL.F.E");
  Link->SetDataSource(S);
  Q->Prepare();
  Q->Search();
  Link->SetAdvSearchWhere(u"CISLO_ORG > 3");
  Q->SysPostSearch(true);
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Rows(Q), 3);
}

TEST_F(LinksDbTest, CriteriaAreWrittenAndReadAsLists) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_DataSource* S = NewSource(Q);
  auto* A = new TCriteriaLink(Session, u"CTL.F.A");
  auto* B = new TCriteriaLink(Session, u"CTL.F.B");
  auto* Anon = new TCriteriaLink(Session, u"");
  for (TDA_DataLink* L : {static_cast<TDA_DataLink*>(A), static_cast<TDA_DataLink*>(B),
                          static_cast<TDA_DataLink*>(Anon)})
    L->SetDataSource(S);
  Q->Prepare();
  // Hostile texts are kept as the values they are; they never become SQL here.
  A->SetSearchBuffer(u"x' OR 1=1 --");
  B->SetAdvSearchWhere(u"CISLO_ORG = 2");
  B->SetAdvSearchDisplay(u"two");
  Anon->SetSearchBuffer(u"lost");
  TStringList List;
  List.Add(u"STALE=1");
  Q->WriteSearch(&List);
  EXPECT_EQ(StringToUtf8(List.Text()),
            "CTL.F.A=x' OR 1=1 --\r\nCTL.F.B.Display=two\r\nCTL.F.B.Where=CISLO_ORG = 2\r\n");
  Q->ClearSearch();
  for (TCriteriaLink* L : {A, B, Anon}) {
    EXPECT_EQ(L->SearchBuffer(), u"");
    EXPECT_EQ(L->AdvSearchWhere(), u"");
  }
  Q->ReadSearch(&List);
  EXPECT_EQ(A->SearchBuffer(), u"x' OR 1=1 --");
  EXPECT_EQ(B->AdvSearchDisplay(), u"two");
  EXPECT_EQ(B->AdvSearchWhere(), u"CISLO_ORG = 2");
  EXPECT_EQ(Anon->SearchBuffer(), u"");
  // Saved and recalled; a recall of equal criteria marks nothing.
  Q->SaveSearch();
  A->SetSearchBuffer(u"other");
  Q->RecallSearch();
  EXPECT_EQ(A->SearchBuffer(), u"x' OR 1=1 --");
  EXPECT_EQ(B->AdvSearchDisplay(), u"two");
  Q->RecallSearch();
  EXPECT_FALSE(A->SearchUpdateRequired());
  // A display text falls back to the search text.
  A->SetAdvSearchDisplay(u"");
  EXPECT_EQ(A->AdvSearchDisplay(), u"x' OR 1=1 --");
}

// The consumer's data travels through a criteria list as text and comes back as the same bytes;
// a missing line reads back as an empty value. Clearing the criteria invalidates the SQL once for
// each link that had a search text or condition, and not for a link that had none.
TEST_F(LinksDbTest, ConsumerDataRoundTripsAndClearingInvalidatesPerLinkWithAValue) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_DataSource* S = NewSource(Q);
  auto* Text = new TCriteriaLink(Session, u"CTL.F.T");
  auto* Cond = new TCriteriaLink(Session, u"CTL.F.W");
  auto* Data = new TCriteriaLink(Session, u"CTL.F.D");
  auto* None = new TCriteriaLink(Session, u"CTL.F.N");
  for (TCriteriaLink* L : {Text, Cond, Data, None}) L->SetDataSource(S);
  Q->Prepare();
  Text->SetSearchBuffer(u"1");
  Cond->SetAdvSearchWhere(u"CISLO_ORG = 2");
  const RawByteString Bytes("\x01" "a b=c", 6);
  Data->SetAdvSearchData(Bytes);
  TStringList List;
  Q->WriteSearch(&List);
  EXPECT_EQ(StringToUtf8(List.Values(u"CTL.F.D.Data")), std::string("\x01" "a b=c", 6));
  EXPECT_EQ(List.IndexOfName(u"CTL.F.N"), -1);
  EXPECT_EQ(List.IndexOfName(u"CTL.F.D"), -1);  // no search text: no entry line
  int Invalidated = 0;
  Q->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  Q->ClearSearch();
  for (TCriteriaLink* L : {Text, Cond, Data, None}) {
    EXPECT_EQ(L->SearchBuffer(), u"");
    EXPECT_EQ(L->AdvSearchWhere(), u"");
    EXPECT_EQ(L->AdvSearchData(), RawByteString());
  }
  EXPECT_GE(Invalidated, 2);
  EXPECT_LE(Invalidated, 3);  // the data alone does not enter the SQL; telling it too is harmless
  Q->ReadSearch(&List);
  EXPECT_EQ(Data->AdvSearchData(), Bytes);
  EXPECT_EQ(Text->SearchBuffer(), u"1");
  EXPECT_EQ(Cond->AdvSearchWhere(), u"CISLO_ORG = 2");
  EXPECT_EQ(None->SearchBuffer(), u"");
  EXPECT_EQ(None->AdvSearchData(), RawByteString());
}

// A kept copy (saved or last used) of a link that had only a search text brings back that search
// text and no display text of its own: recalling it over the same criteria changes nothing (the
// SQL stays valid), and a text typed after the recall is what the control shows and what a
// criteria list keeps. A display text of its own comes back as it was.
TEST_F(LinksDbTest, ARecalledSearchTextStaysTheTextTheControlShows) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_DataSource* S = NewSource(Q);
  auto* Typed = new TCriteriaLink(Session, u"CTL.F.T");
  auto* Shown = new TCriteriaLink(Session, u"CTL.F.S");
  for (TCriteriaLink* L : {Typed, Shown}) L->SetDataSource(S);
  Q->Prepare();
  int Invalidated = 0;
  Q->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  struct TKept {
    const char* Name;
    TDA_SearchCriteriaCode Save, Recall;
  };
  for (const TKept& K : {TKept{"saved", setSaveCriteria, setRecallCriteria},
                         TKept{"last", setSaveLastCriteria, setRecallLastCriteria}}) {
    SCOPED_TRACE(K.Name);
    Typed->SetSearchBuffer(u"1");
    Shown->SetSearchBuffer(u"2");
    Shown->SetAdvSearchDisplay(u"two");
    for (TCriteriaLink* L : {Typed, Shown}) L->UpdateSearchCriteria(K.Save);
    // The same criteria recalled: nothing is marked, the SQL is not made again.
    const int Before = Invalidated;
    for (TCriteriaLink* L : {Typed, Shown}) L->UpdateSearchCriteria(K.Recall);
    EXPECT_EQ(Invalidated, Before);
    EXPECT_EQ(Typed->AdvSearchDisplay(), u"1");
    // Other criteria typed, then the kept ones recalled.
    Typed->SetSearchBuffer(u"9");
    Shown->SetSearchBuffer(u"8");
    Shown->SetAdvSearchDisplay(u"");
    for (TCriteriaLink* L : {Typed, Shown}) L->UpdateSearchCriteria(K.Recall);
    EXPECT_EQ(Typed->SearchBuffer(), u"1");
    EXPECT_EQ(Shown->SearchBuffer(), u"2");
    EXPECT_EQ(Shown->AdvSearchDisplay(), u"two");
    // A text typed after the recall is the one shown and written.
    Typed->SetSearchBuffer(u"3");
    EXPECT_EQ(Typed->AdvSearchDisplay(), u"3");
    TStringList List;
    Q->WriteSearch(&List);
    EXPECT_EQ(StringToUtf8(List.Text()), "CTL.F.T=3\r\nCTL.F.S=2\r\nCTL.F.S.Display=two\r\n");
    Q->ClearSearch();
  }
}

// Criteria belong to a preparation: unpreparing clears them and saves the empty set, so a
// recall after the next prepare brings nothing back. An unprepared dataset keeps what is set.
TEST_F(LinksDbTest, UnpreparingClearsTheCriteriaAndTheSavedSet) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_DataSource* S = NewSource(Q);
  auto* A = new TCriteriaLink(Session, u"CTL.F.A");
  A->SetDataSource(S);
  Q->Prepare();
  A->SetSearchBuffer(u"saved");
  Q->SaveSearch();
  A->SetSearchBuffer(u"current");
  Q->Unprepare();
  EXPECT_EQ(A->SearchBuffer(), u"");
  Q->Prepare();
  Q->RecallSearch();
  EXPECT_EQ(A->SearchBuffer(), u"");
  Q->Unprepare();
  A->SetSearchBuffer(u"kept");
  Q->Unprepare();
  EXPECT_EQ(A->SearchBuffer(), u"kept");
}

TEST_F(LinksDbTest, ChangingASearchTextInvalidatesTheSQLOnce) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG FROM PKS");
  TDA_DataSource* S = NewSource(Q);
  auto* A = new TCriteriaLink(Session, u"CTL.F.A");
  A->SetDataSource(S);
  int Invalidated = 0;
  Q->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  Q->Prepare();
  A->SetSearchBuffer(u"1");
  const int After = Invalidated;
  EXPECT_GT(After, 0);
  A->SetSearchBuffer(u"1");
  EXPECT_EQ(Invalidated, After);
  A->SetAdvSearchDisplay(u"shown");  // the display text does not enter the SQL
  EXPECT_EQ(Invalidated, After);
}

// ---- Record count ---------------------------------------------------------------------------------

TEST_F(LinksDbTest, RecordCountHonoursRowLimits) {
  struct Case {
    const char16_t* SQL;
    Int64 Count;
  } Cases[] = {
      {u"SELECT * FROM CNT", 30},
      {u"SELECT FIRST 3 * FROM CNT", 3},
      {u"SELECT FIRST 3 SKIP 24 * FROM CNT", 3},
      {u"SELECT FIRST 3 SKIP 29 * FROM CNT", 1},
      {u"SELECT * FROM CNT ROWS 5", 5},
      {u"SELECT * FROM CNT ROWS 2 TO 4", 3},
      {u"SELECT * FROM CNT ORDER BY N OFFSET 20 ROWS", 10},
      {u"SELECT * FROM CNT ORDER BY N FETCH FIRST 4 ROWS ONLY", 4},
      {u"SELECT * FROM CNT ORDER BY N OFFSET 28 ROWS FETCH NEXT 4 ROWS ONLY", 2},
      {u"SELECT * FROM CNT WHERE N > 25", 5},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    // Unopened: prepared and counted on the server.
    TDA_Cursor* Cur = NewCursor(C.SQL);
    EXPECT_EQ(Cur->RecordCount(), C.Count);
    Cur->Open();
    EXPECT_EQ(Cur->RecordCount(), C.Count);
    Cur->Free();
    TDA_Query* Q = NewQuery(C.SQL);
    Q->Prepare();
    EXPECT_EQ(Q->RecordCount(), C.Count);
    Q->Free();
  }
}

TEST_F(LinksDbTest, RecordCountFailuresAndTheCountEvent) {
  TDA_Cursor* Bad = NewCursor(u"SELECT NO_SUCH_COLUMN FROM CNT");
  EXPECT_EQ(Bad->RecordCount(), -1);
  TDA_Cursor* C = NewCursor(u"SELECT * FROM CNT");
  int Asked = 0;
  C->SetOnGetRecordCount([&](TDA_Dataset*, Int64& N) {
    ++Asked;
    N = 4000000000LL;
  });
  EXPECT_EQ(C->RecordCount(), 4000000000LL);
  EXPECT_EQ(C->RecordCount(), 4000000000LL);  // asked once until something changes
  EXPECT_EQ(Asked, 1);
}

// The count sees the parameters the open would see: the BeforeExecute handler fills them in.
TEST_F(LinksDbTest, RecordCountRunsTheBeforeExecuteStep) {
  TDA_Cursor* C = NewCursor(u"SELECT * FROM CNT WHERE N > :LOW");
  int Before = 0;
  C->SetBeforeExecute([&](TObject*) {
    ++Before;
    C->FindParam(u"LOW")->SetAsInteger(25);
  });
  EXPECT_EQ(C->RecordCount(), 5);
  EXPECT_EQ(Before, 1);
}

// The count is asked of the server once and then follows the rows the dataset writes: one more
// while a row is inserted and after it is posted, one fewer after a delete. A detail searching
// with its master counts the master's rows (the master's search gives the result).
TEST_F(LinksDbTest, RecordCountFollowsPostedRowsAndASearchingMaster) {
  TDA_Query* Q = NewQuery(u"SELECT N FROM CNT ORDER BY N");
  int Asked = 0;
  Q->SetBeforeExecute([&](TObject*) { ++Asked; });
  Q->SetRequestLive(true);
  Q->Open();
  const int Opened = Asked;
  EXPECT_EQ(Q->RecordCount(), 30);
  EXPECT_EQ(Asked, Opened + 1);
  Q->Insert();
  Q->FieldByName(u"N")->SetAsInteger(31);
  EXPECT_EQ(Q->RecordCount(), 31);
  Q->Post();
  EXPECT_EQ(Q->RecordCount(), 31);
  Q->First();
  Q->Delete();
  EXPECT_EQ(Q->RecordCount(), 30);
  EXPECT_EQ(Asked, Opened + 1);
  Tr->Rollback();

  TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_DataSource* MS = NewSource(M);
  TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET");
  TStringList L;
  L.SetText(u"ORG=CISLO_ORG");
  D->SetMasterLinks(&L);
  D->SetMasterSource(MS);
  D->SetMasterSearch(true);
  M->Search();
  ASSERT_EQ(D->State(), dssSearch);
  EXPECT_EQ(M->RecordCount(), 6);
  EXPECT_EQ(D->RecordCount(), 6);
  // On its own the detail counts its rows under the master's row: there is none.
  D->SetMasterSearch(false);
  EXPECT_EQ(D->RecordCount(), 0);
}

// ---- Ordering links ---------------------------------------------------------------------------------

TEST_F(LinksDbTest, OrderingItemsAndTheirLinks) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TStringList Items, Links;
  Items.SetText(
      u"By number=CISLO_ORG;CISLO_ORG DESC\r\n"
      u"By name=NAZEV NULLS FIRST;NAZEV DESC NULLS FIRST\r\n"
      u"Name, nulls last=NAZEV NULLS LAST");
  Links.SetText(u"CISLO_ORG=1\r\nNAZEV=ITEM=2");
  Q->SetOrderingItems(&Items);
  Q->SetOrderingLinks(&Links);
  TStringList Titles;
  Q->GetOrderingItemsList(&Titles);
  EXPECT_EQ(StringToUtf8(Titles.Text()), "By number\r\nBy name\r\nName, nulls last\r\n");
  int Changed = 0;
  Q->SetOnOrderingChanged([&](TDA_Dataset*) { ++Changed; });
  Q->Open();
  struct Case {
    Integer Item;
    const char* Link;
    const char* First;
    const char* Last;
  } Cases[] = {
      {1, "CISLO_ORG", "1", "6"}, {-1, "CISLO_ORG", "6", "1"}, {2, "NAZEV", "", "o'hara"},
      {-2, "NAZEV", "", "alpha"}, {3, "", "alpha", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Item);
    const int Before = Changed;
    Q->SetOrderingItemNo(C.Item);
    EXPECT_GT(Changed, Before);
    EXPECT_EQ(StringToUtf8(Q->OrderingLink()), C.Link);
    Q->First();
    const char* Col = C.Link[0] == 'N' || C.Item == 3 ? "NAZEV" : "CISLO_ORG";
    EXPECT_EQ(StringToUtf8(Q->FieldByName(Utf8ToString(Col))->GetAsString()), C.First);
    Q->Last();
    EXPECT_EQ(StringToUtf8(Q->FieldByName(Utf8ToString(Col))->GetAsString()), C.Last);
  }
  // The same item again does nothing.
  const int Before = Changed;
  Q->SetOrderingItemNo(3);
  EXPECT_EQ(Changed, Before);
  // A column selects its item ascending; one without a link clears the order.
  Q->SetOrderingLink(u"NAZEV");
  EXPECT_EQ(Q->OrderingItemNo(), 2);
  Q->SetOrderingLink(u"CISLO_ORG");
  EXPECT_EQ(Q->OrderingItemNo(), 1);
  EXPECT_EQ(Raised([&] { Q->SetOrderingLink(u"NO_SUCH"); }),
            "Invalid OrderingLink reference: NO_SUCH");
}

TEST_F(LinksDbTest, SearchingLinkFollowsTheOrderingColumn) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE NAZEV >= :PNAME OR :PNAME = ''");
  OrderByNameSearchingPName(Q);
  EXPECT_EQ(StringToUtf8(Q->SearchingLink()), "NAZEV");
  EXPECT_EQ(StringToUtf8(Q->SearchingParamName()), "PNAME");
  ASSERT_NE(Q->SearchingParam(), nullptr);
  Q->SetOrderingItemNo(1);
  EXPECT_EQ(StringToUtf8(Q->SearchingLink()), "");
  EXPECT_EQ(Q->SearchingParam(), nullptr);
  // After a prepare the searching parameters are empty.
  Q->FindParam(u"PNAME")->SetAsString(u"k");
  EXPECT_TRUE(Q->GetSearchingLinksActive());
  Q->Unprepare();
  Q->Prepare();
  EXPECT_EQ(Q->FindParam(u"PNAME")->GetAsString(), u"");
}

// The searching parameter follows an edit of the searching list while the order stays: the
// entry of the ordering column may name another parameter, a parameter the SQL lacks, or be gone.
TEST_F(LinksDbTest, SearchingParameterFollowsAnEditedSearchingList) {
  TDA_Query* Q = NewQuery(
      u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE (NAZEV >= :PNAME OR :PNAME = '') "
      u"AND (NAZEV >= :PALT OR :PALT = '')");
  OrderByNameSearchingPName(Q);
  ASSERT_EQ(StringToUtf8(Q->SearchingParamName()), "PNAME");
  struct Case {
    const char16_t* List;
    const char* Link;
    const char* ParamName;
    const char16_t* Param;  // nullptr: none
  } Cases[] = {
      {u"NAZEV=PALT", "NAZEV", "PALT", u"PALT"},
      {u"NAZEV=PNAME", "NAZEV", "PNAME", u"PNAME"},
      {u"CISLO_ORG=PALT\r\nNAZEV=PALT", "NAZEV", "PALT", u"PALT"},
      {u"NAZEV=NO_SUCH", "NAZEV", "NO_SUCH", nullptr},
      {u"CISLO_ORG=PNAME", "", "", nullptr},
      {u"NAZEV=PNAME", "NAZEV", "PNAME", u"PNAME"},
  };
  TStringList Searching;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.List));
    Searching.SetText(C.List);
    Q->SetSearchingLinks(&Searching);
    EXPECT_EQ(StringToUtf8(Q->SearchingLink()), C.Link);
    EXPECT_EQ(StringToUtf8(Q->SearchingParamName()), C.ParamName);
    EXPECT_EQ(Q->SearchingParam(), C.Param ? Q->FindParam(C.Param) : nullptr);
  }
}

// ---- Lookup list scrolls and master insert paths ------------------------------------------------

TEST_F(LinksDbTest, ALookupListScrollsOnlyWhileItsKeyDatasetTakesTheKey) {
  struct Case {
    const char* What;
    std::function<void(TDA_Query*, TDA_DataSource*)> Setup;
    const char* Raised;  // nullptr: the scroll goes through; "": the silent abort
  } Cases[] = {
      {"a live key dataset", [](TDA_Query*, TDA_DataSource*) {}, nullptr},
      {"a key dataset that is not live",
       [](TDA_Query* K, TDA_DataSource*) { K->SetRequestLive(false); }, "Dataset cannot scroll"},
      {"editing prevented", [](TDA_Query* K, TDA_DataSource*) { K->SetPreventEditing(true); },
       "Dataset cannot scroll"},
      {"a key source that does not edit by itself",
       [](TDA_Query*, TDA_DataSource* S) { S->SetAutoEdit(false); }, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    KeyDs->SetRequestLive(true);
    TDA_DataSource* KS = NewSource(KeyDs);
    C.Setup(KeyDs, KS);
    KeyDs->Open();
    TDA_Query* List = OpenLookupList(u"CISLO_ORG=ORG", KS);
    // The list stands on the key dataset's key (row 1 has ORG 1).
    EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
    if (!C.Raised) {
      // The key dataset takes the list's new key in edit mode.
      List->Next();
      EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
      EXPECT_EQ(KeyDs->State(), dssEdit);
      EXPECT_EQ(KeyDs->FieldByName(u"ORG")->GetAsInteger(), 2);
      KeyDs->Cancel();
    } else if (*C.Raised) {
      EXPECT_EQ(Raised([&] { List->Next(); }), C.Raised);
    } else {
      EXPECT_THROW(List->Next(), EAbort);
    }
    // Refused or cancelled, both stand on the key dataset's key again.
    EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
    EXPECT_EQ(KeyDs->State(), dssBrowse);
    EXPECT_EQ(KeyDs->FieldByName(u"ORG")->GetAsInteger(), 1);
    List->SetKeySource(nullptr);
    delete List;
    delete KS;
    delete KeyDs;
  }
}

// A row posted by a list shows again in its key dataset when both name the same table, whichever
// of them gives that table an alias (and by whichever alias), and whether the table is found from
// FROM or named as the key relation. A key dataset over another table is not read again, even
// when both use the same alias. The post writes "posted" to the table's row, and the same word is
// written behind the back of a key dataset over the other table: either shows it only once its
// row is read again.
TEST_F(LinksDbTest, APostedRowIsShownAgainInAKeyDatasetOverTheSameTable) {
  struct Case {
    const char* What;
    const char16_t* KeySQL;
    const char16_t* KeyRel;  // the key dataset's key relation, empty: found from FROM
    const char16_t* ListSQL;
    const char16_t* ListRel;
    const char16_t* Links;
    const char16_t* Watched;  // the key dataset's column the server changes
    bool ShownAgain;
  } Cases[] = {
      {"neither aliased", u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG = 1", u"",
       u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG", u"", u"CISLO_ORG=CISLO_ORG",
       u"NAZEV", true},
      {"key dataset aliased", u"SELECT K.CISLO_ORG, K.NAZEV FROM PKS K WHERE K.CISLO_ORG = 1",
       u"", u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG", u"", u"CISLO_ORG=CISLO_ORG",
       u"NAZEV", true},
      {"key dataset aliased, its key relation named",
       u"SELECT K.CISLO_ORG, K.NAZEV FROM PKS K WHERE K.CISLO_ORG = 1", u"PKS",
       u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG", u"", u"CISLO_ORG=CISLO_ORG",
       u"NAZEV", true},
      {"list aliased", u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG = 1", u"",
       u"SELECT P.CISLO_ORG, P.NAZEV FROM PKS P ORDER BY P.CISLO_ORG", u"",
       u"CISLO_ORG=CISLO_ORG", u"NAZEV", true},
      {"list aliased, its key relation named",
       u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG = 1", u"",
       u"SELECT P.CISLO_ORG, P.NAZEV FROM PKS P ORDER BY P.CISLO_ORG", u"PKS",
       u"CISLO_ORG=CISLO_ORG", u"NAZEV", true},
      {"both aliased, by different aliases",
       u"SELECT K.CISLO_ORG, K.NAZEV FROM PKS K WHERE K.CISLO_ORG = 1", u"PKS",
       u"SELECT P.CISLO_ORG, P.NAZEV FROM PKS P ORDER BY P.CISLO_ORG", u"",
       u"CISLO_ORG=CISLO_ORG", u"NAZEV", true},
      {"different tables", u"SELECT ID, ORG, NOTE FROM DET WHERE ID = 1", u"",
       u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG", u"", u"CISLO_ORG=ORG", u"NOTE",
       false},
      {"different tables under the same alias",
       u"SELECT X.ID, X.ORG, X.NOTE FROM DET X WHERE X.ID = 1", u"",
       u"SELECT X.CISLO_ORG, X.NAZEV FROM PKS X ORDER BY X.CISLO_ORG", u"", u"CISLO_ORG=ORG",
       u"NOTE", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* KeyDs = NewQuery(C.KeySQL);
    KeyDs->SetKeyRelation(C.KeyRel);
    TDA_DataSource* KS = NewSource(KeyDs);
    KeyDs->Open();
    TDA_Query* List = NewQuery(C.ListSQL);
    List->SetKeyRelation(C.ListRel);
    List->SetRequestLive(true);
    TStringList L;
    L.SetText(C.Links);
    List->SetKeyLinks(&L);
    List->Open();
    List->SetKeySource(KS);
    ASSERT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
    {
      TDA_Statement S(nullptr);
      S.SetSession(Session);
      S.SetConnection(Db);
      S.SetTransaction(Tr);
      S.SetSQLText(u"UPDATE DET SET NOTE = 'posted' WHERE ID = 1");
      S.ExecSQL();
    }
    List->Edit();
    List->FieldByName(u"NAZEV")->SetAsString(u"posted");
    ASSERT_NO_THROW(List->Post());
    EXPECT_EQ(KeyDs->State(), dssBrowse);
    EXPECT_EQ(KeyDs->FieldByName(C.Watched)->GetAsString() == u"posted", C.ShownAgain)
        << StringToUtf8(KeyDs->FieldByName(C.Watched)->GetAsString());
    List->SetKeySource(nullptr);
    delete List;
    delete KS;
    delete KeyDs;
    Tr->Rollback();
  }
}

TEST_F(LinksDbTest, MasterInsertPaths) {
  TDA_Query* M = NewWritableMaster();
  TDA_Query* D = OpenWritableDetail(M);
  const auto Org = [&](int Id) {
    TDA_Cursor* C = NewCursor(u"SELECT ORG FROM DET WHERE ID = " + IntToStr(Id));
    C->Open();
    const int R = C->Eof() ? -1 : C->Fields()->ColumnAt(0)->GetAsInteger();
    delete C;
    return R;
  };
  // A new detail row under an existing master row: the master's value, also over the user's.
  EXPECT_NO_THROW(M->Next());
  EXPECT_NO_THROW(D->Append());
  EXPECT_EQ(D->FieldByName(u"ORG")->GetAsInteger(), 2);
  D->FieldByName(u"ID")->SetAsInteger(100);
  D->FieldByName(u"ORG")->SetAsInteger(3);
  EXPECT_NO_THROW(D->Post());
  EXPECT_EQ(Org(100), 2);
  // A new master row: a detail row added under it takes the new row's value; cancelling the
  // master's insert cancels the detail's.
  EXPECT_NO_THROW(M->Append());
  M->FieldByName(u"CISLO_ORG")->SetAsInteger(60);
  M->FieldByName(u"NAZEV")->SetAsString(u"dropped");
  EXPECT_NO_THROW(D->Append());
  EXPECT_EQ(D->FieldByName(u"ORG")->GetAsInteger(), 60);
  EXPECT_NO_THROW(M->Cancel());
  EXPECT_EQ(M->State(), dssBrowse);
  EXPECT_EQ(D->State(), dssBrowse);
  // Posting a detail row under a new master row writes the master row first (post-retaining),
  // so that the detail can refer to it.
  EXPECT_NO_THROW(M->Append());
  M->FieldByName(u"CISLO_ORG")->SetAsInteger(50);
  M->FieldByName(u"NAZEV")->SetAsString(u"new");
  EXPECT_NO_THROW(D->Append());
  EXPECT_EQ(D->FieldByName(u"ORG")->GetAsInteger(), 50);
  D->FieldByName(u"ID")->SetAsInteger(101);
  EXPECT_NO_THROW(D->Post());
  EXPECT_TRUE(M->HasPostRetained());
  EXPECT_EQ(Org(101), 50);
  EXPECT_NO_THROW(M->Post());
  EXPECT_EQ(M->State(), dssBrowse);
  // Deleting the master cancels a detail that is inserting (its row has no ID and could not be
  // written).
  EXPECT_NO_THROW(D->Append());
  ASSERT_EQ(D->State(), dssInsert);
  EXPECT_NO_THROW(M->Delete());
  EXPECT_EQ(D->State(), dssBrowse);
  // Inserting a master row writes the details' pending edits first.
  EXPECT_NO_THROW(M->First());
  EXPECT_NO_THROW(D->First());
  D->Edit();
  D->FieldByName(u"NOTE")->SetAsString(u"edited");
  EXPECT_NO_THROW(M->Insert());
  EXPECT_EQ(D->State(), dssBrowse);
  TDA_Cursor* C = NewCursor(u"SELECT NOTE FROM DET WHERE ID = 1");
  C->Open();
  EXPECT_EQ(C->Fields()->ColumnAt(0)->GetAsString(), u"edited");
  EXPECT_NO_THROW(M->Cancel());
  EXPECT_EQ(M->State(), dssBrowse);
}

// The details of a dataset are those whose master source is it, in the session's order (not the
// order they were linked in), closed ones too; a detail's own details and another master's are
// not among them, nor is a dataset taken off its master.
TEST_F(LinksDbTest, TheDetailsOfADatasetAreThoseUnderItInTheSessionsOrder) {
  TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_Query* M2 = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  TDA_Query* D1 = NewQuery(u"SELECT ID, ORG, NOTE FROM DET");
  TDA_Query* X = NewQuery(u"SELECT ID, ORG, NOTE FROM DET");
  TDA_Query* D2 = NewQuery(u"SELECT ID, ORG, NOTE FROM DET");
  TDA_Query* G = NewQuery(u"SELECT ID, ORG, NOTE FROM DET");
  TDA_Query* P = NewQuery(u"SELECT ID, ORG, NOTE FROM DET");
  TDA_DataSource* MS = NewSource(M);
  D2->SetMasterSource(MS);
  D1->SetMasterSource(MS);
  X->SetMasterSource(NewSource(M2));
  G->SetMasterSource(NewSource(D1));
  using TList = std::vector<TDA_Dataset*>;
  struct Case {
    const char* Name;
    TDA_Query* Master;
    TList Expected;
  } Cases[] = {
      {"master of two", M, {D1, D2}},
      {"master of one", M2, {X}},
      {"detail with a detail", D1, {G}},
      {"detail without one", G, {}},
      {"dataset without a master", P, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Master->DetailDatasets(), C.Expected);
  }
  D1->SetMasterSource(nullptr);
  EXPECT_EQ(M->DetailDatasets(), TList{D2});
  EXPECT_EQ(D1->DetailDatasets(), TList{G});
  D1->SetMasterSource(MS);
  EXPECT_EQ(M->DetailDatasets(), (TList{D1, D2}));
  // Freed, a detail is gone from its master's list.
  delete D1;
  EXPECT_EQ(M->DetailDatasets(), TList{D2});
}

// A master's insert writes its details' pending rows first, each as it stands when its turn
// comes. A detail the post of another one took off the master (the application's code in its
// BeforePost) is not a detail of the row being left any more: its edit is not written with the
// master's rows, it stays in edit.
TEST_F(LinksDbTest, AMastersInsertPostsOnlyTheDetailsStillUnderIt) {
  TDA_Query* M = NewWritableMaster();
  TDA_Query* D1 = OpenWritableDetail(M);
  TDA_Query* D2 = OpenWritableDetail(M);
  const auto Note = [&](int Id) {
    TDA_Cursor* C = NewCursor(u"SELECT NOTE FROM DET WHERE ID = " + IntToStr(Id));
    C->Open();
    const String R = C->Fields()->ColumnAt(0)->GetAsString();
    delete C;
    return R;
  };
  M->First();
  D1->First();
  D2->Last();
  ASSERT_EQ(D1->FieldByName(u"ID")->GetAsInteger(), 1);
  ASSERT_EQ(D2->FieldByName(u"ID")->GetAsInteger(), 2);
  D1->Edit();
  D1->FieldByName(u"NOTE")->SetAsString(u"first");
  D2->Edit();
  D2->FieldByName(u"NOTE")->SetAsString(u"second");
  D1->SetBeforePost([&](TDA_Dataset*) { D2->SetMasterSource(nullptr); });
  EXPECT_NO_THROW(M->Insert());
  D1->SetBeforePost(nullptr);
  EXPECT_EQ(D1->State(), dssBrowse);
  EXPECT_EQ(Note(1), u"first");
  EXPECT_EQ(D2->State(), dssEdit);
  EXPECT_EQ(Note(2), u"n2");
  EXPECT_NO_THROW(D2->Cancel());
  EXPECT_NO_THROW(M->Cancel());
}

// The other way round: a dataset the post of a detail puts under the master (the application's
// code in its BeforePost moves it over from another master on the same row, so it keeps its
// rows and its edit) is a detail of the row being left from then on, wherever it stands in the
// session's list: its edit is written with the master's rows. Before, the details were those
// found before the first post, and the moved one was left in edit.
TEST_F(LinksDbTest, AMastersInsertPostsADetailPutUnderItByAnotherDetailsPost) {
  TDA_Query* M = NewWritableMaster();
  TDA_Query* M2 = NewWritableMaster();
  TDA_Query* D1 = OpenWritableDetail(M);
  TDA_Query* X = OpenWritableDetail(M2);
  const auto Note = [&](int Id) {
    TDA_Cursor* C = NewCursor(u"SELECT NOTE FROM DET WHERE ID = " + IntToStr(Id));
    C->Open();
    const String R = C->Fields()->ColumnAt(0)->GetAsString();
    delete C;
    return R;
  };
  M->First();
  M2->First();
  D1->First();
  X->Last();
  ASSERT_EQ(D1->FieldByName(u"ID")->GetAsInteger(), 1);
  ASSERT_EQ(X->FieldByName(u"ID")->GetAsInteger(), 2);
  D1->Edit();
  D1->FieldByName(u"NOTE")->SetAsString(u"first");
  X->Edit();
  X->FieldByName(u"NOTE")->SetAsString(u"second");
  TDA_DataSource* MS = D1->MasterSource();
  D1->SetBeforePost([&](TDA_Dataset*) { X->SetMasterSource(MS); });
  EXPECT_NO_THROW(M->Insert());
  D1->SetBeforePost(nullptr);
  ASSERT_EQ(X->GetMasterSource(), M);
  EXPECT_EQ(D1->State(), dssBrowse);
  EXPECT_EQ(Note(1), u"first");
  EXPECT_EQ(X->State(), dssBrowse);
  EXPECT_EQ(Note(2), u"second");
  if (X->State() != dssBrowse) EXPECT_NO_THROW(X->Cancel());
  EXPECT_NO_THROW(M->Cancel());
}

TEST_F(LinksDbTest, ACancelledPostRetainedInsertLeavesTheServerAndTheBuffer) {
  TDA_Query* M = NewWritableMaster();
  M->Open();
  const int Before = Rows(M);
  ASSERT_EQ(M->RecordCount(), Before);
  const auto Stored = [&](int Org) {
    TDA_Cursor* C = NewCursor(u"SELECT COUNT(*) FROM PKS WHERE CISLO_ORG = " + IntToStr(Org));
    C->Open();
    const int N = C->Fields()->ColumnAt(0)->GetAsInteger();
    delete C;
    return N;
  };
  M->Append();
  M->FieldByName(u"CISLO_ORG")->SetAsInteger(60);
  M->FieldByName(u"NAZEV")->SetAsString(u"ghost");
  M->PostRetaining();
  ASSERT_EQ(Stored(60), 1);
  EXPECT_EQ(M->RecordCount(), Before + 1) << "the written new row counted once";
  M->Cancel();
  EXPECT_EQ(M->State(), dssBrowse);
  EXPECT_EQ(Stored(60), 0);
  EXPECT_EQ(M->RecordCount(), Before);
  EXPECT_EQ(Rows(M), Before);
  EXPECT_FALSE(M->Locate(u"CISLO_ORG", Variant(60), TDA_LocateOptions()));
  // Whatever row is current is a real one: it can be written.
  M->Last();
  M->Edit();
  M->FieldByName(u"NAZEV")->SetAsString(u"last");
  EXPECT_EQ(Raised([&] { M->Post(); }), "(no exception)");
  // Written ahead and then posted, the row is counted once.
  M->Append();
  M->FieldByName(u"CISLO_ORG")->SetAsInteger(61);
  M->PostRetaining();
  M->Post();
  EXPECT_EQ(M->RecordCount(), Before + 1);
  EXPECT_EQ(Rows(M), Before + 1);
  Tr->Rollback();
}

TEST_F(LinksDbTest, ANewMasterRowWithPostedDetailRowsIsNotCancelled) {
  TDA_Query* M = NewWritableMaster();
  TDA_Query* D = OpenWritableDetail(M, /*WithDelete=*/true);
  const int Masters = Rows(M);
  const auto Stored = [&](const String& Where) {
    TDA_Cursor* C = NewCursor(u"SELECT COUNT(*) FROM " + Where);
    C->Open();
    const int N = C->Fields()->ColumnAt(0)->GetAsInteger();
    delete C;
    return N;
  };
  const auto NewMaster = [&](int Org) {
    M->Append();
    M->FieldByName(u"CISLO_ORG")->SetAsInteger(Org);
    M->FieldByName(u"NAZEV")->SetAsString(u"new");
  };
  const auto NewDetail = [&](int Id) {
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->Post();
  };
  // A posted detail row stops the cancel; nothing changes.
  NewMaster(70);
  NewDetail(300);
  ASSERT_TRUE(M->HasPostRetained());
  EXPECT_EQ(Raised([&] { M->Cancel(); }),
            "Cannot cancel the new Row: detail rows have been posted under it. Post the Row, or "
            "delete its detail rows first");
  EXPECT_EQ(M->State(), dssInsert);
  EXPECT_EQ(Stored(u"PKS WHERE CISLO_ORG = 70"), 1);
  EXPECT_EQ(Stored(u"DET WHERE ORG = 70"), 1);
  // Without its detail rows (two posted, one edited, both deleted again) the new row is
  // cancelled: it leaves the server and the buffer.
  NewDetail(301);
  D->Edit();
  D->FieldByName(u"NOTE")->SetAsString(u"edited");
  D->Post();
  D->Delete();
  D->First();
  D->Delete();
  ASSERT_EQ(Stored(u"DET WHERE ORG = 70"), 0);
  EXPECT_EQ(Raised([&] { M->Cancel(); }), "(no exception)");
  EXPECT_EQ(M->State(), dssBrowse);
  EXPECT_EQ(Stored(u"PKS WHERE CISLO_ORG = 70"), 0);
  EXPECT_EQ(Rows(M), Masters);
  // Posted, the new row keeps its detail row.
  NewMaster(71);
  NewDetail(302);
  M->Post();
  EXPECT_EQ(Stored(u"DET D JOIN PKS P ON P.CISLO_ORG = D.ORG WHERE D.ID = 302"), 1);
  EXPECT_EQ(Rows(M), Masters + 1);
  // A rollback takes both rows and is not refused.
  NewMaster(72);
  NewDetail(303);
  EXPECT_EQ(Raised([&] { Tr->Rollback(); }), "(no exception)");
  EXPECT_NE(M->State(), dssInsert);
  EXPECT_EQ(Stored(u"PKS WHERE CISLO_ORG IN (71, 72)"), 0);
  EXPECT_EQ(Stored(u"DET WHERE ID >= 300"), 0);
}

}  // namespace
