// The style manager: which section a qualifier resolves to for a control class (variants, "|"
// inheritance, state suffixes), how values reach properties by kind and path, the erase and rename
// of style families, notifications, streams, and the undo of brackets and scratch on a failure.
#include <gtest/gtest.h>

#include <QImage>

#include "BitmapFormats.h"
#include "ColorNames.h"
#include "ComponentStreams.h"
#include "Controls.h"
#include "Files.h"
#include "VLKFill.h"
#include "VLKStyleManager.h"

namespace {

class TFakeFont : public TPersistent {
  MORVELT_CLASS_PROPS(TFakeFont, TPersistent)
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor V) { FColor = V; }
  TColor FColor = clBlack;
};

// A control with one published property of each kind the styles set.
class TFakeControl : public TControl, public IVLKStyleBatch {
  MORVELT_CLASS_PROPS(TFakeControl, TControl)
public:
  explicit TFakeControl(TComponent* AOwner) : TControl(AOwner) {}
  const String& Text() const { return FText; }
  void SetText(const String& V) override { FText = V; }
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor V) { FBackColor = V; }
  Integer Level() const { return FLevel; }
  void SetLevel(Integer V) { FLevel = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  TVLKFrameSides Sides() const { return FSides; }
  void SetSides(TVLKFrameSides V) { FSides = V; }
  TFakeFont* Font() const { return FFont.get(); }
  void SetFont(TFakeFont*) {}
  void StyleBeginUpdate() override { Log += u"B"; }
  void StyleEndUpdate(bool Notify) override { Log += Notify ? u"E" : u"e"; }

  String FText;
  TColor FBackColor = clBlack;
  Integer FLevel = 0;
  double FRatio = 0;
  TVLKFrameSides FSides{fsTop};
  std::unique_ptr<TFakeFont> FFont = std::make_unique<TFakeFont>();
  String Log;
};

class TFakeGroupBox : public TFakeControl {
  MORVELT_CLASS(TFakeGroupBox, TFakeControl)
public:
  using TFakeControl::TFakeControl;
};
class TFakePanel : public TFakeControl {
  MORVELT_CLASS(TFakePanel, TFakeControl)
public:
  using TFakeControl::TFakeControl;
};
class TFakeButton : public TFakePanel {
  MORVELT_CLASS(TFakeButton, TFakePanel)
public:
  using TFakePanel::TFakePanel;
};
class TFakeLabel : public TFakeControl {
  MORVELT_CLASS(TFakeLabel, TFakeControl)
public:
  using TFakeControl::TFakeControl;
};

// A component with picture properties.
class TPictureHolder : public TControl {
  MORVELT_CLASS_PROPS(TPictureHolder, TControl)
public:
  explicit TPictureHolder(TComponent* AOwner) : TControl(AOwner) {}
  TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(TIcon* V) { (void)V; }
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* V) { (void)V; }
  std::unique_ptr<TIcon> FIcon = std::make_unique<TIcon>();
  std::unique_ptr<TBitmap> FGlyph = std::make_unique<TBitmap>();
};

}  // namespace

MORVELT_PUBLISHED(TPictureHolder,
                  Published<&TPictureHolder::Icon, &TPictureHolder::SetIcon>(u"Icon", u"TIcon"),
                  Published<&TPictureHolder::Glyph, &TPictureHolder::SetGlyph>(u"Glyph",
                                                                               u"TBitmap"))
MORVELT_PUBLISHED(TFakeFont,
                  Published<&TFakeFont::Color, &TFakeFont::SetColor>(u"Color", u"TColor"))
MORVELT_PUBLISHED(
    TFakeControl, Published<&TFakeControl::Text, &TFakeControl::SetText>(u"Text", u"String"),
    Published<&TFakeControl::BackColor, &TFakeControl::SetBackColor>(u"BackColor", u"TColor"),
    Published<&TFakeControl::Level, &TFakeControl::SetLevel>(u"Level", u"Integer"),
    Published<&TFakeControl::Ratio, &TFakeControl::SetRatio>(u"Ratio", u"Double"),
    Published<&TFakeControl::Sides, &TFakeControl::SetSides>(u"Sides", u"TVLKFrameSides"),
    Published<&TFakeControl::Font, &TFakeControl::SetFont>(u"Font", u"TFakeFont"))

