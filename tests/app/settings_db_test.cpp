// The settings window on the settings module's tables in an embedded database: how it is left
// (Potvrdit, Enter, Storno, Escape, the close box) and what reaches the database, a row without
// its number, the folder checks, the folder browser confirmed and cancelled, and the key and
// certificate lists read from a tool tree on a mapped drive.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <tuple>

#include "DA_Column.h"
#include "FileDialogs.h"
#include "Program.h"
#include "Units.h"
#include "modal_driver.h"
#include "settings_fixture.h"

using namespace app;

using SettingsDbTest = settingsfixture::SettingsFixture;

TEST_F(SettingsDbTest, OnlyPotvrditOrEnterPostsThePendingEditsOfTheThreeTables) {
  struct Case {
    const char* Way;
    std::function<void(TFrVOredirCfg*)> Leave;
    bool Posts;
  };
  const std::vector<Case> Cases{
      {"Potvrdit", [](TFrVOredirCfg* W) { W->SimulateClick(W->BtnOK, 5, 5); }, true},
      {"Enter",
       [](TFrVOredirCfg* W) {
         W->Sipo.DbeCislo->SetFocus();
         W->SimulateKey(VK_RETURN);
       },
       true},
      {"Storno", [](TFrVOredirCfg* W) { W->SimulateClick(W->BtnCancel, 5, 5); }, false},
      {"Escape",
       [](TFrVOredirCfg* W) {
         W->Sipo.DbeCislo->SetFocus();
         W->SimulateKey(VK_ESCAPE);
       },
       false},
      {"close box", [](TFrVOredirCfg* W) { W->SimulateCloseRequest(); }, false},
  };
  int Round = 0;
  for (const Case& c : Cases) {
    ++Round;
    // A value of each table that every job takes.
    const std::string Values[] = {"n" + std::to_string(Round) + "*.txt",
                                  "C:\\new" + std::to_string(Round),
                                  "C:\\new" + std::to_string(Round)};
    const std::string Old[] = {Db("PKS", "SIF_MASKA"), Db("PKB", "DES_VSTUP"),
                               Db("PKA", "DES_VSTUP")};
    // What another attachment reads at once after the way out, before the main window's
    // re-layout moves each table to its last row (which would post a forgotten edit).
    std::vector<std::string> Read;
    TModalDriver<TFrVOredirCfg> Driver({
        [&](TFrVOredirCfg* W) {
          EXPECT_EQ(W->PageControl1->ActivePageIndex(), 0) << c.Way;
          int I = 0;
          for (auto [T, Column] : {std::pair{W->TabPks(), u"SIF_MASKA"},
                                   std::pair{W->TabPkb(), u"DES_VSTUP"},
                                   std::pair{W->TabPka(), u"DES_VSTUP"}}) {
            if (!T->Active()) T->Open();
            T->Edit();
            T->FieldByName(Column)->SetAsString(Utf8ToString(Values[I++]));
          }
        },
        [&](TFrVOredirCfg* W) {
          c.Leave(W);
          Read = {Db("PKS", "SIF_MASKA"), Db("PKB", "DES_VSTUP"), Db("PKA", "DES_VSTUP")};
        },
    });
    // The main window's button: the window modally, then the layout.
    Form->BtnNastavClick(nullptr);
    EXPECT_FALSE(Driver.LeftOpen) << c.Way;
    EXPECT_EQ(Driver.StepsRun(), 2u) << c.Way;
    for (TDA_Dataset* T : {Dm->TabPks, Dm->TabPkb, Dm->TabPka})
      EXPECT_EQ(T->State(), dssBrowse) << c.Way;
    for (int I = 0; I < 3; ++I) {
      const std::string& Expected = c.Posts ? Values[I] : Old[I];
      ASSERT_EQ(Read.size(), 3u) << c.Way;
      EXPECT_EQ(Read[I], Expected) << c.Way << ", table " << I << ", as the window went";
    }
    EXPECT_EQ(Db("PKS", "SIF_MASKA"), c.Posts ? Values[0] : Old[0]) << c.Way;
    EXPECT_EQ(Db("PKB", "DES_VSTUP"), c.Posts ? Values[1] : Old[1]) << c.Way;
    EXPECT_EQ(Db("PKA", "DES_VSTUP"), c.Posts ? Values[2] : Old[2]) << c.Way;
    EXPECT_TRUE(Dlg->Seen.empty()) << c.Way;
    EXPECT_EQ(FrVOredirCfg, nullptr);
  }
}

