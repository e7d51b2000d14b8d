// The control's data link chain: the control link, the control's own state, and the binding to
// one column or parameter with its text and edit attributes.
#include "DA_FieldDataLink.h"
#include "DA_Connection.h"
#include "ExceptionBoundary.h"

#include "DA_Parse.h"
#include "DA_SearchCriteria.h"
#include "DA_UtilsISC.h"
#include "Forms.h"
#include "Guards.h"

namespace {

// SQL types whose length the control limits: VARCHAR and CHAR, nullable or not.
bool IsCharacterType(SmallInt SQLType) {
  return SQLType == 448 || SQLType == 449 || SQLType == 452 || SQLType == 453;
}

// The states whose current row the control shows and whose column mask it uses (in TextOf and
// GetFieldEditMask); inactive and search fall outside, so TextOf handles search first and shows an
// empty text for the rest.
bool ShowsRowValues(TDA_DatasetState S) {
  return S == dssPrepared || S == dssBrowse || S == dssEdit || S == dssInsert || S == dssDelete;
}

}  // namespace

// ---- TDA_InterfaceDataLink ----------------------------------------------------------------

TDA_InterfaceDataLink::TDA_InterfaceDataLink(TComponent* AOwner) : TDA_DataLink(AOwner) {
  // A data source whose interface is disabled skips the links of controls.
  FIsCtrlLink = true;
}

// False when no control is set, so GetInvalidColor and GetInvalidText fall back to the link's
// normal values once the control has detached itself.
bool TDA_InterfaceDataLink::ControlIsDesigning() const {
  return FControl && FControl->ComponentState().Contains(csDesigning);
}

// ---- TDA_ControlDataLink ------------------------------------------------------------------

void TDA_ControlDataLink::SetControlIsModified(bool Value) {
  // The early return means only the first keystroke of a change (false to true) invalidates the
  // search SQL and reruns the state handling; later keystrokes cost nothing.
  if (Value == FControlIsModified) return;
  FControlIsModified = Value;
  // The typed criterion is part of the next search's SQL.
  if (Value && State() == dssSearch) Dataset()->InvalidateSQL();
  SysStateChanged();
}

// Like each restriction setter below, an unchanged value is ignored and a changed one reruns
// SysStateChanged, so the control recomputes its read-only state at once.
void TDA_ControlDataLink::SetControlIsReadOnly(bool Value) {
  if (Value == FControlIsReadOnly) return;
  FControlIsReadOnly = Value;
  SysStateChanged();
}

void TDA_ControlDataLink::SetControlPreventsDeleting(bool Value) {
  if (Value == FControlPreventsDeleting) return;
  FControlPreventsDeleting = Value;
  SysStateChanged();
}

void TDA_ControlDataLink::SetControlPreventsEditing(bool Value) {
  if (Value == FControlPreventsEditing) return;
  FControlPreventsEditing = Value;
  SysStateChanged();
}

void TDA_ControlDataLink::SetControlPreventsInserting(bool Value) {
  if (Value == FControlPreventsInserting) return;
  FControlPreventsInserting = Value;
  SysStateChanged();
}

void TDA_ControlDataLink::SetControlPreventsSearching(bool Value) {
  if (Value == FControlPreventsSearching) return;
  FControlPreventsSearching = Value;
  SysStateChanged();
}

// Checked in order: the control's own flag or the base link's rule, then a disabled control, then
// the state. Example: browse with a current row and PreventEditing set gives true; browse with no
// row (rsNone) gives true only if PreventInserting is set.
bool TDA_ControlDataLink::ControlReadOnlyRule() {
  bool Result = FControlIsReadOnly || TDA_DataLink::GetReadOnly();
  // A disabled control counts as read-only; the control reruns SysStateChanged on
  // CM_ENABLEDCHANGED so this is rechecked.
  if (!Result && FControl) Result = !FControl->Enabled();
  if (Result) return true;
  const TDA_DatasetState S = State();
  // With SearchAlways the search rule applies in every state, so such a control in browse is
  // read-only only through PreventSearching, not through the edit or insert flags.
  if (FSearchAlways || S == dssSearch) return FControlPreventsSearching;
  if (S == dssBrowse) {
    // Typing would start an edit (a row exists) or an insert (none) that the control forbids.
    const bool HasRow = RowState() != rsNone;
    return (FControlPreventsEditing && HasRow) || (FControlPreventsInserting && !HasRow);
  }
  // Edit, insert and the other states add no restriction here; the field link puts its column's
  // attributes around this rule.
  return false;
}

