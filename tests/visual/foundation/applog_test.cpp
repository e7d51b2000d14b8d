// The application object's log (with a fixed clock) and its other small services.
#include <gtest/gtest.h>

#include <fstream>

#include "DateUtils.h"
#include "Files.h"
#include "FormatSettings.h"
#include "TestSandbox.h"
#include "VLKApplication.h"

namespace {

// Reads the whole file as raw bytes, with no newline translation, so the expectations compare
// exact file contents; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

class AppLog : public ::testing::Test {
protected:
  // Fixes the date and time formats and the clock so every stamped line is predictable: 12
  // December 2026 at 17:05:09 prints as "12.12.2026 17:05:09".
  void SetUp() override {
    FormatSettings.ShortDateFormat = u"d.M.yyyy";
    FormatSettings.DateSeparator = u'.';
    FormatSettings.LongTimeFormat = u"hh:nn:ss";
    App.SetClock([] { return EncodeDate(2026, 12, 12) + EncodeTime(17, 5, 9, 0); });
    App.SetLogPrefix(ppFixed);
    App.SetLogName(Utf8ToString(Dir.Sub("app")));
  }
  testsupport::TempDir Dir;
  TVLKApplication App{false};
};

}  // namespace

TEST_F(AppLog, EntriesAndHeader) {
  // The log name set without an extension gains ".LOG".
  EXPECT_EQ(App.LogName(), Utf8ToString(Dir.Sub("app")) + u".LOG");
  App.SetVersion(u"1.2");
  App.SetOnHeaderWrite([](TObject*, TStrings* L) { L->Add(u"extra line"); });
  App.LogWrite(u"first");
  App.LogWrite(u"#Line");
  App.SetOptions(App.Options() + TVLKApplicationOptions{aoLogTime, aoLogDate});
  App.LogWrite(u"second");
  std::string T = Slurp(Dir.Sub("app.LOG"));
  // "#Line" writes a row of 80 asterisks instead of an entry and uses no number; once the time and
  // date options are on, " [17:05:09] [12.12.2026]" comes before the text of entry 2.
  std::string Expected =
      "\nLogFile started: 12.12.2026 17:05:09\nApplication    : " +
      StringToUtf8(App.UnicodeTitle()) + "\nPath/ExeName   : " + StringToUtf8(ExeName()) +
      "\nVersion        : 1.2\nextra line\n" + std::string(80, '*') + "\n\nEntries:\n" +
      "00001: first\n" + std::string(80, '*') + "\n" + "00002:  [17:05:09] [12.12.2026]second\n";
  EXPECT_EQ(T, Expected);
}

TEST_F(AppLog, ClearingAppendingAndBackups) {
  // Options holding only aoLogNr replace the defaults, and the file then holds numbered entries
  // with no header.
  App.SetOptions(TVLKApplicationOptions{aoLogNr});
  App.LogWrite(u"a");
  {
    TVLKApplication Second(false);
    Second.SetClock([] { return 0.0; });
    Second.SetOptions(TVLKApplicationOptions{aoLogNr});
    Second.SetLogPrefix(ppFixed);
    Second.SetLogName(Utf8ToString(Dir.Sub("app")));
    // The second object counts from 1 again, so its entry is also 00001: the number lives in the
    // object, not in the file.
    Second.LogWrite(u"b");  // no "always clear": appends
  }
  EXPECT_EQ(Slurp(Dir.Sub("app.LOG")), "00001: a\n00001: b\n");

  // Over the maximum size: the log is renamed to the first free ".l<n>" and restarted.
  std::ofstream(Dir.Sub("app.l0")) << "older";
  // The log already holds 20 bytes and the 120-character entry takes it past 101; "app.l0" is
  // taken, so the backup goes to "app.l1" and "older" stays untouched.
  App.SetLogMaxsize(101);
  App.SetLogMaxAction(laBackupLog);
  App.LogWrite(String(120, u'x'));
  App.LogWrite(u"after");
  EXPECT_TRUE(FileExists(Utf8ToString(Dir.Sub("app.l1"))));
  EXPECT_EQ(Slurp(Dir.Sub("app.l0")), "older");
  std::string Now = Slurp(Dir.Sub("app.LOG"));
  EXPECT_NE(Now.find("after"), std::string::npos);
  EXPECT_EQ(Now.find("00001: a"), std::string::npos);

  // A size limit of 100 or less never limits; a handler may cancel the entry.
  App.SetLogMaxsize(100);
  App.LogWrite(String(200, u'y'));
  App.SetLogMaxsize(150);
  // The 200-character entry put the file over 150 bytes, so this write reaches the handler, and
  // its Cancel leaves the file byte for byte as before.
  App.SetOnMaxLogSize([](TObject*, const String&, bool& Cancel) { Cancel = true; });
  std::string Before = Slurp(Dir.Sub("app.LOG"));
  App.LogWrite(u"dropped");
  EXPECT_EQ(Slurp(Dir.Sub("app.LOG")), Before);

  // A log that cannot be written drops the entry silently.
  App.SetLogName(Utf8ToString(Dir.Sub("missing/folder/x")));
  EXPECT_NO_THROW(App.LogWrite(u"nowhere"));
}

