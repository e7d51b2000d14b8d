/*
 * Builds the settings window entirely in code: the constructor makes the menu, the button bar, the
 * data sources and the three pages (Postav, then the new-row button and grid placed below each
 * page's group), and wraps each table's before-post handler so KontrolaCisla and KontrolaUdaju run
 * before the table's own. FormCreate then binds the data sources to the main window's tables,
 * opens them, picks the grid columns and fills the key lists. "Potvrdit" posts through those
 * wrapped handlers; any other way out cancels pending edits in FormHide. The destructor gives each
 * table its own handler back and unbinds the data sources.
 */
#include "VOredirCfg.h"

#include <memory>

#include "DA_Column.h"
#include "DA_Dataset.h"
#include "DA_Row.h"
#include "Files.h"
#include "InfoCry.h"
#include "InfoCryConsts.h"
#include "Prompt.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirBatch.h"
#include "VOredirConsts.h"
#include "VOredirCfgConsts.h"
#include "VOredirVlk.h"

namespace app {

// Set at the end of each constructor and cleared by the destructor only while it still points to
// that window.
TFrVOredirCfg* FrVOredirCfg = nullptr;

namespace {
// Rows of fields 22 pixels apart (a 21-pixel field and a pixel between): the collection and
// slip B pages hold eleven rows above their grid, and the grid keeps room for three rows of the
// table in the window's shown size.
constexpr Integer PopisX = 8, PoleX = 150, PoleW = 280, TlacitkoX = 436, RadekH = 22;

// The label sits 3 pixels below the field's top so its 17-pixel text lines up with the 21-pixel
// field; its width, 150 - 8 - 4 = 138, ends 4 pixels before the field column.
TLabel* Popis(TWinControl* Parent, const String& Caption, Integer Top) {
  auto* L = new TLabel(Parent);
  L->SetParent(Parent);
  L->SetCaption(Caption);
  L->SetBounds(PopisX, Top + 3, PoleX - PopisX - 4, 17);
  return L;
}

// The control is owned by the form, so it is freed with it, but parented into the group it is
// shown in, and bound to column Sloupec of Ds.
template <class T>
T* Pole(TFrVOredirCfg* Owner, TWinControl* Parent, const String& Name, TDA_DataSource* Ds,
        const String& Sloupec, Integer Top, Integer Width = PoleW) {
  auto* C = new T(Owner);
  C->SetName(Name);
  C->SetParent(Parent);
  C->SetBounds(PoleX, Top, Width, 21);
  C->SetDataSource(Ds);
  C->SetDataField(Sloupec);
  return C;
}

TWinControl* Skupina(TFrVOredirCfg* Owner, TWinControl* Parent, const String& Name,
                     const String& Caption, Integer Left, Integer Top, Integer Width,
                     Integer Height) {
  return NovaSkupina(Owner, Parent, Name, Caption, Rect(Left, Top, Left + Width, Top + Height));
}

// A missing or closed table gives an empty string instead of touching FieldByName.
String Hodnota(TDA_Dataset* T, const Char* Sloupec) {
  return T && T->Active() ? T->FieldByName(Sloupec)->AsString() : String();
}
}  // namespace

// Without Main the global main window is used; with neither, the three table pointers stay nullptr
// and every later step that takes a table skips a null one.
TFrVOredirCfg::TFrVOredirCfg(TComponent* AOwner, TFrVOredir* Main)
    : TForm(AOwner), FMain(Main ? Main : FrVOredir) {
  SetName(u"FrVOredirCfg");
  SetCaption(SCfgCaption);
  SetClientWidth(1021);
  SetClientHeight(574);
  if (FMain) {
    FPks = FMain->TabPks();
    FPkb = FMain->TabPkb();
    FPka = FMain->TabPka();
  }
  // Turns a member handler into a TNotifyEvent bound to this window.
  auto On = [this](void (TFrVOredirCfg::*M)(TObject*)) {
    return TNotifyEvent([this, M](TObject* S) { (this->*M)(S); });
  };

  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName(u"MainMenu1");
  Oprogramu1 = new TMenuItem(this);
  Oprogramu1->SetName(u"Oprogramu1");
  Oprogramu1->SetCaption(SMenuAbout);
  Oprogramu1->SetOnClick(On(&TFrVOredirCfg::Oprogramu1Click));
  MainMenu1->Items()->Add(Oprogramu1);
  SetMenu(MainMenu1);

  PnTlacitka = new TPanel(this);
  PnTlacitka->SetName(u"PnTlacitka");
  PnTlacitka->SetParent(this);
  PnTlacitka->SetCaption(String());
  PnTlacitka->SetHeight(41);
  PnTlacitka->SetAlign(alBottom);
  BtnCancel = new TButton(this);
  BtnCancel->SetName(u"BtnCancel");
  BtnCancel->SetParent(PnTlacitka);
  BtnCancel->SetCaption(SBtnCancel);
  BtnCancel->SetHint(SBtnCancelHint);
  BtnCancel->SetShowHint(true);
  // With Cancel set, Escape presses this button; mrCancel as its modal result closes a modal
  // window, and BtnCancelClick also calls Close for a window that is not modal.
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);
  BtnCancel->SetBounds(8, 8, 100, 25);
  BtnCancel->SetOnClick(On(&TFrVOredirCfg::BtnCancelClick));
  BtnOK = new TButton(this);
  BtnOK->SetName(u"BtnOK");
  BtnOK->SetParent(PnTlacitka);
  BtnOK->SetCaption(SBtnOK);
  BtnOK->SetHint(SBtnOKHint);
  BtnOK->SetShowHint(true);
  BtnOK->SetDefault(true);
  // The click closes the window once the posts went through (BtnOKClick); a failed post keeps
  // it open with the row still pending.
  BtnOK->SetBounds(116, 8, 100, 25);
  BtnOK->SetOnClick(On(&TFrVOredirCfg::BtnOKClick));

