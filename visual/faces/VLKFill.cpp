/*
 * Stores and paints fills and bevels for the look objects. TVLKShapeFill holds a bitmap, a list
 * bitmap, a PNG picture and a gradient, and its fill style picks which one is in use.
 * TVLKFillObject adds a brush, placement, options and an alpha level, and paints the chosen style
 * onto a canvas, going through an offscreen bitmap when alpha is below 255. TVLKBevel works out in
 * Change how far its frame reaches into a rect, caches that, and then uses it to paint the frame
 * and return the inner rect. Most setters go through Put, which calls Change only for a real
 * change; Assign copies inside one batch so a single notification follows.
 */
#include "VLKFill.h"

#include <algorithm>

#include "Blits.h"
#include "ComponentStreams.h"
#include "Guards.h"
#include "SysUtils.h"
#include "VLKImageLists.h"
#include "VLKSysIn.h"

// Each entry pairs a getter with a setter, so reading a stored form goes through the setters below
// and their change handling.
MORVELT_PUBLISHED(
    TVLKShapeFill,
    Published<&TVLKShapeFill::Bitmap, &TVLKShapeFill::SetBitmap>(u"Bitmap", u"TBitmap"),
    Published<&TVLKShapeFill::Png, &TVLKShapeFill::SetPng>(u"Png", u"TPngImage"),
    Published<&TVLKShapeFill::Gradient, &TVLKShapeFill::SetGradient>(u"Gradient", u"TVLKGradient"),
    Published<&TVLKShapeFill::Style, &TVLKShapeFill::SetFillStyle>(u"Style", u"TVLKFillStyle")
        .Default(sfBrush),
    Published<&TVLKShapeFill::TileMode, &TVLKShapeFill::SetTileMode>(u"TileMode", u"TVLKTileMode")
        .Default(tmTile))

MORVELT_PUBLISHED(
    TVLKFillObject,
    Published<&TVLKFillObject::Style, &TVLKFillObject::SetFillStyle>(u"Style", u"TVLKFillStyle")
        .Default(sfNone),
    Published<&TVLKFillObject::Alignment, &TVLKFillObject::SetAlignment>(u"Alignment",
                                                                         u"TVLKAlignment")
        .Default(agTopLeft),
    Published<&TVLKFillObject::OffsetX, &TVLKFillObject::SetOffsetX>(u"OffsetX", u"Integer")
        .Default(0),
    Published<&TVLKFillObject::OffsetY, &TVLKFillObject::SetOffsetY>(u"OffsetY", u"Integer")
        .Default(0),
    Published<&TVLKFillObject::Brush, &TVLKFillObject::SetBrush>(u"Brush", u"TBrush"),
    Published<&TVLKFillObject::Options, &TVLKFillObject::SetOptions>(u"Options", u"TVLKFillOptions")
        .Default(0b101),
    Published<&TVLKFillObject::AlphaLevel, &TVLKFillObject::SetAlphaLevel>(u"AlphaLevel", u"Byte")
        .Default(255))

