// Texts of the settings window.
#pragma once

#include "System.h"

namespace app {

// Window caption of the settings window; the entries below are its menu, buttons and their hints,
// grouped by where they appear.
inline constexpr const Char* SCfgCaption = u"Nastavení crypty";
inline constexpr const Char* SMenuAbout = u"O programu";
inline constexpr const Char* SBtnCancel = u"Storno";
inline constexpr const Char* SBtnCancelHint = u"Stornovat změny v záznamu";
inline constexpr const Char* SBtnOK = u"Potvrdit";
inline constexpr const Char* SBtnOKHint = u"Potvrdit změny v záznamu";
inline constexpr const Char* SNewOrganisation = u"Nová organizace";
inline constexpr const Char* SBrowse = u"Nalistujte";
// The folder browser's status line on a folder that no drive holds.
inline constexpr const Char* SOutsideDrives = u"Adresář mimo disky není zadán úplnou cestou";
inline constexpr const Char* SShowPassword = u"Zobrazit";

// The three pages are each paired with the caption of their group box; the B and A pages name PKB
// and PKA, the settings tables of the same names.
inline constexpr const Char* SPageSipo = u"SIPO - inkasní středsko";
inline constexpr const Char* SGroupSipo = u"Nastavení pro inkasní středisko";
inline constexpr const Char* SPagePkb = u"Složenky B - PKB";
inline constexpr const Char* SGroupPkb = u"Nastavení pro složenky PKB";
inline constexpr const Char* SPagePka = u"Složenky A - PKA";
inline constexpr const Char* SGroupPka = u"Nastavení pro PKA";

// These are field labels. Jméno, Heslo and the e-mail label are the same words the data module's
// DisplayLabels give MUJ_CERTIFIKAT, HESLO and MAIL_POSTY, so the grid and the form read alike.
inline constexpr const Char* SLbJmeno = u"Jméno";
inline constexpr const Char* SLbHeslo = u"Heslo";
inline constexpr const Char* SLbMail = u"E-mail ink.střediska";
inline constexpr const Char* SLbCislo = u"Vaše číslo organizace";
inline constexpr const Char* SLbCisloPka = u"Číslo podavatele";
// These group boxes separate the encryption folders (input, mask, output) from the decryption
// folders (input, output).
inline constexpr const Char* SGroupSifrovani = u"Šifrování";
inline constexpr const Char* SGroupDesifrovani = u"Dešifrování";
inline constexpr const Char* SLbVstup = u"Vstupní adresář";
inline constexpr const Char* SLbMaska = u"Vstupní maska";
inline constexpr const Char* SLbVystup = u"Výstupní adresář";
inline constexpr const Char* SLbAdresati = u"Adresáti";
inline constexpr const Char* SChbMail = u"Po šifrování poslat e-mail pomocí outlooku ";
inline constexpr const Char* SChbMailHint = u"Nájemné po dnech, obvykle je po měsících";

// The folder checks.
inline constexpr const Char* SFolderCaption = u"Chyba";
// SSameFolder opens the same-folder warning. The Enc lines carry it on for the encryption folders,
// where the output is cleared before an export. The Des lines carry it on for the decryption
// folders, where a cleared output shows what came out of the file.
inline constexpr const Char* SSameFolder = u"Nedoporučujeme mít stejný adresář pro vstup i výstup.";
inline constexpr const Char* SSameFolderEnc2 =
    u"Před exportem je dobré výstupní adresář vymazat, aby se nešifrovalo to co nemá.";
inline constexpr const Char* SSameFolderEnc3 =
    u"Pokud bude pro vstup i výstup použit stejný adresář, pak adresář nemohu vymazat";
inline constexpr const Char* SSameFolderEnc4 =
    u"a může se stát , že na inkasní středisko pošlete ěco co tam nepatří.";
inline constexpr const Char* SSameFolderDes2 = u"Před importem je dobré výstupní adresář vymazat,";
inline constexpr const Char* SSameFolderDes3 =
    u"abych věděl, co vypadlo ze souboru enc při dešifrování.";
inline constexpr const Char* SSameFolderDes4 =
    u"Pokud bude pro vstup i výstup použit stejný adresář, pak výstupní adresář";
inline constexpr const Char* SSameFolderDes5 =
    u"nemohu vymazat a nebudu vědět jaký soubor mám dál zpracovávat a může se stát,";
inline constexpr const Char* SSameFolderDes6 =
    u"že nabídnu import již importovaných dat a způsobím tím duplicitu.";

// A row without its number cannot be saved.
inline constexpr const Char* SNoNumber1 = u"Číslo organizace není vyplněné.";
inline constexpr const Char* SNoNumber2 = u"Záznam bez čísla nelze uložit: doplňte je, nebo změny stornujte.";

// A value every job would refuse: the field by its label and page, then why.
inline constexpr const Char* SOnPage1 = u" na stránce \u201E";
inline constexpr const Char* SOnPage2 = u"\u201C";
// This follows every such refusal and leaves the user the same two ways out as SNoNumber2: correct
// the value or cancel the changes.
inline constexpr const Char* SNotSaved = u"Záznam jsem neuložil: opravte údaj, nebo změny stornujte.";

// The encryption tool's folders.
inline constexpr const Char* SOldToolProgram = u"c:\\ridero\\bin\\cryptagui.exe";

}  // namespace app