  // It is given no parent here and is used only by Jmena, to list the files of a folder that match
  // a mask.
  FileListBoxJmeno = new TFileListBox(this);
  FileListBoxJmeno->SetName(u"FileListBoxJmeno");
  SelectDir = NovyVyberSlozky(this, u"SelectDir");
  // The data sources start without a dataset; FormCreate binds them to the tables.
  auto Zdroj = [this](const String& Name) {
    auto* D = new TDA_DataSource(this);
    D->SetName(Name);
    return D;
  };
  DsSipo = Zdroj(u"DsSipo");
  DsPkb = Zdroj(u"DsPkb");
  DsPka = Zdroj(u"DsPka");

  PageControl1 = new TPageControl(this);
  PageControl1->SetName(u"PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  // The pages' fields come first in the Tab order (the window opens in the first one), the
  // bottom bar after them.
  PageControl1->SetTabOrder(0);
  // Pages are added in this order, so Sipo is page 0, the one FormCreate activates. PKA is built
  // without encryption, so its encryption controls stay nullptr and only its two decryption
  // buttons are wired below.
  Postav(Sipo, u"Sipo", DsSipo, true, SPageSipo, SGroupSipo);
  Postav(Pkb, u"PKB", DsPkb, true, SPagePkb, SGroupPkb);
  Postav(Pka, u"PKA", DsPka, false, SPagePka, SGroupPka);
  // The names the design gives the pages' odd ones out.
  Sipo.DbeInkMeilOut->SetName(u"DbeInkMeilOutSipo");
  Pkb.DbeInkMeilOut->SetName(u"DbeInkMeilOutPkb");
  Pka.DbeCislo->SetName(u"DbeCisloPKA");

  Sipo.BtnSifVstup->SetOnClick(On(&TFrVOredirCfg::BtnSifVstupSipoClick));
  Sipo.BtnSifVystup->SetOnClick(On(&TFrVOredirCfg::BtnSifVystupSipoClick));
  Sipo.BtnDesVstup->SetOnClick(On(&TFrVOredirCfg::BtnDesVstupSipoClick));
  Sipo.BtnDesVystup->SetOnClick(On(&TFrVOredirCfg::BtnDesVystupSipoClick));
  Pkb.BtnSifVstup->SetOnClick(On(&TFrVOredirCfg::BtnSifVstupPKBClick));
  Pkb.BtnSifVystup->SetOnClick(On(&TFrVOredirCfg::BtnSifVystupPKBClick));
  Pkb.BtnDesVstup->SetOnClick(On(&TFrVOredirCfg::BtnDesVstupPKBClick));
  Pkb.BtnDesVystup->SetOnClick(On(&TFrVOredirCfg::BtnDesVystupPKBClick));
  Pka.BtnDesVstup->SetOnClick(On(&TFrVOredirCfg::BtnDesVstupPKAClick));
  Pka.BtnDesVystup->SetOnClick(On(&TFrVOredirCfg::BtnDesVystupPKAClick));
  // Reads the group's final height, which Postav sets at its end, so this must run after Postav:
  // the 140-by-25 button sits 6 pixels below the group.
  auto Nova = [this](TStranka& S, const String& Name, TNotifyEvent Klik) {
    const Integer Top = S.Group->Top() + S.Group->Height() + 6;
    S.BtnUloz = NoveTlacitko(this, S.Sheet, Name, SNewOrganisation, Rect(8, Top, 148, Top + 25),
                             std::move(Klik));
  };
  Nova(Sipo, u"BtnUlozInk", On(&TFrVOredirCfg::BtnUlozInkClick));
  Nova(Pkb, u"BtnUlozPkb", On(&TFrVOredirCfg::BtnUlozPkbClick));
  Nova(Pka, u"BtnUlozPka", On(&TFrVOredirCfg::BtnUlozPkaClick));
  // Must run after Nova, as it reads the button's position. For Sipo the group spans 4 to 316, the
  // button 322 to 347, so the grid starts at 351 with height 149. For PKA the group ends at 176
  // and the grid starts at 211 with height 289. The anchors then stretch the grid with the window.
  auto Mrizka = [this](TStranka& S, const String& Name, TDA_DataSource* Ds) {
    S.Grid = new TDA_Grid(this);
    S.Grid->SetName(Name);
    S.Grid->SetParent(S.Sheet);
    const Integer Top = S.BtnUloz->Top() + S.BtnUloz->Height() + 4;
    S.Grid->SetBounds(4, Top, 1005, 500 - Top);
    S.Grid->SetAnchors({akLeft, akTop, akRight, akBottom});
    S.Grid->SetDataSource(Ds);
  };
  Mrizka(Sipo, u"GridSipo", DsSipo);
  Mrizka(Pkb, u"GridPKB", DsPkb);
  Mrizka(Pka, u"GridPka", DsPka);
  // Leaving an output folder only warns when it equals the input folder; the row can still be
  // saved. PKA has no encryption output to check.
  Sipo.DbeSifVystup->SetOnExit(On(&TFrVOredirCfg::DbeSifVystupSipoExit));
  Pkb.DbeSifVystup->SetOnExit(On(&TFrVOredirCfg::DbeSifVystupPKBExit));
  Sipo.DbeDesVystup->SetOnExit(On(&TFrVOredirCfg::DbeDesVystupSipoExit));
  Pkb.DbeDesVystup->SetOnExit(On(&TFrVOredirCfg::DbeDesVystupPKBExit));
  Pka.DbeDesVystup->SetOnExit(On(&TFrVOredirCfg::DbeDesVystupPKAExit));

  // For each table that exists, its current handler is kept for the destructor and also captured
  // in the wrapper. The organisation number is checked first, then the fields, then the table's
  // own handler runs. A check that calls Abort keeps the row from being posted.
  for (TDA_Dataset* T : {FPks, FPkb, FPka}) {
    if (!T) continue;
    FBeforePost.emplace_back(T, T->BeforePost());
    TDA_DatasetEvent Vlastni = T->BeforePost();
    T->SetBeforePost([this, Vlastni](TDA_Dataset* D) {
      KontrolaCisla(D);
      KontrolaUdaju(D);
      if (Vlastni) Vlastni(D);
    });
  }

  SetOnCreate(On(&TFrVOredirCfg::FormCreate));
  SetOnActivate(On(&TFrVOredirCfg::FormActivate));
  SetOnHide(On(&TFrVOredirCfg::FormHide));
  FrVOredirCfg = this;
}

// The wrappers capture this window, so each table gets its own handler back before the window is
// freed; unbinding the data sources keeps them from pointing at the tables any longer.
TFrVOredirCfg::~TFrVOredirCfg() {
  for (auto& [T, Vlastni] : FBeforePost) T->SetBeforePost(Vlastni);
  for (TDA_DataSource* D : {DsSipo, DsPkb, DsPka}) D->SetDataset(nullptr);
  if (FrVOredirCfg == this) FrVOredirCfg = nullptr;
}

// Y is the running top inside the page's group. With Sifrovani, a mail row and the encryption
// group are added, and the decryption group always follows. The outer group's height is set only
// once Y is known.
void TFrVOredirCfg::Postav(TStranka& S, const String& Sfx, TDA_DataSource* Ds, bool Sifrovani,
                           const String& PageCaption, const String& GroupCaption) {
  S.Sheet = new TTabSheet(this);
  S.Sheet->SetName(u"Ts" + Sfx);
  S.Sheet->SetPageControl(PageControl1);
  S.Sheet->SetCaption(PageCaption);
  // The group's height follows what it holds (set at the end), so that the grid below keeps
  // room for its rows in the window's shown size.
  S.Group = Skupina(this, S.Sheet, u"Gb" + Sfx, GroupCaption, 4, 4, 546, 100);
  Integer Y = 22;
  Popis(S.Group, SLbJmeno, Y);
  S.DbeMujCertifikat = Pole<TDA_ComboBox>(this, S.Group, u"DbeMujCertifikat" + Sfx, Ds,
                                          u"MUJ_CERTIFIKAT", Y);
  Y += RadekH;
  Popis(S.Group, SLbHeslo, Y);
  S.DbeHeslo = Pole<TDA_Edit>(this, S.Group, u"DbeHeslo" + Sfx, Ds, u"HESLO", Y, 180);
  S.DbeHeslo->SetPasswordChar(u'*');
  S.ChbUkazHeslo = new TCheckBox(this);
  S.ChbUkazHeslo->SetName(u"ChbUkazHeslo" + Sfx);
  S.ChbUkazHeslo->SetParent(S.Group);
  S.ChbUkazHeslo->SetCaption(SShowPassword);
  S.ChbUkazHeslo->SetBounds(TlacitkoX - 90, Y + 2, 90, 17);
  TDA_Edit* Heslo = S.DbeHeslo;
  TCheckBox* Ukaz = S.ChbUkazHeslo;
  // A password character of 0 shows the text as typed; unticking restores the "*".
  S.ChbUkazHeslo->SetOnClick(
      [Heslo, Ukaz](TObject*) { Heslo->SetPasswordChar(Ukaz->Checked() ? Char(0) : u'*'); });
  Y += RadekH;
  if (Sifrovani) {
    Popis(S.Group, SLbMail, Y);
    S.DbeAdrMeil = Pole<TDA_Edit>(this, S.Group, u"DbeAdrMeil" + Sfx, Ds, u"MAIL_POSTY", Y);
    Y += RadekH;
  }
  Popis(S.Group, Sifrovani ? SLbCislo : SLbCisloPka, Y);
  S.DbeCislo = Pole<TDA_Edit>(this, S.Group, u"DbeCislo" + Sfx, Ds, u"CISLO_ORG", Y, 100);
  // The extra 6 pixels part the organisation number from the subgroups below it.
  Y += RadekH + 6;

  // The button column starts at 436, 6 pixels right of the 280-wide field, which ends at 430.
  auto Nalistujte = [this](TWinControl* Parent, const String& Name, Integer Top) {
    auto* B = new TButton(this);
    B->SetName(Name);
    B->SetParent(Parent);
    B->SetCaption(SBrowse);
    B->SetBounds(TlacitkoX, Top, 90, 21);
    return B;
  };
  if (Sifrovani) {
    // Four rows of fields and the mail switch.
    constexpr Integer SifH = 20 + 4 * RadekH + 17 + 9;
    TWinControl* G = Skupina(this, S.Group, u"GbSif" + Sfx, SGroupSifrovani, 6, Y, 534, SifH);
    Integer V = 20;
    Popis(G, SLbVstup, V);
    S.DbeSifVstup = Pole<TDA_Edit>(this, G, u"DbeSifVstup" + Sfx, Ds, u"SIF_VSTUP", V);
    S.BtnSifVstup = Nalistujte(G, u"BtnSifVstup" + Sfx, V);
    V += RadekH;
    Popis(G, SLbMaska, V);
    S.DbeMaska = Pole<TDA_Edit>(this, G, u"DbeMaska" + Sfx, Ds, u"SIF_MASKA", V, 100);
    V += RadekH;
    Popis(G, SLbVystup, V);
    S.DbeSifVystup = Pole<TDA_Edit>(this, G, u"DbeSifVystup" + Sfx, Ds, u"SIF_VYSTUP", V);
    S.BtnSifVystup = Nalistujte(G, u"BtnSifVystup" + Sfx, V);
    V += RadekH;
    Popis(G, SLbAdresati, V);
    S.DbePostaCertifikat = Pole<TDA_ComboBox>(this, G, u"DbePostaCertifikat" + Sfx, Ds,
                                              u"POSTA_CERTIFIKAT", V);
    V += RadekH;
    S.DbeInkMeilOut = new TDA_CheckBox(this);
    S.DbeInkMeilOut->SetName(u"DbeInkMeilOut" + Sfx);
    S.DbeInkMeilOut->SetParent(G);
    S.DbeInkMeilOut->SetCaption(SChbMail);
    S.DbeInkMeilOut->SetHint(SChbMailHint);
    S.DbeInkMeilOut->SetShowHint(true);
    S.DbeInkMeilOut->SetBounds(PopisX, V + 2, 400, 17);
    S.DbeInkMeilOut->SetDataSource(Ds);
    S.DbeInkMeilOut->SetDataField(u"POSLAT_MAIL");
    // A plain check box among the fields (the box's own border would frame its caption).
    S.DbeInkMeilOut->SetBorderStyle(bsNone);
    Y += SifH + 6;
  }
  // 20 + 44 + 6 = 70: the caption and two rows, input and output.
  constexpr Integer DesH = 20 + 2 * RadekH + 6;
  TWinControl* G = Skupina(this, S.Group, u"GbDes" + Sfx, SGroupDesifrovani, 6, Y, 534, DesH);
  // For Sipo and PKB: Y = 234, so the height is 234 + 70 + 8 = 312; for PKA, 94 + 70 + 8 = 172.
  S.Group->SetHeight(Y + DesH + 8);
  Popis(G, SLbVstup, 20);
  S.DbeDesVstup = Pole<TDA_Edit>(this, G, u"DbeDesVstup" + Sfx, Ds, u"DES_VSTUP", 20);
  S.BtnDesVstup = Nalistujte(G, u"BtnDesVstup" + Sfx, 20);
  Popis(G, SLbVystup, 20 + RadekH);
  S.DbeDesVystup = Pole<TDA_Edit>(this, G, u"DbeDesVystup" + Sfx, Ds, u"DES_VYSTUP", 20 + RadekH);
  S.BtnDesVystup = Nalistujte(G, u"BtnDesVystup" + Sfx, 20 + RadekH);
}

// Only PKS is opened here; SloupceMrizky opens PKB and PKA, since it needs each table open to list
// its columns.
void TFrVOredirCfg::FormCreate(TObject*) {
  DsSipo->SetDataset(FPks);
  DsPka->SetDataset(FPka);
  DsPkb->SetDataset(FPkb);
  if (FPks && !FPks->Active()) FPks->Open();
  SloupceMrizky(Sipo.Grid, FPks);
  SloupceMrizky(Pkb.Grid, FPkb);
  SloupceMrizky(Pka.Grid, FPka);
  PageControl1->SetActivePageIndex(0);
  NactiKlice();
}

void TFrVOredirCfg::SloupceMrizky(TDA_Grid* Grid, TDA_Dataset* T) {
  if (!T) return;
  // The columns are known once the table is open: the grid lists them by name.
  if (!T->Active()) T->Open();
  auto Sloupce = std::make_unique<TStringList>();
  TDA_Row* Radek = T->Fields();
  // Only visible columns are listed, by their best field name.
  for (Integer I = 0; Radek && I < Radek->ColumnCount(); ++I) {
    TDA_Column* C = Radek->ColumnAt(I);
    // The password is no grid column: a grid shows every row's value in the clear, to anyone
    // looking at the screen, while the page's own password edit hides it until its
    // "Zobrazit" box is ticked.
    if (C && C->Visible() && !SameText(C->BestFieldName(), u"HESLO"))
      Sloupce->Add(C->BestFieldName());
  }
  Grid->SetGridLinks(Sloupce.get());
}

// Each activation sets the outer size back to 570 by 590, whatever size the user gave the window.
void TFrVOredirCfg::FormActivate(TObject*) {
  SetHeight(590);
  SetWidth(570);
}

void TFrVOredirCfg::FormHide(TObject*) {
  // Whatever way the window goes without "Potvrdit" (Storno, Escape, the close box, an end
  // request that ends its loop), its pending edits are cancelled: a closing table posts them.
  if (ModalResult() != mrOk) Zrus();
}

// Only a table in edit or insert state is cancelled; a table in browse state is left as it is.
void TFrVOredirCfg::Zrus() {
  for (TDA_Dataset* T : {FPks, FPkb, FPka})
    if (T && (T->State() == dssEdit || T->State() == dssInsert)) T->Cancel();
}

// CheckBrowseMode posts a pending row through the wrapped before-post handler. Tables are posted
// in the order PKS, PKB, PKA, so when PKB is refused, the PKS row has already been posted and PKA
// has not.
void TFrVOredirCfg::BtnOKClick(TObject*) {
  for (TDA_Dataset* T : {FPks, FPkb, FPka})
    if (T && T->Active()) T->CheckBrowseMode();
  SetModalResult(mrOk);
}

void TFrVOredirCfg::BtnCancelClick(TObject*) { Close(); }

// The browser starts at the column's current value. The table is put into edit only when it is not
// already editing or inserting, and the chosen folder stays pending until it is posted.
void TFrVOredirCfg::Nalistuj(TDA_Dataset* T, const String& Sloupec) {
  if (!T || !T->Active()) return;
  String Slozka;
  if (!VyberSlozku(SelectDir, T->FieldByName(Sloupec)->AsString(), Slozka)) return;
  if (T->State() != dssEdit && T->State() != dssInsert) T->Edit();
  T->FieldByName(Sloupec)->SetAsString(Slozka);
}

void TFrVOredirCfg::NovyRadek(TDA_Dataset* T) {
  if (!T) return;
  if (!T->Active()) T->Open();
  T->Append();
}

// Only a message; the folders are left as they are.
void TFrVOredirCfg::KontrolaSifrovani(TDA_Dataset* T) {
  if (Hodnota(T, u"SIF_VSTUP") != Hodnota(T, u"SIF_VYSTUP")) return;
  Info(SFolderCaption, {SSameFolder, SSameFolderEnc2, SSameFolderEnc3, SSameFolderEnc4}, 4, -1,
       -1, 0, String());
}

void TFrVOredirCfg::KontrolaDesifrovani(TDA_Dataset* T) {
  if (Hodnota(T, u"DES_VSTUP") != Hodnota(T, u"DES_VYSTUP")) return;
  Info(SFolderCaption,
       {SSameFolder, SSameFolderDes2, SSameFolderDes3, SSameFolderDes4, SSameFolderDes5,
        SSameFolderDes6},
       4, -1, -1, 0, String());
}

// Only a null organisation number is refused here.
void TFrVOredirCfg::KontrolaCisla(TDA_Dataset* T) {
  if (!T->FieldByName(u"CISLO_ORG")->IsNull()) return;
  Info(SFolderCaption, {SNoNumber1, SNoNumber2}, 2, -1, -1, 0, String());
  Abort();
}

// A table that is not one of the three gets no field checks. The checks run in the order mail,
// encryption input, mask, encryption output, decryption input, decryption output, and only the
// first failure is reported.
void TFrVOredirCfg::KontrolaUdaju(TDA_Dataset* T) {
  TStranka* S = T == FPks ? &Sipo : T == FPkb ? &Pkb : T == FPka ? &Pka : nullptr;
  if (!S) return;
  const bool Sifrovani = S != &Pka;
  const TTabulka Tabulka = S == &Sipo ? TTabulka::Pks : S == &Pkb ? TTabulka::Pkb : TTabulka::Pka;
  // The field as the window shows it: its label, its group where two share a label, its page.
  auto Nazev = [&](const Char* Sloupec) { return NazevUdaje(Tabulka, Sloupec); };
  // A folder not chosen yet stays empty until the row is complete; one that is there must be
  // whole, as every job wants it.
  auto Slozka = [&](const Char* Sloupec) {
    const String Hodnota = T->FieldByName(Sloupec)->AsString();
    if (!Hodnota.empty()) KontrolujSlozku(Nazev(Sloupec), Hodnota);
  };
  try {
    if (Sifrovani) {
      KontrolujAdresu(Nazev(u"MAIL_POSTY"), T->FieldByName(u"MAIL_POSTY")->AsString());
      Slozka(u"SIF_VSTUP");
      KontrolujMasku(Nazev(u"SIF_MASKA"), T->FieldByName(u"SIF_MASKA")->AsString());
      Slozka(u"SIF_VYSTUP");
    }
    Slozka(u"DES_VSTUP");
    Slozka(u"DES_VYSTUP");
  } catch (const EBatchValue& E) {
    // The job's words, but it is the row that is not saved here.
    std::vector<String> Radky = E.Radky();
    // The exception's last line names the job's outcome; here it is replaced by the line saying
    // the row is not saved.
    if (!Radky.empty() && Radky.back() == SNothingRun) Radky.back() = SNotSaved;
    // Switches to the refused row's page so the user sees the field the message names.
    PageControl1->SetActivePage(S->Sheet);
    Info(SFolderCaption, Radky, 2, -1, -1, 0, String());
    Abort();
  }
}

void TFrVOredirCfg::Oprogramu1Click(TObject*) {
  // The box is freed when the function returns, once ShowModal has ended.
  auto Box = std::make_unique<TFrInfoCry>(this);
  Box->SetPosition(poMainFormCenter);
  Box->SetCaption(SInfoCryCaption);
  Box->LbNadpis->SetCaption(SInfoCryTitle);
  Box->AfterConstruction();
  Box->ShowModal();
}

// Each file name is cut to the part the lists show.
std::vector<String> TFrVOredirCfg::Jmena(const String& Slozka, const String& Maska, bool Profil) {
  std::vector<String> Out;
  FileListBoxJmeno->SetMask(Maska);
  FileListBoxJmeno->SetDirectory(Slozka);
  TStrings* Items = FileListBoxJmeno->Items();
  for (Integer I = 0; I < Items->Count(); ++I) {
    const String N = Items->Strings(I);
    // A profile's name runs up to its ".profile"; any other file's up to its first dot.
    const std::size_t Tecka = Profil ? N.size() - 8 : N.find(u'.');
    Out.push_back(N.substr(0, Tecka));
  }
  return Out;
}

// Both tools fill the same lists, and Napln clears each list first, so when the newer tool's
// folders exist, its names replace the old tool's. Only Sipo and PKB have a recipients list.
void TFrVOredirCfg::NactiKlice() {
  TDA_ComboBox* const Jmeno[] = {Sipo.DbeMujCertifikat, Pkb.DbeMujCertifikat,
                                 Pka.DbeMujCertifikat};
  TDA_ComboBox* const Adresati[] = {Sipo.DbePostaCertifikat, Pkb.DbePostaCertifikat};
  auto Napln = [](auto& Seznamy, const std::vector<String>& Nazvy) {
    for (TDA_ComboBox* C : Seznamy) {
      C->Items()->Clear();
      for (const String& N : Nazvy) C->Items()->Add(N);
    }
  };
  if (FileExists(SOldToolProgram)) {
    // The old tool keeps its keys and certificates beside its bin folder.
    const String Koren = ExtractFileDir(ExtractFileDir(SOldToolProgram));
    std::vector<String> Klice, Certifikaty;
    if (DirectoryExists(Koren + u"\\keys")) Klice = Jmena(Koren + u"\\keys", u"*.p12", false);
    // When the old tool's keys folder is absent, this empties the lists.
    Napln(Jmeno, Klice);
    if (DirectoryExists(Koren + u"\\certs"))
      Certifikaty = Jmena(Koren + u"\\certs", u"*.crt", false);
    Napln(Adresati, Certifikaty);
  }
  // With the main window present, Zaklad always ends in "\_data" and so is never empty; the return
  // below is taken only when there is no main window.
  const String Zaklad = FMain ? ExtractFileDir(FMain->zCestaRidero2) + u"\\_data" : String();
  if (Zaklad.empty()) return;
  if (DirectoryExists(Zaklad + u"\\keys")) Napln(Jmeno, Jmena(Zaklad + u"\\keys", u"*.profile", true));
  if (DirectoryExists(Zaklad + u"\\work")) Napln(Adresati, Jmena(Zaklad + u"\\work", u"*.crt", false));
}

}  // namespace app
