/*
 * Keeps a list of bitmap entries and answers image-list queries such as size, colour and drawing
 * by index. Each entry owns a TBitmap that, while empty, is filled on first access from its owning
 * container's source: a list file, a resource or a path. Entries stream their picture after a flag
 * byte, and the list creates new entries through NewBitmapEntry. VLKBMLGetItem reads a single
 * entry from a list file into a caller's bitmap.
 */
#include "VLKBitmapList.h"

#include "ClassesConsts.h"
#include "BitmapFormats.h"
#include "ComponentStreams.h"
#include "Files.h"
#include "Guards.h"
#include "SysUtils.h"
#include "VLKContainersConsts.h"
#include "VLKGraphUtils.h"
#include "VLKStreamUtils.h"

namespace {

[[noreturn]] void ListIndexError(Integer Index) {
  throw EListError(Format(SListIndexError, {Index}));
}

[[noreturn]] void ResourceNotFound(Integer Ident) {
  throw EInvalidGraphic(Format(SVLKResourceNotFound, {Ident}));
}

// Factory stored in FListClass so that the base list creates entries of this type.
TVLKListItem* NewBitmapEntry(TComponent* O) { return new TVLKBitmapListItem(O); }

}  // namespace

// Bitmap is never stored as a published property; the picture travels through WriteData and
// ReadData instead.
MORVELT_PUBLISHED(
    TVLKBitmapListItem,
    Published<&TVLKBitmapListItem::Bitmap, &TVLKBitmapListItem::SetBitmap>(u"Bitmap", u"TBitmap")
        .Stored<&TVLKBitmapListItem::StoreNever>(),
    Published<&TVLKBitmapListItem::PixelFormat, &TVLKBitmapListItem::SetPixelFormat>(
        u"PixelFormat", u"TVLKSavePixelFormat")
        .Default(spfDefault),
    Published<&TVLKBitmapListItem::Compressed, &TVLKBitmapListItem::SetCompressed>(u"Compressed",
                                                                                   u"Boolean")
        .Default(false))

// ---------------------------------------------------------------------------------------------
TVLKBitmapListItem::TVLKBitmapListItem(TComponent* AOwner)
    : TVLKListItem(AOwner), FBitmap(std::make_unique<TBitmap>()) {}
TVLKBitmapListItem::~TVLKBitmapListItem() = default;

// Empty when there is no bitmap object or the bitmap has no content; this check does not trigger a
// load.
bool TVLKBitmapListItem::GetEmpty() const { return !FBitmap || FBitmap->Empty(); }

// Leaves a fresh empty bitmap rather than none, so FBitmap can still be dereferenced. Being empty,
// it is filled from the source again on the next GetBitmap.
void TVLKBitmapListItem::FreeData() { FBitmap = std::make_unique<TBitmap>(); }

void TVLKBitmapListItem::SetBitmap(TBitmap* Value) {
  // VLKCopyBitmap targets the entry's own bitmap, and Change follows unconditionally.
  VLKCopyBitmap(FBitmap.get(), Value);
  Change();
}

String TVLKBitmapListItem::SourcePath() const {
  auto* C = dynamic_cast<TVLKCustomContainer*>(Owner());
  if (!C) return String();
  // With ppFixed the folder comes from the container's file path, otherwise from the prefix.
  // Example: container file themes.dat with ident 7 gives the folder, then the7, then the bitmap
  // item suffix.
  String Folder = C->FilePrefix() == ppFixed
                      ? ExtractFilePath(C->FileName())
                      : IncludeTrailingPathDelimiter(VLKCreatePathPrefix(C->FilePrefix()));
  if (!Folder.empty()) Folder = IncludeTrailingPathDelimiter(Folder);
  return Folder + ExtractFileName(C->FileName()).substr(0, 3) + IntToStr(FIdent) +
         VLKICGetItemSuffix(icBitmap, true);
}

