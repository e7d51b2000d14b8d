// The program's windows as reviewed pictures: a window is rendered as the screen shows it
// (frame, caption, client area), written to <build>/gallery/<name>.png for review, and must
// match the reviewed picture kept in tests/app/pictures pixel for pixel. A changed window fails
// here until its new rendering has been looked at and copied over the old picture.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "Forms.h"
#include "ReviewedPictures.h"
#include "SysUtils.h"
#include "TestPaths.h"

inline void ExpectReviewedPicture(TCustomForm* Form, const std::string& Name) {
  const std::string Fresh = MORVELT_BINARY_DIR + "/gallery/" + Name + ".png";
  ASSERT_TRUE(SaveFormToPng(Form, Utf8ToString(Fresh))) << Fresh;
  ExpectSameAsReviewed(QImage(QString::fromStdString(Fresh)), Fresh,
                       MORVELT_SOURCE_DIR + "/tests/app/pictures/" + Name + ".png", Name);
}
