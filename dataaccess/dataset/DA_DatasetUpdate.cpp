// Row writes of a dataset: the retry loop every write runs in, the error reactions, the
// cursor-row hooks that run an application event or the update SQL, and whether the server may
// be sent RETURNING lists.
//
// The UpdateOperation retry loop (a write runs again for as long as a handler answers retry: the
// handler decides when to stop), the cursor-row hooks, DML-cache announcements,
// ReturningClauseSupported; a lock conflict, deadlock or update conflict in the lock step reaches
// OnEditError and the caller as the server's error. An edit that changed no stored column writes nothing through the
// generated DML (SysEditCursorRow with RowHasChanges; a column assigned its own value stays
// unmodified; the application's own EditSQL still runs, since it may write what no column holds),
// so the update modes that write every column never put a read row back over what another user
// committed since; OnCustomEdit is still called, and the cached-updates path (PostUpdate in
// TDA_BDataset::SysExecPost) is unchanged. A new row is announced at its first write, also when
// a retaining post writes it ahead; each write of a row the server holds (retaining or not) as an
// edit; an edit that moved the row's key by the old key (as an edit and as gone) and by the new
// one (as a new row).
#include <cstring>
#include <exception>

#include "DA_ColumnBlob.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_NodeRecord.h"
#include "DA_Parse.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"

// ---- The retry loop ---------------------------------------------------------------------------

void TDA_Dataset::UpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                                  const std::function<void()>& RowHook,
                                  const TDA_DataSetErrorEvent& ErrorEvent) {
  // No bound on the attempts: it is the handler that stops answering retry. The dataset's own
  // repair (a missing blob) runs at most once per row, so it cannot keep the loop going.
  do {
    Action = uacApplied;
    std::exception_ptr Failure;
    bool Raise = false;
    try {
      SysUpdateOperation(Kind, Action, RowHook, ErrorEvent);
    } catch (EAbort&) {
      throw;
    } catch (Exception& E) {
      Failure = std::current_exception();
      if (Action == uacApplied) Action = uacFail;
      // Repaired by the dataset itself: the action (retry) decides.
      if (!SysProcessUpdateException(E, Kind, Action)) {
        InvalidateCurBuffer();
        if (!FCachedUpdates && ErrorEvent)
          if (auto* DE = dynamic_cast<EDA_Error*>(&E)) {
            TDA_DataAction DA = dacFail;
            ErrorEvent(this, *DE, DA);
            Action = DA == dacAbort ? uacAbort : DA == dacRetry ? uacRetry : uacFail;
          }
        UpdateError(E, Kind, Action);
        Raise = Action == uacFail || (Action == uacSkip && !FCachedUpdates);
      }
    }
    if (Action == uacAbort && Failure) Abort();
    if (Raise) std::rethrow_exception(Failure);
  } while (Action == uacRetry);
}

void TDA_Dataset::SysUpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                                     const std::function<void()>& RowHook,
                                     const TDA_DataSetErrorEvent& ErrorEvent) {
  (void)ErrorEvent;
  if (Kind == ukiLock) {
    // Blob and array contents are read before the row is locked.
    TDA_Row* F = Fields();
    for (Integer i = 0; i < F->ColumnCount(); ++i)
      if (TDA_Column* C = F->Columns(i); C->IsBlob())
        (void)C->GetAsRawString();  // every sub-type, text or not
      else if (C->IsArray())
        (void)C->GetAsVariant();
  }
  if (FOnUpdateRecord)
    DoUpdateRecord(Kind, Action);
  else if (RowHook)
    RowHook();
}

bool TDA_Dataset::SysProcessUpdateException(Exception& E, TDA_UpdateKind Kind,
                                            TDA_UpdateAction& Action) {
  (void)Kind;
  auto* IE = dynamic_cast<EDA_ISCError*>(&E);
  if (!IE || (IE->ErrCode() != 335544382 && IE->ErrCode() != 335544569)) return false;
  if (!IE->ErrorMessage() || IE->ErrorMessage()->Text().find(u"BLOB not found") == String::npos)
    return false;
  if (!HandleMissingBlob()) return false;
  Action = uacRetry;
  return true;
}

