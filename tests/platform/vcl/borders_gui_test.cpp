// Borders of child windows: the non-client rings of WS_BORDER and WS_EX_CLIENTEDGE pixel for
// pixel, the client area inside them (children, canvas clip), the scroll bars drawn in the
// non-client area, and AdjustClientRect for aligned children.
#include <gtest/gtest.h>

#include "Forms.h"
#include "Frames.h"
#include "Graphics.h"

namespace {
class TBox : public TCustomControl {
public:
  TBox(TComponent* AOwner, TWinControl* AParent, TRect R, DWORD Style, DWORD ExStyle)
      : TCustomControl(AOwner) {
    SetParent(AParent);
    SetBoundsRect(R);
    SetColor(clWindow);
    SetWindowStyle(WindowStyle() | Style);
    SetWindowExStyle(ExStyle);
  }
  // Paints far beyond its client area: the clip keeps it inside.
  bool Overpaint = false;

protected:
  void Paint() override {
    if (!Overpaint) return;
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect({-50, -50, 500, 500});
  }
};

// A letter per colour: K frame (black), S shadow, H highlight, D dark shadow (black is K),
// L 3D light, W window, F face, R red; '?' anything else.
char Letter(TColor C) {
  if (C == ColorToRGB(clWindowFrame)) return 'K';
  if (C == ColorToRGB(clBtnShadow)) return 'S';
  if (C == ColorToRGB(clRed)) return 'R';
  if (C == ColorToRGB(clBtnFace)) return 'F';
  if (C == ColorToRGB(clWindow)) return 'W';
  return '?';
}

std::vector<std::string> MapOf(TCustomForm* F, TRect R) {
  F->FlushPaint();
  TCanvas* C = F->Canvas();
  std::vector<std::string> Rows;
  for (Integer Y = R.Top; Y < R.Bottom; ++Y) {
    std::string Row;
    for (Integer X = R.Left; X < R.Right; ++X) Row += Letter(C->Pixels(X, Y));
    Rows.push_back(Row);
  }
  return Rows;
}

// The expected rings, built from the rule: ring r of the window has its top and left side in
// the first colour and its bottom and right side (with the corners they share) in the second.
std::vector<std::string> Rings(Integer W, Integer H,
                               const std::vector<std::pair<char, char>>& Kinds, char Inside) {
  std::vector<std::string> Rows(H, std::string(W, Inside));
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X) {
      Integer R = std::min({X, Y, W - 1 - X, H - 1 - Y});
      if (R >= static_cast<Integer>(Kinds.size())) continue;
      bool TopLeft = (X == R && Y < H - 1 - R) || (Y == R && X < W - 1 - R);
      Rows[Y][X] = TopLeft ? Kinds[R].first : Kinds[R].second;
    }
  return Rows;
}
}  // namespace

