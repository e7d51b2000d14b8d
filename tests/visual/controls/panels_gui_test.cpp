// The panels offscreen: a parent panel's background cache (tiled picture, when it is kept and
// rebuilt), transparent children that show what the parent shows beneath them (pixel-checked,
// with and without their own effect), the window border of the bevel's "Windows" mode, the
// mapping of a child's point through a border, the flat bevel and the size grip's square.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "Forms.h"
#include "VLKFill.h"
#include "VLKPanels.h"
#include "control_sheets.h"

namespace {

struct TPanelsFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKPanelsTest = TPanelsFixture;

// An 8 x 8 picture of four 4 x 4 quadrants, so that a tiling shows where it starts.
std::unique_ptr<TImageList> Quadrants() {
  auto L = std::make_unique<TImageList>(nullptr);
  L->SetSize(8, 8);
  TBitmap B;
  B.SetSize(8, 8);
  const TColor C[4] = {clRed, clLime, clBlue, clYellow};
  for (int q = 0; q < 4; ++q) {
    B.Canvas()->Brush()->SetColor(C[q]);
    B.Canvas()->FillRect({(q % 2) * 4, (q / 2) * 4, (q % 2) * 4 + 4, (q / 2) * 4 + 4});
  }
  // One odd pixel per quadrant row, so that an offset of one is seen too.
  B.Canvas()->SetPixels(1, 1, clBlack);
  L->Add(&B, nullptr);
  return L;
}

QRgb PanelRgb(TColor C) {
  const Cardinal V = static_cast<Cardinal>(ColorToRGB(C));
  return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF) & 0xFFFFFF;
}

struct PaintedForm {
  TForm F{nullptr};
  PaintedForm() { F.SetBounds(0, 0, 320, 220); }
  QRgb At(TControl* C, Integer X, Integer Y) {
    TPoint O = C->FormClientOrigin();
    return F.BackingImage()->pixel(O.X + X, O.Y + Y) & 0xFFFFFF;
  }
};

TEST_F(VLKPanelsTest, TransparentChildShowsWhatTheParentShowsBeneathIt) {
  auto L = Quadrants();
  PaintedForm PF;
  auto* P = new TVLKCustomParentPanel(&PF.F);
  P->SetParent(&PF.F);
  P->SetBounds(5, 5, 120, 80);
  P->SetImageList(L.get());
  ASSERT_NE(P->BackCache(), nullptr);
  EXPECT_EQ(P->BackCache()->Width(), 120);
  EXPECT_EQ(P->BackCache()->Height(), 80);
  auto* C = new TVLKCustomPanel(&PF.F);
  C->SetParent(P);
  C->SetBounds(10, 10, 40, 30);
  C->SetTransparent(true);
  PF.F.Show();
  PF.F.FlushPaint();
  TCanvas* Cache = P->BackCache()->Canvas();
  // The picture is tiled from the panel's corner over the whole panel.
  EXPECT_EQ(Cache->Pixels(1, 1), clBlack);
  EXPECT_EQ(Cache->Pixels(9, 9), clBlack);
  EXPECT_EQ(Cache->Pixels(5, 1), clLime);
  const TPoint Points[] = {{0, 0}, {1, 1}, {3, 2}, {7, 7}, {20, 13}, {39, 29}};
  for (TPoint Q : Points) {
    SCOPED_TRACE(Q.X * 100 + Q.Y);
    EXPECT_EQ(PF.At(P, Q.X, Q.Y), PanelRgb(Cache->Pixels(Q.X, Q.Y)));
    EXPECT_EQ(PF.At(C, Q.X, Q.Y), PanelRgb(Cache->Pixels(Q.X + 10, Q.Y + 10)));
  }
  // The child's own effect applies to what it copies.
  C->BackFX()->SetInvert(true);
  PF.F.FlushPaint();
  for (TPoint Q : Points) {
    SCOPED_TRACE(Q.X * 100 + Q.Y);
    EXPECT_EQ(PF.At(C, Q.X, Q.Y), PanelRgb(Cache->Pixels(Q.X + 10, Q.Y + 10)) ^ 0xFFFFFFu);
  }
  // An opaque child paints its colour.
  C->SetTransparent(false);
  C->SetColor(clFuchsia);
  PF.F.FlushPaint();
  EXPECT_EQ(PF.At(C, 3, 2), PanelRgb(clFuchsia));
}

