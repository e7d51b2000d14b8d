// The main window's pure parts: the date normaliser, the job number, and the batch lines with
// their quoting and refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

#include "CodePages.h"
#include "ExceptionText.h"
#include "FileIO.h"
#include "Files.h"
#include "Guards.h"
#include "Registry.h"
#include "TestSandbox.h"
#include "VOredir.h"
#include "VOredirBatch.h"
#include "VOredirDm.h"

using namespace app;

namespace {

// Each expected value below is the normaliser's contract. A missing year becomes 2014, and so does
// a missing month's 01. Input it cannot read at all becomes 01.01.2014. Years below 2000 gain 2000
// ("1.1.24" gives 2024, "1.1.123" gives 2123). A day past the month's end is cut to the last day,
// and a month past 12 is cut to 12, so "45.13.2024" gives 31.12.2024.
TEST(SpravnyDen, NormalisesLooselyWrittenDates) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case Cases[] = {
      {"", ""},
      {"5.1.2024", "05.01.2024"},
      {"25.10.2023", "25.10.2023"},
      {"25. 10. 2023", "25.10.2023"},  // blanks after the separators
      {" 5. 1. 2024", "05.01.2024"},
      {"5 . 1 . 20 24", "05.01.2014"},  // four blanks go, the fifth spoils the year
      {"1.1.24", "01.01.2024"},
      {"1.1.7", "01.01.2007"},
      {"1.1.123", "01.01.2123"},
      {"12.5", "12.05.2014"},    // no year
      {"12.", "12.01.2014"},     // no month either
      {"12.05.", "12.05.2014"},  // a separator but no year
      {"31.4.2024", "30.04.2024"},
      {"31.11.2024", "30.11.2024"},
      {"31.12.2024", "31.12.2024"},
      {"30.2.2023", "28.02.2023"},
      {"30.2.2024", "29.02.2024"},
      {"29.2.2044", "29.02.2044"},  // the calendar's rule, not a list ending in 2040
      {"29.2.2100", "28.02.2100"},  // a century is no leap year ...
      {"29.2.2000", "29.02.2000"},  // ... unless it divides by 400
      {"5,1,2024", "05.01.2024"},
      {"2024-01-05", "01.01.2014"},
      {"05/01/2024", "01.01.2014"},
      {"45.13.2024", "31.12.2024"},
      {"0.0.2024", "01.01.2024"},
      {"1.1.2200", "01.01.2200"},
      {"1.1.2300", "01.01.2014"},
      {"5.1.2024 10:30", "01.01.2014"},  // a time part: only the first character is read
      {"ab.cd.efgh", "01.01.2014"},      // nothing is a number
      {"5.123.2024", "05.01.2014"},      // a month of three characters: no month, no year
      {"5.1,2024", "01.01.2014"},        // a dot and a comma add up to another position
  };
  // Streaming the raw input after the assertion makes a failure report name the case that broke.
  for (const Case& C : Cases)
    EXPECT_EQ(TFrVOredir::SpravnyDen(Utf8ToString(C.In)), Utf8ToString(C.Out)) << C.In;
}

// Six characters at their position, read as an integer the platform's way (a sign, leading
// blanks and hexadecimal count); anything else is no number.
TEST(JobNumber, SixCharactersAtTheirPositionReadAsAnInteger) {
  // Pos counts from 1: in "sip600802" position 4 is the '6', so the six characters read are
  // "600802".
  struct Case {
    const char* Arg;
    Integer Pos;
    // Valid is what CisloUlohy returns; Number is compared only when it is true, since a refused
    // argument leaves it unspecified here.
    bool Valid;
    Integer Number;
  };
  // Only the characters that exist are read: "sip60080" gives five digits and 60080. " 60080" and
  // "+60080" pass, and "$1A2B3" is read as hexadecimal. A blank, '&' or letter between digits
  // refuses the whole number, as does a position past the end ("DNA600802" at 10).
  const Case Cases[] = {
      {"sip600802", 4, true, 600802},      {"sip600802X", 4, true, 600802},
      {"sip60080", 4, true, 60080},        {"sip", 4, false, 0},
      {"sip+60080", 4, true, 60080},       {"sip 600802", 4, true, 60080},
      {"sip-60080", 4, true, -60080},      {"sip$1A2B3", 4, true, 0x1A2B3},
      {"sip60 802", 4, false, 0},          {"sip6008&2", 4, false, 0},
      {"sip60080x", 4, false, 0},          {"DNAxxxxxx600802a.dss", 10, true, 600802},
      {"DNAxxxxxx60080", 10, true, 60080}, {"DNA600802", 10, false, 0},
  };
  // Number starts at zero on each pass so a value left over from the previous case cannot satisfy
  // the check.
  for (const Case& C : Cases) {
    Integer Number = 0;
    EXPECT_EQ(TFrVOredir::CisloUlohy(Utf8ToString(C.Arg), C.Pos, Number), C.Valid) << C.Arg;
    if (C.Valid) {
      EXPECT_EQ(Number, C.Number) << C.Arg;
    }
  }
}

