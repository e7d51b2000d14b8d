// Array slices without a server: element numbers and slice descriptors, the bracketed text form
// both ways with its errors, scaled and boolean elements, variant arrays with other bounds, and
// the description a slice of text elements naming their character set goes to the server with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DA_ArraySlices.h"
#include "DA_BlobTransfer.h"
#include "DA_BlobsConsts.h"
#include "DA_Constants.h"
#include "ExceptionText.h"
#include "FormatSettingsBuilders.h"

using testsupport::MessageOf;

namespace {

ISC_ARRAY_DESC Desc(unsigned char Type, unsigned short Len, std::vector<std::pair<int, int>> Dims,
                    signed char Scale = 0) {
  ISC_ARRAY_DESC D{};
  D.array_desc_dtype = Type;
  D.array_desc_length = Len;
  D.array_desc_scale = Scale;
  D.array_desc_dimensions = static_cast<short>(Dims.size());
  for (std::size_t i = 0; i < Dims.size(); ++i) {
    D.array_desc_bounds[i].array_bound_lower = static_cast<short>(Dims[i].first);
    D.array_desc_bounds[i].array_bound_upper = static_cast<short>(Dims[i].second);
  }
  return D;
}

// A slice buffer with a reader and a writer over it.
struct TBuffer {
  std::vector<Byte> Bytes;
  std::size_t Pos = 0;
  TDA_SliceReader Reader() {
    return [this](void* B, Integer n) {
      std::memcpy(B, Bytes.data() + Pos, static_cast<std::size_t>(n));
      Pos += static_cast<std::size_t>(n);
    };
  }
  TDA_SliceWriter Writer() {
    return [this](const void* B, Integer n) {
      const Byte* P = static_cast<const Byte*>(B);
      Bytes.insert(Bytes.end(), P, P + n);
    };
  }
};

template <class T>
TBuffer Of(std::initializer_list<T> Values) {
  TBuffer B;
  for (T V : Values) {
    const Byte* P = reinterpret_cast<const Byte*>(&V);
    B.Bytes.insert(B.Bytes.end(), P, P + sizeof V);
  }
  return B;
}

class ArraySlices : public ::testing::Test {
protected:
  testsupport::PinnedFormatSettings Pinned{testsupport::InvariantFormat()};
};

}  // namespace

TEST_F(ArraySlices, ShapeHelpers) {
  const ISC_ARRAY_DESC D = Desc(blr_long, 4, {{1, 2}, {0, 2}});
  EXPECT_EQ(SysGetElementCount_V1(D), 6);
  EXPECT_EQ(SysGetElementNo_V1(D, {1, 0}), 1);
  EXPECT_EQ(SysGetElementNo_V1(D, {2, 2}), 6);
  EXPECT_EQ(SysGetElementNo_V1(D, {3, 0}), 0);
  EXPECT_EQ(GetArrayBufferLength_V1(D, 1), 24);
  EXPECT_EQ(GetArrayBufferLength_V1(Desc(blr_varying, 8, {{1, 3}}), 1), 30);
  EXPECT_EQ(SysGetElementCount_V1(Desc(blr_long, 4, {})), 1);
  const ISC_ARRAY_DESC S = SysGetSliceDescription_V1(D, {2, 2, 1, 2});
  EXPECT_EQ(SysGetElementCount_V1(S), 2);
  EXPECT_EQ(MessageOf([&] { SysGetSliceDescription_V1(D, {1, 2, 0}); }), u"Invalid dimensions");
  EXPECT_EQ(MessageOf([&] {
              SysGetSliceDescription_V1(D, {0, 2});
            }),
            u"Lower dimension out of bounds");
  EXPECT_EQ(MessageOf([&] {
              SysGetSliceDescription_V1(D, {1, 3});
            }),
            u"Upper dimension out of bounds");
  TDA_DimTable Lo{}, Hi{}, Cur{};
  Lo[0] = 1;
  Hi[0] = 2;
  Hi[1] = 1;
  Cur = Lo;
  std::vector<std::pair<int, int>> Seen;
  do Seen.emplace_back(Cur[0], Cur[1]);
  while (IncrementCurEle(2, 2, Hi, Lo, Cur));
  EXPECT_EQ(Seen, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));
}

