// Image lists of the visual library: pictures addressed by a list index (an entry of the list)
// and an image index (a picture inside that entry). TVLKCustomImageList is the abstract base; it
// is a platform image list, so a property typed as one can hold it, but it keeps its own entries
// and answers through its own operations (VLKIML... in VLKContainer.h treat both kinds alike).
// TVLKImageList's entries are strips (TVLKImageListItem): equal-size cells side by side in one
// wide bitmap, with an optional monochrome mask strip of the same size (white: transparent).
//
// A strip holds at most 32,768 pixels across, so every cell's 16-bit offset stays valid; a
// growth past that raises "Too many images" and leaves the strip as it was.
#pragma once

#include <memory>
#include <vector>

#include "ImgList.h"
#include "VLKContainers.h"

MORVELT_EXCEPTION(EInvalidGraphicOperation, Exception)

enum TVLKSavePixelFormat { spfDefault, spfMono, spf4bit, spf8bit, spf16bit };
MORVELT_ENUM_NAMES(TVLKSavePixelFormat, u"spfDefault", u"spfMono", u"spf4bit", u"spf8bit",
                   u"spf16bit")
inline constexpr Byte ITF_BMPMONO = 16, ITF_BMP16 = 32, ITF_BMP256 = 64, ITF_BMP65K = 128;
// The colour count a picture is stored with, per pixel format (-1: its own depth).
inline constexpr Integer VLKPixelFormatColors[5] = {-1, 2, 16, 256, 65536};
// The flag bit of a pixel format (0 for spfDefault) and the format of a flag byte (the first
// of the bits 16, 32, 64, 128 that is set; spfDefault for none).
Byte VLKPixelFormatFlag(TVLKSavePixelFormat Format);
TVLKSavePixelFormat VLKPixelFormatFromFlags(Byte Flags);

// The drawing styles are the platform image list's (dsFocus, dsSelected, dsNormal, dsTransparent).
using TVLKDrawingStyle = TDrawingStyle;
enum TVLKImageType { itImage, itMask };

// Largest width of a strip in pixels.
inline constexpr Integer VLKMaxStripWidth = 32768;

struct TVLKImageInfo {
  SmallInt Offset = 0;
  bool HasMask = false;
  bool Reserved = false;
};

// Raises EInvalidGraphicOperation with the message.
[[noreturn]] void InvalidOperation(const String& Message);

// ---------------------------------------------------------------------------------------------
// Published: DefaultCompressed and DefaultPixelFormat (of the two concrete lists). A form stores
// the entries as the list's children and, of the list itself, only its design position ("Left"
// and "Top", each when not 0); the platform list's own pictures are neither written nor read.
class TVLKCustomImageList : public TCustomImageList, public IVLKComponent, public IVLKItemOwner {
  MORVELT_CLASS_PROPS(TVLKCustomImageList, TCustomImageList)
public:
  explicit TVLKCustomImageList(TComponent* AOwner);
  ~TVLKCustomImageList() override;

  TVLKPackageID getVLKPackage() override { return vpkImageLists; }

  // The list's own update bracket (the platform list's is not used).
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate(bool DoChange);
  bool IsUpdating() const { return FUpdateCount > 0; }

  virtual bool GetEmpty() const { return FList.empty(); }
  virtual TVLKListItem* GetItem(Integer Index) const;
  virtual void ReadStream(TStream* Stream, bool WithOffsets);
  virtual void WriteStream(TStream* Stream, bool WithOffsets);

