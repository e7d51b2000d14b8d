// Image lists: the strip's bookkeeping (growth, the width limit, sizes, insert, delete, move),
// its pixels (masked drawing with the selection and focus patterns, the transparent colour,
// drawing through the bitmap painters), the stored record byte by byte, the list file, and
// damaged records.
#include <gtest/gtest.h>

#include <QImage>

#include "BitmapFormats.h"
#include "Blits.h"
#include "ExceptionText.h"
#include "TestSandbox.h"
#include "VLKBitmapList.h"
#include "VLKGraphUtils.h"
#include "VLKImageLists.h"
#include "VLKStreamUtils.h"

using testsupport::MessageOf;
using testsupport::TempDir;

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

// A 4 x 4 cell: pink border (the transparent colour), red 2 x 2 centre.
std::unique_ptr<TBitmap> Glyph(TColor Centre = Red) {
  auto B = Solid(4, 4, Pink);
  B->Canvas()->Brush()->SetColor(Centre);
  B->Canvas()->FillRect({1, 1, 3, 3});
  return B;
}

TBytes Bytes(TMemoryStream& M) {
  const Byte* P = static_cast<const Byte*>(M.Memory());
  return TBytes(P, P + M.Size());
}

Integer I32(const TBytes& B, std::size_t At) {
  return static_cast<Integer>(B[At] | B[At + 1] << 8 | B[At + 2] << 16 |
                              static_cast<Cardinal>(B[At + 3]) << 24);
}

std::unique_ptr<TVLKImageListItem> Strip(Integer W, Integer H) {
  return std::unique_ptr<TVLKImageListItem>(TVLKImageListItem::CreateSize(W, H));
}

// The colour of each cell's top-left pixel.
std::vector<TColor> CellColours(TVLKImageListItem* S) {
  std::vector<TColor> R;
  for (Integer i = 0; i < S->Count(); ++i) R.push_back(S->GetColorAtPoint({0, 0}, i));
  return R;
}

std::vector<Integer> Offsets(TVLKImageListItem* S) {
  std::vector<Integer> R;
  for (Integer i = 0; i < S->Count(); ++i) R.push_back(S->Info(i).Offset);
  return R;
}

}  // namespace

TEST(ImageStrip, GrowthByAllocBy) {
  auto S = Strip(16, 16);
  struct Step {
    Integer Index, StripWidth, Used;
  } Steps[] = {{0, 64, 16}, {1, 64, 32}, {2, 64, 48}, {3, 64, 64}, {4, 128, 80}};
  for (const Step& St : Steps) {
    EXPECT_EQ(S->Add(nullptr, nullptr), St.Index);
    EXPECT_EQ(S->GetImageBitmap()->Width(), St.StripWidth);
    EXPECT_EQ(S->Used(), St.Used);
    EXPECT_EQ(S->Info(St.Index).Offset, St.Index * 16);
  }
  auto Image = Solid(16, 16, Red);
  EXPECT_EQ(S->Add(nullptr, Image.get()), -1);  // a mask without image adds nothing
  EXPECT_EQ(S->Count(), 5);
  // A growth step that cannot be had is refused, however large the step.
  auto Huge = Strip(16, 16);
  Huge->SetAllocBy(0x7FFFFFFF);
  EXPECT_THROW(Huge->Add(nullptr, nullptr), EInvalidGraphicOperation);
  EXPECT_EQ(Huge->Count(), 0);
}

TEST(ImageStrip, SizesAreChecked) {
  struct Case {
    const char* Name;
    Integer W, H;
    bool Accepted;
  } Cases[] = {
      {"one cell", 16, 16, true},
      {"two cells wide", 32, 16, true},
      {"not a whole cell", 20, 16, false},
      {"wrong height", 16, 15, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto S = Strip(16, 16);
    auto B = Solid(C.W, C.H, Red);
    if (C.W > 16) {
      B->Canvas()->Brush()->SetColor(Blue);
      B->Canvas()->FillRect({16, 0, C.W, C.H});
    }
    if (C.Accepted) {
      EXPECT_EQ(S->Add(B.get(), nullptr), 0);
      EXPECT_EQ(S->Count(), 1);  // only the left cell is taken
      EXPECT_EQ(S->GetColorAtPoint({15, 15}, 0), Red);
    } else {
      EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { S->Add(B.get(), nullptr); }),
                u"Invalid image size");
      EXPECT_EQ(S->Count(), 0);
      EXPECT_EQ(S->Used(), 0);
    }
  }
  EXPECT_THROW(TVLKImageListItem::CreateSize(0, 16), EInvalidGraphicOperation);
  EXPECT_THROW(TVLKImageListItem::CreateSize(16, -1), EInvalidGraphicOperation);
  // A masked strip checks a given mask too.
  auto M = Strip(16, 16);
  M->SetMasked(true);
  auto Good = Solid(16, 16, Red), BadMask = Solid(8, 16, clWhite);
  EXPECT_THROW(M->Add(Good.get(), BadMask.get()), EInvalidGraphicOperation);
  EXPECT_EQ(M->Count(), 0);
}

