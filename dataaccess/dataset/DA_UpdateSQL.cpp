// The update SQL object: its lists of the application's own DML, the statement per kind of row
// write, and the row write itself.
//
// DA_UpdateSQL.h: TDA_UpdateSQL, the update SQL object each dataset owns (component ownership;
// Dataset points back): the five own-DML lists (EditSQL, InsertSQL, DeleteSQL, LockSQL,
// SelectRowSQL, which the dataset's properties of those names read and assign), UseReturningClause,
// and one TDA_UpdateDSQL per kind of row write, made when first needed. The modes are read from the
// dataset at each write (ModeOf: the cached-update modes while those are on). SQL_Action(kind) runs
// the own text (parameters matched to the columns: the parameter's own name first, so a column
// called OLD_CODE is written through :OLD_CODE; then OLD_/NEW_ prefixes, key fields old value) or
// the generated text of DA_UpdateSQLText.cpp (positional placeholders, names from the columns' own
// SQL names under the relation alias, never the select-list text, so an alias never reaches a SET
// list; key: key links, else the primary key, else a NOT NULL unique key).
//
// The NULL-key retry stays a prepared statement of its own (RetryDSQL) on purpose: run at once it
// would give no row count, and a retry whose IS NULL condition matched several rows would be
// written and reported as one. Its text is listed in LastExecutedSQL under "/* Execute Immediate
// */" all the same.
#include "DA_UpdateSQL.h"

#include <cstring>
#include <vector>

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

// ---- TDA_UpdateSQL ---------------------------------------------------------------------------

TDA_UpdateSQL::TDA_UpdateSQL(TComponent* AOwner) : TComponent(AOwner) {
  for (auto& L : FSQL) {
    L = std::make_unique<TDA_StringList>();
    L->SetOnChange(MakeMethod(this, &TDA_UpdateSQL::SQLChanged));
  }
}

TDA_UpdateSQL::~TDA_UpdateSQL() {
  for (auto& L : FSQL) L->SetOnChange(nullptr);
}

String TDA_UpdateSQL::KindWord(TDA_UpdateKind Kind) {
  switch (Kind) {
    case ukiModify: return u"edit";
    case ukiInsert: return u"insert";
    case ukiDelete: return u"delete";
    case ukiLock: return u"lock";
    default: return u"select";
  }
}

bool TDA_UpdateSQL::CheckDSQLNeedsInit(TDA_UpdateKind Kind) {
  TDA_UpdateDSQL*& S = FDSQL[Kind];
  if (!S) {
    S = new TDA_UpdateDSQL(this, FDataset, Kind);
    S->FreeNotification(this);
  }
  if (FDataset->Prepared() && !S->Prepared()) S->SetConnection(FDataset->DA_Connection());
  S->SetTransaction(FDataset->DA_Transaction());
  S->SetTransactionForUpdates(FDataset->GetTransactionForUpdates());
  return FDataset->Prepared() && !S->Prepared();
}

TDA_UpdateDSQL* TDA_UpdateSQL::GetDSQL(TDA_UpdateKind Kind) {
  CheckDSQLNeedsInit(Kind);
  // The text begins with a comment naming it the application's own, so that a monitor or an
  // error tells it from a generated one.
  static const Char* const Words[] = {u"Edit", u"Insert", u"Delete", u"Lock", u"SelectRow"};
  if (FSQL[Kind]->Count() > 0) {
    ForgetGenerated(Kind);
    FDSQL[Kind]->PrepareCustomDML(u"/* ZOZ Custom " + String(Words[Kind]) + u"SQL */\r\n" +
                                  FSQL[Kind]->Text());
  } else if (FDataset->Prepared() && IsPreparedKind(Kind)) {
    // One generated text serves every row: it is there, prepared, for whoever asks for the
    // statement before the first row is written. The transaction is the one the write will
    // run in, looked up without starting it, so that the write finds the text it would build.
    PrepareGenerated(Kind, FDataset->CheckTransaction(false, tmWriteDML, false));
  }
  return FDSQL[Kind];
}

