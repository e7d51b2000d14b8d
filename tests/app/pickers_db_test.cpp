// The file-kind and organisation pickers shown modally from the main window's buttons, driven
// through the window layer's mouse and close requests while their modal loop runs, on settings
// tables in an embedded database.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DA_Column.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "EmbeddedDatabase.h"
#include "TestPaths.h"
#include "VOredir.h"
#include "VOredirPick.h"
#include "dialog_answers.h"
#include "modal_driver.h"

#include <fstream>

using namespace app;

namespace {

std::string Script() {
  std::ifstream In(MORVELT_SOURCE_DIR + "/scripts/demo/vesk-tables.sql");
  std::string S;
  for (std::string L; std::getline(In, L);)
    if (L.rfind("--", 0) != 0) S += L + "\n";
  for (const char* T : {"PKS", "PKB"})
    for (int Org : {600804, 600802, 600803})
      S += std::string("INSERT INTO ") + T + " (CISLO_ORG) VALUES (" + std::to_string(Org) + ");";
  S += "INSERT INTO PKA (CISLO_ORG) VALUES (700001);";
  S += "INSERT INTO PKA (CISLO_ORG) VALUES (700002);";
  return S;
}

// The picker driver records what the picker listed and its caption when it came up.
class TPickerDriver : public TModalDriver<TForm> {
public:
  explicit TPickerDriver(std::vector<TStep> Steps) : TModalDriver<TForm>(std::move(Steps)) {
    Accept = [](TForm* F) {
      return dynamic_cast<TFrVOredirOrg*>(F) || dynamic_cast<TFrVOredirDesI*>(F);
    };
    OnFirst = [this](TForm* F) {
      auto* Org = dynamic_cast<TFrVOredirOrg*>(F);
      TWinControl* G = Org ? Org->Rg : static_cast<TFrVOredirDesI*>(F)->RgDesink;
      Caption = F->Caption();
      Items = Polozky(G);
      Centre = {F->Left() + F->Width() / 2, F->Top() + F->Height() / 2};
      TopLeft = {F->Left(), F->Top()};
      EXPECT_EQ(Vybrano(G), -1) << "no item is selected when the picker comes up";
    };
  }
  std::vector<String> Items;
  String Caption;
  TPoint Centre{-1, -1};  // of the picker as it came up
  TPoint TopLeft{-1, -1};
};

TControl* Item(TForm* F, Integer I) {
  auto* Org = dynamic_cast<TFrVOredirOrg*>(F);
  return Polozka(Org ? Org->Rg : static_cast<TFrVOredirDesI*>(F)->RgDesink, I);
}
void Click(TForm* F, Integer I) { F->SimulateClick(Item(F, I), 5, 5); }
void DoubleClick(TForm* F, Integer I) {
  TControl* B = Item(F, I);
  F->SimulateClick(B, 5, 5);
  F->SimulateMouseDown(B, 5, 5, mbLeft, true);
  F->SimulateMouseUp(B, 5, 5);
}
void SystemClose(TForm* F) { F->SimulateCloseRequest(); }
// One key per step: the picker must still be open for the next one.
std::vector<TModalDriver<TForm>::TStep> Keys(std::initializer_list<Word> Ks) {
  std::vector<TModalDriver<TForm>::TStep> Steps;
  for (Word K : Ks) Steps.push_back([K](TForm* F) { F->SimulateKey(K); });
  return Steps;
}

class PickersDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }

  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Application->Initialize();
    Dlg.emplace();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Form = new TFrVOredir(nullptr);
    Form->SetTables(Query(u"select * from pks"), Query(u"select * from pkb"),
                    Query(u"select * from pka"));
  }
  void TearDown() override {
    delete Form;
    for (TDA_Query* Q : Queries) delete Q;
    Dlg.reset();
    EmbeddedSessionTest::TearDown();  // with the connection
  }
  TDA_Query* Query(const String& Sql) {
    auto* Q = new TDA_Query(nullptr);
    Q->SetConnection(Db);
    Q->SetSQLText(Sql);
    Queries.push_back(Q);
    return Q;
  }
  static String Cislo(TDA_Dataset* T) { return T->FieldByName(u"CISLO_ORG")->AsString(); }

  std::optional<TDialogs> Dlg;
  TDA_Database* Db = nullptr;
  TFrVOredir* Form = nullptr;
  std::vector<TDA_Query*> Queries;
};

}  // namespace