// A text element takes the declared length times the bytes per character of the character set
// (none given: one), plus the length word of varying text; the slice walks size each element
// by it, so a UTF8 CHAR(4) holds four characters of two bytes each.
TEST_F(ArraySlices, ATextElementCountsTheBytesOfItsCharacterSet) {
  struct Case {
    Integer CharID;
    Byte Type;
    Integer Bytes;
  };
  const Case Cases[] = {
      {DA_CHARSET_NONE, blr_text, 4},    {DA_CHARSET_NONE, blr_varying, 6},
      {DA_CHARSET_WIN1250, blr_text, 4}, {DA_CHARSET_WIN1250, blr_varying, 6},
      {DA_CHARSET_UTF8, blr_text, 16},   {DA_CHARSET_UTF8, blr_varying, 18},
      {-1, blr_text, 4},                 {-1, blr_varying, 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.CharID) + "/" + std::to_string(C.Type));
    const ISC_ARRAY_DESC D1 = Desc(C.Type, 4, {{1, 2}});
    ISC_ARRAY_DESC_V2 D2{};
    D2.array_desc_version = ARR_DESC_VERSION2;
    D2.array_desc_dtype = C.Type;
    D2.array_desc_length = 4;
    EXPECT_EQ(SysGetElementByteLen_V1(D1, C.CharID), C.Bytes);
    EXPECT_EQ(SysGetElementByteLen_V2(D2, C.CharID), C.Bytes);
  }
  const ISC_ARRAY_DESC D = Desc(blr_text, 4, {{1, 2}});
  TBuffer B;
  SysPutSliceArrayStr_V1(D, B.Writer(), u"('ěšč,', 'a')", DA_CHARSET_UTF8, ' ');
  EXPECT_EQ(B.Bytes.size(), 32u);
  EXPECT_EQ(SysGetSliceArrayStr_V1(D, B.Reader(), DA_CHARSET_UTF8, ' '), u"('ěšč,', 'a   ')");
}

TEST_F(ArraySlices, ASliceHasAtMostSixteenDimensions) {
  // A descriptor holds 16 bounds: a list of more pairs is refused before anything is read past
  // them, in both descriptor versions.
  const ISC_ARRAY_DESC D1 = Desc(blr_long, 4, std::vector<std::pair<int, int>>(16, {1, 2}));
  ISC_ARRAY_DESC_V2 D2{};
  D2.array_desc_version = ARR_DESC_VERSION2;
  D2.array_desc_dtype = blr_long;
  D2.array_desc_length = 4;
  D2.array_desc_dimensions = 16;
  for (Integer i = 0; i < 16; ++i) D2.array_desc_bounds[i] = {1, 2};
  for (const std::size_t Pairs : {std::size_t(16), std::size_t(17), std::size_t(32)}) {
    SCOPED_TRACE(Pairs);
    std::vector<Integer> Dims;
    for (std::size_t i = 0; i < Pairs; ++i) Dims.insert(Dims.end(), {1, 1});
    const String Want = Pairs <= 16 ? u"(no exception)" : u"Invalid dimensions";
    EXPECT_EQ(MessageOf([&] {
                EXPECT_EQ(SysGetElementCount_V1(SysGetSliceDescription_V1(D1, Dims)), 1);
              }),
              Want);
    EXPECT_EQ(MessageOf([&] {
                EXPECT_EQ(SysGetElementCount_V2(SysGetSliceDescription_V2(D2, Dims)), 1);
              }),
              Want);
  }
}

