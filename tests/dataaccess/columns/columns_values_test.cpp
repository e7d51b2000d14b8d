// Column values: the write bracket, NULL state, old values, copying, the base conversions and
// variants, raw data, flags and widths.
#include <cmath>
#include <cstring>

#include "DA_ColumnsConsts.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

class ColumnsValues : public ::testing::Test {
protected:
  void SetUp() override {
    FormatSettings = TFormatSettings::Invariant();
    St.Vars = {Int_("I"),
               VarChar("S", 5),
               {SQL_FLOAT + 1, 4, 0, 0, "F", "T", "F"},
               {SQL_DOUBLE + 1, 8, 0, 0, "D", "T", "D"},
               {SQL_LONG, 4, 0, 0, "NN", "T", "NN"},
               {SQL_VARYING, 40, 0, DA_CHARSET_WIN1250, "V40", "T", "V40"},
               {SQL_TEXT + 1, 12, 0, DA_CHARSET_WIN1250, "C12", "T", "C12"}};
    Row = BuildRow(St);
  }
  TDA_Column* Col(const char16_t* Name) { return Row->ByName(Name); }

  TFormatSettings Saved = FormatSettings;
  TStubStatement St;
  std::unique_ptr<TDA_Row> Row;
  void TearDown() override { FormatSettings = Saved; }
};

}  // namespace

TEST_F(ColumnsValues, AFailingValidationLeavesTheValueAndItsNullMark) {
  TDA_Column* I = Col(u"I");
  I->SetAsInteger(5);
  I->SetOnValidate([](TDA_Column* C) {
    if (C->AsInteger() == 13) throw Exception(u"no 13");
  });
  EXPECT_EQ(MessageOf([&] { I->SetAsInteger(13); }), u"no 13");
  EXPECT_EQ(I->AsInteger(), 5);
  I->Clear();
  EXPECT_EQ(MessageOf([&] { I->SetAsString(u"13"); }), u"no 13");
  EXPECT_TRUE(I->IsNull());
  // The statement's OnValidateField undoes the write as well.
  St.OnValidateField = [](TDA_Row*, TDA_Column*) { throw Exception(u"field refused"); };
  EXPECT_EQ(MessageOf([&] { Col(u"S")->SetAsString(u"x"); }), u"field refused");
  EXPECT_TRUE(Col(u"S")->IsNull());
}

TEST_F(ColumnsValues, FailedConversionsLeaveTheColumnUnchanged) {
  TDA_Column* I = Col(u"I");
  I->SetAsInteger(5);
  for (const String& Bad : {String(u"abc"), String(u"1.5"), String(u"99999999999")}) {
    EXPECT_NE(MessageOf([&] { I->SetAsString(Bad); }), u"(no exception)");
    EXPECT_EQ(I->AsInteger(), 5);
  }
  I->Clear();
  // Setting a variant clears the NULL mark to compare; a refused value puts it back.
  EXPECT_NE(MessageOf([&] { I->SetAsVariant(Variant(u"abc")); }), u"(no exception)");
  EXPECT_TRUE(I->IsNull());
  EXPECT_NE(MessageOf([&] { I->SetAsVariant(Variant(1e20)); }), u"(no exception)");
  EXPECT_TRUE(I->IsNull());
}

TEST_F(ColumnsValues, StrictModifyLevelAndTheModifyEvents) {
  TDA_Column* I = Col(u"I");
  I->SetAsInteger(5);
  Integer RowEvents = 0, AfterEvents = 0;
  Row->SetAfterModify([&](TDA_Row*, TDA_Column*) { ++RowEvents; });
  I->SetOnAfterModify([&](TDA_Column*) { ++AfterEvents; });
  I->SetAsInteger(5);
  EXPECT_EQ(RowEvents, 1);    // level 0: the row hears of it
  EXPECT_EQ(AfterEvents, 0);  // but nothing changed
  Row->IncStrictModifyOnly();
  I->SetAsInteger(5);
  EXPECT_EQ(RowEvents, 1);
  I->SetAsInteger(6);
  EXPECT_EQ(RowEvents, 2);
  EXPECT_EQ(AfterEvents, 1);
  Row->DecStrictModifyOnly();
}