MORVELT_PUBLISHED(
    TVLKBevel,
    Published<&TVLKBevel::StyleInner, &TVLKBevel::SetBevelStyleInner>(u"StyleInner",
                                                                      u"TVLKBevelStyle")
        .Default(TVLKBevelStyle::bvNone),
    Published<&TVLKBevel::StyleOuter, &TVLKBevel::SetBevelStyleOuter>(u"StyleOuter",
                                                                      u"TVLKBevelStyle")
        .Default(TVLKBevelStyle::bvNone),
    Published<&TVLKBevel::WidthInner, &TVLKBevel::SetBevelWidthInner>(u"WidthInner",
                                                                      u"TVLKBevelWidth")
        .Default(1),
    Published<&TVLKBevel::WidthOuter, &TVLKBevel::SetBevelWidthOuter>(u"WidthOuter",
                                                                      u"TVLKBevelWidth")
        .Default(1),
    Published<&TVLKBevel::BorderColor, &TVLKBevel::SetBorderColor>(u"BorderColor", u"TColor")
        .Default(clBtnFace),
    Published<&TVLKBevel::BorderInnerWidth, &TVLKBevel::SetBorderSpace>(u"BorderInnerWidth",
                                                                        u"Byte")
        .Default(0),
    Published<&TVLKBevel::BorderWidth, &TVLKBevel::SetBorderWidth>(u"BorderWidth", u"Byte")
        .Default(0),
    Published<&TVLKBevel::BorderSides, &TVLKBevel::SetBorderSides>(u"BorderSides",
                                                                   u"TVLKFrameSides")
        .Default(0b1111),
    Published<&TVLKBevel::EdgeStyle, &TVLKBevel::SetEdgeStyle>(u"EdgeStyle", u"TVLKEdgeStyle")
        .Default(etEtched),
    Published<&TVLKBevel::LightColor, &TVLKBevel::SetLightColor>(u"LightColor", u"TColor")
        .Default(clBtnHighlight),
    Published<&TVLKBevel::Mode, &TVLKBevel::SetMode>(u"Mode", u"TVLKBevelMode").Default(bmCustom),
    Published<&TVLKBevel::ShadowColor, &TVLKBevel::SetShadowColor>(u"ShadowColor", u"TColor")
        .Default(clBtnShadow),
    Published<&TVLKBevel::StandardStyle, &TVLKBevel::SetStyle>(u"StandardStyle", u"TVLKBorderStyle")
        .Default(lsSingleLowered))

namespace {
// Field is a reference, so the caller chooses which member to write (see SetColor and SetInteger);
// writing the value already held sends no Change.
template <class T, class O>
void Put(O* Self, T& Field, T Value) {
  if (Field == Value) return;
  Field = Value;
  Self->Change();
}

// The enumeration name without its two-letter prefix ("sfGradient" -> "Gradient").
template <class E>
String WithoutPrefix(E Value) {
  // Indexes the enumeration's name table by the value's ordinal, so the names must follow the
  // enumeration's order.
  String N = EnumNamesOf(Value)[static_cast<std::size_t>(Value)];
  return N.substr(2);
}

// A batch of a look object: one notification at the end; an error on the way ends the batch
// without notifying, so the object is never left deaf.
template <class F>
void Batch(TVLKObject* Self, F Body) {
  Self->BeginUpdate();
  // Set up before Body runs, so a throw from the copy still balances BeginUpdate; on a normal exit
  // only EndUpdate(true) runs.
  auto Undo = OnScopeFailure([Self] { Self->EndUpdate(false); });
  Body();
  Self->EndUpdate(true);
}

// The canvas's own clip narrowed to R for the scope, then put back.
class TClipTo {
public:
  TClipTo(TCanvas* C, const TRect& R) : FCanvas(C) {
    // Remembers whether the canvas had a clip at all, so the destructor can restore it exactly: it
    // reselects the saved rects, or passes nullptr to remove the clip when there was none.
    FHad = C->GetClipRects(FSaved);
    C->IntersectClipRect(R);
  }
  ~TClipTo() { FCanvas->SelectClipRects(FHad ? &FSaved : nullptr); }
  TClipTo(const TClipTo&) = delete;
  TClipTo& operator=(const TClipTo&) = delete;

private:
  TCanvas* FCanvas;
  std::vector<TRect> FSaved;
  bool FHad = false;
};

// Leaves the canvas brush solid in Color; a caller that needs its own brush afterwards must assign
// it again, as the sfBrush case does.
void FillSolid(TCanvas* C, const TRect& R, TColor Color) {
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color);
  C->FillRect(R);
}
}  // namespace

// ---- PNG picture ------------------------------------------------------------------------------

// "Png.Data" holds the PNG picture, its alpha channel kept; "Bitmap.Data" the bitmap file image,
// or PNG data when the bitmap has its own alpha (a bitmap file would drop it). Both read either
// form, so older forms, which hold bitmap files, read as before.
void TVLKShapeFill::DefineProperties(TFiler* Filer) {
  TVLKObject::DefineProperties(Filer);
  // The stored flag is !Empty, so an empty bitmap writes no data.
  Filer->DefineBinaryProperty(
      u"Bitmap.Data", [this](TStream* S) { VLKReadPictureData(S, FBitmap.get()); },
      [this](TStream* S) { VLKWritePictureData(S, FBitmap.get(), false); }, !FBitmap->Empty());
  Filer->DefineBinaryProperty(
      u"Png.Data",
      [this](TStream* S) {
        VLKReadPictureData(S, FPng->Bitmap());
        // The shape fill does not subscribe to the PNG's changes, so a read notifies through an
        // explicit GetChange.
        GetChange(FPng.get());
      },
      [this](TStream* S) { VLKWritePictureData(S, FPng->Bitmap(), true); }, !FPng->Empty());
}

