// The data grid: the rows of one buffered dataset as lines, its visible columns (or the list of
// GridLinks) as columns, every cell coloured by the state of its row.
//
// The grid is virtual. The framework grid holds only the fixed rows plus the data rows that fit
// in the window; FTopRowNum maps those few framework rows onto row numbers of the dataset's row
// buffer (GetDataRow / GetGridRow), and every cell is read from the buffer when it is painted:
// the current row from the dataset's Fields row, any other row through the buffer cursor
// (BufferRowNum / BufferFields), which never moves the current row. The framework's TopRow stays
// at FixedRows; the window moves through FTopRowNum.
//
// Files: DA_GridColumns.cpp (the object, the column map and attributes, the fixed rows and
// columns, the cell texts, alignment, colours and fonts, the link's events), DA_GridRows.cpp (the
// row window: visible rows, row count, row position, top row, the scroll bar, moving the current
// row and the window, the wheel and the vertical scroll messages), DA_GridPaint.cpp (painting:
// the shared glyph lists, the cells, titles with ordering glyphs, the row indicator, check boxes,
// conflict marks, the focused cell, invalidation).
//
// DA_GridKeys.cpp holds the grid's behaviour towards the user: the key table, clicks on cells
// and titles, ordering by a title click, selection marks, boolean toggles and the editing
// protocol with the framework's in-place editor hooks (CanEditShow, GetEditText, SetEditText,
// ...). The cell editor itself comes from CreateEditor. DA_GridEvents.cpp places embedded
// controls in cells and answers statement events. DA_GridSearch.cpp is the incremental search
// and the hints; DA_GridFocus.cpp the keyboard focus, keys of embedded controls, the children
// the grid accepts, the automatic tab stop and dropped files. DA_GridPopup.cpp is the pop-up
// list mode, with the combo's rules every row move asks first (CheckPreventModifications).
//
// Rules a change must keep, and why:
// - A grid never fetches more than the rows it shows and never asks for the record count.
//   ValidateRange is the buffered dataset's ValidateRows (both ends fetched, stale rows between
//   reloaded in one pass; nothing for a unidirectional dataset). The scroll range spans the
//   record count only when the dataset already knows it (CursorRecordCountValid; the rows not
//   fetched go to the missing ends), else the buffer's known ends (a missing end adds half a page).
// - The vertical scroll bar is the grid's own (VirtualView): the base keeps gsbBoth for the
//   window's style bit and never writes that bar.
// - The dataset's moves set the framework row through its row setter, so the editor and OnClick
//   follow; a size change during a held press is left alone. While an incremental search runs
//   (IncSearchLevel) a window left on rows numbered 0 and below goes to row 1, where the search
//   numbers its found rows.
// - The current-row, fixed and ordering fonts follow the parent's font (ParentFont) and the
//   desktop's icon font (DesktopFont) with their change events detached, so following never
//   ends ParentFont.
// - CustomGlyphs and ImageList are held with a free notification, and the destructor detaches
//   the glyph list's change handler, so either side may be freed first.
// - A tree image is drawn only while the dataset has a row: a buffered dataset answers IsEmpty(1)
//   (which fetches a first row when none is buffered yet), any other its buffer row count; the
//   cell editor's indent asks the same.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DatePick.h"
#include "DA_FieldDataLink.h"
#include "DA_StringList.h"
#include "Grids.h"
#include "ImgList.h"
#include "Menus.h"

class TDA_CustomGrid;
class TDA_CustomCombo;

enum TDA_Grid_GlyphType {
  ggUpSortable,
  ggDownSortable,
  ggBiSortable,
  ggNaturalSortable,
  ggUp,
  ggDown,
  ggBiUp,
  ggBiDown,
  ggNatural
};
using TDA_Grid_GlyphSet = Set<TDA_Grid_GlyphType, 16>;
enum TDA_Grid_DrawTextType {
  gdtEllipsis,
  gdtShowTextBlob,
  gdtShowArrayText,
  gdtVertCenter,
  gdtVertBottom,
  gdtWordWrap,
  gdtShowNULL
};
using TDA_Grid_DrawTextOptions = Set<TDA_Grid_DrawTextType, 8>;
enum TDA_Grid_NavOptionType {
  gnF2Edits,
  gnF2Posts,
  gnF2ToggleEditor,
  gnBrowseAlwaysNavigate,
  gnCtrlNavigate,
  gnOnEditDoEditClick,
  gnMemoEditTabExits
};
using TDA_Grid_NavOptions = Set<TDA_Grid_NavOptionType, 8>;
enum TGTAlignment { gtaLeftJustify, gtaRightJustify, gtaCenter, gtaColumns };
MORVELT_ENUM_NAMES(TDA_Grid_GlyphType, u"ggUpSortable", u"ggDownSortable", u"ggBiSortable",
                   u"ggNaturalSortable", u"ggUp", u"ggDown", u"ggBiUp", u"ggBiDown", u"ggNatural")
MORVELT_ENUM_NAMES(TDA_Grid_DrawTextType, u"gdtEllipsis", u"gdtShowTextBlob", u"gdtShowArrayText",
                   u"gdtVertCenter", u"gdtVertBottom", u"gdtWordWrap", u"gdtShowNULL")
MORVELT_ENUM_NAMES(TDA_Grid_NavOptionType, u"gnF2Edits", u"gnF2Posts", u"gnF2ToggleEditor",
                   u"gnBrowseAlwaysNavigate", u"gnCtrlNavigate", u"gnOnEditDoEditClick",
                   u"gnMemoEditTabExits")
MORVELT_ENUM_NAMES(TGTAlignment, u"gtaLeftJustify", u"gtaRightJustify", u"gtaCenter",
                   u"gtaColumns")
enum TDA_ScalingFlag {
  sfCurrentRowFont,
  sfFixedFont,
  sfOrderingFont,
  sfDefaultRowHeight,
  sfBorderRowHeights
};
using TDA_ScalingFlags = Set<TDA_ScalingFlag, 8>;

using TDA_CustomGridCellEvent = TEvent<void(TObject* Sender, Integer ACol, Integer ARow)>;
using TDA_GetCellPropsEvent = TEvent<void(TObject* Sender, Integer ACol, Integer ARow,
                                          TGridDrawState AState, TColor& AColor, TFont* AFont)>;
using TDA_GetDisplayTextEvent =
    TEvent<void(TObject* Sender, Integer ACol, Integer ARow, String& AString)>;
using TDrawCellEvent = TEvent<void(TObject* Sender, Integer ACol, Integer ARow, const TRect& Rect,
                                   TGridDrawState State)>;