  // The pictures, on entry L and picture I.
  virtual TCanvas* BmpCanvas(Integer L) = 0;
  virtual TRect ItemRect(Integer L, Integer I) = 0;
  virtual Integer Dimensions(Integer L, Integer Kind) = 0;
  virtual Integer ItemCount(Integer L) = 0;
  virtual bool IsValidItem(Integer L, Integer I) = 0;
  virtual void GetBitmapItem(Integer L, Integer I, TBitmap* Bitmap) = 0;
  using TCustomImageList::Masked;
  virtual bool Masked(Integer L) = 0;
  virtual HPALETTE Palette(Integer L) = 0;
  virtual TColor TransparentColor(Integer L, Integer I) = 0;
  virtual TColor GetColorAtPoint(const TPoint& P, Integer L, Integer I) = 0;
  virtual void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer L, Integer I) = 0;
  virtual void DrawExt(TCanvas* Canvas, const TRect& Target, Word Flags, Integer L, Integer I,
                       TRect& Drawn) = 0;
  virtual void ClipDraw(TCanvas* Canvas, const TRect& Target, Word Flags, Cardinal Pos,
                        TColor TransColor, Integer L, Integer I) = 0;
  virtual Integer Add(TVLKListItem* Entry = nullptr);

  // The entries; also what the platform list reports as its count (its own pictures are not
  // used).
  Integer GetCount() const override { return static_cast<Integer>(FList.size()); }
  bool Empty() const { return GetEmpty(); }
  TVLKListItem* Contents(Integer Index) const { return GetItem(Index); }
  TVLKListItem* ContentsByName(const String& Name) const { return GetItemByName(Name); }
  Integer IndexOf(const TVLKListItem* Entry) const;
  TVLKListItem* GetItemByName(const String& Name) const;
  void Insert(Integer Index, TVLKListItem* Entry = nullptr);
  void AddList(TVLKCustomImageList* Other);
  void Clear();
  void Delete(Integer Index);
  void Move(Integer CurIndex, Integer NewIndex);
  void Assign(TPersistent* Source) override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  TComponent* GetChildOwner() override { return this; }

  bool DefaultCompressed() const { return FDefault; }
  void SetDefaultCompressed(bool Value) { FDefault = Value; }
  TVLKSavePixelFormat DefaultPixelFormat() const { return FDefaultPixel; }
  void SetDefaultPixelFormat(TVLKSavePixelFormat Value) { FDefaultPixel = Value; }
  TVLKContainerSource Source() const { return FSource; }
  void SetSource(TVLKContainerSource Value);
  TVLKPathPrefix FilePrefix() const { return FPrefix; }
  void SetPrefix(TVLKPathPrefix Value);
  void SetFilePrefix(TVLKPathPrefix Value) { SetPrefix(Value); }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  Integer Index() const { return FIndex; }
  // A value not below the entry count raises; negative values are taken.
  void SetIndex(Integer Value);
  TVLKListItemClassType ListType() const { return FListType; }

  void LoadFromStream(TStream* Stream) { ReadStream(Stream, false); }
  void SaveToStream(TStream* Stream) { WriteStream(Stream, false); }
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

  // IVLKItemOwner
  Integer ItemIndexOf(const TVLKListItem* Item) const override { return IndexOf(Item); }
  void ItemChanged(TVLKListItem* Item) override;
  void ItemGone(TVLKListItem* Item) override;

  // Silent while updating or being destroyed; otherwise the platform list's notification (its
  // OnChange and change links).
  void Change() override;

protected:
  void DefineProperties(TFiler* Filer) override;
  TVLKListItem* NewItem();
  Word FUpdateCount = 0;
  bool FDefault = false;
  TVLKPathPrefix FPrefix = ppProgram;
  TVLKContainerSource FSource = sdComponent;
  String FFileName;
  std::vector<TVLKListItem*> FList;
  TVLKListItemClass FListClass = nullptr;
  TVLKListItemClassType FListType = icInvalid;
  Integer FIndex = 0;
  TVLKSavePixelFormat FDefaultPixel = spfDefault;
};

// ---------------------------------------------------------------------------------------------
// One strip of equal-size cells. Published: Width, Height, AllocBy and Masked; a form keeps the
// whole strip in "Internal" (and reads a legacy "Bitmap" with ReadStream).
class TVLKImageListItem : public TVLKListItem {
  MORVELT_CLASS_PROPS(TVLKImageListItem, TVLKListItem)
public:
  explicit TVLKImageListItem(TComponent* AOwner);
  // A strip without owner with cells of that size; below 1 x 1 raises "Invalid image size".
  static TVLKImageListItem* CreateSize(Integer AWidth, Integer AHeight);
  ~TVLKImageListItem() override;

