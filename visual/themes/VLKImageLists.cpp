/*
 * Image lists whose entries are strips: each strip (TVLKImageListItem) keeps equal-sized cells
 * side by side in one image bitmap, an optional 1-bit mask bitmap of the same columns, and one
 * info record per cell whose offset is always the cell index times the cell width.
 * TVLKCustomImageList keeps its strips in an ordered vector of components it owns, and
 * TVLKImageList answers drawing and query calls by strip index and forwards them to the strip.
 * Both levels bracket their work with BeginUpdate/EndUpdate, so a batch of changes is announced
 * once when the outermost bracket closes. Helpers at the top map save pixel formats to record flag
 * bits and move pictures between bitmaps, PNG bytes and streams. Files and records use the list
 * form from the container routines: identifier, count, offsets, then each strip's record.
 */
#include "VLKImageLists.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>

#include "BitmapFormats.h"
#include "Blits.h"
#include "ClassesConsts.h"
#include "ComponentStreams.h"
#include "Files.h"
#include "Guards.h"
#include "SysUtils.h"
#include "VLKContainersConsts.h"
#include "VLKGraphUtils.h"
#include "VLKStreamUtils.h"

namespace {

// Raises EListError with the offending index in the message; shared by the list and strip index
// checks.
[[noreturn]] void ListIndexError(Integer Index) {
  throw EListError(Format(SListIndexError, {Index}));
}

// Fills R with a solid brush of Color; used to make a cell's mask all black, which draws the cell
// fully opaque.
void FillBitmap(TBitmap* B, const TRect& R, TColor Color) {
  B->Canvas()->Brush()->SetStyle(bsSolid);
  B->Canvas()->Brush()->SetColor(Color);
  B->Canvas()->FillRect(R);
}

// Moves the pixels [From, To) of a bitmap by Dx (through a copy, so overlapping is safe).
void ShiftPixels(TBitmap* B, Integer From, Integer To, Integer Dx) {
  // An empty range or a zero-height bitmap does nothing. Example: From 16, To 48, Dx 16 copies 32
  // columns to x 32..64. The caller makes sure the target columns lie inside the bitmap.
  Integer W = To - From, H = B->Height();
  if (W <= 0 || H <= 0) return;
  TBitmap T;
  T.SetSize(W, H);
  BitBlt(T.Canvas(), 0, 0, W, H, B->Canvas(), From, 0, SRCCOPY);
  BitBlt(B->Canvas(), From + Dx, 0, W, H, T.Canvas(), 0, 0, SRCCOPY);
}

// Item factory of TVLKImageList: every entry that list makes for itself is an image strip owned by
// the list.
TVLKListItem* NewStrip(TComponent* O) { return new TVLKImageListItem(O); }

}  // namespace

// Raises EInvalidGraphicOperation; used for refused sizes, a full strip and out-of-range indexes.
void InvalidOperation(const String& Message) { throw EInvalidGraphicOperation(Message); }

// spfDefault, and any format not listed, gives no flag bit, so such a record stores no pixel
// format bit.
Byte VLKPixelFormatFlag(TVLKSavePixelFormat Format) {
  switch (Format) {
    case spfMono: return ITF_BMPMONO;
    case spf4bit: return ITF_BMP16;
    case spf8bit: return ITF_BMP256;
    case spf16bit: return ITF_BMP65K;
    default: return 0;
  }
}

// Tested in this order, so when several bits are set the first match wins; a flag byte with none
// of them reads as spfDefault.
TVLKSavePixelFormat VLKPixelFormatFromFlags(Byte Flags) {
  if (Flags & ITF_BMPMONO) return spfMono;
  if (Flags & ITF_BMP16) return spf4bit;
  if (Flags & ITF_BMP256) return spf8bit;
  if (Flags & ITF_BMP65K) return spf16bit;
  return spfDefault;
}

