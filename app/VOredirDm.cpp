#include "VOredirDm.h"

#include <memory>

#include "DA_Column.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "IniFiles.h"
#include "Prompt.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirDmConsts.h"

namespace app {

TDmRidero* DmRidero = nullptr;

namespace {
TDA_Dataset* NewTable(TDmRidero* Dm, const String& Name, const String& Sql) {
  auto* T = new TDA_Cursor(Dm);
  T->SetName(Name);
  T->SetConnection(Dm->DBRidero);
  T->SetSQLText(Sql);
  T->SetColorScheme(true);
  T->SetOnError([Dm](TObject* Sender, ISC_STATUS ErrCode, TStrings* M, TStrings* C, Integer Q,
                     TStrings* QM, TStrings* S,
                     bool& Raise) { Dm->TabError(Sender, ErrCode, M, C, Q, QM, S, Raise); });
  T->SetBeforeDelete([Dm](TDA_Dataset* D) { Dm->TabBeforeDelete(D); });
  return T;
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
  TabPks = NewTable(this, u"TabPks", u"select * from pks");
  TabPks->SetOnNewRecord([this](TDA_Dataset* D) { TabPksNewRecord(D); });
  TabPka = NewTable(this, u"TabPka", u"select * from pka");
  TabPkb = NewTable(this, u"TabPkb", u"select * from pkb");
  TabPkb->SetOnNewRecord([this](TDA_Dataset* D) { TabPkbNewRecord(D); });
  // A connection that fails is reported as any failure while a module is made; the program
  // goes on without its settings.
  RunGuarded(this, [this] { DataModuleCreate(this); });
}

TVeskSet TDmRidero::CtiVeskSet(const String& Slozka) {
  std::vector<String> IB(6);
  String Prefix;
  {
    auto Ini = std::make_unique<TMemIniFile>(Slozka + u"data\\Vesk.set");
    auto Keys = std::make_unique<TStringList>();
    Ini->ReadSection(u"IB", Keys.get());
    for (Integer I = 0; I < Keys->Count() && I < 6; ++I) IB[I] = Keys->Strings(I);
    Prefix = IB[5];
    Keys->Clear();
    Ini->ReadSection(u"TCP", Keys.get());
    if (Keys->Count() > 0) Prefix = Keys->Strings(0);
  }
  String DbSlozka = Slozka;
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
  ShowMessage(TextChyby(ErrCode));
  Abort();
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
  bool Ano = false;
  PromptB(SDeleteCaption, {SDeleteQuestion}, Ano, -1, -1, 0, String());
  if (!Ano) Abort();
}

}  // namespace app