TEST_F(ColumnsValues, NullStateOldValuesAndRevert) {
  TDA_Column* S = Col(u"S");
  S->SetAsString(u"abc");
  S->Clear();
  // VARCHAR(5): indicator -1, length 0 and five pad bytes (blank for a text column).
  const Byte* P = S->NewColumnInd();
  SmallInt Ind;
  std::memcpy(&Ind, P, 2);
  EXPECT_EQ(Ind, -1);
  EXPECT_EQ(P[2], 0);
  EXPECT_EQ(P[3], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(P) + 4, 5), "     ");

  S->SetAsString(u"abc");
  EXPECT_TRUE(S->IsModified());
  EXPECT_EQ(S->OldAsString(), u"");
  S->Revert();
  EXPECT_TRUE(S->IsNull());
  S->SetAsString(u"abc");
  Row->RefreshBuffers(false, false, false);  // as fetched
  S->SetAsString(u"xyz");
  EXPECT_TRUE(S->IsModified());
  S->SetAsString(u"abc");
  EXPECT_FALSE(S->IsModified());
  S->SetAsString(u"xyz");
  Row->CancelBuffers(false);
  EXPECT_EQ(S->AsString(), u"abc");

  // A field column already NULL: nothing happens; a non-nullable parameter becomes nullable.
  Integer Events = 0;
  Row->SetAfterModify([&](TDA_Row*, TDA_Column*) { ++Events; });
  Col(u"I")->SetIsNull(true);
  EXPECT_EQ(Events, 0);
}

TEST_F(ColumnsValues, AValueIsModifiedByItsOwnBytesNotByTheBytesBehindIt) {
  // The old buffer as a row unpacked from a buffered dataset's node has it: zeros behind a
  // NULL and past a VARCHAR's characters, where a write pads.
  auto Fetched = [&](TDA_Column* C, const char16_t* Text) {
    if (Text)
      C->SetAsString(Text);
    else
      C->Clear();
    Row->RefreshBuffers(false, false, false);
    const bool Varying = (C->SQLType() & ~1) == SQL_VARYING;
    const std::size_t Used = !Text ? 0 : Varying ? 2 + String(Text).size() : C->DataSize();
    std::memset(C->OldColumnBuffer() + Used, 0, C->DataSize() - Used);
  };
  struct Case {
    const char16_t* Column;
    const char16_t* Old;  // nullptr: NULL
    const char16_t* Edit;
    const char16_t* Back;  // written after Edit (nullptr: Revert)
    bool Modified;
  };
  for (const Case& C : std::initializer_list<Case>{
           {u"V40", u"abc", u"abcdef", nullptr, false},
           {u"V40", u"abc", u"x", nullptr, false},
           {u"V40", u"abc", u"x", u"abc", false},
           {u"V40", u"abc", u"ab", u"ab", true},      // a shorter value is a change
           {u"V40", u"abc", u"abd", u"abd", true},
           {u"V40", nullptr, u"x", nullptr, false},
           {u"V40", nullptr, u"", u"", true},  // empty is not NULL
           {u"C12", nullptr, u"x", nullptr, false},
           {u"C12", u"ab", u"x", nullptr, false},
           {u"C12", u"ab", u"x", u"ac", true},
       }) {
    SCOPED_TRACE(StringToUtf8(String(C.Column) + u": " + (C.Old ? C.Old : u"(null)") + u" -> " +
                              C.Edit));
    TDA_Column* V = Col(C.Column);
    Fetched(V, C.Old);
    EXPECT_FALSE(V->IsModified());
    V->SetAsString(C.Edit);
    EXPECT_TRUE(V->IsModified());
    if (C.Back)
      V->SetAsString(C.Back);
    else
      V->Revert();
    EXPECT_EQ(V->IsModified(), C.Modified);
    if (!C.Back) {
      EXPECT_EQ(V->IsNull(), C.Old == nullptr);
    }
  }
}

