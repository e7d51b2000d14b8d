// A seeded model run of a master and its detail query on an embedded database: the master
// scrolls, its rows are inserted, edited and deleted (with a foreign key its detail rows first,
// most of the time; a delete the server refuses over detail rows still standing under the row
// leaves the row and the detail's cache as they were), detail rows are inserted, posted,
// cancelled, edited and deleted under existing and new master rows (a new master row is written
// ahead by its first detail row, then posted or cancelled: the cancel is refused while a posted
// detail row stands under it, and takes cached detail rows along), the master is freed or
// closed while its new row is written ahead with detail rows under it (the row is posted, and
// the master made again or reopened), detail rows are located and looked up by the values they
// show and by values they no longer show, and the transaction is committed or rolled back
// (cached changes applied first, or dropped; or, cached, left waiting unapplied through a commit
// and pending as posted through a rollback, also detail rows under a master row the rollback
// takes away: their apply is refused with a foreign key until the master row is posted again).
// Each cached dataset's apply writes its rows in the order they were first changed and stops at
// the row the server refuses (the rows before it written): with a foreign key and both caches,
// a master delete before the detail's deletes under it, a detail row before its master row (new,
// or a key edit) is written. The two are applied in turns until both are written, and where
// neither gets further the program deletes the detail rows under the deleted master row itself
// (the detail's cached deletes of those rows then find no row: answered with ignore, they count
// as applied).
// Either cache may be applied with the transaction left open, and the run goes on over the
// applied rows: edited, deleted, reverted, cancelled, applied again, re-read, the datasets closed
// and opened again, the transaction ended. With the master's changes cached, its new rows,
// edits and deletes wait in its cache, and CancelUpdates and RevertRecord of a master row take
// its cached detail rows along; both are refused while detail rows written to the server stand
// under a new row (posted by a detail without a cache, or applied by a cached detail's own
// ApplyUpdates), also a new row already applied (its revert is a delete the next apply writes),
// and a detail row still being inserted under that new row goes with it, never written on the
// way. After every step the master's current row and the detail rows
// it shows agree with a model of the rows; after every sequence the server's rows of both
// tables equal the model's. Each dataset has a row filter, on or off from the start and switched
// as a step: the model shows what the filter lets through, and the rows it hides keep their
// changes, go along with their master row and are written by the apply. Master and detail rows
// have their keys edited too (back to a key the row had, now and then), the edits applied,
// taken back, re-read and ended with the transaction; a master's new key takes the detail's
// cached rows under it along, and a master key edit cancelled (or refused by the server),
// reverted or cancelled with the master's CancelUpdates takes them back. The detail's rows are reverted, its changes cancelled and its rows re-read as
// steps of their own. Now and then the user closes the detail and leaves it closed for the steps
// that follow (the steps through its rows wait), and opens it again later: its cache is kept,
// goes and follows with its master rows, is written by its apply and shown once it opens. The
// variants: master cached or not, detail cached or not, the detail table without and with a
// foreign key, and each dataset fetching whole rows or only the keys
// (both alike, or the one and the other). MORVELT_MODEL_SEEDS=n runs n seeds (CI runs a few)
// from seed MORVELT_MODEL_SEED_FROM on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "model_seeds.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
         "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
         "CREATE TABLE MDK (ID INTEGER NOT NULL PRIMARY KEY,"
         "  MID INTEGER REFERENCES MM (ID), N VARCHAR(20));";
}

struct TMDParam {
  bool ForeignKey;
  bool MasterCached;  // the master's changes are cached, applied before each commit
  bool Cached;        // the detail's changes are cached, applied before each commit
  bool MasterKeyMode;  // the master fetches the keys only, each row read by its key
  bool DetailKeyMode;  // the same of the detail
  unsigned Seed;
};

// Two seeds of each of the thirty-two variants by default, so that CI's run stays short. The
// fetch modes: both whole rows, both keys only, and each of the two mixed.
std::vector<TMDParam> MDRuns() {
  const testsupport::TModelSeeds S = testsupport::ModelSeeds(2);
  std::vector<TMDParam> R;
  const std::pair<bool, bool> Modes[] = {{false, false}, {true, true}, {false, true}, {true, false}};
  for (unsigned s = S.From; s < S.From + S.Count; ++s)
    for (auto [MasterKeys, DetailKeys] : Modes)
      for (bool Fk : {false, true})
        for (bool MasterCached : {false, true})
          for (bool Cached : {false, true})
            R.push_back({Fk, MasterCached, Cached, MasterKeys, DetailKeys, s});
  return R;
}

// The row filter both datasets have (switched on and off as the run goes): it hides the rows
// whose name's number is a multiple of three (m30, d21, x3, ...).
bool Passes(const std::string& N) {
  const auto Digit = std::find_if(N.begin(), N.end(), [](char C) { return C >= '0' && C <= '9'; });
  return Digit == N.end() || std::stoi(std::string(Digit, N.end())) % 3 != 0;
}

// The rows of both tables as the server lists them: master ID -> name; detail ID -> master ID
// and name.
struct TMDKeys {
  std::map<Integer, std::string> Masters;
  std::map<Integer, std::pair<Integer, std::string>> Details;
  bool operator==(const TMDKeys&) const = default;
};

// The model's rows, each under the key it was first given (no key is given twice, so that it
// names the row through its key edits): its key now, and its values. A detail row refers to
// its master row by the key value in its MID, as the server's rows do: a master key edit
// leaves the detail rows with the key they were posted under.
struct TMRow {
  Integer Key;
  std::string N;
};
struct TDRow {
  Integer Key;
  Integer Mid;
  std::string N;
};
struct TMDRows {
  std::map<Integer, TMRow> Masters;
  std::map<Integer, TDRow> Details;
  TMDKeys ByKey() const {
    TMDKeys K;
    for (auto& [Row, R] : Masters) K.Masters[R.Key] = R.N;
    for (auto& [Row, R] : Details) K.Details[R.Key] = {R.Mid, R.N};
    return K;
  }
};

// A change waiting in a cache: a new row, an edit of a stored row (its key too, or not), or a
// delete of one.
enum class TPending { Insert, Edit, Delete };
struct TMasterChange {
  TPending Kind;
  Integer Key;
  std::string N;
};
struct TDetailChange {
  TPending Kind;
  Integer Key;
  Integer Mid;
  std::string N;
};

class MasterDetailModelDbTest : public testsupport::QueryDbTest,
                                public testing::WithParamInterface<TMDParam> {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // A live query of the program's own row writes over ID, a column and N.
  TDA_Query* NewTable(const String& Table, const std::vector<String>& Names, bool KeyMode) {
    String Cols, Params, Sets;
    for (std::size_t i = 0; i < Names.size(); ++i) {
      Cols += (i ? u", " : u"") + Names[i];
      Params += (i ? u", :" : u":") + Names[i];
      Sets += (i ? u", " : u"") + Names[i] + u" = :" + Names[i];
    }
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + Table + u" ORDER BY ID");
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetRequestLive(true);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = Passes(StringToUtf8(R->ByName(u"N")->GetAsString()));
    });
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (" + Cols + u") VALUES (" + Params +
                               u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    return Q;
  }
};

}  // namespace