// An end request (the program's end signal) while the window is open cancels what the user has
// not confirmed: a row "Potvrdit" refused, or rows edited and never confirmed. Another attachment
// reads the three rows unchanged as the window goes, after the main window's re-layout (which
// moves each table) and after the program's end closed the tables.
TEST_F(SettingsDbTest, AnEndRequestSavesNothingTheUserDidNotConfirm) {
  struct Case {
    const char* What;
    bool Refused;  // "Potvrdit" was pressed and refused the collection row
  };
  const Case Cases[] = {{"refused by Potvrdit", true}, {"never confirmed", false}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.What);
    auto Rows = [this] {
      return std::vector<std::string>{Db("PKS", "SIF_VSTUP"), Db("PKS", "SIF_MASKA"),
                                      Db("PKB", "DES_VSTUP"), Db("PKA", "DES_VSTUP")};
    };
    const std::vector<std::string> Old = Rows();
    std::vector<std::string> AsTheWindowWent;
    Dlg->Seen.clear();
    TModalDriver<TFrVOredirCfg> Driver({
        [&](TFrVOredirCfg* W) {
          // A Linux path: not a whole folder of a job, refused by "Potvrdit".
          const String Pks = c.Refused ? u"/home/uzivatel/vstup" : u"C:\\nove";
          for (auto [T, Column, Value] :
               {std::tuple{W->TabPks(), u"SIF_VSTUP", Pks},
                std::tuple{W->TabPkb(), u"DES_VSTUP", String(u"C:\\noveb")},
                std::tuple{W->TabPka(), u"DES_VSTUP", String(u"C:\\novea")}}) {
            if (!T->Active()) T->Open();
            T->Edit();
            T->FieldByName(Column)->SetAsString(Value);
          }
          if (c.Refused) {
            W->SimulateClick(W->BtnOK, 5, 5);
          } else {
            // And a mask typed into its edit, not yet in its column.
            TDA_Edit* E = W->Sipo.DbeMaska;
            E->SetFocus();
            E->SelectAll();
            W->HandleCommittedText(u"*.psano");
            EXPECT_TRUE(E->DataLink()->ControlIsModified());
          }
        },
        [&](TFrVOredirCfg* W) {
          EXPECT_EQ(W->TabPks()->State(), dssEdit);
          // What the watcher of the end signals does on the GUI thread.
          NoteEndRequest(SIGTERM);
          Application->Terminate();
        },
    });
    // The main window's button: the window modally, then the layout.
    Form->BtnNastavClick(nullptr);
    EXPECT_EQ(Driver.StepsRun(), 2u);
    EXPECT_EQ(Dlg->Seen.size(), c.Refused ? 1u : 0u) << ::testing::PrintToString(Dlg->Seen);
    EXPECT_EQ(Rows(), Old) << "after the window and the layout";
    for (TDA_Dataset* T : {Dm->TabPks, Dm->TabPkb, Dm->TabPka})
      EXPECT_NE(T->State(), dssEdit);
    // The program's end: the main window and the data module (its tables) go.
    delete Form;
    Form = nullptr;
    delete Dm;
    Dm = nullptr;
    EXPECT_EQ(Rows(), Old) << "after the end";
    ResetEndRequest();
    ResetUnits();  // the application's loop may run again
    Dm = new app::TDmRidero(nullptr);
    Form = new app::TFrVOredir(nullptr);
    Form->zCestaRidero2 = u"C:\\rideroV2\\ridero.exe";
  }
}