using TDA_CustomGridCellClickEvent = TEvent<void(TObject* Sender, Integer ACol, Integer ARow,
                                       TMouseButton AButton, TShiftState AShift)>;
using TDA_SetColumnTextEvent = TEvent<void(TObject* Sender, String& AText)>;
using TGetImageEvent = TEvent<void(TObject* Sender, Integer ACol, Integer ARow, Integer Level,
                                   bool Selected, Integer& ImageIndex)>;
using TDA_OnIncSearch = TEvent<void(TObject* Sender, const String& Text, bool Match)>;
using TDA_DropFilesEvent = TEvent<void(TObject* Sender, TDA_StringList* AFilenames)>;
using TDA_IsValidCharEvent = TEvent<void(TObject* Sender, Char& Key, bool& Valid)>;
// The editor's mask or text for a cell, as the grid found it (may be changed).
using TGetEditEvent = TEvent<void(TObject* Sender, Integer ACol, Integer ARow, String& Value)>;
// Each change of the editor's text, before the grid takes it.
using TSetEditEvent =
    TEvent<void(TObject* Sender, Integer ACol, Integer ARow, const String& Value)>;

// The image indexes of the tree column.
class TImageIndexes : public TPersistent {
  MORVELT_CLASS_PROPS(TImageIndexes, TPersistent)
public:
  Integer Root = -1, RootSelected = -1, Node = -1, NodeSelected = -1;
  void Assign(TPersistent* Source) override;
  // The stream's accessors.
  Integer GetRoot() const { return Root; }
  void SetRoot(Integer V) { Root = V; }
  Integer GetRootSelected() const { return RootSelected; }
  void SetRootSelected(Integer V) { RootSelected = V; }
  Integer GetNode() const { return Node; }
  void SetNode(Integer V) { Node = V; }
  Integer GetNodeSelected() const { return NodeSelected; }
  void SetNodeSelected(Integer V) { NodeSelected = V; }
};

class TTreeOptions : public TPersistent {
  MORVELT_CLASS_PROPS(TTreeOptions, TPersistent)
public:
  Integer NodeIndent = 25;
  String TreeColumn;
  void Assign(TPersistent* Source) override;
  Integer GetNodeIndent() const { return NodeIndent; }
  void SetNodeIndent(Integer V) { NodeIndent = V; }
  String GetTreeColumn() const { return TreeColumn; }
  void SetTreeColumn(const String& V) { TreeColumn = V; }
};

// The grid's data link: the middle class of the control links (no column of its own); marked
// as a grid link, so the data source hands it the grid events too.
class TDA_CustomGridLink : public TDA_ControlDataLink {
  MORVELT_CLASS(TDA_CustomGridLink, TDA_ControlDataLink)
public:
  explicit TDA_CustomGridLink(TDA_CustomGrid* AGrid);
  TDA_CustomGrid* Grid() const { return FDA_Grid; }
  void DetachGrid() { FDA_Grid = nullptr; }
  void ProcessGridEvent(TDA_StatementEventType Event, std::intptr_t Info) override;
  // The link's dataset when it is a buffered one, else none: every row and buffer operation of
  // the grid goes through it.
  TDA_BDataset* GetBDataset() const;

private:
  TDA_CustomGrid* FDA_Grid;
};

// Draws Text into ARect (filled with the brush first) at (DX, DY) from the left edge for left
// alignment, right-aligned 3 pixels from the right edge, or centred; clipped to ARect.
void WriteText(TCanvas* ACanvas, const TRect& ARect, Integer DX, Integer DY, const String& Text,
               TAlignment Alignment);
// Flat two-colour edges of a fixed cell: shadow right and bottom, highlight left and top, each
// pair only with its fixed-line option.
void DrawShallowEdge(TCanvas* ACanvas, const TRect& ARect, TGridOptions Options);
// The grid canvas's mapping for right-to-left drawing: anisotropic, viewport extent of the
// client size, window origin (ClientWidth, 0) and window extent (-ClientWidth, ClientHeight)
// for right to left (logical x lands at ClientWidth - x), else origin (0, 0) and the client
// size as window extent (the normal orientation).
void ChangeGridOrientation(TCustomControl* AGrid, bool RightToLeft);

class TDA_CustomGrid : public TCustomGrid {
  MORVELT_CLASS(TDA_CustomGrid, TCustomGrid)
public:
  explicit TDA_CustomGrid(TComponent* AOwner);
  ~TDA_CustomGrid() override;
  // The link, the editor and the date picker are made by the grid itself: a form stores no
  // children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

  // ---- Data binding -------------------------------------------------------------------------
  TDA_CustomGridLink* DataLink() const { return FDA_DataLink; }
  // Runs while the dataset prepares its statement, with the grid's link as sender.
  const TDA_DataLinkEvent& OnPrepareSQL() const { return FDA_DataLink->OnPrepareSQL(); }
  void SetOnPrepareSQL(TDA_DataLinkEvent Value) { FDA_DataLink->SetOnPrepareSQL(std::move(Value)); }
  TDA_DataSource* DataSource() const { return FDA_DataLink->DataSource(); }
  void SetDataSource(TDA_DataSource* Value) { FDA_DataLink->SetDataSource(Value); }
  TDA_BDataset* BDataset() const { return FDA_DataLink->GetBDataset(); }
  // Whether the tree images have a row to show: a buffered dataset is asked (it fetches the
  // first row when none is buffered yet); any other has one while its buffer holds it.
  bool HasRowForImages() const;
  bool IgnoreColorScheme() const { return FDA_DataLink->IgnoreColorScheme(); }
  void SetIgnoreColorScheme(bool Value) { FDA_DataLink->SetIgnoreColorScheme(Value); }
  virtual bool GetReadOnly() { return FDA_DataLink->ControlIsReadOnly(); }
  virtual void SetReadOnly(bool Value) { FDA_DataLink->SetControlIsReadOnly(Value); }
  bool PreventDeleting() const { return FDA_DataLink->ControlPreventsDeleting(); }
  void SetPreventDeleting(bool V) { FDA_DataLink->SetControlPreventsDeleting(V); }
  bool PreventEditing() const { return FDA_DataLink->ControlPreventsEditing(); }
  void SetPreventEditing(bool V) { FDA_DataLink->SetControlPreventsEditing(V); }
  bool PreventInserting() const { return FDA_DataLink->ControlPreventsInserting(); }
  void SetPreventInserting(bool V) { FDA_DataLink->SetControlPreventsInserting(V); }
  bool PreventSearching() const { return FDA_DataLink->ControlPreventsSearching(); }
  void SetPreventSearching(bool V) { FDA_DataLink->SetControlPreventsSearching(V); }

