// Column attributes (ColumnAttributes words and parameters, connection defaults) and the
// display and edit properties that columns write into their statement's lists.
#include "DA_ColumnsConsts.h"
#include "Guards.h"
#include "MaskUtils.h"
#include "columns_testutil.h"

namespace {

class ColumnsLayout : public ::testing::Test {
protected:
  void SetUp() override { FormatSettings = TFormatSettings::Invariant(); }
  void TearDown() override { FormatSettings = Saved; }
  TFormatSettings Saved = FormatSettings;
  TStubStatement St;
};

}  // namespace

TEST_F(ColumnsLayout, BooleanAttributeTexts) {
  St.Attributes.Add(u"A=BOOLEAN='Ano, Ne ,Nevim'");
  St.Attributes.Add(u"B=BOOLEAN='Y'");
  St.Attributes.Add(u"C=BOOLEAN=',Y'");
  St.Vars = {VarChar("A", 5), VarChar("B", 5), VarChar("C", 5)};
  auto Row = BuildRow(St);
  TDA_Column* A = Row->ByName(u"A");
  EXPECT_EQ(A->GetBooleanTrue(), u"Ano");
  EXPECT_EQ(A->GetBooleanFalse(), u"Ne");
  EXPECT_EQ(A->GetBooleanUnknown(), u"Nevim");
  for (const char16_t* N : {u"B", u"C"}) {
    EXPECT_TRUE(Row->ByName(N)->IsBoolean());
    EXPECT_EQ(Row->ByName(N)->GetBooleanTrue(), u"T");
    EXPECT_EQ(Row->ByName(N)->GetBooleanFalse(), u"F");
  }
  // The unknown text reads as false.
  A->SetAsString(u"Nevim");
  EXPECT_FALSE(A->AsBoolean());
  // "x" matches none of the three texts. AsBoolean therefore asks OnResolveBoolean, which sets the
  // value and returns true.
  A->SetAsString(u"x");
  bool Asked = false;
  St.OnResolveBoolean = [&](TDA_Column*, const String& T, bool& V) {
    Asked = true;
    V = T == u"x";
    return true;
  };
  EXPECT_TRUE(A->AsBoolean());
  EXPECT_TRUE(Asked);
}

TEST_F(ColumnsLayout, NoCaseWithTheConnectionDefault) {
  // NOCASE by default for every column. A YESCASE entry turns it off for B, while C, which also
  // lists NOCASE, keeps it.
  St.NoCaseDefault = true;
  St.Attributes.Add(u"T.B=YESCASE");
  St.Attributes.Add(u"T.C=YESCASE;NOCASE");
  St.Vars = {VarChar("A", 5), VarChar("B", 5), VarChar("C", 5)};
  auto Row = BuildRow(St);
  EXPECT_TRUE(Row->ByName(u"A")->GetIsAttributeSet(u"NOCASE"));
  EXPECT_FALSE(Row->ByName(u"B")->GetIsAttributeSet(u"NOCASE"));
  EXPECT_TRUE(Row->ByName(u"C")->GetIsAttributeSet(u"NOCASE"));
  // The case-free expression wraps the full name in UPPER( ).
  EXPECT_EQ(Row->ByName(u"A")->GetNoCaseFieldname(), u"UPPER( T.A )");
}

TEST_F(ColumnsLayout, ConnectionEntriesUnderTheBareNameCountOnlyAsTheFullName) {
  // Connection entries are looked up under the full name: T.S for a plain column, the alias for an
  // aliased one.
  St.ConnAttributes.Add(u"S=REQUIRED");
  St.ConnAttributes.Add(u"S2=REQUIRED");
  St.Vars = {VarChar("S", 5), {SQL_VARYING + 1, 5, 0, DA_CHARSET_WIN1250, "S", "T", "S2"}};
  auto Row = BuildRow(St);
  EXPECT_FALSE(Row->ByName(u"S")->Required());  // its full name is T.S
  EXPECT_TRUE(Row->ByName(u"S2")->Required());  // an aliased column's full name is its alias
}

