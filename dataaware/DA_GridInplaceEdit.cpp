// The cell editor, and the grid's side of it.
//
// - EditButtonClick writes the pending text first, then opens (or closes) the grid-owned date
//   picker on a date editor (the column's date, today when NULL or unreadable), else fires
//   OnEditButtonClick, else opens the memo dialog (ShowMemoEditor: TdlgDAMemoEdit bound to the
//   grid's source and the column's best field name) for text and arrays under EditLinksAuto.
//   The dialog's Tab / Shift+Tab results (and OK / Cancel with the editor always shown and
//   gnOnEditDoEditClick) reach the grid's KeyDown as Tab and Shift+Tab, so leaving the dialog
//   walks on as leaving the cell would.
// - DatePickChange writes the picked date, or an empty value, through the link's Modify and
//   closes the editor.
#include "DA_GridInplaceEdit.h"

#include <algorithm>

#include "DAD_MemoEdit.h"
#include "DA_EditButton.h"
#include "Edits.h"
#include "ExceptionBoundary.h"
#include "FormatSettings.h"
#include "Forms.h"
#include "Frames.h"
#include "Guards.h"
#include "Messages.h"
#include "StyleServices.h"
#include "SysUtils.h"
#include "Threads.h"

namespace {
// The themed push button the editor's button is drawn as, in the states normal, hot, pressed.
constexpr Integer BP_PUSHBUTTON = 1;
// DrawButton checks FPressed before FHot, so a pressed button still draws pressed while the mouse
// is over it.
constexpr Integer StateNormal = 1, StateHot = 2, StatePressed = 3;
// The indent of the tree column's text (tree level 0).
constexpr Integer TreeLevelIndent = 17;
// Text of a data column at least this long is edited in a dialog as well as in place.
constexpr std::size_t LongTextSize = 1024;
}  // namespace

// ---------------------------------------------------------------------------------------------
// The grid's side: its editor.

TInplaceEdit* TDA_CustomGrid::CreateEditor() {
  // SetGrid hands the editor its grid; DAGrid casts Grid() back to TDA_CustomGrid, and every
  // editor method that needs the column goes through it.
  auto* E = new TDA_GridInplaceEdit(this);
  E->SetGrid(this);
  return E;
}

// Pending editor text is written first, so the calendar or the memo dialog starts from the
// column's current value. A date editor opens or closes the calendar; any other editor gets the
// OnEditButtonClick handler, or the memo dialog when there is no handler.
void TDA_CustomGrid::EditButtonClick() {
  SysUpdateData();
  auto* E = dynamic_cast<TDA_GridInplaceEdit*>(InplaceEditor());
  TDA_Column* Column = SelectedField();
  if (E && E->EditStyle() == esDate) {
    // The picker is created on the first click, owned and parented by the grid, and later clicks
    // reuse it.
    if (!FDatePick) {
      FDatePick = new TDatePick(this);
      FDatePick->SetHidden(true);
      FDatePick->SetOnChange(
          [this](TDatePick* Sender, TDatePickResult Value) { DatePickChange(Sender, Value); });
      FDatePick->SetParent(this);
    }
    // A click while the calendar is open only closes it.
    if (FDatePick->IsActive()) {
      FDatePick->HideCalendar();
      return;
    }
    FDA_DataLink->UpdateData();
    TDateTime Day = ::Date();
    // An unreadable value opens the calendar on today.
    if (Column && !Column->IsNull())
      RunQuietly(u"TDA_CustomGrid::EditButtonClick", [&] { Day = Column->GetAsDate(); });
    FDatePick->SetDate(Day);
    FDatePickColumn = Column;
    // The column and row number are kept so that DatePickOnItsCell can refuse the date after the
    // cell has moved; the row number is 0 when the grid is not prepared.
    FDatePickRowNum = IsPrepared() ? DataSource()->Dataset()->GetRowNum() : 0;
    // The calendar opens at the editor's bottom-left corner: its client point (0, Height) in
    // screen coordinates.
    if (InplaceEditor()) FDatePick->ShowCalendar(E->ClientToScreen({0, E->Height()}));
    return;
  }
  if (FOnEditButtonClick)
    FOnEditButtonClick(this);
  else if (FEditLinksAuto && Column && (Column->IsText() || Column->IsArray()))
    ShowMemoEditor();
}

