// The date normaliser: a loosely written date into "DD.MM.YYYY".
#include "SysUtils.h"
#include "VOredir.h"

namespace app {

namespace {
// Position (1-based) of the first C in S, 0 when there is none.
Integer PosOf(Char C, const String& S) {
  std::size_t I = S.find(C);
  return I == String::npos ? 0 : static_cast<Integer>(I) + 1;
}
// The separators of one step: a "." and a "," count both (a missing one counts 0).
Integer Separator(const String& S) { return PosOf(u'.', S) + PosOf(u',', S); }
Integer Len(const String& S) { return static_cast<Integer>(S.size()); }
}  // namespace

String TFrVOredir::SpravnyDen(const String& TamDen) {
  if (TamDen.empty()) return String();
  String T = TamDen;
  for (int I = 0; I < 4; ++I) {
    std::size_t Blank = T.find(u' ');
    if (Blank != String::npos) T.erase(Blank, 1);
  }
  if (T.find(u':') != String::npos) T = T.substr(0, 1);

  Integer Den = 0, Mesic = 0, Rok = 0;
  Integer L = Len(Trim(T));
  Integer B = Separator(T);
  if (B == 2 || B == 3) {
    Den = StrToIntDef(B == 2 ? u"0" + Copy(T, 1, 1) : Copy(T, 1, 2), 1);
    String Rest = Copy(T, B + 1, L - B);
    Integer L2 = Len(Trim(Rest));
    Integer C = Separator(Rest);
    String Rest2 = Copy(Rest, C + 1, L2 - C);
    Integer RokOd = 0;  // where the year starts in Rest; 0: the fixed year
    String MesicText;
    bool MaMesic = true;
    switch (C) {
      case 0:
        if (L2 == 0) MaMesic = false;
        MesicText = Copy(Rest, 1, L2 == 1 ? 1 : 2);
        break;
      case 1:
        if (L2 <= 1) MaMesic = false;
        MesicText = Copy(Rest, 2, L2 == 2 ? 1 : 2);
        break;
      case 2:
        MesicText = Copy(Rest, 1, 1);
        RokOd = 3;
        break;
      case 3:
        MesicText = Copy(Rest, 1, 2);
        RokOd = 4;
        break;
      default:
        MaMesic = false;
        RokOd = -1;  // neither month nor year
        break;
    }
    if (MaMesic) Mesic = StrToIntDef(MesicText, 1);
    if (RokOd == 0) {
      Rok = 2014;
    } else if (RokOd > 0) {
      Integer L3 = Len(Trim(Rest2));
      if (L3 == 0) {
        Rok = 2014;
      } else {
        String RokText;
        if (L3 == 1)
          RokText = u"200" + Copy(Rest, RokOd, 1);
        else if (L3 == 2)
          RokText = u"20" + Copy(Rest, RokOd, 2);
        else if (L3 == 3)
          RokText = u"2" + Copy(Rest, RokOd, 3);
        else
          RokText = Copy(Rest, RokOd, 4);
        Rok = StrToIntDef(RokText, 2014);
      }
    }
  }

  if (Den < 1) Den = 1;
  if (Mesic < 1) Mesic = 1;
  if (Rok < 1) Rok = 2014;
  if (Den > 31) Den = 31;
  if (Mesic > 12) Mesic = 12;
  if (Rok > 2200) Rok = 2014;

  if ((Mesic == 4 || Mesic == 6 || Mesic == 9 || Mesic == 11) && Den > 30) Den = 30;
  if (Mesic == 2 && Den >= 29) {
    // The calendar's rule; a fixed list of leap years would run out.
    bool Prestupny = (Rok % 4 == 0 && Rok % 100 != 0) || Rok % 400 == 0;
    Den = Prestupny ? 29 : 28;
  }
  auto Dve = [](Integer N) { return (N < 10 ? u"0" : u"") + IntToStr(N); };
  return Dve(Den) + u"." + Dve(Mesic) + u"." + IntToStr(Rok);
}

}  // namespace app
