// The look objects: setters notify once per real change, copies carry every setting, summaries,
// the rotated caption's position without a notice, and the gradient's colour bands and stored stops.
#include <gtest/gtest.h>

#include "ComponentStreams.h"
#include "Streams.h"
#include "VLKLookObjects.h"

namespace {
// Counted builds a look object with a null owner and counts every OnChange notice, so a test can
// tell how many of its setter calls made a real change.
template <class T>
struct Counted {
  T Object{nullptr};
  Integer Changes = 0;
  Counted() {
    // The handler captures this, so a Counted must stay where it was built; a copy or move would
    // keep counting into the old instance.
    Object.SetOnChange([this](TObject*) { ++Changes; });
  }
};
}  // namespace

TEST(LookObjects, CaptionSettersCopiesAndSummaries) {
  Counted<TVLK3DCaption> C;
  EXPECT_EQ(C.Object.LightColor(), clBtnHighlight);
  EXPECT_EQ(C.Object.Orientation(), toTopLeft);
  C.Object.SetStyle(tdSunken);
  C.Object.SetStyle(tdSunken);  // same value: no notice
  C.Object.SetDepth(1, 4);
  C.Object.SetColor(0, 0x123456);
  C.Object.SetOrientation(toBottomRight);
  C.Object.SetTracing(2);
  // Six setter calls give five notices, because the repeated tdSunken changes nothing.
  EXPECT_EQ(C.Changes, 5);
  EXPECT_EQ(C.Object.ShadowDepth(), 4);
  EXPECT_EQ(C.Object.GetSetStr(), u"(Sunken)");
  C.Object.SetStyle(tdExtrudeEnh);
  EXPECT_EQ(C.Object.GetSetStrNoParentheses(), u"ExtrudeEnh");

  Counted<TVLK3DCaption> D;
  D.Object.Assign(&C.Object);
  // Assign copies every caption setting but raises a single notice for the whole copy.
  EXPECT_EQ(D.Changes, 1);
  EXPECT_EQ(D.Object.Style(), tdExtrudeEnh);
  EXPECT_EQ(D.Object.LightColor(), TColor(0x123456));
  EXPECT_EQ(D.Object.Orientation(), toBottomRight);  // every setting is copied
  EXPECT_EQ(D.Object.Tracing(), 2);
  TVLKGradient G(nullptr);
  // A gradient is not a caption, so Assign raises Exception instead of copying anything.
  EXPECT_THROW(D.Object.Assign(&G), Exception);
}

TEST(LookObjects, RotatedCaption) {
  Counted<TVLKFxCaption> F;
  F.Object.SetAngle(360);
  EXPECT_EQ(F.Object.Angle(), 0);
  EXPECT_EQ(F.Changes, 1);  // still notifies
  F.Object.SetPosXY(12, 34);
  EXPECT_EQ(F.Changes, 1);  // no notice for the measured position
  EXPECT_EQ(F.Object.PosX(), 12);
  EXPECT_EQ(F.Object.PosY(), 34);
  // Neither SetPosXY nor SetPos raises a notice, so the count is still the one from SetAngle.
  F.Object.SetPos(1, 34);
  EXPECT_EQ(F.Changes, 1);
  F.Object.SetStyle(tdShadow);
  F.Object.SetAngle(45);
  // The summary lists the style, then the rotation in degrees with a degree sign.
  EXPECT_EQ(F.Object.GetSetStr(), u"(Shadow, Rot: 45\u00B0)");
  Counted<TVLKFxCaption> G;
  G.Object.Assign(&F.Object);
  EXPECT_EQ(G.Changes, 1);
  EXPECT_EQ(G.Object.Angle(), 45);
  EXPECT_EQ(G.Object.PosX(), 12);
  // From a plain caption: the caption settings only.
  TVLK3DCaption Plain(nullptr);
  Plain.SetStyle(tdRaised);
  // A plain caption passes on only its caption settings, so the angle of 45 taken from F stays.
  G.Object.Assign(&Plain);
  EXPECT_EQ(G.Object.Style(), tdRaised);
  EXPECT_EQ(G.Object.Angle(), 45);
}

TEST(LookObjects, Layouts) {
  Counted<TVLKButtonLayout> B;
  EXPECT_EQ(B.Object.Alignment(), agCenter);
  EXPECT_EQ(B.Object.Spacing(), 2);
  EXPECT_EQ(B.Object.ArrowIndent(), 3);
  EXPECT_EQ(B.Object.ArrowSize(), 3);
  B.Object.SetArrow(true);
  B.Object.SetArrowSize(5);
  B.Object.SetOffset(1, -2);
  B.Object.SetAlignText2Glyph(taBottom);
  // Each of the four setters changes a value, so each one gives a notice.
  EXPECT_EQ(B.Changes, 4);
  Counted<TVLKButtonLayout> C;
  C.Object.Assign(&B.Object);
  EXPECT_EQ(C.Changes, 1);  // one notice for the whole copy
  EXPECT_TRUE(C.Object.Arrow());
  EXPECT_EQ(C.Object.ArrowSize(), 5);
  EXPECT_EQ(C.Object.OffsetY(), -2);
  EXPECT_EQ(C.Object.AlignText2Glyph(), taBottom);
  TVLKGlyphTextLayout L(nullptr);
  EXPECT_EQ(L.Alignment(), agTopLeft);
  // A plain glyph-and-text layout takes the button layout's text-to-glyph alignment, and its
  // summary stays empty.
  L.Assign(&B.Object);
  EXPECT_EQ(L.AlignText2Glyph(), taBottom);
  EXPECT_EQ(L.GetSetStr(), u"");
}