// The calendar's date belongs to the cell it was opened for: a current row moved meanwhile (the
// wheel, a key of another control, the program) must not take it, or another row's value would
// be overwritten.
bool TDA_CustomGrid::DatePickOnItsCell() {
  TDA_Column* Column = SelectedField();
  // Three things must hold: the same column object, a grid still prepared, and the dataset's row
  // number equal to the one stored when the calendar opened.
  return Column && Column == FDatePickColumn && IsPrepared() &&
         DataSource()->Dataset()->GetRowNum() == FDatePickRowNum;
}

void TDA_CustomGrid::DatePickChange(TDatePick* Sender, TDatePickResult Value) {
  Sender->HideCalendar();
  TDA_Column* Column = SelectedField();
  // The value is written only on the calendar's own cell, for a result that is a change, with a
  // link and column that allow editing and a successful Modify. dpOK writes the picked date and
  // any other result writes an empty string.
  if (Column && DatePickOnItsCell() && Value != dpNoChanges && FDA_DataLink->CanModify() &&
      !Column->ControlsReadOnly() && FDA_DataLink->Modify()) {
    if (Value == dpOK)
      Column->SetAsDate(Sender->Date());
    else
      Column->SetAsString(String());
    SysDataChange(Column);
  }
  // The editor is hidden whatever the result and is shown again only under AlwaysShowEditor.
  HideEditor();
  if (AlwaysShowEditor()) ShowEditor();
}

// Keys go to the calendar only while it is open. A non-zero Message.Result means the calendar used
// the key, and CNKeyDown then skips the editor's own handling.
bool TDA_CustomGrid::DatePickKeyDown(TWMKey& Message) {
  if (!FDatePick || !FDatePick->IsActive()) return false;
  FDatePick->ProcessKeyDown(Message);
  return Message.Result != 0;
}

void TDA_CustomGrid::ShowMemoEditor() {
  TDA_Column* Column = SelectedField();
  if (!Column) return;
  // The dialog binds to the grid's data source and the column's best field name, so it edits the
  // current row's value through its own link.
  auto* D = new TdlgDAMemoEdit(this);
  D->SetCaption(Column->GetDisplayLabel());
  D->meMemo->SetDataSource(DataSource());
  D->meMemo->SetDataField(Column->BestFieldName());
  D->meMemo->SetIgnoreColorScheme(IgnoreColorScheme());
  D->meMemo->SetReadOnly(GetReadOnly());
  D->SetTabExits(FNavigateOptions.Contains(gnMemoEditTabExits));
  // The dialog frees itself as it closes.
  TModalResult R = D->ShowModal();
  // Yes and No always move to the next or previous cell, as Tab and Shift+Tab do. OK and Cancel
  // also move it when the editor is always shown and gnOnEditDoEditClick is set. Any other result
  // leaves the cell where it is.
  const bool ButtonsMove =
      AlwaysShowEditor() && FNavigateOptions.Contains(gnOnEditDoEditClick);
  Word Tab = VK_TAB;
  if (R == mrYes || (ButtonsMove && R == mrOk))
    KeyDown(Tab, TShiftState{});
  else if (R == mrNo || (ButtonsMove && R == mrCancel))
    KeyDown(Tab, TShiftState{ssShift});
}

// ---------------------------------------------------------------------------------------------
// The editor

TDA_GridInplaceEdit::TDA_GridInplaceEdit(TComponent* AOwner)
    : TInplaceEdit(AOwner), FButtonWidth(GetSystemMetrics(SM_CXVSCROLL)) {}

// This is null when the grid is not a TDA_CustomGrid; each caller checks for that and falls back
// to TInplaceEdit or does nothing.
TDA_CustomGrid* TDA_GridInplaceEdit::DAGrid() const { return dynamic_cast<TDA_CustomGrid*>(Grid()); }

TDA_Column* TDA_GridInplaceEdit::CurrentColumn() const {
  TDA_CustomGrid* G = DAGrid();
  return G ? G->SelectedField() : nullptr;
}

// The read-only flag follows the column's ControlsReadOnly. A change to the style or to that flag
// re-lays out the text rectangle (only once a handle exists) and repaints.
void TDA_GridInplaceEdit::SetEditStyle(TDA_EditStyle Value) {
  bool Changed = Value != FEditStyle;
  FEditStyle = Value;
  TDA_Column* C = CurrentColumn();
  bool RO = C && C->ControlsReadOnly();
  if (RO != ReadOnly()) {
    SetReadOnly(RO);
    Changed = true;
  }
  if (!Changed) return;
  if (HandleAllocated()) BoundsChanged();
  Invalidate();
}

