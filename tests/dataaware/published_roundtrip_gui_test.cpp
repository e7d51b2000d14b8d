// Every data-aware control and the data source keep, through a stored form, every setting its user made: each row set away from what a new component has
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

using testsupport::TRoundTripCase;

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
    RegisterComponentClass<TImageList>();
    RegisterComponentClass<TPopupMenu>();
    RegisterComponentClass<TDA_DataSource>();
    RegisterComponentClass<TDA_Connection>();
    RegisterComponentClass<TDA_Transaction>();
    RegisterComponentClass<TDA_Query>();
    RegisterComponentClass<TDA_Edit>();
  }
  void TearDown() override { Forms.clear(); }
  TComponent* NewForm() {
    Forms.push_back(std::make_unique<TForm>(nullptr));
    return Forms.back().get();
  }
  static TComponent* MakeReference(const String& PropClass, TComponent* Form) {
    const String Name = u"Ref" + PropClass.substr(1);
    if (TComponent* Old = Form->FindComponent(Name)) return Old;
    TComponent* C = nullptr;
    if (PropClass == u"TCustomImageList" || PropClass == u"TImageList") C = new TImageList(Form);
    else if (PropClass == u"TPopupMenu") C = new TPopupMenu(Form);
    else if (PropClass == u"TDA_DataSource") C = new TDA_DataSource(Form);
    else if (PropClass == u"TDA_Connection") C = new TDA_Connection(Form);
    else if (PropClass == u"TDA_Transaction") C = new TDA_Transaction(Form);
    else if (PropClass == u"TWinControl") C = new TDA_Edit(Form);
    else if (PropClass == u"TDA_Statement" || PropClass == u"TDA_Dataset" ||
             PropClass == u"TDA_BDataset")
      C = new TDA_Query(Form);
    if (C) C->SetName(Name);
    return C;
  }
  std::vector<std::unique_ptr<TForm>> Forms;
};

template <class T>
TRoundTripCase Case(std::vector<const Char*> Rows, std::map<String, const char*> Skip = {}) {
  RegisterComponentClass<T>();
  return {T::StaticClass(), std::move(Rows), std::move(Skip)};
}

// Rows the round trip leaves alone, and why.
const char* const NoParent = "a place in the tab order needs a parent, which the stream does not carry";
const char* const ParentColour = "true hands the colour to the parent: the own colour is the row tested";
const char* const Automation = "with the tab-stop automation on (its own row) the automation decides";

TEST_F(DataPublishedRoundTrip, EveryDataClassKeepsEveryRow) {
  const std::map<String, const char*> Field{
      {u"TabOrder", NoParent}, {u"ParentColor", ParentColour}, {u"TabStop", Automation}};
  auto With = [&Field](std::map<String, const char*> More) {
    More.insert(Field.begin(), Field.end());
    return More;
  };
  const std::vector<TRoundTripCase> Cases{
      Case<TDA_Edit>(Usual({u"DataSource", u"DataField", u"BiDiMode", u"Color", u"Font"}), Field),
      Case<TDA_Memo>(Usual({u"DataSource", u"DataField", u"BiDiMode"}),
                     With({{u"MaxLength", "follows the column's length once the data source is "
                                          "set"}})),
      Case<TDA_CheckBox>(Usual({u"DataSource", u"DataField"}), Field),
      Case<TDA_ComboBox>(Usual({u"DataSource", u"DataField"}), Field),
      Case<TDA_LookupCombo>(Usual({u"DataSource"}), Field),
      Case<TDA_Grid>(Usual({u"DataSource"}),
                     With({{u"AlwaysShowEditor", "needs editing options another row sets"},
                           // Open: a grid read with BorderRows 1 refuses it ("Fixed row count
                           // must be less than row count") before its data source is set.
                           {u"BorderRows", "refused while the grid is read; see the note"}})),
      Case<TDA_Label>({u"Align", u"Anchors", u"Constraints", u"FocusControl", u"PopupMenu"}),
      Case<TDatePick>({}),
      Case<TDA_DataSource>({u"Dataset"},
                           {{u"DA_Session", "a session is the program's, not the form's"},
                            {u"Version", "shows the library's version; setting it changes nothing"},
                            {u"_DataLinkCount", "a count shown, set by nothing"}}),
  };
  for (const TRoundTripCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Class->ClassName()));
    const auto R = testsupport::RoundTripClass(
        C, [this] { return NewForm(); }, &DataPublishedRoundTrip::MakeReference);
    for (const auto& M : R.Missing) ADD_FAILURE() << "not published: " << M;
    for (const auto& U : R.Unset) ADD_FAILURE() << "could not be set: " << U;
    for (const auto& L : R.Lost) ADD_FAILURE() << "lost: " << L;
  }
}

}  // namespace
