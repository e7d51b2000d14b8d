// The data link: binding to a data source, the answers a consumer gets about the dataset
// behind it (safe ones without data source or dataset), the colour it should draw in, the
// dispatcher of statement events and the hooks it calls, and the consumer's requests.
#include "DA_BDataset.h"
#include "DA_ComponentSession.h"
#include "DA_DataSource.h"
#include "DA_ToldNotes.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {

// A consumer may free its link from one of the link's own handlers (a control that closes
// itself on an event): the steps after a handler leave a freed link alone.
using TTelling = TToldNote<TDA_DataLink>;

}  // namespace

TDA_DataLink::TLinkNote::TLinkNote(TDA_DataLink* Link)
    : FNote(std::make_unique<TToldNote<TDA_DataLink>>(Link)) {}
TDA_DataLink::TLinkNote::~TLinkNote() = default;
bool TDA_DataLink::TLinkNote::Freed() const { return FNote->Freed(); }

TDA_DataLink::TDA_DataLink(TComponent* AOwner)
    : TDA_FocusLink(AOwner, TDA_Session::lkDataLinks) {}

TDA_DataLink::~TDA_DataLink() {
  TToldNote<TDA_DataLink>::MarkFreed(this);
  // Each step on its own: a lock whose busy end raised (the session's end-of-busy handler) must
  // not keep the link in its data source's list, where the next notice would reach freed memory.
  RunQuietly(u"TDA_DataLink destructor", [this] { UnlockSessionCursor(); });
  RunQuietly(u"TDA_DataLink destructor", [this] { SetDataSource(nullptr); });
}

// ---- Binding ----------------------------------------------------------------------------------

void TDA_DataLink::SetDataSource(TDA_DataSource* Value) {
  if (Value == FDataSource) return;
  ProcessStatementEvent(setBeforeAssignment, reinterpret_cast<std::intptr_t>(Value));
  TDA_DataSource* Old = FDataSource;
  if (Old) Old->RemoveDataLink(this);
  FDataSource = Value;
  if (Value) Value->AddDataLink(this);
  ProcessStatementEvent(setAfterAssignment, reinterpret_cast<std::intptr_t>(Old));
}

TDA_Dataset* TDA_DataLink::KeySource() const {
  TDA_Dataset* D = Dataset();
  return D ? D->GetKeySource() : nullptr;
}

TDA_Dataset* TDA_DataLink::MasterSource() const {
  TDA_Dataset* D = Dataset();
  return D ? D->GetMasterSource() : nullptr;
}

void TDA_DataLink::DoReceiveFocus(TDA_DataSource* ADataSource) {
  if (!FReceiveFocus) return;
  if (FOnReceiveFocus)
    FOnReceiveFocus(this, ADataSource);
  else
    SetDataSource(ADataSource);
}

void TDA_DataLink::FollowSessionFocus() {
  if (FDA_Session) DoReceiveFocus(dynamic_cast<TDA_DataSource*>(FDA_Session->FocusedDataSource()));
}

void TDA_DataLink::Loaded() { TDA_FocusLink::Loaded(); }

// The cursor lock belongs to the session it was taken in: released there, or that session's
// busy cursor would stay locked for good.
void TDA_DataLink::SetSession(TDA_Session* Value) {
  if (Value != FDA_Session) UnlockSessionCursor();
  TDA_FocusLink::SetSession(Value);
}

// ---- Questions --------------------------------------------------------------------------------

TDA_DatasetState TDA_DataLink::State() const {
  TDA_Dataset* D = Dataset();
  if (!D) return dssInactive;
  if (FBoundToBuffer && D->Active()) return dssBrowse;
  return D->State();
}

TDA_RowState TDA_DataLink::RowState() const {
  TDA_Dataset* D = Dataset();
  if (!D) return rsNone;
  TDA_Row* R = FBoundToBuffer ? D->GetBufferFields() : D->Fields();
  return R ? R->RowState() : rsNone;
}

bool TDA_DataLink::Bof() const { return Dataset() ? Dataset()->Bof() : true; }
bool TDA_DataLink::Eof() const { return Dataset() ? Dataset()->Eof() : true; }
bool TDA_DataLink::BufferHasBof() const { return Dataset() && Dataset()->GetBufferHasBof(); }
bool TDA_DataLink::BufferHasEof() const { return Dataset() && Dataset()->GetBufferHasEof(); }
bool TDA_DataLink::BufferActive() const { return Dataset() && Dataset()->BufferActive(); }
Integer TDA_DataLink::ActiveRecord() const { return Dataset() ? Dataset()->GetRowNum() : 0; }