TEST_P(MasterDetailModelDbTest, ModelRunOfDetailRowsUnderExistingAndNewMasterRows) {
  const TMDParam P = GetParam();
  const String DTable = P.ForeignKey ? u"MDK" : u"MDN";
  // (The two datasets in one fetch mode keep the sequences they had before the mixed modes.)
  const unsigned Modes = P.MasterKeyMode == P.DetailKeyMode ? (P.MasterKeyMode ? 23u : 0u)
                         : P.MasterKeyMode                  ? 29u
                                                            : 31u;
  std::mt19937 Rng(P.Seed * 7919u + (P.ForeignKey ? 5u : 0u) + (P.Cached ? 11u : 0u) +
                   (P.MasterCached ? 17u : 0u) + Modes);
  const auto Pick = [&](Integer Lo, Integer Hi) {
    return std::uniform_int_distribution<Integer>(Lo, Hi)(Rng);
  };
  // Each run has keys of its own (as in the model run of row changes: another attachment's insert
  // of a key an earlier run used can be refused while this run's transaction is open).
  static Integer RunNo = 0;
  const Integer Base = 1000 * RunNo++;
  std::set<Integer> Used;
  const auto FreshId = [&] {
    for (;;) {
      const Integer Id = Base + Pick(1, 399);
      if (Used.insert(Id).second) return Id;
    }
  };
  int NameNo = 0;
  const auto FreshName = [&] { return "x" + std::to_string(++NameNo); };
  // Every value a detail row was given (also rows cancelled or deleted since): its names and
  // its keys.
  std::map<Integer, std::vector<std::string>> Given;
  std::map<Integer, std::vector<Integer>> GivenKeys;
  // Masters 10, 20, .. 50 with two detail rows each (the first master none).
  Run(u"DELETE FROM MDK");
  Run(u"DELETE FROM MDN");
  Run(u"DELETE FROM MM");
  // The committed rows; the rows the server holds in the transaction; the changes waiting in
  // the master's and the detail's caches.
  TMDRows Com;
  for (Integer m = 10; m <= 50; m += 10) {
    const Integer Id = Base + m;
    Used.insert(Id);
    Com.Masters[Id] = {Id, "m" + std::to_string(m)};
    Run(u"INSERT INTO MM VALUES (" + IntToStr(Id) + u", 'm" + IntToStr(m) + u"')");
    for (Integer d = 1; d <= 2 && m > 10; ++d) {
      const Integer DId = Base + 500 + m + d;
      Used.insert(DId);
      Com.Details[DId] = {DId, Id, "d" + std::to_string(m + d)};
      Given[DId].push_back(Com.Details[DId].N);
      GivenKeys[DId].push_back(DId);
      Run(u"INSERT INTO " + DTable + u" VALUES (" + IntToStr(DId) + u", " + IntToStr(Id) + u", 'd" +
          IntToStr(m + d) + u"')");
    }
  }
  Tr->Commit();
  TMDRows Srv = Com;
  std::map<Integer, TMasterChange> MCache;
  std::map<Integer, TDetailChange> DCache;
  // The detail's changes since the last commit as the user last posted them (what a rollback
  // leaves pending), and those of them its last apply wrote while the transaction stays open
  // (what taking back a change made since goes back to).
  std::map<Integer, TDetailChange> DAll, DApp;
  // The same of the master's cache.
  std::map<Integer, TMasterChange> MAll, MApp;
  // The rows whose change since their apply a later apply wrote: all they hold is written, so
  // RevertRecord takes nothing back, also of a new row (a rollback still leaves it new).
  std::set<Integer> DRewritten, MRewritten;
  // The order the master's apply writes its rows in: the order they were first changed. A row
  // keeps its place while it is in the cache (applied in the open transaction too, or pending
  // through a rollback); one that leaves it and is changed again goes last.
  std::map<Integer, unsigned> MOrder;
  unsigned MOrderNext = 0;
  const auto ListMaster = [&](Integer Id) {
    for (auto It = MOrder.begin(); It != MOrder.end();)
      if (!MCache.count(It->first) && !MAll.count(It->first) && !MApp.count(It->first))
        It = MOrder.erase(It);
      else
        ++It;
    if (Id && !MOrder.count(Id)) MOrder[Id] = ++MOrderNext;
  };
  // The same of the detail's cache: its apply writes its rows in the order they were first
  // changed, whatever master row they stand under, and keeps a row's place as the master does.
  std::map<Integer, unsigned> DOrder;
  unsigned DOrderNext = 0;
  const auto ListDetail = [&](Integer Id) {
    for (auto It = DOrder.begin(); It != DOrder.end();)
      if (!DCache.count(It->first) && !DAll.count(It->first) && !DApp.count(It->first))
        It = DOrder.erase(It);
      else
        ++It;
    if (Id && !DOrder.count(Id)) DOrder[Id] = ++DOrderNext;
  };
  // The rows the datasets show: the server's in the transaction with the caches' changes.
  const auto Shown = [&] {
    TMDRows S = Srv;
    for (auto& [Id, C] : MCache)
      if (C.Kind == TPending::Delete)
        S.Masters.erase(Id);
      else
        S.Masters[Id] = {C.Key, C.N};
    for (auto& [Id, C] : DCache)
      if (C.Kind == TPending::Delete)
        S.Details.erase(Id);
      else
        S.Details[Id] = {C.Key, C.Mid, C.N};
    return S;
  };
  // The row of the rows given that has this key now (0 for none).
  const auto RowOfMaster = [](const TMDRows& R, Integer Key) {
    for (auto& [Row, M] : R.Masters)
      if (M.Key == Key) return Row;
    return Integer(0);
  };
  const auto RowOfDetail = [](const TMDRows& R, Integer Key) {
    for (auto& [Row, D] : R.Details)
      if (D.Key == Key) return Row;
    return Integer(0);
  };
  // The server holds a master row under this key in the transaction.
  const auto MasterKeyOnServer = [&](Integer Key) { return RowOfMaster(Srv, Key) != 0; };
  // A posted row, written or cached: a cached new row edited again stays a new row.
  const auto PostMaster = [&](Integer Id, Integer Key, const std::string& N, bool New) {
    if (!P.MasterCached) {
      Srv.Masters[Id] = {Key, N};
      return;
    }
    ListMaster(Id);
    if (auto It = MCache.find(Id); It != MCache.end()) {
      It->second.Key = Key;
      It->second.N = N;
    } else {
      MCache[Id] = {New ? TPending::Insert : TPending::Edit, Key, N};
    }
    if (auto It = MAll.find(Id); It != MAll.end()) {
      It->second.Key = Key;
      It->second.N = N;
    } else {
      MAll[Id] = {New ? TPending::Insert : TPending::Edit, Key, N};
    }
  };
  const auto PostDetail = [&](Integer Id, Integer Key, Integer Mid, const std::string& N,
                              bool New) {
    Given[Id].push_back(N);
    GivenKeys[Id].push_back(Key);
    if (!P.Cached) {
      Srv.Details[Id] = {Key, Mid, N};
      return;
    }
    ListDetail(Id);
    if (auto It = DCache.find(Id); It != DCache.end()) {
      It->second.Key = Key;
      It->second.N = N;
    } else {
      DCache[Id] = {New ? TPending::Insert : TPending::Edit, Key, Mid, N};
    }
    if (auto It = DAll.find(Id); It != DAll.end()) {
      It->second.Key = Key;
      It->second.Mid = Mid;
      It->second.N = N;
    } else {
      DAll[Id] = {New ? TPending::Insert : TPending::Edit, Key, Mid, N};
    }
  };
  // A cached new row deleted leaves nothing; a stored row's delete (edited before or not) waits.
  const auto DeleteDetail = [&](Integer Id) {
    if (!P.Cached) {
      Srv.Details.erase(Id);
      return;
    }
    ListDetail(Id);
    if (auto It = DCache.find(Id); It != DCache.end() && It->second.Kind == TPending::Insert) {
      DCache.erase(It);
    } else {
      const auto& Row = Srv.Details.at(Id);
      DCache[Id] = {TPending::Delete, Row.Key, Row.Mid, Row.N};
    }
    // Rolled back, a new row deleted again leaves nothing; a stored row waits to be deleted.
    if (auto It = DAll.find(Id); It != DAll.end() && It->second.Kind == TPending::Insert) {
      DAll.erase(It);
    } else {
      const auto& Row = Com.Details.at(Id);
      DAll[Id] = {TPending::Delete, Row.Key, Row.Mid, Row.N};
    }
  };
  // A master row going (deleted, reverted or cancelled as a new row) takes the detail's cached
  // inserts and edits under its key along; the detail's cached deletes stay. Of a row applied in
  // the open transaction only the change made since goes; an applied new row without one is
  // taken back from the server by the next apply (a delete).
  const auto DropCachedDetailsOf = [&](Integer Mid) {
    // The rows whose change since went: an applied new row among them stood under the row by
    // that change (it followed the row's key edit), whatever key the server holds it under.
    std::set<Integer> ChangeGone;
    for (auto It = DCache.begin(); It != DCache.end();)
      if (It->second.Mid == Mid && It->second.Kind != TPending::Delete) {
        if (auto A = DApp.find(It->first); A != DApp.end())
          DAll[It->first] = A->second;
        else
          DAll.erase(It->first);
        ChangeGone.insert(It->first);
        It = DCache.erase(It);
      } else {
        ++It;
      }
    for (auto& [Id, A] : DApp)
      if (A.Kind == TPending::Insert && !DCache.count(Id) && !DRewritten.count(Id) &&
          Srv.Details.count(Id) && (Srv.Details.at(Id).Mid == Mid || ChangeGone.count(Id))) {
        const auto& Row = Srv.Details.at(Id);
        ListDetail(Id);
        DCache[Id] = {TPending::Delete, Row.Key, Row.Mid, Row.N};
        DAll.erase(Id);
      }
  };
  // The master row Id (its key now Key) deleted.
  const auto DeleteMaster = [&](Integer Id, Integer Key) {
    DropCachedDetailsOf(Key);
    if (!P.MasterCached) {
      Srv.Masters.erase(Id);
      return;
    }
    ListMaster(Id);
    if (auto It = MCache.find(Id); It != MCache.end() && It->second.Kind == TPending::Insert)
      MCache.erase(It);
    else
      MCache[Id] = {TPending::Delete, Key, ""};
    // Rolled back, a new row deleted again (applied or not) leaves nothing.
    if (auto It = MAll.find(Id); It != MAll.end() && It->second.Kind == TPending::Insert)
      MAll.erase(It);
    else
      MAll[Id] = {TPending::Delete, Key, ""};
  };
  const auto MasterCachedNew = [&](Integer Id) {
    auto It = MCache.find(Id);
    return It != MCache.end() && It->second.Kind == TPending::Insert;
  };
  // A new master row applied in the open transaction with no change since: its RevertRecord
  // takes the insert back (a delete the next apply writes).
  const auto MasterAppliedNew = [&](Integer Id) {
    auto It = MApp.find(Id);
    return It != MApp.end() && It->second.Kind == TPending::Insert && !MCache.count(Id) &&
           !MRewritten.count(Id);
  };
  // With a foreign key and both caches, a cached detail row under a master key the master's
  // cache has not written (a new row, a key edit) must be applied after the master, and a cached
  // master delete after the detail's deletes: one apply of each dataset cannot do both. Each
  // apply walks its rows in the order they were first changed and stops at the row the server
  // refuses, the rows before it written: the run applies the two in turns (ApplyBoth).
  const bool ApplyOrderBound = P.ForeignKey && P.MasterCached && P.Cached;
  // Every key a master row has in the run's states: shown, on the server, committed, waiting in
  // the cache, left pending by a rollback, written by the last apply.
  const auto KeysOfMaster = [&](Integer Id) {
    std::set<Integer> K;
    for (const TMDRows* R : {&Srv, &Com})
      if (auto It = R->Masters.find(Id); It != R->Masters.end()) K.insert(It->second.Key);
    for (const auto* C : {&MCache, &MAll, &MApp})
      if (auto It = C->find(Id); It != C->end()) K.insert(It->second.Key);
    return K;
  };
  // A detail row in any of the run's states refers to one of these keys.
  const auto DetailsReferTo = [&](const std::set<Integer>& Keys) {
    for (const TMDRows* R : {&Srv, &Com})
      for (auto& [Id, Row] : R->Details)
        if (Keys.count(Row.Mid)) return true;
    for (const auto* C : {&DCache, &DAll, &DApp})
      for (auto& [Id, Ch] : *C)
        if (Keys.count(Ch.Mid)) return true;
    return false;
  };

  TDA_Transaction* Tr2 = nullptr;
  TDA_Database* Db2 = Connect(Tr2);
  TDA_Query* M = nullptr;
  auto* Src = new TDA_DataSource(Session);
  // Each dataset's filter, on or off from the start, switched as a step: the rows it hides are
  // not shown, but their changes wait in the cache all the same and the apply writes them.
  bool MFiltered = Pick(0, 1) == 1, DFiltered = Pick(0, 1) == 1;
  // The detail closed by the user and left closed while the master moves on (its rows are
  // edited, deleted, taken back, given new keys, applied, the transaction ended), until a later
  // step opens it again. Its cache is kept meanwhile: its rows under a master row that goes or
  // changes key go along or follow, its apply writes them, and it shows them once opened. The
  // steps are drawn from a generator of their own, so that a sequence keeps its steps up to the
  // first close.
  bool DClosed = false;
  std::mt19937 ShutRng(P.Seed * 104729u + Modes + (P.ForeignKey ? 3u : 0u) +
                       (P.Cached ? 7u : 0u) + (P.MasterCached ? 13u : 0u));
  const auto Shut = [&](int Lo, int Hi) {
    return std::uniform_int_distribution<int>(Lo, Hi)(ShutRng);
  };
  const auto MakeMaster = [&] {
    M = NewTable(u"MM", {u"ID", u"N"}, P.MasterKeyMode);
    M->SetCachedUpdates(P.MasterCached);
    M->SetFiltered(MFiltered);
    Src->SetDataset(M);
  };
  MakeMaster();
  TDA_Query* D = NewTable(DTable, {u"ID", u"MID", u"N"}, P.DetailKeyMode);
  D->MasterLinks()->SetText(u"MID=ID");
  D->SetCachedUpdates(P.Cached);
  D->SetFiltered(DFiltered);
  D->SetMasterSource(Src);
  // Detail rows the program deleted itself (ApplyMasterUpdates) while the detail's cache held
  // their delete, by the keys the detail may show them by. Their cached delete finds no row:
  // the program answers ignore, and the apply re-reads the row, finds it gone and counts the
  // delete as applied. Any other write the server refuses fails the apply as before.
  std::set<Integer> DeletedAhead;
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind Kind, TDA_UpdateAction& A) {
    if (Kind != ukiDelete || !DeletedAhead.count(D->FieldByName(u"ID")->GetAsInteger())) return;
    A = uacIgnore;
  });
  M->Open();
  D->Open();
  ASSERT_EQ(M->CursorIsKeyFields(), P.MasterKeyMode);
  ASSERT_EQ(D->CursorIsKeyFields(), P.DetailKeyMode);
  // The detail opened again where a step closed it (the transaction's end); one the user closed
  // stays closed.
  const auto ReopenDetail = [&] {
    if (!D->Active() && !DClosed) D->Open();
  };

  std::string Log;  // the steps taken, shown with a failure
  struct TShowLog {
    const std::string& Log;
    ~TShowLog() {
      if (testing::Test::HasFailure())
        std::cerr << "The steps taken:\n" << Log << "\n" << std::flush;
    }
  } ShowLog{Log};
  std::string Step;
  const auto MId = [&] { return M->FieldByName(u"ID")->GetAsInteger(); };
  const auto DId = [&] { return D->FieldByName(u"ID")->GetAsInteger(); };
  // The model's row of the master's and of the detail's current row.
  const auto MRow = [&] { return RowOfMaster(Shown(), MId()); };
  const auto DRow = [&] { return RowOfDetail(Shown(), DId()); };
  const auto MOnRow = [&] { return !M->Eof() && !M->Bof() && !M->IsEmpty(1); };
  const auto DOnRow = [&] { return !D->Eof() && !D->Bof() && !D->IsEmpty(1); };
  // Rows listed as "key:name", in the order of their keys.
  const auto ByKeyOrder = [](std::vector<std::string>& L) {
    std::sort(L.begin(), L.end(), [](const std::string& A, const std::string& B) {
      return std::stoi(A) < std::stoi(B);
    });
  };
  // The detail rows the detail shows under a master key (its filter on or off).
  const auto DetailsOf = [&](const TMDRows& R, Integer Master) {
    std::vector<std::string> L;
    for (auto& [Id, Row] : R.Details)
      if (Row.Mid == Master && (!DFiltered || Passes(Row.N)))
        L.push_back(std::to_string(Row.Key) + ":" + Row.N);
    ByKeyOrder(L);
    return L;
  };
  // The master's current row and the detail rows shown under it.
  const auto Compare = [&] {
    SCOPED_TRACE(Step);
    ASSERT_EQ(M->State(), dssBrowse);
    // A detail the user closed stays closed whatever the master's step did to its rows.
    if (DClosed)
      ASSERT_FALSE(D->Active());
    else
      ASSERT_EQ(D->State(), dssBrowse);
    // Its cache is kept while it is closed.
    if (DClosed && P.Cached)
      EXPECT_EQ(D->GetUpdatesPending(), !DCache.empty()) << Step << ": the closed detail's cache";
    if (!MOnRow()) return;
    TMDRows S = Shown();
    const Integer Id = MId();
    const Integer Row = RowOfMaster(S, Id);
    ASSERT_TRUE(Row != 0) << "master " << Id << " is not in the model";
    ASSERT_EQ(StringToUtf8(M->FieldByName(u"N")->GetAsString()), S.Masters[Row].N);
    ASSERT_TRUE(!MFiltered || Passes(S.Masters[Row].N)) << "master " << Id << " is filtered out";
    std::vector<std::string> Got;
    if (!DClosed) {
      for (D->First(); !D->Eof(); D->Next()) {
        ASSERT_EQ(D->FieldByName(u"MID")->GetAsInteger(), Id);
        Got.push_back(std::to_string(DId()) + ":" +
                      StringToUtf8(D->FieldByName(u"N")->GetAsString()));
      }
      ByKeyOrder(Got);
      ASSERT_EQ(Got, DetailsOf(S, Id)) << "the detail rows of master " << Id;
    }
    // The master's rows, walked with the controls (and the detail) held still.
    const RawByteString Here = M->GetBookmark();
    std::vector<std::string> Masters, Want;
    M->DisableControls();
    for (M->First(); !M->Eof(); M->Next())
      Masters.push_back(std::to_string(MId()) + ":" +
                        StringToUtf8(M->FieldByName(u"N")->GetAsString()));
    M->SetBookmark(Here);
    M->EnableControls();
    for (auto& [MasterRow, R] : S.Masters)
      if (!MFiltered || Passes(R.N)) Want.push_back(std::to_string(R.Key) + ":" + R.N);
    ByKeyOrder(Masters);
    ByKeyOrder(Want);
    ASSERT_EQ(Masters, Want) << "the master's rows";
    ASSERT_EQ(MId(), Id) << "the master's row after the walk";
  };
  const auto CompareServer = [&] {
    SCOPED_TRACE(Step + " (the server)");
    TMDKeys Got;
    const auto Read = [&](const String& Sql, auto&& Take) {
      auto* S = new TDA_Cursor(Session);
      S->SetConnection(Db2);
      S->SetTransaction(Tr2);
      S->SetSQLText(Sql);
      S->Open();
      for (; !S->Eof(); S->Next()) Take(S->Fields());
      delete S;
    };
    Read(u"SELECT ID, N FROM MM", [&](TDA_Row* F) {
      Got.Masters[F->ColumnAt(0)->GetAsInteger()] = StringToUtf8(F->ColumnAt(1)->GetAsString());
    });
    Read(u"SELECT ID, MID, N FROM " + DTable, [&](TDA_Row* F) {
      Got.Details[F->ColumnAt(0)->GetAsInteger()] = {F->ColumnAt(1)->GetAsInteger(),
                                                     StringToUtf8(F->ColumnAt(2)->GetAsString())};
    });
    Tr2->Commit();
    const auto List = [](const TMDKeys& K) {
      std::string L = "masters";
      for (auto& [Key, N] : K.Masters) L += " " + std::to_string(Key) + ":" + N;
      L += "; details";
      for (auto& [Key, R] : K.Details)
        L += " " + std::to_string(Key) + "/" + std::to_string(R.first) + ":" + R.second;
      return L;
    };
    ASSERT_TRUE(Got == Com.ByKey()) << "the server's rows differ from the committed model:\n  "
                                    << List(Got) << "\nwhere the model has\n  "
                                    << List(Com.ByKey());
  };
  // Detail rows written to the server under a master key (posted by a detail not cached, or
  // applied by a cached one): the revert or cancel of a new row is refused, and nothing changes.
  // A row on the server counts under the key the detail shows it by: one that followed a master
  // key edit in the cache stands under the new key for the take-back of that row.
  const auto DetailsOnServer = [&](Integer Mid) {
    return std::any_of(Srv.Details.begin(), Srv.Details.end(), [&](const auto& E) {
      auto C = DCache.find(E.first);
      const bool Moved = C != DCache.end() && C->second.Kind != TPending::Delete;
      return (Moved ? C->second.Mid : E.second.Mid) == Mid;
    });
  };
  // Detail rows the server holds under a master key in the transaction, whatever the detail's
  // cache holds for them: with a foreign key they refuse the delete of the master row there.
  const auto DetailsStandUnder = [&](Integer Mid) {
    return std::any_of(Srv.Details.begin(), Srv.Details.end(),
                       [&](const auto& E) { return E.second.Mid == Mid; });
  };
  // The detail's apply would be refused: with a foreign key, a cached row under a master key
  // the server does not hold (see ApplyDetailUpdates).
  const auto DetailApplyRefused = [&] {
    return P.ForeignKey && std::any_of(DCache.begin(), DCache.end(), [&](const auto& E) {
             return E.second.Kind != TPending::Delete && !MasterKeyOnServer(E.second.Mid);
           });
  };
  // The key the server holds a master row by in the transaction (0 when it holds none).
  const auto ServerKeyOfMaster = [&](Integer Id) {
    auto It = Srv.Masters.find(Id);
    return It == Srv.Masters.end() ? Integer(0) : It->second.Key;
  };
  // The detail's cached changes written: the server holds them in the transaction. A row kept
  // pending under a master row a rollback took away (written without a cache, see
  // EndTransactionKeeping) is written as the user left it: without a foreign key under no master
  // row; with one the server refuses it, the apply fails and the rows stay pending, and the user
  // posts the master row again, after which the next apply writes them.
  const auto WriteDetailAll = [&] {
    D->ApplyUpdates();
    DeletedAhead.clear();
    for (auto& [Id, C] : DCache)
      if (DApp.count(Id)) DRewritten.insert(Id);
    for (auto& [Id, C] : DCache)
      if (C.Kind == TPending::Delete)
        Srv.Details.erase(Id);
      else
        Srv.Details[Id] = {C.Key, C.Mid, C.N};
    DCache.clear();
    DApp = DAll;
  };
  // A cached detail row the server refuses: with a foreign key, a new row or an edit under a
  // master key it does not hold (a master row new in the master's cache, or a key edit there
  // not written yet). Its deletes go through.
  const auto DetailRowRefused = [&](Integer Id) {
    const TDetailChange& C = DCache.at(Id);
    return P.ForeignKey && C.Kind != TPending::Delete && !MasterKeyOnServer(C.Mid);
  };
  // The detail's apply refused part-way, as the master's (ApplyMasterUntilRefused): it walks
  // its cache in the order the rows were first changed (DOrder), the rows before the refused
  // one are written and applied, that row and those after it stay pending. False, and nothing
  // done, when the server refuses no row.
  const auto ApplyDetailUntilRefused = [&] {
    std::vector<Integer> Walk;
    for (auto& [Id, C] : DCache) {
      if (!DOrder.count(Id)) ADD_FAILURE() << Step << ": detail row " << Id << " has no place";
      Walk.push_back(Id);
    }
    std::sort(Walk.begin(), Walk.end(), [&](Integer A, Integer B) {
      return (DOrder.count(A) ? DOrder.at(A) : 0u) < (DOrder.count(B) ? DOrder.at(B) : 0u);
    });
    const auto Stop = std::find_if(Walk.begin(), Walk.end(), DetailRowRefused);
    if (Stop == Walk.end()) return false;
    Log += " detail apply refused at " + std::to_string(DCache.at(*Stop).Key);
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
    EXPECT_NE(Msg, "(no exception)") << Step << ": a detail row under no master row was written";
    EXPECT_TRUE(D->GetUpdatesPending()) << Step << ": the refused detail row was dropped";
    for (auto It = Walk.begin(); It != Stop; ++It) {
      const Integer Id = *It;
      const TDetailChange C = DCache.at(Id);
      if (DApp.count(Id)) DRewritten.insert(Id);
      if (C.Kind == TPending::Delete)
        Srv.Details.erase(Id);
      else
        Srv.Details[Id] = {C.Key, C.Mid, C.N};
      DCache.erase(Id);
      if (auto A = DAll.find(Id); A != DAll.end())
        DApp[Id] = A->second;
      else
        DApp.erase(Id);
    }
    return true;
  };
  // One apply of the detail: written up to the row the server refuses, or all of it.
  const auto DetailApplyStep = [&] {
    if (!ApplyDetailUntilRefused()) WriteDetailAll();
  };
  const auto ApplyDetailUpdates = [&] {
    std::set<Integer> Gone;
    if (P.ForeignKey)
      for (auto& [Id, C] : DCache)
        if (C.Kind != TPending::Delete && !MasterKeyOnServer(C.Mid)) Gone.insert(C.Mid);
    if (!Gone.empty()) {
      // A cached master keeps its rows pending through a rollback: none is taken away.
      EXPECT_FALSE(P.MasterCached) << Step << ": detail rows under master rows not on the server";
      Log += " detail apply refused";
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
      EXPECT_NE(Msg, "(no exception)") << Step << ": a row under no master row was written";
      EXPECT_TRUE(D->GetUpdatesPending()) << Step << ": the refused rows were dropped";
      for (Integer Mid : Gone) {
        const std::string N = FreshName();
        Log += ", master " + std::to_string(Mid) + " posted again";
        M->Append();
        M->FieldByName(u"ID")->SetAsInteger(Mid);
        M->FieldByName(u"N")->SetAsString(Utf8ToString(N));
        M->Post();
        // A row of its own (the row that had the key may be on the server under another).
        PostMaster(Srv.Masters.count(Mid) ? FreshId() : Mid, Mid, N, true);
      }
    }
    WriteDetailAll();
  };
  // The master's cached changes written: the server holds them in the transaction. A delete
  // that meets detail rows under it on the server again (a rollback brought back the rows a
  // detail without a cache deleted; the detail's RevertRecord or CancelUpdates took back its
  // cached deletes) is refused with a foreign key: the apply fails and the change stays pending,
  // and the program deletes those detail rows before the next apply.
  // A cached master delete the server refuses: with a foreign key, detail rows stand under the
  // row there.
  const auto MasterDeleteRefused = [&](Integer Id) {
    const TMasterChange& C = MCache.at(Id);
    return P.ForeignKey && C.Kind == TPending::Delete && DetailsOnServer(ServerKeyOfMaster(Id));
  };
  // The master's apply refused part-way: it walks its cache in the order the rows were first
  // changed (MOrder), and the first row the server refuses stops it with the server's error.
  // The rows before that row are written and applied; that row and those after it stay pending.
  // False, and nothing done, when the server refuses no row.
  const auto ApplyMasterUntilRefused = [&] {
    std::vector<Integer> Walk;
    for (auto& [Id, C] : MCache) {
      if (!MOrder.count(Id)) ADD_FAILURE() << Step << ": master row " << Id << " has no place";
      Walk.push_back(Id);
    }
    std::sort(Walk.begin(), Walk.end(), [&](Integer A, Integer B) {
      return (MOrder.count(A) ? MOrder.at(A) : 0u) < (MOrder.count(B) ? MOrder.at(B) : 0u);
    });
    const auto Stop = std::find_if(Walk.begin(), Walk.end(), MasterDeleteRefused);
    if (Stop == Walk.end()) return false;
    Log += " master apply refused at " + std::to_string(MCache.at(*Stop).Key);
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->ApplyUpdates(); }));
    EXPECT_NE(Msg, "(no exception)") << Step << ": a master row with detail rows was deleted";
    EXPECT_TRUE(M->GetUpdatesPending()) << Step << ": the refused delete was dropped";
    for (auto It = Walk.begin(); It != Stop; ++It) {
      const Integer Id = *It;
      const TMasterChange C = MCache.at(Id);
      if (MApp.count(Id)) MRewritten.insert(Id);
      if (C.Kind == TPending::Delete)
        Srv.Masters.erase(Id);
      else
        Srv.Masters[Id] = {C.Key, C.N};
      MCache.erase(Id);
      if (auto A = MAll.find(Id); A != MAll.end())
        MApp[Id] = A->second;
      else
        MApp.erase(Id);
    }
    return true;
  };
  const auto WriteMasterAll = [&] {
    M->ApplyUpdates();
    for (auto& [Id, C] : MCache)
      if (MApp.count(Id)) MRewritten.insert(Id);
    for (auto& [Id, C] : MCache)
      if (C.Kind == TPending::Delete)
        Srv.Masters.erase(Id);
      else
        Srv.Masters[Id] = {C.Key, C.N};
    MCache.clear();
    MApp = MAll;
  };
  // One apply of the master: written up to the delete the server refuses, or all of it.
  const auto MasterApplyStep = [&] {
    if (!ApplyMasterUntilRefused()) WriteMasterAll();
  };
  // The master's cached changes written: the server holds them in the transaction. A delete
  // that meets detail rows under it on the server again (a rollback brought back the rows a
  // detail without a cache deleted; the detail's RevertRecord or CancelUpdates took back its
  // cached deletes) is refused with a foreign key: the apply stops there (the rows before it
  // written), and the program deletes those detail rows before the next apply.
  const auto ApplyMasterUpdates = [&] {
    if (!P.MasterCached) return;
    if (ApplyMasterUntilRefused()) {
      std::set<Integer> Held;
      for (auto& [Id, C] : MCache)
        if (MasterDeleteRefused(Id)) Held.insert(ServerKeyOfMaster(Id));
      for (Integer Id : Held) {
        Log += ", the detail rows of " + std::to_string(Id) + " deleted";
        Run(u"DELETE FROM " + DTable + u" WHERE MID = " + IntToStr(Id));
        for (auto It = Srv.Details.begin(); It != Srv.Details.end();) {
          if (It->second.Mid != Id) {
            ++It;
            continue;
          }
          if (auto C = DCache.find(It->first);
              C != DCache.end() && C->second.Kind == TPending::Delete) {
            DeletedAhead.insert(It->second.Key);
            DeletedAhead.insert(C->second.Key);
          }
          It = Srv.Details.erase(It);
        }
      }
    }
    WriteMasterAll();
  };
  // Both caches written: with a foreign key the master's new rows go before the detail rows
  // under them, and the detail's deletes before the master's delete of their master row; else
  // the details first.
  const auto ApplyBoth = [&] {
    // Detail rows under a master key the master's cache has not written yet (a new row, a key
    // edit), and a master delete the detail's deletes must go before: the program applies the
    // two in turns, each written up to the row the server refuses, while either gets further.
    // Where neither does (the master's refused delete comes before its new row, and the
    // detail's row under that new row before its deletes under the deleted one), it deletes the
    // detail rows under the deleted row itself and applies the master in full
    // (ApplyMasterUpdates), then the detail.
    if (ApplyOrderBound &&
        (DetailApplyRefused() || std::any_of(MCache.begin(), MCache.end(), [&](const auto& E) {
           return MasterDeleteRefused(E.first);
         }))) {
      for (;;) {
        const std::size_t Before = MCache.size() + DCache.size();
        if (!MCache.empty()) MasterApplyStep();
        if (!DCache.empty()) DetailApplyStep();
        if (MCache.empty() && DCache.empty()) return;
        if (MCache.size() + DCache.size() == Before) break;
      }
      Log += ", in turns no further";
      ApplyMasterUpdates();
      ApplyDetailUpdates();
      return;
    }
    const bool MasterFirst =
        P.ForeignKey && std::none_of(MCache.begin(), MCache.end(), [&](const auto& E) {
          return E.second.Kind == TPending::Delete &&
                 DetailsOnServer(ServerKeyOfMaster(E.first));
        });
    if (MasterFirst) ApplyMasterUpdates();
    if (P.Cached) ApplyDetailUpdates();
    if (!MasterFirst) ApplyMasterUpdates();
  };
  // What a transaction's end leaves in the caches is what they hold, no more.
  const auto ExpectPending = [&] {
    EXPECT_EQ(M->GetUpdatesPending(), !MCache.empty()) << Step << ": the master's cache";
    EXPECT_EQ(D->GetUpdatesPending(), !DCache.empty()) << Step << ": the detail's cache";
  };
  // The transaction ends. Cached changes are applied before a commit (ApplyBoth). A rollback
  // drops them. Commit without a second apply: what was applied is final, the changes made since
  // stay pending as changes of the rows the server then holds. Rollback, kept: the changes are
  // pending as the user last posted them, also a detail row under a master row written without
  // a cache, which the rollback took away (ApplyDetailUpdates).
  const auto EndTransactionKeeping = [&](bool Commit) {
    if (Commit) {
      Tr->Commit();
      Com = Srv;
      DAll = DCache;
      MAll = MCache;
    } else {
      Tr->Rollback();
      Srv = Com;
      DCache = DAll;
      MCache = MAll;
    }
    DApp.clear();
    MApp.clear();
    DRewritten.clear();
    MRewritten.clear();
    ExpectPending();
    if (!M->Active()) M->Open();
    ReopenDetail();
  };
  const auto EndTransaction = [&](bool Commit) {
    if (Commit) {
      ApplyBoth();
      Tr->Commit();
      if (P.Cached) D->CommitUpdates();
      if (P.MasterCached) M->CommitUpdates();
      Com = Srv;
      DAll.clear();
      MAll.clear();
    } else {
      // Rolled back first: the detail rows written under a cached new master row go with it,
      // and the master's cached rows can then be dropped (before, they are refused).
      Tr->Rollback();
      if (P.MasterCached) M->CancelUpdates();
      if (P.Cached) D->CancelUpdates();
      Srv = Com;
      MCache.clear();
      DCache.clear();
      DAll.clear();
      MAll.clear();
    }
    DApp.clear();
    MApp.clear();
    DRewritten.clear();
    MRewritten.clear();
    EXPECT_EQ(Tr->PostPendingCount(), 0) << Step;
    ExpectPending();
    if (!M->Active()) M->Open();
    ReopenDetail();
  };
  const auto SetDetail = [&](Integer Id, const std::string& N) {
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"N")->SetAsString(Utf8ToString(N));
  };
  // A detail row appended under the current master (or the master row being inserted) and
  // posted or cancelled. Without a cache and with a foreign key the server refuses a row under
  // a master row it does not hold yet (a cached new master row): the row is cancelled then.
  // True when the row was posted.
  const auto AppendDetail = [&](Integer Id, const std::string& N, bool Post, bool MasterStored) {
    Given[Id].push_back(N);
    GivenKeys[Id].push_back(Id);
    D->Append();
    SetDetail(Id, N);
    if (!Post) {
      D->Cancel();
      return false;
    }
    if (P.ForeignKey && !P.Cached && !MasterStored) {
      Log += " refused";
      const std::string R = StringToUtf8(testsupport::MessageOf([&] { D->Post(); }));
      EXPECT_NE(R, "(no exception)") << Step << ": a row under no stored master was written";
      EXPECT_EQ(D->State(), dssInsert) << Step;
      D->Cancel();
      return false;
    }
    D->Post();
    return true;
  };
  // A new master row with detail rows under it (the first one posted when WriteAhead): returns
  // its key and name, and the detail rows posted under it.
  struct TNewMaster {
    Integer Id;
    std::string N;
    std::map<Integer, std::string> Posted;
  };
  const auto InsertMaster = [&](bool WriteAhead) {
    TNewMaster R{FreshId(), FreshName(), {}};
    Log += " master insert " + std::to_string(R.Id);
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(R.Id);
    M->FieldByName(u"N")->SetAsString(Utf8ToString(R.N));
    // A closed detail takes no rows. With a foreign key and both caches, rows under the new
    // row while a master delete waits: the new row goes last in the master's order, after the
    // delete, and the two caches are applied in turns (ApplyBoth).
    const int Rows = DClosed ? 0 : Pick(WriteAhead ? 1 : 0, 3);
    for (int k = 0; k < Rows; ++k) {
      const Integer Id = FreshId();
      const std::string N = FreshName();
      const bool Post = (WriteAhead && k == 0) || Pick(0, 2) != 0;
      Log += " detail " + std::to_string(Id) + (Post ? " post" : " cancel");
      // A master row not cached is written ahead by the detail's first post.
      if (AppendDetail(Id, N, Post, !P.MasterCached)) R.Posted[Id] = N;
    }
    if (Pick(0, 1)) {  // a change after the row was written ahead lands on it too
      R.N = FreshName();
      Log += " name " + R.N;
      M->FieldByName(u"N")->SetAsString(Utf8ToString(R.N));
    }
    return R;
  };
  // Sometimes a detail row is begun under the current master row, a cached new one, and left
  // being inserted: the master's revert or cancel takes it along (or, refused, leaves it being
  // inserted, and the run cancels it). It is never written.
  const auto BeginDetailUnderNewRow = [&](bool AppliedToo) {
    if (DClosed || !MOnRow() || Pick(0, 2) != 0) return;
    if (!MasterCachedNew(MRow()) && !(AppliedToo && MasterAppliedNew(MRow()))) return;
    const Integer Id = FreshId();
    const std::string N = FreshName();
    Given[Id].push_back(N);
    GivenKeys[Id].push_back(Id);
    Log += " detail " + std::to_string(Id) + " begun";
    D->Append();
    SetDetail(Id, N);
  };
  const auto EndDetailBegun = [&] {
    if (D->State() == dssInsert) D->Cancel();
  };
  const auto ExpectRefused = [&](const std::function<void()>& Fn) {
    Log += " refused";
    const std::string Msg = StringToUtf8(testsupport::MessageOf(Fn));
    EXPECT_NE(Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)), std::string::npos)
        << Step << ": " << Msg;
  };
  const auto KeepNewMaster = [&](const TNewMaster& R) {
    PostMaster(R.Id, R.Id, R.N, true);
    for (auto& [Id, N] : R.Posted) PostDetail(Id, Id, R.Id, N, true);
  };

  // The rows in the detail's cache under a master key take another: they follow a master row's
  // key edit, and its take-back. Those are its cached changes (not its deletes: the server's
  // rows), and the rows its apply wrote in the open transaction, which stay in its cache until
  // the transaction ends (an edit since, then).
  const auto DetailsFollow = [&](Integer From, Integer To) {
    if (From == To) return;
    for (auto& [DetailId, C] : DCache)
      if (C.Kind != TPending::Delete && C.Mid == From) {
        C.Mid = To;
        DAll.at(DetailId).Mid = To;
      }
    for (auto& [DetailId, A] : DApp)
      if (A.Kind != TPending::Delete && !DCache.count(DetailId) && Srv.Details.count(DetailId) &&
          Srv.Details.at(DetailId).Mid == From) {
        const TDRow& Row = Srv.Details.at(DetailId);
        ListDetail(DetailId);
        DCache[DetailId] = {TPending::Edit, Row.Key, To, Row.N};
        if (auto It = DAll.find(DetailId); It != DAll.end())
          It->second.Mid = To;
        else
          DAll[DetailId] = {TPending::Edit, Row.Key, To, Row.N};
      }
  };
  // Detail rows written to the server under a new master row refuse its take-back. A closed
  // detail has no buffer to show them: the server is asked, and counts its rows under the key
  // they hold there; a row the server holds under the row's earlier key, carried along since
  // by the row's key edit (its cached edit holds the key now: in this run only a master key
  // edit changes a detail row's master key), is the row's all the same and is found in the
  // detail's cache.
  const auto DetailsRefuseTakeBack = [&](Integer Key) {
    if (!DClosed) return DetailsOnServer(Key);
    return std::any_of(Srv.Details.begin(), Srv.Details.end(), [&](const auto& E) {
      auto C = DCache.find(E.first);
      const bool Followed = C != DCache.end() && C->second.Kind != TPending::Delete &&
                            C->second.Mid == Key;
      return E.second.Mid == Key || Followed;
    });
  };
  // A master row reverted. A change not applied goes; of a row applied in the open transaction
  // only the change made since goes, and an applied new row with none is taken back (a delete
  // the next apply writes). A new row is refused while detail rows written to the server stand
  // under it, applied or not.
  const auto RevertMaster = [&] {
    const Integer Id = MRow(), Key = MId();
    BeginDetailUnderNewRow(true);
    Log += " master revert " + std::to_string(Key);
    const bool AppliedNew = MasterAppliedNew(Id);
    if ((MasterCachedNew(Id) || AppliedNew) && DetailsRefuseTakeBack(Key)) {
      ExpectRefused([&] { M->RevertRecord(); });
      EndDetailBegun();
      return;
    }
    M->RevertRecord();
    EXPECT_EQ(D->State(), DClosed ? dssPrepared : dssBrowse)
        << Step << ": the row begun under it stays, or the closed detail opened";
    if (AppliedNew) {
      DropCachedDetailsOf(Key);
      MCache[Id] = {TPending::Delete, Key, ""};
      MAll.erase(Id);
    } else if (auto It = MCache.find(Id); It != MCache.end()) {
      if (auto A = MApp.find(Id); A != MApp.end()) {
        MAll[Id] = A->second;
      } else {
        if (It->second.Kind == TPending::Insert) DropCachedDetailsOf(Key);
        MAll.erase(Id);
      }
      // A row that stays goes back to the key the server holds it by; the detail's cached
      // rows that followed its key edit follow it back.
      if (It->second.Kind != TPending::Insert) DetailsFollow(Key, ServerKeyOfMaster(Id));
      MCache.erase(It);
    }
  };
  // The master's cached changes cancelled: every row as RevertRecord leaves it, except that an
  // applied new row with no change since stays.
  const auto CancelMasterUpdates = [&] {
    BeginDetailUnderNewRow(false);
    Log += " master cancel updates";
    if (std::any_of(MCache.begin(), MCache.end(), [&](const auto& E) {
          return E.second.Kind == TPending::Insert && DetailsRefuseTakeBack(E.second.Key);
        })) {
      ExpectRefused([&] { M->CancelUpdates(); });
      EndDetailBegun();
      return;
    }
    M->CancelUpdates();
    EXPECT_EQ(D->State(), DClosed ? dssPrepared : dssBrowse)
        << Step << ": the row begun under it stays, or the closed detail opened";
    for (auto& [Id, C] : MCache) {
      if (C.Kind != TPending::Insert) DetailsFollow(C.Key, ServerKeyOfMaster(Id));
      if (auto A = MApp.find(Id); A != MApp.end()) {
        MAll[Id] = A->second;
        continue;
      }
      if (C.Kind == TPending::Insert) DropCachedDetailsOf(C.Key);
      MAll.erase(Id);
    }
    MCache.clear();
  };

  // A detail row reverted: as a master row is (the state table of the data-access README), a
  // detail row having no rows under it. A row whose change had followed a master key edit goes
  // back to the key it had, and leaves the master row (Compare shows rows by their MID).
  const auto RevertDetail = [&](Integer Id) {
    D->RevertRecord();
    if (auto It = DCache.find(Id); It != DCache.end()) {
      if (auto A = DApp.find(Id); A != DApp.end())
        DAll[Id] = A->second;
      else
        DAll.erase(Id);
      DCache.erase(It);
    } else if (auto A = DApp.find(Id); A != DApp.end() && A->second.Kind == TPending::Insert &&
                                       !DRewritten.count(Id) && Srv.Details.count(Id)) {
      const auto& Row = Srv.Details.at(Id);
      ListDetail(Id);
      DCache[Id] = {TPending::Delete, Row.Key, Row.Mid, Row.N};
      DAll.erase(Id);
    }
  };
  // The detail's cached changes cancelled: every row as RevertRecord leaves it, except that an
  // applied new row with no change since stays.
  const auto CancelDetailUpdates = [&] {
    D->CancelUpdates();
    for (auto& [Id, C] : DCache)
      if (auto A = DApp.find(Id); A != DApp.end())
        DAll[Id] = A->second;
      else
        DAll.erase(Id);
    DCache.clear();
  };
  // A new key for a row: one it has in another state now and then (back to the key the server
  // or the last commit holds it by), else one never given.
  const auto NewKeyFor = [&](const std::set<Integer>& Had, Integer Now) {
    std::vector<Integer> Back;
    for (Integer K : Had)
      if (K != Now) Back.push_back(K);
    if (!Back.empty() && Pick(0, 2) == 0)
      return Back[static_cast<std::size_t>(Pick(0, Integer(Back.size()) - 1))];
    return FreshId();
  };

  for (int Seq = 0; Seq < 5 && !HasFailure(); ++Seq) {
    for (int i = 0; i < 12 && !HasFailure(); ++i) {
      // Now and then the user closes the detail and leaves it closed for the steps that follow,
      // and opens it again later: the steps that need its rows wait while it is closed.
      if (!DClosed && Shut(0, 19) == 0) {
        Step = "seed " + std::to_string(P.Seed) + " sequence " + std::to_string(Seq) + " step " +
               std::to_string(i) + " detail closed";
        Log += Step + "\n";
        D->Close();
        DClosed = true;
        Compare();
        if (HasFailure()) break;
      } else if (DClosed && Shut(0, 5) == 0) {
        Step = "seed " + std::to_string(P.Seed) + " sequence " + std::to_string(Seq) + " step " +
               std::to_string(i) + " detail opened";
        Log += Step + "\n";
        try {
          DClosed = false;
          D->Open();
        } catch (Exception& E) {
          ADD_FAILURE() << Step << ": " << StringToUtf8(E.Message());
          break;
        }
        Compare();
        if (HasFailure()) break;
      }
      const int Op = Pick(0, 24);
      Step = "seed " + std::to_string(P.Seed) + " sequence " + std::to_string(Seq) + " step " +
             std::to_string(i) + " op " + std::to_string(Op) + " at master " +
             (MOnRow() ? std::to_string(MId()) : std::string("-"));
      Log += Step;
      // The steps that go through the detail's rows (post, edit, delete, locate, revert, re-read
      // them, or write a master row ahead by one) wait while it is closed.
      static const std::set<int> DetailSteps = {3, 4, 5, 14, 15, 20, 22, 24};
      if (DClosed && DetailSteps.count(Op)) {
        Log += " (the detail is closed)\n";
        continue;
      }
      try {
        switch (Op) {
          case 0:
            Log += " first";
            M->First();
            break;
          case 1:
            Log += " next";
            if (!M->Eof()) M->Next();
            break;
          case 2: {
            const Integer By = Pick(-3, 3);
            Log += " move by " + std::to_string(By);
            M->MoveBy(By);
            break;
          }
          case 3:
          case 4: {  // a detail row under the current master, posted or cancelled
            if (!MOnRow()) break;
            const Integer Mid = MId();
            // With a foreign key and both caches, a cached detail row under a cached new master
            // row, or under a key a master key edit in the master's cache gave (or that a
            // rollback would leave so), must be written after the master's row, and a cached
            // master delete after the detail's deletes: the two caches are applied in turns
            // (ApplyBoth), and the detail's apply ahead stops at the row (op 16).
            const Integer Id = FreshId();
            const std::string N = FreshName();
            const bool Post = Op == 3;
            Log += " detail insert " + std::to_string(Id) + (Post ? " post" : " cancel");
            if (AppendDetail(Id, N, Post, MasterKeyOnServer(Mid))) PostDetail(Id, Id, Mid, N, true);
            break;
          }
          case 5: {  // a detail row edited or deleted
            if (!MOnRow()) break;
            D->First();
            D->MoveBy(Pick(0, 2));
            if (!DOnRow()) break;
            const Integer Id = DRow(), Key = DId();
            if (Pick(0, 1)) {
              const std::string N = FreshName();
              Log += " detail edit " + std::to_string(Key) + " " + N;
              D->Edit();
              D->FieldByName(u"N")->SetAsString(Utf8ToString(N));
              D->Post();
              PostDetail(Id, Key, MId(), N, false);
            } else {
              Log += " detail delete " + std::to_string(Key);
              D->Delete();
              DeleteDetail(Id);
            }
            break;
          }
          case 6:
          case 7: {  // a new master row with detail rows under it, then posted or cancelled
            const TNewMaster R = InsertMaster(false);
            bool Keep = Pick(0, 2) != 0;
            if (!Keep) {
              Log += " master cancel";
              const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); }));
              // Cached detail rows go with the row they were posted under; rows written to the
              // server under the row (written ahead, or cached with no foreign key) refuse it.
              if (R.Posted.empty() || P.Cached) {
                ASSERT_EQ(M->State(), dssBrowse) << Step << ": " << Msg;
              } else {
                // Refused: the detail rows stand under it, and the row is posted instead.
                ASSERT_EQ(M->State(), dssInsert) << Step << ": cancel not refused";
                ASSERT_NE(Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)),
                          std::string::npos)
                    << Step << ": " << Msg;
                Keep = true;
              }
            }
            if (Keep) {
              Log += " master post";
              M->Post();
              KeepNewMaster(R);
            }
            break;
          }
          case 8: {
            const bool Commit = Pick(0, 1) == 1;
            // Half the time the changes waiting stay: not applied before the commit, left
            // pending by the rollback (also a detail row under a master row the rollback takes
            // away: see ApplyDetailUpdates).
            // A rollback that gives a master row without a cache its key back leaves the
            // detail's pending rows under the key it takes away: they are no longer shown under
            // the row (the model shows a row under the master key its MID holds).
            const bool Keep = (P.Cached || P.MasterCached) && Pick(0, 1) == 1;
            Log += std::string(Commit ? " commit" : " rollback") + (Keep ? " keeping" : "");
            if (Keep)
              EndTransactionKeeping(Commit);
            else
              EndTransaction(Commit);
            break;
          }
          case 9:
            Log += " refresh";
            M->Refresh();
            break;
          case 10: {  // the master row's name edited
            if (!MOnRow()) break;
            const Integer Id = MRow(), Key = MId();
            const std::string N = FreshName();
            Log += " master edit " + std::to_string(Key) + " " + N;
            M->Edit();
            M->FieldByName(u"N")->SetAsString(Utf8ToString(N));
            M->Post();
            PostMaster(Id, Key, N, false);
            break;
          }
          case 11: {  // the master row deleted; with a foreign key its detail rows first
            if (!MOnRow()) break;
            const Integer Id = MRow(), Key = MId();
            // With a foreign key and both caches, a master delete beside a cached detail row
            // under a cached new master row: the master's new row must be written before the
            // detail's row, its delete after the detail's deletes. Both caches are written in
            // the order their rows were first changed, and applied in turns (ApplyBoth); where
            // neither gets further the program deletes the detail rows under the row itself.
            Log += " master delete " + std::to_string(Key);
            // With a foreign key the user deletes the detail rows first, most of the time; a
            // closed detail deletes none. The rows its filter hides are deleted too: the filter
            // goes off first.
            const bool DetailsFirst = P.ForeignKey && !DClosed && Pick(0, 3) != 0;
            if (DetailsFirst && DFiltered) {
              Log += " detail filter off";
              DFiltered = false;
              D->SetFiltered(false);
            }
            if (DetailsFirst)
              for (D->First(); DOnRow(); D->First()) {
                const Integer Did = DRow();
                Log += " detail delete " + std::to_string(DId());
                D->Delete();
                DeleteDetail(Did);
              }
            // A master without a cache writes its delete at once, and with a foreign key the
            // server refuses it while detail rows stand under the row there: rows the detail
            // did not delete (closed, or not asked to), or whose deletes wait in its cache. The
            // row stays, and so does everything the detail holds under it (its cached new rows
            // and edits do not go with a row that stays; a closed detail stays closed). A cached
            // master's delete waits in its cache, and the apply that writes it meets the same
            // refusal (ApplyMasterUpdates).
            if (P.ForeignKey && !P.MasterCached && DetailsStandUnder(Key)) {
              Log += " refused";
              const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Delete(); }));
              EXPECT_NE(Msg, "(no exception)") << Step << ": a master row with detail rows deleted";
              ASSERT_EQ(M->State(), dssBrowse) << Step << ": " << Msg;
              ASSERT_TRUE(MOnRow()) << Step;
              ASSERT_EQ(MId(), Key) << Step << ": the refused row is not the current one";
              // Now and then the program writes the detail's deletes and deletes the row again.
              if (!DetailsFirst || !P.Cached || DetailApplyRefused() || Pick(0, 1) == 0) break;
              Log += ", detail apply";
              ApplyDetailUpdates();
              ASSERT_TRUE(MOnRow()) << Step;
              ASSERT_EQ(MId(), Key) << Step << ": the master moved with the detail's apply";
              ASSERT_FALSE(DetailsStandUnder(Key)) << Step << ": the model kept rows under it";
              Log += ", master delete again";
            }
            M->Delete();
            DeleteMaster(Id, Key);
            break;
          }
          case 12:  // a cached master row reverted
            if (P.MasterCached && MOnRow()) RevertMaster();
            break;
          case 13:  // the master's cached changes cancelled
            if (P.MasterCached) CancelMasterUpdates();
            break;
          case 14: {  // the master freed or closed while its new row is written ahead
            if (P.MasterCached) break;
            const TNewMaster R = InsertMaster(true);
            const bool Free = Pick(0, 1) != 0;
            Log += Free ? " master freed" : " master closed";
            if (Free) {
              delete M;
              M = nullptr;
              MakeMaster();
            } else {
              M->Close();
            }
            // The row written ahead is posted, with the name set after it.
            KeepNewMaster(R);
            EXPECT_EQ(Tr->PostPendingCount(), 0) << Step;
            M->Open();
            ReopenDetail();
            break;
          }
          case 15: {  // a detail row located and looked up by a value it shows or had
            if (!MOnRow()) break;
            const TMDRows S = Shown();
            const Integer Mid = MId();
            // A row of the master (shown, or with a cached change), or any that once was.
            std::vector<Integer> Ids;
            if (Pick(0, 1)) {
              for (auto& [Id, Row] : Srv.Details)
                if (Row.Mid == Mid) Ids.push_back(Id);
              for (auto& [Id, C] : DCache)
                if (C.Mid == Mid) Ids.push_back(Id);
            }
            if (Ids.empty())
              for (auto& [Id, Names] : Given) Ids.push_back(Id);
            const Integer Id = Ids[static_cast<std::size_t>(Pick(0, Integer(Ids.size()) - 1))];
            const auto& Names = Given[Id];
            const auto& Keys = GivenKeys[Id];
            const bool ByName = Pick(0, 1) != 0;
            // A name or a key it shows, or one it had (the server may still hold it).
            const std::string N = Names[static_cast<std::size_t>(Pick(0, Integer(Names.size()) - 1))];
            const Integer K = Keys[static_cast<std::size_t>(Pick(0, Integer(Keys.size()) - 1))];
            const auto Row = S.Details.find(Id);
            const bool Shows = Row != S.Details.end() && Row->second.Mid == Mid &&
                               (ByName ? Row->second.N == N : Row->second.Key == K) &&
                               (!DFiltered || Passes(Row->second.N));
            const String Field = ByName ? u"N" : u"ID";
            const Variant Value = ByName ? Variant(Utf8ToString(N)) : Variant(K);
            Log += " locate " + std::to_string(Id) +
                   (ByName ? " by " + N : " by key " + std::to_string(K)) +
                   (Shows ? " (shown)" : " (not shown)");
            D->First();
            const Integer Was = DOnRow() ? DId() : -1;
            const bool Found = D->Locate(Field, Value, {});
            EXPECT_EQ(Found, Shows) << Step;
            const Integer ShownKey = Shows ? Row->second.Key : -1;
            EXPECT_EQ(DOnRow() ? DId() : -1, Found ? ShownKey : Was) << Step;
            const Variant L = D->Lookup(Field, Value, u"ID");
            EXPECT_EQ(!VarIsEmpty(L), Shows) << Step;
            if (Shows && !VarIsEmpty(L)) EXPECT_EQ(L.AsInteger(), ShownKey) << Step;
            break;
          }
          case 16: {  // the detail's cached changes applied ahead, the master's taken back
            if (!P.Cached || DCache.empty()) break;
            Log += " detail apply";
            // With a foreign key and both caches the server refuses the detail's rows under a
            // master key the master's cache has not written yet (a new row, a key edit): the
            // apply writes the rows before the first such row and stops there.
            // Without a cache of the master, rows under a master row a rollback took away meet
            // the same refusal (see ApplyDetailUpdates).
            if (ApplyOrderBound)
              DetailApplyStep();
            else
              ApplyDetailUpdates();
            // A cached new master row with applied detail rows under it is not taken back.
            if (P.MasterCached && MOnRow()) {
              if (Pick(0, 1))
                RevertMaster();
              else
                CancelMasterUpdates();
            }
            // The applied rows wait for the transaction's end: it follows, or the run goes on
            // with the transaction open (its rows changed again, re-read, taken back, ...).
            const int End = Pick(0, 2);
            if (End == 2) {
              Log += " left open";
              break;
            }
            Log += End == 1 ? " commit" : " rollback";
            EndTransaction(End == 1);
            break;
          }
          case 17: {  // the master's cached changes applied, the transaction left open
            if (!P.MasterCached || MCache.empty()) break;
            // With a foreign key the master's delete waits for the detail's deletes under it:
            // both are applied then, in the order a commit applies them.
            const bool Both =
                Pick(0, 1) == 1 ||
                (P.ForeignKey && std::any_of(MCache.begin(), MCache.end(), [&](const auto& E) {
                   return E.second.Kind == TPending::Delete &&
                          DetailsOnServer(ServerKeyOfMaster(E.first));
                 }));
            Log += Both ? " both applied" : " master apply";
            if (Both)
              ApplyBoth();
            else
              ApplyMasterUpdates();
            Log += " left open";
            // Its new row taken back at once, sometimes, with the rows applied under it.
            if (MOnRow() && Pick(0, 2) == 0) RevertMaster();
            break;
          }
          case 18: {  // the master, the detail or both closed and opened again
            const int Which = Pick(0, 2);
            Log += Which == 0 ? " master" : Which == 1 ? " detail" : " both";
            Log += " closed and opened";
            if (Which != 1) M->Close();
            if (Which != 0) D->Close();
            if (!M->Active()) M->Open();
            ReopenDetail();
            break;
          }
          case 19: {  // the master's or the detail's filter switched on or off
            const bool Master = Pick(0, 1) == 1;
            bool& On = Master ? MFiltered : DFiltered;
            On = !On;
            Log += std::string(Master ? " master" : " detail") + " filter " + (On ? "on" : "off");
            (Master ? M : D)->SetFiltered(On);
            break;
          }
          case 20: {  // a cached detail row reverted
            if (!P.Cached || !MOnRow()) break;
            D->First();
            D->MoveBy(Pick(0, 2));
            if (!DOnRow()) break;
            Log += " detail revert " + std::to_string(DId());
            RevertDetail(DRow());
            break;
          }
          case 21:  // the detail's cached changes cancelled
            if (!P.Cached) break;
            Log += " detail cancel updates";
            CancelDetailUpdates();
            break;
          case 22:
            Log += " detail refresh";
            D->Refresh();
            break;
          case 23: {  // the master row's key edited, its name too sometimes; or cancelled
            if (!MOnRow()) break;
            const Integer Id = MRow(), Key = MId();
            const std::set<Integer> Had = KeysOfMaster(Id);
            // Cancelled, the edit leaves everything as it was: the detail's cached rows that
            // followed the new key while it was set follow the row's key back. So does a new
            // key the server refuses (a master without a cache, with a foreign key, while detail
            // rows stand under the row there), which the user then cancels.
            const bool Cancel = Pick(0, 3) == 0;
            const bool Refused = P.ForeignKey && !P.MasterCached && DetailsOnServer(Key);
            // Else, with a foreign key the server refuses a new key for a row that detail rows
            // refer to (nothing changes theirs along), and the detail's cached rows that follow
            // the new key could be left under a key the server never holds: the run gives a
            // new key to a master row that no detail row refers to by any key it has.
            if (!Cancel && !Refused && P.ForeignKey && DetailsReferTo(Had)) break;
            const Integer NewKey = NewKeyFor(Had, Key);
            std::string N = Shown().Masters.at(Id).N;
            Log += " master key edit " + std::to_string(Key) + " -> " + std::to_string(NewKey);
            M->Edit();
            M->FieldByName(u"ID")->SetAsInteger(NewKey);
            if (Pick(0, 1)) {
              N = FreshName();
              Log += " " + N;
              M->FieldByName(u"N")->SetAsString(Utf8ToString(N));
            }
            if (Refused && !Cancel) {
              Log += " refused";
              const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Post(); }));
              EXPECT_NE(Msg, "(no exception)") << Step << ": a key detail rows refer to changed";
              EXPECT_EQ(M->State(), dssEdit) << Step;
            }
            if (Cancel || Refused) {
              Log += " cancelled";
              M->Cancel();
              // The rows in the detail's cache followed the new key while it was set, and
              // follow the row's key back: the values are as they were, but a row its apply
              // wrote has been changed since (with the values it had).
              DetailsFollow(Key, NewKey);
              DetailsFollow(NewKey, Key);
              break;
            }
            M->Post();
            PostMaster(Id, NewKey, N, false);
            // The detail's changes waiting under the row follow its new key (rows its filter
            // hides too); its rows without a change, and those it deletes, are the server's and
            // keep theirs.
            DetailsFollow(Key, NewKey);
            break;
          }
          case 24: {  // a detail row's key edited, its name too sometimes
            if (!MOnRow()) break;
            D->First();
            D->MoveBy(Pick(0, 2));
            if (!DOnRow()) break;
            const Integer Id = DRow(), Key = DId();
            const std::vector<Integer>& Keys = GivenKeys[Id];
            const Integer NewKey = NewKeyFor(std::set<Integer>(Keys.begin(), Keys.end()), Key);
            std::string N = Shown().Details.at(Id).N;
            Log += " detail key edit " + std::to_string(Key) + " -> " + std::to_string(NewKey);
            D->Edit();
            D->FieldByName(u"ID")->SetAsInteger(NewKey);
            if (Pick(0, 1)) {
              N = FreshName();
              Log += " " + N;
              D->FieldByName(u"N")->SetAsString(Utf8ToString(N));
            }
            D->Post();
            PostDetail(Id, NewKey, MId(), N, false);
            break;
          }
        }
      } catch (Exception& E) {
        ADD_FAILURE() << Step << ": " << StringToUtf8(E.Message());
      }
      Log += "\n";
      if (HasFailure()) break;
      Compare();
    }
    if (HasFailure()) break;
    Step = "seed " + std::to_string(P.Seed) + " end of sequence " + std::to_string(Seq);
    try {
      const bool Commit = Pick(0, 3) != 0;
      Log += Commit ? "end: commit\n" : "end: rollback\n";
      EndTransaction(Commit);
    } catch (Exception& E) {
      ADD_FAILURE() << Step << ": " << StringToUtf8(E.Message());
      break;
    }
    CompareServer();
    if (HasFatalFailure()) break;
    Compare();
  }
  delete D;
  delete M;
  (void)Db2;
}

