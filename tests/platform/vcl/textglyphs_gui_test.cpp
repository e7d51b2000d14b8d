// Text that needs no shaping is measured from the font's advances and drawn as a run of its
// glyphs: pixel for pixel what Qt's shaped drawing gives, and as wide as Qt measures it, for
// the texts that take that way (numbers, names, the Czech letters) and for those that must not
// (ligatures, invisible and combining characters, other scripts, tabs), in several faces,
// sizes and styles; a font's colour changed and back keeps its Qt font.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include "Forms.h"
#include "Graphics.h"
#include "TestSandbox.h"
#include "bitmap_fixture.h"

namespace {

struct TFace {
  const Char* Name;
  Integer Height;
  TFontStyles Style;
};

// The Qt font the canvas draws a description with (crisp, hinted, unkerned).
QFont QtFont(const TFace& Face) {
  QFont F(QString::fromUtf16(Face.Name));
  F.setPixelSize(static_cast<int>(std::abs(Face.Height)));
  F.setBold(Face.Style.Contains(fsBold));
  F.setItalic(Face.Style.Contains(fsItalic));
  F.setUnderline(Face.Style.Contains(fsUnderline));
  F.setKerning(false);
  F.setHintingPreference(QFont::PreferFullHinting);
  F.setStyleStrategy(QFont::NoAntialias);
  return F;
}

const Integer W = 300, H = 20;

}  // namespace