TEST(BatchLines, FolderRuleAndFullPaths) {
  // The join puts exactly one backslash between folder and file, whether or not the folder already
  // ends with one.
  EXPECT_EQ(SlozkaASoubor(u"C:\\out", u"ZM1.enc"), u"C:\\out\\ZM1.enc");
  EXPECT_EQ(SlozkaASoubor(u"C:\\out\\", u"ZM1.enc"), u"C:\\out\\ZM1.enc");
  // An empty folder is not treated specially: the join still adds the separator, giving a path
  // rooted at the current drive.
  EXPECT_EQ(SlozkaASoubor(u"", u"ZM1.enc"), u"\\ZM1.enc");
  EXPECT_EQ(SlozkaSLomitkem(u"C:\\in"), u"C:\\in\\");

  // A full path here is a letter, a colon and then either slash; blanks inside the folder are
  // allowed.
  for (const char* Good : {"C:\\in", "c:/in", "Z:\\", "C:\\Moje data\\in"})
    EXPECT_TRUE(JeUplnaCesta(Utf8ToString(Good))) << Good;
  // Drive-relative ("C:in"), bare drive, digit "drive", rooted-without-drive, Linux and network
  // forms are all refused.
  for (const char* Bad : {"", "\\in", "in", "C:", "C:in", "1:\\in", "/home/in", "\\\\srv\\x"})
    EXPECT_FALSE(JeUplnaCesta(Utf8ToString(Bad))) << Bad;

  // Batch metacharacters such as '&' do not make a folder fail this check; only the full-path rule
  // is applied.
  EXPECT_NO_THROW(KontrolujSlozku(u"SIF_VSTUP", u"C:\\in & out"));
  // The refusal is an EBatchValue carrying the message lines; the last line tells the user nothing
  // was started.
  try {
    KontrolujSlozku(u"SIF_VSTUP", u"");
    ADD_FAILURE() << "an empty folder passed";
  } catch (const EBatchValue& E) {
    EXPECT_EQ(E.Radky(), (std::vector<String>{
                             u"Adresář SIF_VSTUP není zadán úplnou cestou (například C:\\Vstup).",
                             u"Nic jsem nespustil."}));
  }
}

// The folder browser and the file dialogs answer with Linux paths; the settings take them in the
// form of the drive that holds them.
TEST(BatchLines, ALinuxPathInItsDriveForm) {
  // The temporary directory stands in for the drive folders and for the registry store the drive
  // map is read from.
  testsupport::TempDir Dir("morvelt-drive-form");
  // Runs after the store is given back: the drive map of the tests that follow.
  auto Reload = OnScopeExit([] { ReloadDriveMap(); });
  // The registry store is redirected for this scope only, so the drive entries written below do
  // not reach other tests.
  testsupport::ScopedEnv Registry("MORVELT_REGISTRY_DIR", Dir.Sub("registry"));
  ::mkdir(Dir.Sub("registry").c_str(), 0700);
  for (const char* D : {"c", "c/d", "c/PKB", "elsewhere"}) ::mkdir(Dir.Sub(D).c_str(), 0700);
  // The link points at the drive folder's PKB subfolder, so a path through it must come out under
  // C: after the link is resolved.
  ASSERT_EQ(::symlink(Dir.Sub("c/PKB").c_str(), Dir.Sub("link").c_str()), 0);
  {
    // A and C map the same folder and D maps a folder inside C's. These are the ties and nestings
    // the cases below decide.
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Drives", true));
    Reg.WriteString(u"A", Utf8ToString(Dir.Sub("c")));
    Reg.WriteString(u"C", Utf8ToString(Dir.Sub("c")));
    Reg.WriteString(u"D", Utf8ToString(Dir.Sub("c/d")));
  }
  // The drive map is cached, so it must be reloaded after the registry writes or the conversion
  // would still use the old entries.
  ReloadDriveMap();
  // An empty Drive means the path lies under no mapped drive, or is neither a full Linux path nor
  // already in drive form.
  const struct {
    std::string Path;
    const char16_t* Drive;
  } Cases[] = {
      {Dir.Sub("c/PKB/Vstup"), u"C:\\PKB\\Vstup"},  // C: before A:, which maps the same folder
      {Dir.Sub("c/PKB/Vstup/"), u"C:\\PKB\\Vstup"},
      {Dir.Sub("c/PKB/../PKA/./x.dss"), u"C:\\PKA\\x.dss"},
      {Dir.Sub("c"), u"C:\\"},
      {Dir.Sub("c/d/vstup"), u"D:\\vstup"},  // the innermost drive
      {Dir.Sub("link/Vstup"), u"C:\\PKB\\Vstup"},  // through a link to a drive's folder
      {Dir.Sub("cc/x"), u""},  // a name that only starts like the drive's folder
      {Dir.Sub("elsewhere"), u""},
      {"C:\\PKB\\Vstup", u"C:\\PKB\\Vstup"},  // already in drive form
      {"PKB\\Vstup", u""},
      {"sc*.*", u""},
      {"", u""},
  };
  // CestaNaDisku normalises "." and "..", resolves links and drops a trailing separator before
  // matching a drive folder.
  for (const auto& C : Cases)
    EXPECT_EQ(CestaNaDisku(Utf8ToString(C.Path)), String(C.Drive)) << C.Path;
}

