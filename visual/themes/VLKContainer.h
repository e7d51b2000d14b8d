// The container component that holds one list of each kind (bitmaps, images, waves, strings),
// the one global container the program starts with, the global identifiers by which forms refer
// to its bitmap and image lists, and the image-list access routines (VLKIML...) that let the
// controls ask library image lists and plain platform image lists alike.
#pragma once

#include "VLKBitmapList.h"
#include "VLKContainers.h"
#include "VLKImageLists.h"

class TReader;
class TWriter;

// Published: the four lists. They are owned, named components ("BitmapList", "ImageList",
// "WaveList", "StringList"), so a form stores each as a child of the container and reads it back
// into the list the container already holds.
class TVLKContainer : public TVLKBaseController {
  MORVELT_CLASS_PROPS(TVLKContainer, TVLKBaseController)
public:
  explicit TVLKContainer(TComponent* AOwner);
  ~TVLKContainer() override;

  TVLKPackageID getVLKPackage() override { return vpkContainers; }
  // At design time a change of one of this container's lists is copied into the global
  // container's list of the same kind; then the container's own change notification.
  void GetChange(TObject* Sender) override;

  // The setters copy another list into the one held here. A stored form names the held list
  // itself as the value (its entries travel as the list's own children), and a list copied
  // into itself would first be emptied: that is no change.
  TVLKBitmapList* BitmapList() const { return FBitmapList; }
  void SetBitmapList(TVLKBitmapList* Value) {
    if (Value != FBitmapList) FBitmapList->Assign(Value);
  }
  TVLKImageList* ImageList() const { return FImageList; }
  void SetImageList(TVLKImageList* Value) {
    if (Value != FImageList) FImageList->Assign(Value);
  }
  TVLKWaveList* WaveList() const { return FWaveList; }
  void SetWaveList(TVLKWaveList* Value) {
    if (Value != FWaveList) FWaveList->Assign(Value);
  }
  TVLKStringList* StringList() const { return FStringList; }
  void SetStringList(TVLKStringList* Value) {
    if (Value != FStringList) FStringList->Assign(Value);
  }

private:
  TVLKBitmapList* FBitmapList;
  TVLKImageList* FImageList;
  TVLKStringList* FStringList;
  TVLKWaveList* FWaveList;
};

// The global container: made when the units start, freed when they end.
extern TVLKContainer* VLKContainer;

inline constexpr const Char* VLKGlobalBitmapListIdent = u"VLKBML30";
inline constexpr const Char* VLKGlobalImageListIdent = u"VLKIML30";
// The background of pictures copied out of plain image lists when the caller gives clNone.
inline constexpr TColor VLKDefaultImageListTransparentColor = 0xFF01FF;

// Writes "VLKBML30" for the global bitmap list, "VLKIML30" for the global image list, nothing
// for any other list.
void VLKWriteGlobalIdent(TWriter* Writer, TCustomImageList* List);
// Reads one string: the global list it names, or none.
TCustomImageList* VLKReadGlobalIdent(TReader* Reader);
bool VLKIsGlobalIdent(TCustomImageList* List);
// Collection-based image lists do not exist in this system: always false.
bool VLKIsCollectionImageList(TCustomImageList* List);

// Access by list index L and image index I. A library list answers through its own
// operations; a plain platform list has one row of equal-size pictures (L is not used). No list,
// or a picture outside a plain list, gives false, an empty rectangle, 0 or nothing drawn.
bool VLKIMLIsValidItem(TCustomImageList* List, Integer L, Integer I);
TRect VLKIMLItemRect(TCustomImageList* List, Integer L, Integer I);
HPALETTE VLKIMLPalette(TCustomImageList* List, Integer L);
void VLKIMLItemBitmap(TCustomImageList* List, Integer L, Integer I, TBitmap* Bitmap,
                      TColor FillColor);
void VLKIMLClipDraw(TCanvas* Canvas, const TRect& R, Word Flags, Cardinal Pos, TColor TransColor,
                    TCustomImageList* List, Integer L, Integer I);