TEST_F(ColumnsLayout, SettingAttributesWritesTheBestAndTheFullNames) {
  St.Vars = {VarChar("S", 5)};
  auto Row = BuildRow(St);
  TDA_Column* S = Row->ByName(u"S");
  // The flag lands under the full name T.S, while the parameters land under the bare name S,
  // quoted.
  S->SetIsAttributeSet(u"NOCASE", true);
  S->SetAttributeParams(u"SOUNDEX", u"S_SX");
  EXPECT_EQ(St.Attributes.GetLinkValue(u"T.S"), u"NOCASE");
  EXPECT_EQ(St.Attributes.GetLinkValue(u"S"), u"SOUNDEX='S_SX'");
  EXPECT_EQ(S->GetAttributeParams(u"SOUNDEX"), u"S_SX");
}

TEST_F(ColumnsLayout, LabelsWidthsVisibilityAndTrimmingThroughTheLists) {
  // The second column's alias, "Kód", has to be quoted in ByName.
  St.Vars = {VarChar("KOD_ORG", 5),
             {SQL_VARYING + 1, 5, 0, DA_CHARSET_WIN1250, "K", "T", "Kód"},
             Int_("CISLO_ORG")};
  auto Row = BuildRow(St);
  TDA_Column* K = Row->ByName(u"KOD_ORG");
  EXPECT_EQ(Row->ByName(u"\"Kód\"")->GetDisplayLabel(), u"Kód");
  EXPECT_EQ(K->GetDisplayLabel(), u"KOD_ORG");
  // With NoUnderscores, the default label shows blanks for underscores.
  St.NoUnderscores = true;
  EXPECT_EQ(K->GetDisplayLabel(), u"KOD ORG");

  // An empty label is kept in the list as "-", so it differs from having no entry. ApplyLists
  // reads that back as empty.
  K->SetDisplayLabel(u"");
  EXPECT_EQ(St.FieldsList(flkDisplayLabel)->GetLinkValue(u"KOD_ORG"), u"-");
  St.ApplyLists(*Row);
  EXPECT_EQ(K->GetDisplayLabel(), u"");
  K->SetDisplayLabel(u"-");
  St.ApplyLists(*Row);
  EXPECT_EQ(K->GetDisplayLabel(), u"-");

  TDA_Column* Org = Row->ByName(u"CISLO_ORG");
  Org->SetDisplayLabel(u"Číslo org.");
  Org->SetDisplayWidth(85);
  St.ApplyLists(*Row);
  EXPECT_EQ(Org->GetDisplayLabel(), u"Číslo org.");
  EXPECT_EQ(Org->DisplayWidth(), 85);
  // The default width removes the list entry. After ApplyLists, the width is the calculated
  // default.
  Org->SetDisplayWidth(Org->GetDefaultWidth());
  EXPECT_EQ(St.FieldsList(flkDisplayWidth)->GetLinkValue(u"CISLO_ORG"), u"");
  St.ApplyLists(*Row);
  EXPECT_EQ(Org->DisplayWidth(), Org->CalcDefaultWidth(true));

  Org->SetVisible(false);
  EXPECT_EQ(St.FieldsList(flkVisible)->Values(u"CISLO_ORG"), u"FALSE");
  St.ApplyLists(*Row);
  EXPECT_FALSE(Org->Visible());
  // Making the column visible again keeps an entry in the list rather than removing it.
  Org->SetVisible(true);
  EXPECT_EQ(St.FieldsList(flkVisible)->IndexOfName(u"CISLO_ORG") >= 0, true);
  St.ApplyLists(*Row);
  EXPECT_TRUE(Org->Visible());

  K->SetTrimming(ctNone);  // at once, without a refresh
  K->SetAsString(u"ab  ");
  EXPECT_EQ(K->AsString(), u"ab  ");  // kept as written, trailing blanks and all
  EXPECT_EQ(St.FieldsList(flkTrimming)->GetLinkValue(u"KOD_ORG"), u"NONE");
}

