/*
 * Implements the tint and the pixel effects that the controls lay over their backgrounds, and
 * publishes their properties for streaming. TVLKAlphaObject links an image list through a change
 * link and a free-notification watcher, copies the selected list item into its fill object's list
 * bitmap, and blends a picture painted by the fill with the target at its strength.
 * TVLKBitmapEffectObject owns one alpha object and forwards its change events; every change it
 * hears also marks its buffer stale. The renderers that use the buffer first let DrawBuffer serve
 * a valid one. Otherwise they copy, run the flips, grey, invert and brightness, blend where they
 * tint, and let FillBuffer keep the result when buffering is on.
 */
#include "VLKEffects.h"

#include <cmath>

#include "Blits.h"
#include "ComponentStreams.h"
#include "FloatConv.h"
#include "Guards.h"
#include "SysUtils.h"
#include "VLKContainer.h"
#include "VLKFacesConsts.h"

// Storage rules: ImageList is written only when the global container does not own it. Strength is
// written unless it truncates to the default 0.6 at six decimals. Both indexes default to 0, and
// FillObject has no rule of its own.
MORVELT_PUBLISHED(
    TVLKAlphaObject,
    Published<&TVLKAlphaObject::ImageList, &TVLKAlphaObject::SetImageList>(u"ImageList",
                                                                           u"TCustomImageList")
        .Stored<&TVLKAlphaObject::IsImageListStored>(),
    Published<&TVLKAlphaObject::ImageIndex, &TVLKAlphaObject::SetImageIndex>(u"ImageIndex",
                                                                             u"Integer")
        .Default(0),
    Published<&TVLKAlphaObject::ListIndex, &TVLKAlphaObject::SetListIndex>(u"ListIndex", u"Integer")
        .Default(0),
    Published<&TVLKAlphaObject::Strength, &TVLKAlphaObject::SetStrength>(u"Strength", u"Single")
        .Stored<&TVLKAlphaObject::IsStrengthStored>(),
    Published<&TVLKAlphaObject::FillObject, &TVLKAlphaObject::SetFillObject>(u"FillObject",
                                                                             u"TVLKFillObject"))

MORVELT_PUBLISHED(
    TVLKBitmapEffectObject,
    Published<&TVLKBitmapEffectObject::AlphaBlend, &TVLKBitmapEffectObject::SetAlphaObject>(
        u"AlphaBlend", u"TVLKAlphaObject"),
    Published<&TVLKBitmapEffectObject::Invert, &TVLKBitmapEffectObject::SetInvert>(u"Invert",
                                                                                   u"Boolean")
        .Default(false),
    Published<&TVLKBitmapEffectObject::Buffered, &TVLKBitmapEffectObject::SetBuffered>(u"Buffered",
                                                                                       u"Boolean")
        .Default(false),
    Published<&TVLKBitmapEffectObject::GrayScale, &TVLKBitmapEffectObject::SetGrayScale>(
        u"GrayScale", u"Boolean")
        .Default(false),
    Published<&TVLKBitmapEffectObject::FlipVertical, &TVLKBitmapEffectObject::SetFlipVertical>(
        u"FlipVertical", u"Boolean")
        .Default(false),
    Published<&TVLKBitmapEffectObject::FlipHorizontal, &TVLKBitmapEffectObject::SetFlipHorizontal>(
        u"FlipHorizontal", u"Boolean")
        .Default(false),
    Published<&TVLKBitmapEffectObject::Brightness, &TVLKBitmapEffectObject::SetBrightness>(
        u"Brightness", u"TVLKBrightness")
        .Default(0))

// Tells the alpha object when its image list is freed, so that no reference to a freed list is
// ever kept (the list's change link alone is only unbound, the object would not hear of it).
class TVLKImageListWatch : public TComponent {
  MORVELT_CLASS(TVLKImageListWatch, TComponent)
public:
  // Created without an owner, so only the alpha object frees it, in its destructor; Target is not
  // owned.
  explicit TVLKImageListWatch(TVLKAlphaObject* Target) : TComponent(nullptr), FTarget(Target) {}

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Only the removal of the list the target holds right now is acted on; other components
    // reaching this watcher are ignored.
    if (Operation == opRemove && FTarget && AComponent == FTarget->FImageList)
      FTarget->ImageListFreed();
  }

