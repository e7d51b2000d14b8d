/*
 * A lookup combo: an edit-like box that shows one column of a lookup dataset's current row, and
 * drops down a grid of that dataset in a pop-up window for picking a row. The grid is the built-in
 * TDA_LookupList, or a grid of the form set as CustomPopup; GetPopupList picks which one is
 * active, and the combo keeps both on the same data source. Typed keys never edit the text. They
 * drive the lookup dataset's incremental search, and SysDataChange rebuilds the shown text from
 * the display column or from the typed search text. TDA_LookupComboLink ties the combo to the main
 * dataset: it handles read-only checks over the key-link columns and focus requests for the
 * combo's own columns. The first combo built installs LookupComboColumn, so automatic labels can
 * find the combo's column.
 */
#include "DA_LookupCombo.h"

#include <algorithm>

#include "Caret.h"
#include "DA_ControlInterface.h"
#include "DA_Label.h"
#include "DA_LookupComboConsts.h"
#include "DA_PublishedRows.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "Threads.h"

namespace {

// Control characters as KeyPress receives them, compared against Key instead of virtual-key codes.
constexpr Char KeyBack = 8, KeyTab = 9, KeyEnter = 13, KeyEsc = 27;

// Yields null for any parent that is not a custom grid, so ParentGrid tells whether the combo is
// hosted by a grid.
TDA_CustomGrid* GridOf(TWinControl* C) { return dynamic_cast<TDA_CustomGrid*>(C); }

// Case-insensitive through AnsiCompareText. An empty A never matches, so an unset display field
// names no column: SameName("", "") is false.
bool SameName(const String& A, const String& B) { return !A.empty() && AnsiCompareText(A, B) == 0; }

// A column answers to a name by its field name or by its best field name.
bool ColumnIsNamed(TDA_Column* C, const String& Name) {
  // Null-tolerant: a null column answers to no name.
  return C && (SameName(C->FieldName(), Name) || SameName(C->BestFieldName(), Name));
}

// A null dataset or an empty name gives no column without calling FindField.
TDA_Column* FieldOf(TDA_Dataset* D, const String& Name) {
  return D && !Name.empty() ? D->FindField(Name) : nullptr;
}

// The glyph of the drop-down button: a small black arrow pointing down.
// clang-format off
constexpr const char* ComboGlyphArt[] = {
    ".......",
    "XXXXXXX",
    ".XXXXX.",
    "..XXX..",
    "...X...",
    ".......",
};
// clang-format on

// The lookup combo answers the labels' question for its column (it has no field link).
bool LookupComboColumn(TControl* AControl, String& FldName, TDA_Column*& Column) {
  // Answers false only for controls that are not combos. For a combo it answers true even when no
  // column is found, so the label code takes the combo's answer as final.
  auto* C = dynamic_cast<TDA_CustomCombo*>(AControl);
  if (!C) return false;
  // Reset before any branch, so a combo without a lookup dataset answers true with no column and
  // FldName holding just the display field.
  Column = nullptr;
  FldName = C->DisplayField();
  TDA_Dataset* L = C->LookupDataset();
  if (!L) return true;
  TDA_Dataset* K = L->GetKeyDataset();
  // With key links and a key dataset, the column is the key dataset's column named by the value of
  // the last key-link entry, not a column of the lookup dataset itself.
  if (L->KeyLinks()->Count() > 0 && K) {
    Column = FieldOf(K, L->KeyLinks()->GetIndexValue(L->KeyLinks()->Count() - 1));
    if (FldName.empty()) FldName = L->GetOrderingLink1();
    return true;
  }
  TDA_Column* F = nullptr;
  // Otherwise the lookup dataset's own column: first by the display field, then by the first
  // ordering link.
  if (!FldName.empty() && L->Fields()->GetByName(FldName, F)) {
    Column = F;
  } else if (String O = L->GetOrderingLink1(); !O.empty() && L->Fields()->GetByName(O, F)) {
    Column = F;
  }
  // An empty display field is reported as the ordering link name, so the label still has a name to
  // show.
  if (FldName.empty()) FldName = L->GetOrderingLink1();
  return true;
}

}  // namespace

// =============================================================================================
// TDA_LookupComboLink

TDA_LookupComboLink::TDA_LookupComboLink(TDA_CustomCombo* ACombo)
    : TDA_ControlDataLink(ACombo), FCombo(ACombo) {}

// Read-only when the base link says so. Otherwise the link is read-only when any column of the
// main dataset, named by a trimmed key-link value, reports ControlsReadOnly. Without a main or a
// lookup dataset only the base answer counts.
bool TDA_LookupComboLink::GetReadOnly() {
  if (TDA_ControlDataLink::GetReadOnly()) return true;
  TDA_Dataset* Main = Dataset();
  TDA_Dataset* Lookup = FCombo ? FCombo->LookupDataset() : nullptr;
  if (!Main || !Lookup) return false;
  TDA_StringProperty* Links = Lookup->KeyLinks();
  for (Integer i = 0; i < Links->Count(); ++i)
    if (TDA_Column* C = FieldOf(Main, Trim(Links->GetIndexValue(i))); C && C->ControlsReadOnly())
      return true;
  return false;
}

// Called with a column that something wants focused. If the column is the combo's display field or
// the lookup's ordering link, the combo takes the focus and Column is cleared, which tells the
// caller the request was handled. Other columns, or a combo that cannot focus, leave Column
// untouched.
void TDA_LookupComboLink::FocusControlOf(TDA_Column*& Column) {
  if (!Column || !FCombo || !FCombo->CanFocus()) return;
  bool Mine = ColumnIsNamed(Column, FCombo->DisplayField());
  if (!Mine)
    if (TDA_Dataset* L = FCombo->LookupDataset()) Mine = ColumnIsNamed(Column, L->OrderingLink());
  if (!Mine) return;
  // A failure to focus is shown by the exception boundary; the column stays set then.
  if (RunGuarded(this, [this] { FCombo->SetFocus(); })) Column = nullptr;
}

// =============================================================================================
// TDA_LookupList

TDA_LookupList::TDA_LookupList(TComponent* AOwner) : TDA_CustomGrid(AOwner) {
  // The built-in list looks and behaves like a list box: whole-row selection, no row or title
  // indicators, no grid lines.
  SetRowSelect(true);
  SetTrackGridRow(true);
  SetIndicateRow(false);
  SetIndicateSelected(false);
  SetIndicateTitles(false);
  SetColLines(false);
  SetRowLines(false);
  SetListBoxStyle(true);
  SetDefaultRowHeight(17);
  SetBounds(Left(), Top(), 121, 97);
}

TDA_LookupList::~TDA_LookupList() = default;