TEST_F(PickersDbTest, AnOrganisationIsChosenByADoubleClickOnlyAndLabelled) {
  struct Case {
    std::function<void()> Press;
    TDA_Dataset* Table;
    TControl* Label;
    const char16_t* Caption;
    std::vector<String> Items;
    Integer Choice;
    const char16_t* Expected;
  };
  const std::vector<Case> Cases{
      {[this] { Form->BtnInkOrgClick(nullptr); }, Form->TabPks(), HeadingControl(Form->LbCOrgInk),
       u"Volba organizace", {u"600804", u"600802", u"600803"}, 1, u"Organizace číslo 600802"},
      {[this] { Form->BtnOrgPkbClick(nullptr); }, Form->TabPkb(), HeadingControl(Form->LbCOrgPkb),
       u"Volba podavatele", {u"600804", u"600802", u"600803"}, 0, u"Číslo podavatele 600804"},
      {[this] { Form->BtnOrgPkaClick(nullptr); }, Form->TabPka(), HeadingControl(Form->LbCOrgPka),
       u"Volba podavatele", {u"700001", u"700002"}, 1, u"Číslo podavatele 700002"},
  };
  for (const Case& c : Cases) {
    const Integer Other = c.Choice == 0 ? 1 : 0;
    Integer MarkedAfterClick = -2;
    TPickerDriver Driver({
        // A single click marks an item and the window stays.
        [&](TForm* F) {
          Click(F, Other);
          MarkedAfterClick = Vybrano(static_cast<TFrVOredirOrg*>(F)->Rg);
        },
        [&](TForm* F) { DoubleClick(F, c.Choice); },
    });
    c.Press();
    const std::string Name = StringToUtf8(c.Caption) + " " + StringToUtf8(c.Expected);
    EXPECT_FALSE(Driver.LeftOpen) << Name;
    EXPECT_EQ(Driver.Caption, c.Caption) << Name;
    EXPECT_EQ(Driver.Items, c.Items) << Name;
    EXPECT_EQ(MarkedAfterClick, Other) << Name;
    TDA_Dataset* T = c.Table;
    EXPECT_FALSE(T->Eof()) << Name;
    EXPECT_EQ(Cislo(T), c.Items[c.Choice]) << Name;
    EXPECT_EQ(c.Label->Caption(), c.Expected) << Name;
    // The picker is freed with its press.
    EXPECT_EQ(FrVOredirOrgI, nullptr);
    EXPECT_EQ(FrVOredirOrgP, nullptr);
    EXPECT_EQ(FrVOredirOrgA, nullptr);
  }
}