TEST_F(ArraySlices, TextFormBothWays) {
  struct Case {
    ISC_ARRAY_DESC D;
    TBuffer Data;
    const char16_t* Text;
  };
  Case Cases[] = {
      {Desc(blr_long, 4, {{1, 3}}), Of<Integer>({1, 2, 3}), u"(1, 2, 3)"},
      {Desc(blr_long, 4, {{1, 2}, {1, 2}}), Of<Integer>({1, 2, 3, 4}), u"((1, 2), \r\n (3, 4))"},
      {Desc(blr_long, 4, {{1, 2}, {1, 3}}), Of<Integer>({1, 2, 3, 4, 5, 6}),
       u"((1, 2, 3), \r\n (4, 5, 6))"},
      {Desc(blr_long, 4, {{1, 2}, {1, 2}, {1, 2}}), Of<Integer>({1, 2, 3, 4, 5, 6, 7, 8}),
       u"(((1, 2), \r\n  (3, 4)), \r\n ((5, 6), \r\n  (7, 8)))"},
      {Desc(blr_long, 4, {{1, 1}}, -2), Of<Integer>({31416}), u"(314.16)"},
      {Desc(blr_short, 2, {{1, 3}}), Of<SmallInt>({1, 0, 2}), u"(1, 0, 2)"},
      {Desc(17, 2, {{1, 2}}), Of<SmallInt>({1, 0}), u"(TRUE, FALSE)"},
  };
  for (Case& C : Cases) {
    EXPECT_EQ(SysGetSliceArrayStr_V1(C.D, C.Data.Reader(), -1, 0), C.Text);
    TBuffer Back;
    SysPutSliceArrayStr_V1(C.D, Back.Writer(), C.Text, -1, 0);
    EXPECT_EQ(Back.Bytes, C.Data.Bytes) << testsupport::U8(C.Text);
  }
}

TEST_F(ArraySlices, TextElementsAndTheErrorsOfTheTextForm) {
  const ISC_ARRAY_DESC D = Desc(blr_text, 4, {{1, 2}});
  TBuffer B;
  SysPutSliceArrayStr_V1(D, B.Writer(), u"('a,b', x)", DA_CHARSET_WIN1250, ' ');
  EXPECT_EQ(std::string(B.Bytes.begin(), B.Bytes.end()), "a,b x   ");
  EXPECT_EQ(SysGetSliceArrayStr_V1(D, B.Reader(), DA_CHARSET_WIN1250, ' '), u"('a,b ', 'x   ')");
  struct Case {
    const char16_t* Text;
    const char16_t* Error;
  };
  const Case Cases[] = {
      {u"('a', 'b'", u"Invalid Slice Value: Too short"},
      {u"('a', 'b') x", u"Invalid Slice Value: String truncation"},
      {u"'a', 'b')", u"Invalid Slice Value: Missing open bracket"},
      {u"(, 'b')", u"Invalid Slice Value: Missing separator"},
      {u"('a')", u"Invalid Slice Value: Too short"},
  };
  for (const Case& C : Cases) {
    TBuffer Out;
    EXPECT_EQ(MessageOf([&] { SysPutSliceArrayStr_V1(D, Out.Writer(), C.Text, 51, ' '); }), C.Error)
        << testsupport::U8(C.Text);
  }
  // Booleans: 2 reads as UNKNOWN (and as Null); y stores 1.
  TBuffer Two = Of<SmallInt>({2});
  EXPECT_EQ(SysGetSliceArrayStr_V1(Desc(17, 2, {{1, 1}}), Two.Reader(), -1, 0), u"(UNKNOWN)");
  Two.Pos = 0;
  EXPECT_TRUE(VarIsNull(
      SysGetSliceArrayVar_V1(Desc(17, 2, {{1, 1}}), Two.Reader(), -1, 0).GetElement({1})));
  // A blank stores -1 in a 16-bit element and fails in an 8-bit one.
  const ISC_ARRAY_DESC B16 = Desc(17, 2, {{1, 1}});
  SmallInt E16 = 0;
  SysPutElementStr_V1(B16, reinterpret_cast<Byte*>(&E16), -1, 0, u"y");
  EXPECT_EQ(E16, 1);
  SysPutElementStr_V1(B16, reinterpret_cast<Byte*>(&E16), -1, 0, u" ");
  EXPECT_EQ(E16, -1);
  Byte E8 = 0;
  EXPECT_EQ(MessageOf([&] {
              SysPutElementStr_V1(Desc(blr_bool, 1, {{1, 1}}), &E8, -1, 0, u" ");
            }),
            u"Invalid boolean variant");
  EXPECT_EQ(
      MessageOf([&] { SysPutElementStr_V1(B16, reinterpret_cast<Byte*>(&E16), -1, 0, u"maybe"); }),
      u"Unresolved boolean value: maybe");
}