// "Potvrdit" refuses what every job would refuse, naming the field by its label and page as the
// window shows it and only the reason that applies; the window stays, nothing is saved.
TEST_F(SettingsDbTest, PotvrditRefusesValuesEveryJobWouldRefuse) {
  const std::string Sipo = " na stránce „SIPO - inkasní středsko“";
  struct TCase {
    int Table;  // 0 PKS, 1 PKB, 2 PKA
    const char16_t* Column;
    const char16_t* Value;
    std::string Seen;
  };
  const std::string Tail = " | Záznam jsem neuložil: opravte údaj, nebo změny stornujte.";
  const TCase Cases[] = {
      {0, u"MAIL_POSTY", u"a@b.c?attach=/etc/passwd",
       "Chyba: Údaj „E-mail ink.střediska“" + Sipo +
           " není prostá e-mailová adresa (jmeno@domena). | Tyto znaky v adrese být nesmějí: ? = "
           "/." + Tail},
      {0, u"SIF_MASKA", u"..\\Jinde\\*.txt",
       "Chyba: Maska „Vstupní maska“" + Sipo +
           " smí obsahovat jen jméno souboru (se znaky * a ?), ne adresář, disk ani \"..\"." +
           Tail},
      {0, u"SIF_VSTUP", u"NaInkaso\\Vstup",
       "Chyba: Adresář „Vstupní adresář“ (Šifrování)" + Sipo +
           " není zadán úplnou cestou (například C:\\Vstup)." + Tail},
      {1, u"SIF_VYSTUP", u"Vystup",
       "Chyba: Adresář „Výstupní adresář“ (Šifrování) na stránce „Složenky B - PKB“ není zadán "
       "úplnou cestou (například C:\\Vstup)." + Tail},
      {2, u"DES_VYSTUP", u"D:vysledky",
       "Chyba: Adresář „Výstupní adresář“ (Dešifrování) na stránce „Složenky A - PKA“ není "
       "zadán úplnou cestou (například C:\\Vstup)." + Tail},
  };
  TFrVOredirCfg* W = Open();
  TDA_Dataset* const Tables[] = {W->TabPks(), W->TabPkb(), W->TabPka()};
  const char* const Names[] = {"PKS", "PKB", "PKA"};
  for (const TCase& C : Cases) {
    const std::string Column = StringToUtf8(C.Column);
    const std::string Old = Db(Names[C.Table], Column);
    TDA_Dataset* T = Tables[C.Table];
    if (!T->Active()) T->Open();
    T->Edit();
    T->FieldByName(C.Column)->SetAsString(C.Value);
    Dlg->Seen.clear();
    W->SimulateClick(W->BtnOK, 5, 5);
    EXPECT_EQ(Dlg->Seen, std::vector<std::string>{C.Seen}) << Column;
    EXPECT_EQ(W->ModalResult(), mrNone) << Column;
    EXPECT_EQ(W->PageControl1->ActivePageIndex(), C.Table) << Column;
    EXPECT_EQ(Db(Names[C.Table], Column), Old) << Column;
    T->Cancel();
  }
  // What the jobs take passes: a plain address, a bare mask, whole folders, a folder not set.
  Dlg->Seen.clear();
  W->TabPks()->Edit();
  W->TabPks()->FieldByName(u"MAIL_POSTY")->SetAsString(u"inkaso@posta.example");
  W->TabPks()->FieldByName(u"SIF_MASKA")->SetAsString(u"zm*.txt");
  W->TabPks()->FieldByName(u"DES_VSTUP")->SetAsString(String());
  W->SimulateClick(W->BtnOK, 5, 5);
  EXPECT_TRUE(Dlg->Seen.empty()) << ::testing::PrintToString(Dlg->Seen);
  EXPECT_EQ(Db("PKS", "MAIL_POSTY"), "inkaso@posta.example");
}

