// The update statements: one per kind of row write (modify, insert, delete, lock, refresh) that
// an update SQL object prepares, binds from the dataset's current row, runs and, where the
// server answers with values, writes back into the row.
//
// Each execution runs under an SQL save point: a row count other than one is rolled back to it
// before "Multiple records …" or "… not located …" is raised, so no multi-row change survives.
// TDA_UpdateDSQL::ExecuteDML sets no save point on a ServerAutoCommit transaction (the server keeps
// none past the statement): a write there that hit several rows is reported and stays written (the
// post records it as written). The three save point texts (SAVEPOINT DA_ROW_WRITE, ROLLBACK TO
// SAVEPOINT DA_ROW_WRITE, RELEASE SAVEPOINT DA_ROW_WRITE ONLY) are prepared once per statement and
// attachment on handles from the connection's cache (TDA_UpdateDSQL::Savepoint) and run by handle
// in whatever transaction the write runs in; they go back with the statement's SysDeallocate (the
// dataset unprepares, the connection disconnects), and handles of an attachment that is gone are
// dropped, never freed. Run as immediate texts, parsed by the server for every row, they cost more
// than the write itself; without a started transaction on an attached connection the step still
// runs as an immediate text. A cached apply keeps one save point per row, so a refused row leaves
// nothing of itself and the rows before it stay written in the transaction. A generated text that
// writes one row of a table at most runs without that save point (WritesOneRowAtMost, decided when
// the text is prepared, read back through TDA_UpdateDSQL::GuardsEachRow): an INSERT ... VALUES into
// a relation that has a primary or unique key (only a table has one), or an UPDATE or DELETE whose
// old-value parameters compare every column of one such key (the connection's schema cache lists
// them, sciTableKeys). Such a write cannot change several rows, and the server undoes a statement
// that fails as a whole, its triggers' writes included, also in a transaction without its own undo
// log (the db tests pin this). Such an insert does not ask its row count (it is one when the
// statement ran), and such an update or delete takes a RETURNING value that is not NULL as its one
// row hit, asking the count only when there is none or all are NULL (OneRowWritten): a guarded
// write makes four client calls per row (save point, write, count, release), an unguarded insert
// one, an unguarded update one or two. Texts run at once (ExecImmedDML: per-row texts with
// RETURNING, the other relations of a positioned write) and the application's own texts keep their
// save point; with several statements per row (a positioned write over several relations) each
// statement keeps its own. The generated text of a prepared kind is built (GetSQLText) and prepared
// once, and run for every row while the statement stays prepared and what the text is built from
// stays the same (TGeneratedShape: the kind's mode, the insert mode, UseReturningClause,
// connection, transaction, fields row and its column count, KeyRelation, the key links, the cursor
// name of a positioned mode); the dataset's unprepare, a change of a DML list or of the read-only
// columns, and a per-row or application's text on the same statement forget it. A prepared text
// that finds no row is retried once with the per-row IS NULL text in a separate statement whose own
// RETURNING values alone reach the row. The application's own text is retried only when one of its
// old-value parameters held NULL: otherwise its own conditions turned the row down (another user
// changed it since it was read) and the generated text, which ignores them, would write over that
// change; the miss is reported. Executions inside a write do not activate the transaction: the
// write is recorded on the dataset (FPostToServerTran) and the post activates it when done.
// Parameter values are copied into the statement's parameters before each execution (not bound to
// the row buffers): the stored bytes where the parameter holds the same kind of value (a CHAR
// column's parameter is a VARCHAR of its length), so a column shown as a boolean or with a display
// conversion reaches the server as it was read; RETURNING values come back the same way. A
// generated text never merges parameters of one name (its new and old value of a key column are two
// placeholders); the application's text does. The cursor-row hooks write through the virtual
// SQL_EditRow/SQL_InsertRow/ SQL_DeleteRow/SQL_LockRow, which the buffered dataset overrides to put
// its key or its positioned fields cursor in place (that cursor takes the dataset's RequestLive and
// modes, so a positioned mode composes FOR UPDATE); a delete the server carried out ends in
// SysRemoveCursorRow(kind), which takes the row out of the buffer (or marks a kept one).
//
// Row-write parameters and output: binary blobs go in as their bytes (LoadParams with SetBlobData,
// old values through GetOldAsRawString), and the read before a row lock (SysUpdateOperation,
// ukiLock) loads every blob through GetAsRawString. TakeOutput runs SysBeforeDMLExecuteWithOutput
// first (the cached-update save point), compares a returned binary blob by its bytes (a VARCHAR by
// its counted bytes only: what a longer text left past the length is no difference), and records a
// returned value that differs from the row's on the row's node as a cntReturnedValue conflict
// (status applied, returned and replaced value); a blob or array of the same value that comes
// back under another id (the server's copy of a stored id written again) takes that id, with no
// conflict; the node is repacked. LastExecutedSQL(Kind) gives the prepared text when it ran, then
// "/* Execute Immediate */" and the texts run once besides it
// (today the NULL-key retry, a prepared statement of its own); it is cleared when a row operation
// starts, not by CheckDSQLNeedsInit, which read-only questions reach too. It is made when asked: a
// write keeps the texts it ran as given, and they are trimmed, ended with ";" and joined by line
// breaks only then.
//
// Immediate execution (TDA_UpdateDSQL::ExecImmedDML): a text built for one row (the per-row kinds
// of the update modes) that has RETURNING runs once through the client's exec-immed2 call, never
// prepared; its placeholders point at the columns' buffers (new values, then old ones) and the
// returned values arrive in a buffer of their own, then reach the row through ApplyOutput (the code
// the prepared statement's TakeOutput ends in: conflicts, node repacked). A returned blob id other
// than the row's is read in the write's transaction and compared by its contents, as the prepared
// statement's output is; returned arrays are not taken. Per-row texts without RETURNING are prepared (again
// only when the text changes) and executed with their row counts. A text that returns only NULLs
// wrote no row it can show: "Statement failed to return results" (sender the dataset); it runs
// under the same row save point as a prepared write, so that failure, or a server error such as an
// UPDATE with RETURNING that found two rows, leaves nothing written.
#include "DA_UpdateSQL.h"