private:
  // Not owned; the alpha object outlives the watcher because it deletes it.
  TVLKAlphaObject* FTarget;
};

namespace {
// StretchBlt stretches or shrinks when the two rectangles differ in size; equal sizes give a plain
// copy.
void CopyRect(TCanvas* Dest, const TRect& DestRect, TCanvas* Src, const TRect& SrcRect) {
  StretchBlt(Dest, DestRect, Src, SrcRect, SRCCOPY);
}
// Full rectangle of a bitmap in its own coordinates, e.g. a 40x20 bitmap gives (0,0,40,20).
TRect WholeOf(const TBitmap* B) { return {0, 0, B->Width(), B->Height()}; }
}  // namespace

// ---- Alpha object -----------------------------------------------------------------------------

TVLKAlphaObject::TVLKAlphaObject(TPersistent* AOwner)
    : TVLKObject(AOwner),
      FFillObject(new TVLKFillObject(nullptr)),
      FChangeLink(new TChangeLink),
      FWatch(new TVLKImageListWatch(this)) {
  // A change of the linked list re-reads the item bitmap, while a change of the fill only passes
  // the notification on.
  FChangeLink->SetOnChange(TNotifyEvent(this, &TVLKAlphaObject::GetIMLChange));
  FFillObject->SetOnChange(TNotifyEvent(this, &TVLKAlphaObject::GetChange));
}

// Leaves the list on both channels first, so the list never calls the freed change link or
// notifies the deleted watcher; the handlers are cleared before the owned members are destroyed.
TVLKAlphaObject::~TVLKAlphaObject() {
  if (FImageList) {
    FImageList->UnRegisterChanges(FChangeLink.get());
    FImageList->RemoveFreeNotification(FWatch);
  }
  FChangeLink->SetOnChange(nullptr);
  FFillObject->SetOnChange(nullptr);
  delete FWatch;
}

// Called by the watcher while the list is being removed, so the list is forgotten without
// unregistering from it and the fill's list bitmap is dropped; this method itself signals no
// change.
void TVLKAlphaObject::ImageListFreed() {
  FImageList = nullptr;
  FFillObject->SetListBitmap(nullptr);
}

// IsImageListStored uses this to keep a list owned by the global container out of the ImageList
// property.
bool TVLKAlphaObject::VLKIsGlobalListOwner() const {
  return FImageList && VLKContainer && FImageList->Owner() == VLKContainer;
}

// Relinks and re-reads the item even when Value is the list already held, so setting the same list
// refreshes the bitmap.
void TVLKAlphaObject::SetImageList(TCustomImageList* Value) {
  LinkImageList(Value);
  GetIMLChange(nullptr);
}

// Leaving the old list before joining the new one keeps this object registered with at most one
// list.
void TVLKAlphaObject::LinkImageList(TCustomImageList* Value) {
  if (FImageList) {
    FImageList->UnRegisterChanges(FChangeLink.get());
    FImageList->RemoveFreeNotification(FWatch);
  }
  FImageList = Value;
  if (FImageList) {
    FImageList->RegisterChanges(FChangeLink.get());
    FImageList->FreeNotification(FWatch);
  }
}

// Any Index other than 0 sets ListIndex. There is no equality check: each call re-reads the item
// bitmap and signals a change.
void TVLKAlphaObject::SetInteger(Integer Index, Integer Value) {
  (Index == 0 ? FImageIndex : FListIndex) = Value;
  GetIMLChange(nullptr);
}

void TVLKAlphaObject::SetSingle(float Value) {
  // Any value is kept, stored and read back; the blend saturates the colour bytes a strength
  // outside 0..1 would push beyond their range. An unordered value always counts as a change.
  if (Value == FStrength) return;
  FStrength = Value;
  GetChange(nullptr);
}