void TDA_UpdateSQL::PrepareGenerated(TDA_UpdateKind Kind, TDA_Transaction* Tr) {
  TDA_UpdateDSQL* S = FDSQL[Kind];
  // Built and prepared once, again only when what it is built from changed (or the statement
  // was unprepared).
  TGeneratedShape Shape = ShapeOf(Kind, Tr);
  std::optional<TGeneratedShape>& Known = FGenerated[Kind];
  if (S->Prepared() && Known && *Known == Shape) return;
  Known.reset();
  String Text;
  bool WroteNull = false;
  TDA_GeneratedDML G;
  if (!GetSQLText(Kind, Text, String(), false, WroteNull, G))
    throw EDA_Error(this, String(E_FailedToGenerate) + KindWord(Kind) + u" statement");
  S->PrepareDML(Text, G);
  Known = std::move(Shape);
}

bool TDA_UpdateSQL::SQL_Action(TDA_UpdateKind Kind) {
  // A row read again under a cursor-position mode reads through the cursor's transaction.
  auto Positioned = [](TDA_UpdateMode M) { return M == umAllCursorPos || M == umModCursorPos; };
  const TDA_TransactionMode Mode =
      Kind != ukiSelectRow ? tmWriteDML
      : Positioned(ModeOf(ukiModify)) || Positioned(ModeOf(ukiDelete)) ? tmReadCursor
                                                                        : tmReadRecord;
  TDA_Transaction* Tr = FDataset->CheckTransaction(true, Mode, true);
  // A column selected twice is written once: each copy holds the value it will have. Not in a
  // cached apply: the columns' write order is that of the last row typed into, not this row's;
  // a cached row's copies were joined when it was posted (TDA_BDataset::SysExecPost).
  if ((Kind == ukiModify || Kind == ukiInsert) && !FDataset->GetCachedUpdates())
    JoinRepeatedColumns();
  TDA_UpdateDSQL* S = nullptr;
  bool Hit = false, AnyHit = false;
  // Rows were changed even when the write raised (several rows): the post records them.
  auto Record = [&] {
    if ((Hit || AnyHit) && Kind != ukiLock && Kind != ukiSelectRow) S->SysActivateTrans(Tr);
  };
  if (FSQL[Kind]->Count() > 0 || IsPreparedKind(Kind)) {
    if (FSQL[Kind]->Count() > 0) {
      S = GetDSQL(Kind);
    } else {
      CheckDSQLNeedsInit(Kind);
      S = FDSQL[Kind];
      PrepareGenerated(Kind, Tr);
    }
    S->ClearLastExecuted();
    {
      auto OnFailure = OnScopeFailure(Record);
      S->ExecuteDML(Tr, Hit);
    }
  } else {
    CheckDSQLNeedsInit(Kind);
    S = FDSQL[Kind];
    // The statement takes this row's own text: it no longer holds the text every row shares.
    ForgetGenerated(Kind);
    S->ClearLastExecuted();
    auto OnFailure = OnScopeFailure(Record);
    String Text;
    bool WroteNull = false;
    TDA_GeneratedDML G;
    if (!GetSQLText(Kind, Text, String(), true, WroteNull, G))
      throw EDA_DatasetError(FDataset,
                             String(E_UnableToGenerate) + KindWord(Kind) + u" statement");
    // A text with RETURNING serves this row only: it runs at once, never prepared. One
    // without can be the next row's text too, and stays prepared until the text changes.
    if (!G.Returned.empty()) {
      S->TakeGeneratedShape(G);
      S->ExecImmedDML(Text, G, Hit, Tr);
    } else {
      S->PrepareDML(Text, G);
      S->ExecuteDML(Tr, Hit);
    }
    // At the cursor's position every other relation of the row is written by a statement of
    // its own, at the same position.
    const bool RowOfEveryRelation =
        ((Kind == ukiModify || Kind == ukiLock) && Positioned(ModeOf(ukiModify))) ||
        (Kind == ukiDelete && Positioned(ModeOf(ukiDelete)));
    const String KeyRel = RowOfEveryRelation ? FDataset->GetSysKeyRelation() : String();
    if (!KeyRel.empty()) {
      AnyHit = Hit;
      TDA_Row* F = FDataset->Fields();
      for (Integer r = 0; r < F->RelationCount(); ++r) {
        const String Rel = F->RelationNames(r);
        if (Rel.empty() || CompareLinkIdentifier(Rel, KeyRel) == 0) continue;
        // An edit that changed nothing of a relation has nothing to write there (its text
        // would have no assignment and could not be built).
        if (Kind == ukiModify && !ModifiesRelation(Rel)) continue;
        Hit = false;
        if (!GetSQLText(Kind, Text, Rel, true, WroteNull, G)) continue;
        S->ExecImmedDML(Text, G, Hit, Tr);
        if (Hit) AnyHit = true;
      }
    }
  }
  Record();
  if ((Hit || AnyHit) && Kind != ukiSelectRow && S->KeyAffected())
    FDataset->SysUpdateKeyData(false);
  return Hit || AnyHit;
}