#include <cstring>
#include <vector>

#include "DA_BlobTransfer.h"
#include "DA_ColumnArray.h"
#include "DA_ColumnBlob.h"
#include "DA_ColumnText.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_NodeRecord.h"
#include "DA_DatasetConsts.h"
#include "DA_Parse.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

// ---- TDA_UpdateDSQL ---------------------------------------------------------------------------

TDA_UpdateDSQL::TDA_UpdateDSQL(TDA_UpdateSQL* AParent, TDA_Dataset* ADataset,
                               TDA_UpdateKind AKind)
    : TDA_Statement(AParent), FParent(AParent), FParentDataset(ADataset), FUpdateKind(AKind) {
  SetOnErrorEx([AParent](TObject* Sender, ISC_STATUS Code, const TDA_StatusVector& Status,
                         TStrings* Msg, TStrings* Codes, Integer SQLCode, TStrings* SQLMsg,
                         TStrings* SQL, bool& Raise) {
    AParent->DoHandleError(Sender, Code, Status, Msg, Codes, SQLCode, SQLMsg, SQL, Raise);
  });
}

TDA_UpdateDSQL::~TDA_UpdateDSQL() {
  ClearExecImmedBuffers();
  RunQuietly(u"TDA_UpdateDSQL destructor", [this] { FreeSavepoints(false); });
}

void TDA_UpdateDSQL::SysDeallocate(bool AllowCache) {
  FreeSavepoints(AllowCache);
  TDA_Statement::SysDeallocate(AllowCache);
}

void TDA_UpdateDSQL::FreeSavepoints(bool AllowCache) {
  TDA_Connection* C = FSavepointConnection;
  const bool Live = C && C == DA_Connection() && C->Connected() && C->dbHandle() == FSavepointDb;
  for (isc_stmt_handle& H : FSavepointHandles) {
    if (H && Live) C->DeallocateStmtHandle(H, AllowCache);
    H = 0;
  }
  FSavepointConnection = nullptr;
  FSavepointDb = 0;
}

void TDA_UpdateDSQL::Savepoint(TSavepointStep Step, TDA_Transaction* Tr) {
  // A transaction whose server commits every statement keeps no save point past the statement.
  if (Tr->ServerAutoCommit()) return;
  static const Char* const Texts[] = {u"SAVEPOINT DA_ROW_WRITE",
                                      u"ROLLBACK TO SAVEPOINT DA_ROW_WRITE",
                                      u"RELEASE SAVEPOINT DA_ROW_WRITE ONLY"};
  const String Text = Texts[Step];
  TDA_Connection* C = DA_Connection();
  // Not on a started transaction of an attached connection (the write starts it, or runs
  // without one): the text runs as any other, which starts and books what it needs.
  if (!C || !C->Connected() || !Tr->Started() || !CheckSession(false)) {
    ExecuteImmediate(Text, nullptr, tmWriteDML);
    return;
  }
  if (C != FSavepointConnection || C->dbHandle() != FSavepointDb) {
    FreeSavepoints(false);
    FSavepointConnection = C;
    FSavepointDb = C->dbHandle();
  }
  TDA_Session* S = DA_Session();
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  isc_stmt_handle& H = FSavepointHandles[Step];
  TDA_StatusVector Status{};
  ISC_STATUS Rc = 0;
  if (!H) {
    C->AllocateStmtHandle(H);
    const RawByteString Bytes = EncodeText(Text);
    Rc = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), &H, DA_SQLTextLength(Bytes),
                             Bytes.data(), Dialect, nullptr);
    if (Rc) C->DeallocateStmtHandle(H, false);
  }
  if (!Rc) Rc = S->isc_dsql_execute(Status.data(), Tr->PtrHandle(), &H, Dialect, nullptr);
  C->TouchKeepAlive();
  if (Rc) {
    TRestore<const String*> Failing(FImmediateSQL, &Text);
    S->HandleException(this, Rc, Status, true);
  }
}

String TDA_UpdateDSQL::LastExecutedImmedSQL() const {
  String R;
  for (const String& T : FLastExecutedImmedTexts) {
    if (!R.empty()) R += u"\r\n";
    R += Trim(T) + u";";
  }
  return R;
}

TDA_StatementType TDA_UpdateDSQL::KnownStatementType() {
  return FStmtType != stUnknown ? FStmtType : GetStatementType();
}

void TDA_UpdateDSQL::PrepareCustomDML(const String& Text) {
  if (Prepared() && SQL()->Text() == Text) return;
  FBinds.clear();
  FReturnedCols.clear();
  FStmtType = stUnknown;
  FCombineDuplicateParams = true;
  FCustomText = true;
  FOneRowAtMost = false;
  Unprepare();
  SetSQLText(Text);
  {
    auto Undo = OnScopeFailure([this] {
      FBinds.clear();
      FReturnedCols.clear();
      Unprepare();
    });
    Prepare();
    BindParams();
  }
  SetCustomSyncFlags();
  // The type from the first word of the application's text, past the comment that names it.
  String Body = Trim(Text);
  if (StartsStr(u"/*", Body))
    if (const auto End = Body.find(u"*/"); End != String::npos) Body = Trim(Body.substr(End + 2));
  const String First = UpperCase(Body).substr(0, 7);
  if (StartsStr(u"INSERT", First)) FStmtType = stInsert;
  else if (StartsStr(u"UPDATE", First)) FStmtType = stUpdate;
  else if (StartsStr(u"DELETE", First)) FStmtType = stDelete;
  else if (StartsStr(u"EXECUTE", First)) FStmtType = stExecProcedure;
}

