// The settings window's fields by the editing keys, as a table: Delete, Backspace, Shift+Insert,
// Ctrl+V, Ctrl+X and Shift+Delete change the mask field's text, and Enter then writes it to the
// database; Escape after such a key writes nothing. The password field gives nothing to the
// clipboard (copy and cut alike) and a cut leaves it whole.
#include <gtest/gtest.h>

#include <string>

#include "Clipbrd.h"
#include "DA_Edit.h"
#include "modal_driver.h"
#include "settings_fixture.h"

using namespace app;

namespace {

class SettingsKeysDbTest : public settingsfixture::SettingsFixture {
protected:
  void FillRows() override {
    Exec(
        "INSERT INTO PKS (CISLO_ORG, HESLO, SIF_VSTUP, SIF_MASKA, SIF_VYSTUP, DES_VSTUP, "
        "DES_VYSTUP) VALUES (600802, 'tajne', 'C:\\in', '*.txt', 'C:\\out', 'C:\\din', "
        "'C:\\dout')");
    Exec("INSERT INTO PKB (CISLO_ORG) VALUES (600804)");
    Exec("INSERT INTO PKA (CISLO_ORG) VALUES (700001)");
  }
};

const TShiftState None{}, Shift{ssShift}, Ctrl{ssCtrl};

struct TRow {
  const char* Name;
  bool Password;  // the password field, else the mask field
  Integer SelStart, SelLength;
  Word Key;
  TShiftState Shift;
  Word Leave;             // VK_RETURN or VK_ESCAPE
  const char16_t* Shown;  // the field's text after the key
  const char16_t* Clip;   // the clipboard after the key (it holds "XY" before)
  const char* Stored;     // the column in the database once the window is gone
};

const TRow Rows[] = {
    {"Delete", false, 0, 0, VK_DELETE, None, VK_RETURN, u".txt", u"XY", ".txt"},
    {"Delete of a selection", false, 1, 2, VK_DELETE, None, VK_RETURN, u"*xt", u"XY", "*xt"},
    {"Backspace", false, 5, 0, VK_BACK, None, VK_RETURN, u"*.tx", u"XY", "*.tx"},
    {"Shift+Insert", false, 5, 0, VK_INSERT, Shift, VK_RETURN, u"*.txtXY", u"XY", "*.txtXY"},
    {"Ctrl+V", false, 0, 0, 'V', Ctrl, VK_RETURN, u"XY*.txt", u"XY", "XY*.txt"},
    {"Ctrl+X", false, 0, 2, 'X', Ctrl, VK_RETURN, u"txt", u"*.", "txt"},
    {"Shift+Delete", false, 2, 3, VK_DELETE, Shift, VK_RETURN, u"*.", u"txt", "*."},
    {"Ctrl+Insert copies only", false, 2, 3, VK_INSERT, Ctrl, VK_RETURN, u"*.txt", u"txt", "*.txt"},
    {"Delete, then Escape", false, 0, 0, VK_DELETE, None, VK_ESCAPE, u".txt", u"XY", "*.txt"},
    {"Shift+Insert, then Escape", false, 0, 0, VK_INSERT, Shift, VK_ESCAPE, u"XY*.txt", u"XY",
     "*.txt"},
    {"password: Ctrl+C", true, 0, 5, 'C', Ctrl, VK_RETURN, u"tajne", u"XY", "tajne"},
    {"password: Ctrl+Insert", true, 0, 5, VK_INSERT, Ctrl, VK_RETURN, u"tajne", u"XY", "tajne"},
    {"password: Ctrl+X", true, 0, 5, 'X', Ctrl, VK_RETURN, u"tajne", u"XY", "tajne"},
    {"password: Shift+Delete", true, 0, 5, VK_DELETE, Shift, VK_RETURN, u"tajne", u"XY", "tajne"},
    {"password: Delete", true, 0, 0, VK_DELETE, None, VK_RETURN, u"ajne", u"XY", "ajne"},
};

}  // namespace

TEST_F(SettingsKeysDbTest, EditingKeysInTheFieldsReachTheDatabaseOnEnterOnly) {
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    const char* Column = R.Password ? "HESLO" : "SIF_MASKA";
    // Each row starts from the stored values.
    Exec("UPDATE PKS SET HESLO = 'tajne', SIF_MASKA = '*.txt'");
    Commit();
    Dm->TabPks->Close();
    Dm->TabPks->Open();
    TModalDriver<TFrVOredirCfg> Driver({
        [&](TFrVOredirCfg* W) {
          TDA_Edit* E = R.Password ? W->Sipo.DbeHeslo : W->Sipo.DbeMaska;
          E->SetFocus();
          ASSERT_TRUE(E->Focused());
          Clipboard()->SetAsText(u"XY");
          E->SetSelStart(R.SelStart);
          E->SetSelLength(R.SelLength);
          W->SimulateKey(R.Key, R.Shift);
          EXPECT_EQ(E->Text(), String(R.Shown));
          EXPECT_EQ(Clipboard()->AsText(), String(R.Clip));
          W->SimulateKey(R.Leave);
        },
    });
    Form->BtnNastavClick(nullptr);
    EXPECT_FALSE(Driver.LeftOpen);
    EXPECT_EQ(Driver.StepsRun(), 1u);
    EXPECT_EQ(Dm->TabPks->State(), dssBrowse);
    EXPECT_EQ(Db("PKS", Column), R.Stored);
    EXPECT_TRUE(Dlg->Seen.empty());
  }
}
