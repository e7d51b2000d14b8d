/*
 * Implements the list items and the containers that hold them, and the binary format they share.
 * Each item writes one record: a flag byte, an optional ANSI description with a one-byte length,
 * an optional identifier, then any data of its own kind (a wave or lines of text). A container
 * keeps its items in order, writes a count followed by their records, and in files adds a
 * nine-byte kind header and a table of record positions so a single entry can be read without the
 * rest. Containers also free their items, pass item changes on to their OnChange handler, and
 * register each item class once.
 */
#include "VLKContainers.h"

#include <algorithm>
#include <cstring>

#include "ClassesConsts.h"
#include "CodePages.h"
#include "ComponentStreams.h"
#include "Guards.h"
#include "SysUtils.h"
#include "VLKContainersConsts.h"
#include "VLKStreamUtils.h"

namespace {

// Nine-byte headers indexed by kind, each a length byte of 8 followed by eight characters; the
// last entry is all zero. Two entries are equal, and VLKListGetFileType's scan stops at the first
// match, so a file with that header reports the lower-indexed kind.
constexpr TVLKListIdent Idents[] = {{{8, 'V', 'L', 'K', 'I', 'M', 'L', '3', '0'}},
                                    {{8, 'V', 'L', 'K', 'B', 'M', 'L', '3', '0'}},
                                    {{8, 'V', 'L', 'K', 'W', 'V', 'L', '3', '0'}},
                                    {{8, 'V', 'L', 'K', 'S', 'L', 'L', '3', '0'}},
                                    {{8, 'V', 'L', 'K', 'G', 'L', 'L', '5', '0'}},
                                    {{8, 'V', 'L', 'K', 'I', 'M', 'L', '3', '0'}},
                                    {{0, 0, 0, 0, 0, 0, 0, 0, 0}}};

// File suffixes, indexed by kind like Idents. The last is empty, so VLKICGetItemSuffix gives no
// dot for it.
constexpr const Char* Suffixes[] = {u"iml", u"bmp", u"wav", u"txt", u"*", u"bmp", u""};

// Raised for any count, length or offset that cannot fit the stream.
[[noreturn]] void StreamDamaged() { throw EReadError(SReadError); }

[[noreturn]] void ListIndexError(Integer Index) {
  throw EListError(Format(SListIndexError, {Index}));
}

// The description as stored: the ANSI form, at most 255 bytes (the length is one byte). A longer
// one is cut after the last whole character that fits, never inside a character.
RawByteString StoredDescription(const String& Text) {
  // Most descriptions fit as they are; the search below runs only for longer ones.
  RawByteString B = StringToAnsi(Text);
  if (B.size() <= 255) return B;
  // Binary search for the longest prefix, counted in UTF-16 units, whose ANSI form fits. Lo is
  // always a length already known to fit (0 to begin with), and Mid rounds up so the loop still
  // moves when Hi is Lo + 1.
  std::size_t Lo = 0, Hi = Text.size();
  while (Lo < Hi) {
    std::size_t Mid = (Lo + Hi + 1) / 2;
    std::size_t Cut = Mid;
    // Never split a surrogate pair.
    if (Cut > 0 && Cut < Text.size() && Text[Cut - 1] >= 0xD800 && Text[Cut - 1] <= 0xDBFF) --Cut;
    if (StringToAnsi(Text.substr(0, Cut)).size() <= 255)
      Lo = Mid;
    else
      Hi = Mid - 1;
  }
  // Lo was recorded as Mid, not as the Cut that was tested, so the step back over a high surrogate
  // is made again here.
  std::size_t Cut = Lo;
  if (Cut > 0 && Cut < Text.size() && Text[Cut - 1] >= 0xD800 && Text[Cut - 1] <= 0xDBFF) --Cut;
  return StringToAnsi(Text.substr(0, Cut));
}

// One flag per kind, so only the first list of a kind registers its item class.
bool RegisteredKinds[7] = {};

}  // namespace

// The kind is clamped into icImageList..icInvalid, so an out-of-range value reads an entry at one
// end instead of outside the table.
const TVLKListIdent& VLKListIdent(TVLKListItemClassType Kind) {
  return Idents[std::clamp<Integer>(Kind, icImageList, icInvalid)];
}