// Validates about ACount rows around the current row, clamped to the buffer's ends. With ACount 7
// and RowNum 50, Half is 3, so rows 48 to 54 are asked for. Next to BOF the range starts at
// BofRowNum+1, and next to EOF it ends at EofRowNum-1. When both ends are in the buffer, nothing
// is validated. Once ValidateErrorHappened is set, the call does nothing.
void TDA_LookupList::ValidateRowsAround(Integer ACount) {
  TDA_BDataset* B = BDataset();
  if (!B || ValidateErrorHappened) return;
  const Integer Half = ACount / 2;
  const bool HasBof = B->GetBufferHasBof(), HasEof = B->GetBufferHasEof();
  if (!HasBof && !HasEof)
    B->ValidateRows(B->GetRowNum() - Half + 1, B->GetRowNum() + Half + 1);
  else if (HasBof && !HasEof)
    B->ValidateRows(B->GetBofRowNum() + 1, B->GetBofRowNum() + ACount);
  else if (HasEof && !HasBof)
    B->ValidateRows(B->GetEofRowNum() - ACount, B->GetEofRowNum() - 1);
}

void TDA_LookupList::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_HINTSHOW) {
    Message.Result = 1;  // a list shows no hints
    return;
  }
  TDA_CustomGrid::Dispatch(Message);
}

// =============================================================================================
// TDA_ComboButton

TDA_ComboButton::TDA_ComboButton(TComponent* AOwner) : TSpeedButton(AOwner) {}

// The button sits in FBtnControl and FBtnControl sits in the combo, so the combo is the button's
// grandparent. The result is null while the button container is unparented by
// SetShowButton(false).
TDA_CustomCombo* TDA_ComboButton::Combo() const {
  return Parent() ? dynamic_cast<TDA_CustomCombo*>(Parent()->Parent()) : nullptr;
}

// A left press on an unfocused combo with no list shown first moves the focus to the combo. If the
// focus does not arrive, the press is dropped entirely: no button-down and no ButtonClick.
// Otherwise ButtonClick toggles the list.
void TDA_ComboButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TDA_CustomCombo* C = Combo();
  if (Button == mbLeft && C && !C->ListVisible() && !C->Focused()) {
    if (C->CanFocus()) C->SetFocus();
    if (!C->Focused()) return;
  }
  TSpeedButton::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && C) C->ButtonClick();
}

// A drag that starts on the button is handed to the combo in the combo's client coordinates;
// MouseDragToGrid passes it on to the shown list.
void TDA_ComboButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TSpeedButton::MouseMove(Shift, X, Y);
  TDA_CustomCombo* C = Combo();
  if (C && Shift.Contains(ssLeft) && C->ListVisible()) {
    const TPoint P = C->ScreenToClient(ClientToScreen(TPoint{X, Y}));
    C->MouseDragToGrid(P.X, P.Y);
  }
}

// =============================================================================================
// TDA_CustomCombo: construction

TDA_CustomCombo::TDA_CustomCombo(TComponent* AOwner) : TCustomEdit(AOwner) {
  // Only the first combo installs the finder; a finder already set, by this or any other code,
  // stays in place.
  if (!DA_ControlColumnFinder) DA_ControlColumnFinder = LookupComboColumn;
  FAutoLabel = new TDA_AutoLabel(this);
  // The edit itself stays read-only for good, so typed keys never change the text. The published
  // ReadOnly is the data link's flag (GetReadOnly/SetReadOnly), not this one.
  TEditControl::SetReadOnly(true);
  SetAutoSize(false);
  FControlStyle += csReplicatable;
  FDataLink = new TDA_LookupComboLink(this);
  FDataLink->SetControl(this);
  // Data changes re-show the text. State changes and reassignments go through LinkStateChanged,
  // which first re-syncs the lists' data sources.
  FDataLink->SetOnDataChange(
      [this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { SysDataChange(nullptr); });
  FDataLink->SetOnStateChanged([this](TDA_DataLink*, TDA_DataSource*) { LinkStateChanged(); });
  FDataLink->SetAfterAssignment([this](TDA_DataLink*, TDA_DataSource*) { LinkStateChanged(); });
  // The button lives in its own windowed container, so SetShowButton can hide it by unparenting
  // and WMSize can pin it to the right edge.
  FBtnControl = new TWinControl(this);
  FBtnControl->SetBounds(0, 0, 17, 17);
  FBtnControl->SetParent(this);
  FButton = new TDA_ComboButton(this);
  FButton->SetBounds(0, 0, 17, 17);
  FButton->SetParent(FBtnControl);
  MakeGlyph();
  // The built-in list starts hidden, without a tab stop and unable to take the focus, so the
  // keyboard stays with the combo while the list is shown.
  FDefaultPopupList = new TDA_LookupList(this);
  FDefaultPopupList->SetHeight(500);
  FDefaultPopupList->SetParentCombo(this);
  FDefaultPopupList->SetVisible(false);
  FDefaultPopupList->SetTabStop(false);
  FDefaultPopupList->SetReadOnly(true);
  FDefaultPopupList->SetAcquireFocusEnabled(false);
  SetBounds(Left(), Top(), Width(), 21);
}

// Teardown order matters: label first, then the custom grid, then the link's events before its
// data source and control, then the lists and the pop-up window.
TDA_CustomCombo::~TDA_CustomCombo() {
  // The pointer stays set while the label goes: labels that copy it ask for it.
  delete FAutoLabel;
  // Cleared so RemakeAutoLabel, reached from later steps, finds no label to rebuild.
  FAutoLabel = nullptr;
  // A custom grid outlives the combo: it gets its focus ability back and stops naming this combo
  // as its own.
  SetCustomPopup(nullptr);
  // The events go before the data source is reset, so detaching the link runs no handler into the
  // half-destroyed combo.
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetOnStateChanged(nullptr);
  FDataLink->SetAfterAssignment(nullptr);
  FDataLink->SetDataSource(nullptr);
  FDataLink->SetControl(nullptr);
  FDataLink->DetachCombo();
  // The pointer is emptied before deletion, and the list's data source is dropped before it is
  // freed.
  if (TDA_LookupList* L = std::exchange(FDefaultPopupList, nullptr)) {
    L->SetDataSource(nullptr);
    delete L;
  }
  delete FPopupHost;
  FPopupHost = nullptr;
}

// Draws the glyph from the art table: width is the first row's length and height is the row count,
// so every row must be at least as long as the first. 'X' pixels are black and all others are
// olive.
void TDA_CustomCombo::MakeGlyph() {
  TBitmap* G = FButton->Glyph();
  const Integer H = static_cast<Integer>(std::size(ComboGlyphArt));
  const Integer W = static_cast<Integer>(std::char_traits<char>::length(ComboGlyphArt[0]));
  G->SetSize(W, H);
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X)
      G->Canvas()->SetPixels(X, Y, ComboGlyphArt[Y][X] == 'X' ? clBlack : clOlive);
}

// After streaming, the state comes first (char case, colour, tab stop), then the text, then the
// label.
void TDA_CustomCombo::Loaded() {
  TCustomEdit::Loaded();
  SysStateChanged();
  SysDataChange(nullptr);
  RemakeAutoLabel();
}

void TDA_CustomCombo::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomEdit::Notification(AComponent, Operation);
  // Only the removal of the current custom popup matters here. A grid being destroyed is merely
  // forgotten, without calling into it.
  if (Operation != opRemove || !AComponent || AComponent != FCustomPopup) return;
  // A list that only leaves the form lives on and still names this combo as its own: it is
  // detached as setting no list does, or it would reach this combo once freed.
  if (!AComponent->ComponentState().Contains(csDestroying))
    SetCustomPopup(nullptr);
  else
    FCustomPopup = nullptr;
}