void TDA_DataLink::SetActiveRecord(Integer Value) {
  if (TDA_Dataset* D = Dataset()) D->SetRowNum(Value);
}

Integer TDA_DataLink::BufferRecord() const { return Dataset() ? Dataset()->GetBufferRowNum() : 0; }

void TDA_DataLink::SetBufferRecord(Integer Value) {
  if (TDA_Dataset* D = Dataset()) D->SetBufferRowNum(Value);
}

Int64 TDA_DataLink::RecordCount() const { return Dataset() ? Dataset()->RecordCount() : -1; }

Integer TDA_DataLink::BufferRowCount() const {
  return Dataset() ? Dataset()->GetBufferRowCount() : 0;
}

Integer TDA_DataLink::BufferCount() const {
  return Dataset() ? Dataset()->GetBufferRowCount() : -1;
}

bool TDA_DataLink::GetPreventDeleting() const {
  return Dataset() ? Dataset()->PreventDeleting() : true;
}
bool TDA_DataLink::GetPreventEditing() const {
  return Dataset() ? Dataset()->PreventEditing() : true;
}
bool TDA_DataLink::GetPreventInserting() const {
  return Dataset() ? Dataset()->PreventInserting() : true;
}
bool TDA_DataLink::GetPreventSearching() const {
  return Dataset() ? Dataset()->PreventSearching() : true;
}

bool TDA_DataLink::GetDisabled() const {
  TDA_Dataset* D = Dataset();
  return D && !D->GetUnidirectional() && FDataSource->ControlsDisabledLevel() > 0;
}

bool TDA_DataLink::GetEditing() const {
  return FEditing && !const_cast<TDA_DataLink*>(this)->GetReadOnly() && FDataSource &&
         FDataSource->Modifying();
}

void TDA_DataLink::SetEditing(bool Value) {
  if (Value == FEditing) return;
  FEditing = Value;
  EditingChanged();
  Fire(FOnEditingChanged);
}

bool TDA_DataLink::GetReadOnly() {
  const TDA_DatasetState S = State();
  if (Dataset() && S != dssSearch && FDataSource->ReadOnly()) return true;
  switch (S) {
    case dssSearch: return GetPreventSearching();
    case dssEdit: return GetPreventEditing();
    case dssInsert: return GetPreventInserting();
    default: return false;
  }
}

bool TDA_DataLink::GetCanModify() {
  if (GetReadOnly() || !Dataset()) return false;
  const TDA_DatasetState SourceState = FDataSource->State();
  const bool HasRow = FDataSource->RowState() != rsNone;
  const bool Allowed =
      FDataSource->CanModify() &&
      ((FDataSource->AutoEdit() && HasRow) || (FDataSource->AutoInsert() && Prepared()) ||
       SourceState == dssSearch || SourceState == dssEdit || SourceState == dssInsert);
  if (!Allowed) return false;
  const TDA_DatasetState S = State();
  if (S == dssSearch) return !GetPreventSearching();
  if (RowState() != rsNone && S != dssInsert) return !GetPreventEditing();
  return !GetPreventInserting();
}

bool TDA_DataLink::GetColorScheme() const {
  TDA_Dataset* D = Dataset();
  if (FIgnoreColorScheme || !D || !D->ColorScheme()) return false;
  if (D->GetUnidirectional()) return true;
  return (D->ControlsDisabledLevel() == 0 || D->IsPosting()) &&
         FDataSource->ControlsDisabledLevel() == 0;
}

// ---- Colours ----------------------------------------------------------------------------------

TColor TDA_DataLink::GetActiveColor() {
  TDA_Session* S = DA_Session();
  if (RowState() == rsNone) return S->PreparedColor();
  return GetReadOnly() ? S->ReadOnlyColor() : S->BrowsingColor();
}

TColor TDA_DataLink::GetEditingColor() {
  TDA_Session* S = DA_Session();
  return GetReadOnly() ? S->ReadOnlyColor() : S->EditingColor();
}

TColor TDA_DataLink::GetInsertingColor() {
  TDA_Session* S = DA_Session();
  return GetReadOnly() ? S->ReadOnlyColor() : S->InsertingColor();
}

TColor TDA_DataLink::GetSearchingColor() {
  TDA_Session* S = DA_Session();
  return GetReadOnly() ? S->ReadOnlyColor() : S->SearchingColor();
}

TColor TDA_DataLink::GetDeletingColor() { return DA_Session()->DeletingColor(); }

TColor TDA_DataLink::GetInvalidColor() { return DA_Session()->InvalidColor(); }

