/*
 * Holds the workflows' shared unit state, reads the job argument and the program's folder, and
 * builds the main window at run time. The constructor lays out three columns of headings and
 * buttons, wires each button to its member handler, and creates the file list, the mail sender and
 * two file-open dialogs. NactiCryptu2 finds the tool from the registry and makes its exchange
 * folders. The picker and settings handlers each show a modal window, free it, then refresh a
 * label or the layout. FormActivate ends the application once a command-line job has run.
 */
#include "VOredir.h"

#include <memory>

#include "DA_BDataset.h"
#include "DA_Column.h"
#include "DA_Dataset.h"
#include "DateUtils.h"
#include "Environment.h"
#include "Files.h"
#include "Program.h"
#include "Registry.h"
#include "SysUtils.h"
#include "VOredirCfg.h"
#include "VOredirConsts.h"
#include "VOredirPick.h"

namespace app {

bool ukoncito = false;
String par_cis_org;
String InkSifVstupni, InkSifVystupni, PkbSifVstupni, PkbSifVystupni;
String InkDesVstupni, PkbDesVstupni, PkaDesVstupni;
String Adre, dnes, prikaz;
bool cudlik = false;
// A job has not run until SpustUlohu starts it.
int VysledekUlohy = ExitCode::Refused;
bool NecoBezelo = false;

void ZapisNeuspech() {
  // Only Done is overwritten, so a status already set stays: Done with NecoBezelo true becomes
  // Failed, without it Refused.
  if (VysledekUlohy == ExitCode::Done)
    VysledekUlohy = NecoBezelo ? ExitCode::Failed : ExitCode::Refused;
}

String ArgumentUlohy() {
  if (ParamCount() < 1) return String();
  String A = ParamStr(ParamCount());
  // A last argument equal to the executable's own path counts as no job.
  return A == Application->ExeName() ? String() : A;
}

std::function<TDateTime()> VOredirClock = [] { return Now(); };
TFrVOredir* FrVOredir = nullptr;

String ProgramFolder() {
  // An empty MORVELT_HOME counts as unset, so the executable's folder is used.
  String Home = GetEnvironmentVariable(u"MORVELT_HOME");
  if (!Home.empty()) return IncludeTrailingPathDelimiter(Home);
  return ExeFolder();
}

namespace {
// The tool's install record, written by its installer.
const Char* const InstallKey = u"\\Software\\ej-technologies\\install4j\\installations";
const Char* const InstallValue = u"allinstdirs5139-7455-1198-4436";
const Char* const DefaultToolPath = u"c:\\rideroV2\\";
const Char* const ExchangeFolders[] = {u"NaInkaso", u"NaInkaso\\Vstup", u"NaInkaso\\Vystup",
                                       u"ZInkasa",  u"ZInkasa\\Vstup",  u"ZInkasa\\Vystup"};

// The buttons' faces are pictures; until those exist a short caption stands for each.
TBitBtn* NewButton(TFrVOredir* Owner, const String& Name, const String& Caption, Integer Left,
                   Integer Top, TNotifyEvent OnClick) {
  // Every button gets the same 200 by 50 size, and the form owns it; an empty OnClick leaves the
  // button without a handler.
  auto* B = new TBitBtn(Owner);
  B->SetName(Name);
  B->SetParent(Owner);
  B->SetBounds(Left, Top, 200, 50);
  B->SetCaption(Caption);
  if (OnClick) B->SetOnClick(std::move(OnClick));
  return B;
}
}  // namespace

TFrVOredir::TFrVOredir(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"FrVOredir");
  SetCaption(SFrVOredirCaption);
  SetBorderIcons({biSystemMenu});
  SetClientWidth(864);
  SetClientHeight(486);
  // On binds a member-function pointer to this form, so each handler runs on the form that built
  // the control.
  auto On = [this](void (TFrVOredir::*M)(TObject*)) {
    return TNotifyEvent([this, M](TObject* S) { (this->*M)(S); });
  };
  // The three columns start at x 0, 201 and 402 for Ink, Pkb and Pka; the CisloOrg labels start
  // empty until a picker fills them.
  LbInk = NewHeading(this, u"LbInk", SLbInk, 0, 8, 31, 24);
  LbCOrgInk = NewHeading(this, u"LbCOrgInk", String(), 0, 40, 22, 15);
  LbPkB = NewHeading(this, u"LbPkB", SLbPkb, 201, 8, 31, 24);
  LbCOrgPkb = NewHeading(this, u"LbCOrgPkb", String(), 201, 40, 22, 15);
  LbPka = NewHeading(this, u"LbPka", SLbPka, 402, 8, 31, 24);
  LbCOrgPka = NewHeading(this, u"LbCOrgPka", String(), 402, 40, 22, 15);
  BtnInkSifruj =
      NewButton(this, u"BtnInkSifruj", u"Šifrovat", 0, 64, On(&TFrVOredir::BtnInkSifrujClick));
  BtnInkDeSifruj = NewButton(this, u"BtnInkDeSifruj", u"Dešifrovat", 0, 116,
                             On(&TFrVOredir::BtnInkDeSifrujClick));
  BtnInkOrg =
      NewButton(this, u"BtnInkOrg", u"Organizace", 0, 167, On(&TFrVOredir::BtnInkOrgClick));
  BtnNastaveni = NewButton(this, u"BtnNastaveni", u"Nastavení", 0, 218,
                           On(&TFrVOredir::BtnNastavClick));
  BtnSifrujPkb =
      NewButton(this, u"BtnSifrujPkb", u"Šifrovat", 201, 64, On(&TFrVOredir::BtnSifrujPkbClick));
  BtnDeSifrujPkb = NewButton(this, u"BtnDeSifrujPkb", u"Dešifrovat", 201, 116,
                             On(&TFrVOredir::BtnDeSifrujPkbClick));
  BtnOrgPkb =
      NewButton(this, u"BtnOrgPkb", u"Podavatel", 201, 167, On(&TFrVOredir::BtnOrgPkbClick));
  BtnKonec = NewButton(this, u"BtnKonec", u"Konec", 201, 218, On(&TFrVOredir::BtnKonecClick));
  // The Pka column has no encrypt button, so its row at y 64 stays empty.
  BtnDeSifrujPka = NewButton(this, u"BtnDeSifrujPka", u"Dešifrovat", 402, 116,
                             On(&TFrVOredir::BtnDeSifrujPkaClick));
  BtnOrgPka =
      NewButton(this, u"BtnOrgPka", u"Podavatel", 402, 167, On(&TFrVOredir::BtnOrgPkaClick));