TPngImage::TPngImage() : FBitmap(new TBitmap) {
  // Forwards pixel changes of the inner bitmap as changes of the picture itself.
  FBitmap->SetOnChange([this](TObject*) { Changed(); });
}
TPngImage::~TPngImage() = default;
Integer TPngImage::Width() const { return FBitmap->Width(); }
Integer TPngImage::Height() const { return FBitmap->Height(); }
bool TPngImage::Empty() const { return FBitmap->Empty(); }
void TPngImage::DrawOn(const TCanvasSurface& S, const TRect& R) const { FBitmap->DrawOn(S, R); }
bool TPngImage::LoadFromFile(const String& FileName) { return FBitmap->LoadFromPngFile(FileName); }

void TPngImage::Assign(TPersistent* Source) {
  // A null source empties the picture instead of failing.
  if (!Source) {
    FBitmap->SetSize(0, 0);
    return;
  }
  if (auto* S = dynamic_cast<TPngImage*>(Source)) {
    // Copying a picture onto itself is skipped.
    if (S != this) VLKCopyBitmap(FBitmap.get(), S->FBitmap.get());
    return;
  }
  TGraphic::Assign(Source);
}

// ---- Shape fill -------------------------------------------------------------------------------

TVLKShapeFill::TVLKShapeFill(TPersistent* AOwner)
    : TVLKObject(AOwner),
      FBitmap(new TBitmap),
      FPng(new TPngImage),
      FGradient(new TVLKGradient(this)),
      FListBitmap(new TBitmap) {
  // Only the bitmap and the gradient are hooked; the list bitmap and the PNG send nothing through
  // BitmapChanged.
  FBitmap->SetOnChange(TNotifyEvent(this, &TVLKShapeFill::BitmapChanged));
  FGradient->SetOnChange(TNotifyEvent(this, &TVLKShapeFill::BitmapChanged));
}

TVLKShapeFill::~TVLKShapeFill() {
  // Detaches the handlers first: the members are destroyed after this body runs and must not call
  // back into this object.
  FBitmap->SetOnChange(nullptr);
  FGradient->SetOnChange(nullptr);
}

void TVLKShapeFill::SetBitmap(TBitmap* Value) {
  // Batched, so the several change events a bitmap copy may raise end in one notification.
  Batch(this, [&] { VLKCopyBitmap(FBitmap.get(), Value); });
}

// The list bitmap has no change handler, so this copy notifies no one.
void TVLKShapeFill::SetListBitmap(TBitmap* Value) { VLKCopyBitmap(FListBitmap.get(), Value); }
void TVLKShapeFill::SetPng(TPngImage* Value) { FPng->Assign(Value); }
void TVLKShapeFill::SetGradient(TVLKGradient* Value) {
  // A null gradient is ignored and the current one is kept.
  if (Value) FGradient->Assign(Value);
}
void TVLKShapeFill::SetFillStyle(TVLKFillStyle Value) { Put(this, FFillStyle, Value); }
void TVLKShapeFill::SetTileMode(TVLKTileMode Value) { Put(this, FTileMode, Value); }

// Copies the pictures only; each caller copies the style fields itself.
void TVLKShapeFill::CopyShape(const TVLKShapeFill* S) {
  VLKCopyBitmap(FBitmap.get(), S->FBitmap.get());
  VLKCopyBitmap(FListBitmap.get(), S->FListBitmap.get());
  FGradient->Assign(S->FGradient.get());
  FPng->Assign(S->FPng.get());
}

void TVLKShapeFill::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKShapeFill*>(Source)) {
    Batch(this, [&] {
      CopyShape(S);
      // Fields are written directly here and not through Put; the batch's closing EndUpdate gives
      // the single notification.
      FFillStyle = S->FFillStyle;
      FTileMode = S->FTileMode;
    });
    return;
  }
  TVLKObject::Assign(Source);
}

