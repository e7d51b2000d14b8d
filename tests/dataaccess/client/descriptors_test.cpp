// Descriptor areas: sizes, entry access, text in and out of CHAR and VARCHAR entries, the row
// buffer's size and layout, for both layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DA_Header.h"
#include "ExceptionText.h"
#include "Exceptions.h"
#include "SysUtils.h"

namespace {

// Deleter so that a TArea releases its area with std::free when it goes out of scope, including
// when an assertion ends a test early.
struct TAreaFree {
  void operator()(XSQLDA* p) const { std::free(p); }
};
using TArea = std::unique_ptr<XSQLDA, TAreaFree>;

// Wraps isc_MakeSQLDA so every area a test builds is released on every path. An invalid version
// throws before anything is owned, as the last check of the zeroing test shows.
TArea MakeArea(SmallInt n, SmallInt Version) { return TArea(isc_MakeSQLDA(n, Version)); }

using testsupport::MessageOf;

// Goes through memcpy because indicators and VARCHAR length words can sit at odd offsets. A
// one-byte CHAR entry puts the next indicator on an odd address, and dereferencing an ISC_SHORT*
// there would be a misaligned access.
ISC_SHORT ReadShort(const void* p) {
  ISC_SHORT v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void WriteShort(void* p, ISC_SHORT v) { std::memcpy(p, &v, sizeof v); }

// Gives every entry its own row buffer the way a row does: size, then pointers.
struct TRow {
  // Entry types and lengths must be set before a TRow is built, because the buffer size comes from
  // them. The 'x' fill marks bytes the code under test never wrote. The vector must outlive every
  // use of the indicator and data pointers that SetBufPtr stored in the area.
  TRow(XSQLDA* Area) : Buffer(static_cast<std::size_t>(isc_SQLDA_GetBufLen(Area)), 'x') {
    isc_SQLDA_SetBufPtr(Area, Buffer.data());
  }
  std::vector<char> Buffer;
};

struct TEntry {
  ISC_SHORT* Ind;
  char* Data;
  SmallInt Type;
  SmallInt Len;
};

// Outputs start at zero and null, so an entry whose version stores nothing reads back as zeros
// rather than garbage. Subtype and scale are read but dropped.
TEntry EntryOf(const XSQLDA* Area, Integer Index) {
  SmallInt Type = 0, Sub = 0, Scale = 0, Len = 0;
  ISC_SHORT* Ind = nullptr;
  void* Data = nullptr;
  isc_GetSQLVAR(Area, Index, Type, Sub, Scale, Len, Ind, Data);
  return {Ind, static_cast<char*>(Data), Type, Len};
}

// Each loop over this array runs a test once per entry layout.
const SmallInt Versions[] = {SQLDA_VERSION1, SQLDA_VERSION2};

}  // namespace

TEST(DescriptorLayout, SizesFollowTheClientHeader) {
  EXPECT_EQ(sizeof(XSQLVAR), 160u);
  const Integer Header = static_cast<Integer>(offsetof(XSQLDA, sqlvar));
  // The version 1 size uses n - 1 because XSQLDA already contains one XSQLVAR. For n = 3 it is
  // sizeof(XSQLDA) + 2 * 160, and for n = 0 it is one entry smaller than the struct.
  for (SmallInt n : {0, 1, 3, 100}) {
    // The client header's own formula for version 1.
    EXPECT_EQ(
        XSQLDA_LENGTH(n, SQLDA_VERSION1),
        static_cast<Integer>(sizeof(XSQLDA) + (n - 1) * static_cast<Integer>(sizeof(XSQLVAR))));
    // Leaving out the version means version 1.
    EXPECT_EQ(XSQLDA_LENGTH(n), XSQLDA_LENGTH(n, SQLDA_VERSION1));
    EXPECT_EQ(XSQLDA_LENGTH(n, SQLDA_VERSION2),
              Header + n * static_cast<Integer>(sizeof(XSQLVAR_V2)));
  }
  EXPECT_EQ(XSQLDA_LENGTH(0, SQLDA_VERSION2), Header);
  // The longer names of version 2 and the precision field.
  EXPECT_EQ(sizeof(XSQLVAR_V2().sqlname), 68u);
  EXPECT_LT(offsetof(XSQLVAR_V2, sqlprecision), offsetof(XSQLVAR_V2, sqlsubtype));
  // Any version other than the two known ones is refused, and the message carries the rejected
  // number.
  for (SmallInt v : {0, 3, -1})
    EXPECT_EQ(MessageOf([&] { XSQLDA_LENGTH(1, v); }), u"Invalid SQLDAVersion: " + IntToStr(v));
}

TEST(DescriptorLayout, MadeAreasAreZeroedAndCounted) {
  for (SmallInt v : Versions) {
    TArea a = MakeArea(3, v);
    EXPECT_EQ(a->version, v);
    EXPECT_EQ(a->sqln, 3);
    EXPECT_EQ(a->sqld, 3);
    const auto* Bytes = reinterpret_cast<const unsigned char*>(a.get());
    // Only the entry bytes are checked. Header fields before sqlvar are covered by the version,
    // sqln and sqld checks above.
    for (Integer i = offsetof(XSQLDA, sqlvar); i < XSQLDA_LENGTH(3, v); ++i)
      ASSERT_EQ(Bytes[i], 0) << i;
  }
  EXPECT_EQ(MessageOf([] { isc_MakeSQLDA(1, 3); }), u"Invalid SQLDAVersion: 3");
}

TEST(DescriptorEntries, SetAndGetKeepPrecisionAndNamesAndCheckTheIndex) {
  for (SmallInt v : Versions) {
    TArea a = MakeArea(2, v);
    // XSQLDA's sqlvar array is typed as version 1 entries, so entry 1 of a version 2 area is
    // reached by byte offset. Precision and name are filled in first, to show later that
    // isc_SetSQLVAR leaves them alone.
    if (v == SQLDA_VERSION2) {
      auto* v2 = reinterpret_cast<XSQLDA_V2*>(a.get());
      XSQLVAR_V2* e =
          reinterpret_cast<XSQLVAR_V2*>(reinterpret_cast<char*>(v2) + offsetof(XSQLDA_V2, sqlvar)) +
          1;
      e->sqlprecision = 9;
      std::memcpy(e->sqlname, "AMOUNT", 6);
      e->sqlname_length = 6;
    }
    ISC_SHORT Ind = 0;
    char Data[8];
    isc_SetSQLVAR(a.get(), 1, SQL_INT64 + 1, 1, -2, 8, &Ind, Data);
    SmallInt Type, Sub, Scale, Len;
    ISC_SHORT* PInd;
    void* PData;
    isc_GetSQLVAR(a.get(), 1, Type, Sub, Scale, Len, PInd, PData);
    EXPECT_EQ(Type, SQL_INT64 + 1);
    EXPECT_EQ(Sub, 1);
    EXPECT_EQ(Scale, -2);
    EXPECT_EQ(Len, 8);
    EXPECT_EQ(PInd, &Ind);
    EXPECT_EQ(PData, Data);
    EXPECT_EQ(isc_GetSQLType(a.get(), 1), SQL_INT64 + 1);
    // Entry 0 was never set, so the zeroing done by MakeArea shows through as type 0.
    EXPECT_EQ(isc_GetSQLType(a.get(), 0), 0);
    if (v == SQLDA_VERSION2) {
      auto* v2 = reinterpret_cast<XSQLDA_V2*>(a.get());
      const XSQLVAR_V2* e =
          reinterpret_cast<XSQLVAR_V2*>(reinterpret_cast<char*>(v2) + offsetof(XSQLDA_V2, sqlvar)) +
          1;
      EXPECT_EQ(e->sqlprecision, 9);
      EXPECT_EQ(std::string(e->sqlname, e->sqlname_length), "AMOUNT");
      EXPECT_EQ(e->sqlscale, -2);
    } else {
      EXPECT_EQ(a->sqlvar[1].sqltype, SQL_INT64 + 1);
    }
    // Index sqln - 1 works; sqln and negative indexes do not, for every accessor.
    for (Integer Bad : {2, 3, -1, -100}) {
      // With sqln = 2, index 2 is the first one out of range.
      EXPECT_EQ(MessageOf([&] { isc_GetSQLType(a.get(), Bad); }), u"Invalid SQLVAR index");
      EXPECT_EQ(MessageOf([&] { isc_SetSQLVAR(a.get(), Bad, 0, 0, 0, 0, nullptr, nullptr); }),
                u"Invalid SQLVAR index");
      EXPECT_EQ(MessageOf([&] { isc_GetSQLVAR(a.get(), Bad, Type, Sub, Scale, Len, PInd, PData); }),
                u"Invalid SQLVAR index");
      EXPECT_EQ(MessageOf([&] { isc_SetSQLVarAsString(a.get(), Bad, u"x"); }),
                u"Invalid SQLVAR index");
      EXPECT_EQ(MessageOf([&] { isc_GetSQLVarAsString(a.get(), Bad); }), u"Invalid SQLVAR index");
    }
  }
}

TEST(DescriptorEntries, AnUnknownVersionStoresAndReportsNothing) {
  TArea a = MakeArea(1, SQLDA_VERSION1);
  // Version 7 matches neither layout. SetSQLVAR then writes nothing, GetSQLVAR leaves its outputs
  // at 99, and GetBufLen throws. With sqln set to 0, the same area reports length 0 instead of
  // throwing.
  a->version = 7;
  isc_SetSQLVAR(a.get(), 0, SQL_LONG, 0, 0, 4, nullptr, nullptr);
  EXPECT_EQ(a->sqlvar[0].sqltype, 0);
  EXPECT_EQ(isc_GetSQLType(a.get(), 0), 0);
  SmallInt Type = 99, Sub = 99, Scale = 99, Len = 99;
  ISC_SHORT* Ind = nullptr;
  void* Data = nullptr;
  isc_GetSQLVAR(a.get(), 0, Type, Sub, Scale, Len, Ind, Data);
  EXPECT_EQ(Type, 99);
  EXPECT_EQ(MessageOf([&] { isc_SQLDA_GetBufLen(a.get()); }), u"Invalid SQLDA Version");
  a->sqln = 0;
  EXPECT_EQ(isc_SQLDA_GetBufLen(a.get()), 0);
}

// Each entry costs 2 indicator bytes plus its data. CHAR adds 2 more bytes, and VARCHAR adds a
// 2-byte length word. Sizing also turns every type odd, which makes it nullable.
TEST(DescriptorRowBuffer, SizeMakesEntriesNullableAndLayoutPacksThem) {
  struct Case {
    SmallInt Type, Len, NullableType, Size, DataAfterLen;
  };
  // DataAfterLen: bytes from an entry's data to the next entry's indicator.
  const Case cases[] = {
      {SQL_LONG, 4, SQL_LONG + 1, 6, 4},
      {SQL_TEXT, 10, SQL_TEXT + 1, 14, 10},     // CHAR counts 2 unused bytes
      {SQL_VARYING, 5, SQL_VARYING + 1, 9, 7},  // VARCHAR: length word + bytes
      {SQL_VARYING + 1, 3, SQL_VARYING + 1, 7, 5},
      {SQL_SHORT + 1, 2, SQL_SHORT + 1, 4, 2},
      {SQL_TIMESTAMP, 8, SQL_TIMESTAMP + 1, 10, 8},
      {SQL_TEXT, 1, SQL_TEXT + 1, 5, 1},  // odd length: the next indicator is unaligned
      {SQL_DOUBLE, 8, SQL_DOUBLE + 1, 10, 8},
  };
  const SmallInt n = static_cast<SmallInt>(std::size(cases));
  for (SmallInt v : Versions) {
    TArea a = MakeArea(n, v);
    Integer Expected = 0;
    for (SmallInt i = 0; i < n; ++i) {
      isc_SetSQLVAR(a.get(), i, cases[i].Type, 0, 0, cases[i].Len, nullptr, nullptr);
      Expected += cases[i].Size;
    }
    // The sum for these cases is 6+14+9+7+4+10+5+10 = 65.
    const Integer Size = isc_SQLDA_GetBufLen(a.get());
    EXPECT_EQ(Size, Expected);
    std::vector<char> Buffer(static_cast<std::size_t>(Size), 'x');
    isc_SQLDA_SetBufPtr(a.get(), Buffer.data());
    char* Cursor = Buffer.data();
    for (SmallInt i = 0; i < n; ++i) {
      TEntry e = EntryOf(a.get(), i);
      EXPECT_EQ(e.Type, cases[i].NullableType) << i;
      EXPECT_EQ(reinterpret_cast<char*>(e.Ind), Cursor) << i;
      // Setting the buffer starts every entry as NULL.
      EXPECT_EQ(ReadShort(e.Ind), -1) << i;
      EXPECT_EQ(e.Data, Cursor + 2) << i;
      // The next indicator follows the data directly, so CHAR's 2 spare bytes are not placed
      // between entries.
      Cursor = e.Data + cases[i].DataAfterLen;
    }
    // The walk ends at byte 61, which is 65 minus the 2 unused bytes of each of the two CHAR
    // entries. The buffer is therefore never overrun.
    EXPECT_LE(Cursor, Buffer.data() + Size);
  }
}

TEST(DescriptorText, WritingAndReadingCharAndVarcharEntries) {
  struct Case {
    SmallInt Type;
    SmallInt Len;
    SmallInt SubType;  // character set in the low byte, collation above
    String Text;
    std::string Stored;  // bytes the data area holds (VARCHAR: after the length word)
    String Read;
  };
  // Text longer than the entry is cut to Len bytes, so "ABCDEFGHIJ" stores as "ABCD" in VARCHAR(4)
  // and "abc" as "ab" in CHAR(2). CHAR pads with zero bytes, not blanks, and drops trailing blanks
  // when read back. A collation in the high byte, as in 51 + 256 * 3, does not change the stored
  // bytes. With subtype 4, "žluť" takes six bytes.
  const Case cases[] = {
      {SQL_VARYING + 1, 4, 51, u"ABCDEFGHIJ", "ABCD", u"ABCD"},
      {SQL_VARYING + 1, 10, 51, u"", "", u""},
      {SQL_TEXT + 1, 8, 51, u"abc", std::string("abc\0\0\0\0\0", 8), u"abc"},
      {SQL_TEXT + 1, 6, 51 + 256 * 3, u"čá", std::string("\xE8\xE1\0\0\0\0", 6), u"čá"},
      {SQL_TEXT + 1, 6, 51, u"ab  ", std::string("ab  \0\0", 6), u"ab"},
      {SQL_VARYING + 1, 12, 4, u"žluť",
       "\xC5\xBE"
       "lu\xC5\xA5",
       u"žluť"},
      {SQL_VARYING + 1, 6, 51, u"a b  ", "a b  ", u"a b  "},  // VARCHAR keeps its blanks
      {SQL_TEXT + 1, 2, 51, u"abc", "ab", u"ab"},
  };
  for (SmallInt v : Versions) {
    for (const Case& c : cases) {
      TArea a = MakeArea(1, v);
      isc_SetSQLVAR(a.get(), 0, c.Type, c.SubType, 0, c.Len, nullptr, nullptr);
      TRow Row(a.get());
      TEntry e = EntryOf(a.get(), 0);
      isc_SetSQLVarAsString(a.get(), 0, c.Text);
      // Writing text clears the NULL mark that TRow left on the entry.
      EXPECT_EQ(ReadShort(e.Ind), 0);
      if (c.Type == SQL_VARYING + 1) {
        EXPECT_EQ(ReadShort(e.Data), static_cast<ISC_SHORT>(c.Stored.size()));
        EXPECT_EQ(std::string(e.Data + 2, c.Stored.size()), c.Stored);
      } else {
        EXPECT_EQ(std::string(e.Data, static_cast<std::size_t>(c.Len)), c.Stored);
      }
      // The input text is printed as UTF-8 only when the check fails.
      EXPECT_EQ(isc_GetSQLVarAsString(a.get(), 0), c.Read) << StringToUtf8(c.Text);
    }
  }
}

TEST(DescriptorText, NullReadsAsEmptyAndForeignTypesAreRefused) {
  for (SmallInt v : Versions) {
    TArea a = MakeArea(3, v);
    isc_SetSQLVAR(a.get(), 0, SQL_VARYING, 51, 0, 10, nullptr, nullptr);
    isc_SetSQLVAR(a.get(), 1, SQL_TEXT, 51, 0, 10, nullptr, nullptr);
    isc_SetSQLVAR(a.get(), 2, SQL_LONG, 0, 0, 4, nullptr, nullptr);
    TRow Row(a.get());  // makes all three nullable and starts them null
    // A NULL value reads as empty text, not as what the buffer held before.
    isc_SetSQLVarAsString(a.get(), 0, u"stale");
    isc_SetSQLVarAsString(a.get(), 1, u"stale");
    for (Integer i : {0, 1}) {
      // The NULL mark is set after "stale" was stored, so reading must look at the indicator
      // before it looks at the data.
      WriteShort(EntryOf(a.get(), i).Ind, -1);
      EXPECT_EQ(isc_GetSQLVarAsString(a.get(), i), u"") << i;
    }
    // An INTEGER entry refuses text both ways, but writing has already cleared the null mark.
    EXPECT_EQ(MessageOf([&] { isc_SetSQLVarAsString(a.get(), 2, u"1"); }),
              u"Unsupported data type");
    EXPECT_EQ(ReadShort(EntryOf(a.get(), 2).Ind), 0);
    EXPECT_EQ(MessageOf([&] { isc_GetSQLVarAsString(a.get(), 2); }), u"Unsupported data type");
  }
  // The non-nullable forms can be written but not read.
  TArea a = MakeArea(2, SQLDA_VERSION1);
  // The VARCHAR buffer needs 12 bytes: the 2-byte length word plus 10 data bytes. Both entries
  // pass a null indicator, which writing accepts.
  char Char10[10];
  char Var10[12];
  isc_SetSQLVAR(a.get(), 0, SQL_TEXT, 51, 0, 10, nullptr, Char10);
  isc_SetSQLVAR(a.get(), 1, SQL_VARYING, 51, 0, 10, nullptr, Var10);
  isc_SetSQLVarAsString(a.get(), 0, u"abc");
  isc_SetSQLVarAsString(a.get(), 1, u"abc");
  EXPECT_EQ(std::string(Char10, 3), "abc");
  EXPECT_EQ(ReadShort(Var10), 3);
  EXPECT_EQ(MessageOf([&] { isc_GetSQLVarAsString(a.get(), 0); }), u"Unsupported data type");
  EXPECT_EQ(MessageOf([&] { isc_GetSQLVarAsString(a.get(), 1); }), u"Unsupported data type");
}

// The length word says 30000, but the entry only holds 4 bytes, inside a row buffer of 2 + 2 + 4 =
// 8. Reading is limited to the declared length, so only "wxyz" comes back.
TEST(DescriptorText, AVarcharLengthWordNeverReadsPastTheEntry) {
  TArea a = MakeArea(1, SQLDA_VERSION1);
  isc_SetSQLVAR(a.get(), 0, SQL_VARYING + 1, 51, 0, 4, nullptr, nullptr);
  TRow Row(a.get());
  TEntry e = EntryOf(a.get(), 0);
  WriteShort(e.Ind, 0);
  WriteShort(e.Data, 30000);
  std::memcpy(e.Data + 2, "wxyz", 4);
  EXPECT_EQ(isc_GetSQLVarAsString(a.get(), 0), u"wxyz");
}

TEST(DescriptorHelpers, ServiceNumbersAndPointerSteps) {
  struct Case {
    Integer Value;
    unsigned char Bytes[4];
  };
  // Each value is written as four little-endian bytes. -2 appears in two's complement as FE FF FF
  // FF.
  const Case cases[] = {
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {-2, {0xFE, 0xFF, 0xFF, 0xFF}},
      {0, {0, 0, 0, 0}},
  };
  // The 16-byte block has room for the three 4-byte values, plus the pointer steps below.
  char Block[16] = {};
  char* p = Block;
  for (const Case& c : cases) {
    char* Before = p;
    // add_spb_numeric writes at p and moves p past the four bytes it wrote.
    add_spb_numeric(p, c.Value);
    EXPECT_EQ(p, Before + 4);
    EXPECT_EQ(std::memcmp(Before, c.Bytes, 4), 0);
  }
  void* v = Block;
  IncPointer(v, 5);
  EXPECT_EQ(v, Block + 5);
  IncPointer(v, 0);
  EXPECT_EQ(v, Block + 5);
  // Negative steps move the pointer backwards.
  IncPointer(v, -3);
  EXPECT_EQ(v, Block + 2);
  ISC_SHORT* s = reinterpret_cast<ISC_SHORT*>(Block);
  IncPointer(s, 3);  // bytes, not elements
  EXPECT_EQ(reinterpret_cast<char*>(s), Block + 3);
}
