/*
 * The folder browser's tree control and its modal form. The tree holds the rows of one branch in
 * FRows: Open rebuilds them from FRoot down to the open folder, plus that folder's contents.
 * FIndex and FSelected track the selected row, and FTop is the first row shown. Keys, clicks and
 * SelectFolder all end in Open or SelectIndex, which fire OnChange only when the selected path
 * changes. The form's Execute runs the request's Init, then hooks OnChange and reports the first
 * selection. OKClick resolves a typed name, asks Unresolved or Validate, and closes with mrOk and
 * FChosen or mrAbort.
 */
#include "FolderBrowser.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

#include "Files.h"
#include "QtBridge.h"
#include "StdCtrlsConsts.h"

namespace {
constexpr Integer Indent = 16;
// Each depth has a column of Indent pixels: the lines and the expand box in it, centred at
// ColumnCentre; the folder picture follows in the next column.
constexpr Integer BoxHalf = 4;  // the box is 9 x 9
// Column left edges sit 2 pixels in from the border: depth 0 at 2 (centre 9), depth 1 at 18
// (centre 25), depth 2 at 34 (centre 41).
Integer ColumnLeft(Integer Depth) { return 2 + Depth * Indent; }
Integer ColumnCentre(Integer Depth) { return ColumnLeft(Depth) + 7; }

// A folder without "." and ".." steps and without its trailing separator ("/" stays).
String Normal(const String& Folder) {
  // lexically_normal works on the text alone, without reading the disk, so "/a/./b/../c/" becomes
  // "/a/c/". The loop then drops the trailing "/" to give "/a/c", and a lone "/" is kept because
  // its size is 1.
  String F = Utf8ToString(std::filesystem::path(StringToUtf8(Folder)).lexically_normal().string());
  while (F.size() > 1 && F.back() == u'/') F.pop_back();
  return F;
}

// A text the folder browser shares with the toolkit's file dialog, in the toolkit's language
// when a translation of it is loaded (LoadToolkitTranslations), else our own.
String Shared(const char* Context, const char* Source, const Char* Own) {
  // translate returns the source text itself when no translation matches, so equality means
  // nothing is loaded and our own text is used.
  const QString T = QCoreApplication::translate(Context, Source);
  return T == QLatin1String(Source) ? String(Own) : FromQString(T);
}

// The file system's root is its own parent, so loops that climb with ParentOf stop there; an empty
// directory part is also mapped to "/".
String ParentOf(const String& Folder) {
  if (Folder == u"/") return Folder;
  String P = ExtractFileDir(Folder);
  return P.empty() ? String(u"/") : P;
}

// The separator test after the prefix keeps "/data2" out of "/data". With root "/", any absolute
// path is inside.
bool Inside(const String& Folder, const String& Root) {
  if (Root == u"/") return !Folder.empty() && Folder[0] == u'/';
  return Folder == Root ||
         (Folder.size() > Root.size() && Folder.compare(0, Root.size(), Root) == 0 &&
          Folder[Root.size()] == u'/');
}

// Whether a folder holds a folder the tree would list (hidden ones are not listed); stops at the
// first one found.
bool HasListedSubFolder(const String& Folder) {
  // An unreadable folder ends the loop with false, so it shows no expand box. A failed type check
  // counts as "not a folder".
  std::error_code Ec;
  std::filesystem::directory_iterator It(StringToUtf8(Folder), Ec), End;
  for (; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    if (Name.empty() || Name[0] == '.') continue;
    std::error_code TypeEc;
    if (It->is_directory(TypeEc)) return true;
  }
  return false;
}

std::vector<String> SubFolders(const String& Folder) {
  std::vector<String> Out;
  for (const TSearchRec& R : FindSorted(IncludeTrailingPathDelimiter(Folder) + u"*", faDirectory))
    if (R.Attr & faDirectory) Out.push_back(IncludeTrailingPathDelimiter(Folder) + R.Name);
  return Out;
}

std::vector<String> FilesIn(const String& Folder) {
  std::vector<String> Out;
  for (const TSearchRec& R : FindSorted(IncludeTrailingPathDelimiter(Folder) + u"*", 0))
    if (!(R.Attr & faDirectory)) Out.push_back(IncludeTrailingPathDelimiter(Folder) + R.Name);
  return Out;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The tree

TFolderTree::TFolderTree(TComponent* AOwner) : TCustomControl(AOwner) {
  // Paint fills the whole client area itself, which is why the control is marked opaque.
  FControlStyle += csOpaque;
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  SetWindowExStyle(WS_EX_CLIENTEDGE);
}

Integer TFolderTree::RowHeight() const {
  // At least 16 pixels, so the 11-pixel picture and the 9-pixel expand box fit a row.
  return std::max<Integer>(16, Canvas()->TextHeight(u"Wg") + 3);
}

String TFolderTree::DisplayName(const String& Folder) {
  return Folder == u"/" ? Folder : ExtractFileName(Folder);
}

void TFolderTree::SetRoot(const String& Value) {
  // Reselecting rebuilds the rows under the new root; a selection outside it falls back to the
  // root in SelectFolder.
  FRoot = Value.empty() ? String(u"/") : Normal(Value);
  SelectFolder(FSelected.empty() ? FRoot : FSelected);
}

void TFolderTree::SetShowFiles(bool Value) {
  if (FShowFiles == Value) return;
  FShowFiles = Value;
  SelectFolder(FSelected.empty() ? FRoot : FSelected);
}

// Example: root "/home", Folder "/home/u/gone/x" with only "/home/u" existing. The loop climbs to
// "/home/u", then opens "/home" and selects "/home/u". A selected folder is shown among its
// siblings, and only the root opens itself. With ShowFiles an existing file is not climbed from.
void TFolderTree::SelectFolder(const String& Folder) {
  String F = Normal(Folder.empty() ? FRoot : Folder);
  if (!Inside(F, FRoot)) F = FRoot;
  const bool File = FShowFiles && F != FRoot && FileExists(F) && !DirectoryExists(F);
  while (!File && F != FRoot && !DirectoryExists(F)) F = ParentOf(F);
  Open(F == FRoot ? F : ParentOf(F), F);
}

bool TFolderTree::SelectedIsFile() const {
  return FIndex >= 0 && FIndex < static_cast<Integer>(FRows.size()) && FRows[FIndex].IsFile;
}

// Lists the branch down to Folder and the folders inside it; selects Select.
void TFolderTree::Open(const String& Folder, const String& Select) {
  FOpen = Folder;
  FRows.clear();
  std::vector<String> Chain;
  // Chain runs from the root (or "/") down to Folder, root first; depth is the position in it.
  for (String F = Folder;; F = ParentOf(F)) {
    Chain.insert(Chain.begin(), F);
    if (F == FRoot || F == u"/") break;
  }
  const std::vector<String> Inside = SubFolders(Folder);
  // The branch down to the open folder shows its subfolders (the open folder only when it has
  // any); the listed folders show a box when they hold folders of their own.
  for (size_t I = 0; I < Chain.size(); ++I) {
    // Ancestors always list the next chain folder, so they get a minus box. The open folder gets
    // one only when it has subfolders. Example: root "/home", open "/home/u" holding a and b gives
    // the rows /home d0, /home/u d1, a d2, b d2.
    const bool Listed = I + 1 < Chain.size() || !Inside.empty();
    FRows.push_back({Chain[I], static_cast<Integer>(I), Listed, Listed});
  }
  Integer Depth = static_cast<Integer>(Chain.size());
  for (const String& S : Inside) FRows.push_back({S, Depth, HasListedSubFolder(S), false});
  // The files of the open folder follow its folders; they open nothing.
  if (FShowFiles)
    for (const String& S : FilesIn(Folder)) FRows.push_back({S, Depth, false, false, true});
  // When Select is not among the rows, the open folder's row is selected instead.
  Integer Index = static_cast<Integer>(Chain.size()) - 1;
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Folder == Select) Index = static_cast<Integer>(I);
  String Old = FSelected;
  FIndex = Index;
  FSelected = FRows[Index].Folder;
  // The view goes back to the top, then scrolls just far enough that the selected row is the last
  // one visible.
  FTop = 0;
  UpdateBar();
  if (Index >= VisibleRows()) SetTop(Index - VisibleRows() + 1);
  Invalidate();
  if (FSelected != Old && FOnChange) FOnChange(this);
}

void TFolderTree::SelectIndex(Integer Index) {
  if (FRows.empty()) return;
  // Clamping makes Up on the first row and PgDn near the end stop at the ends. Scrolling happens
  // before the unchanged-selection return, so the row is always brought into view.
  Index = std::clamp<Integer>(Index, 0, static_cast<Integer>(FRows.size()) - 1);
  if (Index < FTop) SetTop(Index);
  if (Index >= FTop + VisibleRows()) SetTop(Index - VisibleRows() + 1);
  if (Index == FIndex && FSelected == FRows[Index].Folder) return;
  FIndex = Index;
  FSelected = FRows[Index].Folder;
  Invalidate();
  if (FOnChange) FOnChange(this);
}

Integer TFolderTree::VisibleRows() const {
  // At least one row, so paging and scroll ranges never work with zero on a tree shorter than a
  // row.
  return std::max<Integer>(1, ClientHeight() / RowHeight());
}

void TFolderTree::SetTop(Integer Value) {
  // The largest top leaves a full last page: 30 rows with 10 visible allow tops 0 to 20.
  Integer Max = std::max<Integer>(0, static_cast<Integer>(FRows.size()) - VisibleRows());
  Value = std::clamp<Integer>(Value, 0, Max);
  if (Value == FTop) return;
  FTop = Value;
  UpdateBar();
  Invalidate();
}

void TFolderTree::UpdateBar() {
  Integer Count = static_cast<Integer>(FRows.size());
  // The bar shows only when rows overflow. nMax of Count - 1 with nPage of the visible rows makes
  // the thumb's size the visible share of the list.
  bool Bar = Count > VisibleRows();
  DWORD Style = Bar ? (WindowStyle() | WS_VSCROLL) : (WindowStyle() & ~WS_VSCROLL);
  if (Style != WindowStyle()) SetWindowStyle(Style);
  if (!Bar) return;
  TScrollInfo SI;
  SI.fMask = SIF_ALL;
  SI.nMin = 0;
  SI.nMax = Count - 1;
  SI.nPage = static_cast<UINT>(VisibleRows());
  SI.nPos = FTop;
  SetScrollInfo(SB_VERT, SI, true);
}

void TFolderTree::WMSize(TWMSize& M) {
  TCustomControl::WMSize(M);
  // A new height changes VisibleRows, so the bar is rechecked.
  UpdateBar();
}

void TFolderTree::WMVScroll(TWMScroll& M) {
  switch (M.ScrollCode) {
    case SB_LINEUP: SetTop(FTop - 1); break;
    case SB_LINEDOWN: SetTop(FTop + 1); break;
    case SB_PAGEUP: SetTop(FTop - VisibleRows()); break;
    case SB_PAGEDOWN: SetTop(FTop + VisibleRows()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      TScrollInfo SI;
      // While the thumb is dragged, its position comes from the track position; SetTop clamps it.
      SI.fMask = SIF_TRACKPOS;
      GetScrollInfo(SB_VERT, SI);
      SetTop(SI.nTrackPos);
      break;
    }
    default: break;
  }
}

// Without DLGC_WANTARROWS the dialog would use the arrow keys to move between controls, and they
// would never reach KeyDown.
void TFolderTree::WMGetDlgCode(TWMGetDlgCode& M) { M.Result = DLGC_WANTARROWS; }

void TFolderTree::WMSetFocus(TWMSetFocus& M) {
  // A repaint is needed because the selected row is drawn in highlight colours only while focused.
  TCustomControl::WMSetFocus(M);
  Invalidate();
}

void TFolderTree::WMKillFocus(TWMKillFocus& M) {
  TCustomControl::WMKillFocus(M);
  Invalidate();
}

void TFolderTree::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // A Key of 0 means an OnKeyDown handler already took it. Keys not handled here return unchanged,
  // so Tab, Enter and Escape still reach the form.
  if (Key == 0 || FRows.empty()) return;
  switch (Key) {
    case VK_UP: SelectIndex(FIndex - 1); break;
    case VK_DOWN: SelectIndex(FIndex + 1); break;
    case VK_HOME: SelectIndex(0); break;
    case VK_END: SelectIndex(static_cast<Integer>(FRows.size()) - 1); break;
    // A page moves by one row less than the visible count, but always by at least one.
    case VK_PRIOR: SelectIndex(FIndex - std::max<Integer>(1, VisibleRows() - 1)); break;
    case VK_NEXT: SelectIndex(FIndex + std::max<Integer>(1, VisibleRows() - 1)); break;
    case VK_RIGHT:
      // Right opens the selected folder to list its children; a file or the already open folder is
      // left alone.
      if (FSelected != FOpen && !SelectedIsFile()) Open(FSelected, FSelected);
      break;
    case VK_LEFT:
    case VK_BACK:
      if (FSelected != FRoot) SelectFolder(ParentOf(FSelected));
      break;
    default: return;
  }
  Key = 0;
}