INSTANTIATE_TEST_SUITE_P(Seeds, MasterDetailModelDbTest, testing::ValuesIn(MDRuns()),
                         [](const testing::TestParamInfo<TMDParam>& I) {
                           const TMDParam& P = I.param;
                           const std::string Modes =
                               P.MasterKeyMode == P.DetailKeyMode
                                   ? (P.MasterKeyMode ? "KeyMode" : "WholeRows")
                                   : (P.MasterKeyMode ? "MasterKeyModeDetailWholeRows"
                                                      : "MasterWholeRowsDetailKeyMode");
                           return Modes +
                                  (I.param.ForeignKey ? "ForeignKey" : "NoForeignKey") +
                                  (I.param.MasterCached ? "CachedMaster" : "") +
                                  (I.param.Cached ? "CachedDetail" : "") + "Seed" +
                                  std::to_string(I.param.Seed);
                         });

// Seeds that once found a fault, run in CI too: {foreign key, master cached, detail cached,
// master keys only, detail keys only, seed}.
INSTANTIATE_TEST_SUITE_P(
    Found, MasterDetailModelDbTest,
    testing::Values(
        // The detail's rows following a master key edit and its take-back (applied ones too),
        // and a master delete over the detail's applied new rows changed since.
        TMDParam{false, true, true, true, false, 7}, TMDParam{false, false, true, true, true, 206},
        TMDParam{false, true, true, false, false, 239},
        TMDParam{false, true, true, true, true, 336},
        TMDParam{false, false, true, false, true, 457},
        TMDParam{true, false, true, false, true, 300},
        TMDParam{false, true, true, false, true, 12},
        // A detail row's key edit applied after the master's apply made the detail read its
        // rows again: the row waited off the buffer under its old key.
        TMDParam{true, true, true, true, false, 77}, TMDParam{true, true, true, false, false, 195},
        TMDParam{true, true, true, true, true, 400},
        // A master delete after its key edit: the detail's applied new row that followed the
        // edit goes along, whatever key the server holds it under (the model kept it).
        TMDParam{false, true, true, true, false, 981},
        // A detail row applied under a cached new master row, carried along by the row's key
        // edit: the row's take-back is refused, whatever key the server holds the detail row by.
        TMDParam{false, true, true, false, true, 593},
        TMDParam{false, true, true, false, false, 423},
        // Detail rows applied under a master key edit, the master on another row: its
        // CancelUpdates gave the row its key back, and a row the detail had not fetched again
        // was set aside under the key that went.
        TMDParam{false, true, true, false, true, 954},
        // Neither cache got further in turns: the program deleted the detail rows under the
        // master's deleted rows itself, among them rows whose delete the detail's cache held
        // (whole rows): that delete found no row, and the ignore answer settled it as applied.
        TMDParam{true, true, true, true, false, 255},
        // A detail row's cached key edit, another row edited, the detail read again, its changes
        // cancelled: the buffer row still stood on the row with the edit's values, and a Lookup
        // by the row's own key answered the key of the edit taken back (whole rows).
        TMDParam{false, true, true, false, false, 200}),
    [](const testing::TestParamInfo<TMDParam>& I) {
      return "Seed" + std::to_string(I.param.Seed) + "Run" + std::to_string(I.index);
    });

