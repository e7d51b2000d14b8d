// The data grid's object, column model, cell texts, alignment, colours and fonts, and the
// reaction to its link's events.
//
// - The column map comes from the dataset's visible columns, or from GridLinks with their WIDTH
//   and ALIGN parameters; a cell's text passes through every embedded control that displays its
//   column (DAG_TranslateText: a drop-down list with stored values shows its item text).
// - A width the user gives a column goes into its DisplayWidth through the fields cursor and
//   then ends in one UpdateLayout of the dataset, which every grid on it follows. The dataset's
//   own BeginLayout cannot stay open meanwhile: an entry the cursor passes on to a dataset inside
//   its layout is not taken. LayoutChange also waits while the dataset prepares its statement
//   again (TDA_Statement::RepreparingSQL()).
// - A title click orders the dataset unless the press really moved a column (ColumnMoved marks it).
// - ChangeScale scales the default row height and the border rows by the scaling flags (while
//   loading: only what the form set) and keeps the framework from scaling the row heights again.
// - WndProc queues a left-button release that arrives while a vertical scroll runs for the
//   scroll-fix timer, before the window's scroll bar could take it.
// - SetFocusedCell finds the last visible child window other than the cell editor, takes the
//   focus to the grid when a real cell becomes focused while that child has it, and hides the
//   child at the end; the next PositionControl shows the control the new cell wants. Meanwhile
//   FPositioningControl is held: a focus change repaints synchronously here, and that paint
//   would place and focus the control again in the middle of the move. The editor is hidden only
//   for the (-1, -1) cell (the framework grid hides it on cell changes itself).
// - A column's focus request (setFocusControl) carries a pointer to one slot holding the column,
//   made by the statement; TDA_DataLink::FocusControl(TDA_Column*&) empties it when its control
//   took the focus, so the first bound control wins and later links and the grid see an empty
//   slot. The grid moves to the asked column and, in pop-up list mode, the combo takes the focus
//   too (PopupFocusControl). A buffered dataset's columns live in its binding cursor's row, so
//   TDA_BindingCursor::ProcessLinkEvent passes the request on to the owning dataset.
#include <algorithm>
#include <cmath>
#include <utility>

#include "DA_ColumnBlob.h"
#include "DA_ComponentSession.h"
#include "DA_ControlInterface.h"
#include "DA_Grid.h"
#include "DA_GridConsts.h"
#include "DA_Handlers.h"
#include "Forms.h"
#include "Guards.h"
#include "InplaceEdit.h"
#include "ShellDrop.h"

// ---------------------------------------------------------------------------------------------
// The link

TDA_CustomGridLink::TDA_CustomGridLink(TDA_CustomGrid* AGrid)
    : TDA_ControlDataLink(AGrid), FDA_Grid(AGrid) {
  FIsGridLink = true;
}

void TDA_CustomGridLink::ProcessGridEvent(TDA_StatementEventType Event, std::intptr_t Info) {
  if (FDA_Grid) FDA_Grid->ProcessStatementEvent(Event, Info);
}

TDA_BDataset* TDA_CustomGridLink::GetBDataset() const {
  return dynamic_cast<TDA_BDataset*>(Dataset());
}

// ---------------------------------------------------------------------------------------------
// Construction

TDA_CustomGrid::TDA_CustomGrid(TComponent* AOwner) : TCustomGrid(AOwner) {
  FDA_DataLink = new TDA_CustomGridLink(this);
  FGridLinks = std::make_unique<TDA_StringProperty>();
  FEditLinks = std::make_unique<TDA_StringProperty>();
  FTabStopLinks = std::make_unique<TDA_StringProperty>();
  UsesBitmap();
  FImageIndexes = std::make_unique<TImageIndexes>();
  FTreeOptions = std::make_unique<TTreeOptions>();
  FCurrentRowFont = std::make_unique<TFont>();
  FOrderingFont = std::make_unique<TFont>();
  FFixedFont = std::make_unique<TFont>();
  FControlStyle += csAcceptsControls;
  FControlStyle += csNeedsBorderPaint;
  SetVirtualView(true);
  SetDefaultDrawing(false);
  FDA_DataLink->SetControl(this);
  FDA_DataLink->SetOnStateChanged([this](TDA_DataLink*, TDA_DataSource*) { SysStateChanged(); });
  FDA_DataLink->SetOnLayoutChanged([this](TDA_DataLink*, TDA_DataSource*) { LayoutChange(); });
  FDA_DataLink->SetOnDataChange(
      [this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Column) { SysDataChange(Column); });
  FDA_DataLink->SetOnUpdateData(
      [this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { SysUpdateData(); });
  FDA_DataLink->SetAfterAssignment(
      [this](TDA_DataLink* Sender, TDA_DataSource* ADataSource) {
        DA_AfterAssignment(Sender, ADataSource);
      });
  // The window's vertical bar is the grid's own (VirtualView: the framework never writes it);
  // the framework keeps the horizontal one.
  SetScrollBars(gsbBoth);
  SetDefaultRowHeight(17);
  SetColCount(2);
  SetRowCount(2);
  SetFixedCols(1);
  SetFixedRows(1);
  SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                          goColMoving, goTabs});
  FCurrentRowColor = Color();
  FOrderingColor = Color();
  for (TFont* F : {FCurrentRowFont.get(), FOrderingFont.get(), FFixedFont.get()}) {
    F->Assign(Font());
    F->SetOnChange([this](TObject* Sender) { GridFontChanged(Sender); });
  }
  FCurrentRowFontHeight = FCurrentRowFont->Height();
  FFixedFontHeight = FFixedFont->Height();
  FOrderingFontHeight = FOrderingFont->Height();
  FGridLinks->SetOnChange([this](TObject* Sender) { GridLinksChange(Sender); });
}

void TDA_CustomGrid::GridLinksChange(TObject*) { LayoutChange(); }

TDA_CustomGrid::~TDA_CustomGrid() {
  FDestroying = true;
  DetachParentCombo();
  RunQuietly(u"TDA_CustomGrid", [this] {
    SetOption(goRowSelect, false);
    FDA_DataLink->SetDataSource(nullptr);
  });
  FDA_DataLink->SetOnStateChanged(nullptr);
  FDA_DataLink->SetOnLayoutChanged(nullptr);
  FDA_DataLink->SetOnDataChange(nullptr);
  FDA_DataLink->SetOnUpdateData(nullptr);
  FDA_DataLink->SetAfterAssignment(nullptr);
  FDA_DataLink->SetControl(nullptr);
  FDA_DataLink->DetachGrid();
  FGridLinks->SetOnChange(nullptr);
  for (TFont* F : {FCurrentRowFont.get(), FOrderingFont.get(), FFixedFont.get()})
    F->SetOnChange(nullptr);
  // A glyph list may outlive the grid: its change handler points at this grid.
  if (FCustomGlyphs) FCustomGlyphs->SetOnChange(nullptr);
  ReleaseBitmap();
}