namespace {
bool BlankBlobID(const ISC_QUAD& Q) { return Q.gds_quad_high == 0 && Q.gds_quad_low == 0; }
bool SameBlobID(const ISC_QUAD& A, const ISC_QUAD& B) {
  return A.gds_quad_high == B.gds_quad_high && A.gds_quad_low == B.gds_quad_low;
}

// The server's answer about the stored blob; a server error means it cannot describe it.
bool ServerKnowsBlob(TDA_ColumnBlob* C) {
  try {
    return C->GetBlobInfo();
  } catch (EDA_ISCError&) {
    return false;
  }
}
}  // namespace

bool TDA_Dataset::HandleMissingBlob() {
  TDA_Row* F = Fields();
  TDA_Node* Node = F->RowNode();
  bool Result = false, Rewritten = false;
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    auto* C = dynamic_cast<TDA_ColumnBlob*>(F->Columns(i));
    // A NULL column refers to no blob, so nothing of it can have vanished.
    if (!C || C->IsNull() || ServerKnowsBlob(C)) continue;
    if (C->GetIsModified() || !C->GetIsLoaded()) {
      // Nothing in memory to write again: the row is read from the server before the retry,
      // and only once, so a blob that stays missing ends the retries.
      if (Node && !HasRF(Node->RowFlags, rfBlobMissing)) {
        Node->RowFlags |= RF(rfNeedServerSync) | RF(rfBlobMissing);
        Result = true;
      }
      continue;
    }
    const ISC_QUAD Id = C->GetBlobID();
    TDA_BlobNode* B = C->BlobNode();
    if (!B || B->BlobSize < 0 || !SameBlobID(B->BlobID, Id)) {
      TDA_BlobNode** Head = F->GetPBlobHead();
      B = Head ? FindBlobNodeInList(*Head, Id, C->FieldNo(), false) : nullptr;
    }
    if (B && (!B->BlobChanged || BlankBlobID(B->BlobID))) {
      // The contents in memory become a new blob when the row's blob buffers are posted.
      B->BlobChanged = true;
      B->BlobID = ISC_QUAD{};
      const SmallInt NotNull = 0;
      if (Byte* Ind = C->NewColumnInd()) std::memcpy(Ind, &NotNull, sizeof NotNull);
      if (Byte* Buf = C->NewColumnBuffer()) std::memcpy(Buf, &B->BlobID, sizeof B->BlobID);
      Result = Rewritten = true;
    }
  }
  if (Rewritten) F->PostBlobBuffers(true);
  return Result;
}

// The row's copy and the node's cached server record both go stale, so the next look at the
// current record (the update-error dialog) reads the server's present row again.
void TDA_Dataset::InvalidateCurBuffer() {
  TDA_Row* F = Fields();
  F->SetCurBufferLoadedGen(0);
  if (TDA_Node* N = F->RowNode())
    if (TDA_CachedRecInfo* CI = N->CurRecInfo()) {
      CI->CurRecLoadedGEN = 0;
      CI->CurRecLoadedTickCount = 0;
    }
}

// ---- Cursor-row hooks -----------------------------------------------------------------------

bool TDA_Dataset::SQL_Action(TDA_UpdateKind Kind) { return FUpdateSQL->SQL_Action(Kind); }

bool TDA_Dataset::SysLockCursorRow() {
  if (FState != dssBrowse && FState != dssEdit) Abort();
  if (FOnCustomLockRow) {
    FOnCustomLockRow(this);
    return true;
  }
  // A conflict with another writer goes on as the server's error (its kind lets a handler offer
  // a retry); false, "locked by another user", only when the lock step itself wrote nothing.
  return SQL_LockRow();
}

namespace {
// Whether a column the server stores holds another value than the row was read with. Assigning
// a column its own value leaves it unmodified.
bool RowHasChanges(TDA_Row* F) {
  for (Integer i = 0; i < F->ColumnCount(); ++i)
    if (TDA_Column* C = F->Columns(i); C->FieldNo() >= 0 && C->IsModified()) return true;
  return false;
}
}  // namespace

