// The filter db tests' suite over one embedded database whose cases choose the connection's
// character set, with the rows a dataset shows by their ID and the rows the server keeps for a
// text as a query's SQL filter.
#pragma once

#include <vector>

#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace charsetfixtures {

using TIds = std::vector<Integer>;

class CharSetDbTest : public testsupport::EmbeddedSessionTest {
protected:
  // The case's connection, of this character set, and its transaction.
  void Use(const String& Set) {
    Db = NewConnection({.CharSet = Set, .Connect = true});
    Tr = NewTransaction(Db);
  }
  // A query on the case's connection and transaction.
  TDA_Query* QueryOn(const String& Sql) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    return Q;
  }
  // The IDs of the rows the dataset shows, first to last.
  static TIds Rows(TDA_Dataset* D) {
    TIds Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
    return Ids;
  }
  // The rows the server keeps for Text as Q's SQL filter into Out, or the server's message; Q is
  // freed.
  static String FilteredOnServer(TDA_Query* Q, const String& Text, TIds& Out) {
    Q->SetFilterInSQLText(Text);
    Q->SetFiltered(true);
    const String Error = testsupport::MessageOf([&] {
      Q->Open();
      Out = Rows(Q);
    });
    delete Q;
    return Error;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace charsetfixtures