  // ---- Column model ---------------------------------------------------------------------------
  // The columns shown, in grid order (index 0: the first data column), and their buffer twins.
  Integer GetGridFieldCount() const { return static_cast<Integer>(FGridFields.size()); }
  TDA_Column* GetGridFields(Integer Index) const;
  TDA_Column* GetBuffFields(Integer Index) const;
  TDA_Column* SelectedField() const { return GetGridFields(GetDataCol(Col())); }
  Integer GetDataCol(Integer ACol) const { return ACol + FFixedDataCols - FixedCols(); }
  Integer GetGridCol(Integer Index) const { return Index + FixedCols() - FFixedDataCols; }
  Integer GetDataRow(Integer ARow) const { return ARow + FTopRowNum - TopRow(); }
  Integer GetGridRow(Integer RowNum) const { return RowNum + TopRow() - FTopRowNum; }
  virtual void DefineFieldMap();
  virtual void UpdateColumnAttributes();
  // The WIDTH / ALIGN parameter of the GridLinks line of grid column i (empty without one).
  String GetGridLinksWidth(Integer Index);
  void SetGridLinksWidth(Integer Index, const String& Text);
  String GetGridLinksAlign(Integer Index);
  void SetGridLinksAlign(Integer Index, const String& Text);
  // Sizing for a drop-down list.
  void StretchGridColumns();
  Integer HeightForGridRows(Integer ItemCount, bool HorizScrollBar);
  Integer WidthForAllCols();

