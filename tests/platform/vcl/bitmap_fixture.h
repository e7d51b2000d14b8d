// A white bitmap to draw on, for the canvas tests.
#pragma once

#include <memory>

#include "Graphics.h"

inline std::unique_ptr<TBitmap> WhiteBitmap(Integer W, Integer H) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(clWhite);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}