// A null destination or a copy onto itself does nothing. A null or empty source empties Dest and
// sets its transparent colour back to clDefault.
void VLKCopyBitmap(TBitmap* Dest, const TBitmap* Source) {
  if (!Dest || Dest == Source) return;
  if (!Source || Source->Empty()) {
    Dest->SetSize(0, 0);
    Dest->SetTransparentColor(clDefault);
    return;
  }
  // The pixels are taken as they are: a copy through the raster operations would drop the
  // alpha channel. A picture with alpha and no depth of its own (the device's) is a 32-bit one.
  const bool Alpha = Source->HasAlpha();
  // A 32-bit form with or without alpha is chosen so that the QImage can be assigned to Dest
  // unchanged.
  const QImage Img =
      Source->Image()->convertToFormat(Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const TPixelFormat F = Source->PixelFormat();
  // Emptied first, so that no painter still holds the pixels Dest had.
  Dest->SetSize(0, 0);
  // A device or custom depth with alpha becomes pf32bit; any other depth is kept as the source's.
  Dest->SetPixelFormat(Alpha && (F == pfDevice || F == pfCustom) ? pf32bit : F);
  Dest->SetSize(Img.width(), Img.height());
  *Dest->Image() = Img;
  // The copy leaves out the colour the source leaves out. A colour that is the source's own
  // bottom-left pixel stays automatic, as the same pixels give it again.
  const bool Own = Source->TransparentColor() != Source->Canvas()->Pixels(0, Source->Height() - 1);
  Dest->SetTransparentColor(Own ? Source->TransparentColor() : clDefault);
  // Tells Dest's canvas that the whole picture was replaced behind its back.
  Dest->Canvas()->SurfaceChanged({0, 0, Img.width(), Img.height()});
}

// A null or empty bitmap gives an empty vector. Otherwise the picture is encoded as PNG into an
// in-memory buffer and its bytes are returned.
std::vector<Byte> VLKBitmapToPngData(const TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return {};
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  Bitmap->Image()
      ->convertToFormat(Bitmap->HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
      .save(&Buf, "PNG");
  // Copies the buffer's bytes into the returned vector, one Byte per char.
  return {reinterpret_cast<const Byte*>(Bytes.constData()),
          reinterpret_cast<const Byte*>(Bytes.constData()) + Bytes.size()};
}

// A null bitmap is ignored, and empty data empties the bitmap. Data that does not decode as PNG
// raises EInvalidGraphic and leaves the bitmap as it was. A picture with alpha becomes pf32bit,
// any other pf24bit.
void VLKBitmapFromPngData(TBitmap* Bitmap, const std::vector<Byte>& Data) {
  if (!Bitmap) return;
  if (Data.empty()) {
    Bitmap->SetSize(0, 0);
    return;
  }
  QImage Img;
  if (!Img.loadFromData(Data.data(), static_cast<int>(Data.size()), "PNG"))
    throw EInvalidGraphic(SVLKPngDataInvalid);
  const bool Alpha = Img.hasAlphaChannel();
  Img = Img.convertToFormat(Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  Bitmap->SetSize(0, 0);
  Bitmap->SetPixelFormat(Alpha ? pf32bit : pf24bit);
  Bitmap->SetSize(Img.width(), Img.height());
  *Bitmap->Image() = Img;
  Bitmap->Canvas()->SurfaceChanged({0, 0, Img.width(), Img.height()});
}

// An empty or null bitmap writes nothing. Without AsPng and without alpha, the bitmap's own stream
// form is written; a bitmap with alpha is always written as PNG, so its alpha is kept.
void VLKWritePictureData(TStream* Stream, const TBitmap* Bitmap, bool AsPng) {
  if (!Bitmap || Bitmap->Empty()) return;
  if (!AsPng && !Bitmap->HasAlpha()) {
    Bitmap->SaveToStream(Stream);
    return;
  }
  const std::vector<Byte> Data = VLKBitmapToPngData(Bitmap);
  Stream->WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
}

// Takes every byte left in the stream, so the picture must be the last thing in what the stream
// holds. An empty remainder still reaches the bitmap loader through an empty memory stream.
void VLKReadPictureData(TStream* Stream, TBitmap* Bitmap) {
  const Int64 Left = Stream->Size() - Stream->Position();
  std::vector<Byte> Data(static_cast<std::size_t>(Left > 0 ? Left : 0));
  if (!Data.empty()) Stream->ReadBuffer(Data.data(), static_cast<Int64>(Data.size()));
  static constexpr Byte PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Eight bytes matching the PNG signature select the PNG decoder; anything else is handed to the
  // bitmap's own loader.
  if (Data.size() >= 8 && std::equal(PngSignature, PngSignature + 8, Data.begin())) {
    VLKBitmapFromPngData(Bitmap, Data);
    return;
  }
  // A bitmap file image: what older forms hold.
  TMemoryStream M;
  if (!Data.empty()) M.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
  M.SetPosition(0);
  Bitmap->LoadFromStream(&M);
}

// A null bitmap answers clNone.
TColor VLKBitmapTransparentColor(const TBitmap* Bitmap) {
  return Bitmap ? Bitmap->TransparentColor() : clNone;
}

// Published properties and their defaults; a value equal to its default is the one a form leaves
// out.
MORVELT_PUBLISHED(
    TVLKCustomImageList,
    Published<&TVLKCustomImageList::DefaultCompressed, &TVLKCustomImageList::SetDefaultCompressed>(
        u"DefaultCompressed", u"Boolean")
        .Default(false),
    Published<&TVLKCustomImageList::DefaultPixelFormat,
              &TVLKCustomImageList::SetDefaultPixelFormat>(u"DefaultPixelFormat",
                                                           u"TVLKSavePixelFormat")
        .Default(spfDefault))
MORVELT_PUBLISHED(
    TVLKImageListItem,
    Published<&TVLKImageListItem::Width, &TVLKImageListItem::SetWidth>(u"Width", u"Integer")
        .Default(16),
    Published<&TVLKImageListItem::Height, &TVLKImageListItem::SetHeight>(u"Height", u"Integer")
        .Default(16),
    Published<&TVLKImageListItem::AllocBy, &TVLKImageListItem::SetAllocBy>(u"AllocBy", u"Integer")
        .Default(4),
    Published<&TVLKImageListItem::Masked, &TVLKImageListItem::SetMasked>(u"Masked", u"Boolean")
        .Default(false))

// ---------------------------------------------------------------------------------------------
TVLKCustomImageList::TVLKCustomImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}

// The walk runs over a copy of the vector, so a callback that adds or removes entries does not
// disturb it.
void TVLKCustomImageList::GetChildren(const TGetChildProc& Proc, TComponent*) {
  const std::vector<TVLKListItem*> Items = FList;
  for (TVLKListItem* I : Items) Proc(I);
}

// DesignInfo packs the design position: Left in the low 16 bits and Top in the high 16 bits.
void TVLKCustomImageList::DefineProperties(TFiler* Filer) {
  // Only the design position; the platform list's own picture data is not stored.
  auto Half = [this](bool High) {
    // Each half is read back as a signed 16-bit value. Example: Info 0x0014FFF6 gives Left -10 and
    // Top 20.
    const auto Info = static_cast<Cardinal>(DesignInfo());
    return static_cast<Integer>(static_cast<SmallInt>(High ? Info >> 16 : Info & 0xFFFF));
  };
  auto SetHalf = [this](bool High, Integer Value) {
    auto Info = static_cast<Cardinal>(DesignInfo());
    const auto V = static_cast<Cardinal>(Value) & 0xFFFF;
    // The other half is kept. Values are cut to 16 bits, so Left 70000 is stored as 4464.
    Info = High ? (Info & 0xFFFF) | (V << 16) : (Info & 0xFFFF0000u) | V;
    SetDesignInfo(static_cast<Integer>(Info));
  };
  // Each half is written only when it is not zero.
  Filer->DefineProperty(
      u"Left", [SetHalf](TReader* R) { SetHalf(false, R->ReadInteger()); },
      [Half](TWriter* W) { W->WriteInteger(Half(false)); }, Half(false) != 0);
  Filer->DefineProperty(
      u"Top", [SetHalf](TReader* R) { SetHalf(true, R->ReadInteger()); },
      [Half](TWriter* W) { W->WriteInteger(Half(true)); }, Half(true) != 0);
}

// Swapping FList empty before TComponent frees the owned strips means ItemGone finds nothing to
// erase; the local vector only drops the pointers.
TVLKCustomImageList::~TVLKCustomImageList() {
  // The entries are owned components, freed by TComponent; they must not report back.
  std::vector<TVLKListItem*> Items;
  Items.swap(FList);
}

// The count never drops below zero, so an unmatched EndUpdate is harmless. Change runs only when
// the outermost bracket closes and DoChange is set.
void TVLKCustomImageList::EndUpdate(bool DoChange) {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && DoChange) Change();
}

// Suppressed inside an update bracket and while the list is being destroyed.
void TVLKCustomImageList::Change() {
  if (FUpdateCount != 0 || ComponentState().Contains(csDestroying)) return;
  TCustomImageList::Change();
}

// Out-of-range indexes raise EListError rather than returning null.
TVLKListItem* TVLKCustomImageList::GetItem(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FList.size())) ListIndexError(Index);
  return FList[static_cast<std::size_t>(Index)];
}

// -1 when Entry is not in the list.
Integer TVLKCustomImageList::IndexOf(const TVLKListItem* Entry) const {
  auto It = std::find(FList.begin(), FList.end(), Entry);
  return It == FList.end() ? -1 : static_cast<Integer>(It - FList.begin());
}

// The first entry whose Description equals Name wins; nullptr when none does.
TVLKListItem* TVLKCustomImageList::GetItemByName(const String& Name) const {
  for (TVLKListItem* I : FList)
    if (I->Description() == Name) return I;
  return nullptr;
}

