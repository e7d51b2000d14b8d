// Containers: list components whose entries are small child components (list items), the
// standard stored record of an item, the list file form (an identifier, an item count, an offset
// table and the item records) with the routines that read single items from such files, and the
// two simple containers, the wave list (named sounds) and the string list (named text lists).
//
// Records are read from files anyone may hand us: every count and length is checked against
// what is left of the stream before anything is made or allocated, so a damaged file raises
// EReadError "Stream read error" instead of reading past its end or allocating from garbage.
#pragma once

#include <memory>
#include <vector>

#include "PublishedProps.h"
#include "StringLists.h"
#include "VLKClasses.h"
#include "VLKProcs.h"
#include "VLKWave.h"

class TReader;
class TWriter;

enum TVLKListItemClassType {
  icImageList,
  icBitmap,
  icWave,
  icStringList,
  icGeneric,
  icImageListItem,
  icInvalid
};

enum TVLKContainerSource { sdComponent, sdFile, sdAppResource, sdLibResource, sdPath };
MORVELT_ENUM_NAMES(TVLKContainerSource, u"sdComponent", u"sdFile", u"sdAppResource",
                   u"sdLibResource", u"sdPath")

inline constexpr Byte ITF_COMPRESSED = 1, ITF_DESCRIPTION = 2, ITF_IDENT = 4, ITF_DATA = 8;

// The 9-byte file identifier of a list kind: a length byte 8 and eight ASCII characters (nine
// zero bytes for icInvalid).
struct TVLKListIdent {
  Byte Bytes[9];
};
const TVLKListIdent& VLKListIdent(TVLKListItemClassType Kind);
// The file-name suffix of a list kind ("iml", "bmp", ...), with a dot in front when asked and
// the suffix is not empty.
String VLKICGetItemSuffix(TVLKListItemClassType Kind, bool WithDot);

class TVLKListItem;
class TVLKCustomContainer;
// What creates the items of a list (the list's item class).
using TVLKListItemClass = TVLKListItem* (*)(TComponent* AOwner);

// Who an item reports to: a container or an image list. Both keep their items in order.
class IVLKItemOwner {
public:
  virtual ~IVLKItemOwner() = default;
  virtual Integer ItemIndexOf(const TVLKListItem* Item) const = 0;
  virtual void ItemChanged(TVLKListItem* Item) = 0;
  virtual void ItemGone(TVLKListItem* Item) = 0;
};

// ---------------------------------------------------------------------------------------------
// Published: Description and Ident, not stored as form properties of their own (the record in
// "Internal" carries them).
class TVLKListItem : public TVLKCustomComponent {
  MORVELT_CLASS_PROPS(TVLKListItem, TVLKCustomComponent)
public:
  explicit TVLKListItem(TComponent* AOwner);
  ~TVLKListItem() override;

  virtual bool GetEmpty() const { return false; }
  virtual void ReadData(TStream* Stream) { (void)Stream; }
  virtual void WriteData(TStream* Stream) { (void)Stream; }
  virtual Byte WriteFlag();
  virtual void FreeData() {}
  void Change() override;
  // Form loading: after its own data, an item read into a container joins its list.
  void ReadState(TReader* Reader) override;

  // Position in the owning list; -1 when the owner is no list.
  Integer GetIndex() const;
  Integer ListIndex() const { return GetIndex(); }
  bool Empty() const { return GetEmpty(); }
  void AssignStd(TVLKListItem* Source);
  // The standard part of the record; ReadStd answers the flag byte for the descendant.
  void WriteStd(TStream* Stream);
  Byte ReadStd(TStream* Stream);
  void LoadFromStream(TStream* Stream) { ReadData(Stream); }
  void SaveToStream(TStream* Stream) { WriteData(Stream); }

  bool Compressed() const { return FCompressed; }
  void SetCompressed(bool Value) { FCompressed = Value; }
  const String& Description() const { return FDescription; }
  void SetDescription(const String& Value) { FDescription = Value; }
  Word Ident() const { return FIdent; }
  void SetIdent(Word Value) { FIdent = Value; }
  bool StoreNever() const { return false; }

protected:
  // Forms keep the item's record in the binary property "Internal".
  void DefineProperties(TFiler* Filer) override;
  IVLKItemOwner* ListOwner() const;
  // Set while the record goes into a form's "Internal" property (not into a file or stream).
  bool FFormWriting = false;
  String FDescription;
  Word FIdent = 0;
  bool FCompressed = false;
};