// Enter and Escape pressed in an edit whose typed text is not yet in its column: Enter writes
// the text and posts the three tables; Escape cancels all three (the typed text included), and
// the edit's leaving as the window goes puts nothing back into a table.
TEST_F(SettingsDbTest, EnterAndEscapeFromAModifiedEdit) {
  struct Case {
    const char* Way;
    Word Key;
    bool Posts;
  };
  const Case Cases[] = {{"Enter", VK_RETURN, true}, {"Escape", VK_ESCAPE, false}};
  int Round = 0;
  for (const Case& c : Cases) {
    const std::string Value = "C:\\mod" + std::to_string(++Round);
    const String Typed = u"*.t" + IntToStr(Round);
    const std::string Old[] = {Db("PKS", "SIF_MASKA"), Db("PKS", "DES_VSTUP"),
                               Db("PKB", "DES_VSTUP"), Db("PKA", "DES_VSTUP")};
    TModalDriver<TFrVOredirCfg> Driver({
        [&](TFrVOredirCfg* W) {
          for (auto [T, Column] : {std::pair{W->TabPks(), u"DES_VSTUP"},
                                   std::pair{W->TabPkb(), u"DES_VSTUP"},
                                   std::pair{W->TabPka(), u"DES_VSTUP"}}) {
            if (!T->Active()) T->Open();
            T->Edit();
            T->FieldByName(Column)->SetAsString(Utf8ToString(Value));
          }
          TDA_Edit* E = W->Sipo.DbeMaska;
          E->SetFocus();
          E->SelectAll();
          W->HandleCommittedText(Typed);
          // Typed, not yet written.
          EXPECT_EQ(E->Text(), Typed) << c.Way;
          EXPECT_TRUE(E->DataLink()->ControlIsModified()) << c.Way;
          EXPECT_EQ(W->TabPks()->FieldByName(u"SIF_MASKA")->AsString(), Utf8ToString(Old[0]))
              << c.Way;
          W->SimulateKey(c.Key);
        },
    });
    Form->BtnNastavClick(nullptr);
    EXPECT_FALSE(Driver.LeftOpen) << c.Way;
    EXPECT_EQ(Driver.StepsRun(), 1u) << c.Way;
    for (TDA_Dataset* T : {Dm->TabPks, Dm->TabPkb, Dm->TabPka})
      EXPECT_EQ(T->State(), dssBrowse) << c.Way;
    EXPECT_EQ(Db("PKS", "SIF_MASKA"), c.Posts ? StringToUtf8(Typed) : Old[0]) << c.Way;
    EXPECT_EQ(Db("PKS", "DES_VSTUP"), c.Posts ? Value : Old[1]) << c.Way;
    EXPECT_EQ(Db("PKB", "DES_VSTUP"), c.Posts ? Value : Old[2]) << c.Way;
    EXPECT_EQ(Db("PKA", "DES_VSTUP"), c.Posts ? Value : Old[3]) << c.Way;
    EXPECT_TRUE(Dlg->Seen.empty()) << c.Way;
  }
}

TEST_F(SettingsDbTest, ARowWithoutItsNumberIsRefusedAndTheWindowStays) {
  TModalDriver<TFrVOredirCfg> Driver({
      [](TFrVOredirCfg* W) {
        W->BtnUlozPkaClick(nullptr);
        W->TabPka()->FieldByName(u"DES_VSTUP")->SetAsString(u"C:\\bez cisla");
      },
      [](TFrVOredirCfg* W) { W->SimulateClick(W->BtnOK, 5, 5); },
      // Still open: the row is there to be mended or cancelled.
      [](TFrVOredirCfg* W) {
        EXPECT_EQ(W->TabPka()->State(), dssInsert);
        W->SimulateClick(W->BtnCancel, 5, 5);
      },
  });
  Form->BtnNastavClick(nullptr);
  EXPECT_FALSE(Driver.LeftOpen);
  EXPECT_EQ(Driver.StepsRun(), 3u);
  ASSERT_EQ(Dlg->Seen.size(), 1u);
  EXPECT_EQ(Dlg->Seen[0].rfind("Chyba: Číslo organizace není vyplněné.", 0), 0u) << Dlg->Seen[0];
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM PKA"), 1);
}

