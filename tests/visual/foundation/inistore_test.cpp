// The settings storage as one contract, run over the INI file, the memory INI file, the
// registry store and the XML file.
#include <gtest/gtest.h>

#include "ComponentStreamBytes.h"
#include "DateUtils.h"
#include "ExceptionText.h"
#include "FormatSettings.h"
#include "PublishedProps.h"
#include "TestSandbox.h"
#include "VLKIniCtrl.h"

namespace {

enum TSettingsMode { smPlain, smWide, smTall };
MORVELT_ENUM_NAMES(TSettingsMode, u"smPlain", u"smWide", u"smTall")
enum TSettingsFlag { sfShown, sfDocked, sfPinned };
MORVELT_ENUM_NAMES(TSettingsFlag, u"sfShown", u"sfDocked", u"sfPinned")
using TSettingsFlags = Set<TSettingsFlag>;

// An object with published properties of every kind the storage handles.
class TSettingsHolder : public TPersistent {
  MORVELT_CLASS_PROPS(TSettingsHolder, TPersistent)
public:
  // The getter returns the same 10 that the Width entry declares as its default, so WriteObject
  // leaves a fresh holder's Width unwritten; ObjectsByTheirPublishedProperties relies on that.
  Integer Width = 10;  // declared default 10
  TSettingsMode Mode = smPlain;
  double Ratio = 0;
  String Caption;
  TSettingsFlags Flags;
  Int64 Total = 0;
  // It is registered below with a getter only, and the object tests expect no "ReadOnlyValue" key
  // after WriteObject.
  Integer ReadOnlyValue = 5;  // no setter: never stored

  Integer GetWidth() const { return Width; }
  void SetWidth(Integer V) { Width = V; }
  TSettingsMode GetMode() const { return Mode; }
  void SetMode(TSettingsMode V) { Mode = V; }
  double GetRatio() const { return Ratio; }
  void SetRatio(double V) { Ratio = V; }
  const String& GetCaption() const { return Caption; }
  void SetCaption(const String& V) { Caption = V; }
  TSettingsFlags GetFlags() const { return Flags; }
  void SetFlags(TSettingsFlags V) { Flags = V; }
  Int64 GetTotal() const { return Total; }
  void SetTotal(Int64 V) { Total = V; }
  Integer GetReadOnlyValue() const { return ReadOnlyValue; }
};

}  // namespace

// Each entry pairs a getter and setter with the key name and a type name. The property is written
// and read under that key name. A property found equal to its declared Default, like Width at 10
// or Flags as the empty set, is not written.
MORVELT_PUBLISHED(
    TSettingsHolder,
    Published<&TSettingsHolder::GetWidth, &TSettingsHolder::SetWidth>(u"Width", u"Integer")
        .Default(10),
    Published<&TSettingsHolder::GetMode, &TSettingsHolder::SetMode>(u"Mode", u"TSettingsMode"),
    Published<&TSettingsHolder::GetRatio, &TSettingsHolder::SetRatio>(u"Ratio", u"Double"),
    Published<&TSettingsHolder::GetCaption, &TSettingsHolder::SetCaption>(u"Caption", u"String"),
    Published<&TSettingsHolder::GetFlags, &TSettingsHolder::SetFlags>(u"Flags", u"TSettingsFlags")
        .Default(0),
    Published<&TSettingsHolder::GetTotal, &TSettingsHolder::SetTotal>(u"Total", u"Int64"),
    Published<&TSettingsHolder::GetReadOnlyValue>(u"ReadOnlyValue", u"Integer"))

namespace {

// Every test runs once per store target, in a fresh temporary folder. The registry and config
// folders are redirected into that folder through environment variables, so no run sees another's
// settings.
class IniStore : public ::testing::TestWithParam<TVLKIniTarget> {
protected:
  // The date separator and short date format are fixed before the control is made, so the date
  // tests do not depend on the host's regional settings.
  void SetUp() override {
    FormatSettings.DateSeparator = u'.';
    FormatSettings.ShortDateFormat = u"d.M.yyyy";
    Ctrl = Make();
  }
  // Both file names are given without an extension; the setters add ".ini" and ".xml". SaveAndLoad
  // calls this again to get a second control over the same files and registry path.
  std::unique_ptr<TVLKIniCtrl> Make() {
    auto C = std::make_unique<TVLKIniCtrl>(nullptr);
    C->SetIniPrefix(ppFixed);
    C->SetIniFile(Utf8ToString(Dir.Sub("settings")));
    C->SetXmlFile(Utf8ToString(Dir.Sub("settings")));
    C->SetRegPath(u"Software\\MorveltTest");
    C->SetTarget(GetParam());
    return C;
  }
  bool IsRegistry() const { return GetParam() == itRegistry; }
  bool IsXml() const { return GetParam() == itXml; }

