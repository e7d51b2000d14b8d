// Blob and array columns over hand-built rows: empty and NULL values, text by character set,
// lines, pictures, assignment, declared segment length; array bounds, slices and the type text.
// The server round trips are in tests/dataaccess/blobs.
#include <cstring>

#include "DA_ArraySlices.h"
#include "DA_BlobsConsts.h"
#include "DA_ColumnArray.h"
#include "DA_ColumnBlob.h"
#include "DA_Handlers.h"
#include "StringLists.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

// A statement whose arrays have the descriptor the test gives (or none), and whose schema list
// of blob segment lengths the test fills.
class TArrayStub : public TStubStatement {
public:
  // When false, LookupArrayBounds fails, so array columns get no bounds.
  bool Known = true;
  ISC_ARRAY_DESC Desc{};
  std::unique_ptr<TDA_StringList> BlobInfo;
  // Fills whichever descriptor forms are passed from Desc; the V2 fields are copied one by one and
  // the bound table as a whole.
  bool LookupArrayBounds(TDA_Column*, ISC_ARRAY_DESC* D1, ISC_ARRAY_DESC_V2* D2) override {
    if (!Known) return false;
    if (D1) *D1 = Desc;
    if (D2) {
      D2->array_desc_dtype = Desc.array_desc_dtype;
      D2->array_desc_scale = Desc.array_desc_scale;
      D2->array_desc_length = Desc.array_desc_length;
      D2->array_desc_dimensions = Desc.array_desc_dimensions;
      std::memcpy(D2->array_desc_bounds, Desc.array_desc_bounds, sizeof Desc.array_desc_bounds);
    }
    return true;
  }
  // Only the blob-info list is served, and it stays null until a test creates BlobInfo.
  TDA_StringList* ColumnSchemaList(TDA_ColumnSchemaList List) override {
    return List == cslBlobInfo ? BlobInfo.get() : nullptr;
  }
};

// Each Bounds pair gives the lower and upper bound of the next dimension, and the dimension count
// is the number of pairs; e.g. {{0, 4}, {1, 3}} makes a two-dimensional 5 by 3 array.
ISC_ARRAY_DESC MakeDesc(Byte Type, SmallInt Scale, Word Len,
                        std::initializer_list<std::pair<short, short>> Bounds) {
  ISC_ARRAY_DESC D{};
  D.array_desc_dtype = Type;
  D.array_desc_scale = static_cast<signed char>(Scale);
  D.array_desc_length = Len;
  D.array_desc_dimensions = static_cast<short>(Bounds.size());
  short i = 0;
  for (auto [Lo, Hi] : Bounds) {
    D.array_desc_bounds[i].array_bound_lower = Lo;
    D.array_desc_bounds[i++].array_bound_upper = Hi;
  }
  return D;
}

// A picture that is its bytes, and a handler that streams them.
class TFakePicture : public TPersistent {
  MORVELT_CLASS(TFakePicture, TPersistent)
public:
  RawByteString Data;
};

class TPictureHandler : public TDA_ApplicationHandler {
  MORVELT_CLASS(TPictureHandler, TDA_ApplicationHandler)
public:
  // Constructing the handler installs it as the global application handler; before that, a column
  // has no way to turn pictures into bytes.
  TPictureHandler() : TDA_ApplicationHandler(nullptr) { DA_ApplicationHandler = this; }
  bool IsGraphic(TPersistent* P) override { return dynamic_cast<TFakePicture*>(P) != nullptr; }
  void SaveGraphicToStream(TPersistent* P, TStream* S) override {
    // Writes the picture's bytes unchanged, so a saved value is exactly Data.
    const RawByteString& D = static_cast<TFakePicture*>(P)->Data;
    S->WriteBuffer(D.data(), static_cast<Int64>(D.size()));
  }
  void LoadGraphicFromStream(TPersistent* P, TStream* S) override {
    RawByteString& D = static_cast<TFakePicture*>(P)->Data;
    // Reads everything from the current position to the end of the stream; an empty remainder
    // leaves Data empty and skips the read.
    D.resize(static_cast<std::size_t>(S->Size() - S->Position()));
    if (!D.empty()) S->ReadBuffer(D.data(), static_cast<Int64>(D.size()));
  }
};