TEST(ImageStrip, WidthLimitAndDeleteAtTheLimit) {
  auto S = Strip(16, 2);
  S->SetAllocBy(64);
  for (Integer i = 0; i < 2048; ++i) ASSERT_EQ(S->Add(nullptr, nullptr), i);
  EXPECT_EQ(S->GetImageBitmap()->Width(), 32768);
  EXPECT_EQ(S->Info(2047).Offset, 32752);
  // One more cell passes the limit: refused, the strip unchanged.
  auto B = Solid(16, 2, Red);
  EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { S->Add(B.get(), nullptr); }),
            u"Too many images");
  EXPECT_EQ(S->Count(), 2048);
  EXPECT_EQ(S->Used(), 32768);
  EXPECT_EQ(S->GetImageBitmap()->Width(), 32768);
  // Deleting from a full strip at the limit moves the cells within its width.
  auto C1 = Solid(16, 2, Green), Last = Solid(16, 2, Blue);
  S->Replace(1, C1.get(), nullptr);
  S->Replace(2047, Last.get(), nullptr);
  S->Delete(0);
  EXPECT_EQ(S->GetImageBitmap()->Width(), 32768);
  EXPECT_EQ(S->Count(), 2047);
  EXPECT_EQ(S->Used(), 32752);
  EXPECT_EQ(S->GetColorAtPoint({0, 0}, 0), Green);
  EXPECT_EQ(S->GetColorAtPoint({15, 1}, 2046), Blue);
  EXPECT_EQ(S->Info(2046).Offset, 32736);
  EXPECT_EQ(S->Add(B.get(), nullptr), 2047);  // room again
}

TEST(ImageStrip, InsertDeleteMoveKeepCellsAndOffsets) {
  auto S = Strip(16, 16);
  auto R = Solid(16, 16, Red), G = Solid(16, 16, Green), B = Solid(16, 16, Blue);
  S->Add(R.get(), nullptr);
  S->Add(G.get(), nullptr);
  S->Add(B.get(), nullptr);
  S->Delete(3);  // past the end: nothing
  EXPECT_EQ(S->Count(), 3);
  S->Delete(0);
  EXPECT_EQ(Offsets(S.get()), (std::vector<Integer>{0, 16}));
  EXPECT_EQ(CellColours(S.get()), (std::vector<TColor>{Green, Blue}));
  S->Insert(1, R.get(), nullptr);
  EXPECT_EQ(CellColours(S.get()), (std::vector<TColor>{Green, Red, Blue}));
  EXPECT_EQ(Offsets(S.get()), (std::vector<Integer>{0, 16, 32}));
  S->Insert(9, G.get(), nullptr);  // at or after the end: appended
  EXPECT_EQ(CellColours(S.get()), (std::vector<TColor>{Green, Red, Blue, Green}));
  S->Insert(0, nullptr, nullptr);  // no image: nothing
  EXPECT_EQ(S->Count(), 4);
  S->Move(2, 0);
  EXPECT_EQ(CellColours(S.get()), (std::vector<TColor>{Blue, Green, Red, Green}));
  EXPECT_EQ(Offsets(S.get()), (std::vector<Integer>{0, 16, 32, 48}));
  int Changes = 0;
  S->SetOnChange([&](TObject*) { ++Changes; });
  S->Move(1, 1);
  EXPECT_EQ(Changes, 0);
  S->Move(3, 1);
  EXPECT_EQ(Changes, 1);  // one notification for the whole move
  EXPECT_THROW(S->GetImageRect(4), EListError);
  // A new cell size empties the strip; the same size or a non-positive one is ignored.
  S->SetWidth(16);
  S->SetHeight(0);
  EXPECT_EQ(S->Count(), 4);
  S->SetWidth(8);
  EXPECT_EQ(S->Count(), 0);
}