// For example, sfGradient gives "(Gradient)".
String TVLKShapeFill::GetSetStr() { return u"(" + WithoutPrefix(FFillStyle) + u")"; }

// Returns null for every non-bitmap style; Empty calls it only for the two bitmap styles, so the
// null is never dereferenced.
TBitmap* TVLKShapeFill::CurrentBitmap() const {
  if (FFillStyle == sfBitmap) return FBitmap.get();
  if (FFillStyle == sfBitmapList) return FListBitmap.get();
  return nullptr;
}

// Gradient, brush, brush-bitmap and PNG styles count as non-empty even when their picture holds
// nothing.
bool TVLKShapeFill::Empty() const {
  if (FFillStyle == sfNone) return true;
  if (FFillStyle == sfBitmap || FFillStyle == sfBitmapList) return CurrentBitmap()->Empty();
  return false;
}

// Only the brush styles and bitmaps in tmTile answer false; every other style, gradient and PNG
// included, answers true.
bool TVLKShapeFill::SizeDependent() const {
  switch (FFillStyle) {
    case sfBrushBitmap:
    case sfBrush: return false;
    case sfBitmap:
    case sfBitmapList: return FTileMode != tmTile;
    default: return true;
  }
}

// sfBrushBitmap uses FBitmap as its pattern, so it shares that bitmap's palette; sfNone, sfBrush
// and sfPng give no palette (0).
HPALETTE TVLKShapeFill::Palette() const {
  switch (FFillStyle) {
    case sfBrushBitmap:
    case sfBitmap: return FBitmap->Palette();
    case sfBitmapList: return FListBitmap->Palette();
    case sfGradient: return FGradient->Palette();
    default: return 0;
  }
}

// ---- Fill object ------------------------------------------------------------------------------

TVLKFillObject::TVLKFillObject(TPersistent* AOwner) : TVLKShapeFill(AOwner), FBrush(new TBrush) {
  // A fill object starts with no fill, unlike the shape fill's published default of sfBrush.
  FFillStyle = sfNone;
  FBrush->SetOnChange(TNotifyEvent(this, &TVLKFillObject::GetChange));
}

TVLKFillObject::~TVLKFillObject() { FBrush->SetOnChange(nullptr); }

// Alignment and offsets are used only when a bitmap is placed untiled (tmNone in PaintStyle), so
// in every other case a change to them sends no Change.
bool TVLKFillObject::NotifiesPlacement() const {
  return (FFillStyle == sfBitmap || FFillStyle == sfBitmapList) && FTileMode == tmNone;
}

void TVLKFillObject::SetAlignment(TVLKAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  if (NotifiesPlacement()) Change();
}

void TVLKFillObject::SetInteger(Integer Index, Integer Value) {
  // Index 0 selects OffsetX; any other index selects OffsetY.
  Integer& F = Index == 0 ? FOffsetX : FOffsetY;
  if (F == Value) return;
  F = Value;
  if (NotifiesPlacement()) Change();
}

void TVLKFillObject::SetBrush(TBrush* Value) {
  if (Value) FBrush->Assign(Value);
}
void TVLKFillObject::SetOptions(TVLKFillOptions Value) { Put(this, FOptions, Value); }
void TVLKFillObject::SetAlphaLevel(Byte Value) { Put(this, FAlphaLevel, Value); }

void TVLKFillObject::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKFillObject*>(Source)) {
    // Plain fields are copied directly, while style and tile mode go through their setters, so a
    // difference there calls Change; inside the batch all of these merge into one notification.
    Batch(this, [&] {
      FBrush->Assign(S->FBrush.get());
      FOptions = S->FOptions;
      CopyShape(S);
      FAlignment = S->FAlignment;
      FOffsetX = S->FOffsetX;
      FOffsetY = S->FOffsetY;
      FAlphaLevel = S->FAlphaLevel;
      SetFillStyle(S->FFillStyle);
      SetTileMode(S->FTileMode);
    });
    return;
  }
  TVLKShapeFill::Assign(Source);
}

