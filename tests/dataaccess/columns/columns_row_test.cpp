// Rows built from hand-built descriptors: buffer layout, clearing, bookmarks, duplicate
// parameters, notifications, values by name, column creation and lookup by name.
#include <cstring>

#include "DA_ColumnsConsts.h"
#include "DA_ParseExIdent.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

// Reads a 16-bit null indicator through memcpy, so P may sit at any byte offset of a row buffer,
// such as Buf + 6, without needing SmallInt alignment.
SmallInt IndAt(const Byte* P) {
  SmallInt V;
  std::memcpy(&V, P, 2);
  return V;
}

}  // namespace

TEST(ColumnsRow, BufferLayoutFollowsVariableNumbersAndTheDescriptorPointsIntoTheNewBuffer) {
  TStubStatement St;
  St.Vars = {Int_("A"), VarChar("B", 10), {SQL_TYPE_DATE + 1, 4, 0, 0, "C", "T", "C"}};
  auto Row = BuildRow(St);
  // Each column holds a 2-byte indicator followed by its data, and a VARCHAR's data carries a
  // 2-byte length before its 10 characters. That gives A 6 bytes, B 14 and C 6.
  EXPECT_EQ(Row->BufferLength(), 26u);  // (4+2) + (12+2) + (4+2)
  TDA_Column* C = Row->ByName(u"C");
  // C comes after A's 6 bytes and B's 14, so its indicator is at offset 20 and its 4 data bytes
  // start at 22.
  EXPECT_EQ(C->NewColumnInd(), Row->RowBuffer() + 20);
  EXPECT_EQ(C->NewColumnBuffer(), Row->RowBuffer() + 22);
  // The old and current buffers use the same layout as the new buffer, so a column's offsets are
  // the same in all three.
  EXPECT_EQ(C->OldColumnInd(), Row->OldBuffer() + 20);
  EXPECT_EQ(C->CurColumnInd(), Row->CurBuffer() + 20);
  // Var(1) is B, whose indicator starts after A's 6 bytes and whose data follows 2 bytes later, at
  // 8.
  EXPECT_EQ(reinterpret_cast<Byte*>(Row->Var(1).sqldata()), Row->RowBuffer() + 8);
  EXPECT_EQ(reinterpret_cast<Byte*>(Row->Var(1).sqlind()), Row->RowBuffer() + 6);
  // Switching the descriptor to the old buffer is a pointer update.
  Row->UpdateBufferPointers(1);
  // After the switch, C's data pointer lands at the same offset, 22, but inside OldBuffer.
  EXPECT_EQ(reinterpret_cast<Byte*>(Row->Var(2).sqldata()), Row->OldBuffer() + 22);
}

TEST(ColumnsRow, AfterRebuildingEveryIndicatorIsNullAndAFieldRowHasNoRowData) {
  TStubStatement St;
  St.Vars = {Int_("A"), VarChar("B", 10)};
  TDA_Row Row(&St, rtField);
  // SysUpdate(2) builds the row from the statement's two descriptors.
  Row.SysUpdate(2);
  EXPECT_EQ(Row.RowState(), rsNone);
  // Offsets 0 and 6 are A's and B's indicators; -1 marks NULL in each of the three buffers.
  for (Byte* Buf : {Row.RowBuffer(), Row.OldBuffer(), Row.CurBuffer()}) {
    EXPECT_EQ(IndAt(Buf), -1);
    EXPECT_EQ(IndAt(Buf + 6), -1);
  }
  EXPECT_EQ(Row.RowData(), u"");
  TDA_Row Params(&St, rtParam);
  // A parameter row with no descriptors has no buffer, but its state is unmodified rather than
  // none.
  Params.SysUpdate(0);
  EXPECT_EQ(Params.RowState(), rsUnmodified);
  EXPECT_EQ(Params.BufferLength(), 0u);
  EXPECT_EQ(Params.ColumnCount(), 0);
}

TEST(ColumnsRow, WideRowsAreSizedWithoutWrappingAndImpossibleLengthsAreRefused) {
  TStubStatement St;
  St.Vars = {VarChar("A", 30000, DA_CHARSET_NONE), VarChar("B", 30000, DA_CHARSET_NONE),
             VarChar("C", 30000, DA_CHARSET_NONE)};
  auto Row = BuildRow(St);
  // A 16-bit sum would have wrapped to 24476 and left the client writing past the buffer.
  EXPECT_EQ(Row->BufferLength(), 90012u);
  // A full-width write into the last column, whose data ends at the very end of the buffer, reads
  // back intact.
  Row->ByName(u"C")->SetAsString(String(30000, u'x'));
  EXPECT_EQ(Row->ByName(u"C")->AsString(), String(30000, u'x'));

  // A negative declared length is refused while the row is rebuilt, and the message names the bad
  // length.
  St.Vars = {Int_("A"), {SQL_VARYING + 1, -5, 0, 0, "B", "T", "B"}};
  TDA_Row Bad(&St, rtField);
  EXPECT_NE(MessageOf([&] { Bad.SysUpdate(2); }).find(u"Invalid column length -5"), String::npos);
  EXPECT_EQ(Bad.ColumnCount(), 0);  // a failed rebuild leaves an empty row
  // A failed rebuild also leaves no descriptor area behind.
  EXPECT_EQ(Bad.PSQLDA(), nullptr);
}

