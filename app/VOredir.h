// The program's main window: start-up with the command-line jobs, the layout by the kinds of
// exchange that have settings, and every workflow: encryption with its back-up and mail,
// decryption with its clean-up, viewer and back-up.
//
// The workflows never call the encryption tool directly: each step that touches files outside
// the program's tables is a small batch file in the program's folder, run in a console and
// waited for (VOredirBatch.h holds the lines). The settings of the organisation are read by
// column name from the current row of its settings table.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Buttons.h"
#include "FileListBox.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VLKMapi.h"
#include "VLKVistaDialogs.h"
#include "VOredirHeadings.h"

class TDA_Dataset;

namespace app {

// Unit state of the workflows (each overwritten by the next workflow that uses it).
extern bool ukoncito;       // a job ran: end at the first activation
extern String par_cis_org;  // the job argument; empty for an interactive run
extern String InkSifVstupni, InkSifVystupni, PkbSifVstupni, PkbSifVystupni;
extern String InkDesVstupni, PkbDesVstupni, PkaDesVstupni;
extern String Adre;    // back-up folder of the step in progress
extern String dnes;    // today's date text of the step in progress
extern bool cudlik;    // the answer to the last "Mám pokračovat?"
extern String prikaz;  // the batch line being written
// The exit status of the job given on the command line (ExitCode, Program.h): Done once the
// job ran to its end, Refused while it has not run, Failed after a failure once something ran.
extern int VysledekUlohy;
extern bool NecoBezelo;  // a batch file or the mail composer was started since the job began
// Notes a failure of the workflow in progress in VysledekUlohy (Failed once something was
// started, Refused before); an earlier failure stands.
void ZapisNeuspech();

// The job argument of the command line: its last argument, empty for an interactive run.
String ArgumentUlohy();

// The program's folder, with its trailing separator: $MORVELT_HOME when set, else the
// executable's folder. Batch files, the seed files and data\Vesk.set live there.
String ProgramFolder();
// The clock the workflows read today's date from (tests may replace it).
extern std::function<TDateTime()> VOredirClock;

class TFrVOredir : public TForm {
  MORVELT_CLASS(TFrVOredir, TForm)
public:
  explicit TFrVOredir(TComponent* AOwner);
  ~TFrVOredir() override;

  // ---- Controls ---------------------------------------------------------------------------
  TVLKSimpleLabel *LbInk = nullptr, *LbCOrgInk = nullptr, *LbPkB = nullptr, *LbCOrgPkb = nullptr,
                  *LbPka = nullptr, *LbCOrgPka = nullptr;
  TBitBtn *BtnInkSifruj = nullptr, *BtnInkDeSifruj = nullptr, *BtnInkOrg = nullptr,
          *BtnNastaveni = nullptr;
  TBitBtn *BtnSifrujPkb = nullptr, *BtnDeSifrujPkb = nullptr, *BtnOrgPkb = nullptr,
          *BtnKonec = nullptr;
  TBitBtn *BtnDeSifrujPka = nullptr, *BtnOrgPka = nullptr;
  TFileListBox* FileListtxt = nullptr;
  TVLKMapiSendMail* VLKMapiSendMail = nullptr;
  TVLKFileOpenDialog* OpenDialogDSS = nullptr;
  TVLKFileOpenDialog* OpenDialogSC = nullptr;

  // ---- Fields -----------------------------------------------------------------------------
  String zCestaRidero2;  // the tool's program as found at start, or "c:\rideroV2\"
  String zCestaBin;      // the tool path the batch files switch to
  String zDiskBin;       // its first character (the drive letter)
  String zDesCo;         // kind of collection file to decrypt: ZZ, ZA, VY, KO, NE; NA

  // The settings tables the workflows read: the data module's, unless set otherwise.
  TDA_Dataset* TabPks() const;
  TDA_Dataset* TabPkb() const;
  TDA_Dataset* TabPka() const;
  void SetTables(TDA_Dataset* Pks, TDA_Dataset* Pkb, TDA_Dataset* Pka);
  // True when the settings data module could not open its database (the tables are then
  // missing and the settings button hidden).
  bool BezDatabaze() const;

  // ---- Handlers ---------------------------------------------------------------------------
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void BtnInkSifrujClick(TObject* Sender);
  void BtnInkDeSifrujClick(TObject* Sender);
  void BtnSifrujPkbClick(TObject* Sender);
  void BtnDeSifrujPkbClick(TObject* Sender);
  void BtnDeSifrujPkaClick(TObject* Sender);
  // The pickers: each shows its window modally, then the label shows the current row's number.
  void BtnInkOrgClick(TObject* Sender);
  void BtnOrgPkbClick(TObject* Sender);
  void BtnOrgPkaClick(TObject* Sender);
  // The settings window on the unfiltered tables; the layout follows what it left.
  void BtnNastavClick(TObject* Sender);
  void BtnKonecClick(TObject* Sender);
  void VLKMapiSendMailError(TObject* Sender, Integer iErrorCode);