// Answers whether the fill may leave part of the rect unpainted: a hatched brush, or a bitmap that
// is centred or placed without tiling, unless foFillInner paints the control colour underneath.
bool TVLKFillObject::Transparent() const {
  switch (FFillStyle) {
    case sfNone: return true;
    case sfBrush: return FBrush->Style() != bsSolid && !FOptions.Contains(foFillInner);
    case sfBitmap:
    case sfBitmapList:
      return (FTileMode == tmNone || FTileMode == tmCenter) && !FOptions.Contains(foFillInner);
    default: return false;
  }
}

// Returns whether the style painted anything. sfNone and an empty bitmap return false, although an
// empty bitmap may still have painted the inner fill.
bool TVLKFillObject::PaintStyle(TCanvas* C, const TRect& R, TColor orgC) {
  // Paints the control colour under a picture that may not cover R, but only when foFillInner is
  // set.
  auto InnerFill = [&] {
    if (FOptions.Contains(foFillInner)) FillSolid(C, R, orgC);
  };
  switch (FFillStyle) {
    case sfNone: return false;
    case sfBrushBitmap:
      // The platform's pattern brush has no counterpart here: the pattern is tiled over R.
      if (!FBitmap->Empty()) {
        TClipTo Clip(C, R);
        VLKBmpDraw(C, R, FBitmap.get(), DSF_TILE, clNone);
      } else {
        // With no pattern, R is filled with whatever brush the canvas already holds.
        C->FillRect(R);
      }
      return true;
    case sfBrush:
      C->Brush()->Assign(FBrush.get());
      C->Pen()->SetColor(orgC);
      // Hatches are drawn over the control colour, as over an opaque background.
      if (FBrush->Style() != bsSolid && FBrush->Style() != bsClear) FillSolid(C, R, orgC);
      C->Brush()->Assign(FBrush.get());
      C->FillRect(R);
      return true;
    case sfBitmap:
    case sfBitmapList: {
      TBitmap* B = CurrentBitmap();
      if (B->Empty()) {
        InnerFill();
        return false;
      }
      // foQuickDraw drops palette realization from every bitmap draw below.
      const Word Flags = FOptions.Contains(foQuickDraw) ? 0 : DSF_PALETTEREALIZE;
      // Keeps centred, offset and tiled drawing inside R.
      TClipTo Clip(C, R);
      switch (FTileMode) {
        case tmNone: {
          InnerFill();
          TRect P = VLKAlignRect(FAlignment, {0, 0, B->Width(), B->Height()}, R);
          // For example, a 16x16 bitmap aligned to (10,10) with offsets 3 and -2 is drawn at
          // (13,8,29,24).
          OffsetRect(P, FOffsetX, FOffsetY);
          VLKBmpDraw(C, P, B, Flags, clNone);
          break;
        }
        case tmCenter:
          InnerFill();
          VLKBmpDraw(C, R, B, Flags | DSF_CENTER, clNone);
          break;
        case tmStretch: VLKBmpDraw(C, R, B, Flags | DSF_STRETCH, clNone); break;
        case tmTile: VLKBmpDraw(C, R, B, Flags | DSF_TILE, clNone); break;
        case tmVerticalTile:
        case tmHorizontalTile: {
          // Vertical tiling stretches the bitmap to R's width and keeps its height, then tiles
          // that strip; a 20x10 bitmap over a 100x50 rect becomes a 100x10 strip repeated five
          // times downwards. Horizontal tiling does the same along the width.
          TBitmap Strip;
          if (FTileMode == tmVerticalTile)
            Strip.SetSize(R.Width(), B->Height());
          else
            Strip.SetSize(B->Width(), R.Height());
          StretchBlt(Strip.Canvas(), {0, 0, Strip.Width(), Strip.Height()}, B->Canvas(),
                     {0, 0, B->Width(), B->Height()}, SRCCOPY);
          VLKBmpDraw(C, R, &Strip, Flags | DSF_TILE, clNone);
          break;
        }
      }
      return true;
    }
    case sfGradient: {
      Word Flags = 0;
      // foGrUseBitmap makes the gradient paint through an offscreen bitmap.
      if (FOptions.Contains(foGrUseBitmap)) Flags |= DSF_USEOFFSCREENBITMAP;
      if (FGradient->PaletteRealize()) Flags |= DSF_PALETTEREALIZE;
      VLKGradientPaintExt(C, R, FGradient->Style(), FGradient->ColorList(), FGradient->Palette(),
                          Flags, 0);
      return true;
    }
    case sfPng:
      // The PNG is drawn only for tmNone and tmStretch, and both stretch it to R; other tile modes
      // draw nothing but still return true.
      if ((FTileMode == tmNone || FTileMode == tmStretch) && !FPng->Empty())
        C->StretchDraw(R, FPng.get());
      return true;
  }
  return false;
}