// A log cleared at its size limit starts again with its header (as a new log does); a limit of
// 100 bytes or less is no limit: the log grows on.
TEST_F(AppLog, ALogClearedAtItsLimitStartsWithItsHeaderAndSmallLimitsNeverClear) {
  App.SetOptions(TVLKApplicationOptions{aoLogNr});
  App.SetLogMaxAction(laClearLog);
  App.SetLogMaxsize(100);
  App.LogWrite(String(150, u'y'));
  App.LogWrite(u"z");
  std::string Grown = Slurp(Dir.Sub("app.LOG"));
  EXPECT_EQ(Grown, "00001: " + std::string(150, 'y') + "\n00002: z\n");
  // The file now holds about 167 bytes, so this write clears it and starts again with the header;
  // numbering carries on at 3 across the clear.
  App.SetLogMaxsize(101);
  App.LogWrite(u"after");
  std::string Restarted = Slurp(Dir.Sub("app.LOG"));
  EXPECT_EQ(Restarted.rfind("\nLogFile started: 12.12.2026 17:05:09\n", 0), 0u);
  EXPECT_EQ(Restarted.find('y'), std::string::npos);
  EXPECT_NE(Restarted.find("Entries:\n00003: after\n"), std::string::npos);
}

TEST_F(AppLog, AnEntryThatCannotBeWrittenUsesUpNoNumber) {
  App.SetOptions(TVLKApplicationOptions{aoLogNr});
  // The failed write takes no number, so "b" becomes 00001.
  App.SetLogName(Utf8ToString(Dir.Sub("no-such-folder/app")));  // cannot be created
  App.LogWrite(u"a");
  App.SetLogName(Utf8ToString(Dir.Sub("app")));
  App.LogWrite(u"b");
  EXPECT_EQ(Slurp(Dir.Sub("app.LOG")), "00001: b\n");
}

TEST_F(AppLog, ExceptionsAreLoggedWithTheirSender) {
  App.SetOptions(TVLKApplicationOptions{aoLogNr, aoLogAlwaysClear});
  TComponent Named(nullptr);
  Named.SetName(u"Saver");
  try {
    throw EConvertError(u"bad value");
  } catch (...) {
    // The entry names the sender's class and Name, then the exception's message, then an address.
    App.LogException(&Named);
  }
  // With no exception being handled, nothing is written.
  App.LogException(&Named);  // nothing is being handled
  EXPECT_EQ(Slurp(Dir.Sub("app.LOG")),
            "00001: TComponent (Name: Saver): bad value, Address: 00000000\n");
}

TEST(AppServices, RegistryPathBitmapsAndModes) {
  TVLKApplication App(false);
  App.SetCompany(u"C");
  App.SetUnicodeTitle(u"T");
  EXPECT_EQ(App.GetDefaultRegPath(), u"Software\\C\\T\\");
  App.SetVersion(u"2\\");
  // A version that already ends in a backslash is added without a second one.
  EXPECT_EQ(App.GetDefaultRegPath(), u"Software\\C\\T\\2\\");
  EXPECT_EQ(App.GetBrushBitmap(clNone), nullptr);  // the very first request for clNone
  TBitmap* B = App.GetBrushBitmap(clRed);
  ASSERT_TRUE(B);
  // These three pixels fit a checker in which cells with an odd x+y take the colour: (1,0) and
  // (7,6) are red, (0,0) is white.
  EXPECT_EQ(B->Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(B->Canvas()->Pixels(1, 0), clRed);
  EXPECT_EQ(B->Canvas()->Pixels(7, 6), clRed);
  EXPECT_EQ(App.PatternBitmap()->Canvas()->Pixels(0, 1), clBlack);
  int Changes = 0;
  App.SetOnEditModeChange([&](TObject*) { ++Changes; });
  App.SetEditMode(TVLKEditModes{emInsert});
  App.SetEditMode(TVLKEditModes{emCaps});
  // Of the two mode changes, only one reaches the handler.
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(App.QuitWindows(ecReboot));
  EXPECT_FALSE(App.IsPrevRunning());
  EXPECT_THROW(App.SendDataToPrevApp("x", 1), EInvalidOperation);
  EXPECT_TRUE(App.ThemeSupported(ttmNone));
  EXPECT_FALSE(App.ThemeSupported(ttmNative));
  App.STWStart();
  EXPECT_GE(App.STWStopExt(), 0.0);
}
