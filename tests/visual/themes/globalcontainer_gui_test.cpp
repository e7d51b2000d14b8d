// The global container and the image-list access routines: plain platform image lists against
// library ones, global identifiers in component streams, and the design-time mirror of a
// container's lists into the global container.
#include <gtest/gtest.h>

#include <QImage>

#include "ComponentStreams.h"
#include "VLKContainer.h"
#include "VLKGraphUtils.h"
#include "VLKGraphUtilsText.h"

namespace {

constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Pink = 0xFF00FF,
                 Grey = 0x808080;

std::unique_ptr<TBitmap> Solid(Integer W, Integer H, TColor C) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(C);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

// A plain 4 x 4 image list of three pictures (red, green, blue), each with a pink frame that
// is masked out.
std::unique_ptr<TImageList> Plain() {
  auto L = std::make_unique<TImageList>(nullptr);
  L->SetSize(4, 4);
  for (TColor C : {Red, Green, Blue}) {
    auto B = Solid(4, 4, Pink);
    B->Canvas()->Brush()->SetColor(C);
    B->Canvas()->FillRect({1, 1, 3, 3});
    L->AddMasked(B.get(), Pink);
  }
  return L;
}

// Empties the global container's lists when a test ends.
struct GlobalReset {
  ~GlobalReset() {
    VLKContainer->BitmapList()->Clear();
    VLKContainer->ImageList()->Clear();
    VLKContainer->StringList()->Clear();
    VLKContainer->WaveList()->Clear();
  }
};

}  // namespace

TEST(ImageListAccess, PlainLists) {
  auto L = Plain();
  struct Case {
    Integer L, I;
    bool Valid;
  } Cases[] = {{0, 2, true}, {5, 2, true}, {0, 3, false}, {0, -1, false}};
  for (const Case& C : Cases) EXPECT_EQ(VLKIMLIsValidItem(L.get(), C.L, C.I), C.Valid);
  EXPECT_FALSE(VLKIMLIsValidItem(nullptr, 0, 0));
  EXPECT_EQ(VLKIMLItemRect(L.get(), 3, 9), (TRect{0, 0, 4, 4}));
  EXPECT_EQ(VLKIMLItemRect(nullptr, 0, 0), TRect{});
  EXPECT_EQ(VLKIMLPalette(L.get(), 0), 0);
  EXPECT_EQ(VLKIMLPalette(nullptr, 0), 0);
  EXPECT_FALSE(VLKIsCollectionImageList(L.get()));
  EXPECT_FALSE(VLKIsCollectionImageList(nullptr));

  // A picture copied out of a plain list shows the default background where it is masked.
  TBitmap B;
  VLKIMLItemBitmap(L.get(), 0, 1, &B, clNone);
  ASSERT_EQ(B.Width(), 4);
  EXPECT_EQ(B.Canvas()->Pixels(0, 3), VLKDefaultImageListTransparentColor);
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), Green);
  EXPECT_EQ(B.TransparentColor(), VLKDefaultImageListTransparentColor);
  VLKIMLItemBitmap(L.get(), 0, 1, &B, Grey);
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), Grey);
  EXPECT_EQ(B.TransparentColor(), Grey);
  VLKIMLItemBitmap(L.get(), 0, 1, nullptr, Grey);  // no bitmap: nothing

  // ClipDraw draws picture I; a picture outside the list draws nothing.
  auto T = Solid(8, 8, Grey);
  VLKIMLClipDraw(T->Canvas(), {2, 2, 6, 6}, 0, 0, clNone, L.get(), 0, 2);
  EXPECT_EQ(T->Canvas()->Pixels(3, 3), Blue);
  auto U = Solid(8, 8, Grey);
  VLKIMLClipDraw(U->Canvas(), {2, 2, 6, 6}, 0, 0, clNone, L.get(), 0, 3);
  VLKIMLClipDraw(U->Canvas(), {2, 2, 6, 6}, 0, 0, clNone, nullptr, 0, 0);
  for (Integer Y = 0; Y < 8; ++Y)
    for (Integer X = 0; X < 8; ++X) ASSERT_EQ(U->Canvas()->Pixels(X, Y), Grey);
}

