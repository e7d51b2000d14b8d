// What a form stores of a data grid: its switches, sizes, lists, colours and fonts, and the data
// source and image lists it refers to (by name); the events are code, not stored. TabStop is stored only when it is off without the automation; the three grid fonts only
// while the grid does not follow its parent's or the desktop's font; the two colours only once
// assigned (until then they follow the colour scheme); BiDiMode only when it is the grid's own.
// Beside its own settings (tree settings and image indexes, ParentBiDiMode) it stores the
// framework grid's border, colour, fixed colour, 3D, drawing style (themed by default), font,
// line width, enabled and visible, whether the parent's background shows through
// (ParentBackground, the layer's control style), and the layer's placement rows (Align, Anchors,
// PopupMenu, ShowHint, ParentShowHint, TabOrder, Constraints). The layer has no drag settings and
// no ParentCtl3D: those rows of the framework grid stay out. The grid lists no children, its
// owned parts are its own.
#include "DA_Grid.h"
#include "DA_PublishedRows.h"
#include "PublishedProps.h"

// Sets or clears csParentBackground in the grid's control style; this flag is the whole of the
// ParentBackground setting, so the getter is expected to read the same flag back.
void TDA_CustomGrid::SetParentBackground(bool Value) {
  // When the flag already has the asked value, nothing is changed or repainted, so a form that
  // reads back the value the grid already has does no extra work.
  if (ParentBackground() == Value) return;
  // The flag is added or removed as a set operation on a copy of the current style, so every other
  // control-style flag stays as it was.
  if (Value)
    SetControlStyle(ControlStyle() + TControlStyle{csParentBackground});
  else
    SetControlStyle(ControlStyle() - TControlStyle{csParentBackground});
  // The grid is invalidated so that its next paint shows the new setting, drawing over or through
  // the parent's background.
  Invalidate();
}

// Copies the four image indexes from another TImageIndexes, or from any class derived from it,
// since dynamic_cast accepts those too; any other source goes to TPersistent::Assign, and so does
// a null source, because dynamic_cast of a null pointer yields null.
void TImageIndexes::Assign(TPersistent* Source) {
  // A source of another class is not copied here; it falls through to the base class below.
  if (auto* S = dynamic_cast<TImageIndexes*>(Source)) {
    // The values are written straight into the members rather than through SetRoot and the other
    // setters named by the published rows, so whatever those setters do is not run here.
    Root = S->Root;
    RootSelected = S->RootSelected;
    Node = S->Node;
    NodeSelected = S->NodeSelected;
    // The return keeps a finished copy from also reaching the base Assign.
    return;
  }
  // Only a source that is not a TImageIndexes reaches this line, and the base class decides what
  // happens with it.
  TPersistent::Assign(Source);
}

// Copies NodeIndent and TreeColumn from another TTreeOptions or a class derived from it; as in
// TImageIndexes::Assign, any other source and a null source go to TPersistent::Assign.
void TTreeOptions::Assign(TPersistent* Source) {
  // The copy is done by dynamic_cast, so a derived source is copied as a TTreeOptions and only
  // these two settings are taken from it.
  if (auto* S = dynamic_cast<TTreeOptions*>(Source)) {
    // The indent and the column are written straight into the members, without going through
    // SetNodeIndent or SetTreeColumn.
    NodeIndent = S->NodeIndent;
    TreeColumn = S->TreeColumn;
    // Returning here keeps a successful copy away from the base Assign.
    return;
  }
  // Only a source that is not a TTreeOptions gets here, and the base class handles it.
  TPersistent::Assign(Source);
}