// A job's refusal names the field as the settings window shows it: label, group where two share
// a label, page.
TEST(BatchLines, AFieldIsNamedAsTheSettingsWindowShowsIt) {
  // Where two pages' fields share a column name (CISLO_ORG), the label differs by table. A group
  // name is added only where one page has two fields with the same label (the input and output
  // folders of encryption and decryption).
  const struct {
    TTabulka Tabulka;
    const char16_t* Sloupec;
    const char16_t* Nazev;
  } Cases[] = {
      {TTabulka::Pks, u"SIF_MASKA", u"„Vstupní maska“ na stránce „SIPO - inkasní středsko“"},
      {TTabulka::Pkb, u"DES_VYSTUP",
       u"„Výstupní adresář“ (Dešifrování) na stránce „Složenky B - PKB“"},
      {TTabulka::Pkb, u"SIF_VSTUP",
       u"„Vstupní adresář“ (Šifrování) na stránce „Složenky B - PKB“"},
      {TTabulka::Pka, u"CISLO_ORG", u"„Číslo podavatele“ na stránce „Složenky A - PKA“"},
      {TTabulka::Pks, u"CISLO_ORG",
       u"„Vaše číslo organizace“ na stránce „SIPO - inkasní středsko“"},
      {TTabulka::Pka, u"HESLO", u"„Heslo“ na stránce „Složenky A - PKA“"},
      {TTabulka::Pks, u"Ridero", u"Ridero"},  // no field of the window
  };
  // A column that no window field shows is returned under its own name, as the last case expects.
  for (const auto& C : Cases)
    EXPECT_EQ(NazevUdaje(C.Tabulka, C.Sloupec), String(C.Nazev)) << StringToUtf8(C.Sloupec);
}

TEST(BatchLines, ValuesThatCouldLeaveTheirQuotesAreRefused) {
  // Each bad value holds CR, LF, a double quote, a percent sign, a tab or another control
  // character, including 0x01 and 0x7f.
  const char* Bad[] = {"C:\\in\r\ndel C:\\x", "C:\\in\ndel", "a\"b",   "100%", "%PATH%",
                       "tab\there",           "nul\x01",     "del\x7f"};
  for (const char* B : Bad) {
    try {
      KontrolujHodnotu(u"HESLO", Utf8ToString(B));
      ADD_FAILURE() << "refused nothing: " << B;
    } catch (const EBatchValue& E) {
      // Only the first line of the refusal is compared; it names the field with the name passed
      // in.
      EXPECT_EQ(E.Radky().front(),
                u"Údaj HESLO obsahuje uvozovky, znak % nebo řídicí znak a nesmí jít do dávky.");
    }
  }
  // Shell metacharacters, '!', Czech letters and the empty value all pass: only quotes, '%' and
  // control characters are refused.
  for (const char* Ok : {"heslo odesilatele", "a&b|c<d>e^f", "!x", "Příliš žluťoučký", ""})
    EXPECT_NO_THROW(KontrolujHodnotu(u"HESLO", Utf8ToString(Ok))) << Ok;
}

