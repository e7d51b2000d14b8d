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