class ColumnsBlobArray : public ::testing::Test {
protected:
  // Invariant format settings make text conversions independent of the machine; Saved was taken
  // when the fixture was built, and TearDown puts it back.
  void SetUp() override { FormatSettings = TFormatSettings::Invariant(); }
  void TearDown() override { FormatSettings = Saved; }
  // Replaces the stub's column specs and builds a fresh row from the stub, which keeps its other
  // settings.
  std::unique_ptr<TDA_Row> Build(std::vector<TVarSpec> Vars) {
    St.Vars = std::move(Vars);
    return BuildRow(St);
  }
  TFormatSettings Saved = FormatSettings;
  TArrayStub St;
};

// Null when the first column is not an array column.
TDA_ColumnArray* ArrayOf(TDA_Row& Row) { return dynamic_cast<TDA_ColumnArray*>(Row.ColumnAt(0)); }

}  // namespace

TEST_F(ColumnsBlobArray, BlobValuesEmptyNullAndTextByCharacterSet) {
  // Marks column BN so that an empty text sets it to NULL.
  St.Attributes.Add(u"BN=BLANKISNULL");
  // In each spec the first field is the SQL type, where the added 1 marks the column nullable, and
  // the fourth is the blob sub-type; sub-type 1 gives the memo column M.
  auto Row = Build({{SQL_BLOB + 1, 8, 0, 0, "BIN", "T", "BIN"},
                    {SQL_BLOB + 1, 8, 0, 0, "BN", "T", "BN"},
                    {SQL_BLOB + 1, 8, 0, 1, "M", "T", "M"}});
  auto* Bin = dynamic_cast<TDA_ColumnBlob*>(Row->ByName(u"BIN"));
  ASSERT_NE(Bin, nullptr);
  EXPECT_TRUE(Bin->IsNull());
  EXPECT_EQ(Bin->AsString(), u"");
  EXPECT_EQ(Bin->GetBlobSize(), 0);
  // A NULL blob counts as loaded, with size 0 and no display text.
  EXPECT_TRUE(Bin->GetIsLoaded());
  EXPECT_EQ(Bin->GetDisplayText(), u"");

  // An empty text is a value unless the column takes blanks as NULL.
  Bin->SetAsString(u"");
  EXPECT_FALSE(Bin->IsNull());
  EXPECT_EQ(Bin->GetBlobSize(), 0);
  TDA_Column* BN = Row->ByName(u"BN");
  BN->SetAsString(u"x");
  BN->SetAsString(u"");
  EXPECT_TRUE(BN->IsNull());
  // A binary value shows its name, never its bytes.
  Bin->SetAsRawString(RawByteString("\x01\x02", 2));
  EXPECT_EQ(Bin->GetDisplayText(), u"( BIN )");

  // OCTETS text: the bytes as UTF-16 code units, an odd last byte in the low half.
  St.CharID = DA_CHARSET_OCTETS;
  TDA_Column* M = Row->ByName(u"M");
  EXPECT_EQ(M->ClassName(), u"TDA_ColumnMemo");
  M->SetAsRawString(RawByteString("abc", 3));
  // "abc" pairs 'a' and 'b' into one code unit with 'b' in the high half (0x6261); the odd 'c'
  // stands alone as 0x0063.
  EXPECT_EQ(M->AsString(), String(u"\u6261\u0063"));
  EXPECT_EQ(M->GetAsWideString(), String(u"\u6261\u0063"));
  EXPECT_EQ(M->GetDisplayText(), String(u"\u6261\u0063"));
}