TEST_F(ColumnsLayout, EditMasksDisplayTextsAndValidCharacters) {
  // The date mask and the valid characters follow these separators.
  FormatSettings.DateSeparator = u'.';
  FormatSettings.DecimalSeparator = u',';
  St.Vars = {{SQL_TYPE_DATE + 1, 4, 0, 0, "D", "T", "D"},
             {SQL_LONG + 1, 4, -2, 0, "N", "T", "N"},
             Int_("I"),
             VarChar("S", 5),
             {DA_SQL_BOOLEAN + 1, 1, 0, 0, "B", "T", "B"}};
  auto Row = BuildRow(St);
  EXPECT_EQ(Row->ByName(u"D")->GetEditMask(), u"!99.99.9999;1; ");
  TDA_Column* S = Row->ByName(u"S");
  // %d in a layout mask becomes the date separator.
  S->ApplyLayoutEntry(flkEditMask, u"!99%d99%d9999;1;_");
  EXPECT_EQ(S->GetEditMask(), u"!99.99.9999;1;_");
  // A scaled column accepts the decimal separator; an integer column doesn't.
  EXPECT_TRUE(Row->ByName(u"N")->IsValidChar(u','));
  EXPECT_FALSE(Row->ByName(u"I")->IsValidChar(u','));
  EXPECT_TRUE(Row->ByName(u"B")->IsValidChar(u'y'));
  EXPECT_FALSE(Row->ByName(u"B")->IsValidChar(u'q'));
  // A NULL boolean shows UNKNOWN.
  EXPECT_EQ(Row->ByName(u"B")->GetDisplayText(), u"UNKNOWN");
  EXPECT_EQ(S->GetDisplayText(), u"");
  Row->ByName(u"N")->SetAsString(u"12,5");
  EXPECT_EQ(Row->ByName(u"N")->GetDisplayText(), u"12,5");
}

namespace {
// An application's processor for "::" masks: upper-cases the text between brackets.
struct TBracketMask : IDA_MaskProcessor {
  bool Masked;
  explicit TBracketMask(bool AMasked) : Masked(AMasked) {}
  bool IsMasked() override { return Masked; }
  String EmptyMaskText() override { return u"[]"; }
  String FormatText(const String& Text) override { return u"[" + AnsiUpperCase(Text) + u"]"; }
};
IDA_MaskProcessorPtr MakeBracketMask(const String& Mask) {
  return std::make_shared<TBracketMask>(Mask != u"::off!");
}
}  // namespace

// Display and edit texts go through the mask: the display format as a mask first, then the edit
// mask; an empty value's masked text; a "::" mask through the application's processor only when
// one is assigned, else as it stands.
TEST_F(ColumnsLayout, DisplayTextsThroughTheEditMaskAndTheMaskProcessor) {
  St.Vars = {VarChar("S", 10), VarChar("T", 10), Int_("I")};
  auto Row = BuildRow(St);
  TDA_Column* S = Row->ByName(u"S");
  TDA_Column* T = Row->ByName(u"T");
  S->SetAsString(u"12345");
  T->SetAsString(u"ab");
  EXPECT_FALSE(S->IsMasked());
  EXPECT_EQ(S->GetDisplayText(), u"12345");
  // Literals are not stored, so 12345 shows as 123-45, and an empty value shows blanks in place of
  // the digits.
  S->ApplyLayoutEntry(flkEditMask, u"000-00;0;_");
  EXPECT_TRUE(S->IsMasked());
  EXPECT_EQ(S->GetDisplayText(), u"123-45");
  EXPECT_EQ(S->GetDisplayUnicodeText(), u"123-45");
  EXPECT_EQ(S->EmptyMaskText(), u"   -  ");
  EXPECT_EQ(S->FormatTextWithMask(u"9"), u"9  -  ");
  S->ApplyLayoutEntry(flkDisplayFormat, u"(00) 000;0;_");
  EXPECT_EQ(S->GetDisplayText(), u"(12) 345");  // the display format wins
  Row->ByName(u"I")->SetAsInteger(7);
  // Under a three-digit mask, 7 shows as "7  ".
  Row->ByName(u"I")->ApplyLayoutEntry(flkEditMask, u"000;0;_");
  EXPECT_EQ(Row->ByName(u"I")->GetDisplayText(), u"7  ");
  // A "::" mask: as it stands without a factory, through the processor with one.
  T->ApplyLayoutEntry(flkEditMask, u"::upper");
  EXPECT_EQ(T->GetDisplayText(), FormatMaskText(u"::upper", u"ab"));
  // Swaps in the bracket factory for the rest of the test, restoring the old one on exit.
  TRestore<TDA_CreateMaskProcessor> Factory(DA_CreateMaskProcessor, &MakeBracketMask);
  T->ApplyLayoutEntry(flkEditMask, u"::upper!");
  EXPECT_TRUE(T->IsMasked());
  EXPECT_EQ(T->GetDisplayText(), u"[AB]");
  EXPECT_EQ(T->EmptyMaskText(), u"[]");
  T->ApplyLayoutEntry(flkEditMask, u"::off!");
  EXPECT_FALSE(T->IsMasked());
  EXPECT_EQ(T->GetDisplayText(), u"ab");
  // This "::" mask is not passed to the processor: its text matches FormatMaskText's.
  T->ApplyLayoutEntry(flkEditMask, u"::ab");  // five characters: no processor
  EXPECT_EQ(T->FormatTextWithMask(u"x"), FormatMaskText(u"::ab", u"x"));
  // A NULL value shows empty text even under a mask.
  T->SetIsNull(true);
  EXPECT_EQ(T->GetDisplayText(), u"");
}

