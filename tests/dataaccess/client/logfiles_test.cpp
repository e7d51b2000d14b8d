// Hourly log files in a temporary folder: one file per sub-log and hour, the byte-order mark,
// the entry stamp, and the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "DA_LogFiles.h"
#include "DateUtils.h"
#include "Files.h"
#include "clientlib_testutil.h"

namespace {

// Log files whose clock the test sets.
class TClockedLogFiles : public TLogFiles {
public:
  TDateTime Clock = EncodeDate(2023, 10, 25) + EncodeTime(14, 5, 6, 789);

protected:
  // TLogFiles asks GetNow for the time, so this override replaces the system clock for both the
  // file names and the entry stamps.
  TDateTime GetNow() override { return Clock; }
};

std::string ReadFile(const String& Name) {
  std::string Bytes;
  ReadFileBytes(ResolvePath(Name), Bytes);
  return Bytes;
}

// The name is "LOG", the hour stamp, "_" plus the sub-log name, then ".log". An empty sub-log name
// drops the underscore.
TEST(LogFilesTest, OneFilePerSubLogAndHour) {
  TTempFolder Dir;
  TClockedLogFiles Log;
  Log.SetLogDir(Dir.Path());
  // LogDir returns the folder with a trailing backslash appended.
  EXPECT_EQ(Log.LogDir(), Dir.Path() + u"\\");
  // An empty item format writes each entry with no stamp in front.
  Log.SetItemFmt(u"");
  Log.LogItem(u"first", u"SQL");
  Log.LogItem(u"second", u"SQL");
  Log.LogItem(u"other sub-log", u"");
  Log.Clock = EncodeDate(2023, 10, 25) + EncodeTime(15, 0, 0, 0);
  Log.LogItem(u"next hour", u"SQL");

  // A new file starts with the UTF-8 byte-order mark, and each entry ends with CRLF.
  const std::string Bom = "\xEF\xBB\xBF";
  EXPECT_EQ(ReadFile(Dir.File(u"LOG2023102514_SQL.log")), Bom + "first\r\nsecond\r\n");
  EXPECT_EQ(ReadFile(Dir.File(u"LOG2023102514.log")), Bom + "other sub-log\r\n");
  EXPECT_EQ(ReadFile(Dir.File(u"LOG2023102515_SQL.log")), Bom + "next hour\r\n");
  // GetLogFile returns the file the sub-log uses now, which is the one for the newer hour. Its
  // name is the fully expanded path.
  EXPECT_EQ(Log.GetLogFile(u"SQL")->FileName(), ExpandFileName(Dir.File(u"LOG2023102515_SQL.log")));
}

TEST(LogFilesTest, StampsTextAndAnExistingFileGetsNoSecondMark) {
  TTempFolder Dir;
  {
    // The file already exists with content, so the entry must be appended after "old" without a
    // second byte-order mark.
    std::ofstream Out(ResolvePath(Dir.File(u"Session2023102514_SQL.txt")), std::ios::binary);
    Out << "old\r\n";
  }
  TClockedLogFiles Log;
  Log.SetLogDir(Dir.Path());
  // The quoted part of the log format is copied literally, and the rest is formatted from the
  // clock.
  Log.SetLogFmt(u"\"Session\"yyyymmddhh");
  Log.SetLogExt(u"txt");
  Log.SetItemFmt(u"[hh:nn:ss] ");
  // MonitorOutputItem writes to the "SQL" sub-log, as the file name checked below shows. The text
  // is written as UTF-8 behind the "[14:05:06] " stamp.
  Log.MonitorOutputItem(nullptr, u"Čtení tabulky");
  EXPECT_EQ(ReadFile(Dir.File(u"Session2023102514_SQL.txt")),
            "old\r\n[14:05:06] \xC4\x8C"
            "ten\xC3\xAD tabulky\r\n");
}

TEST(LogFilesTest, FailuresGoToTheExceptionHandler) {
  TTempFolder Dir;
  struct Case {
    const char* Name;
    String Folder;
    String Expected;
  };
  const Case Cases[] = {
      {"missing folder", Dir.File(u"missing"),
       u"Invalid directory: " + Dir.File(u"missing") + u"\\"},
      {"folder in place of the file", Dir.Path(),
       u"Unable to open or create file: " + ExpandFileName(Dir.File(u"LOG2023102514_X.log"))},
  };
  // Creating a folder where the "X" sub-log's file should be makes opening that file fail, which
  // is the second case.
  ASSERT_TRUE(ForceDirectories(Dir.File(u"LOG2023102514_X.log")));
  for (const Case& C : Cases) {
    TClockedLogFiles Log;
    Log.SetLogDir(C.Folder);
    String Caught;
    Log.SetOnException(
        [&](TObject* Sender, Exception& E) { Caught = Sender == &Log ? E.Message() : u"?"; });
    Log.LogItem(u"x", u"X");
    EXPECT_EQ(Caught, C.Expected) << C.Name;
  }
}

TEST(LogFilesTest, ChangingTheFolderReleasesTheOpenFiles) {
  TTempFolder A, B;
  TClockedLogFiles Log;
  Log.SetLogDir(A.Path());
  Log.LogItem(u"a", u"S");
  TLogFile* First = Log.GetLogFile(u"S");
  EXPECT_FALSE(First->FileName().empty());
  // After the folder changes, the next entry opens a new file in B, and A's file does not receive
  // "b".
  Log.SetLogDir(B.Path());
  Log.LogItem(u"b", u"S");
  EXPECT_TRUE(FileExists(B.File(u"LOG2023102514_S.log")));
  EXPECT_EQ(ReadFile(A.File(u"LOG2023102514_S.log")).find("b"), std::string::npos);
}

}  // namespace