TEST(BatchLines, AMaskIsAFileNamePatternOnly) {
  // Every mask refusal carries the same two lines, checked in full for each bad mask.
  const std::vector<String> Refused{u"Maska SIF_MASKA smí obsahovat jen jméno souboru (se znaky * a ?), "
                                    u"ne adresář, disk ani \"..\".",
                                    u"Nic jsem nespustil."};
  // Any ".." is refused, even inside a name such as "a..txt". So are a drive prefix, either slash
  // and a subfolder.
  for (const char* Bad : {"..\\Jinde\\zm600802*.txt", "../x/*.txt", "Jinde\\*.txt", "C:*.txt",
                          "C:\\x\\*.txt", "/etc/*", "..", "a..txt"}) {
    try {
      KontrolujMasku(u"SIF_MASKA", Utf8ToString(Bad));
      ADD_FAILURE() << "a mask with a folder part passed: " << Bad;
    } catch (const EBatchValue& E) {
      EXPECT_EQ(E.Radky(), Refused) << Bad;
    }
  }
  // '*' and '?' are the only special characters a mask may keep.
  for (const char* Ok : {"*.txt", "C600802*.txt", "zm60080?.txt", "*", "zm600802.txt"})
    EXPECT_NO_THROW(KontrolujMasku(u"SIF_MASKA", Utf8ToString(Ok))) << Ok;
  // A mask is a value of the line too.
  EXPECT_THROW(KontrolujMasku(u"SIF_MASKA", u"%COMSPEC%"), EBatchValue);
}

// The batch is written in code page 1250 (see ZapisDavku below), so a character outside it cannot
// be written as itself.
TEST(BatchLines, ValuesAndNamesTheCodePageCannotHoldAreRefused) {
  // "?" in the line would stand for any character: the value is refused, never changed.
  for (const char* Bad : {"heslo中", "odesílatel\u20ac\u4e2d", "\xf0\x9f\x98\x80"}) {
    try {
      KontrolujHodnotu(u"HESLO", Utf8ToString(Bad));
      ADD_FAILURE() << "refused nothing: " << Bad;
    } catch (const EBatchValue& E) {
      EXPECT_EQ(E.Radky().front(), u"Údaj HESLO obsahuje znak, který kódová stránka dávky "
                                   u"nezapíše (byl by z něj otazník).");
    }
  }
  // '€' and the Czech letters exist in code page 1250, and a literal '?' in a value is not a
  // wildcard, so this value passes.
  EXPECT_NO_THROW(KontrolujHodnotu(u"HESLO", u"Příliš žluťoučký kůň € ?"));

  // A del or copy line names one file: no wildcard, nothing the code page turns into "?".
  for (const char* Bad : {"C:\\in\\*.txt", "C:\\in\\a?.txt", "C:\\in\\中.txt", "C:\\in\\a\"b",
                          "C:\\in\\100%", "C:\\in\\a\nb"}) {
    try {
      KontrolujJmeno(Utf8ToString(Bad));
      ADD_FAILURE() << "a name that names more passed: " << Bad;
    } catch (const EBatchValue& E) {
      // The refusal quotes the file name as given and asks the user to rename it, ending with the
      // nothing-started line.
      EXPECT_EQ(E.Radky(), (std::vector<String>{
                               u"Soubor " + Utf8ToString(Bad) +
                                   u" má ve jméně znak *, ?, uvozovky, % nebo znak mimo kódovou "
                                   u"stránku dávky.",
                               u"Dávka by jím mohla jmenovat jiné soubory. Přejmenujte jej.",
                               u"Nic jsem nespustil."}));
    }
  }
  // Blanks, Czech letters and '&' in folders pass because every name is quoted on its line.
  for (const char* Ok : {"C:\\in\\zm600802.txt", "C:\\Moje data\\Příliš.txt", "C:\\a&b\\x.txt"})
    EXPECT_NO_THROW(KontrolujJmeno(Utf8ToString(Ok))) << Ok;
}

