// A seeded model run of a master and its detail query on an embedded database: the master
// scrolls, detail rows are inserted, posted, cancelled, edited and deleted under existing and
// new master rows (a new master row is written ahead by its first detail row, then posted or
// cancelled: the cancel is refused while a posted detail row stands under it, and takes cached
// detail rows along), and the transaction is committed or rolled back (a cached detail's
// changes applied first, or dropped). After every step the master's current row and the detail
// rows it shows agree with a model of the rows; after every sequence the server's rows of both
// tables equal the model's. The detail table goes without and with a foreign key, its changes
// cached or not. MORVELT_MODEL_SEEDS=n runs n seeds (CI runs a few) from seed
// MORVELT_MODEL_SEED_FROM on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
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
  bool Cached;  // the detail's changes are cached, applied before each commit
  unsigned Seed;
};

std::vector<TMDParam> MDRuns() {
  const testsupport::TModelSeeds S = testsupport::ModelSeeds();
  std::vector<TMDParam> R;
  for (unsigned s = S.From; s < S.From + S.Count; ++s)
    for (bool Fk : {false, true})
      for (bool Cached : {false, true}) R.push_back({Fk, Cached, s});
  return R;
}

// The rows of both tables: master ID -> name; detail ID -> master ID and name.
struct TMDRows {
  std::map<Integer, std::string> Masters;
  std::map<Integer, std::pair<Integer, std::string>> Details;
  bool operator==(const TMDRows&) const = default;
};

