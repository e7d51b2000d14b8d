// Start-up of the main window: the command line, the settings tables, the tool's folders, the
// job and the layout by the kinds of exchange that have settings.
#include "DA_BDataset.h"
#include "DA_Column.h"
#include "DA_Dataset.h"
#include "Files.h"
#include "Forms.h"
#include "Guards.h"
#include "Program.h"
#include "Prompt.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirConsts.h"
#include "VOredirDm.h"

namespace app {

namespace {
// Opens the table, narrows it to the rows of the in-SQL condition (empty: every row) and moves
// to its last row. The condition is the program's own text, made from a parsed number.
void Filtruj(TDA_Dataset* T, const String& Podminka) {
  if (!T->Active()) T->Open();
  if (auto* B = dynamic_cast<TDA_BDataset*>(T)) {
    B->SetFilterInSQLText(Podminka);
    if (B->Fields()->RowState() != rsNone) B->Last();
  }
}

void Otevri(TDA_Dataset* T) {
  if (!T->Active()) T->Open();
  if (dynamic_cast<TDA_BDataset*>(T) && T->Fields()->RowState() != rsNone) T->Last();
}

bool MaRadky(TDA_Dataset* T) { return T->Active() && T->Fields()->RowState() != rsNone; }

struct TUloha {
  const Char* Predpona;
  const Char* Druh;  // zDesCo set first; nullptr leaves it
  int Tabulka;       // 0 PKS, 1 PKB
  int Prace;         // 0 InkSifruj, 1 PKBSifruj, 2 InkDeSifruj, 3 PKBDeSifruj
};
const TUloha Ulohy[] = {
    {u"sip", nullptr, 0, 0}, {u"pkb", nullptr, 1, 1}, {u"DZZ", u"ZZ", 0, 2}, {u"DZA", u"ZA", 0, 2},
    {u"DVY", u"VY", 0, 2},   {u"DNE", u"NE", 0, 2},   {u"DKZ", u"KO", 0, 2}, {u"DNA", u"NA", 1, 3},
};
}  // namespace

// A settings database that could not be opened was reported once at start-up; its tables are
// then missing, as when a table is not there, so no button repeats the error.
bool TFrVOredir::BezDatabaze() const { return !FTablesSet && DmRidero && !DmRidero->Otevrena(); }

TDA_Dataset* TFrVOredir::TabPks() const {
  return FTablesSet ? FPks : DmRidero && !BezDatabaze() ? DmRidero->TabPks : nullptr;
}
TDA_Dataset* TFrVOredir::TabPkb() const {
  return FTablesSet ? FPkb : DmRidero && !BezDatabaze() ? DmRidero->TabPkb : nullptr;
}
TDA_Dataset* TFrVOredir::TabPka() const {
  return FTablesSet ? FPka : DmRidero && !BezDatabaze() ? DmRidero->TabPka : nullptr;
}

void TFrVOredir::FormCreate(TObject*) {
  ukoncito = false;
  par_cis_org = ArgumentUlohy();
  // The job has not run yet. Start-up can stop before it: a settings table that cannot be
  // opened (an older database without it, a user without rights on it) and an install record
  // the registry holds as another type than text end this handler with their error. A scheduler
  // must then read that the job did not run, not that it ran to its end.
  VysledekUlohy = ExitCode::Refused;
  NecoBezelo = false;
  const std::pair<TDA_Dataset*, void (TFrVOredir::*)()> Tabulky[] = {
      {TabPks(), &TFrVOredir::NactiDefSipo},
      {TabPkb(), &TFrVOredir::NactiDefPkb},
      {TabPka(), &TFrVOredir::NactiDefPka}};
  for (const auto& [T, Nacti] : Tabulky) {
    if (!T) continue;
    Filtruj(T, String());
    if (!MaRadky(T)) (this->*Nacti)();
  }
  NactiCryptu2();
  zDesCo.clear();
  if (!par_cis_org.empty()) SpustUlohu(par_cis_org);
}

void TFrVOredir::SpustUlohu(const String& Argument) {
  // Until the job starts it has not run: an unknown argument, a number that is not one or an
  // organisation without settings leaves it refused.
  VysledekUlohy = ExitCode::Refused;
  NecoBezelo = false;
  String Predpona = Copy(Argument, 1, 3);
  for (const TUloha& U : Ulohy) {
    if (Predpona != U.Predpona) continue;
    Integer Cislo = 0;
    if (!CisloUlohy(Argument, Predpona == u"DNA" ? 10 : 4, Cislo)) return;
    if (U.Druh) zDesCo = U.Druh;
    TDA_Dataset* T = U.Tabulka == 0 ? TabPks() : TabPkb();
    if (!T) return;
    // The number goes into the condition as the integer it was parsed to.
    Filtruj(T, u"cislo_org = " + IntToStr(Cislo));
    if (!MaRadky(T)) {
      String Radek = (Predpona == u"pkb" ? SNoCertForOrgPkb : SNoCertForOrg) +
                     Copy(Argument, Predpona == u"DNA" ? 10 : 4, 6);
      Info(SNotThereCaption, {Radek, SCheckSettings}, 2, -1, -1, 0, String());
      return;
    }
    ukoncito = true;
    VysledekUlohy = ExitCode::Done;
    // Whatever escapes the workflow (a database error, a refusal's silent abort) is a job that
    // did not end well; the workflow's own messages have noted theirs already.
    auto Neuspech = OnScopeFailure([] { ZapisNeuspech(); });
    switch (U.Prace) {
      case 0: InkSifruj(); break;
      case 1: PKBSifruj(); break;
      case 2: InkDeSifruj(); break;
      default:
        PkbDesVstupni = Copy(Argument, 16, static_cast<Integer>(Argument.size()));
        PKBDeSifruj();
        break;
    }
    return;
  }
}

void TFrVOredir::NastavViditelnost() {
  SetHeight(320);
  SetWidth(210);
  TDA_Dataset *Pks = TabPks(), *Pkb = TabPkb(), *Pka = TabPka();
  if (Pkb) {
    Otevri(Pkb);
    if (MaRadky(Pkb)) SetWidth(420);
  }
  if (Pka) {
    Otevri(Pka);
    if (MaRadky(Pka)) SetWidth(630);
  }
  auto Sloupec = [](TDA_Dataset* T, TVLKSimpleLabel* L, const Char* Text,
                        std::initializer_list<TBitBtn*> Tlacitka) {
    bool Ma = T && MaRadky(T);
    for (TBitBtn* B : Tlacitka) B->SetVisible(Ma);
    HeadingControl(L)->SetCaption(Ma ? Text + T->FieldByName(u"CISLO_ORG")->AsString()
                                     : String(SCertNotDefined));
  };
  if (Pks) Otevri(Pks);
  Sloupec(Pks, LbCOrgInk, SOrgNumber, {BtnInkSifruj, BtnInkDeSifruj, BtnInkOrg});
  if (Pkb) Filtruj(Pkb, String());
  Sloupec(Pkb, LbCOrgPkb, SSubmitterNumber, {BtnSifrujPkb, BtnDeSifrujPkb, BtnOrgPkb});
  if (Pka) Filtruj(Pka, String());
  Sloupec(Pka, LbCOrgPka, SSubmitterNumber, {BtnDeSifrujPka, BtnOrgPka});
  // The settings window edits the database's tables; without them the end button stays within
  // the window.
  BtnNastaveni->SetVisible(!BezDatabaze());
  if (BezDatabaze()) SetWidth(420);
}

}  // namespace app