// Checks that Count records of at least MinBytes each (and, with offsets, a 4-byte offset per
// record) fit in what is left of the stream; EReadError otherwise.
void VLKCheckListCount(TStream* Stream, Integer Count, bool WithOffsets);
// Checks that Size more bytes can be read from the stream; EReadError otherwise.
void VLKCheckRemaining(TStream* Stream, Int64 Size);

// ---------------------------------------------------------------------------------------------
// Published: DefaultCompressed. A form stores the items as the container's children (in list
// order); the reader makes them by class, owned by the container, and each joins the list.
class TVLKCustomContainer : public TVLKBaseController, public IVLKItemOwner {
  MORVELT_CLASS_PROPS(TVLKCustomContainer, TVLKBaseController)
public:
  explicit TVLKCustomContainer(TComponent* AOwner);
  ~TVLKCustomContainer() override;

  virtual Integer GetCount() const { return static_cast<Integer>(FList.size()); }
  virtual bool GetEmpty() const { return FList.empty(); }
  virtual TVLKListItem* GetItem(Integer Index) const;
  virtual void ReadData(TStream* Stream, bool WithOffsets);
  virtual void WriteData(TStream* Stream, bool WithOffsets);

  Integer Count() const { return GetCount(); }
  bool Empty() const { return GetEmpty(); }
  TVLKListItem* Contents(Integer Index) const { return GetItem(Index); }
  TVLKListItem* ContentsByName(const String& Name) const { return GetItemByName(Name); }
  Integer IndexOf(const TVLKListItem* Item) const;
  TVLKListItem* GetItemByName(const String& Name) const;

  Integer Add(TVLKListItem* Item = nullptr);
  void Insert(Integer Index, TVLKListItem* Item = nullptr);
  void AddList(TVLKCustomContainer* Other);
  void Clear();
  void Delete(Integer Index);
  void Move(Integer CurIndex, Integer NewIndex);
  void Assign(TPersistent* Source) override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  TComponent* GetChildOwner() override { return this; }

  bool DefaultCompressed() const { return FDefault; }
  void SetDefaultCompressed(bool Value) { FDefault = Value; }
  TVLKContainerSource Source() const { return FSource; }
  void SetSource(TVLKContainerSource Value);
  TVLKPathPrefix FilePrefix() const { return FPrefix; }
  void SetPrefix(TVLKPathPrefix Value);
  void SetFilePrefix(TVLKPathPrefix Value) { SetPrefix(Value); }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  TVLKListItemClassType ListType() const { return FListType; }

  void LoadFromStream(TStream* Stream) { ReadData(Stream, false); }
  void SaveToStream(TStream* Stream) { WriteData(Stream, false); }
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

  // IVLKItemOwner
  Integer ItemIndexOf(const TVLKListItem* Item) const override { return IndexOf(Item); }
  void ItemChanged(TVLKListItem* Item) override;
  void ItemGone(TVLKListItem* Item) override;

protected:
  TVLKListItem* NewItem();
  bool FDefault = false;
  TVLKPathPrefix FPrefix = ppProgram;
  TVLKContainerSource FSource = sdComponent;
  String FFileName;
  std::vector<TVLKListItem*> FList;
  TVLKListItemClass FListClass = nullptr;
  TVLKListItemClassType FListType = icInvalid;
};

// ---------------------------------------------------------------------------------------------
// The list file and stream forms, shared by the containers and the image lists.

// Writes the count and the records (with offsets: the table of absolute record positions
// after the count, filled in once the records are written).
void VLKListWriteItems(TStream* Stream, const std::vector<TVLKListItem*>& Items, bool WithOffsets);
// Reads the count (checked against the stream) and skips the offset table; returns the count.
Integer VLKListReadCount(TStream* Stream, bool WithOffsets);
// Reads the 9-byte identifier and raises "<Who>: Cannot open file <FileName>" unless it is Kind's.
void VLKListCheckIdent(TStream* Stream, TVLKListItemClassType Kind, const String& Who,
                       const String& FileName);

