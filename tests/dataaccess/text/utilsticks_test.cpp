// Tick differences across the counter's wrap, the text of blob and array ids, the buffer dump,
// the variant comparison with arrays, and the module name.
#include <gtest/gtest.h>

#include "DA_UtilsTicks.h"
#include "DynLib.h"
#include "Files.h"
#include "TickCount.h"

namespace {

// The difference is Leading minus Lagging taken modulo 2^32 and read as a signed 32-bit number. So
// 5 minus 4294967290 wraps to 11, and 0 minus 2147483648 gives -2147483648, the lowest result
// possible.
TEST(TickCountDiffTest, DifferencesAllowForOneWrap) {
  struct Case {
    Cardinal Leading, Lagging;
    Int64 Expected;
  };
  const Case Cases[] = {
      {100, 40, 60},
      {40, 100, -60},
      {5, 4294967290u, 11},   // the counter wrapped in between
      {4294967290u, 5, -11},  // lagging slightly ahead across the wrap
      {2147483647u, 0, 2147483647},
      {0, 2147483648u, -2147483648LL},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(GetTickCountDiff(C.Leading, C.Lagging), C.Expected) << C.Leading << " " << C.Lagging;
}

// The one-argument form measures from the given tick to the current count of the injected source.
// A current count of 0 is taken as 1, so 1 minus 0 gives 1 and 1 minus 4294967295 wraps to 2.
// ResetTickCountSource puts the real counter back for the other tests.
TEST(TickCountDiffTest, UpToNowACurrentCountOfZeroCountsAsOne) {
  SetTickCountSource([] { return Cardinal(0); });
  EXPECT_EQ(GetTickCountDiff(Cardinal(0)), 1);
  EXPECT_EQ(GetTickCountDiff(4294967295u), 2);
  SetTickCountSource([] { return Cardinal(1000); });
  EXPECT_EQ(GetTickCountDiff(400u), 600);
  ResetTickCountSource();
}

TEST(IscQuadTextTest, HighSignedLowUnsigned) {
  ISC_QUAD Q;
  Q.gds_quad_high = -1;
  Q.gds_quad_low = 4294967295u;
  // Without brackets the halves are only joined by ", "; true adds the "( ... )" form.
  EXPECT_EQ(isc_quad_to_string(Q, false), u"-1, 4294967295");
  EXPECT_EQ(isc_quad_to_string(Q, true), u"( -1, 4294967295 )");
  Q.gds_quad_high = 129;
  Q.gds_quad_low = 7;
  EXPECT_EQ(isc_quad_to_string(Q, false), u"129, 7");
}

TEST(DumpBufferTest, HeaderAndThirtyTwoBytesALine) {
  unsigned char Block[40];
  for (int I = 0; I < 40; ++I) Block[I] = static_cast<unsigned char>(I * 7);
  TStringList L;
  DumpBuffer(&L, u"ROW", Block, 40);
  ASSERT_EQ(L.Count(), 3);
  String Header = L.Strings(0);
  EXPECT_EQ(Header.substr(0, 5), u"ROW: ");
  EXPECT_GE(Header.size(), 13u);
  EXPECT_EQ(Header.find_first_not_of(u"0123456789ABCDEF", 5), String::npos);
  EXPECT_EQ(L.Strings(1).size(), 66u);
  EXPECT_EQ(L.Strings(1).substr(0, 10), u"  00070E15");
  EXPECT_EQ(L.Strings(2), u"  E0E7EEF5FC030A11");

  L.Clear();
  // A null buffer gives the header with "<nil>" instead of digits.
  DumpBuffer(&L, u"ROW", nullptr, 40);
  EXPECT_EQ(L.Strings(0), u"ROW: <nil>");
  DumpBuffer(nullptr, u"ROW", Block, 40);  // no list: nothing happens
}

// The array is zero-based, with one varByte element for each char of Bytes.
Variant ByteArray(const std::string& Bytes) {
  Variant A = VarArrayCreate({0, static_cast<Integer>(Bytes.size()) - 1}, varByte);
  for (std::size_t I = 0; I < Bytes.size(); ++I)
    A.PutElement({static_cast<Integer>(I)}, Variant(static_cast<Byte>(Bytes[I])));
  return A;
}

// Elements are numbered from Low, which lets arrays with the same contents but different bounds be
// built.
Variant IntArray(Integer Low, std::initializer_list<Integer> Values) {
  Variant A = VarArrayCreate({Low, Low + static_cast<Integer>(Values.size()) - 1}, varInteger);
  Integer I = Low;
  for (Integer V : Values) A.PutElement({I++}, Variant(V));
  return A;
}

// Doubles compare within a tolerance, since 0.1+0.2 equals 0.3 here but 0.31 does not. Arrays
// match on their extents and elements whatever their lower bounds. A byte array equals text whose
// UTF-8 bytes it holds, in either order of arguments, but an integer array never does.
TEST(VarSameValueExTest, ValuesArraysAndByteArraysAgainstText) {
  struct Case {
    const char* Name;
    Variant A, B;
    bool Expected;
  };
  const Case Cases[] = {
      {"two nulls", Null(), Null(), true},
      {"null and value", Null(), Variant(1), false},
      {"equal integers", Variant(5), Variant(5), true},
      {"0.1 + 0.2 and 0.3", Variant(0.1 + 0.2), Variant(0.3), true},
      {"different doubles", Variant(0.3), Variant(0.31), false},
      {"texts", Variant(u"abc"), Variant(u"abc"), true},
      {"arrays with other lower bounds", IntArray(1, {1, 2, 3}), IntArray(0, {1, 2, 3}), true},
      {"arrays of other extents", IntArray(1, {1, 2, 3}), IntArray(1, {1, 2, 3, 4}), false},
      {"arrays with one element apart", IntArray(1, {1, 2, 3}), IntArray(1, {1, 9, 3}), false},
      {"byte array and its text", ByteArray("abc"), Variant(u"abc"), true},
      {"text and its byte array", Variant(u"abc"), ByteArray("abc"), true},
      {"UTF-8 bytes of Czech text", ByteArray("\xC4\x8D"), Variant(u"č"), true},
      {"byte array and other text", ByteArray("abd"), Variant(u"abc"), false},
      {"integer array and text", IntArray(0, {97, 98, 99}), Variant(u"abc"), false},
  };
  for (const Case& C : Cases) EXPECT_EQ(VarSameValueEx(C.A, C.B), C.Expected) << C.Name;
}

TEST(VarSameValueExTest, TwoDimensionsAndTheDimensionLimit) {
  // Both arrays are 2 by 3, with bounds shifted by 5 and 1; element (I, J) of A lines up with
  // (I+5, J+1) of B.
  Variant A = VarArrayCreate({0, 1, 0, 2}, varInteger),
          B = VarArrayCreate({5, 6, 1, 3}, varInteger);
  for (Integer I = 0; I < 2; ++I)
    for (Integer J = 0; J < 3; ++J) {
      A.PutElement({I, J}, Variant(I * 10 + J));
      B.PutElement({I + 5, J + 1}, Variant(I * 10 + J));
    }
  EXPECT_TRUE(VarSameValueEx(A, B));
  B.PutElement({6, 3}, Variant(99));
  EXPECT_FALSE(VarSameValueEx(A, B));

  // Ten bound values make five dimensions, one more than the comparison accepts.
  Variant F1 = VarArrayCreate({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, varInteger);
  Variant F2 = VarArrayCreate({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, varInteger);
  try {
    VarSameValueEx(F1, F2);
    ADD_FAILURE() << "no exception";
  } catch (Exception& E) {
    EXPECT_EQ(E.Message(), u"More than 4 dimensions is unsupported!");
  }
}

TEST(ModuleNameTest, TheCodeLivesInTheTestProgram) {
  // The functions are built into the test program, so the module that holds them has the
  // executable's name.
  EXPECT_EQ(GetCurrent_DLL_EXE_Name(), ExeName());
}

}  // namespace