namespace {

// The styles of the resolution table, loaded as INI text.
void LoadStyles(TVLKStyleManager& M) {
  const std::string Text =
      "[(Default)]\nText:String=default\nBackColor:TColor=clBlue\n"
      "[Std]\nText:String=std\n"
      "[Std.TFakeGroupBox]\nText:String=groupbox\n"
      "[Std.TFakePanel]\nText:String=panel\n"
      "[Std.TFakeGroupBox|.hot]\nBackColor:TColor=clRed\n"
      "[Std|Child]\nLevel:Integer=7\n"
      "[Std|Child|Grand]\nText:String=grand\n"
      "[StdBig]\nText:String=big\n"
      "[Other.TFakeLabel]\nText:String=other label\n";
  TMemoryStream S;
  S.WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
  S.SetPosition(0);
  M.LoadFromStream(&S);
}

TEST(VLKStyleManager, ResolutionTable) {
  TVLKStyleManager M(nullptr);
  LoadStyles(M);
  TFakeGroupBox GroupBox(nullptr);
  TFakeButton Button(nullptr);
  TFakeLabel Label(nullptr);
  struct Case {
    TFakeControl* Control;
    const char* Qualifier;
    const char* State;
    bool Cascade;
    const char* Text;
    TColor Back;
    Integer Level;
  } Cases[] = {
      {&GroupBox, "Std", "", true, "groupbox", clBlue, 0},     // its own class variant
      {&Button, "Std", "", true, "panel", clBlue, 0},          // the variant of an ancestor class
      {&Label, "Std", "", true, "std", clBlue, 0},             // no variant: the style itself
      {&GroupBox, "Std", ".hot", true, "groupbox", clRed, 0},  // state style over the variant
      {&GroupBox, "Std", ".focused", true, "groupbox", clBlue, 0},  // no such state: adds nothing
      {&Label, "Std|Child", "", true, "std", clBlue, 7},  // "|" inherits from Std and (Default)
      {&Label, "Std|Child|Grand", "", true, "grand", clBlue, 7},
      {&Label, "", "", true, "other label", clBlue, 0},  // no qualifier: a name ending in the class
      {&Label, "Std", "", false, "std", clBlack, 0},     // no cascading: the section alone
      {&Label, "Nothing", "", true, "default", clBlue, 0},  // unknown: (Default) only
  };
  for (const Case& C : Cases) {
    C.Control->FText.clear();
    C.Control->FBackColor = clBlack;
    C.Control->FLevel = 0;
    M.ApplyStyle(C.Control, S(C.Qualifier), S(C.State), C.Cascade);
    EXPECT_EQ(C.Control->Text(), S(C.Text)) << C.Qualifier << " " << C.State;
    EXPECT_EQ(C.Control->BackColor(), C.Back) << C.Qualifier << " " << C.State;
    EXPECT_EQ(C.Control->Level(), C.Level) << C.Qualifier << " " << C.State;
    EXPECT_EQ(C.Control->Log, u"BE");
    C.Control->Log.clear();
  }
  // The scratch section is gone after each use.
  TStringList Names;
  M.GetStyleNames(&Names);
  EXPECT_LT(Names.IndexOf(VLKTempStyleName), 0);
}

// Variants for two of a control's ancestor classes (none for its own): the scan keeps the last
// match in the manager's sorted list of names, whatever order the file gave.
TEST(VLKStyleManager, OfTwoAncestorVariantsTheLastListedApplies) {
  for (bool PanelLast : {true, false}) {
    SCOPED_TRACE(PanelLast);
    TVLKStyleManager M(nullptr);
    const std::string Panel = "[Two.TFakePanel]\nText:String=two panel\n";
    const std::string Control = "[Two.TFakeControl]\nText:String=two control\n";
    const std::string Text =
        "[Two]\nText:String=two\n" + (PanelLast ? Control + Panel : Panel + Control);
    TMemoryStream S;
    S.WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
    S.SetPosition(0);
    M.LoadFromStream(&S);
    TFakeButton Button(nullptr);
    M.ApplyStyle(&Button, u"Two", String(), true);
    EXPECT_EQ(Button.Text(), u"two panel");  // "Two.TFakePanel" sorts after "Two.TFakeControl"
  }
}

TEST(VLKStyleManager, ValuesByKindAndPath) {
  TVLKStyleManager M(nullptr);
  M.WritePropValue(u"S", u"Font.Color", clRed, u"TColor");
  M.WritePropValue(u"S", u"Font.Color", Integer(clLime), u"TFont");  // type mismatch: skipped
  M.WritePropValue(u"S", u"Text", String(u"hello"), u"String");
  M.WritePropValue(u"S", u"Level", 42, u"Integer");
  M.WritePropValue(u"S", u"Ratio", 2.5, u"Double");
  M.WritePropValue(u"S", u"Sides", String(), u"TVLKFrameSides");  // empty: the empty set
  M.WritePropValue(u"S", u"Missing", String(u"x"), u"String");    // no such property: skipped
  M.WritePropValue(u"S", u"Font.Missing.Color", clRed, u"TColor");
  M.WritePropValue(u"S", u"_StyleKind", 3, u"Integer");
  TFakeLabel L(nullptr);
  M.DoApplyStyle(&L, u"S");
  EXPECT_EQ(L.Font()->Color(), clRed);
  EXPECT_EQ(L.Text(), u"hello");
  EXPECT_EQ(L.Level(), 42);
  EXPECT_DOUBLE_EQ(L.Ratio(), 2.5);
  EXPECT_TRUE(L.Sides().Empty());
  Integer Back = 0;
  M.ReadPropValue(u"S", u"Font.Color", Back, u"TColor");
  EXPECT_EQ(Back, clRed);
  EXPECT_TRUE(M.PropValueExists(u"S", u"Level", u"Integer"));
  M.EraseProperty(u"S", u"Level", u"Integer");
  EXPECT_FALSE(M.PropValueExists(u"S", u"Level", u"Integer"));
  // A stream value round-trips as hexadecimal text.
  TMemoryStream In;
  const Byte Bytes[] = {0, 1, 0xAB, 0xFF};
  In.WriteBuffer(Bytes, 4);
  In.SetPosition(0);
  M.WritePropValue(u"S", u"Blob", &In, u"TStream");
  String Hex;
  M.ReadPropValue(u"S", u"Blob", Hex, u"TStream");
  EXPECT_EQ(Hex, u"0001ABFF");
  TMemoryStream Out;
  M.ReadPropValue(u"S", u"Blob", &Out, u"TStream");
  EXPECT_EQ(Out.Size(), 4);
}

TEST(VLKStyleManager, AFailingValueUndoesBracketAndScratch) {
  TVLKStyleManager M(nullptr);
  M.WritePropValue(u"Bad", u"Text", String(u"before"), u"String");
  M.WritePropValue(u"Bad", u"BackColor", String(u"not a colour"), u"TColor");
  TFakeLabel L(nullptr);
  EXPECT_ANY_THROW(M.ApplyStyle(&L, u"Bad", String(), true));
  EXPECT_EQ(L.Text(), u"before");  // the lines before it were applied
  EXPECT_EQ(L.Log, u"Be");         // the bracket ended, without the notification
  TStringList Names;
  M.GetStyleNames(&Names);
  EXPECT_LT(Names.IndexOf(VLKTempStyleName), 0);
  // A look object's batch flag is cleared too.
  M.WritePropValue(u"Obj2", u"BorderColor", String(u"not a colour"), u"TColor");
  TVLKBevel Bevel(nullptr);
  EXPECT_ANY_THROW(M.DoApplyStyle(&Bevel, u"Obj2"));
  EXPECT_FALSE(Bevel.IsUpdating());
}

TEST(VLKStyleManager, EraseAndRenameTakeTheFamilyOnly) {
  TVLKStyleManager M(nullptr);
  LoadStyles(M);
  M.EraseStyle(u"Std");
  TStringList Names;
  M.GetStyleNames(&Names);
  EXPECT_EQ(Names.CommaText(), u"(Default),StdBig,Other.TFakeLabel");
  TVLKStyleManager R(nullptr);
  LoadStyles(R);
  R.RenameStyle(u"Std", u"New");
  R.GetStyleNames(&Names);
  EXPECT_EQ(Names.CommaText(),
            u"(Default),New,New.TFakeGroupBox,New.TFakePanel,New.TFakeGroupBox|.hot,New|Child,"
            u"New|Child|Grand,StdBig,Other.TFakeLabel");
  R.RenameStyle(u"(Default)", u"X");  // never touched
  R.EraseStyle(u"(Default)");
  R.GetStyleNames(&Names);
  EXPECT_EQ(Names.IndexOf(u"(Default)"), 0);
}

TEST(VLKStyleManager, NamesAndStateStyles) {
  struct Case {
    const char* Name;
    bool Valid, State;
  } Cases[] = {{"", false, false},
               {".", false, false},
               {"A|B", false, false},
               {"Std", true, false},
               {"Std|.Focused", false, true},
               {"Std.HOT", true, true},
               {"x.wrongdata", true, true},
               {"Std.TFakePanel", true, false}};
  for (const Case& C : Cases) {
    EXPECT_EQ(TVLKStyleManager::IsValidStyleName(S(C.Name)), C.Valid) << C.Name;
    EXPECT_EQ(TVLKStyleManager::IsStateStyle(S(C.Name)), C.State) << C.Name;
  }
  TVLKStyleManager M(nullptr);
  LoadStyles(M);
  // State styles are left out of the style names.
  EXPECT_LT(M.StyleNames()->IndexOf(u"Std.TFakeGroupBox|.hot"), 0);
  EXPECT_GE(M.StyleNames()->IndexOf(u"Std.TFakeGroupBox"), 0);
}

TEST(VLKStyleManager, NotificationsAndUpdateBrackets) {
  TVLKStyleManager M(nullptr);
  int Changes = 0;
  TVLKChangeLink Link;
  Link.SetOnChange([&](TObject*) { ++Changes; });
  M.RegisterChanges(&Link);
  M.BeginUpdate();
  M.BeginUpdate();
  M.EndUpdate();
  EXPECT_EQ(Changes, 0);
  M.WritePropValue(u"A", u"Text", String(u"x"), u"String");  // notifies anyway
  EXPECT_EQ(Changes, 1);
  M.EndUpdate();
  EXPECT_EQ(Changes, 2);
  M.EndUpdate();  // unbalanced: nothing
  M.EraseStyle(u"A");
  M.Clear();
  EXPECT_EQ(Changes, 2);
  M.UnRegisterChanges(&Link);
}

TEST(VLKStyleManager, FormStreamCarriesTheStyles) {
  TVLKStyleManager Out(nullptr);
  LoadStyles(Out);
  TMemoryStream M;
  {
    TWriter W(&M);
    W.WriteRootComponent(&Out);
  }
  M.SetPosition(0);
  TVLKStyleManager In(nullptr);
  int Changes = 0;
  In.SetOnChange([&](TObject*) { ++Changes; });
  {
    TReader R(&M);
    R.ReadRootComponent(&In);
  }
  EXPECT_GE(Changes, 1);
  EXPECT_GE(In.StyleNames()->IndexOf(u"Std.TFakePanel"), 0);
  TFakeButton B(nullptr);
  In.ApplyStyle(&B, u"Std", String(), true);
  EXPECT_EQ(B.Text(), u"panel");
  // An empty manager writes no "Style" at all.
  TVLKStyleManager Empty(nullptr);
  TMemoryStream E;
  {
    TWriter W(&E);
    W.WriteRootComponent(&Empty);
  }
  std::string Bytes(static_cast<std::size_t>(E.Size()), '\0');
  E.SetPosition(0);
  E.ReadBuffer(Bytes.data(), E.Size());
  EXPECT_EQ(Bytes.find("\x05Style"), std::string::npos);  // the property name, not the class's
}

// A new manager starts with the program's own settings file when one lies beside the program:
// its sections are styles, applied by name; without the file it starts empty.
TEST(VLKStyleManager, StartsFromTheProgramsSettingsFile) {
  const String Beside = TVLKStyleManager(nullptr).Styles()->IniName();
  ASSERT_FALSE(FileExists(Beside)) << "a settings file is already beside the test program";
  for (bool File : {true, false}) {
    SCOPED_TRACE(File ? "file" : "no file");
    if (File) {
      TStringList L;
      L.Add(u"[Std]");
      L.Add(u"BackColor:TColor=clRed");
      L.Add(u"[Std|Big]");
      L.Add(u"Level:Integer=7");
      L.SaveToFile(Beside);
    }
    TVLKStyleManager M(nullptr);
    if (File) DeleteFile(Beside);
    TStringList Names;
    M.GetStyleNames(&Names);
    EXPECT_EQ(Names.Count(), File ? 2 : 0);
    EXPECT_EQ(Names.IndexOf(u"Std|Big") >= 0, File);
    TFakeGroupBox G(nullptr);
    const TColor Before = G.BackColor();
    M.ApplyStyle(&G, u"Std|Big", u"", true);
    EXPECT_EQ(G.BackColor(), File ? clRed : Before);
  }
}

TEST(VLKStyleManager, CopiesThroughStreams) {
  TVLKStyleManager M(nullptr);
  TStringList Names;
  LoadStyles(M);
  TVLKStyleManager Copy(nullptr);
  int Changes = 0;
  Copy.SetOnChange([&](TObject*) { ++Changes; });
  Copy.Assign(&M);
  EXPECT_EQ(Changes, 2);  // the load notifies, and so does the end of the bracket
  Copy.GetStyleNames(&Names);
  EXPECT_EQ(Names.Count(), 9);
  TFakeGroupBox G(nullptr);
  Copy.ApplyStyle(&G, u"Std", u".hot", true);
  EXPECT_EQ(G.BackColor(), clRed);
  TFakeFont NotAManager;
  EXPECT_ANY_THROW(M.AssignTo(&NotAManager));
}

// Picture values, bitmaps and icons, are stored as their stream bytes and loaded into the
// component's picture; a value that is no picture of that kind raises.
TEST(VLKStyleManager, PictureValuesReachBitmapsAndIcons) {
  TBitmap Src;
  Src.SetSize(3, 2);
  Src.Canvas()->Brush()->SetColor(clRed);
  Src.Canvas()->FillRect({0, 0, 3, 2});
  TMemoryStream BmpBytes;
  Src.SaveToStream(&BmpBytes);
  BmpBytes.SetPosition(0);

  // An icon image as a bitmap with its AND mask: 2 x 2, 24 bits, the top-right pixel masked out.
  const Byte Dib[] = {
      40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0,
      // colour rows, bottom first (B, G, R), each padded to 4 bytes
      0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0,
      // mask rows, bottom first: the bottom row shows, the top row hides its right pixel
      0x00, 0, 0, 0, 0x40, 0, 0, 0};
  std::vector<Byte> Ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};
  for (Cardinal V : {static_cast<Cardinal>(sizeof Dib), 22u})
    for (int k = 0; k < 4; ++k) Ico.push_back(static_cast<Byte>(V >> (8 * k)));
  Ico.insert(Ico.end(), Dib, Dib + sizeof Dib);
  TMemoryStream IcoBytes;
  IcoBytes.WriteBuffer(Ico.data(), static_cast<Int64>(Ico.size()));
  IcoBytes.SetPosition(0);