// For example "bmp" becomes ".bmp" with WithDot; an empty suffix stays empty.
String VLKICGetItemSuffix(TVLKListItemClassType Kind, bool WithDot) {
  String S = Suffixes[std::clamp<Integer>(Kind, icImageList, icInvalid)];
  if (WithDot && !S.empty()) S = u"." + S;
  return S;
}

// Later calls for a kind already registered are ignored, even when they name another class.
void VLKRegisterItemClass(TVLKListItemClassType Kind, TClass Class, TComponentFactory Factory) {
  Integer K = std::clamp<Integer>(Kind, icImageList, icInvalid);
  if (RegisteredKinds[K]) return;
  RegisteredKinds[K] = true;
  RegisterComponentClass(Class, Factory);
}

// Checked before anything is allocated or read: a negative size or one beyond the bytes left after
// the position raises.
void VLKCheckRemaining(TStream* Stream, Int64 Size) {
  if (Size < 0 || Size > Stream->Size() - Stream->Position()) StreamDamaged();
}

// With offsets each record needs a 4-byte table slot plus its flag byte, so 5 bytes. The Int64
// product keeps a large count from overflowing: 500,000,000 × 5 would not fit in 32 bits.
void VLKCheckListCount(TStream* Stream, Integer Count, bool WithOffsets) {
  if (Count < 0) StreamDamaged();
  // Every record has at least its flag byte.
  VLKCheckRemaining(Stream, static_cast<Int64>(Count) * (WithOffsets ? 5 : 1));
}

// Description and Ident are never stored as properties of their own; they travel inside the
// "Internal" binary record.
MORVELT_PUBLISHED(
    TVLKListItem,
    Published<&TVLKListItem::Description, &TVLKListItem::SetDescription>(u"Description", u"String")
        .Stored<&TVLKListItem::StoreNever>(),
    Published<&TVLKListItem::Ident, &TVLKListItem::SetIdent>(u"Ident", u"Word")
        .Stored<&TVLKListItem::StoreNever>())
MORVELT_PUBLISHED(
    TVLKCustomContainer,
    Published<&TVLKCustomContainer::DefaultCompressed, &TVLKCustomContainer::SetDefaultCompressed>(
        u"DefaultCompressed", u"Boolean")
        .Default(false))
MORVELT_PUBLISHED(TVLKWaveListItem,
                  Published<&TVLKWaveListItem::Wave, &TVLKWaveListItem::SetWave>(u"Wave",
                                                                                 u"TVLKWave")
                      .Stored<&TVLKWaveListItem::StoreNever>())
MORVELT_PUBLISHED(TVLKStringListItem,
                  Published<&TVLKStringListItem::Items, &TVLKStringListItem::SetList>(u"Items",
                                                                                      u"TStrings")
                      .Stored<&TVLKStringListItem::StoreNever>())
MORVELT_PUBLISHED(TVLKStringList,
                  Published<&TVLKStringList::SaveAsText, &TVLKStringList::SetSaveAsText>(
                      u"SaveAsText", u"Boolean")
                      .Default(false))

// ---------------------------------------------------------------------------------------------
TVLKListItem::TVLKListItem(TComponent* AOwner) : TVLKCustomComponent(AOwner) {}

void TVLKListItem::ReadState(TReader* Reader) {
  TVLKCustomComponent::ReadState(Reader);
  // An item the reader found already in the list (a named one) is not added a second time.
  if (auto* C = dynamic_cast<TVLKCustomContainer*>(Reader->Parent()); C && C->IndexOf(this) < 0)
    C->Add(this);
}

// The owning list drops its pointer to this item without freeing it.
TVLKListItem::~TVLKListItem() {
  if (IVLKItemOwner* O = ListOwner()) O->ItemGone(this);
}

// The owner, not the reader's parent, is the list; an item owned by anything else has no list and
// GetIndex gives -1.
IVLKItemOwner* TVLKListItem::ListOwner() const { return dynamic_cast<IVLKItemOwner*>(Owner()); }

Integer TVLKListItem::GetIndex() const {
  IVLKItemOwner* O = ListOwner();
  return O ? O->ItemIndexOf(this) : -1;
}