  // Dir is declared first, so it is built before Reg and Cfg, which use Dir.Sub, and removed after
  // them. Ctrl is last, so it is destroyed first, while the redirections still hold.
  testsupport::TempDir Dir;
  testsupport::ScopedEnv Reg{"MORVELT_REGISTRY_DIR", Dir.Sub("registry")};
  testsupport::ScopedEnv Cfg{"XDG_CONFIG_HOME", Dir.Sub("config")};
  std::unique_ptr<TVLKIniCtrl> Ctrl;
};

// The lines of a list joined by "|".
String Lines(TStrings& L) {
  String R;
  // Each line gets a trailing "|", so an empty list gives "" and the lines a, b give "a|b|".
  for (Integer i = 0; i < L.Count(); ++i) R += L.Strings(i) + u"|";
  return R;
}

}  // namespace

TEST_P(IniStore, TypedValuesRoundTrip) {
  TVLKIniCtrl& C = *Ctrl;
  C.WriteString(u"S", u"Text", u"Příliš žluťoučký");
  C.WriteInteger(u"S", u"Int", -42);
  C.WriteBool(u"S", u"Flag", true);
  C.WriteFloat(u"S", u"Real", 1.25);
  // A leap day checks that the day and month survive the round trip.
  C.WriteDate(u"S", u"Day", EncodeDate(2024, 2, 29));
  C.WriteColor(u"S", u"Color", clBtnFace);
  C.WritePoint(u"S", u"Pt", {3, -4});
  C.WriteRect(u"S", u"Rc", {1, 2, 3, 4});
  TFont F;
  F.SetName(u"DejaVu Sans");
  F.SetSize(12);
  F.SetStyle(TFontStyles{fsBold, fsUnderline});
  C.WriteFont(u"S", u"Font", &F);
  EXPECT_EQ(C.ReadString(u"S", u"Text", u"-"), u"Příliš žluťoučký");
  EXPECT_EQ(C.ReadString(u"S", u"Missing", u"dflt"), u"dflt");
  EXPECT_EQ(C.ReadInteger(u"S", u"Int", 0), -42);
  EXPECT_EQ(C.ReadInteger(u"S", u"Missing", 7), 7);
  EXPECT_TRUE(C.ReadBool(u"S", u"Flag", false));
  EXPECT_DOUBLE_EQ(C.ReadFloat(u"S", u"Real", 0), 1.25);
  EXPECT_EQ(C.ReadDate(u"S", u"Day", 0), EncodeDate(2024, 2, 29));
  EXPECT_EQ(C.ReadColor(u"S", u"Color", clBlack), clBtnFace);
  EXPECT_EQ(C.ReadPoint(u"S", u"Pt", {}), (TPoint{3, -4}));
  EXPECT_EQ(C.ReadRect(u"S", u"Rc", {}), (TRect{1, 2, 3, 4}));
  TFont G;
  EXPECT_TRUE(C.ReadFont(u"S", u"Font", &G));
  EXPECT_EQ(G.Name(), u"DejaVu Sans");
  EXPECT_EQ(G.Size(), 12);
  EXPECT_EQ(G.Style(), (TFontStyles{fsBold, fsUnderline}));
  // A key that was never written makes ReadFont return false.
  EXPECT_FALSE(C.ReadFont(u"S", u"NoFont", &G));
  // Dates written with other separators are read too.
  C.WriteString(u"S", u"Day2", u"2024-03-01");
  // "2024-03-01" uses '-' while DateSeparator is '.'. Under "yyyy.M.d" the parts are read in order
  // as year 2024, month 3, day 1.
  FormatSettings.ShortDateFormat = u"yyyy.M.d";
  EXPECT_EQ(C.ReadDate(u"S", u"Day2", 0), EncodeDate(2024, 3, 1));
}

