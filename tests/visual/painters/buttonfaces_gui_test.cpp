// Button faces: the content rectangle each style and state gives back, the themed details asked of
// the style services, the Office colours, the triangle's pixels and the old style names.
#include <gtest/gtest.h>

#include "ComponentStreams.h"
#include "Streams.h"
#include "StyleServices.h"
#include "Files.h"
#include "SysUtils.h"
#include "VLKButtonBase.h"

namespace {

std::unique_ptr<TBitmap> Canvas(Integer W, Integer H, TColor Fill) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(Fill);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

Integer CountNot(TBitmap* B, TColor C) {
  Integer N = 0;
  for (Integer Y = 0; Y < B->Height(); ++Y)
    for (Integer X = 0; X < B->Width(); ++X) N += B->Canvas()->Pixels(X, Y) != C;
  return N;
}

constexpr TColor Face = 0x00C0C0C0;

}  // namespace

TEST(ButtonFaces, ContentRectangles) {
  struct Case {
    const char* Name;
    TVLKUserButtonStyle Style;
    TVLKButtonState State;
    Word Flags;
    TRect Content;
    bool Result;
  } Cases[] = {
      {"pressed speed button", ubsWin40, bsDown, BDF_SPEEDBUTTON, {4, 4, 38, 18}, true},
      {"focused, not pressed", ubsWin40, bsUp, BDF_FOCUSED, {4, 4, 36, 16}, true},
      {"plain up", ubsWin40, bsUp, 0, {3, 3, 37, 17}, true},
      {"office transparent, up", ubsOfficeTransp, bsUp, 0, {3, 3, 37, 17}, false},
      {"office, pressed", ubsOffice, bsDown, 0, {4, 4, 38, 18}, false},
      {"old style, up", ubsWin31, bsUp, BDF_ROUNDED, {4, 4, 36, 16}, true},
      {"old style, pressed", ubsWin31, bsDown, 0, {5, 5, 37, 17}, true},
      {"old style, default", ubsWin31, bsUp, BDF_DEFAULT | BDF_ROUNDED, {5, 5, 35, 15}, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto B = Canvas(40, 20, clWhite);
    TRect R{0, 0, 40, 20};
    EXPECT_EQ(VLKDrawBtnFaceExt(nullptr, B->Canvas(), false, R, C.Style, C.State, C.Flags, Face,
                                ttmNone),
              C.Result);
    EXPECT_EQ(R, C.Content);
  }
  // The flat faces: the content stays where it is while the frame comes and goes with the
  // mouse, 3 in from the face (and moved by one when pressed or checked).
  struct FlatState {
    const char* Name;
    TVLKButtonState State;
    bool Over;
    TRect Content;
  } FlatStates[] = {{"resting", bsUp, false, {3, 3, 37, 17}},
                    {"hot", bsUp, true, {3, 3, 37, 17}},
                    {"pressed", bsDown, true, {4, 4, 38, 18}},
                    {"checked", bsOptionSet, false, {4, 4, 38, 18}}};
  for (TVLKUserButtonStyle Style : {ubsDelphiFlat, ubsFlat, ubsFlatUnColored, ubsNavigator,
                                    ubsExplorer, ubsExplorerColored})
    for (const FlatState& S : FlatStates) {
      SCOPED_TRACE(testing::Message() << "flat style " << Style << ", " << S.Name);
      auto B = Canvas(40, 20, clWhite);
      TRect R{0, 0, 40, 20};
      EXPECT_TRUE(VLKDrawBtnFace(B->Canvas(), S.Over, R, Style, S.State, 0, Face));
      EXPECT_EQ(R, S.Content);
    }
  // The transparent Office face in its resting state draws nothing at all.
  auto B = Canvas(40, 20, clWhite);
  TRect R{0, 0, 40, 20};
  VLKDrawBtnFaceExt(nullptr, B->Canvas(), false, R, ubsOfficeTransp, bsUp, 0, Face, ttmNone);
  EXPECT_EQ(CountNot(B.get(), clWhite), 0);
  // Hot: the Office hover colour inside a frame of its own.
  R = {0, 0, 40, 20};
  VLKDrawBtnFaceExt(nullptr, B->Canvas(), true, R, ubsOffice, bsUp, 0, Face, ttmNone);
  EXPECT_EQ(B->Canvas()->Pixels(0, 0), TColor(0xC66931));
  EXPECT_EQ(B->Canvas()->Pixels(10, 10), TColor(0xEFD3C6));
  // A classic raised face: light top-left, dark bottom-right, the face colour inside.
  auto W = Canvas(20, 20, clWhite);
  R = {0, 0, 20, 20};
  VLKDrawBtnFace(W->Canvas(), false, R, ubsWin40, bsUp, 0, Face);
  EXPECT_EQ(W->Canvas()->Pixels(10, 10), Face);
  EXPECT_NE(W->Canvas()->Pixels(0, 0), W->Canvas()->Pixels(19, 19));
}

// The frame rectangle of the two boxed flat styles keeps what the face was filled with (the
// checked look, or the face colour), whatever brush the canvas held before.
TEST(ButtonFaces, BoxedFlatFacesKeepTheirFill) {
  struct Case {
    TVLKUserButtonStyle Style;
    TVLKButtonState State;
    bool Over;
    bool Checked;
  } Cases[] = {
      {ubsDelphiFlat, bsOptionSet, false, true}, {ubsNavigator, bsOptionSet, false, true},
      {ubsDelphiFlat, bsDown, false, false},     {ubsNavigator, bsUp, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Style << " state " << C.State);
    auto B = Canvas(40, 20, clWhite);
    B->Canvas()->Brush()->SetColor(clRed);  // left by earlier drawing
    TRect R{0, 0, 40, 20};
    VLKDrawBtnFaceExt(nullptr, B->Canvas(), C.Over, R, C.Style, C.State, 0, Face, ttmNone);
    Integer Red = 0, White = 0, Grey = 0;
    for (Integer Y = 4; Y < 16; ++Y)
      for (Integer X = 4; X < 36; ++X) {
        const TColor P = B->Canvas()->Pixels(X, Y);
        Red += P == clRed;
        White += P == clWhite;
        Grey += P == Face;
      }
    EXPECT_EQ(Red, 0);
    EXPECT_GT(Grey, 0);
    EXPECT_EQ(White > 0, C.Checked);
  }
}

// The Office fill by state and mouse: the mouse over a button wins over its pressed colour, and a
// checked button under the mouse has a colour of its own.
TEST(ButtonFaces, OfficeFillColours) {
  struct Case {
    TVLKButtonState State;
    bool Hot;
    TColor Fill;
  } Cases[] = {
      {bsDown, false, 0xF7DFD6},      {bsOptionSet, false, 0xF7DFD6},
      {bsUp, true, 0xEFD3C6},         {bsDown, true, 0xEFD3C6},
      {bsOptionSet, true, 0xE0A88D},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.State << " hot " << C.Hot);
    auto B = Canvas(40, 20, clWhite);
    TRect R{0, 0, 40, 20};
    VLKDrawBtnFaceExt(nullptr, B->Canvas(), C.Hot, R, ubsOffice, C.State, 0, Face, ttmNone);
    EXPECT_EQ(B->Canvas()->Pixels(0, 0), TColor(0xC66931));
    EXPECT_EQ(B->Canvas()->Pixels(20, 10), C.Fill);
  }
}