bool TVLKFillObject::FillCanvas(TCanvas* Canvas, const TRect& Rect, TColor orgC) {
  if (!Canvas) return false;
  // With alpha below 255 the style is painted into a same-sized offscreen bitmap and blended in,
  // and only when painting reported true; an empty rect skips this and paints directly.
  if (FAlphaLevel < 255 && Rect.Width() > 0 && Rect.Height() > 0) {
    TBitmap Off;
    Off.SetSize(Rect.Width(), Rect.Height());
    const TRect R{0, 0, Rect.Width(), Rect.Height()};
    const bool Result = PaintStyle(Off.Canvas(), R, orgC);
    if (Result) VLKAlphaCopyRect(Canvas, Rect, Off.Canvas(), R, FAlphaLevel, true);
    return Result;
  }
  return PaintStyle(Canvas, Rect, orgC);
}

bool TVLKFillObject::ClipFill(TCanvas* Canvas, const TRect& Rect, TColor orgC, Cardinal pos) {
  if (!Canvas) return false;
  // A gradient painted through an offscreen bitmap skips the clipping below.
  if (FFillStyle == sfGradient && FOptions.Contains(foGrUseBitmap))
    return FillCanvas(Canvas, Rect, orgC);
  TRect Clip = Rect;
  // pos packs signed 16-bit shifts, x in the low word and y in the high word; 0xFFFE0005 gives x 5
  // and y -2. Only the clip moves; the fill is still painted at Rect.
  if (pos != 0)
    OffsetRect(Clip, static_cast<SmallInt>(pos & 0xFFFF), static_cast<SmallInt>(pos >> 16));
  TClipTo Scope(Canvas, Clip);
  return FillCanvas(Canvas, Rect, orgC);
}

// ---- Bevel ------------------------------------------------------------------------------------

TVLKBevel::TVLKBevel(TPersistent* AOwner) : TVLKObject(AOwner) {}

void TVLKBevel::SetBevelStyleInner(TVLKBevelStyle Value) {
  if (FBevelStyleInner == Value) return;
  // Shadow couples both sides: setting either side to bvShadow sets the other side to it as well,
  // and leaving bvShadow resets the other side to bvNone.
  if (Value == bvShadow)
    FBevelStyleOuter = bvShadow;
  else if (FBevelStyleInner == bvShadow)
    FBevelStyleOuter = TVLKBevelStyle::bvNone;
  FBevelStyleInner = Value;
  Change();
}

void TVLKBevel::SetBevelStyleOuter(TVLKBevelStyle Value) {
  if (FBevelStyleOuter == Value) return;
  if (Value == bvShadow)
    FBevelStyleInner = bvShadow;
  else if (FBevelStyleOuter == bvShadow)
    FBevelStyleInner = TVLKBevelStyle::bvNone;
  FBevelStyleOuter = Value;
  Change();
}

void TVLKBevel::SetBevelWidthInner(TVLKBevelWidth Value) {
  // Widths are capped at 50, so 80 is stored as 50.
  Put(this, FBevelWidthInner, std::min<TVLKBevelWidth>(Value, 50));
}
void TVLKBevel::SetBevelWidthOuter(TVLKBevelWidth Value) {
  Put(this, FBevelWidthOuter, std::min<TVLKBevelWidth>(Value, 50));
}
void TVLKBevel::SetBorderSpace(Byte Value) { Put(this, FBorderSpace, Value); }
void TVLKBevel::SetBorderWidth(Byte Value) { Put(this, FBorderWidth, Value); }
void TVLKBevel::SetBorderSides(TVLKFrameSides Value) { Put(this, FBorderSides, Value); }
void TVLKBevel::SetEdgeStyle(TVLKEdgeStyle Value) { Put(this, FEdgeStyle, Value); }
void TVLKBevel::SetSupportWindowsMode(bool Value) { Put(this, FSupport, Value); }