// Kept apart from ControlReadOnlyRule so TDA_FieldDataLink can override GetReadOnly and still call
// this class's rule directly.
bool TDA_ControlDataLink::GetReadOnly() { return ControlReadOnlyRule(); }

// Each prevent getter ORs the control's flag with the base link's answer: a control can add a
// restriction but never lift one the data source sets.
bool TDA_ControlDataLink::GetPreventDeleting() const {
  return FControlPreventsDeleting || TDA_DataLink::GetPreventDeleting();
}
bool TDA_ControlDataLink::GetPreventEditing() const {
  return FControlPreventsEditing || TDA_DataLink::GetPreventEditing();
}
bool TDA_ControlDataLink::GetPreventInserting() const {
  return FControlPreventsInserting || TDA_DataLink::GetPreventInserting();
}
bool TDA_ControlDataLink::GetPreventSearching() const {
  return FControlPreventsSearching || TDA_DataLink::GetPreventSearching();
}

String TDA_ControlDataLink::GetSearchEntryName() {
  // Without a control there is no entry name; the empty string is returned.
  if (!FControl) return String();
  if (TComponent* O = FControl->Owner()) return u"CTL." + O->Name() + u"." + FControl->Name();
  return u"CTL." + FControl->Name();
}

String TDA_ControlDataLink::GetSearchBuffer() {
  // A pending search edit is written into the buffer before it is read; skipped while FUpdating is
  // set, so a write-back in progress is not started a second time from inside itself.
  if (State() == dssSearch && FControlIsModified && !FUpdating) SysUpdateData(nullptr);
  return TDA_DataLink::GetSearchBuffer();
}

TColor TDA_ControlDataLink::GetInvalidColor() {
  // While designing, the control keeps the window colour instead of the invalid colour.
  if (ControlIsDesigning()) return clWindow;
  return TDA_DataLink::GetInvalidColor();
}

void TDA_ControlDataLink::SysDataChange(TDA_Column* Column) {
  // TLinkNote records whether the link was freed during the call; once Freed() is true no member
  // of this link may be touched.
  const TLinkNote Told(this);
  TDA_DataLink::SysDataChange(Column);
  if (Told.Freed()) return;  // the control closed itself on the change
  // The control has redrawn from the column: what it held is gone.
  if (FControlIsModified) SetControlIsModified(false);
}

void TDA_ControlDataLink::SysUpdateData(TDA_Column* Column) {
  // Without a pending change there is nothing to write; after a write the mark is cleared, which
  // also reruns the state handling.
  if (!FControlIsModified) return;
  const TLinkNote Told(this);
  TDA_DataLink::SysUpdateData(Column);
  if (!Told.Freed()) SetControlIsModified(false);
}

void TDA_ControlDataLink::SysBindingChanged() {
  const TLinkNote Told(this);
  TDA_DataLink::SysBindingChanged();
  // The control is repainted so it picks up the new binding's colours and text.
  if (!Told.Freed() && FControl) FControl->Invalidate();
}

// ---- TDA_FieldDataLink: binding -------------------------------------------------------------

bool TDA_FieldDataLink::LoadingOrDestroying() const {
  // SysAssignField uses this to skip notifying the control while the form is still being read or
  // torn down; the control's Loaded refreshes state and data afterwards.
  const TComponentState S = ComponentState();
  return S.Contains(csLoading) || S.Contains(csDestroying);
}

void TDA_FieldDataLink::SetFieldName(const String& Value) {
  // A repeated name changes nothing; a new one re-resolves the binding at once.
  if (Value == FFieldName) return;
  FFieldName = Value;
  SysAssignField();
}