TEST(BatchLines, FoldersWithDotSegmentsAreResolvedAsWritten) {
  struct Case {
    const char* In;
    const char* Out;
  };
  // A path without "." or ".." segments is returned untouched, doubled separators included.
  // Resolving one rewrites the path with backslashes and keeps a trailing separator.
  const Case Cases[] = {
      {"C:\\NaInkaso\\Vstup", "C:\\NaInkaso\\Vstup"},  // unchanged, separators and all
      {"C:\\NaInkaso\\\\Vstup\\", "C:\\NaInkaso\\\\Vstup\\"},
      {"C:\\NaInkaso\\Jinde\\..\\Vstup", "C:\\NaInkaso\\Vstup"},
      {"C:\\NaInkaso\\.\\Vstup\\", "C:\\NaInkaso\\Vstup\\"},
      {"c:/a/b/../../c", "c:\\c"},
      {"C:\\..\\..\\Vstup", "C:\\Vstup"},  // a drive's root has no parent
      {"C:\\a\\..", "C:\\"},
      {"C:\\a\\..\\", "C:\\"},
      {"C:\\a..b\\.c", "C:\\a..b\\.c"},  // dots inside a name are the name's
  };
  // Each case is compared as UTF-8 text converted into the program's string type, as the tests
  // above do.
  for (const Case& C : Cases)
    EXPECT_EQ(NormalizujSlozku(Utf8ToString(C.In)), Utf8ToString(C.Out)) << C.In;
  // UplnaSlozka checks the full-path rule under the given field name and then resolves the dot
  // segments.
  EXPECT_EQ(UplnaSlozka(u"DES_VYSTUP", u"C:\\x\\..\\y"), u"C:\\y");
  // A relative folder is refused before any resolving, with the same exception type as the other
  // refusals.
  EXPECT_THROW(UplnaSlozka(u"DES_VYSTUP", u"..\\y"), EBatchValue);
}

TEST(BatchLines, EveryLineAsWritten) {
  // Uvozovky only wraps the text, leaving '*' and backslashes as they are.
  EXPECT_EQ(Uvozovky(u"C:\\in\\*.txt"), u"\"C:\\in\\*.txt\"");
  // UvozovkyArg doubles the trailing backslashes, so "C:\out\" ends in two backslashes before the
  // closing quote. Otherwise the closing quote would be read as an escaped quote by the usual
  // command-line argument rule.
  EXPECT_EQ(UvozovkyArg(u"C:\\out\\"), u"\"C:\\out\\\\\"");
  // Two trailing backslashes become four; the rule doubles every backslash of the trailing run.
  EXPECT_EQ(UvozovkyArg(u"C:\\out\\\\"), u"\"C:\\out\\\\\\\\\"");
  // Backslashes not followed by the closing quote stay single.
  EXPECT_EQ(UvozovkyArg(u"a\\b"), u"\"a\\b\"");

  // The tool batch switches to the tool's drive, goes to the root and then into the tool folder
  // without its trailing separator. It runs one fixed line and the given command, and ends with
  // pause.
  EXPECT_EQ(NastrojovaDavka(u"c:\\rideroV2\\", u"X"),
            (std::vector<String>{u"@echo off", u"c:", u"cd\\", u"cd \"c:\\rideroV2\"",
                                 u"cryptacmd ln crl", u"X", u"pause"}));
  // A path to the executable is reduced to its folder, and a folder with a blank stays quoted.
  EXPECT_EQ(NastrojovaDavka(u"C:\\Ridero V2\\ridero.exe", u"X")[3], u"cd \"C:\\Ridero V2\"");
  // The drive line is taken from the path as given: with a leading blank it comes out as a bare
  // colon.
  EXPECT_EQ(NastrojovaDavka(u" D:\\r\\ridero.exe", u"X")[1], u":");

  // The sender is trimmed, every argument is quoted and the password is preceded by '!'.
  EXPECT_EQ(SifrovaciPrikaz(u" odesilatel ", u"C:\\Na Inkaso\\Vstup\\*.txt",
                            u"C:\\out\\ZM600802.enc", u"posta", u"heslo s mezerou"),
            u"RideroCmd.exe e \"odesilatel\" \"C:\\Na Inkaso\\Vstup\\*.txt\" "
            u"\"C:\\out\\ZM600802.enc\" \"posta\" !\"heslo s mezerou\"");
  // The output folder goes through UvozovkyArg, hence the doubled backslash before its closing
  // quote.
  EXPECT_EQ(DesifrovaciPrikaz(u"odesilatel", u"C:\\in\\ZZ600802.enc", u"C:\\out\\", u"h"),
            u"RideroCmd.exe d \"odesilatel\" \"C:\\in\\ZZ600802.enc\" \"C:\\out\\\\\" !\"h\"");
  // One quoted del line per file, in the given order, after @echo off.
  EXPECT_EQ(
      MazaciDavka({u"C:\\a b\\x.txt", u"C:\\c\\y.txt"}),
      (std::vector<String>{u"@echo off", u"del \"C:\\a b\\x.txt\"", u"del \"C:\\c\\y.txt\""}));
  // Each source gets its own copy line to the same quoted target.
  EXPECT_EQ(KopirovaciDavka({u"C:\\in\\*.txt"}, u"C:\\in\\ZalInkTxt"),
            (std::vector<String>{u"@echo off", u"copy \"C:\\in\\*.txt\" \"C:\\in\\ZalInkTxt\""}));
}

