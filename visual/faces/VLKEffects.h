// The background effect of every library control: TVLKBitmapEffectObject mirrors, greys, inverts,
// brightens and tints (through its TVLKAlphaObject, a fill blended over the picture with a
// strength) the picture a control shows behind its content, optionally keeping the last result
// in a buffer until something changes.
//
// The alpha object's image list is held through a change link and a free notification: a list
// that goes away leaves no reference behind, and copies link the copied list the same way.
#pragma once

#include <memory>

#include "ImgList.h"
#include "VLKBmp.h"
#include "VLKFill.h"

class TVLKImageListWatch;

class TVLKAlphaObject : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKAlphaObject, TVLKObject)
public:
  explicit TVLKAlphaObject(TPersistent* AOwner);
  ~TVLKAlphaObject() override;
  void Assign(TPersistent* Source) override;
  void GetChange(TObject* Sender) override;
  String GetSetStr() override;

  TCustomImageList* ImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  Integer ImageIndex() const { return FImageIndex; }
  Integer ListIndex() const { return FListIndex; }
  // Indexed: 0 ImageIndex, 1 ListIndex.
  void SetInteger(Integer Index, Integer Value);
  void SetImageIndex(Integer Value) { SetInteger(0, Value); }
  void SetListIndex(Integer Value) { SetInteger(1, Value); }
  // Held to 0..1 (an unordered value counts as 1, the picture alone).
  float Strength() const { return FStrength; }
  void SetSingle(float Value);
  void SetStrength(float Value) { SetSingle(Value); }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TVLKFillObject* FillObject() const { return FFillObject.get(); }
  void SetFillObject(TVLKFillObject* Value);

  void GetIMLChange(TObject* Sender);
  bool IMLEmpty() const;
  bool Enabled() const;
  HPALETTE GetPalette() const;
  // Tints Target: each pixel becomes Strength x picture + (1 - Strength) x fill.
  void AlphaBlend(TBitmap* Target);
  // ControlsRect of OriginalBack, tinted; its part Src goes to DestinationRect of Target. For the
  // library's users: the controls tint through their effect object's DrawCutRect2.
  void ControlBlend(TBitmap* OriginalBack, const TRect& ControlsRect, const TRect& DestinationRect,
                    TCanvas* Target, const TRect& Src);

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  friend class TVLKImageListWatch;
  bool IsImageListStored() { return FImageList && !VLKIsGlobalListOwner(); }
  // Trunc(Strength x 1 000 000) <> 600 000, compared without a conversion that any value
  // (a huge or an unordered one) could overflow.
  bool IsStrengthStored() {
    const double M = FStrength * 1000000.0;
    return !(M >= 600000.0 && M < 600001.0);
  }
  bool VLKIsGlobalListOwner() const;
  void ImageListFreed();
  // Registers with the list (and leaves the one before); the list bitmap is not touched.
  void LinkImageList(TCustomImageList* Value);
  TCustomImageList* FImageList = nullptr;
  float FStrength = 0.6f;
  Integer FImageIndex = 0;
  Integer FListIndex = 0;
  bool FTransparent = false;
  std::unique_ptr<TVLKFillObject> FFillObject;
  std::unique_ptr<TChangeLink> FChangeLink;
  TVLKImageListWatch* FWatch = nullptr;
};

class TVLKBitmapEffectObject : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKBitmapEffectObject, TVLKObject)
public:
  explicit TVLKBitmapEffectObject(TPersistent* AOwner);
  ~TVLKBitmapEffectObject() override;
  void Assign(TPersistent* Source) override;
  // The owner hears of the change; the buffer is no longer the current result.
  void GetChange(TObject* Sender) override;
  String GetSetStr() override;

  TVLKAlphaObject* AlphaBlend() const { return FAlphaObject.get(); }
  void SetAlphaObject(TVLKAlphaObject* Value);
  bool BufferValid() const { return FBufferValid; }
  TBitmap* BufferBitmap() const { return FBitmap.get(); }
  // Indexed: 0 FlipVertical, 1 FlipHorizontal, 2 GrayScale, 3 Invert, 4 Buffered.
  bool GetBoolean(Integer Index) const;
  void SetBoolean(Integer Index, bool Value);
  bool FlipVertical() const { return FFlipVert; }
  void SetFlipVertical(bool V) { SetBoolean(0, V); }
  bool FlipHorizontal() const { return FFlipHoriz; }
  void SetFlipHorizontal(bool V) { SetBoolean(1, V); }
  bool GrayScale() const { return FGrayScale; }
  void SetGrayScale(bool V) { SetBoolean(2, V); }
  bool Invert() const { return FInvert; }
  void SetInvert(bool V) { SetBoolean(3, V); }
  bool Buffered() const { return FBuffered; }
  void SetBuffered(bool V) { SetBoolean(4, V); }
  TVLKBrightness Brightness() const { return FBrightness; }
  void SetBrightness(TVLKBrightness Value);

  void DestroyBuffer() { FBufferValid = false; }
  bool Enabled() const;

  // The renderers. The panels render their part of the parent's background with DrawCutRect2;
  // the others serve the library's users (a whole bitmap, a copy, a cut-out with the effect only
  // inside the target rectangle).
  void Draw(TBitmap* target);
  void DrawCopy(TBitmap* source, TBitmap* target);
  void DrawCopyFromRect(TBitmap* source, const TRect& sourceRect, TBitmap* target);
  void DrawCopyRect(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                    const TPoint& targetPt);
  void DrawCutRect(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                   const TRect& targetRect);
  void DrawCutRect2(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                    const TRect& targetRect);

private:
  // The pixel effects (flips, grey, invert, brightness) on Area of target, in place.
  void ApplyPixelEffects(TBitmap* target, const TRect& Area);
  bool DrawBuffer(TBitmap* target);
  void FillBuffer(TBitmap* target);
  std::unique_ptr<TVLKAlphaObject> FAlphaObject;
  bool FBufferValid = false;
  bool FInvert = false;
  bool FBuffered = false;
  bool FGrayScale = false;
  bool FFlipVert = false;
  bool FFlipHoriz = false;
  std::unique_ptr<TBitmap> FBitmap;
  TVLKBrightness FBrightness = 0;
};
