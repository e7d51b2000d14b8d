// Texts of the settings data module.
#pragma once

#include "System.h"

namespace app {

// Database errors by client error code.
inline constexpr const Char* SErrEmptyValue = u"Nemohu změny uložit. Některý údaj je prázdný.";
inline constexpr const Char* SErrReadOnly =
    u"Nemohu změny uložit. Některý údaj je pouze pro čtení.";
inline constexpr const Char* SErrForeignKey =
    u"Záznam nelze smazat – je používaná v některých tabulkách.\r"
    u"Nebo klíč není v nadřazané tabulce (číselníku).\rRušení či změna není dovoleno.";
inline constexpr const Char* SErrCheck =
    u"Nejsou vyplněné všechny potřebné údaje.\rNelze ukončit pořizování či opravu.";
inline constexpr const Char* SErrDynamicSQL = u"Nemohu změny uložit.";
inline constexpr const Char* SErrUnique = u"Záznam s touto hodnotou klíče již v souboru existuje.";
inline constexpr const Char* SErrOther = u"Jiná nespecifikovaná chyba s kódem ";
inline constexpr const Char* SErrChangedMeanwhile =
    u"Záznam mezitím změnil jiný uživatel.\rZměny nebyly uloženy. Zrušte opravu a načtěte "
    u"záznam znovu.";

// The settings database that cannot be opened: one message at start-up.
inline constexpr const Char* SDbCaption = u"Databáze nastavení";
inline constexpr const Char* SDbCannotOpen = u"Databázi nastavení nemohu otevřít:";
inline constexpr const Char* SDbInUse =
    u"Databázi má otevřenou jiný program (například druhé spuštění programu Morvelt nebo Vesk).";
inline constexpr const Char* SDbMissing = u"Soubor databáze neexistuje.";
inline constexpr const Char* SDbNoAccess = u"K souboru databáze nemám přístup (práva souboru).";
inline constexpr const Char* SDbDamaged =
    u"Soubor není databáze nastavení, nebo je poškozený či z jiné verze Firebirdu.";
inline constexpr const Char* SDbLogin =
    u"Databáze odmítla přihlášení: jméno nebo heslo v souboru data\\Vesk.set neplatí.";
inline constexpr const Char* SDbServer = u"Server databáze není dostupný.";
inline constexpr const Char* SDbClient = u"Klientskou knihovnu databáze Firebird nelze použít.";
inline constexpr const Char* SDbOther = u"Databáze ohlásila chybu s kódem ";
inline constexpr const Char* SDbHidden =
    u"Práce, které databázi potřebují, jsem skryl. Opravte příčinu a spusťte program znovu.";
// In place of SDbHidden for a job, which then ends: "Úlohu " + argument + SDbJobNotRun2.
inline constexpr const Char* SDbJobNotRun1 = u"Úlohu ";
inline constexpr const Char* SDbJobNotRun2 = u" jsem nespustil. Opravte příčinu a spusťte ji znovu.";

// The delete confirmation.
inline constexpr const Char* SDeleteCaption = u"Pozor";
inline constexpr const Char* SDeleteQuestion = u"Skutečně chcete vymazat tento záznam";

// The default addresses of a new row: the collection centre's and the payment-slip office's.
inline constexpr const Char* SDefaultMailPks = u"inkaso@posta.example";
inline constexpr const Char* SDefaultMailPkb = u"slozenky@posta.example";

}  // namespace app