TColor TDA_DataLink::GetColor() {
  TColor Result;
  if (FBoundToBuffer) {
    Result = GetActiveColor();
  } else if (FSearchAlways) {
    Result = GetSearchingColor();
  } else {
    switch (State()) {
      case dssPrepared:
      case dssBrowse: {
        Result = GetActiveColor();
        // A buffered row marked as changed (cached, or kept after its post) shows its change.
        if (auto* B = dynamic_cast<TDA_BDataset*>(Dataset())) {
          const TDA_RowFlagSet F = B->RowFlags();
          if (HasRF(F, rfInserted))
            Result = GetInsertingColor();
          else if (HasRF(F, rfDeleted))
            Result = GetDeletingColor();
          else if (HasRF(F, rfEdited))
            Result = GetEditingColor();
        }
        break;
      }
      case dssSearch: Result = GetSearchingColor(); break;
      case dssEdit: Result = GetEditingColor(); break;
      case dssInsert: Result = GetInsertingColor(); break;
      case dssDelete: Result = GetDeletingColor(); break;
      default: Result = GetInvalidColor(); break;
    }
  }
  DA_Session()->DoGetDataLinkColor(this, Result);
  return Result;
}

void TDA_DataLink::SetIgnoreColorScheme(bool Value) {
  if (Value == FIgnoreColorScheme) return;
  FIgnoreColorScheme = Value;
  SysStateChanged();
}

void TDA_DataLink::SetBoundToBuffer(bool Value) {
  if (Value == FBoundToBuffer) return;
  FBoundToBuffer = Value;
  SysBindingChanged();
}

void TDA_DataLink::SetSearchAlways(bool Value) {
  if (Value == FSearchAlways) return;
  FSearchAlways = Value;
  if (State() != dssSearch) {
    SysStateChanged();
    SysDataChange(nullptr);
  }
}

// ---- Requests ---------------------------------------------------------------------------------

bool TDA_DataLink::Edit() { return FDataSource && FDataSource->Edit(); }

bool TDA_DataLink::Insert() { return FDataSource && FDataSource->Insert(); }

bool TDA_DataLink::Append() {
  TDA_Dataset* D = Dataset();
  if (!Prepared() || !D->GetCanInsert()) return false;
  // The post and the move to the end are heard by this link's own handlers, which may close its
  // consumer and free the link: then no row is started for a consumer that is gone.
  const TTelling Told(this);
  {
    D->DisableControls();
    TDA_Dataset* Held = D;
    auto Enable = OnScopeExit([Held] { Held->EnableControls(); });
    // The pending row is posted as the dataset's own Post does: with its events, and also when
    // no column was changed (a blank new row whose key a trigger fills is a row too).
    if (D->NeedToPost()) D->Post();
    if (auto* B = dynamic_cast<TDA_BDataset*>(D); B && !B->GetUnidirectional()) B->GotoEOF();
  }
  if (Told.Freed()) return false;
  return Insert();
}

bool TDA_DataLink::Modify() {
  // The edit the data source starts is heard by this link's own handlers, which may close its
  // consumer and free the link: the data source's answer stands, the link is left alone.
  const TTelling Told(this);
  ++FChangingLevel;
  auto Down = OnScopeExit([this, &Told] {
    if (!Told.Freed()) --FChangingLevel;
  });
  if (GetReadOnly()) return false;
  return FDataSource && FDataSource->Modify();
}

void TDA_DataLink::SetFocus() {
  if (FDataSource) FDataSource->SetFocus();
}

void TDA_DataLink::UpdateData() {
  if (FDataSource) SysUpdateData(nullptr);
}

void TDA_DataLink::Reset() {
  if (FDataSource) SysDataChange(nullptr);
}

void TDA_DataLink::LockSessionCursor() {
  if (FSessionCursorIsLocked || !CheckSession(false)) return;
  FDA_Session->BeginLockCursor();
  // A busy period the session's OnBeginBusy refused takes no lock: left raised, the lock level
  // would keep the screen cursor from following the session's busy state for good.
  TDA_Session* S = FDA_Session;
  auto Undo = OnScopeFailure([S] { S->EndLockCursor(); });
  BeginBusy(true);
  FSessionCursorIsLocked = true;
}

void TDA_DataLink::UnlockSessionCursor() {
  if (!FSessionCursorIsLocked || !FDA_Session) return;
  FSessionCursorIsLocked = false;
  // The session's end-of-busy handler may raise: the lock ends all the same, or the screen
  // cursor would never follow the session's busy state again; the handler's error goes on.
  TDA_Session* S = FDA_Session;
  auto Unlock = OnScopeExit([S] { S->EndLockCursor(); });
  EndBusy();
}

