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
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "PublishedRoundTrip.h"

using testsupport::TClassRows;

namespace {

// The rows every data-aware control shares.
std::vector<const Char*> Usual(std::initializer_list<const Char*> More) {
  std::vector<const Char*> Rows{u"Align",    u"Anchors",       u"Constraints", u"Enabled",
                                u"PopupMenu", u"ParentShowHint", u"ShowHint",   u"TabOrder",
                                u"Visible"};
  Rows.insert(Rows.end(), More);
  return Rows;
}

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
  TComponent* NewForm() {
    Forms.push_back(std::make_unique<TForm>(nullptr));
    return Forms.back().get();
  }
  // The components the reference rows ask for, one per row, named after their class: a registered
  // class by its factory, a base class by a class that stands for it.
  static TComponent* MakeReference(const String& PropClass, TComponent* Form) {
    const String Name = testsupport::FreeName(Form, u"Ref" + PropClass.substr(1));
    TComponent* C = nullptr;
    if (PropClass == u"TCustomImageList") C = new TImageList(Form);
    else if (PropClass == u"TWinControl") C = new TDA_Edit(Form);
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
const char* const NoParent = "a place in the tab order needs a parent, which the stream does not carry";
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

TEST_F(DataPublishedRoundTrip, EveryRegisteredDataClassKeepsEveryRow) {
  const std::map<String, const char*> Field{
      {u"TabOrder", NoParent}, {u"ParentColor", ParentColour}, {u"TabStop", Automation}};
  auto With = [&Field](std::map<String, const char*> More) {
    More.insert(Field.begin(), Field.end());
    return More;
  };
  // The rows each class must publish; the round trip sets every published row, listed or not.
  const std::map<String, TClassRows> Table{
      {u"TDA_Edit", {Usual({u"DataSource", u"DataField", u"BiDiMode", u"Color", u"Font"}), Field}},
      {u"TDA_Memo",
       {Usual({u"DataSource", u"DataField", u"BiDiMode"}),
        With({{u"MaxLength", "follows the column's length once the data source is set"}})}},
      {u"TDA_CheckBox", {Usual({u"DataSource", u"DataField"}), Field}},
      {u"TDA_ComboBox", {Usual({u"DataSource", u"DataField"}), Field}},
      {u"TDA_LookupCombo", {Usual({u"DataSource", u"CustomPopup"}), Field}},
      {u"TDA_Grid",
       {Usual({u"DataSource"}),
        With({{u"AlwaysShowEditor", "needs editing options another row sets"}})}},
      {u"TDA_Label", {{u"Align", u"Anchors", u"Constraints", u"FocusControl", u"PopupMenu"}}},
      {u"TDatePick", {}},
      {u"TDA_DataSource",
       {{u"AnnounceFocus", u"AutoEdit", u"AutoInsert", u"Dataset", u"Enabled"},
        {{u"DA_Session", "a session is the program's, not the form's"},
         {u"Version", Version},
         {u"_DataLinkCount", Counter}}}},
      {u"TDA_ClientLib", {}},
      {u"TDA_Session", {}},
      // Params travels as a defined property of its own: its lines are the rows that view it
      // (Username, PageSize, SQLDialect, …), compared one by one.
      {u"TDA_Connection",
       {{u"AliasName", u"KeepAliveInterval", u"KeepConnection", u"AnnounceFocus",
         u"CacheStatementHandles", u"DefaultTransaction", u"EscapeCharacter", u"DefaultNoCase",
         u"LoginPrompt", u"LoginAttempts", u"PasswordStorage", u"SQLDialect", u"DatabaseName",
         u"Username", u"PageSize", u"SchemaCacheDir", u"Connected", u"MacroBegin", u"MacroEnd",
         u"ParameterOrder"},
        {{u"Connected", Action}, {u"Version", Version}}}},
      {u"TDA_Database",
       {{u"AutoCommit", u"ReadOnly", u"Isolation", u"RecVersion", u"LockTimeout", u"LockWait",
         u"TimeoutProps"},
        {{u"Connected", Action},
         {u"Version", Version},
         {u"DefaultTransaction", "the database's own transaction, never stored: the settings of "
                                 "it the database publishes are the database's own rows"}}}},
      {u"TDA_Transaction",
       {{u"DA_Connection", u"DA_Connection1", u"DA_Connection2", u"AutoCommit",
         u"AutoCommitRetains", u"ServerAutoCommit", u"NoAutoUndo", u"AnnounceFocus", u"ReadOnly",
         u"Isolation", u"RecVersion", u"LockTimeout", u"LockWait", u"TimeoutProps"},
        {{u"Version", Version}}}},
      {u"TDA_DSQL",
       {{u"Prepared"},
        {{u"Prepared", Action}, {u"Version", Version}, {u"_StatementLinkCount", Counter}}}},
      {u"TDA_Query",
       {{u"Active", u"Prepared", u"SQL", u"DA_Connection", u"DA_Transaction", u"MasterSource",
         u"Filter", u"Filtered"},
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
      Table, LeftOut, [this] { return NewForm(); }, &DataPublishedRoundTrip::MakeReference);
}

}  // namespace
