// The bitmap list: entry records, the list's picture operations, loading on first use from a
// container's source (file, folder, and the sources this platform does not have), and the file
// routines.
#include <gtest/gtest.h>

#include <QImage>

#include "BitmapFormats.h"
#include "ExceptionText.h"
#include "TestSandbox.h"
#include "VLKBitmapList.h"
#include "VLKStreamUtils.h"

using testsupport::TempDir;

namespace {

constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Grey = 0x808080;

std::unique_ptr<TBitmap> Solid(Integer W, Integer H, TColor C) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(C);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

TBytes Bytes(TMemoryStream& M) {
  const Byte* P = static_cast<const Byte*>(M.Memory());
  return TBytes(P, P + M.Size());
}

void WriteBmp(const std::string& Name, TBitmap* B) {
  std::vector<Byte> Data = BitmapToBmpFile(B, 24);
  TFileStream F(S(Name), fmCreate);
  F.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
}

}  // namespace

TEST(BitmapListEntry, RecordsAndPixelFormats) {
  TVLKBitmapListItem Empty(nullptr);
  TMemoryStream M;
  Empty.SaveToStream(&M);
  EXPECT_EQ(Bytes(M), TBytes{0});  // no data bit, no bitmap block

  struct Case {
    TVLKSavePixelFormat Format;
    Byte Flag;
    Byte Bits;
  } Cases[] = {{spfDefault, 0, 24}, {spfMono, 16, 1}, {spf4bit, 32, 4}, {spf8bit, 64, 8}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Format));
    TVLKBitmapListItem E(nullptr);
    auto B = Solid(3, 2, Red);
    E.SetBitmap(B.get());
    E.SetPixelFormat(C.Format);
    TMemoryStream S;
    E.SaveToStream(&S);
    TBytes Data = Bytes(S);
    EXPECT_EQ(Data[0], C.Flag | ITF_DATA);
    // After the flag byte: the block's size, then the BMP image with its bit count.
    EXPECT_EQ(Data[5 + 28], C.Bits);
    TVLKBitmapListItem Back(nullptr);
    S.SetPosition(0);
    Back.LoadFromStream(&S);
    EXPECT_EQ(Back.PixelFormat(), C.Format);
    EXPECT_EQ(Back.GetBitmap()->Width(), 3);
  }
}