namespace {

class MasterDetailCachedMasterDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }

  // The one number a count select gives, read in the test's transaction.
  Integer Count(const String& Sql) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Open();
    const Integer N = S->Fields()->ColumnAt(0)->GetAsInteger();
    delete S;
    return N;
  }
};

// The walk of a cached master's changes ends on the row that was current: the detail shows the
// rows of that row, not those of the last row the walk processed.
TEST_F(MasterDetailCachedMasterDbTest, AWalkOfTheMastersCachedChangesLeavesTheDetailOnItsRow) {
  struct TCase {
    const char* Name;
    bool Delete;  // else the name of master row 10 is edited
    bool Apply;   // else CancelUpdates
  } Cases[] = {
      {"a delete cancelled", true, false},
      {"a delete applied", true, true},
      {"an edit cancelled", false, false},
      {"an edit applied", false, true},
  };
  Run(u"DELETE FROM MDK");
  Run(u"DELETE FROM MDN");
  Run(u"DELETE FROM MM");
  Run(u"INSERT INTO MM VALUES (10, 'a')");
  Run(u"INSERT INTO MM VALUES (20, 'b')");
  Run(u"INSERT INTO MM VALUES (30, 'c')");
  Run(u"INSERT INTO MDN VALUES (21, 20, 'x')");
  Run(u"INSERT INTO MDN VALUES (22, 20, 'y')");
  Tr->Commit();
  const auto Make = [&](const String& T, const String& Cols, const String& Sets) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    return Q;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* M = Make(u"MM", u"ID, N", u"N = :N");
    M->SetCachedUpdates(true);
    TDA_Query* D = Make(u"MDN", u"ID, MID, N", u"N = :N");
    D->MasterLinks()->SetText(u"MID=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    if (C.Delete) {
      M->Delete();
    } else {
      M->Edit();
      M->FieldByName(u"N")->SetAsString(u"z");
      M->Post();
      M->Next();
    }
    ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 20);
    if (C.Apply)
      M->ApplyUpdates();
    else
      M->CancelUpdates();
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 20);
    std::vector<std::string> Rows;
    for (D->First(); !D->Eof(); D->Next())
      Rows.push_back(std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + "/" +
                     std::to_string(D->FieldByName(u"MID")->GetAsInteger()));
    EXPECT_EQ(Rows, (std::vector<std::string>{"21/20", "22/20"}));
    delete D;
    delete M;
    Tr->Rollback();
  }
}