class MasterDetailModelDbTest : public testsupport::QueryDbTest,
                                public testing::WithParamInterface<TMDParam> {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // A live query of the program's own row writes over ID, a column and N.
  TDA_Query* NewTable(const String& Table, const std::vector<String>& Names) {
    String Cols, Params, Sets;
    for (std::size_t i = 0; i < Names.size(); ++i) {
      Cols += (i ? u", " : u"") + Names[i];
      Params += (i ? u", :" : u":") + Names[i];
      Sets += (i ? u", " : u"") + Names[i] + u" = :" + Names[i];
    }
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + Table + u" ORDER BY ID");
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->SetRequestLive(true);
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
  std::mt19937 Rng(P.Seed * 7919u + (P.ForeignKey ? 5u : 0u) + (P.Cached ? 11u : 0u));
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
      const Integer Id = Base + Pick(1, 199);
      if (Used.insert(Id).second) return Id;
    }
  };
  int NameNo = 0;
  const auto FreshName = [&] { return "x" + std::to_string(++NameNo); };
  // Masters 10, 20, .. 50 with two detail rows each (the first master none).
  Run(u"DELETE FROM MDK");
  Run(u"DELETE FROM MDN");
  Run(u"DELETE FROM MM");
  TMDRows Com;
  for (Integer m = 10; m <= 50; m += 10) {
    const Integer Id = Base + m;
    Used.insert(Id);
    Com.Masters[Id] = "m" + std::to_string(m);
    Run(u"INSERT INTO MM VALUES (" + IntToStr(Id) + u", 'm" + IntToStr(m) + u"')");
    for (Integer d = 1; d <= 2 && m > 10; ++d) {
      const Integer DId = Base + 500 + m + d;
      Used.insert(DId);
      Com.Details[DId] = {Id, "d" + std::to_string(m + d)};
      Run(u"INSERT INTO " + DTable + u" VALUES (" + IntToStr(DId) + u", " + IntToStr(Id) + u", 'd" +
          IntToStr(m + d) + u"')");
    }
  }
  Tr->Commit();
  // The rows the datasets show: the server's in the transaction, with the detail's cached changes.
  TMDRows Srv = Com;

  TDA_Transaction* Tr2 = nullptr;
  TDA_Database* Db2 = Connect(Tr2);
  TDA_Query* M = NewTable(u"MM", {u"ID", u"N"});
  TDA_Query* D = NewTable(DTable, {u"ID", u"MID", u"N"});
  D->MasterLinks()->SetText(u"MID=ID");
  D->SetCachedUpdates(P.Cached);
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  D->SetMasterSource(Src);
  M->Open();
  D->Open();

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
  const auto MOnRow = [&] { return !M->Eof() && !M->Bof() && !M->IsEmpty(1); };
  const auto DOnRow = [&] { return !D->Eof() && !D->Bof() && !D->IsEmpty(1); };
  const auto DetailsOf = [&](const TMDRows& R, Integer Master) {
    std::vector<std::string> L;
    for (auto& [Id, Row] : R.Details)
      if (Row.first == Master) L.push_back(std::to_string(Id) + ":" + Row.second);
    return L;
  };
  // The master's current row and the detail rows shown under it.
  const auto Compare = [&] {
    SCOPED_TRACE(Step);
    ASSERT_EQ(M->State(), dssBrowse);
    ASSERT_EQ(D->State(), dssBrowse);
    if (!MOnRow()) return;
    const Integer Id = MId();
    ASSERT_TRUE(Srv.Masters.count(Id)) << "master " << Id << " is not on the server";
    ASSERT_EQ(StringToUtf8(M->FieldByName(u"N")->GetAsString()), Srv.Masters[Id]);
    std::vector<std::string> Got;
    for (D->First(); !D->Eof(); D->Next()) {
      ASSERT_EQ(D->FieldByName(u"MID")->GetAsInteger(), Id);
      Got.push_back(std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + ":" +
                    StringToUtf8(D->FieldByName(u"N")->GetAsString()));
    }
    std::sort(Got.begin(), Got.end(), [](const std::string& A, const std::string& B) {
      return std::stoi(A) < std::stoi(B);
    });
    ASSERT_EQ(Got, DetailsOf(Srv, Id)) << "the detail rows of master " << Id;
  };
  const auto CompareServer = [&] {
    SCOPED_TRACE(Step + " (the server)");
    TMDRows Got;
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
    ASSERT_TRUE(Got == Com) << "the server's rows differ from the committed model";
  };
  // The transaction ends; a cached detail's changes are applied before a commit and dropped
  // with a rollback.
  const auto EndTransaction = [&](bool Commit) {
    if (Commit) {
      if (P.Cached) D->ApplyUpdates();
      Tr->Commit();
      if (P.Cached) D->CommitUpdates();
      Com = Srv;
    } else {
      if (P.Cached) D->CancelUpdates();
      Tr->Rollback();
      Srv = Com;
    }
    if (!M->Active()) M->Open();
    if (!D->Active()) D->Open();
  };
  const auto SetDetail = [&](Integer Id, const std::string& N) {
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"N")->SetAsString(Utf8ToString(N));
  };

  for (int Seq = 0; Seq < 5 && !HasFailure(); ++Seq) {
    for (int i = 0; i < 12 && !HasFailure(); ++i) {
      const int Op = Pick(0, 9);
      Step = "seed " + std::to_string(P.Seed) + " sequence " + std::to_string(Seq) + " step " +
             std::to_string(i) + " op " + std::to_string(Op) + " at master " +
             (MOnRow() ? std::to_string(MId()) : std::string("-"));
      Log += Step;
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
            const Integer Id = FreshId();
            const std::string N = FreshName();
            const bool Post = Op == 3;
            Log += " detail insert " + std::to_string(Id) + (Post ? " post" : " cancel");
            D->Append();
            SetDetail(Id, N);
            if (Post) {
              D->Post();
              Srv.Details[Id] = {MId(), N};
            } else {
              D->Cancel();
            }
            break;
          }
          case 5: {  // a detail row edited or deleted
            if (!MOnRow()) break;
            D->First();
            D->MoveBy(Pick(0, 2));
            if (!DOnRow()) break;
            const Integer Id = D->FieldByName(u"ID")->GetAsInteger();
            if (Pick(0, 1)) {
              const std::string N = FreshName();
              Log += " detail edit " + std::to_string(Id) + " " + N;
              D->Edit();
              D->FieldByName(u"N")->SetAsString(Utf8ToString(N));
              D->Post();
              Srv.Details[Id].second = N;
            } else {
              Log += " detail delete " + std::to_string(Id);
              D->Delete();
              Srv.Details.erase(Id);
            }
            break;
          }
          case 6:
          case 7: {  // a new master row with detail rows under it, then posted or cancelled
            const Integer Id = FreshId();
            std::string N = FreshName();
            Log += " master insert " + std::to_string(Id);
            M->Append();
            M->FieldByName(u"ID")->SetAsInteger(Id);
            M->FieldByName(u"N")->SetAsString(Utf8ToString(N));
            std::map<Integer, std::string> Posted;
            const int Rows = Pick(0, 3);
            for (int k = 0; k < Rows; ++k) {
              const Integer DId = FreshId();
              const std::string DN = FreshName();
              const bool Post = Pick(0, 2) != 0;
              Log += " detail " + std::to_string(DId) + (Post ? " post" : " cancel");
              D->Append();
              SetDetail(DId, DN);
              if (Post) {
                D->Post();
                Posted[DId] = DN;
              } else {
                D->Cancel();
              }
            }
            if (Pick(0, 1)) {  // a change after the row was written ahead lands on it too
              N = FreshName();
              Log += " name " + N;
              M->FieldByName(u"N")->SetAsString(Utf8ToString(N));
            }
            bool Keep = Pick(0, 2) != 0;
            if (!Keep) {
              Log += " master cancel";
              const std::string R = StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); }));
              if (Posted.empty() || P.Cached) {
                // Cached detail rows go with the row they were posted under.
                ASSERT_EQ(M->State(), dssBrowse) << Step << ": " << R;
              } else {
                // Refused: the detail rows stand under it, and the row is posted instead.
                ASSERT_EQ(M->State(), dssInsert) << Step << ": cancel not refused";
                ASSERT_NE(R.find(StringToUtf8(E_CannotCancelWithPostedDetails)), std::string::npos)
                    << Step << ": " << R;
                Keep = true;
              }
            }
            if (Keep) {
              Log += " master post";
              M->Post();
              Srv.Masters[Id] = N;
              for (auto& [DId, DN] : Posted) Srv.Details[DId] = {Id, DN};
            }
            break;
          }
          case 8: {
            const bool Commit = Pick(0, 1) == 1;
            Log += Commit ? " commit" : " rollback";
            EndTransaction(Commit);
            break;
          }
          case 9:
            Log += " refresh";
            M->Refresh();
            break;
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
                           return std::string(I.param.ForeignKey ? "ForeignKey" : "NoForeignKey") +
                                  (I.param.Cached ? "Cached" : "") + "Seed" +
                                  std::to_string(I.param.Seed);
                         });