TEST_F(VLKPanelsTest, APanelPassingItsEffectOnCachesTheEffectedBackground) {
  auto L = Quadrants();
  PaintedForm PF;
  auto* P = new TVLKCustomParentPanel(&PF.F);
  P->SetParent(&PF.F);
  P->SetBounds(5, 5, 150, 100);
  P->SetImageList(L.get());
  auto* Q = new TVLKCustomParentPanel(&PF.F);
  Q->SetParent(P);
  Q->SetBounds(10, 10, 80, 60);
  Q->SetTransparent(true);
  Q->BackFX()->SetInvert(true);
  EXPECT_EQ(Q->BackCache(), nullptr);  // the effect is its own: no cache
  Q->SetBackFXPass(true);
  ASSERT_NE(Q->BackCache(), nullptr);
  auto* C = new TVLKCustomPanel(&PF.F);
  C->SetParent(Q);
  C->SetBounds(20, 15, 30, 20);
  C->SetTransparent(true);
  PF.F.Show();
  PF.F.FlushPaint();
  TCanvas* Outer = P->BackCache()->Canvas();
  const TPoint Points[] = {{0, 0}, {1, 1}, {6, 3}, {29, 19}};
  for (TPoint K : Points) {
    SCOPED_TRACE(K.X * 100 + K.Y);
    const QRgb Inverted = PanelRgb(Outer->Pixels(K.X + 10, K.Y + 10)) ^ 0xFFFFFFu;
    EXPECT_EQ(PanelRgb(Q->BackCache()->Canvas()->Pixels(K.X, K.Y)), Inverted);
    EXPECT_EQ(PF.At(Q, K.X, K.Y), Inverted);
    // The child copies the cache as it stands (the effect is not applied twice).
    EXPECT_EQ(PF.At(C, K.X, K.Y), PanelRgb(Outer->Pixels(K.X + 30, K.Y + 25)) ^ 0xFFFFFFu);
  }
}

TEST_F(VLKPanelsTest, APanelWithNothingOfItsOwnKeepsNoCache) {
  PaintedForm PF;
  auto* P = new TVLKCustomParentPanel(&PF.F);
  P->SetParent(&PF.F);
  P->CreateBack(true);
  EXPECT_EQ(P->BackCache(), nullptr);
  EXPECT_FALSE(P->CheckOptimized());  // the form offers no background either
  // Transparent, passing its effect on, but the parent has no bitmap: still no cache.
  P->SetTransparent(true);
  P->BackFX()->SetInvert(true);
  P->SetBackFXPass(true);
  P->CreateBack(true);
  EXPECT_EQ(P->BackCache(), nullptr);
  // A picture that is not in the list counts as none.
  auto L = Quadrants();
  P->SetTransparent(false);
  P->SetImageList(L.get());
  EXPECT_NE(P->BackCache(), nullptr);
  P->SetImageIndex(5);
  EXPECT_EQ(P->BackCache(), nullptr);
}

TEST_F(VLKPanelsTest, TheCacheIsRebuiltOnlyWhenItNoLongerCoversTheClientArea) {
  auto L = Quadrants();
  struct Case {
    TVLKBevelMode Mode;
    bool Rebuilt;
  };
  // Without a window border the client area's corner lies on the cache's edge, which counts
  // as outside; a 2-pixel client edge keeps the client area inside the cache.
  for (const Case K : {Case{bmCustom, true}, Case{bmWindows, false}}) {
    SCOPED_TRACE(static_cast<int>(K.Mode));
    PaintedForm PF;
    auto* P = new TVLKCustomParentPanel(&PF.F);
    P->SetParent(&PF.F);
    P->SetBounds(0, 0, 60, 40);
    P->Bevel()->SetMode(K.Mode);
    P->SetImageList(L.get());
    PF.F.Show();
    ASSERT_NE(P->BackCache(), nullptr);
    P->BackCache()->Canvas()->SetPixels(5, 1, clFuchsia);
    P->CreateBack(false);
    EXPECT_EQ(P->BackCache()->Canvas()->Pixels(5, 1), K.Rebuilt ? clLime : clFuchsia);
    P->CreateBack(true);
    EXPECT_EQ(P->BackCache()->Canvas()->Pixels(5, 1), clLime);
  }
}