// The item's own handlers run first, then the list reports the item as sender through its
// OnChange.
void TVLKListItem::Change() {
  TVLKCustomComponent::Change();
  if (IVLKItemOwner* O = ListOwner()) O->ItemChanged(this);
}

// Only the three fields common to all items are copied; each subclass copies its own data. A null
// source changes nothing.
void TVLKListItem::AssignStd(TVLKListItem* Source) {
  if (!Source) return;
  FCompressed = Source->FCompressed;
  FDescription = Source->FDescription;
  FIdent = Source->FIdent;
}

// A bit is set only for a part that is present, so an empty description and an identifier of 0
// take no bytes.
Byte TVLKListItem::WriteFlag() {
  Byte F = 0;
  if (FCompressed) F |= ITF_COMPRESSED;
  if (!FDescription.empty()) F |= ITF_DESCRIPTION;
  if (FIdent != 0) F |= ITF_IDENT;
  return F;
}

// Record layout: flag byte; if described, a length byte and that many ANSI bytes; if identified,
// the identifier written as a full integer.
void TVLKListItem::WriteStd(TStream* Stream) {
  Byte F = WriteFlag();
  stWriteByte(Stream, F);
  if (F & ITF_DESCRIPTION) {
    RawByteString B = StoredDescription(FDescription);
    stWriteByte(Stream, static_cast<Byte>(B.size()));
    if (!B.empty()) Stream->WriteBuffer(B.data(), static_cast<Int64>(B.size()));
  }
  if (F & ITF_IDENT) stWriteInteger(Stream, FIdent);
}

// Description and identifier are reset first, so parts absent from the record do not keep old
// values. The description length is checked against the bytes left before the buffer is made, and
// the identifier keeps only its low 16 bits. The flag is returned so the subclass knows whether
// its data follows.
Byte TVLKListItem::ReadStd(TStream* Stream) {
  Byte F = stReadByte(Stream);
  FCompressed = (F & ITF_COMPRESSED) != 0;
  FDescription.clear();
  if (F & ITF_DESCRIPTION) {
    Byte L = stReadByte(Stream);
    VLKCheckRemaining(Stream, L);
    RawByteString B(L, '\0');
    if (L) Stream->ReadBuffer(B.data(), L);
    FDescription = AnsiToString(B);
  }
  FIdent = 0;
  if (F & ITF_IDENT) FIdent = static_cast<Word>(stReadInteger(Stream) & 0xFFFF);
  return F;
}

// While the form writes "Internal", FFormWriting is true; TRestore puts the old value back
// afterwards, also when WriteData throws. WriteFlag uses it to tell form writing from saving a
// file or stream.
void TVLKListItem::DefineProperties(TFiler* Filer) {
  TVLKCustomComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Internal", [this](TStream* S) { ReadData(S); },
      [this](TStream* S) {
        TRestore<bool> Form(FFormWriting, true);
        WriteData(S);
      },
      true);
}

// ---------------------------------------------------------------------------------------------
void VLKListWriteItems(TStream* Stream, const std::vector<TVLKListItem*>& Items, bool WithOffsets) {
  // Layout: the count, then with offsets a table of N 4-byte absolute positions, then the records
  // in order. In a saved file with N = 2, the header fills 0..8, the count 9..12, the table
  // 13..20, and the first record starts at 21.
  Integer N = static_cast<Integer>(Items.size());
  stWriteInteger(Stream, N);
  if (!WithOffsets || N == 0) {
    for (TVLKListItem* I : Items) I->SaveToStream(Stream);
    return;
  }
  Int64 P = Stream->Position();
  std::vector<Integer> Offsets(static_cast<std::size_t>(N), 0);
  // Zeros reserve the table's space; the real positions are known only after each record is
  // written.
  Stream->WriteBuffer(Offsets.data(), 4LL * N);
  for (Integer i = 0; i < N; ++i) {
    Offsets[static_cast<std::size_t>(i)] = static_cast<Integer>(Stream->Position());
    Items[static_cast<std::size_t>(i)]->SaveToStream(Stream);
  }
  Int64 End = Stream->Position();
  // The table is written again with the real positions, then the position returns to the end so
  // later writes append.
  Stream->SetPosition(P);
  Stream->WriteBuffer(Offsets.data(), 4LL * N);
  Stream->SetPosition(End);
}