TEST_F(SettingsDbTest, LeavingAnOutputFolderEqualToItsInputWarns) {
  Open();
  struct Case {
    TDA_Edit* Edit;  // the output-folder edit whose leaving checks
    TDA_Dataset* Table;
    const char16_t *In, *Out;
    const char16_t* InValue;  // nullptr: as it is
    const char16_t* OutValue;
    std::size_t Lines;        // of the warning; 0 for none
  };
  const std::vector<Case> Cases{
      {Okno->Sipo.DbeSifVystup, Dm->TabPks, u"SIF_VSTUP", u"SIF_VYSTUP", nullptr,
       nullptr, 0},
      {Okno->Sipo.DbeSifVystup, Dm->TabPks, u"SIF_VSTUP", u"SIF_VYSTUP", u"C:\\x",
       u"C:\\x", 4},
      {Okno->Pkb.DbeSifVystup, Dm->TabPkb, u"SIF_VSTUP", u"SIF_VYSTUP", nullptr,
       nullptr, 4},
      // Both empty count as equal.
      {Okno->Pkb.DbeDesVystup, Dm->TabPkb, u"DES_VSTUP", u"DES_VYSTUP", nullptr,
       nullptr, 6},
      {Okno->Sipo.DbeDesVystup, Dm->TabPks, u"DES_VSTUP", u"DES_VYSTUP", nullptr,
       nullptr, 0},
      {Okno->Pka.DbeDesVystup, Dm->TabPka, u"DES_VSTUP", u"DES_VYSTUP", u"C:\\a",
       u"C:\\a", 6},
      // Texts compare as they stand.
      {Okno->Pka.DbeDesVystup, Dm->TabPka, u"DES_VSTUP", u"DES_VYSTUP", u"C:\\a",
       u"C:\\a\\", 0},
  };
  for (const Case& c : Cases) {
    if (!c.Table->Active()) c.Table->Open();
    if (c.InValue) {
      if (c.Table->State() == dssBrowse) c.Table->Edit();
      c.Table->FieldByName(c.In)->SetAsString(c.InValue);
      c.Table->FieldByName(c.Out)->SetAsString(c.OutValue);
    }
    Dlg->Seen.clear();
    // The handler the edit's leaving runs.
    c.Edit->OnExit()(c.Edit);
    ASSERT_EQ(Dlg->Seen.size(), c.Lines ? 1u : 0u) << StringToUtf8(c.Out);
    if (c.Lines) {
      const std::string& S = Dlg->Seen[0];
      EXPECT_EQ(S.rfind("Chyba: Nedoporučujeme mít stejný adresář pro vstup i výstup.", 0), 0u);
      EXPECT_EQ(static_cast<std::size_t>(std::count(S.begin(), S.end(), '|')), c.Lines - 1) << S;
    }
    // The values stay as entered.
    if (c.OutValue) {
      EXPECT_EQ(c.Table->FieldByName(c.Out)->AsString(), c.OutValue);
    }
  }
  // The check runs when the focus leaves the output-folder edit.
  Dlg->Seen.clear();
  Okno->Sipo.DbeSifVystup->SetFocus();
  Okno->Sipo.DbeMaska->SetFocus();
  EXPECT_EQ(Dlg->Seen.size(), 1u);
}