// A 32-bit plain list whose picture carries its own alpha: a pink frame masked out, one
// half-transparent blue pixel and one opaque black one. Copied out with alpha, the picture keeps
// it as it is: 32 bits, alpha 0 where masked, 128 at the half-transparent pixel, and drawn by its
// alpha over white the frame shows white, the black pixel stays black and the blue one is mixed
// with the white. Without alpha the masked part shows the fill colour (or the list's own
// background colour, which the list paints there), and the fill colour is the transparent colour.
TEST(ImageListAccess, PlainListsCopyPicturesWithTheirAlpha) {
  struct Case {
    TColorDepth Depth;
    TColor Bk;
    TDrawingStyle Style;
    bool Alpha;
    TColor Masked;
  } Cases[] = {
      {cd32Bit, clNone, dsNormal, true, clBlack},     // no background colour
      {cd32Bit, Red, dsTransparent, true, clBlack},   // a transparent drawing style
      {cd32Bit, Red, dsNormal, false, Red},           // a background colour drawn normally
      {cd24Bit, clNone, dsTransparent, false, Grey},  // not 32 bits
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "depth " << C.Depth << ", style " << C.Style);
    TImageList L(nullptr);
    L.SetSize(4, 4);
    L.SetColorDepth(C.Depth);
    L.SetBkColor(C.Bk);
    L.SetDrawingStyle(C.Style);
    auto P = Solid(4, 4, Pink);
    P->Canvas()->Brush()->SetColor(Green);
    P->Canvas()->FillRect({1, 1, 3, 3});
    P->Canvas()->SetPixels(1, 2, clBlack);
    *P->Image() = P->Image()->convertToFormat(QImage::Format_ARGB32);
    P->Image()->setPixel(2, 2, qRgba(0, 0, 255, 128));
    L.AddMasked(P.get(), Pink);

    TBitmap B;
    B.SetTransparentColor(Pink);  // left from an earlier use of the bitmap
    VLKIMLItemBitmap(&L, 0, 0, &B, Grey);
    ASSERT_EQ(B.Width(), 4);
    EXPECT_EQ(B.Canvas()->Pixels(1, 1), Green);
    EXPECT_EQ(B.Canvas()->Pixels(1, 2), clBlack);
    if (C.Alpha) {
      EXPECT_EQ(B.PixelFormat(), pf32bit);
      ASSERT_TRUE(B.HasAlpha());
      EXPECT_EQ(qAlpha(B.Image()->pixel(0, 0)), 0);
      EXPECT_EQ(qAlpha(B.Image()->pixel(3, 3)), 0);
      EXPECT_EQ(qAlpha(B.Image()->pixel(1, 2)), 255);
      EXPECT_EQ(B.Image()->pixel(2, 2), qRgba(0, 0, 255, 128));
      EXPECT_EQ(B.TransparentColor(), clBlack);  // automatic: the bottom-left pixel
      TVLKGlyphTransp T;
      ASSERT_TRUE(VLKGlyphTranspTrySetAlpha(T, &B));
      auto W = Solid(4, 4, clWhite);
      VLKBmpDrawExt(W->Canvas(), {0, 0, 4, 4}, B.Canvas(), {0, 0, 4, 4}, T);
      EXPECT_EQ(W->Canvas()->Pixels(0, 0), clWhite);
      EXPECT_EQ(W->Canvas()->Pixels(1, 1), Green);
      EXPECT_EQ(W->Canvas()->Pixels(1, 2), clBlack);
      EXPECT_EQ(W->Canvas()->Pixels(2, 2), 0xFF7F7F);  // half blue over white
      B.Canvas()->SetPixels(0, 3, Blue);
      EXPECT_EQ(B.TransparentColor(), Blue);
    } else {
      EXPECT_EQ(B.PixelFormat(), pfDevice);
      EXPECT_FALSE(B.HasAlpha());
      EXPECT_EQ(B.Canvas()->Pixels(0, 0), C.Masked);
      EXPECT_EQ(B.TransparentColor(), Grey);
      B.Canvas()->SetPixels(0, 3, Blue);
      EXPECT_EQ(B.TransparentColor(), Grey);  // set, not automatic
    }
  }
}

