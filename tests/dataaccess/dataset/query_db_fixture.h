// A test suite over one embedded database: a session, a connected database and a transaction
// that does not wait on locks, made anew for each case; NewQuery gives a query on them, Run
// runs DML in that transaction (as another statement of the program would), Connect makes a
// second attachment beside them.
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
