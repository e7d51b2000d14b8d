// What a group box and a radio group keep through a stored form, seen from the reading side:
// the bevel mode of every box kind and of a plain bevel panel, forms written by the earlier
// writer (which wrote the caption font, the image and list index and the bevel mode whenever
// they differed from the plain defaults), and a colour of the box's own read over a coloured
// parent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "VLKGroupBox.h"
#include "VLKRadioGroup.h"
#include "VLKStatusBar.h"

namespace {

struct TBoxStorageFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKBoxStorage = TBoxStorageFixture;

// The kinds of box a form holds, made fresh without a parent.
struct TBoxKind {
  const char* Name;
  std::function<TVLKCustomGroupBox*()> Make;
};
const TBoxKind BoxKinds[] = {
    {"group box", [] { return new TVLKGroupBox(nullptr); }},
    {"radio group", [] { return new TVLKRadioGroup(nullptr); }},
};

// Writes one component of ClassName with Rows() writing its rows, the way a form stores it.
std::unique_ptr<TMemoryStream> HandWritten(const Char* ClassName,
                                           const std::function<void(TWriter&)>& Rows) {
  auto M = std::make_unique<TMemoryStream>();
  {
    TWriter W(M.get());
    W.WriteSignature();
    W.WriteComponentHeader(ClassName, u"Box");
    Rows(W);
    W.WritePropName(String());
    W.WriteListEnd();
  }
  M->SetPosition(0);
  return M;
}

// Every box kind draws the platform's group frame when new and comes back in any mode it was
// set to, the plain bevel's default mode included; a new box names no mode at all.
TEST_F(VLKBoxStorage, EveryBoxKindKeepsItsBevelMode) {
  for (const TBoxKind& K : BoxKinds) {
    SCOPED_TRACE(K.Name);
    std::unique_ptr<TVLKCustomGroupBox> Fresh(K.Make());
    EXPECT_EQ(Fresh->Bevel()->Mode(), bmWindows);
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(Fresh.get()), u"Mode"));
    for (TVLKBevelMode Mode : {bmCustom, bmStandard, bmEdge, bmWindows}) {
      SCOPED_TRACE(static_cast<int>(Mode));
      std::unique_ptr<TVLKCustomGroupBox> Out(K.Make()), In(K.Make());
      Out->Bevel()->SetMode(Mode);
      testsupport::StreamRoundTrip(Out.get(), In.get());
      EXPECT_EQ(In->Bevel()->Mode(), Mode);
    }
  }
}

// Every box kind starts at image and list index 0, the value its rows name as default: a box
// set back to 0 writes neither and reads 0; one set away comes back.
TEST_F(VLKBoxStorage, EveryBoxKindStartsAtTheIndicesItsRowsLeaveOut) {
  for (const TBoxKind& K : BoxKinds) {
    for (Integer Index : {0, 1, 5}) {
      SCOPED_TRACE(std::string(K.Name) + " " + std::to_string(Index));
      std::unique_ptr<TVLKCustomGroupBox> Out(K.Make()), In(K.Make());
      EXPECT_EQ(Out->ImageIndex(), 0);
      EXPECT_EQ(Out->ListIndex(), 0);
      Out->SetImageIndex(3);
      Out->SetListIndex(3);
      Out->SetImageIndex(Index);
      Out->SetListIndex(Index);
      const std::string Stream = testsupport::StreamRoundTrip(Out.get(), In.get());
      EXPECT_EQ(testsupport::StreamNames(Stream, u"ImageIndex"), Index != 0);
      EXPECT_EQ(testsupport::StreamNames(Stream, u"ListIndex"), Index != 0);
      EXPECT_EQ(In->ImageIndex(), Index);
      EXPECT_EQ(In->ListIndex(), Index);
    }
  }
}

// A plain bevel panel keeps the plain bevel's default: new in bmCustom, nothing written for it,
// any other mode written and read back.
TEST_F(VLKBoxStorage, APlainBevelPanelKeepsThePlainDefault) {
  TVLKCustomStatusBar Fresh(nullptr);
  EXPECT_EQ(Fresh.Bevel()->Mode(), bmCustom);
  EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(&Fresh), u"Mode"));
  for (TVLKBevelMode Mode : {bmCustom, bmStandard, bmEdge, bmWindows}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TVLKCustomStatusBar Out(nullptr), In(nullptr);
    Out.Bevel()->SetMode(Mode);
    testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_EQ(In.Bevel()->Mode(), Mode);
  }
}