// The new entry is owned by this list. Without a factory it is a plain TVLKListItem.
TVLKListItem* TVLKCustomImageList::NewItem() {
  return FListClass ? FListClass(this) : new TVLKListItem(this);
}

// A null Entry gets a new one made by NewItem. Nothing stops the same entry being added twice.
// Returns the new last index.
Integer TVLKCustomImageList::Add(TVLKListItem* Entry) {
  if (!Entry) Entry = NewItem();
  FList.push_back(Entry);
  Change();
  return static_cast<Integer>(FList.size()) - 1;
}

// Index may equal the count, which appends; anything outside 0..count raises before an entry is
// made.
void TVLKCustomImageList::Insert(Integer Index, TVLKListItem* Entry) {
  if (Index < 0 || Index > static_cast<Integer>(FList.size())) ListIndexError(Index);
  if (!Entry) Entry = NewItem();
  FList.insert(FList.begin() + Index, Entry);
  Change();
}

// A null Other is ignored. Each entry is a new item owned by this list, given a copy of the source
// entry through Assign; Change runs once at the end.
void TVLKCustomImageList::AddList(TVLKCustomImageList* Other) {
  if (!Other) return;
  // The count is taken once: a list added to itself doubles, it does not grow forever.
  const Integer N = Other->GetCount();
  for (Integer i = 0; i < N; ++i) {
    TVLKListItem* I = NewItem();
    FList.push_back(I);
    I->Assign(Other->GetItem(i));
  }
  Change();
}

// The vector is swapped out before the entries are freed, so their ItemGone calls do not touch it
// while it is being walked.
void TVLKCustomImageList::Clear() {
  std::vector<TVLKListItem*> Items;
  Items.swap(FList);
  for (TVLKListItem* I : Items) I->Free();
  Change();
}

// GetItem validates Index. The entry leaves the vector before it is freed, so its ItemGone call
// finds nothing to erase.
void TVLKCustomImageList::Delete(Integer Index) {
  TVLKListItem* I = GetItem(Index);
  FList.erase(FList.begin() + Index);
  I->Free();
  Change();
}

// Both indexes must be in range. Removal comes first, so the target index counts positions without
// the moved entry. Example: with four entries, moving 0 to 3 puts it last.
void TVLKCustomImageList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  TVLKListItem* I = GetItem(CurIndex);
  if (NewIndex < 0 || NewIndex >= static_cast<Integer>(FList.size())) ListIndexError(NewIndex);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, I);
  Change();
}

// Accepts a list of the same class, or of a class this one inherits from; any other source goes to
// the platform list's Assign. The guard runs EndUpdate(true) when the scope is left, so listeners
// hear of the whole copy once.
void TVLKCustomImageList::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TVLKCustomImageList*>(Source);
  if (Other &&
      (Other->ClassType() == ClassType() || ClassType()->InheritsFrom(Other->ClassType()))) {
    BeginUpdate();
    auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
    Clear();
    FDefault = Other->FDefault;
    AddList(Other);
    return;
  }
  TCustomImageList::Assign(Source);
}

// Outside form loading, every strip drops its data when the source changes.
void TVLKCustomImageList::SetSource(TVLKContainerSource Value) {
  if (Value == FSource) return;
  if (!ComponentState().Contains(csLoading))
    for (TVLKListItem* I : FList) I->FreeData();
  FSource = Value;
  Change();
}

void TVLKCustomImageList::SetPrefix(TVLKPathPrefix Value) {
  if (Value == FPrefix) return;
  FPrefix = Value;
  Change();
}

// A value at or past the count raises; any other value is stored as given.
void TVLKCustomImageList::SetIndex(Integer Value) {
  if (Value == FIndex) return;
  if (Value >= GetCount()) InvalidOperation(Format(SVLKListIndexOutOfBounds, {Value}));
  FIndex = Value;
}

void TVLKCustomImageList::ItemChanged(TVLKListItem* Item) {
  // A strip tells its list once its own bracket is closed.
  if (!Item->IsUpdating()) Change();
}

// Only drops the pointer, without freeing; an entry not in the list is ignored.
void TVLKCustomImageList::ItemGone(TVLKListItem* Item) {
  auto It = std::find(FList.begin(), FList.end(), Item);
  if (It != FList.end()) FList.erase(It);
}

// Writing changes nothing, so its bracket closes without a change notice.
void TVLKCustomImageList::WriteStream(TStream* Stream, bool WithOffsets) {
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(false); });
  VLKListWriteItems(Stream, FList, WithOffsets);
}

// Old entries are cleared first. The count is checked against the stream before any entry is made,
// and one change notice follows the whole read.
void TVLKCustomImageList::ReadStream(TStream* Stream, bool WithOffsets) {
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
  Clear();
  Integer N = VLKListReadCount(Stream, WithOffsets);
  for (Integer i = 0; i < N; ++i) {
    TVLKListItem* I = NewItem();
    // Each entry joins the list before it loads, so one that fails mid-record is still owned and
    // freed with the list.
    FList.push_back(I);
    I->LoadFromStream(Stream);
  }
}

// Writes the 9-byte identifier of the list kind, then the count, the offset table and the records.
void TVLKCustomImageList::SaveToFile(const String& FileName) {
  TFileStream F(FileName, fmCreate);
  F.WriteBuffer(VLKListIdent(FListType).Bytes, 9);
  WriteStream(&F, true);
}

// A file of another kind raises before anything is cleared.
void TVLKCustomImageList::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  VLKListCheckIdent(&F, FListType, ClassName(), FileName);
  ReadStream(&F, true);
}

// ---------------------------------------------------------------------------------------------
TVLKImageListItem::TVLKImageListItem(TComponent* AOwner)
    : TVLKListItem(AOwner),
      FImage(std::make_unique<TBitmap>()),
      FMask(std::make_unique<TBitmap>()) {}

// Refuses a width or height below 1. The strip has no owner, so the caller frees it.
TVLKImageListItem* TVLKImageListItem::CreateSize(Integer AWidth, Integer AHeight) {
  if (AWidth < 1 || AHeight < 1) InvalidOperation(SVLKInvalidImageSize);
  auto* S = new TVLKImageListItem(nullptr);
  S->FWidth = AWidth;
  S->FHeight = AHeight;
  return S;
}

TVLKImageListItem::~TVLKImageListItem() = default;

// Raises for an index outside 0..count-1.
const TVLKImageInfo& TVLKImageListItem::Info(Integer Index) const {
  CheckIndex(Index);
  return FInfo[static_cast<std::size_t>(Index)];
}

void TVLKImageListItem::CheckIndex(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
}