// Each row joins a getter and a setter to the name and type name the form stores. Default(x) names
// the value that is left out of the form, while Stored<...> asks a predicate instead; the grid's
// own rows use this for TabStop, the links, the colours, the fonts and BiDiMode. For the four
// image indexes the default is -1, for NodeIndent it is 25, and TreeColumn has no default. The two
// Assign methods above copy exactly the members these two classes publish. The grid's table is
// built with the spliced form of the macro and ends with DA_PlacementRows(). Its rows follow the
// order written there, so ParentBiDiMode is read after BiDiMode.
MORVELT_PUBLISHED(
    TImageIndexes,
    Published<&TImageIndexes::GetRoot, &TImageIndexes::SetRoot>(u"Root", u"Integer").Default(-1),
    Published<&TImageIndexes::GetRootSelected, &TImageIndexes::SetRootSelected>(u"RootSelected",
                                                                                u"Integer")
        .Default(-1),
    Published<&TImageIndexes::GetNode, &TImageIndexes::SetNode>(u"Node", u"Integer").Default(-1),
    Published<&TImageIndexes::GetNodeSelected, &TImageIndexes::SetNodeSelected>(u"NodeSelected",
                                                                                u"Integer")
        .Default(-1))

MORVELT_PUBLISHED(
    TTreeOptions,
    Published<&TTreeOptions::GetNodeIndent, &TTreeOptions::SetNodeIndent>(u"NodeIndent",
                                                                          u"Integer")
        .Default(25),
    Published<&TTreeOptions::GetTreeColumn, &TTreeOptions::SetTreeColumn>(u"TreeColumn",
                                                                          u"String"))