  Integer GetCount() const { return static_cast<Integer>(FInfo.size()); }
  Integer Count() const { return GetCount(); }
  const TVLKImageInfo& Info(Integer Index) const;

  Integer Width() const { return FWidth; }
  void SetWidth(Integer Value) { SetInteger(FWidth, Value); }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer Value) { SetInteger(FHeight, Value); }
  Integer AllocBy() const { return FAllocBy; }
  void SetAllocBy(Integer Value) { FAllocBy = Value > 0 ? Value : 1; }
  Integer Used() const { return FUsed; }
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value) { SetMaskedState(Value); }
  void SetMaskedState(bool Value);
  TVLKSavePixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TVLKSavePixelFormat Value) { FPixelFormat = Value; }
  TColor BKColor() const { return FBKColor; }
  void SetBKColor(TColor Value) { FBKColor = Value; }
  TColor BlendColor() const { return FBlendColor; }
  void SetBlendColor(TColor Value) { FBlendColor = Value; }
  TVLKDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TVLKDrawingStyle Value) { FDrawingStyle = Value; }
  TVLKImageType ImageType() const { return FImageType; }
  void SetImageType(TVLKImageType Value) { FImageType = Value; }

  Integer Add(TBitmap* Image, TBitmap* Mask);
  Integer AddMasked(TBitmap* Image, TColor MaskColor);
  void Insert(Integer Index, TBitmap* Image, TBitmap* Mask);
  void InsertMasked(Integer Index, TBitmap* Image, TColor MaskColor);
  void Replace(Integer Index, TBitmap* Image, TBitmap* Mask);
  void ReplaceMasked(Integer Index, TBitmap* Image, TColor MaskColor);
  void Delete(Integer Index);
  void Move(Integer CurIndex, Integer NewIndex);
  void Clear();
  void AddImages(TVLKImageListItem* Other);
  void InsertImages(Integer Index, TVLKImageListItem* Other);

  void GetBitmap(Integer Index, TBitmap* Bitmap);
  void GetMaskBitmap(Integer Index, TBitmap* Bitmap);
  TBitmap* GetImageBitmap() const { return FImage.get(); }
  TBitmap* GetImageMaskBitmap() const { return FMask.get(); }
  TRect GetImageRect(Integer Index) const;
  TColor TransparentColor(Integer Index) const;
  TColor GetColorAtPoint(const TPoint& P, Integer Index) const;

  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index);
  void DrawExt(TCanvas* Canvas, const TRect& Target, Word Flags, Integer Index, TRect& Drawn);
  void ClipDraw(TCanvas* Canvas, const TRect& Target, Word Flags, Cardinal Pos, TColor TransColor,
                Integer Index);

  bool LoadFromBitmap(const String& FileName, Integer ACount, bool AMasked);
  void ConvertBmpToIML(TBitmap* Bitmap, Integer ACount, bool AMasked);
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

  void FreeData() override { Clear(); }
  bool GetEmpty() const override { return FInfo.empty(); }
  void Assign(TPersistent* Source) override;
  Byte WriteFlag() override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  // The strip's payload after the standard part: cell count, image strip, mask strip.
  void ReadStream(TStream* Stream);
  // Form loading: a strip read into an image list joins it.
  void ReadState(TReader* Reader) override;

protected:
  void DefineProperties(TFiler* Filer) override;
  bool ShareImages() const { return FShareImages; }
  void SetShareImages(bool Value) { FShareImages = Value; }