// Before a statement runs, a parameter row writes each blob whose contents were given and is
// not NULL, and puts the new blob's id into the parameter; a NULL one writes nothing.
TEST_F(ColumnsBlobArray, PostingAParameterRowWritesItsGivenBlobsButNotNullOnes) {
  class TWritingStub : public TStubStatement {
  public:
    std::vector<String> Written;
    // Records which column was written and gives its blob an id whose low half is the write count,
    // so the first write gets {7, 1}.
    void PutBlobNodeData(TDA_Column* C, TDA_BlobNode* B, Integer) override {
      Written.push_back(C->FieldName());
      B->BlobID = ISC_QUAD{7, static_cast<ISC_ULONG>(Written.size())};
    }
  } W;
  W.Vars = {{SQL_BLOB + 1, 8, 0, 1, "A", "T", "A"}, {SQL_BLOB + 1, 8, 0, 1, "B", "T", "B"}};
  TDA_Row Params(&W, rtParam);
  Params.SysUpdate(2);
  Params.ParamByName(u"A")->SetAsString(u"text");
  Params.ParamByName(u"B")->Clear();
  // Only A has contents and is not NULL, so it alone is written, and its new id lands in var 0's
  // data buffer.
  Params.PostBlobBuffers(false);
  EXPECT_EQ(W.Written, (std::vector<String>{u"A"}));
  ISC_QUAD Q{};
  std::memcpy(&Q, Params.Var(0).sqldata(), sizeof Q);
  EXPECT_EQ(Q.gds_quad_high, 7);
  EXPECT_EQ(Q.gds_quad_low, 1u);
}

TEST_F(ColumnsBlobArray, MemoLinesAndFilesInTheColumnsEncoding) {
  // The same round trip runs once per character set, with a new row each time.
  for (const Integer CharID : {DA_CHARSET_WIN1250, DA_CHARSET_UTF8}) {
    St.CharID = CharID;
    auto Row = Build({{SQL_BLOB + 1, 8, 0, 1, "M", "T", "M"}});
    auto* M = dynamic_cast<TDA_ColumnMemo*>(Row->ColumnAt(0));
    ASSERT_NE(M, nullptr);
    TStringList In;
    In.SetText(u"Příliš žluťoučký\r\nkůň");
    M->LoadFromStrings(&In);
    // The stored bytes are the text encoded in the column's own character set.
    const RawByteString Expected = zozEncodeA(static_cast<Word>(CharID), In.Text());
    EXPECT_EQ(M->GetAsRawString(), Expected) << CharID;  // no byte-order mark
    TStringList Out;
    M->SaveToStrings(&Out);
    EXPECT_EQ(Out.Text(), In.Text());
    // SaveToStrings raises when given no list.
    EXPECT_EQ(MessageOf([&] { M->SaveToStrings(nullptr); }), u"A string list is required");
    // Assignment picks the way by the other side's kind.
    TStringList Back;
    M->AssignTo(&Back);
    EXPECT_EQ(Back.Text(), In.Text());
    TMemoryStream Bytes;
    Bytes.WriteBuffer("xy", 2);
    // A stream is taken as raw bytes, with no text conversion.
    M->Assign(&Bytes);
    EXPECT_EQ(M->GetAsRawString(), RawByteString("xy"));
    // Loading from no list clears the value to NULL.
    M->LoadFromStrings(nullptr);
    EXPECT_TRUE(M->IsNull());
  }
}

TEST_F(ColumnsBlobArray, PicturesWithAndWithoutTheHeader) {
  auto Row =
      Build({{SQL_BLOB + 1, 8, 0, 24, "P", "T", "P"}, {SQL_BLOB + 1, 8, 0, 0, "B", "T", "B"}});
  auto* P = dynamic_cast<TDA_ColumnBlob*>(Row->ByName(u"P"));
  auto* B = dynamic_cast<TDA_ColumnBlob*>(Row->ByName(u"B"));
  TFakePicture Pic;
  Pic.Data = RawByteString("PNG!", 4);
  // Without a handler, saving to a picture raises and loading leaves the column NULL.
  EXPECT_EQ(MessageOf([&] { P->SaveToGraphic(&Pic); }), u"Unable to save to Graphic");
  P->LoadFromGraphic(&Pic);  // no handler: the value stays cleared
  EXPECT_TRUE(P->IsNull());

  TPictureHandler Handler;
  P->Assign(&Pic);
  // The picture sub-type stores an eight-byte header ahead of the four picture bytes; AssignTo
  // strips the header again on the way back.
  EXPECT_EQ(P->GetAsRawString(), RawByteString("\x01\x00\x00\x01\x04\x00\x00\x00PNG!", 12));
  TFakePicture Got;
  P->AssignTo(&Got);
  EXPECT_EQ(Got.Data, Pic.Data);
  // Another sub-type: no header written, but one that is there is recognised.
  B->LoadFromGraphic(&Pic);
  // Column B is not the picture sub-type, so only the bytes are stored.
  EXPECT_EQ(B->GetAsRawString(), RawByteString("PNG!"));
  // Copies P's value, header included, into B; saving still strips the header because its length
  // matches the four bytes that follow.
  B->SetAsRawString(P->GetAsRawString());
  B->SaveToGraphic(&Got);
  EXPECT_EQ(Got.Data, RawByteString("PNG!"));
  // A header whose length does not match is data.
  B->SetAsRawString(RawByteString("\x01\x00\x00\x01\x09\x00\x00\x00PNG!", 12));
  B->SaveToGraphic(&Got);
  EXPECT_EQ(Got.Data.size(), 12u);
}