void TFolderTree::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus() && !Focused()) SetFocus();
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || Y < 0) return;
  // Example: RowHeight 16, FTop 3, Y 40 gives row 5.
  Integer I = FTop + Y / RowHeight();
  if (I >= static_cast<Integer>(FRows.size())) return;
  const TPoint Box = ExpandBoxCentre(I);
  // The hit area is the 9 x 9 box, within BoxHalf of its centre on both axes.
  if (FRows[I].HasSubFolders && std::abs(X - Box.X) <= BoxHalf && std::abs(Y - Box.Y) <= BoxHalf) {
    // The box: a plus opens the folder, a minus closes it (its siblings are listed again).
    const String F = FRows[I].Folder;
    // Closing reopens the parent, so the folder's children vanish and its siblings return; the
    // root reopens itself.
    if (FRows[I].Expanded)
      Open(F == FRoot ? F : ParentOf(F), F);
    else
      Open(F, F);
    return;
  }
  SelectIndex(I);
}

void TFolderTree::DblClick() {
  TCustomControl::DblClick();
  // The first click of the double click has already selected the row in MouseDown.
  if (!FSelected.empty() && FSelected != FOpen && !SelectedIsFile()) Open(FSelected, FSelected);
}

bool TFolderTree::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // One notch of 120 scrolls 3 rows; wheeling away from the user moves up. Deltas under
  // WHEEL_DELTA divide to 0 and do not scroll.
  SetTop(FTop - WheelDelta / WHEEL_DELTA * 3);
  return true;
}