TEST_P(IniStore, UserSectionsAndLastSection) {
  TVLKIniCtrl& C = *Ctrl;
  C.SetCommon(false);
  C.SetUser(u"u");
  C.WriteString(u"S", u"a", u"1");
  TStringList L;
  C.ReadSections(&L);
  // With Common off and user "u", the file and XML stores prefix the section as "u.S", while the
  // registry keeps the plain "S".
  EXPECT_NE(L.IndexOf(IsRegistry() ? u"S" : u"u.S"), -1) << StringToUtf8(L.Text());
  // An empty section name means the section last used, here the one written just above.
  EXPECT_EQ(C.ReadString(u"", u"a", u""), u"1");  // the last section
  EXPECT_EQ(C.LastSection(), IsRegistry() ? u"S" : u"u.S");
}

TEST_P(IniStore, ScrambledStringsSurviveEveryStore) {
  // Outer blanks, CR LF, a tab, '=' ';' '[' ']' and non-ASCII letters are all things plain INI
  // text would alter if stored unscrambled.
  const String Value = u"  a=b;c \r\n\t[x]  \u010D\u0161 ";
  // The same control is used for both modes, so the second pass overwrites the first pass's "Pwd".
  for (TVLKIniCryptMode Mode : {icmKey, icmTextKey}) {
    TVLKIniCtrl& C = *Ctrl;
    C.SetEncoded(true);
    C.SetCryptMode(Mode);
    C.WriteString(u"Sec", u"Pwd", Value);
    EXPECT_EQ(C.ReadString(u"Sec", u"Pwd", u""), Value);
    // A missing key still yields the caller's default, not a decoded form of it.
    EXPECT_EQ(C.ReadString(u"Sec", u"Missing", u"dflt"), u"dflt");
    C.SetEncoded(false);
    // With Encoded off, ReadString returns the stored scrambled form. The test expects a ':' in it
    // and only characters from '0' to 'o' after the first colon.
    String Raw = C.ReadString(u"Sec", u"Pwd", u"");
    EXPECT_NE(Raw.find(u':'), String::npos);
    for (Char X : Raw.substr(Raw.find(u':') + 1)) EXPECT_TRUE(X >= u'0' && X <= u'o');
  }
  // Custom scrambling goes through the events.
  Ctrl->SetEncoded(true);
  Ctrl->SetCryptMode(icmCustom);
  // The two events must be exact inverses: encoding wraps the text in angle brackets and decoding
  // drops the first and last character.
  Ctrl->SetOnEncodeString([](TObject*, String& S) { S = u"<" + S + u">"; });
  Ctrl->SetOnDecodeString([](TObject*, String& S) { S = S.substr(1, S.size() - 2); });
  Ctrl->WriteString(u"Sec", u"C", u"v");
  EXPECT_EQ(Ctrl->ReadString(u"Sec", u"C", u""), u"v");
  // A scrambled form the store cannot keep (INI values lose their outer blanks) is caught at
  // once by reading it back.
  Ctrl->SetOnEncodeString([](TObject*, String& S) { S = S + u"  "; });
  bool IniText = GetParam() == itIniFile || GetParam() == itMemIniFile;
  if (IniText)
    EXPECT_THROW(Ctrl->WriteString(u"Sec", u"D", u"v"), EVLKIniError);
  else
    EXPECT_NO_THROW(Ctrl->WriteString(u"Sec", u"D", u"v"));
}