TEST_F(ColumnsBlobArray, SegmentLengthComesFromTheSchemaOnceKnown) {
  auto Row = Build({{SQL_BLOB + 1, 8, 0, 0, "B", "T", "B"}});
  auto* B = dynamic_cast<TDA_ColumnBlob*>(Row->ColumnAt(0));
  // The segment length stays -1 while there is no list, no entry, or an entry whose SL value is
  // not a number, and it is looked up again on each call.
  EXPECT_EQ(B->SegLen(), -1);  // no schema list
  St.BlobInfo = std::make_unique<TDA_StringList>();
  EXPECT_EQ(B->SegLen(), -1);  // no entry: asked again next time
  St.BlobInfo->Add(u"T.B=SL=x");
  EXPECT_EQ(B->SegLen(), -1);
  St.BlobInfo->Clear();
  St.BlobInfo->Add(u"T.B=SL=80");
  EXPECT_EQ(B->SegLen(), 80);
  St.BlobInfo->Clear();
  // Once a number has been found it is kept, even after the list is emptied.
  EXPECT_EQ(B->SegLen(), 80);  // kept
}

TEST_F(ColumnsBlobArray, AFailedBoundsLookupRaises) {
  // Every bounds lookup for this row fails.
  St.Known = false;
  auto Row = Build({{SQL_ARRAY + 1, 8, 0, 0, "A", "T", "A"}});
  TDA_ColumnArray* A = ArrayOf(*Row);
  ASSERT_NE(A, nullptr);
  // NULL needs no bounds.
  EXPECT_EQ(A->AsString(), u"");
  EXPECT_EQ(A->GetDisplayText(), u"");
  EXPECT_TRUE(VarIsEmpty(A->GetAsVariant()));
  EXPECT_EQ(MessageOf([&] { A->GetSQLTypeSource(true); }),
            u"Array bounds of " + A->FullFieldName() + u" could not be looked up");
  EXPECT_EQ(MessageOf([&] { A->SetAsString(u"(1)"); }),
            u"Array bounds of " + A->FullFieldName() + u" could not be looked up");
  // The failed assignment leaves the column NULL.
  EXPECT_TRUE(A->IsNull());
}

