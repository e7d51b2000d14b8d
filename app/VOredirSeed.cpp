// Seeding an empty settings table: the organisation lists CFirmInk.set and CFirmPkb.set and the
// definition files <number>.cry of the program's folder.
#include <memory>

#include "IniFiles.h"
#include "StringLists.h"
#include "SysUtils.h"
#include "VOredir.h"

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
        if (D.CisloPlatne) Hodnota = IntToStr(N);
      }
      D.Sloupce.emplace_back(Sloupec, Hodnota);
    }
  }
  return D;
}

}  // namespace app