bool TDA_UpdateSQL::ModifiesRelation(const String& Rel) const {
  TDA_Row* F = FDataset->Fields();
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    TDA_Column* C = F->Columns(i);
    if (CompareLinkIdentifier(C->RelAliasName(), Rel) == 0 && C->IsModified() &&
        !C->IsCalculated() && !C->Computed() && !C->ReadOnly())
      return true;
  }
  return false;
}

bool TDA_UpdateSQL::WritesOneRowAtMost(TDA_UpdateKind Kind, const TDA_GeneratedDML& G) const {
  if (G.RelName.empty()) return false;
  if (!(Kind == ukiInsert && G.StmtType == stInsert) &&
      !((Kind == ukiModify || Kind == ukiLock) && G.StmtType == stUpdate) &&
      !(Kind == ukiDelete && G.StmtType == stDelete))
    return false;
  TDA_Connection* Cn = FDataset->DA_Connection();
  if (!Cn || !Cn->Connected()) return false;
  IDA_SchemaCache* Sc = Cn->SchemaCache();
  if (!Sc) return false;
  // The keys as the schema cache lists them: "TABLE=COL1,COL2", one line per primary or
  // unique key, names in the connection's identifier form. Keys that cannot be read leave
  // the write under its save point, as any write it cannot vouch for.
  TDA_StringList* Keys = nullptr;
  try {
    Keys = Sc->GetSchemaCacheItemList(sciTableKeys);
  } catch (const Exception&) {
    return false;
  }
  if (!Keys) return false;
  const String Table = Cn->mkVarIdent(G.RelName);
  std::vector<String> Compared;
  for (std::size_t i = static_cast<std::size_t>(G.ActionCount); i < G.Binds.size(); ++i) {
    const TDA_DMLBind& B = G.Binds[i];
    if (B.Old && B.Col && !B.Col->SQLName().empty() &&
        CompareLinkIdentifier(Cn->mkVarIdent(B.Col->RelName()), Table) == 0)
      Compared.push_back(Cn->mkVarIdent(B.Col->SQLName()));
  }
  for (Integer i = 0; i < Keys->Count(); ++i) {
    if (CompareLinkIdentifier(Keys->Names(i), Table) != 0) continue;
    // A relation with a key is a table: an INSERT ... VALUES writes its one row or fails.
    if (Kind == ukiInsert) return true;
    TDA_StringList Cols;
    Cols.SetSafeCommaText(Keys->ValueFromIndex(i));
    bool Covered = Cols.Count() > 0;
    for (Integer j = 0; j < Cols.Count() && Covered; ++j) {
      const String Col = Trim(Cols.Strings(j));
      bool Found = false;
      for (const String& C : Compared)
        if (CompareLinkIdentifier(C, Col) == 0) Found = true;
      Covered = Found;
    }
    if (Covered) return true;
  }
  return false;
}

TDA_UpdateDSQL* TDA_UpdateSQL::RetryDSQL(TDA_UpdateKind Kind) {
  TDA_UpdateDSQL*& S = FRetryDSQL[Kind];
  if (!S) {
    S = new TDA_UpdateDSQL(this, FDataset, Kind);
    S->FreeNotification(this);
  }
  S->SetConnection(FDataset->DA_Connection());
  S->SetTransaction(FDataset->DA_Transaction());
  S->SetTransactionForUpdates(FDataset->GetTransactionForUpdates());
  return S;
}

bool TDA_UpdateSQL::FB_Bug_3343 = false;