// A new master row applied in the open transaction and then reverted is deleted by the next
// apply. Detail rows written to the server under it (applied by a cached detail, or posted by one
// without a cache) would be left without their master row, or with a foreign key make that
// delete fail on every apply: the revert is refused, as for a new row not applied. With only
// rows in the detail's cache (or one being inserted) it goes, and takes them along.
TEST_F(MasterDetailCachedMasterDbTest, AnAppliedNewMasterRowIsNotRevertedOverDetailRowsOnTheServer) {
  enum class TDetail { Applied, Posted, Cached, Inserting };
  struct TCase {
    const char* Name;
    bool ForeignKey;
    TDetail Detail;
  } Cases[] = {
      {"an applied detail row", false, TDetail::Applied},
      {"an applied detail row, foreign key", true, TDetail::Applied},
      {"a detail row posted without a cache", false, TDetail::Posted},
      {"a detail row posted without a cache, foreign key", true, TDetail::Posted},
      {"a cached detail row", false, TDetail::Cached},
      {"a cached detail row, foreign key", true, TDetail::Cached},
      {"a detail row being inserted, foreign key", true, TDetail::Inserting},
  };
  const auto Make = [&](const String& T, const String& Cols, const String& Params,
                        const String& Sets) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    return Q;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String T = C.ForeignKey ? u"MDK" : u"MDN";
    Run(u"DELETE FROM MDK");
    Run(u"DELETE FROM MDN");
    Run(u"DELETE FROM MM");
    Tr->Commit();
    TDA_Query* M = Make(u"MM", u"ID, N", u":ID, :N", u"N = :N");
    M->SetCachedUpdates(true);
    TDA_Query* D = Make(T, u"ID, MID, N", u":ID, :MID, :N", u"N = :N");
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(C.Detail != TDetail::Posted);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(70);
    M->FieldByName(u"N")->SetAsString(u"new");
    M->Post();
    M->ApplyUpdates();
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(71);
    D->FieldByName(u"N")->SetAsString(u"d");
    if (C.Detail != TDetail::Inserting) D->Post();
    if (C.Detail == TDetail::Applied) D->ApplyUpdates();
    const bool OnServer = C.Detail == TDetail::Applied || C.Detail == TDetail::Posted;
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->RevertRecord(); }));
    if (OnServer) {
      EXPECT_NE(Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)), std::string::npos) << Msg;
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70);
      EXPECT_FALSE(D->IsEmpty(1));
    } else {
      EXPECT_EQ(Msg, "(no exception)");
      EXPECT_TRUE(M->IsEmpty(1)) << "the reverted row is still shown";
      EXPECT_EQ(D->State(), dssBrowse);
      EXPECT_TRUE(D->IsEmpty(1)) << "the detail's row stayed under a row taken back";
    }
    // The details' deletes go before the master's, its inserts after it.
    if (D->GetCachedUpdates()) D->ApplyUpdates();
    M->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), OnServer ? 1 : 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + T), OnServer ? 1 : 0);
    Tr->Commit();
    delete D;
    delete M;
  }
}


