// A family of the library's controls in its states as a reviewed picture: the controls stand on
// a sheet (a form whose client area is the picture), which is painted, written to
// <build>/gallery/<name>.png for review, and must match the reviewed picture kept in
// tests/visual/controls/pictures pixel for pixel. A drawing change anywhere in the family fails
// here until its new rendering has been looked at and copied over the old picture.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <memory>
#include <string>

#include "Forms.h"
#include "TestPaths.h"

// A sheet of the given client size on the face colour, shown.
inline std::unique_ptr<TForm> NewSheet(Integer Width, Integer Height) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBorderStyle(bsNone);
  F->SetClientSize(Width, Height);
  F->SetColor(clBtnFace);
  F->Show();
  return F;
}

inline void ExpectReviewedSheet(TForm* Sheet, const std::string& Name) {
  Sheet->FlushPaint();
  const QImage Now = Sheet->BackingImage()
                         ->copy(0, 0, Sheet->ClientWidth(), Sheet->ClientHeight())
                         .convertToFormat(QImage::Format_RGB32);
  const std::string Fresh = MORVELT_BINARY_DIR + "/gallery/" + Name + ".png";
  const std::string Reviewed =
      MORVELT_SOURCE_DIR + "/tests/visual/controls/pictures/" + Name + ".png";
  QDir().mkpath(QString::fromStdString(MORVELT_BINARY_DIR + "/gallery"));
  ASSERT_TRUE(Now.save(QString::fromStdString(Fresh))) << Fresh;
  const QImage Old =
      QImage(QString::fromStdString(Reviewed)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(Old.isNull()) << "no reviewed picture " << Reviewed << "; see " << Fresh;
  ASSERT_EQ(Now.size(), Old.size()) << Name << ": see " << Fresh;
  int Differ = 0;
  for (int Y = 0; Y < Now.height(); ++Y)
    for (int X = 0; X < Now.width(); ++X) Differ += Now.pixel(X, Y) != Old.pixel(X, Y);
  EXPECT_EQ(Differ, 0) << Name << ": see " << Fresh;
}