TEST(BitmapList, PictureOperations) {
  TVLKBitmapList L(nullptr);
  auto B = Solid(5, 3, Red);
  B->Canvas()->SetPixels(0, 2, Green);
  L.Items(L.Add())->SetBitmap(B.get());
  L.Add();  // an empty entry
  struct Case {
    const char* Name;
    Integer L;
    Integer Count;
    bool Valid;
  } Cases[] = {
      {"picture", 0, 1, true}, {"empty entry", 1, 0, false}, {"past the end", 2, 0, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(L.ItemCount(C.L), C.Count);
    EXPECT_EQ(L.IsValidItem(C.L, 99), C.Valid);  // the image index is not used
  }
  EXPECT_EQ(L.ItemRect(0, 7), (TRect{0, 0, 5, 3}));
  EXPECT_EQ(L.Dimensions(0, 0), 5);
  EXPECT_EQ(L.Dimensions(0, 1), 3);
  EXPECT_EQ(L.Dimensions(0, 2), 0);
  EXPECT_EQ(L.Dimensions(4, 0), 0);
  EXPECT_FALSE(L.Masked(0));
  EXPECT_EQ(L.TransparentColor(0, 0), Green);
  EXPECT_EQ(L.TransparentColor(9, 0), 0xFFFFFF);
  EXPECT_EQ(L.GetColorAtPoint({1, 1}, 0, 0), Red);
  EXPECT_EQ(L.GetColorAtPoint({1, 1}, 9, 0), 0xFFFFFF);
  EXPECT_EQ(L.Palette(9), 0);
  EXPECT_THROW(L.ItemRect(9, 0), EListError);
  // Draw paints the whole bitmap at its own size, whatever the image index.
  auto T = Solid(10, 10, Grey);
  L.Draw(T->Canvas(), 2, 3, 0, 42);
  EXPECT_EQ(T->Canvas()->Pixels(2, 3), Red);
  EXPECT_EQ(T->Canvas()->Pixels(6, 5), Red);
  EXPECT_EQ(T->Canvas()->Pixels(7, 5), Grey);
  EXPECT_EQ(T->Canvas()->Pixels(6, 6), Grey);
  TBitmap Copy;
  L.GetBitmapItem(0, 3, &Copy);
  EXPECT_EQ(Copy.Width(), 5);
  EXPECT_EQ(Copy.Canvas()->Pixels(0, 2), Green);
  // The entry at Index.
  L.SetIndex(0);
  EXPECT_EQ(L.Item()->Width(), 5);
}

TEST(BitmapList, FileRoundTripAndReadingOneEntry) {
  TempDir Dir;
  TVLKBitmapList L(nullptr);
  auto R = Solid(2, 2, Red), G = Solid(3, 1, Green);
  L.Items(L.Add())->SetBitmap(R.get());
  L.Items(L.Add())->SetBitmap(G.get());
  L.Items(1)->SetDescription(u"green");
  L.SaveToFile(S(Dir.Sub("list.bml")));
  TVLKBitmapList Back(nullptr);
  Back.LoadFromFile(S(Dir.Sub("list.bml")));
  ASSERT_EQ(Back.Count(), 2);
  EXPECT_EQ(Back.ItemByName(u"green")->GetBitmap()->Width(), 3);
  TBitmap One;
  EXPECT_TRUE(VLKBMLGetItem(S(Dir.Sub("list.bml")), 1, &One));
  EXPECT_EQ(One.Canvas()->Pixels(0, 0), Green);
  // A file of another kind raises.
  TVLKImageList IL(nullptr);
  IL.SaveToFile(S(Dir.Sub("list.iml")));
  EXPECT_THROW(VLKBMLGetItem(S(Dir.Sub("list.iml")), 0, &One), Exception);
  EXPECT_THROW(Back.LoadFromFile(S(Dir.Sub("list.iml"))), Exception);
  EXPECT_EQ(Back.Count(), 2);
}

TEST(BitmapListEntry, LoadsOnFirstUseFromItsContainersSource) {
  TempDir Dir;
  auto Seven = Solid(4, 4, Red);
  WriteBmp(Dir.Sub("ico7.bmp"), Seven.get());
  TVLKBitmapList File(nullptr);
  auto G = Solid(2, 2, Green);
  File.Add();
  File.Items(File.Add())->SetBitmap(G.get());
  File.SaveToFile(S(Dir.Sub("icons.bml")));

  struct Case {
    const char* Name;
    TVLKContainerSource Source;
    Word Ident;
    TColor Loaded;  // clNone: nothing is loaded
    bool Raises;    // the source has no such picture: GetBitmap raises, the entry stays empty
  } Cases[] = {
      {"component", sdComponent, 7, clNone, false},
      {"folder", sdPath, 7, Red, false},
      {"list file", sdFile, 1, Green, false},
      {"program resource", sdAppResource, 7, clNone, true},
      {"code library", sdLibResource, 7, clNone, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVLKWaveList Owner(nullptr);
    Owner.SetFilePrefix(ppFixed);
    Owner.SetFileName(S(Dir.Sub("icons.bml")));
    Owner.SetSource(C.Source);
    auto* E = new TVLKBitmapListItem(&Owner);
    E->SetIdent(C.Ident);
    if (C.Raises) {
      EXPECT_EQ(testsupport::MessageOf([&] { E->GetBitmap(); }), u"Resource 7 not found");
      EXPECT_TRUE(E->GetEmpty());
      continue;
    }
    TBitmap* B = E->GetBitmap();
    if (C.Loaded == clNone) {
      EXPECT_TRUE(B->Empty());
    } else {
      ASSERT_FALSE(B->Empty());
      EXPECT_EQ(B->Canvas()->Pixels(0, 0), C.Loaded);
    }
  }
  TVLKWaveList Owner(nullptr);
  Owner.SetFilePrefix(ppFixed);
  Owner.SetFileName(S(Dir.Sub("icons.bml")));
  auto* E = new TVLKBitmapListItem(&Owner);
  E->SetIdent(7);
  EXPECT_EQ(E->SourcePath(), S(Dir.Sub("ico7.bmp")));
  // A missing picture raises from GetBitmap.
  Owner.SetSource(sdPath);
  E->SetIdent(8);
  EXPECT_THROW(E->GetBitmap(), Exception);
  // Entries of a bitmap list never load: their owner is the list.
  TVLKBitmapList L(nullptr);
  L.SetSource(sdPath);
  L.SetFileName(S(Dir.Sub("icons.bml")));
  L.SetFilePrefix(ppFixed);
  L.Items(L.Add())->SetIdent(7);
  EXPECT_TRUE(L.Items(0)->GetBitmap()->Empty());
}

TEST(BitmapListFiles, CodeLibrariesAreNeverLoaded) {
  TempDir Dir;
  WriteBmp(Dir.Sub("pic.bmp"), Solid(2, 2, Red).get());
  auto Keep = Solid(1, 1, Green);
  // Neither a data file nor a real library is opened as code; the bitmap stays as it was.
  for (const std::string& Name : {Dir.Sub("pic.bmp"), std::string("libc.so.6"), Dir.Sub("none")}) {
    SCOPED_TRACE(Name);
    EXPECT_FALSE(VLKBmpLoadFromFile(S(Name), 1, Keep.get()));
    EXPECT_EQ(Keep->Width(), 1);
  }
  EXPECT_FALSE(VLKBmpLoad(0, 1, Keep.get()));
  EXPECT_FALSE(VLKBmpLoadAppResource(1, Keep.get()));
}

namespace {

// The pictures the copies must keep as they are: their depth, their own alpha (one wholly
// see-through pixel, one half-transparent, one opaque black) and a transparent colour set on
// them that is not their corner pixel.
struct PictureCase {
  const char* Name;
  TPixelFormat Format;
  bool Alpha;
  TColor Transparent;  // clDefault: automatic
};

std::unique_ptr<TBitmap> Picture(const PictureCase& C) {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(C.Format);
  B->SetSize(4, 2);
  B->Canvas()->Brush()->SetColor(Green);
  B->Canvas()->FillRect({0, 0, 4, 2});
  B->Canvas()->SetPixels(1, 0, clBlack);
  if (C.Alpha) {
    *B->Image() = B->Image()->convertToFormat(QImage::Format_ARGB32);
    B->Image()->setPixel(0, 0, qRgba(0, 0, 0, 0));
    B->Image()->setPixel(2, 0, qRgba(255, 0, 0, 128));
  }
  B->SetTransparentColor(C.Transparent);
  return B;
}

void ExpectSamePicture(const TBitmap& B, const PictureCase& C) {
  ASSERT_EQ(B.Width(), 4);
  EXPECT_EQ(B.PixelFormat(), C.Format);
  EXPECT_EQ(B.HasAlpha(), C.Alpha);
  EXPECT_EQ(B.Canvas()->Pixels(1, 0), clBlack);
  EXPECT_EQ(qAlpha(B.Image()->pixel(1, 0)), 255);
  EXPECT_EQ(B.Canvas()->Pixels(3, 1), Green);
  if (C.Alpha) {
    EXPECT_EQ(qAlpha(B.Image()->pixel(0, 0)), 0);
    EXPECT_EQ(B.Image()->pixel(2, 0), qRgba(255, 0, 0, 128));
  }
  EXPECT_EQ(B.TransparentColor(), C.Transparent == clDefault ? Green : C.Transparent);
}

}  // namespace

// Every copy the bitmap list makes keeps the picture as it is: the entry's setter, the list's
// GetBitmapItem and an entry's Assign.
TEST(BitmapListEntry, CopiesKeepAlphaFormatAndTransparentColour) {
  const PictureCase Cases[] = {{"24-bit", pf24bit, false, clDefault},
                               {"8-bit", pf8bit, false, clDefault},
                               {"32-bit alpha", pf32bit, true, clDefault},
                               {"24-bit red transparent", pf24bit, false, Red}};
  for (const PictureCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto P = Picture(C);
    TVLKBitmapList L(nullptr);
    auto* E = L.Items(L.Add());
    E->SetBitmap(P.get());
    {
      SCOPED_TRACE("SetBitmap");
      ExpectSamePicture(*E->GetBitmap(), C);
    }
    TBitmap Out;
    Out.SetTransparentColor(Grey);  // left from an earlier use
    L.GetBitmapItem(0, 0, &Out);
    {
      SCOPED_TRACE("GetBitmapItem");
      ExpectSamePicture(Out, C);
    }
    TVLKBitmapListItem Copy(nullptr);
    Copy.Assign(E);
    {
      SCOPED_TRACE("Assign");
      ExpectSamePicture(*Copy.GetBitmap(), C);
    }
  }
}