// Closed without a choice (a number only marked, then the system button), the table stays on
// the row it was on and the label keeps its number: the next workflow works on that row.
TEST_F(PickersDbTest, ClosedWithoutAChoiceTheTableStaysOnItsRow) {
  struct Case {
    std::function<void()> Press;
    TDA_Dataset* Table;
    TControl* Label;
    Integer Row;  // from the first, where the table is when the picker opens
    const char16_t* Expected;
  };
  const std::vector<Case> Cases{
      {[this] { Form->BtnInkOrgClick(nullptr); }, Form->TabPks(), HeadingControl(Form->LbCOrgInk),
       1, u"Organizace číslo 600802"},
      {[this] { Form->BtnOrgPkbClick(nullptr); }, Form->TabPkb(), HeadingControl(Form->LbCOrgPkb),
       2, u"Číslo podavatele 600803"},
      {[this] { Form->BtnOrgPkaClick(nullptr); }, Form->TabPka(), HeadingControl(Form->LbCOrgPka),
       0, u"Číslo podavatele 700001"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(StringToUtf8(c.Expected));
    TDA_Dataset* T = c.Table;
    if (!T->Active()) T->Open();
    T->First();
    for (Integer I = 0; I < c.Row; ++I) T->Next();
    TPickerDriver Driver({[](TForm* F) { Click(F, 0); }, SystemClose});
    c.Press();
    EXPECT_FALSE(Driver.LeftOpen);
    EXPECT_FALSE(T->Eof());
    EXPECT_EQ(c.Label->Caption(), c.Expected);
  }
}

TEST_F(PickersDbTest, EqualNumbersChooseTheFirstRowOfThem) {
  TDA_Query* Dvojice = Query(
      u"select * from (select cislo_org, 1 as poradi from pks union all "
      u"select cislo_org, 2 as poradi from pks where cislo_org = 600802) order by poradi, cislo_org");
  Form->SetTables(Dvojice, Form->TabPkb(), Form->TabPka());
  // 600802 600803 600804 600802: the second 600802 is chosen, its first row is taken.
  TPickerDriver Driver({[](TForm* F) { DoubleClick(F, 3); }});
  Form->BtnInkOrgClick(nullptr);
  EXPECT_EQ(Driver.Items, (std::vector<String>{u"600802", u"600803", u"600804", u"600802"}));
  EXPECT_EQ(Cislo(Dvojice), u"600802");
  EXPECT_EQ(Dvojice->FieldByName(u"PORADI")->AsString(), u"1");
}

TEST_F(PickersDbTest, TheKindPickerSetsTheKindOrStopsTheDecryption) {
  struct Case {
    std::vector<TPickerDriver::TStep> Steps;
    const char16_t* Expected;
    bool Decrypts;
  };
  const char16_t* Kody[] = {u"ZZ", u"ZA", u"VY", u"KO", u"NE"};
  std::vector<Case> Cases;
  for (Integer I = 0; I < 5; ++I)
    Cases.push_back({{[I](TForm* F) { Click(F, I); }}, Kody[I], true});
  // Closed with the system's close keystroke: the kind stays and nothing is decrypted.
  Cases.push_back({{SystemClose}, u"VY", false});
  for (const Case& c : Cases) {
    Form->zDesCo = u"VY";
    Dlg->Seen.clear();
    TPickerDriver Driver(c.Steps);
    // The decryption of the row without folders refuses it with a message and a silent abort.
    bool Aborted = false;
    try {
      Form->BtnInkDeSifrujClick(nullptr);
    } catch (EAbort&) {
      Aborted = true;
    }
    const std::string Name = StringToUtf8(c.Expected);
    EXPECT_FALSE(Driver.LeftOpen) << Name;
    EXPECT_EQ(Driver.Caption, u"Dešifrování dat z inkasního střediska");
    EXPECT_EQ(Driver.Items,
              (std::vector<String>{u"Zpětný změnový soubor", u"Zaplacené platby",
                                   u"Vyčleněné dluhy", u"Kmen plátců", u"Nezaplacené předpisy"}));
    EXPECT_EQ(Form->zDesCo, c.Expected);
    EXPECT_EQ(Aborted, c.Decrypts) << Name;
    EXPECT_EQ(Dlg->Seen.size(), c.Decrypts ? 1u : 0u) << Name;
    EXPECT_EQ(FrVOredirDesI, nullptr);
  }
}

TEST_F(PickersDbTest, AnOrganisationIsChosenByKeys) {
  // The focus arrives at the first number unmarked; Space or an arrow marks, Enter chooses.
  // Enter before anything is marked leaves the picker open.
  struct Case {
    std::function<void()> Press;
    TDA_Dataset* Table;
    std::vector<TPickerDriver::TStep> Steps;
    const char16_t* Expected;
  };
  const std::vector<Case> Cases{
      {[this] { Form->BtnInkOrgClick(nullptr); }, Form->TabPks(),
       Keys({VK_RETURN, VK_DOWN, VK_DOWN, VK_RETURN}), u"600803"},
      {[this] { Form->BtnOrgPkbClick(nullptr); }, Form->TabPkb(), Keys({VK_SPACE, VK_RETURN}),
       u"600804"},
      {[this] { Form->BtnOrgPkaClick(nullptr); }, Form->TabPka(), Keys({VK_UP, VK_RETURN}),
       u"700002"},
  };
  // The collection and slips B pickers open centred over the main window, wherever that
  // stands; the slips A picker at the screen's top-left corner, as its design places it.
  Form->SetBounds(140, 90, 630, 320);
  for (const Case& c : Cases) {
    const std::size_t Count = c.Steps.size();
    TPickerDriver Driver(c.Steps);
    c.Press();
    const std::string Name = StringToUtf8(c.Expected);
    if (c.Table == Form->TabPka()) {
      EXPECT_EQ(Driver.TopLeft.X, 0) << Name;
      EXPECT_EQ(Driver.TopLeft.Y, 0) << Name;
    } else {
      EXPECT_NEAR(Driver.Centre.X, 140 + 315, 1) << Name;
      EXPECT_NEAR(Driver.Centre.Y, 90 + 160, 1) << Name;
    }
    EXPECT_FALSE(Driver.LeftOpen) << Name;
    EXPECT_EQ(Driver.StepsRun(), Count) << Name;
    EXPECT_FALSE(c.Table->Eof()) << Name;
    EXPECT_EQ(Cislo(c.Table), c.Expected) << Name;
  }
}

TEST_F(PickersDbTest, TheKindIsChosenByKeys) {
  // Space chooses the focused kind at once; the arrow keys only mark one, Enter or Space then
  // chooses it. Enter with nothing marked leaves the picker open.
  struct Case {
    std::vector<TPickerDriver::TStep> Steps;
    const char16_t* Expected;
  };
  const std::vector<Case> Cases{
      {Keys({VK_SPACE}), u"ZZ"},
      {Keys({VK_RETURN, VK_DOWN, VK_DOWN, VK_RETURN}), u"VY"},
      {Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_SPACE}), u"KO"},
      {Keys({VK_UP, VK_RETURN}), u"NE"},
  };
  for (const Case& c : Cases) {
    Form->zDesCo = u"";
    const std::size_t Count = c.Steps.size();
    TPickerDriver Driver(c.Steps);
    try {
      Form->BtnInkDeSifrujClick(nullptr);
    } catch (EAbort&) {
    }
    const std::string Name = StringToUtf8(c.Expected);
    EXPECT_FALSE(Driver.LeftOpen) << Name;
    EXPECT_EQ(Driver.StepsRun(), Count) << Name;
    EXPECT_EQ(Form->zDesCo, c.Expected) << Name;
  }
}
