// A strip list takes what another strip list holds; anything else is refused by name, as every
// persistent object refuses a source it cannot take, and the list keeps what it had.
#include <gtest/gtest.h>

#include "ExceptionText.h"
#include "ImgList.h"
#include "StringLists.h"
#include "VLKImageLists.h"

using testsupport::MessageOf;

namespace {

TEST(ImageListAssign, AForeignSourceIsRefusedByName) {
  TVLKImageList B(nullptr);
  B.Add();
  TImageList Plain(nullptr);
  TStringList Texts;
  EXPECT_EQ(MessageOf([&] { B.Assign(&Plain); }), u"Cannot assign a TImageList to a TVLKImageList");
  EXPECT_EQ(MessageOf([&] { B.Assign(&Texts); }),
            u"Cannot assign a TStringList to a TVLKImageList");
  EXPECT_EQ(MessageOf([&] { B.Assign(nullptr); }), u"Cannot assign a nil to a TVLKImageList");
  EXPECT_EQ(B.Count(), 1);
}

}  // namespace