TEST_P(IniStore, NumberedLists) {
  TVLKIniCtrl& C = *Ctrl;
  TStringList In, Out;
  In.SetText(u"one\ntwo\nthree\nfour\n");
  C.WriteStrings(u"L", u"x", &In);  // 4 entries
  // After four entries were written, the cap drops to 2. Writing a, b, c then leaves just two
  // keys, holding a and b.
  C.SetMaxEntries(2);
  In.SetText(u"a\nb\nc\n");
  C.WriteStrings(u"L", u"x", &In);
  TStringList Keys;
  C.ReadSection(u"L", &Keys);
  EXPECT_EQ(Keys.Count(), 2);  // older entries are gone
  // Raising the cap before reading shows the read ends at the stored entries, not at the cap.
  C.SetMaxEntries(16);
  C.ReadStrings(u"L", u"x", &Out);
  EXPECT_EQ(Lines(Out), u"a|b|");

  // Scrambled entries, and an empty stored entry that ends the list quietly.
  C.SetEncoded(true);
  C.SetCryptMode(icmTextKey);
  In.SetText(u"p=1\nq 2\n");
  C.WriteStrings(u"E", u"e", &In);
  C.ReadStrings(u"E", u"e", &Out);
  EXPECT_EQ(Lines(Out), u"p=1|q 2|");
  C.SetEncoded(false);
  // With Encoded off, e1 is emptied and e2 gets the raw scrambled form of e0. On the encoded read,
  // the empty e1 ends the list, so e2 is never reached and only "p=1|" comes back.
  C.WriteString(u"E", u"e1", u"");
  C.WriteString(u"E", u"e2", C.ReadString(u"E", u"e0", u""));
  C.SetEncoded(true);
  C.ReadStrings(u"E", u"e", &Out);
  EXPECT_EQ(Lines(Out), u"p=1|");

  // Letters instead of numbers: at most 26 entries.
  C.SetEncoded(false);
  C.SetMaxEntries(30);
  // Letter counters cap MaxEntries at 26, both when switched on with 30 already set and when 30 is
  // set afterwards.
  C.SetAlphaCounter(true);
  EXPECT_EQ(C.MaxEntries(), 26);
  C.SetMaxEntries(30);
  EXPECT_EQ(C.MaxEntries(), 26);
  In.SetText(u"a\nb\n");
  C.WriteStrings(u"A", u"k", &In);
  C.ReadSection(u"A", &Keys);
  // Keys are the prefix plus a capital letter starting at A.
  EXPECT_EQ(Lines(Keys), u"kA|kB|");
}

TEST_P(IniStore, SectionsValuesAndErasure) {
  TVLKIniCtrl& C = *Ctrl;
  C.WriteString(u"V", u"a", u"1");
  C.WriteString(u"V", u"b", u"2");
  TStringList L;
  C.ReadSectionValues(u"V", &L);
  EXPECT_EQ(L.Values(u"a"), u"1");
  EXPECT_EQ(L.Values(u"b"), u"2");
  C.DeleteKey(u"V", u"a");
  EXPECT_EQ(C.ReadString(u"V", u"a", u"gone"), u"gone");
  TStringList Colors;
  // One color is given by name and one as a hex value; the hex form is read back exactly as
  // written.
  Colors.SetText(u"clA=clRed\nclB=$00112233\n");
  C.WriteColorList(u"Colors", &Colors);
  C.ReadColorList(u"Colors", &L);
  EXPECT_EQ(L.Values(u"clB"), u"$00112233");
  C.EraseSection(u"V");
  EXPECT_EQ(C.ReadString(u"V", u"b", u"gone"), u"gone");
  C.ReadSections(&L);
  // An erased XML section keeps its empty element.
  EXPECT_EQ(L.IndexOf(u"V") != -1, IsXml());
}

TEST_P(IniStore, ExistenceTestsCreateNothing) {
  TVLKIniCtrl& C = *Ctrl;
  EXPECT_FALSE(C.SectionExists(u"Nope"));
  EXPECT_FALSE(C.ValueExists(u"Nope", u"x"));
  // The two queries above must not have created the registry path.
  if (IsRegistry()) {
    TRegistry R(KEY_READ);
    EXPECT_FALSE(R.KeyExists(u"Software\\MorveltTest"));
  }
  C.WriteString(u"Here", u"x", u"1");
  // For the XML target both checks are expected false even right after the write; the other stores
  // report true.
  EXPECT_EQ(C.SectionExists(u"Here"), !IsXml());
  EXPECT_EQ(C.ValueExists(u"Here", u"x"), !IsXml());
  EXPECT_FALSE(C.ValueExists(u"Here", u"y"));
}