TEST_F(ArraySlices, AVariantOutsideASmallintElementsRangeIsRefused) {
  const ISC_ARRAY_DESC One = Desc(blr_short, 2, {{1, 1}});
  const ISC_ARRAY_DESC Three = Desc(blr_short, 2, {{1, 3}});
  struct Case {
    Integer Value;
    bool Fits;
  };
  const Case Cases[] = {{32767, true},  {32768, false}, {-32768, true},
                        {-32769, false}, {70000, false}, {-40000, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    SmallInt E = 99;
    const String Msg = MessageOf(
        [&] { SysPutElementVar_V1(One, reinterpret_cast<Byte*>(&E), -1, 0, Variant(C.Value)); });
    EXPECT_EQ(Msg, C.Fits ? u"(no exception)" : u"Array element out of range");
    EXPECT_EQ(E, C.Fits ? C.Value : 99);
    // In a slice: the whole slice is refused, so the column's writer never takes its bytes.
    TBuffer B;
    EXPECT_EQ(MessageOf([&] {
                SysPutSliceArrayVar_V1(Three, B.Writer(),
                                       VarArrayOf({Variant(1), Variant(C.Value), Variant(3)}), -1,
                                       0);
              }),
              Msg);
    if (C.Fits) {
      EXPECT_EQ(B.Bytes, (Of<SmallInt>({1, static_cast<SmallInt>(C.Value), 3}).Bytes));
    }
  }
}

TEST_F(ArraySlices, VariantArraysMayStartAtOtherBounds) {
  const ISC_ARRAY_DESC D = Desc(blr_long, 4, {{1, 3}});
  Variant V = VarArrayCreate({0, 2}, varVariant);
  for (Integer i = 0; i <= 2; ++i) V.PutElement({i}, Variant(10 * (i + 1)));
  TBuffer B;
  SysPutSliceArrayVar_V1(D, B.Writer(), V, -1, 0);
  EXPECT_EQ(B.Bytes, Of<Integer>({10, 20, 30}).Bytes);
  const Variant R = SysGetSliceArrayVar_V1(D, B.Reader(), -1, 0);
  EXPECT_EQ(VarArrayLowBound(R, 1), 1);
  EXPECT_EQ(R.GetElement({3}).AsInteger(), 30);
  EXPECT_EQ(MessageOf([&] {
              TBuffer X;
              SysPutSliceArrayVar_V1(D, X.Writer(), VarArrayCreate({1, 2}, varVariant), -1, 0);
            }),
            u"Dimension has different number of elements");
  EXPECT_EQ(
      MessageOf([&] {
        TBuffer X;
        SysPutSliceArrayVar_V1(D, X.Writer(), VarArrayCreate({1, 3, 1, 1}, varVariant), -1, 0);
      }),
      u"Dimensions are different");
  // A scaled element reads as a double and writes back rounded.
  const ISC_ARRAY_DESC S = Desc(blr_long, 4, {{1, 1}}, -2);
  TBuffer Sc = Of<Integer>({31416});
  EXPECT_DOUBLE_EQ(SysGetSliceArrayVar_V1(S, Sc.Reader(), -1, 0).GetElement({1}).AsDouble(),
                   314.16);
}

TEST_F(ArraySlices, TheVersionDispatchingHelpersTakeTheDescriptorGiven) {
  // The same shape in both versions, but the version 2 one with other bounds, so the answer
  // shows which descriptor was read.
  const ISC_ARRAY_DESC D1 = Desc(blr_long, 4, {{1, 3}});
  ISC_ARRAY_DESC_V2 D2{};
  D2.array_desc_version = ARR_DESC_VERSION2;
  D2.array_desc_dtype = blr_long;
  D2.array_desc_length = 4;
  D2.array_desc_dimensions = 1;
  D2.array_desc_bounds[0] = {0, 9};
  EXPECT_EQ(SysGetElementNo(&D1, nullptr, {3}), 3);
  EXPECT_EQ(SysGetElementNo(&D1, &D2, {3}), 4);
  EXPECT_EQ(SysGetElementNo(nullptr, nullptr, {3}), 0);
  ISC_ARRAY_DESC Out1{};
  ISC_ARRAY_DESC_V2 Out2{};
  SysGetSliceDescription(&D1, &D2, {2, 5}, &Out1, &Out2);
  EXPECT_EQ(SysGetElementCount_V2(Out2), 4);
  EXPECT_EQ(Out1.array_desc_dimensions, 0);  // untouched
  SysGetSliceDescription(&D1, nullptr, {2, 3}, &Out1, &Out2);
  EXPECT_EQ(SysGetElementCount_V1(Out1), 2);
  EXPECT_EQ(MessageOf([&] { SysGetSliceDescription(&D1, nullptr, {0, 3}, &Out1, &Out2); }),
            u"Lower dimension out of bounds");
  // Elements through text: a string variant goes in through its text.
  Integer E = 0;
  SysPutElementStr(&D1, nullptr, reinterpret_cast<Byte*>(&E), -1, 0, u"42");
  EXPECT_EQ(E, 42);
  DoThePut(nullptr, &D2, reinterpret_cast<Byte*>(&E), -1, 0, Variant(String(u"-7")));
  EXPECT_EQ(E, -7);
  EXPECT_EQ(SysGetElementStr(&D1, &D2, reinterpret_cast<const Byte*>(&E), -1, 0), u"-7");
  EXPECT_EQ(MessageOf([&] { DoThePut(&D1, nullptr, reinterpret_cast<Byte*>(&E), -1, 0,
                                     Variant(String(u"x"))); }),
            u"'x' is not a valid integer value");
}

TEST_F(ArraySlices, VariantArrayHelpersAndTheTextStep) {
  EXPECT_TRUE(VarIsEmpty(CreateVarArray(0, {}, varInteger)));
  EXPECT_TRUE(VarIsEmpty(CreateVarArray(17, std::vector<Integer>(34, 1), varInteger)));
  Variant A = CreateVarArray(2, {1, 2, 0, 1}, varInteger);
  EXPECT_EQ(VarArrayDimCount(A), 2);
  EXPECT_EQ(VarArrayLowBound(A, 1), 1);
  EXPECT_EQ(VarArrayHighBound(A, 2), 1);
  // An element is found at CurEle minus DimAdj.
  TDA_DimTable Cur{}, Adj{};
  Cur[0] = 5;
  Cur[1] = 3;
  Adj[0] = 3;
  Adj[1] = 2;
  SetVarArrayElementValue(2, A, Variant(99), Cur, Adj);
  EXPECT_EQ(A.GetElement({2, 1}).AsInteger(), 99);
  EXPECT_EQ(GetVarArrayElementValue(2, A, Cur, Adj).AsInteger(), 99);
  EXPECT_TRUE(VarIsEmpty(GetVarArrayElementValue(0, A, Cur, Adj)));
  SetVarArrayElementValue(17, A, Variant(1), Cur, Adj);  // nothing
  EXPECT_EQ(A.GetElement({2, 1}).AsInteger(), 99);

  struct Case {
    const char16_t* Text;
    Integer From, By;
    bool Check;
    Integer Pos;  // 0: raises "Too short"
  };
  for (const Case& C : {Case{u"(  1", 1, 1, true, 4}, Case{u"  x", 1, 0, true, 3},
                        Case{u"ab  ", 2, 1, false, 5}, Case{u"ab  ", 2, 1, true, 0},
                        Case{u"a\r\n\tb", 1, 1, true, 5}}) {
    Integer Pos = C.From;
    const String Msg = MessageOf([&] { CheckCurPos(C.Text, Pos, C.By, C.Check); });
    if (C.Pos == 0) {
      EXPECT_EQ(Msg, u"Invalid Slice Value: Too short") << testsupport::U8(C.Text);
    } else {
      EXPECT_EQ(Pos, C.Pos) << testsupport::U8(C.Text);
    }
  }
}

// The numbers of a floating or scaled array are written and read with "." whatever the locale's
// decimal separator: with "," the text "(1,5, 2,5)" could not be read back, since "," also
// separates the elements.
TEST(ArraySliceNumbers, FloatingAndScaledTextsReadBackUnderEitherSeparator) {
  struct Case {
    const char* What;
    ISC_ARRAY_DESC D;
    TBuffer Data;
  };
  Case Cases[] = {
      {"DOUBLE PRECISION", Desc(blr_double, 8, {{1, 2}}), Of<double>({1.5, -2.25})},
      {"FLOAT", Desc(blr_float, 4, {{1, 2}}), Of<float>({1.5f, -2.25f})},
      {"NUMERIC(9,2)", Desc(blr_long, 4, {{1, 2}}, -2), Of<Integer>({150, -225})},
      {"NUMERIC(15,2)", Desc(blr_int64, 8, {{1, 2}}, -2), Of<Int64>({150, -225})},
  };
  for (const bool Comma : {false, true}) {
    testsupport::PinnedFormatSettings Pinned{Comma ? testsupport::CzechFormat()
                                                   : testsupport::InvariantFormat()};
    for (Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << C.What << (Comma ? ", decimal comma" : ", decimal point"));
      C.Data.Pos = 0;
      const String Text = SysGetSliceArrayStr_V1(C.D, C.Data.Reader(), -1, 0);
      EXPECT_EQ(Text, u"(1.5, -2.25)");
      TBuffer Back;
      EXPECT_EQ(MessageOf([&] { SysPutSliceArrayStr_V1(C.D, Back.Writer(), Text, -1, 0); }),
                u"(no exception)");
      EXPECT_EQ(Back.Bytes, C.Data.Bytes);
    }
  }
}