  TDA_StringList* GridLinks() const { return FGridLinks.get(); }
  virtual void SetGridLinks(TStrings* Value);
  TDA_StringList* EditLinks() const { return FEditLinks.get(); }
  virtual void SetEditLinks(TStrings* Value);
  bool EditLinksAuto() const { return FEditLinksAuto; }
  void SetEditLinksAuto(bool Value);
  TDA_StringList* TabStopLinks() const { return FTabStopLinks.get(); }
  virtual void SetTabStopLinks(TStrings* Value);
  Integer FixedDataCols() const { return FFixedDataCols; }
  virtual void SetFixedDataCols(Integer Value);
  Integer BorderCols() const { return FBorderCols; }
  void SetBorderCols(Integer Value);
  Integer BorderRows() const { return FBorderRows; }
  void SetBorderRows(Integer Value);
  Integer GetBorderColWidth(Integer Index) const;
  void SetBorderColWidth(Integer Index, Integer Value);
  Integer GetBorderRowHeight(Integer Index) const;
  void SetBorderRowHeight(Integer Index, Integer Value);
  String StretchColumn() const { return FStretchColumn; }
  void SetStretchColumn(const String& Value);
  bool ListBoxStyle() const { return FListBoxStyle; }
  void SetListBoxStyle(bool Value);
  Integer RowIndicatorColWidth() const { return FRowIndicatorColWidth; }
  void SetRowIndicatorColWidth(Integer Value);
  Integer GridDefaultColWidth() const { return DefaultColWidth(); }
  void SetGridDefaultColWidth(Integer Value);
  TGTAlignment TitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TGTAlignment Value);
  Integer FirstTabCol() const { return FFirstTabCol; }
  Integer LastTabCol() const { return FLastTabCol; }

  // ---- Options mapped onto the framework's Options ----------------------------------------------
  bool ColMoving() const { return Options().Contains(goColMoving); }
  void SetColMoving(bool Value) { SetOption(goColMoving, Value); }
  bool ColSizing() const { return Options().Contains(goColSizing); }
  void SetColSizing(bool Value) { SetOption(goColSizing, Value); }
  bool ColLines() const { return Options().Contains(goVertLine); }
  void SetColLines(bool Value) { SetOption(goVertLine, Value); }
  bool FixedColLines() const { return Options().Contains(goFixedVertLine); }
  void SetFixedColLines(bool Value) { SetOption(goFixedVertLine, Value); }
  bool RowLines() const { return Options().Contains(goHorzLine); }
  void SetRowLines(bool Value) { SetOption(goHorzLine, Value); }
  bool FixedRowLines() const { return Options().Contains(goFixedHorzLine); }
  void SetFixedRowLines(bool Value) { SetOption(goFixedHorzLine, Value); }
  bool ThumbTracking() const { return Options().Contains(goThumbTracking); }
  void SetThumbTracking(bool Value) { SetOption(goThumbTracking, Value); }
  bool RowSelect() const { return Options().Contains(goRowSelect); }
  void SetRowSelect(bool Value);
  bool AlwaysShowEditor() const { return Options().Contains(goAlwaysShowEditor); }
  void SetAlwaysShowEditor(bool Value);
  bool DrawFocusSelected() const { return Options().Contains(goDrawFocusSelected); }
  void SetDrawFocusSelected(bool Value);

  // ---- Indication switches ----------------------------------------------------------------------
  bool IndicateRow() const { return FIndicateRow; }
  void SetIndicateRow(bool Value);
  bool IndicateTitles() const { return FIndicateTitles; }
  void SetIndicateTitles(bool Value);
  bool IndicateBooleans() const { return FIndicateBooleans; }
  void SetIndicateBooleans(bool Value) { StoreAndRepaint(FIndicateBooleans, Value); }
  bool IndicateConflicts() const { return FIndicateConflicts; }
  void SetIndicateConflicts(bool Value) { StoreAndRepaint(FIndicateConflicts, Value); }
  bool IndicateOrdering() const { return FIndicateOrdering; }
  void SetIndicateOrdering(bool Value) { StoreAndRepaint(FIndicateOrdering, Value); }
  bool IndicateSelected() const { return FIndicateSelected; }
  void SetIndicateSelected(bool Value) { StoreAndRepaint(FIndicateSelected, Value); }
  bool IndicateHighlight() const { return FIndicateHighlight; }
  void SetIndicateHighlight(bool Value) { StoreAndRepaint(FIndicateHighlight, Value); }
  bool IndicateLongTitle() const { return FDrawTitleTextOptions.Contains(gdtEllipsis); }
  void SetIndicateLongTitle(bool Value);
  bool IndicateLongCellText() const { return FDrawCellTextOptions.Contains(gdtEllipsis); }
  void SetIndicateLongCellText(bool Value);
  TDA_Grid_DrawTextOptions DrawCellTextOptions() const { return FDrawCellTextOptions; }
  void SetDrawCellTextOptions(TDA_Grid_DrawTextOptions Value);
  TDA_Grid_DrawTextOptions DrawTitleTextOptions() const { return FDrawTitleTextOptions; }
  void SetDrawTitleTextOptions(TDA_Grid_DrawTextOptions Value);
  bool Ctl3DShallow() const { return FCtl3DShallow; }
  void SetCtl3DShallow(bool Value) { StoreAndRepaint(FCtl3DShallow, Value); }
  bool DefDrawBefore() const { return FDefDrawBefore; }
  void SetDefDrawBefore(bool Value) { FDefDrawBefore = Value; }
  TCustomImageList* CustomGlyphs() const { return FCustomGlyphs; }
  void SetCustomGlyphs(TCustomImageList* Value);
  TDA_Grid_GlyphSet CustomGlyphsSupplied() const { return FCustomGlyphsSupplied; }
  void SetCustomGlyphsSupplied(TDA_Grid_GlyphSet Value);
  TCustomImageList* ImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  TImageIndexes* ImageIndexes() const { return FImageIndexes.get(); }
  void SetImageIndexes(TImageIndexes* Value) { FImageIndexes->Assign(Value); }
  TTreeOptions* TreeOptions() const { return FTreeOptions.get(); }
  void SetTreeOptions(TTreeOptions* Value) { FTreeOptions->Assign(Value); }
  TDA_Grid_NavOptions NavigateOptions() const { return FNavigateOptions; }
  void SetNavigateOptions(TDA_Grid_NavOptions Value) { FNavigateOptions = Value; }

  // ---- Colours and fonts ------------------------------------------------------------------------
  // Both follow the application handler's colours until assigned.
  virtual TColor GetCurrentRowColor();
  virtual void SetCurrentRowColor(TColor Value);
  virtual bool IsCurrentRowColorStored() const { return !FCurrentRowColorSetToDefault; }
  virtual TColor GetOrderingColor();
  virtual void SetOrderingColor(TColor Value);
  virtual bool IsOrderingColorStored() const { return !FOrderingColorSetToDefault; }
  TFont* CurrentRowFont() const { return FCurrentRowFont.get(); }
  virtual void SetCurrentRowFont(TFont* Value);
  TFont* OrderingFont() const { return FOrderingFont.get(); }
  virtual void SetOrderingFont(TFont* Value);
  TFont* FixedFont() const { return FFixedFont.get(); }
  virtual void SetFixedFont(TFont* Value);
  bool IsGridFontStored() const { return !ParentFont() && !DesktopFont(); }
  TDA_ScalingFlags ScalingFlags() const { return FDA_ScalingFlags; }
  // The three grid fonts, the default row height and the border rows' heights scale with the
  // grid (while loading from a form only those whose size was set there); the framework scales
  // the column widths and the bounds.
  void ChangeScale(Integer M, Integer D) override;

  // ---- Cells ------------------------------------------------------------------------------------
  virtual String GetCellDisplayText(Integer ACol, Integer ARow);
  virtual TAlignment GetCellAlignment(Integer ACol, Integer ARow);
  virtual TAlignment GetTitleAlignment(Integer ACol, Integer ARow);
  // AColor comes preset to Color and AFont to a copy of Font.
  virtual void GetCellProps(Integer ACol, Integer ARow, TFont* AFont, TColor& AColor,
                            TGridDrawState AState);
  virtual bool GetIsModifying(Integer ACol, Integer ARow, TGridDrawState AState);
  virtual bool GetIsHighlighted(Integer ACol, Integer ARow, TGridDrawState AState);
  virtual bool GetIsSelected(Integer ACol, Integer ARow, TGridDrawState AState);
  virtual bool GetIsOrdering(Integer ACol, Integer ARow, TGridDrawState AState);
  // The glyph a title cell shows for the ordering of its column (false: none).
  bool GetOrderingGlyph(Integer ACol, TDA_Grid_GlyphType& Glyph);

  // ---- Row window ---------------------------------------------------------------------------------
  Integer TopRowNum() const { return FTopRowNum; }
  virtual void SetTopRowNum(Integer AValue);
  Integer DataRowCount() const { return FDataRowCount; }
  Integer PartialRowHeight() const { return FPartialRowHeight; }
  bool HideRowSelection() const { return FHideRowSelection; }
  // Data rows that fit completely (a single partly visible row counts).
  virtual Integer VisibleGridRows();
  void UpdateRowCount();
  bool UpdateRowPos(bool ResetRowPos);
  void UpdateScrollBar();
  virtual void Scroll(Integer Distance, bool IgnoreZeroDist);
  virtual void Slide(Integer Distance);
  bool NoVertScrollBar() const { return FNoVertScrollBar; }
  void SetNoVertScrollBar(bool Value) { FNoVertScrollBar = Value; }
  bool TrackGridRow() const { return FTrackGridRow; }
  void SetTrackGridRow(bool Value);
  bool AllowLockSession() const { return FAllowLockSession; }
  void SetAllowLockSession(bool Value) { FAllowLockSession = Value; }

  // ---- Keyboard, mouse and editing (DA_GridKeys.cpp) -------------------------------------------
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MoveCol(Integer RawCol, Integer Direction);
  void UpdateOrdering(Integer aCol);
  virtual bool ToggleCheckBox(Integer ACol, Integer ARow);
  void MarkSelectionEnd();
  virtual void UnMarkSelection();
  void SysUpdateEditing();
  bool TabMovesOut() const { return FTabMovesOut; }
  void SetTabMovesOut(bool Value) { FTabMovesOut = Value; }
  bool ToggleOnDblClick() const { return FToggleOnDblClick; }
  void SetToggleOnDblClick(bool Value) { FToggleOnDblClick = Value; }
  Integer MarkSelStart() const { return FMarkSelStart; }
  MORVELT_EVENT(TDA_CustomGridCellClickEvent, OnCellClick)
  MORVELT_EVENT(TDA_CustomGridCellClickEvent, OnCellDblClick)
  MORVELT_EVENT(TDA_CustomGridCellClickEvent, OnTitleClick)
  MORVELT_EVENT(TDA_CustomGridCellClickEvent, OnBorderClick)
  MORVELT_EVENT(TNotifyEvent, OnColEnter)
  MORVELT_EVENT(TNotifyEvent, OnColExit)
  MORVELT_EVENT(TDA_SetColumnTextEvent, OnSetColumnText)
  MORVELT_EVENT(TDA_CustomGridCellEvent, OnCellGainFocus)
  MORVELT_EVENT(TDA_CustomGridCellEvent, OnCellLoseFocus)

  // ---- Incremental search (DA_GridSearch.cpp) ------------------------------------------------------
  bool AllowIncSearch() const { return FAllowIncSearch; }
  void SetAllowIncSearch(bool Value);
  bool AllowTimeout() const { return FAllowTimeout; }
  void SetAllowTimeout(bool Value) { FAllowTimeout = Value; }
  bool SearchKeyByKey() const { return FSearchKeyByKey; }
  void SetSearchKeyByKey(bool Value) { FSearchKeyByKey = Value; }
  bool SeekNearest() const { return FSeekNearest; }
  void SetSeekNearest(bool Value) { FSeekNearest = Value; }
  TShortCut IncSearchHotKey() const { return FIncSearchHotKey; }
  void SetIncSearchHotKey(TShortCut Value) { FIncSearchHotKey = Value; }
  bool IncSearchState() const { return FIncSearchState; }
  String IncSearchText() const { return FIncSearchText; }
  // Feeds one character to the running search (Key := 0 once taken).
  virtual void DoIncSearchKeyPress(Char& Key);
  MORVELT_EVENT(TDA_OnIncSearch, OnIncSearch)
  // ---- Hints (DA_GridSearch.cpp) ------------------------------------------------------------------
  bool TitleHints() const { return FTitleHints; }
  void SetTitleHints(bool Value);
  bool IndicateLongCellHint() const { return FIndicateLongCellHint; }
  void SetIndicateLongCellHint(bool Value);

  // ---- Focus, embedded controls, dropped files (DA_GridFocus.cpp) -----------------------------
  // Takes the keyboard focus for a press or a scroll; false: the grid could not get it.
  bool AcquireFocus();
  bool AcquireFocusEnabled() const { return FAcquireFocus; }
  void SetAcquireFocusEnabled(bool Value) { FAcquireFocus = Value; }
  bool IgnoreFocus() const { return FIgnoreFocus; }
  void SetIgnoreFocus(bool Value) { FIgnoreFocus = Value; }
  bool TabStopAutomation() const { return FTabStopAutomation; }
  void SetTabStopAutomation(bool Value);
  bool IsTabStopStored() const { return !FTabStopAutomation && !TabStop(); }
  // The stream's accessors of the framework's own properties (getter and setter of one class).
  bool GetEnabled() const { return Enabled(); }
  bool GetVisible() const { return Visible(); }
  void SetGridVisible(bool Value) { SetVisible(Value); }
  TColor GetColor() const { return Color(); }
  void SetGridColor(TColor Value) { SetColor(Value); }
  bool GetParentColor() const { return ParentColor(); }
  void SetGridParentColor(bool Value) { SetParentColor(Value); }
  bool GetParentFont() const { return ParentFont(); }
  void SetGridParentFont(bool Value) { SetParentFont(Value); }
  // Whether the parent's background shows where the grid does not paint (the layer's
  // csParentBackground style; a new grid paints all of itself).
  bool ParentBackground() const { return ControlStyle().Contains(csParentBackground); }
  void SetParentBackground(bool Value);
  TFont* GetFont() const { return Font(); }
  void SetGridFont(TFont* Value) { SetFont(Value); }
  bool IsColorStored() const { return !ParentColor(); }
  bool HasGridLinks() const { return FGridLinks->Count() > 0; }
  bool HasEditLinks() const { return FEditLinks->Count() > 0; }
  bool HasTabStopLinks() const { return FTabStopLinks->Count() > 0; }
  // Pop-up list mode (DA_GridPopup.cpp): the lookup combo whose drop-down list this grid is;
  // none makes it an ordinary grid again, back with the parent and visibility it had.
  TDA_CustomCombo* ParentCombo() const { return FParentCombo; }
  void SetParentCombo(TDA_CustomCombo* AValue);
  // The owning combo's rules, asked before every row move of a grid serving as a combo's list
  // (the built-in list or a grid of the form alike): a silent abort when the main row may not
  // take a key. Nothing without a combo.
  virtual void CheckPreventModifications();
  bool CanFocus() const override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TFormBorderStyle EditorBorderStyle() const { return FEditorBorderStyle; }
  void SetEditorBorderStyle(TFormBorderStyle Value) { FEditorBorderStyle = Value; }
  bool AllowDropFiles() const { return FAllowDropFiles; }
  void SetAllowDropFiles(bool Value);
  MORVELT_EVENT(TDA_DropFilesEvent, OnDropFiles)

  // ---- Painting state -----------------------------------------------------------------------------
  bool ValidateErrorHappened = false;
  TGridCoord FocusedCell() const { return FFocusedCell; }
  virtual void SetFocusedCell(TGridCoord Value);
  void Invalidate() override;
  void InvalidateRow(Integer ARow, bool IsCurrRow);
  // Every data row (the window moved); the titles and the area beyond the cells stay.
  void InvalidateDataRows();
  void InvalidateCol(Integer ACol, bool IsCurrRow);

  // ---- Events -------------------------------------------------------------------------------------
  MORVELT_EVENT(TDA_GetCellPropsEvent, OnGetCellProps)
  MORVELT_EVENT(TDA_GetDisplayTextEvent, OnGetDisplayText)
  // Right to left the fixed-cell events (OnDrawFixedCell, OnDrawTitle, OnDrawBorder) draw
  // upright: their rectangle is the cell on screen in the canvas's normal orientation. The
  // others get the grid's logical rectangle with the canvas mirroring.
  MORVELT_EVENT(TDrawCellEvent, OnDrawCell)
  MORVELT_EVENT(TDrawCellEvent, OnDrawFixedCell)
  MORVELT_EVENT(TDrawCellEvent, OnDrawFocusedCell)
  MORVELT_EVENT(TDrawCellEvent, OnDrawTitle)
  MORVELT_EVENT(TDrawCellEvent, OnDrawBorder)
  MORVELT_EVENT(TGetImageEvent, OnGetImageIndex)
  MORVELT_EVENT(TNotifyEvent, OnTopLeftChanged)
  // The cell editor's: its keys before it handles them (Sender = the editor), and the decision
  // on a typed character (Sender = the grid).
  MORVELT_EVENT(TKeyEvent, OnInplaceEditKeyDown)
  MORVELT_EVENT(TDA_IsValidCharEvent, OnIsValidChar)
  MORVELT_EVENT(TGetEditEvent, OnGetEditMask)
  MORVELT_EVENT(TGetEditEvent, OnGetEditText)
  MORVELT_EVENT(TSetEditEvent, OnSetEditText)
  // The editor's button on a column that is not a date: replaces the memo dialog.
  MORVELT_EVENT(TNotifyEvent, OnEditButtonClick)
  // The date picker the date button opens (created on first use).
  TDatePick* DatePick() const { return FDatePick; }

  // Message texts for embedders.
  friend class TDA_CustomGridLink;
  friend class TDA_GridInplaceEdit;

