#include "VLKGlyph.h"

#include <QImage>

#include "BitmapFormats.h"
#include "Blits.h"
#include "Guards.h"
#include "VLKImageLists.h"

namespace {

// Dest takes Img as its pixels. Dest is emptied first, so that no painter still holds the
// pixels it had.
void Adopt(TBitmap* Dest, const QImage& Img, TPixelFormat Format) {
  Dest->SetSize(0, 0);
  Dest->SetPixelFormat(Format);
  if (Img.isNull()) return;
  Dest->SetSize(Img.width(), Img.height());
  *Dest->Image() = Img;
}

}  // namespace

void VLKCopyGlyphCell(TBitmap* Dest, const TBitmap* Src, Integer X, Integer W, Integer H) {
  const TPixelFormat F = Src->PixelFormat();
  if (Src->HasAlpha()) {
    // A copy through the raster operations would drop the alpha channel: the pixels are taken
    // as they are.
    Adopt(Dest, Src->Image()->copy(X, 0, W, H).convertToFormat(QImage::Format_ARGB32), pf32bit);
    return;
  }
  Dest->SetPixelFormat(F == pfCustom ? pf24bit : F);
  Dest->SetSize(W, H);
  BitBlt(Dest->Canvas(), 0, 0, W, H, Src->Canvas(), X, 0, SRCCOPY);
}

void VLKCopyGlyphBitmap(TBitmap* Dest, const TBitmap* Src) { VLKCopyBitmap(Dest, Src); }

TVLKGlyph::TVLKGlyph() : FMaster(new TBitmap), FGlyph(new TBitmap) {
  FGlyph->SetOnChange(MakeMethod(this, &TVLKGlyph::GlyphChanged));
}

TVLKGlyph::~TVLKGlyph() {
  ClearCache();
  FGlyph->SetOnChange(nullptr);
}

void TVLKGlyph::GlyphChanged(TObject*) {
  // While SetGlyph copies, the strip reports every step; the copy reports once at its end.
  if (!FSettingGlyph) Changed(true);
}

void TVLKGlyph::SetGlyph(const TBitmap* Value) {
  {
    TRestore<bool> Quiet(FSettingGlyph, true);
    VLKCopyGlyphBitmap(FGlyph.get(), Value);
  }
  Changed(true);
}

void TVLKGlyph::EmptyGlyphQuietly() {
  TRestore<bool> Quiet(FSettingGlyph, true);
  FGlyph->SetSize(0, 0);
}

void TVLKGlyph::SetNumGlyphs(TVLKNumGlyphs Value) {
  Value = std::clamp<Integer>(Value, 1, 5);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  Changed(false);
}

void TVLKGlyph::SetStyle(TVLKGlyphStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed(false);
}

void TVLKGlyph::Changed(bool AGuessGlyphNum) {
  UpdateMaster();
  if (AGuessGlyphNum) GuessGlyphNumber();
  ClearCache();
  if (FOnChange) FOnChange(this);
}

void TVLKGlyph::UpdateMaster() {
  bool Handled = false;
  if (FOnGetBitmap) {
    FMaster->SetSize(0, 0);
    // What an earlier supply set does not hold for the next one.
    FMaster->SetTransparentColor(clDefault);
    FOnGetBitmap(this, FMaster.get(), Handled);
  }
  if (!Handled) VLKCopyGlyphBitmap(FMaster.get(), FGlyph.get());
}

void TVLKGlyph::GuessGlyphNumber() {
  Integer W = FMaster->Width(), H = FMaster->Height();
  Integer N = 1;
  if (!FMaster->Empty() && H > 0 && W % H == 0) N = W / H;
  if (N >= 6 || N < 1) N = 1;
  FNumGlyphs = N;
}

void TVLKGlyph::ClearCache() {
  for (auto& B : FCache) B.reset();
}

TBitmap* TVLKGlyph::GetCachedBitmap(TVLKButtonState State) {
  if (State == bsDisabledDown) State = bsDisabledUp;
  if (State != bsDisabledUp && static_cast<Integer>(State) >= FNumGlyphs) {
    if (FStyle == gsStandard)
      State = bsUp;
    else
      State = State == bsDropDownOpen ? bsDown : bsMouseOver;
  }
  if (FMaster->Empty()) return nullptr;
  auto& Slot = FCache[State];
  if (!Slot) Slot = CreateBitmap(State);
  return Slot.get();
}

void TVLKGlyph::GetStateBitmap(TVLKButtonState State, TBitmap* Bmp) {
  if (TBitmap* B = GetCachedBitmap(State); B && Bmp) VLKCopyGlyphBitmap(Bmp, B);
}