MORVELT_PUBLISHED_SPLICED(
    TDA_Grid,
    Published<&TDA_Grid::DataSource, &TDA_Grid::SetDataSource>(u"DataSource", u"TDA_DataSource"),
    Published<&TDA_Grid::IgnoreColorScheme, &TDA_Grid::SetIgnoreColorScheme>(u"IgnoreColorScheme",
                                                                             u"Boolean")
        .Default(false),
    Published<&TDA_Grid::GetReadOnly, &TDA_Grid::SetReadOnly>(u"ReadOnly", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::PreventDeleting, &TDA_Grid::SetPreventDeleting>(u"PreventDeleting",
                                                                         u"Boolean")
        .Default(false),
    Published<&TDA_Grid::PreventEditing, &TDA_Grid::SetPreventEditing>(u"PreventEditing",
                                                                       u"Boolean")
        .Default(false),
    Published<&TDA_Grid::PreventInserting, &TDA_Grid::SetPreventInserting>(u"PreventInserting",
                                                                           u"Boolean")
        .Default(false),
    Published<&TDA_Grid::PreventSearching, &TDA_Grid::SetPreventSearching>(u"PreventSearching",
                                                                           u"Boolean")
        .Default(false),
    Published<&TDA_Grid::TabStop, &TDA_Grid::SetTabStop>(u"TabStop", u"Boolean")
        .Stored<&TDA_Grid::IsTabStopStored>(),
    Published<&TDA_Grid::TabStopAutomation, &TDA_Grid::SetTabStopAutomation>(u"TabStopAutomation",
                                                                             u"Boolean")
        .Default(false),
    Published<&TDA_Grid::GridLinks, &TDA_Grid::SetGridLinks>(u"GridLinks", u"TDA_StringList")
        .Stored<&TDA_Grid::HasGridLinks>(),
    Published<&TDA_Grid::EditLinks, &TDA_Grid::SetEditLinks>(u"EditLinks", u"TDA_StringList")
        .Stored<&TDA_Grid::HasEditLinks>(),
    Published<&TDA_Grid::EditLinksAuto, &TDA_Grid::SetEditLinksAuto>(u"EditLinksAuto",
                                                                     u"Boolean")
        .Default(false),
    Published<&TDA_Grid::TabStopLinks, &TDA_Grid::SetTabStopLinks>(u"TabStopLinks",
                                                                   u"TDA_StringList")
        .Stored<&TDA_Grid::HasTabStopLinks>(),
    Published<&TDA_Grid::FixedDataCols, &TDA_Grid::SetFixedDataCols>(u"FixedDataCols",
                                                                     u"Integer")
        .Default(0),
    Published<&TDA_Grid::BorderRows, &TDA_Grid::SetBorderRows>(u"BorderRows", u"Integer")
        .Default(0),
    Published<&TDA_Grid::BorderCols, &TDA_Grid::SetBorderCols>(u"BorderCols", u"Integer")
        .Default(0),
    Published<&TDA_Grid::StretchColumn, &TDA_Grid::SetStretchColumn>(u"StretchColumn", u"String"),
    Published<&TDA_Grid::ListBoxStyle, &TDA_Grid::SetListBoxStyle>(u"ListBoxStyle", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::NoVertScrollBar, &TDA_Grid::SetNoVertScrollBar>(u"NoVertScrollBar",
                                                                         u"Boolean")
        .Default(false),
    Published<&TDA_Grid::RowIndicatorColWidth, &TDA_Grid::SetRowIndicatorColWidth>(
        u"RowIndicatorColWidth", u"Integer")
        .Default(11),
    Published<&TDA_Grid::DefaultRowHeight, &TDA_Grid::SetDefaultRowHeight>(u"DefaultRowHeight",
                                                                           u"Integer")
        .Default(17),
    Published<&TDA_Grid::GridDefaultColWidth, &TDA_Grid::SetGridDefaultColWidth>(u"DefaultColWidth",
                                                                              u"Integer")
        .Default(64),
    Published<&TDA_Grid::TitleAlignment, &TDA_Grid::SetTitleAlignment>(u"TitleAlignment",
                                                                       u"TGTAlignment")
        .Default(gtaLeftJustify),
    Published<&TDA_Grid::TitleHints, &TDA_Grid::SetTitleHints>(u"TitleHints", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::ColMoving, &TDA_Grid::SetColMoving>(u"ColMoving", u"Boolean")
        .Default(true),
    Published<&TDA_Grid::ColSizing, &TDA_Grid::SetColSizing>(u"ColSizing", u"Boolean")
        .Default(true),
    Published<&TDA_Grid::ColLines, &TDA_Grid::SetColLines>(u"ColLines", u"Boolean").Default(true),
    Published<&TDA_Grid::FixedColLines, &TDA_Grid::SetFixedColLines>(u"FixedColLines",
                                                                     u"Boolean")
        .Default(true),
    Published<&TDA_Grid::RowLines, &TDA_Grid::SetRowLines>(u"RowLines", u"Boolean").Default(true),
    Published<&TDA_Grid::FixedRowLines, &TDA_Grid::SetFixedRowLines>(u"FixedRowLines",
                                                                     u"Boolean")
        .Default(true),
    Published<&TDA_Grid::RowSelect, &TDA_Grid::SetRowSelect>(u"RowSelect", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::AlwaysShowEditor, &TDA_Grid::SetAlwaysShowEditor>(u"AlwaysShowEditor",
                                                                           u"Boolean")
        .Default(false),
    Published<&TDA_Grid::DrawFocusSelected, &TDA_Grid::SetDrawFocusSelected>(u"DrawFocusSelected",
                                                                             u"Boolean")
        .Default(false),
    Published<&TDA_Grid::ThumbTracking, &TDA_Grid::SetThumbTracking>(u"ThumbTracking",
                                                                     u"Boolean")
        .Default(false),
    Published<&TDA_Grid::TrackGridRow, &TDA_Grid::SetTrackGridRow>(u"TrackGridRow", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::EditorBorderStyle, &TDA_Grid::SetEditorBorderStyle>(u"EditorBorderStyle",
                                                                             u"TBorderStyle")
        .Default(bsNone),
    Published<&TDA_Grid::Ctl3DShallow, &TDA_Grid::SetCtl3DShallow>(u"Ctl3DShallow", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::DefDrawBefore, &TDA_Grid::SetDefDrawBefore>(u"DefDrawBefore",
                                                                     u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateBooleans, &TDA_Grid::SetIndicateBooleans>(u"IndicateBooleans",
                                                                           u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateOrdering, &TDA_Grid::SetIndicateOrdering>(u"IndicateOrdering",
                                                                           u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateRow, &TDA_Grid::SetIndicateRow>(u"IndicateRow", u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateSelected, &TDA_Grid::SetIndicateSelected>(u"IndicateSelected",
                                                                           u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateConflicts, &TDA_Grid::SetIndicateConflicts>(u"IndicateConflicts",
                                                                             u"Boolean")
        .Default(false),
    Published<&TDA_Grid::IndicateHighlight, &TDA_Grid::SetIndicateHighlight>(u"IndicateHighlight",
                                                                             u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateTitles, &TDA_Grid::SetIndicateTitles>(u"IndicateTitles",
                                                                       u"Boolean")
        .Default(true),
    Published<&TDA_Grid::IndicateLongTitle, &TDA_Grid::SetIndicateLongTitle>(u"IndicateLongTitle",
                                                                             u"Boolean")
        .Default(false),
    Published<&TDA_Grid::IndicateLongCellText, &TDA_Grid::SetIndicateLongCellText>(
        u"IndicateLongCellText", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::IndicateLongCellHint, &TDA_Grid::SetIndicateLongCellHint>(
        u"IndicateLongCellHint", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::DrawCellTextOptions, &TDA_Grid::SetDrawCellTextOptions>(
        u"DrawCellTextOptions", u"TDA_Grid_DrawTextOptions")
        .Default(0),
    Published<&TDA_Grid::DrawTitleTextOptions, &TDA_Grid::SetDrawTitleTextOptions>(
        u"DrawTitleTextOptions", u"TDA_Grid_DrawTextOptions")
        .Default(0),
    Published<&TDA_Grid::GetCurrentRowColor, &TDA_Grid::SetCurrentRowColor>(u"CurrentRowColor",
                                                                            u"TColor")
        .Stored<&TDA_Grid::IsCurrentRowColorStored>(),
    Published<&TDA_Grid::CurrentRowFont, &TDA_Grid::SetCurrentRowFont>(u"CurrentRowFont", u"TFont")
        .Stored<&TDA_Grid::IsGridFontStored>(),
    Published<&TDA_Grid::GetOrderingColor, &TDA_Grid::SetOrderingColor>(u"OrderingColor",
                                                                        u"TColor")
        .Stored<&TDA_Grid::IsOrderingColorStored>(),
    Published<&TDA_Grid::OrderingFont, &TDA_Grid::SetOrderingFont>(u"OrderingFont", u"TFont")
        .Stored<&TDA_Grid::IsGridFontStored>(),
    Published<&TDA_Grid::FixedFont, &TDA_Grid::SetFixedFont>(u"FixedFont", u"TFont")
        .Stored<&TDA_Grid::IsGridFontStored>(),
    Published<&TDA_Grid::CustomGlyphs, &TDA_Grid::SetCustomGlyphs>(u"CustomGlyphs",
                                                                   u"TCustomImageList"),
    Published<&TDA_Grid::CustomGlyphsSupplied, &TDA_Grid::SetCustomGlyphsSupplied>(
        u"CustomGlyphsSupplied", u"TDA_Grid_GlyphSet")
        .Default(0),
    Published<&TDA_Grid::ImageList, &TDA_Grid::SetImageList>(u"ImageList", u"TCustomImageList"),
    Published<&TDA_Grid::ImageIndexes, &TDA_Grid::SetImageIndexes>(u"ImageIndexes",
                                                                   u"TImageIndexes"),
    Published<&TDA_Grid::TreeOptions, &TDA_Grid::SetTreeOptions>(u"TreeOptions", u"TTreeOptions"),
    Published<&TDA_Grid::AllowIncSearch, &TDA_Grid::SetAllowIncSearch>(u"AllowIncSearch",
                                                                       u"Boolean")
        .Default(false),
    Published<&TDA_Grid::AllowTimeout, &TDA_Grid::SetAllowTimeout>(u"AllowTimeout", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::SearchKeyByKey, &TDA_Grid::SetSearchKeyByKey>(u"SearchKeyByKey",
                                                                       u"Boolean")
        .Default(false),
    Published<&TDA_Grid::SeekNearest, &TDA_Grid::SetSeekNearest>(u"SeekNearest", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::IncSearchHotKey, &TDA_Grid::SetIncSearchHotKey>(u"IncSearchHotKey",
                                                                         u"TShortCut")
        .Default(0),
    Published<&TDA_Grid::NavigateOptions, &TDA_Grid::SetNavigateOptions>(u"NavigateOptions",
                                                                         u"TDA_Grid_NavOptions")
        .Default(0),
    Published<&TDA_Grid::TabMovesOut, &TDA_Grid::SetTabMovesOut>(u"TabMovesOut", u"Boolean")
        .Default(false),
    Published<&TDA_Grid::AllowDropFiles, &TDA_Grid::SetAllowDropFiles>(u"AllowDropFiles",
                                                                       u"Boolean")
        .Default(false),
    Published<&TDA_Grid::ToggleOnDblClick, &TDA_Grid::SetToggleOnDblClick>(u"ToggleOnDblClick",
                                                                           u"Boolean")
        .Default(false),
    // BiDiMode only when the grid does not follow its parent's; it comes before ParentBiDiMode,
    // so that a mode read back ends the following as it did when set.
    Published<&TDA_Grid::BiDiMode, &TDA_Grid::SetBiDiMode>(u"BiDiMode", u"TBiDiMode")
        .Stored<&TDA_Grid::IsBiDiModeStored>(),
    Published<&TDA_Grid::ParentBiDiMode, &TDA_Grid::SetParentBiDiMode>(u"ParentBiDiMode",
                                                                       u"Boolean")
        .Default(true),
    // The framework's own, republished: the colour and the font only while they are the grid's
    // own (the parent's are followed otherwise).
    Published<&TDA_Grid::BorderStyle, &TDA_Grid::SetBorderStyle>(u"BorderStyle", u"TBorderStyle")
        .Default(bsSingle),
    Published<&TDA_Grid::GetColor, &TDA_Grid::SetGridColor>(u"Color", u"TColor")
        .Default(clWindow)
        .Stored<&TDA_Grid::IsColorStored>(),
    Published<&TDA_Grid::Ctl3D, &TDA_Grid::SetCtl3D>(u"Ctl3D", u"Boolean").Default(true),
    Published<&TDA_Grid::DrawingStyle, &TDA_Grid::SetDrawingStyle>(u"DrawingStyle",
                                                                   u"TGridDrawingStyle")
        .Default(gdsThemed),
    Published<&TDA_Grid::GetEnabled, &TDA_Grid::SetEnabled>(u"Enabled", u"Boolean").Default(true),
    Published<&TDA_Grid::FixedColor, &TDA_Grid::SetFixedColor>(u"FixedColor", u"TColor")
        .Default(clBtnFace),
    Published<&TDA_Grid::GetFont, &TDA_Grid::SetGridFont>(u"Font", u"TFont")
        .Stored<&TDA_Grid::IsGridFontStored>(),
    Published<&TDA_Grid::GridLineWidth, &TDA_Grid::SetGridLineWidth>(u"GridLineWidth",
                                                                     u"Integer")
        .Default(1),
    Published<&TDA_Grid::GetParentColor, &TDA_Grid::SetGridParentColor>(u"ParentColor",
                                                                        u"Boolean")
        .Default(false),
    Published<&TDA_Grid::GetParentFont, &TDA_Grid::SetGridParentFont>(u"ParentFont", u"Boolean")
        .Default(true),
    Published<&TDA_Grid::ParentBackground, &TDA_Grid::SetParentBackground>(u"ParentBackground",
                                                                           u"Boolean")
        .Default(false),
    Published<&TDA_Grid::GetVisible, &TDA_Grid::SetGridVisible>(u"Visible", u"Boolean")
        .Default(true),
    // Where the grid sits, its menu and hints: the layer's usual rows (DA_PublishedRows.h), last,
    // so forms stored before them read the same.
    DA_PlacementRows())