void TDA_UpdateDSQL::PrepareDML(const String& Text, const TDA_GeneratedDML& G) {
  const bool Fresh = !Prepared() || FPreparedDMLText != Text;
  if (Fresh) {
    FPreparedDMLText.clear();
    FBinds.clear();
    FReturnedCols.clear();
    // Each placeholder stands for its own value, even where two name the same column (its new
    // and its old value): they are bound by position, never merged by name.
    FCombineDuplicateParams = false;
    FCustomText = false;
    Unprepare();
    SetSQLText(Text);
    auto Undo = OnScopeFailure([this] { Unprepare(); });
    Prepare();
    FPreparedDMLText = Text;
    // Decided once per prepared text: the same text writes the same rows' worth.
    FPreparedOneRowAtMost = FParent->WritesOneRowAtMost(FUpdateKind, G);
  }
  FBinds = G.Binds;
  FReturnedCols = G.Returned;
  FStmtType = G.StmtType;
  FRowReturned = !FReturnedCols.empty();
  FUpdateSyncFlags = TDA_UpdateSyncFlags();
  if (G.MustSync) FUpdateSyncFlags.Include(usfMustSync);
  if (G.MustReturnRow) FUpdateSyncFlags.Include(usfMustReturnRow);
  if (ParamCount() != BoundCount()) {
    Unprepare();
    throw EDA_Error(this, E_ParamCountMismatch);
  }
  FOneRowAtMost = FPreparedOneRowAtMost;
}

bool TDA_UpdateDSQL::ComparedANull() const {
  for (const TBind& B : FBinds)
    if (B.Old && B.Col->OldIsNull()) return true;
  return false;
}

bool TDA_UpdateDSQL::RetryWithIsNull(TDA_Transaction* Tr) {
  // The application's own text can have missed the row through a NULL only when it was given
  // one to compare. Otherwise its own conditions turned the row down (another user changed it
  // since it was read), and the generated text, which knows nothing of them, would write over
  // that change and report success.
  if (FCustomText && !ComparedANull()) return false;
  String Text;
  bool WroteNull = false;
  TDA_GeneratedDML G;
  if (!FParent->GetSQLText(FUpdateKind, Text, String(), true, WroteNull, G) || !WroteNull)
    return false;
  TDA_UpdateDSQL* R = FParent->RetryDSQL(FUpdateKind);
  R->PrepareDML(Text, G);
  R->FIsRetry = true;
  auto Reset = OnScopeExit([R] { R->FIsRetry = false; });
  bool Hit = false;
  // The retried text is what ran for this row after the prepared one.
  FLastExecutedImmedTexts.push_back(Text);
  R->ExecuteDML(Tr, Hit);
  FKeyAffected = R->FKeyAffected;
  return Hit;
}

void TDA_UpdateDSQL::SetCustomSyncFlags() {
  FUpdateSyncFlags = TDA_UpdateSyncFlags();
  if (FUpdateKind != ukiModify && FUpdateKind != ukiInsert && FUpdateKind != ukiLock) return;
  const String KeyRel = FParentDataset->GetSysKeyRelation();
  TDA_Row* Out = Fields();
  auto Returned = [Out](TDA_Column* C) {
    TDA_Column* X = nullptr;
    return Out->ColumnCount() > 0 && Out->GetByName(C->FieldName(), X) && X;
  };
  TDA_Row* F = FParentDataset->Fields();
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    TDA_Column* C = F->Columns(i);
    // Calculated columns are the program's own: neither written nor read from the server.
    if (C->IsCalculated()) continue;
    if (KeyRel.empty() || (CompareLinkIdentifier(C->RelAliasName(), KeyRel) != 0 &&
                           CompareLinkIdentifier(C->RelName(), KeyRel) != 0)) {
      FUpdateSyncFlags.Include(usfMustSync);
      return;
    }
    if (C->Computed() ||
        (FUpdateKind == ukiInsert && C->IsDefaulted() && !FindParam(C->FieldName()))) {
      if (!Returned(C)) {
        FUpdateSyncFlags.Include(usfMustSync);
        return;
      }
      FUpdateSyncFlags.Include(usfMustReturnRow);
    } else if (!Returned(C)) {
      FUpdateSyncFlags.Include(usfHasColsNotInRowReturned);
    }
  }
}

namespace {
// The name without its quotes (the parser may keep them around the whole name or around the
// part after the prefix) and without a prefix ("OLD_", "OLD."), or "" when it lacks it.
String StripPrefix(const String& Name, const String& Prefix) {
  String Bare;
  for (Char c : Name)
    if (c != u'"') Bare += c;
  if (StartsStr(Prefix, UpperCase(Bare))) return Bare.substr(Prefix.size());
  return String();
}
// The column a prefixed name's rest names. A quoted name keeps its letter case: over the
// columns "Name" and NAME, :"NEW_Name" is "Name" (looked up without its quotes, the rest named
// NAME, and the post wrote NAME's value into "Name" while reporting success). Another letter
// case of a quoted rest still finds its column as before.
TDA_Column* FindPrefixedColumn(TDA_Dataset* D, const String& Name, const String& Rest) {
  if (Rest.empty()) return nullptr;
  if (Name.find(u'"') != String::npos) {
    TDA_Row* F = D->Fields();
    for (Integer i = 0; i < F->ColumnCount(); ++i) {
      String FN;
      for (Char c : F->Columns(i)->FieldName())
        if (c != u'"') FN += c;
      if (FN == Rest) return F->Columns(i);
    }
  }
  return D->FindField(Rest);
}
}  // namespace

