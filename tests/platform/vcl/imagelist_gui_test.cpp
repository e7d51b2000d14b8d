// The image list (4 x 4 pixel fixtures, change links) and the file list.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "BitmapFormats.h"
#include "ExtCtrls.h"
#include "FileListBox.h"
#include "Forms.h"
#include "ImgList.h"
#include "SysUtils.h"
#include "TestSandbox.h"

namespace {
// Two 4 x 4 pictures side by side: the first red with a blue frame, the second green; the
// frame colour of the second is the fuchsia mask colour.
std::unique_ptr<TBitmap> Strip() {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(8, 4);
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clBlue);
  C->FillRect({0, 0, 4, 4});
  C->Brush()->SetColor(clRed);
  C->FillRect({1, 1, 3, 3});
  C->Brush()->SetColor(clFuchsia);
  C->FillRect({4, 0, 8, 4});
  C->Brush()->SetColor(clLime);
  C->FillRect({5, 1, 7, 3});
  return B;
}

std::string Dump(const TBitmap& B) {
  std::string S;
  for (Integer Y = 0; Y < B.Height(); ++Y) {
    for (Integer X = 0; X < B.Width(); ++X) {
      TColor C = B.Canvas()->Pixels(X, Y);
      S += C == clRed      ? 'R'
           : C == clBlue   ? 'B'
           : C == clLime   ? 'G'
           : C == clWhite  ? '.'
           : C == clYellow ? 'Y'
                           : '?';
    }
    S += '/';
  }
  return S;
}
}  // namespace

TEST(ImageList, AddDrawGetBitmapAndLinks) {
  Application->Initialize();
  TImageList L(nullptr);
  L.SetSize(4, 4);
  Integer Changes = 0, LinkChanges = 0;
  L.SetOnChange([&](TObject*) { ++Changes; });
  auto Link = std::make_unique<TChangeLink>();
  Link->SetOnChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, &L);
    ++LinkChanges;
  });
  L.RegisterChanges(Link.get());
  auto S = Strip();
  EXPECT_EQ(L.Add(S.get(), nullptr), 0);  // two pictures, no mask
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.AddMasked(S.get(), clFuchsia), 2);
  EXPECT_EQ(L.Count(), 4);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(LinkChanges, 2);

  // GetBitmap draws over a white bitmap: the masked frame stays white.
  TBitmap B;
  L.GetBitmap(0, &B);
  EXPECT_EQ(Dump(B), "BBBB/BRRB/BRRB/BBBB/");
  TBitmap B3;
  L.GetBitmap(3, &B3);
  EXPECT_EQ(Dump(B3), "..../.GG./.GG./..../");
  // With a background colour the masked pixels take it.
  L.SetBkColor(clYellow);
  TBitmap Y;
  L.GetBitmap(3, &Y);
  EXPECT_EQ(Dump(Y), "YYYY/YGGY/YGGY/YYYY/");
  EXPECT_FALSE(L.PixelShown(3, 0, 0));
  EXPECT_TRUE(L.PixelShown(3, 1, 1));

  // A bracket of updates tells once; a freed link is forgotten; a freed list lets go of links.
  L.BeginUpdate();
  L.Delete(0);
  L.Delete(0);
  L.EndUpdate();
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(LinkChanges, 4);  // the colour, then the bracket
  Link.reset();
  L.Clear();
  EXPECT_EQ(LinkChanges, 4);
  TChangeLink Survivor;
  {
    TImageList Short(nullptr);
    Short.RegisterChanges(&Survivor);
    EXPECT_EQ(Survivor.Sender(), &Short);
  }
  EXPECT_EQ(Survivor.Sender(), nullptr);
}

// 32-bit pictures keep their alpha: half-transparent red over white is pink.
TEST(ImageList, AlphaBlending) {
  Application->Initialize();
  TImageList L(nullptr);
  L.SetSize(4, 4);
  L.SetColorDepth(cd32Bit);
  TBitmap A;
  A.SetSize(4, 4);
  *A.Image() = A.Image()->convertToFormat(QImage::Format_ARGB32);
  A.Image()->fill(qRgba(255, 0, 0, 128));
  L.Add(&A, nullptr);
  TBitmap B;
  L.GetBitmap(0, &B);
  TColor C = B.Canvas()->Pixels(2, 2);
  EXPECT_EQ(C & 0xFF, 255);
  EXPECT_NEAR((C >> 8) & 0xFF, 127, 1);
  EXPECT_NEAR((C >> 16) & 0xFF, 127, 1);
}