// The count is checked before the table is skipped; sequential reading needs no table because the
// records follow in order.
Integer VLKListReadCount(TStream* Stream, bool WithOffsets) {
  Integer N = stReadInteger(Stream);
  VLKCheckListCount(Stream, N, WithOffsets);
  if (WithOffsets && N > 0) Stream->SetPosition(Stream->Position() + 4LL * N);
  return N;
}

void VLKListCheckIdent(TStream* Stream, TVLKListItemClassType Kind, const String& Who,
                       const String& FileName) {
  Byte B[9] = {};
  // A short read counts as a mismatch, and the error names the caller and the file.
  bool Ok = Stream->Read(B, 9) == 9 && std::memcmp(B, VLKListIdent(Kind).Bytes, 9) == 0;
  if (!Ok)
    throw Exception(Format(SVLKOpenFailureFormat, {Who, Format(SVLKCannotOpenFile, {FileName})}));
}

// Count is -1 unless the header matches a kind. The table is read only when Offsets is given;
// without it the count is returned as read, with no check.
TVLKListItemClassType VLKListGetFileType(const String& FileName, Integer& Count,
                                         std::vector<Integer>* Offsets) {
  Count = -1;
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  Byte B[9] = {};
  TVLKListItemClassType Kind = icInvalid;
  if (F.Read(B, 9) == 9)
    for (Integer K = icImageList; K <= icImageListItem; ++K)
      if (std::memcmp(B, Idents[K].Bytes, 9) == 0) {
        Kind = static_cast<TVLKListItemClassType>(K);
        break;
      }
  // A file that is no list has no count: it stays -1, and a file shorter than a count is still
  // just "not a list" rather than a read error.
  if (Kind == icInvalid) return Kind;
  Count = stReadInteger(&F);
  if (Offsets) {
    Offsets->clear();
    // The table must lie inside the file.
    if (Count < 0) StreamDamaged();
    VLKCheckRemaining(&F, 4LL * Count);
    Offsets->resize(static_cast<std::size_t>(Count));
    if (Count) F.ReadBuffer(Offsets->data(), 4LL * Count);
  }
  return Kind;
}

// Without a table nothing is read and the answer is false. An index outside the table raises a
// list index error; a position outside the stream raises a read error.
bool VLKListGetItemFromStream(TStream* Stream, const std::vector<Integer>* Offsets, Integer Index,
                              TVLKListItem* Item) {
  if (!Offsets) return false;
  if (Index < 0 || Index >= static_cast<Integer>(Offsets->size())) ListIndexError(Index);
  Integer At = (*Offsets)[static_cast<std::size_t>(Index)];
  if (At < 0 || At >= Stream->Size()) StreamDamaged();
  Stream->SetPosition(At);
  Item->LoadFromStream(Stream);
  return true;
}

// With no table given, the file is opened once to check its kind and read its table, then opened
// again to read the entry; a file of another kind raises. A table passed in is used without
// checking the file's header.
bool VLKListGetItemFromFile(const String& FileName, TVLKListItemClassType Kind,
                            const std::vector<Integer>* Offsets, Integer Index,
                            TVLKListItem* Item) {
  std::vector<Integer> Own;
  if (!Offsets) {
    Integer Count;
    TVLKListItemClassType Found = VLKListGetFileType(FileName, Count, &Own);
    if (Found != Kind)
      throw Exception(
          Format(SVLKOpenFailureFormat, {FileName, Format(SVLKCannotOpenFile, {FileName})}));
    Offsets = &Own;
  }
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  return VLKListGetItemFromStream(&F, Offsets, Index, Item);
}

// ---------------------------------------------------------------------------------------------
TVLKCustomContainer::TVLKCustomContainer(TComponent* AOwner) : TVLKBaseController(AOwner) {}

TVLKCustomContainer::~TVLKCustomContainer() {
  // The items are owned components: TComponent frees them; they must not report back.
  std::vector<TVLKListItem*> Items;
  // With FList emptied, the items' ItemGone calls find nothing to erase.
  Items.swap(FList);
}