// The order decides the style. An edit link on the field comes first: a value that starts with D
// after trimming and upper-casing gives esDate, any other value esEdit. Next, a writable date-only
// non-array column gets esDate. Blobs, arrays and text of 1024 or more get esEdit under
// EditLinksAuto if they are text or array, otherwise esNormal. Example: a 2000-long text column
// under EditLinksAuto gives esEdit with BlobReadOnly false.
TDA_EditStyle TDA_GridInplaceEdit::StyleForColumn(TDA_Column* C, bool& BlobReadOnly) const {
  BlobReadOnly = false;
  TDA_CustomGrid* G = DAGrid();
  if (!C || !G) return esNormal;
  if (G->EditLinks()->GetLinkIndex(C->BestFieldName()) >= 0) {
    String V = Trim(AnsiUpperCase(G->EditLinks()->GetLinkValue(C->BestFieldName())));
    return !V.empty() && V[0] == u'D' ? esDate : esEdit;
  }
  if (C->IsDateTime() && !C->IsArray() && !C->ControlsReadOnly() && C->IsDateOnly()) return esDate;
  if (C->IsBlob() || C->IsArray() || (C->IsText() && C->DataSize() >= LongTextSize)) {
    // A blob's text is edited only in the memo dialog.
    BlobReadOnly = C->IsBlob();
    return G->EditLinksAuto() && (C->IsText() || C->IsArray()) ? esEdit : esNormal;
  }
  return esNormal;
}

void TDA_GridInplaceEdit::UpdateContents() {
  TDA_CustomGrid* G = DAGrid();
  if (!G) return TInplaceEdit::UpdateContents();
  // Typing not yet written reaches the row before the editor moves on.
  if (Modified() && !G->FDA_DataLink->DataChanging()) G->SysUpdateData();
  TColor Colour = G->Color();
  // The font starts as the grid's, and GetCellProps lays the focused cell's state over it, so the
  // editor matches the cell drawn beneath it.
  TFont CellFont;
  CellFont.Assign(G->Font());
  G->GetCellProps(G->Col(), G->Row(), &CellFont, Colour, TGridDrawState{gdFocused});
  SetColor(Colour);
  Font()->Assign(&CellFont);
  bool BlobReadOnly = false;
  SetEditStyle(StyleForColumn(CurrentColumn(), BlobReadOnly));
  // This comes after SetEditStyle because SetEditStyle resets read-only from ControlsReadOnly
  // alone.
  if (BlobReadOnly) SetReadOnly(true);
  if (HandleAllocated())
    PostMessage(Handle(), WM_USER, static_cast<WPARAM>(G->Col()), static_cast<LPARAM>(G->Row()));
  TInplaceEdit::UpdateContents();
}

void TDA_GridInplaceEdit::WndProc(TMessage& Message) {
  if (Message.Msg != WM_USER) return TInplaceEdit::WndProc(Message);
  // The editor's own message: consumed here, never passed on.
  TDA_CustomGrid* G = DAGrid();
  // FEditLinkAutoClicked is held true while EditButtonClick runs, so any other WM_USER arriving in
  // that time is ignored.
  if (!G || !Focused() || G->FEditLinkAutoClicked) return;
  Integer C = static_cast<Integer>(Message.WParam), R = static_cast<Integer>(Message.LParam);
  if (C < 0 || C != G->Col() || R != G->Row()) return;
  // The dialog opens on its own only for a focused esEdit editor on the same cell, with
  // gnOnEditDoEditClick set; HideEditor then drops the in-place editor.
  if (!G->NavigateOptions().Contains(gnOnEditDoEditClick) || FEditStyle != esEdit) return;
  TRestore<bool> Auto(G->FEditLinkAutoClicked, true);
  G->EditButtonClick();
  G->HideEditor();
}

