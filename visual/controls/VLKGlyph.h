// The glyph object of the speed button: a strip of up to five state pictures side by side
// (resting, disabled, hot, held as an option, pressed), one bitmap per button state made on first
// use and kept until something changes, and the drawing of the state's picture with the caption
// through the text-and-glyph layout. A state without its own picture gets one derived from the
// first: the disabled rendering for the disabled states, a greyscale rendering for the resting
// state of the "explorer" look, the first picture itself otherwise.
//
// VLKGetGlyphKind supplies the eight built-in glyphs (ellipsis, file, folder, calculator,
// calendar, search, colour, font). The program has no resources here, so the strip of 8 cells of
// 13 x 14 pixels is drawn in code once and copied from.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "VLKButtonBase.h"
#include "VLKGraphUtilsText.h"

enum TVLKGlyphStyle { gsStandard, gsExplorer };
MORVELT_ENUM_NAMES(TVLKGlyphStyle, u"gsStandard", u"gsExplorer")

enum TVLKGlyphKind {
  gkCustom,
  gkEllipsis,
  gkFile,
  gkFolder,
  gkCalculator,
  gkCalender,
  gkSearch,
  gkColor,
  gkFont
};
MORVELT_ENUM_NAMES(TVLKGlyphKind, u"gkCustom", u"gkEllipsis", u"gkFile", u"gkFolder",
                   u"gkCalculator", u"gkCalender", u"gkSearch", u"gkColor", u"gkFont")

using TVLKNumGlyphs = Integer;  // 1..5
using TVLKGlyphGetBitmap = TEvent<void(TObject* Sender, TBitmap* B, bool& AHandled)>;

inline constexpr Integer VLKGlyphKindCellWidth = 13, VLKGlyphKindCellHeight = 14;

class TVLKGlyph : public TObject {
  MORVELT_CLASS(TVLKGlyph, TObject)
public:
  TVLKGlyph();
  ~TVLKGlyph() override;

  TBitmap* Glyph() const { return FGlyph.get(); }
  // Copies V (nullptr empties the strip); the cell count is guessed again.
  void SetGlyph(const TBitmap* Value);
  // Empties the strip without any change notice (the owner rebuilds when it is ready).
  void EmptyGlyphQuietly();
  TVLKNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  // Held to 1..5.
  void SetNumGlyphs(TVLKNumGlyphs Value);
  TVLKGlyphStyle Style() const { return FStyle; }
  void SetStyle(TVLKGlyphStyle Value);
  const TRect& DrawnRect() const { return FDrawnRect; }
  const TRect& GlyphRect() const { return FGlyphRect; }
  const TRect& TextRect() const { return FTextRect; }
  // The strip in use: a copy of Glyph or what OnGetBitmap supplied.
  TBitmap* Master() const { return FMaster.get(); }

  // Rebuilds the master (asking OnGetBitmap again), optionally guesses the cell count, drops
  // every cached picture and fires OnChange.
  void Changed(bool AGuessGlyphNum);
  // Bmp takes a copy of the state's picture (unchanged when there is none).
  void GetStateBitmap(TVLKButtonState State, TBitmap* Bmp);
  // The state's picture, made on first use; nullptr for an empty master.
  TBitmap* GetCachedBitmap(TVLKButtonState State);
  void ClearCache();

  void DrawButtonGlyphAndText(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                              const TRect& aDest, TVLKButtonState State,
                              TVLKGlyphTextLayout* aLayout, TVLKDrawTextStyles ExtFlags,
                              bool MultiLine, UINT flags);
  TRect CalcGlyphAndTextRect(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                             const TRect& aDest, TVLKButtonState State,
                             TVLKGlyphTextLayout* aLayout, TVLKDrawTextStyles ExtFlags,
                             bool MultiLine, UINT flags);

  MORVELT_EVENT(TNotifyEvent, OnChange)
  MORVELT_EVENT(TVLKGlyphGetBitmap, OnGetBitmap)

private:
  void GlyphChanged(TObject* Sender);
  void UpdateMaster();
  void GuessGlyphNumber();
  std::unique_ptr<TBitmap> CreateBitmap(TVLKButtonState State);
  TVLKWhereRect Layout(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                       const TRect& aDest, TVLKButtonState State, TVLKGlyphTextLayout* aLayout,
                       TVLKDrawTextStyles ExtFlags, bool MultiLine, UINT flags, bool Measure);

  std::unique_ptr<TBitmap> FMaster;
  std::unique_ptr<TBitmap> FGlyph;
  TVLKNumGlyphs FNumGlyphs = 1;
  TVLKGlyphStyle FStyle = gsStandard;
  std::array<std::unique_ptr<TBitmap>, bsDefaultEd + 1> FCache;
  TRect FDrawnRect{}, FGlyphRect{}, FTextRect{};
  bool FSettingGlyph = false;
  TNotifyEvent FOnChange;
  TVLKGlyphGetBitmap FOnGetBitmap;
};

// Copies the cell (X, 0, X + W, H) of Src into Dest (W x H, Src's pixel format); a source with
// its own alpha keeps it.
void VLKCopyGlyphCell(TBitmap* Dest, const TBitmap* Src, Integer X, Integer W, Integer H);
// The whole of Src into Dest, alpha kept (nullptr or an empty Src empties Dest).
void VLKCopyGlyphBitmap(TBitmap* Dest, const TBitmap* Src);

// Fills aValue with the built-in glyph of Kind (13 x 14); nothing for nullptr or gkCustom.
void VLKGetGlyphKind(TBitmap* aValue, TVLKGlyphKind Kind);
// The strip the built-in glyphs are cut from: 104 x 14, eight cells in the order of the kinds.
void VLKGlyphKindStrip(TBitmap* aValue);