void TVLKAlphaObject::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Change();
}

// Copies the settings into the owned fill instead of taking Value; a null Value is ignored.
void TVLKAlphaObject::SetFillObject(TVLKFillObject* Value) {
  if (Value) FFillObject->Assign(Value);
}

// Empty when no list is linked or the pair (ListIndex, ImageIndex) names no valid item, e.g. an
// ImageIndex past the end of the list.
bool TVLKAlphaObject::IMLEmpty() const {
  return !FImageList || !VLKIMLIsValidItem(FImageList, FListIndex, FImageIndex);
}

// Copies the current item into the fill's list bitmap, with clNone passed as the colour, or clears
// that bitmap when there is no item. It then passes the change on with the fill as sender.
void TVLKAlphaObject::GetIMLChange(TObject*) {
  if (IMLEmpty())
    FFillObject->SetListBitmap(nullptr);
  else
    VLKIMLItemBitmap(FImageList, FListIndex, FImageIndex, FFillObject->ListBitmap(), clNone);
  GetChange(FFillObject.get());
}

void TVLKAlphaObject::GetChange(TObject*) { Change(); }

// Off when the fill draws nothing or the strength is exactly 1, which leaves the picture alone; a
// strength just below 1, e.g. 0.999, still counts as on.
bool TVLKAlphaObject::Enabled() const {
  return FFillObject->Style() != sfNone && FStrength != 1.0f;
}

// Returns no palette (0) while the fill style is sfNone.
HPALETTE TVLKAlphaObject::GetPalette() const {
  return FFillObject->Style() != sfNone ? FFillObject->Palette() : 0;
}

// Transparent and Strength are copied straight into the fields, without their setters. The whole
// copy runs inside one BeginUpdate/EndUpdate pair.
void TVLKAlphaObject::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKAlphaObject*>(Source)) {
    BeginUpdate();
    // Runs only when the scope is left by an exception. The normal path ends the update itself
    // with EndUpdate(true).
    auto Undo = OnScopeFailure([this] { EndUpdate(false); });
    FFillObject->Assign(S->FFillObject.get());
    FTransparent = S->FTransparent;
    FStrength = S->FStrength;
    FImageIndex = S->FImageIndex;
    FListIndex = S->FListIndex;
    // The copied list is linked like any other, so that its changes and its end reach this copy;
    // the list bitmap is the one the fill copied (one set without a list stays).
    LinkImageList(S->FImageList);
    EndUpdate(true);
    return;
  }
  TVLKObject::Assign(Source);
}

// Summary text for the property, e.g. a gradient fill at strength 0.6 gives "(Grad" + SVLKStrength
// + "0.600)". A style outside the listed ones leaves the word empty.
String TVLKAlphaObject::GetSetStr() {
  const TVLKFillStyle Style = FFillObject->Style();
  if (Style == sfNone) return u"(" + String(SVLKDisabled) + u")";
  String Word;
  switch (Style) {
    case sfBrush: Word = u"Brush"; break;
    case sfBitmap:
    case sfBitmapList: Word = u"Bmp"; break;
    case sfGradient: Word = u"Grad"; break;
    default: break;
  }
  return u"(" + Word + SVLKStrength + FloatToStrF(FStrength, ffFixed, 5, 3) + u")";
}

// The list is written as a global identifier only when VLKIsGlobalIdent accepts it. Reading goes
// through SetImageList, so the item bitmap is loaded at once.
void TVLKAlphaObject::DefineProperties(TFiler* Filer) {
  TVLKObject::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Internal", [this](TReader* Reader) { SetImageList(VLKReadGlobalIdent(Reader)); },
      [this](TWriter* Writer) { VLKWriteGlobalIdent(Writer, FImageList); },
      VLKIsGlobalIdent(FImageList));
}

