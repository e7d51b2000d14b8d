// Pictures as reviewed: a test's rendering is written where a person can look at it (Fresh) and
// compared pixel for pixel with the picture kept in the source tree once it was looked at
// (Reviewed). A drawing change fails the test until its new rendering has been looked at and
// copied over the old picture.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <string>

inline void ExpectSameAsReviewed(const QImage& Shot, const std::string& Fresh,
                                 const std::string& Reviewed, const std::string& Name) {
  ASSERT_FALSE(Shot.isNull()) << Name;
  const QImage Now = Shot.convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(QFileInfo(QString::fromStdString(Fresh)).absolutePath());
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