TVLKListItem* TVLKCustomContainer::GetItem(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FList.size())) ListIndexError(Index);
  return FList[static_cast<std::size_t>(Index)];
}

Integer TVLKCustomContainer::IndexOf(const TVLKListItem* Item) const {
  auto It = std::find(FList.begin(), FList.end(), Item);
  return It == FList.end() ? -1 : static_cast<Integer>(It - FList.begin());
}

TVLKListItem* TVLKCustomContainer::GetItemByName(const String& Name) const {
  for (TVLKListItem* I : FList)
    if (I->Description() == Name) return I;
  return nullptr;
}

// The container owns the new item, so it is freed with the container.
TVLKListItem* TVLKCustomContainer::NewItem() {
  return FListClass ? FListClass(this) : new TVLKListItem(this);
}

// A null item is replaced by a new one. Duplicates are not rejected here; ReadState checks IndexOf
// before calling.
Integer TVLKCustomContainer::Add(TVLKListItem* Item) {
  if (!Item) Item = NewItem();
  FList.push_back(Item);
  Change();
  return static_cast<Integer>(FList.size()) - 1;
}

void TVLKCustomContainer::Insert(Integer Index, TVLKListItem* Item) {
  // Index may equal the count, which appends.
  if (Index < 0 || Index > static_cast<Integer>(FList.size())) ListIndexError(Index);
  if (!Item) Item = NewItem();
  FList.insert(FList.begin() + Index, Item);
  Change();
}

void TVLKCustomContainer::AddList(TVLKCustomContainer* Other) {
  if (!Other) return;
  // The count is taken once: a container added to itself doubles, it does not grow forever.
  const Integer N = Other->Count();
  for (Integer i = 0; i < N; ++i) {
    // Each copy is a new item filled by Assign, so no item is shared between containers.
    TVLKListItem* I = NewItem();
    FList.push_back(I);
    I->Assign(Other->GetItem(i));
  }
  Change();
}

void TVLKCustomContainer::Clear() {
  // FList is emptied before the items are freed, so each ItemGone finds nothing and the loop does
  // not walk a vector that is being erased.
  std::vector<TVLKListItem*> Items;
  Items.swap(FList);
  for (TVLKListItem* I : Items) I->Free();
  Change();
}

void TVLKCustomContainer::Delete(Integer Index) {
  // GetItem checks the index; the entry is erased before Free, so ItemGone finds nothing.
  TVLKListItem* I = GetItem(Index);
  FList.erase(FList.begin() + Index);
  I->Free();
  Change();
}

// NewIndex must be an existing position. For A,B,C, Move(0,2) erases A to leave B,C, then inserts
// it at 2: B,C,A.
void TVLKCustomContainer::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  TVLKListItem* I = GetItem(CurIndex);
  if (NewIndex < 0 || NewIndex >= static_cast<Integer>(FList.size())) ListIndexError(NewIndex);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, I);
  Change();
}

// Accepts a container of the same class or of a class this one inherits from; the guard ends the
// update with a notice even if copying throws. Assigning a container to itself leaves it empty,
// since Clear runs before AddList reads the count.
void TVLKCustomContainer::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TVLKCustomContainer*>(Source);
  if (Other &&
      (Other->ClassType() == ClassType() || ClassType()->InheritsFrom(Other->ClassType()))) {
    BeginUpdate();
    auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
    Clear();
    FDefault = Other->FDefault;
    AddList(Other);
    return;
  }
  TVLKBaseController::Assign(Source);
}

void TVLKCustomContainer::GetChildren(const TGetChildProc& Proc, TComponent*) {
  // A copy is walked, so a callback that changes the list cannot break the loop.
  const std::vector<TVLKListItem*> Items = FList;
  for (TVLKListItem* I : Items) Proc(I);
}

// Outside loading, each item's data is freed so it is fetched again from the new source; while
// loading, the items are still being read and keep theirs.
void TVLKCustomContainer::SetSource(TVLKContainerSource Value) {
  if (Value == FSource) return;
  if (!ComponentState().Contains(csLoading))
    for (TVLKListItem* I : FList) I->FreeData();
  FSource = Value;
  Change();
}

void TVLKCustomContainer::SetPrefix(TVLKPathPrefix Value) {
  if (Value == FPrefix) return;
  FPrefix = Value;
  Change();
}

