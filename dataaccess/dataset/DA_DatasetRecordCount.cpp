// The record count: how many rows an open of the dataset gives, asked of the server.
//
// The record count prepares an unopened dataset, also one prepared already, so a changed section is
// counted (-1 when it cannot); a server count with cached changes pending adds those not yet
// applied; it asks OnGetRecordCount when set, and counts a SELECT with row limits (FIRST/SKIP,
// ROWS, OFFSET/FETCH) as a derived table, so the limits hold; 64-bit. SysGetCursorRecordCount runs
// SysBeforeExecute first (the BeforeExecute event, setBeforeExecute, setParamsUpdateData), so the
// count sees the parameter values the open would; the count statement runs in the open cursor's
// transaction, else the one a cursor would read in, and describes its own output (an INTEGER count
// of an old on-disk structure arrives widened like a BIGINT). A SELECT DISTINCT is counted by the
// server through the derived-table form (sql/DA_SQLStringListCount.cpp), open or closed; other
// aggregates count by fetching, and CallsAggregate skips a call followed by OVER (IsWindowCall: a
// window function gives a value per row). FCursorRecordCountValid is cleared by every Open and
// every SysRefresh that reads the rows again (DA_DatasetOpen.cpp), so the count follows rows
// deleted or rolled back meanwhile.
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetInternal.h"
#include "DA_ParseSQL.h"
#include "DA_Transaction.h"
#include "Guards.h"

Int64 TDA_Dataset::RecordCount() {
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  const Int64 Count = SysRecordCount();
  return Count;
}

Int64 TDA_Dataset::SysRecordCount() {
  // A closed dataset prepares also when it is prepared already: its statement may have changed
  // since (a section written), and the count must be of the rows an open would give.
  if (!Active()) {
    try {
      SysPrepare();
    } catch (EDA_Error&) {
      return -1;
    }
  }
  if (!Prepared()) return -1;
  if (FState == dssSearch && FMasterSearch)
    if (TDA_Dataset* M = GetMasterSource(); M && M->State() == dssSearch)
      return M->SysRecordCount();
  if (!FCursorRecordCountValid) {
    FCursorRecordCount = SysGetCursorRecordCount();
    FCursorRecordCountValid = true;
  }
  return FCursorRecordCount + (FState == dssInsert ? 1 : 0);
}

namespace {

constexpr Integer MaxInt = 2147483647;

// The SELECT as a derived table of the count: the rows it returns, limits included. Locking
// clauses have no place in a derived table; the column list names every column once.
String LimitedCountSQL(String S, Integer ColumnCount) {
  for (auto* F : {&FindSQLWithLock, &FindSQLForUpdate}) {
    Integer B = 0, E = 0;
    if (F(S, B, E)) S = Copy(S, 1, B - 1) + Copy(S, E + 1, MaxInt);
  }
  String Cols;
  for (Integer i = 1; i <= ColumnCount; ++i) Cols += (i > 1 ? u", C" : u"C") + IntToStr(i);
  return u"SELECT COUNT(*) FROM (\r\n" + Trim(S) + u"\r\n) DA_COUNTED (" + Cols + u")";
}

}  // namespace

bool DA_SelectHasRowLimits(const String& S) {
  Integer B = 0, E = 0;
  if (FindRecordRows(S, B, E) || FindSQLOffset(S, B, E) || FindSQLFetch(S, B, E)) return true;
  Integer SB = 0, SE = 0;
  if (!FindSQLSelect(S, SB, SE, true, 0)) return false;
  Integer FB = 0, FE = 0, KB = 0, KE = 0;
  return FindSQLFirstAndSkip(S, FB, FE, KB, KE, SB, SE) && (FB > 0 || KB > 0);
}

Int64 TDA_Dataset::SysGetCursorRecordCount() {
  if (!Prepared()) return -1;
  // The count must see the parameters the open would see: the BeforeExecute handler and the
  // controls bound to the parameters fill them in first.
  SysBeforeExecute();
  // Only a search has criteria to apply. In an edit or insert the controls' pending text belongs
  // to the row and is written by its post: a count asked meanwhile (a grid painting its scroll
  // bar) must not push half-typed text into the columns, nor raise its validation errors.
  if (FState == dssSearch) SysPostSearch(false);
  if (FOnGetRecordCount) {
    Int64 Count = -1;
    FOnGetRecordCount(this, Count);
    return Count;
  }
  // The count is built from the server text in client form, where every parameter carries its
  // name (a "?" without one as PRM_n by its place in the whole text) and so binds to the
  // dataset's parameter of that name. The text as written would leave the "?" bare: the count
  // drops the select list, and the counter would number the "?" left afresh, each taking the
  // value of another.
  String Server;
  MakeClientSQL(GetServerSQL(), Server, ParamChar());
  if (Server.empty()) Server = FServerSQL->Text();
  String CountSQL;
  if (DA_SelectHasRowLimits(Server) && Fields()->ColumnCount() > 0) {
    CountSQL = LimitedCountSQL(Server, Fields()->ColumnCount());
  } else {
    // A list of this dataset's own: it knows the columns a "*" stands for and the server.
    TDA_SQLStrings Named(this);
    Named.SetText(Server);
    CountSQL = Named.GetParsedSQLInfo()->GetCountSQL();
  }
  if (CountSQL.empty()) return -1;
  // The server counts with COUNT(*), a 64-bit value: it is read as one (the counter describes
  // its own output, so an old structure's INTEGER count arrives widened the same way). It runs
  // in the open cursor's transaction, else the one a cursor would read in, so it counts the
  // rows the cursor sees.
  TDA_Statement Counter(nullptr);
  Counter.SetSession(DA_Session());
  Counter.SetConnection(DA_Connection());
  Counter.SetTransaction(FCursorIsOpen ? FCursorIsOpen
                                       : CheckTransaction(true, tmReadCursor, true));
  Counter.SetParamChar(ParamChar());
  Counter.SetSQLText(CountSQL);
  Counter.Prepare();
  for (Integer i = 0; i < Counter.ParamCount(); ++i) {
    TDA_Column* P = Counter.Params()->Columns(i);
    if (TDA_Column* Mine = FindParam(P->FieldName())) P->SetAsVariant(Mine->GetAsVariant());
  }
  Counter.ExecSQL();
  return Counter.Fields()->Columns(0)->GetAsInt64();
}
