// Texts of the file-kind and organisation pickers.
#pragma once

#include "System.h"

namespace app {

inline constexpr const Char* SDesICaption = u"Dešifrování dat z inkasního střediska";
inline constexpr const Char* SOrgICaption = u"Volba organizace";
inline constexpr const Char* SOrgPCaption = u"Volba podavatele";
inline constexpr const Char* SRgOrgInkCaption = u"Čísla organizací";
inline constexpr const Char* SRgOrgPkbCaption = u"Čísla podavatelů";

// The kinds of collection file, in list order, with the code each sets.
struct TDruhSouboru {
  const Char* Nazev;
  const Char* Kod;
};
inline constexpr TDruhSouboru DruhySouboru[] = {
    {u"Zpětný změnový soubor", u"ZZ"}, {u"Zaplacené platby", u"ZA"},
    {u"Vyčleněné dluhy", u"VY"},       {u"Kmen plátců", u"KO"},
    {u"Nezaplacené předpisy", u"NE"},
};

}  // namespace app