protected:
  // Row heights scale by the grid's flags in ChangeScale, not by the framework.
  void ScaleRowHeights(Integer M, Integer D) override;

  // ---- Link events ----------------------------------------------------------------------------
  virtual void SysDataChange(TDA_Column* AField);
  virtual void SysStateChanged();
  virtual void SysUpdateData();
  virtual void LayoutChange();
  // Change events of the column list and the custom glyph list, and the link's event after a
  // data-source assignment (pop-up list mode: the combo's list source follows).
  void GridLinksChange(TObject* Sender);
  void CustomGlyphsChange(TObject* Sender);
  void DA_AfterAssignment(TDA_DataLink* Sender, TDA_DataSource* ADataSource);
  virtual void ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info);
  virtual bool CanModify() { return FDA_DataLink->CanModify(); }
  // The cell editor follows the current cell's look (font, colour, text rectangle); without a
  // prepared link it is hidden, without an editor the framework loads one where it may show.
  virtual void SysUpdateEditor();
  // An embedded control takes the cell (places itself there); false: none does.
  virtual bool PositionControl(Integer ACol, Integer ARow, const TRect& ARect);
  // Whether a control embedded in the grid displays the column, and its text for it.
  virtual bool IsColLookup(TDA_Column* AColumn);
  virtual bool GetLookupText(TDA_Column* AColumn, String& AText);
  virtual void DoDrawFocusedCell(Integer ACol, Integer ARow, TFont* AFont, TColor AColor,
                                 const TRect& ARect);
  virtual void DoGetImageIndex(Integer ARow, Integer ACol, Integer Level, bool Selected,
                               Integer& Index);

  // ---- Clicks and editor hooks (DA_GridKeys.cpp) -------------------------------------------------
  virtual void CellClick(Integer ACol, Integer ARow, TMouseButton AButton, TShiftState AShift);
  virtual void CellDblClick(Integer ACol, Integer ARow, TMouseButton AButton, TShiftState AShift);
  virtual void TitleClick(Integer ACol, Integer ARow, TMouseButton AButton, TShiftState AShift);
  virtual void BorderClick(Integer ACol, Integer ARow, TMouseButton AButton, TShiftState AShift);
  virtual void ColEnter();
  virtual void ColExit();
  virtual void DoCellGainFocus(TGridCoord Value);
  virtual void DoCellLoseFocus(TGridCoord Value);
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool CanEditShow() override;
  bool CanEditModify() override;
  bool CanEditAcceptKey(Char Key) override;
  bool CanGridAcceptKey(Word Key, TShiftState Shift) override;
  String GetEditMask(Integer ACol, Integer ARow) override;
  Integer GetEditLimit() override;
  String GetEditText(Integer ACol, Integer ARow) override;
  void SetEditText(Integer ACol, Integer ARow, const String& Value) override;
  // Embedded controls and statement events (DA_GridEvents.cpp).
  bool HasFocus();
  void ShowNearest(Integer RowNum);
  void FocusColumn(TDA_Column* Column);
  // Incremental search and hints (DA_GridSearch.cpp).
  void StartIncSearch();
  void AbandonIncSearch();
  bool CanStartIncSearch();
  void CNKeyDown(TWMKey& Message) override;
  void CNChar(TWMKey& Message) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void UpdateHint(Integer X, Integer Y);
  void ShowGridHint(const String& Text, TPoint At);
  // Focus, child keys, child controls, dropped files (DA_GridFocus.cpp).
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void CMChildKey(TCMChildKey& Message) override;
  void CreateWnd() override;
  // A combo's list has a one-pixel border and no client edge: the height the combo computes
  // for its rows counts that frame.
  void CreateParams(TCreateParams& Params) override;
  void CheckChildControl(TControl* AControl);
  void UpdateTabStop();
  virtual void DoDropFiles(TDA_StringList* AFilenames);
  void WMDropFiles(TMessage& Message);
  // Steps of KeyDown (key -> action -> move; a step clears Key when it took the key).
  void KeyReadRightToLeft(Word& Key);
  void KeySelection(Word Key, TShiftState Shift, TDA_BDataset* B);
  void KeyCtrlMove(Word& Key, TShiftState Shift, Integer V);
  void KeyLeaveDelete(Word& Key, TDA_BDataset* B);
  bool KeyMoveRows(Word& Key, TShiftState Shift, Integer V, TDA_BDataset* B);
  void KeyRowEnd(Word& Key, TDA_BDataset* B);
  void KeyEditCommand(Word& Key, TDA_BDataset* B);
  void KeyF2(Word& Key, TDA_BDataset* B);
  void KeyEscape(Word& Key, TDA_BDataset* B);
  void PostNextDlgCtl(bool Previous);
  // Tab, Down, and Right/Left with RowSelect.
  void KeyTab(Word& Key, TShiftState Shift);
  void KeyDownArrow();
  void NextRow();
  void PriorRow();
  bool OnLastRow();
  // ---- The cell editor (DA_GridInplaceEdit.cpp) -----------------------------------------------
  // The grid's editor is a TDA_GridInplaceEdit.
  TInplaceEdit* CreateEditor() override;
  // The editor's button (Ctrl+Enter, Alt+Down, a click, or on entering the cell): the date
  // picker for a date editor, else OnEditButtonClick, else the memo dialog for text.
  virtual void EditButtonClick();
  // The date picker closed with Value: its date or an empty value goes into the column.
  virtual void DatePickChange(TDatePick* Sender, TDatePickResult Value);
  // A key while the calendar shows: the calendar's key table takes it (true: consumed). The
  // calendar opens without taking the focus, so the cell editor or the grid passes it the keys.
  bool DatePickKeyDown(TWMKey& Message);
  // Whether the current cell is still the one the calendar was opened for.
  bool DatePickOnItsCell();
  // The current column's text in the modal memo dialog; Tab or Shift+Tab there moves on.
  virtual void ShowMemoEditor();

  // ---- Painting -------------------------------------------------------------------------------
  void Paint() override;
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  // A cell's text by the text options: filled with the brush, then drawn 2 pixels in from the
  // left and 3 from the right; without word wrap CR, LF and TAB show as "#13", "#10", "#9".
  void WriteLongText(const TRect& ARect, const String& Text, TAlignment Alignment,
                     TDA_Grid_DrawTextOptions Options);
  virtual void DefaultDrawCell(Integer ACol, Integer ARow, TAlignment CellAlignment,
                               const String& CellDisplayText, TGridDrawState AState,
                               const TRect& ARect);
  virtual void DefaultDrawFocusedCell(Integer ACol, Integer ARow, TAlignment CellAlignment,
                                      const String& CellDisplayText, TGridDrawState AState,
                                      const TRect& ARect);
  // Hides the embedded controls when the focused cell's column lies outside the visible ones.
  void HideControlsOutOfView();
  // Right to left, fixed cells, texts and glyphs are drawn upright: while the canvas mirrors the
  // grid, switches to the normal orientation and mirrors R to where the cell stands on screen
  // (true; ChangeGridOrientation(true) puts the mirroring back); else changes nothing (false).
  bool BeginUpright(TRect& R);
  // A cell rectangle of the paint (logical) as it stands on screen.
  TRect ScreenCellRect(const TRect& ARect) const;
  virtual void DefaultDrawTitle(Integer ACol, Integer ARow, TAlignment CellAlignment,
                                const String& CellDisplayText, TGridDrawState AState,
                                const TRect& ARect);

  // ---- Framework hooks --------------------------------------------------------------------------
  bool SelectCell(Integer ACol, Integer ARow) override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;
  void ColumnMoved(Integer FromIndex, Integer ToIndex) override;
  void SizeChanged(Integer OldColCount, Integer OldRowCount) override;
  void TopLeftChanged() override;
  // The framework's timed scrolling while dragging is switched off.
  void TimedScroll(TGridScrollDirection) override {}
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
  void WMVScroll(TWMScroll& Message) override;
  void WMHScroll(TWMScroll& Message) override;
  void WMSize(TWMSize& Message) override;

  // ---- State --------------------------------------------------------------------------------------
  bool IsPrepared() const { return FDA_DataLink->Prepared(); }
  // Makes sure rows AFrom..ATo are in the dataset's buffer (its ValidateRows).
  void ValidateRange(Integer AFrom, Integer ATo);
  // The buffered dataset runs an incremental search (its search level is above 0).
  bool IncSearchRunning() const;
  bool LinkEnabled() const { return !FDA_DataLink->Disabled(); }
  bool InGridLayout() const { return FInGridLayoutLevel > 0; }
  bool IsTitleRow(Integer ARow) const { return FIndicateTitles && ARow == FixedRows() - 1; }
  bool IsDataRow(Integer ARow) const { return ARow >= FixedRows(); }
  bool IsCurrentGridRow(Integer ARow);
  // The session whose colours the cells take: the link's, else its data source's.
  TDA_Session* GridSession() const;
  void SetOption(TGridOption Option, bool Value);
  void StoreAndRepaint(bool& Field, bool Value);
  void GridFontChanged(TObject* Sender);
  // The parent's or the desktop's font reaches the three grid fonts too while the grid follows
  // it; their change events stay quiet meanwhile, so following does not end ParentFont.
  void CMParentFontChanged(TCMParentFontChanged& Message) override;
  void CMSysFontChanged(TMessage& Message) override;
  // A disabled grid's link is read-only: the grid follows as on a state change.
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void FollowFont(TFont* Source);
  // The column whose values a data cell draws: the grid column on the shown current row, else
  // the buffer twin with the buffer moved onto that row (none when the buffer row is empty).
  TDA_Column* DrawColumn(Integer ACol, Integer ARow);
  // Moves the buffer cursor onto a data row for reading one of its cells, keeping the dataset's
  // fetching-aborted flag; true when the cursor stands on the row afterwards.
  bool SeekBufferRow(TDA_Dataset* D, Integer RowNum);
  String DoGetText(TDA_Column* AColumn);
  // The framework's ColCount/RowCount changed without recomputing the attributes.
  void SetColCountGuarded(Integer Value);
  void SetRowCountGuarded(Integer Value);

  TDA_CustomGridLink* FDA_DataLink = nullptr;  // owned through the component ownership
  std::vector<TDA_Column*> FGridFields, FBuffFields;
  std::vector<Integer> FFieldsToGridLinks;
  Integer FTopRowNum = 1;
  Integer FDataRowCount = 0, FPartialRowHeight = 0;
  Integer FSelRow = -1;
  TGridCoord FFocusedCell{-1, -1};
  bool FHideRowSelection = false;
  Integer FPaintingLevel = 0;
  bool FSizingGrid = false, FUpdatingColAttr = false, FUpdatingColCount = false,
       FUpdatingRowCount = false, FUpdatingRowPos = false, FUpdatingTopRowNum = false,
       FDrawingCustomGlyph = false, FDestroying = false, FCreatingWnd = false;
  // Set while a key or a press places the embedded control of the new current cell.
  bool FFocusEligable = false;
  Integer FInGridLayoutLevel = 0, FScrollInProgress = 0;
  // The end (SB_TOP, SB_BOTTOM; 0: none) a thumb message took the grid to, and its track
  // position: the drag's next thumb message at the same position keeps that end.
  Integer FThumbEndCode = 0, FThumbEndTrack = 0;
  bool OldEditorMode = false;
  // Set while the editor's button runs on entering a cell.
  bool FEditLinkAutoClicked = false;
  TDA_Column* FStretchColRef = nullptr;
  Integer FStretchColNum = -1, FFirstTabCol = -1, FLastTabCol = -1;
  UINT FrameFlags1 = 0, FrameFlags2 = 0;
  TDA_ScalingFlags FDA_ScalingFlags;
  Integer FCurrentRowFontHeight = 0, FFixedFontHeight = 0, FOrderingFontHeight = 0;
  bool FAllowLockSession = true;
  // Keyboard, mouse and editing state.
  Integer FMarkSelStart = 0, FMarkSelEnd = 0;
  bool FIgnoreKeypress = false, FInColExit = false, FUpdatingData = false,
       FUpdatingEditing = false, FTabMovesOut = false, FToggleOnDblClick = false;
  bool FWasDblClick = false, FMouseIsDown = false, FMouseWasMoved = false;
  TPoint FMouseDownPoint{0, 0};
  TGridCoord FMouseDownCell{-1, -1};
  bool FPositioningControl = false;  // the control's focus change repaints the grid
  // The text the cell editor started from or was last given, and its mask.
  String FEditText, FEditMask;
  // Incremental search, hints, focus.
  bool FAllowIncSearch = false, FAllowTimeout = false, FSearchKeyByKey = false,
       FSeekNearest = false, FIncSearchState = false;
  TShortCut FIncSearchHotKey = 0;
  String FIncSearchText;
  bool FTitleHints = false, FIndicateLongCellHint = false;
  bool FAcquireFocus = true, FIgnoreFocus = false, FExitingFocus = false;
  TControl* FEscKeyControl = nullptr;
  TDA_CustomCombo* FParentCombo = nullptr;
  TWinControl* FOldParent = nullptr;
  bool FOldVisible = false;
  bool FTabStopAutomation = false, FAllowDropFiles = false;
  TFormBorderStyle FEditorBorderStyle = bsNone;  // bsNone or bsSingle