void TDA_UpdateSQL::DoHandleError(TObject* Sender, ISC_STATUS aErrCode,
                                  const TDA_StatusVector& aStatus, TStrings* aErrorMessage,
                                  TStrings* aErrorCodes, Integer aSQLCode, TStrings* aSQLMessage,
                                  TStrings* aSQL, bool& RaiseException) {
  auto Upper = [](TStrings* L) { return L ? UpperCase(L->Text()) : String(); };
  const String Msg = Upper(aErrorMessage), Sql = Upper(aSQL);
  if (aErrCode == 335544569 && !FB_Bug_3343 && Pos(u"TOKEN", Msg) > 0 &&
      Pos(u"UNKNOWN", Msg) > 0 && Pos(u"WHERE", Sql) > 0 && Pos(u"CURRENT", Sql) > 0 &&
      Pos(u"RETURNING", Sql) > 0) {
    FB_Bug_3343 = true;
    if (FDataset && FDataset->CheckSession(false) && TDA_Session::ClientMonitorHooksIn())
      TDA_Session::OutputToMonitor(E_BugCheck3343);
    throw EDA_BugCheck3343(this, E_BugCheck3343);
  }
  if (RaiseException && FDataset)
    FDataset->DoHandleError(Sender, aErrCode, aStatus, aErrorMessage, aErrorCodes, aSQLCode,
                            aSQLMessage, aSQL, RaiseException);
}

String TDA_UpdateSQL::LastExecutedSQL(TDA_UpdateKind Kind) const {
  TDA_UpdateDSQL* S = FDSQL[Kind];
  if (!S) return String();
  String R;
  // After a NULL-key retry the prepared text that missed the row stays listed before the retry:
  // both reached the server for this row, and a reader of the log sees why the retry ran.
  if (S->PreparedWasExecutedLast()) R = Trim(S->SQL()->Text()) + u";";
  if (!S->LastExecutedImmedSQL().empty())
    R += u"\r\n/* Execute Immediate */\r\n" + S->LastExecutedImmedSQL();
  return R;
}

TDA_UpdateSQL::TGeneratedShape TDA_UpdateSQL::ShapeOf(TDA_UpdateKind Kind,
                                                     TDA_Transaction* Tr) const {
  TDA_Row* F = FDataset->Fields();
  const TDA_UpdateMode Mode = ModeOf(Kind);
  TGeneratedShape R{Mode,
                    FDataset->UpdateModeInsert(),
                    FUseReturningClause,
                    FDataset->DA_Connection(),
                    Tr,
                    F,
                    F ? F->ColumnCount() : 0,
                    FDataset->KeyRelation(),
                    String(),
                    {}};
  if (F && (Mode == umAllCursorPos || Mode == umModCursorPos)) R.CursorName = F->CursorName();
  TStrings* Links = FDataset->KeyLinks();
  R.KeyLinks.reserve(static_cast<std::size_t>(Links->Count()));
  for (Integer i = 0; i < Links->Count(); ++i) R.KeyLinks.push_back(Links->Strings(i));
  return R;
}

void TDA_UpdateSQL::SysDeallocate(bool AllowCache) {
  ForgetRepeatedColumns();
  for (auto& G : FGenerated) G.reset();
  for (TDA_UpdateDSQL* S : FDSQL)
    if (S) S->SysDeallocate(AllowCache);
  for (TDA_UpdateDSQL* S : FRetryDSQL)
    if (S) S->SysDeallocate(AllowCache);
}

void TDA_UpdateSQL::SysUnprepare() {
  ForgetRepeatedColumns();
  for (auto& G : FGenerated) G.reset();
  for (TDA_UpdateDSQL* S : FDSQL)
    if (S) S->Unprepare();
  for (TDA_UpdateDSQL* S : FRetryDSQL)
    if (S) S->Unprepare();
}

// The client's cancel stops whatever runs on the attachment, so the statement of a kind also
// stops the NULL-key retry it started (RetryDSQL, on the same connection), which needs no call
// of its own.
void TDA_UpdateSQL::CancelQuery() {
  for (TDA_UpdateDSQL* S : FDSQL)
    if (S) S->CancelQuery();
}

void TDA_UpdateSQL::SQLChanged(TObject* Sender) {
  for (std::size_t K = 0; K < KindCount; ++K)
    if (static_cast<TObject*>(FSQL[K].get()) == Sender) {
      ForgetGenerated(K);
      if (FDSQL[K]) FDSQL[K]->Unprepare();
    }
}

void TDA_UpdateSQL::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  for (std::size_t K = 0; K < KindCount; ++K)
    if (static_cast<TComponent*>(FDSQL[K]) == AComponent) {
      FDSQL[K] = nullptr;
      ForgetGenerated(K);
    }
  for (TDA_UpdateDSQL*& S : FRetryDSQL)
    if (static_cast<TComponent*>(S) == AComponent) S = nullptr;
}
