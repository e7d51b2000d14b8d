// The program's windows on filled settings tables in an embedded database, as the user sees and
// drives them: the main window with its three columns, the file-kind and organisation pickers,
// the settings window's three pages and the about box. Each is kept as a reviewed picture
// (window_pictures.h) and walked through by keys: the Tab order, the arrows, Enter and Escape.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_Column.h"
#include "DA_Dataset.h"
#include "InfoCry.h"
#include "InfoCryConsts.h"
#include "VOredirPick.h"
#include "modal_driver.h"
#include "settings_fixture.h"
#include "window_pictures.h"

using namespace app;

namespace {

class WindowsDbTest : public settingsfixture::SettingsFixture {
protected:
  void FillRows() override {
    const char* Pks =
        "INSERT INTO PKS (CISLO_ORG, MUJ_CERTIFIKAT, HESLO, SIF_VSTUP, SIF_MASKA, SIF_VYSTUP, "
        "DES_VSTUP, DES_VYSTUP, POSTA_CERTIFIKAT, MAIL_POSTY, POSLAT_MAIL) VALUES ";
    Exec(std::string(Pks) +
         "(600802, 'vodarna', 'tajne', 'C:\\NaInkaso\\Vstup', '*.txt', 'C:\\NaInkaso\\Vystup', "
         "'C:\\ZInkasa\\Vstup', 'C:\\ZInkasa\\Vystup', 'inkaso', 'inkaso@posta.example', 'Y')");
    Exec(std::string(Pks) +
         "(600803, 'teplarna', 'heslo', 'C:\\T\\Vstup', '*.dat', 'C:\\T\\Vystup', "
         "'C:\\T\\DVstup', 'C:\\T\\DVystup', 'inkaso', 'inkaso@posta.example', 'N')");
    Exec("INSERT INTO PKB (CISLO_ORG, MUJ_CERTIFIKAT, HESLO, SIF_VSTUP, SIF_MASKA, SIF_VYSTUP, "
         "DES_VSTUP, DES_VYSTUP, POSTA_CERTIFIKAT, MAIL_POSTY, POSLAT_MAIL) VALUES "
         "(600804, 'vodarna', 'tajne', 'C:\\PKB\\Vstup', '*.pkb', 'C:\\PKB\\Vystup', "
         "'C:\\PKB\\DVstup', 'C:\\PKB\\DVystup', 'posta', 'pkb@posta.example', 'N')");
    Exec("INSERT INTO PKA (CISLO_ORG, MUJ_CERTIFIKAT, HESLO, DES_VSTUP, DES_VYSTUP) VALUES "
         "(700001, 'vodarna', 'tajne', 'C:\\PKA\\Vstup', 'C:\\PKA\\Vystup')");
    Exec("INSERT INTO PKA (CISLO_ORG) VALUES (700002)");
  }

  // The main window as the program shows it: laid out by the tables that have rows.
  void ShowMain() {
    Form->Show();
    Form->FormActivate(Form);
  }

  // The focused control's name after each key.
  static std::vector<std::string> Walk(TCustomForm* F, std::initializer_list<Word> Keys,
                                       TShiftState Shift = {}) {
    std::vector<std::string> Trail;
    for (Word K : Keys) {
      F->SimulateKey(K, Shift);
      TWinControl* A = F->ActiveControl();
      Trail.push_back(A ? StringToUtf8(A->Name()) : "-");
    }
    return Trail;
  }
};

using Names = std::vector<std::string>;

}  // namespace

// Three columns of buttons under their headings; Tab runs down each column and on to the next,
// Shift+Tab back; Escape leaves the window alone (it has no cancel button); Enter presses the
// focused button ("Konec" closes the window).
TEST_F(WindowsDbTest, MainWindow) {
  ShowMain();
  EXPECT_EQ(Form->Width(), 630);
  ExpectReviewedPicture(Form, "main_window");
  Form->BtnInkSifruj->SetFocus();
  const auto T = VK_TAB;
  EXPECT_EQ(Walk(Form, {T, T, T, T, T, T, T, T, T, T}),
            (Names{"BtnInkDeSifruj", "BtnInkOrg", "BtnNastaveni", "BtnSifrujPkb", "BtnDeSifrujPkb",
                   "BtnOrgPkb", "BtnKonec", "BtnDeSifrujPka", "BtnOrgPka", "BtnInkSifruj"}));
  EXPECT_EQ(Walk(Form, {T, T}, {ssShift}), (Names{"BtnOrgPka", "BtnDeSifrujPka"}));
  Form->SimulateKey(VK_ESCAPE);
  EXPECT_TRUE(Form->Visible());
  Form->BtnKonec->SetFocus();
  Form->SimulateKey(VK_RETURN);
  EXPECT_FALSE(Form->Visible());
}