// Skipped while the combo is destroyed. At run time the label is rebuilt only if one already
// exists; at design time it is always made.
void TDA_CustomCombo::RemakeAutoLabel() {
  if (FAutoLabel && !ComponentState().Contains(csDestroying) &&
      (FAutoLabel->theLabel() || Designing()))
    FAutoLabel->Make();
}

void TDA_CustomCombo::SetEnabled(bool Value) {
  TCustomEdit::SetEnabled(Value);
  RemakeAutoLabel();
}

// ---------------------------------------------------------------------------------------------
// Binding and properties

TDA_CustomGrid* TDA_CustomCombo::GetPopupList() const {
  // While designing, the built-in list is always the active one, so a custom grid of the form is
  // never reparented or dropped down in the designer.
  if (Designing() || !FCustomPopup) return FDefaultPopupList;
  return FCustomPopup;
}

// The combo holds no data source of its own; it reports the active list's source.
TDA_DataSource* TDA_CustomCombo::DataSource() const {
  TDA_CustomGrid* L = GetPopupList();
  return L ? L->DataSource() : nullptr;
}

void TDA_CustomCombo::SetDataSource(TDA_DataSource* Value) {
  // Both lists get the source, so switching between the built-in list and a custom grid keeps the
  // same lookup dataset.
  if (FDefaultPopupList) FDefaultPopupList->SetDataSource(Value);
  if (FCustomPopup && FCustomPopup->DataSource() != Value) FCustomPopup->SetDataSource(Value);
  RemakeAutoLabel();
}

TDA_Dataset* TDA_CustomCombo::LookupDataset() const {
  TDA_DataSource* S = DataSource();
  return S ? S->Dataset() : nullptr;
}

TDA_BDataset* TDA_CustomCombo::LookupBDataset() const {
  return dynamic_cast<TDA_BDataset*>(LookupDataset());
}

void TDA_CustomCombo::SetDisplayField(const String& Value) {
  // Trimmed first, so " Name " is stored as "Name". The text is re-shown only on a real change,
  // but the label is remade every time.
  const String V = Trim(Value);
  if (V != FDisplayField) {
    FDisplayField = V;
    SysDataChange(nullptr);
  }
  RemakeAutoLabel();
}

TDA_Column* TDA_CustomCombo::LookupDisplayColumn() const {
  TDA_Dataset* D = LookupDataset();
  if (!D) return nullptr;
  TDA_Column* C = FieldOf(D, FDisplayField);
  // Falls back to the ordering-link column only once the dataset is prepared; until then an
  // unknown display field yields no column.
  if (!C && D->Prepared()) C = FieldOf(D, D->OrderingLink());
  return C;
}

void TDA_CustomCombo::SetCustomPopup(TDA_CustomGrid* Value) {
  // Setting the current grid, or the built-in list as its own custom popup, does nothing.
  if (Value == FCustomPopup || Value == FDefaultPopupList) return;
  if (TDA_CustomGrid* Old = std::exchange(FCustomPopup, nullptr)) {
    Old->RemoveFreeNotification(this);
    // The outgoing grid hands its data source to the built-in list, gets its focus ability back
    // and loses its combo.
    if (FDefaultPopupList) FDefaultPopupList->SetDataSource(Old->DataSource());
    Old->SetAcquireFocusEnabled(true);
    Old->SetParentCombo(nullptr);
  }
  if (Value) {
    FCustomPopup = Value;
    // The free notification makes Notification hear of the grid's removal. The new grid cannot
    // take the focus and is given the built-in list's data source, replacing whatever source it
    // had.
    Value->FreeNotification(this);
    Value->SetAcquireFocusEnabled(false);
    Value->SetParentCombo(this);
    if (FDefaultPopupList) Value->SetDataSource(FDefaultPopupList->DataSource());
  }
  if (!ComponentState().Contains(csDestroying)) SysStateChanged();
}

TDA_DropDownAlign TDA_CustomCombo::DropDownAlign() const {
  // Parent-relative and plain alignments read the same. puAuto, puLeft and puParentLeft all read
  // as daaLeft.
  switch (FPopupAlignment) {
    case puRight:
    case puParentRight: return daaRight;
    case puCentered:
    case puParentCentered: return daaCentered;
    default: return daaLeft;
  }
}

void TDA_CustomCombo::SetDropDownAlign(TDA_DropDownAlign Value) {
  // Keeps the alignment when it already reads as the requested value, so daaLeft leaves puAuto as
  // it is. Otherwise the plain variant is set: puParentRight with daaCentered becomes puCentered.
  const TDA_PopupAlignment A = FPopupAlignment;
  switch (Value) {
    case daaLeft:
      if (A != puAuto && A != puLeft && A != puParentLeft) FPopupAlignment = puLeft;
      break;
    case daaCentered:
      if (A != puCentered && A != puParentCentered) FPopupAlignment = puCentered;
      break;
    case daaRight:
      if (A != puRight && A != puParentRight) FPopupAlignment = puRight;
      break;
  }
}

void TDA_CustomCombo::SetShowButton(bool Value) {
  // Unparenting the container hides the button. The edit rectangle is then recomputed for the new
  // free width.
  FBtnControl->SetParent(Value ? this : nullptr);
  SetEditRect();
}

void TDA_CustomCombo::SetTabStopAutomation(bool Value) {
  DA_SwitchTabStopAutomation(this, FTabStopAutomation, Value, [this] { UpdateTabStop(); });
}

void TDA_CustomCombo::UpdateTabStop() {
  if (!FTabStopAutomation) return;
  const TDA_DatasetState S = FDataLink->State();
  // Only while the link's state lies in the range dssSearch to dssDelete does the tab stop follow
  // the link's read-only flag; other states leave it as it is.
  if (S >= dssSearch && S <= dssDelete) SetTabStop(!FDataLink->ReadOnly());
}

void TDA_CustomCombo::SetGridLinks(TStrings* Value) {
  TDA_StringList Trimmed;
  // Only the whole text is trimmed, not each line. A null source gives the active list empty
  // links.
  Trimmed.SetText(Trim(Value ? Value->Text() : String()));
  GetPopupList()->SetGridLinks(&Trimmed);
}

void TDA_CustomCombo::SetOnGetDisplayText(TDA_GetDisplayTextEvent Value) {
  FOnGetDisplayText = Value;
  GetPopupList()->SetOnGetDisplayText(std::move(Value));
}

// The data link's control flag, not the edit's own read-only flag, which stays set.
bool TDA_CustomCombo::GetReadOnly() { return FDataLink->ControlIsReadOnly(); }
void TDA_CustomCombo::SetReadOnly(bool Value) { FDataLink->SetControlIsReadOnly(Value); }

bool TDA_CustomCombo::ListVisible() const {
  TDA_CustomGrid* L = GetPopupList();
  // The list counts as shown only while it is parented to the pop-up window. CloseUp moves it back
  // under the combo, which makes this false.
  return L && FPopupHost && L->Parent() == FPopupHost && L->Visible();
}

