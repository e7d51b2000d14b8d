// Cached live queries the dataset db tests make on a table keyed by its ID and free again after
// each case: a master-detail chain ORGS and DET by ORG, and the rows of RP (or another table
// seeded alike: 10 to 100, named n10 to n100) as seeded, as the server holds them, put back as
// seeded, and written from a dataset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "Guards.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace chainfixtures {

// ORGS 1 to 3 with DET rows under each: 10 under 1, 20 and 21 under 2, 30 under 3.
inline std::string ChainScript() {
  return "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO ORGS VALUES (1, 'one');"
         "INSERT INTO ORGS VALUES (2, 'two');"
         "INSERT INTO ORGS VALUES (3, 'three');"
         "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, NAME VARCHAR(20));"
         "INSERT INTO DET VALUES (10, 1, 'd10');"
         "INSERT INTO DET VALUES (20, 2, 'd20');"
         "INSERT INTO DET VALUES (21, 2, 'd21');"
         "INSERT INTO DET VALUES (30, 3, 'd30');";
}

// Table (ID, NAME): rows 10, 20, ..., 100 named n10 ... n100.
inline std::string RowsScript(const std::string& Table) {
  std::string S = "CREATE TABLE " + Table + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 10; i <= 100; i += 10)
    S += "INSERT INTO " + Table + " VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) +
         "');";
  return S;
}

// RP: rows 10, 20, ..., 100 named n10 ... n100.
inline std::string RpScript() { return RowsScript("RP"); }

// The rows of RP as seeded, listed "ID:NAME,", with Add right after the row keyed After (-1: at
// the end) and the row keyed Without left out.
inline std::string Seeded(const std::string& Add = "", Integer After = -1, Integer Without = 0) {
  std::string S;
  for (Integer i = 10; i <= 100; i += 10) {
    if (i != Without) S += std::to_string(i) + ":n" + std::to_string(i) + ",";
    if (i == After) S += Add;
  }
  if (After < 0) S += Add;
  return S;
}

// The rows of a table seeded as RowsScript seeds it, listed "ID:NAME,", with Adds[k].second
// listed right after the row keyed Adds[k].first (-1: at the end; 0: before every row) and the
// rows keyed in Without left out.
inline std::string SeededRows(const std::vector<std::pair<Integer, std::string>>& Adds = {},
                              const std::vector<Integer>& Without = {}) {
  std::string S;
  for (const auto& [After, Row] : Adds)
    if (After == 0) S += Row;
  for (Integer i = 10; i <= 100; i += 10) {
    if (std::find(Without.begin(), Without.end(), i) == Without.end())
      S += std::to_string(i) + ":n" + std::to_string(i) + ",";
    for (const auto& [After, Row] : Adds)
      if (After == i) S += Row;
  }
  for (const auto& [After, Row] : Adds)
    if (After < 0) S += Row;
  return S;
}

// A suite whose queries and data sources are freed after each case, the transaction rolled back.
class MadeQueriesDbTest : public testsupport::QueryDbTest {
protected:
  void TearDown() override {
    Drop();
    QueryDbTest::TearDown();
  }
  void Drop() {
    for (auto It = Made.rbegin(); It != Made.rend(); ++It) delete *It;
    Made.clear();
    Master = Detail = nullptr;
    Source = nullptr;
    if (Tr->Started()) Tr->Rollback();
  }
  // A live query on Table (ID first) ordered by ID with the update SQL for Cols, its changes
  // kept in the cache unless CachedUpdates is off.
  TDA_Query* Cached(const String& Table, const std::vector<String>& Cols, bool WholeRows,
                    bool CachedUpdates = true) {
    String List, Params, Sets;
    for (const String& C : Cols) {
      List += (List.empty() ? u"" : u", ") + C;
      Params += (Params.empty() ? u":" : u", :") + C;
      Sets += (Sets.empty() ? u"" : u", ") + C + u" = :" + C;
    }
    TDA_Query* Q = NewQuery(u"SELECT " + List + u" FROM " + Table + u" ORDER BY ID");
    Made.push_back(Q);
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (" + List + u") VALUES (" + Params +
                               u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(CachedUpdates);
    return Q;
  }
  // ORGS as the master, DET its detail by ORG.
  void OpenChain(bool WholeRows) {
    Master = Cached(u"ORGS", {u"ID", u"NAME"}, WholeRows);
    Master->Open();
    Source = new TDA_DataSource(Session);
    Made.push_back(Source);
    Source->SetDataset(Master);
    Detail = Cached(u"DET", {u"ID", u"ORG", u"NAME"}, WholeRows);
    Detail->MasterLinks()->SetText(u"ORG=ID");
    Detail->SetMasterSource(Source);
    Detail->Open();
  }
  // A retaining rollback or a lose point; Anew: the client has no retaining rollback, so the
  // transaction is rolled back and started anew.
  std::string EndRetaining(bool LosePoint, bool Anew) {
    TDA_ClientLib* Lib = Session->DA_ClientLib();
    const auto Retaining = Lib->isc_rollback_retaining;
    auto Back = OnScopeExit([&] { Lib->isc_rollback_retaining = Retaining; });
    if (Anew) Lib->isc_rollback_retaining = nullptr;
    return rowwalks::Raised([&] { LosePoint ? Tr->LosePoint() : Tr->RollbackRetaining(); });
  }
  // RP's rows on the server, "ID:NAME," in ID order.
  std::string Server() { return ServerRows(u"RP"); }
  // RP as seeded again, committed.
  void Reseed() { ReseedRows(u"RP"); }
  // The rows of a table keyed by ID with a NAME, "ID:NAME," in ID order, as the server holds them.
  std::string ServerRows(const String& Table) {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
    S.Open();
    std::string R;
    for (; !S.Eof(); S.Next())
      R += std::to_string(S.Fields()->ColumnAt(0)->GetAsInteger()) + ":" +
           StringToUtf8(S.Fields()->ColumnAt(1)->GetAsString()) + ",";
    return R;
  }
  // Table (ID, NAME) as RP is seeded: rows 10 to 100 named n10 to n100, committed.
  void ReseedRows(const String& Table) {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM " + Table);
    for (int i = 10; i <= 100; i += 10)
      Run(u"INSERT INTO " + Table + u" VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"')");
    Tr->Commit();
  }
  // The row being inserted or edited given this ID and NAME, posted.
  static void Set(TDA_Dataset* D, Integer Id, const String& Name) {
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  std::vector<TDA_Component*> Made;
  TDA_Query* Master = nullptr;
  TDA_Query* Detail = nullptr;
  TDA_DataSource* Source = nullptr;
};

}  // namespace chainfixtures
