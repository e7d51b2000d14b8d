// The face controller's setting objects: the kinds a controller can hold (fonts, captions, fills,
// effects, bevels, colours, control switches, style names), the three small setting classes, and
// the named list that owns them. The list is stored as the "Settings" property: per object its
// class name, its name and its stored properties. A class that is not one of the setting classes
// is refused with a read error, so no entry of a stream is silently lost or misread.
// Setting classes are registered by class name on first use. Setting objects travel with their
// published properties, fonts included (TFont publishes Color, Height, Name, Orientation, Pitch,
// Size (not stored) and Style).
#pragma once

#include <memory>

#include "ComponentStreams.h"
#include "StringLists.h"
#include "VLKClasses.h"

enum TVLKCFCSettingObjectKind {
  cfcUnknown,
  cfcFont,
  cfcFont3D,
  cfcFontFX,
  cfcFillObject,
  cfcBitmapEffect,
  cfcBevel,
  cfcColor,
  cfcCtlSettings,
  cfcStyle
};

// The class of a kind; nullptr for cfcUnknown.
TClass VLKCFCGetSettingsClass(TVLKCFCSettingObjectKind Kind);
// Registers the nine setting classes with the class registry (done once, on first use of the
// list; repeated calls do nothing).
void VLKCFCRegisterSettingClasses();

class TVLKColorObject : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKColorObject, TVLKObject)
public:
  explicit TVLKColorObject(TPersistent* AOwner) : TVLKObject(AOwner) {}
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);

private:
  TColor FColor = clBtnFace;
};

class TVLKCtlSettings : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKCtlSettings, TVLKObject)
public:
  explicit TVLKCtlSettings(TPersistent* AOwner) : TVLKObject(AOwner) {}
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;
  // Indexed: 0 Transparent, 1 CtlXP.
  bool GetBoolean(Integer Index) const { return Index == 0 ? FTransparent : FCtlXP; }
  void SetBoolean(Integer Index, bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool V) { SetBoolean(0, V); }
  bool CtlXP() const { return FCtlXP; }
  void SetCtlXP(bool V) { SetBoolean(1, V); }

private:
  bool FTransparent = false;
  bool FCtlXP = true;
};

class TVLKStyleObject : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKStyleObject, TVLKObject)
public:
  explicit TVLKStyleObject(TPersistent* AOwner) : TVLKObject(AOwner) {}
  void Assign(TPersistent* Source) override;
  String GetSetStr() override { return u"(" + FStyleName + u")"; }
  const String& StyleName() const { return FStyleName; }
  void SetStyleName(const String& Value);

private:
  String FStyleName;
};

class TVLKCFCSettingObjects : public TComponent {
  MORVELT_CLASS(TVLKCFCSettingObjects, TComponent)
public:
  explicit TVLKCFCSettingObjects(TComponent* AOwner);
  ~TVLKCFCSettingObjects() override;

  Integer Count() const { return FList->Count(); }
  TPersistent* Items(Integer Index) const;
  // Replaces the object of the line and frees the old one (the states then re-resolve their
  // lines, through OnItemReplaced). The list owns its objects: one it let go unfreed would
  // belong to no one.
  void SetItems(Integer Index, TPersistent* Value);
  MORVELT_EVENT(TNotifyEvent, OnItemReplaced)
  String Names(Integer Index) const { return FList->Strings(Index); }
  // The line gets Value, or its first free numbered variant when a line has that name already;
  // OnItemRenamed then lets the states that name the object follow.
  void SetObjName(Integer Index, const String& Value);
  MORVELT_EVENT(TNotifyEvent, OnItemRenamed)
  // Trades every line (name and object) with Other's.
  void ExchangeObjects(TVLKCFCSettingObjects* Other) { FList.swap(Other->FList); }

  // Appends the object under aName (its class name numbered when empty); -1 for no object and
  // for one the list holds already.
  Integer Add(TPersistent* aObject, const String& aName);
  Integer Add(TVLKCFCSettingObjectKind aKind);
  // A new object of exactly one of the nine setting classes; nullptr for any other class.
  static TPersistent* CreateCFCObject(TClass aClass);
  String UniqueName(const String& BaseName) const;
  void Insert(Integer Index, TPersistent* aObject, const String& aName);
  // Deletes the first line holding the object and frees it; its index, or -1.
  Integer Remove(TPersistent* aObject);
  void Clear();
  Integer IndexOf(const String& aName) const { return FList->IndexOf(aName); }
  Integer IndexOfObject(TPersistent* aObject) const { return FList->IndexOfObject(aObject); }
  String NameOfObject(TPersistent* aObject) const;
  Integer FindInstanceOf(TClass AClass, bool AExact, Integer Index) const;
  void Assign(TPersistent* Source) override;

  void SaveToStream(TStream* Stream);
  // Appends the objects read to the present ones.
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const String& Name);
  void LoadFromFile(const String& Name);

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  void ReadSettings(TReader* Reader);
  void WriteSettings(TWriter* Writer);
  std::unique_ptr<TStringList> FList;
  TNotifyEvent FOnItemReplaced;
  TNotifyEvent FOnItemRenamed;
};