TEST(ColumnsRow, RowDataRoundTripsAndBadBookmarksAreRefused) {
  TStubStatement St;
  St.Vars = {Int_("A"), VarChar("B", 4)};
  auto Row = BuildRow(St);
  Row->ByName(u"A")->SetAsInteger(7);
  Row->ByName(u"B")->SetAsString(u"ab");
  const String Data = Row->RowData();
  // The bookmark text takes two characters per buffer byte. Here the buffer is 6 + (2 + 4 + 2) =
  // 14 bytes, so the text is 28 characters.
  EXPECT_EQ(Data.size(), Row->BufferLength() * 2);
  std::vector<Byte> Before(Row->RowBuffer(), Row->RowBuffer() + Row->BufferLength());
  Row->ByName(u"A")->SetAsInteger(8);
  Row->SetRowData(Data);
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Row->RowBuffer()));
  EXPECT_EQ(Row->ByName(u"A")->AsInteger(), 7);

  // The three refused texts are: one of odd length (27), one too short (4), and one of the right
  // length but with 'g' in every place. Each is refused before any byte is written, so A keeps 7.
  for (const String& Bad : {Data.substr(1), Data.substr(0, 4), String(Data.size(), u'g')})
    EXPECT_EQ(MessageOf([&] { Row->SetRowData(Bad); }), u"Invalid Bookmark String in SetRowData()");
  EXPECT_EQ(Row->ByName(u"A")->AsInteger(), 7);

  // An empty bookmark on a field row clears it back to state rsNone.
  Row->SetRowData(u"");
  EXPECT_EQ(Row->RowState(), rsNone);
  TDA_Row Key(&St, rtKey);
  Key.SetIsKeyFields(true);
  Key.SysUpdate(2);
  Key.SetRowState(rsModified);
  Key.SetRowData(u"");
  EXPECT_EQ(Key.RowState(), rsModified);  // a key row's buffers are not cleared that way
}

TEST(ColumnsRow, DuplicateParametersShareOneColumnAndOneBufferPosition) {
  TStubStatement St;
  St.Vars = {{SQL_LONG, 4, 0, 0, "", "", "A"},
             {SQL_SHORT, 2, 0, 0, "", "", "A"},
             {SQL_VARYING, 10, 0, 0, "", "", "B"}};
  auto Row = BuildRow(St, rtParam);
  // The two descriptors named A become one column, so only A and B are counted.
  EXPECT_EQ(Row->ColumnCount(), 2);
  EXPECT_EQ(Row->Var(0).sqlind(), Row->Var(1).sqlind());
  EXPECT_EQ(Row->Var(0).sqldata(), Row->Var(1).sqldata());
  // The merged slot is widened to a nullable BIGINT of 8 bytes, so it can hold both the INTEGER
  // and the SMALLINT it stands for.
  EXPECT_EQ(Row->Var(0).sqltype(), SQL_INT64 + 1);
  EXPECT_EQ(Row->Var(0).sqllen(), 8);
  Row->ParamByName(u"A")->SetAsInteger(42);
  Int64 V = 0;
  // The value written through the name shows up in the second descriptor's 8 shared data bytes.
  std::memcpy(&V, Row->Var(1).sqldata(), 8);
  EXPECT_EQ(V, 42);
  // A parameter row never stays modified.
  EXPECT_EQ(Row->RowState(), rsUnmodified);
}

TEST(ColumnsRow, HeldNotificationsMergeIntoOneEvent) {
  TStubStatement St;
  St.Vars = {Int_("A"), Int_("B")};
  auto Row = BuildRow(St);
  std::vector<TDA_Column*> Seen;
  // Every AfterModify call records the column it was given; nullptr stands for the whole row.
  Row->SetAfterModify([&](TDA_Row*, TDA_Column* C) { Seen.push_back(C); });
  Row->BeginUpdate();
  Row->ByName(u"A")->SetAsInteger(1);
  Row->ByName(u"B")->SetAsInteger(2);
  // Two columns changed inside the bracket, so EndUpdate reports the row as a whole, once, with a
  // null column.
  Row->EndUpdate(true);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0], nullptr);
  Seen.clear();
  Row->BeginUpdate();
  Row->ByName(u"B")->SetAsInteger(3);
  Row->EndUpdate(true);
  ASSERT_EQ(Seen.size(), 1u);
  // With only B changed, the single merged event names B itself.
  EXPECT_EQ(Seen[0], Row->ByName(u"B"));
  EXPECT_EQ(Row->RowState(), rsModified);
}

