// Text array elements without a server: a refused varying text leaves the element it was to go
// into as it was, and the description of a slice naming its character set takes a relation and
// a column name that fill their fields without a zero byte, no more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DA_ArraySlices.h"
#include "DA_BlobTransfer.h"
#include "DA_BlobsConsts.h"
#include "DA_Constants.h"
#include "ExceptionText.h"

using testsupport::MessageOf;

namespace {

template <class D>
D TextDesc(unsigned char Type, unsigned short Len) {
  D R{};
  R.array_desc_dtype = Type;
  R.array_desc_length = Len;
  R.array_desc_dimensions = 1;
  R.array_desc_bounds[0].array_bound_lower = 1;
  R.array_desc_bounds[0].array_bound_upper = 1;
  return R;
}

}  // namespace

// The element holds what it held before the call whenever the text is refused: one with a zero
// byte inside (an OCTETS text of plain letters, a UTF-8 text with a NUL in it), through the
// text and the variant forms and either descriptor; a text taken overwrites it.
TEST(ArrayTextElements, ARefusedVaryingTextLeavesTheElementAsItWas) {
  struct Case {
    Integer CharID;
    String Text;
    char First;  // the element's first byte once taken; 0: refused
  };
  const Case Cases[] = {
      {DA_CHARSET_OCTETS, u"ab", 0},
      {DA_CHARSET_OCTETS, u"\u0100\u4241", 0},
      {DA_CHARSET_UTF8, String(u"a\0b", 3), 0},
      {DA_CHARSET_WIN1250, String(u"\0x", 2), 0},
      {DA_CHARSET_OCTETS, u"\u4241", 'A'},
      {DA_CHARSET_UTF8, u"ab", 'a'},
  };
  enum Way { TextV1, TextV2, VariantV1, VariantV2 };
  for (const Case& C : Cases) {
    for (Way W : {TextV1, TextV2, VariantV1, VariantV2}) {
      SCOPED_TRACE(std::to_string(C.CharID) + " " + StringToUtf8(C.Text) + " way " +
                   std::to_string(W));
      const auto D1 = TextDesc<ISC_ARRAY_DESC>(blr_varying, 4);
      auto D2 = TextDesc<ISC_ARRAY_DESC_V2>(blr_varying, 4);
      D2.array_desc_version = ARR_DESC_VERSION2;
      const std::size_t Len = static_cast<std::size_t>(SysGetElementByteLen_V1(D1, C.CharID));
      std::vector<Byte> E(Len, 0x55);
      const String Err = MessageOf([&] {
        switch (W) {
          case TextV1: SysPutElementStr_V1(D1, E.data(), C.CharID, 0, C.Text); break;
          case TextV2: SysPutElementStr_V2(D2, E.data(), C.CharID, 0, C.Text); break;
          case VariantV1: SysPutElementVar_V1(D1, E.data(), C.CharID, 0, Variant(C.Text)); break;
          case VariantV2: SysPutElementVar_V2(D2, E.data(), C.CharID, 0, Variant(C.Text)); break;
        }
      });
      if (C.First == 0) {
        EXPECT_EQ(Err, SDA_VaryingElementZeroByte);
        EXPECT_EQ(E, std::vector<Byte>(Len, 0x55));
      } else {
        EXPECT_EQ(Err, u"(no exception)");
        EXPECT_EQ(E[0], static_cast<Byte>(C.First));
        EXPECT_EQ(E[Len - 1], 0);
      }
    }
  }
}

// A name that fills its field has no zero byte to end it: the description takes the field's
// bytes and no byte beyond (the next field follows in the descriptor), with trailing blanks
// dropped as for a shorter name.
TEST(ArrayTextElements, NamesFillingTheirFieldsAreTakenWhole) {
  ISC_ARRAY_DESC One = TextDesc<ISC_ARRAY_DESC>(blr_text2, 4);
  One.array_desc_scale = DA_CHARSET_OCTETS;
  std::memset(One.array_desc_field_name, 'F', sizeof One.array_desc_field_name);
  std::memset(One.array_desc_relation_name, 'R', sizeof One.array_desc_relation_name);
  One.array_desc_relation_name[sizeof One.array_desc_relation_name - 1] = ' ';
  const RawByteString S1 = SysGetSliceSDL_V1(One);
  const RawByteString Rel1 = RawByteString(1, static_cast<char>(isc_sdl_relation)) +
                             static_cast<char>(31) + RawByteString(31, 'R');
  const RawByteString Fld1 = RawByteString(1, static_cast<char>(isc_sdl_field)) +
                             static_cast<char>(32) + RawByteString(32, 'F');
  EXPECT_EQ(S1.substr(8, Rel1.size()), Rel1);
  EXPECT_EQ(S1.substr(8 + Rel1.size(), Fld1.size()), Fld1);
  EXPECT_EQ(S1.size(), 8 + Rel1.size() + Fld1.size() + 4 + 7 + 1);

  ISC_ARRAY_DESC_V2 Two = TextDesc<ISC_ARRAY_DESC_V2>(blr_varying2, 4);
  Two.array_desc_version = ARR_DESC_VERSION2;
  Two.array_desc_scale = DA_CHARSET_OCTETS;
  std::memset(Two.array_desc_field_name, 'F', sizeof Two.array_desc_field_name);
  std::memset(Two.array_desc_relation_name, 'R', sizeof Two.array_desc_relation_name);
  const RawByteString S2 = SysGetSliceSDL_V2(Two);
  const RawByteString Rel2 = RawByteString(1, static_cast<char>(isc_sdl_relation)) +
                             static_cast<char>(68) + RawByteString(68, 'R');
  const RawByteString Fld2 = RawByteString(1, static_cast<char>(isc_sdl_field)) +
                             static_cast<char>(68) + RawByteString(68, 'F');
  EXPECT_EQ(S2.substr(8, Rel2.size()), Rel2);
  EXPECT_EQ(S2.substr(8 + Rel2.size(), Fld2.size()), Fld2);
  EXPECT_EQ(S2.size(), 8 + Rel2.size() + Fld2.size() + 4 + 7 + 1);
}
