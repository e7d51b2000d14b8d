// The data-aware database tests' common ground: a session connected to the test database, a
// transaction, a buffered query whose state a test may set, and a data source on it.
#pragma once

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"

class TStateQuery : public TDA_Query {
public:
  using TDA_Query::TDA_Query;
  using TDA_Dataset::SetState;
};

class QuerySourceTest : public testsupport::EmbeddedDatabaseTest {
public:
  // Connects and makes the query over Sql with its source; the query is neither prepared nor
  // opened, so a test can set its lists first. The session owns every object made here.
  void MakeQuerySource(const String& Sql) {
    Application->Initialize();
    Session = new TDA_Session(nullptr);
    Session->SetClientLib(&Lib());
    Db = new TDA_Database(Session);
    // No connection character set: every column is described in its own.
    Db->Params()->SetText(u"USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\nSQL DIALECT=3");
    Db->SetPath(Utf8ToString(Path()));
    Db->Connect();
    Tr = new TDA_Transaction(Session);
    Tr->SetDA_Connection(Db);
    Q = new TStateQuery(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    Source = new TDA_DataSource(Session);
    Source->SetDataset(Q);
  }

  TDA_Session* Session = nullptr;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TStateQuery* Q = nullptr;
  TDA_DataSource* Source = nullptr;
};