bool TDA_CustomCombo::ListFocused() const {
  TDA_CustomGrid* L = GetPopupList();
  return L && L->Focused();
}

TDA_CustomGrid* TDA_CustomCombo::ParentGrid() const { return GridOf(Parent()); }

// ---------------------------------------------------------------------------------------------
// Data and state

void TDA_CustomCombo::SysDataChange(TDA_Column*) {
  // The text comes from the display column while the lookup has a row (row state not rsNone).
  if (ComponentState().Contains(csDestroying)) return;
  String T;
  if (TDA_Dataset* D = LookupDataset()) {
    if (TDA_Column* C = LookupDisplayColumn(); C && D->Fields()->RowState() != rsNone)
      T = C->GetDisplayText();
    // Outside a search (level zero) any data change drops the typed text. Inside one, an empty
    // result shows the typed text instead, but only when the combo displays the ordering column.
    // For example, typing "Sm" with no match shows "Sm".
    if (FSearchLevel <= 0) {
      FSearchText.clear();
    } else if (T.empty() && (FDisplayField.empty() || SameName(FDisplayField, D->OrderingLink()))) {
      T = FSearchText;
    }
  }
  // The handler may rewrite T. The text is set only when it differs, but the control is always
  // invalidated.
  if (FOnGetDisplayText) FOnGetDisplayText(this, -1, -1, T);
  if (T != Text()) SetText(T);
  Invalidate();
}

void TDA_CustomCombo::LinkStateChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  // The other list is brought to the active list's source, so both lists agree.
  TDA_CustomGrid* L = GetPopupList();
  TDA_DataSource* S = L ? L->DataSource() : nullptr;
  if (FDefaultPopupList && FDefaultPopupList->DataSource() != S)
    FDefaultPopupList->SetDataSource(S);
  if (FCustomPopup && FCustomPopup->DataSource() != S) FCustomPopup->SetDataSource(S);
  // A combo left without a source gives the focus to its parent.
  if (!S && Focused() && Parent() && Parent()->CanFocus()) Parent()->SetFocus();
  SysStateChanged();
}

void TDA_CustomCombo::SysStateChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  // Without a lookup dataset, char case and colour stay as they are.
  if (LookupDataset()) {
    TDA_Column* C = LookupDisplayColumn();
    if (C) {
      switch (C->CharCase()) {
        case ccUpperCase: SetCharCase(ecUpperCase); break;
        case ccLowerCase: SetCharCase(ecLowerCase); break;
        default: SetCharCase(ecNormal); break;
      }
    }
    // Under a colour scheme, a missing display column shows the link's invalid colour.
    if (FDataLink->ColorScheme()) SetColor(C ? FDataLink->Color() : FDataLink->GetInvalidColor());
  }
  UpdateTabStop();
  SysDataChange(nullptr);
  RemakeAutoLabel();
}

// Finds the display column in the key dataset. The name, taken from the display field or else the
// ordering link, is first mapped through KeyDescLinks. For example, an entry "CustName=Name" looks
// up "Name" and falls back to "CustName" if the key dataset lacks it.
TDA_Column* TDA_CustomCombo::DAG_DisplayColumn() {
  TDA_Dataset* L = LookupDataset();
  TDA_Dataset* K = L ? L->GetKeyDataset() : nullptr;
  if (!K) return nullptr;
  const String Name = FDisplayField.empty() ? L->OrderingLink() : FDisplayField;
  String Mapped = Name;
  TDA_StringProperty* Desc = L->KeyDescLinks();
  if (const Integer i = Desc->IndexOfName(Name); i >= 0) Mapped = Trim(Desc->GetIndexValue(i));
  TDA_Column* C = FieldOf(K, Mapped);
  return C ? C : FieldOf(K, Name);
}

// Empty when no such column exists, whatever the combo shows.
String TDA_CustomCombo::DAG_GetText() { return DAG_DisplayColumn() ? Text() : String(); }

// ---------------------------------------------------------------------------------------------
// Dropping down and closing

void TDA_CustomCombo::DoDropDown() {
  if (FOnDropDown) FOnDropDown(this);
}

void TDA_CustomCombo::DoNotInList() {
  // The handler runs while the typed text is still set; it is cleared only afterwards.
  if (FOnNotInList) FOnNotInList(this);
  FSearchText.clear();
  // The dataset's copy goes too, or the next key would bring the emptied text back.
  if (TDA_BDataset* B = LookupBDataset()) B->ClearIncSearchString();
}

void TDA_CustomCombo::DropDown() {
  TDA_CustomGrid* L = GetPopupList();
  // No list, a list already shown, or a combo 20 pixels wide or narrower: nothing drops down.
  if (!L || ListVisible() || Width() <= 20) return;
  DoDropDown();
  // A DropDownCount below 1 means 7 rows.
  Integer N = FDropDownCount < 1 ? 7 : FDropDownCount;
  if (TDA_BDataset* B = L->BDataset()) {
    if (auto* LL = dynamic_cast<TDA_LookupList*>(L))
      LL->ValidateRowsAround(N);
    else if (!L->ValidateErrorHappened)
      B->ValidateRows(B->GetRowNum() - N / 2 + 1, B->GetRowNum() + N / 2 + 1);
    // The rows are validated first so the buffer holds them; the row count is then capped by the
    // buffer. With 7 requested and 3 rows buffered, the list is 3 rows tall.
    N = std::min(N, B->GetBufferRowCount());
  }
  FDropDownRows = N;
  // The list is measured where it shows: in its pop-up window, never activated, so the keyboard
  // stays with the combo; a press outside or a capture loss closes it.
  if (!FPopupHost) {
    // Created once and reused for every drop-down. Only closes reported with another reason than
    // pcrClosed call CloseUp.
    FPopupHost = new TPopupWindow(nullptr);
    FPopupHost->SetOnCloseUp([this](TObject*, TPopupCloseReason Reason) {
      if (Reason != pcrClosed) CloseUp();
    });
  }
  L->SetParent(FPopupHost);
  // Rows first: the vertical scroll bar they need takes room from the columns.
  L->SetScrollBars(gsbVertical);
  L->SetHeight(L->HeightForGridRows(N, false));
  L->UpdateRowCount();
  L->UpdateScrollBar();
  // The platform's controls are all of the new style: the list hangs from the client area.
  const Integer Cx = BorderStyle() != bsNone ? GetSystemMetrics(SM_CXBORDER) : 0;
  const Integer Cy = BorderStyle() != bsNone ? GetSystemMetrics(SM_CYBORDER) : 0;
  TPoint P = ClientToScreen(TPoint{0, 0});
  P.X -= 2 * Cx;
  P.Y -= Cy;
  Integer W;
  bool HorzBar = false;
  // A negative width gives the combo's width with stretched columns. Zero gives the columns' own
  // width. A positive width is fixed, with a horizontal bar when the columns need more room.
  if (FDropDownWidth < 0) {
    W = Width();
    L->SetWidth(W);
    L->SetScrollBars(gsbVertical);
    L->StretchGridColumns();
  } else if (FDropDownWidth == 0) {
    L->SetScrollBars(gsbVertical);
    // A list-box list stretches its last column over its window: measured once at the width
    // its columns ask for, the columns keep that width.
    L->SetWidth(L->WidthForAllCols());
    W = L->WidthForAllCols();
  } else {
    W = FDropDownWidth;
    HorzBar = L->WidthForAllCols() > W;
    L->SetScrollBars(HorzBar ? gsbBoth : gsbVertical);
  }
  // Measured again, because a horizontal bar takes room from the rows.
  const Integer H = L->HeightForGridRows(N, HorzBar);
  Integer Y = P.Y + ClientHeight() + 3 * Cy;
  // Below the combo, unless that runs off the screen's bottom and the list fits above. With P.Y
  // 700, client height 17, Cy 1, H 120 and screen height 768: Y is 720, 720+120 exceeds 768, so Y
  // becomes 581.
  if (Y + H > Screen->Height() && P.Y - H + 1 >= 0) Y = P.Y - H + 1;
  TWinControl* Pa = Parent();
  const TPoint PO = Pa ? Pa->ClientToScreen(TPoint{0, 0}) : TPoint{0, 0};
  const Integer PW = Pa ? Pa->ClientWidth() : Screen->Width();
  Integer X = P.X;
  switch (FPopupAlignment) {
    case puLeft: X = P.X; break;
    case puRight: X = P.X + ClientWidth() - W; break;
    case puCentered: X = P.X - (W - ClientWidth()) / 2; break;
    case puParentLeft: X = PO.X; break;
    case puParentRight: X = PO.X + PW - W; break;
    case puParentCentered: X = PO.X - (W - PW) / 2; break;
    case puAuto:
      // puAuto keeps the left edge unless the list passes the parent's right edge; it is then
      // shifted left, but never past screen x 0. With PO.X 100, PW 400, P.X 380 and W 200, X
      // becomes 300.
      if (X + W > PO.X + PW) X = std::max<Integer>(PO.X + PW - W, 0);
      break;
  }
  FDropDownRect = TRect{X, Y, X + W, Y + H};
  FPopupHost->SetBounds(X, Y, W, H);
  L->SetBounds(0, 0, W, H);
  L->SetVisible(true);
  if (TDA_BDataset* B = L->BDataset()) {
    // The current row is placed mid-list without starting before the first row. With RowNum 50 and
    // N 7 the top row is 47, but with BofRowNum 48 it is 49.
    L->SetTopRowNum(std::max(B->GetRowNum() - (N - 1) / 2, B->GetBofRowNum() + 1));
    L->UpdateScrollBar();
  }
  FPopupHost->Popup(X, Y);
  // The window never activates, so the focus is put back on the combo in case the drop-down came
  // from elsewhere.
  if (CanFocus() && !Focused()) SetFocus();
  FCanDropDown = true;
}