// The kind picker by keys: the focus lands on the first kind unmarked, Enter then chooses
// nothing; the arrows only mark a kind and Enter chooses the marked one.
TEST_F(WindowsDbTest, KindPicker) {
  Integer Checked = -2;
  bool OpenAfterEnter = false;
  TModalDriver<TFrVOredirDesI> Driver({
      [&](TFrVOredirDesI* W) {
        ExpectReviewedPicture(W, "kind_picker");
        W->SimulateKey(VK_RETURN);
        OpenAfterEnter = W->ModalResult() == mrNone;
        W->SimulateKey(VK_DOWN);
        W->SimulateKey(VK_DOWN);
        Checked = Vybrano(W->RgDesink);
        W->SimulateKey(VK_RETURN);
      },
  });
  Form->zDesCo = u"";
  try {
    Form->BtnInkDeSifrujClick(nullptr);
  } catch (EAbort&) {
  }
  EXPECT_FALSE(Driver.LeftOpen);
  EXPECT_EQ(Driver.StepsRun(), 1u);
  EXPECT_TRUE(OpenAfterEnter);
  EXPECT_EQ(Checked, 2);
  EXPECT_EQ(Form->zDesCo, u"VY");
}

// The organisation pickers by keys: Space marks the focused first number, Enter chooses it (the
// keyboard's double-click).
TEST_F(WindowsDbTest, OrganisationPickers) {
  ShowMain();
  struct Case {
    const char* Picture;
    std::function<void()> Press;
    TDA_Dataset* Table;
  };
  const Case Cases[] = {
      {"organisation_picker_pks", [this] { Form->BtnInkOrgClick(nullptr); }, Form->TabPks()},
      {"organisation_picker_pkb", [this] { Form->BtnOrgPkbClick(nullptr); }, Form->TabPkb()},
      {"organisation_picker_pka", [this] { Form->BtnOrgPkaClick(nullptr); }, Form->TabPka()}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Picture);
    Integer Marked = -2;
    String First;
    TModalDriver<TFrVOredirOrg> Driver({
        [&](TFrVOredirOrg* W) {
          ExpectReviewedPicture(W, c.Picture);
          W->SimulateKey(VK_SPACE);
          Marked = Vybrano(W->Rg);
          First = Polozky(W->Rg).at(0);
          W->SimulateKey(VK_RETURN);
        },
    });
    c.Press();
    EXPECT_FALSE(Driver.LeftOpen);
    EXPECT_EQ(Driver.StepsRun(), 1u);
    EXPECT_EQ(Marked, 0);
    EXPECT_FALSE(c.Table->Eof());
    EXPECT_EQ(c.Table->FieldByName(u"CISLO_ORG")->AsString(), First);
  }
}