// The end of a write bracket tells the row's handlers: AfterModify for the held changes, and a
// parameter row's OnRowStateChanged as it goes back to unmodified. A handler that raises there
// is the caller's error, whether the bracket is the caller's own EndUpdate or that of a write by
// a list of names; the held changes are emptied and the parameter row is unmodified afterwards.
TEST(ColumnsRow, AHandlersErrorAtTheEndOfAWriteBracketReachesTheCaller) {
  TStubStatement St;
  St.Vars = {Int_("A"), Int_("B")};
  auto Row = BuildRow(St, rtParam);
  struct TCase {
    const char* Name;
    // Each case picks how the write is made and which handler raises, giving all four
    // combinations.
    bool ByNames;        // a write by a list of names, else BeginUpdate/two writes/EndUpdate
    bool InStateChange;  // OnRowStateChanged raises, else AfterModify
  };
  const TCase Cases[] = {{"names, AfterModify", true, false},
                         {"names, state change", true, true},
                         {"EndUpdate, AfterModify", false, false},
                         {"EndUpdate, state change", false, true}};
  Integer Value = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Armed makes each case's handler raise only once, so the clean-up that runs after the error
    // is not stopped again.
    bool Armed = true;
    Row->SetAfterModify([&](TDA_Row*, TDA_Column*) {
      if (Armed && !C.InStateChange) {
        Armed = false;
        throw Exception(u"refused");
      }
    });
    Row->SetOnRowStateChanged([&](TDA_Row* R) {
      // The state handler raises only on the change back to rsUnmodified, the change the end of
      // the bracket makes for a parameter row.
      if (Armed && C.InStateChange && R->RowState() == rsUnmodified) {
        Armed = false;
        throw Exception(u"refused");
      }
    });
    // Value grows by 10 per case, so each case writes values different from those the previous
    // case left.
    Value += 10;
    EXPECT_EQ(MessageOf([&] {
                if (C.ByNames) {
                  Row->SetColumnValue(u"A;B", VarArrayOf({Variant(Value), Variant(Value + 1)}));
                } else {
                  Row->BeginUpdate();
                  Row->ParamByName(u"A")->SetAsInteger(Value);
                  Row->ParamByName(u"B")->SetAsInteger(Value + 1);
                  Row->EndUpdate(true);
                }
              }),
              u"refused");
    // Armed being false shows the chosen handler did run and raise.
    EXPECT_FALSE(Armed);
    // The held changes are emptied even though the bracket ended in an error.
    EXPECT_EQ(Row->UpdatedColumnCount(), 0);
    EXPECT_EQ(Row->RowState(), rsUnmodified);
    // The write itself stands: B keeps the value given to it before the handler refused.
    EXPECT_EQ(Row->ParamByName(u"B")->AsInteger(), Value + 1);
  }
  // Nothing is left held: the next single write is heard for its own column.
  std::vector<TDA_Column*> Seen;
  Row->SetOnRowStateChanged(nullptr);
  Row->SetAfterModify([&](TDA_Row*, TDA_Column* Col) { Seen.push_back(Col); });
  Row->ParamByName(u"A")->SetAsInteger(1);
  EXPECT_EQ(Seen, std::vector<TDA_Column*>{Row->ParamByName(u"A")});
}

TEST(ColumnsRow, ValuesByNameAndLists) {
  TStubStatement St;
  St.Vars = {VarChar("A", 5), VarChar("B", 5)};
  TDA_Row Row(&St, rtField);
  Row.SysUpdate(2);
  // Before RefreshBuffers, reading by a list of names yields an empty variant, not NULL.
  EXPECT_TRUE(VarIsEmpty(Row.GetColumnValue(u"A;B")));
  Row.RefreshBuffers(true, false, false);
  Row.ByName(u"A")->SetAsString(u"it's");
  // Names may be separated by ',' as well as ';'. A text value comes back as a quoted literal with
  // its inner quote doubled, and the NULL B as nothing after the comma.
  EXPECT_EQ(Row.GetColumnStrValues(u"A,B"), u"'it''s',");
  Row.SetColumnValue(u"A;B", VarArrayOf({Variant(u"x"), Variant(u"y")}));
  EXPECT_EQ(Row.GetColumnValue(u"B").AsString(), u"y");
  // "*" reads every column as one array, indexed in column order.
  const Variant Both = Row.GetColumnValue(u"*");
  EXPECT_EQ(Both.GetElement({0}).AsString(), u"x");
  // A was never in the old buffer, so its old value is NULL.
  EXPECT_TRUE(VarIsNull(Row.GetColumnOldValue(u"A")));
}