void TVLKBitmapListItem::LoadFromSource() {
  auto* C = dynamic_cast<TVLKCustomContainer*>(Owner());
  // Only an empty bitmap in an entry that has a container is loaded, so a loaded picture is
  // returned as it is until FreeData empties it.
  if (!C || !FBitmap->Empty()) return;
  TComponentState St = ComponentState();
  // Nothing is loaded while the entry is being designed or streamed in.
  if (St.Contains(csDesigning) || St.Contains(csLoading)) return;
  // Loading fills the entry without telling anyone: it is not a change of the entry.
  BeginUpdate();
  // The guard closes the update even when a loader throws, such as ResourceNotFound below.
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(false); });
  switch (C->Source()) {
    // These pictures come with the component stream, so there is nothing to fetch.
    case sdComponent: break;
    case sdFile: {
      String Folder =
          C->FilePrefix() == ppFixed ? String() : VLKCreatePathPrefix(C->FilePrefix(), true);
      VLKBMLGetItem(Folder + C->FileName(), FIdent, FBitmap.get());
      break;
    }
    // A resource that is not there raises, like a missing file: the entry's user learns that
    // its picture could not be loaded instead of drawing an empty one.
    case sdAppResource:
      if (!VLKBmpLoadAppResource(FIdent, FBitmap.get())) ResourceNotFound(FIdent);
      break;
    case sdLibResource:
      // Windows and system prefixes pass the container's file name unchanged; any other prefix
      // uses the path built by SourcePath.
      if (!VLKBmpLoadFromFile(C->FilePrefix() == ppWindows || C->FilePrefix() == ppSystem
                                  ? C->FileName()
                                  : SourcePath(),
                              FIdent, FBitmap.get()))
        ResourceNotFound(FIdent);
      break;
    case sdPath: {
      // TPicture reads the file, and its Bitmap is then handed to VLKCopyBitmap for the entry.
      TPicture P;
      P.LoadFromFile(SourcePath());
      VLKCopyBitmap(FBitmap.get(), P.Bitmap());
      break;
    }
  }
}

// Not const because it may fill the bitmap first; every list method below reaches pixels through
// this.
TBitmap* TVLKBitmapListItem::GetBitmap() {
  LoadFromSource();
  return FBitmap.get();
}

void TVLKBitmapListItem::Assign(TPersistent* Source) {
  if (auto* O = dynamic_cast<TVLKBitmapListItem*>(Source)) {
    // Self-assignment returns early. The source is read through GetBitmap, which loads it first if
    // its bitmap is empty.
    if (O == this) return;
    AssignStd(O);
    VLKCopyBitmap(FBitmap.get(), O->GetBitmap());
    FPixelFormat = O->FPixelFormat;
    return;
  }
  TVLKListItem::Assign(Source);
}

Byte TVLKBitmapListItem::WriteFlag() {
  // The flag carries the pixel format bits, plus ITF_DATA only for a non-empty bitmap. WriteData
  // tests the same condition, so bitmap bytes follow exactly when ReadData sees ITF_DATA.
  Byte F = static_cast<Byte>(TVLKListItem::WriteFlag() | VLKPixelFormatFlag(FPixelFormat));
  if (!FBitmap->Empty()) F |= ITF_DATA;
  return F;
}

void TVLKBitmapListItem::WriteData(TStream* Stream) {
  WriteStd(Stream);
  if (!FBitmap->Empty())
    stWriteBitmap(Stream, FBitmap.get(), FCompressed, VLKPixelFormatColors[FPixelFormat]);
}

void TVLKBitmapListItem::ReadData(TStream* Stream) {
  Byte F = ReadStd(Stream);
  // The pixel format is decoded from the flag byte returned by ReadStd, before any bitmap bytes
  // are read.
  FPixelFormat = VLKPixelFormatFromFlags(F);
  if (F & ITF_DATA) stReadBitmap(Stream, FBitmap.get(), FCompressed);
}

void TVLKBitmapListItem::ReadState(TReader* Reader) {
  TVLKListItem::ReadState(Reader);
  // Adds the entry to the list it was read into only when it is not there yet, so it is never
  // listed twice.
  if (auto* L = dynamic_cast<TVLKBitmapList*>(Reader->Parent()); L && L->IndexOf(this) < 0)
    L->Add(this);
}

// ---------------------------------------------------------------------------------------------
TVLKBitmapList::TVLKBitmapList(TComponent* AOwner) : TVLKCustomImageList(AOwner) {
  FListClass = &NewBitmapEntry;
  FListType = icBitmap;
  // Registers the entry class under icBitmap alongside the factory and list type set above.
  VLKRegisterItemClass<TVLKBitmapListItem>(icBitmap);
}

TVLKBitmapListItem* TVLKBitmapList::GetArrayItem(Integer Index) const {
  return dynamic_cast<TVLKBitmapListItem*>(GetItem(Index));
}

TVLKBitmapListItem* TVLKBitmapList::GetArrayNameItem(const String& Name) const {
  return dynamic_cast<TVLKBitmapListItem*>(GetItemByName(Name));
}