void TDA_CustomCombo::CloseUp() {
  TDA_CustomGrid* L = GetPopupList();
  // The host window may already have closed itself; ClosePopup is called only while it is still
  // up. The list then goes back under the combo, so ListVisible turns false. OnCloseUp fires only
  // when a shown list is closed here.
  if (!ListVisible()) return;
  L->SetVisible(false);
  if (FPopupHost->PoppedUp()) FPopupHost->ClosePopup();
  L->SetParent(this);
  if (FOnCloseUp) FOnCloseUp(this);
}

void TDA_CustomCombo::ButtonClick() {
  if (ListVisible())
    CloseUp();
  else
    DropDown();
}

// ---------------------------------------------------------------------------------------------
// Searching and clearing

void TDA_CustomCombo::ClearSelection(bool SetNull) {
  // The Esc key resets the dataset's search. The level guard is undone even if the search throws.
  // SetNull moves the lookup to its NULL row. OnSelectionCleared fires even when there is no list
  // or no dataset.
  if (TDA_CustomGrid* L = GetPopupList()) {
    if (ListVisible()) CloseUp();
    if (TDA_BDataset* B = L->BDataset()) {
      {
        ++FSearchLevel;
        auto Level = OnScopeExit([this] { --FSearchLevel; });
        Char K = KeyEsc;
        DoIncSearchKeyPress(K);
        FSearchText.clear();
      }
      if (SetNull) B->GotoNULL();
    }
  }
  if (FOnSelectionCleared) FOnSelectionCleared(this);
}

void TDA_CustomCombo::DoIncSearchKeyPress(Char& Key) {
  TDA_CustomGrid* L = GetPopupList();
  // Runs first, before any search touches the dataset.
  if (L) L->CheckPreventModifications();
  TDA_BDataset* B = L ? L->BDataset() : nullptr;
  const bool Ends = Key == KeyTab || Key == KeyEnter;
  // Nothing searched is nothing failed: Enter on an untouched combo keeps its row.
  bool Found = true;
  // The search runs only with an ordering field, and never for Tab or Enter when nothing has been
  // typed.
  if (B && B->OrderingField() && !(Ends && FSearchText.empty())) {
    ++FSearchLevel;
    auto Level = OnScopeExit([this] { --FSearchLevel; });
    Found = B->IncSearchKey(Key, FSearchKeyByKey, FAllowTimeout, FSeekNearest);
    // Taken back from the dataset and cased like the edit, then shown while the level is still
    // raised, so SysDataChange keeps it.
    FSearchText = B->IncSearchKeyString();
    if (CharCase() == ecUpperCase)
      FSearchText = AnsiUpperCase(FSearchText);
    else if (CharCase() == ecLowerCase)
      FSearchText = AnsiLowerCase(FSearchText);
    SysDataChange(nullptr);
  }
  // A failed search ended by Tab or Enter: if the row shown does not begin with the typed text,
  // OnNotInList fires. Typed "Smi" against "Smith" matches, so the event does not fire. An empty
  // search string after the failure moves the lookup to NULL.
  if (!Found && Ends && B) {
    if (!FSearchText.empty()) {
      CloseUp();
      TDA_Column* O = B->OrderingField();
      const String Shown = O && B->Fields()->RowState() != rsNone ? O->GetAsString() : String();
      const auto Len = FSearchText.size();
      if (AnsiCompareText(Shown.substr(0, Len), FSearchText) != 0) DoNotInList();
    } else {
      B->GotoNULL();
    }
  }
  Repaint();
}

void TDA_CustomCombo::CompleteSearch() {
  // Tab ends the search and runs its final match and not-in-list check.
  Char K = KeyTab;
  DoIncSearchKeyPress(K);
}

// ---------------------------------------------------------------------------------------------
// Keys

