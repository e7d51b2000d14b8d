/*
 * Exercises the two INI file classes against real files in a temporary folder, with the same
 * checks run on both through the Kinds factory table wherever their behaviour should agree. The
 * fixture writes and reads raw bytes with Put and Get, so each test can prepare exact file
 * contents and compare what a save produced, line endings and byte order mark included. The tests
 * cover case-insensitive lookup, encodings, how writes preserve the rest of the file, and the
 * difference between writing straight through and writing on UpdateFile. They also cover typed
 * reads, drive-letter paths, failed and concurrent saves, and names or values that would inject
 * lines. A registry folder inside the sandbox stands in for the drive map for the whole test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes.h"
#include "CodePages.h"
#include "ExceptionText.h"
#include "Files.h"
#include "IniFiles.h"
#include "TestSandbox.h"

namespace {

// Copies a string list into a vector so EXPECT_EQ can compare the whole list at once and print
// every item on failure.
std::vector<String> Items(TStrings& L) {
  std::vector<String> R;
  for (Integer i = 0; i < L.Count(); ++i) R.push_back(L.Strings(i));
  return R;
}

class IniFilesTest : public ::testing::Test {
protected:
  // FRegistry is already constructed when SetUp runs, so the drive map is loaded from the sandbox
  // registry folder and not from the user's.
  void SetUp() override { ReloadDriveMap(); }
  void TearDown() override {
    // The sandbox environment setting is dropped first so that the reload below leaves the drive
    // map as later tests expect to find it.
    FRegistry.reset();
    ReloadDriveMap();
  }
  String Path(const char* Name) { return Utf8ToString(FDir + "/" + Name); }
  void Put(const char* Name, const std::string& Bytes) {
    std::ofstream(FDir + "/" + Name, std::ios::binary) << Bytes;
  }
  std::string Get(const char* Name) {
    std::ifstream In(FDir + "/" + Name, std::ios::binary);
    std::stringstream Ss;
    Ss << In.rdbuf();
    return Ss.str();
  }

  testsupport::TempDir FTemp{"morvelt-ini"};
  // Binds to FTemp's path, so FTemp must stay declared before this member; members are initialised
  // in declaration order.
  const std::string& FDir = FTemp.Path();
  // The path resolver looks at the drive map; keep it away from the user's store.
  std::optional<testsupport::ScopedEnv> FRegistry{std::in_place, "MORVELT_REGISTRY_DIR",
                                                  FTemp.Sub("registry")};
};

using TIniFactory = std::function<std::unique_ptr<TCustomIniFile>(const String&)>;
// Each entry pairs a name for SCOPED_TRACE with a factory returning the class behind a
// TCustomIniFile pointer, so one loop body checks both implementations.
const std::pair<const char*, TIniFactory> Kinds[] = {
    {"TIniFile", [](const String& F) { return std::make_unique<TIniFile>(F); }},
    {"TMemIniFile", [](const String& F) { return std::make_unique<TMemIniFile>(F); }},
};

// The layout of a settings file read by position: keys without "=", blank keys, duplicates.
const std::string SettingsFile =
    "; written by the companion program\r\n"
    "[IB]\r\n"
    "SYSDBA\r\n"
    "masterkey=\r\n"
    "  x  =  y  \r\n"
    "=blank key\r\n"
    "dup=1\r\n"
    "Dup=2\r\n"
    "\r\n"
    "[TCP]\r\n"
    "server:\n"
    "[ib]\n"
    "later=1\n";

}  // namespace

TEST_F(IniFilesTest, SectionsInFileOrderWithDuplicatesAndBlankKeys) {
  Put("Vesk.set", SettingsFile);
  for (const auto& [Kind, Make] : Kinds) {
    SCOPED_TRACE(Kind);
    auto Ini = Make(Path("Vesk.set"));
    TStringList L;
    // The lookup of "ib" finds "[IB]" regardless of case. Names come back trimmed ("  x  " gives
    // "x"), a line without "=" is listed whole, "=blank key" yields an empty name, and both dup
    // and Dup are kept in file order.
    Ini->ReadSection(u"ib", &L);
    EXPECT_EQ(Items(L), (std::vector<String>{u"SYSDBA", u"masterkey", u"x", u"", u"dup", u"Dup"}));
    // The passed list is refilled, not appended to. Values lose the blanks around name and value
    // ("x=y"), while "masterkey=" keeps its trailing "=" and the line without "=" stays as
    // written.
    Ini->ReadSectionValues(u"IB", &L);
    EXPECT_EQ(Items(L), (std::vector<String>{u"SYSDBA", u"masterkey=", u"x=y", u"=blank key",
                                             u"dup=1", u"Dup=2"}));
    // "server:" ends in a bare LF, so mixed CRLF and LF endings must both end a line.
    Ini->ReadSection(u"tcp", &L);
    EXPECT_EQ(Items(L), std::vector<String>{u"server:"});
    Ini->ReadSection(u"missing", &L);
    EXPECT_EQ(L.Count(), 0);
    Ini->ReadSections(&L);
    // The second "[ib]" header does not add a third section, and its entry is not merged into IB
    // either (see "later" below).
    EXPECT_EQ(Items(L), (std::vector<String>{u"IB", u"TCP"}));

    // DUP matches the first of dup/Dup, giving 1. SYSDBA has no "=" and reads as an empty string,
    // not the default. The TCP section has no x, and an absent section gives the default.
    struct {
      const char16_t* Section;
      const char16_t* Ident;
      const char16_t* Expected;
    } Reads[] = {{u"IB", u"DUP", u"1"},     {u"ib", u"X", u"y"},       {u"IB", u"masterkey", u""},
                 {u"IB", u"SYSDBA", u""},   {u"IB", u"later", u"def"}, {u"TCP", u"x", u"def"},
                 {u"Nothing", u"x", u"def"}};
    for (auto& R : Reads)
      EXPECT_EQ(Ini->ReadString(R.Section, R.Ident, u"def"), R.Expected) << StringToUtf8(R.Ident);
    // A line with no "=" still counts as an existing value; "later" under the repeated header does
    // not.
    EXPECT_TRUE(Ini->ValueExists(u"ib", u"sysdba"));
    EXPECT_FALSE(Ini->ValueExists(u"ib", u"later"));
    EXPECT_TRUE(Ini->SectionExists(u"Tcp"));
    EXPECT_FALSE(Ini->SectionExists(u"Nothing"));
  }
}

TEST_F(IniFilesTest, EncodingsAnsiAndUtf8ByteOrderMark) {
  const String Czech = u"Příliš žluťoučký kůň";
  // The same text is stored once as single-byte code page bytes without a BOM and once as UTF-8
  // behind a BOM; both must read back identically.
  Put("ansi.ini", "[S]\r\nk=" + StringToCodePage(Czech, 1250) + "\r\n");
  Put("utf8.ini", "\xEF\xBB\xBF[S]\r\nk=" + StringToUtf8(Czech + u" 日本") + "\r\n");
  for (const auto& [Kind, Make] : Kinds) {
    SCOPED_TRACE(Kind);
    EXPECT_EQ(Make(Path("ansi.ini"))->ReadString(u"S", u"k", u""), Czech);
    EXPECT_EQ(Make(Path("utf8.ini"))->ReadString(u"S", u"k", u""), Czech + u" 日本");
  }
  // Written back in the encoding they came in.
  TIniFile(Path("utf8.ini")).WriteString(u"S", u"n", u"ř日");
  EXPECT_EQ(Get("utf8.ini"),
            "\xEF\xBB\xBF[S]\r\nk=" + StringToUtf8(Czech + u" 日本") + "\r\nn=ř日\r\n");
  // The file without a BOM is written back in the single-byte page, not as UTF-8, so the expected
  // bytes come from that page.
  TIniFile(Path("ansi.ini")).WriteString(u"S", u"n", u"ř日");
  EXPECT_EQ(Get("ansi.ini"), "[S]\r\nk=" + StringToCodePage(Czech, 1250) + "\r\nn=\xF8?\r\n");
  // A new file is written in the ANSI page.
  TIniFile(Path("new.ini")).WriteString(u"Sekce", u"Klíč", u"Hodnota ž");
  EXPECT_EQ(Get("new.ini"), "[Sekce]\r\nKl\xED\xE8=Hodnota \x9E\r\n");
}

TEST_F(IniFilesTest, WritesKeepTheRestOfTheFile) {
  Put("w.ini",
      "; top comment\n"
      "[A]\n"
      "one=1\n"
      "; about two\n"
      "two=2\n"
      "\n"
      "[B]\n"
      "x=1\n");
  TIniFile Ini(Path("w.ini"));
  // Section "a" finds "[A]" and ident "TWO" finds "two"; only the value changes, so the line stays
  // "two=22".
  Ini.WriteString(u"a", u"TWO", u"22");   // existing key keeps its spelling
  // The new key is placed after the section's last entry, before the blank line that separates it
  // from [B].
  Ini.WriteString(u"A", u"three", u"3");  // new key after the section's last entry
  // A new section is appended at the end of the file with a blank line in front of it.
  Ini.WriteString(u"C", u"c", u"new");    // new section at the end
  Ini.WriteInteger(u"B", u"n", -5);
  Ini.WriteBool(u"B", u"f", true);
  // The input used bare LF endings; the saved file has CRLF on every line, comments and blank
  // lines included.
  EXPECT_EQ(Get("w.ini"),
            "; top comment\r\n[A]\r\none=1\r\n; about two\r\ntwo=22\r\nthree=3\r\n\r\n"
            "[B]\r\nx=1\r\nn=-5\r\nf=1\r\n\r\n[C]\r\nc=new\r\n");
  // Only the key's line goes, and the comment above "two" stays.
  Ini.DeleteKey(u"a", u"one");
  // Erasing a section removes its header, its entries and the blank line that followed them, so
  // [A]'s block now runs straight into [C].
  Ini.EraseSection(u"b");
  EXPECT_EQ(Get("w.ini"),
            "; top comment\r\n[A]\r\n; about two\r\ntwo=22\r\nthree=3\r\n\r\n[C]\r\nc=new\r\n");
  // Deleting what is not there leaves the file alone.
  Ini.DeleteKey(u"A", u"none");
  Ini.EraseSection(u"none");
  EXPECT_EQ(Get("w.ini"),
            "; top comment\r\n[A]\r\n; about two\r\ntwo=22\r\nthree=3\r\n\r\n[C]\r\nc=new\r\n");
}

// TIniFile reads and writes the file on every call, while TMemIniFile works on a copy taken at
// construction that only UpdateFile writes back.
TEST_F(IniFilesTest, IniFileWritesThroughAndMemIniFileOnUpdate) {
  Put("s.ini", "[S]\r\nk=old\r\n");
  TIniFile Direct(Path("s.ini"));
  TMemIniFile Mem(Path("s.ini"));
  Mem.WriteString(u"S", u"m", u"mem");
  // Mem's write is still only in its copy.
  EXPECT_EQ(Direct.ReadString(u"S", u"m", u"-"), u"-");  // not in the file yet
  Direct.WriteString(u"S", u"k", u"new");
  EXPECT_EQ(TMemIniFile(Path("s.ini")).ReadString(u"S", u"k", u""), u"new");
  // Mem does not re-read the file, so Direct's change is invisible to it.
  EXPECT_EQ(Mem.ReadString(u"S", u"k", u""), u"old");  // its own copy
  // Mem's whole copy is saved, so Direct's k=new is overwritten by Mem's k=old, and m=mem is
  // added.
  Mem.UpdateFile();
  EXPECT_EQ(Direct.ReadString(u"S", u"m", u"-"), u"mem");  // the file changed: read again
  EXPECT_EQ(Get("s.ini"), "[S]\r\nk=old\r\nm=mem\r\n");

  // Sections with no entries: TIniFile counts entries, TMemIniFile the header.
  Put("e.ini", "[Empty]\r\n[Full]\r\na=1\r\n");
  // A header with no entries below it is not a section for TIniFile.
  EXPECT_FALSE(TIniFile(Path("e.ini")).SectionExists(u"empty"));
  EXPECT_TRUE(TMemIniFile(Path("e.ini")).SectionExists(u"empty"));

  TMemIniFile Fresh(Path("e.ini"));
  TStringList Lines;
  // GetStrings yields the copy's lines in file order; after SetStrings the added line counts as an
  // entry of [Full].
  Fresh.GetStrings(&Lines);
  EXPECT_EQ(Items(Lines), (std::vector<String>{u"[Empty]", u"[Full]", u"a=1"}));
  Lines.Add(u"b=2");
  Fresh.SetStrings(&Lines);
  EXPECT_EQ(Fresh.ReadString(u"full", u"b", u""), u"2");
  // Clear empties only the in-memory copy; nothing is saved here.
  Fresh.Clear();
  EXPECT_FALSE(Fresh.SectionExists(u"Full"));
}

TEST_F(IniFilesTest, TypedReadsWithDefaults) {
  // The values cover decimal, "0x" and "$" hexadecimal, negative and malformed numbers, an empty
  // value, and boolean spellings.
  Put("t.ini",
      "[T]\r\nint=42\r\nhex=0x1F\r\ndollar=$10\r\nneg=-7\r\nbad=4x\r\nempty=\r\n"
      "yes=1\r\nno=0\r\ntwo=2\r\nword=true\r\n");
  TMemIniFile Ini(Path("t.ini"));
  struct {
    const char16_t* Ident;
    Integer Expected;
  } Ints[] = {{u"int", 42}, {u"hex", 31},   {u"dollar", 16}, {u"neg", -7},
              {u"bad", 99}, {u"empty", 99}, {u"missing", 99}};
  for (auto& C : Ints)
    EXPECT_EQ(Ini.ReadInteger(u"T", C.Ident, 99), C.Expected) << StringToUtf8(C.Ident);
  struct {
    const char16_t* Ident;
    bool Default;
    bool Expected;
  } Bools[] = {{u"yes", false, true}, {u"no", true, false},    {u"two", false, true},
               {u"word", true, true}, {u"word", false, false}, {u"missing", true, true}};
  for (auto& C : Bools)
    EXPECT_EQ(Ini.ReadBool(u"T", C.Ident, C.Default), C.Expected) << StringToUtf8(C.Ident);

  Ini.WriteFloat(u"T", u"f", 2.5);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat(u"T", u"f", 0), 2.5);
  // "bad" holds "4x", which does not parse as a number, so the default is returned.
  EXPECT_DOUBLE_EQ(Ini.ReadFloat(u"T", u"bad", 1.25), 1.25);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat(u"T", u"missing", 1.25), 1.25);
  // A date is written and read as a serial day number; 45000 must round-trip exactly.
  Ini.WriteDate(u"T", u"d", 45000);
  EXPECT_DOUBLE_EQ(Ini.ReadDate(u"T", u"d", 0), 45000);
  EXPECT_DOUBLE_EQ(Ini.ReadDate(u"T", u"bad", 7), 7);
}

TEST_F(IniFilesTest, DrivePathsAndWriteFailures) {
  Put("d.ini", "[S]\r\nk=v\r\n");
  // With no drive map every letter stands for "/".
  String DrivePath = u"c:" + Path("d.ini");
  for (Char& C : DrivePath)
    if (C == u'/') C = u'\\';
  EXPECT_EQ(TIniFile(DrivePath).ReadString(u"S", u"k", u""), u"v");

  // The folders do not exist, so any attempt to save must fail.
  String Bad = Path("no/such/folder/x.ini");
  try {
    TIniFile(Bad).WriteString(u"S", u"k", u"v");
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& E) {
    // The message carries the path exactly as given.
    EXPECT_EQ(E.Message(), u"Unable to write to " + Bad);
  }
  TMemIniFile Mem(Bad);
  // TMemIniFile does not touch the disk on write, so the failure only shows in UpdateFile.
  Mem.WriteString(u"S", u"k", u"v");  // in memory only
  EXPECT_THROW(Mem.UpdateFile(), EIniFileException);
}

namespace {

// The folder's entries other than the INI files named (temporary files left behind show here).
std::vector<std::string> Leftovers(const std::string& Dir,
                                   std::initializer_list<const char*> Expected) {
  // Lists every entry in the folder except the fixture's "registry" folder and the names passed
  // in, so any temporary or lock file left behind makes the result non-empty.
  std::vector<std::string> Out;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    std::string Name = E.path().filename().string();
    bool Known = Name == "registry";
    for (const char* X : Expected) Known = Known || Name == X;
    if (!Known) Out.push_back(Name);
  }
  return Out;
}

}  // namespace

// A save that cannot finish (a full disk; a file size limit stands in for it) leaves the old
// file whole and no temporary file, for both kinds of INI file.
TEST_F(IniFilesTest, FailedSaveLeavesTheOldFileWhole) {
  const std::string Old = "[A]\r\nkeep=1\r\nmore=2\r\n";
  for (bool Mem : {false, true}) {
    SCOPED_TRACE(Mem ? "TMemIniFile" : "TIniFile");
    Put("full.ini", Old);
    // A child process is used so that the file-size limit and the ignored signal never affect the
    // test runner.
    pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // An 8-byte limit is below the size of any save of this file; Old alone is 21 bytes.
      struct rlimit Limit {
        8, 8
      };
      ::setrlimit(RLIMIT_FSIZE, &Limit);
      // The exit code is 0 only when EIniFileException is caught. No exception gives 1, and any
      // other exception ends the child abnormally, which fails WIFEXITED.
      int Rc = 1;
      try {
        if (Mem) {
          TMemIniFile Ini(Path("full.ini"));
          Ini.WriteString(u"A", u"big", String(200, u'x'));
          Ini.UpdateFile();
        } else {
          TIniFile(Path("full.ini")).WriteString(u"A", u"big", String(200, u'x'));
        }
      } catch (const EIniFileException&) {
        Rc = 0;
      }
      ::_exit(Rc);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << "the failed save was not reported";
    // After the failure the original bytes must still be there, with nothing left beside the file.
    EXPECT_EQ(Get("full.ini"), Old);
    EXPECT_EQ(Leftovers(FDir, {"full.ini"}), std::vector<std::string>{});
  }
}

// A save through a symbolic link replaces the link's target and keeps its permission bits.
TEST_F(IniFilesTest, SavesKeepLinksAndPermissions) {
  Put("real.ini", "[A]\r\nx=1\r\n");
  // The 0640 mode is checked on the target after the save, together with the link still being a
  // link.
  ASSERT_EQ(::chmod((FDir + "/real.ini").c_str(), 0640), 0);
  ASSERT_EQ(::symlink((FDir + "/real.ini").c_str(), (FDir + "/link.ini").c_str()), 0);
  TIniFile(Path("link.ini")).WriteString(u"A", u"y", u"2");
  struct stat St;
  ASSERT_EQ(::lstat((FDir + "/link.ini").c_str(), &St), 0);
  EXPECT_TRUE(S_ISLNK(St.st_mode));
  ASSERT_EQ(::stat((FDir + "/real.ini").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(Get("real.ini"), "[A]\r\nx=1\r\ny=2\r\n");
}

// Three processes write distinct keys into one file at once while this one reads a key that
// is there all along: every key survives and no read misses the old one.
TEST_F(IniFilesTest, ProcessesWritingAtOnceKeepEachOthersKeys) {
  Put("shared.ini", "[Main]\r\nexisting=yes\r\n");
  // 3 writers times 30 keys each is 90 new keys, plus "existing", so 91 names are expected.
  constexpr int Writers = 3, Keys = 30;
  std::vector<pid_t> Children;
  for (int w = 0; w < Writers; ++w) {
    pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      int Rc = 0;
      try {
        TIniFile Ini(Path("shared.ini"));
        for (int k = 0; k < Keys; ++k)
          Ini.WriteInteger(u"Main", Utf8ToString("w" + std::to_string(w) + "k" + std::to_string(k)),
                           k);
      } catch (...) {
        // The parent does not check exit codes; a failed writer shows up as missing keys in the
        // final count.
        Rc = 3;
      }
      ::_exit(Rc);
    }
    Children.push_back(Child);
  }
  int Misses = 0, Reads = 0;
  TIniFile Reader(Path("shared.ini"));
  for (;;) {
    bool Running = false;
    // waitpid with WNOHANG returns 0 only while a child is still running. A child already reaped
    // returns -1 and counts as finished, and the loop makes one more read after the last writer
    // ends.
    for (pid_t C : Children) Running = Running || ::waitpid(C, nullptr, WNOHANG) == 0;
    if (Reader.ReadString(u"Main", u"existing", u"") != u"yes") ++Misses;
    ++Reads;
    if (!Running) break;
  }
  // Reaps any children the polling loop did not collect.
  for (pid_t C : Children) ::waitpid(C, nullptr, 0);
  EXPECT_EQ(Misses, 0) << "of " << Reads << " reads";
  TStringList Names;
  TIniFile(Path("shared.ini")).ReadSection(u"Main", &Names);
  EXPECT_EQ(Names.Count(), 1 + Writers * Keys);
  // The lock is on the file itself: nothing is left beside it.
  EXPECT_EQ(Leftovers(FDir, {"shared.ini"}), std::vector<std::string>{});
}

// A write leaves the INI file and nothing else; a change to a missing file that changes nothing
// (deleting what is not there) leaves no file at all.
TEST_F(IniFilesTest, WritesLeaveNoLockFiles) {
  // DeleteKey and EraseSection on a file that does not exist must not create it; Leftovers then
  // shows that only a.ini and m.ini exist.
  TIniFile(Path("a.ini")).WriteString(u"S", u"k", u"v");
  TIniFile(Path("none.ini")).DeleteKey(u"S", u"k");
  TIniFile(Path("none.ini")).EraseSection(u"S");
  {
    TMemIniFile Mem(Path("m.ini"));
    Mem.WriteString(u"S", u"k", u"v");
    Mem.UpdateFile();
  }
  EXPECT_EQ(TIniFile(Path("a.ini")).ReadString(u"S", u"k", u""), u"v");
  EXPECT_EQ(TIniFile(Path("none.ini")).ReadString(u"S", u"k", u"none"), u"none");
  EXPECT_EQ(Get("m.ini"), "[S]\r\nk=v\r\n");
  EXPECT_EQ(Leftovers(FDir, {"a.ini", "m.ini"}), std::vector<std::string>{});
}

// A name or value that would add a line, a section or a key is refused and the file stays.
TEST_F(IniFilesTest, NamesAndValuesThatWouldAddLinesAreRefused) {
  const std::string Text = "[A]\r\nk=v\r\n";
  struct TCase {
    const char16_t* Section;
    const char16_t* Ident;
    const char16_t* Value;
  };
  // Covers CR or LF in a value or a name, "=" in a name, a name that starts with "[" even after
  // blanks, and "]" in a section name.
  const TCase Cases[] = {
      {u"A", u"k", u"v\r\n[Evil]\r\nx=1"},
      {u"A", u"k", u"v\nx=1"},
      {u"A", u"k", u"v\rx"},
      {u"A", u"new\nline", u"v"},
      {u"A", u"k=1", u"v"},
      {u"A", u"[Evil]", u"v"},
      {u"A", u" [Evil]", u"v"},
      {u"A]\r\n[Evil", u"k", u"v"},
      {u"A]x", u"k", u"v"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(String(C.Section) + u"|" + C.Ident + u"|" + C.Value));
    // The file is rewritten for each case so that one case cannot leak into the next.
    Put("safe.ini", Text);
    EXPECT_EQ(testsupport::MessageOf<EIniFileException>(
                  [&] { TIniFile(Path("safe.ini")).WriteString(C.Section, C.Ident, C.Value); }),
              u"The parameter is incorrect.");
    TMemIniFile Mem(Path("safe.ini"));
    EXPECT_EQ(testsupport::MessageOf<EIniFileException>(
                  [&] { Mem.WriteString(C.Section, C.Ident, C.Value); }),
              u"The parameter is incorrect.");
    // The refused write never reached Mem's copy, so saving it must reproduce Text exactly.
    Mem.UpdateFile();
    EXPECT_EQ(Get("safe.ini"), Text);
  }
  // Blanks, "=" in a value and "[" inside a key are ordinary text.
  TIniFile Ini(Path("safe.ini"));
  // The section holds a blank, the key holds brackets that are not at its start, and the value
  // holds "=" and "]"; all are accepted and read back unchanged.
  Ini.WriteString(u"A b", u"x[1]", u"a=b ]");
  EXPECT_EQ(Ini.ReadString(u"A b", u"x[1]", u""), u"a=b ]");
}

TEST_F(IniFilesTest, ClassMetadata) {
  TIniFile Ini(Path("m.ini"));
  TMemIniFile Mem(Path("m.ini"));
  EXPECT_EQ(Ini.ClassName(), u"TIniFile");
  EXPECT_EQ(Mem.ClassName(), u"TMemIniFile");
  // InheritsFrom is checked both with a class record and with a class name.
  EXPECT_TRUE(Mem.InheritsFrom(TCustomIniFile::StaticClass()));
  EXPECT_TRUE(Ini.InheritsFrom(u"TObject"));
  EXPECT_FALSE(Ini.InheritsFrom(TMemIniFile::StaticClass()));
  EXPECT_EQ(TCustomIniFile::StaticClass()->ClassParent(), TObject::StaticClass());
}
