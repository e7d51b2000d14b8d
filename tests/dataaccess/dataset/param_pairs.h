// A master over MMX and a live detail whose parameter (or master field) takes one of the
// master's columns, for the tests of how such a detail judges its rows under a collation: the
// detail's rows by their IDs, and the IDs the server lists under master row 1.
#pragma once

#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace parampairs {

using TIds = std::vector<Integer>;

class PairDbTest : public testsupport::QueryDbTest {
protected:
  String CharSet() const override { return u"UTF8"; }
  void TearDown() override {
    FreePair();
    QueryDbTest::TearDown();
  }
  // The master by MasterSql and a live detail over Table whose parameter P takes the master's
  // column Linked (ByField: whose column CODE is linked to it as a master field); its edit
  // writes CODE and N.
  void OpenPair(const String& MasterSql, const String& Table, const String& Linked, bool Cached,
                bool KeyMode, bool ByField) {
    M = NewQuery(MasterSql);
    M->KeyLinks()->SetText(u"MMX.ID");
    D = NewQuery(u"SELECT ID, CODE, N FROM " + Table + (ByField ? u"" : u" WHERE CODE = :P") +
                 u" ORDER BY ID");
    D->KeyLinks()->SetText(Table + u".ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(Cached);
    D->GetEditSQL()->SetText(u"UPDATE " + Table +
                             u" SET CODE = :CODE, N = :N WHERE ID = :OLD_ID");
    if (ByField)
      D->MasterLinks()->SetText(u"CODE=" + Linked);
    else
      D->MasterParamLinks()->SetText(u"P=" + Linked);
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  // The detail's rows by their IDs.
  TIds Listed() {
    TIds Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
    return Ids;
  }
  // The IDs the server lists under the master's value of Linked (the test's transaction).
  TIds ServerIds(const String& Table, const String& Linked) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT D.ID FROM " + Table + u" D JOIN MMX ON MMX.ID = 1 AND D.CODE = MMX." +
                  Linked + u" ORDER BY D.ID");
    S->Open();
    TIds R;
    for (; !S->Eof(); S->Next()) R.push_back(S->Fields()->ColumnAt(0)->GetAsInteger());
    delete S;
    return R;
  }
  void FreePair() {
    delete D;
    delete M;
    D = M = nullptr;
    if (Tr->Started()) Tr->Rollback();
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
  TDA_DataSource* Src = nullptr;
};

}  // namespace parampairs