// Switching Ctl3D on a panel already in the Windows bevel mode gives its window the other border
// at once, shown or not yet made; another mode keeps a borderless window.
TEST_F(VLKPanelsTest, Ctl3DChangesTheWindowsModeBorder) {
  struct Case {
    TVLKBevelMode Mode;
    bool Shown;
  } Cases[] = {{bmWindows, true}, {bmWindows, false}, {bmStandard, true}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(&K - Cases);
    PaintedForm PF;
    auto* P = new TVLKCustomBevelPanel(&PF.F);
    P->SetParent(&PF.F);
    P->SetBounds(0, 0, 100, 50);
    P->Bevel()->SetMode(K.Mode);
    if (K.Shown) PF.F.Show();
    for (bool Ctl3D : {false, true, false}) {
      SCOPED_TRACE(Ctl3D);
      P->SetCtl3D(Ctl3D);
      const bool Windows = K.Mode == bmWindows;
      EXPECT_EQ((P->WindowExStyle() & WS_EX_CLIENTEDGE) != 0, Windows && Ctl3D);
      EXPECT_EQ((GetWindowLong(P->Handle(), GWL_STYLE) & WS_BORDER) != 0, Windows && !Ctl3D);
      EXPECT_EQ(P->ClientWidth(), 100 - 2 * (Windows ? (Ctl3D ? 2 : 1) : 0));
    }
  }
}

TEST_F(VLKPanelsTest, WindowsModeGivesTheWindowItsBorder) {
  struct Case {
    TVLKBevelMode Mode;
    bool Ctl3D;
    bool ClientEdge, Border;
    Integer Inset;
  };
  const Case Cases[] = {
      {bmWindows, true, true, false, 2},
      {bmWindows, false, false, true, 1},
      {bmStandard, true, false, false, 0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(&K - Cases);
    PaintedForm PF;
    auto* P = new TVLKCustomBevelPanel(&PF.F);
    P->SetParent(&PF.F);
    P->SetBounds(0, 0, 100, 50);
    PF.F.Show();
    P->SetCtl3D(K.Ctl3D);
    P->Bevel()->SetMode(K.Mode);
    EXPECT_EQ((P->WindowExStyle() & WS_EX_CLIENTEDGE) != 0, K.ClientEdge);
    EXPECT_EQ((GetWindowLong(P->Handle(), GWL_STYLE) & WS_BORDER) != 0, K.Border);
    EXPECT_EQ(P->ClientWidth(), 100 - 2 * K.Inset);
  }
}

TEST_F(VLKPanelsTest, AChildsPointIsMappedThroughThePanelsBorder) {
  auto L = Quadrants();
  PaintedForm PF;
  auto* P = new TVLKCustomParentPanel(&PF.F);
  P->SetParent(&PF.F);
  P->SetBounds(0, 0, 200, 150);
  P->SetImageList(L.get());
  auto* Q = new TVLKCustomBevelPanel(&PF.F);
  Q->SetParent(P);
  Q->SetBounds(10, 20, 100, 60);
  Q->Bevel()->SetMode(bmWindows);  // a 2-pixel client edge
  PF.F.Show();
  // Not transparent: it takes nothing from the parent, the point stays.
  EXPECT_EQ(Q->BackMapPoint({0, 0}), (TPoint{0, 0}));
  Q->SetTransparent(true);
  EXPECT_EQ(Q->BackMapPoint({0, 0}), (TPoint{12, 22}));
  EXPECT_EQ(Q->BackMapPoint({3, 4}), (TPoint{15, 26}));
}

TEST_F(VLKPanelsTest, AFlatBevelIsPaintedAwayUntilFocusedOrHot) {
  PaintedForm PF;
  PF.F.SetColor(clWhite);
  auto* P = new TVLKCustomBevelPanel(&PF.F);
  P->SetParent(&PF.F);
  P->SetBounds(10, 10, 80, 40);
  P->SetColor(clLime);
  P->Bevel()->SetBevelStyleOuter(TVLKBevelStyle::bvRaised);
  P->Bevel()->SetBevelWidthOuter(2);
  P->Bevel()->SetLightColor(clRed);
  P->Bevel()->SetShadowColor(clBlue);
  PF.F.Show();
  PF.F.FlushPaint();
  EXPECT_EQ(PF.At(P, 0, 0), PanelRgb(clRed));
  EXPECT_EQ(PF.At(P, 79, 39), PanelRgb(clBlue));
  // Focused, a flat bevel still shows; with the focus elsewhere it is painted away.
  P->SetFlat(true);
  P->SetFocus();
  P->Invalidate();
  PF.F.FlushPaint();
  EXPECT_EQ(PF.At(P, 0, 0), PanelRgb(clRed));
  auto* Other = new TVLKCustomPanel(&PF.F);
  Other->SetParent(&PF.F);
  Other->SetBounds(10, 100, 20, 20);
  Other->SetTabStop(true);
  Other->SetFocus();
  ASSERT_FALSE(P->Focused());
  P->Invalidate();
  PF.F.FlushPaint();
  for (TPoint Q : {TPoint{0, 0}, TPoint{1, 20}, TPoint{79, 39}, TPoint{78, 1}, TPoint{40, 38}})
    EXPECT_EQ(PF.At(P, Q.X, Q.Y), PanelRgb(clLime)) << Q.X << "," << Q.Y;
  EXPECT_EQ(P->GetEmpty(), false);
}

TEST_F(VLKPanelsTest, TheSizeGripSitsInTheBeveledCorner) {
  PaintedForm PF;
  auto* P = new TVLKCustomBevelPanel(&PF.F);
  P->SetParent(&PF.F);
  P->SetBounds(0, 0, 120, 70);
  P->Bevel()->SetBevelStyleOuter(TVLKBevelStyle::bvLowered);
  P->Bevel()->SetBevelWidthOuter(3);
  const TRect B = P->BeveledRect();
  EXPECT_EQ(B, (TRect{3, 3, 117, 67}));
  EXPECT_EQ(P->GetSizeRect(), (TRect{117 - GetSystemMetrics(SM_CXHSCROLL),
                                     67 - GetSystemMetrics(SM_CYVSCROLL), 117, 67}));
}

TEST_F(VLKPanelsTest, ABevelChangeRealignsTheChildren) {
  PaintedForm PF;
  for (bool ParentPanel : {false, true}) {
    SCOPED_TRACE(ParentPanel);
    TVLKCustomBevelPanel* P =
        ParentPanel ? new TVLKCustomParentPanel(&PF.F) : new TVLKCustomBevelPanel(&PF.F);
    P->SetParent(&PF.F);
    P->SetBounds(0, 0, 100, 60);
    auto* C = new TVLKCustomPanel(&PF.F);
    C->SetParent(P);
    C->SetAlign(alClient);
    EXPECT_EQ(C->BoundsRect(), (TRect{0, 0, 100, 60}));
    P->Bevel()->SetBevelStyleInner(TVLKBevelStyle::bvLowered);
    P->Bevel()->SetBevelWidthInner(4);
    EXPECT_EQ(C->BoundsRect(), (TRect{4, 4, 96, 56}));
  }
}

}  // namespace