TEST_P(IniStore, ObjectsByTheirPublishedProperties) {
  TSettingsHolder A;
  A.Width = 10;  // the default: not written
  A.Mode = smTall;
  A.Ratio = 0.5;
  A.Caption = u"Okno";
  A.Flags = {sfShown, sfPinned};
  // 2^40 lies outside the 32-bit range, so Total checks that the full Int64 survives.
  A.Total = Int64(1) << 40;
  Ctrl->WriteObject(u"Obj", &A);
  TStringList Keys;
  Ctrl->ReadSection(u"Obj", &Keys);
  EXPECT_EQ(Keys.IndexOf(u"Width"), -1);
  EXPECT_EQ(Keys.IndexOf(u"ReadOnlyValue"), -1);
  EXPECT_NE(Keys.IndexOf(u"Mode"), -1);
  TSettingsHolder B;
  B.Width = 99;
  Ctrl->ReadObject(u"Obj", &B);
  // No Width key was stored, so ReadObject leaves the target's 99 in place.
  EXPECT_EQ(B.Width, 99);  // nothing stored: kept
  EXPECT_EQ(B.Mode, smTall);
  EXPECT_DOUBLE_EQ(B.Ratio, 0.5);
  EXPECT_EQ(B.Caption, u"Okno");
  EXPECT_TRUE(B.Flags == (TSettingsFlags{sfShown, sfPinned}));
  EXPECT_EQ(B.Total, Int64(1) << 40);

  // An empty caption and a ratio of 0 are not written, so reading leaves the target's values.
  TSettingsHolder Empty;
  Empty.Caption = u"";
  Empty.Ratio = 0;
  Ctrl->WriteObject(u"Empty", &Empty);
  TStringList EmptyKeys;
  Ctrl->ReadSection(u"Empty", &EmptyKeys);
  EXPECT_EQ(EmptyKeys.IndexOf(u"Caption"), -1);
  EXPECT_EQ(EmptyKeys.IndexOf(u"Ratio"), -1);
  TSettingsHolder Kept;
  Kept.Caption = u"keep";
  Kept.Ratio = 2.5;
  Ctrl->ReadObject(u"Empty", &Kept);
  EXPECT_EQ(Kept.Caption, u"keep");
  EXPECT_DOUBLE_EQ(Kept.Ratio, 2.5);
}

TEST_P(IniStore, StoredValuesAPropertyCannotHoldLeaveItAsItWas) {
  // TSettingsMode has only the values 0 to 2, so 7 names none of them.
  Ctrl->WriteString(u"Bad", u"Mode", u"7");    // no such enumeration value
  // As a set, 64 is bit 6, beyond the three flags.
  Ctrl->WriteString(u"Bad", u"Flags", u"64");  // no element 6
  TSettingsHolder B;
  B.Mode = smWide;
  B.Flags = {sfDocked};
  // ReadObject skips the values a property cannot hold instead of throwing, so B keeps smWide and
  // {sfDocked}.
  Ctrl->ReadObject(u"Bad", &B);
  EXPECT_EQ(B.Mode, smWide);
  EXPECT_TRUE(B.Flags == TSettingsFlags{sfDocked});
}

TEST_P(IniStore, SaveAndLoad) {
  Ctrl->WriteString(u"P", u"k", u"v");
  Ctrl->Save();
  auto Other = Make();
  // A second control, made over the same paths, sees the saved value.
  EXPECT_EQ(Other->ReadString(u"P", u"k", u""), u"v");
  Ctrl->WriteString(u"P", u"k", u"unsaved");
  Ctrl->Load();
  // The expectations show that for the memory INI and XML stores, Load drops the unsaved change
  // and Clear empties the contents. The INI file and registry stores keep "unsaved" through both
  // calls.
  bool Kept = GetParam() == itMemIniFile || IsXml();
  EXPECT_EQ(Ctrl->ReadString(u"P", u"k", u""), Kept ? u"v" : u"unsaved");
  Ctrl->Clear();
  EXPECT_EQ(Ctrl->ReadString(u"P", u"k", u"none"), Kept ? u"none" : u"unsaved");
}

std::string TargetName(const ::testing::TestParamInfo<TVLKIniTarget>& I) {
  // The array is indexed by the enum value, so its order must follow TVLKIniTarget's order,
  // including the uninstantiated "Auto".
  static const char* const N[] = {"Ini", "Registry", "Auto", "MemIni", "Xml"};
  return N[I.param];
}
INSTANTIATE_TEST_SUITE_P(Targets, IniStore,
                         ::testing::Values(itIniFile, itMemIniFile, itRegistry, itXml), TargetName);