void TDA_CustomGrid::Loaded() {
  TCustomGrid::Loaded();
  DefineFieldMap();
  SysStateChanged();
}

void TDA_CustomGrid::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_GETDATALINK) {
    Message.Result = reinterpret_cast<LRESULT>(FDA_DataLink);
    return;
  }
  if (Message.Msg == CM_CONTROLLISTCHANGE && Message.WParam != 0 && Message.LParam != 0)
    CheckChildControl(reinterpret_cast<TControl*>(Message.WParam));
  // A control leaving the grid is forgotten as the one that had a first Esc: a control placed
  // later (maybe at its freed address) starts with its own first Esc, so that Esc closing its
  // list does not cancel the row's edit.
  // (Told after the removal, also of a control being destroyed.)
  if (Message.Msg == CM_CONTROLCHANGE && Message.LParam == 0 &&
      reinterpret_cast<TControl*>(Message.WParam) == FEscKeyControl)
    FEscKeyControl = nullptr;
  if (Message.Msg == WM_DROPFILES) {
    WMDropFiles(Message);
    return;
  }
  TCustomGrid::Dispatch(Message);
}

// A release that arrives while a vertical scroll runs (fetching can pump messages during a thumb
// drag) waits for the scroll-fix timer: taken now, the window's scroll bar would end the drag
// with requests the running scroll has to drop. It is caught here, before the scroll bar.
void TDA_CustomGrid::WndProc(TMessage& Message) {
  if (Message.Msg == WM_LBUTTONUP && FScrollInProgress > 0 && HandleAllocated()) {
    MessageRequeueTimer().QueueMessage(Handle(), Message);
    return;
  }
  TCustomGrid::WndProc(Message);
}

// ---------------------------------------------------------------------------------------------
// Column model

TDA_Column* TDA_CustomGrid::GetGridFields(Integer Index) const {
  if (Index < 0 || Index >= GetGridFieldCount()) return nullptr;
  return FGridFields[static_cast<std::size_t>(Index)];
}

TDA_Column* TDA_CustomGrid::GetBuffFields(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FBuffFields.size())) return nullptr;
  return FBuffFields[static_cast<std::size_t>(Index)];
}

void TDA_CustomGrid::DefineFieldMap() {
  TCounterScope Layout(FInGridLayoutLevel);
  FBuffFields.clear();
  FGridFields.clear();
  FFieldsToGridLinks.clear();
  if (!IsPrepared()) return;
  auto Undo = OnScopeFailure([this] {
    FBuffFields.clear();
    FGridFields.clear();
    FFieldsToGridLinks.clear();
  });
  TDA_Dataset* D = DataSource()->Dataset();
  TDA_Row* Fields = D->Fields();
  TDA_Row* Buff = D->GetBufferFields();
  const auto BufferTwin = [Buff](TDA_Column* C) -> TDA_Column* {
    TDA_Column* Twin = nullptr;
    if (!Buff) return nullptr;
    if (C->FieldNo() >= 0) Buff->GetBySQLNo(C->FieldNo(), Twin);
    if (!Twin || Twin->BestFieldName() != C->BestFieldName())
      if (!Buff->GetByName(C->BestFieldName(), Twin)) Twin = nullptr;
    return Twin;
  };
  if (FGridLinks->Count() < 1) {
    for (Integer i = 0; Fields && i < Fields->ColumnCount(); ++i) {
      TDA_Column* C = Fields->ColumnAt(i);
      if (!C || !C->Visible()) continue;
      FGridFields.push_back(C);
      FBuffFields.push_back(BufferTwin(C));
    }
  } else {
    for (Integer i = 0; i < FGridLinks->Count(); ++i) {
      TDA_Column* C = D->FindField(FGridLinks->GetIndexName(i));
      if (!C) continue;
      FGridFields.push_back(C);
      TDA_Column* Twin = nullptr;
      if (!Buff || !Buff->GetByName(C->BestFieldName(), Twin)) Twin = nullptr;
      FBuffFields.push_back(Twin);
      FFieldsToGridLinks.push_back(i);
    }
  }
  Undo.Dismiss();
}

String TDA_CustomGrid::GetGridLinksWidth(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FFieldsToGridLinks.size())) return String();
  return FGridLinks->GetIndexParamValue(FFieldsToGridLinks[static_cast<std::size_t>(Index)],
                                        u"WIDTH");
}

void TDA_CustomGrid::SetGridLinksWidth(Integer Index, const String& Text) {
  if (Index < 0 || Index >= static_cast<Integer>(FFieldsToGridLinks.size())) return;
  FGridLinks->SetIndexParamValue(FFieldsToGridLinks[static_cast<std::size_t>(Index)], u"WIDTH",
                                 Text);
}

String TDA_CustomGrid::GetGridLinksAlign(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FFieldsToGridLinks.size())) return String();
  return FGridLinks->GetIndexParamValue(FFieldsToGridLinks[static_cast<std::size_t>(Index)],
                                        u"ALIGN");
}

void TDA_CustomGrid::SetGridLinksAlign(Integer Index, const String& Text) {
  if (Index < 0 || Index >= static_cast<Integer>(FFieldsToGridLinks.size())) return;
  FGridLinks->SetIndexParamValue(FFieldsToGridLinks[static_cast<std::size_t>(Index)], u"ALIGN",
                                 Text);
}

namespace {
// A decimal integer, or false (the text is left alone by the caller).
bool DecimalOf(const String& S, Integer& Value) {
  if (S.empty() || S.size() > 9) return false;
  Integer V = 0;
  std::size_t i = 0;
  const bool Neg = S[0] == u'-';
  if (Neg) ++i;
  if (i == S.size()) return false;
  for (; i < S.size(); ++i) {
    if (S[i] < u'0' || S[i] > u'9') return false;
    V = V * 10 + (S[i] - u'0');
  }
  Value = Neg ? -V : V;
  return true;
}
}  // namespace