// The kind of a list file from its identifier (icInvalid when none matches); Count gets the
// item count (-1 before it is read) and Offsets, when given and the kind is valid, the offsets.
TVLKListItemClassType VLKListGetFileType(const String& FileName, Integer& Count,
                                         std::vector<Integer>* Offsets);
// Reads the item at Offsets[Index] of Stream into Item; false without offsets.
bool VLKListGetItemFromStream(TStream* Stream, const std::vector<Integer>* Offsets, Integer Index,
                              TVLKListItem* Item);
// Reads item Index of a list file of the given kind into Item (reading the offsets first when
// none are given; a file of another kind raises).
bool VLKListGetItemFromFile(const String& FileName, TVLKListItemClassType Kind,
                            const std::vector<Integer>* Offsets, Integer Index, TVLKListItem* Item);

// ---------------------------------------------------------------------------------------------
// Published: Wave (not stored on its own: the record carries it).
class TVLKWaveListItem : public TVLKListItem {
  MORVELT_CLASS_PROPS(TVLKWaveListItem, TVLKListItem)
public:
  explicit TVLKWaveListItem(TComponent* AOwner);
  ~TVLKWaveListItem() override;
  bool GetEmpty() const override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  Byte WriteFlag() override;
  void FreeData() override;
  void Assign(TPersistent* Source) override;
  TVLKWave* Wave() const { return FWave.get(); }
  void SetWave(TVLKWave* Value);

private:
  std::unique_ptr<TVLKWave> FWave;
};

// Published: Items (not stored on its own: the record or "AsText" carries the lines).
class TVLKStringListItem : public TVLKListItem {
  MORVELT_CLASS_PROPS(TVLKStringListItem, TVLKListItem)
public:
  explicit TVLKStringListItem(TComponent* AOwner);
  ~TVLKStringListItem() override;
  bool GetEmpty() const override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  Byte WriteFlag() override;
  void FreeData() override;
  void Assign(TPersistent* Source) override;
  TStrings* Items() const { return GetList(); }
  TStrings* GetList() const { return FStrList.get(); }
  void SetList(TStrings* Value);

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  bool OwnerSavesAsText() const;
  void ReadAsText(TReader* Reader);
  void WriteAsText(TWriter* Writer);
  std::unique_ptr<TStringList> FStrList;
};

class TVLKWaveList : public TVLKCustomContainer {
  MORVELT_CLASS(TVLKWaveList, TVLKCustomContainer)
public:
  explicit TVLKWaveList(TComponent* AOwner);
  TVLKWaveListItem* Items(Integer Index) const { return GetArrayItem(Index); }
  TVLKWaveListItem* ItemByName(const String& Name) const { return GetArrayNameItem(Name); }
  TVLKWaveListItem* GetArrayItem(Integer Index) const;
  TVLKWaveListItem* GetArrayNameItem(const String& Name) const;
};

// Published: SaveAsText.
class TVLKStringList : public TVLKCustomContainer {
  MORVELT_CLASS_PROPS(TVLKStringList, TVLKCustomContainer)
public:
  explicit TVLKStringList(TComponent* AOwner);
  TVLKStringListItem* Items(Integer Index) const { return GetArrayItem(Index); }
  TVLKStringListItem* ItemByName(const String& Name) const { return GetArrayNameItem(Name); }
  TVLKStringListItem* GetArrayItem(Integer Index) const;
  TVLKStringListItem* GetArrayNameItem(const String& Name) const;
  bool SaveAsText() const { return FSaveAsText; }
  void SetSaveAsText(bool Value) { FSaveAsText = Value; }

private:
  bool FSaveAsText = false;
};

// Registers an item class with the class registry once per list kind, with the factory through
// which a loading form makes the items.
void VLKRegisterItemClass(TVLKListItemClassType Kind, TClass Class, TComponentFactory Factory);
template <class T>
void VLKRegisterItemClass(TVLKListItemClassType Kind) {
  VLKRegisterItemClass(Kind, T::StaticClass(),
                       [](TComponent* AOwner) -> TComponent* { return new T(AOwner); });
}