// A stored settings component keeps its settings; at their defaults none but the names and
// paths is written.
TEST(IniStoreNames, AStoredComponentKeepsItsSettings) {
  testsupport::TempDir Dir;
  {
    TVLKIniCtrl Fresh(nullptr);
    // A component at its defaults is streamed, and each listed property must exist as published
    // while its name is absent from the stream bytes.
    const std::string Bytes = testsupport::StreamBytes(&Fresh);
    for (const Char* Name : {u"AlphaCounter", u"Common", u"MemIniUtf8", u"IniPrefix",
                             u"MaxEntries", u"NetUser", u"RegRoot", u"Target", u"EncKey",
                             u"Encoded", u"CryptMode"}) {
      EXPECT_NE(GetPropInfo(&Fresh, Name), nullptr) << StringToUtf8(Name);
      EXPECT_FALSE(testsupport::StreamNames(Bytes, Name)) << StringToUtf8(Name);
    }
  }
  TVLKIniCtrl Out(nullptr), In(nullptr);
  Out.SetAlphaCounter(true);
  Out.SetMaxEntries(12);
  Out.SetCommon(false);
  Out.SetUser(u"tester");
  Out.SetIniFile(Utf8ToString(Dir.Sub("nastaveni")));
  Out.SetIniPrefix(ppFixed);
  Out.SetRegPath(u"Software\\Firma\\");
  Out.SetRegRoot(rpLocalMachine);
  Out.SetXmlFile(Utf8ToString(Dir.Sub("nastaveni.xml")));
  Out.SetTarget(itIniFile);
  Out.SetEncKey(1234);
  Out.SetEncoded(true);
  Out.SetCryptMode(icmTextKey);
  // Every setting changed above must come back equal after streaming Out into In.
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_TRUE(In.AlphaCounter());
  EXPECT_EQ(In.MaxEntries(), 12);
  EXPECT_FALSE(In.Common());
  EXPECT_EQ(In.User(), u"tester");
  // The ".ini" extension was added on setting; the XML name already had ".xml" and is kept as
  // given.
  EXPECT_EQ(In.IniFile(), Utf8ToString(Dir.Sub("nastaveni.ini")));
  EXPECT_EQ(In.IniPrefix(), ppFixed);
  EXPECT_EQ(In.RegPath(), u"Software\\Firma\\");
  EXPECT_EQ(In.RegRoot(), rpLocalMachine);
  EXPECT_EQ(In.XmlFile(), Utf8ToString(Dir.Sub("nastaveni.xml")));
  EXPECT_EQ(In.Target(), itIniFile);
  EXPECT_EQ(In.EncKey(), 1234);
  EXPECT_TRUE(In.Encoded());
  EXPECT_EQ(In.CryptMode(), icmTextKey);
}

TEST(IniStoreNames, DefaultsAndFolders) {
  testsupport::TempDir Dir;
  testsupport::ScopedEnv Cfg("XDG_CONFIG_HOME", Dir.Path());
  TVLKIniCtrl C(nullptr);
  EXPECT_EQ(C.Target(), itAuto);
  // itAuto resolves to the registry here.
  EXPECT_EQ(C.EffectiveTarget(), itRegistry);
  EXPECT_EQ(C.EncKey(), 40172);
  C.SetIniFile(u"my");
  EXPECT_EQ(C.IniFile(), u"my.ini");
  // The "Windows" folder is the per-user configuration folder.
  EXPECT_EQ(C.IniName(), Utf8ToString(Dir.Path()) + u"/morvelt\\my.ini");
  C.SetXmlFile(u"x");
  EXPECT_EQ(C.XmlFile(), u"x.xml");
  // These match the Windows HKEY_LOCAL_MACHINE and HKEY_DYN_DATA handle values.
  EXPECT_EQ(VLKGetRootKey(rpLocalMachine), 0x80000002u);
  EXPECT_EQ(VLKGetRootKey(rpDynData), 0x80000006u);
}

TEST(MemIniFile, NormalizeAndRename) {
  testsupport::TempDir Dir;
  TVLKMemIniFile M(Utf8ToString(Dir.Sub("m.ini")));
  TStringList L;
  L.SetText(u"[Sec]\na = 1 ;note\nplain ; remark\n");
  M.SetStrings(&L);
  M.Normalize(u";", false);
  M.GetStrings(&L);
  // "a = 1 ;note" loses its comment at ';', and the name is trimmed to "a". With trimming off, the
  // value keeps " 1 ".
  EXPECT_EQ(L.Strings(1), u"a= 1 ");
  EXPECT_EQ(L.Strings(2), u"plain");
  M.Normalize(u";", true);
  M.GetStrings(&L);
  // With the second argument true, the value's blanks are trimmed too, giving "a=1".
  EXPECT_EQ(L.Strings(1), u"a=1");
  // "SEC" finds "[Sec]", so section lookup for renaming ignores case.
  M.RenameSection(u"SEC", u"New");
  EXPECT_EQ(M.ReadString(u"New", u"a", u""), u"1");
  // Renaming a section that does not exist changes nothing, so "[New]" stays the first line.
  M.RenameSection(u"Absent", u"X");
  M.GetStrings(&L);
  EXPECT_EQ(L.Strings(0), u"[New]");
}
