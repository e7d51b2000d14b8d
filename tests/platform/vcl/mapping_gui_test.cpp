// The canvas's mapping modes, pixel by pixel on a bitmap: under the mirror x -> W - x a logical
// pixel column x lands on device column W - 1 - x, rectangles land on [W - R, W - L), clip calls
// take and answer logical coordinates, texts and pictures are placed by their mapped rectangle
// and drawn upright.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "bitmap_fixture.h"
#include "Blits.h"
#include "Forms.h"
#include "Graphics.h"
#include "ImgList.h"

namespace {

// The device pixels of a bitmap as rows of '#' (black) and '.' (anything else).
std::vector<std::string> Device(const TBitmap& B) {
  std::vector<std::string> Rows;
  for (Integer Y = 0; Y < B.Height(); ++Y) {
    std::string Row;
    for (Integer X = 0; X < B.Width(); ++X)
      Row += (B.Image()->pixel(X, Y) & 0xFFFFFF) == 0 ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

// x -> W - x, y unchanged.
void Mirror(TCanvas* C, Integer W, Integer H) {
  // Trace for W = 8: device x = (x - 8) * 8 / -8 = 8 - x, so logical 1 lands at 7. The viewport
  // origin is not set here; the canvas's own origin is used, which starts at zero on a new bitmap.
  SetMapMode(C, MM_ANISOTROPIC);
  SetWindowOrgEx(C, W, 0, nullptr);
  SetWindowExtEx(C, -W, H, nullptr);
  SetViewportExtEx(C, W, H, nullptr);
}

// The extents are not reset here because switching to MM_TEXT already puts them back to 1:1, as
// the last test checks.
void Identity(TCanvas* C) {
  SetMapMode(C, MM_TEXT);
  SetWindowOrgEx(C, 0, 0, nullptr);
  SetViewportOrgEx(C, 0, 0, nullptr);
}

// Compares the whole QImage, so the format as well as every pixel must match.
bool SameImage(const TBitmap& A, const TBitmap& B) { return *A.Image() == *B.Image(); }

// Counts any non-white pixel, including the yellow background and coloured picture pixels, unlike
// Device, which only counts black.
bool AnyInk(const TBitmap& B) {
  for (Integer Y = 0; Y < B.Height(); ++Y)
    for (Integer X = 0; X < B.Width(); ++X)
      if ((B.Image()->pixel(X, Y) & 0xFFFFFF) != 0xFFFFFF) return true;
  return false;
}
}  // namespace

TEST(CanvasMapping, MirroredPrimitivesLandOnTheMirroredPixels) {
  Application->Initialize();
  struct Case {
    const char* Name;
    std::function<void(TCanvas*)> Draw;  // logical coordinates, under the mirror
    std::vector<std::string> Expected;   // device pixels of an 8 x 4 bitmap
  };
  // Both pen and brush are set so that fills and outlines come out black.
  auto Black = [](TCanvas* C) {
    C->Brush()->SetColor(clBlack);
    C->Pen()->SetColor(clBlack);
  };
  const std::vector<Case> Cases = {
      {"FillRect [1,4) lands on [4,7)",
       [&](TCanvas* C) {
         Black(C);
         // The right and bottom edges are exclusive: logical columns 1..3 map to device [8 - 4, 8
         // - 1) = [4, 7), and rows 1 and 2.
         C->FillRect({1, 1, 4, 3});
       },
       {"........", "....###.", "....###.", "........"}},
      {"FillRect touching the left edge lands at the right edge",
       [&](TCanvas* C) {
         Black(C);
         C->FillRect({0, 0, 1, 4});
       },
       {".......#", ".......#", ".......#", ".......#"}},
      {"FrameRect",
       [&](TCanvas* C) {
         Black(C);
         // The 3 x 3 frame at logical [0, 3) lands on device columns 5..7, and its hollow middle
         // is device column 6, row 1.
         C->FrameRect({0, 0, 3, 3});
       },
       {".....###", ".....#.#", ".....###", "........"}},
      {"horizontal line: pixels 1..3 land on 4..6",
       [&](TCanvas* C) {
         Black(C);
         C->MoveTo(1, 1);
         // LineTo leaves out its end point, so logical pixels 1, 2 and 3 are drawn; they land on
         // device columns 6, 5 and 4.
         C->LineTo(4, 1);
       },
       {"........", "....###.", "........", "........"}},
      {"vertical line at x = 2 lands on column 5",
       [&](TCanvas* C) {
         Black(C);
         C->MoveTo(2, 0);
         // Rows 0..2 are drawn and the end row 3 is not; column 8 - 1 - 2 = 5.
         C->LineTo(2, 3);
       },
       {".....#..", ".....#..", ".....#..", "........"}},
      {"Rectangle: outline and fill agree",
       [&](TCanvas* C) {
         Black(C);
         // With a white brush only the pen's outline is black, so a fill shifted against the
         // outline would show up as a stray black column.
         C->Brush()->SetColor(clWhite);
         C->Rectangle(0, 0, 4, 3);
       },
       {"....####", "....#..#", "....####", "........"}},
      {"Polygon: fill and outline agree",
       [&](TCanvas* C) {
         Black(C);
         // The corners at 0 and 2 are inclusive for the outline, so three columns, logical 0..2,
         // are black; they land on device 5..7.
         C->Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
       },
       {".....###", ".....###", ".....###", "........"}},
      {"single pixels at both ends",
       [](TCanvas* C) {
         // Logical column 0 is device column 7, and logical column 7 is device column 0.
         C->SetPixels(0, 0, clBlack);
         C->SetPixels(7, 3, clBlack);
       },
       {".......#", "........", "........", "#......."}},
      {"clip: IntersectClipRect [0,2) keeps device columns 6 and 7",
       [&](TCanvas* C) {
         Black(C);
         // The clip rectangle is given in logical coordinates: [0, 2) becomes device [6, 8).
         C->IntersectClipRect({0, 0, 2, 4});
         C->FillRect({0, 0, 8, 4});
       },
       {"......##", "......##", "......##", "......##"}},
      {"clip: ExcludeClipRect [0,2) leaves device columns 6 and 7",
       [&](TCanvas* C) {
         Black(C);
         C->ExcludeClipRect({0, 0, 2, 4});
         C->FillRect({0, 0, 8, 4});
       },
       {"######..", "######..", "######..", "######.."}},
      {"clip: SelectClipRect [1,3) x [1,3)",
       [&](TCanvas* C) {
         Black(C);
         TRect R{1, 1, 3, 3};
         // Logical [1, 3) becomes device columns [5, 7) in rows 1 and 2.
         C->SelectClipRect(&R);
         C->FillRect({0, 0, 8, 4});
       },
       {"........", ".....##.", ".....##.", "........"}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    // Each case gets a new white bitmap, so no drawing, clip or mapping carries over to the next
    // case.
    auto B = WhiteBitmap(8, 4);
    Mirror(B->Canvas(), 8, 4);
    K.Draw(B->Canvas());
    EXPECT_EQ(Device(*B), K.Expected);
    B->Canvas()->SelectClipRect(nullptr);
  }
}

TEST(CanvasMapping, ReadsAndClipQueriesAnswerInLogicalCoordinates) {
  Application->Initialize();
  auto B = WhiteBitmap(8, 4);
  TCanvas* C = B->Canvas();
  Mirror(C, 8, 4);
  C->SetPixels(1, 2, clRed);
  // The read-back goes through the same mapping, so the logical point returns the colour written
  // to it.
  EXPECT_EQ(C->Pixels(1, 2), ColorToRGB(clRed));
  EXPECT_EQ(B->Image()->pixel(6, 2) & 0xFFFFFFu, 0xFF0000u);  // red in the image's own order
  // Logical 6 is device column 1, which stays white.
  EXPECT_EQ(C->Pixels(6, 2), ColorToRGB(clWhite));

  // The unclipped box is the whole bitmap, and it is the same under the mirror.
  EXPECT_EQ(C->ClipRect(), (TRect{0, 0, 8, 4}));
  C->IntersectClipRect({0, 1, 3, 4});
  EXPECT_EQ(C->ClipRect(), (TRect{0, 1, 3, 4}));
  TRect Box;
  EXPECT_EQ(C->GetClipBox(Box), 2);
  EXPECT_EQ(Box, (TRect{0, 1, 3, 4}));
  std::vector<TRect> Rects;
  ASSERT_TRUE(C->GetClipRects(Rects));
  ASSERT_EQ(Rects.size(), 1u);
  EXPECT_EQ(Rects[0], (TRect{0, 1, 3, 4}));
  // The clip stays where it was put when the mapping goes back to the identity.
  Identity(C);
  // The logical [0, 3) clip had been device [5, 8); read through the identity it shows those
  // device columns.
  EXPECT_EQ(C->ClipRect(), (TRect{5, 1, 8, 4}));
  C->SelectClipRect(nullptr);
}

TEST(CanvasMapping, TextsAndPicturesAreUprightAtTheMirroredPlace) {
  Application->Initialize();
  const Integer W = 60, H = 20;
  // The red top-left and blue bottom-right pixels make the picture asymmetric, so a horizontally
  // flipped copy would not match the reference.
  auto Picture = WhiteBitmap(3, 2);
  Picture->Canvas()->SetPixels(0, 0, clRed);  // an asymmetric picture
  Picture->Canvas()->SetPixels(2, 1, clBlue);
  TImageList Images(nullptr);
  Images.SetSize(3, 2);
  Images.Add(Picture.get(), nullptr);
  struct Case {
    const char* Name;
    std::function<void(TCanvas*)> Mapped;     // under the mirror
    std::function<void(TCanvas*)> Reference;  // the same at the mirrored place, no mapping
  };
  // The text width is measured on an unmapped canvas and is used to place each reference's text by
  // hand.
  const Integer TW = WhiteBitmap(1, 1)->Canvas()->TextWidth(u"Ab");
  // Each reference puts the drawing where the mirrored one should land. For example, TextOut at
  // logical x = 2 starts at device 58 and is drawn upright to its left, so the reference starts at
  // 58 - TW; Draw at 1 covers logical [1, 4), which is device [56, 59), so the reference draws at
  // W - 4.
  const std::vector<Case> Cases = {
      {"TextOut", [](TCanvas* C) { C->TextOut(2, 1, u"Ab"); },
       [&](TCanvas* C) { C->TextOut(W - 2 - TW, 1, u"Ab"); }},
      {"TextRect",
       [](TCanvas* C) { C->TextRect({1, 1, 30, 18}, 3, 2, u"Ab"); },
       [&](TCanvas* C) { C->TextRect({W - 30, 1, W - 1, 18}, W - 3 - TW, 2, u"Ab"); }},
      {"ExtTextOut with right reference alignment and an opaque rectangle",
       [](TCanvas* C) {
         C->SetTextAlign(TA_RIGHT);
         TRect R{0, 0, 20, 16};
         // Right-aligned at logical 20, the text covers logical [20 - TW, 20), which is device
         // [40, 40 + TW). The opaque box [0, 20) becomes device [40, 60).
         C->ExtTextOut(20, 2, ETO_OPAQUE, &R, u"Ab");
       },
       [&](TCanvas* C) {
         C->SetTextAlign(TA_RIGHT);
         TRect R{W - 20, 0, W, 16};
         C->ExtTextOut(W - 20 + TW, 2, ETO_OPAQUE, &R, u"Ab");
       }},
      {"DrawText left-aligned",
       [](TCanvas* C) {
         TRect R{2, 2, 30, 18};
         // The rectangle maps to device [30, 58), and the text stays left-aligned inside it; it is
         // not flipped to the right.
         DrawText(C, u"Ab", -1, R, DT_LEFT | DT_SINGLELINE);
       },
       [&](TCanvas* C) {
         TRect R{W - 30, 2, W - 2, 18};
         DrawText(C, u"Ab", -1, R, DT_LEFT | DT_SINGLELINE);
       }},
      {"Draw of a bitmap", [&](TCanvas* C) { C->Draw(1, 1, Picture.get()); },
       [&](TCanvas* C) { C->Draw(W - 4, 1, Picture.get()); }},
      {"StretchDraw twice the size",
       [&](TCanvas* C) { C->StretchDraw({1, 1, 7, 5}, Picture.get()); },
       [&](TCanvas* C) { C->StretchDraw({W - 7, 1, W - 1, 5}, Picture.get()); }},
      {"BitBlt", [&](TCanvas* C) { BitBlt(C, 1, 1, 3, 2, Picture->Canvas(), 0, 0, SRCCOPY); },
       [&](TCanvas* C) { BitBlt(C, W - 4, 1, 3, 2, Picture->Canvas(), 0, 0, SRCCOPY); }},
      {"image list", [&](TCanvas* C) { Images.Draw(C, 1, 1, 0); },
       [&](TCanvas* C) { Images.Draw(C, W - 4, 1, 0); }},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto Mapped = WhiteBitmap(W, H), Reference = WhiteBitmap(W, H);
    // The yellow brush gives opaque backgrounds a colour, so they count as ink and must match as
    // well.
    Mapped->Canvas()->Brush()->SetColor(clYellow);
    Reference->Canvas()->Brush()->SetColor(clYellow);
    Mirror(Mapped->Canvas(), W, H);
    K.Mapped(Mapped->Canvas());
    K.Reference(Reference->Canvas());
    // Without this check, two blank images would pass SameImage.
    EXPECT_TRUE(AnyInk(*Reference));
    EXPECT_TRUE(SameImage(*Mapped, *Reference));
  }
}

TEST(CanvasMapping, ModesOriginsExtentsAndConversions) {
  Application->Initialize();
  auto B = WhiteBitmap(8, 4);
  TCanvas* C = B->Canvas();
  // A null canvas is refused with 0.
  EXPECT_EQ(SetMapMode(nullptr, MM_ANISOTROPIC), 0);
  EXPECT_EQ(GetMapMode(C), MM_TEXT);
  EXPECT_FALSE(C->Mapped());

  // MM_TEXT ignores the extents (and says yes); the origins still move.
  TSize OldExt;
  EXPECT_TRUE(SetWindowExtEx(C, -8, 4, &OldExt));
  EXPECT_EQ(OldExt, (TSize{1, 1}));
  TPoint P{3, 1};
  ASSERT_TRUE(LPtoDP(C, &P, 1));
  EXPECT_EQ(P, (TPoint{3, 1}));
  TPoint OldOrg;
  EXPECT_TRUE(SetViewportOrgEx(C, 2, 1, &OldOrg));
  EXPECT_EQ(OldOrg, (TPoint{0, 0}));
  C->Brush()->SetColor(clBlack);
  // With the viewport origin at (2, 1), logical (0, 0) lands on device column 2, row 1.
  C->FillRect({0, 0, 1, 1});
  EXPECT_EQ(Device(*B)[1], "..#.....");
  SetViewportOrgEx(C, 0, 0, nullptr);

  // Scaling 2:1.
  EXPECT_EQ(SetMapMode(C, MM_ANISOTROPIC), MM_TEXT);
  EXPECT_EQ(GetMapMode(C), MM_ANISOTROPIC);
  EXPECT_FALSE(SetViewportExtEx(C, 0, 2, nullptr));  // a zero extent is refused
  EXPECT_TRUE(SetViewportExtEx(C, 2, 2, &OldExt));
  EXPECT_EQ(OldExt, (TSize{1, 1}));
  B->Canvas()->Brush()->SetColor(clWhite);
  // The bitmap is wiped white under the identity, which also resets the extents to 1:1; the scale
  // is therefore set again below.
  Identity(C);
  C->FillRect({0, 0, 8, 4});
  SetMapMode(C, MM_ANISOTROPIC);
  SetViewportExtEx(C, 2, 2, nullptr);
  C->Brush()->SetColor(clBlack);
  // At 2:1, logical [1, 3) x [0, 1) becomes device columns [2, 6) and rows [0, 2).
  C->FillRect({1, 0, 3, 1});
  EXPECT_EQ(Device(*B), (std::vector<std::string>{"..####..", "..####..", "........", "........"}));

  // Back to MM_TEXT: the extents return to 1:1.
  EXPECT_EQ(SetMapMode(C, MM_TEXT), MM_ANISOTROPIC);
  EXPECT_FALSE(C->Mapped());
  EXPECT_EQ(SetMapMode(C, 7), MM_TEXT);  // another mode is taken as MM_TEXT
  EXPECT_EQ(GetMapMode(C), MM_TEXT);
  SetMapMode(C, MM_ANISOTROPIC);
  EXPECT_TRUE(SetWindowExtEx(C, 5, 5, &OldExt));
  EXPECT_EQ(OldExt, (TSize{1, 1}));

  // DPtoLP undoes LPtoDP: mirror, scale and a shifted origin.
  struct Mapping {
    const char* Name;
    TPoint WindowOrg, ViewportOrg;
    TSize WindowExt, ViewportExt;
  };
  const std::vector<Mapping> Mappings = {{"mirror", {80, 0}, {0, 0}, {-80, 40}, {80, 40}},
                                         {"scale 2:1", {0, 0}, {0, 0}, {1, 1}, {2, 2}},
                                         {"moved", {3, -2}, {10, 7}, {1, 1}, {1, 1}}};
  // Each mapping sets both origins and both extents, so nothing carries over from the previous
  // mapping.
  for (const Mapping& M : Mappings) {
    SCOPED_TRACE(M.Name);
    SetMapMode(C, MM_ANISOTROPIC);
    SetWindowOrgEx(C, M.WindowOrg.X, M.WindowOrg.Y, nullptr);
    SetViewportOrgEx(C, M.ViewportOrg.X, M.ViewportOrg.Y, nullptr);
    SetWindowExtEx(C, M.WindowExt.cx, M.WindowExt.cy, nullptr);
    SetViewportExtEx(C, M.ViewportExt.cx, M.ViewportExt.cy, nullptr);
    std::vector<TPoint> Points = {{0, 0}, {5, 3}, {-7, 11}, {79, 39}};
    std::vector<TPoint> Back = Points;
    ASSERT_TRUE(LPtoDP(C, Back.data(), static_cast<Integer>(Back.size())));
    // This check makes sure every mapping actually moves the points, so the round trip proves
    // something. The mirror's ratio of -1 and the 2:1 scale both give exact integers back.
    EXPECT_NE(Back, Points);
    ASSERT_TRUE(DPtoLP(C, Back.data(), static_cast<Integer>(Back.size())));
    EXPECT_EQ(Back, Points);
  }
  TPoint Mirrored{5, 3};
  // The mode is still MM_ANISOTROPIC from the last mapping. Trace: x = (5 - 80) * 80 / -80 = 75,
  // and y = 3 * 40 / 40 = 3.
  SetWindowOrgEx(C, 80, 0, nullptr);
  SetViewportOrgEx(C, 0, 0, nullptr);
  SetWindowExtEx(C, -80, 40, nullptr);
  SetViewportExtEx(C, 80, 40, nullptr);
  LPtoDP(C, &Mirrored, 1);
  EXPECT_EQ(Mirrored, (TPoint{75, 3}));
  Identity(C);
  EXPECT_FALSE(C->Mapped());
}