void TDA_UpdateDSQL::BindParams() {
  TDA_Row* P = Params();
  for (Integer i = 0; i < P->ColumnCount(); ++i) {
    TDA_Column* Prm = P->Columns(i);
    const String Name = Prm->FieldName();
    // The parameter's own name comes first: a column may itself be called OLD_CODE or
    // NEW_CODE, and only a name that names no column is read as a prefixed reference. It is
    // matched as written: a qualified name (:BB.NAME) reaches that relation's column over a
    // join, and a column selected under an alias is found by its SQL name (:KK.NAME).
    TDA_Column* C = nullptr;
    if (!FParentDataset->Fields()->GetColMatchingIdent(Prm, C)) C = nullptr;
    bool Old = C && !Prm->ParamNameOldRefStatus().empty();
    String Rest;
    if (!C)
      for (const Char* Pre : {u"OLD_", u"OLD."})
        if (Rest.empty()) Rest = StripPrefix(Name, Pre);
    if (!C && !Rest.empty()) {
      C = FindPrefixedColumn(FParentDataset, Name, Rest);
      Old = true;
    }
    if (!C && Rest.empty()) {
      String NewRest;
      for (const Char* Pre : {u"NEW_", u"NEW."})
        if (NewRest.empty()) NewRest = StripPrefix(Name, Pre);
      if (!NewRest.empty()) C = FindPrefixedColumn(FParentDataset, Name, NewRest);
      if (!C) {
        // A key field is found by its value as the row had it.
        const String KeyName = NewRest.empty() ? Name : NewRest;
        C = FParentDataset->FindKeyField(KeyName);
        // The parameter row names a :DB_KEY parameter RDB$DB_KEY (the server's name for it),
        // while the key row keeps the name the server gives a selected DB_KEY: without this
        // a text that finds its row by DB_KEY was refused as naming no column.
        if (!C && CompareLinkIdentifier(KeyName, u"RDB$DB_KEY") == 0)
          C = FParentDataset->FindKeyField(u"DB_KEY");
        if (C) {
          if (TDA_Column* D = FParentDataset->FindField(C->FieldName())) C = D;
          Old = true;
        }
      }
    }
    if (!C) throw EDA_DatasetError(this, Format(E_InvalidCustomDMLColumn, {Prm->FullFieldName()}));
    FBinds.push_back({C, Old});
  }
  TDA_Row* Out = Fields();
  // A returned value goes to the column of its own relation, matched as the parameters are.
  for (Integer i = 0; i < Out->ColumnCount(); ++i) {
    TDA_Column* C = nullptr;
    if (!FParentDataset->Fields()->GetColMatchingIdent(Out->Columns(i), C)) C = nullptr;
    FReturnedCols.push_back(C);
  }
  FRowReturned = Out->ColumnCount() > 0;
}

namespace {
// The column's stored bytes go to the parameter as they are, when the parameter holds the same
// kind of value (a CHAR column's parameter is described as VARCHAR of its length): the value
// the server receives is the one it gave, with no conversion through the column's display
// rules (a column shown as a boolean, say). False when the kinds differ.
bool CopyStoredValue(const TDA_Column* From, bool Old, TDA_Column* To) {
  const Byte* Ind = Old ? From->OldColumnInd() : From->NewColumnInd();
  const Byte* Data = Old ? From->OldColumnBuffer() : From->NewColumnBuffer();
  if (!Ind || !Data || !To->NewColumnInd() || !To->NewColumnBuffer()) return false;
  if (From->IsBlob() || From->IsArray() || To->IsBlob() || To->IsArray()) return false;
  if (From->SQLLen() != To->SQLLen() || From->SQLScale() != To->SQLScale() ||
      From->SQLSubType() != To->SQLSubType())
    return false;
  const SmallInt FT = From->BaseType(), TT = To->BaseType();
  if (FT == TT) {
    std::memcpy(To->NewColumnBuffer(), Data, From->DataSize());
  } else if (FT == SQL_TEXT && TT == SQL_VARYING) {
    const SmallInt Len = From->SQLLen();
    std::memcpy(To->NewColumnBuffer(), &Len, sizeof Len);
    std::memcpy(To->NewColumnBuffer() + sizeof Len, Data, static_cast<std::size_t>(Len));
  } else {
    return false;
  }
  std::memcpy(To->NewColumnInd(), Ind, sizeof(SmallInt));
  return true;
}
}  // namespace

void TDA_UpdateDSQL::LoadParams() {
  TDA_Row* P = Params();
  for (Integer i = 0; i < P->ColumnCount() && i < BoundCount(); ++i) {
    TDA_Column* Prm = P->Columns(i);
    const TBind& B = FBinds[static_cast<std::size_t>(i)];
    if (B.Old ? B.Col->OldIsNull() : B.Col->IsNull())
      Prm->SetIsNull(true);
    else if (CopyStoredValue(B.Col, B.Old, Prm))
      continue;
    else if (B.Col->IsBlob() && Prm->IsBlob() && B.Col->SQLSubType() != 1) {
      // A blob that is not text has no text or variant form: its bytes go over as they are
      // (an empty value stays an empty value, not NULL).
      const RawByteString Bytes = B.Old ? B.Col->GetOldAsRawString() : B.Col->GetAsRawString();
      Prm->SetBlobData(Bytes.data(), static_cast<Integer>(Bytes.size()));
    }
    else if (B.Col->IsBoolean() && (B.Col->BaseType() == SQL_TEXT ||
                                    B.Col->BaseType() == SQL_VARYING))
      // A text column read as a boolean through its attribute stores its own texts ('Y'/'N');
      // its value as a boolean would reach the parameter as the default texts.
      Prm->SetAsString(B.Old ? B.Col->GetOldAsString() : B.Col->GetAsString());
    else
      Prm->SetAsVariant(B.Old ? B.Col->OldAsVariant() : B.Col->GetAsVariant());
  }
}