void TVLKCustomContainer::ItemChanged(TVLKListItem* Item) {
  if (FOnChange) FOnChange(Item);
}

// The item is only removed, not freed, and no change is reported.
void TVLKCustomContainer::ItemGone(TVLKListItem* Item) {
  auto It = std::find(FList.begin(), FList.end(), Item);
  if (It != FList.end()) FList.erase(It);
}

void TVLKCustomContainer::WriteData(TStream* Stream, bool WithOffsets) {
  VLKListWriteItems(Stream, FList, WithOffsets);
}

// Each item is in the list, and owned, before it loads, so a read that throws leaves no stray
// item; the whole read is one update.
void TVLKCustomContainer::ReadData(TStream* Stream, bool WithOffsets) {
  BeginUpdate();
  auto G = OnScopeExitReporting(this, [this] { EndUpdate(true); });
  Clear();
  Integer N = VLKListReadCount(Stream, WithOffsets);
  for (Integer i = 0; i < N; ++i) {
    TVLKListItem* I = NewItem();
    FList.push_back(I);
    I->LoadFromStream(Stream);
  }
}

// File: the kind's nine-byte header, the count, the position table, then the records.
void TVLKCustomContainer::SaveToFile(const String& FileName) {
  TFileStream F(FileName, fmCreate);
  F.WriteBuffer(VLKListIdent(FListType).Bytes, 9);
  WriteData(&F, true);
}

// The header is checked before anything is cleared, so a wrong file leaves the list as it was.
void TVLKCustomContainer::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  VLKListCheckIdent(&F, FListType, ClassName(), FileName);
  ReadData(&F, true);
}

// ---------------------------------------------------------------------------------------------
TVLKWaveListItem::TVLKWaveListItem(TComponent* AOwner)
    : TVLKListItem(AOwner), FWave(std::make_unique<TVLKWave>(this)) {}
TVLKWaveListItem::~TVLKWaveListItem() = default;

bool TVLKWaveListItem::GetEmpty() const { return FWave->Empty(); }
void TVLKWaveListItem::FreeData() { FWave->FreeWave(); }
void TVLKWaveListItem::SetWave(TVLKWave* Value) { FWave->Assign(Value); }

// The data bit marks a wave that has content.
Byte TVLKWaveListItem::WriteFlag() {
  Byte F = TVLKListItem::WriteFlag();
  if (!FWave->Empty()) F |= ITF_DATA;
  return F;
}

// The wave follows the standard part, compressed when the item's compression flag is set.
void TVLKWaveListItem::WriteData(TStream* Stream) {
  WriteStd(Stream);
  if (!FWave->Empty()) stWriteWave(Stream, FWave.get(), FCompressed);
}

// Without the data bit the wave is emptied, so old content does not survive the read.
void TVLKWaveListItem::ReadData(TStream* Stream) {
  Byte F = ReadStd(Stream);
  if (F & ITF_DATA)
    stReadWave(Stream, FWave.get(), FCompressed);
  else
    FWave->FreeWave();
}