TEST(ChildBorders, RingsOfBorderAndClientEdgeAndTheClientInside) {
  Application->Initialize();
  // Window white, highlight white, 3D light silver (face), dark shadow black (frame): the
  // sunken edge reads S/W outside, K/F inside.
  struct TCase {
    const char* Name;
    DWORD Style, ExStyle;
    std::vector<std::pair<char, char>> Kinds;
  };
  const TCase Cases[] = {
      {"WS_BORDER", WS_BORDER, 0, {{'K', 'K'}}},
      {"WS_EX_CLIENTEDGE", 0, WS_EX_CLIENTEDGE, {{'S', 'W'}, {'K', 'F'}}},
      {"both: the border outside the edge",
       WS_BORDER,
       WS_EX_CLIENTEDGE,
       {{'K', 'K'}, {'S', 'W'}, {'K', 'F'}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm F(nullptr);
    F.SetBorderStyle(bsNone);
    F.SetClientSize(40, 30);
    F.SetColor(clRed);
    auto* B = new TBox(&F, &F, {5, 5, 17, 15}, C.Style, C.ExStyle);
    B->Overpaint = true;
    F.Show();
    Integer Ring = static_cast<Integer>(C.Kinds.size());
    EXPECT_EQ(B->ClientRect(), (TRect{0, 0, 12 - 2 * Ring, 10 - 2 * Ring}));
    EXPECT_EQ(B->ClientOrigin(), (TPoint{F.Left() + 5 + Ring, F.Top() + 5 + Ring}));
    // The over-painting client fills exactly its client area red.
    EXPECT_EQ(MapOf(&F, {5, 5, 17, 15}), Rings(12, 10, C.Kinds, 'R'));
    EXPECT_EQ(F.Canvas()->Pixels(4, 4), ColorToRGB(clRed));
    // A child at 0, 0 sits inside the rings.
    auto* Child = new TBox(&F, B, {0, 0, 2, 2}, 0, 0);
    EXPECT_EQ(Child->ClientOrigin(), B->ClientOrigin());
    EXPECT_EQ(MapOf(&F, {5 + Ring, 5 + Ring, 7 + Ring, 7 + Ring}),
              (std::vector<std::string>{"WW", "WW"}));
  }
}

TEST(ChildBorders, ScrollBarsAreDrawnInTheNonClientArea) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBorderStyle(bsNone);
  F.SetClientSize(80, 80);
  auto* B = new TBox(&F, &F, {0, 0, 60, 60}, WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0);
  TScrollInfo I{.fMask = SIF_ALL, .nMin = 0, .nMax = 9, .nPage = 5, .nPos = 0};
  B->SetScrollInfo(SB_VERT, I, true);
  F.Show();
  F.FlushPaint();
  // The vertical bar: x 43..59, y 1..43; arrows of 16, the track 17..27, the thumb half of it.
  EXPECT_EQ(B->ScrollBarRect(SB_VERT), (TRect{43, 1, 59, 43}));
  EXPECT_EQ(B->ScrollBarRect(SB_HORZ), (TRect{1, 43, 43, 59}));
  TBitmap Arrow;
  Arrow.SetSize(16, 16);
  TRect R{0, 0, 16, 16};
  DrawFrameControl(Arrow.Canvas(), R, DFC_SCROLL, DFCS_SCROLLUP);
  for (Integer Y = 0; Y < 16; ++Y)
    for (Integer X = 0; X < 16; ++X)
      ASSERT_EQ(F.Canvas()->Pixels(43 + X, 1 + Y), Arrow.Canvas()->Pixels(X, Y)) << X << "," << Y;
  // Track 17..27 (10 px), thumb 10 * 5 / 10 = 5 -> 8 px minimum at the top, checker below.
  EXPECT_EQ(F.Canvas()->Pixels(43, 17), ColorToRGB(cl3DLight));     // thumb's outer light
  EXPECT_EQ(F.Canvas()->Pixels(58, 24), ColorToRGB(cl3DDkShadow));  // its dark corner
  // The track: highlight where x + y is even (window coordinates), face where it is odd.
  EXPECT_EQ(F.Canvas()->Pixels(43, 25), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(F.Canvas()->Pixels(44, 25), ColorToRGB(clBtnFace));
  // The corner between the bars is the face.
  EXPECT_EQ(F.Canvas()->Pixels(50, 50), ColorToRGB(clBtnFace));
}

namespace {
class TFramedPanel : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void AdjustClientRect(TRect& R) override { InflateRect(R, -5, -5); }
};
}  // namespace

TEST(ChildBorders, AdjustClientRectNarrowsTheAlignedArea) {
  Application->Initialize();
  TForm F(nullptr);
  auto* P = new TFramedPanel(&F);
  P->SetParent(&F);
  P->SetWindowStyle(P->WindowStyle() | WS_BORDER);
  P->SetBounds(0, 0, 102, 62);
  auto* Top = new TBox(&F, P, {0, 0, 10, 10}, 0, 0);
  Top->SetAlign(alTop);
  auto* Rest = new TBox(&F, P, {0, 0, 10, 10}, 0, 0);
  Rest->SetAlign(alClient);
  EXPECT_EQ(Top->BoundsRect(), (TRect{5, 5, 95, 15}));
  EXPECT_EQ(Rest->BoundsRect(), (TRect{5, 15, 95, 55}));
}
