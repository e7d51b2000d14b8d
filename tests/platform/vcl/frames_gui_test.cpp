// Edges and frame controls, pixel for pixel. Pixels read as: H highlight (white), F face / 3D
// light (silver), S shadow (grey), D dark shadow / text (black), W window (white is H), '.' the
// red background the drawing left alone.
#include <gtest/gtest.h>

#include "Files.h"
#include "Forms.h"
#include "Frames.h"
#include "Graphics.h"

namespace {
// Every pixel starts red, so Map reads any pixel the drawing did not touch as '.' and can tell it
// from a pixel painted in a frame colour.
std::unique_ptr<TBitmap> RedBitmap(Integer W, Integer H) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(clRed);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

// Builds one string per row, top to bottom, with one character per pixel from left to right.
// System colours are compared through ColorToRGB, so they match the RGB value the canvas returns.
// The checks run in order, so if two colours resolve to the same RGB the earlier letter wins. A
// colour outside the list reads '?' and fails any expected map.
std::vector<std::string> Map(TBitmap* B) {
  std::vector<std::string> Rows;
  for (Integer Y = 0; Y < B->Height(); ++Y) {
    std::string Row;
    for (Integer X = 0; X < B->Width(); ++X) {
      TColor C = B->Canvas()->Pixels(X, Y);
      char Ch = '?';
      if (C == ColorToRGB(clRed))
        Ch = '.';
      else if (C == ColorToRGB(clBtnHighlight))
        Ch = 'H';
      else if (C == ColorToRGB(clBtnFace))
        Ch = 'F';
      else if (C == ColorToRGB(clBtnShadow))
        Ch = 'S';
      else if (C == ColorToRGB(cl3DDkShadow))
        Ch = 'D';
      Row += Ch;
    }
    Rows.push_back(Row);
  }
  return Rows;
}

using TRows = std::vector<std::string>;
}  // namespace