TEST_F(ColumnsBlobArray, TheTypeTextNamesEveryElementType) {
  struct Case {
    Byte Type;
    SmallInt Scale;
    Word Len;
    const char16_t* Text;
  };
  // Each element type is checked over bounds {0,4},{1,3}: a dimension starting at 0 shows as 0:4,
  // and one starting at 1 shows only its upper bound 3. A negative scale turns an integer or
  // double type into NUMERIC or DECIMAL with the scale negated, e.g. blr_long with scale -2 gives
  // DECIMAL( 9, 2 ).
  for (const Case& C :
       std::initializer_list<Case>{{blr_short, 0, 2, u"SMALLINT[ 0:4, 3 ]"},
                                   {blr_short, -2, 2, u"NUMERIC( 4, 2 )[ 0:4, 3 ]"},
                                   {blr_long, 0, 4, u"INTEGER[ 0:4, 3 ]"},
                                   {blr_long, -2, 4, u"DECIMAL( 9, 2 )[ 0:4, 3 ]"},
                                   {blr_int64, -4, 8, u"DECIMAL( 18, 4 )[ 0:4, 3 ]"},
                                   {blr_int64, 0, 8, u"BIGINT[ 0:4, 3 ]"},
                                   {blr_float, 0, 4, u"FLOAT[ 0:4, 3 ]"},
                                   {blr_double, 0, 8, u"DOUBLE PRECISION[ 0:4, 3 ]"},
                                   {blr_double, -3, 8, u"NUMERIC( 15, 3 )[ 0:4, 3 ]"},
                                   {blr_sql_date, 0, 4, u"DATE[ 0:4, 3 ]"},
                                   {blr_sql_time, 0, 4, u"TIME[ 0:4, 3 ]"},
                                   {blr_timestamp, 0, 8, u"TIMESTAMP[ 0:4, 3 ]"},
                                   {blr_bool, 0, 1, u"BOOLEAN[ 0:4, 3 ]"},
                                   {blr_text, 0, 5, u"CHAR( 5 )[ 0:4, 3 ]"},
                                   {blr_varying, 0, 8, u"VARCHAR( 8 )[ 0:4, 3 ]"}}) {
    St.Desc = MakeDesc(C.Type, C.Scale, C.Len, {{0, 4}, {1, 3}});
    auto Row = Build({{SQL_ARRAY + 1, 8, 0, 0, "A", "T", "A"}});
    EXPECT_EQ(ArrayOf(*Row)->GetSQLTypeSource(true), C.Text);
  }
  // Under dialect 1 a timestamp element is named DATE; with false the text ends in a space.
  St.Dialect = 1;
  St.Desc = MakeDesc(blr_timestamp, 0, 8, {{1, 2}});
  auto Row = Build({{SQL_ARRAY + 1, 8, 0, 0, "A", "T", "A"}});
  EXPECT_EQ(ArrayOf(*Row)->GetSQLTypeSource(true), u"DATE[ 2 ]");
  EXPECT_EQ(ArrayOf(*Row)->GetSQLTypeSource(false), u"DATE[ 2 ] ");
}

