// Seeding an empty settings table: the organisation lists CFirmInk.set and CFirmPkb.set and the
// definition files <number>.cry of the program's folder.
#include <memory>

#include "DA_Column.h"
#include "DA_Dataset.h"
#include "Files.h"
#include "IniFiles.h"
#include "Prompt.h"
#include "StringLists.h"
#include "SysUtils.h"
#include "VOredir.h"
#include "VOredirConsts.h"

namespace app {

namespace {
// Keys of the definition file without their kind's prefix ("Ink" or "Pkb"), and the columns
// they set.
const std::pair<const Char*, const Char*> Klice[] = {
    {u"CisOrg", u"CISLO_ORG"},
    {u"SifVstup", u"SIF_VSTUP"},
    {u"SifMaska", u"SIF_MASKA"},
    {u"SifVystup", u"SIF_VYSTUP"},
    {u"DesVstup", u"DES_VSTUP"},
    {u"DesVystup", u"DES_VYSTUP"},
    {u"JmenoMoje", u"MUJ_CERTIFIKAT"},
    {u"Adresat", u"POSTA_CERTIFIKAT"},
    {u"Heslo", u"HESLO"},
    {u"EmailOut", u"POSLAT_MAIL"},
    {u"AdrMeil", u"MAIL_POSTY"},
};

// Drops the row a failed seeding left in insert state.
void Zahod(TDA_Dataset* T) {
  if (T->State() == dssInsert) T->Cancel();
}
}  // namespace

std::vector<String> TFrVOredir::CislaZeSeznamu(const String& Soubor) {
  std::vector<String> Cisla;
  auto Ini = std::make_unique<TMemIniFile>(Soubor);
  auto Keys = std::make_unique<TStringList>();
  Ini->ReadSection(u"Firmy", Keys.get());
  for (Integer I = 0; I < Keys->Count(); ++I) {
    Integer N = 0;
    if (TryStrToInt(Keys->Strings(I), N) && N > 0) Cisla.push_back(Keys->Strings(I));
  }
  return Cisla;
}

TFrVOredir::TDefinice TFrVOredir::CtiDefinici(const String& Soubor, const String& Druh) {
  TDefinice D;
  auto Ini = std::make_unique<TMemIniFile>(Soubor);
  auto Lines = std::make_unique<TStringList>();
  Ini->ReadSectionValues(u"DEFINICE", Lines.get());
  for (Integer I = 0; I < Lines->Count(); ++I) {
    String Line = Lines->Strings(I);
    std::size_t Eq = Line.find(u'=');
    String Klic = Eq == String::npos ? Line : Line.substr(0, Eq);
    String Hodnota = Eq == String::npos ? String() : Line.substr(Eq + 1);
    for (const auto& [K, Sloupec] : Klice) {
      if (Klic != Druh + K) continue;
      if (String(Sloupec) == u"CISLO_ORG") {
        Integer N = 0;
        // The key of the row: a later edit could not find a row without one.
        D.CisloPlatne = TryStrToInt(Trim(Hodnota), N);
        // A number that is no integer is written as empty text: the column stores NULL.
        Hodnota = D.CisloPlatne ? IntToStr(N) : String();
      }
      D.Sloupce.emplace_back(Sloupec, Hodnota);
    }
  }
  return D;
}

void TFrVOredir::NactiDefSipo() {
  for (const String& Cislo : CislaZeSeznamu(ProgramFolder() + u"CFirmInk.set")) NactiZakSipo(Cislo);
}

void TFrVOredir::NactiDefPkb() {
  for (const String& Cislo : CislaZeSeznamu(ProgramFolder() + u"CFirmPkb.set")) NactiZaklPkb(Cislo);
}

// Slips A have no definition files.
void TFrVOredir::NactiDefPka() {}

void TFrVOredir::NactiZakSipo(const String& cislo) { NactiZaznam(TabPks(), cislo, u"Ink"); }

void TFrVOredir::NactiZaklPkb(const String& cislo) { NactiZaznam(TabPkb(), cislo, u"Pkb"); }

// One row from <number>.cry: appended (the table's new-row defaults first), its columns set
// entry by entry, posted. A file without a valid organisation number adds no row (a row without
// its key could not be found by a later edit); a row that cannot be saved is reported, dropped,
// and the seeding goes on. A database error is reported by the table's error handler, whose
// silent abort ends only this row.
void TFrVOredir::NactiZaznam(TDA_Dataset* T, const String& cislo, const String& Druh) {
  const String Soubor = ProgramFolder() + Trim(cislo) + u".cry";
  if (!T || !FileExists(Soubor)) return;
  const TDefinice D = CtiDefinici(Soubor, Druh);
  if (!D.CisloPlatne) {
    Info(SErrorCaption, {SSeedBadNumber1 + Soubor, SSeedBadNumber2}, 2, -1, -1, 0, String());
    return;
  }
  T->Append();
  try {
    for (const auto& [Sloupec, Hodnota] : D.Sloupce)
      T->FieldByName(Sloupec)->SetAsString(Hodnota);
    T->Post();
  } catch (const EAbort&) {
    Zahod(T);
    return;
  } catch (const Exception& E) {
    Zahod(T);
    Info(SErrorCaption, {SSeedFailed + Soubor, E.Message()}, 2, -1, -1, 0, String());
    return;
  }
  T->First();
}

}  // namespace app