TEST(BatchLines, WrittenInTheAnsiPageWithCrLfAndOwnerOnlyWhenAsked) {
  testsupport::TempDir Dir("morvelt-batch-write");
  const String File = Utf8ToString(Dir.Sub("SifInk.BAT"));
  // A link planted where the batch goes is replaced, never written through.
  const std::string Target = Dir.Sub("target");
  ASSERT_TRUE(WriteFileBytes(TFileHandle::Open(Target, O_WRONLY | O_CREAT, 0644).Get(), "keep"));
  ASSERT_EQ(::symlink(Target.c_str(), Dir.Sub("SifInk.BAT").c_str()), 0);

  // true asks for owner-only permissions; the Czech letters test the code-page conversion.
  ZapisDavku(File, {u"@echo off", u"del \"C:\\Příliš\\x\""}, true);
  std::string Bytes;
  ASSERT_TRUE(ReadFileBytes(Dir.Sub("SifInk.BAT"), Bytes));
  // Lines end in CR LF, the last one included, and the text is encoded in code page 1250.
  EXPECT_EQ(Bytes, "@echo off\r\ndel \"C:\\" + StringToCodePage(u"Příliš", 1250) + "\\x\"\r\n");
  struct stat St;
  // lstat does not follow links, so a regular file here shows the link itself was replaced.
  ASSERT_EQ(::lstat(Dir.Sub("SifInk.BAT").c_str(), &St), 0);
  EXPECT_TRUE(S_ISREG(St.st_mode));
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  std::string Kept;
  ASSERT_TRUE(ReadFileBytes(Target, Kept));
  EXPECT_EQ(Kept, "keep");

  // Without the owner-only flag the rewritten batch gets mode 0644.
  ZapisDavku(File, {u"@echo off"}, false);
  ASSERT_EQ(::lstat(Dir.Sub("SifInk.BAT").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0644u);

  // Writing into a folder that does not exist throws. Only the first 20 characters of its message
  // are compared, since the rest holds the temporary path.
  EXPECT_EQ(testsupport::MessageOf([&] {
              ZapisDavku(Utf8ToString(Dir.Sub("missing/x.BAT")), {u"x"}, false);
            }).substr(0, 20),
            u"Cannot create file \"");
}

}  // namespace