bool TDA_Dataset::SysEditCursorRow() {
  if (!(FState == dssEdit ||
        (FState == dssInsert && (FIsPostRetainingLevel > 0 || FHasPostRetained))))
    Abort();
  if (FOnCustomEdit)
    FOnCustomEdit(this);
  else if (FState != dssEdit || IsUsingManualDML(ukiModify) || RowHasChanges(Fields()))
    // An edit that changed no value writes nothing through the generated DML: it would put
    // back every column as it was read (the default modes write them all) over what another
    // user changed since. The application's own DML may write what no column holds: it runs.
    SQL_EditRow();
  ++FWasPostSuccessful;
  // Every write of this step changes a row the server holds already: an existing row, or a new
  // one once written (ahead, or found there by a post the server refused), which was announced
  // as new at that first write. Each is announced as an edit, retaining or not (a moved key
  // also as the old key's going and the new key's coming). Announced as new at a retaining
  // post, a receiver that keeps its own count of the table's rows counted an existing row as
  // another one, and a new row once per retaining post.
  if (FDMLCacheFlags.Contains(dcfAnnounceEdit)) {
    DoDMLCacheAnnounceItem(ditEdit);
  } else if (FState == dssInsert && FDMLCacheFlags.Contains(dcfAnnounceInsert)) {
    // A new row written ahead whose key changed since is, to an announcer of new rows alone, a
    // new row under that key: unheard, the other views kept the first key, which the server no
    // longer holds, and never listed the row under the one it has.
    TDA_Row* K = GetKeyFields();
    bool KeyMoved = false;
    for (Integer i = 0; K && i < K->ColumnCount() && !KeyMoved; ++i) {
      const String N = K->Columns(i)->FieldName();
      TDA_Column* F = nullptr;
      if (!Fields()->GetByName(N, F) || !F) break;
      KeyMoved = !SameLinkValue(Fields()->GetColumnValue(N), Fields()->GetColumnOldValue(N));
    }
    if (KeyMoved) DoDMLCacheAnnounceItem(ditInsert);
  }
  return true;
}

bool TDA_Dataset::SysInsertCursorRow() {
  if (FState != dssInsert) Abort();
  if (FOnCustomInsert)
    FOnCustomInsert(this);
  else
    SQL_InsertRow();
  ++FWasPostSuccessful;
  // Announced also when a retaining post writes the new row ahead: the row is on the server from
  // this write on, and its later writes go through the edit step, which announces them as edits.
  // Announced as new only at a later retaining post, a row written ahead once and then posted
  // never reached the other views of the table, and one written ahead and cancelled was
  // announced as deleted only.
  if (FDMLCacheFlags.Contains(dcfAnnounceInsert)) DoDMLCacheAnnounceItem(ditInsert);
  return true;
}

bool TDA_Dataset::SysDeleteCursorRow() {
  if (!(FState == dssDelete || (FState == dssInsert && FHasPostRetained))) Abort();
  if (FState == dssInsert) {
    // The inserted row goes away with the rollback that is running.
    TDA_Transaction* Tr = CheckTransaction(false, tmUnknownWrite, false);
    if (Tr) {
      const TDA_TransactionState S = Tr->TransactionState();
      if (S == tsRollbackRetainingPending || S == tsRollbackPending ||
          S == tsRollbackRefreshPending)
        return false;
    }
  }
  if (FOnCustomDelete)
    FOnCustomDelete(this);
  else
    SQL_DeleteRow();
  ++FWasPostSuccessful;
  if (FDMLCacheFlags.Contains(dcfAnnounceDelete)) DoDMLCacheAnnounceItem(ditDelete);
  return true;
}

void TDA_Dataset::DoDMLCacheAnnounceItem(TDA_DMLCacheItemType ItemType) {
  if (FOnDMLCacheAnnounceItem)
    FOnDMLCacheAnnounceItem(this, ItemType);
  else
    DefaultDMLCacheAnnounceItem(ItemType);
}