  TVLKStyleManager M(nullptr);
  M.WritePropValue(u"S", u"Glyph", &BmpBytes, u"TBitmap");
  M.WritePropValue(u"S", u"Icon", &IcoBytes, u"TIcon");
  TPictureHolder H(nullptr);
  M.DoApplyStyle(&H, u"S");
  EXPECT_EQ(H.Glyph()->Width(), 3);
  EXPECT_EQ(H.Glyph()->Canvas()->Pixels(2, 1), clRed);
  ASSERT_FALSE(H.Icon()->Empty());
  ASSERT_EQ(H.Icon()->Width(), 2);
  const QImage* I = H.Icon()->Image();
  EXPECT_EQ(I->pixel(0, 0), 0xFF0000FFu);  // top row: blue, then the masked pixel
  EXPECT_EQ(I->pixel(1, 0) >> 24, 0u);
  EXPECT_EQ(I->pixel(0, 1), 0xFFFF0000u);  // bottom row: red, green
  EXPECT_EQ(I->pixel(1, 1), 0xFF00FF00u);

  // The icon's own stream form reads back to the same pixels.
  TMemoryStream Again;
  H.Icon()->SaveToStream(&Again);
  Again.SetPosition(0);
  TIcon Copy;
  Copy.LoadFromStream(&Again);
  ASSERT_EQ(Copy.Width(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(Copy.Image()->pixel(x, y), I->pixel(x, y));

  // Bitmap bytes are no icon: the value raises and the icon keeps its picture.
  BmpBytes.SetPosition(0);
  M.WritePropValue(u"T", u"Icon", &BmpBytes, u"TIcon");
  EXPECT_THROW(M.DoApplyStyle(&H, u"T"), EInvalidGraphic);
  EXPECT_EQ(H.Icon()->Width(), 2);
  // A directory pointing past its data raises too.
  std::vector<Byte> Short(Ico.begin(), Ico.begin() + 30);
  TMemoryStream ShortBytes;
  ShortBytes.WriteBuffer(Short.data(), static_cast<Int64>(Short.size()));
  ShortBytes.SetPosition(0);
  EXPECT_THROW(Copy.LoadFromStream(&ShortBytes), EInvalidGraphic);
}

}  // namespace