TEST_F(ColumnsValues, AssigningBetweenColumns) {
  TDA_Column* F = Col(u"F");
  TDA_Column* D = Col(u"D");
  F->SetAsFloat(0.1);
  D->Assign(F);
  EXPECT_EQ(D->GetAsDouble(), static_cast<double>(0.1f));  // no round trip through text
  TDA_Column* S = Col(u"S");
  S->Assign(Col(u"I"));  // NULL onto NULL changes nothing
  EXPECT_TRUE(S->IsNull());
  Col(u"I")->SetAsInteger(42);
  S->Assign(Col(u"I"));
  EXPECT_EQ(S->AsString(), u"42");
  TStringList L;
  EXPECT_EQ(MessageOf([&] { S->Assign(&L); }), u"Cannot assign to TStringList");
  S->AssignTo(&L);
  EXPECT_EQ(L.Strings(0), u"42");
}

TEST_F(ColumnsValues, BaseConversionsThroughText) {
  TDA_Column* S = Col(u"S");
  struct Case {
    String Text;
    Integer Int;
  };
  for (const Case& C : {Case{u" 12.7 ", 12}, Case{u"-3", -3}, Case{u"", 0}}) {
    S->SetAsString(C.Text);
    EXPECT_EQ(S->AsInteger(), C.Int) << StringToUtf8(C.Text);
  }
  S->SetAsString(u"abc");
  EXPECT_NE(MessageOf<EConvertError>([&] { S->AsInteger(); }), u"(no exception)");
  S->SetAsString(u"nan");
  EXPECT_TRUE(std::isnan(S->GetAsFloat()));
  S->SetAsString(u"");
  EXPECT_EQ(S->GetAsFloat(), 0.0);
  Col(u"I")->SetAsInteger(12);
  EXPECT_EQ(Col(u"I")->GetAsXML(), u"<i>\r\n12\r\n</i>\r\n");
  // Text is escaped as in a dataset's export; a character XML cannot carry becomes U+FFFD.
  S->SetAsString(String(u"<&") + Char(1) + u">");
  EXPECT_EQ(S->GetAsXML(), u"<s>\r\n&lt;&amp;\uFFFD&gt;\r\n</s>\r\n");
}

TEST_F(ColumnsValues, VariantsOfANullColumnWithStaleBytes) {
  TDA_Column* I = Col(u"I");
  I->SetAsInteger(7);
  I->Clear();
  // Clearing leaves stale bytes behind only for the blanked types; put them back by hand.
  const Integer Seven = 7;
  std::memcpy(I->NewColumnBuffer(), &Seven, 4);
  Row->RefreshBuffers(false, false, false);
  I->SetAsVariant(Variant(7));
  EXPECT_FALSE(I->IsNull());
  EXPECT_TRUE(I->IsModified());
  EXPECT_EQ(I->AsVariant().AsInteger(), 7);
  EXPECT_TRUE(VarIsNull(Col(u"S")->AsVariant()));
}

TEST_F(ColumnsValues, RawColumnData) {
  TDA_Column* I = Col(u"I");
  EXPECT_EQ(I->GetColData(), "");
  const Integer V = 99;
  I->SetColData(std::string(reinterpret_cast<const char*>(&V), 4));
  EXPECT_EQ(I->AsInteger(), 99);
  EXPECT_EQ(MessageOf([&] { I->SetColData(std::string(5, 'x')); }), u"Invalid ColData");
  I->SetColData("");
  EXPECT_TRUE(I->IsNull());
}

TEST_F(ColumnsValues, WidthsAndRequiredFlags) {
  EXPECT_EQ(Col(u"I")->DisplayWidth(), 70);
  EXPECT_EQ(Col(u"V40")->DisplayWidth(), 200);
  Row->ByName(u"C12")->ApplyLayoutEntry(flkGridLabel, u"Fifteen chars!!");
  EXPECT_EQ(Col(u"C12")->DisplayWidth(), 120);

  EXPECT_TRUE(Col(u"NN")->Required());
  EXPECT_FALSE(Col(u"I")->Required());
  St.Attributes.Add(u"NN=NOTREQUIRED");
  St.Attributes.Add(u"I=REQUIRED");
  Col(u"NN")->SysLayoutChanged();
  Col(u"I")->SysLayoutChanged();
  EXPECT_FALSE(Col(u"NN")->Required());
  EXPECT_TRUE(Col(u"I")->Required());
}