  FileListtxt = new TFileListBox(this);
  FileListtxt->SetName(u"FileListtxt");
  VLKMapiSendMail = new TVLKMapiSendMail(this);
  VLKMapiSendMail->SetName(u"VLKMapiSendMail");
  VLKMapiSendMail->SetOptions(
      {moUseDefaultProfile, moCreateNewSession, moShowDialog, moNoSTMPIdent});
  VLKMapiSendMail->SetOnError([this](TObject* S, Integer Code) { VLKMapiSendMailError(S, Code); });
  // File types are added in the order given; Index is passed through unchanged (1 for the DSS
  // dialog, 0 for the SC dialog).
  auto NewDialog = [this](const String& Name,
                          std::initializer_list<std::pair<String, String>> Types, Integer Index) {
    auto* D = new TVLKFileOpenDialog(this);
    D->SetName(Name);
    for (const auto& [Display, Mask] : Types) {
      auto* T = static_cast<TVLKFileTypeItem*>(D->FileTypes()->Add());
      T->SetDisplayName(Display);
      T->SetFileMask(Mask);
    }
    D->SetFileTypeIndex(Index);
    return D;
  };
  OpenDialogDSS = NewDialog(u"OpenDialogDSS", {{u"*.DSS", u"*.dss"}, {u"*.*", u"*.*"}}, 1);
  OpenDialogSC = NewDialog(u"OpenDialogSC", {{u"SC*.*", u"sc*.*"}, {u"*.*", u"*.*"}}, 0);

  // The form's own events are assigned only after every control they may touch exists.
  SetOnCreate(On(&TFrVOredir::FormCreate));
  SetOnActivate(On(&TFrVOredir::FormActivate));
}

TFrVOredir::~TFrVOredir() {
  // The global is cleared only when it points to this instance, so freeing another form leaves it
  // alone.
  if (FrVOredir == this) FrVOredir = nullptr;
}

void TFrVOredir::SetTables(TDA_Dataset* Pks, TDA_Dataset* Pkb, TDA_Dataset* Pka) {
  FPks = Pks;
  FPkb = Pkb;
  FPka = Pka;
  FTablesSet = true;
}

