/*
 * Checks a registry emulation that keeps each root key in a text store file inside a folder picked
 * from environment variables. The RegistryTest fixture gives every test a fresh temporary folder
 * through MORVELT_REGISTRY_DIR. Tests write through TRegistry and then read the raw file with
 * StoreText, round-trip it with ParseRegStore and SerializeRegStore, or write files by hand after
 * ForceRegStoreFolder. Several TRegistry objects, and a forked child process, share one file, so
 * each test sees what another writer or a hand edit left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Classes.h"
#include "ExceptionText.h"
#include "Registry.h"
#include "RegistryStore.h"
#include "TestSandbox.h"

namespace {

// Binary mode keeps carriage returns and every other byte as they are in the file.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Ss;
  Ss << In.rdbuf();
  return Ss.str();
}

// Every test gets a store of its own in a fresh temporary folder.
class RegistryTest : public ::testing::Test {
protected:
  // Each root key has its own file, so passing HKEY_LOCAL_MACHINE reads a different store.
  std::string StoreText(HKEY Root = HKEY_CURRENT_USER) { return ReadFile(RegistryStoreFile(Root)); }

  // Members are initialised in declaration order: FDir is built from FBase and FRegistry from
  // FDir, so reordering them would read an unset value.
  testsupport::TempDir FBase{"morvelt-registry"};
  // The folder itself is not made here; tests that write a file by hand call ForceRegStoreFolder
  // first.
  std::string FDir = FBase.Sub("store");  // created by the first write
  testsupport::ScopedEnv FRegistry{"MORVELT_REGISTRY_DIR", FDir};
};

// Fixes the exception type to ERegistryException so checks compare only the message text.
template <class F>
String MessageOf(F&& Fn) {
  return testsupport::MessageOf<ERegistryException>(std::forward<F>(Fn));
}

}  // namespace

// Precedence: MORVELT_REGISTRY_DIR, then XDG_CONFIG_HOME with its trailing slash dropped plus
// "/morvelt", then HOME plus "/.config/morvelt".
TEST_F(RegistryTest, StoreFolderFollowsEnvironment) {
  EXPECT_EQ(RegistryStoreFolder(), FDir);
  EXPECT_EQ(RegistryStoreFile(HKEY_CURRENT_USER), FDir + "/hkcu.store");
  ::unsetenv("MORVELT_REGISTRY_DIR");
  const char* OldXdg = std::getenv("XDG_CONFIG_HOME");
  std::string SavedXdg = OldXdg ? OldXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/x/cfg/", 1);
  EXPECT_EQ(RegistryStoreFolder(), "/x/cfg/morvelt");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryStoreFolder(), std::string(std::getenv("HOME")) + "/.config/morvelt");
  // Puts both variables back so the rest of the test and the fixture see the test's own folder
  // again.
  if (OldXdg) ::setenv("XDG_CONFIG_HOME", SavedXdg.c_str(), 1);
  ::setenv("MORVELT_REGISTRY_DIR", FDir.c_str(), 1);
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
  const unsigned char Blob[] = {0x00, 0x01, 0xFF, 0x7F, 0x00};
  {
    // The writer lives in its own scope so it is gone before the file is read back.
    TRegistry Reg;
    EXPECT_EQ(Reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(Reg.Access(), KEY_ALL_ACCESS);
    // A leading backslash makes the path absolute; true creates each missing key along it.
    ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Morvelt\\Nastavení", true));
    Reg.WriteString(u"Text", u"Příliš žluťoučký kůň \"v uvozovkách\" \\ a\r\nřádek");
    // An empty name is the key's default value and is listed as a name of its own.
    Reg.WriteString(u"", u"default");
    Reg.WriteString(u"Empty", u"");
    Reg.WriteExpandString(u"Path", u"%HOME%\\data");
    Reg.WriteInteger(u"Count", -42);
    Reg.WriteBool(u"Flag", true);
    Reg.WriteBinaryData(u"Blob", Blob, sizeof(Blob));
    Reg.WriteBinaryData(u"NoBytes", nullptr, 0);
    // Rewriting an existing name replaces it in place, so the key still holds eight values.
    Reg.WriteString(u"Text", u"Příliš žluťoučký kůň \"v uvozovkách\" \\ a\r\nřádek");  // rewrite
  }
  std::string Text = StoreText();
  // rfind from position 0 matches only at the start: the header must be the first line.
  EXPECT_EQ(Text.rfind("MORVELT-REGISTRY 1\n", 0), 0u);
  EXPECT_NE(Text.find("[Software\\Morvelt\\Nastavení]\n"), std::string::npos);
  // Integers are written as 32-bit two's complement hex: -42 becomes 0x100000000 - 42 = ffffffd6.
  EXPECT_NE(Text.find("\"Count\"=dword:ffffffd6\n"), std::string::npos);
  EXPECT_NE(Text.find("\"Blob\"=hex:00,01,ff,7f,00\n"), std::string::npos);
  // The backslash inside the string is doubled in the file.
  EXPECT_NE(Text.find("\"Path\"=expand:\"%HOME%\\\\data\"\n"), std::string::npos);

  // Read back through the file: parse it into a tree of our own.
  TRegStoreKey Parsed;
  ParseRegStore(Text, Parsed);
  // Find matches each path part without case, so differently cased parts reach the same key.
  const TRegStoreKey* K = Parsed.Find({u"software", u"MORVELT", u"nastavení"});
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Values.size(), 8u);

  // Opens for reading; without a leading backslash and with no key open, the path starts at the
  // root.
  TRegistry Reg(KEY_READ);
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Nastavení", false));
  EXPECT_EQ(Reg.ReadString(u"Text"), u"Příliš žluťoučký kůň \"v uvozovkách\" \\ a\r\nřádek");
  EXPECT_EQ(Reg.ReadString(u""), u"default");
  EXPECT_EQ(Reg.ReadString(u"Empty"), u"");
  EXPECT_EQ(Reg.ReadString(u"Path"), u"%HOME%\\data");
  EXPECT_EQ(Reg.ReadInteger(u"Count"), -42);
  EXPECT_TRUE(Reg.ReadBool(u"Flag"));
  unsigned char Buf[8] = {};
  // Returns the number of bytes copied, five here, though the buffer holds eight.
  EXPECT_EQ(Reg.ReadBinaryData(u"Blob", Buf, sizeof(Buf)), 5);
  EXPECT_EQ(std::memcmp(Buf, Blob, 5), 0);
  EXPECT_EQ(Reg.ReadBinary(u"NoBytes"), RawByteString());

  // String sizes count UTF-16 bytes plus a terminating zero: the 46-unit text gives 2 * 47 = 94,
  // the empty one 2. A missing value reports rdUnknown and size -1.
  struct {
    const char16_t* Name;
    TRegDataType Type;
    Integer Size;
  } Info[] = {{u"Text", rdString, 2 * (46 + 1)},
              {u"Empty", rdString, 2},
              {u"Path", rdExpandString, 2 * (11 + 1)},
              {u"Count", rdInteger, 4},
              {u"Blob", rdBinary, 5},
              {u"NoBytes", rdBinary, 0},
              {u"Missing", rdUnknown, -1}};
  for (auto& I : Info) {
    EXPECT_EQ(Reg.GetDataType(I.Name), I.Type) << StringToUtf8(I.Name);
    EXPECT_EQ(Reg.GetDataSize(I.Name), I.Size) << StringToUtf8(I.Name);
  }
  // Value names come back in the order they were first written, the default value's empty name
  // included.
  EXPECT_EQ(Reg.ValueNames(), (std::vector<String>{u"Text", u"", u"Empty", u"Path", u"Count",
                                                   u"Flag", u"Blob", u"NoBytes"}));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Drives", true));
  Reg.WriteString(u"C", u"/home/c");
  Reg.CloseKey();
  // Path parts match without case, so this opens the existing key and creates none.
  ASSERT_TRUE(Reg.OpenKey(u"SOFTWARE\\morvelt\\dRIVES", true));  // no second key made
  EXPECT_EQ(Reg.ReadString(u"c"), u"/home/c");
  // Writing under another case updates the same value and keeps the spelling it was created with.
  Reg.WriteString(u"c", u"/home/c2");  // same value, original name kept
  EXPECT_EQ(Reg.ValueNames(), std::vector<String>{u"C"});
  ASSERT_TRUE(Reg.OpenKey(u"\\software", false));
  EXPECT_EQ(Reg.KeyNames(), std::vector<String>{u"Morvelt"});
  // Case folding also covers letters outside ASCII.
  ASSERT_TRUE(Reg.OpenKey(u"\\ŽLUŤOUČKÝ", true));
  EXPECT_TRUE(Reg.KeyExists(u"\\žluťoučký"));
}

TEST_F(RegistryTest, OpeningKeysAndPaths) {
  TRegistry Reg;
  // Zero means no key is open.
  EXPECT_EQ(Reg.CurrentKey(), 0u);
  EXPECT_FALSE(Reg.OpenKey(u"Software\\Missing", false));
  // The failed open above created nothing.
  EXPECT_FALSE(Reg.KeyExists(u"Software"));
  ASSERT_TRUE(Reg.OpenKey(u"Software", true));
  EXPECT_NE(Reg.CurrentKey(), 0u);
  EXPECT_EQ(Reg.CurrentPath(), u"Software");
  // Without a leading backslash the path is taken below the currently open key.
  ASSERT_TRUE(Reg.OpenKey(u"Morvelt\\Drives", true));  // relative to the open key
  EXPECT_EQ(Reg.CurrentPath(), u"Software\\Morvelt\\Drives");
  EXPECT_TRUE(Reg.KeyExists(u"\\Software\\Morvelt"));
  // Taken relative to the open Drives key, so this asks for Drives\Morvelt.
  EXPECT_FALSE(Reg.KeyExists(u"Morvelt"));                 // relative: Drives\Morvelt
  ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Other\\", true));  // absolute, trailing "\" ignored
  EXPECT_EQ(Reg.CurrentPath(), u"Software\\Other");
  EXPECT_TRUE(Reg.KeyExists(u"\\Software\\Morvelt\\Drives"));

  ASSERT_TRUE(Reg.OpenKey(u"\\Software", false));
  EXPECT_TRUE(Reg.HasSubKeys());
  EXPECT_EQ(Reg.KeyNames(), (std::vector<String>{u"Morvelt", u"Other"}));
  TStringList Names;
  Names.Add(u"stale");
  // GetKeyNames clears the list first, so "stale" is gone and only the two subkeys remain.
  Reg.GetKeyNames(&Names);
  EXPECT_EQ(Names.Count(), 2);
  EXPECT_EQ(Names.Strings(0), u"Morvelt");
  EXPECT_EQ(Names.Strings(1), u"Other");
  ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Other", false));
  EXPECT_FALSE(Reg.HasSubKeys());
  Reg.WriteString(u"b", u"");
  Reg.WriteString(u"A", u"");
  Reg.GetValueNames(&Names);
  // Value names keep write order, not sorted order: b before A. Text ends each name with CR LF.
  EXPECT_EQ(Names.Text(), u"b\r\nA\r\n");

  // Read-only opening leaves Access alone and refuses writes.
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"\\Software\\Morvelt\\Drives"));
  // OpenKeyReadOnly opens for reading without changing the Access setting.
  EXPECT_EQ(Reg.Access(), KEY_ALL_ACCESS);
  EXPECT_EQ(MessageOf([&] { Reg.WriteString(u"C", u"/x"); }), u"Failed to set data for 'C'");
  // Deleting through a read-only open returns false instead of throwing.
  EXPECT_FALSE(Reg.DeleteValue(u"C"));
  EXPECT_FALSE(Reg.OpenKeyReadOnly(u"\\Software\\Nothing"));

  // Another root is another file; changing the root closes the key.
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Changing the root closes the open key.
  EXPECT_EQ(Reg.CurrentKey(), 0u);
  EXPECT_EQ(Reg.CurrentPath(), u"");
  EXPECT_FALSE(Reg.KeyExists(u"\\Software"));
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", true));
  Reg.WriteInteger(u"Machine", 1);
  // The machine value lands only in the machine store's file.
  EXPECT_NE(StoreText(HKEY_LOCAL_MACHINE).find("\"Machine\"=dword:00000001"), std::string::npos);
  EXPECT_EQ(StoreText(HKEY_CURRENT_USER).find("Machine"), std::string::npos);
}

TEST_F(RegistryTest, TypeMismatchesAndMissingValues) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", true));
  Reg.WriteInteger(u"Count", 7);
  Reg.WriteString(u"Name", u"x");
  Reg.WriteBinaryData(u"Blob", "abcd", 4);
  Reg.WriteBinaryData(u"NoBytes", nullptr, 0);
  // Each case pairs a call with the exact message its ERegistryException must carry.
  struct Case {
    std::function<void()> Fn;
    const char16_t* Message;
  };
  unsigned char Small[2];
  const Case Cases[] = {
      {[&] { Reg.ReadString(u"Count"); }, u"Invalid data type for 'Count'"},
      {[&] { Reg.ReadString(u"Blob"); }, u"Invalid data type for 'Blob'"},
      {[&] { Reg.ReadInteger(u"Name"); }, u"Invalid data type for 'Name'"},
      {[&] { Reg.ReadBool(u"Name"); }, u"Invalid data type for 'Name'"},
      {[&] { Reg.ReadInteger(u"Missing"); }, u"Failed to get data for 'Missing'"},
      {[&] { Reg.ReadBinaryData(u"Name", Small, 2); }, u"Invalid data type for 'Name'"},
      {[&] { Reg.ReadBinaryData(u"Blob", Small, 2); }, u"Invalid data type for 'Blob'"},
  };
  for (const Case& C : Cases) EXPECT_EQ(MessageOf(C.Fn), C.Message);
  // A missing string reads as empty without throwing, unlike ReadInteger; a missing binary value
  // reads as zero bytes.
  EXPECT_EQ(Reg.ReadString(u"Missing"), u"");
  EXPECT_EQ(Reg.ReadString(u"NoBytes"), u"");  // an empty value has no type to complain about
  EXPECT_EQ(Reg.ReadBinaryData(u"Missing", Small, 2), 0);

  // Overwriting with another type changes the type.
  Reg.WriteString(u"Count", u"seven");
  // The value now holds a string, so reading it as a string works.
  EXPECT_EQ(Reg.ReadString(u"Count"), u"seven");

  // With no key open, writes and reads throw and ValueExists reports false.
  Reg.CloseKey();
  EXPECT_EQ(MessageOf([&] { Reg.WriteString(u"N", u"v"); }), u"Failed to set data for 'N'");
  EXPECT_FALSE(Reg.ValueExists(u"Name"));
  EXPECT_EQ(MessageOf([&] { Reg.ReadInteger(u"Count"); }), u"Failed to get data for 'Count'");
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\A\\B", true));
  Reg.WriteString(u"Deep", u"1");
  ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Morvelt", false));
  Reg.WriteString(u"One", u"1");
  Reg.WriteString(u"Two", u"2");
  // Value names match without case; the second delete finds nothing and returns false.
  EXPECT_TRUE(Reg.DeleteValue(u"ONE"));
  EXPECT_FALSE(Reg.DeleteValue(u"One"));
  EXPECT_EQ(Reg.ValueNames(), std::vector<String>{u"Two"});
  EXPECT_FALSE(Reg.DeleteKey(u"Nothing"));
  // The root itself cannot be deleted.
  EXPECT_FALSE(Reg.DeleteKey(u"\\"));  // not the root
  // Key names also match without case, and the whole subtree goes, B and its value Deep included.
  EXPECT_TRUE(Reg.DeleteKey(u"a"));    // with everything below it
  EXPECT_FALSE(Reg.KeyExists(u"\\Software\\Morvelt\\A\\B"));
  EXPECT_EQ(StoreText().find("Deep"), std::string::npos);

  // A key deleted behind an open one reads as empty and refuses writes.
  TRegistry Other;
  ASSERT_TRUE(Other.OpenKey(u"\\Software\\Morvelt", false));
  EXPECT_TRUE(Reg.DeleteKey(u"\\Software\\Morvelt"));
  EXPECT_FALSE(Other.ValueExists(u"Two"));
  EXPECT_EQ(MessageOf([&] { Other.WriteString(u"Two", u"x"); }), u"Failed to set data for 'Two'");
  EXPECT_FALSE(Other.KeyExists(u"\\Software\\Morvelt"));
}

TEST_F(RegistryTest, FilesArePrivateToTheUser) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", true));
  // Several writes, so repeated saves are checked and not only the first.
  for (int i = 0; i < 3; ++i) Reg.WriteInteger(u"N", i);
  struct stat St;
  ASSERT_EQ(::stat(FDir.c_str(), &St), 0);
  // The folder is owner-only (0700) and the store file owner read-write (0600).
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(RegistryStoreFile(HKEY_CURRENT_USER).c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  // Only the store and its lock file: no temporary files left behind.
  std::vector<std::string> Names;
  for (auto& E : std::filesystem::directory_iterator(FDir)) {
    Names.push_back(E.path().filename().string());
    ASSERT_EQ(::stat(E.path().c_str(), &St), 0);
    // No entry may grant group or other permissions.
    EXPECT_EQ(St.st_mode & 0077, 0u) << Names.back();
  }
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"hkcu.store", "hkcu.store.lock"}));
}

TEST_F(RegistryTest, EscapesAndOddNamesSurviveTheFile) {
  const String OddKey = u"[a]%b\tc";
  const String OddName = String(u"q\"\\\n") + Char(0xD800) + u"\U0001F600";
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(u"\\Software\\" + OddKey, true));
    Reg.WriteString(OddName, OddName);
  }
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"\\Software", false));
  EXPECT_EQ(Reg.KeyNames(), std::vector<String>{OddKey});
  ASSERT_TRUE(Reg.OpenKey(OddKey, false));
  EXPECT_EQ(Reg.ValueNames(), std::vector<String>{OddName});
  EXPECT_EQ(Reg.ReadString(OddName), OddName);
}

TEST_F(RegistryTest, HandWrittenFilesAndBrokenLines) {
  // The folder is normally made by the first write; a hand-written file needs it to exist first.
  ASSERT_TRUE(ForceRegStoreFolder(FDir));
  // Header with CR LF, a comment line, lines that do not parse, and a key header with no values.
  std::ofstream(RegistryStoreFile(HKEY_CURRENT_USER), std::ios::binary)
      << "MORVELT-REGISTRY 1\r\n"
         "# set-up\n"
         "[Software\\Morvelt\\Drives]\r\n"
         "\"C\"=sz:\"/srv/c\"\n"
         "\"D\"=dword:12\n"  // too short: skipped
         "garbage line\n"
         "\"E\"=sz:\"unterminated\n"  // skipped
         "\"F\"=hex:0g\n"             // skipped
         "\"G\"=dword:0000000A\n"
         "[Software\\Empty]\n";
  TRegistry Reg;
  // Only C and G parse; the skipped lines yield no values.
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Morvelt\\Drives"));
  EXPECT_EQ(Reg.ValueNames(), (std::vector<String>{u"C", u"G"}));
  EXPECT_EQ(Reg.ReadString(u"C"), u"/srv/c");
  EXPECT_EQ(Reg.ReadInteger(u"G"), 10);
  // A key header with no values still makes a key.
  EXPECT_TRUE(Reg.KeyExists(u"\\Software\\Empty"));

  // The file changes behind the process's back: the next read sees the new contents.
  std::ofstream(RegistryStoreFile(HKEY_CURRENT_USER), std::ios::binary)
      << "[Software\\Morvelt\\Drives]\n\"C\"=sz:\"/srv/other\"\n";
  // The store is read from the file again, so C has the new text and G, absent from it, is gone;
  // the new file has no header line and still parses.
  EXPECT_EQ(Reg.ReadString(u"C"), u"/srv/other");
  EXPECT_FALSE(Reg.ValueExists(u"G"));
}

// Two processes writing at the same time lose nothing: each change is made to the file as it is
// under the lock.
TEST_F(RegistryTest, ConcurrentProcessesKeepEachOthersChanges) {
  {
    // Creates the key before forking so the child can open it without creating it.
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", true));
  }
  constexpr int Count = 40;
  // Parent and child each write 40 differently named values to the same key at the same time.
  pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  // Exit codes are 2 when the key cannot be opened and 3 when a write throws; _exit ends the child
  // at once, so the fixture is never destroyed there and cannot remove the shared folder.
  if (Child == 0) {
    int Rc = 0;
    try {
      TRegistry Reg;
      if (!Reg.OpenKey(u"Software\\Morvelt", false)) Rc = 2;
      for (int i = 0; i < Count && Rc == 0; ++i)
        Reg.WriteInteger(u"child" + Utf8ToString(std::to_string(i)), i);
    } catch (...) {
      Rc = 3;
    }
    ::_exit(Rc);
  }
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", false));
  for (int i = 0; i < Count; ++i) Reg.WriteInteger(u"parent" + Utf8ToString(std::to_string(i)), i);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  std::vector<String> Names = Reg.ValueNames();
  // All 80 values must be present: neither process's saves dropped the other's.
  EXPECT_EQ(Names.size(), 2u * Count);
  for (int i = 0; i < Count; ++i) {
    EXPECT_EQ(Reg.ReadInteger(u"child" + Utf8ToString(std::to_string(i))), i);
    EXPECT_EQ(Reg.ReadInteger(u"parent" + Utf8ToString(std::to_string(i))), i);
  }
}

TEST_F(RegistryTest, UnwritableStoreReportsFailure) {
  // A regular file stands where the store folder should be, so the folder cannot be created.
  std::ofstream(FDir) << "a file where the folder should be";
  TRegistry Reg;
  // Opening with create reports false, while CreateKey throws.
  EXPECT_FALSE(Reg.OpenKey(u"Software\\Morvelt", true));
  EXPECT_FALSE(Reg.KeyExists(u"Software"));
  EXPECT_THROW(Reg.CreateKey(u"Software"), ERegistryException);
}

// Lines the parser cannot read stay in the file, under their key, through unrelated writes;
// the values after a broken key header never move into the key before it; a backslash inside a
// key name stays part of the name.
TEST_F(RegistryTest, UnreadableLinesSurviveWritesVerbatim) {
  ASSERT_TRUE(ForceRegStoreFolder(FDir));
  // Kept[0] to Kept[5] go under Drives; Kept[6] is a key header without its closing bracket and
  // Kept[7] a value after it, which must not join Drives.
  const std::string Kept[] = {"# set-up by hand",
                              "\"D\"=dword:12",
                              "garbage line",
                              "\"E\"=sz:\"unterminated",
                              "\"F\"=qword:0000000000000001",
                              "\"G\"=sz:\"bad \\q escape\"",
                              "[Software\\Broken",
                              "\"Moved\"=sz:\"no\""};
  std::string Text = "MORVELT-REGISTRY 1\n[Software\\Morvelt\\Drives]\n\"C\"=sz:\"/srv/c\"\n";
  for (int i = 0; i < 6; ++i) Text += Kept[i] + "\n";
  // "%5c" in a key header stands for a backslash, so this key is named a\b, one part, not two.
  Text += Kept[6] + "\n" + Kept[7] + "\n[Software\\a%5cb]\n\"V\"=sz:\"1\"\n";
  std::ofstream(RegistryStoreFile(HKEY_CURRENT_USER), std::ios::binary) << Text;
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Morvelt\\Drives"));
    EXPECT_EQ(Reg.ValueNames(), std::vector<String>{u"C"});
    ASSERT_TRUE(Reg.OpenKeyReadOnly(u"\\Software"));
    // KeyNames sorts without case: a\b comes before Morvelt, though it follows it in the file.
    EXPECT_EQ(Reg.KeyNames(), (std::vector<String>{u"a\\b", u"Morvelt"}));
  }
  // Two separate writers each save once, so the kept lines must survive more than one save.
  for (int Round = 0; Round < 2; ++Round) {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Other", true));
    Reg.WriteInteger(u"Round" + Utf8ToString(std::to_string(Round)), Round);
  }
  std::string After = StoreText();
  std::size_t At = After.find("[Software\\Morvelt\\Drives]\n\"C\"=sz:\"/srv/c\"\n");
  ASSERT_NE(At, std::string::npos) << After;
  for (const std::string& Line : Kept) {
    EXPECT_NE(After.find(Line + "\n"), std::string::npos) << Line << "\n" << After;
    // Every kept line, the broken header included, stays after the Drives header and its value,
    // where it was read.
    EXPECT_LT(At, After.find(Line + "\n")) << Line;
  }
  // The escaped name is written back in the same escaped form.
  EXPECT_NE(After.find("[Software\\a%5cb]\n"), std::string::npos) << After;
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"\\Software"));
  EXPECT_EQ(Reg.KeyNames(), (std::vector<String>{u"a\\b", u"Morvelt", u"Other"}));
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"\\Software\\Morvelt\\Drives"));
  // The value after the broken header was not moved into Drives.
  EXPECT_FALSE(Reg.ValueExists(u"Moved"));
}

// A line the parser does not understand is kept byte for byte, CRs at its end included: parsing
// and saving is a fixed point (a CR at the end of such a line was once lost at every save).
TEST_F(RegistryTest, UnreadableLinesKeepTheirCarriageReturns) {
  // Lines of CRs only, CRs inside or at the end, an unparsed value line and a broken header.
  const std::string Lines[] = {"\r\r", "\r", "garbage\r", "\"D\"=dword:12\r", "x\ry\r\r", "[Broken\r"};
  for (const std::string& Line : Lines) {
    // Each line is tried alone and after a valid key written with CR LF ends.
    for (const std::string& Text :
         {Line, "MORVELT-REGISTRY 1\n[Software\\K]\r\n\"C\"=sz:\"c\"\r\n" + Line + "\n"}) {
      TRegStoreKey Root;
      ParseRegStore(Text, Root);
      const std::string Saved = SerializeRegStore(Root);
      // The saved text must hold the line with its CRs and then a newline, and saving a reparse
      // must give the same text.
      EXPECT_NE(Saved.find(Line + "\n"), std::string::npos) << testing::PrintToString(Text);
      TRegStoreKey Again;
      ParseRegStore(Saved, Again);
      EXPECT_EQ(SerializeRegStore(Again), Saved) << testing::PrintToString(Text);
    }
  }
  // The well-formed lines of a file with CR LF line ends still read as values.
  TRegStoreKey Root;
  // CR LF line ends are accepted on header, key and value lines alike.
  ParseRegStore("MORVELT-REGISTRY 1\r\n[Software\\K]\r\n\"C\"=sz:\"c\"\r\n", Root);
  const TRegStoreKey* K = Root.Find({u"Software", u"K"});
  ASSERT_NE(K, nullptr);
  ASSERT_EQ(K->Values.size(), 1u);
  EXPECT_EQ(K->Values[0].Text, u"c");
  // No line went into Unknown, where a key holds the lines it could not parse.
  EXPECT_TRUE(K->Unknown.empty());
}

// A file of a newer format is read but never written over.
TEST_F(RegistryTest, NewerFormatIsNeverWritten) {
  // Header version 2 and a value type the reader does not know.
  ASSERT_TRUE(ForceRegStoreFolder(FDir));
  const std::string Text =
      "MORVELT-REGISTRY 2\n[Software\\Morvelt]\n\"A\"=sz:\"x\"\n\"B\"=utf8:\"new\"\n";
  std::ofstream(RegistryStoreFile(HKEY_CURRENT_USER), std::ios::binary) << Text;
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Morvelt"));
  // Values of known types still read.
  EXPECT_EQ(Reg.ReadString(u"A"), u"x");
  ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Morvelt", false));
  // Any save is refused: writes throw, creating a key fails, and the file stays byte for byte as
  // it was.
  EXPECT_EQ(MessageOf([&] { Reg.WriteString(u"A", u"y"); }), u"Failed to set data for 'A'");
  EXPECT_FALSE(Reg.OpenKey(u"\\Software\\New", true));
  EXPECT_EQ(StoreText(), Text);
}

// Temporary files of a save that was killed go with the next save; other files stay.
TEST_F(RegistryTest, NextSaveRemovesAKilledSavesTemporaryFiles) {
  ASSERT_TRUE(ForceRegStoreFolder(FDir));
  // Two leftover temporary files of this store, one unrelated file beside them, and a leftover of
  // the machine store.
  for (const char* Name : {"hkcu.store.tmp-Ab3xY9", "hkcu.store.k3J9aQ", "hkcu.store.backup1",
                           "hklm.store.tmp-Ab3xY9"})
    std::ofstream(FDir + "/" + Name) << "left";
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", true));
  Reg.WriteString(u"A", u"x");
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(FDir))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  // Only this root's temporary files go; the backup and the machine store's leftover stay, and the
  // lock file appears.
  EXPECT_EQ(Names, (std::vector<std::string>{"hkcu.store", "hkcu.store.backup1", "hkcu.store.lock",
                                             "hklm.store.tmp-Ab3xY9"}));
}