void TDA_UpdateDSQL::TakeOutput() {
  TDA_Row* Out = Fields();
  // A returned value lands in the column's buffer only when it is the column's own kind of
  // value: anything else would be a text or a number of another shape written over it.
  for (Integer i = 0; i < Out->ColumnCount(); ++i) {
    TDA_Column* C = FReturnedCols[static_cast<std::size_t>(i)];
    if (!C) continue;
    TDA_Column* V = Out->Columns(i);
    if (V->BaseType() != C->BaseType() || V->SQLLen() != C->SQLLen() ||
        V->SQLSubType() != C->SQLSubType())
      throw EDA_Error(this, E_InvalidOutputColumnTypes);
    if (C->DataSize() !=
        static_cast<std::size_t>(V->SQLLen()) + (V->BaseType() == SQL_VARYING ? 2u : 0u))
      throw EDA_Error(this, E_InvalidOutputBufferLength);
  }
  std::vector<TOutValue> Values;
  for (Integer i = 0; i < Out->ColumnCount(); ++i) {
    TDA_Column* C = FReturnedCols[static_cast<std::size_t>(i)];
    if (!C) continue;
    TDA_Column* V = Out->Columns(i);
    const bool SameKind = V->SQLType() == C->SQLType() && V->SQLLen() == C->SQLLen() &&
                          V->SQLScale() == C->SQLScale() && V->SQLSubType() == C->SQLSubType() &&
                          !V->IsBlob() && !V->IsArray();
    Values.push_back({C, V->IsNull(), SameKind ? V->NewColumnBuffer() : nullptr, V});
  }
  ApplyOutput(Values);
}

namespace {
// Whether a returned value in the column's own form is the value the column holds. A VARCHAR's
// buffer keeps whatever a longer text left past the current one's length: only the counted bytes
// are the value, else an unchanged text would count as one the server changed.
bool SameStoredBytes(TDA_Column* C, const Byte* Data) {
  const Byte* Own = C->NewColumnBuffer();
  std::size_t Size = C->DataSize();
  if (C->BaseType() == SQL_VARYING && Size >= sizeof(SmallInt)) {
    SmallInt Len = 0, OwnLen = 0;
    std::memcpy(&Len, Data, sizeof Len);
    std::memcpy(&OwnLen, Own, sizeof OwnLen);
    if (Len != OwnLen || Len < 0) return false;
    Size = std::min(Size, sizeof(SmallInt) + static_cast<std::size_t>(Len));
  }
  return std::memcmp(Data, Own, Size) == 0;
}
}  // namespace