TBitmap* TVLKBitmapList::GetBitmap() const { return Entry(FIndex)->GetBitmap(); }

TVLKBitmapListItem* TVLKBitmapList::Entry(Integer L) const {
  auto* E = dynamic_cast<TVLKBitmapListItem*>(GetItem(L));
  // Throws EListError when the item at L is not a TVLKBitmapListItem, including when GetItem gives
  // null.
  if (!E) ListIndexError(L);
  return E;
}

TCanvas* TVLKBitmapList::BmpCanvas(Integer L) { return Entry(L)->GetBitmap()->Canvas(); }

TRect TVLKBitmapList::ItemRect(Integer L, Integer) {
  TBitmap* B = Entry(L)->GetBitmap();
  return {0, 0, B->Width(), B->Height()};
}

Integer TVLKBitmapList::Dimensions(Integer L, Integer Kind) {
  // Indices at or past the count give 0 without throwing. Kind 0 is width, 1 is height, and
  // anything else gives 0.
  if (L >= GetCount()) return 0;
  TBitmap* B = Entry(L)->GetBitmap();
  return Kind == 0 ? B->Width() : Kind == 1 ? B->Height() : 0;
}

Integer TVLKBitmapList::ItemCount(Integer L) {
  if (L >= GetCount()) return 0;
  // An entry holds at most one image: 1 when its bitmap has content, else 0. GetEmpty does not
  // load, so an entry not yet loaded counts 0.
  return Entry(L)->GetEmpty() ? 0 : 1;
}

bool TVLKBitmapList::IsValidItem(Integer L, Integer) {
  return L < GetCount() && !Entry(L)->GetEmpty();
}

void TVLKBitmapList::GetBitmapItem(Integer L, Integer, TBitmap* Bitmap) {
  if (Bitmap) VLKCopyBitmap(Bitmap, Entry(L)->GetBitmap());
}

// No entry reports a mask; DrawExt passes the bitmap's transparent colour instead.
bool TVLKBitmapList::Masked(Integer) { return false; }

HPALETTE TVLKBitmapList::Palette(Integer L) {
  if (L >= GetCount()) return 0;
  return Entry(L)->GetBitmap()->Palette();
}

TColor TVLKBitmapList::TransparentColor(Integer L, Integer) {
  // Indices at or past the count answer white rather than throwing.
  if (L >= GetCount()) return 0xFFFFFF;
  return VLKBitmapTransparentColor(Entry(L)->GetBitmap());
}

TColor TVLKBitmapList::GetColorAtPoint(const TPoint& P, Integer L, Integer) {
  if (L >= GetCount()) return 0xFFFFFF;
  return Entry(L)->GetBitmap()->Canvas()->Pixels(P.X, P.Y);
}

void TVLKBitmapList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer L, Integer) {
  TBitmap* B = Entry(L)->GetBitmap();
  // Draws at the bitmap's own size with its top-left corner at X, Y, with no flags.
  VLKBmpDraw(Canvas, Bounds(X, Y, B->Width(), B->Height()), B, 0, 0);
}

void TVLKBitmapList::DrawExt(TCanvas* Canvas, const TRect& Target, Word Flags, Integer L, Integer,
                             TRect& Drawn) {
  TBitmap* B = Entry(L)->GetBitmap();
  // Drawn receives the rectangle that VLKBmpDraw returns.
  Drawn = VLKBmpDraw(Canvas, Target, B, Flags, VLKBitmapTransparentColor(B));
}

void TVLKBitmapList::ClipDraw(TCanvas* Canvas, const TRect& Target, Word Flags, Cardinal Pos,
                              TColor TransColor, Integer L, Integer) {
  VLKBmpClipDraw(Canvas, Target, Entry(L)->GetBitmap(), Flags, Pos, TransColor);
}

// ---------------------------------------------------------------------------------------------
bool VLKBMLGetItem(const String& FileName, Integer Index, TBitmap* Bitmap) {
  // The item has no owner, so its GetBitmap finds no container and returns only what the file read
  // filled in.
  TVLKBitmapListItem Item(nullptr);
  bool Result = VLKListGetItemFromFile(FileName, icBitmap, nullptr, Index, &Item);
  if (Result && Bitmap) VLKCopyBitmap(Bitmap, Item.GetBitmap());
  return Result;
}

bool VLKBmpLoadFromFile(const String&, Integer, TBitmap*) { return false; }
bool VLKBmpLoad(HMODULE, Integer, TBitmap*) { return false; }
bool VLKBmpLoadAppResource(Integer, TBitmap*) { return false; }