// The settings window's three pages. It opens on the page tabs; Tab runs through the first
// page's fields in reading order into the grid, which keeps Tab for its columns; Shift+Tab from
// the tabs reaches the bottom buttons; Ctrl+Tab turns the pages from a field.
TEST_F(WindowsDbTest, SettingsPages) {
  // The main window left the collection table on its second row (600803): the page's fields
  // edit that row, and its grid shows it as the current row, inside the rows its height holds.
  TDA_Dataset* Pks = Form->TabPks();
  if (!Pks->Active()) Pks->Open();
  for (Pks->First(); !Pks->Eof() && Pks->FieldByName(u"CISLO_ORG")->AsString() != u"600803";)
    Pks->Next();
  ASSERT_FALSE(Pks->Eof());
  Open();
  Okno->FormActivate(Okno);
  Okno->FlushPaint();
  for (TFrVOredirCfg::TStranka* S : {&Okno->Sipo, &Okno->Pkb, &Okno->Pka}) {
    SCOPED_TRACE(StringToUtf8(S->Grid->Name()));
    TDA_Dataset* T = S->Grid->DataSource()->Dataset();
    EXPECT_FALSE(S->Grid->HideRowSelection());
    EXPECT_GE(S->Grid->VisibleGridRows(), 1);
    EXPECT_EQ(S->Grid->GetDataRow(S->Grid->Row()), T->GetRowNum());
  }
  EXPECT_EQ(Okno->Sipo.DbeCislo->Text(), u"600803");
  const char* Pictures[] = {"settings_pks", "settings_pkb", "settings_pka"};
  for (Integer I = 0; I < 3; ++I) {
    Okno->PageControl1->SetActivePageIndex(I);
    ExpectReviewedPicture(Okno, Pictures[I]);
  }
  Okno->PageControl1->SetActivePageIndex(0);
  ASSERT_NE(Okno->ActiveControl(), nullptr);
  EXPECT_EQ(StringToUtf8(Okno->ActiveControl()->Name()), "PageControl1");
  const auto T = VK_TAB;
  EXPECT_EQ(Walk(Okno, {T, T}, {ssShift}), (Names{"BtnOK", "BtnCancel"}));
  Okno->PageControl1->SetFocus();
  EXPECT_EQ(Walk(Okno, {T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T}),
            (Names{"DbeMujCertifikatSipo", "DbeHesloSipo", "ChbUkazHesloSipo", "DbeAdrMeilSipo",
                   "DbeCisloSipo", "DbeSifVstupSipo", "BtnSifVstupSipo", "DbeMaskaSipo",
                   "DbeSifVystupSipo", "BtnSifVystupSipo", "DbePostaCertifikatSipo",
                   "DbeInkMeilOutSipo", "DbeDesVstupSipo", "BtnDesVstupSipo", "DbeDesVystupSipo",
                   "BtnDesVystupSipo", "GridSipo", "GridSipo"}));
  Okno->Sipo.DbeCislo->SetFocus();
  Okno->SimulateKey(VK_TAB, {ssCtrl});
  EXPECT_EQ(Okno->PageControl1->ActivePageIndex(), 1);
  Okno->SimulateKey(VK_TAB, {ssCtrl});
  EXPECT_EQ(Okno->PageControl1->ActivePageIndex(), 2);
  Okno->SimulateKey(VK_TAB, {ssCtrl, ssShift});
  EXPECT_EQ(Okno->PageControl1->ActivePageIndex(), 1);
}

// The about box from the settings window's menu: its picture; it has no control to walk,
// Escape closes it as it closes every dialog, and so does the system's close request.
TEST_F(WindowsDbTest, AboutBox) {
  Open();
  bool ClosedByEscape = false;
  {
    TModalDriver<TFrInfoCry> Driver({
        [&](TFrInfoCry* W) {
          ExpectReviewedPicture(W, "about_box");
          W->SimulateKey(VK_ESCAPE);
          ClosedByEscape = W->ModalResult() != mrNone;
        },
    });
    Okno->Oprogramu1Click(nullptr);
    EXPECT_FALSE(Driver.LeftOpen);
    EXPECT_EQ(Driver.StepsRun(), 1u);
  }
  EXPECT_TRUE(ClosedByEscape);
  TModalDriver<TFrInfoCry> Driver({[](TFrInfoCry* W) { W->SimulateCloseRequest(); }});
  Okno->Oprogramu1Click(nullptr);
  EXPECT_FALSE(Driver.LeftOpen);
  EXPECT_EQ(Driver.StepsRun(), 1u);
}

namespace {
// Rows in the first two tables only: the window is as wide as the second table's column.
class MainWindowWidthDbTest : public settingsfixture::SettingsFixture {
protected:
  void FillRows() override {
    Exec("INSERT INTO PKS (CISLO_ORG, SIF_VSTUP, SIF_MASKA, SIF_VYSTUP, DES_VSTUP, DES_VYSTUP) "
         "VALUES (600802, 'C:\\in', '*.txt', 'C:\\out', 'C:\\din', 'C:\\dout')");
    Exec("INSERT INTO PKB (CISLO_ORG, SIF_VSTUP, SIF_VYSTUP) VALUES (600804, 'C:\\b', 'C:\\b')");
  }
};
}  // namespace

// A second table closed meanwhile (the settings window may leave it so) is opened again when the
// window is activated: the window keeps the width of its column and the column its buttons.
TEST_F(MainWindowWidthDbTest, ActivatingTheWindowOpensAClosedSecondTable) {
  Form->Show();
  Form->FormActivate(Form);
  EXPECT_EQ(Form->Width(), 420);
  ASSERT_NE(Form->TabPkb(), nullptr);
  Form->TabPkb()->Close();
  Form->FormActivate(Form);
  EXPECT_TRUE(Form->TabPkb()->Active());
  EXPECT_EQ(Form->Width(), 420);
  EXPECT_TRUE(Form->BtnSifrujPkb->Visible());
  EXPECT_EQ(Form->TabPkb()->FieldByName(u"CISLO_ORG")->AsInteger(), 600804);
}