TEST(FileList, MaskTypeAndOrder) {
  testsupport::TempDir Dir("w22files");
  for (const char* N : {"b.txt", "A.TXT", "c.dat", "noext"}) std::ofstream(Dir.Sub(N)) << "x";
  std::filesystem::create_directory(Dir.Sub("sub"));
  TFileListBox L(nullptr);
  L.SetDirectory(Utf8ToString(Dir.Path()));
  EXPECT_EQ(L.Items()->CommaText(), u"A.TXT,b.txt,c.dat,noext");
  L.SetMask(u"*.txt;*.TXT");
  EXPECT_EQ(L.Items()->CommaText(), u"A.TXT,b.txt");
  L.SetMask(u"*.");
  EXPECT_EQ(L.Items()->CommaText(), u"noext");
  L.SetMask(u"*.*");
  L.SetFileType({ftDirectory});
  EXPECT_EQ(L.Items()->CommaText(), u"[sub]");
  L.SetFileType({ftDirectory, ftNormal});
  EXPECT_EQ(L.Items()->Count(), 5);
  L.SetDirectory(Utf8ToString(Dir.Sub("missing")));
  EXPECT_EQ(L.Items()->Count(), 0);
}

// TImage shows bitmap and PNG files; a PNG keeps its transparency.
TEST(ImagePictures, BitmapAndPngFiles) {
  Application->Initialize();
  testsupport::TempDir Dir("w22pics");
  QImage Png(4, 4, QImage::Format_ARGB32);
  Png.fill(qRgba(0, 0, 0, 0));
  Png.setPixel(1, 1, qRgba(255, 0, 0, 255));
  ASSERT_TRUE(Png.save(QString::fromStdString(Dir.Sub("p.png")), "PNG"));
  TBitmap B;
  B.SetSize(3, 2);
  B.Canvas()->Brush()->SetColor(clBlue);
  B.Canvas()->FillRect({0, 0, 3, 2});
  {
    TFileStream S(Utf8ToString(Dir.Sub("b.bmp")), fmCreate);
    B.SaveToStream(&S);
  }
  TForm F(nullptr);
  F.SetClientSize(40, 40);
  F.SetColor(clLime);
  auto* I = new TImage(&F);
  I->SetParent(&F);
  I->SetBounds(0, 0, 10, 10);
  I->Picture()->LoadFromFile(Utf8ToString(Dir.Sub("p.png")));
  EXPECT_EQ(I->Picture()->Width(), 4);
  F.Show();
  F.FlushPaint();
  auto Pixel = [&](Integer X, Integer Y) {
    QRgb P = F.BackingImage()->pixel(X, Y);
    return static_cast<TColor>(qRed(P) | (qGreen(P) << 8) | (qBlue(P) << 16));
  };
  EXPECT_EQ(Pixel(1, 1), clRed);
  EXPECT_EQ(Pixel(0, 0), clLime);  // transparent: the form shows through
  I->Picture()->LoadFromFile(Utf8ToString(Dir.Sub("b.bmp")));
  F.FlushPaint();
  EXPECT_EQ(I->Picture()->Width(), 3);
  EXPECT_EQ(Pixel(2, 1), clBlue);
  EXPECT_THROW(I->Picture()->LoadFromFile(Utf8ToString(Dir.Sub("missing.png"))), EInvalidGraphic);
}

namespace {

struct StreamCase {
  const char* Name;
  TPixelFormat Format;
  QImage::Format ImageFormat;
  Integer FileBits;  // depth of the file SaveToStream writes
  bool Alpha;        // HasAlpha after reading
};

// A 4 x 2 green picture with a see-through, a half-transparent red and an opaque black pixel
// (all opaque for an image format without alpha).
TBitmap* StreamPicture(TBitmap* B, const StreamCase& C) {
  QImage Img(4, 2, QImage::Format_ARGB32);
  Img.fill(qRgba(0, 255, 0, 255));
  Img.setPixel(0, 0, qRgba(0, 0, 255, 0));
  Img.setPixel(2, 0, qRgba(255, 0, 0, 128));
  Img.setPixel(3, 1, qRgba(0, 0, 0, 255));
  B->SetPixelFormat(C.Format);
  B->SetSize(4, 2);
  *B->Image() = Img.convertToFormat(C.ImageFormat);
  return B;
}

std::vector<Byte> Saved(const TBitmap& B) {
  TMemoryStream M;
  B.SaveToStream(&M);
  const auto* P = static_cast<const Byte*>(M.Memory());
  return {P, P + M.Size()};
}

void Load(TBitmap* B, const std::vector<Byte>& File) {
  TMemoryStream M;
  M.WriteBuffer(File.data(), static_cast<Int64>(File.size()));
  M.SetPosition(0);
  B->LoadFromStream(&M);
}

}  // namespace