TPoint TFolderTree::ExpandBoxCentre(Integer Index) const {
  const Integer RH = RowHeight();
  // Y is relative to the first visible row: RH 16, Index 5, FTop 2 gives 3 * 16 + 8 = 56.
  return {ColumnCentre(FRows[Index].Depth), (Index - FTop) * RH + RH / 2};
}

bool TFolderTree::HasLaterAt(Integer Index, Integer Depth) const {
  // Rows after a shallower one belong to another ancestor's branch, so the scan stops there.
  for (Integer J = Index + 1; J < static_cast<Integer>(FRows.size()); ++J) {
    if (FRows[J].Depth == Depth) return true;
    if (FRows[J].Depth < Depth) return false;
  }
  return false;
}

// The dotted lines of one row: its own stub from the parent's line, the line on to its next
// sibling, the lines of its ancestors that continue below it, and its expand box.
void TFolderTree::PaintLines(TCanvas* C, Integer Index, Integer Y, Integer RH) {
  const TRow& Row = FRows[Index];
  const TColor Line = clGray;
  const Integer Mid = Y + RH / 2;
  auto VDots = [&](Integer X, Integer Y1, Integer Y2) {
    for (Integer V = Y1; V < Y2; ++V)
      if (((X + V) & 1) == 0) C->SetPixels(X, V, Line);
  };
  const Integer X = ColumnCentre(Row.Depth);
  // The first row has no parent line above it.
  if (Index > 0) VDots(X, Y, Mid);
  if (HasLaterAt(Index, Row.Depth)) VDots(X, Mid, Y + RH);
  for (Integer K = 0; K < Row.Depth; ++K)
    if (HasLaterAt(Index, K)) VDots(ColumnCentre(K), Y, Y + RH);
  // The stub runs from the line to the start of the next column, where the picture is drawn.
  for (Integer H = X; H < ColumnLeft(Row.Depth + 1); ++H)
    if (((H + Mid) & 1) == 0) C->SetPixels(H, Mid, Line);
  if (!Row.HasSubFolders) return;
  C->Pen()->SetColor(clGray);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clWindow);
  // The right and bottom edges are exclusive, hence + 1, giving a 9 x 9 box.
  C->Rectangle(X - BoxHalf, Mid - BoxHalf, X + BoxHalf + 1, Mid + BoxHalf + 1);
  C->Pen()->SetColor(clWindowText);
  C->MoveTo(X - 2, Mid);
  C->LineTo(X + 3, Mid);
  // Every box has the minus stroke; the vertical stroke, drawn only when collapsed, makes it a
  // plus.
  if (!Row.Expanded) {
    C->MoveTo(X, Mid - 2);
    C->LineTo(X, Mid + 3);
  }
}

