/*
 * Builds the settings data module: one database connection and three query tables over PKS, PKA
 * and PKB, each with its grid layout, its write-back statements and handlers that lead back into
 * TDmRidero. The constructor creates the tables first and then opens the database, whose user,
 * password and path come from data\Vesk.set through CtiVeskSet. A failed open becomes one Czech
 * message through DuvodChyby and ChybaDatabaze, and Otevrena then reports false. Errors, stale
 * edits and deletes each pass through a handler that tells or asks the user.
 */
#include "VOredirDm.h"

#include <ibase.h>

#include <cerrno>
#include <memory>

#include "DA_Column.h"
#include "DA_DatasetConsts.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "IniFiles.h"
#include "Program.h"
#include "Prompt.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirDmConsts.h"

namespace app {

// The single global instance, set by the constructor and cleared by the destructor.
TDmRidero* DmRidero = nullptr;

namespace {
const Char* const DisplayLabels =
    u"CISLO_ORG=Číslo org.\r\nSIF_VSTUP=Vstup.adr.šif.\r\nSIF_MASKA=Maska\r\n"
    u"SIF_VYSTUP=Výstup.adr.šif.\r\nDES_VSTUP=Vstup.adr.deš.\r\nDES_VYSTUP=Výstup.adr.deš.\r\n"
    u"MUJ_CERTIFIKAT=Jméno\r\nPOSTA_CERTIFIKAT=Adresáti\r\nHESLO=Heslo\r\n"
    u"MAIL_POSTY=E-mail ink.střediska\r\nPOSLAT_MAIL=Poslat e-mail";

// The write-back statements of a table: its columns in their order, the key first. An edit
// writes the row only while every column still holds what was read: the companion application
// shares these tables, and a value it changed meanwhile is never written over (the row is then
// not found, and OnPostError tells the user).
void WriteBack(TDA_Query* T, const String& Table, const std::vector<String>& Columns) {
  String Edit = u"UPDATE " + Table + u" " + Table + u" SET\r\n";
  String Into = u"INSERT INTO " + Table + u"(\r\n", Values = u"VALUES (\r\n";
  for (std::size_t I = 0; I < Columns.size(); ++I) {
    bool Last = I + 1 == Columns.size();
    String Pk = I == 0 ? u" /*PK*/" : u"";
    Edit += u"   " + Table + u"." + Columns[I] + u" = :" + Columns[I] + (Last ? u"" : u",") + Pk +
            u"\r\n";
    Into += u"   " + Columns[I] + (Last ? u")" : u",") + Pk + u"\r\n";
    Values += u"   :" + Columns[I] + (Last ? u")" : u",") + u"\r\n";
  }
  // The key is matched by its old value, so a row whose number was edited is still found. Every
  // other column must equal its old value, and IS NOT DISTINCT FROM counts two NULLs as equal, so
  // an empty field does not block the write.
  String Where = u"WHERE\r\n   CISLO_ORG = :OLD_CISLO_ORG";
  for (std::size_t I = 1; I < Columns.size(); ++I)
    Where += u"\r\n   AND " + Table + u"." + Columns[I] + u" IS NOT DISTINCT FROM :OLD_" +
             Columns[I];
  T->PubEditSQL()->SetText(Edit + Where);
  T->PubInsertSQL()->SetText(Into + Values);
  // A delete matches on the key alone, so it removes the row even when another column changed
  // since it was read.
  T->PubDeleteSQL()->SetText(u"DELETE FROM " + Table + u" " + Table +
                             u"\r\nWHERE\r\n   CISLO_ORG = :OLD_CISLO_ORG");
}

// Creates a filtered query with the module as owner, on the module's connection and with the
// shared captions, and sends its error, before-delete and post-error events to the module's
// handlers.
TDA_Query* NewTable(TDmRidero* Dm, const String& Name, const String& Table) {
  auto* T = new TDA_Query(Dm);
  T->SetName(Name);
  T->SetConnection(Dm->DBRidero);
  T->SetSQLText(u"select * from " + LowerCase(Table));
  T->SetColorScheme(true);
  T->SetFiltered(true);
  T->PubFieldsDisplayLabel()->SetText(DisplayLabels);
  T->PubFieldsAlignment()->SetText(u"CISLO_ORG=LEFT");
  T->SetOnError([Dm](TObject* Sender, ISC_STATUS ErrCode, TStrings* M, TStrings* C, Integer Q,
                     TStrings* QM, TStrings* S,
                     bool& Raise) { Dm->TabError(Sender, ErrCode, M, C, Q, QM, S, Raise); });
  T->SetBeforeDelete([Dm](TDA_Dataset* D) { Dm->TabBeforeDelete(D); });
  T->SetOnPostError(
      [Dm](TDA_Dataset* D, EDA_Error& E, TDA_DataAction& Action) { Dm->TabPostError(D, E, Action); });
  return T;
}

// Puts CRLF between items and none after the last: {"A","B"} gives "A\r\nB", and an empty list
// gives an empty string.
String Lines(const std::vector<String>& L) {
  String S;
  for (const String& X : L) S += (S.empty() ? u"" : u"\r\n") + X;
  return S;
}
}  // namespace

TDmRidero::TDmRidero(TComponent* AOwner) : TComponent(AOwner) {
  SetName(u"DmRidero");
  DmRidero = this;
  DBRidero = new TDA_Database(this);
  DBRidero->SetName(u"DBRidero");
  DBRidero->SetSQLDialect(3);
  DBRidero->SetPasswordStorage(psNotSecure);
  DBRidero->SetCacheStatementHandles(false);
  DBRidero->SetIsolation(tiCommitted);
  DBRidero->TimeoutProps()->SetAllowCheckOAT(0);
  // The PKS column order, key first; it sets the PKS field order and write-back lists, and PKB
  // reuses it for its field order.
  const std::vector<String> PksColumns{u"CISLO_ORG",  u"MUJ_CERTIFIKAT", u"HESLO",
                                       u"SIF_VSTUP",  u"SIF_MASKA",      u"SIF_VYSTUP",
                                       u"DES_VSTUP",  u"DES_VYSTUP",     u"POSTA_CERTIFIKAT",
                                       u"MAIL_POSTY", u"POSLAT_MAIL"};
  const String Hidden = u"MAIL_POSTY=FALSE\r\nPOSLAT_MAIL=FALSE";
  TabPks = NewTable(this, u"TabPks", u"PKS");
  TabPks->SetOnNewRecord([this](TDA_Dataset* D) { TabPksNewRecord(D); });
  TabPks->PubFieldsIndex()->SetText(Lines(PksColumns));
  TabPks->PubFieldsDisplayWidth()->SetText(
      u"CISLO_ORG=85\r\nSIF_VSTUP=135\r\nSIF_MASKA=36\r\nSIF_VYSTUP=135\r\nDES_VSTUP=135\r\n"
      u"DES_VYSTUP=135\r\nMUJ_CERTIFIKAT=99\r\nPOSTA_CERTIFIKAT=135\r\nHESLO=52\r\n"
      u"MAIL_POSTY=107");
  TabPks->PubFieldsVisible()->SetText(Hidden);
  TabPks->PubColumnAttributes()->SetText(u"POSLAT_MAIL=BOOLEAN='Y,N'");
  WriteBack(TabPks, u"PKS", PksColumns);

  TabPka = NewTable(this, u"TabPka", u"PKA");
  TabPka->PubKeyLinks()->SetText(u"PKA.CISLO_ORG");
  TabPka->PubFieldsIndex()->SetText(
      Lines({u"CISLO_ORG", u"MUJ_CERTIFIKAT", u"HESLO", u"DES_VSTUP", u"DES_VYSTUP"}));
  TabPka->PubFieldsDisplayWidth()->SetText(
      u"DES_VSTUP=136\r\nDES_VYSTUP=143\r\nHESLO=100\r\nMUJ_CERTIFIKAT=81");
  // WriteBack treats only the first column as the key and matches CISLO_ORG by name, so CISLO_ORG
  // must stay first while the others may follow in any order.
  WriteBack(TabPka, u"PKA",
            {u"CISLO_ORG", u"DES_VSTUP", u"DES_VYSTUP", u"MUJ_CERTIFIKAT", u"HESLO"});

  TabPkb = NewTable(this, u"TabPkb", u"PKB");
  TabPkb->SetOnNewRecord([this](TDA_Dataset* D) { TabPkbNewRecord(D); });
  TabPkb->PubKeyLinks()->SetText(u"PKB.CISLO_ORG");
  TabPkb->PubFieldsIndex()->SetText(Lines(PksColumns));
  TabPkb->PubFieldsDisplayWidth()->SetText(
      u"SIF_VSTUP=135\r\nSIF_VYSTUP=135\r\nDES_VSTUP=135\r\nDES_VYSTUP=135\r\nSIF_MASKA=39\r\n"
      u"MUJ_CERTIFIKAT=71\r\nHESLO=85");
  TabPkb->PubFieldsVisible()->SetText(Hidden);
  TabPkb->PubColumnAttributes()->SetText(u"POSLAT_MAIL=BOOLEAN='Y,N'");
  WriteBack(TabPkb, u"PKB",
            {u"CISLO_ORG", u"SIF_VSTUP", u"SIF_MASKA", u"SIF_VYSTUP", u"DES_VSTUP", u"DES_VYSTUP",
             u"MUJ_CERTIFIKAT", u"POSTA_CERTIFIKAT", u"HESLO", u"MAIL_POSTY", u"POSLAT_MAIL"});
  // A database that cannot be opened is told once, in the user's words; the program goes on
  // without its settings and the main window hides what needs them.
  try {
    DataModuleCreate(this);
  } catch (const EAbort&) {
  } catch (const Exception& E) {
    // An EAbort is swallowed silently, any other Exception gets the one message, and a throw not
    // derived from Exception still leaves the constructor.
    ChybaDatabaze(E);
  }
  // The embedded engine puts its own handlers on the end signals when it attaches; the
  // program's come back, so an end signal still ends it.
  InstallEndSignals();
}

bool TDmRidero::Otevrena() const { return DBRidero && DBRidero->Connected(); }

String TDmRidero::DuvodChyby(const Exception& E) {
  // Only a client-library error carries status codes; anything else is put down to the client
  // library itself.
  const auto* I = dynamic_cast<const EDA_ISCError*>(&E);
  if (!I) return SDbClient;
  auto Ma = [&](ISC_STATUS K) { return I->ErrCode() == K || I->HasCode(K); };
  // Checked in order, first match wins: login, in use, missing file, access, damaged file, server.
  // So a lock conflict that also carries ENOENT reads as in use.
  if (Ma(isc_login)) return SDbLogin;
  if (Ma(isc_already_opened) || Ma(isc_lock_conflict) || I->HasOsError(EAGAIN) ||
      I->HasOsError(EWOULDBLOCK))
    return SDbInUse;
  if (I->HasOsError(ENOENT)) return SDbMissing;
  if (I->HasOsError(EACCES) || I->HasOsError(EPERM)) return SDbNoAccess;
  if (Ma(isc_bad_db_format) || Ma(isc_wrong_ods) || Ma(isc_bad_db_handle) || Ma(isc_db_corrupt))
    return SDbDamaged;
  if (Ma(isc_network_error) || Ma(isc_net_connect_err) || Ma(isc_unavailable)) return SDbServer;
  return SDbOther + IntToStrSigned(static_cast<Int64>(I->ErrCode())) + u".";
}

void TDmRidero::ChybaDatabaze(const Exception& E) {
  // A job's program ends after the message (nothing is hidden then): the line says the job
  // did not run.
  const String Job = ArgumentUlohy();
  // Four lines: heading, the path of the last attempt (still empty if CtiVeskSet failed before it
  // was stored), the reason, then the hidden-work line, or for job X the text "Úlohu X jsem
  // nespustil…".
  Info(SDbCaption,
       {SDbCannotOpen, FCesta, DuvodChyby(E),
        Job.empty() ? String(SDbHidden) : SDbJobNotRun1 + Job + SDbJobNotRun2},
       2, -1, -1, 0, String());
}

TDmRidero::~TDmRidero() {
  // Clears the global only while it still points here, so destroying an older instance does not
  // unset a newer one.
  if (DmRidero == this) DmRidero = nullptr;
}

TVeskSet TDmRidero::CtiVeskSet(const String& Slozka) {
  std::vector<String> IB(6);
  String Prefix;
  {
    auto Ini = std::make_unique<TMemIniFile>(Slozka + u"data\\Vesk.set");
    auto Keys = std::make_unique<TStringList>();
    // The key names of section IB fill the six slots in order: 0 user, 1 password, 2 and 3 the
    // folder, 5 the default prefix. A seventh key onward is dropped, and missing ones stay empty.
    Ini->ReadSection(u"IB", Keys.get());
    for (Integer I = 0; I < Keys->Count() && I < 6; ++I) IB[I] = Keys->Strings(I);
    Prefix = IB[5];
    Keys->Clear();
    Ini->ReadSection(u"TCP", Keys.get());
    if (Keys->Count() > 0) Prefix = Keys->Strings(0);
  }
  String DbSlozka = Slozka;
  // The folder moves to the trimmed IB[3] only when IB[2] is non-blank and IB[3] non-empty.
  if (!Trim(IB[2]).empty() && !IB[3].empty()) DbSlozka = Trim(IB[3]);
  // Joined as they stand: a folder without its final separator runs into "data".
  String Cesta = DbSlozka + u"data\\base\\vesk.gdb";
  TVeskSet V{IB[0], IB[1], String()};
  if (Prefix.empty()) {
    V.Path = Utf8ToString(ResolvePath(Cesta));
  } else {
    // A server reads the path itself; "/" serves every server.
    for (Char& C : Cesta)
      if (C == u'\\') C = u'/';
    V.Path = Prefix + Cesta;
  }
  return V;
}

void TDmRidero::DataModuleCreate(TObject*) {
  TVeskSet V = CtiVeskSet(ProgramFolder());
  FCesta = V.Path;
  // Disconnects and clears name and parameters first, so a repeated call leaves only the three
  // parameters added below.
  DBRidero->SetConnected(false);
  DBRidero->SetDatabaseName(String());
  DBRidero->Params()->Clear();
  DBRidero->Params()->Add(u"user_name=" + V.User);
  DBRidero->Params()->Add(u"lc_ctype=WIN1250");
  DBRidero->Params()->Add(u"password=" + V.Password);
  DBRidero->SetSQLDialect(3);
  DBRidero->SetPath(V.Path);
  DBRidero->SetPassword(V.Password);
  DBRidero->SetUsername(V.User);
  DBRidero->SetSQLRole(u"SYSDBA");
  DBRidero->SetSQLDialect(3);
  DBRidero->SetCharSet(u"win1250");
  DBRidero->SetDatabaseName(V.Path);
  DBRidero->SetConnected(true);
  DBRidero->Open();
}

String TDmRidero::TextChyby(ISC_STATUS ErrCode) {
  switch (ErrCode) {
    case 335544347: return SErrEmptyValue;
    case 335544359: return SErrReadOnly;
    case 335544466: return SErrForeignKey;
    case 335544558: return SErrCheck;
    case 335544569: return SErrDynamicSQL;
    case 335544665: return SErrUnique;
    default: return SErrOther + IntToStrSigned(static_cast<Int64>(ErrCode));
  }
}

void TDmRidero::TabError(TObject*, ISC_STATUS ErrCode, TStrings*, TStrings*, Integer, TStrings*,
                         TStrings*, bool&) {
  // Every table error shows its text and Abort() then stops the failed operation; the
  // RaiseException flag is not touched.
  ShowMessage(TextChyby(ErrCode));
  Abort();
}

void TDmRidero::TabPostError(TDA_Dataset*, EDA_Error& E, TDA_DataAction& Action) {
  // The edit found no row holding what was read: another user changed or deleted it.
  if (E.Message() != E_RecordNotLocatedUpdate) return;
  ShowMessage(SErrChangedMeanwhile);
  Action = dacAbort;
}

void TDmRidero::TabPksNewRecord(TDA_Dataset* DA_Dataset) {
  DA_Dataset->FieldByName(u"MAIL_POSTY")->SetAsString(SDefaultMailPks);
  DA_Dataset->FieldByName(u"POSLAT_MAIL")->SetAsString(u"Y");
}

void TDmRidero::TabPkbNewRecord(TDA_Dataset* DA_Dataset) {
  DA_Dataset->FieldByName(u"MAIL_POSTY")->SetAsString(SDefaultMailPkb);
  DA_Dataset->FieldByName(u"POSLAT_MAIL")->SetAsString(u"Y");
}

void TDmRidero::TabBeforeDelete(TDA_Dataset*) {
  // Ano starts false, so the delete goes on only when PromptB sets it; otherwise Abort() cancels
  // it.
  bool Ano = false;
  PromptB(SDeleteCaption, {SDeleteQuestion}, Ano, -1, -1, 0, String());
  if (!Ano) Abort();
}

}  // namespace app