void TDA_CustomGrid::UpdateColumnAttributes() {
  if (!HandleAllocated() || FUpdatingColCount || FUpdatingColAttr) return;
  TRestore<bool> Guard(FUpdatingColAttr, true);
  const Integer N = GetGridFieldCount();
  SetColCountGuarded(std::max(FixedCols() - FFixedDataCols + N, FixedCols() + 1));
  FStretchColRef = IsPrepared() && !FStretchColumn.empty()
                       ? DataSource()->Dataset()->FindField(FStretchColumn)
                       : nullptr;
  FStretchColNum = ColCount() - 1;
  FFirstTabCol = FLastTabCol = -1;
  if (FIndicateRow)
    SetColWidths(FixedCols() - FFixedDataCols - 1, FRowIndicatorColWidth);
  // A combo's pop-up list gives its stretch column the column's width first; the stretch below
  // then decides only when the columns leave room.
  const bool ListStretch = FListBoxStyle && !FParentCombo;
  if (N == 0) {
    const Integer C = FixedCols() - FFixedDataCols;
    SetTabStops(C, false);
    SetColWidths(C, DefaultColWidth());
  }
  for (Integer i = 0; i < N; ++i) {
    const Integer C = FixedCols() + i - FFixedDataCols;
    TDA_Column* F = GetGridFields(i);
    const bool IsStretch = F && F == FStretchColRef;
    if (IsStretch) FStretchColNum = C;
    if (!F) {
      SetTabStops(C, false);
      if (ColWidths(C) != DefaultColWidth() && !(ListStretch && C == FStretchColNum))
        SetColWidths(C, DefaultColWidth());
      continue;
    }
    bool Tab;
    if (FTabStopLinks->Count() > 0) {
      Tab = FTabStopLinks->GetLinkIndex(F->BestFieldName()) >= 0;
    } else {
      Tab = (IsPrepared() &&
             (!F->ControlsReadOnly() || FEditLinks->GetLinkIndex(F->BestFieldName()) >= 0)) ||
            (FEditLinksAuto && ((F->IsBlob() && F->SQLSubType() == 1) || F->IsArray())) ||
            IsColLookup(F);
    }
    SetTabStops(C, Tab);
    if (Tab) {
      FLastTabCol = C;
      if (FFirstTabCol == -1 && i >= FFixedDataCols) FFirstTabCol = C;
    }
    Integer W = F->DisplayWidth();
    if (!FFieldsToGridLinks.empty()) DecimalOf(GetGridLinksWidth(i), W);
    if (ColWidths(C) != W && !(ListStretch && IsStretch)) SetColWidths(C, W);
  }
  if (FListBoxStyle) {
    const Integer L = ColLines() || FixedColLines() ? GridLineWidth() : 0;
    Integer S = L;
    for (Integer c = 0; c < ColCount(); ++c)
      if (c != FStretchColNum) S += ColWidths(c) + L;
    if (ColCount() == 1 || S < ClientWidth() - L) {
      const Integer W = ClientWidth() - S - L;
      const Integer D = FStretchColRef ? FStretchColRef->GetDefaultWidth() : DefaultColWidth();
      // A combo that sizes its list by the columns keeps the stretch column at its own width
      // when there is room for it, so that the list's measured width stays what it was.
      const bool Fill = !PopupSizedByColumns() || W < D;
      SetColWidths(FStretchColNum, Fill ? std::max(W, D * 2 / 3) : D);
    }
  }
}

void TDA_CustomGrid::SetColCountGuarded(Integer Value) {
  if (Value == ColCount()) return;
  TRestore<bool> Guard(FUpdatingColCount, true);
  SetColCount(Value);
}

void TDA_CustomGrid::SetRowCountGuarded(Integer Value) {
  if (Value == RowCount()) return;
  TRestore<bool> Guard(FUpdatingRowCount, true);
  SetRowCount(Value);
}

void TDA_CustomGrid::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  if (InGridLayout()) return;
  if (FFocusedCell.X >= 0) InvalidateCell(FFocusedCell.X, FFocusedCell.Y);
  if (!FUpdatingColAttr) {
    TCounterScope Layout(FInGridLayoutLevel);
    // A width reaches the dataset's columns through the cursor that holds them, and the dataset
    // takes the entry quietly; the layout is then closed on the dataset once, as one layout
    // change that every grid on the dataset follows. (The dataset's layout bracket itself cannot
    // be held open meanwhile: an entry the cursor passes on while it is open would be lost.)
    TDA_Dataset* Ds = nullptr;
    auto EndLayout = OnScopeExitReporting(this, [&Ds] {
      if (Ds) std::exchange(Ds, nullptr)->UpdateLayout();
    });
    for (Integer i = 0; i < GetGridFieldCount(); ++i) {
      TDA_Column* F = GetGridFields(i);
      const Integer C = GetGridCol(i);
      if (!F || C < 0 || C >= ColCount()) continue;
      if (FListBoxStyle && C == FStretchColNum) continue;
      Integer Recorded = F->DisplayWidth();
      const bool ByLinks = !FFieldsToGridLinks.empty();
      if (ByLinks) DecimalOf(GetGridLinksWidth(i), Recorded);
      const Integer W = ColWidths(C);
      if (W == Recorded) continue;
      if (ByLinks) {
        TNotifyEvent Keep = FGridLinks->OnChange();
        FGridLinks->SetOnChange(nullptr);
        auto Back = OnScopeExit([&] { FGridLinks->SetOnChange(Keep); });
        SetGridLinksWidth(i, IntToStr(W));
      } else {
        F->SetDisplayWidth(W);
        if (IsPrepared()) Ds = DataSource()->Dataset();
      }
    }
  }
  if (FListBoxStyle || FTrackGridRow) UpdateColumnAttributes();
}

void TDA_CustomGrid::RowHeightsChanged() {
  bool Individual = false;
  for (Integer r = 0; r < RowCount() && !Individual; ++r)
    Individual = RowHeights(r) != DefaultRowHeight();
  FDA_ScalingFlags.Include(Individual ? sfBorderRowHeights : sfDefaultRowHeight);
  TCustomGrid::RowHeightsChanged();
}

void TDA_CustomGrid::ColumnMoved(Integer FromIndex, Integer ToIndex) {
  TCustomGrid::ColumnMoved(FromIndex, ToIndex);
  TGridCoord Focus = FFocusedCell;
  if (Focus.X == FromIndex)
    Focus.X = ToIndex;
  else if (FromIndex < ToIndex && Focus.X > FromIndex && Focus.X <= ToIndex)
    --Focus.X;
  else if (FromIndex > ToIndex && Focus.X >= ToIndex && Focus.X < FromIndex)
    ++Focus.X;
  Focus.Y = Row();
  SetFocusedCell(Focus);
  // The release that ends the move is no title click.
  FMouseWasMoved = true;
  const Integer From = GetDataCol(FromIndex), To = GetDataCol(ToIndex);
  TDA_Column* Moved = GetGridFields(From);
  TDA_Column* Target = GetGridFields(To);
  if (!Moved || !Target) return;
  if (FFieldsToGridLinks.empty()) {
    Moved->SetIndex(Target->GetIndex());
    // Reordering a row's columns tells no link, and the framework has already moved the
    // widths: the map follows now, or the moved title would show the other column's data.
    LayoutChange();
  } else {
    FGridLinks->Move(FFieldsToGridLinks[static_cast<std::size_t>(From)],
                     FFieldsToGridLinks[static_cast<std::size_t>(To)]);
  }
}

// ---------------------------------------------------------------------------------------------
// Fixed rows and columns, layout properties

