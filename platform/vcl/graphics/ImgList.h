// The image list: pictures of one size in a row, each with its mask (the transparent part) and,
// at 32 bits, its alpha. Drawing leaves the masked pixels alone (or fills them with BkColor),
// blends partial alpha over what is there, and with Enabled off engraves the picture. Change
// links (TChangeLink) hear of every change; either side may go first.
#pragma once

#include <memory>
#include <vector>

#include "ComponentBase.h"
#include "Graphics.h"

class TCustomImageList;

class TChangeLink : public TObject {
  MORVELT_CLASS(TChangeLink, TObject)
public:
  TChangeLink() = default;
  ~TChangeLink() override;
  TCustomImageList* Sender() const { return FSender; }
  void SetSender(TCustomImageList* Value) { FSender = Value; }
  virtual void Change();
  MORVELT_EVENT(TNotifyEvent, OnChange)

private:
  TCustomImageList* FSender = nullptr;
  TNotifyEvent FOnChange;
};

enum TColorDepth { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };
enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

class TCustomImageList : public TComponent {
  MORVELT_CLASS(TCustomImageList, TComponent)
public:
  explicit TCustomImageList(TComponent* AOwner);
  TCustomImageList(Integer AWidth, Integer AHeight);
  ~TCustomImageList() override;

  Integer Width() const { return FWidth; }
  void SetWidth(Integer Value) { SetSize(Value, FHeight); }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer Value) { SetSize(FWidth, Value); }
  // A new size clears the list.
  void SetSize(Integer AWidth, Integer AHeight);
  // The number of pictures; a descendant that keeps its pictures in its own way answers for them
  // (the list's own operations below work on the pictures it holds itself).
  virtual Integer GetCount() const { return OwnCount(); }
  Integer Count() const { return GetCount(); }
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value);
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value) { FMasked = Value; }
  TColorDepth ColorDepth() const { return FColorDepth; }
  void SetColorDepth(TColorDepth Value) { FColorDepth = Value; }
  TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value) { FDrawingStyle = Value; }

  // Adds the pictures of Image (Width-wide pieces, left to right); Mask (1-bit sense: white is
  // transparent) may be null. Returns the index of the first one added (-1 for none).
  Integer Add(const TBitmap* Image, const TBitmap* Mask);
  // The same with every pixel of MaskColor transparent.
  Integer AddMasked(const TBitmap* Image, TColor MaskColor);
  void Replace(Integer Index, const TBitmap* Image, const TBitmap* Mask);
  void Delete(Integer Index);
  void Clear();
  // Sizes the bitmap to the list's size and draws the picture on it (over what it holds).
  void GetBitmap(Integer Index, TBitmap* Image) const;
  // The picture as it is kept: the bitmap becomes a 32-bit one of the list's size holding the
  // picture's own alpha (0 and black where it is masked), whatever it held before. An index
  // outside the list leaves it wholly transparent.
  void GetAlphaBitmap(Integer Index, TBitmap* Image) const;
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled = true) const;
  // Whether the pixel of a picture shows (not masked, some alpha); its colour.
  bool PixelShown(Integer Index, Integer X, Integer Y) const;

  void RegisterChanges(TChangeLink* Link);
  void UnRegisterChanges(TChangeLink* Link);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  MORVELT_EVENT(TNotifyEvent, OnChange)

protected:
  virtual void Change();
  // Draws one picture: the place a descendant paints its pictures differently.
  virtual void DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, bool Enabled) const;

private:
  Integer OwnCount() const { return static_cast<Integer>(FImages.size()); }
  // One picture: premultiplied-free ARGB pixels, alpha 0 where masked.
  struct TItem {
    std::vector<Cardinal> Pixels;
  };
  TItem Cut(const TBitmap* Image, const TBitmap* Mask, TColor MaskColor, bool UseColor,
            Integer Piece) const;
  Integer FWidth = 16;
  Integer FHeight = 16;
  TColor FBkColor = clNone;
  bool FMasked = true;
  TColorDepth FColorDepth = cdDeviceDependent;
  TDrawingStyle FDrawingStyle = dsNormal;
  std::vector<TItem> FImages;
  std::vector<TChangeLink*> FLinks;
  Integer FUpdateCount = 0;
  bool FChanged = false;
  TNotifyEvent FOnChange;
};

class TImageList : public TCustomImageList {
  MORVELT_CLASS(TImageList, TCustomImageList)
public:
  explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
};