namespace {
// A dataset stub with an ordering list and a count of state changes. A column counts as read-only
// when editing is prevented.
class TStubDataset : public TStubStatement {
public:
  TDA_StringList Ordering;
  Integer StateChanges = 0;
  bool IsDataset() override { return true; }
  TDA_StringList* OrderingLinks() override { return &Ordering; }
  void SysStateChanged() override { ++StateChanges; }
  bool GetControlIsReadOnly(TDA_Column* C) override {
    return C->PreventStates().Contains(vuvEditing);
  }
};
}  // namespace

TEST(ColumnsLayoutDataset, OrderingItemsAndPreventStates) {
  TStubDataset Ds;
  // "ITEM=-2" gives item 2, a bare "3" gives 3, and a column with no entry gives -1.
  Ds.Ordering.Add(u"A=ITEM=-2");
  Ds.Ordering.Add(u"B=3");
  Ds.Vars = {Int_("A"), Int_("B"), Int_("C")};
  auto Row = BuildRow(Ds);
  EXPECT_EQ(Row->ByName(u"A")->GetOrderingLinkItemNo(), 2);
  EXPECT_EQ(Row->ByName(u"B")->GetOrderingLinkItemNo(), 3);
  EXPECT_EQ(Row->ByName(u"C")->GetOrderingLinkItemNo(), -1);
  // Nothing prevented, no handler to ask: every state is allowed.
  TDA_Column* C = Row->ByName(u"C");
  EXPECT_FALSE(C->GetPreventEditing());
  EXPECT_FALSE(C->GetPreventInserting());
  EXPECT_FALSE(C->GetPreventSearching());
  TDA_Column* A = Row->ByName(u"A");
  // Preventing only searching leaves the count at 0. Preventing editing raises it to 1.
  A->SetPreventStates(TDA_ColumnPreventStates{vuvSearching});
  EXPECT_EQ(Ds.StateChanges, 0);
  A->SetPreventStates(TDA_ColumnPreventStates{vuvEditing});
  EXPECT_EQ(Ds.StateChanges, 1);
  EXPECT_TRUE(A->GetPreventEditing());
  bool Asked = false;
  TDA_Column* B = Row->ByName(u"B");
  B->SetOnPreventState([&](TDA_Column*, TDA_ColumnPreventState S, bool&, bool& Prevent) {
    Asked = true;
    Prevent = S == vuvInserting;
  });
  EXPECT_TRUE(B->GetPreventInserting());
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(B->PreventStates().Contains(vuvInserting));
  EXPECT_FALSE(B->GetPreventEditing());
}