  // ---- Start-up ---------------------------------------------------------------------------
  void NastavViditelnost();
  void NactiCryptu2();
  // Runs the job named by the argument (sip, pkb, DZZ, DZA, DVY, DNE, DKZ, DNA); nothing
  // happens for an unknown prefix or a number that is not six digits.
  void SpustUlohu(const String& Argument);
  // The number of a job argument: six characters from position 4 (10 for DNA) that read as an
  // integer the platform's way (leading blanks, a sign, "$" and hexadecimal digits); false when
  // they do not. The job then looks for that integer, never for the text.
  static bool CisloUlohy(const String& Argument, Integer Pozice, Integer& Cislo);

  // ---- Seeding ----------------------------------------------------------------------------
  // The organisation numbers of a list file: the key names of section Firmy that are integers
  // greater than 0, as written.
  static std::vector<String> CislaZeSeznamu(const String& Soubor);
  // The columns a definition file sets for one kind ("Ink" or "Pkb"), entry by entry (a key
  // given twice is set twice); CisloPlatne is false when the number is missing or no integer.
  struct TDefinice {
    std::vector<std::pair<String, String>> Sloupce;
    bool CisloPlatne = false;
  };
  static TDefinice CtiDefinici(const String& Soubor, const String& Druh);
  // An empty PKS or PKB is seeded from its list file and definition files; PKA has none. A
  // definition without a valid number, or a row that cannot be saved, is reported and skipped.
  void NactiDefSipo();
  void NactiZakSipo(const String& cislo);
  void NactiDefPkb();
  void NactiZaklPkb(const String& cislo);
  void NactiDefPka();
  void NactiZaznam(TDA_Dataset* T, const String& cislo, const String& Druh);

  // ---- Workflows --------------------------------------------------------------------------
  // The values of the current settings row that a workflow writes into its batch files and
  // its mail, read once as it starts, so the lines carry the values that were checked. A
  // decryption reads only the key profile and its password (PKA has no other).
  struct THodnotyDavky {
    String Certifikat;       // MUJ_CERTIFIKAT, the key profile
    String Heslo;            // HESLO, its password
    String PostaCertifikat;  // POSTA_CERTIFIKAT, the recipients' certificate (encryptions)
    String Maska;            // SIF_MASKA (encryptions)
    String PoslatMail;       // POSLAT_MAIL (encryptions)
    String MailPosty;        // MAIL_POSTY (encryptions)
  };
  static String SpravnyDen(const String& TamDen);
  void InkSifruj();
  void PKBSifruj();
  // The back-ups of the two encryptions (the mask from H); MazatVstupy false keeps the inputs
  // (a mail that could not be composed).
  void ZalohujInkTxt(const THodnotyDavky& H, bool MazatVstupy = true);
  void ZalohujPkbTxt(const THodnotyDavky& H, bool MazatVstupy = true);
  void InkDeSifruj();
  // Slips B decryption of PkbDesVstupni (the DNA job sets it from its argument).
  void PKBDeSifruj();
  void PKADeSifruj();
  // The mails to H's address; false when the message could not be composed (reported).
  bool MeilInkOut(const THodnotyDavky& H);
  bool MeilPkbOut(const THodnotyDavky& H);

private:
  TDA_Dataset *FPks = nullptr, *FPkb = nullptr, *FPka = nullptr;
  bool FTablesSet = false;

  void NastavCestuNastroje();
  // Writes and runs a batch file of the program's folder; a batch with a password is removed
  // after the run, also when it fails.
  void SpustDavku(const String& Jmeno, const std::vector<String>& Radky, bool SHeslem = false);
  // NazevMasky: the mask's field as the settings window names it, for a refusal.
  void Zaloh(const String& Vstupni, const String& Maska, const String& NazevMasky,
             const String& Podslozka, const String& MazaciMaska, bool MazatVstupy);
  // Shared decryption steps; false when the workflow ends.
  bool VystupniSlozka(const String& DesVystup);
  bool VstupExistuje(const String& Vstup);
  bool Otazka(const String& Prvni);
  // The encryptions' common road: checks, the question, the old output removed, the tool
  // run, the mail or the message, the back-up. Jmeno is the output file's name; Vstupni and
  // Vystupni take the input folder and the output file.
  void Sifruj(TDA_Dataset* T, const String& Jmeno, const String& Davka, const String& KamPoslat,
              String& Vstupni, String& Vystupni,
              bool (TFrVOredir::*Meil)(const THodnotyDavky&),
              void (TFrVOredir::*Zaloha)(const THodnotyDavky&, bool));
  // Runs a decryption's tool batch with H's key profile and password; the result files it made
  // (new or changed against the listing before), none being a failed decryption (reported).
  std::vector<String> SpustDesifrovani(const THodnotyDavky& H, const String& Davka,
                                       const String& Vstup, const String& DesVystup,
                                       const std::vector<String>& Masky);
  // Copies the results into the back-up folder Adre (made when missing; an output on drive A
  // keeps no copies).
  void ZalohujVysledky(const String& DesVystup, const std::vector<String>& Nove);
  // The slips decryptions: the input file, the tool batch's name, the mask of the results.
  void DesifrujSlozenky(TDA_Dataset* T, const String& Vstup, const String& Davka,
                        const String& MaskaVysledku);
};

extern TFrVOredir* FrVOredir;

}  // namespace app