// Another wave item gives its common fields and its wave; any other source goes to the base.
void TVLKWaveListItem::Assign(TPersistent* Source) {
  if (auto* O = dynamic_cast<TVLKWaveListItem*>(Source)) {
    AssignStd(O);
    FWave->Assign(O->FWave.get());
    return;
  }
  TVLKListItem::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
TVLKStringListItem::TVLKStringListItem(TComponent* AOwner)
    : TVLKListItem(AOwner), FStrList(std::make_unique<TStringList>()) {}
TVLKStringListItem::~TVLKStringListItem() = default;

bool TVLKStringListItem::GetEmpty() const { return FStrList->Count() == 0; }
void TVLKStringListItem::FreeData() { FStrList->Clear(); }
void TVLKStringListItem::SetList(TStrings* Value) { FStrList->Assign(Value); }

bool TVLKStringListItem::OwnerSavesAsText() const {
  auto* L = dynamic_cast<TVLKStringList*>(Owner());
  return L && L->SaveAsText();
}

// FFormWriting is true only while the "Internal" property is being written.
Byte TVLKStringListItem::WriteFlag() {
  Byte F = TVLKListItem::WriteFlag();
  // A list that saves as text keeps the lines of a form in "AsText"; its own files and streams
  // still carry them, so nothing is lost there.
  if (FStrList->Count() > 0 && !(FFormWriting && OwnerSavesAsText())) F |= ITF_DATA;
  return F;
}

// WriteStd computes the same flag again; the lines follow only when it has the data bit.
void TVLKStringListItem::WriteData(TStream* Stream) {
  Byte F = WriteFlag();
  WriteStd(Stream);
  if (F & ITF_DATA) stWriteStringList(Stream, FStrList.get(), FCompressed);
}

void TVLKStringListItem::ReadData(TStream* Stream) {
  Byte F = ReadStd(Stream);
  if (F & ITF_DATA)
    stReadStringList(Stream, FStrList.get(), FCompressed);
  else
    FStrList->Clear();
}

// A plain string list gives only its lines; description and identifier stay as they were.
void TVLKStringListItem::Assign(TPersistent* Source) {
  if (auto* O = dynamic_cast<TVLKStringListItem*>(Source)) {
    AssignStd(O);
    FStrList->Assign(O->FStrList.get());
    return;
  }
  if (auto* S = dynamic_cast<TStrings*>(Source)) {
    FStrList->Assign(S);
    return;
  }
  TVLKListItem::Assign(Source);
}

// The condition matches the one in WriteFlag, so in a form the lines go to "AsText" or to
// "Internal", never to both.
void TVLKStringListItem::DefineProperties(TFiler* Filer) {
  TVLKListItem::DefineProperties(Filer);
  Filer->DefineProperty(
      u"AsText", [this](TReader* R) { ReadAsText(R); }, [this](TWriter* W) { WriteAsText(W); },
      OwnerSavesAsText() && FStrList->Count() > 0);
}

// The guard batches the change notices; the old lines are dropped first.
void TVLKStringListItem::ReadAsText(TReader* Reader) {
  TUpdateGuard<TStrings> G(FStrList.get());
  FStrList->Clear();
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) FStrList->Add(Reader->ReadString());
  Reader->ReadListEnd();
}

void TVLKStringListItem::WriteAsText(TWriter* Writer) {
  Writer->WriteListBegin();
  for (Integer i = 0; i < FStrList->Count(); ++i) Writer->WriteString(FStrList->Strings(i));
  Writer->WriteListEnd();
}

// ---------------------------------------------------------------------------------------------
namespace {
// Factories for the containers' FListClass: each makes an item of the list's own kind owned by the
// list.
TVLKListItem* NewWaveItem(TComponent* O) { return new TVLKWaveListItem(O); }
TVLKListItem* NewStringItem(TComponent* O) { return new TVLKStringListItem(O); }
}  // namespace

// Sets the item factory and file kind, and registers the item class the first time a wave list is
// made.
TVLKWaveList::TVLKWaveList(TComponent* AOwner) : TVLKCustomContainer(AOwner) {
  FListClass = &NewWaveItem;
  FListType = icWave;
  VLKRegisterItemClass<TVLKWaveListItem>(icWave);
}

// GetItem raises on a bad index; the cast gives null for an item of another class added directly.
TVLKWaveListItem* TVLKWaveList::GetArrayItem(Integer Index) const {
  return dynamic_cast<TVLKWaveListItem*>(GetItem(Index));
}
// The first item whose description equals Name, or null when none does.
TVLKWaveListItem* TVLKWaveList::GetArrayNameItem(const String& Name) const {
  return dynamic_cast<TVLKWaveListItem*>(GetItemByName(Name));
}

TVLKStringList::TVLKStringList(TComponent* AOwner) : TVLKCustomContainer(AOwner) {
  FListClass = &NewStringItem;
  FListType = icStringList;
  VLKRegisterItemClass<TVLKStringListItem>(icStringList);
}

TVLKStringListItem* TVLKStringList::GetArrayItem(Integer Index) const {
  return dynamic_cast<TVLKStringListItem*>(GetItem(Index));
}
TVLKStringListItem* TVLKStringList::GetArrayNameItem(const String& Name) const {
  return dynamic_cast<TVLKStringListItem*>(GetItemByName(Name));
}