// -1 means no image: no image list, an unprepared grid, an inactive dataset, or no row for images.
// DoGetImageIndex sets the index first, then the OnGetImageIndex handler may change it. The
// focused cell counts as selected when it is selected or on the current row.
Integer TDA_GridInplaceEdit::CurrentImageIndex() const {
  TDA_CustomGrid* G = DAGrid();
  if (!G || !G->ImageList() || !G->IsPrepared()) return -1;
  TDA_Dataset* D = G->DataSource()->Dataset();
  if (!D || !D->GetActive() || !G->HasRowForImages()) return -1;
  Integer Index = -1;
  bool Selected = G->GetIsSelected(G->Col(), G->Row(), TGridDrawState{gdFocused}) ||
                  G->IsCurrentGridRow(G->Row());
  G->DoGetImageIndex(G->Row(), G->Col(), 0, Selected, Index);
  if (G->OnGetImageIndex()) G->OnGetImageIndex()(G, G->Col(), G->Row(), 0, Selected, Index);
  return Index;
}

void TDA_GridInplaceEdit::BoundsChanged() {
  // The text starts one pixel in from the left and top and two from the right. The tree column
  // adds 17, an image adds NodeIndent, and a button removes FButtonWidth. Example: width 100 with
  // a button 17 wide and neither tree nor image gives Left 2, Right 81.
  TRect R{1, 1, Width() - 2, Height()};
  TDA_CustomGrid* G = DAGrid();
  TDA_Column* C = CurrentColumn();
  if (G && C && C->FieldName() == G->TreeOptions()->TreeColumn) R.Left += TreeLevelIndent;
  if (G && CurrentImageIndex() >= 0) R.Left += G->TreeOptions()->NodeIndent;
  if (HasButton()) R.Right -= FButtonWidth;
  R.Left += 1;
  // EM_SETRECTNP sets the rectangle without redrawing, so the caret scroll and Invalidate
  // afterwards bring the text into it.
  TEMRect Set{.Msg = EM_SETRECTNP, .Rect = &R};
  Perform(Set);
  Perform(EM_SCROLLCARET, 0, 0);
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TDA_GridInplaceEdit::DrawButton(TCanvas* C) {
  TRect R = ButtonRect();
  TCustomStyleServices* Styles = StyleServices();
  if (Styles->Enabled()) {
    Integer State = FPressed ? StatePressed : FHot ? StateHot : StateNormal;
    auto Details = Styles->GetElementDetails(teButton, BP_PUSHBUTTON, State);
    Styles->DrawElement(C, Details, R, nullptr);
    DA_DrawEllipsisCaption(C, Styles, Details, R);
  } else {
    TRect E = R;
    // Without styles the button is a raised edge, flat while pressed, with three black squares of
    // side S = FButtonWidth/8 (at least 1) spaced 2*S apart. Example: width 17 gives S 2 and
    // offsets -4, 0, 4, shifted by one pixel while pressed.
    DrawEdge(C, E, EDGE_RAISED, BF_RECT | BF_MIDDLE | (FPressed ? BF_FLAT : 0));
    Integer S = FButtonWidth > 7 ? FButtonWidth >> 3 : 1;
    Integer Mid = (R.Width() >> 1) + (FPressed ? 1 : 0) - 1;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(clBlack);
    for (Integer DX : {0, -2 * S, 2 * S}) {
      Integer X = R.Left + Mid + DX, Y = R.Top + Mid;
      C->FillRect(TRect{X, Y, X + S, Y + S});
    }
  }
  // Clipping the button out keeps the edit's own painting, which PaintWindow runs afterwards, from
  // drawing over it.
  C->ExcludeClipRect(R);
}

void TDA_GridInplaceEdit::PaintWindow() {
  TCanvas* C = Canvas();
  if (HasButton()) DrawButton(C);
  TDA_CustomGrid* G = DAGrid();
  Integer Index = CurrentImageIndex();
  // The image is drawn at (1, 1), in the space that BoundsChanged kept to the left of the text.
  if (G && Index >= 0) G->ImageList()->Draw(C, 1, 1, Index);
  TInplaceEdit::PaintWindow();
}

// ---------------------------------------------------------------------------------------------
// The button and the mouse

void TDA_GridInplaceEdit::TrackButton(Integer X, Integer Y) {
  // The button stays pressed only while the point lies inside the right-hand strip, and only a
  // change repaints. StopTracking passes (-1, -1), which lies outside, to release it.
  TRect R{ClientWidth() - FButtonWidth, 0, ClientWidth(), ClientHeight()};
  bool P = R.Contains({X, Y});
  if (P == FPressed) return;
  FPressed = P;
  Invalidate();
}

void TDA_GridInplaceEdit::StopTracking() {
  if (!FTracking) return;
  TrackButton(-1, -1);
  FTracking = false;
  if (MouseCapture()) SetMouseCapture(false);
}

void TDA_GridInplaceEdit::ButtonClick() {
  if (TDA_CustomGrid* G = DAGrid()) G->EditButtonClick();
}

void TDA_GridInplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft && HasButton() && ButtonRect().Contains({X, Y})) {
    // Capturing the mouse lets MouseUp arrive even when the release happens outside the editor;
    // the press still reaches TInplaceEdit.
    SetMouseCapture(true);
    FTracking = true;
    TrackButton(X, Y);
  }
  TInplaceEdit::MouseDown(Button, Shift, X, Y);
}