void TDA_CustomGrid::SetFixedDataCols(Integer Value) {
  if (Value == FFixedDataCols) return;
  if (Value < 0) throw EDA_Error(SDAGridInvalidFixedDataCols);
  const Integer NewFixed = FixedCols() + Value - FFixedDataCols;
  if (ColCount() < NewFixed + 1) SetColCountGuarded(NewFixed + 1);
  FFixedDataCols = Value;
  SetFixedCols(NewFixed);
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetBorderCols(Integer Value) {
  if (Value == FBorderCols) return;
  if (Value < 0) throw EDA_Error(SDAGridInvalidBorderCols);
  const Integer Old = FBorderCols;
  const Integer NewFixed = FixedCols() + Value - Old;
  if (ColCount() < NewFixed + 1) SetColCountGuarded(NewFixed + 1);
  FBorderCols = Value;
  SetFixedCols(NewFixed);
  {
    TCounterScope Layout(FInGridLayoutLevel);
    for (Integer i = Old; i < Value; ++i) SetColWidths(i, DefaultColWidth());
  }
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetBorderRows(Integer Value) {
  Value = std::abs(Value);
  if (Value == FBorderRows) return;
  const Integer NewFixed = FixedRows() + Value - FBorderRows;
  {
    // Growing the row count can change the scroll range and so the window's size; the size
    // handling would set the count back to the old fixed rows plus one (no dataset prepared)
    // before the new fixed rows are in place, and the grid would refuse them. It waits until
    // both are set; the row count follows below.
    TRestore<bool> Sizing(FSizingGrid, true);
    if (RowCount() < NewFixed + 1) SetRowCountGuarded(NewFixed + 1);
    FBorderRows = Value;
    SetFixedRows(NewFixed);
  }
  UpdateRowCount();
  UpdateScrollBar();
  Invalidate();
}

Integer TDA_CustomGrid::GetBorderColWidth(Integer Index) const {
  return Index >= 0 && Index < FBorderCols ? ColWidths(Index) : DefaultColWidth();
}

void TDA_CustomGrid::SetBorderColWidth(Integer Index, Integer Value) {
  if (Index >= 0 && Index < FBorderCols) SetColWidths(Index, Value);
}

Integer TDA_CustomGrid::GetBorderRowHeight(Integer Index) const {
  return Index >= 0 && Index < FBorderRows ? RowHeights(Index) : DefaultRowHeight();
}

void TDA_CustomGrid::SetBorderRowHeight(Integer Index, Integer Value) {
  if (Index >= 0 && Index < FBorderRows && RowHeights(Index) != Value) SetRowHeights(Index, Value);
}

void TDA_CustomGrid::SetIndicateRow(bool Value) {
  if (Value == FIndicateRow) return;
  if (Value && ColCount() < FixedCols() + 2) SetColCountGuarded(FixedCols() + 2);
  FIndicateRow = Value;
  SetFixedCols(FixedCols() + (Value ? 1 : -1));
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetIndicateTitles(bool Value) {
  if (Value == FIndicateTitles) return;
  if (Value && RowCount() < FixedRows() + 2) SetRowCountGuarded(FixedRows() + 2);
  FIndicateTitles = Value;
  SetFixedRows(FixedRows() + (Value ? 1 : -1));
  UpdateRowCount();
  UpdateScrollBar();
  Invalidate();
}

void TDA_CustomGrid::SetRowIndicatorColWidth(Integer Value) {
  Value = std::max(Value, 11);
  if (Value == FRowIndicatorColWidth) return;
  FRowIndicatorColWidth = Value;
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetStretchColumn(const String& Value) {
  if (Value == FStretchColumn) return;
  FStretchColumn = Value;
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetListBoxStyle(bool Value) {
  if (Value == FListBoxStyle) return;
  FListBoxStyle = Value;
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetGridDefaultColWidth(Integer Value) {
  SetDefaultColWidth(Value);
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetTitleAlignment(TGTAlignment Value) {
  if (Value == FTitleAlignment) return;
  FTitleAlignment = Value;
  if (FIndicateTitles) TCustomGrid::InvalidateRow(FixedRows() - 1);
}

void TDA_CustomGrid::SetGridLinks(TStrings* Value) { FGridLinks->SetText(Value->Text()); }
void TDA_CustomGrid::SetEditLinks(TStrings* Value) { FEditLinks->SetText(Value->Text()); }
void TDA_CustomGrid::SetTabStopLinks(TStrings* Value) { FTabStopLinks->SetText(Value->Text()); }

void TDA_CustomGrid::SetEditLinksAuto(bool Value) {
  if (Value == FEditLinksAuto) return;
  FEditLinksAuto = Value;
  UpdateColumnAttributes();
}

void TDA_CustomGrid::SetOption(TGridOption Option, bool Value) {
  TGridOptions O = Options();
  if (O.Contains(Option) == Value) return;
  if (Value)
    O.Include(Option);
  else
    O.Exclude(Option);
  SetOptions(O);
}

void TDA_CustomGrid::SetAlwaysShowEditor(bool Value) {
  SetOption(goAlwaysShowEditor, Value);
  SelectCell(Col(), Row());
}

void TDA_CustomGrid::SetDrawFocusSelected(bool Value) {
  SetOption(goDrawFocusSelected, Value);
  if (!FDestroying && FFocusedCell.X >= 0) SelectCell(Col(), Row());
}

void TDA_CustomGrid::SetRowSelect(bool Value) {
  SetOption(goRowSelect, Value);
  if (FDestroying) return;
  const Integer C = FFocusedCell.X < 0 ? FixedCols() : FFocusedCell.X;
  SelectCell(C, Row());
  if (!Value && C < ColCount()) FocusCell(C, Row(), true);
}

void TDA_CustomGrid::StoreAndRepaint(bool& Field, bool Value) {
  if (Field == Value) return;
  Field = Value;
  Invalidate();
}

void TDA_CustomGrid::SetIndicateLongTitle(bool Value) {
  TDA_Grid_DrawTextOptions O = FDrawTitleTextOptions;
  Value ? O.Include(gdtEllipsis) : O.Exclude(gdtEllipsis);
  SetDrawTitleTextOptions(O);
}

void TDA_CustomGrid::SetIndicateLongCellText(bool Value) {
  TDA_Grid_DrawTextOptions O = FDrawCellTextOptions;
  Value ? O.Include(gdtEllipsis) : O.Exclude(gdtEllipsis);
  SetDrawCellTextOptions(O);
}

void TDA_CustomGrid::SetDrawCellTextOptions(TDA_Grid_DrawTextOptions Value) {
  FDrawCellTextOptions = Value;
  Invalidate();
}

void TDA_CustomGrid::SetDrawTitleTextOptions(TDA_Grid_DrawTextOptions Value) {
  FDrawTitleTextOptions = Value;
  Invalidate();
}

void TDA_CustomGrid::SetCustomGlyphs(TCustomImageList* Value) {
  if (Value == FCustomGlyphs) return;
  TCustomImageList* Old = std::exchange(FCustomGlyphs, Value);
  if (Old) Old->SetOnChange(nullptr);
  ForgetImageList(Old);
  if (FCustomGlyphs) {
    FCustomGlyphs->FreeNotification(this);
    FCustomGlyphs->SetOnChange([this](TObject* Sender) { CustomGlyphsChange(Sender); });
  }
  Invalidate();
}

void TDA_CustomGrid::CustomGlyphsChange(TObject*) {
  if (!FDrawingCustomGlyph && !FDestroying) Invalidate();
}

void TDA_CustomGrid::SetCustomGlyphsSupplied(TDA_Grid_GlyphSet Value) {
  FCustomGlyphsSupplied = Value;
  Invalidate();
}

void TDA_CustomGrid::SetImageList(TCustomImageList* Value) {
  if (Value == FImageList) return;
  ForgetImageList(std::exchange(FImageList, Value));
  if (FImageList) FImageList->FreeNotification(this);
  Invalidate();
}

// The grid hears of a list's end through its free notification; one link serves every
// reference, so it goes only when the list is no longer held for anything.
void TDA_CustomGrid::ForgetImageList(TCustomImageList* Old) {
  if (Old && Old != FCustomGlyphs && Old != FImageList) Old->RemoveFreeNotification(this);
}

// ---------------------------------------------------------------------------------------------
// Sizing for a drop-down list

void TDA_CustomGrid::StretchGridColumns() {
  if (!BDataset()) return;
  const Integer L = GridLineWidth();
  Integer A = Width() - (FNoVertScrollBar ? 0 : GetSystemMetrics(SM_CXVSCROLL)) -
              (BorderStyle() == bsNone ? 2 : 4) - (Ctl3D() ? 1 : 0) -
              (FIndicateRow ? FRowIndicatorColWidth + L : 0);
  for (Integer i = 0; i < FBorderCols; ++i) A -= ColWidths(i) + L;
  Integer D = 0;
  for (TDA_Column* F : FGridFields) {
    A -= L;
    if (F) D += F->GetDefaultWidth();
  }
  if (D == 0) return;
  TDA_Row* Fields = BDataset()->Fields();
  TUpdateGuard<TDA_Row> Update(*Fields);
  Integer Sum = 0;
  for (std::size_t i = 0; i < FGridFields.size(); ++i) {
    TDA_Column* F = FGridFields[i];
    if (!F) continue;
    if (i + 1 == FGridFields.size()) {
      F->SetDisplayWidth(A - Sum);
    } else {
      const auto W = static_cast<Integer>(
          std::nearbyint(static_cast<double>(A) / D * F->GetDefaultWidth()));
      F->SetDisplayWidth(W);
      Sum += W;
    }
  }
}

Integer TDA_CustomGrid::HeightForGridRows(Integer ItemCount, bool HorizScrollBar) {
  Integer H = 0;
  for (Integer r = 0; r < FixedRows(); ++r) H += RowHeights(r);
  if (RowLines() || FixedRowLines()) H += (ItemCount + FixedRows() + 1) * GridLineWidth();
  H += ItemCount * DefaultRowHeight();
  if (HandleAllocated() && !FListBoxStyle && HorizScrollBar)
    H += Height() - ClientHeight();
  else
    H += 2 * GetSystemMetrics(SM_CYBORDER);
  return H;
}

Integer TDA_CustomGrid::WidthForAllCols() {
  Integer W = 0;
  for (Integer c = 0; c < ColCount(); ++c) W += ColWidths(c);
  if (ColLines() || FixedColLines()) W += GridLineWidth() * (ColCount() + 1);
  return W + Width() - ClientWidth();
}

// ---------------------------------------------------------------------------------------------
// Cells

TDA_Session* TDA_CustomGrid::GridSession() const {
  if (TDA_Session* S = FDA_DataLink->BoundSession()) return S;
  return DataSource() ? DataSource()->BoundSession() : nullptr;
}

bool TDA_CustomGrid::IsCurrentGridRow(Integer ARow) {
  return IsPrepared() && ARow == GetGridRow(FDA_DataLink->ActiveRecord());
}

String TDA_CustomGrid::DoGetText(TDA_Column* AColumn) {
  if (!AColumn) return SDAGridUnassigned;
  const bool TextBlob = AColumn->IsBlob() && AColumn->SQLSubType() == 1;
  if ((FDrawCellTextOptions.Contains(gdtShowTextBlob) && TextBlob) ||
      (FDrawCellTextOptions.Contains(gdtShowArrayText) && AColumn->IsArray()))
    return AColumn->AsString().substr(0, DAGridMaxCellText);
  if (FDrawCellTextOptions.Contains(gdtShowNULL) && AColumn->IsNull()) return SDAGridNull;
  return AColumn->GetDisplayText().substr(0, DAGridMaxCellText);
}

String TDA_CustomGrid::GetCellDisplayText(Integer ACol, Integer ARow) {
  String Result;
  if (!IsPrepared()) return Result;
  TDA_Dataset* D = DataSource()->Dataset();
  const bool WasAborted = D->FetchingAborted();
  auto Restore = OnScopeExit([&] {
    if (WasAborted && !D->FetchingAborted()) D->ResetFetchingAborted(true);
  });
  if (!LinkEnabled()) return Result;
  const Integer DataCol = GetDataCol(ACol);
  TDA_Column* F = GetGridFields(DataCol);
  if (ARow < FixedRows()) {
    if (IsTitleRow(ARow) && F) Result = F->GetGridDisplayLabel();
  } else if (ACol >= FixedCols() - FFixedDataCols) {
    const Integer RowNum = GetDataRow(ARow);
    const bool OnRow = SeekBufferRow(D, RowNum);
    if (RowNum != D->GetRowNum() || FHideRowSelection) {
      TDA_Column* Twin = GetBuffFields(DataCol);
      if (OnRow && Twin) Result = DoGetText(Twin);
    } else if (D->Fields()->RowState() != rsNone && F) {
      if (D->Fields()->RowState() != rsModified || !GetLookupText(F, Result))
        Result = DoGetText(F);
    }
    // A control embedded for this column knows what a stored value means (a drop-down list
    // with stored values shows its item text): each one may translate the text in turn.
    if (D->Prepared() && F)
      for (Integer i = 0; i < ControlCount(); ++i)
        if (auto* G = dynamic_cast<IDA_GridWinControl*>(Controls(i));
            G && G->DAG_DisplayColumn() == F)
          Result = G->DAG_TranslateText(Result);
  }
  if (FOnGetDisplayText) FOnGetDisplayText(this, ACol, ARow, Result);
  Restore.Run();
  return Result;
}

TAlignment TDA_CustomGrid::GetTitleAlignment(Integer ACol, Integer ARow) {
  switch (FTitleAlignment) {
    case gtaRightJustify: return taRightJustify;
    case gtaCenter: return taCenter;
    case gtaColumns:
      if (FixedRows() < RowCount() && ARow < FixedRows())
        return GetCellAlignment(ACol, FixedRows());
      return taLeftJustify;
    default: return taLeftJustify;
  }
}

TAlignment TDA_CustomGrid::GetCellAlignment(Integer ACol, Integer ARow) {
  const Integer DataCol = GetDataCol(ACol);
  TDA_Column* F = GetGridFields(DataCol);
  if (ARow < FixedRows() || !F) return GetTitleAlignment(ACol, ARow);
  if (!FFieldsToGridLinks.empty()) {
    const String A = GetGridLinksAlign(DataCol);
    if (!A.empty()) switch (A[0]) {
        case u'c':
        case u'C': return taCenter;
        case u'l':
        case u'L': return taLeftJustify;
        case u'r':
        case u'R': return taRightJustify;
        default: break;
      }
  }
  return F->Alignment();
}

bool TDA_CustomGrid::GetIsModifying(Integer, Integer ARow, TGridDrawState) {
  return !FHideRowSelection && IsPrepared() && FDA_DataLink->ColorScheme() &&
         FDA_DataLink->NeedToPost() && !RowSelect() && IsCurrentGridRow(ARow);
}

bool TDA_CustomGrid::GetIsHighlighted(Integer ACol, Integer ARow, TGridDrawState AState) {
  if (FHideRowSelection || !IsPrepared() || DataSource()->Dataset()->Fields()->RowState() == rsNone)
    return false;
  if (RowSelect() && IsCurrentGridRow(ARow))
    return FIndicateHighlight || GetCurrentRowColor() == Color();
  return FIndicateHighlight && !GetIsModifying(ACol, ARow, AState) &&
         AState.Contains(gdSelected) &&
         (!AState.Contains(gdFocused) || DrawFocusSelected() || RowSelect());
}

bool TDA_CustomGrid::GetIsSelected(Integer ACol, Integer ARow, TGridDrawState AState) {
  if (!IsPrepared() || !FIndicateSelected || GetIsModifying(ACol, ARow, AState)) return false;
  TDA_BDataset* B = BDataset();
  if (!B) return false;
  const Integer RowNum = GetDataRow(ARow);
  if (RowNum == B->GetRowNum()) return HasRF(B->RowFlags(), rfSelected);
  return SeekBufferRow(B, RowNum) && HasRF(B->BufferRowFlags(), rfSelected);
}

bool TDA_CustomGrid::GetIsOrdering(Integer ACol, Integer ARow, TGridDrawState) {
  if (!IsPrepared()) return false;
  TDA_Dataset* D = DataSource()->Dataset();
  if (ARow == GetGridRow(D->GetRowNum()) && FDA_DataLink->NeedToPost()) return false;
  TDA_Column* F = GetGridFields(GetDataCol(ACol));
  const auto& Links = D->SQLOrderLinks();
  if (!F || Links.empty()) return false;
  TDA_Column* First = Links.front().GetCol();
  TDA_Column* Ordering = D->OrderingField();
  if (First && Ordering && Ordering->BestFieldName() == First->BestFieldName())
    return D->GetSQLOrderLinksIndex(F->BestFieldName()) >= 0;
  return Ordering && Ordering->BestFieldName() == F->BestFieldName();
}

void TDA_CustomGrid::GetCellProps(Integer ACol, Integer ARow, TFont* AFont, TColor& AColor,
                                  TGridDrawState AState) {
  if (!FDA_DataLink) AssertionFailed(SDAGridAssertion, "DA_Grid", 6430);
  TDA_CustomGridLink* L = FDA_DataLink;
  const bool Prepared = IsPrepared();
  TDA_BDataset* B = BDataset();
  if (Prepared && LinkEnabled() && AFont && B && IsDataRow(ARow) && IsCurrentGridRow(ARow) &&
      HasRF(B->RowFlags(), rfSelected))
    AFont->SetStyle(AFont->Style() + TFontStyles{fsBold});
  if (!LinkEnabled()) return;
  TDA_Session* S = GridSession();
  if (AState.Contains(gdFixed)) {
    AColor = FixedColor();
    if (AFont) AFont->Assign(FFixedFont.get());
  } else if (GetIsHighlighted(ACol, ARow, AState)) {
    AColor = clHighlight;
    if (AFont) AFont->SetColor(clHighlightText);
  } else if (GetIsSelected(ACol, ARow, AState)) {
    if (S) AColor = S->SelectedColor();
    if (AFont) AFont->SetColor(clHighlightText);
  } else if (Prepared) {
    if (AFont) AFont->Assign(Font());
    TDA_Dataset* D = DataSource()->Dataset();
    TDA_Column* F = GetGridFields(GetDataCol(ACol));
    const bool CurrentShown = IsCurrentGridRow(ARow) && !FHideRowSelection;
    if (L->ColorScheme()) {
      if (L->State() == dssSearch) {
        AColor = L->Color();
      } else if (IsDataRow(ARow) && F) {
        if (CurrentShown) {
          if (S && !D->NeedToPost()) {
            const TDA_RowFlagSet RF = B ? B->RowFlags() : 0;
            if (HasRF(RF, rfEdited))
              AColor = S->EditingColor();
            else if (HasRF(RF, rfInserted))
              AColor = S->InsertingColor();
            else if (HasRF(RF, rfDeleted))
              AColor = S->DeletingColor();
            else
              AColor = GetCurrentRowColor();
            if (AFont) AFont->Assign(FCurrentRowFont.get());
          } else if (S) {
            if (L->State() == dssDelete)
              AColor = S->DeletingColor();
            else if (GetReadOnly())
              AColor = S->ReadOnlyColor();
            else if (!F->ControlsReadOnly())
              AColor = L->Color();
            else if (IsColLookup(F))
              AColor = L->Color();
            else
              AColor = S->ReadOnlyColor();
          }
        } else if (S && B) {
          AColor = S->PreparedColor();
          SeekBufferRow(B, GetDataRow(ARow));
          const TDA_RowFlagSet RF = B->BufferRowFlags();
          if (HasRF(RF, rfDeleted))
            AColor = S->DeletingColor();
          else if (HasRF(RF, rfEdited))
            AColor = S->EditingColor();
          else if (HasRF(RF, rfInserted))
            AColor = S->InsertingColor();
          else if (!B->GetBufferBof() && !B->GetBufferEof())
            AColor = S->BrowsingColor();
        }
      }
    } else if (CurrentShown && IsDataRow(ARow) && F) {
      AColor = GetCurrentRowColor();
      if (AFont) AFont->Assign(FCurrentRowFont.get());
    }
    if (!CurrentShown && FIndicateOrdering && L->State() != dssSearch &&
        GetIsOrdering(ACol, ARow, AState)) {
      AColor = GetOrderingColor();
      if (AFont) AFont->Assign(FOrderingFont.get());
    }
  } else if (S) {
    AColor = S->InvalidColor();
  }
  if (FOnGetCellProps) FOnGetCellProps(this, ACol, ARow, AState, AColor, AFont);
  // Colours the surface shows alike (a palette's nearest) would leave the text unreadable.
  if (AFont && GetNearestColor(Canvas(), AColor) == GetNearestColor(Canvas(), AFont->Color()))
    AFont->SetColor(AColor == 0 ? clWhite : clBlack);
}

// ---------------------------------------------------------------------------------------------
// Colours and fonts

TColor TDA_CustomGrid::GetCurrentRowColor() {
  if (FCurrentRowColorSetToDefault && DA_ApplicationHandler)
    return DA_ApplicationHandler->GetCurrentRowColor();
  return FCurrentRowColor;
}

// The shown colour is compared, not the stored one: while the mark was on, the scheme's colour
// showed, and a value equal to the stored one still changes what the row looks like.
void TDA_CustomGrid::SetCurrentRowColor(TColor Value) {
  const TColor Shown = GetCurrentRowColor();
  FCurrentRowColorSetToDefault = false;
  FCurrentRowColor = Value;
  if (Value != Shown && IsPrepared() && !FHideRowSelection) InvalidateRow(Row(), false);
}

TColor TDA_CustomGrid::GetOrderingColor() {
  if (FOrderingColorSetToDefault && DA_ApplicationHandler)
    return DA_ApplicationHandler->GetOrderingColor();
  return FOrderingColor;
}

void TDA_CustomGrid::SetOrderingColor(TColor Value) {
  const TColor Shown = GetOrderingColor();
  FOrderingColorSetToDefault = false;
  FOrderingColor = Value;
  if (Value != Shown) Invalidate();
}

void TDA_CustomGrid::SetCurrentRowFont(TFont* Value) {
  FCurrentRowFont->Assign(Value);
  if (IsPrepared() && !FHideRowSelection) InvalidateRow(Row(), false);
}

void TDA_CustomGrid::SetOrderingFont(TFont* Value) {
  FOrderingFont->Assign(Value);
  Invalidate();
}

void TDA_CustomGrid::SetFixedFont(TFont* Value) {
  FFixedFont->Assign(Value);
  Invalidate();
}

// Every grid font whose height moved since it was last recorded is noted, not only the sender:
// fonts that followed the parent's meanwhile changed without an event.
void TDA_CustomGrid::GridFontChanged(TObject*) {
  SetParentFont(false);
  SetDesktopFont(false);
  const auto Note = [&](TFont* F, Integer& Height, TDA_ScalingFlag Flag) {
    if (F->Height() != Height) {
      FDA_ScalingFlags.Include(Flag);
      Height = F->Height();
    }
  };
  Note(FCurrentRowFont.get(), FCurrentRowFontHeight, sfCurrentRowFont);
  Note(FFixedFont.get(), FFixedFontHeight, sfFixedFont);
  Note(FOrderingFont.get(), FOrderingFontHeight, sfOrderingFont);
  Perform(CM_FONTCHANGED);
}

void TDA_CustomGrid::FollowFont(TFont* Source) {
  if (!Source) return;
  for (TFont* F : {FCurrentRowFont.get(), FOrderingFont.get(), FFixedFont.get()}) {
    F->SetOnChange(nullptr);
    F->Assign(Source);
    F->SetOnChange([this](TObject* Sender) { GridFontChanged(Sender); });
  }
  Invalidate();
}

void TDA_CustomGrid::CMParentFontChanged(TCMParentFontChanged& Message) {
  TCustomGrid::CMParentFontChanged(Message);
  if (!ParentFont()) return;
  FollowFont(Message.WParam ? Message.Font : (Parent() ? Parent()->Font() : nullptr));
}

void TDA_CustomGrid::CMSysFontChanged(TMessage& Message) {
  TCustomGrid::CMSysFontChanged(Message);
  if (DesktopFont() && Screen) FollowFont(Screen->IconFont());
}

void TDA_CustomGrid::ChangeScale(Integer M, Integer D) {
  if (M != D && D != 0) {
    const TDA_ScalingFlags Flags =
        ComponentState().Contains(csLoading)
            ? FDA_ScalingFlags
            : TDA_ScalingFlags{sfCurrentRowFont, sfFixedFont, sfOrderingFont, sfDefaultRowHeight,
                               sfBorderRowHeights};
    const auto Scale = [&](TFont* F, TDA_ScalingFlag Flag) {
      if (!ParentFont() && Flags.Contains(Flag)) F->SetSize(MulDiv(F->Size(), M, D));
    };
    Scale(FCurrentRowFont.get(), sfCurrentRowFont);
    Scale(FFixedFont.get(), sfFixedFont);
    Scale(FOrderingFont.get(), sfOrderingFont);
    // A new default height resets every row to it: the border rows are scaled from the
    // heights they had before.
    std::vector<Integer> Border;
    for (Integer i = 0; i < FBorderRows; ++i) Border.push_back(GetBorderRowHeight(i));
    if (Flags.Contains(sfDefaultRowHeight))
      SetDefaultRowHeight(MulDiv(DefaultRowHeight(), M, D));
    if (Flags.Contains(sfBorderRowHeights))
      for (Integer i = 0; i < FBorderRows; ++i) {
        const Integer H = MulDiv(Border[i], M, D);
        if (H != GetBorderRowHeight(i)) SetBorderRowHeight(i, H);
      }
  }
  TCustomGrid::ChangeScale(M, D);
}

// The row heights were scaled by the flags above; the framework's scaling leaves them be.
void TDA_CustomGrid::ScaleRowHeights(Integer, Integer) {}

// ---------------------------------------------------------------------------------------------
// Link events. Incremental search, embedded controls and the pop-up list mode join here later.

void TDA_CustomGrid::SysStateChanged() {
  if (FDestroying) return;
  if (LinkEnabled()) {
    if (FDA_DataLink->State() != dssBrowse) AbandonIncSearch();
    UpdateRowCount();
    UpdateRowPos(true);
    UpdateScrollBar();
    UpdateColumnAttributes();
    SysUpdateEditing();
    Invalidate();
    SetFocusedCell(IsPrepared() ? TGridCoord{Col(), Row()} : TGridCoord{-1, -1});
    SysUpdateEditor();
    if (FSelRow >= 0 && FIndicateRow && FSelRow < RowCount())
      InvalidateCell(FixedCols() - FFixedDataCols - 1, FSelRow);
  }
  UpdateTabStop();
  // With F2 switching the editor and editing or posting, the editor shows exactly while the
  // dataset edits.
  if (FNavigateOptions.Contains(gnF2ToggleEditor) &&
      (FNavigateOptions.Contains(gnF2Edits) || FNavigateOptions.Contains(gnF2Posts))) {
    SetAlwaysShowEditor(FDA_DataLink->Editing());
    SetEditorMode(AlwaysShowEditor());
  }
  PopupStateChanged();
}

void TDA_CustomGrid::CMEnabledChanged(TCMEnabledChanged& Message) {
  TCustomGrid::CMEnabledChanged(Message);
  SysStateChanged();
}

void TDA_CustomGrid::SysDataChange(TDA_Column* AField) {
  ValidateErrorHappened = false;
  // The combo of pop-up list mode follows every data change, also one the grid passes over.
  PopupDataChange();
  // The calendar of a date cell closes once the current row left its cell.
  if (FDatePick && FDatePick->IsActive() && !DatePickOnItsCell()) FDatePick->HideCalendar();
  if (!LinkEnabled() || !IsPrepared()) return;
  if (TDA_BDataset* B = BDataset(); B && B->ProcessingUpdates()) return;
  UpdateRowCount();
  if (!UpdateRowPos(true)) {
    if (AField) {
      const auto It = std::find(FGridFields.begin(), FGridFields.end(), AField);
      if (It != FGridFields.end())
        InvalidateCell(GetGridCol(static_cast<Integer>(It - FGridFields.begin())), Row());
    } else {
      InvalidateRow(Row(), true);
    }
  }
  InvalidateEditor();
  if (InplaceEditor()) InplaceEditor()->SetModified(false);
  UpdateScrollBar();
}

void TDA_CustomGrid::LayoutChange() {
  DefineFieldMap();
  // While the dataset prepares its statement again or refreshes, the layout passes through
  // states the end of that work replaces: the grid waits for it.
  TDA_Dataset* D = IsPrepared() ? DataSource()->Dataset() : nullptr;
  if (D && (D->RepreparingSQL() || D->GetRefreshing())) return;
  UpdateColumnAttributes();
  Invalidate();
  SysUpdateEditor();
}

void TDA_CustomGrid::ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info) {
  if (FDestroying) return;
  switch (Event) {
    case setAfterAssignment:
      if (FDA_DataLink->Dataset() && !BDataset()) {
        FDA_DataLink->SetDataSource(nullptr);
        throw EDA_Error(SDAGridNotBuffered);
      }
      HideEditor();
      DefineFieldMap();
      SysStateChanged();
      break;
    case setShowNearest: ShowNearest(static_cast<Integer>(Info)); break;
    case setFocusControl:
      // Info points at the column's slot (emptied once a control took the focus for it): the
      // current column moves to it, and in a combo's list the combo takes the focus for it.
      if (auto** Slot = reinterpret_cast<TDA_Column**>(Info); Slot && *Slot) {
        FocusColumn(*Slot);
        PopupFocusControl(*Slot);
      }
      break;
    case setFieldsRefsChanged: DefineFieldMap(); break;
    case setInvalidateRows:
    case setSelectedChanged: {
      TDA_Dataset* D = FDA_DataLink->Dataset();
      if (!D) break;
      const auto N = static_cast<Integer>(Info);
      // A number at the BOF marker names no shown row either: the whole grid is repainted.
      if (N <= D->GetBofRowNum())
        Invalidate();
      else
        InvalidateRow(GetGridRow(N), N == D->GetRowNum());
      break;
    }
    default: break;
  }
  PopupStatementEvent(Event);
}


bool TDA_CustomGrid::SelectCell(Integer ACol, Integer ARow) {
  if (TCustomGrid::SelectCell(ACol, ARow)) {
    SetFocusedCell(IsPrepared() ? TGridCoord{ACol, ARow} : TGridCoord{-1, -1});
    SysUpdateEditor();
    return true;
  }
  SetFocusedCell({Col(), Row()});
  return false;
}

void TDA_CustomGrid::SetFocusedCell(TGridCoord Value) {
  // An embedded control shown over the old cell belongs to that cell only: it is hidden (the
  // next PositionControl shows the one the new cell wants), so a control never stays drawn over
  // a cell once the focus left it, nor over another cell.
  // A shown cell editor is not hidden here when a real cell takes the focus: the framework's
  // move hides it already unless the editor is always shown, and hiding an always-shown editor
  // in the middle of a move would end the editor mode and hand its keyboard focus to the grid
  // until a later paint showed it again. The framework moves it onto the new cell instead.
  TWinControl* Child = nullptr;
  if (Value != FFocusedCell) {
    for (Integer i = 0; i < ControlCount(); ++i)
      if (auto* W = dynamic_cast<TWinControl*>(Controls(i));
          W && W != InplaceEditor() && W->Visible())
        Child = W;
    const bool RealCell = Value.X != -1 && Value.Y != -1;
    const TGridCoord Old = FFocusedCell;
    // A real cell taking the focus from a control of the grid takes it to the grid itself: the
    // control about to be hidden must not keep it (the form would be left with no focus at
    // all). The cell editor keeps its own.
    bool ChildFocused = false;
    for (Integer i = 0; i < ControlCount(); ++i)
      if (auto* W = dynamic_cast<TWinControl*>(Controls(i)); W && W != InplaceEditor())
        ChildFocused = ChildFocused || W->Focused();
    if (RealCell && ChildFocused && CanFocus()) {
      // The focus change repaints: no control is placed (and focused) again meanwhile.
      TRestore<bool> NoPlacing(FPositioningControl, true);
      SetFocus();
    }
    if (Old.X != -1 || Old.Y != -1) DoCellLoseFocus(Old);
    if (Value.X == -1) {
      // The focus leaving from the cell editor: hiding it would pull the focus back into the
      // grid and stop the form's move; it stays shown, as the framework grid leaves it.
      if (!(FExitingFocus && InplaceEditor() && InplaceEditor()->Focused())) HideEditor();
    } else {
      DoCellGainFocus(Value);
    }
    FFocusedCell = Value;
    if (Value.Y != FSelRow) {
      if (Value.Y >= 0) InvalidateRow(Value.Y, false);
      if (FSelRow >= 0) InvalidateRow(FSelRow, false);
      if (Value.Y != -1) FSelRow = Value.Y;
    }
    if (Old.X >= 0 && Old.Y >= 0 && Old.X < ColCount() && Old.Y < RowCount())
      InvalidateCell(Old.X, Old.Y);
  }
  if (Child) {
    TRestore<bool> NoPlacing(FPositioningControl, true);
    if (auto* G = dynamic_cast<IDA_GridWinControl*>(Child))
      G->DAG_SetVisible(false);
    else
      Child->SetVisible(false);
  }
  if (Value.X >= 0 && Value.Y >= 0 && Value.X < ColCount() && Value.Y < RowCount())
    InvalidateCell(Value.X, Value.Y);
}