TEST(ColumnsRow, ColumnClassesFollowTheTypeMap) {
  TStubStatement St;
  // A scaled LONG becomes the numeric class and an unscaled one the integer class. An 8-byte
  // SQL_TEXT named DB_KEY gets the key class, while a 10-byte one with the same name stays plain
  // text.
  St.Vars = {{SQL_LONG + 1, 4, -2, 0, "N", "T", "N"},
             {SQL_LONG + 1, 4, 0, 0, "I", "T", "I"},
             {SQL_TEXT + 1, 8, 0, 1, "DB_KEY", "", "DB_KEY"},
             {SQL_TEXT + 1, 10, 0, 0, "DB_KEY", "", "K2"},
             {SQL_INT64 + 1, 8, 0, 0, "B", "T", "B"},
             {SQL_TIMESTAMP + 1, 8, 0, 0, "TS", "T", "TS"},
             {DA_SQL_BOOLEAN + 1, 1, 0, 0, "BO", "T", "BO"},
             {SQL_DOUBLE + 1, 8, 0, 0, "D", "T", "D"}};
  auto Row = BuildRow(St);
  EXPECT_EQ(Row->ColumnAt(0)->ClassName(), u"TDA_ColumnNumeric");
  EXPECT_EQ(Row->ColumnAt(1)->ClassName(), u"TDA_ColumnInteger");
  EXPECT_EQ(Row->ColumnAt(2)->ClassName(), u"TDA_ColumnDB_KEY");
  EXPECT_EQ(Row->ColumnAt(3)->ClassName(), u"TDA_ColumnText");
  EXPECT_EQ(Row->ColumnAt(4)->ClassName(), u"TDA_ColumnInt64");
  EXPECT_EQ(Row->ColumnAt(5)->ClassName(), u"TDA_ColumnTimeStamp");
  EXPECT_EQ(Row->ColumnAt(6)->ClassName(), u"TDA_ColumnBoolean");
  EXPECT_EQ(Row->ColumnAt(7)->ClassName(), u"TDA_ColumnDouble");

  // Both the even type code and its +1 nullable form are refused, and the message names the code
  // as given.
  for (SmallInt Type : {SmallInt(32758), SmallInt(32759)}) {
    St.Vars = {{Type, 4, 0, 0, "X", "T", "X"}};
    TDA_Row Bad(&St, rtField);
    EXPECT_EQ(MessageOf([&] { Bad.SysUpdate(1); }), u"Unsupported column type: " + IntToStr(Type));
  }
}

TEST(ColumnsRow, TypelessNullParametersAreNullableParametersWithoutData) {
  // Firebird 3 describes "? IS NULL" as SQL_NULL with no data bytes.
  TStubStatement St;
  // P carries no data bytes, and Q is an ordinary INTEGER parameter.
  St.Vars = {{DA_SQL_NULL, 0, 0, 0, "", "", "P"}, Int_("Q", "")};
  auto Row = BuildRow(St, rtParam);
  TDA_Column* P = Row->ParamByName(u"P");
  EXPECT_EQ(P->ClassName(), u"TDA_ColumnNull");
  EXPECT_TRUE(P->IsNullable());
  EXPECT_TRUE(P->IsNull());
  // The descriptor's type takes the nullable bit, DA_SQL_NULL + 1.
  EXPECT_EQ(Row->Var(0).sqltype(), DA_SQL_NULL + 1);
  P->SetAsString(u"anything");
  EXPECT_FALSE(P->IsNull());
  P->SetAsVariant(Null());
  EXPECT_TRUE(P->IsNull());
  P->SetAsVariant(Variant(5));
  EXPECT_FALSE(P->IsNull());
  // The buffer holds P's 2-byte indicator alone, plus Q's 4 data bytes and 2 indicator bytes.
  EXPECT_EQ(Row->BufferLength(), 2u + 6u);
  // It has no text of its own: what it shows is what its text handler gives.
  EXPECT_EQ(P->GetAsString(), u"");
  P->SetOnGetText([](TDA_Column*, String& Text) { Text = u"(any)"; });
  EXPECT_EQ(P->GetAsString(), u"(any)");
}

TEST(ColumnsRow, SystemParametersStayAtTheEndOfTheList) {
  TStubStatement St;
  St.Vars = {Int_("MLNK_ID", ""), Int_("A", ""), Int_("QBE_X", ""), Int_("B", "")};
  auto Row = BuildRow(St, rtParam);
  std::vector<String> Names;
  for (Integer i = 0; i < Row->ColumnCount(); ++i) Names.push_back(Row->ColumnAt(i)->FieldName());
  // MLNK_ID and QBE_X move behind A and B. The ordinary parameters keep their relative order, and
  // so do the system ones.
  EXPECT_EQ(Names, (std::vector<String>{u"A", u"B", u"MLNK_ID", u"QBE_X"}));
  EXPECT_EQ(Row->SysColumnCount(), 2);
  // BySQLNo looks a column up by its 0-based place among the descriptors, not by its place in the
  // column list, so number 3 is B.
  EXPECT_EQ(Row->BySQLNo(3)->FieldName(), u"B");
  EXPECT_EQ(MessageOf([&] { Row->BySQLNo(9); }), u"FieldNo: 9 not found");
}