TEST(ButtonFaces, ThemedDetails) {
  TRecordingStyleServices Rec;
  TCustomStyleServices* Old = SetStyleServices(&Rec);
  struct Case {
    TVLKUserButtonStyle Style;
    TVLKButtonState State;
    Word Flags;
    bool Over;
    std::string Details;  // element, part, state
  } Cases[] = {
      {ubsWin40, bsUp, BDF_CTLXP, false, "0 1 1"},
      {ubsWin40, bsUp, BDF_CTLXP | BDF_DEFAULT, false, "0 1 5"},
      {ubsWin40, bsUp, BDF_CTLXP, true, "0 1 2"},
      {ubsWin40, bsDown, BDF_CTLXP, true, "0 1 3"},
      {ubsWin40, bsDisabledDown, BDF_CTLXP, false, "0 1 4"},
      {ubsCombo, bsDropDownOpen, BDF_CTLXP, false, "2 1 3"},
      {ubsFlat, bsOptionSet, BDF_CTLXP, true, "26 1 6"},
      {ubsFlat, bsOptionSet, BDF_CTLXP, false, "26 1 5"},
      {ubsFlat, bsDisabledUp, BDF_CTLXP | BDF_SPLIT | BDF_SPLITPARTTWO, false, "26 4 4"},
      {ubsExplorer, bsDown, BDF_CTLXP | BDF_SPLIT, false, "26 3 3"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Details);
    Rec.Calls.clear();
    auto B = Canvas(30, 20, clWhite);
    TRect R{0, 0, 30, 20};
    EXPECT_TRUE(VLKDrawBtnFaceExt(nullptr, B->Canvas(), C.Over, R, C.Style, C.State, C.Flags, Face,
                                  ttmPlatform));
    ASSERT_EQ(Rec.Calls.size(), 1u);
    EXPECT_EQ(Rec.Calls[0], "DrawElement " + C.Details + " 0,0,30,20");
    EXPECT_EQ(R, (TRect{3, 3, 27, 17}));
  }
  // No theme mode: the classic face, nothing asked of the services.
  Rec.Calls.clear();
  TRect R{0, 0, 30, 20};
  auto B = Canvas(30, 20, clWhite);
  VLKDrawBtnFaceExt(nullptr, B->Canvas(), false, R, ubsWin40, bsUp, BDF_CTLXP, Face, ttmNone);
  EXPECT_TRUE(Rec.Calls.empty());
  SetStyleServices(Old);
}