// Zero, negative and unchanged values are ignored. Any accepted change empties the strip, because
// its cells no longer match the new geometry.
void TVLKImageListItem::SetInteger(Integer& Field, Integer Value) {
  if (Value == Field || Value <= 0) return;
  Field = Value;
  Clear();
  Change();
}

// Rebuilds the records as cells laid end to end. Example: width 16 and three cells give offsets 0,
// 16 and 32.
void TVLKImageListItem::RebuildInfo(Integer ACount, bool HasMask) {
  FInfo.assign(static_cast<std::size_t>(ACount), TVLKImageInfo{});
  for (Integer i = 0; i < ACount; ++i) {
    FInfo[static_cast<std::size_t>(i)].Offset = static_cast<SmallInt>(i * FWidth);
    FInfo[static_cast<std::size_t>(i)].HasMask = HasMask;
  }
}

// Turning the mask off drops its pixels. Turning it on makes a 1-bit mask as wide as the image
// strip. Every record's HasMask follows the new state.
void TVLKImageListItem::SetMaskedState(bool Value) {
  if (Value == FMasked) return;
  FMasked = Value;
  if (!Value) {
    FMask->SetSize(0, 0);
    FMask->SetPixelFormat(pfDevice);
  } else {
    FMask->SetSize(FImage->Width(), FHeight);
    FMask->SetPixelFormat(pf1bit);
  }
  RebuildInfo(GetCount(), Value);
  Change();
}

// Accepted when the height equals the cell height and the width is a positive multiple of the cell
// width. Example: with 16x16 cells, 48x16 passes and 40x16 raises. A null bitmap answers false.
bool TVLKImageListItem::CheckImage(TBitmap* Bitmap) const {
  if (!Bitmap) return false;
  if (Bitmap->Height() == FHeight && Bitmap->Width() > 0 && Bitmap->Width() % FWidth == 0)
    return true;
  InvalidOperation(SVLKInvalidImageSize);
}

// The mask is resized with the image only when the strip is masked, and is kept 1-bit.
void TVLKImageListItem::GrowTo(Integer Width) {
  FImage->SetSize(Width, FHeight);
  if (FMasked) {
    FMask->SetSize(Width, FHeight);
    FMask->SetPixelFormat(pf1bit);
  }
}

// Grows when no room is left for one more cell, or when the image height no longer matches. The
// new width is the larger of width and used, plus AllocBy cells. Example: width 64, used 64,
// AllocBy 4, cell width 16 gives 128.
Integer TVLKImageListItem::PrepareSpace() {
  if (FImage->Width() < FUsed + FWidth || FImage->Height() != FHeight) {
    Int64 NewWidth = std::max(FImage->Width(), FUsed) + static_cast<Int64>(FAllocBy) * FWidth;
    // A strip that would pass the limit keeps its size (and no record is added).
    if (NewWidth > VLKMaxStripWidth) InvalidOperation(SVLKTooManyImages);
    GrowTo(static_cast<Integer>(NewWidth));
  }
  // The new cell goes at the end, with offset count times width, and its index is returned.
  FUsed += FWidth;
  TVLKImageInfo I;
  I.Offset = static_cast<SmallInt>(GetCount() * FWidth);
  FInfo.push_back(I);
  return GetCount() - 1;
}

// With neither picture, an empty cell is added. A mask without an image adds nothing and answers
// -1. Both pictures are checked before the cell is made; only the first cell's area of a wider
// picture is copied in.
Integer TVLKImageListItem::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image && !Mask) return PrepareSpace();
  if (!Image) return -1;
  CheckImage(Image);
  if (FMasked && Mask) CheckImage(Mask);
  Integer Index = PrepareSpace();
  Replace(Index, Image, Mask);
  return Index;
}

// A null image answers -1 and adds nothing.
Integer TVLKImageListItem::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image) return -1;
  // Checked before the cell is made, so that a refused picture leaves the strip as it was.
  CheckImage(Image);
  Integer Index = PrepareSpace();
  ReplaceMasked(Index, Image, MaskColor);
  return Index;
}

// An index at or past the count appends; a negative one raises in CheckIndex. A new cell is made
// at the end and the pixels from the target cell to the old end move one cell right. Example:
// three 16-wide cells, insert at 1: PrepareSpace makes used 64, and columns 16..48 move to 32..64.
void TVLKImageListItem::Insert(Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (Index >= GetCount()) {
    Add(Image, Mask);
    return;
  }
  if (!Image) return;
  CheckIndex(Index);
  CheckImage(Image);
  if (FMasked && Mask) CheckImage(Mask);
  Integer Last = PrepareSpace();
  Integer At = FInfo[static_cast<std::size_t>(Index)].Offset;
  ShiftPixels(FImage.get(), At, FUsed - FWidth, FWidth);
  if (FMasked) ShiftPixels(FMask.get(), At, FUsed - FWidth, FWidth);
  // The record made at the end moves to Index, and the offsets from Index on are renumbered to
  // index times width.
  TVLKImageInfo New = FInfo[static_cast<std::size_t>(Last)];
  FInfo.pop_back();
  FInfo.insert(FInfo.begin() + Index, New);
  for (Integer i = GetCount() - 1; i >= Index; --i)
    FInfo[static_cast<std::size_t>(i)].Offset = static_cast<SmallInt>(i * FWidth);
  Replace(Index, Image, Mask);
}

// An unmasked strip takes the image as it is. A masked one first splits it by MaskColor into a
// mask and an image, then inserts both.
void TVLKImageListItem::InsertMasked(Integer Index, TBitmap* Image, TColor MaskColor) {
  if (!Image) return;
  if (!FMasked) {
    Insert(Index, Image, nullptr);
    return;
  }
  TBitmap NewImage, NewMask;
  VLKBmpCreateMasks(Image, &NewMask, &NewImage, MaskColor);
  Insert(Index, &NewImage, &NewMask);
}

// Copies the top-left cell-sized area of Image into the cell.
void TVLKImageListItem::Replace(Integer Index, TBitmap* Image, TBitmap* Mask) {
  if (!Image) return;
  CheckIndex(Index);
  CheckImage(Image);
  if (FMasked && Mask) CheckImage(Mask);
  TVLKImageInfo& I = FInfo[static_cast<std::size_t>(Index)];
  BitBlt(FImage->Canvas(), I.Offset, 0, FWidth, FHeight, Image->Canvas(), 0, 0, SRCCOPY);
  if (FMasked) {
    // HasMask records whether a mask was given for this cell.
    I.HasMask = Mask != nullptr;
    if (Mask) {
      TBitmap Cell;
      Cell.SetSize(FWidth, FHeight);
      BitBlt(Cell.Canvas(), 0, 0, FWidth, FHeight, Mask->Canvas(), 0, 0, SRCCOPY);
      // What is not white is opaque, as a colour bitmap made monochrome.
      BitmapToMask(&Cell, clWhite);
      BitBlt(FMask->Canvas(), I.Offset, 0, FWidth, FHeight, Cell.Canvas(), 0, 0, SRCCOPY);
    } else {
      // A cell without a mask gets an all-black mask. Through CopyTransparent's AND then OR, this
      // draws the cell fully opaque.
      FillBitmap(FMask.get(), Bounds(I.Offset, 0, FWidth, FHeight), clBlack);
    }
    FMask->SetPixelFormat(pf1bit);
  }
  Change();
}