// "Nalistujte": the browser starts at the field's folder (an empty field on drive C:), offers only
// folders of a drive (one outside every drive keeps OK disabled and says why) and writes the
// chosen folder in its drive form, which "Potvrdit" then saves; a cancel, also after a confirmed
// choice, leaves the column as it was.
TEST_F(SettingsDbTest, NalistujteGivesAFolderOfADriveInItsDriveForm) {
  for (const char* D : {"c/picked", "c/din", "outside"})
    std::filesystem::create_directories(Box->Path(D));
  Open();
  struct Case {
    TButton* Button;
    TDA_Dataset* Table;
    const char16_t* Column;
    const char* Start;                 // the browser's first folder, under the sandbox
    std::vector<const char*> Selects;  // the folders the user moves to, then OK
    const char16_t* Written;           // nullptr: the column stays
    const char* Status;                // the status line at the end
  };
  const std::string Outside = "Adresář mimo disky není zadán úplnou cestou";
  const std::vector<Case> Cases{
      {Okno->Sipo.BtnSifVstup, Dm->TabPks, u"SIF_VSTUP", "c/in", {"c/picked"}, u"C:\\picked",
       "C:\\picked"},
      // OK stays disabled outside the drives; the user then cancels.
      {Okno->Sipo.BtnDesVstup, Dm->TabPks, u"DES_VSTUP", "c/din", {"outside"}, nullptr,
       Outside.c_str()},
      {Okno->Pkb.BtnDesVystup, Dm->TabPkb, u"DES_VYSTUP", "c/", {}, nullptr, nullptr},
      {Okno->Pka.BtnDesVstup, Dm->TabPka, u"DES_VSTUP", "c/", {"outside", "c/picked"},
       u"C:\\picked", "C:\\picked"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(StringToUtf8(c.Column));
    auto Script = std::make_unique<TScriptedFileDialogBackend>();
    TScriptedFileDialogBackend* Browser = Script.get();
    for (const char* S : c.Selects) Browser->Select(Utf8ToString(Box->Path(S)));
    Browser->Confirm({});
    Browser->Cancel();
    SetFileDialogBackend(std::move(Script));
    const String Before = c.Table->FieldByName(c.Column)->AsString();
    const auto StateBefore = c.Table->State();
    c.Button->Click();
    ASSERT_EQ(Browser->FolderRequests.size(), 1u);
    auto Normal = [](const std::string& P) {
      std::string N = std::filesystem::path(P).lexically_normal().string();
      while (N.size() > 1 && N.back() == '/') N.pop_back();
      return N;
    };
    EXPECT_EQ(Normal(StringToUtf8(Browser->FolderRequests[0].InitialFolder)),
              Normal(Box->Path(c.Start)));
    EXPECT_EQ(c.Table->FieldByName(c.Column)->AsString(), c.Written ? String(c.Written) : Before);
    if (c.Status) {
      EXPECT_EQ(StringToUtf8(Browser->States.back().StatusText), c.Status);
    }
    if (!c.Written) {
      EXPECT_EQ(c.Table->State(), StateBefore);
    }
  }
  SetFileDialogBackend(nullptr);
  // What the browser gave is what every job takes.
  Dlg->Seen.clear();
  Okno->SimulateClick(Okno->BtnOK, 5, 5);
  EXPECT_TRUE(Dlg->Seen.empty()) << ::testing::PrintToString(Dlg->Seen);
  EXPECT_EQ(Db("PKS", "SIF_VSTUP"), "C:\\picked");
  EXPECT_EQ(Db("PKA", "DES_VSTUP"), "C:\\picked");
}

TEST_F(SettingsDbTest, KeyAndCertificateListsComeFromTheToolFolders) {
  struct Case {
    const char* Name;
    std::vector<std::string> Files;  // under the mapped drive C:
    std::vector<String> Jmena, Adresati;
  };
  const std::vector<Case> Cases{
      {"no tool", {}, {}, {}},
      {"current tool",
       {"rideroV2/_data/keys/b.profile", "rideroV2/_data/keys/A.profile",
        "rideroV2/_data/keys/x.y.profile", "rideroV2/_data/keys/note.txt",
        "rideroV2/_data/work/post.crt", "rideroV2/_data/work/z.cert.crt",
        "rideroV2/_data/work/readme.md"},
       {u"A", u"b", u"x.y"},
       {u"post", u"z"}},
      {"old tool",
       {"ridero/bin/cryptagui.exe", "ridero/keys/k2.p12", "ridero/keys/k1.v2.p12",
        "ridero/certs/old.crt"},
       {u"k1", u"k2"},
       {u"old"}},
      // The old folders without the program are not read.
      {"old folders only", {"ridero/keys/k1.p12", "ridero/certs/old.crt"}, {}, {}},
      // The current tool's folders replace the old ones wherever they exist.
      {"both",
       {"ridero/bin/cryptagui.exe", "ridero/keys/k1.p12", "ridero/certs/old.crt",
        "rideroV2/_data/keys/new.profile"},
       {u"new"},
       {u"old"}},
  };
  for (const Case& c : Cases) {
    std::filesystem::remove_all(Box->Path("c"));
    std::filesystem::create_directories(Box->Path("c"));
    for (const std::string& F : c.Files) Touch(Box->Path("c/" + F));
    delete Okno;
    Open();
    for (TDA_ComboBox* C : {Okno->Sipo.DbeMujCertifikat, Okno->Pkb.DbeMujCertifikat,
                            Okno->Pka.DbeMujCertifikat})
      EXPECT_EQ(List(C), c.Jmena) << c.Name << " " << StringToUtf8(C->Name());
    for (TDA_ComboBox* C : {Okno->Sipo.DbePostaCertifikat, Okno->Pkb.DbePostaCertifikat}) {
      EXPECT_EQ(List(C), c.Adresati) << c.Name << " " << StringToUtf8(C->Name());
      // The user may still type any name.
      EXPECT_EQ(C->Style(), csDropDown);
    }
  }
}

TEST_F(SettingsDbTest, ThePasswordIsHiddenUntilAskedForAndTheWindowHasItsSize) {
  // Opened apart from the main window's button: the grids open the tables they show.
  Open();
  Okno->FormActivate(Okno);
  EXPECT_EQ(Okno->Width(), 570);
  EXPECT_EQ(Okno->Height(), 590);
  EXPECT_EQ(Okno->DsSipo->Dataset(), Dm->TabPks);
  EXPECT_EQ(Okno->DsPkb->Dataset(), Dm->TabPkb);
  EXPECT_EQ(Okno->DsPka->Dataset(), Dm->TabPka);
  for (TFrVOredirCfg::TStranka* S : {&Okno->Sipo, &Okno->Pkb, &Okno->Pka}) {
    // The grid shows the row's columns, never the password.
    std::vector<String> Sloupce;
    for (Integer I = 0; I < S->Grid->GetGridFieldCount(); ++I)
      Sloupce.push_back(S->Grid->GetGridFields(I)->BestFieldName());
    EXPECT_EQ(Sloupce.front(), u"CISLO_ORG");
    EXPECT_GE(Sloupce.size(), 4u);
    EXPECT_EQ(std::count(Sloupce.begin(), Sloupce.end(), String(u"HESLO")), 0);
    EXPECT_EQ(S->DbeHeslo->PasswordChar(), u'*');
    S->ChbUkazHeslo->SetChecked(true);
    EXPECT_EQ(S->DbeHeslo->PasswordChar(), Char(0));
    S->ChbUkazHeslo->SetChecked(false);
    EXPECT_EQ(S->DbeHeslo->PasswordChar(), u'*');
  }
}

// The companion application shares the tables: a settings row it changed after the program read
// it is never written over. The program says so and keeps the row in edit; an edit of a row
// nobody else touched is written as before.
TEST_F(SettingsDbTest, ARowAnotherUserChangedMeanwhileIsNotWrittenOver) {
  struct Case {
    const char* What;
    const char* Theirs;  // their statement, run and committed between the read and the post
    bool Written;
  };
  const Case Cases[] = {
      {"another column changed", "UPDATE PKS SET DES_VSTUP = 'C:\\jine'", false},
      {"the same column changed", "UPDATE PKS SET SIF_MASKA = '*.jin'", false},
      {"a NULL column filled", "UPDATE PKS SET HESLO = 'tajne'", false},
      {"nothing changed", nullptr, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* T = Dm->TabPks;
    T->Close();
    T->Open();
    const std::string Before[] = {Db("PKS", "SIF_MASKA"), Db("PKS", "DES_VSTUP")};
    T->Edit();
    T->FieldByName(u"SIF_MASKA")->SetAsString(u"*.moje");
    if (C.Theirs) {
      Exec(C.Theirs);
      Commit();
    }
    const std::string Theirs[] = {Db("PKS", "SIF_MASKA"), Db("PKS", "DES_VSTUP")};
    Dlg->Seen.clear();
    bool Aborted = false;
    try {
      T->Post();
    } catch (EAbort&) {
      Aborted = true;
    }
    EXPECT_EQ(Aborted, !C.Written);
    if (C.Written) {
      EXPECT_EQ(T->State(), dssBrowse);
      EXPECT_EQ(Db("PKS", "SIF_MASKA"), "*.moje");
      EXPECT_EQ(Db("PKS", "DES_VSTUP"), Before[1]);
      EXPECT_TRUE(Dlg->Seen.empty());
    } else {
      EXPECT_EQ(T->State(), dssEdit);
      EXPECT_EQ(Db("PKS", "SIF_MASKA"), Theirs[0]);
      EXPECT_EQ(Db("PKS", "DES_VSTUP"), Theirs[1]);
      ASSERT_EQ(Dlg->Seen.size(), 1u);
      EXPECT_NE(Dlg->Seen[0].find("mezitím změnil jiný uživatel"), std::string::npos)
          << Dlg->Seen[0];
      T->Cancel();
    }
    // Back to the starting row for the next case.
    Exec("UPDATE PKS SET SIF_MASKA = '*.txt', DES_VSTUP = 'C:\\din', HESLO = NULL");
    Commit();
  }
}