void TDA_Dataset::DefaultDMLCacheAnnounceItem(TDA_DMLCacheItemType ItemType) {
  if (ItemType > ditDelete) return;
  TDA_Row* K = GetKeyFields();
  if (!K || K->ColumnCount() == 0) return;
  String Names;
  for (Integer i = 0; i < K->ColumnCount(); ++i) {
    // Without key links the key row holds only a stand-in (the row number, KEYROWNUM) that the
    // fields row does not have and that names no row to anybody else: there is nothing to
    // announce. Reading its values would raise after the row was already written.
    TDA_Column* F = nullptr;
    if (!Fields()->GetByName(K->Columns(i)->FieldName(), F) || !F) return;
    if (i > 0) Names += u";";
    Names += K->Columns(i)->FieldName();
  }
  const Variant Values = ItemType == ditInsert ? Fields()->GetColumnValue(Names)
                                               : Fields()->GetColumnOldValue(Names);
  TDA_Transaction* Tr = CheckTransaction(false, tmUnknownWrite, false);
  if (!Tr) return;
  Tr->AddDMLCacheItem(DA_Connection(), this, ItemType, Values, Names);
  // An edit that gave the row another key is announced by the new key as well, as a new row: a
  // receiver reads the row under its old key again, finds nothing and drops it, and without the
  // new key the row vanished from every other view of the table while the server kept it.
  // Receivers of edits alone hear the edit once, by the old key, as before. The old key is also
  // announced as gone, so that a receiver that keeps its own count of the table's rows (one more
  // for a new row, one less for a deleted one) counts the moved row once.
  if (ItemType != ditEdit) return;
  // Byte for byte, not by the key column's collation: a receiver finds its row by the key's
  // bytes (its bookmark), and a key edited only in its letter case or accents names that row by
  // other bytes; as gone and new, the receiver reads it once more under the key it has now.
  bool KeyMoved = false;
  for (Integer i = 0; i < K->ColumnCount() && !KeyMoved; ++i) {
    const String N = K->Columns(i)->FieldName();
    KeyMoved = !SameLinkValue(Fields()->GetColumnValue(N), Fields()->GetColumnOldValue(N));
  }
  if (!KeyMoved) return;
  Tr->AddDMLCacheItem(DA_Connection(), this, ditDelete, Values, Names);
  Tr->AddDMLCacheItem(DA_Connection(), this, ditInsert, Fields()->GetColumnValue(Names), Names);
}

void TDA_Dataset::DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) {
  if (FOnDMLCacheReceivedItem)
    FOnDMLCacheReceivedItem(this, Item);
  else
    DefaultDMLCacheReceivedItem(Item);
}

// ---- Searched and prepared writes ---------------------------------------------------------------

void TDA_Dataset::SetUpdateModeEdit(TDA_UpdateMode V) {
  if (V == FUpdateModeEdit) return;
  FUpdateModeEdit = V;
  SysUpdateModeChanged();
}

void TDA_Dataset::SetUpdateModeDelete(TDA_UpdateMode V) {
  if (V == FUpdateModeDelete) return;
  FUpdateModeDelete = V;
  SysUpdateModeChanged();
}

void TDA_Dataset::SetUpdateModeInsert(TDA_UpdateMode V) {
  if (V == FUpdateModeInsert) return;
  FUpdateModeInsert = V;
  SysUpdateModeChanged();
}

void TDA_Dataset::SetSearchedEdits(bool V) {
  if (V == SearchedEdits()) return;
  const bool P = PreparedEdits();
  SetUpdateModeEdit(V ? (P ? umAllWhereKey : umModWhereKey) : (P ? umAllCursorPos : umModCursorPos));
  SysStateChanged();
}

void TDA_Dataset::SetPreparedEdits(bool V) {
  if (V == PreparedEdits()) return;
  const bool S = SearchedEdits();
  SetUpdateModeEdit(S ? (V ? umAllWhereKey : umModWhereKey) : (V ? umAllCursorPos : umModCursorPos));
  SysStateChanged();
}

void TDA_Dataset::SetSearchedDeletes(bool V) {
  if (V == SearchedDeletes()) return;
  SetUpdateModeDelete(V ? umAllWhereKey : umAllCursorPos);
  SysStateChanged();
}