// ---- Dispatcher and hooks ---------------------------------------------------------------------

void TDA_DataLink::Fire(const TDA_DataLinkEvent& Event) {
  if (Event) Event(this, FDataSource);
}

void TDA_DataLink::ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info) {
  const TTelling Told(this);
  auto* Column = reinterpret_cast<TDA_Column*>(Info);
  switch (Event) {
    case setBeforeAssignment: DoBeforeAssignment(); break;
    case setAfterAssignment: DoAfterAssignment(); break;
    case setBeforeExecute: Fire(FBeforeExecute); break;
    case setAfterExecute: Fire(FAfterExecute); break;
    case setPreparedChanged: SysPreparedChanged(); break;
    case setActiveChange: SysActiveChange(); break;
    case setCheckBrowseMode: CheckBrowseMode(); break;
    case setLayoutChanged: SysLayoutChanged(); break;
    case setFieldsDataChange: SysDataChange(Column); break;
    case setFieldsUpdateData: SysUpdateData(Column); break;
    case setFieldsRefsChanged: SysAssignField(); break;
    case setInvalidateRows:
      if (TDA_Dataset* D = Dataset(); D && Info == D->GetRowNum()) SysDataChange(nullptr);
      break;
    case setFocusControl:
      // Info points at the slot holding the column; an emptied slot was handled before.
      if (auto** Slot = reinterpret_cast<TDA_Column**>(Info); Slot && *Slot) FocusControl(*Slot);
      break;
    case setOrderingChanged: Fire(FOnOrderingChanged); break;
    case setOrderingLinkChanged: Fire(FOnOrderingLinkChanged); break;
    case setSearchingLinkChanged: Fire(FOnSearchingLinkChanged); break;
    case setUpdateSearchCriteria: UpdateSearchCriteria(Info); break;
    default: break;
  }
  if (!Told.Freed() && FIsGridLink) ProcessGridEvent(Event, Info);
}

void TDA_DataLink::DoBeforeAssignment() { Fire(FBeforeAssignment); }

void TDA_DataLink::DoAfterAssignment() {
  const TTelling Told(this);
  DatasetChanged();
  Fire(FAfterAssignment);
  if (Told.Freed()) return;
  if (!Prepared()) UnlockSessionCursor();
  ActiveChanged();
}

void TDA_DataLink::DoPrepareSQL() { Fire(FOnPrepareSQL); }

void TDA_DataLink::SysPrepareSQL() {
  const TTelling Told(this);
  DoPrepareSQL();
  if (Told.Freed()) return;
  if (!FAdvSearchWhere.empty())
    if (TDA_Dataset* D = Dataset()) D->SQLWhereMed()->Add(FAdvSearchWhere);
}

void TDA_DataLink::SysPreparedChanged() {
  const TTelling Told(this);
  Fire(FOnPreparedChanged);
  if (!Told.Freed() && !Prepared()) UnlockSessionCursor();
}

void TDA_DataLink::SysActiveChange() {
  ActiveChanged();
  Fire(FOnActiveChange);
}

void TDA_DataLink::SysStateChanged() {
  const TTelling Told(this);
  SetEditing((NeedToPost() || State() == dssSearch) && !GetReadOnly());
  if (!Told.Freed()) Fire(FOnStateChanged);
}

void TDA_DataLink::SysLayoutChanged() { Fire(FOnLayoutChanged); }

void TDA_DataLink::SysDataChange(TDA_Column* Column) {
  if (FUpdating || FChangingLevel != 0 || GetDisabled()) return;
  const TTelling Told(this);
  ++FChangingLevel;
  auto Down = OnScopeExit([this, &Told] {
    if (!Told.Freed()) --FChangingLevel;
  });
  if (FOnDataChange) FOnDataChange(this, FDataSource, Column);
}

void TDA_DataLink::SysUpdateData(TDA_Column* Column) {
  if (FUpdating) return;
  const TTelling Told(this);
  {
    FUpdating = true;
    auto Done = OnScopeExit([this, &Told] {
      if (!Told.Freed()) FUpdating = false;
    });
    if (FOnUpdateData) FOnUpdateData(this, FDataSource, Column);
  }
  if (Told.Freed()) return;
  // The written values may change what the calculated columns show: one call for them all.
  TDA_Dataset* D = Dataset();
  if (D && D->CalculateAllFields()) D->DoCalculateField(D->Fields(), nullptr);
}

void TDA_DataLink::SysBindingChanged() {
  const TTelling Told(this);
  SysStateChanged();
  if (!Told.Freed()) SysDataChange(nullptr);
}

void TDA_DataLink::SysAssignField() { SetSearchBuffer(String()); }