TEST(ColumnsRow, NameLookupByDialectQuotingAndRelation) {
  TStubStatement St;
  St.Vars = {Int_("MYCOL", "PKS"),
             {SQL_LONG + 1, 4, 0, 0, "MyCol", "PKS", "MyCol"},
             Int_("CISLO_ORG", "PKS"),
             {SQL_LONG + 1, 4, 0, 0, "", "", "EXPR"}};
  auto Row = BuildRow(St);
  // A name that is not all upper case is stored quoted.
  EXPECT_EQ(Row->ColumnAt(1)->FieldName(), u"\"MyCol\"");
  Row->ByName(u"CISLO_ORG")->SetRelAliasName(u"P");
  struct Case {
    String Name;
    Integer Found;
  };  // index found, -1 none
  // An unquoted name is matched without regard to case, so "MyCol" finds MYCOL. A quoted name must
  // match exactly. A column can be qualified by its relation or by its relation alias, and the
  // expression column, which has no relation, accepts any qualifier.
  const Case Cases[] = {
      {u"mycol", 0},  {u"MYCOL", 0},     {u"\"MYCOL\"", 0},     {u"\"mycol\"", -1},
      {u"MyCol", 0},  {u"\"MyCol\"", 1}, {u"PKS.CISLO_ORG", 2}, {u"P.CISLO_ORG", 2},
      {u"X.EXPR", 3}, {u"", -1},         {u"   ", -1},          {u"NOPE", -1},
  };
  for (const Case& C : Cases) {
    TDA_Column* Col = nullptr;
    const bool Hit = Row->GetByName(C.Name, Col);
    EXPECT_EQ(Hit ? Row->IndexOfColumn(Col) : -1, C.Found) << StringToUtf8(C.Name);
  }
  // The message repeats the blank name as it was given.
  EXPECT_EQ(MessageOf([&] { Row->ByName(u" "); }), u"FieldName:   not found");

  // Dialect 1 compares without case; a name arrives upper-cased.
  TStubStatement D1;
  D1.Dialect = 1;
  D1.Vars = {Int_("MYCOL"), {SQL_LONG + 1, 4, 0, 0, "", "", ""}};
  auto Row1 = BuildRow(D1);
  TDA_Column* Col = nullptr;
  EXPECT_TRUE(Row1->GetByName(u"MyCol", Col));
  // The unnamed second column is given the name COLUMN1.
  EXPECT_EQ(Row1->ColumnAt(1)->FieldName(), u"COLUMN1");
}

TEST(ColumnsRow, SequentialLookupsHitTheHint) {
  TStubStatement St;
  St.Vars = {Int_("A"), Int_("B"), Int_("C")};
  auto Row = BuildRow(St);
  Row->ByName(u"A");
  // Each successful lookup leaves its index as the hint, so a lookup of the next column in order
  // starts right there.
  EXPECT_EQ(Row->LastColumnIndex(), 0);
  Row->ByName(u"B");
  EXPECT_EQ(Row->LastColumnIndex(), 1);
  Row->ByName(u"C");
  EXPECT_EQ(Row->LastColumnIndex(), 2);
}

TEST(ColumnsRow, UnnamedParametersAndAlternativeNames) {
  TStubStatement St;
  St.Vars = {{SQL_LONG + 1, 4, 0, 0, "", "", ""}, {SQL_LONG + 1, 4, 0, 0, "", "", ""}};
  TDA_Row Params(&St, rtParam);
  Params.SysUpdate(2);
  // Unnamed parameters get the alias PRM__ followed by their 0-based place.
  Params.NameParams();
  EXPECT_EQ(Utf8ToString(Params.Var(0).AliasName()), u"PRM__0");
  EXPECT_EQ(Utf8ToString(Params.Var(1).AliasName()), u"PRM__1");

  TStubStatement J;
  J.Vars = {Int_("A", "X"), Int_("A", "Y")};
  auto Row = BuildRow(J);
  EXPECT_EQ(Row->ColumnAt(0)->BDEFieldName(), u"A");
  // The second A, which comes from another relation, is told apart by the suffix _1.
  EXPECT_EQ(Row->ColumnAt(1)->BDEFieldName(), u"A_1");

  // An unnamed column clashing with a named one keeps its own name under the suffix.
  TStubStatement U;
  U.Vars = {Int_("COLUMN1"), {SQL_LONG + 1, 4, 0, 0, "", "", ""}};
  auto Row2 = BuildRow(U);
  EXPECT_EQ(Row2->ColumnAt(0)->BDEFieldName(), u"COLUMN1");
  EXPECT_EQ(Row2->ColumnAt(1)->BDEFieldName(), u"COLUMN1_1");
  EXPECT_EQ(Row2->ColumnAt(1)->DBFFieldName(), u"COLUMN1_1");
}

TEST(ColumnsRow, CalculatedColumnsFollowTheDescriptorColumns) {
  TStubStatement St;
  St.Vars = {Int_("A")};
  // Calculated descriptors are appended after the statement's own descriptors.
  St.CalcVars = {{SQL_LONG + 1, 4, 0, 0, "", "", "DOUBLE_A"}};
  St.OnCalculate = [](TDA_Row* R, TDA_Column* C) {
    C->SetAsInteger(R->ByName(u"A")->AsInteger() * 2);
  };
  TDA_Row Row(&St, rtField);
  Row.SysUpdate(1);
  ASSERT_EQ(Row.ColumnCount(), 2);
  TDA_Column* Calc = Row.ByName(u"DOUBLE_A");
  // A calculated column has no descriptor number, so FieldNo is -1.
  EXPECT_EQ(Calc->FieldNo(), -1);
  EXPECT_EQ(Row.CalcCount(), 1);
  EXPECT_EQ(Calc->NewColumnInd(), Row.RowBuffer() + 6);
  // Its indicator and 4 data bytes follow A's 6 bytes, making 6 + 6 = 12.
  EXPECT_EQ(Row.BufferLength(), 12u);
  Row.ByName(u"A")->SetAsInteger(21);
  // The third flag runs OnCalculate on the row: 21 × 2 = 42.
  Row.RefreshBuffers(false, false, true);
  EXPECT_EQ(Calc->AsInteger(), 42);
  EXPECT_EQ(Row.RowState(), rsUnmodified);  // calculating does not modify the row
  EXPECT_EQ(Calc->GetSQLTypeSource(false), u"INTEGER /* CLIENT CALCULATED */");
  EXPECT_EQ(Calc->FieldSource(false),
            u"DOUBLE_A               INTEGER /* CLIENT CALCULATED */   /* Calculated */");
}