TEST(ImageStrip, MaskedDrawingStylesPixelByPixel) {
  auto S = Strip(4, 4);
  S->SetMasked(true);
  auto G = Glyph();
  EXPECT_EQ(S->AddMasked(G.get(), Pink), 0);
  EXPECT_TRUE(S->Info(0).HasMask);
  struct Case {
    const char* Name;
    TDrawingStyle Style;
    TColor BK, Blend;
    // The expected colour at cell pixel (x, y), with the canvas grey.
    TColor (*At)(Integer X, Integer Y);
  } Cases[] = {
      {"transparent", dsTransparent, clNone, Blue,
       [](Integer X, Integer Y) { return X >= 1 && X < 3 && Y >= 1 && Y < 3 ? Red : Grey; }},
      {"normal, no background", dsNormal, clNone, Blue,
       [](Integer X, Integer Y) { return X >= 1 && X < 3 && Y >= 1 && Y < 3 ? Red : Grey; }},
      {"normal on a background", dsNormal, Green, Blue,
       [](Integer X, Integer Y) { return X >= 1 && X < 3 && Y >= 1 && Y < 3 ? Red : Green; }},
      {"selected", dsSelected, Green, Blue,
       [](Integer X, Integer Y) {
         if ((X + Y) % 2 == 1) return Blue;
         return X >= 1 && X < 3 && Y >= 1 && Y < 3 ? Red : Green;
       }},
      {"selected without blend colour", dsSelected, Green, clNone,
       [](Integer X, Integer Y) { return X >= 1 && X < 3 && Y >= 1 && Y < 3 ? Red : Green; }},
      {"focus", dsFocus, Green, Blue,
       [](Integer X, Integer Y) {
         if (X % 2 == 0 || Y % 2 == 0) return Blue;
         return X >= 1 && X < 3 && Y >= 1 && Y < 3 ? Red : Green;
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    S->SetDrawingStyle(C.Style);
    S->SetBKColor(C.BK);
    S->SetBlendColor(C.Blend);
    auto Target = Solid(20, 20, Grey);
    S->Draw(Target->Canvas(), 10, 10, 0);
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 20; ++X) {
        bool In = X >= 10 && X < 14 && Y >= 10 && Y < 14;
        TColor Want = In ? C.At(X - 10, Y - 10) : Grey;
        ASSERT_EQ(Target->Canvas()->Pixels(X, Y), Want) << X << "," << Y;
      }
  }
  // The mask type draws the mask cell plainly: white where transparent.
  S->SetImageType(itMask);
  auto Target = Solid(4, 4, Grey);
  S->Draw(Target->Canvas(), 0, 0, 0);
  EXPECT_EQ(Target->Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(Target->Canvas()->Pixels(1, 1), clBlack);
}

TEST(ImageStrip, MasksOfReplaceAndSwitching) {
  auto S = Strip(4, 4);
  S->SetMasked(true);
  auto G = Glyph();
  // Without a mask the cell is opaque (its mask cell black).
  S->Add(G.get(), nullptr);
  EXPECT_FALSE(S->Info(0).HasMask);
  TBitmap M;
  S->GetMaskBitmap(0, &M);
  EXPECT_EQ(M.Canvas()->Pixels(0, 0), clBlack);
  EXPECT_TRUE(M.Monochrome());
  // A colour mask becomes monochrome: white stays transparent, anything else opaque.
  auto Mask = Solid(4, 4, clWhite);
  Mask->Canvas()->SetPixels(2, 2, Grey);
  S->Replace(0, G.get(), Mask.get());
  S->GetMaskBitmap(0, &M);
  EXPECT_EQ(M.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(M.Canvas()->Pixels(2, 2), clBlack);
  // Switching the mask off and on rebuilds the records for the same cells.
  S->SetMasked(false);
  EXPECT_TRUE(S->GetImageMaskBitmap()->Empty());
  EXPECT_FALSE(S->Info(0).HasMask);
  S->SetMasked(true);
  EXPECT_TRUE(S->Info(0).HasMask);
  EXPECT_EQ(S->GetImageMaskBitmap()->Width(), S->GetImageBitmap()->Width());
}

TEST(ImageStrip, TransparentColourAndPainterDrawing) {
  auto S = Strip(4, 4);
  auto G = Glyph();
  G->Canvas()->SetPixels(0, 3, Blue);  // bottom-left: the transparent colour
  S->Add(G.get(), nullptr);
  EXPECT_EQ(S->TransparentColor(0), Blue);
  // DrawExt of an unmasked strip leaves out that colour when the flags ask for transparency.
  auto Target = Solid(8, 8, Grey);
  TRect Drawn{1, 1, 1, 1};
  S->DrawExt(Target->Canvas(), {2, 2, 6, 6}, DSF_TRANSPARENCY, 0, Drawn);
  EXPECT_EQ(Drawn, (TRect{2, 2, 6, 6}));
  EXPECT_EQ(Target->Canvas()->Pixels(2, 5), Grey);  // the blue corner
  EXPECT_EQ(Target->Canvas()->Pixels(2, 2), Pink);
  EXPECT_EQ(Target->Canvas()->Pixels(3, 3), Red);
  // A masked strip draws through its mask.
  auto M = Strip(4, 4);
  M->SetMasked(true);
  M->AddMasked(G.get(), Pink);
  auto T2 = Solid(8, 8, Grey);
  M->DrawExt(T2->Canvas(), {0, 0, 4, 4}, 0, 0, Drawn);
  EXPECT_EQ(T2->Canvas()->Pixels(1, 0), Grey);
  EXPECT_EQ(T2->Canvas()->Pixels(1, 1), Red);
  // ClipDraw clips to the target.
  auto T3 = Solid(8, 8, Grey);
  M->ClipDraw(T3->Canvas(), {0, 0, 2, 2}, DSF_CLIPRECT, 0, clNone, 0);
  EXPECT_EQ(T3->Canvas()->Pixels(1, 1), Red);
  EXPECT_EQ(T3->Canvas()->Pixels(2, 2), Grey);
}

TEST(ImageStrip, AddImagesAndInsertImages) {
  auto A = Strip(4, 4), B = Strip(4, 4), Wide = Strip(8, 4);
  auto R = Solid(4, 4, Red), G = Solid(4, 4, Green);
  A->Add(R.get(), nullptr);
  B->Add(G.get(), nullptr);
  B->Add(R.get(), nullptr);
  A->AddImages(B.get());
  EXPECT_EQ(CellColours(A.get()), (std::vector<TColor>{Red, Green, Red}));
  EXPECT_EQ(A->Used(), 12);
  A->InsertImages(1, B.get());
  EXPECT_EQ(CellColours(A.get()), (std::vector<TColor>{Red, Green, Red, Green, Red}));
  EXPECT_THROW(A->AddImages(Wide.get()), EInvalidGraphicOperation);
  EXPECT_THROW(A->InsertImages(0, Wide.get()), EInvalidGraphicOperation);
  EXPECT_EQ(A->Count(), 5);
  // Past the width limit: refused, the strip unchanged, its bracket closed.
  auto Big = Strip(4, 4);
  Big->SetAllocBy(4096);
  for (Integer i = 0; i < 8191; ++i) Big->Add(nullptr, nullptr);
  int Changes = 0;
  Big->SetOnChange([&](TObject*) { ++Changes; });
  EXPECT_THROW(Big->AddImages(B.get()), EInvalidGraphicOperation);
  EXPECT_EQ(Big->Count(), 8191);
  EXPECT_FALSE(Big->IsUpdating());
}

TEST(ImageStrip, AddImagesOfItselfDoubles) {
  // Three cells, so that appending three more records outgrows the record list's capacity.
  auto S = Strip(4, 4);
  S->SetMasked(true);
  auto R = Glyph(Red), G = Glyph(Green), B = Glyph(Blue);
  S->AddMasked(R.get(), Pink);
  S->AddMasked(G.get(), Pink);
  S->AddMasked(B.get(), Pink);
  S->AddImages(S.get());
  ASSERT_EQ(S->Count(), 6);
  EXPECT_EQ(S->Used(), 24);
  EXPECT_EQ(Offsets(S.get()), (std::vector<Integer>{0, 4, 8, 12, 16, 20}));
  for (Integer i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(S->Info(i).HasMask, S->Info(i % 3).HasMask);
    EXPECT_EQ(S->GetColorAtPoint({1, 1}, i), (std::vector<TColor>{Red, Green, Blue})[i % 3]);
    // The copies keep their masks: the border stays transparent when drawn.
    auto T = Solid(4, 4, Grey);
    S->Draw(T->Canvas(), 0, 0, i);
    EXPECT_EQ(T->Canvas()->Pixels(0, 0), Grey);
    EXPECT_EQ(T->Canvas()->Pixels(1, 1), (std::vector<TColor>{Red, Green, Blue})[i % 3]);
  }
}

TEST(ImageStrip, InsertImagesKeepsTheSourcesOrderAtAnyIndex) {
  // R G B inserted into itself, or [R G B] into one grey cell, at every kind of index: before,
  // inside, at the end and past it; masked and plain strips alike.
  struct Case {
    bool Self;
    Integer Index;
    std::vector<TColor> Expected;
  };
  const std::vector<Case> Cases = {
      {true, 0, {Red, Green, Blue, Red, Green, Blue}},
      {true, 1, {Red, Red, Green, Blue, Green, Blue}},
      {true, 3, {Red, Green, Blue, Red, Green, Blue}},
      {true, 5, {Red, Green, Blue, Red, Green, Blue}},
      {false, 7, {Grey, Red, Green, Blue}},
      {false, 0, {Red, Green, Blue, Grey}},
  };
  for (bool Masked : {true, false})
    for (const Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << "masked " << Masked << " self " << C.Self << " at "
                                      << C.Index);
      auto Src = Strip(4, 4);
      Src->SetMasked(Masked);
      for (TColor Colour : {Red, Green, Blue}) {
        auto Cell = Glyph(Colour);
        Src->AddMasked(Cell.get(), Pink);
      }
      auto Dst = C.Self ? nullptr : Strip(4, 4);
      TVLKImageListItem* Into = C.Self ? Src.get() : Dst.get();
      if (!C.Self) {
        Dst->SetMasked(Masked);
        auto G = Glyph(Grey);
        Dst->AddMasked(G.get(), Pink);
      }
      Into->InsertImages(C.Index, Src.get());
      ASSERT_EQ(Into->Count(), static_cast<Integer>(C.Expected.size()));
      for (Integer i = 0; i < Into->Count(); ++i)
        EXPECT_EQ(Into->GetColorAtPoint({1, 1}, i), C.Expected[static_cast<std::size_t>(i)])
            << "cell " << i;
      EXPECT_FALSE(Into->IsUpdating());
    }
}

TEST(ImageStrip, StoredRecordCutToUsedCells) {
  auto S = Strip(4, 2);
  auto R = Solid(4, 2, Red);
  S->Add(R.get(), nullptr);
  S->SetDescription(u"s");
  S->SetPixelFormat(spf8bit);
  ASSERT_EQ(S->GetImageBitmap()->Width(), 16);  // room for four cells
  TMemoryStream M;
  S->SaveToStream(&M);
  TBytes B = Bytes(M);
  EXPECT_EQ(B[0], ITF_DESCRIPTION | ITF_BMP256);
  EXPECT_EQ(I32(B, 3), 2);   // height
  EXPECT_EQ(I32(B, 7), 4);   // width
  EXPECT_EQ(I32(B, 11), 4);  // AllocBy
  EXPECT_EQ(B[15], 0);       // not masked
  EXPECT_EQ(I32(B, 16), 1);  // cells
  // The bitmap block: its size, then a BMP image 4 pixels wide at 8 bits.
  Integer Block = I32(B, 20);
  EXPECT_EQ(static_cast<std::size_t>(Block), B.size() - 24);
  EXPECT_EQ(I32(B, 24 + 18), 4);
  EXPECT_EQ(B[24 + 28], 8);
  auto Back = Strip(16, 16);
  M.SetPosition(0);
  Back->LoadFromStream(&M);
  EXPECT_EQ(Back->Width(), 4);
  EXPECT_EQ(Back->Height(), 2);
  EXPECT_EQ(Back->GetImageBitmap()->Width(), 4);  // exactly the used cells
  EXPECT_EQ(Back->PixelFormat(), spf8bit);
  EXPECT_EQ(Back->GetColorAtPoint({1, 1}, 0), Red);
  EXPECT_EQ(Back->Description(), u"s");
  // A masked strip stores its mask strip too, with two colours.
  auto MS = Strip(4, 4);
  MS->SetMasked(true);
  auto G = Glyph();
  MS->AddMasked(G.get(), Pink);
  TMemoryStream MM;
  MS->SaveToStream(&MM);
  auto MB = Strip(1, 1);
  MM.SetPosition(0);
  MB->LoadFromStream(&MM);
  EXPECT_TRUE(MB->Masked());
  EXPECT_TRUE(MB->Info(0).HasMask);
  auto T = Solid(4, 4, Grey);
  MB->Draw(T->Canvas(), 0, 0, 0);
  EXPECT_EQ(T->Canvas()->Pixels(0, 0), Grey);
  EXPECT_EQ(T->Canvas()->Pixels(1, 1), Red);
}

TEST(ImageStrip, DamagedRecordsRaiseStreamErrors) {
  auto Good = Strip(4, 2);
  auto R = Solid(4, 2, Red);
  Good->Add(R.get(), nullptr);
  TMemoryStream M;
  Good->SaveToStream(&M);
  TBytes B = Bytes(M);
  auto With = [&](std::size_t At, Integer V) {
    TBytes C = B;
    for (int i = 0; i < 4; ++i)
      C[At + static_cast<std::size_t>(i)] = static_cast<Byte>(V >> (8 * i));
    return C;
  };
  struct Case {
    const char* Name;
    TBytes Data;
  } Cases[] = {
      {"cut in the header", TBytes(B.begin(), B.begin() + 10)},
      {"zero height", With(1, 0)},
      {"huge cell count", With(14, 0x7FFFFFFF)},
      {"negative cell count", With(14, -1)},
      {"more cells than the picture holds", With(14, 3)},
      {"cells wider than a strip", With(5, 40000)},
      {"block larger than the stream", With(18, 0x7FFFFFF0)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytesStream S(C.Data);
    auto Back = Strip(4, 2);
    EXPECT_THROW(Back->LoadFromStream(&S), Exception);
  }
}

TEST(ImageStripFiles, OneEntryFilesAndMultiEntryFilesRefused) {
  TempDir Dir;
  auto One = Strip(4, 2);
  auto R = Solid(4, 2, Red);
  One->Add(R.get(), nullptr);
  One->SaveToFile(S(Dir.Sub("one.iml")));
  auto Back = Strip(16, 16);
  Back->LoadFromFile(S(Dir.Sub("one.iml")));
  EXPECT_EQ(Back->Count(), 1);
  EXPECT_EQ(Back->GetColorAtPoint({0, 0}, 0), Red);
  // A list file of two entries is not read from inside its offset table: refused.
  TVLKImageList L(nullptr);
  auto* First = L.Items(L.Add());
  First->SetWidth(4);
  First->SetHeight(2);
  First->Add(R.get(), nullptr);
  L.Add();
  L.SaveToFile(S(Dir.Sub("two.iml")));
  EXPECT_THROW(Back->LoadFromFile(S(Dir.Sub("two.iml"))), Exception);
  EXPECT_EQ(Back->Count(), 1);
  // The list reads it whole.
  TVLKImageList L2(nullptr);
  L2.LoadFromFile(S(Dir.Sub("two.iml")));
  EXPECT_EQ(L2.Count(), 2);
  EXPECT_EQ(L2.ItemCount(0), 1);
  EXPECT_EQ(L2.ItemCount(1), 0);
}

TEST(ImageList, EntriesAndPictureQueries) {
  TVLKImageList L(nullptr);
  int Changes = 0;
  L.SetOnChange([&](TObject*) { ++Changes; });
  auto* S = L.Items(L.Add());
  EXPECT_EQ(Changes, 1);
  auto G = Glyph();
  S->SetWidth(4);
  S->SetHeight(4);
  S->Add(G.get(), nullptr);
  EXPECT_GT(Changes, 1);  // a strip's change reaches its list
  EXPECT_EQ(S->ListIndex(), 0);
  struct Case {
    const char* Name;
    Integer L, I;
    bool Valid;
  } Cases[] = {{"first", 0, 0, true},
               {"picture past the end", 0, 1, false},
               {"negative picture", 0, -1, false},
               {"entry past the end", 1, 0, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(L.IsValidItem(C.L, C.I), C.Valid);
  }
  EXPECT_EQ(L.ItemCount(0), 1);
  EXPECT_EQ(L.ItemCount(1), -1);
  EXPECT_EQ(L.Dimensions(0, 0), 4);
  EXPECT_EQ(L.Dimensions(0, 1), 4);
  EXPECT_EQ(L.Dimensions(0, 2), 0);
  EXPECT_EQ(L.Dimensions(5, 0), 0);
  EXPECT_EQ(L.TransparentColor(5, 0), 0xFFFFFF);
  EXPECT_EQ(L.GetColorAtPoint({1, 1}, 0, 0), Red);
  EXPECT_EQ(L.ItemRect(0, 0), (TRect{0, 0, 4, 4}));
  EXPECT_FALSE(L.Masked(0));
  EXPECT_EQ(L.Palette(0), 0);
  EXPECT_THROW(L.ItemCount(-1), EListError);
  TBitmap Copy;
  L.GetBitmapItem(0, 0, &Copy);
  EXPECT_EQ(Copy.Width(), 4);
  EXPECT_EQ(Copy.Canvas()->Pixels(2, 2), Red);
  auto T = Solid(6, 6, Grey);
  L.Draw(T->Canvas(), 2, 2, 0, 0);
  EXPECT_EQ(T->Canvas()->Pixels(3, 3), Red);
  // Index: the entry count raises, -1 is taken.
  EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { L.SetIndex(1); }),
            u"List index out of bounds (1)");
  L.SetIndex(-1);
  EXPECT_EQ(L.Index(), -1);
}

TEST(ImageList, AssignStreamsAndUpdateBracket) {
  TVLKImageList A(nullptr);
  A.SetDefaultCompressed(true);
  A.SetDefaultPixelFormat(spf4bit);
  auto* S = A.Items(A.Add());
  S->SetWidth(4);
  S->SetHeight(4);
  S->SetMasked(true);
  auto G = Glyph();
  S->AddMasked(G.get(), Pink);
  S->SetDescription(u"glyphs");
  A.Add();
  TVLKImageList B(nullptr);
  int Changes = 0;
  B.SetOnChange([&](TObject*) { ++Changes; });
  B.Assign(&A);
  EXPECT_EQ(Changes, 1);
  ASSERT_EQ(B.Count(), 2);
  EXPECT_TRUE(B.DefaultCompressed());
  EXPECT_EQ(B.DefaultPixelFormat(), spf4bit);
  EXPECT_EQ(B.ItemByName(u"glyphs"), B.Items(0));
  EXPECT_TRUE(B.Items(0)->Masked());
  EXPECT_EQ(B.GetColorAtPoint({1, 1}, 0, 0), Red);
  // A strip takes only a strip: anything else is refused by name.
  TVLKImageList Other(nullptr);
  Other.Add();
  EXPECT_EQ(MessageOf([&] { B.Items(0)->Assign(&Other); }),
            u"Cannot assign a TVLKImageList to a TVLKImageListItem");
  EXPECT_EQ(B.Items(0)->Count(), 1);
  // Stream form round trip.
  TMemoryStream M;
  A.SaveToStream(&M);
  TVLKImageList C(nullptr);
  M.SetPosition(0);
  C.LoadFromStream(&M);
  ASSERT_EQ(C.Count(), 2);
  EXPECT_EQ(C.Items(0)->Count(), 1);
  EXPECT_TRUE(C.Masked(0));
  // Updates: silent inside the bracket, one notification at its end.
  Changes = 0;
  B.BeginUpdate();
  B.Add();
  B.Delete(0);
  EXPECT_EQ(Changes, 0);
  B.EndUpdate(true);
  EXPECT_EQ(Changes, 1);
  // Source changes empty the strips.
  B.SetSource(sdFile);
  EXPECT_TRUE(B.Items(0)->Empty());
}

// An image list added to itself takes a copy of each strip it held once.
TEST(ImageList, AddListOfItselfDoublesTheStrips) {
  TVLKImageList A(nullptr);
  auto* S = A.Items(A.Add());
  S->SetWidth(4);
  S->SetHeight(4);
  S->SetMasked(true);
  auto G = Glyph();
  S->AddMasked(G.get(), Pink);
  S->SetDescription(u"glyphs");
  A.Add();
  A.AddList(&A);
  ASSERT_EQ(A.Count(), 4);
  EXPECT_EQ(A.Items(2)->Description(), u"glyphs");
  EXPECT_EQ(A.Items(2)->Count(), 1);
  EXPECT_NE(A.Items(2), A.Items(0));
  EXPECT_EQ(A.GetColorAtPoint({1, 1}, 2, 0), Red);
}

// A strip stored at spfDefault keeps the depth of its picture: one made from an 8-bit file is
// stored and read back at 8 bits (as a 24-bit one at 24), its pixels unchanged.
TEST(ImageStrip, DefaultFormatStoresThePicturesOwnDepth) {
  for (Integer Bits : {8, 24}) {
    SCOPED_TRACE(Bits);
    TempDir Dir;
    auto Src = Solid(6, 2, Red);
    Src->Canvas()->SetPixels(4, 1, clBlack);
    const std::vector<Byte> File = BitmapToBmpFile(Src.get(), Bits);
    {
      TFileStream F(S(Dir.Sub("strip.bmp")), fmCreate);
      F.WriteBuffer(File.data(), static_cast<Int64>(File.size()));
    }
    auto Strip8 = Strip(16, 16);
    Strip8->LoadFromBitmap(S(Dir.Sub("strip.bmp")), 3, false);
    ASSERT_EQ(Strip8->PixelFormat(), spfDefault);
    TMemoryStream M;
    Strip8->SaveToStream(&M);
    auto Back = Strip(16, 16);
    M.SetPosition(0);
    Back->LoadFromStream(&M);
    ASSERT_EQ(Back->Count(), 3);
    EXPECT_EQ(Back->GetImageBitmap()->PixelFormat(), Bits == 8 ? pf8bit : pf24bit);
    EXPECT_EQ(Back->GetColorAtPoint({0, 0}, 0), Red);
    EXPECT_EQ(Back->GetColorAtPoint({0, 1}, 2), clBlack);
  }
}

// A strip cut from a 32-bit picture with its own alpha is stored at spfDefault at that depth: it
// reads back 32-bit, its see-through, half-transparent and opaque black pixels as they were.
TEST(ImageStrip, DefaultFormatStoresA32BitPictureWithItsAlpha) {
  TBitmap Src;
  Src.SetPixelFormat(pf32bit);
  Src.SetSize(4, 2);
  Src.Canvas()->Brush()->SetColor(Green);
  Src.Canvas()->FillRect({0, 0, 4, 2});
  *Src.Image() = Src.Image()->convertToFormat(QImage::Format_ARGB32);
  Src.Image()->setPixel(0, 0, qRgba(0, 0, 0, 0));
  Src.Image()->setPixel(2, 0, qRgba(255, 0, 0, 128));
  Src.Image()->setPixel(3, 1, qRgba(0, 0, 0, 255));
  auto Strip2 = Strip(2, 2);
  Strip2->ConvertBmpToIML(&Src, 2, false);
  ASSERT_EQ(Strip2->PixelFormat(), spfDefault);
  ASSERT_TRUE(Strip2->GetImageBitmap()->HasAlpha());
  TMemoryStream M;
  Strip2->SaveToStream(&M);
  auto Back = Strip(16, 16);
  M.SetPosition(0);
  Back->LoadFromStream(&M);
  ASSERT_EQ(Back->Count(), 2);
  const TBitmap* B = Back->GetImageBitmap();
  EXPECT_EQ(B->PixelFormat(), pf32bit);
  EXPECT_TRUE(B->HasAlpha());
  EXPECT_EQ(qAlpha(B->Image()->pixel(0, 0)), 0);
  EXPECT_EQ(B->Image()->pixel(2, 0), qRgba(255, 0, 0, 128));
  EXPECT_EQ(B->Image()->pixel(3, 1), qRgba(0, 0, 0, 255));
  EXPECT_EQ(Back->GetColorAtPoint({1, 1}, 0), Green);
}

// The library's list files store a 32-bit picture with its alpha too: an entry of a bitmap list
// file (the whole list read back, and one entry read on its own) and a strip of an image list file.
TEST(ListFiles, KeepA32BitPictureWithItsAlpha) {
  TBitmap Src;
  Src.SetPixelFormat(pf32bit);
  Src.SetSize(4, 2);
  QImage Img(4, 2, QImage::Format_ARGB32);
  Img.fill(qRgba(0, 255, 0, 255));
  Img.setPixel(0, 0, qRgba(0, 0, 0, 0));
  Img.setPixel(2, 0, qRgba(255, 0, 0, 128));
  Img.setPixel(3, 1, qRgba(0, 0, 0, 255));
  *Src.Image() = Img;
  auto Expect = [](const TBitmap& B) {
    ASSERT_EQ(B.Width(), 4);
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_TRUE(B.HasAlpha());
    EXPECT_EQ(qAlpha(B.Image()->pixel(0, 0)), 0);
    EXPECT_EQ(B.Image()->pixel(2, 0), qRgba(255, 0, 0, 128));
    EXPECT_EQ(B.Image()->pixel(3, 1), qRgba(0, 0, 0, 255));
    EXPECT_EQ(B.Image()->pixel(1, 1), qRgba(0, 255, 0, 255));
  };
  TempDir Dir;
  const String Bml = S(Dir.Sub("pictures.bml")), Iml = S(Dir.Sub("strips.iml"));
  {
    TVLKBitmapList L(nullptr);
    L.Items(L.Add())->SetBitmap(&Src);
    L.SaveToFile(Bml);
    TVLKBitmapList Back(nullptr);
    Back.LoadFromFile(Bml);
    ASSERT_EQ(Back.Count(), 1);
    SCOPED_TRACE("bitmap list file");
    Expect(*Back.Items(0)->GetBitmap());
    TBitmap One;
    ASSERT_TRUE(VLKBMLGetItem(Bml, 0, &One));
    Expect(One);
  }
  {
    TVLKImageList L(nullptr);
    L.Items(L.Add())->ConvertBmpToIML(&Src, 2, false);
    L.SaveToFile(Iml);
    TVLKImageList Back(nullptr);
    Back.LoadFromFile(Iml);
    ASSERT_EQ(Back.Count(), 1);
    SCOPED_TRACE("image list file");
    Expect(*Back.Items(0)->GetImageBitmap());
  }
}

// A bitmap a strip cannot be cut from is refused with the open-failure text, the strip as it was.
TEST(ImageStrip, LoadFromBitmapRefusesWhatItCannotCut) {
  TempDir Dir;
  {
    TFileStream Empty(S(Dir.Sub("empty.bmp")), fmCreate);
  }
  auto Ten = Solid(10, 2, Red);
  const std::vector<Byte> File = BitmapToBmpFile(Ten.get(), 24);
  {
    TFileStream F(S(Dir.Sub("ten.bmp")), fmCreate);
    F.WriteBuffer(File.data(), static_cast<Int64>(File.size()));
  }
  struct Case {
    const char* File;
    Integer Count;
  } Cases[] = {{"empty.bmp", 1}, {"ten.bmp", 3}, {"ten.bmp", 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.File << " " << C.Count);
    auto Strip4 = Strip(4, 2);
    auto R = Solid(4, 2, Red);
    Strip4->Add(R.get(), nullptr);
    const String Name = S(Dir.Sub(C.File));
    EXPECT_EQ(testsupport::MessageOf([&] { Strip4->LoadFromBitmap(Name, C.Count, false); }),
              u"TVLKImageListItem: Cannot open file " + Name);
    EXPECT_EQ(Strip4->Count(), 1);
  }
}
