// A test suite over one embedded database: a session, a connected database and a transaction
// that does not wait on locks, made anew for each case; NewQuery gives a query on them, Run
// runs DML in that transaction (as another statement of the program would).
#pragma once

#include <gtest/gtest.h>

#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"

namespace testsupport {

class QueryDbTest : public EmbeddedSessionTest {
protected:
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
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

}  // namespace testsupport
