#include "VOredirBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "CodePages.h"
#include "FileIO.h"
#include "Files.h"
#include "SysUtils.h"
#include "VOredirCfgConsts.h"
#include "VOredirConsts.h"

namespace app {

namespace {
const String Q = u"\"";
bool IsSep(Char C) { return C == u'\\' || C == u'/'; }
}  // namespace

String NazevUdaje(TTabulka Tabulka, const String& Sloupec) {
  const bool Pka = Tabulka == TTabulka::Pka;
  struct TPole {
    const Char* Sloupec;
    const Char* Popisek;
    const Char* Skupina;  // where two fields share a label
  };
  const TPole Pole[] = {
      {u"MUJ_CERTIFIKAT", SLbJmeno, nullptr},
      {u"HESLO", SLbHeslo, nullptr},
      {u"MAIL_POSTY", SLbMail, nullptr},
      {u"CISLO_ORG", Pka ? SLbCisloPka : SLbCislo, nullptr},
      {u"SIF_VSTUP", SLbVstup, SGroupSifrovani},
      {u"SIF_MASKA", SLbMaska, nullptr},
      {u"SIF_VYSTUP", SLbVystup, SGroupSifrovani},
      {u"POSTA_CERTIFIKAT", SLbAdresati, nullptr},
      {u"DES_VSTUP", SLbVstup, SGroupDesifrovani},
      {u"DES_VYSTUP", SLbVystup, SGroupDesifrovani},
  };
  const Char* Stranka = Tabulka == TTabulka::Pks ? SPageSipo : Pka ? SPagePka : SPagePkb;
  for (const TPole& P : Pole) {
    if (Sloupec != P.Sloupec) continue;
    return String(u"\u201E") + P.Popisek + u"\u201C" +
           (P.Skupina ? u" (" + String(P.Skupina) + u")" : String()) + SOnPage1 + Stranka +
           SOnPage2;
  }
  return Sloupec;
}

EBatchValue::EBatchValue(std::vector<String> ARadky)
    : Exception(ARadky.empty() ? String() : ARadky.front()), FRadky(std::move(ARadky)) {}

String SlozkaASoubor(const String& Slozka, const String& Soubor) {
  if (!Slozka.empty() && Slozka.back() == u'\\') return Slozka + Soubor;
  return Slozka + u"\\" + Soubor;
}

String SlozkaSLomitkem(const String& Slozka) { return SlozkaASoubor(Slozka, String()); }

bool JeUplnaCesta(const String& Slozka) {
  if (Slozka.size() < 3) return false;
  Char D = Slozka[0];
  bool Letter = (D >= u'a' && D <= u'z') || (D >= u'A' && D <= u'Z');
  return Letter && Slozka[1] == u':' && IsSep(Slozka[2]);
}

namespace {
// A Linux path without "." and ".." steps and without its trailing "/" ("/" stays).
std::string Normalni(const std::string& Cesta) {
  std::string N = std::filesystem::path(Cesta).lexically_normal().string();
  while (N.size() > 1 && N.back() == '/') N.pop_back();
  return N;
}
// What follows Koren in Cesta ("" for Koren itself); false when Koren does not hold Cesta.
bool Pod(const std::string& Koren, const std::string& Cesta, std::string& Zbytek) {
  if (Koren == "/") {
    Zbytek = Cesta.substr(1);
    return true;
  }
  if (Cesta == Koren) {
    Zbytek.clear();
    return true;
  }
  if (Cesta.size() <= Koren.size() || Cesta.compare(0, Koren.size(), Koren) != 0 ||
      Cesta[Koren.size()] != '/')
    return false;
  Zbytek = Cesta.substr(Koren.size() + 1);
  return true;
}
}  // namespace

String CestaNaDisku(const String& Cesta) {
  if (JeUplnaCesta(Cesta)) return Cesta;
  if (Cesta.empty() || Cesta[0] != u'/') return String();
  // C: first: A: and B: are the floppy drives, where a back-up is never made.
  const std::string Pismena = "CDEFGHIJKLMNOPQRSTUVWXYZAB";
  // As written first; through links only when no drive's folder holds the text (a folder
  // reached by another path to the same place).
  for (bool Skutecne : {false, true}) {
    std::error_code Ec;
    auto Tvar = [&](const std::string& P) {
      return Skutecne ? Normalni(std::filesystem::weakly_canonical(P, Ec).string()) : Normalni(P);
    };
    const std::string Linux = Tvar(StringToUtf8(Cesta));
    std::size_t Nejdelsi = 0;
    String Vysledek;
    for (char P : Pismena) {
      const std::string Koren = DriveRoot(Char(P));
      if (Koren.empty()) continue;
      const std::string K = Tvar(Koren);
      std::string Zbytek;
      if (Ec || !Pod(K, Linux, Zbytek) || (!Vysledek.empty() && K.size() <= Nejdelsi)) continue;
      Nejdelsi = K.size();
      String Z = Utf8ToString(Zbytek);
      for (Char& C : Z)
        if (C == u'/') C = u'\\';
      Vysledek = String(1, Char(P)) + u":\\" + Z;
    }
    if (!Vysledek.empty()) return Vysledek;
  }
  return String();
}

void KontrolujSlozku(const String& Sloupec, const String& Slozka) {
  // Only a folder written in full names one place. The batch files run from the program's
  // folder, and the tool's batch changes drive and folder first: a folder without a drive
  // letter ("NaInkaso\Vstup", "\Vstup") or an empty one (the folder rule makes it "\name")
  // would be read against whichever drive and folder is current at that line, so its del and
  // copy lines would act on files of another folder than the one the user set.
  if (!JeUplnaCesta(Slozka))
    throw EBatchValue({String(SNotAbsolute1) + Sloupec + SNotAbsolute2, SNothingRun});
  KontrolujHodnotu(Sloupec, Slozka);
}

String NormalizujSlozku(const String& Slozka) {
  if (!JeUplnaCesta(Slozka)) return Slozka;
  std::vector<String> Casti;
  bool Zmena = false;
  std::size_t I = 3;
  while (I <= Slozka.size()) {
    std::size_t J = I;
    while (J < Slozka.size() && !IsSep(Slozka[J])) ++J;
    String Cast = Slozka.substr(I, J - I);
    if (Cast == u".") {
      Zmena = true;
    } else if (Cast == u"..") {
      Zmena = true;
      if (!Casti.empty()) Casti.pop_back();
    } else if (!Cast.empty()) {
      Casti.push_back(Cast);
    }
    I = J + 1;
  }
  if (!Zmena) return Slozka;
  String Vysledek = Slozka.substr(0, 2) + u"\\";
  for (std::size_t K = 0; K < Casti.size(); ++K) Vysledek += (K ? u"\\" : u"") + Casti[K];
  // The trailing separator stays as the user wrote it: the folder rule reads it.
  if (IsSep(Slozka.back()) && !Casti.empty()) Vysledek += u"\\";
  return Vysledek;
}

String UplnaSlozka(const String& Sloupec, const String& Slozka) {
  KontrolujSlozku(Sloupec, Slozka);
  return NormalizujSlozku(Slozka);
}

bool VKodoveStrance(const String& Text) { return AnsiToString(StringToAnsi(Text)) == Text; }

void KontrolujHodnotu(const String& Sloupec, const String& Hodnota) {
  for (Char C : Hodnota)
    if (C < 0x20 || C == 0x7F || C == u'"' || C == u'%')
      throw EBatchValue({String(SBadValue1) + Sloupec + SBadValue2, SNothingRun});
  if (!VKodoveStrance(Hodnota))
    throw EBatchValue({String(SBadValue1) + Sloupec + SBadCodePage2, SNothingRun});
}

void KontrolujMasku(const String& Sloupec, const String& Maska) {
  KontrolujHodnotu(Sloupec, Maska);
  // A mask with a folder part would list, copy and delete files of another folder than the
  // one the back-up deletes in.
  if (Maska.find_first_of(u"\\/:") != String::npos || Maska.find(u"..") != String::npos)
    throw EBatchValue({String(SBadMask1) + Sloupec + SBadMask2, SNothingRun});
}

namespace {
bool Alnum(Char C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9');
}
}  // namespace

// Quotes, commas, blanks, angle brackets, semicolons, "&", "?", "%" and control characters could
// make a composer build a second recipient, a header or an attachment out of the address.
void KontrolujAdresu(const String& Sloupec, const String& Adresa) {
  if (Adresa.empty()) return;
  const std::size_t Zavinac = Adresa.find(u'@');
  // The characters that may not stand where they stand, each once, in the order written.
  String Znaky;
  bool Mezera = false, Ridici = false;
  for (std::size_t I = 0; I < Adresa.size(); ++I) {
    const Char C = Adresa[I];
    bool Smi = Alnum(C) || C == u'.' || C == u'-' ||
               (I < Zavinac && (C == u'_' || C == u'+')) || (C == u'@' && I == Zavinac);
    if (Smi) continue;
    if (C == u' ') {
      Mezera = true;
    } else if (C < 0x20 || C == 0x7F) {
      Ridici = true;
    } else if (Znaky.find(C) == String::npos) {
      Znaky += (Znaky.empty() ? u"" : u" ") + String(1, C);
    }
  }
  String Duvod;
  if (!Znaky.empty() || Mezera || Ridici) {
    Duvod = SBadMailChars;
    if (!Znaky.empty()) Duvod += Znaky;
    if (Mezera) Duvod += String(Znaky.empty() ? u"" : u", ") + SBadMailBlank;
    if (Ridici) Duvod += String(Znaky.empty() && !Mezera ? u"" : u", ") + SBadMailControl;
    Duvod += u".";
  } else {
    const String Domena = Zavinac == String::npos ? String() : Adresa.substr(Zavinac + 1);
    if (Zavinac != String::npos && Zavinac > 0 && !Domena.empty() && Domena.front() != u'.' &&
        Domena.back() != u'.' && Domena.find(u"..") == String::npos)
      return;
    Duvod = SBadMailForm;
  }
  throw EBatchValue({String(SBadMail1) + Sloupec + SBadMail2, Duvod, SNothingRun});
}

void KontrolujJmeno(const String& Soubor) {
  bool Spatne = Soubor.find_first_of(u"*?\"%") != String::npos || !VKodoveStrance(Soubor);
  for (Char C : Soubor)
    if (C < 0x20 || C == 0x7F) Spatne = true;
  if (Spatne) throw EBatchValue({SBadName1 + Soubor + SBadName2, SBadName3, SNothingRun});
}

String Uvozovky(const String& Cesta) { return Q + Cesta + Q; }

String UvozovkyArg(const String& Hodnota) {
  // Backslashes are literal except right before a quote: n of them there stand for n / 2.
  std::size_t Konec = Hodnota.size();
  while (Konec > 0 && Hodnota[Konec - 1] == u'\\') --Konec;
  return Q + Hodnota + Hodnota.substr(Konec) + Q;
}

std::vector<String> NastrojovaDavka(const String& CestaBin, const String& Prikaz) {
  String Disk = Trim(CestaBin.substr(0, 1));
  std::size_t Posledni = CestaBin.find_last_of(u"\\/");
  String Slozka = Posledni == String::npos ? CestaBin : CestaBin.substr(0, Posledni);
  return {u"@echo off",        Disk + u":", u"cd\\", u"cd " + Uvozovky(Slozka),
          u"cryptacmd ln crl", Prikaz,      u"pause"};
}

String SifrovaciPrikaz(const String& Profil, const String& VstupMaska, const String& Vystup,
                       const String& Certifikat, const String& Heslo) {
  return u"RideroCmd.exe e " + UvozovkyArg(Trim(Profil)) + u" " + UvozovkyArg(VstupMaska) + u" " +
         UvozovkyArg(Vystup) + u" " + UvozovkyArg(Certifikat) + u" !" + UvozovkyArg(Heslo);
}

String DesifrovaciPrikaz(const String& Profil, const String& Vstup, const String& VystupSlozka,
                         const String& Heslo) {
  return u"RideroCmd.exe d " + UvozovkyArg(Trim(Profil)) + u" " + UvozovkyArg(Vstup) + u" " +
         UvozovkyArg(VystupSlozka) + u" !" + UvozovkyArg(Heslo);
}

std::vector<String> MazaciDavka(const std::vector<String>& Soubory) {
  std::vector<String> Radky{u"@echo off"};
  for (const String& S : Soubory) Radky.push_back(u"del " + Uvozovky(S));
  return Radky;
}

std::vector<String> KopirovaciDavka(const std::vector<String>& Zdroje, const String& Cil) {
  std::vector<String> Radky{u"@echo off"};
  for (const String& S : Zdroje) Radky.push_back(u"copy " + Uvozovky(S) + u" " + Uvozovky(Cil));
  return Radky;
}

void ZapisDavku(const String& Soubor, const std::vector<String>& Radky, bool JenVlastnik) {
  std::string Bytes;
  for (const String& R : Radky) {
    RawByteString Line = StringToAnsi(R);
    Bytes.append(Line.begin(), Line.end());
    Bytes += "\r\n";
  }
  std::string Path = ResolvePath(Soubor);
  auto Fail = [&] {
    throw EFCreateError(Format(u"Cannot create file \"%s\". %s",
                               {Soubor, SysErrorMessage(static_cast<Cardinal>(errno))}));
  };
  if (::unlink(Path.c_str()) != 0 && errno != ENOENT) Fail();
  TFileHandle F = TFileHandle::Open(Path, O_WRONLY | O_CREAT | O_EXCL, JenVlastnik ? 0600 : 0644);
  if (!F) Fail();
  if (!WriteAll(F.Get(), Bytes) || !F.Close()) {
    int Err = errno;
    ::unlink(Path.c_str());
    errno = Err;
    Fail();
  }
}

}  // namespace app