// A bitmap stream keeps a 32-bit picture at 32 bits with its alpha (also one whose pixels are all
// see-through, and one held premultiplied); a 32-bit picture without alpha and a 24-bit one read
// back opaque at their own depth.
TEST(ImagePictures, BitmapStreamsKeepA32BitPictureWithItsAlpha) {
  const StreamCase Cases[] = {
      {"24-bit", pf24bit, QImage::Format_RGB32, 24, false},
      {"32-bit opaque", pf32bit, QImage::Format_RGB32, 32, false},
      {"32-bit alpha", pf32bit, QImage::Format_ARGB32, 32, true},
      {"32-bit premultiplied", pf32bit, QImage::Format_ARGB32_Premultiplied, 32, true},
  };
  for (const StreamCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap Src;
    const std::vector<Byte> File = Saved(*StreamPicture(&Src, C));
    ASSERT_GT(File.size(), 30u);
    EXPECT_EQ(File[28], C.FileBits);
    TBitmap Back;
    Load(&Back, File);
    EXPECT_EQ(Back.PixelFormat(), C.Format);
    EXPECT_EQ(Back.HasAlpha(), C.Alpha);
    const QImage Straight = Src.Image()->convertToFormat(QImage::Format_ARGB32);
    for (Integer Y = 0; Y < 2; ++Y)
      for (Integer X = 0; X < 4; ++X) {
        SCOPED_TRACE(testing::Message() << X << "," << Y);
        EXPECT_EQ(Back.Image()->pixel(X, Y),
                  C.Alpha ? Straight.pixel(X, Y) : Src.Image()->pixel(X, Y) | 0xFF000000u);
      }
    EXPECT_EQ(Back.Image()->pixel(3, 1), qRgba(0, 0, 0, 255));
    if (C.Alpha) {
      EXPECT_EQ(qAlpha(Back.Image()->pixel(0, 0)), 0);
      EXPECT_EQ(Back.Image()->pixel(2, 0), qRgba(255, 0, 0, 128));
    }
  }
  // Every pixel see-through: still a picture with alpha, not an opaque one.
  TBitmap Clear;
  Clear.SetPixelFormat(pf32bit);
  Clear.SetSize(3, 1);
  *Clear.Image() = QImage(3, 1, QImage::Format_ARGB32);
  Clear.Image()->fill(qRgba(10, 20, 30, 0));
  TBitmap Back;
  Load(&Back, Saved(Clear));
  EXPECT_TRUE(Back.HasAlpha());
  EXPECT_EQ(Back.Image()->pixel(2, 0), qRgba(10, 20, 30, 0));
}

// Only a header whose masks name the fourth byte as alpha gives alpha: in a plain 32-bit file
// that byte is unused and the pixels are opaque; masks in another byte order are refused.
TEST(ImagePictures, Bitmap32FilesTakeAlphaOnlyFromAnAlphaMask) {
  const StreamCase C{"32-bit alpha", pf32bit, QImage::Format_ARGB32, 32, true};
  TBitmap Src;
  const std::vector<Byte> File = Saved(*StreamPicture(&Src, C));
  auto Patched = [&](std::size_t At, Cardinal V) {
    std::vector<Byte> F = File;
    for (int i = 0; i < 4; ++i) F[At + i] = static_cast<Byte>(V >> (8 * i));
    return F;
  };
  {
    SCOPED_TRACE("no alpha mask");
    TBitmap B;
    Load(&B, Patched(66, 0));
    EXPECT_FALSE(B.HasAlpha());
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(B.Image()->pixel(0, 0), qRgba(0, 0, 255, 255));
  }
  {
    SCOPED_TRACE("plain header, fourth bytes set");
    TBitmap Opaque;
    Opaque.SetPixelFormat(pf32bit);
    Opaque.SetSize(2, 1);
    Opaque.Canvas()->SetPixels(0, 0, clRed);
    std::vector<Byte> F = Saved(Opaque);
    ASSERT_EQ(F[14], 40);
    ASSERT_EQ(F.size(), 54u + 8u);
    F[54 + 3] = 0x40;
    F[54 + 7] = 0x40;
    TBitmap B;
    Load(&B, F);
    EXPECT_FALSE(B.HasAlpha());
    EXPECT_EQ(B.Image()->pixel(0, 0), qRgba(255, 0, 0, 255));
  }
  for (const auto& [At, Mask] : {std::pair<std::size_t, Cardinal>{54, 0x000000FF},
                                 {58, 0x00FF0000},
                                 {66, 0x00FF0000}}) {
    SCOPED_TRACE(At);
    TBitmap B;
    EXPECT_THROW(Load(&B, Patched(At, Mask)), EInvalidGraphic);
  }
}