void TFolderTree::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(Color());
  C->FillRect(R);
  C->SetFont(Font());
  Integer RH = RowHeight();
  bool Focus = Focused();
  for (Integer I = FTop, Y = 0; I < static_cast<Integer>(FRows.size()) && Y < R.Bottom;
       ++I, Y += RH) {
    const TRow& Row = FRows[I];
    PaintLines(C, I, Y, RH);
    Integer X = ColumnLeft(Row.Depth + 1);
    C->Pen()->SetColor(clBlack);
    // The 11-pixel picture is centred in the row.
    Integer GY = Y + (RH - 11) / 2;
    if (Row.IsFile) {
      // A small page: white, outlined.
      C->Brush()->SetColor(clWhite);
      C->Rectangle(X + 2, GY, X + 11, GY + 11);
    } else {
      // A small folder: a tab and a body in the classic yellow, outlined.
      C->Brush()->SetColor(static_cast<TColor>(0x00FFFF));
      C->Rectangle(X, GY + 2, X + 14, GY + 11);
      C->Rectangle(X, GY, X + 6, GY + 3);
    }
    String Name = DisplayName(Row.Folder);
    TRect T{X + 18, Y, X + 18 + C->TextWidth(Name) + 4, Y + RH};
    bool Sel = I == FIndex;
    C->Brush()->SetStyle(bsSolid);
    // A selected row is highlighted while focused, and shown in the button face colour otherwise.
    C->Brush()->SetColor(Sel ? (Focus ? clHighlight : clBtnFace) : Color());
    C->FillRect(T);
    // A clear brush keeps TextOut from painting over the filled name rectangle; it is made solid
    // again for the next row's box.
    C->Brush()->SetStyle(bsClear);
    C->Font()->SetColor(Sel && Focus ? clHighlightText : clWindowText);
    C->TextOut(T.Left + 2, Y + (RH - C->TextHeight(Name)) / 2, Name);
    C->Brush()->SetStyle(bsSolid);
    if (Sel && Focus) C->DrawFocusRect(T);
  }
}