void TDA_CustomCombo::KeyDown(Word& Key, TShiftState Shift) {
  TDA_CustomGrid* L = GetPopupList();
  // Delete empties the lookup. Esc first drops only the typed text; in search state it empties the
  // lookup and passes the key on.
  if (Key == VK_DELETE && L) {
    ClearSelection(true);
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    if (!FSearchText.empty()) {
      ClearSelection(false);
      Key = 0;
    } else if (FDataLink->State() == dssSearch) {
      ClearSelection(true);
    } else if (!ListVisible()) {
      // With the list hidden, Esc restores the main row's key columns.
      TDA_Dataset* Main = FDataLink->Dataset();
      TDA_Dataset* Lookup = LookupDataset();
      if (Main && Lookup) {
        // The key columns go back to their stored values together: one change of the row.
        TUpdateGuard<TDA_Row> Update(*Main->Fields());
        TDA_StringProperty* Links = Lookup->KeyLinks();
        for (Integer i = 0; i < Links->Count(); ++i)
          if (TDA_Column* C = FieldOf(Main, Trim(Links->GetIndexValue(i)))) C->Revert();
      }
    }
  }
  TCustomEdit::KeyDown(Key, Shift);
  if (Key == 0) return;
  // Ctrl or Alt with Down opens the list, and with Up closes it.
  const bool CtrlAlt = Shift.Contains(ssCtrl) || Shift.Contains(ssAlt);
  if (CtrlAlt) {
    if (Key == VK_DOWN && !ListVisible()) {
      DropDown();
      Key = 0;
    } else if (Key == VK_UP && ListVisible()) {
      CloseUp();
      Key = 0;
    }
    if (Key == 0) return;
  }
  TDA_CustomGrid* G = ParentGrid();
  const bool Plain = !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift);
  // Plain paging and arrow keys, and Home or End while the list is shown, move rows.
  const bool Moves =
      (Plain && (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN)) ||
      ((Key == VK_HOME || Key == VK_END) && ListVisible());
  // The shown list gets a copy, so its handling cannot clear Key. Otherwise a grid with nothing to
  // post moves between its own rows; else the list drops down automatically; else the hidden list
  // moves the lookup row.
  if (Moves) {
    if (ListVisible()) {
      Word Copy = Key;
      L->KeyDown(Copy, Shift);
    } else if (G && !G->DataLink()->NeedToPost()) {
      G->KeyDown(Key, Shift);
    } else if (FAutoDropDown) {
      DropDown();
      Key = 0;
    } else if (L) {
      L->KeyDown(Key, Shift);
    }
    return;
  }
  // Outside a grid the remaining keys are the edit's own.
  if (!G) return;
  // Tab, Left and Right leave the cell: the combo closes and hides, and the grid takes the key and
  // the focus.
  if (Key == VK_TAB || Key == VK_LEFT || Key == VK_RIGHT) {
    CloseUp();
    SetVisible(false);
    G->KeyDown(Key, Shift);
    if (!G->Focused() && G->CanFocus()) G->SetFocus();
  } else if (!ListVisible()) {
    G->KeyDown(Key, Shift);
  }
}

void TDA_CustomCombo::KeyPress(Char& Key) {
  TCustomEdit::KeyPress(Key);
  if (Key == 0) return;
  // Enter and Esc close a shown list before going to the search.
  if ((Key == KeyEnter || Key == KeyEsc) && ListVisible()) CloseUp();
  TDA_BDataset* B = LookupBDataset();
  // The search takes these keys; any other control character is the grid's (or a beep).
  if (B && (Key == KeyBack || Key == KeyTab || Key == KeyEnter || Key == KeyEsc || Key >= 32)) {
    // Without an active dataset and an ordering field, search keys are swallowed.
    if (!B->Active() || !B->OrderingField()) {
      Key = 0;
      return;
    }
    DoIncSearchKeyPress(Key);
    // A typed character opens the list when AutoDropDown is set and the combo has the focus.
    if (!ListVisible() && Key != KeyTab && Key != KeyEnter && Key != KeyEsc && Key != 0 &&
        FAutoDropDown && Focused())
      DropDown();
    Key = 0;  // the edit's own text never takes the key
    return;
  }
  // Other control characters go to the hosting grid, or beep when there is none.
  if (TDA_CustomGrid* G = ParentGrid())
    G->KeyPress(Key);
  else
    Beep();
  Key = 0;
}

void TDA_CustomCombo::CNKeyDown(TWMKey& Message) {
  // The pending search is completed before the base handler moves the focus on Tab.
  if (Message.CharCode == VK_TAB) {
    CloseUp();
    if (!FSearchText.empty()) CompleteSearch();
  }
  TCustomEdit::CNKeyDown(Message);
}

void TDA_CustomCombo::WMGetDlgCode(TWMGetDlgCode& Message) {
  TCustomEdit::WMGetDlgCode(Message);
  // In a grid, or while the list is shown, the combo asks for Tab so KeyDown can route it.
  // Otherwise it gives up all-keys, so dialog keys reach the form.
  if (ParentGrid() || ListVisible())
    Message.Result |= DLGC_WANTTAB;
  else
    Message.Result &= ~DLGC_WANTALLKEYS;
}

// ---------------------------------------------------------------------------------------------
// Mouse

// A press (single or double) focuses the combo, opens or closes the list and holds the mouse.
void TDA_CustomCombo::PressStarted() {
  if (!Focused() && CanFocus()) SetFocus();
  // The caret is hidden because the text is never edited. The capture lets moves reach WMMouseMove
  // during a drag into the list.
  if (HandleAllocated()) HideCaret(Handle());
  if (ListVisible())
    CloseUp();
  else if (FAutoDropDown)
    DropDown();
  FMouseDown = true;
  SetMouseCapture(true);
}

void TDA_CustomCombo::WMLButtonDown(TWMMouse& Message) {
  PressStarted();
  // The edit's own caret and selection handling is left out: the text is not edited.
  TWinControl::WMLButtonDown(Message);
}

void TDA_CustomCombo::WMLButtonDblClk(TWMMouse& Message) {
  PressStarted();
  TWinControl::WMLButtonDblClk(Message);
}

void TDA_CustomCombo::WMLButtonUp(TWMMouse& Message) {
  FMouseDown = false;
  // Released only when held, so a button-up without a capture does nothing extra.
  if (MouseCapture()) SetMouseCapture(false);
  TWinControl::WMLButtonUp(Message);
}

void TDA_CustomCombo::WMMouseMove(TWMMouse& Message) {
  TWinControl::WMMouseMove(Message);
  // A drag with the left button held, captured by the combo or the button container, is handed to
  // the shown list.
  if ((Message.Keys & MK_LBUTTON) && (MouseCapture() || FBtnControl->MouseCapture()) &&
      ListVisible())
    MouseDragToGrid(Message.XPos, Message.YPos);
}

// When the point lies inside the list, the combo releases the mouse with a button-up at its own
// coordinates, then sends the list a button-down at the list's coordinates, so the list takes over
// the drag. Points outside the list do nothing.
void TDA_CustomCombo::MouseDragToGrid(Integer X, Integer Y) {
  TDA_CustomGrid* L = GetPopupList();
  if (!L || !ListVisible()) return;
  const TPoint S = ClientToScreen(TPoint{X, Y});
  const TPoint LP = L->ScreenToClient(S);
  if (LP.X < 0 || LP.Y < 0 || LP.X >= L->Width() || LP.Y >= L->Height()) return;
  TWMMouse Up;
  Up.Msg = WM_LBUTTONUP;
  Up.XPos = static_cast<SmallInt>(X);
  Up.YPos = static_cast<SmallInt>(Y);
  Perform(Up);
  TWMMouse Down;
  Down.Msg = WM_LBUTTONDOWN;
  Down.Keys = MK_LBUTTON;
  Down.XPos = static_cast<SmallInt>(LP.X);
  Down.YPos = static_cast<SmallInt>(LP.Y);
  L->Perform(Down);
}