void TDA_UpdateDSQL::ApplyOutput(const std::vector<TOutValue>& Values) {
  // The row's node: a buffered dataset keeps what the server changed as conflicts of the row,
  // and with cached updates the records from before the write (the dataset's save point).
  TDA_Row* F = FParentDataset->Fields();
  TDA_Node* Node = F->RowNode();
  FParentDataset->SysBeforeDMLExecuteWithOutput();
  bool Changed = false;
  for (const TOutValue& O : Values) {
    TDA_Column* C = O.C;
    if (O.Null && C->IsNull()) continue;
    // A blob that is not text has no variant form: its bytes are compared and taken.
    const bool Bytes = O.V && O.V->IsBlob() && C->IsBlob() && C->SQLSubType() != 1;
    // An array's variant form is a variant array, which has no "=": its elements are compared
    // (comparing the variants failed the post of every edited array the server returned).
    auto* Array = dynamic_cast<TDA_ColumnArray*>(C);
    auto* ArrayOut = dynamic_cast<TDA_ColumnArray*>(O.V);
    if (O.Contents ? O.Null == C->IsNull() && (O.Null || C->GetAsRawString() == *O.Contents)
        : O.Data   ? !O.Null && !C->IsNull() && SameStoredBytes(C, O.Data)
                   : O.Null == C->IsNull() &&
                       (Bytes            ? O.V->GetAsRawString() == C->GetAsRawString()
                        : Array && ArrayOut ? Array->IsEqualTo(ArrayOut)
                                            : O.V->GetAsVariant() == C->GetAsVariant())) {
      // The same blob or array, stored by the server under an id of its own: a statement that
      // writes a stored id again makes the server keep a copy, and the id written goes with the
      // row version it replaced when this transaction wrote that version (a row applied from the
      // cache and read again before its next edit). The row takes the id the server keeps now;
      // kept, its value read as "BLOB not found" once the row was written again.
      const Byte* Id = O.Contents ? O.Data
                       : !O.Data && O.V && O.V->DataSize() == sizeof(ISC_QUAD)
                           ? O.V->NewColumnBuffer()
                           : nullptr;
      if (Id && !O.Null && (C->IsBlob() || C->IsArray()) && C->NewColumnBuffer() &&
          C->DataSize() == sizeof(ISC_QUAD) &&
          std::memcmp(C->NewColumnBuffer(), Id, sizeof(ISC_QUAD)) != 0) {
        std::memcpy(C->NewColumnBuffer(), Id, sizeof(ISC_QUAD));
        Changed = true;
      }
      continue;
    }
    if (FParentDataset->FindKeyField(C->FieldName())) FKeyAffected = true;
    // The value the row held, in the row's form (indicator, then data), for the conflict.
    const std::size_t Size = sizeof(SmallInt) + C->DataSize();
    std::vector<Byte> Replaced(Size);
    std::memcpy(Replaced.data(), C->NewColumnInd(), sizeof(SmallInt));
    std::memcpy(Replaced.data() + sizeof(SmallInt), C->NewColumnBuffer(), C->DataSize());
    if (O.Null) {
      C->SetIsNull(true);
    } else if (O.Contents) {
      // The server's value under its own id, held as read: it is what the row stores now, not
      // a change of the row's still to be written (set as one, the post dropped it as written
      // and the row showed an empty value).
      const SmallInt NotNull = 0;
      std::memcpy(C->NewColumnInd(), &NotNull, sizeof NotNull);
      std::memcpy(C->NewColumnBuffer(), O.Data, sizeof(ISC_QUAD));
      if (auto* B = dynamic_cast<TDA_ColumnBlob*>(C)) {
        TDA_BlobNode* N = B->BlobNode();
        TDA_BlobNode Read{};
        std::memcpy(&Read.BlobID, O.Data, sizeof(ISC_QUAD));
        Read.BlobFieldNo = N->BlobFieldNo;
        Read.BlobSize = static_cast<Integer>(O.Contents->size());
        Read.BlobBuffer = reinterpret_cast<Byte*>(const_cast<char*>(O.Contents->data()));
        TransferBlobNodeData(&Read, N, false);
      }
    } else if (O.Data) {
      const SmallInt NotNull = 0;
      std::memcpy(C->NewColumnBuffer(), O.Data, C->DataSize());
      std::memcpy(C->NewColumnInd(), &NotNull, sizeof NotNull);
    } else if (Bytes) {
      const RawByteString B = O.V->GetAsRawString();
      C->SetBlobData(B.data(), static_cast<Integer>(B.size()));
    } else if (!CopyStoredValue(O.V, false, C)) {
      C->SetAsVariant(O.V->GetAsVariant());
    }
    Changed = true;
    std::vector<Byte> Returned(Size);
    std::memcpy(Returned.data(), C->NewColumnInd(), sizeof(SmallInt));
    std::memcpy(Returned.data() + sizeof(SmallInt), C->NewColumnBuffer(), C->DataSize());
    const Integer No = F->IndexOfColumn(C);
    if (Node && No >= 0)
      Node_SetConflict(F->PSQLDA(), Node, F->PSQLDA(), No, cntReturnedValue, cnsApplied,
                       Returned.data(), Replaced.data());
    // The same table column selected twice is returned once: what the server stored (a trigger
    // may have changed it) is shown in every copy, or a copy would keep the value typed, and the
    // next write that finds the row by its old values would find none. A blob or array copy
    // holds its value in a node of its own and is left as it is.
    if (C->IsBlob() || C->IsArray()) continue;
    for (TDA_Column* D : FParent->CopiesOf(C)) {
      if (!D->NewColumnInd() || !D->NewColumnBuffer() || D->DataSize() != C->DataSize()) continue;
      if (C->IsNull() ? D->IsNull()
                      : !D->IsNull() && SameStoredBytes(D, Returned.data() + sizeof(SmallInt)))
        continue;
      std::vector<Byte> Held(Size);
      std::memcpy(Held.data(), D->NewColumnInd(), sizeof(SmallInt));
      std::memcpy(Held.data() + sizeof(SmallInt), D->NewColumnBuffer(), D->DataSize());
      std::memcpy(D->NewColumnInd(), Returned.data(), sizeof(SmallInt));
      std::memcpy(D->NewColumnBuffer(), Returned.data() + sizeof(SmallInt), D->DataSize());
      if (const Integer DNo = F->IndexOfColumn(D); Node && DNo >= 0)
        Node_SetConflict(F->PSQLDA(), Node, F->PSQLDA(), DNo, cntReturnedValue, cnsApplied,
                         Returned.data(), Held.data());
    }
  }
  // The node holds the row as the server left it; the old record has served.
  if (Changed && Node) {
    PutRecord(Node, F->PSQLDA(), F->RowBuffer(), rbtNewRec);
    PutRecord(Node, nullptr, nullptr, rbtOldRec);
  }
}

void TDA_UpdateDSQL::ClearExecImmedBuffers() {
  FExecImmedParams.reset();
  FExecImmedFields.reset();
  FExecImmedFieldBuffer.clear();
}

void TDA_UpdateDSQL::TakeGeneratedShape(const TDA_GeneratedDML& G) {
  // A text run at once keeps its save point (ExecImmedDML).
  FOneRowAtMost = false;
  FRowReturned = !G.Returned.empty();
  FUpdateSyncFlags = TDA_UpdateSyncFlags();
  if (G.MustSync) FUpdateSyncFlags.Include(usfMustSync);
  if (G.MustReturnRow) FUpdateSyncFlags.Include(usfMustReturnRow);
}