TEST(ColumnsRow, DuplicateParametersOfDifferentTypesTakeTheFieldOfTheirName) {
  TStubStatement St;
  St.Vars = {VarChar("A", 10)};
  auto Fields = BuildRow(St);
  St.FieldRow = Fields.get();
  St.Vars = {{SQL_LONG, 4, 0, 0, "", "", "A"}, {SQL_TYPE_DATE, 4, 0, 0, "", "", "A"}};
  // The two A parameters, an INTEGER and a DATE, take the type of the field row's column A.
  auto Params = BuildRow(St, rtParam);
  ASSERT_EQ(Params->ColumnCount(), 1);
  // That column is a VARCHAR, so the merged parameter's base type is SQL_VARYING.
  EXPECT_EQ(Params->ColumnAt(0)->BaseType(), SQL_VARYING);
  EXPECT_EQ(Params->Var(0).sqlind(), Params->Var(1).sqlind());
  St.FieldRow = nullptr;
  // Without a field row to settle the type, two parameters with one name and different types are
  // refused.
  TDA_Row NoField(&St, rtParam);
  EXPECT_EQ(testsupport::MessageOf([&] { NoField.SysUpdate(2); }),
            u"Invalid parameters with duplicate names");
}

TEST(ColumnsRow, SqlTypeTexts) {
  TStubStatement St;
  St.Vars = {VarChar("V", 10),
             {SQL_INT64 + 1, 8, -2, 1, "N", "T", "N"},
             {SQL_INT64, 8, 0, 0, "B", "T", "B"},
             VarChar("U", 10, DA_CHARSET_UTF8)};
  auto Row = BuildRow(St);
  EXPECT_EQ(Row->ByName(u"V")->GetSQLTypeSource(false), u"VARCHAR( 10 )");
  // With true, the scale of a numeric type is written in, so an 8-byte integer with scale -2 reads
  // NUMERIC( 18, 2 ).
  EXPECT_EQ(Row->ByName(u"N")->GetSQLTypeSource(true), u"NUMERIC( 18, 2 )");
  // A column without the nullable bit gets NOT NULL after its padded name and type.
  EXPECT_EQ(Row->ByName(u"B")->FieldSource(false),
            u"B                      BIGINT                 NOT NULL");
  // Columns with no table column behind them carry the calculated marker.
  St.Vars = {Int_("A"), {SQL_LONG + 1, 4, 0, 0, "", "", "E"},
             {SQL_TEXT + 1, 8, 0, 1, "DB_KEY", "T", "DB_KEY"}};
  auto Mixed = BuildRow(St);
  EXPECT_EQ(Mixed->ByName(u"A")->FieldSource(false), u"A                      INTEGER");
  EXPECT_EQ(Mixed->ByName(u"E")->FieldSource(false),
            u"E                      INTEGER   /* Calculated */");
  // The DB_KEY column, even though it has a relation, also ends with the calculated marker.
  EXPECT_TRUE(EndsStr(u"   /* Calculated */", Mixed->ColumnAt(2)->FieldSource(false)))
      << StringToUtf8(Mixed->ColumnAt(2)->FieldSource(false));
  EXPECT_EQ(Row->ByName(u"U")->GetSQLTypeSource(false), u"VARCHAR( 10 ) CHARACTER SET UTF8");
  // V was built with the helper's default character set, which reports code page 1250.
  EXPECT_EQ(Row->ByName(u"V")->GetCodepage(), 1250);
}

TEST(ColumnsRow, ClearingInsideAnUpdateAnnouncesTheWholeRowOnce) {
  TStubStatement St;
  St.Vars = {Int_("A"), Int_("B")};
  auto Row = BuildRow(St);
  std::vector<TDA_Column*> Seen;
  Row->SetAfterModify([&](TDA_Row*, TDA_Column* C) { Seen.push_back(C); });
  Row->BeginUpdate();
  Row->ByName(u"A")->SetAsInteger(1);
  // Clearing inside the bracket resets the row's state and every value, A's included.
  Row->ClearBuffers(rsNone);
  Row->EndUpdate(false);
  // EndUpdate(false) still reports the held change, once, as the whole row.
  EXPECT_EQ(Seen, std::vector<TDA_Column*>{nullptr});
  EXPECT_EQ(Row->RowState(), rsNone);
  EXPECT_TRUE(Row->ByName(u"A")->IsNull());
}

