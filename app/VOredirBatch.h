// The batch-file protocol of the workflows: the lines the program writes, the rules for the
// folders and values that go into them, and writing a batch file.
//
// Every path and file name in a line is quoted, so blanks stay part of a name. A value that
// holds a control character, a double quote or a "%" could end the quoted text, start a second
// line or expand as a variable: it never reaches a line (KontrolujHodnotu refuses it before any
// batch file is written). The tool's arguments follow the command-line rules, where a "\" right
// before the closing quote would escape it: there the trailing backslashes are doubled.
#pragma once

#include <vector>

#include "Exceptions.h"
#include "System.h"

namespace app {

// A value or folder that cannot go into a batch line; Radky are the message's lines.
class EBatchValue : public Exception {
public:
  explicit EBatchValue(std::vector<String> ARadky);
  String ClassName() const override { return u"EBatchValue"; }
  const std::vector<String>& Radky() const { return FRadky; }

private:
  std::vector<String> FRadky;
};

// The settings tables: collection, payment slips B and payment slips A.
enum class TTabulka { Pks, Pkb, Pka };
// A column as the settings window shows it, for the messages that refuse its value: its label
// in quotes, its group where two share a label, and its page („Vstupní maska“ na stránce
// „SIPO - inkasní středsko“), so the user finds the field to mend. A column the window does not
// show is named as it stands.
String NazevUdaje(TTabulka Tabulka, const String& Sloupec);

// Folder rule: a "\" between folder and name unless the folder already ends with one.
String SlozkaASoubor(const String& Slozka, const String& Soubor);
// The folder with a final "\" (folder rule with an empty name).
String SlozkaSLomitkem(const String& Slozka);
// A folder written in full: a drive letter, ":" and a separator, then more ("C:\Vstup").
bool JeUplnaCesta(const String& Slozka);
// A path in the form the settings and the jobs write: a path already written in full as it
// stands; a Linux path under a mapped drive's folder as that drive's path ("C:\PKB\Vstup"; the
// innermost drive when folders nest, C: to Z: before A: and B:); empty for any other path.
String CestaNaDisku(const String& Cesta);
// Raises EBatchValue naming the column when the folder is empty or not written in full.
void KontrolujSlozku(const String& Sloupec, const String& Slozka);
// The folder with its "." and ".." segments resolved as written ("C:\a\..\b" is "C:\b"; a
// ".." at the drive's root stays there), so a line names the folder the user will find; a
// folder without such segments comes back unchanged. Expects a full path (JeUplnaCesta).
String NormalizujSlozku(const String& Slozka);
// KontrolujSlozku, then the folder normalised.
String UplnaSlozka(const String& Sloupec, const String& Slozka);
// Raises EBatchValue naming the column when the value holds a control character, '"' or '%',
// or a character the batch file's code page cannot hold (it would reach the line as "?").
void KontrolujHodnotu(const String& Sloupec, const String& Hodnota);
// A mask is a pattern of file names inside the input folder: KontrolujHodnotu, and EBatchValue
// naming the column when it holds a separator, a drive (":") or "..".
void KontrolujMasku(const String& Sloupec, const String& Maska);
// A mail recipient: empty (none) or one plain address, local@domain of letters, digits and
// ". _ + -" (the domain: dot-separated labels of letters, digits and "-"). EBatchValue naming
// the field otherwise, with the characters that may not be there (or, when each character may,
// the form the address must have).
void KontrolujAdresu(const String& Sloupec, const String& Adresa);
// A path that a del or copy line names as one file: EBatchValue naming the file when it holds
// "*" or "?" (the line would name every file they match), a character the batch file's code
// page cannot hold, a control character, '"' or '%'.
void KontrolujJmeno(const String& Soubor);
// True when the text survives the batch file's code page unchanged.
bool VKodoveStrance(const String& Text);

// A path for an internal command line (cd, del, copy): in double quotes.
String Uvozovky(const String& Cesta);
// An argument of the tool's command line: in double quotes, trailing backslashes doubled.
String UvozovkyArg(const String& Hodnota);

// The seven-line tool-call batch: the tool's drive, its folder (the path of CestaBin without
// its last separator and what follows), "cryptacmd ln crl", the command and "pause".
std::vector<String> NastrojovaDavka(const String& CestaBin, const String& Prikaz);
// RideroCmd.exe e "profile" "folder+mask" "output" "certificate" !"password"
String SifrovaciPrikaz(const String& Profil, const String& VstupMaska, const String& Vystup,
                       const String& Certifikat, const String& Heslo);
// RideroCmd.exe d "profile" "input" "output folder" !"password"
String DesifrovaciPrikaz(const String& Profil, const String& Vstup, const String& VystupSlozka,
                         const String& Heslo);
// "@echo off" and one del line per file.
std::vector<String> MazaciDavka(const std::vector<String>& Soubory);
// "@echo off" and one copy line per source into the folder.
std::vector<String> KopirovaciDavka(const std::vector<String>& Zdroje, const String& Cil);

// Writes the lines in the system's ANSI code page, each ended by CR LF, as a new file (an
// earlier file of the name is removed first, so nothing is written through a link planted in
// its place); owner-only when the lines carry a password. Raises EFCreateError when the file
// cannot be made or written.
void ZapisDavku(const String& Soubor, const std::vector<String>& Radky, bool JenVlastnik);

}  // namespace app