// Returns for a null or empty target or a disabled fill; the strength is not checked here. Both
// bitmaps are forced to 24 bits so the blend steps them alike, which also changes the target's own
// format.
void TVLKAlphaObject::AlphaBlend(TBitmap* Target) {
  if (!Target || FFillObject->Style() == sfNone || Target->Empty()) return;
  // The fill picture is only read pixel by pixel by the blend, so it carries no transparent
  // colour of its own.
  TBitmap Fill;
  // The fill matches the target's size, e.g. 100x30, so the offsets (0,0) on both sides line them
  // up pixel for pixel.
  Fill.SetSize(Target->Width(), Target->Height());
  FFillObject->FillCanvas(Fill.Canvas(), Fill.Canvas()->ClipRect(), clWhite);
  Target->SetPixelFormat(pf24bit);
  Fill.SetPixelFormat(pf24bit);
  VLKBmpAlphaBlend(Target, &Fill, WholeOf(Target), {0, 0}, Target, FStrength, {0, 0});
}

// Works on a temporary copy, so OriginalBack stays unchanged. Src is read in the temporary's
// coordinates, whose origin is ControlsRect's top-left, e.g. ControlsRect (10,10,110,60) with Src
// (0,0,100,50) sends the whole tinted area.
void TVLKAlphaObject::ControlBlend(TBitmap* OriginalBack, const TRect& ControlsRect,
                                   const TRect& DestinationRect, TCanvas* Target,
                                   const TRect& Src) {
  if (!OriginalBack || !Target) return;
  TBitmap Tmp;
  Tmp.SetSize(ControlsRect.Width(), ControlsRect.Height());
  Tmp.SetPixelFormat(pf24bit);
  CopyRect(Tmp.Canvas(), Tmp.Canvas()->ClipRect(), OriginalBack->Canvas(), ControlsRect);
  AlphaBlend(&Tmp);
  CopyRect(Target, DestinationRect, Tmp.Canvas(), Src);
}

// ---- Bitmap effect object ---------------------------------------------------------------------

TVLKBitmapEffectObject::TVLKBitmapEffectObject(TPersistent* AOwner)
    : TVLKObject(AOwner), FAlphaObject(new TVLKAlphaObject(nullptr)) {
  // Changes of the owned alpha object go through GetChange, so they also mark the buffer stale.
  FAlphaObject->SetOnChange(TNotifyEvent(this, &TVLKBitmapEffectObject::GetChange));
}

// Detaches the handler before the alpha object is destroyed with the members.
TVLKBitmapEffectObject::~TVLKBitmapEffectObject() { FAlphaObject->SetOnChange(nullptr); }

// Any index outside 0..3 reads Buffered, e.g. 7 returns FBuffered.
bool TVLKBitmapEffectObject::GetBoolean(Integer Index) const {
  switch (Index) {
    case 0: return FFlipVert;
    case 1: return FFlipHoriz;
    case 2: return FGrayScale;
    case 3: return FInvert;
    default: return FBuffered;
  }
}

// Out-of-range indexes and unchanged values return without a change signal. Turning buffering on
// allocates an empty bitmap, marked invalid so the next render fills it; turning it off frees the
// bitmap.
void TVLKBitmapEffectObject::SetBoolean(Integer Index, bool Value) {
  bool* Fields[] = {&FFlipVert, &FFlipHoriz, &FGrayScale, &FInvert, &FBuffered};
  if (Index < 0 || Index > 4 || *Fields[Index] == Value) return;
  *Fields[Index] = Value;
  if (Index == 4) {
    FBufferValid = false;
    if (Value)
      FBitmap = std::make_unique<TBitmap>();
    else
      FBitmap.reset();
  }
  GetChange(nullptr);
}

// The value is clamped first, e.g. 300 becomes 255 and -400 becomes -255, so a value that clamps
// to the current one is no change.
void TVLKBitmapEffectObject::SetBrightness(TVLKBrightness Value) {
  const TVLKBrightness V = static_cast<TVLKBrightness>(std::clamp<Integer>(Value, -255, 255));
  if (V == FBrightness) return;
  FBrightness = V;
  GetChange(nullptr);
}