std::unique_ptr<TBitmap> TVLKGlyph::CreateBitmap(TVLKButtonState State) {
  Integer CW = FMaster->Width() / FNumGlyphs, CH = FMaster->Height();
  bool Own = static_cast<Integer>(State) < FNumGlyphs && !(State == bsUp && FStyle == gsExplorer);
  // Every picture leaves out the strip's transparent colour, also one the strip was given (a
  // picture out of a plain image list gets the list's background colour): the picture's own
  // bottom-left pixel may belong to the picture.
  const TColor Trans = FMaster->TransparentColor();
  auto B = std::make_unique<TBitmap>();
  if (Own || FMaster->HasAlpha()) {
    VLKCopyGlyphCell(B.get(), FMaster.get(), Own ? static_cast<Integer>(State) * CW : 0, CW, CH);
    B->SetTransparentColor(Trans);
    return B;
  }
  // Derived pictures start from the first cell: a strip of several cells rendered whole would
  // give a picture as wide as the strip.
  TBitmap First;
  VLKCopyGlyphCell(&First, FMaster.get(), 0, CW, CH);
  First.SetTransparentColor(Trans);
  switch (State) {
    case bsUp:
      VLKBmpCreateGrayscale(B.get(), &First);
      // The grey rendering keeps the colour of its top-left pixel; when that is the transparent
      // colour, it is still the one to leave out, else the rendering's own corner decides.
      B->SetTransparentColor(Trans == First.Canvas()->Pixels(0, 0) ? Trans : clDefault);
      break;
    case bsDisabledUp:
    case bsDisabledDown:
      B->SetSize(CW, CH);
      VLKBmpDrawDisabledState(B.get(), &First, 0, 0);
      // The rendering's background is the transparent colour; its corner pixel may be shape.
      B->SetTransparentColor(Trans);
      break;
    case bsMouseOver:
    case bsOptionSet:
    case bsDown:
      VLKCopyBitmap(B.get(), &First);
      B->SetTransparentColor(Trans);
      break;
    default: B->SetSize(CW, CH); break;
  }
  return B;
}

TVLKWhereRect TVLKGlyph::Layout(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                                const TRect& aDest, TVLKButtonState State,
                                TVLKGlyphTextLayout* aLayout, TVLKDrawTextStyles ExtFlags,
                                bool MultiLine, UINT flags, bool Measure) {
  TBitmap* bm = GetCachedBitmap(State);
  TVLKGlyphTransp T = TVLKGlyphTransp::Default();
  TCanvas* Src = nullptr;
  if (bm) {
    FDrawnRect = {0, 0, bm->Width(), bm->Height()};
    Src = bm->Canvas();
    if (!Measure && !VLKGlyphTranspTrySetAlpha(T, bm)) VLKGlyphTranspTrySetColor(T, bm);
  } else {
    FDrawnRect = {};
  }
  if (Measure) ExtFlags.Include(dtCalculate);
  TRect GR = FDrawnRect;
  return VLKDrawTextAndGlyphExt(aCanvas, aString, Effects, aDest, Src, GR, aLayout, MultiLine, true,
                                T, ExtFlags, flags);
}

void TVLKGlyph::DrawButtonGlyphAndText(TCanvas* aCanvas, const String& aString,
                                       TVLK3DCaption* Effects, const TRect& aDest,
                                       TVLKButtonState State, TVLKGlyphTextLayout* aLayout,
                                       TVLKDrawTextStyles ExtFlags, bool MultiLine, UINT flags) {
  TVLKWhereRect W =
      Layout(aCanvas, aString, Effects, aDest, State, aLayout, ExtFlags, MultiLine, flags, false);
  FGlyphRect = W.GlyphRect;
  FTextRect = W.TextRect;
}

TRect TVLKGlyph::CalcGlyphAndTextRect(TCanvas* aCanvas, const String& aString,
                                      TVLK3DCaption* Effects, const TRect& aDest,
                                      TVLKButtonState State, TVLKGlyphTextLayout* aLayout,
                                      TVLKDrawTextStyles ExtFlags, bool MultiLine, UINT flags) {
  return Layout(aCanvas, aString, Effects, aDest, State, aLayout, ExtFlags, MultiLine, flags, true)
      .CompleteRect;
}

// ---- Built-in glyphs ---------------------------------------------------------------------------

