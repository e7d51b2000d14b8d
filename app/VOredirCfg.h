// The settings window: one page per kind of exchange (collection PKS, payment slips B PKB and
// A PKA), each editing the current row of its settings table through data-aware controls, with
// folder pickers, a new-row button, and lists of the encryption tool's key profiles and
// certificates to choose from. "Potvrdit" (Enter) posts the three tables and closes; "Storno",
// Escape and closing the window cancel what was not posted, in all three tables.
//
// Sound forms kept here: a folder browser that was cancelled writes nothing; the password is
// shown as a password character until its "Zobrazit" box is ticked and never in the grids; a row whose organisation
// number is empty is refused with a message before it reaches the database; a post that fails
// on "Potvrdit" keeps the window open.
#pragma once

#include <utility>
#include <vector>

#include "CheckBox.h"
#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Edit.h"
#include "DA_Grid.h"
#include "FileListBox.h"
#include "Forms.h"
#include "Menus.h"
#include "PageControl.h"
#include "Panels.h"
#include "StdCtrls.h"

class TDA_Dataset;

namespace app {

class TFrVOredir;

class TFrVOredirCfg : public TForm {
  MORVELT_CLASS(TFrVOredirCfg, TForm)
public:
  // Main: the window whose tables and tool paths the settings use (the main window).
  explicit TFrVOredirCfg(TComponent* AOwner, TFrVOredir* Main = nullptr);
  ~TFrVOredirCfg() override;

  // One page's controls; those a page does not have stay nullptr (PKA has no encryption).
  struct TStranka {
    TTabSheet* Sheet = nullptr;
    TWinControl* Group = nullptr;  // a group box (VOredirVlk.h)
    TDA_ComboBox* DbeMujCertifikat = nullptr;
    TDA_Edit* DbeHeslo = nullptr;
    TCheckBox* ChbUkazHeslo = nullptr;
    TDA_Edit *DbeAdrMeil = nullptr, *DbeCislo = nullptr;
    TDA_Edit *DbeSifVstup = nullptr, *DbeMaska = nullptr, *DbeSifVystup = nullptr;
    TDA_ComboBox* DbePostaCertifikat = nullptr;
    TDA_CheckBox* DbeInkMeilOut = nullptr;
    TDA_Edit *DbeDesVstup = nullptr, *DbeDesVystup = nullptr;
    TButton *BtnSifVstup = nullptr, *BtnSifVystup = nullptr, *BtnDesVstup = nullptr,
            *BtnDesVystup = nullptr;
    TControl* BtnUloz = nullptr;  // a speed button (VOredirVlk.h)
    TDA_Grid* Grid = nullptr;     // every row of the table, the password column left out
  };

  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* Oprogramu1 = nullptr;
  TPanel* PnTlacitka = nullptr;
  TButton *BtnCancel = nullptr, *BtnOK = nullptr;
  TFileListBox* FileListBoxJmeno = nullptr;
  TComponent* SelectDir = nullptr;  // the folder browser (VOredirVlk.h)
  TDA_DataSource *DsSipo = nullptr, *DsPkb = nullptr, *DsPka = nullptr;
  TPageControl* PageControl1 = nullptr;
  TStranka Sipo, Pkb, Pka;

  TDA_Dataset* TabPks() const { return FPks; }
  TDA_Dataset* TabPkb() const { return FPkb; }
  TDA_Dataset* TabPka() const { return FPka; }

  // ---- Handlers ---------------------------------------------------------------------------
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  // The window goes out of sight: unless "Potvrdit" closed it, nothing the user has not
  // confirmed may be posted later (by the main window moving a table, or by the tables' close
  // at the program's end).
  void FormHide(TObject* Sender);
  void BtnSifVstupSipoClick(TObject*) { Nalistuj(FPks, u"SIF_VSTUP"); }
  void BtnSifVystupSipoClick(TObject*) { Nalistuj(FPks, u"SIF_VYSTUP"); }
  void BtnDesVstupSipoClick(TObject*) { Nalistuj(FPks, u"DES_VSTUP"); }
  void BtnDesVystupSipoClick(TObject*) { Nalistuj(FPks, u"DES_VYSTUP"); }
  void BtnSifVstupPKBClick(TObject*) { Nalistuj(FPkb, u"SIF_VSTUP"); }
  void BtnSifVystupPKBClick(TObject*) { Nalistuj(FPkb, u"SIF_VYSTUP"); }
  void BtnDesVstupPKBClick(TObject*) { Nalistuj(FPkb, u"DES_VSTUP"); }
  void BtnDesVystupPKBClick(TObject*) { Nalistuj(FPkb, u"DES_VYSTUP"); }
  void BtnDesVstupPKAClick(TObject*) { Nalistuj(FPka, u"DES_VSTUP"); }
  void BtnDesVystupPKAClick(TObject*) { Nalistuj(FPka, u"DES_VYSTUP"); }
  void BtnUlozInkClick(TObject*) { NovyRadek(FPks); }
  void BtnUlozPkbClick(TObject*) { NovyRadek(FPkb); }
  void BtnUlozPkaClick(TObject*) { NovyRadek(FPka); }
  void BtnOKClick(TObject* Sender);
  void BtnCancelClick(TObject* Sender);
  void DbeSifVystupSipoExit(TObject*) { KontrolaSifrovani(FPks); }
  void DbeSifVystupPKBExit(TObject*) { KontrolaSifrovani(FPkb); }
  void DbeDesVystupSipoExit(TObject*) { KontrolaDesifrovani(FPks); }
  void DbeDesVystupPKBExit(TObject*) { KontrolaDesifrovani(FPkb); }
  void DbeDesVystupPKAExit(TObject*) { KontrolaDesifrovani(FPka); }
  void Oprogramu1Click(TObject* Sender);

  // Fills the "Jméno" and "Adresáti" lists from the encryption tool's key and certificate
  // folders.
  void NactiKlice();

private:
  TFrVOredir* FMain;
  TDA_Dataset *FPks = nullptr, *FPkb = nullptr, *FPka = nullptr;
  // The tables' own before-post handlers, given back when the window goes.
  std::vector<std::pair<TDA_Dataset*, TDA_DatasetEvent>> FBeforePost;

  void Postav(TStranka& S, const String& Sfx, TDA_DataSource* Ds, bool Sifrovani,
              const String& PageCaption, const String& GroupCaption);
  // The grid's columns: those the query shows, but the password.
  void SloupceMrizky(TDA_Grid* Grid, TDA_Dataset* T);
  // Runs the folder browser; only a confirmed folder goes into the row's column.
  void Nalistuj(TDA_Dataset* T, const String& Sloupec);
  void NovyRadek(TDA_Dataset* T);
  void KontrolaSifrovani(TDA_Dataset* T);
  void KontrolaDesifrovani(TDA_Dataset* T);
  // Refuses to post a row without its organisation number.
  void KontrolaCisla(TDA_Dataset* T);
  // Before a row is saved: the folders, the mask and the mail address pass the checks every
  // job makes, or the row is refused (the message names the field as the window shows it).
  void KontrolaUdaju(TDA_Dataset* T);
  // Cancels what each table has not posted.
  void Zrus();
  // The names of the files of Slozka that match Maska, as the lists show them.
  std::vector<String> Jmena(const String& Slozka, const String& Maska, bool Profil);
};

extern TFrVOredirCfg* FrVOredirCfg;

}  // namespace app