void TDA_Dataset::SetPreparedInserts(bool V) {
  if (V == PreparedInserts()) return;
  SetUpdateModeInsert(V ? umAllWhereKey : umModWhereKey);
  SysStateChanged();
}

void TDA_Dataset::SetPreparedDeletes(bool V) {
  if (V == PreparedDeletes()) return;
  SetUpdateModeDelete(V ? umAllWhereKey : umModWhereKey);
  SysStateChanged();
}

bool TDA_Dataset::GetCanDoSearchedSQL() {
  const String KeyRel = GetSysKeyRelation();
  TDA_Row* K = KeyRel.empty() ? nullptr : GetKeyFields();
  if (!K || K->ColumnCount() == 0) return false;
  // A column of a separate key row stands for the dataset column it links to, which knows its
  // relation and alias (the key row knows only the relation: under an alias it would not match
  // the key relation). The links are mapped first: a cursor asks before it has written a row.
  CheckKeyLinksMaps();
  auto Resolve = [this, K](TDA_Column* C) {
    TDA_Column* D = nullptr;
    if (K != Fields() && C->KeyLinksFieldNo() >= 0 && Fields()->GetBySQLNo(C->KeyLinksFieldNo(), D) && D)
      return D;
    return C;
  };
  TDA_Column* First = Resolve(K->Columns(0));
  String Rel = First->RelName(), Alias = First->RelAliasName();
  for (Integer i = 1; i < K->ColumnCount(); ++i) {
    TDA_Column* C = Resolve(K->Columns(i));
    if (CompareLinkIdentifier(C->RelName(), Rel) != 0 &&
        CompareLinkIdentifier(C->RelAliasName(), Alias) != 0)
      return false;
    if (Rel.empty()) return false;
  }
  auto Quote = [](const String& S) {
    return S.find(u'"') != String::npos ? S : u"\"" + S + u"\"";
  };
  const String QKey = Quote(KeyRel);
  return CompareLinkIdentifier(Quote(Rel), QKey) == 0 ||
         CompareLinkIdentifier(Quote(Alias), QKey) == 0;
}

// The server refuses a write at the position of a cursor that reads a join ("Cursor ... is not
// updatable", SQL code -510), so a statement per relation of the joined row could never run:
// over a join the cursor-position modes offer no edit or delete, and the searched (by key)
// modes write the key relation of a joined row instead.
bool TDA_Dataset::GetCanDoPositionedSQL() {
  TDA_Row* F = Fields();
  String Alias;
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    const String A = F->Columns(i)->RelAliasName();
    if (A.empty()) continue;  // an expression reads no relation
    if (Alias.empty())
      Alias = A;
    else if (CompareLinkIdentifier(A, Alias) != 0)
      return false;
  }
  return true;
}

// ---- RETURNING ----------------------------------------------------------------------------------

bool TDA_Dataset::UseReturningClause() const { return FUpdateSQL->UseReturningClause(); }
void TDA_Dataset::SetUseReturningClause(bool Value) { FUpdateSQL->SetUseReturningClause(Value); }

bool TDA_Dataset::ReturningClauseSupported(TDA_UpdateKind aUpdateKind, bool aLiveCursor) {
  TDA_Connection* Cn = DA_Connection();
  if (!Cn || !Cn->Connected()) return false;
  // The read of one row lists its columns on any server; the writes follow the Firebird version.
  if (aUpdateKind == ukiSelectRow) return true;
  TDA_ConnectCharacteristics C;
  Cn->GetCharacteristics(C);
  if (C.dbFBVersion.empty()) return false;
  const Integer M = C.dbServer_Major_Version, m = C.dbServer_Minor_Version,
                b = C.dbServer_Build;
  switch (aUpdateKind) {
    case ukiModify:
    case ukiLock: return aLiveCursor ? M > 2 : (M > 2 || (M == 2 && m > 0));
    case ukiInsert:
      if (FUpdateModeInsert == umAllWhereKey || FUpdateModeInsert == umAllWhereAll ||
          FUpdateModeInsert == umAllCursorPos)
        return M > 2 || (M == 2 && m > 0);
      return M > 2 || (M == 2 && (m > 5 || (m == 5 && b >= 26421)));
    default: return false;
  }
}