TEST(ButtonFaces, TablesAndTriangle) {
  EXPECT_EQ(VLKGetButtonBevel(ubsWin31, bsUp), 3);
  EXPECT_EQ(VLKGetButtonBevel(ubsWin40Ext, bsDown), 2);
  EXPECT_EQ(VLKGetButtonBevel(ubsCombo, bsUp), 1);
  EXPECT_TRUE(VLKDrawBtnIsFlat(ubsDelphiFlat));
  EXPECT_TRUE(VLKDrawBtnIsFlat(ubsExplorerColored));
  EXPECT_FALSE(VLKDrawBtnIsFlat(ubsIntegrated));
  EXPECT_TRUE(VLKIsXPToolButton(ubsOfficeTransp));
  EXPECT_FALSE(VLKIsXPToolButton(ubsFlatUnColored));

  auto B = Canvas(20, 20, clWhite);
  VLKDrawTriangle(B->Canvas(), 2, 3, 4, clBlack, true, true);
  for (Integer X = 0; X < 20; ++X)
    EXPECT_EQ(B->Canvas()->Pixels(X, 3), X >= 2 && X <= 8 ? clBlack : clWhite) << X;
  EXPECT_EQ(B->Canvas()->Pixels(5, 6), clBlack);  // the apex
  EXPECT_EQ(B->Canvas()->Pixels(5, 7), clWhite);
  auto U = Canvas(20, 20, clWhite);
  VLKDrawTriangle(U->Canvas(), 2, 3, 4, clBlack, false, true);
  EXPECT_EQ(U->Canvas()->Pixels(4, 3), clBlack);  // apex at (x + size div 2, y)
  EXPECT_EQ(U->Canvas()->Pixels(3, 3), clWhite);
  EXPECT_EQ(U->Canvas()->Pixels(5, 3), clWhite);
  auto N = Canvas(20, 20, clWhite);
  VLKDrawTriangle(N->Canvas(), 2, 3, 16, clBlack, true, true);
  VLKDrawTriangle(N->Canvas(), 2, 3, 1, clBlack, true, true);
  EXPECT_EQ(CountNot(N.get(), clWhite), 0);
}