// The bevels as one reviewed picture: every standard border style, the two edge styles that
// differ most, and a custom bevel of a raised outer and a lowered inner ring.
TEST_F(VLKPanelsTest, BevelsMatchTheReviewedPicture) {
  auto Sheet = NewSheet(380, 170);
  Integer N = 0;
  auto Add = [&] {
    auto* P = new TVLKCustomBevelPanel(Sheet.get());
    P->SetParent(Sheet.get());
    P->SetBounds(4 + (N % 5) * 75, 4 + (N / 5) * 42, 70, 38);
    ++N;
    return P->Bevel();
  };
  for (Integer S = lsSingle; S <= lsDoubleLowered; ++S) {
    TVLKBevel* B = Add();
    B->SetMode(bmStandard);
    B->SetStyle(static_cast<TVLKBorderStyle>(S));
  }
  for (TVLKEdgeStyle E : {etBump, etEtched}) {
    TVLKBevel* B = Add();
    B->SetMode(bmEdge);
    B->SetEdgeStyle(E);
  }
  TVLKBevel* Custom = Add();
  Custom->SetMode(bmCustom);
  Custom->SetBevelStyleOuter(TVLKBevelStyle::bvRaised);
  Custom->SetBevelWidthOuter(2);
  Custom->SetBevelStyleInner(TVLKBevelStyle::bvLowered);
  Custom->SetBevelWidthInner(1);
  ExpectReviewedSheet(Sheet.get(), "bevels");
}

// The six hatched brush fills over a control colour as one reviewed picture: each hatch's lines in
// the brush colour, the control colour between them.
TEST_F(VLKPanelsTest, HatchedFillsMatchTheReviewedPicture) {
  auto Sheet = NewSheet(260, 40);
  std::vector<std::unique_ptr<TVLKFillObject>> Fills;
  for (Integer S = bsHorizontal; S <= bsDiagCross; ++S) {
    auto F = std::make_unique<TVLKFillObject>(nullptr);
    F->SetStyle(sfBrush);
    F->Brush()->SetColor(clNavy);
    F->Brush()->SetStyle(static_cast<TBrushStyle>(S));
    Fills.push_back(std::move(F));
  }
  Sheet->SetOnPaint([&](TObject*) {
    for (std::size_t I = 0; I < Fills.size(); ++I) {
      const Integer X = 4 + static_cast<Integer>(I) * 42;
      Fills[I]->FillCanvas(Sheet->Canvas(), {X, 4, X + 38, 36}, clWhite);
    }
  });
  Sheet->Invalidate();
  ExpectReviewedSheet(Sheet.get(), "hatches");
  Sheet->SetOnPaint(nullptr);
}