private:
  // Throws "Invalid image size" unless the bitmap is as high as a cell and a whole number of
  // cells wide; false for no bitmap.
  bool CheckImage(TBitmap* Bitmap) const;
  void SetInteger(Integer& Field, Integer Value);
  // Room for one more cell at the end: its index.
  Integer PrepareSpace();
  void GrowTo(Integer Width);
  void RebuildInfo(Integer ACount, bool HasMask);
  void CheckIndex(Integer Index) const;
  void CopyTransparent(TCanvas* Dest, Integer X, Integer Y, Integer Index);

  Integer FWidth = 16;
  Integer FHeight = 16;
  Integer FAllocBy = 4;
  Integer FUsed = 0;
  bool FMasked = false;
  std::unique_ptr<TBitmap> FImage;
  std::unique_ptr<TBitmap> FMask;
  std::vector<TVLKImageInfo> FInfo;
  TVLKSavePixelFormat FPixelFormat = spfDefault;
  TColor FBKColor = clNone;
  TColor FBlendColor = clNone;
  TVLKDrawingStyle FDrawingStyle = dsNormal;
  TVLKImageType FImageType = itImage;
  bool FShareImages = false;
};

// ---------------------------------------------------------------------------------------------
class TVLKImageList : public TVLKCustomImageList {
  MORVELT_CLASS(TVLKImageList, TVLKCustomImageList)
public:
  explicit TVLKImageList(TComponent* AOwner);

  TVLKImageListItem* Items(Integer Index) const { return GetArrayItem(Index); }
  TVLKImageListItem* ItemByName(const String& Name) const { return GetArrayNameItem(Name); }
  TVLKImageListItem* GetArrayItem(Integer Index) const;
  TVLKImageListItem* GetArrayNameItem(const String& Name) const;
  // The entry at Index.
  TVLKImageListItem* Item() const { return GetList(); }
  TVLKImageListItem* GetList() const;

  void Assign(TPersistent* Source) override;

  TCanvas* BmpCanvas(Integer L) override;
  TRect ItemRect(Integer L, Integer I) override;
  Integer Dimensions(Integer L, Integer Kind) override;
  Integer ItemCount(Integer L) override;
  bool IsValidItem(Integer L, Integer I) override;
  void GetBitmapItem(Integer L, Integer I, TBitmap* Bitmap) override;
  using TVLKCustomImageList::Masked;
  bool Masked(Integer L) override;
  HPALETTE Palette(Integer L) override;
  TColor TransparentColor(Integer L, Integer I) override;
  TColor GetColorAtPoint(const TPoint& P, Integer L, Integer I) override;
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer L, Integer I) override;
  void DrawExt(TCanvas* Canvas, const TRect& Target, Word Flags, Integer L, Integer I,
               TRect& Drawn) override;
  void ClipDraw(TCanvas* Canvas, const TRect& Target, Word Flags, Cardinal Pos, TColor TransColor,
                Integer L, Integer I) override;

private:
  TVLKImageListItem* Strip(Integer L) const;
};

// Copies a bitmap into another (an empty source empties it): the pixels as they are, their
// alpha channel kept, the pixel format (pf32bit for a device-format one with alpha), and a
// transparent colour the source has set (one equal to its bottom-left pixel stays automatic).
void VLKCopyBitmap(TBitmap* Dest, const TBitmap* Source);
// A bitmap as PNG data (empty for an empty bitmap) and back; the pixels' own alpha is kept.
// Data that is not a PNG picture raises EInvalidGraphic; empty data empties the bitmap.
std::vector<Byte> VLKBitmapToPngData(const TBitmap* Bitmap);
void VLKBitmapFromPngData(TBitmap* Bitmap, const std::vector<Byte>& Data);
// The stored form of a picture: PNG data when AsPng is set or the bitmap has its own alpha
// (a bitmap file would drop it), else the bitmap file image; nothing for an empty bitmap.
// Reading takes either, by the data's signature, to the end of the stream.
void VLKWritePictureData(TStream* Stream, const TBitmap* Bitmap, bool AsPng);
void VLKReadPictureData(TStream* Stream, TBitmap* Bitmap);
// A bitmap's transparent colour: its bottom-left pixel (clNone for an empty bitmap).
TColor VLKBitmapTransparentColor(const TBitmap* Bitmap);