// Same split as InsertMasked, applied to an existing cell.
void TVLKImageListItem::ReplaceMasked(Integer Index, TBitmap* Image, TColor MaskColor) {
  if (!Image) return;
  if (!FMasked) {
    Replace(Index, Image, nullptr);
    return;
  }
  TBitmap NewImage, NewMask;
  VLKBmpCreateMasks(Image, &NewMask, &NewImage, MaskColor);
  Replace(Index, &NewImage, &NewMask);
}

// An index at or past the count is ignored; a negative one raises. The columns after the cell move
// one cell left and used shrinks by one cell. Example: three 16-wide cells, delete 0: columns
// 16..48 move to 0, and used becomes 32.
void TVLKImageListItem::Delete(Integer Index) {
  if (Index >= GetCount()) return;
  CheckIndex(Index);
  // The pixels after the cell move left inside the strip as it is: a full strip does not grow
  // first, so one at the width limit stays within it.
  Integer At = FInfo[static_cast<std::size_t>(Index)].Offset;
  ShiftPixels(FImage.get(), At + FWidth, FUsed, -FWidth);
  if (FMasked) ShiftPixels(FMask.get(), At + FWidth, FUsed, -FWidth);
  FUsed -= FWidth;
  // Later offsets drop by one width before the record is erased, so every offset stays index times
  // width.
  for (Integer i = Index + 1; i < GetCount(); ++i)
    FInfo[static_cast<std::size_t>(i)].Offset =
        static_cast<SmallInt>(FInfo[static_cast<std::size_t>(i)].Offset - FWidth);
  FInfo.erase(FInfo.begin() + Index);
  Change();
}

// The cell's pixels, and its mask if it had one, are copied out before it is deleted. Insert then
// places them at NewIndex, or last when that is past the end. The bracket makes the two steps one
// change.
void TVLKImageListItem::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  TBitmap Image, Mask;
  GetBitmap(CurIndex, &Image);
  bool HadMask = FMasked && FInfo[static_cast<std::size_t>(CurIndex)].HasMask;
  if (HadMask) GetMaskBitmap(CurIndex, &Mask);
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
  Delete(CurIndex);
  Insert(NewIndex, &Image, HadMask ? &Mask : nullptr);
}

// Announces nothing: the bracket closes with EndUpdate(false), and callers such as SetInteger send
// their own Change. Keeps the masked state and empties records, pixels and the used width.
void TVLKImageListItem::Clear() {
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(false); });
  FImage->SetSize(0, 0);
  FImage->SetPixelFormat(pfDevice);
  FMask->SetSize(0, 0);
  FMask->SetPixelFormat(FMasked ? pf1bit : pfDevice);
  FUsed = 0;
  FInfo.clear();
}

// The cell sizes must match. An empty source is a no-op. The combined width is checked against the
// limit before anything grows.
void TVLKImageListItem::AddImages(TVLKImageListItem* Other) {
  if (!Other) return;
  if (Other->FWidth != FWidth || Other->FHeight != FHeight) InvalidOperation(SVLKInvalidImageSize);
  if (Other->GetEmpty()) return;
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
  // The count, the records and (for this strip itself) the pixels are taken before anything
  // grows: a strip added to itself would otherwise walk the records it appends to and copy
  // from the picture it is resizing.
  const std::vector<TVLKImageInfo> Infos = Other->FInfo;
  const Integer SrcW = static_cast<Integer>(Infos.size()) * FWidth;
  Integer NewUsed = SrcW + FUsed;
  if (NewUsed > VLKMaxStripWidth) InvalidOperation(SVLKTooManyImages);
  // Mask pixels are copied only when both strips are masked.
  const bool Masks = FMasked && Other->FMasked;
  TBitmap OwnImage, OwnMask;
  const TBitmap* SrcImage = Other->FImage.get();
  const TBitmap* SrcMask = Other->FMask.get();
  if (Other == this) {
    VLKCopyBitmap(&OwnImage, SrcImage);
    SrcImage = &OwnImage;
    if (Masks) {
      VLKCopyBitmap(&OwnMask, SrcMask);
      SrcMask = &OwnMask;
    }
  }
  // Grows to exactly the combined width, without the AllocBy slack.
  if (FImage->Width() < NewUsed || FImage->Height() != FHeight) GrowTo(NewUsed);
  // Copies the source's used cells in one block, relying on its offsets running contiguously from
  // 0.
  BitBlt(FImage->Canvas(), FUsed, 0, SrcW, FHeight, SrcImage->Canvas(), 0, 0, SRCCOPY);
  if (Masks) BitBlt(FMask->Canvas(), FUsed, 0, SrcW, FHeight, SrcMask->Canvas(), 0, 0, SRCCOPY);
  for (const TVLKImageInfo& S : Infos) {
    TVLKImageInfo I;
    // Offsets continue this strip's sequence; HasMask and Reserved come from the source records.
    I.Offset = static_cast<SmallInt>(GetCount() * FWidth);
    I.HasMask = S.HasMask;
    I.Reserved = S.Reserved;
    FInfo.push_back(I);
  }
  FUsed = NewUsed;
}

// Cell sizes must match; an empty source is a no-op. Cells go in one by one at consecutive
// indexes, inside one update bracket.
void TVLKImageListItem::InsertImages(Integer Index, TVLKImageListItem* Other) {
  if (!Other) return;
  if (Other->FWidth != FWidth || Other->FHeight != FHeight) InvalidOperation(SVLKInvalidImageSize);
  if (Other->GetEmpty()) return;
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
  // The source's cells are taken aside before anything moves: a strip inserted into itself
  // would otherwise read cells that the earlier inserts have already shifted.
  struct TCell {
    TBitmap Image, Mask;
    TColor Transparent;
  };
  const bool Masks = FMasked && Other->FMasked;
  std::vector<TCell> Cells(static_cast<std::size_t>(Other->GetCount()));
  for (Integer i = 0; i < Other->GetCount(); ++i) {
    TCell& C = Cells[static_cast<std::size_t>(i)];
    Other->GetBitmap(i, &C.Image);
    if (Masks) Other->GetMaskBitmap(i, &C.Mask);
    // The cell's automatic transparent colour is kept for the case where this strip is masked and
    // the source is not.
    C.Transparent = Other->TransparentColor(i);
  }
  // An index past the end appends; the cells keep the source's order there too (inserting
  // them one by one at such an index would add them last to first).
  Index = std::min(Index, GetCount());
  for (TCell& C : Cells) {
    // Both masked: the source mask is used. Only this strip masked: a mask is built from the
    // source's transparent colour. Otherwise the image is inserted alone.
    if (Masks)
      Insert(Index, &C.Image, &C.Mask);
    else if (FMasked)
      InsertMasked(Index, &C.Image, C.Transparent);
    else
      Insert(Index, &C.Image, nullptr);
    ++Index;
  }
}