TEST_F(ColumnsBlobArray, SlicesReadAndWriteInsideTheDeclaredBounds) {
  // Both descriptor versions must give the same results.
  for (const SmallInt Version : {SmallInt(SQLDA_VERSION1), SmallInt(SQLDA_VERSION2)}) {
    St.Version = Version;
    St.Desc = MakeDesc(blr_long, 0, 4, {{0, 2}, {1, 3}});
    auto Row = Build({{SQL_ARRAY + 1, 8, 0, 0, "A", "T", "A"}});
    TDA_ColumnArray* A = ArrayOf(*Row);
    // 3 by 3 elements of 4 bytes each make 36 bytes.
    Integer Size = 36;
    Integer Buf[9] = {};
    EXPECT_EQ(MessageOf([&] { A->GetArray(Buf, Size); }), u"Array is Null");
    const Integer Nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Elements fill the array row by row: row 0 holds 1 2 3, row 1 holds 4 5 6 and row 2 holds 7 8
    // 9.
    A->PutArray(Nine, 36);
    EXPECT_FALSE(A->IsNull());
    EXPECT_EQ(A->ElementByteLen(), 4);

    // Slice bounds give the lower and upper bound of each dimension in turn, here rows 1 to 2 and
    // columns 2 to 3; the variant keeps these bounds, so {1, 2} is row 1, column 2, which holds 5.
    const Variant Mid = A->GetVarSlice({1, 2, 2, 3});
    EXPECT_EQ(VarArrayLowBound(Mid, 1), 1);
    EXPECT_EQ(VarArrayHighBound(Mid, 2), 3);
    EXPECT_EQ(Mid.GetElement({1, 2}).AsInteger(), 5);
    EXPECT_EQ(Mid.GetElement({2, 3}).AsInteger(), 9);
    // A row of text moved to another row.
    A->PutStrSlice({0, 0, 1, 3}, A->GetStrSlice({2, 2, 1, 3}));
    Size = 36;
    A->GetArray(Buf, Size);
    EXPECT_EQ(Size, 36);
    EXPECT_EQ((std::vector<Integer>(Buf, Buf + 9)),
              (std::vector<Integer>{7, 8, 9, 4, 5, 6, 7, 8, 9}));

    // A narrower variant writes its elements and leaves the declared bounds alone.
    Variant V = VarArrayCreate({1, 1, 2, 3}, varVariant);
    V.PutElement({1, 2}, Variant(50));
    V.PutElement({1, 3}, Variant(60));
    // Only row 1, columns 2 and 3, change, to 50 and 60; row 2 still starts with 7.
    A->PutVarSlice(V);
    EXPECT_EQ(A->GetSQLTypeSource(true), u"INTEGER[ 0:2, 3 ]");
    EXPECT_EQ(A->GetVarSlice({0, 2, 1, 3}).GetElement({1, 3}).AsInteger(), 60);
    EXPECT_EQ(A->GetVarSlice({0, 2, 1, 3}).GetElement({2, 1}).AsInteger(), 7);

    // Outside the bounds.
    Variant Low = VarArrayCreate({-1, 0, 1, 3}, varVariant);
    Variant High = VarArrayCreate({0, 0, 1, 4}, varVariant);
    EXPECT_EQ(MessageOf([&] { A->PutVarSlice(Low); }), u"Lower dimension out of bounds");
    EXPECT_EQ(MessageOf([&] { A->PutVarSlice(High); }), u"Upper dimension out of bounds");
    EXPECT_EQ(MessageOf([&] { A->PutVarSlice(Variant(1)); }), u"Variant must be of an array type");
    EXPECT_EQ(MessageOf([&] { A->GetStrSlice({0, 3, 1, 3}); }), u"Upper dimension out of bounds");
    // A slice descriptor whose first dimension starts at row 3 lies outside rows 0 to 2.
    ISC_ARRAY_DESC Out = MakeDesc(blr_long, 0, 4, {{3, 3}, {1, 3}});
    ISC_ARRAY_DESC_V2 Out2{};
    Out2.array_desc_dimensions = 2;
    std::memcpy(Out2.array_desc_bounds, Out.array_desc_bounds, sizeof Out.array_desc_bounds);
    Size = 12;
    EXPECT_EQ(MessageOf([&] { A->GetSlice(&Out, &Out2, Size, Buf); }), u"Invalid slice references");
    // The whole array read into a smaller buffer gives the bytes asked for.
    Size = 8;
    // Only the first 8 bytes are copied, which are the elements 7 and 8 of row 0.
    A->GetArray(Buf, Size);
    EXPECT_EQ(Size, 8);
    EXPECT_EQ(Buf[1], 8);
    EXPECT_EQ(A->GetSQLTypeSource(true), u"INTEGER[ 0:2, 3 ]");
  }
}

// A refused value leaves an array column as it was: the text or variant converts completely
// before the column's contents are replaced.
TEST_F(ColumnsBlobArray, ARefusedArrayValueLeavesTheColumnAsItWas) {
  St.Desc = MakeDesc(blr_long, 0, 4, {{1, 3}});
  auto Row = Build({{SQL_ARRAY + 1, 8, 0, 0, "A", "T", "A"}});
  TDA_ColumnArray* A = ArrayOf(*Row);
  // A one-dimensional array of three elements, bounds 1 to 3, written as text.
  A->SetAsString(u"(1, 2, 3)");
  ASSERT_EQ(A->AsString(), u"(1, 2, 3)");
  // EXPECT_NE against "(no exception)" requires that SetAsString raise on text that is not
  // numbers.
  EXPECT_NE(MessageOf([&] { A->SetAsString(u"(x, y, z)"); }), u"(no exception)");
  EXPECT_FALSE(A->IsNull());
  EXPECT_EQ(A->AsString(), u"(1, 2, 3)");
  Variant Bad = VarArrayCreate({1, 3}, varVariant);
  Bad.PutElement({1}, Variant(7));
  // The text element "abc" is not an integer, so the whole variant is refused.
  Bad.PutElement({2}, Variant(u"abc"));
  Bad.PutElement({3}, Variant(9));
  EXPECT_NE(MessageOf([&] { A->SetAsVariant(Bad); }), u"(no exception)");
  EXPECT_FALSE(A->IsNull());
  EXPECT_EQ(A->AsString(), u"(1, 2, 3)");
  // A good value still goes in.
  Bad.PutElement({2}, Variant(8));
  A->SetAsVariant(Bad);
  EXPECT_EQ(A->AsString(), u"(7, 8, 9)");
}