TEST(ImageListAccess, LibraryListsAnswerThemselves) {
  TVLKImageList L(nullptr);
  auto* S = L.Items(L.Add());
  S->SetWidth(4);
  S->SetHeight(4);
  auto R = Solid(4, 4, Red);
  S->Add(R.get(), nullptr);
  S->Add(R.get(), nullptr);
  EXPECT_TRUE(VLKIMLIsValidItem(&L, 0, 1));
  EXPECT_FALSE(VLKIMLIsValidItem(&L, 1, 0));  // no second entry
  EXPECT_EQ(VLKIMLItemRect(&L, 0, 1), (TRect{4, 0, 8, 4}));
  TBitmap B;
  VLKIMLItemBitmap(&L, 0, 1, &B, clNone);
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), Red);
  auto T = Solid(8, 8, Grey);
  VLKIMLClipDraw(T->Canvas(), {0, 0, 4, 4}, 0, 0, clNone, &L, 0, 0);
  EXPECT_EQ(T->Canvas()->Pixels(1, 1), Red);
  EXPECT_EQ(T->Canvas()->Pixels(5, 5), Grey);
}

TEST(GlobalContainer, IdentifiersInStreams) {
  ASSERT_NE(VLKContainer, nullptr);
  TVLKImageList Other(nullptr);
  TMemoryStream M;
  {
    TWriter W(&M);
    VLKWriteGlobalIdent(&W, VLKContainer->BitmapList());
    VLKWriteGlobalIdent(&W, &Other);  // nothing
    VLKWriteGlobalIdent(&W, nullptr);
    VLKWriteGlobalIdent(&W, VLKContainer->ImageList());
    W.WriteString(u"elsewhere");
  }
  M.SetPosition(0);
  TReader R(&M);
  EXPECT_EQ(VLKReadGlobalIdent(&R), VLKContainer->BitmapList());
  EXPECT_EQ(VLKReadGlobalIdent(&R), VLKContainer->ImageList());
  EXPECT_EQ(VLKReadGlobalIdent(&R), nullptr);
  EXPECT_TRUE(VLKIsGlobalIdent(VLKContainer->BitmapList()));
  EXPECT_TRUE(VLKIsGlobalIdent(VLKContainer->ImageList()));
  EXPECT_FALSE(VLKIsGlobalIdent(&Other));
  EXPECT_FALSE(VLKIsGlobalIdent(nullptr));
}

TEST(GlobalContainer, DesignTimeChangesAreMirrored) {
  GlobalReset Reset;
  TVLKContainer C(nullptr);
  auto G = Solid(2, 2, Green);
  // At run time the global lists are not touched.
  C.BitmapList()->Items(C.BitmapList()->Add())->SetBitmap(G.get());
  EXPECT_EQ(VLKContainer->BitmapList()->Count(), 0);
  // At design time every change of a list makes the global list of its kind an equal copy.
  C.SetDesigning(true);
  C.BitmapList()->Add();
  ASSERT_EQ(VLKContainer->BitmapList()->Count(), 2);
  EXPECT_EQ(VLKContainer->BitmapList()->Items(0)->GetBitmap()->Canvas()->Pixels(0, 0), Green);
  C.StringList()->Add();
  EXPECT_EQ(VLKContainer->StringList()->Count(), 1);
  EXPECT_EQ(VLKContainer->ImageList()->Count(), 0);
  // The container's own notification follows.
  int Changes = 0;
  C.SetOnChange([&](TObject*) { ++Changes; });
  C.WaveList()->Add();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(VLKContainer->WaveList()->Count(), 1);
  // The setters copy into the owned lists.
  TVLKStringList Src(nullptr);
  Src.Add();
  Src.Add();
  TVLKStringList* Owned = C.StringList();
  C.SetStringList(&Src);
  EXPECT_EQ(C.StringList(), Owned);
  EXPECT_EQ(Owned->Count(), 2);
}
