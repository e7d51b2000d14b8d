// Helper routines: the scrambler and its text form, text forms of geometry, string utilities,
// the case table, shortened file names, numbers and opening links.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "ExceptionText.h"
#include "Guards.h"
#include "TestSandbox.h"
#include "VLKProcs.h"
#include "VLKStrings.h"
#include "VLKSysIn.h"
#include "VLKUnicode.h"

TEST(Scrambler, RoundTripAndFeedback) {
  RawByteString In = "Heslo 1250: \x8a\x9a\xe8 \x00\x01\xff end";
  for (Integer Key : {0, 40172, 0x00FF, 0x12345}) {
    RawByteString E = VLKAnsiEncode(In, Key);
    EXPECT_EQ(E.size(), In.size());
    EXPECT_EQ(VLKAnsiDecode(E, Key), In);
  }
  // A key whose high byte is 0 leaves the first byte as it is.
  EXPECT_EQ(VLKAnsiEncode("Q", 0x00AB)[0], 'Q');
  // Changing one byte changes that output byte and, through the feedback, the ones after it.
  RawByteString A = VLKAnsiEncode("abcdef", 40172), B = VLKAnsiEncode("abXdef", 40172);
  EXPECT_EQ(A.substr(0, 2), B.substr(0, 2));
  EXPECT_NE(A[2], B[2]);
  EXPECT_NE(A.substr(3), B.substr(3));
  EXPECT_EQ(VLKDecode(VLKEncode(u"Žluťoučký kůň", 40172), 40172), u"Žluťoučký kůň");
}

TEST(Scrambler, SixBitTextForm) {
  EXPECT_EQ(VLKAnsiEncode64("abc"), "3:HF9S");  // $616263 in four 6-bit fields, each + 48
  RawByteString E = VLKAnsiEncode64("");
  EXPECT_EQ(E.substr(0, 2), "0:");
  EXPECT_EQ(E.size(), 6u);
  EXPECT_EQ(VLKAnsiDecode64(E), "");
  for (const RawByteString& S :
       {RawByteString("a"), RawByteString("ab"), RawByteString("\x00\xff\r\n=;", 6)}) {
    RawByteString T = VLKAnsiEncode64(S);
    for (char C : T.substr(T.find(':') + 1)) EXPECT_TRUE(C >= '0' && C <= 'o');
    EXPECT_EQ(VLKAnsiDecode64(T), S);
  }
  EXPECT_THROW(VLKAnsiDecode64(":XF9c"), EConvertError);
  EXPECT_THROW(VLKAnsiDecode64(""), EConvertError);
  EXPECT_EQ(VLKAnsiDecode64("0:"), "");
}

TEST(StringForms, RectsPointsAndLists) {
  EXPECT_EQ(VLKRectToString({1, -2, 30, 40}), u"1,-2,30,40");
  EXPECT_EQ(VLKStringToRect(u"1,-2,30,40"), (TRect{1, -2, 30, 40}));
  EXPECT_EQ(VLKStringToRect(u"1,2,3"), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(VLKStringToRect(u"1,2,3,x"), (TRect{1, 2, 3, 0}));
  EXPECT_EQ(VLKStringToPoint(u" 12 , 7 "), (TPoint{12, 7}));
  EXPECT_EQ(VLKStringToPoint(u",7"), (TPoint{0, 0}));
  EXPECT_EQ(VLKStringToPoint(u"7,"), (TPoint{0, 0}));
  TStringList L;
  VLKParseToStrList(u"a,,b,", u',', &L);
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Strings(1), u"");
  EXPECT_EQ(L.Strings(2), u"b");
  VLKParseToStrList(u"", u',', &L);
  EXPECT_EQ(L.Count(), 3);  // an empty text leaves the list alone
  EXPECT_EQ(VLKCodeString({u"a", u"b"}, u';'), u"a;b");
}