TEST(LookObjects, GradientBands) {
  Counted<TVLKGradient> G;
  // The default band list holds 16 colours running from 0xFF0000 to clBlack.
  EXPECT_EQ(G.Object.ColorList()->size(), 16u);
  EXPECT_EQ(G.Object.ColorList()->front(), TColor(0xFF0000));
  EXPECT_EQ(G.Object.ColorList()->back(), clBlack);
  struct Case {
    const char* Name;
    TVLKColorList Stops;
    std::size_t Count;
    TVLKColorList Starts;  // the first entries
  } Cases[] = {
      {"three stops", {0x0000FF, 0x00FF00, 0xFF0000}, 9, {0x0000FF}},
      {"a hard step", {0x0000FF, clNone, 0xFF0000}, 9, {0x0000FF, 0xFFFFFF}},
      {"one stop: nothing", {0x0000FF}, 0, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    G.Object.SetColors(&C.Stops);
    // Switching TwoColors on and then off again is what makes the gradient rebuild its bands from
    // the new stops: three stops give 9 bands, a clNone stop gives a hard step whose second band
    // is white, and a single stop gives none.
    G.Object.SetTwoColors(true);
    G.Object.SetTwoColors(false);
    ASSERT_EQ(G.Object.ColorList()->size(), C.Count);
    for (std::size_t i = 0; i < C.Starts.size(); ++i)
      EXPECT_EQ((*G.Object.ColorList())[i], C.Starts[i]);
    // back() on an empty list is undefined, so the last band is checked only when there are bands.
    if (C.Count) {
      EXPECT_EQ(G.Object.ColorList()->back(), TColor(0xFF0000));
    }
  }
  EXPECT_EQ(G.Object.GetSetStr(), u"(Vertical, Multi color)");
  G.Object.SetTwoColors(true);
  G.Object.SetStyle(gstTopLeftDiagonal);
  // With TwoColors on again, the summary names the two colours instead of "Multi color".
  EXPECT_EQ(G.Object.GetSetStr(), u"(TopLeftDiagonal, clBlue - clBlack)");
}

TEST(LookObjects, GradientStopsInTheStream) {
  TVLKGradient G(nullptr);
  TVLKColorList Stops{0x0000FF, clNone, 0xFF0000};
  G.SetColors(&Stops);
  G.SetTwoColors(false);
  G.SetColorCount(8);
  TMemoryStream S;
  {
    TWriter W(&S);
    W.WriteProperties(&G);
  }
  S.SetPosition(0);
  TVLKGradient H(nullptr);
  {
    TReader R(&S);
    R.ReadProperties(&H);
  }
  // The stops, the two-colour flag and the count come back, and the band list rebuilt from them
  // matches the source's.
  EXPECT_EQ(*H.Colors(), Stops);
  EXPECT_FALSE(H.TwoColors());
  EXPECT_EQ(H.ColorCount(), 8);
  EXPECT_EQ(*H.ColorList(), *G.ColorList());
  // No stops: no "ColorList" in the stream at all.
  TVLKGradient Empty(nullptr);
  TMemoryStream E;
  {
    TWriter W(&E);
    W.WriteProperties(&Empty);
  }
  // Copying the raw bytes lets the test search for a property name in what was written.
  std::string Bytes(static_cast<const char*>(E.Memory()), static_cast<std::size_t>(E.Size()));
  EXPECT_EQ(Bytes.find("ColorList"), std::string::npos);
  std::string Full(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
  EXPECT_NE(Full.find("ColorList"), std::string::npos);
}

// The button layout's alignment is stored against its own default (centred), not the plain
// layout's: a centred button layout writes nothing, a top-left one is written and read back.
TEST(LookObjects, ButtonLayoutStoresAlignmentAgainstItsOwnDefault) {
  // RoundTrip writes From, reads the same bytes into To and returns those bytes, so the caller can
  // check which properties were stored.
  auto RoundTrip = [](TVLKButtonLayout& From, TVLKButtonLayout& To) {
    TMemoryStream S;
    {
      TWriter W(&S);
      W.WriteProperties(&From);
    }
    std::string Bytes(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
    S.SetPosition(0);
    TReader R(&S);
    R.ReadProperties(&To);
    return Bytes;
  };
  TVLKButtonLayout Centred(nullptr), Back(nullptr);
  // A centred button layout is at its own default, so no Alignment is written.
  EXPECT_EQ(RoundTrip(Centred, Back).find("Alignment"), std::string::npos);
  TVLKButtonLayout TopLeft(nullptr);
  TopLeft.SetAlignment(agTopLeft);
  EXPECT_NE(RoundTrip(TopLeft, Back).find("Alignment"), std::string::npos);
  EXPECT_EQ(Back.Alignment(), agTopLeft);
}
