// The user-interface font must read right at its size: the characters people confuse on a login
// or a shortcut ("SYSDBA", "Ctrl+S") stay apart, the face is the one chosen and not a stand-in,
// and its width keeps the dialog unit the fixed layouts are built on.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QString>

#include <fstream>
#include <string>

#include "Files.h"
#include "Forms.h"
#include "Graphics.h"
#include "SysUtils.h"

namespace {
std::unique_ptr<TBitmap> Written(const String& Text, Integer W, Integer H) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clWhite);
  C->FillRect({0, 0, W, H});
  C->Font()->SetColor(clBlack);
  C->TextOut(2, 2, Text);
  return B;
}

bool Ink(TBitmap* B, Integer X, Integer Y) {
  return X >= 0 && Y >= 0 && X < B->Width() && Y < B->Height() &&
         B->Canvas()->Pixels(X, Y) == ColorToRGB(clBlack);
}

// Pixels that differ between two glyph pictures laid over each other at the best offset within
// one pixel each way: a mere shift or a pixel more of width is not what tells two glyphs apart.
Integer AlignedDifference(const String& A, const String& B) {
  auto PA = Written(A, 40, 24), PB = Written(B, 40, 24);
  Integer Best = 1 << 30;
  for (Integer DY = -1; DY <= 1; ++DY)
    for (Integer DX = -1; DX <= 1; ++DX) {
      Integer N = 0;
      for (Integer Y = 0; Y < 24; ++Y)
        for (Integer X = 0; X < 40; ++X) N += Ink(PA.get(), X, Y) != Ink(PB.get(), X + DX, Y + DY);
      Best = std::min(Best, N);
    }
  return Best;
}

// The font package the reviewed picture was drawn with. Another version of it may hint or space
// the same face a pixel differently; the picture is compared only under this one (the distinct
// pairs and the face in use are checked under any version above). After a package change, review
// the new rendering in the gallery, copy it over the picture and write the version here.
constexpr const char* PictureFontPackage = "fonts-liberation2";
constexpr const char* PictureFontVersion = "2.1.5-1";

// The installed version of a Debian package, read from the package database; empty when the
// package is not installed there (or the system keeps no such database).
std::string InstalledVersion(const std::string& Package) {
  std::ifstream Status("/var/lib/dpkg/status");
  std::string Line, Name, Version, State;
  auto Done = [&] { return Name == Package && State.find(" installed") != std::string::npos; };
  while (std::getline(Status, Line)) {
    if (Line.empty()) {
      if (Done()) return Version;
      Name.clear(), Version.clear(), State.clear();
    } else if (Line.rfind("Package: ", 0) == 0) {
      Name = Line.substr(9);
    } else if (Line.rfind("Version: ", 0) == 0) {
      Version = Line.substr(9);
    } else if (Line.rfind("Status: ", 0) == 0) {
      State = Line.substr(8);
    }
  }
  return Done() ? Version : std::string();
}
}  // namespace

TEST(UserInterfaceFont, ConfusablePairsDifferInMoreThanAFewPixels) {
  Application->Initialize();
  struct Case {
    const char16_t* A;
    const char16_t* B;
  };
  // Not held to the rule: lower-case l and capital I, the same plain bar in nearly every sans face
  // at 11 pixels, this one included. They are told apart by the digit 1 (checked against both
  // here) and by the words they stand in.
  const Case Cases[] = {{u"S", u"5"}, {u"O", u"0"},  {u"l", u"1"},
                        {u"1", u"I"}, {u"rn", u"m"}, {u"B", u"8"}};
  for (const Case& C : Cases)
    EXPECT_GT(AlignedDifference(C.A, C.B), 8) << StringToUtf8(C.A) << " / " << StringToUtf8(C.B);
}

TEST(UserInterfaceFont, TheChosenFaceIsTheOneDrawnAndKeepsTheClassicWidth) {
  Application->Initialize();
  auto B = Written(String(), 400, 20);
  TCanvas* C = B->Canvas();
  EXPECT_EQ(C->Font()->Name(), DefaultFontName);
  EXPECT_EQ(C->Font()->Height(), -11);
  // The font system draws a stand-in without a word when a face is missing: ask it which face it
  // actually took for the name (the classic names through the same resolution).
  for (const Char* Name : {DefaultFontName, u"MS Sans Serif", u"Tahoma"}) {
    QFont Q(QString::fromStdU16String(ResolveFaceName(Name)));
    Q.setPixelSize(11);
    Q.setStyleStrategy(QFont::NoAntialias);
    EXPECT_EQ(QFontInfo(Q).family(), QStringLiteral("Liberation Sans")) << StringToUtf8(Name);
  }
  // The classic 8-point face's 52 letters are 318 pixels; layouts built on that width (its dialog
  // unit of 6) hold while the face stays within 5 per cent of it.
  const Integer W = C->TextWidth(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_GE(W, 318 * 95 / 100);
  EXPECT_LE(W, 318 * 105 / 100);
  EXPECT_EQ((W / 26 + 1) / 2, 6);
}

// The confusable characters side by side, as a reviewed picture: the rendering must match the
// picture kept beside this test pixel for pixel (a changed face, size, hinting or antialiasing
// shows here). A new rendering is written to the gallery for review; it is compared only under
// the font package version the picture was drawn with.
TEST(UserInterfaceFont, ConfusableCharactersMatchTheReviewedPicture) {
  Application->Initialize();
  auto Pic = Written(u"S5 O0 l1I B8 rn m SYSDBA Ctrl+S", 200, 17);
  const String Fresh = Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/uifont.png");
  ForceDirectories(ExtractFilePath(Fresh));
  ASSERT_TRUE(Pic->SaveToPngFile(Fresh));
  const std::string Installed = InstalledVersion(PictureFontPackage);
  if (Installed != PictureFontVersion)
    GTEST_SKIP() << "the picture was drawn with " << PictureFontPackage << " "
                 << PictureFontVersion << ", installed: "
                 << (Installed.empty() ? std::string("none") : Installed) << "; see "
                 << StringToUtf8(Fresh);
  TBitmap Reviewed;
  ASSERT_TRUE(
      Reviewed.LoadFromPngFile(Utf8ToString(MORVELT_SOURCE_DIR + "/tests/platform/vcl/uifont.png")));
  ASSERT_EQ(Reviewed.Width(), Pic->Width());
  ASSERT_EQ(Reviewed.Height(), Pic->Height());
  Integer Differ = 0;
  for (Integer Y = 0; Y < Pic->Height(); ++Y)
    for (Integer X = 0; X < Pic->Width(); ++X)
      Differ += Reviewed.Canvas()->Pixels(X, Y) != Pic->Canvas()->Pixels(X, Y);
  EXPECT_EQ(Differ, 0) << "see " << StringToUtf8(Fresh);
}