namespace {

TEST(VeskSet, DatabasePathFromTheCompanionsSettingsFile) {
  testsupport::TempDir Dir("morvelt-vesk");
  testsupport::ScopedEnv Registry("MORVELT_REGISTRY_DIR", Dir.Sub("registry"));
  ReloadDriveMap();
  // The trailing slash matters: the reader appends "data/..." directly to this folder.
  const String Home = Utf8ToString(Dir.Path() + "/");
  ::mkdir(Dir.Sub("data").c_str(), 0700);
  // O_TRUNC makes each case start from an empty settings file.
  auto Write = [&](const std::string& Text) {
    ASSERT_TRUE(WriteFileBytes(
        TFileHandle::Open(Dir.Sub("data/Vesk.set"), O_WRONLY | O_CREAT | O_TRUNC, 0600).Get(),
        Text));
  };
  struct Case {
    const char* Name;
    std::string Ini;
    std::string User, Password, Path;
  };
  // This is the path expected when the settings file names no folder: the program folder plus
  // data/base/vesk.gdb.
  const std::string Local = Dir.Path() + "/data/base/vesk.gdb";
  // Entries are read by position, and their names before '=' are the values. The first two are
  // user and password, the third the switch, the fourth the folder (trimmed), and the sixth the
  // server prefix. The first [TCP] entry replaces that prefix. The folder is joined to "data/..."
  // without a separator.
  const Case Cases[] = {
      {"no file", "", "", "", Local},
      {"user and password only", "[IB]\r\nSYSDBA=x\r\nheslo\r\n", "SYSDBA", "heslo", Local},
      {"switch set, no folder: the program's folder", "[IB]\r\nu=\r\np=\r\nano=\r\n", "u", "p",
       Local},
      {"switch and folder with a server prefix",
       "[IB]\r\nu=\r\np=\r\nano=\r\n/srv/vesk/ =\r\nx=\r\nstroj:=\r\n", "u", "p",
       "stroj:/srv/vesk/data/base/vesk.gdb"},
      {"a folder without its separator runs into data",
       "[IB]\r\nu=\r\np=\r\nano=\r\n/srv/vesk=\r\nx=\r\nstroj:=\r\n", "u", "p",
       "stroj:/srv/veskdata/base/vesk.gdb"},
      {"the first TCP entry replaces the prefix",
       "[IB]\r\nu=\r\np=\r\nano=\r\n/srv/=\r\nx=\r\nstroj:=\r\n[TCP]\r\nlocalhost/3050:=\r\n"
       "jiny:=\r\n",
       "u", "p", "localhost/3050:/srv/data/base/vesk.gdb"},
      {"an empty TCP section leaves the sixth entry",
       "[IB]\r\nu=\r\np=\r\nano=\r\n/srv/=\r\nx=\r\nstroj:=\r\n[TCP]\r\n", "u", "p",
       "stroj:/srv/data/base/vesk.gdb"},
  };
  // The file is removed before each case so the "no file" case really finds none.
  for (const Case& C : Cases) {
    ::unlink(Dir.Sub("data/Vesk.set").c_str());
    if (!C.Ini.empty()) Write(C.Ini);
    TVeskSet V = TDmRidero::CtiVeskSet(Home);
    EXPECT_EQ(V.User, Utf8ToString(C.User)) << C.Name;
    EXPECT_EQ(V.Password, Utf8ToString(C.Password)) << C.Name;
    EXPECT_EQ(V.Path, Utf8ToString(C.Path)) << C.Name;
  }
  ReloadDriveMap();
}

TEST(DatabaseFailure, TheReasonInTheUsersWords) {
  struct Case {
    const char* Name;
    // The status words as a Firebird status vector: argument type codes, each followed by its
    // value.
    std::vector<ISC_STATUS> Status;
    const char* Reason;
  };
  const Case Cases[] = {
      {"another process holds the embedded file",
       {isc_arg_gds, isc_io_error, isc_arg_string, 0, isc_arg_gds, isc_io_open_err, isc_arg_unix,
        EAGAIN},
       "Databázi má otevřenou jiný program (například druhé spuštění programu Morvelt nebo Vesk)."},
      {"engine instance", {isc_arg_gds, isc_already_opened},
       "Databázi má otevřenou jiný program (například druhé spuštění programu Morvelt nebo Vesk)."},
      {"missing file",
       {isc_arg_gds, isc_io_error, isc_arg_string, 0, isc_arg_gds, isc_io_open_err, isc_arg_unix,
        ENOENT},
       "Soubor databáze neexistuje."},
      {"no access", {isc_arg_gds, isc_io_error, isc_arg_unix, EACCES},
       "K souboru databáze nemám přístup (práva souboru)."},
      {"not a database", {isc_arg_gds, isc_bad_db_format, isc_arg_string, 0},
       "Soubor není databáze nastavení, nebo je poškozený či z jiné verze Firebirdu."},
      {"refused login", {isc_arg_gds, isc_login}, "Databáze odmítla přihlášení: jméno nebo heslo "
                                                  "v souboru data\\Vesk.set neplatí."},
      {"server away", {isc_arg_gds, isc_network_error}, "Server databáze není dostupný."},
      {"anything else", {isc_arg_gds, 335544336}, "Databáze ohlásila chybu s kódem 335544336."},
  };
  for (const Case& C : Cases) {
    // Zero-filling the full-length vector ends it with isc_arg_end right after the case's words.
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    std::copy(C.Status.begin(), C.Status.end(), Status);
    // Each isc_arg_string is followed by a pointer to text, so the placeholder zero is replaced by
    // a string literal's address.
    for (std::size_t I = 0; I < C.Status.size(); ++I)
      if (C.Status[I] == isc_arg_string) Status[I + 1] = reinterpret_cast<ISC_STATUS>("x");
    // The second status word, the first error code, is passed as the exception's error code.
    EDA_ISCError E(nullptr, u"I/O error", C.Status[1], Status, nullptr, nullptr, 0, nullptr,
                   nullptr);
    // An I/O error is told apart by the operating system error that follows it: EAGAIN, ENOENT or
    // EACCES.
    EXPECT_EQ(TDmRidero::DuvodChyby(E), Utf8ToString(C.Reason)) << C.Name;
  }
  // A plain Exception, not a database error, is reported as the client library being unusable.
  EXPECT_EQ(TDmRidero::DuvodChyby(Exception(u"cannot load libfbclient")),
            u"Klientskou knihovnu databáze Firebird nelze použít.");
}

TEST(TabError, CzechTextByClientErrorCode) {
  struct Case {
    ISC_STATUS Code;
    const char* Text;
  };
  // Texts use '\r' between lines. Codes not in the list, zero included, get a generic text ending
  // with the code.
  const Case Cases[] = {
      {335544347, "Nemohu změny uložit. Některý údaj je prázdný."},
      {335544359, "Nemohu změny uložit. Některý údaj je pouze pro čtení."},
      {335544466,
       "Záznam nelze smazat – je používaná v některých tabulkách.\rNebo klíč není v nadřazané "
       "tabulce (číselníku).\rRušení či změna není dovoleno."},
      {335544558, "Nejsou vyplněné všechny potřebné údaje.\rNelze ukončit pořizování či opravu."},
      {335544569, "Nemohu změny uložit."},
      {335544665, "Záznam s touto hodnotou klíče již v souboru existuje."},
      {335544336, "Jiná nespecifikovaná chyba s kódem 335544336"},
      {0, "Jiná nespecifikovaná chyba s kódem 0"},
  };
  for (const Case& C : Cases) EXPECT_EQ(TDmRidero::TextChyby(C.Code), Utf8ToString(C.Text));
}

}  // namespace