// Copies into the owned alpha object; Value is not kept, and null is ignored.
void TVLKBitmapEffectObject::SetAlphaObject(TVLKAlphaObject* Value) {
  if (Value) FAlphaObject->Assign(Value);
}

// The base class tells the owner; the buffer bitmap is kept for reuse and only marked stale.
void TVLKBitmapEffectObject::GetChange(TObject* Sender) {
  TVLKObject::GetChange(Sender);
  DestroyBuffer();
}

// Buffered is left out because it only caches the result and does not alter the picture.
bool TVLKBitmapEffectObject::Enabled() const {
  return FFlipVert || FFlipHoriz || FGrayScale || FInvert || FAlphaObject->Enabled() ||
         FBrightness != 0;
}

// The flags and brightness are copied straight into the fields. Buffering goes through SetBoolean,
// so its bitmap is created or freed as needed. The alpha object is copied last.
void TVLKBitmapEffectObject::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* S = dynamic_cast<TVLKBitmapEffectObject*>(Source)) {
    FFlipVert = S->FFlipVert;
    FFlipHoriz = S->FFlipHoriz;
    FGrayScale = S->FGrayScale;
    FInvert = S->FInvert;
    FBrightness = S->FBrightness;
    SetBoolean(4, S->FBuffered);
    FAlphaObject->Assign(S->FAlphaObject.get());
    return;
  }
  TVLKObject::Assign(Source);
}

// E.g. grey and invert on, everything else off, gives "(GS, INV)", and nothing on gives the
// disabled text in brackets. Alpha counts whenever the fill style is set, whatever the strength.
String TVLKBitmapEffectObject::GetSetStr() {
  String R;
  auto Add = [&R](bool On, const Char* W) {
    if (!On) return;
    if (!R.empty()) R += u", ";
    R += W;
  };
  Add(FAlphaObject->FillObject()->Style() != sfNone, u"Alpha");
  Add(FFlipVert, u"FV");
  Add(FFlipHoriz, u"FH");
  Add(FGrayScale, u"GS");
  Add(FInvert, u"INV");
  Add(FBrightness != 0, u"B");
  if (R.empty()) R = SVLKDisabled;
  return u"(" + R + u")";
}

// Each step reads Area and writes it back at its own top-left P, so the effects stack in this
// order on the same pixels.
void TVLKBitmapEffectObject::ApplyPixelEffects(TBitmap* target, const TRect& Area) {
  const TPoint P{Area.Left, Area.Top};
  if (FFlipVert) VLKBmpFlipVertical(target, Area, target, P);
  if (FFlipHoriz) VLKBmpFlipHorizontal(target, Area, target, P);
  if (FGrayScale) VLKBmpGrayScale(target, Area, target, P);
  if (FInvert) VLKBmpInvert(target, Area, target, P);
  if (FBrightness != 0) VLKBMPBrightness(target, Area, target, FBrightness, P);
}

// Copies the buffer to the target's top-left at the buffer's size. True tells the caller that the
// render is done.
bool TVLKBitmapEffectObject::DrawBuffer(TBitmap* target) {
  if (!FBuffered || !FBufferValid || !FBitmap) return false;
  BitBlt(target->Canvas(), 0, 0, FBitmap->Width(), FBitmap->Height(), FBitmap->Canvas(), 0, 0,
         SRCCOPY);
  return true;
}

// Keeps only the first result after the buffer was marked stale; later calls do nothing until a
// change invalidates it again.
void TVLKBitmapEffectObject::FillBuffer(TBitmap* target) {
  if (!FBuffered || FBufferValid || !FBitmap) return;
  VLKCopyBitmap(FBitmap.get(), target);
  FBufferValid = true;
}

