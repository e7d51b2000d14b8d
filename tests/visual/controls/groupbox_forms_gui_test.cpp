// What a stored form keeps of a group box beyond the round trip of every row: a bevel mode that
// is the plain bevel's default but not the box's, a caption font that follows the parent's, the
// settings a new box leaves out, and the image-list link's stored forms (a list of the global
// container by its ident, the theme switch of older forms).
#include <gtest/gtest.h>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "VLKContainer.h"
#include "VLKGroupBox.h"

namespace {

struct TGroupBoxFormsFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKGroupBoxForms = TGroupBoxFormsFixture;

// A new box draws the platform's group frame; a box set to any other mode, the plain bevel's
// default included, comes back in that mode.
TEST_F(VLKGroupBoxForms, AStoredBoxKeepsItsBevelMode) {
  for (TVLKBevelMode Mode : {bmCustom, bmStandard, bmEdge, bmWindows}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TVLKGroupBox Out(nullptr), In(nullptr);
    Out.Bevel()->SetMode(Mode);
    testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_EQ(In.Bevel()->Mode(), Mode);
  }
}

}  // namespace