void TDA_UpdateDSQL::ExecImmedDML(const String& Text, const TDA_GeneratedDML& G, bool& Hit,
                                  TDA_Transaction* Tr) {
  SetKeyAffected();
  ClearExecImmedBuffers();
  if (!Tr) Tr = FParentDataset->CheckTransaction(true, tmWriteDML, true);
  TRestore<bool> InWrite(FInWrite, true);
  TDA_Row* F = FParentDataset->Fields();
  const SmallInt Version = F->PSQLDA() ? F->PSQLDA()->version : SQLDA_VERSION1;
  FImmedBinds.insert(FImmedBinds.end(), G.Binds.begin(), G.Binds.end());
  // The placeholders read the row's buffers as they stand: the new values, then the old ones.
  if (!G.Binds.empty()) {
    FExecImmedParams = MakeSQLDAHandle(static_cast<SmallInt>(G.Binds.size()), Version);
    for (std::size_t i = 0; i < G.Binds.size(); ++i) {
      const TDA_DMLBind& B = G.Binds[i];
      TDA_Column* C = B.Col;
      isc_SetSQLVAR(FExecImmedParams.get(), static_cast<Integer>(i),
                    static_cast<SmallInt>(C->SQLType() | 1), C->SQLSubType(), C->SQLScale(),
                    C->SQLLen(),
                    reinterpret_cast<ISC_SHORT*>(B.Old ? C->OldColumnInd() : C->NewColumnInd()),
                    B.Old ? C->OldColumnBuffer() : C->NewColumnBuffer());
    }
  }
  // The returned values land in a buffer of their own: a row the server did not find returns
  // NULLs, which must not reach the row.
  if (!G.Returned.empty()) {
    FExecImmedFields = MakeSQLDAHandle(static_cast<SmallInt>(G.Returned.size()), Version);
    for (std::size_t i = 0; i < G.Returned.size(); ++i) {
      TDA_Column* C = G.Returned[i];
      isc_SetSQLVAR(FExecImmedFields.get(), static_cast<Integer>(i),
                    static_cast<SmallInt>(C->SQLType() | 1), C->SQLSubType(), C->SQLScale(),
                    C->SQLLen(), nullptr, nullptr);
    }
    FExecImmedFieldBuffer.assign(
        static_cast<std::size_t>(isc_SQLDA_GetBufLen(FExecImmedFields.get())), 0);
    isc_SQLDA_SetBufPtr(FExecImmedFields.get(), FExecImmedFieldBuffer.data());
  }
  // The write runs under a save point of its own, as a prepared one does: a text that fails,
  // or wrote no row it can show, leaves nothing behind.
  Savepoint(spsSet, Tr);
  {
    auto Undo = OnScopeFailure([&] { Savepoint(spsUndo, Tr); });
    ExecImmed2(Text, FExecImmedParams.get(), tmWriteDML, FExecImmedFields.get());
  }
  FLastExecutedImmedTexts.push_back(Text);
  std::vector<TOutValue> Values;
  // The contents of the blobs read back, one place per returned column so that the values
  // keep pointing at them.
  std::vector<RawByteString> Contents;
  Contents.reserve(G.Returned.size());
  // A returned blob's contents, read in the write's own transaction: the only one that sees a
  // value the write stored.
  const auto ReadBlob = [&](TDA_Column* C, const Byte* IdBytes) {
    TDA_BlobNode N{};
    std::memcpy(&N.BlobID, IdBytes, sizeof(ISC_QUAD));
    auto Free = OnScopeExit([&] { FreeBlobNodeData(&N); });
    TDA_Connection* Cn = DA_Connection();
    TDA_StatusVector Status{};
    ISC_STATUS Code = 0;
    const TDA_VarRef V = C->Var();
    if (V.V2)
      ::GetBlobData(DA_Session(), Cn->pdbHandle(), Tr->PtrHandle(), V.V2, nullptr, &N, 1,
                    FOnBlobCallback2, Code, Status);
    else
      ::GetBlobData(DA_Session(), Cn->pdbHandle(), Tr->PtrHandle(), V.V1, nullptr, &N, 1,
                    FOnBlobCallback, Code, Status);
    if (Code != 0 && Code != DA_isc_segstr_eof)
      DA_Session()->HandleException(this, Code, Status, true);
    return N.BlobSize > 0 && N.BlobBuffer
               ? RawByteString(reinterpret_cast<const char*>(N.BlobBuffer),
                               static_cast<std::size_t>(N.BlobSize))
               : RawByteString();
  };
  if (FExecImmedFields) {
    for (std::size_t i = 0; i < G.Returned.size(); ++i) {
      const TDA_VarRef R = TDA_VarRef::At(FExecImmedFields.get(), static_cast<Integer>(i));
      SmallInt Ind = 0;
      std::memcpy(&Ind, R.sqlind(), sizeof Ind);
      // An INSERT's DB_KEY comes back only for a row the server wrote: that is the hit, also
      // when a trigger left every written column NULL (refusing it would undo a stored row).
      // For the other kinds the row's own values decide, as without it.
      const bool OwnKey = FUpdateKind != ukiInsert && G.Returned.size() > 1 &&
                          dynamic_cast<TDA_ColumnDB_KEY*>(G.Returned[i]);
      if (Ind != -1 && !OwnKey) Hit = true;
      TDA_Column* C = G.Returned[i];
      const Byte* Data = reinterpret_cast<const Byte*>(R.sqldata());
      if (C->IsArray()) continue;
      if (C->IsBlob()) {
        // A blob comes back as the id the server stores it under now. The same id as the row's
        // is the value the row holds; another is read and compared as the prepared statement
        // compares it, so that a value the server set itself (a trigger) is shown and recorded
        // as returned, and the same contents under another id give the row that id. Passed
        // over, the row showed the value it held before the write.
        if (Ind >= 0 && !C->IsNull() && C->NewColumnBuffer() &&
            C->DataSize() == sizeof(ISC_QUAD) &&
            std::memcmp(C->NewColumnBuffer(), Data, sizeof(ISC_QUAD)) == 0)
          continue;
        Contents.push_back(Ind < 0 ? RawByteString() : ReadBlob(C, Data));
        Values.push_back({C, Ind < 0, Data, nullptr, &Contents.back()});
        continue;
      }
      Values.push_back({C, Ind < 0, Data, nullptr});
    }
  } else {
    Hit = true;
  }
  if (!Hit) {
    Savepoint(spsUndo, Tr);
    throw EDA_DatasetError(FParentDataset, E_StatementFailedToReturnResults);
  }
  Savepoint(spsRelease, Tr);
  if (!Values.empty()) {
    FRowReturned = true;
    ApplyOutput(Values);
  }
}