// A valid buffer replaces the whole render. Otherwise the pixel effects run before the tint, and
// the result becomes the buffer.
void TVLKBitmapEffectObject::Draw(TBitmap* target) {
  if (!target || DrawBuffer(target)) return;
  ApplyPixelEffects(target, WholeOf(target));
  FAlphaObject->AlphaBlend(target);
  FillBuffer(target);
}

// Copies the source into the same rectangle of the target, then renders the target in place. The
// target must be at least the size of the source.
void TVLKBitmapEffectObject::DrawCopy(TBitmap* source, TBitmap* target) {
  if (!source || !target) return;
  CopyRect(target->Canvas(), WholeOf(source), source->Canvas(), WholeOf(source));
  Draw(target);
}

// The source part lands at the target's origin, e.g. sourceRect (20,10,70,40) fills (0,0,50,30),
// before the whole target is rendered.
void TVLKBitmapEffectObject::DrawCopyFromRect(TBitmap* source, const TRect& sourceRect,
                                              TBitmap* target) {
  if (!source || !target) return;
  CopyRect(target->Canvas(), {0, 0, sourceRect.Width(), sourceRect.Height()}, source->Canvas(),
           sourceRect);
  Draw(target);
}

// Only the pixel effects apply here, no tint. Area is sourceRect's size placed at targetPt, e.g.
// targetPt (5,5) with a 50x30 rectangle gives (5,5,55,35).
void TVLKBitmapEffectObject::DrawCopyRect(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                                          const TPoint& targetPt) {
  if (!source || !target || DrawBuffer(target)) return;
  const TRect Area{targetPt.X, targetPt.Y, targetPt.X + sourceRect.Width(),
                   targetPt.Y + sourceRect.Height()};
  CopyRect(target->Canvas(), Area, source->Canvas(), sourceRect);
  ApplyPixelEffects(target, Area);
  FillBuffer(target);
}

// Renders the cut-out on a temporary, lays the plain source part over the target's whole clip,
// then copies back only targetRect from the temporary. The effect therefore shows only inside
// targetRect, which is read in coordinates whose origin is sourceRect's top-left.
void TVLKBitmapEffectObject::DrawCutRect(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                                         const TRect& targetRect) {
  if (!source || !target) return;
  TBitmap Tmp;
  Tmp.SetSize(sourceRect.Width(), sourceRect.Height());
  Tmp.SetPixelFormat(pf24bit);
  CopyRect(Tmp.Canvas(), Tmp.Canvas()->ClipRect(), source->Canvas(), sourceRect);
  Draw(&Tmp);
  CopyRect(target->Canvas(), target->Canvas()->ClipRect(), source->Canvas(), sourceRect);
  CopyRect(target->Canvas(), targetRect, Tmp.Canvas(), targetRect);
}

// The source part goes to the target's origin, and the effects and tint touch only targetRect, in
// target coordinates. Here only the fill style decides whether the tint runs, so a strength of 1
// still blends. The fill picture is the cut-out's size plus 2 pixels each way.
void TVLKBitmapEffectObject::DrawCutRect2(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                                          const TRect& targetRect) {
  if (!source || !target || DrawBuffer(target)) return;
  const Integer W = sourceRect.Width(), H = sourceRect.Height();
  CopyRect(target->Canvas(), {0, 0, W, H}, source->Canvas(), sourceRect);
  ApplyPixelEffects(target, targetRect);
  if (FAlphaObject->FillObject()->Style() != sfNone) {
    TBitmap Tmp;
    Tmp.SetSize(W + 2, H + 2);
    // The blend steps both bitmaps alike, so the fill is stored as the target is.
    Tmp.SetPixelFormat(target->PixelFormat() == pf32bit ? pf32bit : pf24bit);
    FAlphaObject->FillObject()->FillCanvas(Tmp.Canvas(), Tmp.Canvas()->ClipRect(), clWhite);
    const TPoint P{targetRect.Left, targetRect.Top};
    VLKBmpAlphaBlend(target, &Tmp, targetRect, P, target, FAlphaObject->Strength(), P);
  }
  FillBuffer(target);
}
