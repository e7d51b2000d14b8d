// The settings window's folder buttons, every one of them: each opens the folder browser and a
// confirmed choice lands in its own column of its own table; the OK button explains itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DA_Column.h"
#include "FileDialogs.h"
#include "VOredirCfg.h"
#include "VOredirCfgConsts.h"
#include "settings_fixture.h"

using namespace app;

using SettingsGuardDbTest = settingsfixture::SettingsFixture;

TEST_F(SettingsGuardDbTest, EveryFolderButtonWritesItsOwnColumn) {
  Open();
  struct Case {
    const char* Name;
    TButton* Button;
    TDA_Dataset* Table;
    const char16_t* Column;
  };
  const Case Cases[] = {
      {"sipo-sif-in", Okno->Sipo.BtnSifVstup, Dm->TabPks, u"SIF_VSTUP"},
      {"sipo-sif-out", Okno->Sipo.BtnSifVystup, Dm->TabPks, u"SIF_VYSTUP"},
      {"sipo-des-in", Okno->Sipo.BtnDesVstup, Dm->TabPks, u"DES_VSTUP"},
      {"sipo-des-out", Okno->Sipo.BtnDesVystup, Dm->TabPks, u"DES_VYSTUP"},
      {"pkb-sif-in", Okno->Pkb.BtnSifVstup, Dm->TabPkb, u"SIF_VSTUP"},
      {"pkb-sif-out", Okno->Pkb.BtnSifVystup, Dm->TabPkb, u"SIF_VYSTUP"},
      {"pkb-des-in", Okno->Pkb.BtnDesVstup, Dm->TabPkb, u"DES_VSTUP"},
      {"pkb-des-out", Okno->Pkb.BtnDesVystup, Dm->TabPkb, u"DES_VYSTUP"},
      {"pka-des-in", Okno->Pka.BtnDesVstup, Dm->TabPka, u"DES_VSTUP"},
      {"pka-des-out", Okno->Pka.BtnDesVystup, Dm->TabPka, u"DES_VYSTUP"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Button, nullptr);
    // A folder of its own for each button, on drive C: no two columns end up equal, and each
    // is written in its drive form.
    const std::string Folder = std::string("c/") + c.Name;
    std::filesystem::create_directories(Box->Path(Folder));
    const String Picked = u"C:\\" + Utf8ToString(c.Name);
    auto Script = std::make_unique<TScriptedFileDialogBackend>();
    TScriptedFileDialogBackend* Browser = Script.get();
    Browser->Select(Utf8ToString(Box->Path(Folder)));
    Browser->Confirm({});
    SetFileDialogBackend(std::move(Script));
    if (!c.Table->Active()) c.Table->Open();
    c.Button->Click();
    EXPECT_EQ(Browser->FolderRequests.size(), 1u);
    EXPECT_EQ(c.Table->FieldByName(c.Column)->AsString(), Picked);
  }
  SetFileDialogBackend(nullptr);
}

TEST_F(SettingsGuardDbTest, TheOkButtonExplainsItself) {
  Open();
  EXPECT_EQ(Okno->BtnOK->Hint(), SBtnOKHint);
  EXPECT_TRUE(Okno->BtnOK->ShowHint());
}
