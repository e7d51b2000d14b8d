// Live datasets over one table keyed by its ID in the dataset db tests: the table's own
// statements write the rows, the DML cache flags make one dataset tell its writes and another hear
// them, a row is read back from the server beside the datasets, another attachment writes and
// commits, and the rows are read again.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"

namespace livetables {

// The ways a query's rows are read again: marked to be read anew where they stand, refreshed,
// or closed and opened.
enum class TReread { Invalidate, Refresh, Reopen };

inline void Reread(TDA_Query* Q, TReread How) {
  if (How == TReread::Invalidate) {
    Q->InvalidateRows();
  } else if (How == TReread::Refresh) {
    Q->Refresh();
  } else {
    Q->Close();
    Q->Open();
  }
}

// Q made live on Table, keyed by Table.ID; Cols are the columns after ID, each written by the
// insert and the edit. WholeRows, where given, is set between the keys and the live request.
inline TDA_Query* MakeLive(TDA_Query* Q, const String& Table, std::initializer_list<String> Cols,
                           std::optional<bool> WholeRows = std::nullopt) {
  String Names = u"ID", Values = u":ID", Sets;
  for (const String& C : Cols) {
    Names += u", " + C;
    Values += u", :" + C;
    Sets += (Sets.empty() ? u"" : u", ") + C + u" = :" + C;
  }
  Q->KeyLinks()->SetText(Table + u".ID");
  if (WholeRows) Q->SetFetchWholeRows(*WholeRows);
  Q->SetRequestLive(true);
  Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (" + Names + u") VALUES (" + Values +
                             u")");
  Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + Sets + u" WHERE ID = :OLD_ID");
  Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
  return Q;
}

// Q reads its rows from where it is asked to, through the ordering link by ID with the row-number
// parameter: Last reads them from the bottom.
inline void ReadFromWhereAsked(TDA_Query* Q) {
  Q->OrderingItems()->SetText(u"By=ID");
  Q->OrderingLinks()->SetText(u"ID=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
  Q->SetOrderingLinkName(u"ID");
  Q->SetOrderingItemNo(1);
}

// Q tells the other datasets of its session its inserts, deletes and edits.
inline TDA_Query* Announcing(TDA_Query* Q) {
  Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
  return Q;
}

// Q takes in the inserts, deletes and edits another dataset tells.
inline TDA_Query* Hearing(TDA_Query* Q) {
  Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
  return Q;
}

// The server's row of Table of that ID as "ID:NAME", "-" where there is none.
inline std::string ServerRow(TDA_Session* Session, TDA_Database* Db, TDA_Transaction* Tr,
                             const String& Table, Integer Id) {
  auto* S = new TDA_Cursor(Session);
  S->SetConnection(Db);
  S->SetTransaction(Tr);
  S->SetSQLText(u"SELECT ID, NAME FROM " + Table + u" WHERE ID = " + IntToStr(Id));
  S->Open();
  std::string R = S->Eof() ? std::string("-")
                           : StringToUtf8(S->Fields()->ColumnAt(0)->GetAsString()) + ":" +
                                 StringToUtf8(S->Fields()->ColumnAt(1)->GetAsString());
  delete S;
  return R;
}

// The rows the server holds of Table (ID, NAME) for the transaction, "ID:NAME," in ID order as
// rowwalks::Listed lists a dataset's (the ID read as text: a key of letters too).
inline std::string ServerRows(TDA_Session* Session, TDA_Database* Db, TDA_Transaction* Tr,
                              const String& Table) {
  auto* S = new TDA_Cursor(Session);
  S->SetConnection(Db);
  S->SetTransaction(Tr);
  S->SetSQLText(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
  S->Open();
  std::string L;
  for (; !S->Eof(); S->Next())
    L += StringToUtf8(S->Fields()->ColumnAt(0)->GetAsString()) + ":" +
         StringToUtf8(S->Fields()->ColumnAt(1)->GetAsString()) + ",";
  delete S;
  return L;
}

// Sql run by another attachment on its own connection Db and transaction Tr, then committed.
inline void RunCommitted(TDA_Session* Session, TDA_Database* Db, TDA_Transaction* Tr,
                         const String& Sql) {
  TDA_Statement S(nullptr);
  S.SetSession(Session);
  S.SetConnection(Db);
  S.SetTransaction(Tr);
  S.SetSQLText(Sql);
  S.ExecSQL();
  Tr->Commit();
}

// D moved to the row whose ID reads Id; false where it has none.
inline bool GoToKey(TDA_Dataset* D, const std::string& Id) {
  for (D->First(); !D->Eof(); D->Next())
    if (StringToUtf8(D->FieldByName(u"ID")->GetAsString()) == Id) return true;
  return false;
}

// D's row Id edited and posted: given the key NewId and the NAME Name, each where not null.
inline void PostKeyed(TDA_Dataset* D, const std::string& Id, const char* NewId, const char* Name) {
  ASSERT_TRUE(GoToKey(D, Id)) << Id;
  D->Edit();
  if (NewId) D->FieldByName(u"ID")->SetAsString(Utf8ToString(NewId));
  if (Name) D->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
  D->Post();
}

}  // namespace livetables
