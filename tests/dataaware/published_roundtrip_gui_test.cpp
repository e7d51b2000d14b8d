// Every component class the data-access library and its controls register keeps, through a
// stored form, every setting its user made: each row set away from what a new component has
// (the references to other components of the form included), the form written, read into an
// empty form, every row compared. Beside it, the rows each class must publish.
#include <gtest/gtest.h>

#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_DatePick.h"
#include "DA_Edit.h"
#include "DA_Grid.h"
#include "DA_Label.h"
#include "DA_LookupCombo.h"
#include "DA_Memo.h"
#include "DA_Query.h"
#include "DA_StatementLink.h"
#include "DA_Transaction.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "PublishedRoundTrip.h"

using testsupport::TClassRows;

namespace {

// The usual rows of a windowed data-aware control: where it sits, its menu and hints, how it
// looks, and the size limits' own rows.
std::vector<const Char*> Usual(std::initializer_list<const Char*> More) {
  std::vector<const Char*> Rows{
      u"Align", u"Anchors", u"BiDiMode", u"Color", u"Constraints", u"Constraints.MinWidth",
      u"Constraints.MinHeight", u"Constraints.MaxWidth", u"Constraints.MaxHeight", u"Ctl3D",
      u"Enabled", u"Font", u"Font.Color", u"Font.Style", u"ParentBiDiMode", u"ParentColor",
      u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ShowHint", u"TabOrder", u"TabStop",
      u"Visible"};
  Rows.insert(Rows.end(), More);
  return Rows;
}

// The automatic label's rows (its font a storable font description of its own).
const std::initializer_list<const Char*> AutoLabelRows{
    u"AutoLabel", u"AutoLabel.Kind", u"AutoLabel.Caption", u"AutoLabel.Suffix",
    u"AutoLabel.RelativePosition", u"AutoLabel.Margin", u"AutoLabel.Spacing", u"AutoLabel.Model",
    u"AutoLabel.Options", u"AutoLabel.Transparent", u"AutoLabel.Color", u"AutoLabel.Font",
    u"AutoLabel.Font.Charset", u"AutoLabel.Font.Color", u"AutoLabel.Font.Height",
    u"AutoLabel.Font.Name", u"AutoLabel.Font.Pitch", u"AutoLabel.Font.Style",
    u"AutoLabel.Font.Size"};

std::vector<const Char*> Join(std::vector<const Char*> Rows,
                              std::initializer_list<const Char*> More) {
  Rows.insert(Rows.end(), More);
  return Rows;
}

// The transaction's timeout settings, a nested object of its own (the database's too).
const std::initializer_list<const Char*> TimeoutRows{
    u"TimeoutProps", u"TimeoutProps.AllowCheckOAT", u"TimeoutProps.Attempt",
    u"TimeoutProps.AttemptMaxRows", u"TimeoutProps.AttemptTicks", u"TimeoutProps.AttemptRetry",
    u"TimeoutProps.PromptUser", u"TimeoutProps.PromptUserDuration", u"TimeoutProps.PromptUserRetry",
    u"TimeoutProps.ForceClosed"};

// A statement's column presentation lists.
const std::initializer_list<const Char*> ColumnListRows{
    u"ColumnAttributes", u"FieldsAlignment", u"FieldsCharCase", u"FieldsDisplayFormat",
    u"FieldsDisplayLabel", u"FieldsGridLabel", u"FieldsGridTitleHint", u"FieldsDisplayWidth",
    u"FieldsEditMask", u"FieldsIndex", u"FieldsReadOnly", u"FieldsTrimming", u"FieldsVisible"};

// The connection's rows; the database has them all.
const std::initializer_list<const Char*> ConnectionRows{
    u"DA_Session", u"AliasName", u"KeepAliveInterval", u"KeepConnection", u"AnnounceFocus",
    u"CacheStatementHandles", u"DefaultTransaction", u"EscapeCharacter", u"FieldEntryTypes",
    u"DefaultNoCase", u"DefaultNoLengthCheck", u"DefaultNoTrailing", u"DefaultNoTrimming",
    u"LocalDatabasePrefix", u"LoginCaption", u"LoginHelpContext", u"LoginSQLRoleList",
    u"LoginSQLRolePrefix", u"LoginUsernamePrefix", u"LoginPrompt", u"LoginAborted",
    u"LoginAbortedShowMessage", u"LoginAttempts", u"LoginDBReadOnly", u"LoginRegKey",
    u"Username", u"Password", u"PasswordStorage", u"TrustedAuthOnly", u"Server", u"SQLDialect",
    u"SQLRole", u"Path", u"License", u"SysDBA", u"CharSet", u"ColumnAttributes", u"ColumnCoding",
    u"DefaultValues", u"FieldsAlignment", u"FieldsCharCase", u"FieldsDisplayLabel",
    u"FieldsGridLabel", u"FieldsGridTitleHint", u"FieldsDisplayFormat", u"FieldsDisplayWidth",
    u"FieldsEditMask", u"FieldsReadOnly", u"FieldsTrimming", u"FieldsVisible", u"GeneratorLinks",
    u"MessageFile", u"Protocol", u"ForcedWrites", u"DBKeyScope", u"ReservePageSpace",
    u"DatabaseName", u"PageSize", u"SweepInterval", u"SchemaCacheDir", u"Connected",
    u"MacroBegin", u"MacroEnd", u"ParameterOrder", u"InstanceName", u"_ConnectionLinkCount",
    u"_TransactionCount", u"_StatementCount", u"_DatasetCount"};

struct DataPublishedRoundTrip : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    // The window layer's classes the reference rows name: registered so that the references
    // read back (the libraries register only their own classes).
    for (TClass C : WindowLayerClasses) EXPECT_EQ(GetClass(C->ClassName()), nullptr);
    RegisterComponentClass<TImageList>();
    RegisterComponentClass<TPopupMenu>();
  }
  void TearDown() override { Forms.clear(); }
  // A form holding one windowed control, so that a control placed beside it has a place in
  // the tab order to move to (the form read into holds it too: it is read into, not made).
  TComponent* NewForm() {
    Forms.push_back(std::make_unique<TForm>(nullptr));
    TForm* F = Forms.back().get();
    auto* Sibling = new TWinControl(F);
    Sibling->SetName(u"Sibling");
    Sibling->SetParent(F);
    return F;
  }
  // The control under test sits on the form, as a user places it.
  static void PlaceOnForm(TComponent* Subject, TComponent* Form) {
    if (auto* C = dynamic_cast<TControl*>(Subject)) C->SetParent(static_cast<TForm*>(Form));
  }
  // The components the reference rows ask for, one per row, named after their class: a registered
  // class by its factory, a base class by a class that stands for it.
  static TComponent* MakeReference(const String& PropClass, TComponent* Form) {
    const String Name = testsupport::FreeName(Form, u"Ref" + PropClass.substr(1));
    TComponent* C = nullptr;
    if (PropClass == u"TCustomImageList") C = new TImageList(Form);
    else if (PropClass == u"TWinControl" || PropClass == u"TControl") C = new TDA_Edit(Form);
    // The lookup combo's CustomPopup row: a grid of the form.
    else if (PropClass == u"TDA_CustomGrid") C = new TDA_Grid(Form);
    // The connection's DefaultTransaction row: a transaction, held as the component base.
    else if (PropClass == u"TDA_Component") C = new TDA_Transaction(Form);
    else if (PropClass == u"TDA_Statement" || PropClass == u"TDA_Dataset" ||
             PropClass == u"TDA_BDataset")
      C = new TDA_Query(Form);
    else if (TComponentFactory Make = GetComponentFactory(GetClass(PropClass))) C = Make(Form);
    if (C) C->SetName(Name);
    return C;
  }
  const std::vector<TClass> WindowLayerClasses{TImageList::StaticClass(),
                                               TPopupMenu::StaticClass()};
  std::vector<std::unique_ptr<TForm>> Forms;
};