namespace {

TEST(Seeding, ListsAndDefinitionFiles) {
  testsupport::TempDir Dir("morvelt-seed");
  auto Write = [&](const std::string& Name, const std::string& Text) {
    ASSERT_TRUE(WriteFileBytes(
        TFileHandle::Open(Dir.Sub(Name), O_WRONLY | O_CREAT | O_TRUNC, 0600).Get(), Text));
  };
  // Keys of [Firmy] are kept only if they read as positive numbers after trimming, so "abc", "0"
  // and "-5" are dropped.
  Write("CFirmInk.set", "[Firmy]\r\n600802=Firma\r\nabc=\r\n0=\r\n-5=\r\n 600803 =\r\n");
  EXPECT_EQ(TFrVOredir::CislaZeSeznamu(Utf8ToString(Dir.Sub("CFirmInk.set"))),
            (std::vector<String>{u"600802", u"600803"}));
  // A missing list file gives an empty list rather than an error.
  EXPECT_TRUE(TFrVOredir::CislaZeSeznamu(Utf8ToString(Dir.Sub("missing.set"))).empty());

  // Only [DEFINICE] is read, and keys must start with the prefix exactly ("inkheslo" is skipped).
  // A value keeps any later '=' ("a=b"), and a repeated key is kept in file order. Keys not known
  // for the prefix, and other prefixes, are skipped.
  Write("600802.cry",
        "[DEFINICE]\r\nInkCisOrg=600802\r\nInkSifVstup=C:\\in\r\ninkheslo=ignored\r\n"
        "InkHeslo=a=b\r\nPkbCisOrg=600802\r\nPkbSifMaska=C*.txt\r\nInkSifVstup=C:\\later\r\n"
        "Other=x\r\n[JINE]\r\nInkHeslo=no\r\n");
  using TCols = std::vector<std::pair<String, String>>;
  TFrVOredir::TDefinice Ink = TFrVOredir::CtiDefinici(Utf8ToString(Dir.Sub("600802.cry")), u"Ink");
  // CisloPlatne is set because the CisOrg entry holds a valid number.
  EXPECT_TRUE(Ink.CisloPlatne);
  EXPECT_EQ(Ink.Sloupce, (TCols{{u"CISLO_ORG", u"600802"},
                                {u"SIF_VSTUP", u"C:\\in"},
                                {u"HESLO", u"a=b"},
                                {u"SIF_VSTUP", u"C:\\later"}}));
  // The same file read for the Pkb prefix yields only its own entries, mapped to the same column
  // names.
  TFrVOredir::TDefinice Pkb = TFrVOredir::CtiDefinici(Utf8ToString(Dir.Sub("600802.cry")), u"Pkb");
  EXPECT_EQ(Pkb.Sloupce, (TCols{{u"CISLO_ORG", u"600802"}, {u"SIF_MASKA", u"C*.txt"}}));

  // A letter O in the number, an empty number and no CisOrg entry at all each leave CisloPlatne
  // false.
  for (const char* Bad : {"InkCisOrg=60O802", "InkCisOrg=", "InkSifVstup=C:\\x"}) {
    Write("1.cry", std::string("[DEFINICE]\r\n") + Bad + "\r\n");
    EXPECT_FALSE(TFrVOredir::CtiDefinici(Utf8ToString(Dir.Sub("1.cry")), u"Ink").CisloPlatne)
        << Bad;
  }
  Write("2.cry", "nothing\r\n");
  // A file without the section yields no columns.
  EXPECT_TRUE(TFrVOredir::CtiDefinici(Utf8ToString(Dir.Sub("2.cry")), u"Ink").Sloupce.empty());
}

}  // namespace