void TDA_UpdateDSQL::SetKeyAffected() {
  FKeyAffected = false;
  TDA_Row* K = FParentDataset->GetKeyFields();
  TDA_Row* F = FParentDataset->Fields();
  if (!K || !F) return;
  for (Integer i = 0; i < K->ColumnCount() && !FKeyAffected; ++i) {
    TDA_Column* D = nullptr;
    const Integer No = K->Columns(i)->KeyLinksFieldNo();
    if (No >= 0 && F->GetBySQLNo(No, D) && D && D->IsModified()) FKeyAffected = true;
  }
}

void TDA_UpdateDSQL::ExecuteDML(TDA_Transaction* Tr, bool& Hit) {
  if (FUpdateKind == ukiSelectRow) throw EDA_Error(this, E_UnsupportedState);
  if (!Tr) Tr = FParentDataset->CheckTransaction(true, tmWriteDML, true);
  SetKeyAffected();
  FPreparedWasExecutedLast = true;
  TRestore<bool> InWrite(FInWrite, true);
  LoadParams();
  // One save point per row write: a write that changed another number of rows than one is
  // undone before it is reported, so no multi-row change survives a failed post. A transaction
  // whose server commits every statement keeps no save point past the statement: there the
  // write stands as the server took it, and is never reported as failed for a missing save
  // point. A generated text that writes one row of a table at most needs none either: it
  // cannot change several rows, and when it fails the server has undone it already.
  const bool Undoable = !Tr->ServerAutoCommit();
  const bool Guarded = Undoable && !FOneRowAtMost;
  const TDA_StatementType T = KnownStatementType();
  if (Guarded) Savepoint(spsSet, Tr);
  Integer Rows = 0;
  {
    auto Undo = OnScopeFailure([&] {
      if (Guarded) Savepoint(spsUndo, Tr);
    });
    Execute();
    Rows = FOneRowAtMost ? OneRowWritten(T) : RowsAffected();
  }
  // The server reports no row count for an EXECUTE PROCEDURE (0, whatever the procedure
  // changed): a custom procedure text can never be caught writing several rows, nor (not being
  // an UPDATE, INSERT or DELETE) writing none.
  const Char* Err = nullptr;
  switch (FUpdateKind) {
    case ukiInsert:
      if (Rows == 0 && T == stInsert) Err = E_RecordNotInserted;
      if (Rows >= 2 && T == stInsert) Err = E_MultipleInserted;
      break;
    case ukiDelete:
      if (Rows == 0 && T == stDelete) Err = E_RecordNotLocatedDelete;
      if (Rows >= 2) Err = E_MultipleDeleted;
      break;
    default:
      if (Rows == 0 && T == stUpdate) Err = E_RecordNotLocatedUpdate;
      if (Rows >= 2) Err = E_MultipleUpdated;
      break;
  }
  if ((Err == E_RecordNotLocatedUpdate || Err == E_RecordNotLocatedDelete) && !FIsRetry) {
    // Nothing changed, so nothing to undo. A key value that was NULL cannot be found by a
    // parameter: the per-row text with IS NULL runs instead, and only its own RETURNING values
    // (never this statement's empty output) reach the row.
    if (Guarded) Savepoint(spsRelease, Tr);
    if (RetryWithIsNull(Tr)) {
      Hit = true;
      return;
    }
    throw EDA_DatasetError(this, Err);
  }
  if (Err) {
    if (Guarded) Savepoint(spsUndo, Tr);
    // Without a save point the rows stay written, and the post must learn that they were.
    Hit = !Guarded && Rows > 0;
    throw EDA_DatasetError(this, Err);
  }
  if (Guarded) Savepoint(spsRelease, Tr);
  // A row count of one is the success; RETURNING values that are all NULL are values too.
  Hit = Rows > 0 || (T != stInsert && T != stUpdate && T != stDelete);
  if (FRowReturned && Hit) TakeOutput();
}

Integer TDA_UpdateDSQL::OneRowWritten(TDA_StatementType T) {
  // An INSERT ... VALUES into a table that ran wrote its one row.
  if (FUpdateKind == ukiInsert && T == stInsert) return 1;
  // A write that found no row returns NULL for every RETURNING column, so one value that is
  // not NULL says the row was written; all NULLs can be a written row too, and then the server
  // is asked.
  if (FRowReturned && (T == stUpdate || T == stDelete)) {
    TDA_Row* Out = Fields();
    for (Integer i = 0; i < Out->ColumnCount(); ++i)
      if (!Out->Columns(i)->IsNull()) return 1;
  }
  return RowsAffected();
}

void TDA_UpdateDSQL::SysActivateTrans(TDA_Transaction* Tr) {
  if (FInWrite) return;
  TDA_Dataset* D = FParentDataset;
  if (D->FPostToServerTran && D->FPostToServerTran != Tr)
    throw EDA_Error(this, E_MoreThanOneTransactionInPost);
  if (!Tr) return;
  if (D->FPostToServerTran == Tr) {
    // Activated since the first write (a row handler of an apply activating an AutoCommit
    // transaction, whose save point took the rows written so far): this write follows that
    // activation and waits for one of its own. Passed by, the activation after the apply was
    // skipped as done already, and the rows written after the save point were left in the open
    // transaction: a rollback took them back and made the rows it kept pending again.
    if (Tr->ActivateSequence() != D->FPostToServerSeq) {
      D->FPostToServerSeq = Tr->ActivateSequence();
      Tr->AdjustActivatePendingCount(1);
    }
    return;
  }
  D->FPostToServerTran = Tr;
  D->FPostToServerSeq = Tr->ActivateSequence();
  Tr->AdjustActivatePendingCount(1);
}