// Rows the round trip leaves alone, and why.
const char* const ParentColour = "true hands the colour to the parent: the own colour is the row tested";
const char* const Automation = "with the tab-stop automation on (its own row) the automation decides";
const char* const Version = "shows the library's version; setting it changes nothing";
const char* const Counter = "a count shown, set by nothing";
// The rows that start work against a database (attach, prepare, open): this test has no
// database, and the work fails or asks for a login. A stored module with them on comes back
// connected, open and prepared on the embedded database in
// tests/dataaccess/dataset/query_db_test.cpp (AStoredSessionComesBackConnectedOpenAndPrepared).
const char* const Action = "starts work against a database, which this test has none of";
const char* const TreeView = "the tree view's state: published, never stored";
// Rows a control of its kind usually has that a class does not publish. The events are in no table:
// a property table holds values, and handlers are set in code.
const char* const NoLayer = "the window layer has no such setting";
const char* const FromColumn =
    "set from the bound column at every state change of the link: a stored value would be "
    "overwritten";

TEST_F(DataPublishedRoundTrip, EveryRegisteredDataClassKeepsEveryRow) {
  const std::map<String, const char*> Field{
      {u"ParentColor", ParentColour}, {u"TabStop", Automation}};
  auto With = [&Field](std::map<String, const char*> More) {
    More.insert(Field.begin(), Field.end());
    return More;
  };
  // The usual rows a windowed control of the layer cannot have.
  const std::map<String, const char*> Windowed{{u"DragCursor", NoLayer},
                                               {u"DragKind", NoLayer},
                                               {u"DragMode", NoLayer},
                                               {u"ParentCtl3D", NoLayer},
                                               {u"ParentBackground", NoLayer}};
  auto Without = [&Windowed](std::map<String, const char*> More) {
    More.insert(Windowed.begin(), Windowed.end());
    return More;
  };
  // The usual ones but a row the class does publish.
  auto WithoutBut = [&Windowed](const Char* Published) {
    std::map<String, const char*> Rows = Windowed;
    Rows.erase(Published);
    return Rows;
  };
  // The rows every control bound to a column or parameter shares.
  const auto FieldRows = [](std::vector<const Char*> Rows) {
    return Join(std::move(Rows), {u"DataField", u"DataSource", u"IgnoreColorScheme",
                                  u"SearchWithMask", u"SearchAlways", u"ParamName",
                                  u"PreventEditing", u"PreventInserting", u"PreventSearching",
                                  u"ReadOnly", u"TabStopAutomation"});
  };
  // The rows each class must publish; the round trip sets every published row, listed or not.
  const std::map<String, TClassRows> Table{
      {u"TDA_Edit",
       {Join(FieldRows(Usual(AutoLabelRows)),
             {u"BorderStyle", u"ButtonStyle", u"PasswordChar", u"DataOffset", u"DataOffsetLen",
              u"AlwaysShowButton", u"ButtonImageList", u"ButtonImageIndex",
              u"ButtonImageIndexDisabled", u"ButtonImageIndexPressed", u"AutoSelect",
              u"AutoSize", u"HideSelection"}),
        Field,
        Without(
            {{u"OEMConvert", NoLayer}, {u"CharCase", FromColumn}, {u"MaxLength", FromColumn}})}},
      {u"TDA_Memo",
       {Join(FieldRows(Usual(AutoLabelRows)),
             {u"AllowCRLF", u"AutoDisplay", u"BorderStyle", u"AutoSelect", u"AutoSize",
              u"HideSelection", u"MaxLength", u"ScrollBars", u"WantReturns", u"WantTabs",
              u"WordWrap", u"ParentBackground"}),
        With({{u"MaxLength", "follows the column's length once the data source is set"}}),
        [&] {
          auto Rows = WithoutBut(u"ParentBackground");
          Rows.emplace(u"OEMConvert", NoLayer);
          return Rows;
        }()}},
      {u"TDA_CheckBox",
       {Join(FieldRows(Usual({})),
             {u"BorderStyle", u"Alignment", u"Caption", u"AllowGrayed", u"DisplayLabelAsCaption",
              u"DataOffset", u"CustomValChecked", u"CustomValUnchecked", u"CustomValGrayed"}),
        Field, Without({})}},
      {u"TDA_ComboBox",
       {Join(FieldRows(Usual(AutoLabelRows)),
             {u"BorderStyle", u"Style", u"DropDownCount", u"ItemHeight", u"Items", u"ItemValues",
              u"Sorted"}),
        Field, Without({})}},
      {u"TDA_LookupCombo",
       {Join(Usual(AutoLabelRows),
             {u"DataSource", u"DisplayField", u"DropDownCount", u"DropDownWidth",
              u"PopupAlignment", u"DropDownAlign", u"PopupColor", u"PopupFixedColor",
              u"AutoDropDown", u"SearchKeyByKey", u"SeekNearest", u"AllowTimeout",
              u"ClearSelectionOnExit", u"CustomPopup", u"ShowButton", u"TabStopAutomation",
              u"ReadOnly", u"PreventEditing", u"PreventInserting", u"PreventDeleting",
              u"PreventSearching", u"IgnoreColorScheme", u"DefaultRowHeight", u"ColLines",
              u"RowLines", u"FixedColLines", u"FixedRowLines", u"IndicateOrdering",
              u"IndicateRow", u"IndicateSelected", u"IndicateTitles", u"GridLinks",
              u"AutoSelect", u"BorderStyle"}),
        Field, Without({})}},
      {u"TDA_Grid",
       {Join(Usual({}),
             {u"BorderStyle", u"DrawingStyle", u"FixedColor", u"GridLineWidth", u"DataSource",
              u"IgnoreColorScheme", u"ReadOnly", u"PreventDeleting", u"PreventEditing",
              u"PreventInserting", u"PreventSearching", u"TabStopAutomation", u"GridLinks",
              u"EditLinks", u"EditLinksAuto", u"TabStopLinks", u"FixedDataCols", u"BorderRows",
              u"BorderCols", u"StretchColumn", u"ListBoxStyle", u"NoVertScrollBar",
              u"RowIndicatorColWidth", u"DefaultRowHeight", u"DefaultColWidth",
              u"TitleAlignment", u"TitleHints", u"ColMoving", u"ColSizing", u"ColLines",
              u"FixedColLines", u"RowLines", u"FixedRowLines", u"RowSelect", u"AlwaysShowEditor",
              u"DrawFocusSelected", u"ThumbTracking", u"TrackGridRow", u"EditorBorderStyle",
              u"Ctl3DShallow", u"DefDrawBefore", u"IndicateBooleans", u"IndicateOrdering",
              u"IndicateRow", u"IndicateSelected", u"IndicateConflicts", u"IndicateHighlight",
              u"IndicateTitles", u"IndicateLongTitle", u"IndicateLongCellText",
              u"IndicateLongCellHint", u"DrawCellTextOptions", u"DrawTitleTextOptions",
              u"CurrentRowColor", u"CurrentRowFont", u"OrderingColor", u"OrderingFont",
              u"FixedFont", u"CustomGlyphs", u"CustomGlyphsSupplied", u"ImageList",
              u"ImageIndexes", u"TreeOptions", u"AllowIncSearch", u"AllowTimeout",
              u"SearchKeyByKey", u"SeekNearest", u"IncSearchHotKey", u"NavigateOptions",
              u"TabMovesOut", u"AllowDropFiles", u"ToggleOnDblClick", u"ParentBackground"}),
        With({{u"AlwaysShowEditor", "needs editing options another row sets"}}),
        // The layer keeps a parent's background as a control style, which the grid stores.
        WithoutBut(u"ParentBackground")}},
      {u"TDA_Label",
       {{u"Align", u"Anchors", u"BiDiMode", u"Color", u"Constraints", u"Constraints.MinWidth",
         u"Constraints.MaxHeight", u"Enabled", u"Font", u"ParentBiDiMode", u"ParentColor",
         u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ShowHint", u"Visible", u"DotLeader",
         u"Suffix", u"SuffixBeforeDots", u"CharCase", u"Transparent", u"Alignment",
         u"ShowAccelChar", u"Layout", u"WordWrap", u"Caption", u"FocusControl", u"AutoSize",
         u"UseZOZLabel", u"UseZOZBold"},
        {},
        {{u"DragCursor", NoLayer}, {u"DragKind", NoLayer}, {u"DragMode", NoLayer}}}},
      {u"TDatePick",
       {{u"Options", u"StartDay", u"FirstWeek", u"DayOfWeekStrLen", u"IncCellWidth",
         u"IncCellHeight", u"DrawYearArrow", u"ChangeOnMonthClick", u"TodayButtonCaption",
         u"ClearButtonCaption", u"NormalCellLineColor", u"SelectedCellColor",
         u"SelectedCellFontColor", u"NormalCellColor", u"DifMonthFontColor",
         u"NormalCellFontColor", u"TodayCellColor", u"TopPanelColor", u"TopPanelFontColor",
         u"ArrowColor", u"Enabled", u"Font", u"ParentFont", u"Visible"}}},
      {u"TDA_DataSource",
       {{u"DA_Session", u"Version", u"AnnounceFocus", u"AllowFocus", u"AutoEdit", u"AutoInsert",
         u"Dataset", u"Enabled", u"_DataLinkCount"},
        {{u"DA_Session", "a session is the program's, not the form's"},
         {u"Version", Version},
         {u"_DataLinkCount", Counter}}}},
      {u"TDA_ClientLib", {{u"Filename"}}},
      {u"TDA_Session",
       {{u"AllowDefaultConnection", u"AllowDefaultTransaction", u"DefaultConnection",
         u"EditingColor", u"InsertingColor", u"DeletingColor", u"SearchingColor",
         u"ReadOnlyColor", u"SelectedColor", u"InvalidColor", u"PreparedColor", u"BrowsingColor",
         u"StoreActive", u"TimerInterval", u"RestoreCursorTicks", u"UseCursor", u"DA_ClientLib"}}},
      // Params travels as a defined property of its own: its lines are the rows that view it
      // (Username, PageSize, SQLDialect, …), compared one by one.
      {u"TDA_Connection",
       {Join(ConnectionRows, {u"Version"}),
        {{u"Connected", Action}, {u"Version", Version}},
        {{u"Params", "travels as a value of its own, which leaves out the password lines the "
                     "storage does not keep: a published list would write them all"}}}},
      {u"TDA_Database",
       {Join(Join(ConnectionRows, TimeoutRows),
             {u"Version", u"AutoCommit", u"ReadOnly", u"Isolation", u"RecVersion",
              u"LockTimeout", u"LockWait", u"_TransactionLinkCount"}),
        {{u"Connected", Action},
         {u"Version", Version},
         {u"DefaultTransaction", "the database's own transaction, never stored: the settings of "
                                 "it the database publishes are the database's own rows"}},
        {{u"Params", "travels as a value of its own, as the connection's does"}}}},
      {u"TDA_Transaction",
       {Join(TimeoutRows,
             {u"DA_Session", u"Version", u"DA_Connection", u"DA_Connection1", u"DA_Connection2",
              u"AutoCommit", u"AutoCommitRetains", u"ServerAutoCommit", u"NoAutoUndo",
              u"ConfirmCancelPrompt", u"ConfirmClosePrompt", u"AnnounceFocus", u"ReadOnly",
              u"Isolation", u"RecVersion", u"LockTimeout", u"LockWait", u"_TransactionLinkCount",
              u"_ConnectionCount", u"_StatementCount", u"_DatasetCount"}),
        {{u"Version", Version}}}},
      // A link a form holds to follow a transaction (and, with ReceiveFocus, the session's
      // focused one): the stored form must make it again and keep both rows.
      {u"TDA_TransactionLink", {{u"DA_Transaction", u"ReceiveFocus"}, {{u"Version", Version}}}},
      {u"TDA_DSQL",
       {Join(ColumnListRows,
             {u"DA_Session", u"Version", u"DA_Connection", u"DatabaseName", u"DA_Transaction",
              u"SQL", u"Params", u"Prepared", u"ParamChar", u"ParamCheck", u"StoredProcHasDML",
              u"TreatSingletonEmptySetAsEof", u"KeepSQLHistory", u"SetParamAttribs",
              u"CalculatedFields", u"CalculateAllFields", u"_StatementLinkCount"}),
        {{u"Prepared", Action}, {u"Version", Version}, {u"_StatementLinkCount", Counter}}}},
      {u"TDA_Query",
       {Join(ColumnListRows,
             {u"DA_Session", u"Version", u"DatabaseName", u"DA_Connection", u"DA_Transaction",
              u"DA_TransForUpdates", u"SQL", u"Params", u"Prepared", u"Active",
              u"SetParamAttribs", u"Hints", u"CalculatedFields", u"CalculateAllFields",
              u"_StatementLinkCount",
              u"AutoFetchAll", u"AutoFetchFirst", u"CallbackCaption", u"CallbackInc",
              u"CallbackInitInt", u"CallbackRefreshInt", u"MaxRows", u"MaxTicks",
              u"FetchWholeRows", u"CurBufferTimeout", u"Unidirectional", u"CommitAction",
              u"RefreshAction", u"RefreshOnParamChange", u"ReadOnly", u"PreventEditing",
              u"PreventInserting", u"PreventDeleting", u"PreventSearching", u"RequestLive",
              u"CheckRequired", u"AutoPostDelete", u"ConfirmDeletePrompt", u"PessimisticLocking",
              u"ColorScheme", u"EditSQL", u"InsertSQL", u"DeleteSQL", u"LockSQL",
              u"UpdateModeDelete", u"UpdateModeEdit", u"UpdateModeInsert", u"SearchedEdits",
              u"SearchedDeletes", u"PreparedEdits", u"PreparedInserts", u"PreparedDeletes",
              u"CachedUpdates", u"CachedUpdatesUpdateModeDelete", u"CachedUpdatesUpdateModeEdit",
              u"CachedUpdatesUpdateModeInsert", u"BufferSynchroFlags", u"DMLCacheFlags",
              u"DefaultValues", u"GeneratorLinks", u"GetServerDefaults", u"KeyLinks",
              u"KeyLinksAutoDefine", u"KeyDescLinks", u"KeySeeking", u"KeySource",
              u"KeyRelation", u"SQLCustomKeySelect", u"MasterSource", u"MasterLinks",
              u"MasterParamLinks", u"MasterSearch", u"MasterSearchFlags", u"JoinLinks",
              u"OrderingItemNo", u"OrderingItems", u"OrderingLinks", u"SearchingLinks",
              u"Filter", u"Filtered", u"FilterOptions", u"FilterPlan", u"FilterDeletedRecords",
              u"IncSearchKeyInt", u"IncSearchSeekInt", u"IsTree", u"TreeTrash",
              u"TreeExpandLevel", u"_DataSourceCount"}),
        {{u"Active", Action},
         {u"Prepared", Action},
         {u"Version", Version},
         {u"_StatementLinkCount", Counter},
         {u"_DataSourceCount", Counter},
         {u"CachedUpdates", "refused while PessimisticLocking (its own row, set before) is on"},
         {u"IsTree", TreeView},
         {u"TreeTrash", TreeView},
         {u"TreeExpandLevel", TreeView}}}},
  };
  std::map<String, const char*> LeftOut;
  for (TClass C : WindowLayerClasses)
    LeftOut[C->ClassName()] = "the window layer's, registered by this test for the references";
  testsupport::RoundTripRegistry(
      Table, LeftOut, [this] { return NewForm(); }, &DataPublishedRoundTrip::MakeReference,
      &DataPublishedRoundTrip::PlaceOnForm);
}

// A component a row refers to can go while the form lives (a menu, an image list, a data source
// freed by the program): every such row, nested ones included, lets go of it, so that the form
// stored afterwards names nothing that is gone.
TEST_F(DataPublishedRoundTrip, AFreedComponentLeavesNoRowReferringToIt) {
  std::map<String, const char*> LeftOut;
  for (TClass C : WindowLayerClasses) LeftOut[C->ClassName()] = "the window layer's";
  for (const std::string& Fault : testsupport::FreedReferencesKept(
           LeftOut, [this] { return NewForm(); }, &DataPublishedRoundTrip::MakeReference))
    ADD_FAILURE() << Fault;
}

}  // namespace