// The rows a filter hides are not shown, but they stand on the server or wait in the cache all
// the same. A new master row taken back (reverted, its cached changes cancelled, deleted) takes
// the detail's hidden cached rows under it along, and is refused over hidden detail rows on the
// server, as for rows shown. The detail's filter hides its row here, or the master's filter hides
// the new master row while CancelUpdates takes it back. Before, a hidden cached detail row stayed
// and was applied under no master row, and a hidden posted one did not refuse the take-back.
TEST_F(MasterDetailCachedMasterDbTest, RowsTheFilterHidesGoWithTheirMasterRowOrRefuseItsTakeBack) {
  enum class TTake { Revert, Cancel, Delete };
  struct TCase {
    const char* Name;
    bool DetailCached;  // else the detail row is posted to the server
    bool MasterHidden;  // the master's filter hides the new row, else the detail's its row
    TTake Take;
  } Cases[] = {
      {"a hidden cached detail row, revert", true, false, TTake::Revert},
      {"a hidden cached detail row, cancel updates", true, false, TTake::Cancel},
      {"a hidden cached detail row, delete", true, false, TTake::Delete},
      {"a cached detail row, hidden master row, cancel updates", true, true, TTake::Cancel},
      {"a hidden posted detail row, revert", false, false, TTake::Revert},
      {"a hidden posted detail row, cancel updates", false, false, TTake::Cancel},
      {"a posted detail row, hidden master row, cancel updates", false, true, TTake::Cancel},
  };
  const auto Make = [&](const String& T, const String& Cols, const String& Params) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    // Rows named "hidden" are not shown while the filter is on.
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"N")->GetAsString() != u"hidden";
    });
    return Q;
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Run(u"DELETE FROM MDK");
      Run(u"DELETE FROM MDN");
      Run(u"DELETE FROM MM");
      Run(u"INSERT INTO MM VALUES (10, 'a')");
      Tr->Commit();
      TDA_Query* M = Make(u"MM", u"ID, N", u":ID, :N");
      M->SetFetchWholeRows(!KeyMode);
      M->SetCachedUpdates(true);
      M->SetFiltered(C.MasterHidden);
      TDA_Query* D = Make(u"MDN", u"ID, MID, N", u":ID, :MID, :N");
      D->SetFetchWholeRows(!KeyMode);
      D->MasterLinks()->SetText(u"MID=ID");
      D->SetCachedUpdates(C.DetailCached);
      D->SetFiltered(!C.MasterHidden);
      auto* Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      D->SetMasterSource(Src);
      M->Open();
      D->Open();
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(70);
      M->FieldByName(u"N")->SetAsString(C.MasterHidden ? u"hidden" : u"new");
      D->Append();
      D->FieldByName(u"ID")->SetAsInteger(71);
      D->FieldByName(u"N")->SetAsString(C.MasterHidden ? u"d" : u"hidden");
      D->Post();
      M->Post();
      if (C.MasterHidden) {
        // The new row is out of sight; the cancel takes it back from another row.
        ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
      } else {
        ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70);
        ASSERT_TRUE(D->IsEmpty(1)) << "the detail row is not hidden";
      }
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        switch (C.Take) {
          case TTake::Revert: M->RevertRecord(); break;
          case TTake::Cancel: M->CancelUpdates(); break;
          case TTake::Delete: M->Delete(); break;
        }
      }));
      if (!C.DetailCached) {
        EXPECT_NE(Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)), std::string::npos)
            << Msg;
        EXPECT_TRUE(M->GetUpdatesPending()) << "the new master row was taken back";
      } else {
        EXPECT_EQ(Msg, "(no exception)");
        EXPECT_FALSE(M->GetUpdatesPending());
        EXPECT_FALSE(D->GetUpdatesPending()) << "the hidden detail row stayed in the cache";
      }
      // What is left is applied (details after their master row) and committed.
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      if (D->GetCachedUpdates() && D->GetUpdatesPending()) D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 70"), C.DetailCached ? 0 : 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), C.DetailCached ? 0 : 1);
      Tr->Commit();
      delete D;
      delete M;
    }
}

}  // namespace