// The description a slice of text elements with their character set goes to the server with:
// the element type with the set (collation 0) and the length, the relation and the column by
// name (up to a zero byte, trailing blanks dropped), a loop per dimension (from 1 without its
// lower bound; bounds as a byte or, past it, as a word), the element at the loop variables.
TEST(ArraySliceDescription, TextElementsNameTheirCharacterSet) {
  auto Bytes = [](std::initializer_list<int> L) {
    RawByteString R;
    for (int B : L) R += static_cast<char>(B);
    return R;
  };
  ISC_ARRAY_DESC One{};
  One.array_desc_dtype = blr_text2;
  One.array_desc_scale = 1;
  One.array_desc_length = 4;
  std::strcpy(One.array_desc_relation_name, "ACS");
  std::strcpy(One.array_desc_field_name, "CO  ");
  One.array_desc_dimensions = 1;
  One.array_desc_bounds[0] = {1, 2};
  EXPECT_EQ(SysGetSliceSDL_V1(One),
            Bytes({isc_sdl_version1, isc_sdl_struct, 1, blr_text2, 1, 0, 4, 0,  //
                   isc_sdl_relation, 3, 'A', 'C', 'S', isc_sdl_field, 2, 'C', 'O',  //
                   isc_sdl_do1, 0, isc_sdl_tiny_integer, 2,                         //
                   isc_sdl_element, 1, isc_sdl_scalar, 0, 1, isc_sdl_variable, 0, isc_sdl_eoc}));

  // A version 2 descriptor: names longer than version 1 holds, bounds beyond a byte, below 0.
  ISC_ARRAY_DESC_V2 Two{};
  Two.array_desc_version = ARR_DESC_VERSION2;
  Two.array_desc_dtype = blr_varying2;
  Two.array_desc_scale = 1;
  Two.array_desc_length = 300;
  const std::string Rel(40, 'R'), Fld(35, 'F');
  std::strcpy(Two.array_desc_relation_name, Rel.c_str());
  std::strcpy(Two.array_desc_field_name, Fld.c_str());
  Two.array_desc_dimensions = 2;
  Two.array_desc_bounds[0] = {0, 300};
  Two.array_desc_bounds[1] = {-200, -1};
  RawByteString Want = Bytes({isc_sdl_version1, isc_sdl_struct, 1, blr_varying2, 1, 0, 44, 1,
                              isc_sdl_relation, 40});
  Want += Rel;
  Want += Bytes({isc_sdl_field, 35});
  Want += Fld;
  Want += Bytes({isc_sdl_do2, 0, isc_sdl_tiny_integer, 0, isc_sdl_short_integer, 44, 1,  //
                 isc_sdl_do2, 1, isc_sdl_short_integer, 0x38, 0xFF, isc_sdl_tiny_integer, 0xFF,
                 isc_sdl_element, 1, isc_sdl_scalar, 0, 2, isc_sdl_variable, 0, isc_sdl_variable,
                 1, isc_sdl_eoc});
  EXPECT_EQ(SysGetSliceSDL_V2(Two), Want);

  // Only the text forms with a set take this way; the client describes every other element.
  for (Byte T : {blr_text2, blr_varying2, blr_cstring2}) EXPECT_TRUE(ArrayElementNamesCharSet(T));
  for (Byte T : {blr_text, blr_varying, blr_cstring, blr_long, blr_short})
    EXPECT_FALSE(ArrayElementNamesCharSet(T));
}

