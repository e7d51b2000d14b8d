// A test suite over one embedded database: a session, a connected database and a transaction
// that does not wait on locks, made anew for each case; NewQuery gives a query on them, Run
// runs DML in that transaction (as another statement of the program would), Connect makes a
// second attachment beside them, OnLiveQuery runs one case's steps on a live query and leaves
// the rows as the suite wrote them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "session_handler_testutil.h"

namespace testsupport {

class QueryDbTest : public EmbeddedSessionTest {
protected:
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = Connect(Tr);
  }
  // A connected attachment of its own with a transaction that does not wait on locks (the
  // test's own, or a second user's beside it).
  TDA_Database* Connect(TDA_Transaction*& T) {
    auto* Cn = NewConnection({.CharSet = CharSet(), .Connect = true});
    T = NewTransaction(Cn, /*LockWait=*/false);
    return Cn;
  }
  // The attachments' character set: none unless a suite's texts need one.
  virtual String CharSet() const { return u""; }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* NewQuery(const String& Sql) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    return Q;
  }
  // Steps run on a live query on Sql, whose modes Shape sets first. Afterwards the row the steps
  // left in an edit or insert is cancelled, the query freed and the transaction rolled back, so
  // that the next case starts from the rows the suite wrote; a fatal failure in the steps ends
  // only that case.
  void OnLiveQuery(const String& Sql, const std::function<void(TDA_Query*)>& Shape,
                   const std::function<void(TDA_Query*)>& Steps) {
    TDA_Query* Q = NewQuery(Sql);
    Q->SetRequestLive(true);
    Shape(Q);
    Steps(Q);
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
  void OnLiveQuery(const String& Sql, const std::function<void(TDA_Query*)>& Steps) {
    OnLiveQuery(Sql, [](TDA_Query*) {}, Steps);
  }
  void Run(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

// The same, with the session's reports recorded (Handler->Reported) instead of shown.
class ReportingQueryDbTest : public QueryDbTest {
protected:
  void SetUp() override {
    QueryDbTest::SetUp();
    Handler = std::make_unique<TRecordingHandler>();
  }
  void TearDown() override {
    QueryDbTest::TearDown();
    Handler.reset();
    DA_ApplicationHandler = nullptr;
  }
  // The first column of every row, walking from the first to the end.
  static std::vector<Integer> Walk(TDA_Query* Q) {
    std::vector<Integer> Ids;
    for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Q->Fields()->Columns(0)->GetAsInteger());
    return Ids;
  }
  std::unique_ptr<TRecordingHandler> Handler;
};

}  // namespace testsupport