// ---------------------------------------------------------------------------------------------
// The dialog

TFolderBrowserForm::TFolderBrowserForm(TComponent* AOwner, const TFolderBrowseRequest& Request)
    : TForm(AOwner), FRequest(Request) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(Request.Title.empty() ? Shared("QFileDialog", "Find Directory", SBrowseFolderTitle)
                                    : Request.Title);
  // The edit row adds 36 pixels to the height; the buttons are placed from the bottom, so they
  // follow it.
  SetClientSize(306, Request.AllowEdit ? 336 : 300);
  Integer Y = 8;
  FPrompt = new TLabel(this);
  FPrompt->SetParent(this);
  FPrompt->SetAutoSize(false);
  FPrompt->SetWordWrap(true);
  FPrompt->SetBounds(8, Y, 290, 28);
  FPrompt->SetCaption(Request.Prompt);
  Y += 32;
  FTree = new TFolderTree(this);
  FTree->SetParent(this);
  FTree->SetBounds(8, Y, 290, 196);
  Y += 200;
  FStatus = new TLabel(this);
  FStatus->SetParent(this);
  FStatus->SetAutoSize(false);
  FStatus->SetShowAccelChar(false);
  FStatus->SetBounds(8, Y, 290, 16);
  FStatus->SetCaption(Request.StatusText);
  Y += 20;
  if (Request.AllowEdit) {
    auto* L = new TLabel(this);
    L->SetParent(this);
    L->SetBounds(8, Y + 4, 44, 13);
    L->SetCaption(Shared("QFileDialog", "Directory:", SBrowseFolderName));
    FEdit = new TEdit(this);
    FEdit->SetParent(this);
    FEdit->SetBounds(56, Y, 242, 21);
    L->SetFocusControl(FEdit);
    Y += 32;
  }
  FOK = new TButton(this);
  FOK->SetParent(this);
  FOK->SetBounds(142, ClientHeight() - 31, 75, 23);
  FOK->SetCaption(Shared("QPlatformTheme", "OK", SOKButton));
  FOK->SetDefault(true);
  FOK->SetEnabled(Request.OKEnabled);
  // OK has no modal result, so every close with OK goes through OKClick; Cancel closes with
  // mrCancel directly.
  FOK->SetOnClick([this](TObject* S) { OKClick(S); });
  FCancel = new TButton(this);
  FCancel->SetParent(this);
  FCancel->SetBounds(223, ClientHeight() - 31, 75, 23);
  FCancel->SetCaption(Shared("QPlatformTheme", "Cancel", SCancelButton));
  FCancel->SetCancel(true);
  FCancel->SetModalResult(mrCancel);
  // These selections come before Execute hooks OnChange, so none of them is reported.
  FTree->SetShowFiles(Request.ShowFiles);
  FTree->SetRoot(Request.Root);
  FTree->SelectFolder(Request.InitialFolder.empty() ? FTree->Root() : Request.InitialFolder);
  SetActiveControl(FTree);
}