// A null bitmap is ignored. The bitmap is resized to one cell and receives that cell's pixels.
void TVLKImageListItem::GetBitmap(Integer Index, TBitmap* Bitmap) {
  if (!Bitmap) return;
  CheckIndex(Index);
  Bitmap->SetSize(FWidth, FHeight);
  BitBlt(Bitmap->Canvas(), 0, 0, FWidth, FHeight, FImage->Canvas(),
         FInfo[static_cast<std::size_t>(Index)].Offset, 0, SRCCOPY);
}

// On an unmasked strip, or with a null bitmap, the bitmap is left untouched.
void TVLKImageListItem::GetMaskBitmap(Integer Index, TBitmap* Bitmap) {
  if (!Bitmap || !FMasked) return;
  CheckIndex(Index);
  Bitmap->SetSize(FWidth, FHeight);
  BitBlt(Bitmap->Canvas(), 0, 0, FWidth, FHeight, FMask->Canvas(),
         FInfo[static_cast<std::size_t>(Index)].Offset, 0, SRCCOPY);
  Bitmap->SetPixelFormat(pf1bit);
}

// The cell's area inside the image strip.
TRect TVLKImageListItem::GetImageRect(Integer Index) const {
  CheckIndex(Index);
  return Bounds(FInfo[static_cast<std::size_t>(Index)].Offset, 0, FWidth, FHeight);
}

// The cell's automatic transparent colour is its bottom-left pixel.
TColor TVLKImageListItem::TransparentColor(Integer Index) const {
  CheckIndex(Index);
  return FImage->Canvas()->Pixels(FInfo[static_cast<std::size_t>(Index)].Offset, FHeight - 1);
}

// P is taken relative to the cell's own top-left corner.
TColor TVLKImageListItem::GetColorAtPoint(const TPoint& P, Integer Index) const {
  CheckIndex(Index);
  return FImage->Canvas()->Pixels(P.X + FInfo[static_cast<std::size_t>(Index)].Offset, P.Y);
}

// The destination is ANDed with the mask, then the image is ORed on top. The result shows the
// destination only where the mask is white and the image black. No index check here; callers
// check.
void TVLKImageListItem::CopyTransparent(TCanvas* Dest, Integer X, Integer Y, Integer Index) {
  Integer Off = FInfo[static_cast<std::size_t>(Index)].Offset;
  BitBlt(Dest, X, Y, FWidth, FHeight, FMask->Canvas(), Off, 0, SRCAND);
  BitBlt(Dest, X, Y, FWidth, FHeight, FImage->Canvas(), Off, 0, SRCPAINT);
}

// A null canvas is ignored.
void TVLKImageListItem::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index) {
  if (!Canvas) return;
  CheckIndex(Index);
  Integer Off = FInfo[static_cast<std::size_t>(Index)].Offset;
  // An unmasked strip, or a masked one drawn as itMask, is copied straight: the image cells in the
  // first case, the mask cells in the second.
  if (!FMasked || FImageType == itMask) {
    // The layer's canvases keep no copy mode of their own: a plain copy is the mode they all have.
    TBitmap* From = FMasked ? FMask.get() : FImage.get();
    BitBlt(Canvas, X, Y, FWidth, FHeight, From->Canvas(), Off, 0, SRCCOPY);
    return;
  }
  bool Pattern = FDrawingStyle == dsFocus || FDrawingStyle == dsSelected;
  // dsTransparent, or dsNormal with no background colour, draws straight through the mask onto the
  // target canvas.
  if (FDrawingStyle == dsTransparent || (FDrawingStyle == dsNormal && FBKColor == clNone)) {
    CopyTransparent(Canvas, X, Y, Index);
    return;
  }
  TBitmap T;
  // Any other style is first drawn through the mask onto a cell filled with the background colour,
  // then copied to the target.
  VLKBmpCreateFromRect(&T, {0, 0, FWidth, FHeight}, FBKColor);
  CopyTransparent(T.Canvas(), 0, 0, Index);
  if (Pattern && FBlendColor != clNone) {
    for (Integer PY = 0; PY < FHeight; ++PY)
      for (Integer PX = 0; PX < FWidth; ++PX) {
        // dsSelected colours a checkerboard, the pixels where PX+PY is odd. dsFocus colours every
        // pixel in an even column or an even row, three out of four. Example on 2x2: focus sets
        // (0,0), (1,0) and (0,1).
        bool Set = FDrawingStyle == dsSelected ? (PX + PY) % 2 == 1 : (PX % 2 == 0 || PY % 2 == 0);
        if (Set) T.Canvas()->SetPixels(PX, PY, FBlendColor);
      }
  }
  BitBlt(Canvas, X, Y, FWidth, FHeight, T.Canvas(), 0, 0, SRCCOPY);
}

void TVLKImageListItem::DrawExt(TCanvas* Canvas, const TRect& Target, Word Flags, Integer Index,
                                TRect& Drawn) {
  // Drawn starts empty, so an out-of-range index that raises leaves it empty.
  Drawn = TRect{};
  CheckIndex(Index);
  TRect Cell = GetImageRect(Index);
  // A masked strip draws through its mask canvas. An unmasked one passes the cell's own
  // transparent colour, combined with 0x2000000, instead.
  if (FMasked)
    Drawn = VLKBmpDrawExt(Canvas, Target, FImage->Canvas(), Cell, Flags | DSF_TRANSPARENCY_MASK, 0,
                          0, FMask->Canvas());
  else
    Drawn = VLKBmpDrawExt(Canvas, Target, FImage->Canvas(), Cell, Flags,
                          TransparentColor(Index) | 0x2000000, 0, nullptr);
}

// Unlike DrawExt, an unmasked strip uses the caller's TransColor rather than the cell's own
// colour.
void TVLKImageListItem::ClipDraw(TCanvas* Canvas, const TRect& Target, Word Flags, Cardinal Pos,
                                 TColor TransColor, Integer Index) {
  CheckIndex(Index);
  TRect Cell = GetImageRect(Index);
  if (FMasked)
    VLKBmpClipDrawExt(Canvas, Target, FImage->Canvas(), Cell, Flags | DSF_TRANSPARENCY_MASK, Pos, 0,
                      FMask->Canvas());
  else
    VLKBmpClipDrawExt(Canvas, Target, FImage->Canvas(), Cell, Flags, Pos, TransColor, nullptr);
}

