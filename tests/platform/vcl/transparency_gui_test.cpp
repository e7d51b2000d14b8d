// Transparent windowed children: csParentBackground shows the parent's drawing and its graphic
// controls through the child; csOpaque leaves the background alone; else the child's colour.
#include <gtest/gtest.h>

#include <QImage>

#include "Forms.h"

namespace {
// A parent drawing a hatch: 1-px diagonal lines every 4 pixels on yellow.
class THatched : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  static TColor At(Integer X, Integer Y) { return (X + Y) % 4 == 0 ? clNavy : clYellow; }

protected:
  void Paint() override {
    TCanvas* C = Canvas();
    TRect R = C->ClipRect();
    for (Integer Y = R.Top; Y < R.Bottom; ++Y)
      for (Integer X = R.Left; X < R.Right; ++X) C->SetPixels(X, Y, At(X, Y));
  }
};

// A red square without a window, on the parent.
class TRedSquare : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(ClientRect());
  }
};

// A windowed child that paints nothing itself (a frame at most).
class TGlass : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  int Paints = 0;

protected:
  void Paint() override { ++Paints; }
};
}  // namespace

TEST(Transparency, ParentBackgroundShowsTheHatchPixelExact) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* P = new THatched(&F);
  P->SetParent(&F);
  P->SetBounds(10, 10, 200, 120);
  auto* Sq = new TRedSquare(&F);
  Sq->SetParent(P);
  Sq->SetBounds(40, 30, 20, 20);
  struct Case {
    TControlStyle Add, Remove;
    int Expect;  // 0 hatch (and the square), 1 untouched, 2 the child's colour
  } Cases[] = {
      {{csParentBackground}, {csOpaque}, 0},
      {{csParentBackground, csOpaque}, {}, 1},
      {{}, {csParentBackground, csOpaque}, 2},
  };
  for (const Case& C : Cases) {
    auto* G = new TGlass(&F);
    G->SetParent(P);
    G->SetBounds(50, 40, 60, 50);  // over part of the square
    G->SetColor(clLime);
    G->SetControlStyle((G->ControlStyle() + C.Add) - C.Remove);
    F.Show();
    F.FlushPaint();
    // Paint the child's area black in the image, then repaint the child alone.
    {
      TControlCanvas K(G);
      K.Brush()->SetColor(clBlack);
      K.FillRect(G->ClientRect());
    }
    int Before = G->Paints;
    G->Repaint();
    EXPECT_EQ(G->Paints, Before + 1);
    TPoint O = G->FormClientOrigin();
    QImage* Img = F.BackingImage();
    int Wrong = 0;
    for (Integer Y = 0; Y < 50; ++Y)
      for (Integer X = 0; X < 60; ++X) {
        // Parent coordinates of the pixel.
        Integer PX = X + 50, PY = Y + 40;
        TColor Want;
        if (C.Expect == 0)
          Want = PX >= 40 && PX < 60 && PY >= 30 && PY < 50 ? clRed : THatched::At(PX, PY);
        else if (C.Expect == 1)
          Want = clBlack;
        else
          Want = clLime;
        QRgb Px = Img->pixel(O.X + X, O.Y + Y);
        Integer Got = RGB(qRed(Px), qGreen(Px), qBlue(Px));
        if (Got != ColorToRGB(Want)) ++Wrong;
      }
    EXPECT_EQ(Wrong, 0) << C.Expect;
    delete G;
  }
  // Outside the child nothing changed: the square's other part is still red.
  TPoint O = P->FormClientOrigin();
  QRgb Px = F.BackingImage()->pixel(O.X + 41, O.Y + 31);
  EXPECT_EQ(RGB(qRed(Px), qGreen(Px), qBlue(Px)), ColorToRGB(clRed));
}