void TFrVOredir::NactiCryptu2() {
  // Cleared first, so a missing key or an empty value falls through to the default path.
  zCestaRidero2.clear();
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CURRENT_USER);
  if (Reg.OpenKey(InstallKey, false)) {
    // An empty install folder would put the exchange folders at the root of a drive.
    String Slozka = Reg.ValueExists(InstallValue) ? Reg.ReadString(InstallValue) : String();
    if (!Trim(Slozka).empty()) zCestaRidero2 = Slozka + u"\\ridero.exe";
    Reg.CloseKey();
  }
  if (zCestaRidero2.empty()) zCestaRidero2 = DefaultToolPath;
  // With "D:\Tool" in the registry the program is "D:\Tool\ridero.exe" and the base "D:\Tool\";
  // the default already ends in a separator, so it is kept whole as the base.
  String Zaklad = ExtractFilePath(zCestaRidero2);
  // Each parent folder is listed before its children, so creating a single level at a time is
  // enough.
  for (const Char* Podslozka : ExchangeFolders) {
    String Slozka = Zaklad + Podslozka;
    if (!DirectoryExists(Slozka)) CreateDir(Slozka);  // one that cannot be made is passed over
  }
}

void TFrVOredir::FormActivate(TObject*) {
  // After a command-line job the window is never laid out: its first activation ends the
  // application.
  if (ukoncito) {
    Application->Terminate();
    return;
  }
  NastavViditelnost();
}

void TFrVOredir::BtnInkSifrujClick(TObject*) { InkSifruj(); }
void TFrVOredir::BtnSifrujPkbClick(TObject*) { PKBSifruj(); }
void TFrVOredir::BtnKonecClick(TObject*) { Close(); }

void TFrVOredir::BtnInkDeSifrujClick(TObject*) {
  FileListtxt->Items()->Clear();
  // The file-kind picker sets zDesCo. Closed without a choice, nothing is decrypted: the file
  // name would come from a kind the user never chose.
  auto Picker = std::make_unique<TFrVOredirDesI>(this);
  Picker->AfterConstruction();
  Picker->ShowModal();
  // Returning here still frees the picker through the unique pointer; otherwise it is freed before
  // decrypting, so its window is gone while the workflow runs.
  if (!Picker->Zvoleno() || EndRequested()) return;
  Picker.reset();
  InkDeSifruj();
}

namespace {
// Shows an organisation picker, frees it and labels the row its table was left on.
template <class TPicker>
void Vyber(TFrVOredir* Hlavni, TDA_Dataset* T, TVLKSimpleLabel* L, const Char* Text) {
  {
    auto Picker = std::make_unique<TPicker>(Hlavni);
    Picker->AfterConstruction();
    Picker->ShowModal();
  }
  // A missing or closed table leaves the label as it was.
  if (T && T->Active())
    HeadingControl(L)->SetCaption(Text + T->FieldByName(u"CISLO_ORG")->AsString());
}
}  // namespace

void TFrVOredir::BtnInkOrgClick(TObject*) {
  Vyber<TFrVOredirOrgI>(this, TabPks(), LbCOrgInk, SOrgNumber);
}
void TFrVOredir::BtnOrgPkbClick(TObject*) {
  Vyber<TFrVOredirOrgP>(this, TabPkb(), LbCOrgPkb, SSubmitterNumber);
}
void TFrVOredir::BtnOrgPkaClick(TObject*) {
  Vyber<TFrVOredirOrgA>(this, TabPka(), LbCOrgPka, SSubmitterNumber);
}

void TFrVOredir::BtnNastavClick(TObject*) {
  // Without a database there are no tables to show, so the button does nothing.
  if (BezDatabaze()) return;
  for (TDA_Dataset* T : {TabPkb(), TabPka(), TabPks()}) {
    if (!T) continue;
    if (!T->Active()) T->Open();
    // Only TDA_BDataset tables have their SQL filter cleared; others are opened but keep theirs.
    if (auto* B = dynamic_cast<TDA_BDataset*>(T)) B->SetFilterInSQLText(String());
  }
  {
    auto Okno = std::make_unique<TFrVOredirCfg>(this, this);
    Okno->AfterConstruction();
    Okno->ShowModal();
  }
  // The layout is recomputed because the settings window may have added or removed settings rows.
  NastavViditelnost();
}

bool TFrVOredir::CisloUlohy(const String& Argument, Integer Pozice, Integer& Cislo) {
  // Copy reads six characters starting at the 1-based position: "sip123456" from position 4 gives
  // "123456", which reads as 123456.
  return TryStrToInt(Copy(Argument, Pozice, 6), Cislo);
}

}  // namespace app
