// The bitmap list: a library image list whose entries hold one whole bitmap each (the image
// index is not used; the list index alone picks the picture). It is the list behind the
// "VLKBML30" files and the global container's bitmap list.
//
// An entry owned by a container may fetch its bitmap on first use from the container's source.
// This platform has no program or library bitmap resources, and a file is never loaded as a
// code library to look for them (that would run the file's code): those two sources load
// nothing, the routines for them answer false, and such an entry's GetBitmap raises that its
// resource was not found, as for a missing file.
#pragma once

#include "DynLib.h"
#include "VLKImageLists.h"

// Published: Bitmap (not stored on its own), PixelFormat and Compressed; the record in "Internal"
// carries the bitmap, the description and the identifier.
class TVLKBitmapListItem : public TVLKListItem {
  MORVELT_CLASS_PROPS(TVLKBitmapListItem, TVLKListItem)
public:
  explicit TVLKBitmapListItem(TComponent* AOwner);
  ~TVLKBitmapListItem() override;

  // The bitmap, loaded first from the owning container's source when it is empty.
  TBitmap* GetBitmap();
  TBitmap* Bitmap() { return GetBitmap(); }
  void SetBitmap(TBitmap* Value);
  TVLKSavePixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TVLKSavePixelFormat Value) { FPixelFormat = Value; }

  bool GetEmpty() const override;
  void FreeData() override;
  void Assign(TPersistent* Source) override;
  Byte WriteFlag() override;
  void WriteData(TStream* Stream) override;
  void ReadData(TStream* Stream) override;
  // Form loading: an entry read into a bitmap list joins it.
  void ReadState(TReader* Reader) override;

  // The file a container's sdPath source names for this entry: the folder, the first three
  // characters of the container's file name, the identifier and ".bmp".
  String SourcePath() const;

private:
  void LoadFromSource();
  std::unique_ptr<TBitmap> FBitmap;
  TVLKSavePixelFormat FPixelFormat = spfDefault;
};

class TVLKBitmapList : public TVLKCustomImageList {
  MORVELT_CLASS(TVLKBitmapList, TVLKCustomImageList)
public:
  explicit TVLKBitmapList(TComponent* AOwner);

  TVLKBitmapListItem* Items(Integer Index) const { return GetArrayItem(Index); }
  TVLKBitmapListItem* ItemByName(const String& Name) const { return GetArrayNameItem(Name); }
  TVLKBitmapListItem* GetArrayItem(Integer Index) const;
  TVLKBitmapListItem* GetArrayNameItem(const String& Name) const;
  // The bitmap of the entry at Index.
  TBitmap* Item() const { return GetBitmap(); }
  TBitmap* GetBitmap() const;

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
  TVLKBitmapListItem* Entry(Integer L) const;
};

// Reads entry Index of a bitmap-list file into Bitmap (a file of another kind raises).
bool VLKBMLGetItem(const String& FileName, Integer Index, TBitmap* Bitmap);
// Bitmaps from code libraries: not supported here. The file is never loaded as a library;
// both answer false and leave the bitmap as it was.
bool VLKBmpLoadFromFile(const String& FileName, Integer Ident, TBitmap* Bitmap);
bool VLKBmpLoad(HMODULE Library, Integer Ident, TBitmap* Bitmap);
// The program's own bitmap resources: none on this platform; false, the bitmap unchanged.
bool VLKBmpLoadAppResource(Integer Ident, TBitmap* Bitmap);