void TDA_FieldDataLink::SetParamName(const String& Value) {
  if (Value == FParamName) return;
  FParamName = Value;
  SysAssignField();
}

void TDA_FieldDataLink::SysAssignField() {
  TDA_Column* NewField = nullptr;
  TDA_Dataset* D = Dataset();
  // Without a dataset or before it is prepared NewField stays none, so the link drops its column.
  if (D && D->Prepared()) {
    if (IsParamEdit()) {
      if (TDA_Row* P = D->Params()) P->GetByName(FParamName, NewField);
    } else {
      TDA_Row* R = FBoundToBuffer ? D->GetBufferFields() : D->Fields();
      if (R) {
        // The column at the current one's place is taken first: a row rebuilt with the same
        // layout keeps the link on the same place.
        const Integer Index = FField ? FField->GetIndex() : -1;
        // Index is -1 when nothing is bound. Example: the bound column sat at place 3 and the
        // rebuilt row has a column with the same identifier at place 3: that one is taken without
        // a lookup by name.
        TDA_Column* Same = Index >= 0 ? R->ColumnAt(Index) : nullptr;
        if (Same && Same->ColIdentMatches(FFieldName))
          NewField = Same;
        else
          R->GetByName(FFieldName, NewField);
      }
    }
  }
  // Same column as before: no handler fires, so repeated binding events cost nothing.
  if (NewField == FField) return;
  // Each handler below may close the control and free the link: the steps after it stop then.
  const TLinkNote Told(this);
  // The user's text belongs to the column it was typed for.
  if (NewField && FControlIsModified) SysUpdateData(FField);
  if (Told.Freed()) return;
  DoBeforeAssignment();
  if (Told.Freed()) return;
  FField = NewField;
  // FBlobField is none for a non-blob column, and the remembered blob ID is reset so the next data
  // change reloads the blob.
  FBlobField = dynamic_cast<TDA_ColumnBlob*>(NewField);
  FBlobID = ISC_QUAD{};
  // The control link's version is called explicitly, not this class's override, which would call
  // SysAssignField again.
  TDA_ControlDataLink::DoAfterAssignment();
  if (Told.Freed() || LoadingOrDestroying()) return;
  // A set OnAssignField replaces the default refresh: the handler does the state and data update
  // itself.
  if (FOnAssignField)
    FOnAssignField(this, FDataSource, FField);
  else {
    SysStateChanged();
    if (!Told.Freed()) SysDataChange(FField);
  }
}

void TDA_FieldDataLink::SysBindingChanged() {
  const TLinkNote Told(this);
  // The column is re-resolved first so the control link's repaint shows the new binding.
  SysAssignField();
  if (!Told.Freed()) TDA_ControlDataLink::SysBindingChanged();
}

void TDA_FieldDataLink::DoAfterAssignment() {
  const TLinkNote Told(this);
  SysAssignField();
  if (!Told.Freed()) TDA_ControlDataLink::DoAfterAssignment();
}

// After a layout change the state and the whole data are refreshed; nullptr passes SysDataChange's
// column filter.
void TDA_FieldDataLink::SysLayoutChanged() {
  const TLinkNote Told(this);
  TDA_ControlDataLink::SysLayoutChanged();
  if (Told.Freed()) return;
  SysStateChanged();
  if (!Told.Freed()) SysDataChange(nullptr);
}

void TDA_FieldDataLink::ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info) {
  if (!IsParamEdit()) {
    TDA_ControlDataLink::ProcessStatementEvent(Event, Info);
    return;
  }
  // Info carries the affected parameter; none means the event concerns all parameters, so Mine is
  // true.
  auto* Column = reinterpret_cast<TDA_Column*>(Info);
  const bool Mine = !Column || Column == FField;
  switch (Event) {
    case setParamsStateChanged:
    case setParamsRefsChanged:
      if (Mine) {
        const TLinkNote Told(this);
        SysAssignField();
        if (!Told.Freed()) SysStateChanged();
      }
      break;
    case setParamsDataChange:
      if (Mine) SysDataChange(Column);
      break;
    case setParamsUpdateData:
      if (Mine) SysUpdateData(Column);
      break;
    // A parameter link does not follow the row's columns.
    case setFieldsDataChange:
    case setFieldsUpdateData: break;
    default: TDA_ControlDataLink::ProcessStatementEvent(Event, Info); break;
  }
}