namespace {

// The cell K (0-based) of the strip, drawn on the olive background. The bottom-left pixel of
// every cell stays olive: it is what makes the background transparent.
void DrawKind(TCanvas* C, Integer K) {
  const Integer X = K * VLKGlyphKindCellWidth;
  auto Px = [&](Integer x, Integer y, TColor Col) { C->SetPixels(X + x, y, Col); };
  auto HLine = [&](Integer x1, Integer x2, Integer y, TColor Col) {
    for (Integer x = x1; x <= x2; ++x) Px(x, y, Col);
  };
  auto VLine = [&](Integer x, Integer y1, Integer y2, TColor Col) {
    for (Integer y = y1; y <= y2; ++y) Px(x, y, Col);
  };
  auto Box = [&](Integer x1, Integer y1, Integer x2, Integer y2, TColor Col) {
    HLine(x1, x2, y1, Col);
    HLine(x1, x2, y2, Col);
    VLine(x1, y1, y2, Col);
    VLine(x2, y1, y2, Col);
  };
  auto Fill = [&](Integer x1, Integer y1, Integer x2, Integer y2, TColor Col) {
    for (Integer y = y1; y <= y2; ++y) HLine(x1, x2, y, Col);
  };
  switch (K + 1) {
    case gkEllipsis:
      for (Integer d = 0; d < 3; ++d) Fill(2 + d * 4, 9, 3 + d * 4, 10, clBlack);
      break;
    case gkFile:
      Fill(3, 1, 10, 12, clWhite);
      Box(2, 0, 10, 13, clBlack);
      HLine(8, 10, 2, clGray);
      VLine(8, 0, 2, clGray);
      for (Integer y = 4; y <= 10; y += 2) HLine(4, 8, y, clGray);
      break;
    case gkFolder:
      Fill(1, 4, 11, 11, clYellow);
      Box(0, 3, 12, 12, clBlack);
      HLine(1, 5, 2, clBlack);
      Px(0, 3, clBlack);
      Px(6, 3, clBlack);
      break;
    case gkCalculator:
      Fill(2, 1, 10, 12, clSilver);
      Box(1, 0, 11, 13, clBlack);
      Fill(3, 2, 9, 4, clWhite);
      for (Integer r = 0; r < 3; ++r)
        for (Integer c = 0; c < 3; ++c) Fill(3 + c * 3, 6 + r * 2, 3 + c * 3, 6 + r * 2, clBlack);
      break;
    case gkCalender:
      Fill(2, 3, 11, 11, clWhite);
      Box(1, 2, 12, 12, clBlack);
      Fill(2, 3, 11, 4, clMaroon);
      VLine(4, 0, 2, clBlack);
      VLine(9, 0, 2, clBlack);
      for (Integer r = 0; r < 3; ++r)
        for (Integer c = 0; c < 4; ++c) Px(3 + c * 2, 6 + r * 2, clGray);
      break;
    case gkSearch:
      Box(1, 1, 7, 7, clBlack);
      Fill(2, 2, 6, 6, clAqua);
      for (Integer d = 0; d < 4; ++d) {
        Px(8 + d, 8 + d, clBlack);
        Px(9 + d, 8 + d, clBlack);
      }
      break;
    case gkColor:
      Fill(0, 1, 5, 6, clRed);
      Fill(7, 1, 12, 6, clLime);
      Fill(1, 8, 5, 12, clBlue);
      Fill(7, 8, 12, 12, clYellow);
      break;
    case gkFont:
      VLine(2, 4, 12, clBlack);
      VLine(8, 4, 12, clBlack);
      HLine(3, 7, 3, clBlack);
      HLine(3, 7, 8, clBlack);
      HLine(1, 3, 12, clBlack);
      HLine(7, 9, 12, clBlack);
      break;
    default: break;
  }
}

}  // namespace

void VLKGlyphKindStrip(TBitmap* aValue) {
  if (!aValue) return;
  aValue->SetPixelFormat(pf4bit);
  aValue->SetSize(8 * VLKGlyphKindCellWidth, VLKGlyphKindCellHeight);
  TCanvas* C = aValue->Canvas();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clOlive);
  C->FillRect({0, 0, aValue->Width(), aValue->Height()});
  for (Integer K = 0; K < 8; ++K) DrawKind(C, K);
}

void VLKGetGlyphKind(TBitmap* aValue, TVLKGlyphKind Kind) {
  if (!aValue || Kind == gkCustom) return;
  VLKGlyphKindStrip(aValue);
  if (Kind != gkEllipsis) {
    const Integer K = static_cast<Integer>(Kind);
    BitBlt(aValue->Canvas(), 0, 0, VLKGlyphKindCellWidth, VLKGlyphKindCellHeight, aValue->Canvas(),
           K * VLKGlyphKindCellWidth - VLKGlyphKindCellWidth, 0, SRCCOPY);
  }
  aValue->SetWidth(VLKGlyphKindCellWidth);
}
