// The workflows of the main window: encryption with back-up and mail, decryption with clean-up,
// viewer and back-up.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>

#include "CodePages.h"
#include "DA_Column.h"
#include "DA_Dataset.h"
#include "DateUtils.h"
#include "Files.h"
#include "Guards.h"
#include "Prompt.h"
#include "ShellOpen.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirBatch.h"
#include "VOredirConsts.h"

namespace app {

namespace {

String Sloupec(TDA_Dataset* T, const Char* Jmeno) { return T->FieldByName(Jmeno)->AsString(); }

void Chyba(const String& Titulek, const std::vector<String>& Radky, Integer Obrazek = 2) {
  Info(Titulek, Radky, Obrazek, -1, -1, 0, String());
}

// A refused value: the message, then the silent end of the workflow.
[[noreturn]] void Odmitni(const EBatchValue& E) {
  Chyba(SErrorCaption, E.Radky());
  Abort();
}

// Who a file is: the same name with another identity is another file.
struct TStopa {
  dev_t Dev = 0;
  ino_t Ino = 0;
  Int64 Size = -1;
  Int64 MTime = 0;
  bool operator==(const TStopa&) const = default;
};

bool Stopa(const String& Soubor, TStopa& S) {
  struct stat St;
  if (::stat(ResolvePath(Soubor).c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  S.Dev = St.st_dev;
  S.Ino = St.st_ino;
  S.Size = St.st_size;
  S.MTime = static_cast<Int64>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  return true;
}

// The ordinary files of the folder matching the masks, mask by mask in list order (sorted
// without regard to case, as the hidden file list shows them), each name once.
struct TVypis {
  std::vector<String> Jmena;
  std::map<String, TStopa> Stopy;
};
TVypis Vypis(const String& Slozka, const std::vector<String>& Masky) {
  TVypis V;
  for (const String& M : Masky)
    for (const TSearchRec& R : FindSorted(SlozkaASoubor(Slozka, M), 0)) {
      TStopa S;
      if (V.Stopy.count(R.Name) || !Stopa(SlozkaASoubor(Slozka, R.Name), S)) continue;
      V.Jmena.push_back(R.Name);
      V.Stopy[R.Name] = S;
    }
  return V;
}

// The names of After that are new or changed against Before (a file the tool moved into
// place has a new identity even with the old size and time).
std::vector<String> NoveSoubory(const TVypis& Before, const TVypis& After) {
  std::vector<String> Nove;
  for (const String& N : After.Jmena) {
    auto It = Before.Stopy.find(N);
    if (It == Before.Stopy.end() || !(It->second == After.Stopy.at(N))) Nove.push_back(N);
  }
  return Nove;
}

// The folder as the file system knows it: links and "." or ".." resolved; as written (mapped)
// when it does not exist.
String Kanonicka(const String& Slozka) {
  const std::string Cesta = ResolvePath(Slozka);
  char Buf[PATH_MAX];
  String S = Utf8ToString(::realpath(Cesta.c_str(), Buf) ? Buf : Cesta.c_str());
  while (S.size() > 1 && S.back() == u'/') S.pop_back();
  return S;
}

// A name that may go into a batch line (a file somebody put into a folder is outside input).
bool BezpecneJmeno(const String& Jmeno) {
  for (Char C : Jmeno)
    if (C < 0x20 || C == 0x7F || C == u'"' || C == u'%') return false;
  return true;
}

String Dve(Word N) { return (N < 10 ? u"0" : u"") + IntToStr(N); }

const std::vector<String> Predpony{u"zm", u"op", u"zz", u"ps", u"za", u"pz",
                                   u"vy", u"pv", u"ne", u"pn", u"ko", u"po"};

}  // namespace

void TFrVOredir::NastavCestuNastroje() {
  if (!zCestaRidero2.empty()) zCestaBin = zCestaRidero2;
  zDiskBin = zCestaBin.substr(0, 1);
}

void TFrVOredir::SpustDavku(const String& Jmeno, const std::vector<String>& Radky, bool SHeslem) {
  String Soubor = ProgramFolder() + Jmeno;
  for (const String& R : Radky) prikaz = R;
  // The batch that carries the password lives only for its run.
  auto Uklid = OnScopeExit([&] {
    if (SHeslem) DeleteFile(Soubor);
  });
  ZapisDavku(Soubor, Radky, SHeslem);
  SpustACekej(Soubor.find(u' ') == String::npos ? Soubor : u"\"" + Soubor + u"\"", 1);
  if (SHeslem) prikaz.clear();
}

bool TFrVOredir::Otazka(const String& Prvni) {
  PromptB(SQuestionCaption, {Prvni, SContinue}, cudlik, -1, -1, 0, String());
  return cudlik;
}

// ---- Encryption ---------------------------------------------------------------------------

void TFrVOredir::InkSifruj() {
  TDA_Dataset* T = TabPks();
  Sifruj(T, u"ZM" + Sloupec(T, u"CISLO_ORG") + u".enc", u"SifInk.BAT", SSendToCentre,
         InkSifVstupni, InkSifVystupni, &TFrVOredir::MeilInkOut, &TFrVOredir::ZalohujInkTxt);
}

void TFrVOredir::PKBSifruj() {
  TDA_Dataset* T = TabPkb();
  TDateTime Ted = VOredirClock();
  dnes = SpravnyDen(DateToStr(Ted));
  // The month and the day come from the clock itself: the locale's date text may have
  // another order.
  Word Rok, Mesic, Den;
  DecodeDate(Ted, Rok, Mesic, Den);
  Sifruj(T, u"C" + Sloupec(T, u"CISLO_ORG") + Dve(Mesic) + Dve(Den) + u"01K.vds", u"SifPkb.BAT",
         SSendByPost, PkbSifVstupni, PkbSifVystupni, &TFrVOredir::MeilPkbOut,
         &TFrVOredir::ZalohujPkbTxt);
}

void TFrVOredir::Sifruj(TDA_Dataset* T, const String& Jmeno, const String& Davka,
                        const String& KamPoslat, String& Vstupni, String& Vystupni,
                        bool (TFrVOredir::*Meil)(), void (TFrVOredir::*Zaloha)(bool)) {
  String Vystup, Vstup, Maska;
  try {
    KontrolujSlozku(u"SIF_VSTUP", Sloupec(T, u"SIF_VSTUP"));
    KontrolujSlozku(u"SIF_VYSTUP", Sloupec(T, u"SIF_VYSTUP"));
    // Every blank of the path stays: a folder with a blank is still the folder.
    Vystup = SlozkaASoubor(Sloupec(T, u"SIF_VYSTUP"), Jmeno);
    Vstup = SlozkaSLomitkem(Sloupec(T, u"SIF_VSTUP"));
    Maska = Sloupec(T, u"SIF_MASKA");
    KontrolujHodnotu(u"CISLO_ORG", Vystup);
    KontrolujHodnotu(u"SIF_MASKA", Maska);
    KontrolujHodnotu(u"MUJ_CERTIFIKAT", Sloupec(T, u"MUJ_CERTIFIKAT"));
    KontrolujHodnotu(u"POSTA_CERTIFIKAT", Sloupec(T, u"POSTA_CERTIFIKAT"));
    KontrolujHodnotu(u"HESLO", Sloupec(T, u"HESLO"));
    NastavCestuNastroje();
    KontrolujHodnotu(u"Ridero", zCestaBin);
  } catch (const EBatchValue& E) {
    Odmitni(E);
  }
  Vystupni = Vystup;
  Vstupni = Vstup;

  // The question comes first: nothing is deleted before the user agrees.
  if (!Otazka(SWillEncrypt + Vstupni + Maska)) return;
  if (FileExists(Vystupni)) {
    SpustDavku(u"MazEnc.BAT", MazaciDavka({Vystupni}));
    if (FileExists(Vystupni)) {
      // An old output left in place would later pass for the new one.
      Chyba(SNotThereCaption, {SOldOutputStays1 + Vystupni, SOldOutputStays2});
      return;
    }
  }
  SpustDavku(Davka,
             NastrojovaDavka(zCestaBin,
                             SifrovaciPrikaz(Sloupec(T, u"MUJ_CERTIFIKAT"), Vstupni + Maska,
                                             Vystupni, Sloupec(T, u"POSTA_CERTIFIKAT"),
                                             Sloupec(T, u"HESLO"))),
             true);
  if (!FileExists(Vystupni)) {
    Chyba(SNotThereCaption, {SNotCreated + Vystupni, SEncryptionFailed});
    return;
  }
  bool Poslano = true;
  String Posta = Sloupec(T, u"POSLAT_MAIL");
  if (Posta == u"Y")
    Poslano = (this->*Meil)();
  else if (Posta == u"N")
    Chyba(SIsThereCaption, {SCreated + Vystupni, KamPoslat}, 3);
  (this->*Zaloha)(Poslano);
}

void TFrVOredir::ZalohujInkTxt(bool MazatVstupy) {
  Zaloh(InkSifVstupni, Sloupec(TabPks(), u"SIF_MASKA"), u"ZalInkTxt", u"*.txt", MazatVstupy);
}

void TFrVOredir::ZalohujPkbTxt(bool MazatVstupy) {
  String Maska = Sloupec(TabPkb(), u"SIF_MASKA");
  Zaloh(PkbSifVstupni, Maska, u"ZalPkbTxt", Maska, MazatVstupy);
}

void TFrVOredir::Zaloh(const String& Vstupni, const String& Maska, const String& Podslozka,
                       const String& MazaciMaska, bool MazatVstupy) {
  Adre = Vstupni + Podslozka;
  if (!Adre.empty() && Adre[0] == u'A') return;  // an input folder on drive A keeps its files
  if (!DirectoryExists(Adre) && !CreateDir(Adre)) {
    Chyba(SErrorCaption, {SBackupFolderFailed1 + Adre, SBackupFolderFailed2});
    return;
  }
  // What is there to back up, before the copy.
  TVypis Vstupy = Vypis(Vstupni, {Maska});
  SpustDavku(u"CopTxt.BAT", KopirovaciDavka({Vstupni + Maska}, Adre));
  // Only a file whose copy is in the back-up folder with the same size may go.
  std::vector<String> Smazat;
  for (const String& N : Vstupy.Jmena) {
    TStopa Kopie;
    if (!Stopa(SlozkaASoubor(Adre, N), Kopie) || Kopie.Size != Vstupy.Stopy[N].Size) {
      Chyba(SErrorCaption, {SBackupCopyFailed1 + Adre, SBackupCopyFailed2});
      return;
    }
    if (MatchesWildcard(N, MazaciMaska) && BezpecneJmeno(N)) Smazat.push_back(Vstupni + N);
  }
  if (!MazatVstupy || Smazat.empty()) return;
  SpustDavku(u"MazTxt.BAT", MazaciDavka(Smazat));
}

// ---- Decryption ---------------------------------------------------------------------------

bool TFrVOredir::VystupniSlozka(const String& DesVystup) {
  if (DirectoryExists(DesVystup) || ForceDirectories(DesVystup)) return true;
  Chyba(SErrorCaption, {SOutFolderFailed1, SOutFolderFailed2});
  throw Exception(SOutFolderError + DesVystup);
}

bool TFrVOredir::VstupExistuje(const String& Vstup) {
  if (FileExists(Vstup)) return true;
  Chyba(SErrorCaption, {SInputMissing1 + Vstup, SInputMissing2}, 4);
  return false;
}

void TFrVOredir::InkDeSifruj() {
  TDA_Dataset* T = TabPks();
  TDateTime Ted = VOredirClock();
  Word Rok, Mesic, Den;
  DecodeDate(Ted, Rok, Mesic, Den);
  String Org = Sloupec(T, u"CISLO_ORG");
  String DesVstup = Sloupec(T, u"DES_VSTUP"), DesVystup = Sloupec(T, u"DES_VYSTUP");
  String Soubor;
  if (zDesCo == u"ZZ" || zDesCo == u"ZA" || zDesCo == u"VY" || zDesCo == u"NE")
    Soubor = zDesCo + Org + u".enc";
  else if (zDesCo == u"KO")
    Soubor = u"KPZ" + Org + u"_" + Dve(Mesic) + IntToStr(Rok) + u".enc";
  else
    return;
  try {
    KontrolujSlozku(u"DES_VSTUP", DesVstup);
    KontrolujSlozku(u"DES_VYSTUP", DesVystup);
    KontrolujHodnotu(u"CISLO_ORG", Org);
    KontrolujHodnotu(u"MUJ_CERTIFIKAT", Sloupec(T, u"MUJ_CERTIFIKAT"));
    KontrolujHodnotu(u"HESLO", Sloupec(T, u"HESLO"));
    NastavCestuNastroje();
    KontrolujHodnotu(u"Ridero", zCestaBin);
  } catch (const EBatchValue& E) {
    Odmitni(E);
  }
  InkDesVstupni = SlozkaASoubor(DesVstup, Soubor);
  VystupniSlozka(DesVystup);
  if (!VstupExistuje(InkDesVstupni)) return;
  if (!Otazka(SWillDecrypt + InkDesVstupni)) return;

  std::vector<String> Masky;
  for (const String& P : Predpony) Masky.push_back(P + Org + u".*");
  TStopa VstupStopa;
  Stopa(InkDesVstupni, VstupStopa);
  auto NeniVstup = [&](const TStopa& S) {
    return !(S.Dev == VstupStopa.Dev && S.Ino == VstupStopa.Ino);
  };
  // Old results of this organisation go first, unless the folders are one (the input lies
  // among them then); the input itself never goes.
  if (Kanonicka(DesVystup) != Kanonicka(DesVstup)) {
    TVypis Stare = Vypis(DesVystup, Masky);
    std::vector<String> Smazat;
    for (const String& N : Stare.Jmena)
      if (NeniVstup(Stare.Stopy[N]) && BezpecneJmeno(N))
        Smazat.push_back(SlozkaASoubor(DesVystup, N));
    if (!Smazat.empty()) SpustDavku(u"MazTxt.BAT", MazaciDavka(Smazat));
  }
  std::vector<String> Nove = SpustDesifrovani(T, u"DesInk.BAT", InkDesVstupni, DesVystup, Masky);
  if (Nove.empty()) return;
  if (par_cis_org.empty()) {
    // The viewer gets the results prefix by prefix; the first two kinds are never opened.
    for (std::size_t I = 2; I < Predpony.size(); ++I)
      for (const String& N : Nove)
        if (MatchesWildcard(N, Predpony[I] + Org + u".*"))
          ShellOpen(u"notepad.exe", DesVystup + u"\\" + N);
  }
  dnes = SpravnyDen(DateToStr(Ted));
  Adre = DesVystup + u"\\" + Copy(dnes, 7, 4) + Copy(dnes, 4, 2);
  ZalohujVysledky(DesVystup, Nove);
}

void TFrVOredir::BtnDeSifrujPkbClick(TObject*) {
  OpenDialogDSS->SetDefaultFolder(Sloupec(TabPkb(), u"DES_VSTUP"));
  OpenDialogDSS->SetDefaultExtension(u"dss");
  OpenDialogDSS->Execute();
  // A button press takes its file from the dialog only, never from the command line.
  PkbDesVstupni = OpenDialogDSS->FileName();
  PKBDeSifruj();
}

void TFrVOredir::BtnDeSifrujPkaClick(TObject*) {
  OpenDialogSC->SetDefaultFolder(Sloupec(TabPka(), u"DES_VSTUP"));
  OpenDialogSC->SetFileName(u"sc*.*");
  OpenDialogSC->Execute();
  PkaDesVstupni = OpenDialogSC->FileName();
  PKADeSifruj();
}

void TFrVOredir::PKBDeSifruj() {
  DesifrujSlozenky(TabPkb(), PkbDesVstupni, u"DesPkb.BAT", u"*.txt");
}

void TFrVOredir::PKADeSifruj() {
  DesifrujSlozenky(TabPka(), PkaDesVstupni, u"DesPka.BAT", u"S*.*");
}

void TFrVOredir::DesifrujSlozenky(TDA_Dataset* T, const String& Vstup, const String& Davka,
                                  const String& MaskaVysledku) {
  String DesVystup = Sloupec(T, u"DES_VYSTUP");
  try {
    KontrolujSlozku(u"DES_VYSTUP", DesVystup);
    KontrolujHodnotu(SInputMissing1, Vstup);
    KontrolujHodnotu(u"MUJ_CERTIFIKAT", Sloupec(T, u"MUJ_CERTIFIKAT"));
    KontrolujHodnotu(u"HESLO", Sloupec(T, u"HESLO"));
    NastavCestuNastroje();
    KontrolujHodnotu(u"Ridero", zCestaBin);
  } catch (const EBatchValue& E) {
    Odmitni(E);
  }
  VystupniSlozka(DesVystup);
  if (!VstupExistuje(Vstup)) return;
  if (!Otazka(SWillDecrypt + Vstup)) return;

  // The old texts go, never the input itself.
  TStopa VstupStopa;
  Stopa(Vstup, VstupStopa);
  TVypis Stare = Vypis(DesVystup, {u"*.txt"});
  std::vector<String> Smazat;
  for (const String& N : Stare.Jmena) {
    const TStopa& S = Stare.Stopy[N];
    if (!(S.Dev == VstupStopa.Dev && S.Ino == VstupStopa.Ino) && BezpecneJmeno(N))
      Smazat.push_back(SlozkaASoubor(DesVystup, N));
  }
  if (!Smazat.empty()) SpustDavku(u"MazTxt.BAT", MazaciDavka(Smazat));

  std::vector<String> Nove = SpustDesifrovani(T, Davka, Vstup, DesVystup, {MaskaVysledku});
  if (Nove.empty()) return;
  for (const String& N : Nove) ShellOpen(u"notepad.exe", DesVystup + u"\\" + N);

  // Year and month from the clock: the locale's date text may have another order.
  Word Rok, Mesic, Den;
  DecodeDate(VOredirClock(), Rok, Mesic, Den);
  dnes = DateToStr(VOredirClock());
  Adre = DesVystup + u"\\" + IntToStr(Rok) + Dve(Mesic);
  ZalohujVysledky(DesVystup, Nove);
}

std::vector<String> TFrVOredir::SpustDesifrovani(TDA_Dataset* T, const String& Davka,
                                                 const String& Vstup, const String& DesVystup,
                                                 const std::vector<String>& Masky) {
  TVypis Pred = Vypis(DesVystup, Masky);
  SpustDavku(Davka,
             NastrojovaDavka(zCestaBin, DesifrovaciPrikaz(Sloupec(T, u"MUJ_CERTIFIKAT"), Vstup,
                                                          DesVystup, Sloupec(T, u"HESLO"))),
             true);
  std::vector<String> Nove = NoveSoubory(Pred, Vypis(DesVystup, Masky));
  if (Nove.empty()) Chyba(SNotThereCaption, {SNoNewResult + DesVystup, SDecryptionFailed});
  return Nove;
}

void TFrVOredir::ZalohujVysledky(const String& DesVystup, const std::vector<String>& Nove) {
  if (!Adre.empty() && Adre[0] == u'A') return;
  if (!DirectoryExists(Adre) && !CreateDir(Adre)) {
    Chyba(SErrorCaption, {SBackupFolderFailed1 + Adre, SBackupFolderFailed2});
    return;
  }
  std::vector<String> Kopie;
  for (const String& N : Nove)
    if (BezpecneJmeno(N)) Kopie.push_back(DesVystup + u"\\" + N);
  SpustDavku(u"CopTxt.BAT", KopirovaciDavka(Kopie, Adre));
}

// ---- Mail ---------------------------------------------------------------------------------

namespace {
bool Posli(TVLKMapiSendMail* M, const String& Soubor) {
  M->SendMail();
  if (M->LastError() == 0) return true;
  Chyba(SErrorCaption, {SMailFailed1, SInputMissing1 + Soubor + SMailFailed2});
  return false;
}
}  // namespace

bool TFrVOredir::MeilInkOut() {
  Chyba(SIsThereCaption, {SCreated + InkSifVystupni, SMailNow, SMailCheck}, 3);
  TDA_Dataset* T = TabPks();
  String Adresa = Sloupec(T, u"MAIL_POSTY");
  VLKMapiSendMail->Reset();
  if (!Adresa.empty()) VLKMapiSendMail->ToRecipient()->Add(Adresa);
  VLKMapiSendMail->SetSubject(StringToAnsi(SInkSubject + Sloupec(T, u"MUJ_CERTIFIKAT")));
  VLKMapiSendMail->MessageBody()->Add(SInkBody);
  if (!InkSifVystupni.empty() && FileExists(InkSifVystupni))
    VLKMapiSendMail->Attachment()->Add(InkSifVystupni);
  return Posli(VLKMapiSendMail, InkSifVystupni);
}

bool TFrVOredir::MeilPkbOut() {
  Chyba(SIsThereCaption, {SCreated + PkbSifVystupni, SMailNow, SMailCheck}, 3);
  TDA_Dataset* T = TabPkb();
  VLKMapiSendMail->Reset();
  VLKMapiSendMail->ToRecipient()->Add(Sloupec(T, u"MAIL_POSTY"));
  VLKMapiSendMail->SetSubject(StringToAnsi(SPkbSubject + Sloupec(T, u"MUJ_CERTIFIKAT")));
  VLKMapiSendMail->MessageBody()->Add(SPkbBody1);
  VLKMapiSendMail->MessageBody()->Add(SPkbBody2);
  VLKMapiSendMail->Attachment()->Add(PkbSifVystupni);
  return Posli(VLKMapiSendMail, PkbSifVystupni);
}

// Failures are read from LastError after the call, where the workflow decides what follows.
void TFrVOredir::VLKMapiSendMailError(TObject*, Integer) {}

}  // namespace app