TEST(StringUtils, Table) {
  EXPECT_EQ(VLKSlashAdd(u""), u"\\");
  EXPECT_EQ(VLKSlashAdd(u"C:\\x\\"), u"C:\\x\\");
  EXPECT_EQ(VLKSlashRemove(u"\\"), u"");
  EXPECT_EQ(VLKSlashRemove(u"a\\"), u"a");
  EXPECT_FALSE(VLKEmpty(u"\t\t"));
  EXPECT_TRUE(VLKEmpty(u"   "));
  EXPECT_EQ(VLKTrim(u"\t a b \r\n"), u"a b");
  EXPECT_EQ(VLKCount(u"a,b,c", u','), 2);
  EXPECT_EQ(VLKBackPos(u'.', u"a.b.c"), 4);
  EXPECT_EQ(VLKGetRightTrimmedString(u"a.b.c", u'.'), u"a.b");
  EXPECT_EQ(VLKFillString(-1, u'x'), u"");
  EXPECT_TRUE(VLKStrStartsWith(u"abc", nullptr));
  EXPECT_FALSE(VLKStrStartsWith(nullptr, u"a"));
  EXPECT_TRUE(VLKStrStartsWith(u"abc", u"ab"));
  EXPECT_TRUE(VLKContainsAt(u"abcd", 2, u"bc"));
  EXPECT_FALSE(VLKContainsAt(u"abcd", 0, u"a"));
  EXPECT_EQ(VLKAnsiPosEx("b", "abcb", 3), 4);
  EXPECT_EQ(VLKAnsiPosEx("b", "abcb", 5), 0);
  // A short stream keeps only the bytes that were read.
  TStringStream S(RawByteString("xyz"));
  RawByteString Out;
  EXPECT_EQ(VLKAnsiStreamToString(&S, 10, Out), 3);
  EXPECT_EQ(Out, "xyz");
}

TEST(CaseTable, RecordsAndConversions) {
  // The Unicode 3.1 case folding of the Basic Multilingual Plane: 816 records.
  EXPECT_EQ(VLKCaseTableCount(), 816);
  const TVLKCaseRecord* T = VLKCaseTable();
  Integer Turkic = 0;
  for (Integer i = 0; i < VLKCaseTableCount(); ++i) Turkic += (T[i].Status & VLKCaseTurkic) != 0;
  EXPECT_EQ(Turkic, 2);
  EXPECT_EQ(VLKUnicodeLower(u"\u0130\u0131"), u"ii");
  EXPECT_EQ(VLKUnicodeUpper(u"\u00DF"), u"\u00DF");
  EXPECT_EQ(VLKUnicodeUpper(u"\u03BC\u03B9i\u0131"), u"\u039C\u0399I\u0131");
  EXPECT_EQ(VLKUpperCase(u"žluťoučký"), u"ŽLUŤOUČKÝ");
  EXPECT_EQ(VLKLowerCase(u"ŽLUŤOUČKÝ Ω"), u"žluťoučký ω");
  EXPECT_EQ(VLKUnicodeUpper(u""), u"");
}