// ---------------------------------------------------------------------------------------------
// Focus and enabling

void TDA_CustomCombo::WMSetFocus(TWMSetFocus& Message) {
  TCustomEdit::WMSetFocus(Message);
  // With a data source the combo's own link takes the focus; otherwise the active list's link
  // does.
  if (FDataLink->DataSource())
    FDataLink->SetFocus();
  else if (TDA_CustomGrid* L = GetPopupList())
    L->DataLink()->SetFocus();
  if (HandleAllocated()) HideCaret(Handle());
  Repaint();
}

void TDA_CustomCombo::WMKillFocus(TWMKillFocus& Message) {
  TCustomEdit::WMKillFocus(Message);
  // Losing the focus always closes the list.
  CloseUp();
}

void TDA_CustomCombo::CMEnter(TMessage& Message) {
  TCustomEdit::CMEnter(Message);
  Repaint();
}

void TDA_CustomCombo::CMExit(TMessage& Message) {
  {
    // Whatever else fails keeps the focus here.
    auto Refocus = OnScopeFailure([this] {
      if (CanFocus()) SetFocus();
    });
    // If any step throws, the guard puts the focus back, the exception goes on, and the base
    // CMExit does not run.
    if (!FSearchText.empty()) CompleteSearch();
    if (FClearSelectionOnExit) {
      // The list may refuse the move silently: leaving the combo stays possible then.
      try {
        ClearSelection(false);
      } catch (EAbort&) {
      }
    }
    Repaint();
  }
  TCustomEdit::CMExit(Message);
}

void TDA_CustomCombo::CMCancelMode(TCMCancelMode& Message) {
  TCustomEdit::CMCancelMode(Message);
  TControl* S = Message.Sender;
  // Only cancels coming from outside the combo, its button parts and its list close the list.
  if (S != this && S != FBtnControl && S != FButton && S != GetPopupList()) CloseUp();
}

void TDA_CustomCombo::CMEnabledChanged(TCMEnabledChanged& Message) {
  TCustomEdit::CMEnabledChanged(Message);
  // The button follows the combo's enabled state; the state refresh redoes the colour and the tab
  // stop.
  FButton->SetEnabled(Enabled());
  SysStateChanged();
}

void TDA_CustomCombo::WMWindowPosChanged(TWMWindowPosChanged& Message) {
  TCustomEdit::WMWindowPosChanged(Message);
  RemakeAutoLabel();
}

void TDA_CustomCombo::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // The labels' column lookup asks here: the answer is the active list's data link, not the
    // combo's FDataLink.
    case CM_GETDATALINK: {
      TDA_CustomGrid* L = GetPopupList();
      Message.Result = L ? reinterpret_cast<LRESULT>(L->DataLink()) : 0;
      return;
    }
    // Answers 1 while the list is shown, as the list itself answers for the hint message.
    case CM_HINTSHOW: Message.Result = ListVisible() ? 1 : 0; return;
    default: TCustomEdit::Dispatch(Message);
  }
}

// ---------------------------------------------------------------------------------------------
// Window, layout and painting

void TDA_CustomCombo::CreateWnd() {
  TCustomEdit::CreateWnd();
  // The built-in list takes the popup colours and, inside a grid, the grid's current-row and
  // ordering look.
  if (FDefaultPopupList) {
    FDefaultPopupList->SetColor(FPopupColor);
    FDefaultPopupList->SetFixedColor(FPopupFixedColor);
    if (TDA_CustomGrid* G = ParentGrid()) {
      FDefaultPopupList->SetCurrentRowColor(G->GetCurrentRowColor());
      FDefaultPopupList->SetOrderingColor(G->GetOrderingColor());
      FDefaultPopupList->SetCurrentRowFont(G->CurrentRowFont());
      FDefaultPopupList->SetOrderingFont(G->OrderingFont());
    }
  }
  // The edit rectangle needs the window handle, so it is set only now.
  SetEditRect();
  SysDataChange(nullptr);
}

void TDA_CustomCombo::SetEditRect() {
  if (!HandleAllocated()) return;
  // The formatting rectangle stops before the button and is never negative. EM_SETRECTNP sets it
  // without repainting.
  TRect R{0, 0, std::max<Integer>(ClientWidth() - 2 - ButtonWidth(), 0), ClientHeight() + 1};
  TEMRect M;
  M.Msg = EM_SETRECTNP;
  M.Rect = &R;
  Perform(M);
}

void TDA_CustomCombo::WMSize(TWMSize& Message) {
  TCustomEdit::WMSize(Message);
  // While designing, the built-in list is parked just below the combo at 10 by 10 pixels.
  if (Designing() && FDefaultPopupList) FDefaultPopupList->SetBounds(0, Height() + 1, 10, 10);
  if (Height() < 0) SetHeight(0);
  const Integer BW = FButton->Width();
  // The button container spans the full client height at the right edge, and the button follows
  // its height.
  FBtnControl->SetBounds(ClientWidth() - BW, 0, BW, ClientHeight());
  FButton->SetHeight(FBtnControl->Height());
  SetEditRect();
}

void TDA_CustomCombo::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TCustomEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  RemakeAutoLabel();
}

void TDA_CustomCombo::BoundsChanged() {
  SetEditRect();
  Repaint();
}

void TDA_CustomCombo::PaintWindow() {
  TCanvas* C = Canvas();
  TPaintBracket Bracket(C);
  TRect R = ClientRect();
  if (ShowButton()) R.Right -= ButtonWidth();
  // A paint copy (csPaintCopy) never draws the focus.
  const bool Focus = (Focused() || ListFocused()) && !ControlState().Contains(csPaintCopy);
  C->SetFont(Font());
  TColor Back = Color();
  if (TDA_CustomGrid* G = ParentGrid()) {
    // In a cell the combo takes the look the grid gives its current cell.
    G->GetCellProps(G->Col(), G->Row(), C->Font(), Back, TGridDrawState{gdFocused});
  }
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Back);
  C->FillRect(R);
  String T = Text();
  // While designing without any data, the component name stands in for the text.
  if (Designing() && !FDataLink->Active() && !LookupDataset()) {
    T = Name();
    FSearchText.clear();
  }
  if (!Focus) {
    WriteText(C, R, 1, 1, T, taLeftJustify);
    return;
  }
  C->Font()->SetColor(clHighlight);
  C->DrawFocusRect(R);
  R.Top += 1;
  R.Bottom -= 1;
  String Rest = T;
  // When focused, the typed prefix shows in normal colours and the rest is highlighted. If the
  // text begins with the typed letters, its own letters are used: "Smith" typed as "smi" shows
  // "Smi", then highlighted "th". If not, the typed text itself is shown.
  if (const Integer A = static_cast<Integer>(FSearchText.size()); A > 0) {
    String Typed;
    if (AnsiCompareText(T.substr(0, static_cast<std::size_t>(A)), FSearchText) == 0) {
      Typed = T.substr(0, static_cast<std::size_t>(A));
      Rest = T.substr(static_cast<std::size_t>(A));
    } else {
      Typed = FSearchText;
    }
    TRect TR = R;
    TR.Right =
        std::min<Integer>(R.Right, R.Left + C->TextWidth(Typed) + C->TextWidth(SDALookupComboGap));
    WriteText(C, TR, 1, 1, Typed, taLeftJustify);
    R.Left = TR.Right;
    C->Brush()->SetColor(clHighlight);
    C->Font()->SetColor(clHighlightText);
    WriteText(C, R, 1 + C->TextWidth(SDALookupComboIndent), 1, Rest, taLeftJustify);
    return;
  }
  C->Brush()->SetColor(clHighlight);
  C->Font()->SetColor(clHighlightText);
  WriteText(C, R, 1, 1, Rest, taLeftJustify);
}