TEST(ButtonFaces, OldStyleNames) {
  struct Case {
    const char16_t* Stored;
    bool XPBefore;
    TVLKUserButtonStyle Style;
    bool XP;
  } Cases[] = {{u"ubsWinXPTool", false, ubsExplorer, true},
               {u"ubsWinXP", false, ubsWin40, true},
               {u"ubsWinXPCombo", false, ubsCombo, true},
               {u"ubsFlat", true, ubsFlat, true},
               {u"ubsFlat", false, ubsFlat, false}};
  for (const auto& C : Cases) {
    TMemoryStream S;
    {
      TWriter W(&S);
      W.WriteIdent(C.Stored);
    }
    S.SetPosition(0);
    TReader R(&S);
    TVLKUserButtonStyle Style = ubsWin31;
    bool XP = C.XPBefore;
    VLKButtonReadExtStyle(&R, Style, XP);
    EXPECT_EQ(Style, C.Style);
    EXPECT_EQ(XP, C.XP);
  }
  TMemoryStream S;
  {
    TWriter W(&S);
    W.WriteIdent(u"ubsNoSuchStyle");
  }
  S.SetPosition(0);
  TReader R(&S);
  TVLKUserButtonStyle Style = ubsWin31;
  bool XP = false;
  EXPECT_THROW(VLKButtonReadExtStyle(&R, Style, XP), EReadError);
}

// Every classic face in five states, as a reviewed picture: the rendering must match the picture
// kept beside this test pixel for pixel. A new rendering is written to the build folder for review.
TEST(ButtonFaces, ClassicFacesMatchTheReviewedPicture) {
  constexpr Integer CW = 44, CH = 24;
  const TVLKButtonState States[] = {bsUp, bsMouseOver, bsDown, bsOptionSet, bsDisabledUp};
  auto Sheet = Canvas(5 * CW, (ubsWin40Ext + 1) * CH, clWhite);
  for (Integer S = ubsWin31; S <= ubsWin40Ext; ++S)
    for (Integer I = 0; I < 5; ++I) {
      TRect R{I * CW + 2, S * CH + 2, I * CW + CW - 2, S * CH + CH - 2};
      Word Flags = S == ubsWin31 ? BDF_ROUNDED : 0;
      VLKDrawBtnFaceExt(nullptr, Sheet->Canvas(), States[I] == bsMouseOver, R,
                        static_cast<TVLKUserButtonStyle>(S), States[I], Flags, clBtnFace, ttmNone);
    }
  String Fresh = Utf8ToString(std::string(MORVELT_BINARY_DIR) + "/gallery/buttonfaces.png");
  ForceDirectories(ExtractFilePath(Fresh));
  Sheet->SaveToPngFile(Fresh);
  TBitmap Reviewed;
  ASSERT_TRUE(Reviewed.LoadFromPngFile(
      Utf8ToString(std::string(MORVELT_SOURCE_DIR) + "/tests/visual/painters/buttonfaces.png")));
  ASSERT_EQ(Reviewed.Width(), Sheet->Width());
  ASSERT_EQ(Reviewed.Height(), Sheet->Height());
  Integer Differ = 0;
  for (Integer Y = 0; Y < Sheet->Height(); ++Y)
    for (Integer X = 0; X < Sheet->Width(); ++X)
      Differ += Reviewed.Canvas()->Pixels(X, Y) != Sheet->Canvas()->Pixels(X, Y);
  EXPECT_EQ(Differ, 0) << "see " << StringToUtf8(Fresh);
}
