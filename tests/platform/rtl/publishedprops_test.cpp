// Published properties: declaration order along the class chain, lookup without case, typed and
// text access of every kind, and the stored rule.
#include <gtest/gtest.h>

#include "PublishedProps.h"

using testsupport::U8;

namespace {

// Enumerators take ordinals 0 to 2 in this order, so an ordinal of 3 is out of range for a TShade
// property.
enum TShade { shLight, shDark, shNone };
// Gives the text names used when a TShade property is read or written as text; lookups of these
// names ignore case, as "SHDARK" shows below.
MORVELT_ENUM_NAMES(TShade, u"shLight", u"shDark", u"shNone")
enum TStyleFlag { sfBold, sfItalic, sfUnderline };
// These names also fix the order GetSetProp writes members in: enum order, not the order the text
// gave them.
MORVELT_ENUM_NAMES(TStyleFlag, u"sfBold", u"sfItalic", u"sfUnderline")
using TStyleFlags = Set<TStyleFlag, 8>;

// Has no published list, so its property list is empty; it is the class a Part property accepts.
class TPart : public TPersistent {
  MORVELT_CLASS(TPart, TPersistent)
};

class TSample : public TPersistent {
  // Its properties are listed in the MORVELT_PUBLISHED block after the namespace, which binds
  // getters and setters by member pointer.
  MORVELT_CLASS_PROPS(TSample, TPersistent)
public:
  Integer Size() const { return FSize; }
  void SetSize(Integer V) { FSize = V; }
  TShade Shade() const { return FShade; }
  void SetShade(TShade V) { FShade = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& V) { FCaption = V; }
  TStyleFlags Style() const { return FStyle; }
  void SetStyle(TStyleFlags V) { FStyle = V; }
  TPart* Part() const { return FPart; }
  void SetPart(TPart* V) { FPart = V; }
  Char Accel() const { return FAccel; }
  void SetAccel(Char V) { FAccel = V; }
  // Published with a getter only, so writes through the property throw.
  Integer Version() const { return 3; }
  // Stored condition of Caption: the empty starting caption counts as stored, and only "-" does
  // not.
  bool IsCaptionStored() const { return FCaption != u"-"; }

private:
  // Starting values equal the declared defaults of Size, Ratio and Style, so a fresh object
  // reports them as not stored.
  Integer FSize = 8;
  TShade FShade = shLight;
  double FRatio = 1.5;
  String FCaption;
  TStyleFlags FStyle;
  TPart* FPart = nullptr;
  Char FAccel = u'a';
};

// Adds Total and redeclares Size under another spelling and default.
class TBigSample : public TSample {
  MORVELT_CLASS_PROPS(TBigSample, TSample)
public:
  Int64 Total() const { return FTotal; }
  void SetTotal(Int64 V) { FTotal = V; }

private:
  Int64 FTotal = 0;
};

}  // namespace

// Order here is list order; Default sets the value at which IsStoredProp reports false, and Stored
// attaches a member test instead.
MORVELT_PUBLISHED(
    TSample, Published<&TSample::Size, &TSample::SetSize>(u"Size", u"Integer").Default(8),
    Published<&TSample::Shade, &TSample::SetShade>(u"Shade", u"TShade").Default(shLight),
    Published<&TSample::Ratio, &TSample::SetRatio>(u"Ratio", u"Double").Default(1.5),
    Published<&TSample::Caption, &TSample::SetCaption>(u"Caption", u"String")
        .Stored<&TSample::IsCaptionStored>(),
    Published<&TSample::Style, &TSample::SetStyle>(u"Style", u"TStyleFlags").Default(0),
    Published<&TSample::Part, &TSample::SetPart>(u"Part", u"TPart"),
    Published<&TSample::Accel, &TSample::SetAccel>(u"Accel", u"Char"),
    Published<&TSample::Version>(u"Version", u"Integer"))

MORVELT_PUBLISHED(TBigSample,
                  Published<&TBigSample::Total, &TBigSample::SetTotal>(u"Total", u"Int64"),
                  // Redeclared with another default: keeps its place in the list.
                  Published<&TSample::Size, &TSample::SetSize>(u"SIZE", u"Integer").Default(10))