TEST(ColumnsRow, UnnamedParametersAreNeverMergedAsDuplicates) {
  // The server describes "?" markers without names; two of them are two values.
  TStubStatement St;
  St.Vars = {{SQL_LONG, 4, 0, 0, "", "", ""}, {SQL_LONG, 4, 0, 0, "", "", ""}};
  auto Row = BuildRow(St, rtParam);
  EXPECT_EQ(Row->ColumnCount(), 2);
  // Two "?" markers keep separate data, even though both have the empty name.
  EXPECT_NE(Row->Var(0).sqldata(), Row->Var(1).sqldata());
}

namespace {
// A statement whose select list names the relations by alias ("E.NAME, D.ID ...").
class TAliasStatement : public TStubStatement {
public:
  // These are the select-list items that FillRelAliasInfo reads; each case sets them before
  // calling it.
  TStringList Names;
  TStrings* SysFieldNames() override { return &Names; }
};
}  // namespace

// A relation alias is written in the connection's form of a name in SQL; this connection's
// session checks for reserved words.
TEST(ColumnsRow, RelationAliasesTakeTheConnectionsIdentifierForm) {
  struct TReservedChecking : TAliasStatement {
    // Names are formed as in dialect 3 with reserved words checked. ORDER and the lower-case o
    // stay quoted, e becomes E, and the quoted Q loses its quotes.
    String MakeIdent(const String& Name) override { return mkIdent(3, Name, true); }
  } St;
  St.Vars = {Int_("NAME", "EMP")};
  auto Row = BuildRow(St);
  for (const auto& [Item, Want] : {std::pair{u"\"ORDER\".NAME", u"\"ORDER\""},
                                   std::pair{u"e.NAME", u"E"}, std::pair{u"\"o\".NAME", u"\"o\""},
                                   std::pair{u"\"Q\".NAME", u"Q"}}) {
    St.Names.SetText(Item);
    Row->FillRelAliasInfo();
    EXPECT_EQ(Row->ColumnAt(0)->RelAliasName(), String(Want)) << testsupport::U8(Item);
  }
}

// Stars the statement could not spell out, over the sources of a FROM clause: P a selectable
// procedure (its columns described by PN), D and E derived tables over NB. A star over the one
// source names its columns by it; between several stars each column is its star's or its
// item's where the places add up, and stays unnamed (its relation's name) where they do not.
TEST(ColumnsRow, ColumnsOfStarsLeftStandingTakeTheirSourcesAlias) {
  struct TFromStatement : TAliasStatement {
    std::vector<std::pair<String, String>> From;  // alias, relation
    // Lists the aliases of the FROM clause in order.
    void GetRelAliases(TStrings* Aliases) override {
      Aliases->Clear();
      for (const auto& [A, R] : From) Aliases->Add(A);
    }
    String GetRelNameByRelAlias(const String& Alias) override {
      for (const auto& [A, R] : From)
        if (A == Alias) return R;
      // An alias that is not in the FROM list has no relation.
      return String();
    }
  } St;
  // P is a procedure with two columns, D a derived table with two columns over NB, and E one with
  // a single column over NB.
  const std::pair<String, String> P{u"P", u"PN"}, D{u"D", u"(SELECT BID, BNAME FROM NB)"},
      E{u"E", u"(SELECT BID FROM NB)"};
  const struct {
    const char* Name;
    std::vector<std::pair<String, String>> From;
    std::vector<TVarSpec> Vars;
    const char16_t* Items;
    const char16_t* Aliases;
  } Cases[] = {
      {"one derived table", {D}, {Int_("BID", "NB"), Int_("BNAME", "NB")}, u"*", u"D,D"},
      {"one procedure", {P}, {Int_("ID", "PN"), Int_("NAME", "PN")}, u"*", u"PN,PN"},
      {"a bare star over two sources",
       {P, D},
       {Int_("ID", "PN"), Int_("NAME", "PN"), Int_("BID", "NB")},
       u"*",
       u"PN,PN,NB"},
      {"a procedure, then a derived table",
       {P, D},
       {Int_("ID", "PN"), Int_("NAME", "PN"), Int_("BID", "NB"), Int_("BNAME", "NB")},
       u"P.*,D.*",
       u"P,P,D,D"},
      {"a derived table, then a procedure",
       {P, D},
       {Int_("BID", "NB"), Int_("BNAME", "NB"), Int_("ID", "PN"), Int_("NAME", "PN")},
       u"D.*,P.*",
       u"D,D,P,P"},
      {"items before, between and after",
       {P, D, {u"N", u"NC"}},
       {Int_("NAME", "NC"), Int_("ID", "PN"), Int_("NAME", "PN"), Int_("ID", "NC"),
        Int_("BID", "NB"), Int_("NAME", "NC")},
       u"N.NAME,P.*,N.ID,D.*,N.NAME",
       u"N,P,P,N,D,N"},
      {"a derived table over the procedure's relation",
       {P, {u"D", u"(SELECT ID FROM PN)"}},
       {Int_("ID", "PN"), Int_("NAME", "PN"), Int_("ID", "PN")},
       u"P.*,D.*",
       u"P,P,D"},
      {"two stars of unknown width",
       {D, E},
       {Int_("BID", "NB"), Int_("BNAME", "NB"), Int_("BID", "NB")},
       u"D.*,E.*",
       u"NB,NB,NB"},
      {"no column left for the derived table",
       {P, D},
       {Int_("ID", "PN"), Int_("NAME", "PN")},
       u"P.*,D.*",
       u"PN,PN"},
      {"an item left without its column",
       {P, {u"Q", u"PN"}},
       {Int_("ID", "PN"), Int_("NAME", "PN"), Int_("ID", "PN"), Int_("NAME", "PN")},
       u"P.*,1,Q.*,2",
       u"PN,PN,PN,PN"},
  };
  for (const auto& C : Cases) {
    St.From = C.From;
    St.Vars = C.Vars;
    // The items are split at commas, so "P.*,D.*" gives two stars.
    St.Names.SetCommaText(C.Items);
    auto Row = BuildRow(St);
    // Each case's aliases are worked out afresh from its own items and FROM list.
    Row->FillRelAliasInfo();
    String Aliases;
    for (Integer i = 0; i < Row->ColumnCount(); ++i)
      Aliases += (i ? u"," : u"") + Row->ColumnAt(i)->RelAliasName();
    EXPECT_EQ(Aliases, C.Aliases) << C.Name;
  }
}