void TFolderBrowserForm::Apply(const TFolderBrowserState& State) {
  FStatus->SetCaption(State.StatusText);
  FOK->SetEnabled(State.OKEnabled);
}

void TFolderBrowserForm::SelectionChanged(TObject*) {
  // The edit is refilled with the selected row's name, which OKClick compares against to detect
  // typing.
  if (FEdit) FEdit->SetText(TFolderTree::DisplayName(FTree->Selected()));
  if (!FRequest.SelectionChanged) return;
  // The handler starts from what the dialog shows now.
  TFolderBrowserState State{FStatus->Caption(), FOK->Enabled()};
  FRequest.SelectionChanged(FTree->Selected(), State);
  Apply(State);
}

void TFolderBrowserForm::OKClick(TObject*) {
  String Folder = FTree->Selected();
  // Example: with "/home/u" selected, typing "docs" tries "/home/u/docs", and typing "/tmp" tries
  // "/tmp".
  if (FEdit && FEdit->Text() != TFolderTree::DisplayName(Folder)) {
    // A typed name: a folder path, or a name inside the selected folder.
    String Typed = FEdit->Text();
    String Path =
        !Typed.empty() && Typed[0] == u'/' ? Typed : IncludeTrailingPathDelimiter(Folder) + Typed;
    const bool Found = DirectoryExists(Path) || (FRequest.ShowFiles && FileExists(Path));
    if (Typed.empty() || !Found) {
      // Not a folder: the caller decides whether the dialog stays open.
      bool KeepOpen = !FRequest.Unresolved || FRequest.Unresolved(Typed);
      if (!KeepOpen) SetModalResult(mrAbort);
      return;
    }
    Folder = Normal(Path);
  }
  // A refused folder leaves the dialog open, with no message from here.
  if (FRequest.Validate && !FRequest.Validate(Folder)) return;
  FChosen = Folder;
  SetModalResult(mrOk);
}

bool TFolderBrowserForm::Execute(String& Folder) {
  // The caller sets the dialog up first (it may move the selection); the selection is reported
  // from then on, the one it starts with first.
  if (FRequest.Init) FRequest.Init(this);
  FTree->SetOnChange([this](TObject* S) { SelectionChanged(S); });
  SelectionChanged(FTree);
  // Any result but mrOk (Cancel, Abort, closing the window) returns false and leaves Folder
  // untouched.
  if (ShowModal() != mrOk) return false;
  Folder = FChosen;
  return true;
}