namespace {

// The redeclared "SIZE" takes the slot of the base "Size" instead of adding a tenth entry, and
// base rows come before the derived class's own.
TEST(PublishedProps, ListFollowsTheClassChainInDeclarationOrder) {
  std::vector<String> Names;
  for (const TPropInfo* P : GetPropList(TBigSample::StaticClass())) Names.push_back(P->Name);
  EXPECT_EQ(Names, (std::vector<String>{u"SIZE", u"Shade", u"Ratio", u"Caption", u"Style", u"Part",
                                        u"Accel", u"Version", u"Total"}));
  EXPECT_TRUE(GetPropList(TPart::StaticClass()).empty());

  TBigSample S;
  // Lookup ignores case: "sTyLe" finds Style. GetPropInfo returns null for a missing name where
  // FindPropInfo throws.
  ASSERT_NE(GetPropInfo(&S, u"sTyLe"), nullptr);
  EXPECT_EQ(GetPropInfo(&S, u"sTyLe")->Kind, tkSet);
  EXPECT_EQ(GetPropInfo(&S, u"Missing"), nullptr);
  EXPECT_EQ(FindPropInfo(&S, u"Total")->Kind, tkInt64);
  EXPECT_THROW(FindPropInfo(&S, u"Missing"), EPropertyError);
  EXPECT_EQ(GetPropInfo(&S, u"Size")->DefaultOrd, 10);  // the derived class's own row
  EXPECT_EQ(String(GetPropInfo(&S, u"Part")->TypeName), u"TPart");
}

TEST(PublishedProps, TypedAccessOfEveryKind) {
  TSample S;
  // FindPropInfo throws on an unknown name, so a typo fails the test at once instead of passing
  // null on.
  auto P = [&](const char16_t* Name) { return FindPropInfo(&S, Name); };
  SetOrdProp(&S, P(u"Size"), 12);
  EXPECT_EQ(S.Size(), 12);
  SetEnumProp(&S, P(u"Shade"), u"SHDARK");
  EXPECT_EQ(S.Shade(), shDark);
  EXPECT_EQ(GetEnumProp(&S, P(u"Shade")), u"shDark");
  SetFloatProp(&S, P(u"Ratio"), 0.25);
  EXPECT_EQ(GetFloatProp(&S, P(u"Ratio")), 0.25);
  SetStrProp(&S, P(u"Caption"), u"Příliš");
  EXPECT_EQ(S.Caption(), u"Příliš");
  // Spaces around members and the case of names are tolerated; the result is normalised to enum
  // order with no spaces.
  SetSetProp(&S, P(u"Style"), u"[ sfUnderline , SFBOLD ]");
  EXPECT_EQ(GetSetProp(&S, P(u"Style")), u"[sfBold,sfUnderline]");
  SetSetProp(&S, P(u"Style"), u"[]");
  EXPECT_EQ(GetSetProp(&S, P(u"Style")), u"[]");
  TPart Part;
  SetObjectProp(&S, P(u"Part"), &Part);
  EXPECT_EQ(GetObjectProp(&S, P(u"Part")), &Part);
  TSample Other;
  // A TSample is not a TPart, so the conversion is refused and Part keeps its earlier value.
  EXPECT_THROW(SetObjectProp(&S, P(u"Part"), &Other), EPropertyConvertError);
  EXPECT_EQ(S.Part(), &Part);

  // Wrong kind, read-only, bad values.
  EXPECT_THROW(GetStrProp(&S, P(u"Size")), EPropertyError);
  EXPECT_THROW(SetOrdProp(&S, P(u"Version"), 4), EPropertyError);
  EXPECT_THROW(SetEnumProp(&S, P(u"Shade"), u"shMedium"), EPropertyConvertError);
  EXPECT_THROW(SetOrdProp(&S, P(u"Shade"), 3), EPropertyConvertError);
  // Rejected in turn: no brackets, no closing bracket, an empty member, an unknown member; the
  // check after the loop shows a failed parse leaves the set unchanged.
  for (const char16_t* Bad : {u"sfBold", u"[sfBold", u"[sfBold,,sfItalic]", u"[sfStrike]"})
    EXPECT_THROW(SetSetProp(&S, P(u"Style"), Bad), EPropertyConvertError) << U8(Bad);
  EXPECT_EQ(GetSetProp(&S, P(u"Style")), u"[]");
}

TEST(PublishedProps, TextRoundTripAndStoredRule) {
  TSample S;
  const struct {
    const char16_t* Name;
    const char16_t* Text;
  } Cases[] = {
      {u"Size", u"-42"},
      {u"Shade", u"shNone"},
      {u"Ratio", u"2.5"},
      {u"Caption", u" a b "},
      {u"Style", u"[sfBold,sfItalic]"},
      {u"Accel", u"ž"},
  };
  // Each text written must read back unchanged, including the caption's spaces and a single
  // non-ASCII Char.
  for (const auto& C : Cases) {
    SetPropText(&S, FindPropInfo(&S, C.Name), C.Text);
    EXPECT_EQ(GetPropText(&S, FindPropInfo(&S, C.Name)), C.Text) << U8(C.Name);
  }
  // Trailing letters, a comma as decimal separator and more than one character are conversion
  // errors; an object property has no text form at all.
  EXPECT_THROW(SetPropText(&S, FindPropInfo(&S, u"Size"), u"12x"), EPropertyConvertError);
  EXPECT_THROW(SetPropText(&S, FindPropInfo(&S, u"Ratio"), u"2,5"), EPropertyConvertError);
  EXPECT_THROW(SetPropText(&S, FindPropInfo(&S, u"Accel"), u"ab"), EPropertyConvertError);
  EXPECT_THROW(GetPropText(&S, FindPropInfo(&S, u"Part")), EPropertyError);

  TSample D;
  auto Stored = [&](const char16_t* Name) { return IsStoredProp(&D, FindPropInfo(&D, Name)); };
  // Stored is false while a value equals its Default and true once it differs, as the setters
  // below show.
  EXPECT_FALSE(Stored(u"Size"));  // at its default
  EXPECT_FALSE(Stored(u"Ratio"));
  EXPECT_FALSE(Stored(u"Style"));
  EXPECT_TRUE(Stored(u"Accel"));  // no default: always
  D.SetSize(9);
  D.SetRatio(2);
  EXPECT_TRUE(Stored(u"Size"));
  EXPECT_TRUE(Stored(u"Ratio"));
  EXPECT_TRUE(Stored(u"Caption"));
  D.SetCaption(u"-");  // the stored condition says no
  EXPECT_FALSE(Stored(u"Caption"));
}

}  // namespace
