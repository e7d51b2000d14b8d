// The paint pipeline: one painter per paint bracket, damage reported as drawn, no stale
// surface after a layout change, scrolling by moving pixels.
#include <gtest/gtest.h>

#include <QImage>

#include "Forms.h"
#include "Graphics.h"

namespace {
// A grid-like control: text and lines per cell.
class TCells : public TCustomControl {
public:
  TCells(TComponent* AOwner, int ACols, int ARows)
      : TCustomControl(AOwner), Cols(ACols), Rows(ARows) {}
  int Cols, Rows;
  std::vector<TRect> PaintClips;

protected:
  void Paint() override {
    PaintClips.push_back(Canvas()->ClipRect());
    for (int R = 0; R < Rows; ++R)
      for (int C = 0; C < Cols; ++C) {
        TRect Cell{C * 20, R * 10, C * 20 + 20, R * 10 + 10};
        Canvas()->TextRect(Cell, Cell.Left + 1, Cell.Top, u"x");
        Canvas()->MoveTo(Cell.Right - 1, Cell.Top);
        Canvas()->LineTo(Cell.Right - 1, Cell.Bottom);
        Canvas()->MoveTo(Cell.Left, Cell.Bottom - 1);
        Canvas()->LineTo(Cell.Right, Cell.Bottom - 1);
      }
  }
};

// A canvas on an image of its own that records what its primitives report as changed.
class TRecordingCanvas : public TCanvas {
public:
  explicit TRecordingCanvas(QImage* I, TRect AClip) : Image(I), Clip(AClip) {}
  TCanvasSurface Surface() const override { return {Image, {0, 0}, Clip, {}}; }
  void SurfaceChanged(const TRect& R) override { Changed.push_back(R); }
  QImage* Image;
  TRect Clip;
  std::vector<TRect> Changed;
};

bool SameRect(const TRect& A, const TRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}
}  // namespace

TEST(PaintPipeline, OnePainterServesEveryPrimitiveOfAPaint) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetClientSize(320, 200);
  auto* Grid = new TCells(&F, 12, 20);  // 240 cells, 720 primitives
  Grid->SetParent(&F);
  Grid->SetBounds(0, 0, 240, 200);
  F.Show();
  F.FlushPaint();
  UInt64 Before = PaintersBegun();
  Grid->Repaint();
  // Background and paint of the form and of the control, not one per primitive.
  EXPECT_LE(PaintersBegun() - Before, 4u);
  EXPECT_EQ(Grid->Canvas()->Pixels(19, 5), ColorToRGB(clBlack));  // a cell line was drawn
}

TEST(PaintPipeline, PrimitivesReportOnlyWhatTheyTouched) {
  Application->Initialize();
  QImage Img(60, 40, QImage::Format_RGB32);
  TRecordingCanvas C(&Img, {0, 0, 30, 30});
  C.TextRect({5, 5, 50, 20}, 5, 5, u"wide text");
  C.Brush()->SetColor(clRed);
  C.FillRect({-5, 25, 10, 35});
  C.Ellipse(2, 2, 8, 8);
  C.Polygon({{20, 20}, {25, 22}, {22, 26}});
  ASSERT_GE(C.Changed.size(), 4u);
  EXPECT_TRUE(SameRect(C.Changed[0], {5, 5, 30, 20}));  // the rectangle within the clip
  EXPECT_TRUE(SameRect(C.Changed[1], {0, 25, 10, 30}));
  EXPECT_TRUE(SameRect(C.Changed[2], {2, 2, 9, 9}));
  EXPECT_TRUE(
      SameRect(C.Changed.back(), {20, 20, 26, 27}));  // the polygon's outline lines before it
  for (const TRect& R : C.Changed) {
    TRect In;
    EXPECT_TRUE(IntersectRect(In, R, C.Clip) && SameRect(In, R));
  }
}

TEST(PaintPipeline, ALayoutChangeBetweenTwoDrawingsLeavesNoStaleSurface) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetClientSize(100, 100);
  auto* Box = new TCells(&F, 0, 0);
  Box->SetParent(&F);
  Box->SetBounds(10, 10, 20, 20);
  F.Show();
  F.FlushPaint();
  Box->Canvas()->Pixels(0, 0);  // the surface is computed and kept
  Box->SetBounds(50, 50, 20, 20);
  Box->Canvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(F.Canvas()->Pixels(50, 50), ColorToRGB(clRed));
  EXPECT_NE(F.Canvas()->Pixels(10, 10), ColorToRGB(clRed));
}

