// A family of the library's controls in its states as a reviewed picture: the controls stand on
// a sheet (a form whose client area is the picture), which is painted, written to
// <build>/gallery/<name>.png for review, and must match the reviewed picture kept in
// tests/visual/controls/pictures pixel for pixel. A drawing change anywhere in the family fails
// here until its new rendering has been looked at and copied over the old picture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Forms.h"
#include "ReviewedPictures.h"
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
  ExpectSameAsReviewed(
      Sheet->BackingImage()->copy(0, 0, Sheet->ClientWidth(), Sheet->ClientHeight()),
      MORVELT_BINARY_DIR + "/gallery/" + Name + ".png",
      MORVELT_SOURCE_DIR + "/tests/visual/controls/pictures/" + Name + ".png", Name);
}