void TDA_GridInplaceEdit::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  FHot = HasButton() && ButtonRect().Contains({X, Y});
  Invalidate();
  if (FTracking) TrackButton(X, Y);
  TInplaceEdit::MouseMove(Shift, X, Y);
}

void TDA_GridInplaceEdit::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // FPressed is read before StopTracking clears it, so a click fires only when the release happens
  // over the button.
  bool WasPressed = FPressed;
  StopTracking();
  if (Button == mbLeft && HasButton() && WasPressed) ButtonClick();
  TInplaceEdit::MouseUp(Button, Shift, X, Y);
}

void TDA_GridInplaceEdit::CMMouseEnter(TCMMouseEnterLeave& Message) {
  TInplaceEdit::CMMouseEnter(Message);
  TPoint P;
  // The pointer may already be over the button as it enters, so the hot look is set now instead of
  // waiting for a MouseMove.
  if (HasButton() && GetCursorPos(P) && ButtonRect().Contains(ScreenToClient(P))) {
    FHot = true;
    Invalidate();
  }
}

void TDA_GridInplaceEdit::CMMouseLeave(TCMMouseEnterLeave& Message) {
  TInplaceEdit::CMMouseLeave(Message);
  FHot = false;
  Invalidate();
}

void TDA_GridInplaceEdit::WMCancelMode(TWMCancelMode& Message) {
  // Losing the mouse mid-press ends tracking without a click.
  StopTracking();
  TInplaceEdit::WMCancelMode(Message);
}

void TDA_GridInplaceEdit::WMLButtonDblClk(TWMMouse& Message) {
  // A double click on the button never reaches the edit.
  if (HasButton() && ButtonRect().Contains({Message.XPos, Message.YPos})) return;
  TInplaceEdit::WMLButtonDblClk(Message);
}

void TDA_GridInplaceEdit::WMSetCursor(TWMSetCursor& Message) {
  TPoint P;
  if (HasButton() && GetCursorPos(P) && ButtonRect().Contains(ScreenToClient(P))) {
    // Over the button the arrow cursor is used, and Result 1 stops the base handler from setting
    // another cursor.
    if (TCustomForm* F = GetParentForm(this)) F->SetWindowCursor(crArrow);
    Message.Result = 1;
    return;
  }
  TInplaceEdit::WMSetCursor(Message);
}

// ---------------------------------------------------------------------------------------------
// Focus

void TDA_GridInplaceEdit::CMEnter(TMessage& Message) {
  TDA_CustomGrid* G = DAGrid();
  // The data link learns of the focus before the base enter handling, and the focused cell is
  // recorded after it.
  if (G) G->DataLink()->SetFocus();
  TInplaceEdit::CMEnter(Message);
  if (G) G->SetFocusedCell(TGridCoord{G->Col(), G->Row()});
}