// Forms written before the box named its own bevel default and left out its zero indices still
// read as they did: a mode written by name, indices written at 0, a colour of the box's own.
TEST_F(VLKBoxStorage, FormsOfTheEarlierWriterStillRead) {
  struct Case {
    const char* Name;
    const Char* Mode;  // nullptr: no mode row (the earlier writer left out bmCustom)
    TVLKBevelMode Expected;
  } Cases[] = {{"windows frame by name", u"bmWindows", bmWindows},
               {"standard by name", u"bmStandard", bmStandard},
               {"no mode row", nullptr, bmWindows}};
  const Char* Classes[] = {u"TVLKGroupBox", u"TVLKRadioGroup"};
  for (const Char* Class : Classes) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(StringToUtf8(Class) + " " + C.Name);
      auto M = HandWritten(Class, [&](TWriter& W) {
        if (C.Mode) {
          W.WritePropName(u"Bevel");
          W.WriteListBegin();
          W.WritePropName(u"Mode");
          W.WriteIdent(C.Mode);
          W.WritePropName(String());
        }
        W.WritePropName(u"Color");
        W.WriteInteger(clAqua);
        W.WritePropName(u"ImageIndex");
        W.WriteInteger(0);
        W.WritePropName(u"ListIndex");
        W.WriteInteger(0);
        W.WritePropName(u"ParentColor");
        W.WriteInteger(0);  // a Boolean row travels as its ordinal
      });
      std::unique_ptr<TVLKCustomGroupBox> In(Class == Classes[0]
                                                 ? static_cast<TVLKCustomGroupBox*>(
                                                       new TVLKGroupBox(nullptr))
                                                 : new TVLKRadioGroup(nullptr));
      ASSERT_NO_THROW(TReader(M.get()).ReadRootComponent(In.get()));
      EXPECT_EQ(In->Bevel()->Mode(), C.Expected);
      EXPECT_EQ(In->Color(), clAqua);
      EXPECT_FALSE(In->ParentColor());
      EXPECT_EQ(In->ImageIndex(), 0);
      EXPECT_EQ(In->ListIndex(), 0);
    }
  }
}

// The earlier writer stored the caption font whatever CaptionParentFont said, and left out
// CaptionParentFont while it held its default (true). Such a form names a box that followed its
// parent's font; read back, the box still follows it. A form that says CaptionParentFont false
// keeps the font it names.
TEST_F(VLKBoxStorage, AnEarlierFormsFollowingCaptionFontStillFollows) {
  struct Case {
    const char* Name;
    bool WritesParentFontFalse;
    Integer ReadSize, AfterParentChange;
  } Cases[] = {{"following", false, 15, 20}, {"own", true, 11, 11}};
  for (const TBoxKind& K : BoxKinds) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(K.Name) + " " + C.Name);
      std::unique_ptr<TVLKCustomGroupBox> In(K.Make());
      const String Class = In->ClassName();
      auto M = HandWritten(Class.c_str(), [&](TWriter& W) {
            W.WritePropName(u"CaptionFont");
            W.WriteListBegin();
            W.WritePropName(u"Size");
            W.WriteInteger(C.WritesParentFontFalse ? 11 : 15);
            W.WritePropName(String());
            if (C.WritesParentFontFalse) {
              W.WritePropName(u"CaptionParentFont");
              W.WriteInteger(0);  // a Boolean row travels as its ordinal
            }
          });
      TForm Form(nullptr);
      Form.Font()->SetSize(15);
      ASSERT_NO_THROW(TReader(M.get()).ReadRootComponent(In.get()));
      EXPECT_EQ(In->CaptionParentFont(), !C.WritesParentFontFalse);
      In->SetParent(&Form);
      EXPECT_EQ(In->CaptionFont()->Size(), C.ReadSize);
      Form.Font()->SetSize(20);
      EXPECT_EQ(In->CaptionFont()->Size(), C.AfterParentChange);
      In->SetParent(nullptr);
    }
  }
}

}  // namespace

namespace {

// A form of the earlier writer read into a box that already sits on a parent: the box follows
// the parent, so once read it shows the parent's font, not the size the form was written with.
TEST_F(VLKBoxStorage, AnEarlierFormReadOverAParentShowsTheParentsFont) {
  for (const TBoxKind& K : BoxKinds) {
    SCOPED_TRACE(K.Name);
    std::unique_ptr<TVLKCustomGroupBox> In(K.Make());
    const String Class = In->ClassName();
    auto M = HandWritten(Class.c_str(), [](TWriter& W) {
      W.WritePropName(u"CaptionFont");
      W.WriteListBegin();
      W.WritePropName(u"Size");
      W.WriteInteger(12);
      W.WritePropName(String());
    });
    TForm Form(nullptr);
    Form.Font()->SetSize(15);
    In->SetParent(&Form);
    ASSERT_EQ(In->CaptionFont()->Size(), 15);
    ASSERT_NO_THROW(TReader(M.get()).ReadRootComponent(In.get()));
    EXPECT_TRUE(In->CaptionParentFont());
    EXPECT_EQ(In->CaptionFont()->Size(), 15);
    In->SetParent(nullptr);
  }
}

}  // namespace