// ---- TDA_FieldDataLink: state and attributes ----------------------------------------------

bool TDA_FieldDataLink::Searching() const { return FSearchAlways || State() == dssSearch; }

// Column link: no column, or a ControlsReadOnly column outside search, is read-only before the
// control's rule is asked. A parameter link skips both. Then the column's attribute for the state
// decides; example: edit state and a column with NOEDIT gives true though the control's rule
// allowed editing.
bool TDA_FieldDataLink::GetReadOnly() {
  bool Result = false;
  if (!IsParamEdit()) {
    Result = !FField || (FField->ControlsReadOnly() && !Searching());
    if (!Result) Result = ControlReadOnlyRule();
  }
  // A parameter link without a column returns false here.
  if (Result || !FField) return Result;
  switch (State()) {
    case dssSearch: return FField->GetIsAttributeSet(u"NOSEARCH");
    case dssEdit: return FField->GetIsAttributeSet(u"NOEDIT");
    case dssInsert: return FField->GetIsAttributeSet(u"NOINSERT");
    default: return false;
  }
}

// A link without a column counts as preventing each of these operations.
bool TDA_FieldDataLink::GetPreventEditing() const {
  return TDA_ControlDataLink::GetPreventEditing() || !FField || FField->GetPreventEditing();
}
bool TDA_FieldDataLink::GetPreventInserting() const {
  return TDA_ControlDataLink::GetPreventInserting() || !FField || FField->GetPreventInserting();
}
bool TDA_FieldDataLink::GetPreventSearching() const {
  return TDA_ControlDataLink::GetPreventSearching() || !FField || FField->GetPreventSearching();
}

TColor TDA_FieldDataLink::GetColor() {
  // Unbound or unprepared: the invalid colour; searching or editing a parameter: the search
  // colour; otherwise the control link decides.
  if (!Prepared() || !FField) return GetInvalidColor();
  if (Searching() || IsParamEdit()) return GetSearchingColor();
  return TDA_ControlDataLink::GetColor();
}

void TDA_FieldDataLink::SetSearchWithMask(bool Value) {
  if (Value == FSearchWithMask) return;
  FSearchWithMask = Value;
  // Only in search state does the mask change what the control shows, so other states need no
  // refresh.
  if (State() == dssSearch) SysStateChanged();
}

String TDA_FieldDataLink::GetInvalidText() {
  // While designing against an inactive dataset the control shows its own name instead of the
  // invalid text.
  if (ControlIsDesigning() && State() == dssInactive) return FControl->Name();
  return FInvalidText;
}

void TDA_FieldDataLink::SetInvalidText(const String& Value) {
  if (Value == FInvalidText) return;
  FInvalidText = Value;
  // Refreshes only when the invalid text is what the control currently shows.
  if (!FField || !Prepared()) SysDataChange(nullptr);
}

TAlignment TDA_FieldDataLink::GetFieldAlignment() {
  // Search text is always left-justified, whatever the column's alignment.
  if (FField && Prepared() && !Searching()) return FField->Alignment();
  return taLeftJustify;
}

TDA_CharCase TDA_FieldDataLink::GetFieldCharCase() {
  if (FField && Prepared()) return FField->CharCase();
  return ccNormal;
}

String TDA_FieldDataLink::GetFieldEditMask() {
  if (!FField) return String();
  // Example: search state without SearchWithMask gives no mask, so criteria are typed freely; with
  // SearchAlways in browse the mask still applies through ShowsRowValues.
  if (ShowsRowValues(State()) || (Searching() && FSearchWithMask) || IsParamEdit())
    return FField->GetEditMask();
  return String();
}

Integer TDA_FieldDataLink::GetFieldMaxLength() {
  if (!FField || !Prepared() || Searching()) return 0;
  return IsCharacterType(FField->SQLType()) ? FField->CharLen() : 0;
}