void TVLKBevel::SetColor(Integer Index, TColor Value) {
  // Index 0 is the border colour, 1 the light colour, and any other index the shadow colour.
  Put(this, Index == 0 ? FBorderColor : Index == 1 ? FLightColor : FShadowColor, Value);
}

void TVLKBevel::SetStyle(TVLKBorderStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  // The standard style is drawn only in bmStandard, so in other modes a change to it sends no
  // Change.
  if (FMode == bmStandard) Change();
}

void TVLKBevel::SetMode(TVLKBevelMode Value) {
  if (FMode == Value) return;
  FMode = Value;
  // FModeChanging is true only while this Change runs, then restored, so listeners can tell a mode
  // switch from other changes.
  TRestore<bool> Changing(FModeChanging, true);
  Change();
}

void TVLKBevel::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKBevel*>(Source)) {
    // Taken before FMode is overwritten below.
    const bool ModeDiffers = FMode != S->FMode;
    FBevelStyleInner = S->FBevelStyleInner;
    FBevelStyleOuter = S->FBevelStyleOuter;
    FBevelWidthInner = S->FBevelWidthInner;
    FBevelWidthOuter = S->FBevelWidthOuter;
    FBorderColor = S->FBorderColor;
    FBorderSpace = S->FBorderSpace;
    FBorderWidth = S->FBorderWidth;
    FBorderSides = S->FBorderSides;
    FEdgeStyle = S->FEdgeStyle;
    FLightColor = S->FLightColor;
    FMode = S->FMode;
    FShadowColor = S->FShadowColor;
    FStyle = S->FStyle;
    FSupport = S->FSupport;
    // Keeps the flag set when it already was, so a copy made during a mode change does not clear
    // it; the single Change also recomputes the cached extents.
    TRestore<bool> Changing(FModeChanging, ModeDiffers || FModeChanging);
    Change();
    return;
  }
  TVLKObject::Assign(Source);
}

String TVLKBevel::GetSetStr() { return u"(" + WithoutPrefix(FMode) + u")"; }

// For example, in bmCustom with border width 1, space 2, outer bvRaised of width 2 and inner
// bvFrameLowered of width 1, the extent is 1+2+2+1+1 = 7. With an inner shadow the extent is only
// the inner width plus the space.
Integer TVLKBevel::GetBevelExtend() const {
  switch (FMode) {
    case bmCustom: {
      if (FBevelStyleInner == bvShadow) return FBevelWidthInner + FBorderSpace;
      Integer E = FBorderWidth + FBorderSpace;
      for (auto [Style, Width] : {std::pair{FBevelStyleOuter, FBevelWidthOuter},
                                  std::pair{FBevelStyleInner, FBevelWidthInner}}) {
        if (Style == TVLKBevelStyle::bvNone) continue;
        E += Width;
        if (Style == bvFrameLowered || Style == bvFrameRaised) ++E;
      }
      return E;
    }
    case bmStandard: return VLKDrawStdFrameExt(FStyle) + FBorderSpace;
    case bmEdge: return (FBorderSides.Empty() ? 0 : 2) + FBorderSpace;
    case bmWindows: return FSupport ? 0 : FBorderSpace + 2;
  }
  return 0;
}

void TVLKBevel::Change() {
  // FExt and FExtr are caches read by ClientRect and PaintBevel, so every field write must end in
  // Change or they go stale.
  FExt = GetBevelExtend();
  FExtr = FExt;
  // With an outer shadow the right and bottom edges also take the outer width.
  if (FMode == bmCustom && FBevelStyleOuter == bvShadow)
    FExtr = FBevelWidthInner + FBevelWidthOuter + FBorderSpace;
  TVLKObject::Change();
}

TRect TVLKBevel::ClientRect(const TRect& Rect) const {
  TRect R = Rect;
  // For example, with inner width 2, outer width 3 and space 1, the rect (0,0,100,50) gives
  // (3,3,94,44).
  if (FMode == bmCustom && FBevelStyleOuter == bvShadow) {
    const Integer LT = FBevelWidthInner + FBorderSpace;
    const Integer RB = FBevelWidthInner + FBevelWidthOuter + FBorderSpace;
    return {R.Left + LT, R.Top + LT, R.Right - RB, R.Bottom - RB};
  }
  InflateRect(R, -FExt, -FExt);
  return R;
}