TEST(ColumnsRow, FullAndBestFieldNamesAndIdentifierMatching) {
  TAliasStatement St;
  St.Vars = {Int_("NAME", "EMP"),
             {SQL_LONG + 1, 4, 0, 0, "NAME", "EMP", "NAME2"},
             {SQL_LONG + 1, 4, 0, 0, "", "", "EXPR"},
             {SQL_LONG + 1, 4, 0, 0, "ID", "DEPT", "ID"}};
  auto Row = BuildRow(St);
  TDA_Column* Name = Row->ColumnAt(0);
  TDA_Column* Aliased = Row->ColumnAt(1);
  TDA_Column* Expr = Row->ColumnAt(2);
  // Without relation aliases: the relation qualifies a column that has no alias of its own.
  struct Case {
    TDA_Column* C;
    const char16_t* Full;
    const char16_t* FullSQL;
  };
  for (const Case& K : {Case{Name, u"EMP.NAME", u"EMP.NAME"}, Case{Aliased, u"NAME2", u"EMP.NAME"},
                        Case{Expr, u"EXPR", u""}}) {
    // Without relation aliases, FullFieldName qualifies the column by its relation unless the
    // column has an alias of its own. FullSQLName always gives relation.column, and is empty for
    // an expression.
    EXPECT_EQ(K.C->FullFieldName(), K.Full) << testsupport::U8(K.C->FieldName());
    EXPECT_EQ(K.C->FullSQLName(), K.FullSQL) << testsupport::U8(K.C->FieldName());
  }
  // One relation alias per relation: the alias qualifies, and two relations make the full name
  // the best one.
  St.Names.SetCommaText(u"E.NAME,\"E.NAME NAME2\",EXPR,D.ID");
  Row->FillRelAliasInfo();
  // The items qualify by E and D, so two relations are counted.
  EXPECT_EQ(Row->RelationCount(), 2);
  EXPECT_EQ(Name->FullFieldName(), u"E.NAME");
  EXPECT_EQ(Name->FullSQLName(), u"EMP.NAME");
  // With two relations the qualified name is best; the aliased column's own alias still wins.
  EXPECT_EQ(Name->BestFieldName(), u"E.NAME");
  EXPECT_EQ(Aliased->BestFieldName(), u"NAME2");
  EXPECT_EQ(Row->ColumnAt(3)->BestFieldName(), u"D.ID");
  // One relation: the bare field name is best.
  St.Names.SetCommaText(u"E.NAME,\"E.NAME NAME2\",EXPR,E.ID");
  Row->FillRelAliasInfo();
  EXPECT_EQ(Row->RelationCount(), 1);
  // With a single relation, qualifying tells nothing, so the bare name is best.
  EXPECT_EQ(Name->BestFieldName(), u"NAME");

  const struct {
    TDA_Column* C;
    const char16_t* Ident;
    bool Matches;
  } Idents[] = {
      {Name, u"e.name", true},          {Name, u" EMP.\"NAME\" ", true}, {Name, u"name", true},
      {Name, u"\"name\"", false},       {Name, u"X.NAME", false},        {Aliased, u"name2", true},
      {Aliased, u"EMP.NAME", true},     {Aliased, u"E.NAME", false},     {Aliased, u"NAME", false},
      {Expr, u"EXPR", true},            {Expr, u"X.EXPR", false},
  };
  // Unquoted identifiers match without regard to case, and spaces around them are ignored. The
  // plain column accepts its relation or relation alias. The aliased column matches its alias or
  // its source as relation.column, but not E.NAME or the bare NAME. The expression column refuses
  // any qualifier.
  for (const auto& K : Idents)
    EXPECT_EQ(K.C->ColIdentMatches(K.Ident), K.Matches)
        << testsupport::U8(K.C->FieldName()) << " ~ " << testsupport::U8(K.Ident);
}