// Refuses a picture that is empty, a count below 1, or a width that is not a multiple of the
// count. The description becomes the file name without its path. Answers true whenever it does not
// raise.
bool TVLKImageListItem::LoadFromBitmap(const String& FileName, Integer ACount, bool AMasked) {
  TPicture P;
  P.LoadFromFile(FileName);
  TBitmap* B = P.Bitmap();
  if (!B || B->Empty() || ACount < 1 || B->Width() % ACount != 0)
    throw Exception(
        Format(SVLKOpenFailureFormat, {ClassName(), Format(SVLKCannotOpenFile, {FileName})}));
  ConvertBmpToIML(B, ACount, AMasked);
  FDescription = ExtractFileName(FileName);
  return true;
}

// A null or empty bitmap, or a count below 1, leaves the strip untouched.
void TVLKImageListItem::ConvertBmpToIML(TBitmap* Bitmap, Integer ACount, bool AMasked) {
  if (!Bitmap || Bitmap->Empty() || ACount < 1) return;
  // A strip wider than the limit would overflow the cells' 16-bit offsets.
  if (Bitmap->Width() > VLKMaxStripWidth) InvalidOperation(SVLKTooManyImages);
  Clear();
  FHeight = Bitmap->Height();
  // Example: a 160x16 bitmap with count 10 gives 16x16 cells. A 5-pixel-wide bitmap with count 10
  // gives width 0 and raises.
  FWidth = Bitmap->Width() / ACount;
  if (FWidth < 1) InvalidOperation(SVLKInvalidImageSize);
  FMasked = AMasked;
  if (AMasked) {
    // A masked strip splits the bitmap into image and mask by the bitmap's own transparent colour.
    VLKBmpCreateMasks(Bitmap, FMask.get(), FImage.get(), VLKBitmapTransparentColor(Bitmap));
  } else {
    VLKCopyBitmap(FImage.get(), Bitmap);
    FMask->SetSize(0, 0);
  }
  // The whole converted picture counts as used, and one record is built per cell.
  FUsed = FImage->Width();
  RebuildInfo(ACount, AMasked);
  Change();
}

// Raises unless the identifier is the single strip's.
void TVLKImageListItem::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  VLKListCheckIdent(&F, icImageListItem, ClassName(), FileName);
  // The record lies at the first offset of the table; a file of several entries is refused
  // rather than read from inside its offset table.
  Integer N = stReadInteger(&F);
  if (N != 1)
    throw Exception(
        Format(SVLKOpenFailureFormat, {ClassName(), Format(SVLKCannotOpenFile, {FileName})}));
  Integer At = stReadInteger(&F);
  // 17 is where a record begins after the 9-byte identifier, the 4-byte count and the single
  // 4-byte offset. An offset below that, or past the file's end, raises EReadError.
  if (At < 17 || At >= F.Size()) throw EReadError(SReadError);
  F.SetPosition(At);
  LoadFromStream(&F);
}

// Writes the same 17-byte header LoadFromFile expects, then the record at offset 17.
void TVLKImageListItem::SaveToFile(const String& FileName) {
  TFileStream F(FileName, fmCreate);
  F.WriteBuffer(VLKListIdent(icImageListItem).Bytes, 9);
  stWriteInteger(&F, 1);
  stWriteInteger(&F, 17);
  SaveToStream(&F);
}

// A source that is not a strip goes to the base Assign; assigning a strip to itself does nothing.
void TVLKImageListItem::Assign(TPersistent* Source) {
  auto* O = dynamic_cast<TVLKImageListItem*>(Source);
  if (!O) {
    TVLKListItem::Assign(Source);
    return;
  }
  if (O == this) return;
  AssignStd(O);
  FPixelFormat = O->FPixelFormat;
  FAllocBy = O->FAllocBy;
  FBKColor = O->FBKColor;
  FBlendColor = O->FBlendColor;
  FDrawingStyle = O->FDrawingStyle;
  FImageType = O->FImageType;
  FShareImages = O->FShareImages;
  FHeight = O->FHeight;
  FWidth = O->FWidth;
  // The mask pixels are dropped when the masked state differs, so none of the old geometry is
  // kept.
  if (FMasked != O->FMasked) {
    FMasked = O->FMasked;
    FMask->SetSize(0, 0);
  }
  // Clear empties the cells; AddImages then copies the source's, and its size check passes because
  // the sizes were just copied.
  Clear();
  AddImages(O);
}

// The standard flag byte, with the bit of the save pixel format added.
Byte TVLKImageListItem::WriteFlag() {
  return static_cast<Byte>(TVLKListItem::WriteFlag() | VLKPixelFormatFlag(FPixelFormat));
}

// Record layout: the standard part, then height, width, AllocBy, a masked byte and the cell count.
// Then the image strip and, when masked, the mask strip. A count of 0 ends the record right after
// the count.
void TVLKImageListItem::WriteData(TStream* Stream) {
  WriteStd(Stream);
  stWriteInteger(Stream, FHeight);
  stWriteInteger(Stream, FWidth);
  stWriteInteger(Stream, FAllocBy);
  stWriteByte(Stream, FMasked ? 1 : 0);
  Integer N = GetCount();
  stWriteInteger(Stream, N);
  if (N == 0) return;
  // Only the used cells are stored, at the strip's own depth (what spfDefault stores). They are
  // cut by copying the pixels as they are: a raster copy would make a 32-bit strip's alpha opaque.
  TBitmap Used;
  // A copy of the first count-times-width columns, so the growth slack is not stored.
  const QImage Cells = FImage->Image()->copy(0, 0, N * FWidth, FHeight);
  Used.SetPixelFormat(FImage->PixelFormat());
  Used.SetSize(Cells.width(), Cells.height());
  *Used.Image() = Cells;
  // The colour count comes from the save pixel format; the mask is always written with 2 colours.
  stWriteBitmap(Stream, &Used, FCompressed, VLKPixelFormatColors[FPixelFormat]);
  if (FMasked) stWriteBitmap(Stream, FMask.get(), FCompressed, 2);
}

// The flag byte gives back the save pixel format. Height and width are checked before anything is
// kept. An AllocBy of 0 or less becomes 1.
void TVLKImageListItem::ReadData(TStream* Stream) {
  Byte F = ReadStd(Stream);
  FPixelFormat = VLKPixelFormatFromFlags(F);
  Integer H = stReadInteger(Stream), W = stReadInteger(Stream), A = stReadInteger(Stream);
  bool M = stReadByte(Stream) != 0;
  if (H < 1 || W < 1 || W > VLKMaxStripWidth) throw EReadError(SReadError);
  FHeight = H;
  FWidth = W;
  FAllocBy = A > 0 ? A : 1;
  FMasked = M;
  ReadStream(Stream);
}