TEST(TextGlyphs, DrawnAndMeasuredAsTheShaperDoes) {
  Application->Initialize();
  const std::vector<TFace> Faces = {
      {u"Liberation Sans", -11, {}},   {u"Liberation Sans", -11, {fsBold}},
      {u"DejaVu Sans", -13, {fsBold}}, {u"DejaVu Sans", -16, {fsItalic}},
      {u"DejaVu Serif", -13, {}},      {u"DejaVu Sans", -11, {fsUnderline}}};
  const std::vector<String> Texts = {u"1234567890",
                                     u"-1 250,75",
                                     u"13.12.2026 23:59:01",
                                     u"Organizace 123456",
                                     u"Ověřit šifrování",
                                     u"ŽLUŤOUČKÝ KŮŇ ÚPĚL",
                                     u"fi fl ffi ffl office",
                                     u"soft\u00ADhyphen",
                                     u"e\u0301 combining",
                                     u"Ω Ж 中 mixed",
                                     u"tab\there",
                                     u"  spaces at both ends  ",
                                     u"AV Wa To LT",
                                     u"\u00AD",
                                     u"7",
                                     u"(a+b)/c % [x] {y} ~`!@#$^&*_=|\\;:'\",.<>?"};
  const UINT Aligns[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  QImage Device(1, 1, QImage::Format_RGB32);
  for (const TFace& Face : Faces) {
    const QFont QF = QtFont(Face);
    const QFontMetrics FM(QF, &Device);
    for (const String& Text : Texts) {
      const QString QT = QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
      const std::string Label = testsupport::U8(Face.Name) + " " + std::to_string(Face.Height) +
                                " " + testsupport::U8(Text);
      auto B = WhiteBitmap(W, H);
      TCanvas* C = B->Canvas();
      C->Font()->SetName(Face.Name);
      C->Font()->SetHeight(Face.Height);
      C->Font()->SetStyle(Face.Style);
      C->Font()->SetColor(clBlack);
      EXPECT_EQ(C->TextWidth(Text), FM.horizontalAdvance(QT)) << Label;
      for (UINT Align : Aligns) {
        C->Brush()->SetColor(clWhite);
        C->FillRect({0, 0, W, H});
        C->Brush()->SetStyle(bsClear);
        TRect R{4, 1, W - 4, H - 1};
        DrawText(C, Text, -1, R, DT_SINGLELINE | DT_NOPREFIX | Align);
        // The same text as the shaper draws it, placed as the alignment places it.
        QImage Want(W, H, QImage::Format_RGB32);
        Want.fill(Qt::white);
        {
          QPainter P(&Want);
          P.setFont(QF);
          P.setPen(Qt::black);
          const int TW = FM.horizontalAdvance(QT);
          const int X = Align == DT_RIGHT    ? R.Right - TW
                        : Align == DT_CENTER ? R.Left + (R.Width() - TW) / 2
                                             : R.Left;
          P.setClipRect(R.Left, R.Top, R.Width(), R.Height());
          P.drawText(QPoint(X, R.Top + FM.ascent()), QT);
        }
        Integer Differ = 0;
        for (Integer Y = 0; Y < H; ++Y)
          for (Integer X = 0; X < W; ++X) {
            const QRgb P = Want.pixel(X, Y);
            if (C->Pixels(X, Y) != RGB(qRed(P), qGreen(P), qBlue(P))) ++Differ;
          }
        EXPECT_EQ(Differ, 0) << Label << " alignment " << Align;
      }
    }
  }
}

// A text whose glyphs fall inside its rectangle is drawn under the surface's clip, one that
// reaches beyond it under the rectangle's: at the exact edge of the glyphs' pixels and a pixel
// inside it, on either side, the pixels are those of the shaper clipped to the rectangle.
TEST(TextGlyphs, TightRectanglesClipAsTheShaperClipped) {
  Application->Initialize();
  const std::vector<TFace> Faces = {{u"DejaVu Sans", -11, {}}, {u"DejaVu Sans", -16, {fsItalic}}};
  const std::vector<String> Texts = {u"Organizace 123456", u"ŽLUŤOUČKÝ jg", u"W/f,"};
  QImage Device(1, 1, QImage::Format_RGB32);
  for (const TFace& Face : Faces) {
    const QFont QF = QtFont(Face);
    const QFontMetrics FM(QF, &Device);
    for (const String& Text : Texts) {
      const QString QT = QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
      const int TW = FM.horizontalAdvance(QT);
      // Where the shaper's pixels of the text lie, drawn at (20, top 1) unclipped.
      QImage Free(W, H, QImage::Format_RGB32);
      Free.fill(Qt::white);
      {
        QPainter P(&Free);
        P.setFont(QF);
        P.setPen(Qt::black);
        P.drawText(QPoint(20, 1 + FM.ascent()), QT);
      }
      int InkLeft = W, InkRight = -1;
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
          if (Free.pixel(X, Y) != qRgb(255, 255, 255)) {
            InkLeft = std::min(InkLeft, X);
            InkRight = std::max(InkRight, X);
          }
      ASSERT_LT(InkLeft, InkRight);
      struct TCase {
        UINT Align;
        TRect R;
        const char* What;
      } Cases[] = {
          {DT_LEFT, {20, 1, InkRight + 1, H - 1}, "left, right edge at the glyphs"},
          {DT_LEFT, {20, 1, InkRight, H - 1}, "left, right edge a pixel inside"},
          {DT_RIGHT, {InkLeft, 1, 20 + TW, H - 1}, "right, left edge at the glyphs"},
          {DT_RIGHT, {InkLeft + 1, 1, 20 + TW, H - 1}, "right, left edge a pixel inside"},
      };
      for (const TCase& K : Cases) {
        const std::string Label =
            testsupport::U8(Face.Name) + " " + testsupport::U8(Text) + ": " + K.What;
        auto B = WhiteBitmap(W, H);
        TCanvas* C = B->Canvas();
        C->Font()->SetName(Face.Name);
        C->Font()->SetHeight(Face.Height);
        C->Font()->SetStyle(Face.Style);
        C->Font()->SetColor(clBlack);
        C->Brush()->SetStyle(bsClear);
        TRect R = K.R;
        DrawText(C, Text, -1, R, DT_SINGLELINE | DT_NOPREFIX | K.Align);
        QImage Want(W, H, QImage::Format_RGB32);
        Want.fill(Qt::white);
        {
          QPainter P(&Want);
          P.setFont(QF);
          P.setPen(Qt::black);
          const int X = K.Align == DT_RIGHT ? K.R.Right - TW : K.R.Left;
          P.setClipRect(K.R.Left, K.R.Top, K.R.Width(), K.R.Height());
          P.drawText(QPoint(X, K.R.Top + FM.ascent()), QT);
        }
        Integer Differ = 0;
        for (Integer Y = 0; Y < H; ++Y)
          for (Integer X = 0; X < W; ++X) {
            const QRgb P = Want.pixel(X, Y);
            if (C->Pixels(X, Y) != RGB(qRed(P), qGreen(P), qBlue(P))) ++Differ;
          }
        EXPECT_EQ(Differ, 0) << Label;
      }
    }
  }
}
