/*
 * Exercises the Variant type: type codes, conversions and their error messages, coercion with
 * VarAsType, the comparison operators and VarSameValue, then arrays with any lower bounds and up
 * to sixteen dimensions, raw locked access, redimensioning and VarArrayOf. Every test derives from
 * VariantTest, whose pinned format settings keep text forms such as "15.2.2023" and "2.5" fixed.
 * Most checks are table-driven: a local struct array of inputs and expected results walked in a
 * loop, with the type name or case index streamed into the failure output. Error cases go through
 * MessageOf, so whole messages, class name included, are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "DateUtils.h"
#include "FormatSettingsBuilders.h"
#include "Variants.h"

namespace {

// Conversions use the process-wide settings; pin them for every test.
class VariantTest : public ::testing::Test {
protected:
  // Built before each test body and destroyed after it, so the process-wide settings stay pinned
  // for exactly one test; the date and decimal text expected below depends on it.
  testsupport::PinnedFormatSettings Pinned;
};

// Runs f and returns the caught exception's class name, a colon and its message. A callable that
// returns normally yields "no exception", so a case that should throw fails its string comparison
// instead of ending the loop. Only Exception and types derived from it are caught; anything else
// leaves the test.
template <typename F>
String MessageOf(F f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.ClassName() + u": " + e.Message();
  }
  return u"no exception";
}

}  // namespace

TEST_F(VariantTest, TypeCodes) {
  const struct {
    Variant v;
    TVarType type;
  } cases[] = {
      {Variant(), varEmpty},
      {Null(), varNull},
      {Variant(SmallInt(1)), varSmallint},
      {Variant(1), varInteger},
      {Variant(Int64(1)), varInt64},
      {Variant(1.5f), varSingle},
      {Variant(1.5), varDouble},
      {Variant(Extended(1.5)), varDouble},
      {Variant(Currency(1)), varCurrency},
      {VarFromDateTime(1.5), varDate},
      {Variant(u"x"), varUString},
      {Variant("ž"), varUString},
      {Variant(true), varBoolean},
      {Variant(Byte(1)), varByte},
      {Variant(ShortInt(1)), varShortInt},
      {Variant(Word(1)), varWord},
      {Variant(LongWord(1)), varLongWord},
      {Variant(UInt64(1)), varUInt64},
  };
  // VarTypeAsText names the expected code in the failure output, so a mismatch shows which row
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(VarType(c.v), c.type) << StringToUtf8(VarTypeAsText(c.type));
  // Unassigned and Null differ: an empty variant counts as clear, while Null is neither empty nor
  // clear.
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  EXPECT_TRUE(VarIsClear(Unassigned()));
  EXPECT_FALSE(VarIsNull(Unassigned()));
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_FALSE(VarIsEmpty(Null()));
  EXPECT_FALSE(VarIsClear(Null()));
  // The narrow literal is two bytes in the source but reads back as the single character, so the
  // narrow constructor decodes it rather than widening each byte.
  EXPECT_EQ(Variant("ž").AsString(), u"ž");
  EXPECT_EQ(VarTypeAsText(varArray | varByte), u"Array Byte");
  EXPECT_EQ(VarTypeAsText(varUString), u"UnicodeString");
  EXPECT_TRUE(VarIsNumeric(Variant(Currency(1))));
  EXPECT_FALSE(VarIsNumeric(Variant(u"1")));
  EXPECT_TRUE(VarIsStr(Variant(u"1")));
  EXPECT_TRUE(VarIsOrdinal(Variant(true)));
  // The moved-from variant is left Empty rather than in some unspecified state, and the check on
  // it depends on that.
  Variant moved(u"text");
  Variant target = std::move(moved);
  EXPECT_TRUE(VarIsEmpty(moved));
  EXPECT_EQ(target.AsString(), u"text");
}

TEST_F(VariantTest, ConversionsFollowThePlatformRules) {
  const TDateTime when = EncodeDateTime(2023, 2, 15, 14, 7, 9, 0);
  const struct {
    Variant v;
    Integer i;
    const char16_t* s;
  } cases[] = {
      {Variant(u"42"), 42, u"42"},
      {Variant(u" 42 "), 42, u" 42 "},
      {Variant(u"2.5"), 2, u"2.5"},  // text through float, ties to even
      {Variant(u"3.5"), 4, u"3.5"},
      {Variant(2.5), 2, u"2.5"},
      {Variant(-2.5), -2, u"-2.5"},
      {Variant(0.1f), 0, u"0.1"},  // singles show their own 7 digits
      {Variant(true), -1, u"True"},
      {Variant(false), 0, u"False"},
      {Variant(u"True"), -1, u"True"},
      {Variant(StrToCurr(u"2.5")), 2, u"2.5"},
      {Variant(StrToCurr(u"12.3456")), 12, u"12.3456"},
      {Variant(), 0, u""},
      {Variant(Int64(2147483647)), 2147483647, u"2147483647"},
      {VarFromDateTime(EncodeDate(2023, 2, 15)), 44972, u"15.2.2023"},
      {VarFromDateTime(when), 44973, u"15.2.2023 14:07:09"},
  };
  // Each row is checked three ways: AsInteger, AsString and VarToStr, which agree for every
  // non-Null value here. The dated rows trace the rounding: 15.2.2023 is serial 44972, and
  // 14:07:09 adds about 0.588 of a day, so 44972.588 rounds to 44973.
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.AsInteger(), c.i) << StringToUtf8(c.s);
    EXPECT_EQ(c.v.AsString(), c.s);
    EXPECT_EQ(VarToStr(c.v), c.s);
  }
  // The full 20-digit value comes back, so unsigned 64-bit text is not produced through double.
  EXPECT_EQ(Variant(UINT64_MAX).AsString(), u"18446744073709551615");
  EXPECT_EQ(Variant(u"1.5").AsDouble(), 1.5);
  EXPECT_EQ(Variant(u"15.2.2023 14:07:09").AsDateTime(), when);
  // Text that is a plain number becomes the date serial itself; 44972.5 is noon of 15.2.2023.
  EXPECT_EQ(Variant(u"44972.5").AsDateTime(), 44972.5);
  EXPECT_EQ(VarFromDateTime(when).AsDouble(), when);
  // Currency keeps four decimals, so 1.23456 rounds to 1.2346.
  EXPECT_EQ(Variant(1.23456).AsCurrency(), StrToCurr(u"1.2346"));
  // Raw is the value times 10000, here 1234567890123456789, beyond the 2^53 a double holds
  // exactly, so the check fails if the text passes through double.
  EXPECT_EQ(Variant(u"123456789012345.6789").AsCurrency().Raw(), 1234567890123456789);
  // Text "-1" is true, "false" is false, and 0.5 is true: any nonzero number counts, without
  // rounding to an integer first.
  EXPECT_TRUE(Variant(u"-1").AsBoolean());
  EXPECT_FALSE(Variant(u"false").AsBoolean());
  EXPECT_TRUE(Variant(0.5).AsBoolean());
  EXPECT_EQ(Variant(300).AsInt64(), 300);
  EXPECT_EQ(static_cast<Integer>(Variant(u"7")), 7);
  EXPECT_EQ(static_cast<String>(Variant(7)), u"7");

  // Null gives empty text from VarToStr and the default from VarToStrDef; Unassigned is not Null,
  // so VarToStrDef returns "" for it, not the default.
  EXPECT_EQ(VarToStr(Null()), u"");
  EXPECT_EQ(VarToStrDef(Null(), u"x"), u"x");
  EXPECT_EQ(VarToStrDef(Unassigned(), u"x"), u"");
}

TEST_F(VariantTest, ConversionErrors) {
  const struct {
    std::function<void()> f;
    const char16_t* msg;
  } cases[] = {
      {[] { (void)Null().AsInteger(); },
       u"EVariantTypeCastError: Could not convert variant of type (Null) into type (Integer)"},
      {[] { (void)Null().AsString(); },
       u"EVariantTypeCastError: Could not convert variant of type (Null) into type "
       u"(UnicodeString)"},
      {[] { (void)Variant(u"abc").AsInteger(); },
       u"EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
       u"(Integer)"},
      {[] { (void)Variant(u"abc").AsDouble(); },
       u"EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
       u"(Double)"},
      {[] { (void)Variant(u"abc").AsDateTime(); },
       u"EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
       u"(Date)"},
      {[] { (void)Variant(u"maybe").AsBoolean(); },
       u"EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
       u"(Boolean)"},
      {[] { (void)Variant(3e10).AsInteger(); },
       u"EVariantOverflowError: Overflow while converting variant of type (Double) into type "
       u"(Integer)"},
      {[] { (void)Variant(1e300).AsCurrency(); },
       u"EVariantOverflowError: Overflow while converting variant of type (Double) into type "
       u"(Currency)"},
      {[] { (void)Variant(UINT64_MAX).AsInt64(); },
       u"EVariantOverflowError: Overflow while converting variant of type (UInt64) into type "
       u"(Int64)"},
      {[] { (void)VarAsType(Variant(300), varByte); },
       u"EVariantOverflowError: Overflow while converting variant of type (Integer) into type "
       u"(Byte)"},
      {[] { (void)VarAsType(Variant(-1), varWord); },
       u"EVariantOverflowError: Overflow while converting variant of type (Integer) into type "
       u"(Word)"},
      {[] { (void)VarAsType(Null(), varInteger); },
       u"EVariantTypeCastError: Could not convert variant of type (Null) into type (Integer)"},
      {[] { (void)VarAsType(Variant(5), 0x48); }, u"EVariantBadVarTypeError: Invalid variant type"},
      {[] { (void)VarArrayOf({1}).AsString(); },
       u"EVariantTypeCastError: Could not convert variant of type (Array Variant) into type "
       u"(UnicodeString)"},
  };
  // Text that is no number raises a type-cast error, while a number outside the target's range,
  // such as 3e10 for Integer or -1 for Word, raises an overflow error; the type names in
  // parentheses must match exactly.
  for (const auto& c : cases) EXPECT_EQ(MessageOf(c.f), c.msg);
}

TEST_F(VariantTest, VarAsType) {
  const struct {
    Variant v;
    TVarType to;
    Variant expected;
  } cases[] = {
      {Variant(u"12"), varInteger, Variant(12)},
      {Variant(12), varUString, Variant(u"12")},
      {Variant(12), varOleStr, Variant(u"12")},
      {Variant(1.5), varCurrency, Variant(StrToCurr(u"1.5"))},
      {Variant(u"15.2.2023"), varDate, VarFromDateTime(EncodeDate(2023, 2, 15))},
      {Variant(0), varBoolean, Variant(false)},
      {Variant(u"false"), varBoolean, Variant(false)},
      {Variant(u"255"), varByte, Variant(Byte(255))},
      {Variant(2.5), varSmallint, Variant(SmallInt(2))},
      {Variant(7), varSingle, Variant(7.0f)},
      {Variant(7), varVariant, Variant(7)},
  };
  for (const auto& c : cases) {
    Variant r = VarAsType(c.v, c.to);
    // Asking for varVariant keeps the source's own type, so the expected type then comes from the
    // source.
    EXPECT_EQ(VarType(r), c.to == varVariant ? VarType(c.v) : c.to)
        << StringToUtf8(VarTypeAsText(c.to));
    // VarSameValue compares values across types, so Currency 1.5 matches; 2.5 to SmallInt gives 2,
    // ties going to even.
    EXPECT_TRUE(VarSameValue(r, c.expected)) << StringToUtf8(VarTypeAsText(c.to));
  }
  // Converting to varNull or varEmpty yields that state whatever the value; Unassigned converted
  // to varInteger takes the integer type instead of staying empty.
  EXPECT_TRUE(VarIsNull(VarAsType(Variant(5), varNull)));
  EXPECT_TRUE(VarIsEmpty(VarAsType(Variant(5), varEmpty)));
  EXPECT_EQ(VarType(VarAsType(Unassigned(), varInteger)), varInteger);
}

TEST_F(VariantTest, ComparisonRules) {
  const Variant n = Null(), e = Unassigned();
  const TDateTime d = EncodeDate(2023, 2, 15);
  const struct {
    Variant a, b;
    bool eq, lt;
  } cases[] = {
      {n, n, true, false},
      {n, Variant(0), false, true},
      {Variant(0), n, false, false},
      {n, e, false, true},
      {e, n, false, false},
      {e, e, true, false},
      {e, Variant(0), true, false},
      {e, Variant(u""), true, false},
      {e, Variant(false), true, false},
      {e, Variant(-1), false, false},
      {Variant(1), Variant(1.0), true, false},
      {Variant(1), Variant(1.5), false, true},
      {Variant(INT64_MAX), Variant(INT64_MAX - 1), false,
       false},  // exact, no rounding through double
      {Variant(UInt64(UINT64_MAX)), Variant(Int64(-1)), false, false},
      {Variant(StrToCurr(u"1.5")), Variant(1.5), true, false},
      {Variant(StrToCurr(u"2")), Variant(2), true, false},
      {Variant(u"10"), Variant(10), true, false},
      {Variant(u"9"), Variant(10), false, true},      // text against a number compares as numbers
      {Variant(u"9"), Variant(u"10"), false, false},  // text against text compares as text
      {Variant(u"abc"), Variant(u"abd"), false, true},
      {Variant(u"B"), Variant(u"a"), false, true},
      {Variant(false), Variant(true), false, true},
      {Variant(u"True"), Variant(true), true, false},
      {Variant(true), Variant(-1), true, false},
      {VarFromDateTime(d), Variant(44972.0), true, false},
      {Variant(u"15.2.2023"), VarFromDateTime(d), true, false},
      {Variant(u"14.2.2023"), VarFromDateTime(d), false, true},
  };
  // Each row fixes all six operators from eq and lt, with greater meaning neither, so the table
  // defines a full order. Null sorts below everything, Unassigned included; Unassigned equals 0,
  // "" and false but not -1. Two texts compare by code unit, so "9" follows "10" and "B" (66)
  // comes before "a" (97), while text against a number compares numerically.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(c.a == c.b, c.eq) << "case " << i;
    EXPECT_EQ(c.a != c.b, !c.eq) << "case " << i;
    EXPECT_EQ(c.a < c.b, c.lt) << "case " << i;
    EXPECT_EQ(c.a <= c.b, c.lt || c.eq) << "case " << i;
    EXPECT_EQ(c.a > c.b, !c.lt && !c.eq) << "case " << i;
    EXPECT_EQ(c.a >= c.b, !c.lt) << "case " << i;
  }
  // NaN is unordered: both == and < are false, even against itself.
  const Variant nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < Variant(1));
  // Text that is no number raises against a number instead of falling back to a text comparison,
  // and arrays cannot be compared at all.
  EXPECT_THROW((void)(Variant(u"abc") == Variant(5)), EVariantTypeCastError);
  EXPECT_THROW((void)(VarArrayOf({1}) == VarArrayOf({1})), EVariantInvalidOpError);
}

TEST_F(VariantTest, SameValue) {
  const struct {
    Variant a, b;
    bool same;
  } cases[] = {
      {Unassigned(), Unassigned(), true},    {Unassigned(), Variant(0), false},
      {Variant(0), Unassigned(), false},     {Null(), Null(), true},
      {Null(), Unassigned(), false},         {Variant(1), Null(), false},
      {Variant(1), Variant(1.0), true},      {Variant(u"a"), Variant(u"a"), true},
      {Variant(u"a"), Variant(u"A"), false}, {Variant(0.1 + 0.2), Variant(0.3), false},
  };
  // Unlike ==, Unassigned is not the same as 0, text differs by case, and 0.1 + 0.2 differs from
  // 0.3 because the comparison has no tolerance.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(VarSameValue(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
}

TEST_F(VariantTest, ArraysWithLowerBoundsAndSeveralDimensions) {
  // The bounds list holds a low,high pair per dimension: here 1..3 and -2..0, so 3 × 3 = 9
  // elements.
  Variant a = VarArrayCreate({1, 3, -2, 0}, varInteger);
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarType(a), varArray | varInteger);
  ASSERT_EQ(VarArrayDimCount(a), 2);
  EXPECT_EQ(VarArrayLowBound(a, 1), 1);
  EXPECT_EQ(VarArrayHighBound(a, 1), 3);
  EXPECT_EQ(VarArrayLowBound(a, 2), -2);
  EXPECT_EQ(VarArrayHighBound(a, 2), 0);
  EXPECT_EQ(VarArrayElementCount(a), 9);
  for (int i = 1; i <= 3; ++i)
    for (int j = -2; j <= 0; ++j) VarArrayPut(a, Variant(i * 10 + j), {i, j});
  for (int i = 1; i <= 3; ++i)
    for (int j = -2; j <= 0; ++j) EXPECT_EQ(VarArrayGet(a, {i, j}).AsInteger(), i * 10 + j);
  EXPECT_EQ(VarType(VarArrayGet(a, {1, -2})), varInteger);

  // Raw data: the first index varies fastest.
  const Integer* raw = static_cast<const Integer*>(VarArrayLock(a));
  // The offset is (i-1) + 3*(j+2): (2,-2) is 1 and (1,-1) is 3.
  EXPECT_EQ(raw[0], 8);   // (1,-2)
  EXPECT_EQ(raw[1], 18);  // (2,-2)
  EXPECT_EQ(raw[3], 9);   // (1,-1)
  EXPECT_EQ(raw[8], 30);  // (3,0)
  VarArrayUnlock(a);

  // Copies are deep.
  Variant copy = a;
  // Writing 0 into the copy leaves the original's (2,-1) at 19, so assignment copies the element
  // data.
  VarArrayPut(copy, Variant(0), {2, -1});
  EXPECT_EQ(VarArrayGet(a, {2, -1}).AsInteger(), 19);

  const struct {
    std::function<void()> f;
    const char16_t* msg;
  } errors[] = {
      {[&] {
         (void)VarArrayGet(a, {0, 0});
       },
       u"EVariantBadIndexError: Variant or safe array index out of bounds"},
      {[&] {
         (void)VarArrayGet(a, {1, 1});
       },
       u"EVariantBadIndexError: Variant or safe array index out of bounds"},
      {[&] { (void)VarArrayGet(a, {1}); }, u"EVariantInvalidArgError: Invalid argument"},
      {[&] { (void)VarArrayLowBound(a, 3); },
       u"EVariantBadIndexError: Variant or safe array index out of bounds"},
      {[&] { (void)VarArrayLowBound(Variant(1), 1); },
       u"EVariantNotAnArrayError: Variant is not an array"},
      {[&] {
         VarArrayPut(a, Variant(u"x"), {1, 0});
       },
       u"EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type "
       u"(Integer)"},
      {[] {
         (void)VarArrayCreate({1, 2, 3}, varInteger);
       },
       u"EVariantInvalidArgError: Invalid argument"},
      {[] {
         (void)VarArrayCreate({3, 1}, varInteger);
       },
       u"EVariantArrayCreateError: Error creating variant or safe array"},
      {[] {
         (void)VarArrayCreate({0, 1}, varNull);
       },
       u"EVariantArrayCreateError: Error creating variant or safe array"},
  };
  // A high bound one below its low bound is allowed and gives an empty dimension, as the {5,4}
  // array below shows, but {3,1} is further below and fails creation. An odd bounds count, a wrong
  // index count and an element type of varNull are rejected too.
  for (const auto& c : errors) EXPECT_EQ(MessageOf(c.f), c.msg);
  // A non-array reports zero dimensions instead of raising as VarArrayLowBound does.
  EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
}

TEST_F(VariantTest, ThreeToSixteenDimensions) {
  Variant a = VarArrayCreate({-1, 0, 5, 7, 100, 101}, varVariant);
  ASSERT_EQ(VarArrayDimCount(a), 3);
  int n = 0;
  for (int i = -1; i <= 0; ++i)
    for (int j = 5; j <= 7; ++j)
      for (int k = 100; k <= 101; ++k) a.PutElement({i, j, k}, Variant(n++));
  n = 0;
  for (int i = -1; i <= 0; ++i)
    for (int j = 5; j <= 7; ++j)
      for (int k = 100; k <= 101; ++k) EXPECT_EQ(a.GetElement({i, j, k}).AsInteger(), n++);
  // An element of a varVariant array that was never written reads as Empty.
  EXPECT_TRUE(VarIsEmpty(VarArrayCreate({0, 0}, varVariant).GetElement({0})));

  std::vector<Integer> bounds;
  // Sixteen dimensions of two elements each give 2^16 = 65536 elements.
  for (int d = 0; d < 16; ++d) {
    bounds.push_back(d);
    bounds.push_back(d + 1);
  }
  Variant big = VarArrayCreate(bounds, varByte);
  ASSERT_EQ(VarArrayDimCount(big), 16);
  EXPECT_EQ(VarArrayElementCount(big), 65536);
  std::vector<Integer> idx(16);
  // Every index sits at its dimension's high bound, so with the first index fastest this is the
  // last element, offset 65535.
  for (int d = 0; d < 16; ++d) idx[d] = d + 1;
  big.PutElement(idx.data(), 16, Variant(Byte(7)));
  EXPECT_EQ(static_cast<const Byte*>(VarArrayLock(big))[65535], 7);
  VarArrayUnlock(big);
  // A seventeenth dimension is refused, so sixteen is the most accepted.
  bounds.push_back(0);
  bounds.push_back(0);
  EXPECT_THROW(VarArrayCreate(bounds, varByte), EVariantInvalidArgError);

  Variant empty = VarArrayCreate({5, 4}, varInteger);
  EXPECT_EQ(VarArrayElementCount(empty), 0);
  EXPECT_EQ(VarArrayHighBound(empty, 1), 4);
}

TEST_F(VariantTest, RawElementAccessAndLocking) {
  Variant bytes = VarArrayCreate({0, 2}, varByte);
  // Integer values are converted into Byte elements, giving bytes 1, 2, 3.
  for (int i = 0; i <= 2; ++i) VarArrayPut(bytes, Variant(i + 1), {i});
  EXPECT_EQ(VarArrayElementSize(bytes), 1);
  {
    const Byte* p = static_cast<const Byte*>(VarArrayLock(bytes));
    EXPECT_EQ(std::memcmp(p, "\x01\x02\x03", 3), 0);
    // While the lock is held, assigning to the variant or redimensioning it raises, so the lock
    // guards the data pointer.
    EXPECT_THROW(bytes = Variant(1), EVariantArrayLockedError);
    EXPECT_THROW(VarArrayRedim(bytes, 5), EVariantArrayLockedError);
    VarArrayUnlock(bytes);
  }
  // An unlock with no matching lock raises, so locks and unlocks must pair.
  EXPECT_THROW(VarArrayUnlock(bytes), EVariantInvalidOpError);
  // Redim moves the high bound of the only dimension from 2 to 4; the old elements keep their
  // values and the new ones read as 0.
  VarArrayRedim(bytes, 4);
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 4);
  // A new bound is held to the same limits as creation: no count that wraps, no array past
  // 2^31 elements; the array is left as it was.
  Variant wide = VarArrayCreate({INT32_MIN, INT32_MIN}, varByte);
  // The wide array holds one element at INT32_MIN; raising its high bound to INT32_MAX would give
  // 2^32 elements, a count that wraps to 0 in 32 bits.
  EXPECT_THROW(VarArrayRedim(wide, INT32_MAX), EVariantArrayCreateError);
  // 0..0x7FFFFFFF would be 2^31 elements, one past the limit; -2 lies below low minus one.
  EXPECT_THROW(VarArrayRedim(bytes, 0x7FFFFFFF), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayRedim(bytes, -2), EVariantArrayCreateError);
  EXPECT_EQ(VarArrayHighBound(wide, 1), INT32_MIN);
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 4);
  EXPECT_EQ(VarArrayGet(bytes, {2}).AsInteger(), 3);
  EXPECT_EQ(VarArrayGet(bytes, {4}).AsInteger(), 0);

  // Writing through the locked pointer is seen by element reads.
  Variant dbl = VarArrayCreate({10, 11}, varDouble);
  // The pointer addresses the element at the low bound, so dp[1] is index 11.
  double* dp = static_cast<double*>(VarArrayLock(dbl));
  dp[1] = 2.5;
  VarArrayUnlock(dbl);
  EXPECT_EQ(VarArrayGet(dbl, {11}).AsDouble(), 2.5);

  // Boolean elements take 16 bits, true stored with every bit set and false as 0, matching true's
  // integer value of -1.
  Variant flags = VarArrayCreate({0, 1}, varBoolean);
  VarArrayPut(flags, Variant(true), {1});
  const Word* wp = static_cast<const Word*>(VarArrayLock(flags));
  EXPECT_EQ(wp[0], 0);
  EXPECT_EQ(wp[1], 0xFFFF);
  VarArrayUnlock(flags);
  EXPECT_TRUE(VarArrayGet(flags, {1}).AsBoolean());

  Variant texts = VarArrayCreate({1, 2}, varOleStr);
  // The integer is stored as text, the element keeps the array's varOleStr type, and the raw
  // storage holds String objects.
  VarArrayPut(texts, Variant(12), {2});
  EXPECT_EQ(VarType(VarArrayGet(texts, {2})), varOleStr);
  EXPECT_EQ(VarArrayGet(texts, {2}).AsString(), u"12");
  EXPECT_EQ(static_cast<const String*>(VarArrayLock(texts))[1], u"12");
  VarArrayUnlock(texts);

  Variant curr = VarArrayCreate({0, 0}, varCurrency);
  VarArrayPut(curr, Variant(u"1.5"), {0});
  Int64 units;
  // Currency elements are 8-byte integers scaled by 10000, so 1.5 is 15000; the bytes are copied
  // out rather than read through a cast.
  std::memcpy(&units, VarArrayLock(curr), 8);
  VarArrayUnlock(curr);
  EXPECT_EQ(units, 15000);
}

TEST_F(VariantTest, VarArrayOf) {
  // VarArrayOf builds one zero-based dimension of Variant elements, and each element keeps its own
  // type.
  Variant a = VarArrayOf({1, u"a", Null(), 2.5});
  EXPECT_EQ(VarType(a), varArray | varVariant);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 3);
  EXPECT_EQ(VarType(VarArrayGet(a, {0})), varInteger);
  EXPECT_EQ(VarArrayGet(a, {1}).AsString(), u"a");
  EXPECT_TRUE(VarIsNull(VarArrayGet(a, {2})));
  EXPECT_EQ(VarArrayGet(a, {3}).AsDouble(), 2.5);
  // An array can be an element of another array.
  Variant nested = VarArrayOf({a, 5});
  EXPECT_TRUE(VarIsArray(VarArrayGet(nested, {0})));
  // An empty list gives the bounds 0..-1.
  EXPECT_EQ(VarArrayHighBound(VarArrayOf(std::vector<Variant>()), 1), -1);
}