TEST(Procs, NumbersAndGeometry) {
  EXPECT_EQ(VLKExp(2, 10), 1024);
  EXPECT_EQ(VLKExp(7, 0), 1);
  EXPECT_EQ(VLKExp(2, 40), 2147483647);
  EXPECT_EQ(VLKExp(-2, 41), -2147483647 - 1);
  EXPECT_EQ(VLKExp(-10, 12), 2147483647);
  EXPECT_EQ(VLKAffineRect({0, 0, 200, 100}, {10, 10, 110, 110}), (TRect{10, 10, 110, 60}));
  TRect R{0, 0, 100, 50};
  VLKCalcRotRect(R, 90);
  EXPECT_EQ(R, (TRect{0, 0, 50, 100}));
  EXPECT_TRUE(VLKRectinRect({1, 1, 5, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(VLKRectinRect({1, 1, 10, 5}, {0, 0, 10, 10}));
}

TEST(Procs, ShrunkFileName) {
  EXPECT_EQ(VLKShrunkFileName(u"C:\\a\\b\\c\\file.txt", 15), u"C:\\...\\file.txt");
  EXPECT_EQ(VLKShrunkFileName(u"C:\\a\\b\\c\\file.txt", 16), u"C:\\...\\file.txt");
  EXPECT_EQ(VLKShrunkFileName(u"C:\\a\\b\\c\\file.txt", 5), u"file.txt");
  EXPECT_EQ(VLKShrunkFileName(u"C:\\a\\b\\c\\file.txt", 60), u"C:\\a\\b\\c\\file.txt");
}

TEST(Procs, FoldersStayPerUser) {
  testsupport::TempDir Dir;
  testsupport::ScopedEnv Cfg("XDG_CONFIG_HOME", Dir.Path());
  String Win = VLKCreatePathPrefix(ppWindows, true);
  EXPECT_EQ(Win, Utf8ToString(Dir.Path()) + u"/morvelt\\");
  EXPECT_EQ(VLKCreatePathPrefix(ppSystem, false), Utf8ToString(Dir.Path()) + u"/morvelt");
  EXPECT_EQ(VLKCreatePathPrefix(ppFixed, true), u"");
}

TEST(Procs, FireURLOpensOnlyLinks) {
  testsupport::TempDir Dir;
  const std::string Opened = Dir.Sub("opened"), Script = Dir.Sub("opener.sh");
  std::filesystem::create_directory(Opened);
  {
    // Several openers run at once: each writes its line to a hidden file of its own and renames
    // it into place, so a reader sees a line whole or not at all.
    std::ofstream F(Script);
    F << "#!/bin/sh\nt=$(mktemp '" << Opened << "/.XXXXXX') || exit 1\n"
      << "printf '%s|' \"$@\" > \"$t\"\nmv \"$t\" \"$t.line\"\n";
  }
  ::chmod(Script.c_str(), 0755);
  testsupport::ScopedEnv Opener("MORVELT_LINK_OPENER", Script);
  // A file link opens a document that is there; so does a plain path to one (absolute, relative
  // to the working folder, or with a drive letter), as a "file:" link: never a program.
  const std::string Doc = "file://" + Dir.Sub("doc.txt");
  std::ofstream(Dir.Sub("doc.txt")) << "x";
  std::ofstream(Dir.Sub("www.example.org")) << "x";
  const std::string Tool = Dir.Sub("tool");
  std::ofstream(Tool) << "#!/bin/sh\n";
  ::chmod(Tool.c_str(), 0755);
  const auto Saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  auto Back = OnScopeExit([&] { std::filesystem::current_path(Saved); });
  // Without a drive map every letter is the root: "C:" and a Linux absolute path.
  String DrivePath = u"C:" + Utf8ToString(Dir.Sub("doc.txt"));
  std::replace(DrivePath.begin(), DrivePath.end(), u'/', u'\\');
  struct {
    String Text;
    bool Local;
    bool Opened;
  } Cases[] = {{u"www.example.org", false, true},
               {u"www.example.org", true, true},  // a local file of that name
               {u"ftp.example.org", false, true},
               {u"user@example.org", false, true},
               {u"@example.org", false, false},
               {u"https://a.b/c d", false, true},
               {u"javascript:alert(1)", false, false},
               {Utf8ToString(Doc), false, true},
               {Utf8ToString(Dir.Sub("doc.txt")), false, true},
               {u"doc.txt", false, true},
               {DrivePath, false, true},
               {u"readme.txt", false, false},  // not there
               {Utf8ToString(Tool), false, false}};
  for (const auto& C : Cases)
    EXPECT_EQ(VLKFireURL(C.Text, C.Local), C.Opened) << StringToUtf8(C.Text);
  // The openers run detached: wait for their lines.
  const std::string Local = "file://" + Dir.Sub("www.example.org") + "|";
  const std::multiset<std::string> Expected{
      "http://www.example.org|", Local,       "ftp://ftp.example.org|", "mailto:user@example.org|",
      "https://a.b/c d|",        Doc + "|",   Doc + "|",                Doc + "|",
      Doc + "|"};
  std::multiset<std::string> Lines;
  for (int i = 0; i < 500 && Lines.size() < Expected.size(); ++i) {
    Lines.clear();
    for (const auto& E : std::filesystem::directory_iterator(Opened)) {
      if (E.path().extension() != ".line") continue;
      std::ifstream F(E.path());
      Lines.insert(std::string(std::istreambuf_iterator<char>(F), {}));
    }
    if (Lines.size() < Expected.size()) ::usleep(20000);
  }
  EXPECT_EQ(Lines, Expected);
}

TEST(SysIn, LockKeysAndVersions) {
  EXPECT_FALSE(VLKSICapsLock());
  VLKSetLockKeyProvider([](Integer Key) { return Key == VK_NUMLOCK; });
  EXPECT_TRUE(VLKSINumLock());
  EXPECT_FALSE(VLKSIScrollLock());
  VLKSetLockKeyProvider(nullptr);
  EXPECT_FALSE(VLKSINumLock());
  EXPECT_FALSE(VLKSIUserName().empty());
  InitVersionsFrom(10, 0, 22631, SI_WORKSTATION);
  EXPECT_EQ(VLKSysPlatform, pfWin11);
  EXPECT_TRUE(VLKSIWindows11 && !VLKSIWindows10 && VLKSIWindowsWindows11Up);
  InitVersionsFrom(10, 0, 17763, 3);
  EXPECT_EQ(VLKSysPlatform, pfWin2019server);
  InitVersionsFrom(6, 1, 7601, SI_WORKSTATION);
  EXPECT_EQ(VLKSysPlatform, pfWin7);
  EXPECT_TRUE(VLKSIWindowsWindows7Up && !VLKSIWindowsWindows8Up);
  InitVersions();
  EXPECT_EQ(VLKSysPlatform, pfWin95);
}