TEST(PaintPipeline, ScrollingMovesPixelsAndRepaintsOnlyTheExposedStrip) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetClientSize(100, 100);
  auto* Grid = new TCells(&F, 2, 6);
  Grid->SetParent(&F);
  Grid->SetBounds(0, 0, 40, 60);
  F.Show();
  F.FlushPaint();
  Grid->Canvas()->SetPixels(5, 20, clRed);
  Grid->PaintClips.clear();
  Grid->ScrollBy(0, -10);
  EXPECT_EQ(Grid->Canvas()->Pixels(5, 10), ColorToRGB(clRed));  // moved up by 10
  F.FlushPaint();
  ASSERT_EQ(Grid->PaintClips.size(), 1u);
  EXPECT_TRUE(SameRect(Grid->PaintClips[0], {0, 50, 40, 60}));
  Grid->PaintClips.clear();
  Grid->ScrollBy(5, 0);
  EXPECT_EQ(Grid->Canvas()->Pixels(10, 10), ColorToRGB(clRed));
  F.FlushPaint();
  ASSERT_EQ(Grid->PaintClips.size(), 1u);
  EXPECT_TRUE(SameRect(Grid->PaintClips[0], {0, 0, 5, 60}));
}

namespace {
class TTwoFills : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect({0, 0, 10, 10});
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect({10, 10, 20, 20});
    Canvas()->TextRect({0, 10, 10, 20}, 0, 10, u"W");
  }
};
}  // namespace

TEST(PaintPipeline, TheSharedPainterClipsAndPlacesEveryCallOfATranslatedCanvas) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetClientSize(100, 100);
  auto* C = new TTwoFills(&F);
  C->SetParent(&F);
  C->SetBounds(30, 30, 20, 20);
  F.Show();
  F.FlushPaint();
  TCanvas* FC = F.Canvas();
  EXPECT_EQ(FC->Pixels(30, 30), ColorToRGB(clRed));
  EXPECT_EQ(FC->Pixels(39, 39), ColorToRGB(clRed));
  EXPECT_EQ(FC->Pixels(40, 40), ColorToRGB(clBlue));
  EXPECT_EQ(FC->Pixels(49, 49), ColorToRGB(clBlue));
  EXPECT_NE(FC->Pixels(29, 29), ColorToRGB(clRed));
  EXPECT_NE(FC->Pixels(50, 50), ColorToRGB(clBlue));
  bool Text = false;
  for (int Y = 40; Y < 50; ++Y)
    for (int X = 30; X < 40; ++X) Text = Text || FC->Pixels(X, Y) == ColorToRGB(clWindowText);
  EXPECT_TRUE(Text);
}

// What a shown form's controls asked to have painted while its window was away (between
// destroying the window and making it again) is painted once the new window exists, without
// waiting for a later change.
TEST(PaintPipeline, WhatWasDirtyBeforeTheWindowIsPaintedOnceItExists) {
  struct TRemadeForm : TForm {
    using TForm::TForm;
    using TForm::DestroyHandle;
  };
  Application->Initialize();
  TRemadeForm F(nullptr);
  F.SetClientSize(100, 60);
  auto* Box = new TCells(&F, 2, 2);
  Box->SetParent(&F);
  Box->SetBounds(10, 10, 40, 20);
  F.Show();
  F.FlushPaint();
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  F.DestroyHandle();
  ASSERT_FALSE(F.HandleAllocated());
  Box->PaintClips.clear();
  Box->SetBounds(50, 30, 40, 20);  // asks for its old and its new place while no window exists
  F.HandleNeeded();
  for (int i = 0; i < 5 && Box->PaintClips.empty(); ++i) Application->ProcessMessages();
  EXPECT_FALSE(Box->PaintClips.empty());
  // The first cell's right line, at the control's own column 19 of its new place.
  EXPECT_EQ(F.Canvas()->Pixels(50 + 19, 30 + 5), ColorToRGB(clBlack));
}
