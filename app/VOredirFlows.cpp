// The workflows of the main window: encryption with back-up and mail, decryption with clean-up,
// viewer and back-up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>

#include "CodePages.h"
#include "DA_Column.h"
#include "DA_Dataset.h"
#include "DateUtils.h"
#include "Files.h"
#include "Guards.h"
#include "Program.h"
#include "Prompt.h"
#include "ShellOpen.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirBatch.h"
#include "VOredirConsts.h"

namespace app {

namespace {

String Sloupec(TDA_Dataset* T, const Char* Jmeno) { return T->FieldByName(Jmeno)->AsString(); }

// The row's batch values, once per workflow; an encryption's row has the mask, the recipients
// and the mail columns too.
TFrVOredir::THodnotyDavky Hodnoty(TDA_Dataset* T, bool Sifrovani) {
  TFrVOredir::THodnotyDavky H;
  H.Certifikat = Sloupec(T, u"MUJ_CERTIFIKAT");
  H.Heslo = Sloupec(T, u"HESLO");
  if (Sifrovani) {
    H.PostaCertifikat = Sloupec(T, u"POSTA_CERTIFIKAT");
    H.Maska = Sloupec(T, u"SIF_MASKA");
    H.PoslatMail = Sloupec(T, u"POSLAT_MAIL");
    H.MailPosty = Sloupec(T, u"MAIL_POSTY");
  }
  return H;
}

// A message of a workflow; anything but an information is a failure of the job in progress.
void Chyba(const String& Titulek, const std::vector<String>& Radky, Integer Obrazek = 2) {
  if (Obrazek != 3) ZapisNeuspech();
  Info(Titulek, Radky, Obrazek, -1, -1, 0, String());
  AbortWhenEnding();
}

// A refused value: the message, then the silent end of the workflow.
// A column of T's table named as the settings window shows it, for a refusal of its value.
auto NazvyUdaju(const TFrVOredir* Hlavni, TDA_Dataset* T) {
  const TTabulka Tabulka = T == Hlavni->TabPks()   ? TTabulka::Pks
                           : T == Hlavni->TabPkb() ? TTabulka::Pkb
                                                   : TTabulka::Pka;
  return [Tabulka](const Char* Sloupec) { return NazevUdaje(Tabulka, Sloupec); };
}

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

// Every path of a del or copy line names exactly one file; a name somebody put into a folder is
// outside input, so a name that would not (a wildcard, a character the code page turns into
// "?") is refused before its batch file is written.
void KontrolujJmena(const std::vector<String>& Soubory) {
  try {
    for (const String& S : Soubory) KontrolujJmeno(S);
  } catch (const EBatchValue& E) {
    Odmitni(E);
  }
}

// The same bytes in both files, read through their own descriptors.
bool StejnyObsah(const String& A, const String& B) {
  std::ifstream Fa(ResolvePath(A), std::ios::binary), Fb(ResolvePath(B), std::ios::binary);
  if (!Fa || !Fb) return false;
  const std::streamsize N = 65536;
  std::vector<char> Ba(N), Bb(N);
  for (;;) {
    Fa.read(Ba.data(), N);
    Fb.read(Bb.data(), N);
    const std::streamsize Na = Fa.gcount();
    if (Na != Fb.gcount() || !std::equal(Ba.begin(), Ba.begin() + Na, Bb.begin())) return false;
    if (Na < N) return Fa.eof() && Fb.eof() && !Fa.bad() && !Fb.bad();
  }
}

// A back-up copy of decrypted payment data is for its owner only. The file is opened without
// following a link, so a link planted in the back-up folder changes nothing elsewhere.
void JenVlastnik(const String& Soubor) {
  int Fd = ::open(ResolvePath(Soubor).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return;
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && (St.st_mode & 0777) != 0600)
    (void)::fchmod(Fd, 0600);
  ::close(Fd);
}

// A subject is one line.
String JedenRadek(String Text) {
  for (Char& C : Text)
    if (C < 0x20 || C == 0x7F) C = u' ';
  return Text;
}

// The viewer is a program of its own: it starts with the end signals open.
void Prohlizec(const String& Soubor) {
  AbortWhenEnding();
  TEndSignalsForChild Open;
  ShellOpen(u"notepad.exe", Soubor);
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
  // Nothing is written, let alone run, once the program is ending.
  AbortWhenEnding();
  String Soubor = ProgramFolder() + Jmeno;
  for (const String& R : Radky) prikaz = R;
  // The batch that carries the password lives only for its run.
  auto Uklid = OnScopeExit([&] {
    if (!SHeslem) return;
    DeleteFile(Soubor);
    SetSecretFile(String());
  });
  // An end signal removes it too, before anything else of the program runs.
  if (SHeslem) SetSecretFile(Soubor);
  ZapisDavku(Soubor, Radky, SHeslem);
  NecoBezelo = true;
  SpustACekej(Soubor.find(u' ') == String::npos ? Soubor : u"\"" + Soubor + u"\"", 1);
  if (SHeslem) prikaz.clear();
}

bool TFrVOredir::Otazka(const String& Prvni) {
  PromptB(SQuestionCaption, {Prvni, SContinue}, cudlik, -1, -1, 0, String());
  AbortWhenEnding();
  // Declined: the job did not run.
  if (!cudlik) ZapisNeuspech();
  return cudlik;
}

// ---- Encryption ---------------------------------------------------------------------------

void TFrVOredir::InkSifruj() {
  TDA_Dataset* T = TabPks();
  Sifruj(T, u"ZM" + Sloupec(T, u"CISLO_ORG") + u".enc", u"SifInk.BAT", SSendToCentre, InkSifVstupni,
         InkSifVystupni, &TFrVOredir::MeilInkOut, &TFrVOredir::ZalohujInkTxt);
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
                        bool (TFrVOredir::*Meil)(const THodnotyDavky&),
                        void (TFrVOredir::*Zaloha)(const THodnotyDavky&, bool)) {
  const THodnotyDavky H = Hodnoty(T, true);
  const String& Maska = H.Maska;
  const auto Nazev = NazvyUdaju(this, T);
  String Vystup, Vstup;
  try {
    // Every blank of the path stays: a folder with a blank is still the folder.
    Vystup = SlozkaASoubor(UplnaSlozka(Nazev(u"SIF_VYSTUP"), Sloupec(T, u"SIF_VYSTUP")), Jmeno);
    Vstup = SlozkaSLomitkem(UplnaSlozka(Nazev(u"SIF_VSTUP"), Sloupec(T, u"SIF_VSTUP")));
    KontrolujHodnotu(Nazev(u"CISLO_ORG"), Vystup);
    KontrolujMasku(Nazev(u"SIF_MASKA"), Maska);
    KontrolujHodnotu(Nazev(u"MUJ_CERTIFIKAT"), H.Certifikat);
    KontrolujHodnotu(Nazev(u"POSTA_CERTIFIKAT"), H.PostaCertifikat);
    KontrolujHodnotu(Nazev(u"HESLO"), H.Heslo);
    if (H.PoslatMail == u"Y") KontrolujAdresu(Nazev(u"MAIL_POSTY"), H.MailPosty);
    NastavCestuNastroje();
    KontrolujHodnotu(u"Ridero", zCestaBin);
    // The back-up names each input in a del line: a name that cannot be named stops the
    // workflow before anything runs.
    for (const String& N : Vypis(Vstup, {Maska}).Jmena) KontrolujJmeno(Vstup + N);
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
  SpustDavku(
      Davka,
      NastrojovaDavka(zCestaBin,
                      SifrovaciPrikaz(H.Certifikat, Vstupni + Maska, Vystupni, H.PostaCertifikat,
                                      H.Heslo)),
      true);
  if (!FileExists(Vystupni)) {
    Chyba(SNotThereCaption, {SNotCreated + Vystupni, SEncryptionFailed});
    return;
  }
  bool Poslano = true;
  if (H.PoslatMail == u"Y")
    Poslano = (this->*Meil)(H);
  else if (H.PoslatMail == u"N")
    Chyba(SIsThereCaption, {SCreated + Vystupni, KamPoslat}, 3);
  (this->*Zaloha)(H, Poslano);
}

void TFrVOredir::ZalohujInkTxt(const THodnotyDavky& H, bool MazatVstupy) {
  Zaloh(InkSifVstupni, H.Maska, NazevUdaje(TTabulka::Pks, u"SIF_MASKA"), u"ZalInkTxt", u"*.txt",
        MazatVstupy);
}

void TFrVOredir::ZalohujPkbTxt(const THodnotyDavky& H, bool MazatVstupy) {
  Zaloh(PkbSifVstupni, H.Maska, NazevUdaje(TTabulka::Pkb, u"SIF_MASKA"), u"ZalPkbTxt", H.Maska,
        MazatVstupy);
}

void TFrVOredir::Zaloh(const String& Vstupni, const String& Maska, const String& NazevMasky,
                       const String& Podslozka,
                       const String& MazaciMaska, bool MazatVstupy) {
  Adre = Vstupni + Podslozka;
  if (!Adre.empty() && Adre[0] == u'A') return;  // an input folder on drive A keeps its files
  try {
    KontrolujMasku(NazevMasky, Maska);
  } catch (const EBatchValue& E) {
    Odmitni(E);
  }
  AbortWhenEnding();
  if (!DirectoryExists(Adre) && !CreateDir(Adre)) {
    Chyba(SErrorCaption, {SBackupFolderFailed1 + Adre, SBackupFolderFailed2});
    return;
  }
  // What is there to back up, before the copy, and what will go after it.
  TVypis Vstupy = Vypis(Vstupni, {Maska});
  std::vector<String> Smazat;
  for (const String& N : Vstupy.Jmena)
    if (MatchesWildcard(N, MazaciMaska)) Smazat.push_back(Vstupni + N);
  KontrolujJmena(Smazat);
  SpustDavku(u"CopTxt.BAT", KopirovaciDavka({Vstupni + Maska}, Adre));
  // An input may go only when its back-up is proven: the input is still the file listed, and
  // the back-up is another file with the same bytes. A copy that failed over an earlier
  // back-up of the same name and size proves nothing.
  std::vector<String> Nezalohovane;
  for (const String& N : Vstupy.Jmena) {
    const String Zdroj = Vstupni + N, Kopie = SlozkaASoubor(Adre, N);
    TStopa Ted, Zaloha;
    bool Doklad = Stopa(Zdroj, Ted) && Ted == Vstupy.Stopy[N] && Stopa(Kopie, Zaloha) &&
                  !(Zaloha.Dev == Ted.Dev && Zaloha.Ino == Ted.Ino) && StejnyObsah(Zdroj, Kopie);
    if (!Doklad) Nezalohovane.push_back(Zdroj);
  }
  if (!Nezalohovane.empty()) {
    std::vector<String> Radky{SBackupCopyFailed1 + Adre, SBackupCopyFailed2};
    const std::size_t Nejvic = 5;
    for (std::size_t I = 0; I < Nezalohovane.size() && I < Nejvic; ++I)
      Radky.push_back(SNotBackedUp + Nezalohovane[I]);
    if (Nezalohovane.size() > Nejvic) Radky.push_back(SNotBackedUpMore);
    Chyba(SErrorCaption, Radky);
    return;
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
  const THodnotyDavky H = Hodnoty(T, false);
  String Soubor;
  if (zDesCo == u"ZZ" || zDesCo == u"ZA" || zDesCo == u"VY" || zDesCo == u"NE")
    Soubor = zDesCo + Org + u".enc";
  else if (zDesCo == u"KO")
    Soubor = u"KPZ" + Org + u"_" + Dve(Mesic) + IntToStr(Rok) + u".enc";
  else
    return;
  try {
    const auto Nazev = NazvyUdaju(this, T);
    DesVstup = UplnaSlozka(Nazev(u"DES_VSTUP"), DesVstup);
    DesVystup = UplnaSlozka(Nazev(u"DES_VYSTUP"), DesVystup);
    KontrolujHodnotu(Nazev(u"CISLO_ORG"), Org);
    KontrolujHodnotu(Nazev(u"MUJ_CERTIFIKAT"), H.Certifikat);
    KontrolujHodnotu(Nazev(u"HESLO"), H.Heslo);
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
  // among them then); the input itself never goes. Only this organisation's: several
  // organisations may share one output folder, and deleting every result of a kind
  // ("zz*.*") would lose the results another organisation has decrypted and not fetched yet.
  if (Kanonicka(DesVystup) != Kanonicka(DesVstup)) {
    TVypis Stare = Vypis(DesVystup, Masky);
    std::vector<String> Smazat;
    for (const String& N : Stare.Jmena)
      if (NeniVstup(Stare.Stopy[N])) Smazat.push_back(SlozkaASoubor(DesVystup, N));
    KontrolujJmena(Smazat);
    if (!Smazat.empty()) SpustDavku(u"MazTxt.BAT", MazaciDavka(Smazat));
  }
  std::vector<String> Nove = SpustDesifrovani(H, u"DesInk.BAT", InkDesVstupni, DesVystup, Masky);
  if (Nove.empty()) return;
  if (par_cis_org.empty()) {
    // The viewer gets the results prefix by prefix; the first two kinds are never opened.
    for (std::size_t I = 2; I < Predpony.size(); ++I)
      for (const String& N : Nove)
        if (MatchesWildcard(N, Predpony[I] + Org + u".*"))
          Prohlizec(DesVystup + u"\\" + N);
  }
  dnes = SpravnyDen(DateToStr(Ted));
  Adre = DesVystup + u"\\" + Copy(dnes, 7, 4) + Copy(dnes, 4, 2);
  ZalohujVysledky(DesVystup, Nove);
}

namespace {
// The file dialog answers with a Linux path; the messages and batch lines name it as the
// settings name its folder, on its drive. A name no drive holds, or the dialog's own name
// after a cancel ("sc*.*"), stays as it is.
String VybranySoubor(const String& Jmeno) {
  const String NaDisku = CestaNaDisku(Jmeno);
  return NaDisku.empty() ? Jmeno : NaDisku;
}
}  // namespace

void TFrVOredir::BtnDeSifrujPkbClick(TObject*) {
  OpenDialogDSS->SetDefaultFolder(Sloupec(TabPkb(), u"DES_VSTUP"));
  OpenDialogDSS->SetDefaultExtension(u"dss");
  OpenDialogDSS->Execute();
  AbortWhenEnding();
  // A button press takes its file from the dialog only, never from the command line.
  PkbDesVstupni = VybranySoubor(OpenDialogDSS->FileName());
  PKBDeSifruj();
}

void TFrVOredir::BtnDeSifrujPkaClick(TObject*) {
  OpenDialogSC->SetDefaultFolder(Sloupec(TabPka(), u"DES_VSTUP"));
  OpenDialogSC->SetFileName(u"sc*.*");
  OpenDialogSC->Execute();
  AbortWhenEnding();
  PkaDesVstupni = VybranySoubor(OpenDialogSC->FileName());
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
  const THodnotyDavky H = Hodnoty(T, false);
  try {
    const auto Nazev = NazvyUdaju(this, T);
    DesVystup = UplnaSlozka(Nazev(u"DES_VYSTUP"), DesVystup);
    KontrolujHodnotu(SInputMissing1, Vstup);
    KontrolujHodnotu(Nazev(u"MUJ_CERTIFIKAT"), H.Certifikat);
    KontrolujHodnotu(Nazev(u"HESLO"), H.Heslo);
    NastavCestuNastroje();
    KontrolujHodnotu(u"Ridero", zCestaBin);
  } catch (const EBatchValue& E) {
    Odmitni(E);
  }
  VystupniSlozka(DesVystup);
  if (!VstupExistuje(Vstup)) return;
  // The tool line names the chosen file and no other.
  KontrolujJmena({Vstup});
  if (!Otazka(SWillDecrypt + Vstup)) return;

  // The old texts go, never the input itself.
  TStopa VstupStopa;
  Stopa(Vstup, VstupStopa);
  TVypis Stare = Vypis(DesVystup, {u"*.txt"});
  std::vector<String> Smazat;
  for (const String& N : Stare.Jmena) {
    const TStopa& S = Stare.Stopy[N];
    if (!(S.Dev == VstupStopa.Dev && S.Ino == VstupStopa.Ino))
      Smazat.push_back(SlozkaASoubor(DesVystup, N));
  }
  KontrolujJmena(Smazat);
  if (!Smazat.empty()) SpustDavku(u"MazTxt.BAT", MazaciDavka(Smazat));

  std::vector<String> Nove = SpustDesifrovani(H, Davka, Vstup, DesVystup, {MaskaVysledku});
  if (Nove.empty()) return;
  for (const String& N : Nove) Prohlizec(DesVystup + u"\\" + N);

  // Year and month from the clock: the locale's date text may have another order.
  Word Rok, Mesic, Den;
  DecodeDate(VOredirClock(), Rok, Mesic, Den);
  dnes = DateToStr(VOredirClock());
  Adre = DesVystup + u"\\" + IntToStr(Rok) + Dve(Mesic);
  ZalohujVysledky(DesVystup, Nove);
}

std::vector<String> TFrVOredir::SpustDesifrovani(const THodnotyDavky& H, const String& Davka,
                                                 const String& Vstup, const String& DesVystup,
                                                 const std::vector<String>& Masky) {
  TVypis Pred = Vypis(DesVystup, Masky);
  SpustDavku(Davka,
             NastrojovaDavka(zCestaBin, DesifrovaciPrikaz(H.Certifikat, Vstup, DesVystup, H.Heslo)),
             true);
  std::vector<String> Nove = NoveSoubory(Pred, Vypis(DesVystup, Masky));
  if (Nove.empty()) Chyba(SNotThereCaption, {SNoNewResult + DesVystup, SDecryptionFailed});
  return Nove;
}

void TFrVOredir::ZalohujVysledky(const String& DesVystup, const std::vector<String>& Nove) {
  if (!Adre.empty() && Adre[0] == u'A') return;
  AbortWhenEnding();
  if (!DirectoryExists(Adre) && !CreateDir(Adre)) {
    Chyba(SErrorCaption, {SBackupFolderFailed1 + Adre, SBackupFolderFailed2});
    return;
  }
  std::vector<String> Kopie;
  for (const String& N : Nove) Kopie.push_back(DesVystup + u"\\" + N);
  KontrolujJmena(Kopie);
  // Decrypted payment data: an earlier copy that others may read is closed before the copy
  // writes into it, and every copy is owner-only afterwards.
  for (const String& N : Nove) JenVlastnik(SlozkaASoubor(Adre, N));
  SpustDavku(u"CopTxt.BAT", KopirovaciDavka(Kopie, Adre));
  for (const String& N : Nove) JenVlastnik(SlozkaASoubor(Adre, N));
}

// ---- Mail ---------------------------------------------------------------------------------

namespace {
// The recipient once more where the message is made, whoever asks for the mail: a refusal
// keeps the inputs, as a mail that could not be made.
bool AdresaPlati(TTabulka Tabulka, const String& Adresa) {
  try {
    KontrolujAdresu(NazevUdaje(Tabulka, u"MAIL_POSTY"), Adresa);
    return true;
  } catch (const EBatchValue& E) {
    Chyba(SErrorCaption, E.Radky());
    return false;
  }
}

bool Posli(TVLKMapiSendMail* M, const String& Soubor) {
  {
    AbortWhenEnding();
    TEndSignalsForChild Open;  // the composer is a program of its own
    NecoBezelo = true;
    M->SendMail();
  }
  if (M->LastError() == 0) return true;
  Chyba(SErrorCaption, {SMailFailed1, SInputMissing1 + Soubor + SMailFailed2});
  return false;
}
}  // namespace

bool TFrVOredir::MeilInkOut(const THodnotyDavky& H) {
  Chyba(SIsThereCaption, {SCreated + InkSifVystupni, SMailNow, SMailCheck}, 3);
  const String& Adresa = H.MailPosty;
  if (!AdresaPlati(TTabulka::Pks, Adresa)) return false;
  VLKMapiSendMail->Reset();
  if (!Adresa.empty()) VLKMapiSendMail->ToRecipient()->Add(Adresa);
  VLKMapiSendMail->SetSubject(StringToAnsi(JedenRadek(SInkSubject + H.Certifikat)));
  VLKMapiSendMail->MessageBody()->Add(SInkBody);
  if (!InkSifVystupni.empty() && FileExists(InkSifVystupni))
    VLKMapiSendMail->Attachment()->Add(InkSifVystupni);
  return Posli(VLKMapiSendMail, InkSifVystupni);
}

bool TFrVOredir::MeilPkbOut(const THodnotyDavky& H) {
  Chyba(SIsThereCaption, {SCreated + PkbSifVystupni, SMailNow, SMailCheck}, 3);
  const String& Adresa = H.MailPosty;
  if (!AdresaPlati(TTabulka::Pkb, Adresa)) return false;
  VLKMapiSendMail->Reset();
  VLKMapiSendMail->ToRecipient()->Add(Adresa);
  VLKMapiSendMail->SetSubject(StringToAnsi(JedenRadek(SPkbSubject + H.Certifikat)));
  VLKMapiSendMail->MessageBody()->Add(SPkbBody1);
  VLKMapiSendMail->MessageBody()->Add(SPkbBody2);
  VLKMapiSendMail->Attachment()->Add(PkbSifVystupni);
  return Posli(VLKMapiSendMail, PkbSifVystupni);
}

// Failures are read from LastError after the call, where the workflow decides what follows.
void TFrVOredir::VLKMapiSendMailError(TObject*, Integer) {}

}  // namespace app