// Copies the settings into the combo's own automatic label, which keeps its own label.
void TDA_CustomCombo::SetAutoLabel(TDA_AutoLabel* Value) { FAutoLabel->Assign(Value); }

// ---- Published properties ---------------------------------------------------------------------
// What a form stores of the combo: the switches and sizes; the data source and the custom popup
// are references, stored by name; the events are wired in code. DropDownAlign, an older form
// of PopupAlignment, is published for the code that sets it by name and never stored: the
// PopupAlignment row keeps what it sets.
MORVELT_PUBLISHED_SPLICED(
    TDA_LookupCombo, Published<&TDA_LookupCombo::AutoLabel, &TDA_LookupCombo::SetAutoLabel>(
                         u"AutoLabel", u"TDA_AutoLabel"),
    Published<&TDA_LookupCombo::DisplayField, &TDA_LookupCombo::SetDisplayField>(u"DisplayField",
                                                                                 u"String"),
    Published<&TDA_LookupCombo::DropDownCount, &TDA_LookupCombo::SetDropDownCount>(u"DropDownCount",
                                                                                   u"Integer")
        .Default(7),
    Published<&TDA_LookupCombo::DropDownWidth, &TDA_LookupCombo::SetDropDownWidth>(u"DropDownWidth",
                                                                                   u"Integer")
        .Default(0),
    Published<&TDA_LookupCombo::PopupAlignment, &TDA_LookupCombo::SetPopupAlignment>(
        u"PopupAlignment", u"TDA_PopupAlignment")
        .Default(puAuto),
    dapublished::StoredWhen(
        Published<&TDA_LookupCombo::DropDownAlign, &TDA_LookupCombo::SetDropDownAlign>(
            u"DropDownAlign", u"TDA_DropDownAlign"),
        [](const TObject*) { return false; }),
    Published<&TDA_LookupCombo::AutoDropDown, &TDA_LookupCombo::SetAutoDropDown>(u"AutoDropDown",
                                                                                 u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::SearchKeyByKey, &TDA_LookupCombo::SetSearchKeyByKey>(
        u"SearchKeyByKey", u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::SeekNearest, &TDA_LookupCombo::SetSeekNearest>(u"SeekNearest",
                                                                               u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::AllowTimeout, &TDA_LookupCombo::SetAllowTimeout>(u"AllowTimeout",
                                                                                 u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::ClearSelectionOnExit, &TDA_LookupCombo::SetClearSelectionOnExit>(
        u"ClearSelectionOnExit", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::ShowButton, &TDA_LookupCombo::SetShowButton>(u"ShowButton",
                                                                             u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::GetReadOnly, &TDA_LookupCombo::SetReadOnly>(u"ReadOnly", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::PreventEditing, &TDA_LookupCombo::SetPreventEditing>(
        u"PreventEditing", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::PreventInserting, &TDA_LookupCombo::SetPreventInserting>(
        u"PreventInserting", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::PreventSearching, &TDA_LookupCombo::SetPreventSearching>(
        u"PreventSearching", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::IgnoreColorScheme, &TDA_LookupCombo::SetIgnoreColorScheme>(
        u"IgnoreColorScheme", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::TabStop, &TDA_LookupCombo::SetTabStop>(u"TabStop", u"Boolean")
        .Stored<&TDA_LookupCombo::IsTabStopStored>(),
    Published<&TDA_LookupCombo::TabStopAutomation, &TDA_LookupCombo::SetTabStopAutomation>(
        u"TabStopAutomation", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::PopupColor, &TDA_LookupCombo::SetPopupColor>(u"PopupColor",
                                                                             u"TColor")
        .Default(clWindow),
    Published<&TDA_LookupCombo::PopupFixedColor, &TDA_LookupCombo::SetPopupFixedColor>(
        u"PopupFixedColor", u"TColor")
        .Default(clBtnFace),
    Published<&TDA_LookupCombo::BorderStyle, &TDA_LookupCombo::SetBorderStyle>(u"BorderStyle",
                                                                               u"TBorderStyle")
        .Default(bsSingle),
    Published<&TDA_LookupCombo::Ctl3D, &TDA_LookupCombo::SetCtl3D>(u"Ctl3D", u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::AutoSelect, &TDA_LookupCombo::SetAutoSelect>(u"AutoSelect",
                                                                             u"Boolean")
        .Default(true),
    // Rows added later keep the stored forms' order: the data source (a reference, stored by
    // name), the deleting restriction, the list's settings with the built-in list's defaults,
    // then the layer's usual rows.
    Published<&TDA_LookupCombo::DataSource, &TDA_LookupCombo::SetDataSource>(u"DataSource",
                                                                             u"TDA_DataSource"),
    // A grid of the form used instead of the built-in list: a reference, stored by name.
    Published<&TDA_LookupCombo::CustomPopup, &TDA_LookupCombo::SetCustomPopup>(u"CustomPopup",
                                                                               u"TDA_CustomGrid"),
    Published<&TDA_LookupCombo::PreventDeleting, &TDA_LookupCombo::SetPreventDeleting>(
        u"PreventDeleting", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::DefaultRowHeight, &TDA_LookupCombo::SetDefaultRowHeight>(
        u"DefaultRowHeight", u"Integer")
        .Default(17),
    Published<&TDA_LookupCombo::ColLines, &TDA_LookupCombo::SetColLines>(u"ColLines", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::RowLines, &TDA_LookupCombo::SetRowLines>(u"RowLines", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::FixedColLines, &TDA_LookupCombo::SetFixedColLines>(
        u"FixedColLines", u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::FixedRowLines, &TDA_LookupCombo::SetFixedRowLines>(
        u"FixedRowLines", u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::IndicateOrdering, &TDA_LookupCombo::SetIndicateOrdering>(
        u"IndicateOrdering", u"Boolean")
        .Default(true),
    Published<&TDA_LookupCombo::IndicateRow, &TDA_LookupCombo::SetIndicateRow>(u"IndicateRow",
                                                                               u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::IndicateSelected, &TDA_LookupCombo::SetIndicateSelected>(
        u"IndicateSelected", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::IndicateTitles, &TDA_LookupCombo::SetIndicateTitles>(
        u"IndicateTitles", u"Boolean")
        .Default(false),
    Published<&TDA_LookupCombo::GridLinks, &TDA_LookupCombo::SetGridLinks>(u"GridLinks",
                                                                           u"TDA_StringList")
        .Stored<&TDA_LookupCombo::HasGridLinks>(),
    DA_PlacementRows(), DA_LookRows<false>())