// Each case draws on a fresh 6 x 5 red bitmap, so every edge kind shows its outer ring, its inner
// ring and a 2 x 1 middle the drawing leaves red. In "raised" the outer ring is F top and left and
// D bottom and right, and the inner ring is H and S. BF_SOFT swaps the top-left colours of the two
// rings, and BF_FLAT draws one S ring round F.
TEST(Frames, DrawEdgeKindsAndSides) {
  Application->Initialize();
  struct TCase {
    const char* Name;
    UINT Edge, Flags;
    TRows Want;
  };
  const TCase Cases[] = {
      {"raised", EDGE_RAISED, BF_RECT, {"FFFFFD", "FHHHSD", "FH..SD", "FSSSSD", "DDDDDD"}},
      {"sunken", EDGE_SUNKEN, BF_RECT, {"SSSSSH", "SDDDFH", "SD..FH", "SFFFFH", "HHHHHH"}},
      {"etched", EDGE_ETCHED, BF_RECT, {"SSSSSH", "SHHHSH", "SH..SH", "SSSSSH", "HHHHHH"}},
      {"bump", EDGE_BUMP, BF_RECT, {"FFFFFD", "FDDDFD", "FD..FD", "FFFFFD", "DDDDDD"}},
      {"raised soft",
       EDGE_RAISED,
       BF_RECT | BF_SOFT,
       {"HHHHHD", "HFFFSD", "HF..SD", "HSSSSD", "DDDDDD"}},
      {"raised top-left",
       EDGE_RAISED,
       BF_TOPLEFT,
       {"FFFFFF", "FHHHHH", "FH....", "FH....", "FH...."}},
      {"sunken bottom-right",
       EDGE_SUNKEN,
       BF_BOTTOMRIGHT,
       {"....FH", "....FH", "....FH", "FFFFFH", "HHHHHH"}},
      {"flat", EDGE_SUNKEN, BF_RECT | BF_FLAT, {"SSSSSS", "SFFFFS", "SF..FS", "SFFFFS", "SSSSSS"}},
      {"raised outer, middle",
       BDR_RAISEDOUTER,
       BF_RECT | BF_MIDDLE,
       {"FFFFFD", "FFFFFD", "FFFFFD", "FFFFFD", "DDDDDD"}},
  };
  for (const TCase& C : Cases) {
    auto B = RedBitmap(6, 5);
    TRect R{0, 0, 6, 5};
    // R is rebuilt for each case; without BF_ADJUST the rectangle is not expected to change.
    EXPECT_TRUE(DrawEdge(B->Canvas(), R, C.Edge, C.Flags));
    EXPECT_EQ(Map(B.get()), C.Want) << C.Name;
  }
  // BF_ADJUST: the rectangle inside what was drawn.
  auto B = RedBitmap(6, 5);
  TRect R{0, 0, 6, 5};
  // BF_ADJUST shrinks R by the rings drawn on each side given: EDGE_SUNKEN has two rings on all
  // four sides, so {0, 0, 6, 5} becomes {2, 2, 4, 3}.
  DrawEdge(B->Canvas(), R, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(R, (TRect{2, 2, 4, 3}));
  R = {0, 0, 6, 5};
  // One ring on the left and bottom only moves those two sides in: Left 0 to 1 and Bottom 5 to 4.
  DrawEdge(B->Canvas(), R, BDR_RAISEDINNER, BF_LEFT | BF_BOTTOM | BF_ADJUST);
  EXPECT_EQ(R, (TRect{1, 0, 6, 4}));
}

// A width of 2 draws two rings and moves each side of R in by 2. In each ring the highlight stops
// one pixel short of the far corners, which the shadow takes: row 0 reads HHHHHS and column 0 ends
// in S at row 5.
TEST(Frames, Frame3DDrawsRingsAndShrinksTheRectangle) {
  Application->Initialize();
  auto B = RedBitmap(6, 6);
  TRect R{0, 0, 6, 6};
  Frame3D(B->Canvas(), R, clBtnHighlight, clBtnShadow, 2);
  EXPECT_EQ(R, (TRect{2, 2, 4, 4}));
  EXPECT_EQ(Map(B.get()), (TRows{"HHHHHS", "HHHHSS", "HH..SS", "HH..SS", "HSSSSS", "SSSSSS"}));
}

// The checked box has a sunken two-ring border whose white inside reads H, with a black check mark
// in it; the inactive box fills that inside with face F and draws no mark. The scroll arrows sit
// inside their button's edge. The size grip is diagonal H/S stripes on face, with no border.
TEST(Frames, FrameControlGlyphs) {
  Application->Initialize();
  struct TCase {
    const char* Name;
    Integer W, H;
    UINT Type, State;
    TRows Want;
  };
  const TCase Cases[] = {
      {"check box, checked",
       13,
       13,
       DFC_BUTTON,
       DFCS_BUTTONCHECK | DFCS_CHECKED,
       {"SSSSSSSSSSSSH", "SDDDDDDDDDDFH", "SDHHHHHHHHHFH", "SDHHHHHHHDHFH", "SDHHHHHHDDHFH",
        "SDHDHHHDDDHFH", "SDHDDHDDDHHFH", "SDHDDDDDHHHFH", "SDHHDDDHHHHFH", "SDHHHDHHHHHFH",
        "SDHHHHHHHHHFH", "SFFFFFFFFFFFH", "HHHHHHHHHHHHH"}},
      {"check box, inactive",
       13,
       13,
       DFC_BUTTON,
       DFCS_BUTTONCHECK | DFCS_INACTIVE,
       {"SSSSSSSSSSSSH", "SDDDDDDDDDDFH", "SDFFFFFFFFFFH", "SDFFFFFFFFFFH", "SDFFFFFFFFFFH",
        "SDFFFFFFFFFFH", "SDFFFFFFFFFFH", "SDFFFFFFFFFFH", "SDFFFFFFFFFFH", "SDFFFFFFFFFFH",
        "SDFFFFFFFFFFH", "SFFFFFFFFFFFH", "HHHHHHHHHHHHH"}},
      {"scroll down",
       8,
       8,
       DFC_SCROLL,
       DFCS_SCROLLDOWN,
       {"FFFFFFFD", "FHHHHHSD", "FHFFFFSD", "FHDDDFSD", "FHFDFFSD", "FHFFFFSD", "FSSSSSSD",
        "DDDDDDDD"}},
      {"scroll left, pushed",
       8,
       8,
       DFC_SCROLL,
       DFCS_SCROLLLEFT | DFCS_PUSHED,
       {"SSSSSSSS", "SFFFFFFS", "SFFFFFFS", "SFFFFDFS", "SFFFDDFS", "SFFFFDFS", "SFFFFFFS",
        "SSSSSSSS"}},
      {"size grip",
       8,
       8,
       DFC_SCROLL,
       DFCS_SCROLLSIZEGRIP,
       {"FFFFFFFH", "FFFFFFHS", "FFFFFHSS", "FFFFHSSF", "FFFHSSFH", "FFHSSFHS", "FHSSFHSS",
        "HSSFHSSF"}},
  };
  for (const TCase& C : Cases) {
    // Each case gets its own bitmap of the case's size, so no drawing from an earlier glyph can
    // leak into the map.
    auto B = RedBitmap(C.W, C.H);
    TRect R{0, 0, C.W, C.H};
    EXPECT_TRUE(DrawFrameControl(B->Canvas(), R, C.Type, C.State));
    EXPECT_EQ(Map(B.get()), C.Want) << C.Name;
  }
}

// A gallery for the eye, <build>/screenshots/frames.png: the edges and frame controls, then
// windowed controls with no border, a 1-px border and a client edge, each without and with both
// scroll bars, enabled (upper row) and disabled (lower row).
TEST(Frames, Gallery) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBorderStyle(bsNone);
  F.SetClientSize(360, 240);
  // The edges and glyphs are drawn in the paint handler, so they land on the form's canvas each
  // time it paints. The six edges are 48 x 32 at y 8, every 56 px; the thirteen glyphs are 16 x 16
  // at y 56, every 26 px.
  F.SetOnPaint([&F](TObject*) {
    TCanvas* C = F.Canvas();
    const UINT Edges[] = {EDGE_RAISED, EDGE_SUNKEN,     EDGE_ETCHED,
                          EDGE_BUMP,   BDR_RAISEDINNER, BDR_SUNKENOUTER};
    Integer X = 8;
    for (UINT E : Edges) {
      TRect R = Bounds(X, 8, 48, 32);
      DrawEdge(C, R, E, BF_RECT | BF_MIDDLE);
      X += 56;
    }
    struct TCtl {
      UINT Type, State;
    };
    const TCtl Ctls[] = {{DFC_BUTTON, DFCS_BUTTONCHECK},
                         {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
                         {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE},
                         {DFC_BUTTON, DFCS_BUTTONRADIO},
                         {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED},
                         {DFC_SCROLL, DFCS_SCROLLUP},
                         {DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED},
                         {DFC_SCROLL, DFCS_SCROLLLEFT | DFCS_INACTIVE},
                         {DFC_SCROLL, DFCS_SCROLLRIGHT},
                         {DFC_SCROLL, DFCS_SCROLLCOMBOBOX},
                         {DFC_SCROLL, DFCS_SCROLLSIZEGRIP},
                         {DFC_BUTTON, DFCS_BUTTONPUSH},
                         {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED}};
    X = 8;
    for (const TCtl& K : Ctls) {
      TRect R = Bounds(X, 56, 16, 16);
      EXPECT_TRUE(DrawFrameControl(C, R, K.Type, K.State));
      X += 26;
    }
  });
  struct TKind {
    DWORD Style, ExStyle;
  };
  // Indexed by column: the six kinds pair a style with an extended style, each once without and
  // once with both scroll bars.
  const TKind Kinds[] = {{0, 0},
                         {WS_HSCROLL | WS_VSCROLL, 0},
                         {WS_BORDER, 0},
                         {WS_BORDER | WS_HSCROLL | WS_VSCROLL, 0},
                         {0, WS_EX_CLIENTEDGE},
                         {WS_HSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE}};
  for (Integer Row = 0; Row < 2; ++Row)
    for (Integer Col = 0; Col < 6; ++Col) {
      // Owned by the form, so the controls go with F at the end of the test.
      auto* W = new TCustomControl(&F);
      W->SetParent(&F);
      W->SetColor(clWindow);
      // Column 5 of row 1 lands at (298, 162), and is 52 x 70 like every other control.
      W->SetBounds(8 + Col * 58, 86 + Row * 76, 52, 70);
      // The style bits are ORed onto the control's own style, while the extended style is replaced
      // outright.
      W->SetWindowStyle(W->WindowStyle() | Kinds[Col].Style);
      W->SetWindowExStyle(Kinds[Col].ExStyle);
      TScrollInfo I{.fMask = SIF_ALL, .nMin = 0, .nMax = 99, .nPage = 30, .nPos = 20};
      // Every kind with WS_VSCROLL also has WS_HSCROLL, so this one test picks the kinds with both
      // bars. Both bars get the same range, page and position.
      if (Kinds[Col].Style & WS_VSCROLL) {
        W->SetScrollInfo(SB_VERT, I, false);
        W->SetScrollInfo(SB_HORZ, I, false);
      }
      // Row 0 stays enabled and row 1 is disabled.
      W->SetEnabled(Row == 0);
    }
  F.Show();
  EXPECT_TRUE(SaveFormToPng(&F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/frames.png")));
}

// A pixel is filled when its centre (x + 0.5, y + 0.5) lies inside; centres on a left edge count
// and those on a right edge do not. In the down arrow, row 1 has centre y 1.5, where the triangle
// spans x 1.5 to 4.5. Centres 1.5, 2.5 and 3.5 fill, 4.5 does not, so the row reads ".HHH..".
TEST(Frames, SmallPolygonsFillExactlyThePixelsWhoseCentresAreInside) {
  Application->Initialize();
  struct TCase {
    std::vector<TPoint> Points;
    TRows Want;
  };
  const TCase Cases[] = {
      {{{0, 0}, {6, 0}, {3, 3}}, {"HHHHH.", ".HHH..", "..H...", "......"}},  // a down arrow
      {{{1, 0}, {4, 3}, {1, 6}},
       {"......", ".H....", ".HH...", ".HH...", ".H....", "......"}},  // right
      {{{1, 1}, {5, 1}, {5, 4}, {1, 4}}, {"......", ".HHHH.", ".HHHH.", ".HHHH.", "......"}},
  };
  for (const TCase& K : Cases) {
    // The bitmap height follows the expected rows, so each case can use its own size.
    auto B = RedBitmap(6, static_cast<Integer>(K.Want.size()));
    B->Canvas()->Brush()->SetColor(clWhite);
    // With the pen cleared only the brush fill is drawn, so no outline adds pixels.
    B->Canvas()->Pen()->SetStyle(psClear);
    B->Canvas()->Polygon(K.Points);
    EXPECT_EQ(Map(B.get()), K.Want);
  }
}
