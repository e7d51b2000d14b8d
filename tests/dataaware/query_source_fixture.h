// The data-aware database tests' common ground: a session connected to the test database, a
// transaction, a buffered query whose state a test may set, and a data source on it. The session
// is the shared fixture's (made for each test, freed with all it owns after it).
#pragma once

#include "DA_DataSource.h"
#include "DA_Grid.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"
#include "StdCtrls.h"

class TStateQuery : public TDA_Query {
public:
  using TDA_Query::TDA_Query;
  using TDA_Dataset::SetState;
};

class QuerySourceTest : public testsupport::EmbeddedSessionTest {
public:
  // Connects and makes the query over Sql with its source; the query is neither prepared nor
  // opened, so a test can set its lists first. The session owns every object made here.
  void MakeQuerySource(const String& Sql) {
    Application->Initialize();
    // No connection character set: every column is described in its own.
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db);
    Q = new TStateQuery(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    Source = new TDA_DataSource(Session);
    Source->SetDataset(Q);
  }

  using EmbeddedSessionTest::Session;  // reached from the tests' helpers
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TStateQuery* Q = nullptr;
  TDA_DataSource* Source = nullptr;
};

// The control tests' form: shown, of the given client size, with a button, Other, at (OtherX,
// OtherY) holding the focus, so that a control made on the form starts without it.
class ControlFormTest : public QuerySourceTest {
public:
  void MakeControlForm(Integer Width, Integer Height, Integer OtherX, Integer OtherY) {
    F = new TForm(nullptr);
    F->SetClientSize(Width, Height);
    Other = new TButton(F);
    Other->SetParent(F);
    Other->SetBounds(OtherX, OtherY, 75, 23);
    F->Show();
    Other->SetFocus();
  }
  void TearDown() override {
    delete F;
    EmbeddedSessionTest::TearDown();
  }

  TForm* F = nullptr;
  TButton* Other = nullptr;
};

// The grid tests' form: 640 x 480 (shown by the test's SetUp once it has added its own), with a
// borderless grid of class TGridClass at (10, 10), ten data rows high, over the query. Open
// prepares and opens the query, binds the grid and paints.
template <class TGridClass>
class GridFormTest : public QuerySourceTest {
public:
  // Data rows of 17 + 1 below a title row of 17 + 1, the top line and the horizontal bar.
  static Integer RowsHigh(Integer Rows) { return 18 * (Rows + 1) + 1 + 16; }
  void MakeGridForm(const String& Sql, const String& KeyLinks) {
    MakeQuerySource(Sql);
    Q->KeyLinks()->SetText(KeyLinks);
    F = new TForm(nullptr);
    F->SetBounds(0, 0, 640, 480);
    G = new TGridClass(F);
    G->SetParent(F);
    G->SetBorderStyle(bsNone);
    G->SetBounds(10, 10, 600, RowsHigh(10));
  }
  void TearDown() override {
    delete F;
    EmbeddedSessionTest::TearDown();
  }
  void Open() {
    Q->Prepare();
    Q->Open();
    G->SetDataSource(Source);
    F->FlushPaint();
  }
  // The framework column of the grid column showing field Name (-1: none).
  Integer ColOf(const Char* Name) {
    for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
      if (G->GetGridFields(i)->FieldName() == Name) return G->GetGridCol(i);
    return -1;
  }

  TForm* F = nullptr;
  TGridClass* G = nullptr;
};
