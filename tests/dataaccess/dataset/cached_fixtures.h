// The pieces the cached-update dataset db tests build their cases from, over the query suite's
// connection and transaction: a query known by its ID column, a cached one that writes its edits,
// and a row renamed.
#pragma once

#include <gtest/gtest.h>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace cachedfixtures {

class KeyedQueryDbTest : public testsupport::QueryDbTest {
protected:
  // A query on the test's connection and transaction whose rows are known by their ID.
  TDA_Query* KeyedQuery(const String& Sql) {
    TDA_Query* Q = NewQuery(Sql);
    TStringList L;
    L.SetText(u"ID");
    Q->SetKeyLinks(&L);
    return Q;
  }
  // The same keeping its changes in the cache; an edit is written with EditSql.
  TDA_Query* CachedQuery(const String& Sql, const String& EditSql, bool WholeRows) {
    TDA_Query* Q = KeyedQuery(Sql);
    Q->GetEditSQL()->SetText(EditSql);
    Q->SetCachedUpdates(true);
    Q->SetFetchWholeRows(WholeRows);
    return Q;
  }
  // The row of this ID given the NAME, posted (into the cache where the dataset keeps one).
  static void Rename(TDA_BDataset* D, Integer Id, const String& Name) {
    ASSERT_TRUE(D->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
};

}  // namespace cachedfixtures