private:
  // The combo's share of the link events in pop-up list mode (DA_GridPopup.cpp).
  void DetachParentCombo();
  // The grid is a combo's pop-up list whose width the combo takes from the columns.
  bool PopupSizedByColumns() const;
  // In a pop-up list a click chose a row: the combo closes its list, shows itself and its button,
  // and takes the focus when it or the list had it (not for a Ctrl click marking rows).
  void PopupRowChosen(TShiftState AShift, bool HadFocus);
  void PopupStateChanged();
  void PopupDataChange();
  void PopupStatementEvent(TDA_StatementEventType Event);
  // In a combo's list the combo takes the focus for its display or ordering column (Column
  // becomes none when it did).
  void PopupFocusControl(TDA_Column*& Column);
  // Drops the free notification of a list no longer held as glyphs or images.
  void ForgetImageList(TCustomImageList* Old);
  std::unique_ptr<TDA_StringProperty> FGridLinks, FEditLinks, FTabStopLinks;
  bool FEditLinksAuto = false;
  Integer FFixedDataCols = 0, FBorderCols = 0, FBorderRows = 0;
  String FStretchColumn;
  bool FListBoxStyle = false, FNoVertScrollBar = false, FTrackGridRow = false;
  Integer FRowIndicatorColWidth = 11;
  TGTAlignment FTitleAlignment = gtaLeftJustify;
  bool FIndicateRow = true, FIndicateTitles = true, FIndicateBooleans = true,
       FIndicateConflicts = false, FIndicateOrdering = true, FIndicateSelected = true,
       FIndicateHighlight = true, FIndicateNearest = true;
  TDA_Grid_DrawTextOptions FDrawCellTextOptions, FDrawTitleTextOptions;
  bool FCtl3DShallow = false, FDefDrawBefore = true;
  TCustomImageList *FCustomGlyphs = nullptr, *FImageList = nullptr;
  TDA_Grid_GlyphSet FCustomGlyphsSupplied;
  std::unique_ptr<TImageIndexes> FImageIndexes;
  std::unique_ptr<TTreeOptions> FTreeOptions;
  TDA_Grid_NavOptions FNavigateOptions;
  TColor FCurrentRowColor = clWindow, FOrderingColor = clWindow;
  bool FCurrentRowColorSetToDefault = true, FOrderingColorSetToDefault = true;
  std::unique_ptr<TFont> FCurrentRowFont, FOrderingFont, FFixedFont;
  TDA_GetCellPropsEvent FOnGetCellProps;
  TDA_GetDisplayTextEvent FOnGetDisplayText;
  TDrawCellEvent FOnDrawCell, FOnDrawFixedCell, FOnDrawFocusedCell, FOnDrawTitle, FOnDrawBorder;
  TGetImageEvent FOnGetImageIndex;
  TNotifyEvent FOnTopLeftChanged;
  TDA_CustomGridCellClickEvent FOnCellClick, FOnCellDblClick, FOnTitleClick, FOnBorderClick;
  TNotifyEvent FOnColEnter, FOnColExit;
  TDA_SetColumnTextEvent FOnSetColumnText;
  TDA_CustomGridCellEvent FOnCellGainFocus, FOnCellLoseFocus;
  TDA_OnIncSearch FOnIncSearch;
  TDA_DropFilesEvent FOnDropFiles;
  TKeyEvent FOnInplaceEditKeyDown;
  TDA_IsValidCharEvent FOnIsValidChar;
  TGetEditEvent FOnGetEditMask, FOnGetEditText;
  TSetEditEvent FOnSetEditText;
  TNotifyEvent FOnEditButtonClick;
  TDatePick* FDatePick = nullptr;  // owned by the grid
  // The cell the calendar was opened for (its column and row number): the picked date is
  // written there only, and the calendar closes once the current row leaves it.
  TDA_Column* FDatePickColumn = nullptr;
  Integer FDatePickRowNum = 0;
};