void TDA_GridInplaceEdit::WMSetFocus(TWMSetFocus& Message) {
  TInplaceEdit::WMSetFocus(Message);
  if (TDA_CustomGrid* G = DAGrid()) G->DataLink()->SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Keys and characters

void TDA_GridInplaceEdit::CNKeyDown(TWMKey& Message) {
  // While the calendar is open it sees keys before the editor.
  if (TDA_CustomGrid* G = DAGrid(); G && G->DatePickKeyDown(Message)) return;
  TInplaceEdit::CNKeyDown(Message);
}

void TDA_GridInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  TDA_CustomGrid* G = DAGrid();
  if (!G) return TInplaceEdit::KeyDown(Key, Shift);
  // The OnInplaceEditKeyDown handler sees each non-zero key first and can cancel it by setting Key
  // to 0.
  if (Key != 0 && G->OnInplaceEditKeyDown()) {
    G->OnInplaceEditKeyDown()(this, Key, Shift);
    if (Key == 0) return;
  }
  if (HasButton() && ((Key == VK_RETURN && Shift == TShiftState{ssCtrl}) ||
                      (Key == VK_DOWN && Shift == TShiftState{ssAlt}))) {
    // On an editor with a button, Ctrl+Enter and Alt+Down press the button, and RemovePendingChar
    // drops the character the key would still produce.
    RemovePendingChar();
    Key = 0;
    ButtonClick();
    return;
  }
  // Plain Enter on an editor with a button goes no further, not even to TInplaceEdit.
  if (HasButton() && Key == VK_RETURN && Shift.Empty()) return;
  Integer Len = static_cast<Integer>(Text().size());
  // Left at position 0 with nothing selected, or Right at the end of the text, moves to the
  // neighbouring cell and keeps editor mode; after a move right the caret starts at the beginning.
  if (Key == VK_LEFT && Shift.Empty() && SelLength() == 0 && SelStart() == 0) {
    G->MoveCol(G->Col() - 1, -1);
    G->SetEditorMode(true);
    Key = 0;
    return;
  }
  if (Key == VK_RIGHT && Shift.Empty() && SelLength() == 0 && SelStart() == Len) {
    G->MoveCol(G->Col() + 1, 1);
    G->SetEditorMode(true);
    if (TInplaceEdit* E = G->InplaceEditor()) {
      E->SetSelStart(0);
      E->SetSelLength(0);
    }
    Key = 0;
    return;
  }
  if (Key == VK_DELETE && Shift == TShiftState{ssCtrl}) {
    // The row goes, as Delete does in the grid itself.
    Word Del = VK_DELETE;
    G->KeyDown(Del, TShiftState{});
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TDA_GridInplaceEdit::KeyPress(Char& Key) {
  TDA_CustomGrid* G = DAGrid();
  TDA_Column* C = CurrentColumn();
  if (G && C) {
    const TFormatSettings& FS = FormatSettings;
    if (C->IsNumeric()) {
      // A numeric column turns '.' or ',' into the decimal separator. A date-time column turns
      // ':', '.' or ',' into the time separator unless the key is already the date separator.
      if ((Key == u'.' || Key == u',') && Key != FS.DecimalSeparator) Key = FS.DecimalSeparator;
    } else if (C->IsDateTime()) {
      if ((Key == u':' || Key == u'.' || Key == u',') && Key != FS.DateSeparator)
        Key = FS.TimeSeparator;
    }
    // The edit box's rule: every typed character, a Czech letter too, meets the column's
    // filter here (a refusal beeps).
    if (DA_IsTypedChar(Key)) {
      // The column's own rule is asked first, and the OnIsValidChar handler may overturn its
      // answer either way.
      bool Valid = C->IsValidChar(Key);
      if (G->OnIsValidChar()) G->OnIsValidChar()(G, Key, Valid);
      if (!Valid) {
        Beep();
        Key = 0;
      }
    }
    // Esc (27) calls Reset, selects all the text and consumes the key.
    if (Key == 27) {
      Reset();
      SelectAll();
      Key = 0;
    } else if (Key >= 32) {
      String Typed(1, Key);
      bool AllSelected = SelStart() == 0 && SelLength() == static_cast<Integer>(Text().size());
      // For printable keys, upper and lower case always apply. Proper case upper-cases a key typed
      // into an empty grid edit text or over a full selection. First-upper applies only when the
      // grid's edit text is empty.
      switch (C->CharCase()) {
        case ccUpperCase: Key = AnsiUpperCase(Typed)[0]; break;
        case ccLowerCase: Key = AnsiLowerCase(Typed)[0]; break;
        case ccProperCase:
          if (G->FEditText.empty() || AllSelected) Key = AnsiUpperCase(Typed)[0];
          break;
        case ccFirstUpperCase:
          if (G->FEditText.empty()) Key = AnsiUpperCase(Typed)[0];
          break;
        default: break;
      }
    }
  }
  // A key that any step above set to 0 never reaches the base editor.
  if (Key != 0) TInplaceEdit::KeyPress(Key);
}