bool TDA_FieldDataLink::FieldIsValidChar(Char Key) {
  if (!FField || !Prepared()) return false;
  // While searching every key passes, since criteria are not values of the column's type.
  return Searching() || FField->IsValidChar(Key);
}

// ---- TDA_FieldDataLink: text ----------------------------------------------------------------

String TDA_FieldDataLink::TextOf(bool Unicode) {
  // Order of cases: unbound, parameter, search, no row, then edit text versus display text.
  if (!FField || !Prepared()) return GetInvalidText();
  const bool HasFocus = FControl && FControl->Focused();
  if (IsParamEdit()) {
    if (HasFocus) return Unicode ? FField->GetAsUnicodeString() : FField->AsString();
    return Unicode ? FField->GetDisplayUnicodeText() : FField->GetDisplayText();
  }
  if (Searching()) {
    const String Display = AdvSearchDisplay();
    // The advanced search display wins; the plain search buffer is shown only when it is empty.
    return Display.empty() ? GetSearchBuffer() : Display;
  }
  const TDA_DatasetState S = State();
  if (!ShowsRowValues(S)) return String();
  TDA_Row* R = FBoundToBuffer ? Dataset()->GetBufferFields() : Dataset()->Fields();
  if (!R || R->RowState() == rsNone) return String();
  // The editable text is shown only while the control has the focus, the column is writable and,
  // in browse, the column does not prevent editing; otherwise the display text.
  if (HasFocus && !FField->ControlsReadOnly() &&
      (S != dssBrowse || !FField->GetPreventEditing())) {
    // A blob that is not a loaded text blob has no edit text: its name stands for it.
    if (FField->IsBlob() && !(FField->IsText() && FField->GetIsLoaded()))
      return u"( " + FField->GetDisplayName() + u" )";
    return Unicode ? FField->GetAsUnicodeString() : FField->AsString();
  }
  return Unicode ? FField->GetDisplayUnicodeText() : FField->GetDisplayText();
}

String TDA_FieldDataLink::GetFieldText() { return TextOf(false); }
String TDA_FieldDataLink::GetFieldUnicodeText() { return TextOf(true); }

void TDA_FieldDataLink::StoreSearchBuffer(const String& Text) {
  // Unchanged text keeps the dataset's SQL valid.
  if (Text == FSearchBuffer) return;
  FSearchBuffer = Text;
  // While FInternalSearchUpdate is above zero the change is only flagged in FSearchUpdateRequired;
  // the invalidation and refresh below do not run.
  if (FInternalSearchUpdate > 0) {
    FSearchUpdateRequired = true;
    return;
  }
  if (TDA_Dataset* D = Dataset()) D->InvalidateSQL();
  if (State() == dssSearch) SysDataChange(FField);
}

void TDA_FieldDataLink::SetTextOf(const String& Text, bool Unicode) {
  if (IsParamEdit()) {
    // A parameter takes the text in any dataset state; without a bound parameter the text is
    // dropped.
    if (!FField) return;
    if (Unicode)
      FField->SetAsUnicodeString(Text);
    else
      FField->SetAsString(Text);
    return;
  }
  if (Searching()) {
    StoreSearchBuffer(Text);
    return;
  }
  const TDA_DatasetState S = State();
  if ((S == dssEdit || S == dssInsert) && FField) {
    if (Unicode)
      FField->SetAsUnicodeString(Text);
    else
      FField->SetAsString(Text);
  }
  // Any other state: there is no row being changed, so the text is dropped.
}

void TDA_FieldDataLink::SetFieldText(const String& Text) { SetTextOf(Text, false); }
void TDA_FieldDataLink::SetFieldUnicodeText(const String& Text) { SetTextOf(Text, true); }

// ---- TDA_FieldDataLink: data events and requests ------------------------------------------

