// Password jumbling and its key store, in a registry store of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CodePages.h"
#include "DA_Utils.h"
#include "DA_UtilsJumble.h"
#include "Exceptions.h"
#include "Registry.h"
#include "SysUtils.h"
#include "TestSandbox.h"

namespace {

class JumbleTest : public ::testing::Test {
protected:
  testsupport::TempDir FDir{"morvelt-jumble"};
  testsupport::ScopedEnv FRegistry{"MORVELT_REGISTRY_DIR", FDir.Path()};

  static void WriteSetting(const String& Name, const String& Value) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(JumbleRegPath, true));
    Reg.WriteString(Name, Value);
  }
  static String ReadSetting(const String& Name) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (!Reg.OpenKeyReadOnly(JumbleRegPath)) return u"(no key)";
    if (!Reg.ValueExists(Name)) return u"(no value)";
    return Reg.ReadString(Name);
  }
};

const String Marker = JumblePrefix_v01;

}  // namespace

TEST_F(JumbleTest, LevelOneKeyIsTheMarkerAndTheTextFormIsFixed) {
  const RawByteString Key = GetJumbleKey(nullptr, 1);
  EXPECT_EQ(Key, ".KnOtTe.07.");
  // 'A' ^ '.' = 0x6F, 'B' ^ 'K' = 0x09: the stored format, byte for byte.
  EXPECT_EQ(JumbleString(u"AB", Key, 1), Marker + u"6F09");
  EXPECT_EQ(UnJumbleString(Marker + u"6F09", Key), u"AB");
  EXPECT_EQ(JumbleString(u"masterkey", RawByteString("Vukq"), 1), Marker + u"3B141805330700142F");
}

TEST_F(JumbleTest, RoundTripsWithEveryKindOfKey) {
  const RawByteString Keys[] = {RawByteString(".KnOtTe.07."), RawByteString("Vukq"),
                                GetJumbleKey(nullptr, 3), RawByteString("\x01\xFE", 2)};
  const String Texts[] = {u"a", u"masterkey", u"Heslo čřžý", u"  spaces  ",
                          u"a password well past the length of every key used here"};
  ASSERT_EQ(Keys[2].size(), 16u);
  for (const RawByteString& Key : Keys) {
    for (const String& Text : Texts) {
      const String J = JumbleString(Text, Key, 1);
      EXPECT_EQ(J.substr(0, Marker.size()), Marker);
      // Two upper-case hexadecimal digits per byte of the text in the ANSI code page.
      EXPECT_EQ(J.size(), Marker.size() + 2 * StringToCodePage(Text, SystemAnsiCodePage()).size());
      for (Char c : J.substr(Marker.size()))
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
      EXPECT_NE(J.substr(Marker.size()),
                RawStringToHexText(StringToCodePage(Text, SystemAnsiCodePage())));
      EXPECT_EQ(UnJumbleString(J, Key), Text) << StringToUtf8(Text);
    }
  }
}

TEST_F(JumbleTest, TextsThatPassThroughUnchanged) {
  const RawByteString Key("Vukq");
  const String Jumbled = JumbleString(u"secret", Key, 1);
  struct Case {
    String Text;
    RawByteString Key;
    Integer Algorithm;
  };
  const Case JumbleCases[] = {
      {u"secret", Key, 2},
      {u"secret", Key, 0},
      {u"secret", RawByteString(), 1},
      {Jumbled, Key, 1},
      {Marker, Key, 1},
      {Marker + u"zz", Key, 1},
      // An empty password stays empty: the bare marker would be sent as the password later.
      {u"", Key, 1},
  };
  for (const Case& c : JumbleCases)
    EXPECT_EQ(JumbleString(c.Text, c.Key, c.Algorithm), c.Text) << StringToUtf8(c.Text);
  const Case UnJumbleCases[] = {
      {u"secret", Key, 1}, {Jumbled, RawByteString(), 1}, {Marker, Key, 1},
      {u"", Key, 1},       {u" " + Jumbled, Key, 1},
  };
  for (const Case& c : UnJumbleCases)
    EXPECT_EQ(UnJumbleString(c.Text, c.Key), c.Text) << StringToUtf8(c.Text);
}