void TVLKBevel::Ring(TCanvas* Canvas, TRect& W, Integer Width, bool Transparent) const {
  if (Width <= 0) return;
  // A transparent ring only shrinks W and paints nothing.
  if (Transparent) {
    InflateRect(W, -Width, -Width);
    return;
  }
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(FBorderColor);
  // Draws Width one-pixel rings in the border colour, shrinking W after each.
  for (Integer i = 0; i < Width; ++i) {
    Canvas->FrameRect(W);
    InflateRect(W, -1, -1);
  }
}

TRect TVLKBevel::PaintBevel(TCanvas* Canvas, const TRect& Rect, bool Transparent) {
  // A zero extent, as in bmWindows with FSupport, paints nothing and returns Rect unchanged.
  if (FExt == 0 || !Canvas) return Rect;
  TRect W = Rect;
  switch (FMode) {
    case bmCustom:
      if (FBevelStyleOuter == bvShadow || FBevelStyleInner == bvShadow) {
        VLKDrawFrameShadow(Canvas, W, FLightColor, FShadowColor, FBorderColor, FBevelWidthOuter,
                           FBevelWidthInner, Transparent, 0);
      } else {
        VLKDrawFrame3D(Canvas, W, FBevelStyleOuter, FLightColor, FShadowColor, FBevelWidthOuter);
        Ring(Canvas, W, FBorderWidth, Transparent);
        VLKDrawFrame3D(Canvas, W, FBevelStyleInner, FLightColor, FShadowColor, FBevelWidthInner);
      }
      break;
    case bmStandard: VLKDrawStdFrame(Canvas, W, FStyle, 0); break;
    case bmEdge: {
      if (FBorderSides.Empty()) break;
      // Indexed by the ordinal of FEdgeStyle, so the entries must follow that enumeration's order.
      static constexpr UINT Edges[] = {BDR_RAISEDINNER, BDR_RAISEDOUTER, BDR_SUNKENINNER,
                                       BDR_SUNKENOUTER, EDGE_BUMP,       EDGE_ETCHED,
                                       EDGE_RAISED,     EDGE_SUNKEN};
      UINT Sides = 0;
      if (FBorderSides.Contains(fsBottom)) Sides |= BF_BOTTOM;
      if (FBorderSides.Contains(fsTop)) Sides |= BF_TOP;
      if (FBorderSides.Contains(fsRight)) Sides |= BF_RIGHT;
      if (FBorderSides.Contains(fsLeft)) Sides |= BF_LEFT;
      // DrawEdge works on a copy, so W shrinks only by the fixed 2-pixel steps below, one for each
      // side that has an edge.
      TRect E = W;
      DrawEdge(Canvas, E, Edges[FEdgeStyle], Sides);
      // The band along the sides without an edge takes the canvas's brush.
      if (!Transparent) {
        if (!(Sides & BF_LEFT)) Canvas->FillRect({W.Left, W.Top, W.Left + 2, W.Bottom});
        if (!(Sides & BF_TOP)) Canvas->FillRect({W.Left, W.Top, W.Right, W.Top + 2});
        if (!(Sides & BF_RIGHT)) Canvas->FillRect({W.Right - 2, W.Top, W.Right, W.Bottom});
        if (!(Sides & BF_BOTTOM)) Canvas->FillRect({W.Left, W.Bottom - 2, W.Right, W.Bottom});
      }
      if (Sides & BF_LEFT) W.Left += 2;
      if (Sides & BF_TOP) W.Top += 2;
      if (Sides & BF_RIGHT) W.Right -= 2;
      if (Sides & BF_BOTTOM) W.Bottom -= 2;
      break;
    }
    case bmWindows: VLKDrawStdFrame(Canvas, W, lsLoweredExt, 0); break;
  }
  // The border-space ring lies inside whichever frame was drawn and is the last thing taken from
  // W.
  Ring(Canvas, W, FBorderSpace, Transparent);
  return W;
}