// A varying text element travels as its bytes from the first one up to a zero byte, so a text
// whose bytes hold a zero before a byte that is not zero would arrive cut short there: it is
// refused. OCTETS text packs two bytes to a character, so a character below 256 that is not the
// last one is such a text; zero bytes that end it are no loss. A fixed-length element keeps its
// zero bytes and takes every one of these texts.
TEST_F(ArraySlices, AVaryingElementRefusesATextItWouldCutAtAZeroByte) {
  struct Case {
    Integer CharID;
    const char16_t* Text;
    const char* Bytes;  // the element's bytes, or nullptr: refused
  };
  const Case Cases[] = {
      {DA_CHARSET_OCTETS, u"\u41E9\u00A7", "\xE9\x41\xA7"},
      {DA_CHARSET_OCTETS, u"\uFF80\u28C3", "\x80\xFF\xC3\x28"},
      {DA_CHARSET_OCTETS, u"ab", nullptr},
      {DA_CHARSET_OCTETS, u"\u0100\u4241", nullptr},
      {DA_CHARSET_UTF8, u"ab\u0000", "ab"},
      {DA_CHARSET_WIN1250, u"ě\u0000", "\xEC"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.CharID) + " " + StringToUtf8(C.Text));
    const ISC_ARRAY_DESC V = Desc(blr_varying, 4, {{1, 1}});
    std::vector<Byte> E(static_cast<std::size_t>(SysGetElementByteLen_V1(V, C.CharID)), 0x55);
    const String Err = MessageOf([&] { SysPutElementStr_V1(V, E.data(), C.CharID, 0, C.Text); });
    if (!C.Bytes) {
      EXPECT_EQ(Err, SDA_VaryingElementZeroByte);
      continue;
    }
    EXPECT_EQ(Err, u"(no exception)");
    std::vector<Byte> Want(E.size(), 0);
    std::memcpy(Want.data(), C.Bytes, std::strlen(C.Bytes));
    EXPECT_EQ(E, Want);
    const ISC_ARRAY_DESC F = Desc(blr_text, 4, {{1, 1}});
    std::vector<Byte> G(static_cast<std::size_t>(SysGetElementByteLen_V1(F, C.CharID)), 0x55);
    EXPECT_EQ(MessageOf([&] { SysPutElementStr_V1(F, G.data(), C.CharID, 0, C.Text); }),
              u"(no exception)");
  }
}
