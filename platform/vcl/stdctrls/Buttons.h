// Buttons with pictures: TBitBtn (a push button with a glyph; its kinds bring their caption,
// modal result, default or cancel role and a glyph drawn by the layer) and TSpeedButton (a
// graphic control that never takes the focus; with a GroupIndex it stays down, one per group).
//
// A glyph bitmap may hold up to four pictures side by side (NumGlyphs: up, disabled, pressed,
// down); its bottom-left pixel is the transparent colour. Without a disabled picture the layer
// engraves the up one.
#pragma once

#include <memory>

#include "Controls.h"
#include "StdCtrls.h"

enum TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Draws picture Index (0 up, 1 disabled, 2 pressed, 3 down) of a glyph strip at X, Y, leaving
// the transparent colour out; an index beyond NumGlyphs falls back to the up picture (engraved
// for the disabled one).
void DrawGlyph(TCanvas* Canvas, const TBitmap* Glyph, Integer NumGlyphs, Integer Index, Integer X,
               Integer Y);
// The layer's picture for a kind (18 x 18, olive transparent colour); nullptr for bkCustom.
const TBitmap* KindGlyph(TBitBtnKind Kind);

class TBitBtn : public TButton {
  MORVELT_CLASS(TBitBtn, TButton)
public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;
  TBitBtnKind Kind() const { return FKind; }
  void SetKind(TBitBtnKind Value);
  // The own glyph; empty means the kind's.
  TBitmap* Glyph() const { return FGlyph.get(); }
  Integer NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(Integer Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  // Pixels from the edge to the glyph (-1: the glyph and text are centred); between them.
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer Value);
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  void Click() override;

protected:
  void PaintWindow() override;

private:
  TBitBtnKind FKind = bkCustom;
  std::unique_ptr<TBitmap> FGlyph;
  Integer FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FMargin = -1;
  Integer FSpacing = 4;
};

class TSpeedButton : public TGraphicControl {
  MORVELT_CLASS(TSpeedButton, TGraphicControl)
public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;
  TBitmap* Glyph() const { return FGlyph.get(); }
  Integer NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(Integer Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  Integer GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value) { FGroupIndex = Value; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  Integer Spacing() const { return FSpacing; }
  Integer Margin() const { return FMargin; }
  TButtonState State() const { return FState; }
  bool MouseInControl() const { return FMouseInControl; }
  void Click() override;

protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void CMMouseEnter(TCMMouseEnterLeave& Message) override;
  void CMMouseLeave(TCMMouseEnterLeave& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;

private:
  // Tells the others of the group on the same parent that this one went down.
  void UpdateExclusive();
  std::unique_ptr<TBitmap> FGlyph;
  Integer FNumGlyphs = 1;
  bool FFlat = false;
  bool FDown = false;
  bool FDragging = false;
  bool FMouseInControl = false;
  Integer FGroupIndex = 0;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FSpacing = 4;
  Integer FMargin = -1;
  TButtonState FState = bsUp;
};

// Places a glyph of size G and a caption of size T in R as the buttons do: returns the glyph's
// top-left corner and the text rectangle.
void CalcButtonLayout(const TRect& R, TSize G, TSize T, TButtonLayout Layout, Integer Margin,
                      Integer Spacing, TPoint& GlyphPos, TRect& TextRect);