void TDA_FieldDataLink::SysDataChange(TDA_Column* Column) {
  // Changes of other columns are ignored; none means every column, the bound one included.
  if (Column && Column != FField) return;
  // Only for a stored, unchanged, non-null blob of the current row. Example: the new ID and the
  // remembered one both have a non-zero high part and compare equal: the control keeps its
  // content.
  if (FBlobField && !FBoundToBuffer && !FControlIsModified && !FBlobField->IsNull()) {
    const ISC_QUAD Id = FBlobField->GetBlobID();
    // The same stored blob: the control keeps what it shows instead of reloading it.
    if (Id.gds_quad_high != 0 && FBlobID.gds_quad_high != 0 && isc_quad_equal(Id, FBlobID))
      return;
  }
  // The ID now shown is remembered for the next comparison.
  if (FBlobField) FBlobID = FBlobField->IsNull() ? ISC_QUAD{} : FBlobField->GetBlobID();
  TDA_ControlDataLink::SysDataChange(FField);
}

void TDA_FieldDataLink::SysUpdateData(TDA_Column* Column) {
  // In search the text is handed over even without a change mark, so the buffer always follows the
  // control.
  if ((FControlIsModified || Searching()) && (!Column || Column == FField))
    TDA_ControlDataLink::SysUpdateData(FField);
}

void TDA_FieldDataLink::UpdateData() {
  // Goes straight to the control link's version, which still returns early when the control holds
  // no change; searching alone does not write here.
  if (FField) TDA_ControlDataLink::SysUpdateData(FField);
}

bool TDA_FieldDataLink::Modify() {
  // Searching is allowed unless prevented, a parameter can always be changed, and a column defers
  // to the data link's own request.
  if (Searching()) return !GetPreventSearching();
  if (IsParamEdit()) return true;
  return TDA_ControlDataLink::Modify();
}

void TDA_FieldDataLink::FocusControl(TDA_Column*& Column) { FocusControlOf(Column); }

void TDA_FieldDataLink::FocusControlOf(TDA_Column*& Column) {
  if (!Column || Column != FField || !FControl || !FControl->CanFocus()) return;
  // When the focus does not move, the user sees why (the exception boundary reports it) and
  // the caller sees the column still set.
  if (RunGuarded(this, [this] { FControl->SetFocus(); })) Column = nullptr;
}

void TDA_FieldDataLink::DoPrepareSQL() {
  // A set OnPrepareSQL replaces the built-in criterion: the base version runs the handler and
  // nothing below.
  if (FOnPrepareSQL) {
    TDA_ControlDataLink::DoPrepareSQL();
    return;
  }
  TDA_Dataset* D = Dataset();
  if (!D) return;
  String Buffer = GetSearchBuffer();
  // An empty search text or an unbound link adds no criterion.
  if (Buffer.empty() || !FField) return;
  // With SearchWithMask the whole text becomes one literal criterion quoted with the single quote.
  if (FSearchWithMask) Buffer = mkLitCriteria(Buffer, u'\'');
  // The typed text reaches the SQL only as literals made by the criteria routines; the
  // connection contributes its escape character, its search event and its SoundEx keys.
  TDA_SearchHooks Hooks;
  if (TDA_Connection* Cn = D->DA_Connection()) {
    Hooks.EscChar = Cn->EscapeCharacter();
    Hooks.ProcessSearchBuffer = [Cn](TDA_Column* Field, String& SearchBuffer,
                                     bool& DefaultHandling, TStrings* Macros,
                                     TStrings* Parameters, TStrings* WhereClause) {
      // The event works on the clause as one text: what it leaves there becomes the lines.
      const String Before = WhereClause->Text();
      String Text = Before;
      Cn->DoProcessSearchBuffer(Field, SearchBuffer, DefaultHandling, Macros, Parameters, Text);
      // The clause is replaced only when the event changed its text, leaving its lines untouched
      // otherwise.
      if (Text != Before) WhereClause->SetText(Text);
    };
    Hooks.SoundExParse = [Cn](TDA_Column*, const String& Text) {
      return Cn->DoSoundExParse(Text);
    };
    Hooks.SoundExMaxParse = [Cn](TDA_Column*, const String& Text) {
      return Cn->DoSoundExMaxParse(Text);
    };
  }
  // The criteria for the bound column are added to the dataset's where clause and parameter links.
  ExtractWhereClause(FField, Buffer, D->SQLWhereMed(), D->ParamValueLinks(), nullptr, &Hooks);
}
