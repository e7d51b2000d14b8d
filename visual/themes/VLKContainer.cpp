#include "VLKContainer.h"

#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "Units.h"
#include "VLKGraphUtils.h"

TVLKContainer* VLKContainer = nullptr;

namespace {

void StartUnit() { VLKContainer = new TVLKContainer(nullptr); }
void EndUnit() { FreeAndNil(VLKContainer); }

TUnitRegistration Unit{"VLKContainer", {}, &StartUnit, &EndUnit};

}  // namespace

MORVELT_PUBLISHED(
    TVLKContainer,
    Published<&TVLKContainer::BitmapList, &TVLKContainer::SetBitmapList>(u"BitmapList",
                                                                         u"TVLKBitmapList"),
    Published<&TVLKContainer::ImageList, &TVLKContainer::SetImageList>(u"ImageList",
                                                                       u"TVLKImageList"),
    Published<&TVLKContainer::WaveList, &TVLKContainer::SetWaveList>(u"WaveList", u"TVLKWaveList"),
    Published<&TVLKContainer::StringList, &TVLKContainer::SetStringList>(u"StringList",
                                                                         u"TVLKStringList"))

TVLKContainer::TVLKContainer(TComponent* AOwner) : TVLKBaseController(AOwner) {
  FBitmapList = new TVLKBitmapList(this);
  FImageList = new TVLKImageList(this);
  FStringList = new TVLKStringList(this);
  FWaveList = new TVLKWaveList(this);
  // Named, so that a form reads each list back into the one held here instead of making another.
  FBitmapList->SetName(u"BitmapList");
  FImageList->SetName(u"ImageList");
  FStringList->SetName(u"StringList");
  FWaveList->SetName(u"WaveList");
  TNotifyEvent Handler = [this](TObject* Sender) { GetChange(Sender); };
  FBitmapList->SetOnChange(Handler);
  FImageList->SetOnChange(Handler);
  FStringList->SetOnChange(Handler);
  FWaveList->SetOnChange(Handler);
}

TVLKContainer::~TVLKContainer() {
  FBitmapList->SetOnChange(nullptr);
  FImageList->SetOnChange(nullptr);
  FStringList->SetOnChange(nullptr);
  FWaveList->SetOnChange(nullptr);
  // The lists are owned components; the controller frees them.
}

void TVLKContainer::GetChange(TObject* Sender) {
  if (ComponentState().Contains(csDesigning) && VLKContainer && this != VLKContainer) {
    if (Sender == FBitmapList)
      VLKContainer->BitmapList()->Assign(FBitmapList);
    else if (Sender == FImageList)
      VLKContainer->ImageList()->Assign(FImageList);
    else if (Sender == FStringList)
      VLKContainer->StringList()->Assign(FStringList);
    else if (Sender == FWaveList)
      VLKContainer->WaveList()->Assign(FWaveList);
  }
  TVLKBaseController::GetChange(Sender);
}

// ---------------------------------------------------------------------------------------------
void VLKWriteGlobalIdent(TWriter* Writer, TCustomImageList* List) {
  if (!VLKContainer || !List) return;
  if (List == VLKContainer->BitmapList())
    Writer->WriteString(VLKGlobalBitmapListIdent);
  else if (List == VLKContainer->ImageList())
    Writer->WriteString(VLKGlobalImageListIdent);
}

TCustomImageList* VLKReadGlobalIdent(TReader* Reader) {
  String S = Reader->ReadString();
  if (!VLKContainer) return nullptr;
  if (S == VLKGlobalBitmapListIdent) return VLKContainer->BitmapList();
  if (S == VLKGlobalImageListIdent) return VLKContainer->ImageList();
  return nullptr;
}

bool VLKIsGlobalIdent(TCustomImageList* List) {
  return List && VLKContainer &&
         (List == VLKContainer->BitmapList() || List == VLKContainer->ImageList());
}

bool VLKIsCollectionImageList(TCustomImageList*) { return false; }

// ---------------------------------------------------------------------------------------------
bool VLKIMLIsValidItem(TCustomImageList* List, Integer L, Integer I) {
  if (!List) return false;
  if (auto* V = dynamic_cast<TVLKCustomImageList*>(List)) return V->IsValidItem(L, I);
  return I >= 0 && I < List->Count();
}

TRect VLKIMLItemRect(TCustomImageList* List, Integer L, Integer I) {
  if (!List) return TRect{};
  if (auto* V = dynamic_cast<TVLKCustomImageList*>(List)) return V->ItemRect(L, I);
  return {0, 0, List->Width(), List->Height()};
}

HPALETTE VLKIMLPalette(TCustomImageList* List, Integer L) {
  if (auto* V = dynamic_cast<TVLKCustomImageList*>(List)) return V->Palette(L);
  return 0;
}

void VLKIMLItemBitmap(TCustomImageList* List, Integer L, Integer I, TBitmap* Bitmap,
                      TColor FillColor) {
  if (!List || !Bitmap) return;
  // A bitmap used again for a library list's picture goes back to its own corner colour.
  Bitmap->SetTransparentColor(clDefault);
  if (auto* V = dynamic_cast<TVLKCustomImageList*>(List)) {
    V->GetBitmapItem(L, I, Bitmap);
    return;
  }
  bool Alpha = List->ColorDepth() == cd32Bit &&
               (List->BkColor() == clNone || List->DrawingStyle() == dsTransparent);
  if (Alpha) {
    // 32 bits with the picture's own alpha over a transparent black fill, transparency
    // automatic: the list's pixels as they are kept, nothing blended.
    List->GetAlphaBitmap(I, Bitmap);
    Bitmap->Canvas()->Brush()->SetColor(clBlack);
    Bitmap->Canvas()->Brush()->SetStyle(bsSolid);
    return;
  }
  TCanvas* C = Bitmap->Canvas();
  // The picture's transparent part shows the fill colour, and that colour is the one left out
  // when it is drawn: its own corner pixel may be opaque, and every pixel of that colour would
  // vanish with it.
  const TColor Fill = FillColor == clNone ? VLKDefaultImageListTransparentColor : FillColor;
  // A bitmap that held an alpha picture before starts over without its alpha channel.
  if (Bitmap->HasAlpha()) Bitmap->SetSize(0, 0);
  Bitmap->SetPixelFormat(pfDevice);
  Bitmap->SetTransparentColor(Fill);
  C->Brush()->SetColor(Fill);
  C->Brush()->SetStyle(bsSolid);
  // Sized first, so that the whole picture area gets the background.
  Bitmap->SetSize(List->Width(), List->Height());
  C->FillRect({0, 0, Bitmap->Width(), Bitmap->Height()});
  if (I >= 0 && I < List->Count()) List->GetBitmap(I, Bitmap);
}

void VLKIMLClipDraw(TCanvas* Canvas, const TRect& R, Word Flags, Cardinal Pos, TColor TransColor,
                    TCustomImageList* List, Integer L, Integer I) {
  if (!List) return;
  if (auto* V = dynamic_cast<TVLKCustomImageList*>(List)) {
    V->ClipDraw(Canvas, R, Flags, Pos, TransColor, L, I);
    return;
  }
  if (I < 0 || I >= List->Count()) return;
  TBitmap B;
  List->GetBitmap(I, &B);
  VLKBmpClipDraw(Canvas, R, &B, Flags, Pos, TransColor);
}