// The cells part of a record. Older forms' "Bitmap" property calls it directly, so it reads with
// the sizes and masked state already set.
void TVLKImageListItem::ReadStream(TStream* Stream) {
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
  Clear();
  Integer N = stReadInteger(Stream);
  // The strip must fit its width limit, and each cell needs bytes of its own.
  if (N < 0 || static_cast<Int64>(N) * FWidth > VLKMaxStripWidth) throw EReadError(SReadError);
  // Each cell must leave at least one byte in the stream, a cheap check before any bitmap is read.
  VLKCheckRemaining(Stream, N);
  if (N > 0) {
    stReadBitmap(Stream, FImage.get(), FCompressed);
    if (FMasked) {
      stReadBitmap(Stream, FMask.get(), FCompressed);
      FMask->SetPixelFormat(pf1bit);
    } else {
      FMask->SetSize(0, 0);
    }
    // A strip whose pictures do not match its cells is damaged.
    if (FImage->Height() != FHeight || FImage->Width() < N * FWidth ||
        FImage->Width() > VLKMaxStripWidth ||
        (FMasked && (FMask->Height() != FHeight || FMask->Width() < N * FWidth))) {
      FImage->SetSize(0, 0);
      FMask->SetSize(0, 0);
      throw EReadError(SReadError);
    }
    // The mask strip is stored at its whole width, the image strip cut to the used cells.
    if (FMasked) FMask->SetSize(FImage->Width(), FHeight);
  } else if (!FMasked) {
    FMask->SetSize(0, 0);
  }
  // Used is the stored image width; the records are rebuilt for the stored count.
  FUsed = FImage->Width();
  RebuildInfo(N, FMasked);
}

// After its own state, a strip read into an image list joins it, unless it is already there.
void TVLKImageListItem::ReadState(TReader* Reader) {
  TVLKListItem::ReadState(Reader);
  if (auto* L = dynamic_cast<TVLKImageList*>(Reader->Parent()); L && L->IndexOf(this) < 0)
    L->Add(this);
}

// The "Bitmap" property is read only and never written; it goes straight to ReadStream.
void TVLKImageListItem::DefineProperties(TFiler* Filer) {
  TVLKListItem::DefineProperties(Filer);
  // Read only: older forms kept the cells without the record's leading fields.
  Filer->DefineBinaryProperty(
      u"Bitmap", [this](TStream* S) { ReadStream(S); }, nullptr, false);
}

// ---------------------------------------------------------------------------------------------
TVLKImageList::TVLKImageList(TComponent* AOwner) : TVLKCustomImageList(AOwner) {
  // Strips are this list's items. Its kind is icImageList, which selects the file identifier, and
  // the strip class is registered for that kind.
  FListClass = &NewStrip;
  FListType = icImageList;
  VLKRegisterItemClass<TVLKImageListItem>(icImageList);
}

// nullptr when the entry is not a strip; out-of-range indexes raise in GetItem.
TVLKImageListItem* TVLKImageList::GetArrayItem(Integer Index) const {
  return dynamic_cast<TVLKImageListItem*>(GetItem(Index));
}

TVLKImageListItem* TVLKImageList::GetArrayNameItem(const String& Name) const {
  return dynamic_cast<TVLKImageListItem*>(GetItemByName(Name));
}

// The strip at the current index; an index out of range raises.
TVLKImageListItem* TVLKImageList::GetList() const { return GetArrayItem(FIndex); }

// Raises for an out-of-range index, and for an entry that is not a strip.
TVLKImageListItem* TVLKImageList::Strip(Integer L) const {
  auto* S = dynamic_cast<TVLKImageListItem*>(GetItem(L));
  if (!S) ListIndexError(L);
  return S;
}

// The strips are copied before the defaults; the current index returns to 0.
void TVLKImageList::Assign(TPersistent* Source) {
  if (auto* O = dynamic_cast<TVLKImageList*>(Source)) {
    BeginUpdate();
    auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
    Clear();
    AddList(O);
    FDefault = O->FDefault;
    FDefaultPixel = O->FDefaultPixel;
    FIndex = 0;
    return;
  }
  TVLKCustomImageList::Assign(Source);
}

TCanvas* TVLKImageList::BmpCanvas(Integer L) { return Strip(L)->GetImageBitmap()->Canvas(); }
TRect TVLKImageList::ItemRect(Integer L, Integer I) { return Strip(L)->GetImageRect(I); }

// Kind 0 answers the cell width, 1 the cell height, any other Kind 0. A strip index at or past the
// count answers 0.
Integer TVLKImageList::Dimensions(Integer L, Integer Kind) {
  if (L >= GetCount()) return 0;
  TVLKImageListItem* S = Strip(L);
  return Kind == 0 ? S->Width() : Kind == 1 ? S->Height() : 0;
}

// -1 for a strip index at or past the count.
Integer TVLKImageList::ItemCount(Integer L) {
  if (L >= GetCount()) return -1;
  return Strip(L)->GetCount();
}

// False for a strip index at or past the count, or a cell index outside 0..count-1.
bool TVLKImageList::IsValidItem(Integer L, Integer I) {
  if (L >= GetCount()) return false;
  return I >= 0 && I < Strip(L)->GetCount();
}

void TVLKImageList::GetBitmapItem(Integer L, Integer I, TBitmap* Bitmap) {
  Strip(L)->GetBitmap(I, Bitmap);
}

bool TVLKImageList::Masked(Integer L) { return Strip(L)->Masked(); }
// A strip index at or past the count answers 0.
HPALETTE TVLKImageList::Palette(Integer L) {
  if (L >= GetCount()) return 0;
  return Strip(L)->GetImageBitmap()->Palette();
}

// A strip index at or past the count answers 0xFFFFFF.
TColor TVLKImageList::TransparentColor(Integer L, Integer I) {
  if (L >= GetCount()) return 0xFFFFFF;
  return Strip(L)->TransparentColor(I);
}

TColor TVLKImageList::GetColorAtPoint(const TPoint& P, Integer L, Integer I) {
  if (L >= GetCount()) return 0xFFFFFF;
  return Strip(L)->GetColorAtPoint(P, I);
}

// The drawing calls forward to the strip; a bad strip index raises in Strip.
void TVLKImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer L, Integer I) {
  Strip(L)->Draw(Canvas, X, Y, I);
}

void TVLKImageList::DrawExt(TCanvas* Canvas, const TRect& Target, Word Flags, Integer L, Integer I,
                            TRect& Drawn) {
  Strip(L)->DrawExt(Canvas, Target, Flags, I, Drawn);
}

void TVLKImageList::ClipDraw(TCanvas* Canvas, const TRect& Target, Word Flags, Cardinal Pos,
                             TColor TransColor, Integer L, Integer I) {
  Strip(L)->ClipDraw(Canvas, Target, Flags, Pos, TransColor, I);
}
