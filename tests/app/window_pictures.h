// The program's windows as reviewed pictures: a window is rendered as the screen shows it
// (frame, caption, client area), written to <build>/gallery/<name>.png for review, and must
// match the reviewed picture kept in tests/app/pictures pixel for pixel. A changed window fails
// here until its new rendering has been looked at and copied over the old picture.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "Forms.h"
#include "SysUtils.h"
#include "TestPaths.h"

inline void ExpectReviewedPicture(TCustomForm* Form, const std::string& Name) {
  const std::string Fresh = MORVELT_BINARY_DIR + "/gallery/" + Name + ".png";
  const std::string Reviewed = MORVELT_SOURCE_DIR + "/tests/app/pictures/" + Name + ".png";
  ASSERT_TRUE(SaveFormToPng(Form, Utf8ToString(Fresh))) << Fresh;
  const QImage Now = QImage(QString::fromStdString(Fresh)).convertToFormat(QImage::Format_RGB32);
  const QImage Old =
      QImage(QString::fromStdString(Reviewed)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(Old.isNull()) << "no reviewed picture " << Reviewed << "; see " << Fresh;
  ASSERT_EQ(Now.size(), Old.size()) << Name << ": see " << Fresh;
  int Differ = 0;
  for (int Y = 0; Y < Now.height(); ++Y)
    for (int X = 0; X < Now.width(); ++X) Differ += Now.pixel(X, Y) != Old.pixel(X, Y);
  EXPECT_EQ(Differ, 0) << Name << ": see " << Fresh;
}
