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

// A caption font that follows the parent's still follows it when the box is read back (and is
// not stored: it is the parent's); one of the box's own comes back and stays.
TEST_F(VLKGroupBoxForms, ACaptionFontFollowingTheParentStillFollowsItWhenRead) {
  struct Case {
    const char* Name;
    bool Own;
    Integer ReadSize, AfterParentChange;
  } Cases[] = {{"follows the parent", false, 15, 20}, {"of its own", true, 11, 11}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Form(nullptr);
    Form.Font()->SetSize(15);
    TVLKGroupBox Out(nullptr);
    Out.SetParent(&Form);
    if (C.Own) Out.CaptionFont()->SetSize(11);
    ASSERT_EQ(Out.CaptionParentFont(), !C.Own);
    Out.SetParent(nullptr);
    TVLKGroupBox In(nullptr);
    const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_EQ(testsupport::StreamNames(Stream, u"CaptionFont"), C.Own);
    EXPECT_EQ(In.CaptionParentFont(), !C.Own);
    In.SetParent(&Form);
    EXPECT_EQ(In.CaptionFont()->Size(), C.ReadSize);
    Form.Font()->SetSize(20);
    EXPECT_EQ(In.CaptionFont()->Size(), C.AfterParentChange);
    EXPECT_EQ(In.CaptionParentFont(), !C.Own);
    In.SetParent(nullptr);
  }
}

// A new box writes none of the settings it has at their defaults; set away they come back.
TEST_F(VLKGroupBoxForms, ANewBoxLeavesOutWhatStandsAtItsDefaults) {
  TVLKGroupBox Fresh(nullptr);
  const std::string Empty = testsupport::StreamBytes(&Fresh);
  for (const Char* Name : {u"ImageIndex", u"ListIndex", u"CaptionFont", u"About", u"Internal",
                           u"CtlXP", u"ImageList"})
    EXPECT_FALSE(testsupport::StreamNames(Empty, Name)) << StringToUtf8(Name);
  TVLKGroupBox Out(nullptr), In(nullptr);
  Out.SetImageIndex(2);
  Out.SetListIndex(1);
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.ImageIndex(), 2);
  EXPECT_EQ(In.ListIndex(), 1);
}

// A list of the global container travels by its ident, never as a reference; the theme switch
// of older forms is read into the theme mode and never written.
TEST_F(VLKGroupBoxForms, GlobalListsByIdentAndTheOlderThemeSwitch) {
  ASSERT_NE(VLKContainer, nullptr);
  for (TCustomImageList* List : {static_cast<TCustomImageList*>(VLKContainer->ImageList()),
                                 static_cast<TCustomImageList*>(VLKContainer->BitmapList())}) {
    TVLKGroupBox Out(nullptr), In(nullptr);
    Out.SetImageList(List);
    const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_TRUE(testsupport::StreamNames(Stream, u"Internal"));
    EXPECT_FALSE(testsupport::StreamNames(Stream, u"ImageList"));
    EXPECT_EQ(In.ImageList(), List);
  }
  for (bool Themed : {false, true}) {
    SCOPED_TRACE(Themed);
    TMemoryStream M;
    {
      TWriter W(&M);
      W.WriteSignature();
      W.WriteComponentHeader(u"TVLKGroupBox", u"Box");
      W.WritePropName(u"CtlXP");
      W.WriteBoolean(Themed);
      W.WritePropName(String());
      W.WriteListEnd();
    }
    M.SetPosition(0);
    TVLKGroupBox In(nullptr);
    TReader(&M).ReadRootComponent(&In);
    EXPECT_EQ(In.ThemeMode(), Themed ? ttmPlatform : ttmNone);
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(&In), u"CtlXP"));
  }
}

// A colour of the box's own is stored even when it is the box's default: read into a box that
// already sits on a parent of another colour, it still comes back.
TEST_F(VLKGroupBoxForms, AnOwnColourComesBackOverAParentOfAnotherColour) {
  for (TColor Own : {clBtnFace, clAqua}) {
    SCOPED_TRACE(Own);
    TForm Form(nullptr);
    Form.SetColor(clYellow);
    TVLKGroupBox Out(nullptr), In(nullptr);
    Out.SetParentColor(false);
    Out.SetColor(Own);
    In.SetParent(&Form);
    ASSERT_EQ(In.Color(), clYellow);
    testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_FALSE(In.ParentColor());
    EXPECT_EQ(In.Color(), Own);
    In.SetParent(nullptr);
  }
}

}  // namespace
