// Texts of the main window and its workflows.
#pragma once

#include "System.h"

namespace app {

// ---- Window ---------------------------------------------------------------------------------
inline constexpr const Char* SFrVOredirCaption = u"Morvelt - nástavba programu vodorezid ";
inline constexpr const Char* SLbInk = u"Inkasní středisko";
inline constexpr const Char* SLbPkb = u"Složenky B";
inline constexpr const Char* SLbPka = u"Složenky A";
inline constexpr const Char* SCertNotDefined = u"Certifikát není definován";
// Each ends in a space so that a number can follow it directly, e.g. "Organizace číslo 123".
inline constexpr const Char* SOrgNumber = u"Organizace číslo ";
inline constexpr const Char* SSubmitterNumber = u"Číslo podavatele ";

// ---- Jobs -----------------------------------------------------------------------------------
inline constexpr const Char* SNotThereCaption = u"Není tam";
// Ends in a space so the organisation number can follow; SCheckSettings suits as the line after
// it.
inline constexpr const Char* SNoCertForOrg =
    u"Nenašel jsem nastavený certifikát pro číslo organizace ";
inline constexpr const Char* SNoCertForOrgPkb =
    u"Nenašel jsem nastavený certifikát pro číslo organiza ";
inline constexpr const Char* SCheckSettings = u"Zkontrolujte nastavení.";
// SSeedBadNumber1 and SSeedBadNumber2 frame the file name of a row that was refused for its
// organisation number.
inline constexpr const Char* SSeedBadNumber1 = u"Soubor ";
inline constexpr const Char* SSeedBadNumber2 =
    u"nemá platné číslo organizace. Řádek jsem nepřidal.";
inline constexpr const Char* SSeedFailed = u"Řádek ze souboru se nepodařilo uložit: ";

// ---- Questions and results ------------------------------------------------------------------
inline constexpr const Char* SQuestionCaption = u"Otázka";
// Encryption names several files (plural soubory), decryption one (soubor); SContinue is the
// question that fits after either.
inline constexpr const Char* SWillEncrypt = u"Budu šifrovat soubory ";
inline constexpr const Char* SWillDecrypt = u"Budu dešifrovat soubor ";
inline constexpr const Char* SContinue = u"Mám pokračovat?";
inline constexpr const Char* SNotCreated = u"Nevytvořil jsem soubor ";
inline constexpr const Char* SEncryptionFailed = u"Šifrování neproběhlo.";
// Captions for a result that is missing (SNotThereCaption above) and for one that exists.
inline constexpr const Char* SIsThereCaption = u"Je tam";
inline constexpr const Char* SCreated = u"Úspěšně jsem vytvořil soubor ";
inline constexpr const Char* SSendToCentre = u"Pošlete je na inkasní středisko.";
inline constexpr const Char* SSendByPost = u"Pošlete je poštu.";
// SOldOutputStays1 and SOldOutputStays2 frame the name of an old output file that could not be
// deleted, in which case encryption is not started.
inline constexpr const Char* SOldOutputStays1 = u"Starý soubor ";
inline constexpr const Char* SOldOutputStays2 = u"nešel smazat. Šifrování jsem nespustil.";

// ---- Decryption -----------------------------------------------------------------------------
inline constexpr const Char* SErrorCaption = u"Chyba";
inline constexpr const Char* SOutFolderFailed1 = u"Výstupní adresář nešel vytvořit.";
inline constexpr const Char* SOutFolderFailed2 = u"Buď jej vytvořte sami, nebo zvolte jiný.";
inline constexpr const Char* SOutFolderError = u"Chyba tvorby adresare:";
inline constexpr const Char* SInputMissing1 = u"Soubor ";
inline constexpr const Char* SInputMissing2 = u"jsem nenašel. NEmohu dešifrovat.";
inline constexpr const Char* SNoNewResult = u"Nevznikl žádný nový výsledný soubor v ";
inline constexpr const Char* SDecryptionFailed = u"Dešifrování neproběhlo.";

// ---- Refusals -------------------------------------------------------------------------------
inline constexpr const Char* SBadValue1 = u"Údaj ";
inline constexpr const Char* SBadValue2 =
    u" obsahuje uvozovky, znak % nebo řídicí znak a nesmí jít do dávky.";
// The folder goes between the two texts, e.g. "Adresář Vstup není zadán úplnou cestou (například
// C:\Vstup)"; the doubled backslash in the source is one character.
inline constexpr const Char* SNotAbsolute1 = u"Adresář ";
inline constexpr const Char* SNotAbsolute2 = u" není zadán úplnou cestou (například C:\\Vstup).";
inline constexpr const Char* SNothingRun = u"Nic jsem nespustil.";
// Has no first half of its own; it begins with a space, as SBadValue2 does, so it fits after
// SBadValue1 and a label.
inline constexpr const Char* SBadCodePage2 =
    u" obsahuje znak, který kódová stránka dávky nezapíše (byl by z něj otazník).";
// The escaped quotes give the text ".." literally. A mask may hold a file name with * and ? only.
inline constexpr const Char* SBadMask1 = u"Maska ";
inline constexpr const Char* SBadMask2 =
    u" smí obsahovat jen jméno souboru (se znaky * a ?), ne adresář, disk ani \"..\".";
// File names are refused for the same characters as values plus * and ?, since a batch would read
// those as wildcards.
inline constexpr const Char* SBadName1 = u"Soubor ";
inline constexpr const Char* SBadName2 =
    u" má ve jméně znak *, ?, uvozovky, % nebo znak mimo kódovou stránku dávky.";
inline constexpr const Char* SBadName3 =
    u"Dávka by jím mohla jmenovat jiné soubory. Přejmenujte jej.";

// ---- Back-ups -------------------------------------------------------------------------------
inline constexpr const Char* SBackupFolderFailed1 = u"Záložní adresář ";
inline constexpr const Char* SBackupFolderFailed2 = u"nešel vytvořit. Zálohu jsem neprovedl.";
inline constexpr const Char* SBackupCopyFailed1 = u"Kopírování do zálohy ";
inline constexpr const Char* SBackupCopyFailed2 =
    u"neproběhlo celé. Vstupní soubory jsem nesmazal.";
inline constexpr const Char* SNotBackedUp = u"Nezálohovaný soubor: ";
// Follows a list of files that were not backed up, when more exist than are named.
inline constexpr const Char* SNotBackedUpMore = u"a další.";

// ---- Mail -----------------------------------------------------------------------------------
inline constexpr const Char* SMailNow =
    u"Nyní vytvořím meilovou zprávu a tento soubor připojím jako přílohu.";
inline constexpr const Char* SMailCheck = u"E-mail zkontrolujte a pošlete";
inline constexpr const Char* SInkSubject = u"Inkaso od ";
inline constexpr const Char* SInkBody = u"V priloze posilam zmeny";
inline constexpr const Char* SPkbSubject = u"Poštovní složenky od ";
inline constexpr const Char* SPkbBody1 = u"V příloze posílám poštovní složenky ";
inline constexpr const Char* SPkbBody2 = u"S pozdravem ";
inline constexpr const Char* SBadMail1 = u"Údaj ";
inline constexpr const Char* SBadMail2 = u" není prostá e-mailová adresa (jmeno@domena).";
// The reason that applies: the characters found, or the form when every character may be there.
inline constexpr const Char* SBadMailChars = u"Tyto znaky v adrese být nesmějí: ";
// Words for a blank and for a control character, which cannot be shown as themselves in the list
// after SBadMailChars.
inline constexpr const Char* SBadMailBlank = u"mezera";
inline constexpr const Char* SBadMailControl = u"řídicí znak";
inline constexpr const Char* SBadMailForm =
    u"Adresa má jediný znak @, před ním jméno a za ním doménu bez teček na krajích.";
inline constexpr const Char* SMailFailed1 = u"E-mailovou zprávu se nepodařilo vytvořit.";
// Begins with a space so it can follow a file name; the file stays in the output folder.
inline constexpr const Char* SMailFailed2 =
    u" zůstal ve výstupním adresáři, vstupní soubory nemažu.";

}  // namespace app