// The grid a form holds: the custom grid with its settings published; no behaviour of its own.
class TDA_Grid : public TDA_CustomGrid {
  MORVELT_CLASS_PROPS(TDA_Grid, TDA_CustomGrid)
public:
  using TDA_CustomGrid::TDA_CustomGrid;
};

// The scroll-fix timer: a left-button release that arrives while a grid's vertical scroll is
// still running (fetching can pump messages while the framework holds a thumb drag) is queued
// here and posted back to its window 20 ms later, in arrival order, after the scroll finished.
class TScrollFixTimer {
public:
  TScrollFixTimer() = default;
  ~TScrollFixTimer();
  TScrollFixTimer(const TScrollFixTimer&) = delete;
  TScrollFixTimer& operator=(const TScrollFixTimer&) = delete;
  void QueueMessage(HWND WHandle, const TMessage& Msg);
  bool Enabled() const { return FTimer != 0; }
  std::size_t QueuedCount() const { return FMessageQueue.size(); }
  static constexpr Cardinal Interval = 20;

private:
  struct TScrollFixQueuedMessage {
    HWND Wnd;
    Cardinal Msg;
    WPARAM WParam;
    LPARAM LParam;
  };
  void Timer();
  std::vector<TScrollFixQueuedMessage> FMessageQueue;
  UInt64 FTimer = 0;
};
// The unit's one scroll-fix timer: made when the grid unit starts, disabled and freed when it
// ends (queued messages are then dropped).
TScrollFixTimer& MessageRequeueTimer();

// The shared glyph lists (filled by FilImages when the grid unit starts, freed by FreeImages
// when it ends): check boxes (0 checked, 1 unchecked, 2 grayed, 3..5 their read-only forms), row
// indicators (0 arrow, 1 I-beam, 2 asterisk), ordering glyphs (in the order of
// TDA_Grid_GlyphType), tree plus/minus.
void FilImages();
void FreeImages();
// The shared bitmap of WriteText: every grid takes it at construction and gives it back at
// destruction; it lives while a grid does.
void UsesBitmap();
void ReleaseBitmap();
const TBitmap* SharedDrawBitmap();
Integer SharedDrawBitmapUsers();
TCustomImageList* DAGridBooleanIndicators();
TCustomImageList* DAGridRowIndicators();
TCustomImageList* DAGridOrderingIndicators();
TCustomImageList* DAGridTreeImages();