TEST_F(JumbleTest, TheFirstKeyRequestCreatesTheStoreAndLaterOnesReuseIt) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  Reg.SetAccess(KEY_WRITE);
  const RawByteString First = GetJumbleKey(&Reg, 3);
  // The caller's registry object gets its root and access back.
  EXPECT_EQ(Reg.RootKey(), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(Reg.Access(), KEY_WRITE);
  EXPECT_EQ(ReadSetting(JumbleKeyLevel), u"3");
  const String KeyText = ReadSetting(JumbleKeyName);
  ASSERT_EQ(KeyText.size(), 16u);
  for (Char c : KeyText) {
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 254);
  }
  EXPECT_EQ(First, StringToCodePage(KeyText, SystemAnsiCodePage()));
  // The stored level decides, whatever level a later caller asks to create with.
  for (Integer Level : {0, 1, 2, 3}) EXPECT_EQ(GetJumbleKey(nullptr, Level), First);
  EXPECT_EQ(ReadSetting(JumbleKeyLevel), u"3");
}

TEST_F(JumbleTest, TheLevelOneKeyIsTheMarkerWhateverTheStoreHolds) {
  // A key that a stored setting could replace would make the first level-1 key differ from the
  // later ones, and a text jumbled on one machine unreadable on another.
  enum TStore { stEmpty, stWithLevel, stWithoutLevel };
  for (const TStore Store : {stEmpty, stWithLevel, stWithoutLevel})
    for (const bool OldSetting : {false, true}) {
      SCOPED_TRACE(testing::Message() << "store " << Store << ", old setting " << OldSetting);
      TRegistry Reg;
      Reg.SetRootKey(HKEY_CURRENT_USER);
      Reg.DeleteKey(JumbleRegPath);
      if (Store == stWithLevel) WriteSetting(JumbleKeyLevel, u"1");
      if (Store == stWithoutLevel) WriteSetting(JumbleKeyName, u"ABCDEFGHIJKLMNOP");
      if (OldSetting) WriteSetting(u"MarkerKey", u"other key");
      for (int Call = 0; Call < 2; ++Call) EXPECT_EQ(GetJumbleKey(nullptr, 1), ".KnOtTe.07.");
    }
}

TEST_F(JumbleTest, StoredLevelsAndSettings) {
  WriteSetting(JumbleKeyLevel, u"0");
  EXPECT_EQ(GetJumbleKey(nullptr, 3), "");
  WriteSetting(JumbleKeyLevel, u"1");
  EXPECT_EQ(GetJumbleKey(nullptr, 3), ".KnOtTe.07.");
  WriteSetting(JumbleKeyLevel, u"2");
  WriteSetting(JumbleKeyName, u"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(GetJumbleKey(nullptr, 1), "ABCDEFGHIJKLMNOP");
  WriteSetting(JumbleKeyLevel, u"high");
  EXPECT_THROW(GetJumbleKey(nullptr, 1), EConvertError);
  // The shared registry object is left as it was found, also after the failure.
  EXPECT_EQ(GetGlobalRegistry()->RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(GetGlobalRegistry()->Access(), KEY_ALL_ACCESS);
}

TEST_F(JumbleTest, ThePoolKeyIsASettingWithTheFormerFixedValue) {
  EXPECT_EQ(GetConnectionPoolJumbleKey(), "Vukq");
  WriteSetting(JumblePoolKeyName, u"");
  EXPECT_EQ(GetConnectionPoolJumbleKey(), "Vukq");
  WriteSetting(JumblePoolKeyName, u"other");
  EXPECT_EQ(GetConnectionPoolJumbleKey(), "other");
  // Reading the pool key writes nothing.
  std::filesystem::remove_all(FDir.Path());
  std::filesystem::create_directory(FDir.Path());
  EXPECT_EQ(GetConnectionPoolJumbleKey(), "Vukq");
  EXPECT_EQ(ReadSetting(JumbleKeyLevel), u"(no key)");
}
