/*
 * Tests the path-text, wildcard, search, file-service, program-information and drive-map functions
 * that let backslash and drive-letter paths work on Linux. A global gtest environment points the
 * registry store at a temporary folder through MORVELT_REGISTRY_DIR before the first test runs.
 * The FilesTest fixture gives each test its own temporary folder and puts the current directory
 * back afterwards, because several tests change it. P builds paths in the program's backslash
 * form, while Write and Read reach the same files through plain Linux paths. The drive-map test
 * writes and deletes registry keys through TRegistry and checks how ResolvePath and the file
 * services follow those changes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "Files.h"
#include "Registry.h"
#include "TestSandbox.h"

namespace {

// The registry store of this test program lives in a folder of its own, set before anything
// reads the store.
class HermeticRegistry : public ::testing::Environment {
public:
  // Dir is built before Env so the folder exists when the variable names it. gtest runs this SetUp
  // before any test, so the store folder is in place before anything reads the store.
  void SetUp() override {
    Dir.emplace("morvelt-reg");
    Env.emplace("MORVELT_REGISTRY_DIR", Dir->Path());
  }
  // Env is released before Dir, the reverse of the order in SetUp.
  void TearDown() override {
    Env.reset();
    Dir.reset();
  }
  // std::optional lets both members be built in SetUp rather than when the environment object is
  // created at static initialisation.
  std::optional<testsupport::TempDir> Dir;
  std::optional<testsupport::ScopedEnv> Env;
};
::testing::Environment* const RegistryEnv =
    ::testing::AddGlobalTestEnvironment(new HermeticRegistry);

using testsupport::U8;

// A private folder per test, removed afterwards; the current folder is put back too.
class FilesTest : public ::testing::Test {
protected:
  // Tests call std::filesystem::current_path and SetCurrentDir into folders under Root, which is
  // deleted along with FTemp. TearDown therefore returns to the saved folder.
  void SetUp() override { Saved = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(Saved); }
  // Root + "/" + rel, in the program's form ("\" separators after the Linux root).
  String P(const std::string& Rel) const {
    // Example: with Root "/tmp/x", P("a/b.txt") gives "/tmp/x\a\b.txt". Root keeps its Linux
    // slashes, and only the relative part is switched to backslashes.
    std::string R = Rel;
    std::replace(R.begin(), R.end(), '/', '\\');
    return Utf8ToString(Root + "\\" + R);
  }
  void Write(const std::string& Rel, const std::string& Text) const {
    std::ofstream(Root + "/" + Rel, std::ios::binary) << Text;
  }
  std::string Read(const std::string& Rel) const {
    std::ifstream In(Root + "/" + Rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  testsupport::TempDir FTemp{"morvelt-files"};
  // Root is a reference into FTemp, so FTemp must stay declared above it; members are built in
  // declaration order.
  const std::string& Root = FTemp.Path();
  std::filesystem::path Saved;
};

}  // namespace

TEST(PathText, SplitsWithBothSeparatorsAndDrives) {
  struct Case {
    String In, Path, Dir, Name, Ext, Drive;
  };
  // Each row gives the input, then the expected path with its trailing separator, folder, name,
  // extension and drive. "c:" alone counts as a drive. A root such as "C:\" keeps its separator
  // even as the folder. A UNC path reports "\\server\share" as its drive. The empty input gives
  // empty results throughout.
  const Case Cases[] = {
      {u"C:\\data\\base\\vesk.gdb", u"C:\\data\\base\\", u"C:\\data\\base", u"vesk.gdb", u".gdb",
       u"C:"},
      {u"/opt/morvelt/data\\Vesk.set", u"/opt/morvelt/data\\", u"/opt/morvelt/data", u"Vesk.set",
       u".set", u""},
      {u"c:ridero.exe", u"c:", u"c:", u"ridero.exe", u".exe", u"c:"},
      {u"C:\\x", u"C:\\", u"C:\\", u"x", u"", u"C:"},
      {u"\\ridero.exe", u"\\", u"\\", u"ridero.exe", u".exe", u""},
      {u"/usr/bin/", u"/usr/bin/", u"/usr/bin", u"", u"", u""},
      {u"dir.v2\\noext", u"dir.v2\\", u"dir.v2", u"noext", u"", u""},
      {u"a.tar.gz", u"", u"", u"a.tar.gz", u".gz", u""},
      {u"\\\\server\\share\\in\\f.dss", u"\\\\server\\share\\in\\", u"\\\\server\\share\\in",
       u"f.dss", u".dss", u"\\\\server\\share"},
      {u"", u"", u"", u"", u"", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(U8(C.In));
    EXPECT_EQ(ExtractFilePath(C.In), C.Path);
    EXPECT_EQ(ExtractFileDir(C.In), C.Dir);
    EXPECT_EQ(ExtractFileName(C.In), C.Name);
    EXPECT_EQ(ExtractFileExt(C.In), C.Ext);
    EXPECT_EQ(ExtractFileDrive(C.In), C.Drive);
  }
}

TEST(PathText, ChangesExtensionsAndTrailingSeparators) {
  EXPECT_EQ(ChangeFileExt(u"C:\\in\\f.txt", u".cry"), u"C:\\in\\f.cry");
  // The extension is searched only in the last name, so the folder "in.d" is left alone and ".cry"
  // is appended.
  EXPECT_EQ(ChangeFileExt(u"C:\\in.d\\f", u".cry"),
            u"C:\\in.d\\f.cry");  // the folder's dot is no extension
  // An empty new extension drops only the last extension: "a.b.c" keeps ".b".
  EXPECT_EQ(ChangeFileExt(u"a.b.c", u""), u"a.b");

  // In these rows the added separator is a slash only where the path's separators are slashes.
  // Otherwise, including a path with no separator at all, a backslash is added. A path that
  // already ends in either separator is returned unchanged.
  const std::pair<String, String> Include[] = {
      {u"C:\\in", u"C:\\in\\"},
      {u"C:\\in\\", u"C:\\in\\"},
      {u"/tmp", u"/tmp/"},
      {u"/tmp/", u"/tmp/"},
      {u"/opt/x\\data", u"/opt/x\\data\\"},
      {u"rel", u"rel\\"},
      {u"", u"\\"},
  };
  for (const auto& [In, Out] : Include) EXPECT_EQ(IncludeTrailingPathDelimiter(In), Out) << U8(In);
  EXPECT_EQ(IncludeTrailingBackslash(u"C:\\in"), u"C:\\in\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"C:\\in\\"), u"C:\\in");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/tmp/"), u"/tmp");
  EXPECT_EQ(ExcludeTrailingBackslash(u"C:\\in"), u"C:\\in");
  // The index is 1-based: "/" is the second character of "a/b". Position 4 is past the end and
  // gives false.
  EXPECT_TRUE(IsPathDelimiter(u"a/b", 2));
  EXPECT_FALSE(IsPathDelimiter(u"a/b", 4));
}

TEST(Wildcards, FollowThePlatformRules) {
  struct Case {
    const char16_t* Name;
    const char16_t* Pattern;
    bool Match;
  };
  const Case Cases[] = {
      {u"report.TXT", u"*.txt", true},     // case does not matter
      {u"Šifra.dss", u"šIFRA.DSS", true},  // not for Czech letters either
      {u"README", u"*.*", true},           // "*.*" takes names without a dot
      {u"a.b.c", u"*.*", true},
      {u".hidden", u"*.*", true},
      {u"README", u"*", true},
      {u"SC012345", u"sc*.*", true},  // ".*" at the end also takes the name without a dot
      {u"SC01.A", u"sc*.*", true},
      {u"XSC01", u"sc*.*", false},
      {u"README", u"*.", true},  // "*." = no extension
      {u"read.me", u"*.", false},
      {u"abc", u"a*.", true},
      {u"f1.dss", u"f?.dss", true},
      {u"f12.dss", u"f?.dss", false},
      {u"f.dss", u"f?.dss", false},
      {u"x.dss", u"*.dss", true},
      {u"x.dssx", u"*.dss", false},
      {u"x.dss.bak", u"*.dss", false},
      {u"[a].txt", u"[a].txt", true},  // only * and ? are special
      {u"a.txt", u"[a].txt", false},
      {u"abcabd", u"*ab?", true},
      {u"", u"*", true},
      {u"a", u"", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MatchesWildcard(C.Name, C.Pattern), C.Match) << U8(C.Name) << " ~ " << U8(C.Pattern);
}

// ResolvePath returns Linux paths as std::string. Backslashes become slashes, runs of separators
// collapse to one, a trailing separator is kept, and relative input is joined to the current
// folder.
TEST_F(FilesTest, ResolvesSeparatorsAndRelativePaths) {
  std::filesystem::current_path(Root);
  EXPECT_EQ(ResolvePath(u"data\\base\\vesk.gdb"), Root + "/data/base/vesk.gdb");
  EXPECT_EQ(ResolvePath(u"data//x\\\\y/"), Root + "/data/x/y/");
  EXPECT_EQ(ResolvePath(u"/opt/morvelt/data\\Vesk.set"), "/opt/morvelt/data/Vesk.set");
  EXPECT_EQ(ResolvePath(u"\\ridero.exe"), "/ridero.exe");
  EXPECT_EQ(ResolvePath(u"Šifry\\ž.txt"), Root + "/Šifry/ž.txt");
  EXPECT_EQ(ResolvePath(u""), "");
}

TEST_F(FilesTest, CreatesCopiesRenamesAndDeletes) {
  // ForceDirectories creates every missing level and succeeds when the folder already exists.
  // CreateDir creates one level only and fails if that level exists or its parent is missing.
  EXPECT_TRUE(ForceDirectories(P("NaInkaso/Vstup")));
  EXPECT_TRUE(ForceDirectories(P("NaInkaso/Vstup")));  // existing: still true
  EXPECT_TRUE(DirectoryExists(P("NaInkaso")));
  EXPECT_FALSE(FileExists(P("NaInkaso")));
  EXPECT_TRUE(CreateDir(P("ZInkasa")));
  EXPECT_FALSE(CreateDir(P("ZInkasa")));
  EXPECT_FALSE(CreateDir(P("no/such/level")));

  Write("a.txt", "first");
  Write("b.txt", "second");
  EXPECT_TRUE(FileExists(P("a.txt")));
  EXPECT_FALSE(DirectoryExists(P("a.txt")));
  // FileSize returns -1 both for a missing path and for a folder, so -1 does not say which case it
  // was.
  EXPECT_EQ(FileSize(P("a.txt")), 5);
  EXPECT_EQ(FileSize(P("missing.txt")), -1);
  EXPECT_EQ(FileSize(P("NaInkaso")), -1);

  // The third argument forbids overwriting, so an existing target makes the copy fail and leaves
  // the target untouched.
  EXPECT_FALSE(CopyFile(P("a.txt"), P("b.txt"), true));  // target exists
  EXPECT_EQ(Read("b.txt"), "second");
  EXPECT_TRUE(CopyFile(P("a.txt"), P("b.txt"), false));
  EXPECT_EQ(Read("b.txt"), "first");
  EXPECT_TRUE(CopyFile(P("a.txt"), P("NaInkaso/Vstup/c.txt"), true));
  EXPECT_EQ(Read("NaInkaso/Vstup/c.txt"), "first");
  EXPECT_FALSE(CopyFile(P("a.txt"), P("a.txt"), false));  // onto itself: refused, not emptied
  EXPECT_EQ(Read("a.txt"), "first");
  EXPECT_FALSE(CopyFile(P("missing.txt"), P("d.txt"), false));
  EXPECT_FALSE(FileExists(P("d.txt")));

  EXPECT_FALSE(RenameFile(P("a.txt"), P("b.txt")));  // never replaces
  EXPECT_EQ(Read("b.txt"), "first");
  EXPECT_TRUE(RenameFile(P("a.txt"), P("ZInkasa/a2.txt")));
  EXPECT_FALSE(FileExists(P("a.txt")));
  EXPECT_TRUE(FileExists(P("ZInkasa/a2.txt")));

  EXPECT_FALSE(RemoveDir(P("ZInkasa")));  // not empty
  EXPECT_TRUE(DeleteFile(P("ZInkasa/a2.txt")));
  EXPECT_FALSE(DeleteFile(P("ZInkasa/a2.txt")));
  EXPECT_FALSE(DeleteFile(P("NaInkaso")));  // a folder is no file
  EXPECT_TRUE(RemoveDir(P("ZInkasa")));
  EXPECT_FALSE(DirectoryExists(P("ZInkasa")));
}

// TDateTime counts days, so 40000 is a lower bound on any file written by this test.
TEST_F(FilesTest, FileTimesAndCopyKeepsTheTime) {
  Write("t.txt", "x");
  TDateTime Age = FileAge(P("t.txt"));
  EXPECT_GT(Age, 40000.0);  // some time after 2009
  EXPECT_EQ(FileAge(P("missing")), -1);
  TDateTime Out = 0;
  EXPECT_FALSE(FileAge(P("missing"), Out));

  // 2024-02-29 13:45:30 local time, as days since 1899-12-30.
  const TDateTime Leap = 45351.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
  ASSERT_TRUE(FileSetDate(P("t.txt"), Leap));
  // A tolerance of 1e-8 days is under one millisecond. Setting the time and reading it back must
  // agree to that precision.
  EXPECT_NEAR(FileAge(P("t.txt")), Leap, 1e-8);
  ASSERT_TRUE(CopyFile(P("t.txt"), P("u.txt"), true));
  // CopyFile carries the source's modification time over to the copy.
  EXPECT_NEAR(FileAge(P("u.txt")), Leap, 1e-8);

  // The packed form keeps even seconds.
  Integer Packed = DateTimeToFileDate(Leap);
  // In the packed date the top seven bits hold the year counted from 1980, so 2024 gives 44. The
  // time 13:45:30 has an even seconds value, so converting back returns Leap exactly.
  EXPECT_EQ(static_cast<Cardinal>(Packed) >> 25, 44u);
  EXPECT_NEAR(FileDateToDateTime(Packed), Leap, 1e-8);
  EXPECT_EQ(DateTimeToFileDate(1.0), 0);  // before 1980 there is no packed form
}

TEST_F(FilesTest, CurrentFolderAndExpandFileName) {
  ASSERT_TRUE(ForceDirectories(P("w/x")));
  // GetCurrentDir reports the Linux form of the folder, so the relative cases below resolve
  // against Root + "/w".
  ASSERT_TRUE(SetCurrentDir(P("w")));
  EXPECT_EQ(U8(GetCurrentDir()), Root + "/w");
  EXPECT_FALSE(SetCurrentDir(P("nothing")));
  // Linux-rooted input keeps its slashes, and ".." at "/" is dropped. Drive input comes back with
  // backslashes, whichever separator it used, and "C:" alone gains its root separator.
  const std::pair<String, std::string> Cases[] = {
      {u"x\\..\\y\\f.txt", Root + "/w/y/f.txt"},
      {u".\\x\\", Root + "/w/x/"},
      {u"/a/./b/../c", "/a/c"},
      {u"/../a", "/a"},
      {u"C:\\in\\..\\out\\f.dss", "C:\\out\\f.dss"},
      {u"c:/in/./f", "c:\\in\\f"},
      {u"C:", "C:\\"},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(U8(ExpandFileName(In)), Out) << U8(In);
}

TEST_F(FilesTest, FindsWithPatternAndAttributes) {
  Write("a.TXT", "1");
  Write("b.txt", "22");
  Write("README", "333");
  Write(".hidden", "");
  ASSERT_TRUE(CreateDir(P("sub")));
  ASSERT_TRUE(CreateDir(P("sub.d")));

  // Collects names until FindFirst or FindNext returns non-zero. FindClose runs even when
  // FindFirst failed, so a search that finds nothing is also closed.
  auto Names = [&](const String& Pattern, Integer Attr) {
    std::set<std::string> R;
    TSearchRec F;
    for (Integer Rc = FindFirst(P("") + Pattern, Attr, F); Rc == 0; Rc = FindNext(F))
      R.insert(U8(F.Name));
    FindClose(F);
    return R;
  };
  using Names_t = std::set<std::string>;
  // With an attribute mask of 0, dot-named (hidden) files and folders are left out. faHidden adds
  // ".hidden", and faDirectory adds folders including "." and "..".
  EXPECT_EQ(Names(u"*.txt", faAnyFile & ~faDirectory), (Names_t{"a.TXT", "b.txt"}));
  EXPECT_EQ(Names(u"*.*", 0), (Names_t{"a.TXT", "b.txt", "README"}));
  EXPECT_EQ(Names(u"*.*", faHidden), (Names_t{"a.TXT", "b.txt", "README", ".hidden"}));
  EXPECT_EQ(Names(u"*.*", faDirectory),
            (Names_t{"a.TXT", "b.txt", "README", "sub", "sub.d", ".", ".."}));
  // "*." keeps only names with no dot. That matches README and sub, but not sub.d, "." or "..".
  EXPECT_EQ(Names(u"*.", faDirectory), (Names_t{"README", "sub"}));
  // A name without wildcards still matches regardless of case.
  EXPECT_EQ(Names(u"readme", 0), (Names_t{"README"}));

  TSearchRec F;
  ASSERT_EQ(FindFirst(P("b.txt"), faAnyFile, F), 0);
  EXPECT_EQ(F.Size, 2);
  // A plain file is reported with faArchive set, and with neither faDirectory nor faHidden.
  EXPECT_EQ(F.Attr & (faDirectory | faHidden), 0);
  EXPECT_NE(F.Attr & faArchive, 0);
  EXPECT_NEAR(F.TimeStamp, FileAge(P("b.txt")), 1e-8);
  EXPECT_EQ(FindNext(F), ERROR_NO_MORE_FILES);
  FindClose(F);
  ASSERT_EQ(FindFirst(P("su*"), faDirectory, F), 0);
  EXPECT_NE(F.Attr & faDirectory, 0);
  FindClose(F);

  EXPECT_EQ(FindFirst(P("*.dss"), faAnyFile, F), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirst(P("nofolder/*.*"), faAnyFile, F), ERROR_PATH_NOT_FOUND);
  // After a failed FindFirst, FindNext reports the end of the search instead of continuing an
  // earlier one.
  EXPECT_EQ(FindNext(F), ERROR_NO_MORE_FILES);  // after a failed FindFirst

  ::chmod((Root + "/README").c_str(), 0444);
  ASSERT_EQ(FindFirst(P("README"), 0, F), 0);
  EXPECT_NE(F.Attr & faReadOnly, 0);
  FindClose(F);
}

// Sorting ignores case. "A.dss" comes before "a2.dss" because '.' sorts below '2'. The folder
// D.dss is included because faDirectory is asked for, and a missing folder gives an empty list
// rather than an error.
TEST_F(FilesTest, SortedEnumerationIgnoresCase) {
  for (const char* N : {"b.dss", "A.dss", "c.DSS", "a2.dss", "x.txt"}) Write(N, "");
  ASSERT_TRUE(CreateDir(P("D.dss")));
  std::vector<std::string> Got;
  for (const TSearchRec& R : FindSorted(P("*.dss"), faDirectory)) Got.push_back(U8(R.Name));
  EXPECT_EQ(Got, (std::vector<std::string>{"A.dss", "a2.dss", "b.dss", "c.DSS", "D.dss"}));
  EXPECT_TRUE(FindSorted(P("none/*.*"), faAnyFile).empty());
}

TEST(Program, CommandLineAndExecutable) {
  char Buf[4096];
  // readlink does not add a terminating NUL, so the string is built from the returned length N.
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf);
  ASSERT_GT(N, 0);
  const std::string Exe(Buf, static_cast<std::size_t>(N));
  EXPECT_EQ(U8(ExeName()), Exe);
  // ExeFolder is the executable's folder with its trailing slash kept.
  EXPECT_EQ(U8(ExeFolder()), Exe.substr(0, Exe.rfind('/') + 1));

  const char* Argv[] = {"whatever-argv0", "DSB000001", "Šifra 1"};
  // argv[0] is ignored for ParamStr(0), which always reports the running executable. Indices
  // outside 0..ParamCount give an empty string.
  SetCommandLine(3, Argv);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(U8(ParamStr(0)), Exe);  // always the running file
  EXPECT_EQ(ParamStr(1), u"DSB000001");
  EXPECT_EQ(ParamStr(2), u"Šifra 1");
  EXPECT_EQ(ParamStr(3), u"");
  EXPECT_EQ(ParamStr(-1), u"");
  SetCommandLine(1, Argv);
  EXPECT_EQ(ParamCount(), 0);

  String Temp = GetTempDir();
  // The temporary folder is returned with a trailing slash.
  EXPECT_EQ(Temp.back(), u'/');
  EXPECT_TRUE(DirectoryExists(Temp));
}

TEST_F(FilesTest, DriveLettersGoThroughTheDriveMap) {
  // Without a map every drive is the Linux root; "X:" alone is the drive's root too.
  const std::pair<String, std::string> Defaults[] = {
      {u"C:\\tmp\\x.txt", "/tmp/x.txt"}, {u"c:", "/"}, {u"D:foo\\bar", "/foo/bar"}, {u"z:\\", "/"}};
  for (const auto& [In, Out] : Defaults) EXPECT_EQ(ResolvePath(In), Out) << U8(In);

  {
    // Each TRegistry lives in its own block, so it is gone before any path is resolved against the
    // map.
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Drives", true));
    Reg.WriteString(u"C", Utf8ToString(Root + "/win-c"));
    Reg.WriteString(u"d", Utf8ToString(Root + "/win-d/"));  // names are found in any case
    Reg.WriteInteger(u"E", 5);                              // no folder: stays "/"
    Reg.WriteString(u"F", u"");
  }
  // The map is read again because the store changed; no reload needed.
  const std::pair<String, std::string> Mapped[] = {
      {u"c:\\data\\base\\vesk.gdb", Root + "/win-c/data/base/vesk.gdb"},
      {u"C:", Root + "/win-c"},
      {u"C:ridero.exe", Root + "/win-c/ridero.exe"},
      {u"D:\\in/", Root + "/win-d/in/"},
      // Once a map names a folder, a letter it does not give is no drive: nothing is there.
      {u"E:\\x", ""},
      {u"F:\\x", ""},
      {u"G:\\x", ""},
      {u"g:", ""},
      // ".." at a drive's root stays there: no drive path leaves its mapped folder.
      {u"C:\\..\\outside", Root + "/win-c/outside"},
      {u"C:\\a\\..\\..\\..\\b\\.\\c", Root + "/win-c/b/c"},
      {u"C:..\\x", Root + "/win-c/x"},
      {u"c:\\data\\..", Root + "/win-c"},
      {u"C:\\", Root + "/win-c/"},
      {u"G:\\..\\..\\etc", ""},
  };
  for (const auto& [In, Out] : Mapped) EXPECT_EQ(ResolvePath(In), Out) << U8(In);
  // A character that is not a letter maps to "/" even with a map present. A letter that the map
  // does not name maps to "", so FileExists finds nothing for it.
  EXPECT_EQ(DriveRoot(u'1'), "/");
  EXPECT_EQ(DriveRoot(u'g'), "");
  EXPECT_FALSE(FileExists(u"G:\\etc\\hostname"));
  // Only whole path components count: "win-cc" is not inside the mapped "win-c".
  EXPECT_EQ(MappedDriveFolder(Root + "/win-c/a/b"), Root + "/win-c");
  EXPECT_EQ(MappedDriveFolder(Root + "/win-cc"), "");
  EXPECT_EQ(MappedDriveFolder("/etc"), "");

  // A relative path from inside a drive's folder is on that drive: ".." stops at its root.
  ASSERT_TRUE(ForceDirectories(u"C:\\data\\sub"));
  ASSERT_TRUE(SetCurrentDir(u"C:\\data"));
  const std::pair<String, std::string> Relative[] = {
      {u"sub\\f.txt", Root + "/win-c/data/sub/f.txt"},
      {u"..\\x", Root + "/win-c/x"},
      {u"..\\..\\..\\outside\\f.txt", Root + "/win-c/outside/f.txt"},
      {u"..", Root + "/win-c"},
  };
  for (const auto& [In, Out] : Relative) EXPECT_EQ(ResolvePath(In), Out) << U8(In);
  // Outside every mapped folder relative paths stay as they were.
  ASSERT_TRUE(SetCurrentDir(Utf8ToString(Root)));
  // Outside mapped folders ".." is neither clamped nor folded: Root + "/../x" comes back as
  // written.
  EXPECT_EQ(ResolvePath(u"..\\x"), Root + "/../x");

  // File services take the drive form.
  ASSERT_TRUE(ForceDirectories(u"C:\\NaInkaso\\Vstup"));
  EXPECT_TRUE(std::filesystem::is_directory(Root + "/win-c/NaInkaso/Vstup"));
  Write("win-c/NaInkaso/f.dss", "abc");
  EXPECT_TRUE(FileExists(u"c:\\NaInkaso\\f.dss"));
  EXPECT_EQ(FileSize(u"C:/NaInkaso/f.dss"), 3);
  std::set<std::string> Found;
  for (const TSearchRec& R : FindSorted(u"C:\\NaInkaso\\*.*", faDirectory))
    Found.insert(U8(R.Name));
  EXPECT_EQ(Found, (std::set<std::string>{"Vstup", "f.dss"}));

  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Drives", false));
    // Rewriting the value of C takes effect on the next ResolvePath call without ReloadDriveMap.
    Reg.WriteString(u"C", Utf8ToString(Root + "/other-c"));
  }
  EXPECT_EQ(ResolvePath(u"C:\\a"), Root + "/other-c/a");
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.DeleteKey(u"Software\\Morvelt\\Drives"));
  }
  // After the whole key is deleted, ReloadDriveMap is called, and C: falls back to the Linux root.
  ReloadDriveMap();
  EXPECT_EQ(ResolvePath(u"C:\\a"), "/a");
}
